// The sync oscillator unit: hard sync and ring modulation at four times the sample rate,
// its click-free switching, the oscillator units' slave ratio, and its edges.

#include "OscillatorTestSupport.h"

#include <gtest/gtest.h>

using namespace kavro;
using namespace kavro::test;

namespace
{
struct PreparedUnit
{
    PreparedUnit (double rate, bool hardSync, float ring) : sampleRate (rate)
    {
        unit.setEnabled (hardSync, ring, 0.0);
        unit.prepare (rate);
        unit.prepareRatioRamp (rate);
    }

    int samples (double seconds) const { return int (std::floor (seconds * sampleRate)); }

    double sampleRate;
    SyncOscillatorUnit unit;
};

// The cross-modulation unit fed by two sines, as a voice feeds it OSC 1 and OSC 2.
std::vector<float> crossModulate (SyncOscillatorUnit& unit, double rate, double hz1, double hz2, int numSamples,
                                  int wave = waveformSaw)
{
    const auto inc1 = incrementForHz (hz1, rate), inc2 = incrementForHz (hz2, rate);
    double phase1 = 0.0, phase2 = 0.0;
    std::vector<float> out ((size_t) numSamples);
    for (auto& y : out)
    {
        y = unit.process (plainSineSample (phase1), plainSineSample (phase2), phase1, inc1, inc2, wave, 0.5, 1.0f);
        phase1 = wrapPhase (phase1 + inc1);
        phase2 = wrapPhase (phase2 + inc2);
    }
    return out;
}

// An oscillator unit's Sync waveform at a master pitch.
std::vector<float> renderSyncWaveform (SyncOscillatorUnit& unit, double rate, double hz, int numSamples)
{
    const auto inc = incrementForHz (hz, rate);
    double phase = 0.0;
    std::vector<float> out ((size_t) numSamples);
    for (auto& y : out)
    {
        y = unit.processOscillatorSync (phase, inc);
        phase = wrapPhase (phase + inc);
    }
    return out;
}
} // namespace

TEST (SyncUnit, BeforePreparationPassesTheInputsThrough)
{
    SyncOscillatorUnit unit;
    unit.setEnabled (true, 1.0f, 0.0);
    EXPECT_FALSE (unit.isPrepared());
    EXPECT_EQ (unit.process (0.25f, -0.5f, 1.0, 0.1, 0.3, waveformSaw, 0.5, 1.0f), -0.25f);
}

TEST (SyncUnit, OffUnitReturnsExactlyTheSumOnceItsRampsHaveSettled)
{
    for (const auto rate : kTestSampleRates)
    {
        PreparedUnit p (rate, true, 0.7f);
        crossModulate (p.unit, rate, 220.0, 330.0, 1000);
        p.unit.setEnabled (false, 0.0f, 0.0);
        EXPECT_TRUE (p.unit.isActiveOrFading());
        crossModulate (p.unit, rate, 220.0, 330.0, p.samples (0.02)); // both fades done
        EXPECT_FALSE (p.unit.isActiveOrFading());

        for (const auto& [a, b] : { std::pair { 0.3f, 0.2f }, { -0.9f, 0.45f }, { 0.0f, 1.0f } })
            EXPECT_EQ (p.unit.process (a, b, 1.0, 0.03, 0.05, waveformSaw, 0.5, 0.8f), a + b);
    }
}

TEST (SyncUnit, RingProductIsTwiceTheProductOfTheInputs)
{
    for (const auto rate : kTestSampleRates)
    {
        // Steady inputs: after the oversampling filters settle, u + 2ab exactly enough.
        PreparedUnit p (rate, false, 1.0f);
        float y = 0.0f;
        for (int n = 0; n < 2000; ++n)
            y = p.unit.process (1.0f, 1.0f, 0.0, 0.0, 0.0, waveformSaw, 0.5, 1.0f);
        EXPECT_NEAR (y, 1.0f + 1.0f + 2.0f, 1.0e-3f) << rate; // two full-scale inputs: a peak of 2

        // Sines at f1 and f2: the product sits at f2 - f1 and f2 + f1.
        PreparedUnit s (rate, false, 1.0f);
        const auto out = crossModulate (s.unit, rate, 1000.0, 3000.0, PowerSpectrum::size + 2048);
        PowerSpectrum spectrum (out, rate);
        const auto all = spectrum.totalPower();
        EXPECT_GT (spectrum.powerNear (2000.0) / all, 0.1) << rate;
        EXPECT_GT (spectrum.powerNear (4000.0) / all, 0.1) << rate;
        EXPECT_GT (spectrum.powerNear (1000.0) / all, 0.1) << rate;
        EXPECT_LT (spectrum.aliasingDb ({ 1000.0 }), -60.0) << rate;
    }
}

