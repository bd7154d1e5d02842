// A held 16-note chord on three polyphonic factory programs with all four
// effects on, at 48 kHz in 512-sample blocks: what a steady note costs with the
// effects chain running. Each program keeps its own effect settings, with every
// effect switched on and a mix of at least 0.2.
//
// Counter: per_note_sample = processing time per held note and sample. For
// instruction counts, run the benchmark under callgrind and count only the
// timed blocks of the runs with a fixed number of them:
//   valgrind --tool=callgrind --toggle-collect='*renderHeldChordBlock*' \
//       kavro_bench --benchmark_filter='EffectsChord/.*/blocks'
// then divide the instructions by (16 × 512 × 64) for each program.

#include "BenchSupport.h"

#include "processor/PluginProcessor.h"
#include "programs/FactoryPrograms.h"
#include "support/MakeProcessor.h"

#include <algorithm>
#include <string>

namespace
{
using kavro::bench::kBenchSampleRate;

constexpr int kChordNotes = 16;
constexpr int kChordBlock = 512;
constexpr float kLeastMix = 0.2f;
constexpr int kCountedBlocks = 64;

// Out of line, so that a profiler can count the timed blocks alone.
[[gnu::noinline]] void renderHeldChordBlock (KavroSynthesizerAudioProcessor& p, juce::AudioBuffer<float>& buffer,
                                            juce::MidiBuffer& midi)
{
    p.processBlock (buffer, midi);
}

void benchEffectsChord (benchmark::State& state, int program)
{
    auto p = kavro::test::makeProcessor();
    p->setCurrentProgram (program);
    for (const char* effect : { "Phaser", "Chorus", "Delay", "Reverb" })
    {
        const auto mixId = juce::String ("fx") + effect + "Mix";
        p->setParameterPlain (juce::String ("fx") + effect + "Bypass", 0.0f);
        const float mix = p->getParameterTree().getRawParameterValue (mixId)->load();
        p->setParameterPlain (mixId, std::max (mix, kLeastMix));
    }
    p->prepareToPlay (kBenchSampleRate, kChordBlock);

    juce::AudioBuffer<float> buffer (2, kChordBlock);
    juce::MidiBuffer chord, empty;
    for (int k = 0; k < kChordNotes; ++k)
        chord.addEvent (juce::MidiMessage::noteOn (1, 48 + k, (juce::uint8) 100), 0);
    p->processBlock (buffer, chord);
    // Past the attack and decay, so that the timing sees the held sound.
    for (int n = 0; n < (int) kBenchSampleRate; n += kChordBlock)
        p->processBlock (buffer, empty);

    for (auto _ : state)
    {
        renderHeldChordBlock (*p, buffer, empty);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.counters["voices"] = p->countActiveVoices();
    state.counters["per_note_sample"] = benchmark::Counter (
        double (kChordBlock) * kChordNotes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

const bool registered = [] {
    for (const int program : { 5, 26, 38 }) // Wide Poly, Poly Square, Velour Choir
    {
        const auto name = std::string ("EffectsChord/") + kavro::kFactoryProgramNames[program];
        benchmark::RegisterBenchmark (name.c_str(), benchEffectsChord, program)->Unit (benchmark::kMicrosecond);
        // The same blocks in every run, for instruction counts.
        benchmark::RegisterBenchmark ((name + "/blocks:" + std::to_string (kCountedBlocks)).c_str(), benchEffectsChord,
                                      program)
            ->Unit (benchmark::kMicrosecond)
            ->Iterations (kCountedBlocks);
    }
    return true;
}();
} // namespace
