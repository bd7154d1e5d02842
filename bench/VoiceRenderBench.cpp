// Time per voice-sample of each render entry against the generic render, for
// every oscillator case × filter model × path, in 16-sample calls at 48 kHz as
// the synthesiser makes them. Two voices in the same state render the same
// run: one through renderNextBlock (which picks the entry), its twin through
// renderGeneric; their batches alternate.
//   path full          an attack: the envelopes move
//   path Steady        a held note
//   path SteadyRamped  a held note under a velocity ramp that outlasts the run
// Counters: entry_ns and generic_ns per voice-sample, ratio = generic / entry;
// three repetitions, of which the median is the figure to read.
// A run whose voice does not reach the intended entry form reports an error.
// Run: kavro_bench --benchmark_filter=VoiceRender
//
// GroupBusRender/<model>/<path>: the same for a unison group's bus voice in
// 16-sample chunks over a fixed member sum, its model's entry (through
// renderNextBlock) against renderGroupBusAnyModel on a twin; counters
// entry_ns, anymodel_ns, ratio = anymodel / entry.

#include "BenchSupport.h"

#include "engine/BasicSynthSound.h"
#include "voice/BasicSynthVoice.h"
#include "voice/render/RenderPipeline.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

struct BasicSynthVoiceRenderAccess
{
    using V = BasicSynthVoice;
    using P = V::RenderPipeline;
    using Steadiness = kavro::render::Steadiness;

    static void renderGeneric (V& v, juce::AudioBuffer<float>& out, int start, int n)
    {
        v.renderGeneric (out, start, n);
    }

    static void renderWithoutHandOver (V& v, juce::AudioBuffer<float>& out, int start, int n)
    {
        if (v.isVoiceActive())
            P::render<P::Sources::generic, P::FilterStage::anyModel, P::Steadiness::full> (v, out, start, n);
    }

    // Whether renderNextBlock takes a specialised entry (not renderGeneric) in this form.
    static bool reaches (const V& v, int numSamples, Steadiness form)
    {
        return P::choose (v, P::familyFor (v.filterModel)) != &V::renderGeneric
            && P::steadinessFor (v, numSamples) == form;
    }

    // A velocity ramp that stands still for longer than any run.
    static void holdVelocityRamp (V& v)
    {
        v.velocityRamp.target = v.velocity;
        v.velocityRamp.step = 0.0f;
        v.velocityRamp.stepsLeft = 1 << 30;
    }

    static void rearmPulseWidth (V& v, float width) { v.pulseWidthSmoothed.setTarget (width); }

    // A unison group's bus voice: the run-time-model entry, and the input the group hands over.
    static void renderBusAnyModel (V& v, juce::AudioBuffer<float>& out, int start, int n)
    {
        v.renderGroupBusAnyModel (out, start, n);
    }

    static void setBusInput (V& v, const float* input) { v.busInput = const_cast<float*> (input); }

    static bool busReaches (const V& v, int numSamples, Steadiness form)
    {
        if (! P::takesSteadyPath (v, numSamples))
            return form == Steadiness::full;
        return form == (P::amplifierMoves (v) ? Steadiness::steadyRamped : Steadiness::steady);
    }
};

namespace
{
using namespace kavro;
using Access = BasicSynthVoiceRenderAccess;
using Steadiness = kavro::render::Steadiness;

constexpr int kCallSamples = 16;
constexpr int kCallsPerIteration = 16;

struct OscillatorCase
{
    const char* name;
    int osc1, osc2;
    float character;
    bool widthRamps;
};

constexpr OscillatorCase kCases[] = {
    { "SawSaw", waveformSaw, waveformSaw, 0.35f, false },
    { "SawSquare", waveformSaw, waveformSquare, 0.35f, false },
    { "SquareSquare", waveformSquare, waveformSquare, 0.35f, false },
    { "SquareSquarePwRamp", waveformSquare, waveformSquare, 0.35f, true },
    { "SineSine", waveformSine, waveformSine, 0.0f, false },
    { "HarmonicSineSaw", waveformSine, waveformSaw, 0.35f, false },
};

struct BenchVoice
{
    BenchVoice (int model, const OscillatorCase& c, Steadiness path)
    {
        voice = new BasicSynthVoice (3, nullptr);
        synth.addVoice (voice);
        synth.addSound (new BasicSynthSound());
        synth.setCurrentPlaybackSampleRate (bench::kBenchSampleRate);
        voice->prepareVoice (bench::kBenchSampleRate, 512, 2);

        const bool attack = path == Steadiness::full;
        VoiceSettingsArray s {};
        s[settingOsc1Waveform] = (float) c.osc1;
        s[settingOsc2Waveform] = (float) c.osc2;
        s[settingOsc1Level] = s[settingOsc2Level] = 0.8f;
        s[settingOsc1Character] = c.character;
        s[settingOsc2Semitones] = 7.0f;
        s[settingPulseWidth] = 0.5f;
        s[settingSubOctave] = -1.0f;
        s[settingCutoff] = 2500.0f;
        s[settingResonance] = 0.4f;
        s[settingFilterModel] = (float) model;
        s[settingDrive] = 2.0f;
        s[settingFilterEnvAmount] = 0.5f;
        // An attack far longer than any run keeps the envelopes moving.
        s[settingAmpAttack] = attack ? 600.0f : 0.004f;
        s[settingAmpDecay] = 0.006f;
        s[settingAmpSustain] = 0.7f;
        s[settingAmpRelease] = 0.1f;
        s[settingAmpVelocity] = 1.0f;
        s[settingFilterAttack] = attack ? 600.0f : 0.003f;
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

        if (path == Steadiness::steadyRamped)
            Access::holdVelocityRamp (*voice);
    }