TEST (SyncUnit, RingLevelRampsOverTwentyMilliseconds)
{
    for (const auto rate : kTestSampleRates)
    {
        PreparedUnit p (rate, false, 0.0f);
        const auto ramp = p.samples (0.02);
        for (int n = 0; n < 100; ++n)
            p.unit.process (0.5f, 0.5f, 0.0, 0.0, 0.0, waveformSaw, 0.5, 1.0f);

        EXPECT_TRUE (p.unit.setEnabled (false, 1.0f, 0.0));
        EXPECT_FALSE (p.unit.setEnabled (false, 1.0f, 0.0)); // nothing changed

        std::vector<float> out ((size_t) ramp + 500);
        for (auto& y : out)
            y = p.unit.process (0.5f, 0.5f, 0.0, 0.0, 0.0, waveformSaw, 0.5, 1.0f) - 1.0f;

        // The product (0.5 once the filters settle) rises linearly to full at the ramp's end.
        EXPECT_NEAR (out[(size_t) ramp / 2], 0.25f, 0.02f) << rate;
        EXPECT_NEAR (out[(size_t) ramp - 1], 0.5f, 1.0e-3f) << rate;
        EXPECT_NEAR (out.back(), 0.5f, 1.0e-4f) << rate;
        EXPECT_LT (out[(size_t) ramp / 4], out[(size_t) ramp / 2]);
    }
}

TEST (SyncUnit, HardSyncFadesOutOverFiveMillisecondsAndResumesTheSlave)
{
    for (const auto rate : kTestSampleRates)
    {
        PreparedUnit p (rate, true, 0.0f);
        const auto fade = p.samples (0.005);
        crossModulate (p.unit, rate, 220.0, 550.0, 1000);

        // Off: OSC 2 returns over 5 ms, then the unit is silent apart from a + b.
        p.unit.setEnabled (false, 0.0f, 0.0);
        crossModulate (p.unit, rate, 220.0, 550.0, fade / 2);
        EXPECT_TRUE (p.unit.isActiveOrFading());

        // Back on within the fade: the slave keeps running where it is.
        const auto slave = p.unit.getSlavePhase();
        p.unit.setEnabled (true, 0.0f, 3.0);
        EXPECT_EQ (p.unit.getSlavePhase(), slave);

        // Fully off, then on: the slave starts from the given phase.
        p.unit.setEnabled (false, 0.0f, 0.0);
        crossModulate (p.unit, rate, 220.0, 550.0, fade + 1);
        EXPECT_FALSE (p.unit.isActiveOrFading());
        p.unit.setEnabled (true, 0.0f, kTwoPi + 3.0);
        EXPECT_NEAR (p.unit.getSlavePhase(), 3.0, 1.0e-12);
        EXPECT_EQ (p.unit.getEnableRampValue(), 0.0f);
        EXPECT_TRUE (p.unit.isEnableRampRunning());
    }
}

TEST (SyncUnit, HardSyncedOsc2RepeatsWithTheMaster)
{
    for (const auto rate : kTestSampleRates)
        for (const auto wave : { 0, 1, 2, 3 })
        {
            SCOPED_TRACE (testing::Message() << "wave " << wave << " at " << rate);
            PreparedUnit p (rate, true, 0.0f);
            // A master of rate/192 Hz keeps the period whole; the slave 2.37 times faster.
            const auto masterHz = rate / 192.0;
            auto out = crossModulate (p.unit, rate, masterHz, masterHz * 2.37, 8192, wave);

            ASSERT_TRUE (allFinite (out));
            EXPECT_LE (peakOf (out), 2.5f);

            // What OSC 2 became (OSC 1 passes unchanged) repeats every master cycle.
            double phase = 0.0;
            const auto inc = incrementForHz (masterHz, rate);
            for (auto& y : out)
            {
                y -= plainSineSample (phase);
                phase = wrapPhase (phase + inc);
            }
            double diff = 0.0, energy = 0.0;
            for (size_t n = out.size() - 2000; n < out.size(); ++n)
            {
                diff += std::pow (double (out[n]) - out[n - 192], 2.0);
                energy += std::pow (double (out[n]), 2.0);
            }
            EXPECT_LT (diff / energy, 1.0e-4);
        }
}

TEST (SyncUnit, HardSyncResetsAreBandLimited)
{
    // The resets are edge-corrected at four times the rate, then filtered down.
    constexpr double maxAliasingDb[] = { -48.0, -42.0, -42.0, -48.0 }; // sine, saw, pulse, triangle
    const auto masterHz = 3987.1 / 4.0;

    for (const auto rate : kTestSampleRates)
        for (const auto wave : { 0, 1, 2, 3 })
        {
            PreparedUnit p (rate, true, 0.0f);
            const auto out = crossModulate (p.unit, rate, masterHz, masterHz * 2.37, PowerSpectrum::size + 4096, wave);
            EXPECT_LT (PowerSpectrum (out, rate).aliasingDb ({ masterHz }), maxAliasingDb[wave]) << wave << " at " << rate;
        }
}

