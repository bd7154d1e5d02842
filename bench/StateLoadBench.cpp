// The cost of a host's state load: a saved state of program 5 (every record
// checked and kept), the same state with every record damaged (every record
// rewritten), and a state of a million unknown records (37 MB, refused by its
// size before anything parses it).

#include "processor/PluginProcessor.h"
#include "support/MakeProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
enum class Form { saved, damaged, oversized };

juce::MemoryBlock stateFor (KavroSynthesizerAudioProcessor& p, Form form)
{
    p.setCurrentProgram (5);
    juce::MemoryBlock block;
    p.getStateInformation (block);
    if (form == Form::saved)
        return block;

    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    juce::MemoryBlock result;
    if (form == Form::damaged)
    {
        for (auto* record : xml->getChildWithTagNameIterator ("PARAM"))
            record->setAttribute ("value", "nan");
        juce::AudioProcessor::copyXmlToBinary (*xml, result);
        return result;
    }

    // Written as text: appending a million children to an element walks its list each time.
    const auto text = xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    juce::MemoryOutputStream records;
    records << text.upToLastOccurrenceOf ("</PARAMETERS>", false, false);
    for (int i = 0; i < 1000000; ++i)
        records << "<PARAM id=\"unknown" << i << "\" value=\"0.0\"/>";
    records << "</PARAMETERS>";

    juce::MemoryOutputStream out (result, false);
    out.writeInt (0x21324356); // "VC2!"
    out.writeInt ((int) records.getDataSize());
    out.write (records.getData(), records.getDataSize());
    out.writeByte (0);
    out.flush();
    return result;
}

void StateLoad (benchmark::State& state, Form form)
{
    auto p = kavro::test::makeProcessor();
    const auto block = stateFor (*p, form);
    for (auto _ : state)
        p->setStateInformation (block.getData(), (int) block.getSize());
    state.counters["bytes"] = (double) block.getSize();
}

BENCHMARK_CAPTURE (StateLoad, saved, Form::saved)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (StateLoad, everyValueNaN, Form::damaged)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (StateLoad, millionUnknownRecords, Form::oversized)->Unit (benchmark::kMicrosecond);
} // namespace
