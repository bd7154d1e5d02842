// Time per sample of every oscillator waveform, the sub oscillator, the noise colours
// and the sync unit (as an oscillator's Sync waveform and as the cross-modulation unit).

#include "BenchSupport.h"

#include "voice/Noise.h"
#include "voice/OscillatorTables.h"
#include "voice/Oscillators.h"
#include "voice/SyncOscillatorUnit.h"

#include <array>
#include <string>

namespace
{
using namespace kavro;
using kavro::bench::kBenchBlock;
using kavro::bench::kBenchSampleRate;

// The state one main oscillator keeps in a voice.
struct BenchOscillator
{
    // The increment is in radians per sample: 440 Hz at 48 kHz gives about 0.0576, or some 109
    // samples per cycle. All the set-up here runs before the timing loop, so neither the table
    // build nor the sync unit's preparation is counted.
    explicit BenchOscillator (double hz)
        : increment (kTwoPi * hz / kBenchSampleRate),
          shelf (makeOscillatorShelfCoefficients (kBenchSampleRate))
    {
        ensureOscillatorBanksBuilt();
        // The unit is set up for every waveform, though only the Sync kernel runs it.
        syncUnit.setEnabled (true, 0.0f, 0.0);
        syncUnit.prepare (kBenchSampleRate);
        syncUnit.prepareRatioRamp (kBenchSampleRate);
        syncUnit.setShape (0.3f);
    }

    // benchOscillator moves phase alone; secondaryPhase moves only when a kernel advances it, as
    // DualSaw and OctaveSaw do.
    double phase = 0.0, secondaryPhase = 0.0, increment;
    OscillatorShelfCoefficients shelf;
    OscillatorShelfState shelfState;
    FormantLockReadState formantState;
    SyncOscillatorUnit syncUnit;
};

// Renders blocks through one kernel; the kernel is a template argument so its call inlines.
template <typename Kernel>
void benchOscillator (benchmark::State& state, double hz, Kernel kernel)
{
    // Made anew each time the library calls this function, so a run starts at phase 0; within the
    // run the state carries on from block to block.
    BenchOscillator osc (hz);
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int n = 0; n < kBenchBlock; ++n)
        {
            // The kernel sees the phase before it advances. The add and wrap that follow are timed
            // too, so they are part of every oscillator's figure.
            sum += kernel (osc);
            osc.phase = wrapPhase (osc.phase + osc.increment);
        }
        // Without a use of the sum the compiler could remove the whole inner loop.
        benchmark::DoNotOptimize (sum);
    }
    kavro::bench::reportPerSample (state);
}

template <typename Kernel>
void registerOscillator (const char* name, double hz, Kernel kernel)
{
    // hz and kernel are captured by value because the benchmark runs long after this function has
    // returned; references would dangle.
    benchmark::RegisterBenchmark ((std::string ("Oscillator/") + name).c_str(),
                                  [hz, kernel] (benchmark::State& state) { benchOscillator (state, hz, kernel); });
}

// One sample at the oscillator's phase (advancing its secondary phase where it has one).
void registerOscillators()
{
    registerOscillator ("Sine", 440.0, [] (BenchOscillator& o) { return plainSineSample (o.phase); });
    registerOscillator ("CharacterSine", 440.0, [] (BenchOscillator& o) { return characterSineSample (o.phase, o.increment, 0.35f); });
    // The two saw entries make the same call and differ only in pitch. Below 24 kHz a 220 Hz saw
    // has room for 109 harmonics, a 3000 Hz one for 8.
    registerOscillator ("Saw/table", 220.0, [] (BenchOscillator& o) { return sawSample (o.phase, o.increment, 0.35f, o.shelf, o.shelfState); });
    registerOscillator ("Saw/additive", 3000.0, [] (BenchOscillator& o) { return sawSample (o.phase, o.increment, 0.35f, o.shelf, o.shelfState); });
    registerOscillator ("Square", 440.0, [] (BenchOscillator& o) { return squareSample (o.phase, o.increment, osc1PulseWidth (0.35f)); });
    registerOscillator ("Triangle", 440.0, [] (BenchOscillator& o) { return triangleSample (o.phase, o.increment); });
    registerOscillator ("TriangleMorph", 440.0, [] (BenchOscillator& o) { return triangleMorphSample (o.phase, o.increment, 0.35f); });
    registerOscillator ("DualSaw", 440.0, [] (BenchOscillator& o) {
        // The ratio is worked out again for each sample, so its cost is in the figure. The
        // secondary phase advances after the read, keeping it in step with the main phase, which
        // benchOscillator advances after the kernel returns.
        const auto ratio = dualSawRatio (0.35f);
        const auto y = dualSawSample (o.phase, o.secondaryPhase, o.increment, ratio, 0.35f);
        o.secondaryPhase = advanceSecondaryPhase (o.secondaryPhase, o.increment, ratio);
        return y;
    });
    registerOscillator ("OctaveSaw", 440.0, [] (BenchOscillator& o) {
        const auto y = octaveSawSample (o.phase, o.secondaryPhase, o.increment, 0.35f);
        // The fixed ratio 2.0 runs the second phase an octave above the first, so there is no
        // ratio to compute as in DualSaw.
        o.secondaryPhase = advanceSecondaryPhase (o.secondaryPhase, o.increment, 2.0);
        return y;
    });
    registerOscillator ("Sync", 440.0, [] (BenchOscillator& o) { return o.syncUnit.processOscillatorSync (o.phase, o.increment); });
    registerOscillator ("Wavetable/osc1", 440.0, [] (BenchOscillator& o) { return osc1WavetableSample (o.phase, o.increment, 0.4f); });
    // The three osc2 entries share the pitch and the 0.4 argument; only the next argument changes,
    // 0, 0.5 or 1, so their differences show what the formant setting costs.
    registerOscillator ("Wavetable/osc2", 440.0, [] (BenchOscillator& o) {
        return osc2WavetableSample (o.phase, o.increment, kBenchSampleRate, 0.4f, 0.0f, o.formantState);
    });
    registerOscillator ("Wavetable/osc2-formant-half", 440.0, [] (BenchOscillator& o) {
        return osc2WavetableSample (o.phase, o.increment, kBenchSampleRate, 0.4f, 0.5f, o.formantState);
    });
    registerOscillator ("Wavetable/osc2-formant-locked", 440.0, [] (BenchOscillator& o) {
        return osc2WavetableSample (o.phase, o.increment, kBenchSampleRate, 0.4f, 1.0f, o.formantState);
    });
}

