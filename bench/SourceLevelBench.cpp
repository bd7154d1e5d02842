// A held 16-note chord on three factory programs (Init Patch, Soft Keys,
// Tidal Glass) with all four effects on, rendered by the processor in
// 512-sample blocks at 48 kHz: held still, and with OSC 1's level turned
// every fourth block, so its ramps run 10 ms of every 43.
// Counter: per_note_sample = processing time per note and sample.
//
// Each iteration is one call of renderChordBlock and the iteration count is
// fixed, so an instruction count is the collected total under callgrind
// divided by 128 × 512 × 16 note-samples:
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*renderChordBlock*' \
//       kavro_bench --benchmark_filter='HeldChord/Init Patch/still'

#include "BenchSupport.h"

#include "processor/PluginProcessor.h"
#include "support/MakeProcessor.h"

#include <string>

namespace
{
using kavro::bench::kBenchSampleRate;

constexpr int kBlockSize = 512;
constexpr int kNotes = 16;
constexpr int kIterations = 128;
constexpr double kPreRollSeconds = 4.0; // past the slowest attack and decay of the three

struct ChordProgram
{
    const char* name;
    int index;
};

constexpr ChordProgram kPrograms[] = { { "Init Patch", 0 }, { "Soft Keys", 6 }, { "Tidal Glass", 40 } };

[[gnu::noinline]] void renderChordBlock (KavroSynthesizerAudioProcessor& p, juce::AudioBuffer<float>& buffer,
                                         juce::MidiBuffer& midi)
{
    p.processBlock (buffer, midi);
    benchmark::DoNotOptimize (buffer.getReadPointer (0));
}

void benchHeldChord (benchmark::State& state, ChordProgram program, bool levelTurned)
{
    auto p = kavro::test::makeProcessor();
    p->loadFactoryProgram (program.index);
    for (const char* effect : { "Phaser", "Chorus", "Delay", "Reverb" })
    {
        p->setParameterPlain (juce::String ("fx") + effect + "Bypass", 0.0f);
        p->setParameterPlain (juce::String ("fx") + effect + "Mix", 0.5f);
    }
    p->prepareToPlay (kBenchSampleRate, kBlockSize);

    juce::AudioBuffer<float> buffer (2, kBlockSize);
    juce::MidiBuffer chord, empty;
    for (int k = 0; k < kNotes; ++k)
        chord.addEvent (juce::MidiMessage::noteOn (1, 48 + k, (juce::uint8) 100), 0);
    p->processBlock (buffer, chord);
    for (int n = 0; n < (int) (kPreRollSeconds * kBenchSampleRate); n += kBlockSize)
        p->processBlock (buffer, empty);

    if (p->countActiveVoices() != kNotes)
        state.SkipWithError (("sounding voices: " + std::to_string (p->countActiveVoices())).c_str());

    const float level = p->oscLevelParam->load();
    int block = 0;
    for (auto _ : state)
    {
        if (levelTurned && block++ % 4 == 0)
            p->setParameterPlain ("oscLevel", (block / 4) % 2 == 0 ? level : 0.6f * level);
        renderChordBlock (*p, buffer, empty);
    }

    state.counters["per_note_sample"] = benchmark::Counter (
        double (kBlockSize) * kNotes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

const bool registered = [] {
    for (const auto& program : kPrograms)
        for (const bool levelTurned : { false, true })
        {
            const auto name = std::string ("HeldChord/") + program.name + (levelTurned ? "/levelTurned" : "/still");
            benchmark::RegisterBenchmark (name.c_str(), benchHeldChord, program, levelTurned)
                ->Iterations (kIterations)
                ->Unit (benchmark::kMicrosecond);
        }
    return true;
}();
} // namespace
