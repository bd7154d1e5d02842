// The cost of a host's state load: a saved state of program 5 (every record
// checked and kept), the same state with every record damaged (every record
// rewritten), a state of a million unknown records (37 MB, refused by its
// size before anything parses it), and states just below the size limit:
// one record repeated some 200,000 times after or before the real records
// (all but the first dropped), and a million tiny unknown children (kept).
// StateParse is the floor of the last three: reading the blob and building
// the tree, before any migration step or the parameter tree sees it.

#include "processor/PluginProcessor.h"
#include "processor/StateTree.h"
#include "support/MakeProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
enum class Form { saved, damaged, oversized, repeatsAfter, repeatsBefore, tinyChildren };

juce::MemoryBlock blobOfText (const juce::MemoryOutputStream& text)
{
    juce::MemoryBlock result;
    juce::MemoryOutputStream out (result, false);
    out.writeInt (0x21324356); // "VC2!"
    out.writeInt ((int) text.getDataSize());
    out.write (text.getData(), text.getDataSize());
    out.writeByte (0);
    out.flush();
    return result;
}

// The saved text with `filler` after or before its records, as many times as fit in the
// largest blob a load takes. Written as text: appending children to an element walks its list.
juce::MemoryBlock filledToTheLimit (const juce::String& savedText, const juce::String& filler, bool before)
{
    const int recordsStart = savedText.indexOf ("<PARAM ");
    const int recordsEnd = savedText.lastIndexOf ("</PARAMETERS>");
    const auto head = savedText.substring (0, recordsStart);
    const auto records = savedText.substring (recordsStart, recordsEnd);
    const auto tail = savedText.substring (recordsEnd);

    const auto fixedBytes = head.getNumBytesAsUTF8() + records.getNumBytesAsUTF8() + tail.getNumBytesAsUTF8() + 9;
    const auto count = ((size_t) kavro::kMaxStateBlobBytes - fixedBytes) / filler.getNumBytesAsUTF8();

    juce::MemoryOutputStream text;
    text << head;
    if (! before)
        text << records;
    for (size_t i = 0; i < count; ++i)
        text << filler;
    if (before)
        text << records;
    text << tail;
    return blobOfText (text);
}

juce::MemoryBlock stateFor (KavroSynthesizerAudioProcessor& p, Form form)
{
    p.setCurrentProgram (5);
    juce::MemoryBlock block;
    p.getStateInformation (block);
    if (form == Form::saved)
        return block;

    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    if (form == Form::damaged)
    {
        for (auto* record : xml->getChildWithTagNameIterator ("PARAM"))
            record->setAttribute ("value", "nan");
        juce::MemoryBlock result;
        juce::AudioProcessor::copyXmlToBinary (*xml, result);
        return result;
    }

    const auto text = xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    switch (form)
    {
        case Form::repeatsAfter: return filledToTheLimit (text, "<PARAM id=\"cutoff\"/>", false);
        case Form::repeatsBefore: return filledToTheLimit (text, "<PARAM id=\"cutoff\"/>", true);
        case Form::tinyChildren: return filledToTheLimit (text, "<a/>", true);
        default: break;
    }

    juce::MemoryOutputStream records;
    records << text.upToLastOccurrenceOf ("</PARAMETERS>", false, false);
    for (int i = 0; i < 1000000; ++i)
        records << "<PARAM id=\"unknown" << i << "\" value=\"0.0\"/>";
    records << "</PARAMETERS>";
    return blobOfText (records);
}

void StateLoad (benchmark::State& state, Form form)
{
    auto p = kavro::test::makeProcessor();
    const auto block = stateFor (*p, form);
    for (auto _ : state)
        p->setStateInformation (block.getData(), (int) block.getSize());
    state.counters["bytes"] = (double) block.getSize();
}

void StateParse (benchmark::State& state, Form form)
{
    auto p = kavro::test::makeProcessor();
    const auto block = stateFor (*p, form);
    for (auto _ : state)
    {
        const auto xml = kavro::parseStateBlob (block.getData(), (int) block.getSize());
        auto tree = juce::ValueTree::fromXml (*xml);
        benchmark::DoNotOptimize (tree);
    }
    state.counters["bytes"] = (double) block.getSize();
}

BENCHMARK_CAPTURE (StateLoad, saved, Form::saved)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (StateLoad, everyValueNaN, Form::damaged)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (StateLoad, millionUnknownRecords, Form::oversized)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (StateLoad, repeatedRecords/after, Form::repeatsAfter)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (StateLoad, repeatedRecords/before, Form::repeatsBefore)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (StateLoad, tinyUnknownChildren, Form::tinyChildren)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (StateParse, repeatedRecords/after, Form::repeatsAfter)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (StateParse, repeatedRecords/before, Form::repeatsBefore)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (StateParse, tinyUnknownChildren, Form::tinyChildren)->Unit (benchmark::kMillisecond);
} // namespace