// Unlike benchOscillator, the loop has no phase step of its own: subPhase is only handed to the
// kernel.
void benchSubOscillator (benchmark::State& state, bool square)
{
    const auto increment = kTwoPi * 440.0 / kBenchSampleRate;
    double subPhase = 0.0;
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int n = 0; n < kBenchBlock; ++n)
            sum += renderSubOscillator (subPhase, increment, -1, square);
        benchmark::DoNotOptimize (sum);
    }
    kavro::bench::reportPerSample (state);
}

void benchNoise (benchmark::State& state, int colour)
{
    // The generator and filter states live outside the loop, so the noise runs on across blocks;
    // the fixed seed makes each run start alike.
    std::uint32_t noiseState = 0x12345678u;
    NoiseFilterState filter;
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int n = 0; n < kBenchBlock; ++n)
            sum += noiseSample (noiseState, colour, filter);
        benchmark::DoNotOptimize (sum);
    }
    kavro::bench::reportPerSample (state);
}

// The cross-modulation unit as a voice runs it: OSC 2 hard-synced to OSC 1 and/or ring-modulated.
void benchCrossModulation (benchmark::State& state, bool hardSync, float ring)
{
    SyncOscillatorUnit unit;
    unit.setEnabled (hardSync, ring, 0.0);
    unit.prepare (kBenchSampleRate);

    // Inputs rendered ahead, so only the unit is timed.
    const auto inc1 = kTwoPi * 220.0 / kBenchSampleRate;
    // 583 / 220 is 2.65, not a whole number, so OSC 1's wrap does not coincide with one of OSC 2.
    const auto inc2 = kTwoPi * 583.0 / kBenchSampleRate;
    std::array<float, kBenchBlock> a {}, b {};
    std::array<double, kBenchBlock> phases {};
    double phase1 = 0.0, phase2 = 0.0;
    for (int n = 0; n < kBenchBlock; ++n)
    {
        // Stored before the advance, so phases[n] is the phase at which a[n] was rendered.
        phases[(size_t) n] = phase1;
        a[(size_t) n] = plainSineSample (phase1);
        b[(size_t) n] = plainSineSample (phase2);
        phase1 = wrapPhase (phase1 + inc1);
        phase2 = wrapPhase (phase2 + inc2);
    }

    // Each iteration replays the same 256 samples. OSC 1's cycle is 218.2 samples long, so its
    // phase wraps once inside the block, between indices 218 and 219, and returns to 0 when the
    // next block starts.
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (size_t n = 0; n < (size_t) kBenchBlock; ++n)
            sum += unit.process (a[n], b[n], phases[n], inc1, inc2, waveformSaw, 0.5, 1.0f);
        benchmark::DoNotOptimize (sum);
    }
    kavro::bench::reportPerSample (state);
}

// Initialising this constant registers the benchmarks before main runs them; the value true only
// gives the lambda something to return.
const bool registered = [] {
    registerOscillators();

    benchmark::RegisterBenchmark ("SubOscillator/Sine", benchSubOscillator, false);
    benchmark::RegisterBenchmark ("SubOscillator/Square", benchSubOscillator, true);

    const char* colours[] = { "White", "Pink", "Brown", "Blue" };
    // The index is passed on as the colour, so the order of the names must match the numbers
    // noiseSample expects.
    for (int colour = 0; colour < 4; ++colour)
        benchmark::RegisterBenchmark ((std::string ("Noise/") + colours[colour]).c_str(), benchNoise, colour);

    // Neither sync nor ring: the base cost to compare the other three with.
    benchmark::RegisterBenchmark ("SyncUnit/Off", benchCrossModulation, false, 0.0f);
    benchmark::RegisterBenchmark ("SyncUnit/HardSync", benchCrossModulation, true, 0.0f);
    benchmark::RegisterBenchmark ("SyncUnit/Ring", benchCrossModulation, false, 1.0f);
    benchmark::RegisterBenchmark ("SyncUnit/HardSyncAndRing", benchCrossModulation, true, 1.0f);
    return true;
}();
} // namespace