TEST (SyncUnit, OscillatorSyncFollowsTheShapeRatio)
{
    for (const auto rate : kTestSampleRates)
    {
        // Shape 0: the slave runs at the master's own pitch, an ordinary saw.
        PreparedUnit same (rate, true, 0.0f);
        const auto hz = 331.7;
        const auto atPitch = renderSyncWaveform (same.unit, rate, hz, PowerSpectrum::size + 4096);
        const auto saw = PowerSpectrum (atPitch, rate);
        EXPECT_GT (saw.powerNear (hz) / saw.totalPower(), 0.5) << rate;

        // Shape 1: four octaves above, reset every master cycle, so the 16th harmonic leads.
        PreparedUnit high (rate, true, 0.0f);
        high.unit.setShape (1.0f);
        EXPECT_DOUBLE_EQ (high.unit.getSyncRatio(), 16.0);
        const auto synced = renderSyncWaveform (high.unit, rate, hz, PowerSpectrum::size + 4096);
        PowerSpectrum spectrum (synced, rate);
        for (int k = 1; k <= 30; ++k)
        {
            if (k != 16)
            {
                EXPECT_GT (spectrum.powerNear (16 * hz), spectrum.powerNear (k * hz)) << k << " at " << rate;
            }
        }
        EXPECT_LT (spectrum.aliasingDb ({ hz }), -30.0) << rate;
    }
}

TEST (SyncUnit, ShapeMovesTheRatioGeometricallyOverTenMilliseconds)
{
    for (const auto rate : kTestSampleRates)
    {
        PreparedUnit p (rate, true, 0.0f);
        const auto length = p.samples (0.01);
        p.unit.setShape (1.0f);
        EXPECT_TRUE (p.unit.isRatioRampRunning());

        std::vector<double> ratios;
        for (int n = 0; n < length + 10; ++n)
            ratios.push_back (p.unit.stepRatioRamp());

        EXPECT_NEAR (ratios[(size_t) length / 2 - 1], 4.0, 0.05) << rate; // halfway in octaves
        EXPECT_DOUBLE_EQ (ratios[(size_t) length - 1], 16.0);
        EXPECT_DOUBLE_EQ (ratios.back(), 16.0);
        EXPECT_FALSE (p.unit.isRatioRampRunning());

        // Out-of-range and non-finite shapes are clamped.
        p.unit.setShape (3.0f);
        EXPECT_DOUBLE_EQ (p.unit.getSyncRatio(), 16.0);
        p.unit.setShape (std::numeric_limits<float>::quiet_NaN());
        EXPECT_EQ (p.unit.getSyncShape(), 0.0f);
        EXPECT_DOUBLE_EQ (p.unit.getSyncRatio(), 1.0);
    }
}

TEST (SyncUnit, OscillatorSlaveNeverRunsBackwardsOrPastTheTop)
{
    EXPECT_EQ (clampSlaveIncrement (-0.2), 0.0);
    EXPECT_EQ (clampSlaveIncrement (1.0), 1.0);
    EXPECT_EQ (clampSlaveIncrement (3.0), kMaxSlaveIncrement);

    // A master near the top with ratio 16 still gives finite, bounded output.
    PreparedUnit p (44100.0, true, 0.0f);
    p.unit.setShape (1.0f);
    const auto out = renderSyncWaveform (p.unit, 44100.0, 15000.0, 4096);
    EXPECT_TRUE (allFinite (out));
    EXPECT_LE (peakOf (out), 2.0f);
}

TEST (SyncUnit, UnknownWavesPlayTheTriangle)
{
    for (const auto wave : { 4, 5, 6, 7, -1 })
        for (const auto phase : { 0.1, 2.0, 5.5 })
            EXPECT_EQ (syncWaveShape (phase, 0.02, wave, 0.5), syncWaveShape (phase, 0.02, 3, 0.5));
}

TEST (SyncUnit, NonFiniteMasterPhaseNeverReachesTheOutput)
{
    PreparedUnit p (48000.0, true, 0.5f);
    for (const auto phase : { std::numeric_limits<double>::quiet_NaN(), HUGE_VAL, -HUGE_VAL })
        for (int n = 0; n < 64; ++n)
            ASSERT_TRUE (std::isfinite (p.unit.process (0.3f, 0.2f, phase, 0.05, 0.11, waveformSquare, 0.3, 1.0f)));
    EXPECT_TRUE (std::isfinite (p.unit.getSlavePhase()));
}

TEST (SyncUnit, RearmSnapsTheRampsAndRestartsTheSlave)
{
    PreparedUnit p (48000.0, false, 0.0f);
    p.unit.setEnabled (true, 0.8f, 0.0);
    p.unit.setShape (0.5f);
    EXPECT_TRUE (p.unit.isEnableRampRunning());

    p.unit.rearm (-1.0);
    EXPECT_FALSE (p.unit.isEnableRampRunning());
    EXPECT_FALSE (p.unit.isLevelRampRunning());
    EXPECT_FALSE (p.unit.isRatioRampRunning());
    EXPECT_EQ (p.unit.getEnableRampValue(), 1.0f);
    EXPECT_EQ (p.unit.getLevelRampValue(), 0.8f);
    EXPECT_DOUBLE_EQ (p.unit.getRatioRampValue(), 4.0);
    EXPECT_NEAR (p.unit.getSlavePhase(), kTwoPi - 1.0, 1.0e-12);
}
