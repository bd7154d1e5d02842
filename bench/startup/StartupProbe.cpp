// A small host that does what a host does when a project with one instance
// opens: scan the bundle (which builds a processor for its description), create
// the instance, prepare it and play 10 ms of a chord. Run it under callgrind for
// the instruction count and under /usr/bin/time -v for the peak resident memory;
// it prints its own peak too.
//
//   kavro_startup_probe [path to "Kavro Synthesizer.vst3"]

#include <juce_audio_processors/juce_audio_processors.h>

#include <sys/resource.h>

#include <cstdio>
#include <memory>

namespace
{
constexpr double kSampleRate = 48000.0; // Hz
constexpr int kBlockSize = 512;         // samples
constexpr int kPlayedSamples = 480;     // 10 ms

long peakResidentKiB()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::String bundle = argc > 1 ? juce::String (argv[1]) : juce::String (KAVRO_VST3_BUNDLE);

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle);
    if (found.isEmpty())
    {
        std::fprintf (stderr, "no plug-in in %s\n", bundle.toRawUTF8());
        return 1;
    }

    juce::String error;
    auto instance = format.createInstanceFromDescription (*found[0], kSampleRate, kBlockSize, error);
    if (instance == nullptr)
    {
        std::fprintf (stderr, "could not create the plug-in: %s\n", error.toRawUTF8());
        return 1;
    }

    instance->setPlayConfigDetails (0, 2, kSampleRate, kBlockSize);
    instance->prepareToPlay (kSampleRate, kBlockSize);

    juce::AudioBuffer<float> buffer (2, kPlayedSamples);
    juce::MidiBuffer midi;
    for (const int note : { 48, 55, 60, 64 })
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
    buffer.clear();
    instance->processBlock (buffer, midi);

    const auto peak = buffer.getMagnitude (0, kPlayedSamples);
    instance->releaseResources();
    instance.reset();

    std::printf ("output peak %.6f, peak resident %ld KiB\n", (double) peak, peakResidentKiB());
    return 0;
}
