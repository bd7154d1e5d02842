// The main oscillators' waveforms: index clamps, finiteness, bounds and band-limiting
// at every supported sample rate, and the behaviours the character control promises.

#include "OscillatorTestSupport.h"

#include <gtest/gtest.h>

using namespace kavro;
using namespace kavro::test;

namespace
{
// Slightly off 4 kHz so that no alias folds back onto a harmonic at 44.1, 48 or 96 kHz.
constexpr double kHighPitchHz = 3987.1;
// Low enough that many harmonics fit below half the rate, where the high pitch leaves room for
// five at 44.1 kHz (22050 / 3987.1 is 5.5).
constexpr double kLowPitchHz = 220.0;
constexpr int kWarmUpSamples = 4096;

// One row of the sweep. The tests build a fresh oscillator from it for each rate and pitch, so
// rows share no state and can be added or reordered freely.
struct WaveformCase
{
    const char* name;
    bool osc1;
    int waveform;
    // Also used as the formant lock, so a wavetable row sets its lock through this field.
    float character;
    double maxAliasingDb; // at the high pitch
};

// Additive and table waveforms have no aliasing at all; edge-corrected ones keep it small.
constexpr WaveformCase kWaveformCases[] = {
    { "OSC1 sine", true, waveformSine, 0.0f, -80.0 },
    { "OSC1 character sine", true, waveformSine, 1.0f, -80.0 },
    { "OSC1 saw", true, waveformSaw, 0.0f, -28.0 },
    { "OSC1 saw, character 1", true, waveformSaw, 1.0f, -28.0 },
    { "OSC1 square", true, waveformSquare, 0.0f, -38.0 },
    { "OSC1 narrow square", true, waveformSquare, 1.0f, -38.0 },
    { "OSC1 triangle", true, waveformTriangle, 0.0f, -80.0 },
    { "OSC1 triangle-saw morph", true, waveformTriangle, 0.5f, -25.0 },
    { "OSC1 triangle as saw", true, waveformTriangle, 1.0f, -28.0 },
    { "OSC1 dual saw", true, waveformDualSaw, 0.5f, -28.0 },
    { "OSC1 octave saw", true, waveformOctaveSaw, 1.0f, -25.0 },
    { "OSC1 sync", true, waveformSync, 0.0f, -30.0 },
    { "OSC1 wavetable, basic shapes", true, waveformWavetable, 0.6f, -80.0 },
    { "OSC2 sine", false, waveformSine, 0.0f, -80.0 },
    { "OSC2 saw", false, waveformSaw, 0.0f, -28.0 },
    { "OSC2 square", false, waveformSquare, 0.0f, -38.0 },
    { "OSC2 triangle", false, waveformTriangle, 0.0f, -80.0 },
    { "OSC2 sync", false, waveformSync, 0.0f, -30.0 },
    { "OSC2 wavetable, vowels", false, waveformWavetable, 0.0f, -80.0 },
    { "OSC2 wavetable, half formant-locked", false, waveformWavetable, 0.5f, -80.0 },
};

// Builds an oscillator with non-neutral settings wherever a waveform might read one, so a row
// needs to name only its waveform and character. The increment is in radians per sample, like the
// phases in these tests.
TestOscillator makeOscillator (const WaveformCase& c, double sampleRate, double hz)
{
    TestOscillator osc (c.osc1, sampleRate);
    osc.increment = incrementForHz (hz, sampleRate);
    osc.character = c.character;
    osc.pulseWidth = 0.3;
    osc.wavetablePosition = 0.6f;
    osc.formantLock = c.character;
    osc.syncUnit->setShape (0.3f); // a slave ratio of 2^1.2: a real reset every master cycle
    osc.syncUnit->prepareRatioRamp (sampleRate);
    return osc;
}

// Renders twice on the same oscillator and keeps only the second block. Phase and filter memory
// carry over, so the result begins 4096 samples into the note rather than at a restart.
std::vector<float> renderSteady (TestOscillator& osc, int waveform, int numSamples)
{
    osc.renderBlock (waveform, kWarmUpSamples); // shelf and oversampler transients
    return osc.renderBlock (waveform, numSamples);
}

// Power away from the harmonics of the listed fundamentals counts as aliasing, so both saws of the
// dual saw must be listed or the second would be taken for an alias. The octave saw needs no
// second entry: harmonics of 2 * hz are harmonics of hz too. Sync repeats with its master, so its
// partials also lie on multiples of hz.
double aliasingOf (const WaveformCase& c, const std::vector<float>& signal, double sampleRate, double hz)
{
    PowerSpectrum spectrum (signal, sampleRate);
    if (c.waveform == waveformDualSaw)
        return spectrum.aliasingDb ({ hz, hz * dualSawRatio (c.character) });
    return spectrum.aliasingDb ({ hz });
}
} // namespace

