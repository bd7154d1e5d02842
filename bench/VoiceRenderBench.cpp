// Time per voice-sample of the generic render, for each filter model with a
// saw pair and a square pair, in 16-sample calls as the synthesiser makes them:
//   attack  renderGeneric while the envelopes move (the full loop): ns_per_sample
//   held    a held note through the full loop (full_ns) and through
//           renderGeneric, which hands it to the steady render (steady_ns)
// Run: kavro_bench --benchmark_filter=VoiceRender

#include "BenchSupport.h"

#include "engine/BasicSynthSound.h"
#include "voice/BasicSynthVoice.h"
#include "voice/render/RenderPipeline.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

struct BasicSynthVoiceRenderAccess
{
    using V = BasicSynthVoice;
    using P = V::RenderPipeline;

    static void renderGeneric (V& v, juce::AudioBuffer<float>& out, int start, int n)
    {
        v.renderGeneric (out, start, n);
    }

    static void renderWithoutHandOver (V& v, juce::AudioBuffer<float>& out, int start, int n)
    {
        if (v.isVoiceActive())
            P::render<P::Sources::generic, P::FilterStage::anyModel, P::Steadiness::full> (v, out, start, n);
    }
};

namespace
{
using namespace kavro;
using Access = BasicSynthVoiceRenderAccess;

constexpr int kCallSamples = 16;
constexpr int kCallsPerIteration = 16;

enum class Phase
{
    attack,
    sustain
};

struct BenchVoice
{
    BenchVoice (int model, int waveform, Phase phase)
    {
        voice = new BasicSynthVoice (3, nullptr);
        synth.addVoice (voice);
        synth.addSound (new BasicSynthSound());
        synth.setCurrentPlaybackSampleRate (bench::kBenchSampleRate);
        voice->prepareVoice (bench::kBenchSampleRate, 512, 2);

        VoiceSettingsArray s {};
        s[settingOsc1Waveform] = s[settingOsc2Waveform] = (float) waveform;
        s[settingOsc1Level] = s[settingOsc2Level] = 0.8f;
        s[settingOsc1Character] = 0.35f;
        s[settingOsc2Semitones] = 7.0f;
        s[settingPulseWidth] = 0.5f;
        s[settingSubOctave] = -1.0f;
        s[settingCutoff] = 2500.0f;
        s[settingResonance] = 0.4f;
        s[settingFilterModel] = (float) model;
        s[settingDrive] = 2.0f;
        s[settingFilterEnvAmount] = 0.5f;
        // An attack far longer than any run keeps the envelopes moving.
        s[settingAmpAttack] = phase == Phase::attack ? 600.0f : 0.004f;
        s[settingAmpDecay] = 0.006f;
        s[settingAmpSustain] = 0.7f;
        s[settingAmpRelease] = 0.1f;
        s[settingAmpVelocity] = 1.0f;
        s[settingFilterAttack] = phase == Phase::attack ? 600.0f : 0.003f;
        s[settingFilterDecay] = 0.008f;
        s[settingFilterSustain] = 0.4f;
        s[settingFilterRelease] = 0.1f;
        s[settingKeyPitchScale] = 1.0f;
        s[settingBendRangeDown] = s[settingBendRangeUp] = 2.0f;
        s[settingUnisonDetuneCurve] = 0.65f;
        s[settingOutputLevel] = 1.0f;
        voice->setVoiceParameters (s);
        synth.noteOn (1, 48, 0.9f);

        // Let the ramps settle (and, for the held note, the envelopes reach sustain).
        for (int i = 0; i < 200; ++i)
            Access::renderWithoutHandOver (*voice, buffer, 0, kCallSamples);
    }

    juce::Synthesiser synth;
    BasicSynthVoice* voice = nullptr; // owned by synth
    juce::AudioBuffer<float> buffer { 2, kCallSamples };
};

// The machine's load comes and goes, so each measurement is the fastest of
// many short batches, and the two paths of a held note alternate batch by
// batch on twin voices: a slow spell then slows both alike.
class BatchTimer
{
public:
    template <typename Fn>
    void time (Fn&& renderBatch)
    {
        const auto t0 = std::chrono::steady_clock::now();
        renderBatch();
        const auto t1 = std::chrono::steady_clock::now();
        fastest = std::min (fastest, std::chrono::duration<double, std::nano> (t1 - t0).count());
    }

    double nanosecondsPerSample() const { return fastest / (double) (kCallSamples * kCallsPerIteration); }

private:
    double fastest = 1.0e300;
};

void renderBatch (BenchVoice& bench, bool withHandOver)
{
    bench.buffer.clear();
    for (int call = 0; call < kCallsPerIteration; ++call)
    {
        if (withHandOver)
            Access::renderGeneric (*bench.voice, bench.buffer, 0, kCallSamples);
        else
            Access::renderWithoutHandOver (*bench.voice, bench.buffer, 0, kCallSamples);
    }
    benchmark::DoNotOptimize (bench.buffer.getReadPointer (0));
}

// renderGeneric while the envelopes move.
void benchAttack (benchmark::State& state, int model, int waveform)
{
    BenchVoice bench (model, waveform, Phase::attack);
    BatchTimer timer;

    for (auto _ : state)
        timer.time ([&] { renderBatch (bench, true); });

    state.counters["ns_per_sample"] = timer.nanosecondsPerSample();
}

// A held note: the full loop (what renderGeneric cost without the steady
// renders) against renderGeneric, which hands the note to renderGenericSteady.
void benchHeldNote (benchmark::State& state, int model, int waveform)
{
    BenchVoice full (model, waveform, Phase::sustain);
    BenchVoice steady (model, waveform, Phase::sustain);
    BatchTimer fullTimer, steadyTimer;

    for (auto _ : state)
    {
        fullTimer.time ([&] { renderBatch (full, false); });
        steadyTimer.time ([&] { renderBatch (steady, true); });
    }

    const double f = fullTimer.nanosecondsPerSample();
    const double s = steadyTimer.nanosecondsPerSample();
    state.counters["full_ns"] = f;
    state.counters["steady_ns"] = s;
    state.counters["saving_pct"] = 100.0 * (1.0 - s / f);
}

const bool registered = [] {
    constexpr const char* models[] = { "Ladder24", "Ladder12", "Ota24", "State12" };
    const std::pair<const char*, int> pairs[] = { { "Saw", waveformSaw }, { "Square", waveformSquare } };

    for (int model = 0; model < 4; ++model)
        for (const auto& [pairName, waveform] : pairs)
        {
            const auto name = std::string ("VoiceRender/") + models[model] + "/" + pairName;
            benchmark::RegisterBenchmark ((name + "/attack").c_str(), benchAttack, model, waveform);
            benchmark::RegisterBenchmark ((name + "/held").c_str(), benchHeldNote, model, waveform);
        }
    return true;
}();
} // namespace
