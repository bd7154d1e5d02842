// The whole processor at 48 kHz: held notes of program 0, of a Saw/Square
// pair through each filter model and of a Saw pair through Ladder 24 and
// OTA 24; 1 to 40 sounding voices, 64- and 512-sample blocks; the Saw/Square
// sound with one matrix slot on the cutoff (off, a global LFO, a per-voice
// envelope); 8-voice unison notes; program 0 with its effects bypassed or all
// on (the chorus in either mode, the mixes still or moved by an LFO), with 8
// voices or none; and the cost of preparing it.
//
// Counters: rtf = seconds of audio per second of processing (the real-time
// factor); per_voice_sample = processing time per voice and sample.

#include "BenchSupport.h"

#include "processor/PluginProcessor.h"
#include "support/MakeProcessor.h"

#include <memory>
#include <string>
#include <utility>

namespace
{
using kavro::bench::kBenchSampleRate;

using kavro::test::makeProcessor;

struct Sound
{
    const char* name;
    int filterModel;  // -1: program 0 as it loads
    float osc2Waveform;
    bool setsFilter;  // the Saw/Square sounds also set cutoff and resonance
};

// Program 0 with OSC 2 switched on at level 0.65 and the filter bypass off.
void applySound (KavroSynthesizerAudioProcessor& p, const Sound& sound)
{
    if (sound.filterModel < 0)
        return;
    p.setParameterPlain ("waveform", 1.0f); // Saw
    p.setParameterPlain ("waveform2", sound.osc2Waveform);
    p.setParameterPlain ("osc2Bypass", 0.0f);
    p.setParameterPlain ("oscLevel2", 0.65f);
    p.setParameterPlain ("filterBypass", 0.0f);
    p.setParameterPlain ("filterType", (float) sound.filterModel);
    if (sound.setsFilter)
    {
        p.setParameterPlain ("cutoff", 2000.0f);
        p.setParameterPlain ("resonance", 0.4f);
    }
}

using Patch = void (*) (KavroSynthesizerAudioProcessor&);

void noPatch (KavroSynthesizerAudioProcessor&) {}

// Slot 1 on "Filter Cutoff" at depth 0.5 from a source: 0 leaves it off.
template <int source>
void cutoffSlot (KavroSynthesizerAudioProcessor& p)
{
    p.setParameterPlain ("matrix1Source", (float) source);
    p.setParameterPlain ("matrix1Destination", 0.0f);
    p.setParameterPlain ("matrix1Depth", source == 0 ? 0.0f : 0.5f);
}

void benchProcessor (benchmark::State& state, Sound sound, int numVoices, int blockSize, Patch patch)
{
    auto p = makeProcessor();
    applySound (*p, sound);
    patch (*p);
    p->prepareToPlay (kBenchSampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer notes, empty;
    for (int k = 0; k < numVoices; ++k)
        notes.addEvent (juce::MidiMessage::noteOn (1, 36 + k, (juce::uint8) 100), 0);
    p->processBlock (buffer, notes);

    // Past the attack and decay, so the timing sees the held sound.
    for (int n = 0; n < (int) kBenchSampleRate / 2; n += blockSize)
        p->processBlock (buffer, empty);

    const int sounding = p->countActiveVoices();
    if (sounding != numVoices)
        state.SkipWithError (("sounding voices: " + std::to_string (sounding)).c_str());

    for (auto _ : state)
    {
        p->processBlock (buffer, empty);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.counters["voices"] = sounding;
    state.counters["rtf"] = benchmark::Counter (blockSize / kBenchSampleRate, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["per_voice_sample"] = benchmark::Counter (
        double (blockSize) * numVoices, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One note of an 8-voice unison stack, as ordinary unison or as a performance
// unison group (eight oscillator members through one bus filter per channel).
void benchUnisonNote (benchmark::State& state, Sound sound, bool performance)
{
    constexpr int kBlockSize = 512;
    auto p = makeProcessor();
    applySound (*p, sound);
    p->setParameterPlain ("unisonVoices", 4.0f); // 8 voices
    p->setParameterChoice ("unisonPerformance", performance);
    p->prepareToPlay (kBenchSampleRate, kBlockSize);

    juce::AudioBuffer<float> buffer (2, kBlockSize);
    juce::MidiBuffer note, empty;
    note.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), 0);
    p->processBlock (buffer, note);
    for (int n = 0; n < (int) kBenchSampleRate / 2; n += kBlockSize)
        p->processBlock (buffer, empty);

    if (p->countActiveVoices() != 8)
        state.SkipWithError ("the stack does not sound");

    for (auto _ : state)
    {
        p->processBlock (buffer, empty);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.counters["rtf"] = benchmark::Counter (kBlockSize / kBenchSampleRate, benchmark::Counter::kIsIterationInvariantRate);
    // Time per unison voice and sample (seconds, read as ns ×1e-9).
    state.counters["per_unison_voice_sample"] = benchmark::Counter (
        8.0 * kBlockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The four effects at mix 0.5, delay 0.3 s at feedback 0.5, reverb size 0.8.
template <bool ensemble, bool lfoOnMixes>
void allEffectsOn (KavroSynthesizerAudioProcessor& p)
{
    for (const char* effect : { "Phaser", "Chorus", "Delay", "Reverb" })
    {
        p.setParameterPlain (juce::String ("fx") + effect + "Bypass", 0.0f);
        p.setParameterPlain (juce::String ("fx") + effect + "Mix", 0.5f);
    }
    p.setParameterPlain ("fxDelayTime", 0.3f);
    p.setParameterPlain ("fxDelayFeedback", 0.5f);
    p.setParameterPlain ("fxReverbSize", 0.8f);
    p.setParameterPlain ("fxChorusMode", ensemble ? 1.0f : 0.0f);
    if (lfoOnMixes)
    {
        p.setParameterPlain ("lfo1Sync", 0.0f);
        p.setParameterPlain ("lfo1Rate", 2.0f);
        p.setParameterPlain ("matrix1Source", 4.0f);      // LFO 1
        p.setParameterPlain ("matrix1Destination", 7.0f); // All FX Mixes
        p.setParameterPlain ("matrix1Depth", 0.5f);
    }
}

// Program 0's effects with no voice: the tail rings on (a blip first) or nothing runs.
void benchEffectsWithoutVoices (benchmark::State& state, Patch patch, int blockSize)
{
    auto p = makeProcessor();
    patch (*p);
    p->effectMayRest.fill (false); // the tails ring on however long the benchmark runs
    p->prepareToPlay (kBenchSampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer blip, empty;
    blip.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), 0);
    blip.addEvent (juce::MidiMessage::noteOff (1, 48), blockSize / 2);
    p->processBlock (buffer, blip);
    while (p->countActiveVoices() > 0)
        p->processBlock (buffer, empty);

    for (auto _ : state)
    {
        p->processBlock (buffer, empty);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.counters["rtf"] = benchmark::Counter (blockSize / kBenchSampleRate, benchmark::Counter::kIsIterationInvariantRate);
}

// A new processor's first preparation, against a repeated one.
void benchFirstPrepare (benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        auto p = makeProcessor();
        state.ResumeTiming();
        p->prepareToPlay (kBenchSampleRate, 512);
        state.PauseTiming();
        p.reset();
        state.ResumeTiming();
    }
}

void benchLaterPrepare (benchmark::State& state)
{
    auto p = makeProcessor();
    p->prepareToPlay (kBenchSampleRate, 512);
    for (auto _ : state)
        p->prepareToPlay (kBenchSampleRate, 512);
}

const bool registered = [] {
    const Sound sounds[] = {
        { "Program0", -1, 0.0f, false },
        { "SawSquare/Ladder24", 0, 2.0f, true },
        { "SawSquare/Ladder12", 1, 2.0f, true },
        { "SawSquare/Ota24", 2, 2.0f, true },
        { "SawSquare/State12", 3, 2.0f, true },
        { "SawPair/Ladder24", 0, 1.0f, false },
        { "SawPair/Ota24", 2, 1.0f, false },
    };
    for (const auto& sound : sounds)
        for (int blockSize : { 64, 512 })
            for (int voices : { 1, 8, 16, 40 })
            {
                const auto name = std::string ("Processor/") + sound.name + "/block:" + std::to_string (blockSize)
                                  + "/voices:" + std::to_string (voices);
                benchmark::RegisterBenchmark (name.c_str(), benchProcessor, sound, voices, blockSize, noPatch)
                    ->Unit (benchmark::kMicrosecond);
            }

    // Per-voice mode makes a full push to every sounding voice in every sub-block.
    const std::pair<const char*, Patch> slots[] = { { "off", cutoffSlot<0> }, { "LFO1", cutoffSlot<4> },
                                                    { "ModEnv", cutoffSlot<8> } };
    for (const auto& [slotName, patch] : slots)
        for (int blockSize : { 64, 512 })
            for (int voices : { 16, 40 })
            {
                const auto name = std::string ("Processor/SawSquare/Ladder24/slot1:") + slotName + "/block:"
                                  + std::to_string (blockSize) + "/voices:" + std::to_string (voices);
                benchmark::RegisterBenchmark (name.c_str(), benchProcessor, sounds[1], voices, blockSize, patch)
                    ->Unit (benchmark::kMicrosecond);
            }

    for (int model = 0; model < 4; ++model)
        for (const bool performance : { false, true })
        {
            const auto name = std::string ("Processor/Unison8Note/") + (sounds[model + 1].name + 10)
                              + (performance ? "/performance" : "/ordinary");
            benchmark::RegisterBenchmark (name.c_str(), benchUnisonNote, sounds[model + 1], performance)
                ->Unit (benchmark::kMicrosecond);
        }

    // (a) 8 voices, effects bypassed; (b) all on, in both chorus modes and with an LFO on the mixes;
    // (c) no voice, all on and ringing; (d) no voice, all bypassed.
    const std::pair<const char*, Patch> effectCases[] = {
        { "a:bypassed", noPatch },
        { "b:allOn/chorus", allEffectsOn<false, false> },
        { "b:allOn/ensemble", allEffectsOn<true, false> },
        { "b:allOn/chorus/lfoOnMixes", allEffectsOn<false, true> },
    };
    for (int blockSize : { 64, 512 })
    {
        for (const auto& [caseName, patch] : effectCases)
        {
            const auto name = std::string ("Effects/Program0/") + caseName + "/block:" + std::to_string (blockSize)
                              + "/voices:8";
            benchmark::RegisterBenchmark (name.c_str(), benchProcessor, sounds[0], 8, blockSize, patch)
                ->Unit (benchmark::kMicrosecond);
        }
        const auto withoutVoices = [blockSize] (const char* caseName)
        { return std::string ("Effects/Program0/") + caseName + "/block:" + std::to_string (blockSize) + "/voices:0"; };
        benchmark::RegisterBenchmark (withoutVoices ("c:allOnRinging").c_str(), benchEffectsWithoutVoices,
                                      allEffectsOn<false, false>, blockSize)
            ->Unit (benchmark::kMicrosecond);
        benchmark::RegisterBenchmark (withoutVoices ("d:bypassed").c_str(), benchEffectsWithoutVoices, noPatch, blockSize)
            ->Unit (benchmark::kMicrosecond);
    }

    benchmark::RegisterBenchmark ("Processor/PrepareToPlay/first", benchFirstPrepare)
        ->Unit (benchmark::kMillisecond)
        ->Iterations (20);
    benchmark::RegisterBenchmark ("Processor/PrepareToPlay/later", benchLaterPrepare)->Unit (benchmark::kMillisecond);
    return true;
}();
} // namespace