// Settings 4 and 5 exist for OSC 1 alone and fall back to 3 on OSC 2, while 6 and 7 pass on both.
// Above 7 the result is not the nearest valid index: 8 gives 5 on OSC 1 and 3 on OSC 2. Negative
// settings give 0.
TEST (OscillatorWaveformIndex, EachOscillatorClampsToTheWaveformsItOffers)
{
    struct Case { int setting, osc1, osc2; };
    constexpr Case cases[] = {
        { -1, 0, 0 }, { 0, 0, 0 }, { 1, 1, 1 }, { 2, 2, 2 }, { 3, 3, 3 },
        { 4, 4, 3 }, { 5, 5, 3 }, { 6, 6, 6 }, { 7, 7, 7 }, { 8, 5, 3 }, { 9, 5, 3 }, { 1000, 5, 3 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (clampOsc1Waveform (c.setting), c.osc1) << "setting " << c.setting;
        EXPECT_EQ (clampOsc2Waveform (c.setting), c.osc2) << "setting " << c.setting;
    }
}

TEST (OscillatorWaveforms, EveryWaveformIsFiniteBoundedAndBandLimited)
{
    ensureOscillatorBanksBuilt();

    for (const auto rate : kTestSampleRates)
        for (const auto& c : kWaveformCases)
            for (const auto hz : { kLowPitchHz, kHighPitchHz })
            {
                SCOPED_TRACE (testing::Message() << c.name << " at " << hz << " Hz, " << rate << " Hz");
                auto osc = makeOscillator (c, rate, hz);
                const auto signal = renderSteady (osc, c.waveform, PowerSpectrum::size);

                // Stops the test at the first bad value, since peaks and spectra computed from NaN
                // would tell nothing.
                ASSERT_TRUE (allFinite (signal));
                EXPECT_LE (peakOf (signal), 1.5f);
                // The lower bound keeps a silent or nearly silent render from passing the aliasing
                // limit for want of signal.
                EXPECT_GT (peakOf (signal), 0.1f);
                // The row's limit was set for the high pitch, but the low pitch is held to it as
                // well.
                EXPECT_LT (aliasingOf (c, signal, rate, hz), c.maxAliasingDb);
            }
}

// Pitch is given in cycles per sample here, so each rate is tested up to exactly half of itself:
// 0.45 at 48 kHz is 21600 Hz. There is no lower bound on the peak, because a sine at 0.5 cycles
// can be sampled close to its zero crossings.
TEST (OscillatorWaveforms, StayFiniteAndBoundedUpToTheTopPitch)
{
    ensureOscillatorBanksBuilt();

    for (const auto rate : kTestSampleRates)
        for (const auto& c : kWaveformCases)
            for (const auto cycles : { 0.2, 0.3, 0.45, 0.5 })
            {
                SCOPED_TRACE (testing::Message() << c.name << " at " << cycles << " cycles, " << rate << " Hz");
                auto osc = makeOscillator (c, rate, cycles * rate);
                const auto signal = renderSteady (osc, c.waveform, 4096);
                ASSERT_TRUE (allFinite (signal));
                EXPECT_LE (peakOf (signal), 1.5f);
            }
}

TEST (OscillatorWaveforms, BandLimitedSawAliasesFarLessThanANaiveSaw)
{
    for (const auto rate : kTestSampleRates)
    {
        SCOPED_TRACE (rate);
        std::vector<float> naive ((size_t) PowerSpectrum::size);
        auto t = 0.0;
        for (auto& x : naive)
        {
            // Maps t in [0, 1) straight to [-1, 1) with an uncorrected jump at the wrap. The step
            // is about 0.09 at 44.1 kHz, well under 1, so a single subtraction is enough to wrap
            // it.
            x = float (2.0 * t - 1.0);
            t += kHighPitchHz / rate;
            if (t >= 1.0)
                t -= 1.0;
        }

        TestOscillator osc (false, rate);
        osc.increment = incrementForHz (kHighPitchHz, rate);
        const auto bandLimited = renderSteady (osc, waveformSaw, PowerSpectrum::size);

        const auto naiveDb = PowerSpectrum (naive, rate).aliasingDb ({ kHighPitchHz });
        const auto bandLimitedDb = PowerSpectrum (bandLimited, rate).aliasingDb ({ kHighPitchHz });

        // Confirms that the measurement sees aliasing in the naive saw; without this, a blind
        // measure would make the comparison below meaningless.
        EXPECT_GT (naiveDb, -20.0);
        // The margin is relative: a naive saw at -12 dB requires the band-limited one to stay
        // below -27 dB.
        EXPECT_LT (bandLimitedDb, naiveDb - 15.0);
    }
}

TEST (OscillatorWaveforms, SawIsContinuousAcrossItsTableAndAdditiveRegimes)
{
    // Just below and above the pitch where partial 14 enters its fade zone the saw switches
    // from the tables to the direct sums; the sample must not jump.
    const auto boundary = 0.395 / 14.0; // cycles per sample
    const auto shelf = makeOscillatorShelfCoefficients (48000.0);

    // The offset of 0.37 keeps the 64 phases off zero, where the saw jumps and a tiny difference
    // would look like a large one.
    for (int i = 0; i < 64; ++i)
    {
        const auto phase = kTwoPi * (i + 0.37) / 64.0;
        // Each regime gets its own fresh shelf memory. With one shared state the second call would
        // start from what the first left behind, and the samples would differ for that reason
        // alone.
        OscillatorShelfState a, b;
        // The two increments differ by two parts in a billion, so the change of pitch itself is
        // negligible beside the tolerance of 2.0e-5. At 48 kHz the boundary, 0.0282 cycles, is
        // about 1354 Hz.
        const auto fromTable = sawSample (phase, kTwoPi * boundary * (1.0 - 1.0e-9), 0.7f, shelf, a);
        const auto direct = sawSample (phase, kTwoPi * boundary * (1.0 + 1.0e-9), 0.7f, shelf, b);
        EXPECT_NEAR (fromTable, direct, 2.0e-5) << "phase " << phase;
    }
}

TEST (OscillatorWaveforms, SawAboveAQuarterOfTheRateIsThePlainRampAndLeavesTheShelfAlone)
{
    const auto shelf = makeOscillatorShelfCoefficients (44100.0);
    OscillatorShelfState state;
    // Non-zero memory reveals a reset as well as an update. Both values are exact in binary, so
    // they can be compared for equality after each call.
    state.s1 = 0.25f;
    state.s2 = -0.125f;

    const auto increment = kTwoPi * 0.23;
    for (const auto phase : { 0.5, 2.0, 4.0 })
    {
        // The expected value has no character term although 0.5 is passed in: at this increment
        // the result is the band-limited saw scaled by 0.92.
        EXPECT_FLOAT_EQ (sawSample (phase, increment, 0.5f, shelf, state),
                         0.92f * float (bandLimitedSaw (phase / kTwoPi, 0.23)));
        EXPECT_EQ (state.s1, 0.25f);
        EXPECT_EQ (state.s2, -0.125f);
    }
}

// Measures duty by counting positive samples over one cycle. Besides showing which control each
// oscillator follows, the last two rows pin the limits of the setting: 0.99 is held at 0.95 and
// 0.01 at 0.05.
TEST (OscillatorWaveforms, PulseWidthFollowsCharacterAndSetting)
{
    struct Case { bool osc1; float character; double pulseWidth; double expectedDuty; };
    constexpr Case cases[] = {
        { true, 0.0f, 0.5, 0.5 },   // OSC 1 ignores the pulse-width setting
        { true, 1.0f, 0.5, 0.18 },  // its character narrows the pulse
        { false, 1.0f, 0.9, 0.9 },  // OSC 2 ignores the character
        { false, 0.0f, 0.99, 0.95 },
        { false, 0.0f, 0.01, 0.05 },
    };

    for (const auto& c : cases)
    {
        TestOscillator osc (c.osc1, 44100.0);
        // 44.1 Hz at 44100 Hz makes a cycle of exactly 1000 samples, so the block below covers one
        // whole cycle and the count does not depend on the starting phase.
        osc.increment = incrementForHz (44100.0 / 1000.0, 44100.0);
        osc.character = c.character;
        osc.pulseWidth = c.pulseWidth;
        const auto signal = osc.renderBlock (waveformSquare, 1000);

        const auto high = std::count_if (signal.begin(), signal.end(), [] (float x) { return x > 0.0f; });
        // The tolerance is four samples in 1000, leaving room for the smoothed edges: a duty of
        // 0.18 may count from 176 to 184 positive samples.
        EXPECT_NEAR (double (high) / 1000.0, c.expectedDuty, 0.004) << c.osc1 << " " << c.character << " " << c.pulseWidth;
        EXPECT_NEAR (peakOf (signal), 0.58f, 1.0e-6f);
    }
}

TEST (OscillatorWaveforms, CharacterSineLosesItsSecondHarmonicNearTheTop)
{
    for (const auto rate : kTestSampleRates)
    {
        SCOPED_TRACE (rate);
        // Returns the second harmonic's part of the total power, so the thresholds do not depend
        // on the output level.
        auto secondHarmonicShare = [rate] (double cycles) {
            TestOscillator osc (true, rate);
            osc.character = 1.0f;
            osc.increment = kTwoPi * cycles;
            const auto signal = osc.renderBlock (waveformSine, PowerSpectrum::size);
            PowerSpectrum spectrum (signal, rate);
            // A harmonic above half the rate shows up mirrored: for 0.3 cycles it would be at 0.6
            // and be looked for at 0.4. At 0.25 both branches give 0.5.
            const auto second = 2.0 * cycles < 0.5 ? 2.0 * cycles : 1.0 - 2.0 * cycles; // folded
            return spectrum.powerNear (second * rate) / spectrum.totalPower();
        };

        EXPECT_GT (secondHarmonicShare (0.05), 0.03);
        EXPECT_GT (secondHarmonicShare (0.19), 0.03);
        // Here the second harmonic falls exactly on half the rate and must have faded out; at 0.19
        // it lies at 0.38 and is still present.
        EXPECT_LT (secondHarmonicShare (0.25), 1.0e-9);
    }
}

TEST (OscillatorWaveforms, TriangleCharacterMorphsFromTriangleToSaw)
{
    for (int i = 0; i < 16; ++i)
    {
        const auto phase = kTwoPi * (i + 0.5) / 16.0;
        const auto inc = kTwoPi * 0.01;
        // Both ends are compared for exact equality, so the morph must return the pure shape there
        // without a rounding trace of the other.
        EXPECT_EQ (triangleFamilySample (phase, inc, 0.0f), triangleSample (phase, inc));
        EXPECT_EQ (triangleFamilySample (phase, inc, 1.0f), float (bandLimitedSaw (phase / kTwoPi, 0.01)));
        // Halfway, the mean of the two shapes is raised by 1.5, so each contributes with a gain of
        // 0.75, while the ends have a gain of 1.
        EXPECT_FLOAT_EQ (triangleFamilySample (phase, inc, 0.5f),
                         1.5f * 0.5f * (triangleSample (phase, inc) + float (bandLimitedSaw (phase / kTwoPi, 0.01))));
    }
}

TEST (OscillatorWaveforms, OctaveSawWithoutCharacterIsTheSawAloneButStillAdvancesTheOctave)
{
    // The second oscillator is never rendered. It only carries the phase from which the expected
    // samples are computed.
    TestOscillator withOctave (true, 48000.0), plain (true, 48000.0);
    withOctave.increment = plain.increment = incrementForHz (330.0, 48000.0);
    // Starting away from the main phase makes the octave's own progress visible in the final
    // check.
    withOctave.secondaryPhase = 1.0;

    for (int n = 0; n < 512; ++n)
    {
        // Taken before the step, because render uses the current phase and advances it afterwards.
        const auto phase = plain.phase;
        const auto inc = plain.increment;
        const auto expected = float (bandLimitedSaw (phase / kTwoPi, cyclesPerSample (inc))) + 0.055f * sawPartials (phase, cyclesPerSample (inc));
        EXPECT_FLOAT_EQ (withOctave.render (waveformOctaveSaw), expected);
        plain.phase = wrapPhase (plain.phase + inc);
    }
    // 512 samples at twice 330 Hz are 7.04 cycles, so the octave phase ends 0.04 cycles past its
    // start, near 1.2513. A phase frozen while the octave is inaudible would still be 1.0.
    EXPECT_NEAR (withOctave.secondaryPhase, wrapPhase (1.0 + 512.0 * 2.0 * plain.increment), 1.0e-9);
}

TEST (OscillatorPhase, WrapsKeepPhasesInOneCycle)
{
    // A full turn maps to 0, not to itself, and negative phases come back from the top: -0.5
    // becomes about 5.783. Inputs several turns out check that the wrap is not a single addition
    // or subtraction.
    struct Case { double in, wrapped; };
    const Case cases[] = {
        { 0.0, 0.0 }, { 1.0, 1.0 }, { kTwoPi, 0.0 }, { kTwoPi + 0.5, 0.5 }, { -0.5, kTwoPi - 0.5 },
        { 5.0 * kTwoPi + 0.25, 0.25 }, { -3.0 * kTwoPi - 0.25, kTwoPi - 0.25 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (wrapPhase (c.in), c.wrapped, 1.0e-12) << c.in;

    // The plain wrap lets NaN through; the OrZero form turns NaN and infinity into a usable phase
    // of 0.
    EXPECT_TRUE (std::isnan (wrapPhase (std::nan (""))));
    EXPECT_EQ (wrapPhaseOrZero (std::nan ("")), 0.0);
    EXPECT_EQ (wrapPhaseOrZero (HUGE_VAL), 0.0);

    // The silent advance of a secondary phase matches the sounding one for every real step,
    // and a standing oscillator leaves it alone.
    for (const auto start : { 0.0, 3.0, 6.2 })
        for (const auto inc : { 0.01, 0.5, 2.8 })
            EXPECT_DOUBLE_EQ (advanceSilentSecondaryPhase (start, inc, 2.0), advanceSecondaryPhase (start, inc, 2.0));
    // 7.5 lies beyond one cycle and still comes back unchanged, so a zero increment skips the
    // wrapping too.
    EXPECT_EQ (advanceSilentSecondaryPhase (7.5, 0.0, 2.0), 7.5);

    // A phase that is not a number never reads outside the saw tables.
    const auto nan = std::nan ("");
    EXPECT_TRUE (std::isfinite (sawPartials (nan, 0.01)));
    EXPECT_TRUE (std::isfinite (sawPartials (-HUGE_VAL, 0.01)));
    EXPECT_TRUE (std::isfinite (sawPartials (HUGE_VAL, 0.01)));
}

TEST (OscillatorPhase, SilentOscillatorsKeepTime)
{
    // An oscillator that is advanced without sounding resumes exactly where a sounding one is:
    // the same phase, the same second saw, the same sync slave.
    ensureOscillatorBanksBuilt();
    for (const auto rate : kTestSampleRates)
        for (const bool isOsc1 : { true, false })
            for (int waveform = 0; waveform <= 7; ++waveform)
            {
                // OSC 2 maps 4 and 5 to 3, which the loop has already covered.
                if (! isOsc1 && clampOsc2Waveform (waveform) != waveform)
                    continue;
                SCOPED_TRACE (testing::Message() << (isOsc1 ? "OSC1 " : "OSC2 ") << waveform << " at " << rate);

                TestOscillator sounding (isOsc1, rate), silent (isOsc1, rate);
                for (auto* o : { &sounding, &silent })
                {
                    o->increment = incrementForHz (523.25, rate);
                    o->character = 0.4f;
                    o->wavetablePosition = 0.5f;
                    o->syncUnit->setShape (0.45f);
                }

                // At 48 kHz this is about 32.7 cycles, so the phases wrap many times and any drift
                // between the two paths can build up.
                for (int n = 0; n < 3000; ++n)
                {
                    sounding.render (waveform);
                    silent.advance (waveform);
                }

                EXPECT_NEAR (silent.phase, sounding.phase, 1.0e-12);
                EXPECT_NEAR (silent.secondaryPhase, sounding.secondaryPhase, 1.0e-12);
                // Exact equality, unlike the phases above: the silent path must leave the slave
                // bit for bit where the sounding path does.
                EXPECT_EQ (silent.syncUnit->getSlavePhase(), sounding.syncUnit->getSlavePhase());
                if (waveform != waveformSaw) // the saw's shelf memory only runs while it sounds
                {
                    EXPECT_NEAR (silent.render (waveform), sounding.render (waveform), 1.0e-9f);
                }
            }
}
