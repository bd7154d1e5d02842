// The processor's fuzz targets, chosen by KAVRO_FUZZ_TARGET: "state" loads the
// input as a saved state, "patchload" as a user patch file; both then render.
//
// The input's first byte says how it is handed over: 'B' the rest is the blob
// a host stores; 'X' the rest is XML text, wrapped as the framework wraps it;
// 'L' the same, padded with white space beyond the largest state a load takes.
// (A patch input is the file's bytes as they are.) Every input must give:
// - no crash or sanitizer report;
// - only finite output samples over three blocks with a held chord;
// - a saved state that loads again to the same bytes;
// - afterwards, a factory program's state loading exactly as in a fresh processor.
// An oversized state must change nothing at all.

#include "presets/PatchFile.h"
#include "processor/PluginProcessor.h"
#include "processor/StateTree.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace
{
constexpr double kSampleRate = 44100.0;
constexpr int kBlockSize = 256;
constexpr int kFactoryProgram = 5;

enum class Target { state, patchLoad };

juce::MemoryBlock saveState (KavroSynthesizerAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void loadState (KavroSynthesizerAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

void check (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

std::unique_ptr<KavroSynthesizerAudioProcessor> makePreparedProcessor()
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    std::unique_ptr<KavroSynthesizerAudioProcessor> p (static_cast<KavroSynthesizerAudioProcessor*> (createPluginFilter()));
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    p->prepareToPlay (kSampleRate, kBlockSize);
    return p;
}

std::vector<float> hostValues (KavroSynthesizerAudioProcessor& p)
{
    std::vector<float> values;
    for (auto* parameter : p.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

struct Fixture
{
    juce::ScopedJuceInitialiser_GUI juce;
    Target target = Target::state;
    juce::File scratch;
    std::unique_ptr<KavroSynthesizerAudioProcessor> processor;
    juce::MemoryBlock programState;      // a fresh processor's state on the factory program
    std::vector<float> programHostValues; // what the host reads after loading it
};

Fixture* fixture = nullptr;

// Three blocks with a chord struck at the first: every sample must be finite.
void renderChord (KavroSynthesizerAudioProcessor& p)
{
    juce::AudioBuffer<float> buffer (2, kBlockSize);
    for (int block = 0; block < 3; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 0)
            for (int note : { 36, 60, 67, 76 })
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 110), 0);
        buffer.clear();
        p.processBlock (buffer, midi);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < kBlockSize; ++i)
                check (std::isfinite (buffer.getSample (ch, i)), "finite output");
    }
}

juce::MemoryBlock blobOfText (const void* text, size_t size, size_t padTo)
{
    juce::MemoryOutputStream out;
    const auto length = std::max (size, padTo);
    out.writeInt (0x21324356); // "VC2!"
    out.writeInt ((int) length);
    out.write (text, size);
    out.writeRepeatedByte (' ', length - size);
    out.writeByte (0);
    return out.getMemoryBlock();
}

void fuzzState (KavroSynthesizerAudioProcessor& p, const std::uint8_t* data, size_t size)
{
    if (size == 0)
        return;

    const auto form = (char) data[0];
    ++data;
    --size;

    if (form == 'X' || form == 'L')
    {
        const auto padTo = form == 'L' ? (size_t) kavro::kMaxStateBlobBytes : 0;
        const auto blob = blobOfText (data, size, padTo);
        const auto before = saveState (p);
        loadState (p, blob);
        if (form == 'L')
            check (saveState (p) == before, "an oversized state changes nothing");
        return;
    }

    p.setStateInformation (data, (int) size);
}

void fuzzPatchLoad (KavroSynthesizerAudioProcessor& p, const std::uint8_t* data, size_t size)
{
    const auto file = fixture->scratch.getChildFile ("Input.kavropatch");
    file.replaceWithData (data, size);
    if (size == 0)
        file.create();
    kavro::readPatchFile (p, file, nullptr, nullptr);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fixture = new Fixture();
    const juce::String name (std::getenv ("KAVRO_FUZZ_TARGET") != nullptr ? std::getenv ("KAVRO_FUZZ_TARGET") : "state");
    fixture->target = name == "patchload" ? Target::patchLoad : Target::state;
    fixture->scratch = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("kavro-fuzz-processor-" + juce::String ((int) ::getpid()));
    fixture->scratch.createDirectory();

    // What the factory program's state gives in a processor that never saw anything else.
    auto fresh = makePreparedProcessor();
    fresh->setCurrentProgram (kFactoryProgram);
    fixture->programState = saveState (*fresh);
    loadState (*fresh, fixture->programState);
    fixture->programHostValues = hostValues (*fresh);

    fixture->processor = makePreparedProcessor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& p = *fixture->processor;

    if (fixture->target == Target::patchLoad)
        fuzzPatchLoad (p, data, size);
    else
        fuzzState (p, data, size);

    renderChord (p);

    const auto saved = saveState (p);
    loadState (p, saved);
    check (saveState (p) == saved, "a saved state loads again to the same bytes");

    loadState (p, fixture->programState);
    check (saveState (p) == fixture->programState, "the factory program's state saves as in a fresh processor");
    check (hostValues (p) == fixture->programHostValues, "the host reads the factory program as in a fresh processor");
    renderChord (p);
    return 0;
}
