// A held 16-note chord on three polyphonic factory programs with all four
// effects on, at 48 kHz in 512-sample blocks: what a steady note costs with the
// effects chain running ("still"), and with OSC 1's level turned every fourth
// block, so that its ramps run 10 ms of every 43 ("levelTurned"). Each program
// keeps its own effect settings, with every effect switched on and a mix of at
// least 0.2.
//
// Counter: per_note_sample = processing time per held note and sample. The
// iteration count is fixed, so for instruction counts run under callgrind,
// count only the timed blocks and divide by (16 × 512 × 64):
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*renderHeldChordBlock*' \
//       kavro_bench --benchmark_filter='HeldChord/Wide Poly/still'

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
constexpr double kPreRollSeconds = 4.0; // past the slowest attack and decay of the three

// Out of line, so that a profiler can count the timed blocks alone.
[[gnu::noinline]] void renderHeldChordBlock (KavroSynthesizerAudioProcessor& p, juce::AudioBuffer<float>& buffer,
                                            juce::MidiBuffer& midi)
{
    p.processBlock (buffer, midi);
    benchmark::DoNotOptimize (buffer.getReadPointer (0));
}

float plainValue (KavroSynthesizerAudioProcessor& p, const juce::String& id)
{
    return p.getParameterTree().getRawParameterValue (id)->load();
}

void benchHeldChord (benchmark::State& state, int program, bool levelTurned)
{
    auto p = kavro::test::makeProcessor();
    p->setCurrentProgram (program);
    for (const char* effect : { "Phaser", "Chorus", "Delay", "Reverb" })
    {
        const auto mixId = juce::String ("fx") + effect + "Mix";
        p->setParameterPlain (juce::String ("fx") + effect + "Bypass", 0.0f);
        p->setParameterPlain (mixId, std::max (plainValue (*p, mixId), kLeastMix));
    }
    p->prepareToPlay (kBenchSampleRate, kChordBlock);

    juce::AudioBuffer<float> buffer (2, kChordBlock);
    juce::MidiBuffer chord, empty;
    for (int k = 0; k < kChordNotes; ++k)
        chord.addEvent (juce::MidiMessage::noteOn (1, 48 + k, (juce::uint8) 100), 0);
    p->processBlock (buffer, chord);
    for (int n = 0; n < (int) (kPreRollSeconds * kBenchSampleRate); n += kChordBlock)
        p->processBlock (buffer, empty);

    const float level = plainValue (*p, "oscLevel");
    int block = 0;
    for (auto _ : state)
    {
        if (levelTurned && block++ % 4 == 0)
            p->setParameterPlain ("oscLevel", (block / 4) % 2 == 0 ? level : 0.6f * level);
        renderHeldChordBlock (*p, buffer, empty);
    }

    state.counters["voices"] = p->countActiveVoices(); // unison stacks sound more than one per note
    state.counters["per_note_sample"] = benchmark::Counter (
        double (kChordBlock) * kChordNotes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

const bool registered = [] {
    for (const int program : { 5, 26, 38 }) // Wide Poly, Poly Square, Velour Choir
        for (const bool levelTurned : { false, true })
        {
            const auto name = std::string ("HeldChord/") + kavro::kFactoryProgramNames[program]
                              + (levelTurned ? "/levelTurned" : "/still");
            benchmark::RegisterBenchmark (name.c_str(), benchHeldChord, program, levelTurned)
                ->Unit (benchmark::kMicrosecond)
                ->Iterations (kCountedBlocks); // the same blocks in every run, for instruction counts
        }
    return true;
}();
} // namespace