    juce::Synthesiser synth;
    BasicSynthVoice* voice = nullptr; // owned by synth
    juce::AudioBuffer<float> buffer { 2, kCallSamples };
};

// The machine's load comes and goes, so each measurement is the fastest of
// many short batches, and the two renders alternate batch by batch on twin
// voices: a slow spell then slows both alike.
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

template <typename Render>
void renderBatch (BenchVoice& bench, Render&& render)
{
    bench.buffer.clear();
    for (int call = 0; call < kCallsPerIteration; ++call)
        render (*bench.voice, bench.buffer);
    benchmark::DoNotOptimize (bench.buffer.getReadPointer (0));
}

void benchEntry (benchmark::State& state, int model, OscillatorCase c, Steadiness path)
{
    BenchVoice entry (model, c, path);
    BenchVoice generic (model, c, path);
    BatchTimer entryTimer, genericTimer;
    bool wide = false;

    for (auto _ : state)
    {
        if (c.widthRamps)
        {
            // 10 ms ramps: each batch of 256 samples runs inside one.
            wide = ! wide;
            for (auto* v : { entry.voice, generic.voice })
                Access::rearmPulseWidth (*v, wide ? 0.7f : 0.3f);
        }
        if (! Access::reaches (*entry.voice, kCallSamples, path))
        {
            state.SkipWithError ("the voice does not reach the intended entry");
            break;
        }

        entryTimer.time ([&] {
            renderBatch (entry, [] (BasicSynthVoice& v, juce::AudioBuffer<float>& b) {
                v.renderNextBlock (b, 0, kCallSamples);
            });
        });
        genericTimer.time ([&] {
            renderBatch (generic, [] (BasicSynthVoice& v, juce::AudioBuffer<float>& b) {
                Access::renderGeneric (v, b, 0, kCallSamples);
            });
        });
    }

    const double e = entryTimer.nanosecondsPerSample();
    const double g = genericTimer.nanosecondsPerSample();
    state.counters["entry_ns"] = e;
    state.counters["generic_ns"] = g;
    state.counters["ratio"] = g / e;
}

// A fixed member sum, as a group of detuned saws might hand over.
const std::vector<float>& memberSum()
{
    static const std::vector<float> sum = [] {
        std::vector<float> x (kCallSamples);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = 0.5f * (float) std::sin (0.21 * (double) i) + 0.3f * (float) std::sin (0.057 * (double) i);
        return x;
    }();
    return sum;
}

struct BenchBusVoice : BenchVoice
{
    BenchBusVoice (int model, Steadiness path) : BenchVoice (model, kCases[0], path)
    {
        voice->setRole (VoiceRole::GroupBus);
        voice->setUnisonPosition (0.0f, 1);
        buffer.setSize (1, kCallSamples);
        Access::setBusInput (*voice, memberSum().data());
        for (int i = 0; i < 50; ++i)
            voice->renderNextBlock (buffer, 0, kCallSamples);
        if (path == Steadiness::steadyRamped)
            Access::holdVelocityRamp (*voice);
    }
};

void benchBus (benchmark::State& state, int model, Steadiness path)
{
    BenchBusVoice entry (model, path);
    BenchBusVoice anyModel (model, path);
    BatchTimer entryTimer, anyModelTimer;

    for (auto _ : state)
    {
        if (! Access::busReaches (*entry.voice, kCallSamples, path) || ! entry.voice->isVoiceActive())
        {
            state.SkipWithError ("the bus voice does not reach the intended form");
            break;
        }
        entryTimer.time ([&] {
            renderBatch (entry, [] (BasicSynthVoice& v, juce::AudioBuffer<float>& b) {
                v.renderNextBlock (b, 0, kCallSamples);
            });
        });
        anyModelTimer.time ([&] {
            renderBatch (anyModel, [] (BasicSynthVoice& v, juce::AudioBuffer<float>& b) {
                Access::renderBusAnyModel (v, b, 0, kCallSamples);
            });
        });
    }

    const double e = entryTimer.nanosecondsPerSample();
    const double a = anyModelTimer.nanosecondsPerSample();
    state.counters["entry_ns"] = e;
    state.counters["anymodel_ns"] = a;
    state.counters["ratio"] = a / e;
}

const bool registered = [] {
    constexpr const char* models[] = { "Ladder24", "Ladder12", "Ota24", "State12" };
    const std::pair<const char*, Steadiness> paths[] = { { "full", Steadiness::full },
                                                         { "Steady", Steadiness::steady },
                                                         { "SteadyRamped", Steadiness::steadyRamped } };

    for (int model = 0; model < 4; ++model)
        for (const auto& c : kCases)
            for (const auto& [pathName, path] : paths)
            {
                const auto name = std::string ("VoiceRender/") + models[model] + "/" + c.name + "/" + pathName;
                benchmark::RegisterBenchmark (name.c_str(), benchEntry, model, c, path)
                    ->Iterations (3000)
                    ->Repetitions (3)
                    ->ReportAggregatesOnly (true);
            }

    for (int model = 0; model < 4; ++model)
        for (const auto& [pathName, path] : paths)
        {
            const auto name = std::string ("GroupBusRender/") + models[model] + "/" + pathName;
            benchmark::RegisterBenchmark (name.c_str(), benchBus, model, path)
                ->Iterations (3000)
                ->Repetitions (3)
                ->ReportAggregatesOnly (true);
        }
    return true;
}();
} // namespace
