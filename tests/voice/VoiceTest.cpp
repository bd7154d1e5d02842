/*
 * Checks a single synth voice by its internal state: what construction, preparation, settings
 * pushes, unison placement, declick fades and group wiring leave behind. The usual path is to
 * build a voice, edit a copy of the default settings array, push it with setVoiceParameters, then
 * read the result through VoiceAccess and compare it with worked numbers. TEST_P cases run once
 * per sample rate on a freshly prepared voice, so durations are checked as seconds times rate.
 * Plain TEST cases cover rules that don't depend on the rate, on bare voices or on ones running at
 * 48 kHz. Many tests first force a value away from its resting state, because a reset or clamp
 * could not be seen otherwise.
 */
#include "VoiceTestHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

using namespace kavro;
using voicetest::PreparedVoice;

namespace
{
constexpr double kPi = 3.14159265358979323846;

// GoogleTest builds a new fixture object and calls SetUp for each test and rate, so ramps, caches
// and envelopes changed by one case can't leak into the next.
class VoiceAtEveryRate : public voicetest::VoiceAtRate
{
protected:
    // Voice index 3 is not arbitrary for the unison group test: its table of expected indices
    // starts at 3.
    void SetUp() override { prepared = std::make_unique<PreparedVoice> (rate(), 3); }

    // Looks the voice up through the current harness on each call. A reference kept from before
    // `prepared` is replaced would dangle, so call this again after a replacement.
    BasicSynthVoice& voice() { return *prepared->voice; }

    void push (const VoiceSettingsArray& values) { voice().setVoiceParameters (values); }

    // Owns the voice under test. The unison group test swaps it for one built with an extra
    // constructor argument.
    std::unique_ptr<PreparedVoice> prepared;
};

// Gives the pan that the analog character alone produces for one voice index. No preparation is
// needed, as the settings push already computes the analog values. The result is returned by value
// because the voice dies with this function.
float analogPanOf (int voiceIndex, float analogAmount)
{
    BasicSynthVoice voice (voiceIndex, nullptr);
    auto settings = voicetest::defaultSettings();
    settings[settingAnalogAmount] = analogAmount;
    settings[settingAnalogActivity] = analogAmount;
    voice.setVoiceParameters (settings);
    return VoiceAccess::analogValues (voice).analogPan;
}
} // namespace

// Supplies the sample rates to the TEST_P cases below. Without an instantiation GoogleTest has no
// parameter to run them with.
INSTANTIATE_TEST_SUITE_P (Rates, VoiceAtEveryRate, ::testing::ValuesIn (voicetest::kSampleRates));

//==============================================================================
// Analog character

TEST (VoiceAnalogCharacter, DeviationsAreFixedPerVoiceIndex)
{
    // a and b share an index and c has the next one, so the comparisons show that the index
    // decides the character. The random detune generator is the exception: it differs even between
    // voices of equal index, as OneDrawPerNoteFromTheVoicesOwnGenerator checks.
    BasicSynthVoice a (7, nullptr), b (7, nullptr), c (8, nullptr);
    const auto& da = VoiceAccess::deviations (a);
    const auto& db = VoiceAccess::deviations (b);
    const auto& dc = VoiceAccess::deviations (c);

    // Exact float equality is intended. Both voices run the same arithmetic from the same seed, so
    // the smallest difference would mean that something besides the index feeds the values.
    EXPECT_EQ (da.driftDepth, db.driftDepth);
    EXPECT_EQ (da.cutoffDeviation, db.cutoffDeviation);
    EXPECT_EQ (da.shapeDeviations, db.shapeDeviations);
    EXPECT_EQ (da.sourceLevelDeviations, db.sourceLevelDeviations);
    EXPECT_EQ (VoiceAccess::osc1 (a).phase, VoiceAccess::osc1 (b).phase);
    EXPECT_EQ (VoiceAccess::noiseState (a), VoiceAccess::noiseState (b));
    EXPECT_EQ (VoiceAccess::driftPhasors (a), VoiceAccess::driftPhasors (b));

    EXPECT_NE (da.cutoffDeviation, dc.cutoffDeviation);
    EXPECT_NE (da.shapeDeviations, dc.shapeDeviations);
    EXPECT_NE (VoiceAccess::noiseState (a), VoiceAccess::noiseState (c));

    // A negative index seeds as index 0.
    BasicSynthVoice negative (-4, nullptr), zero (0, nullptr);
    // Comparing −4 with 0 pins the rule as a floor at 0, not as an absolute value, which would
    // have seeded the voice like index 4.
    EXPECT_EQ (VoiceAccess::deviations (negative).shapeDeviations, VoiceAccess::deviations (zero).shapeDeviations);
}

TEST (VoiceAnalogCharacter, DeviationsStayInRangeAndDifferAcrossTheVoices)
{
    std::set<float> cutoffDeviations;
    for (int i = 0; i < 40; ++i)
    {
        BasicSynthVoice voice (i, nullptr);
        const auto& d = VoiceAccess::deviations (voice);
        for (float x : { d.driftDepth, d.cutoffDeviation, d.levelDeviation, d.envTimeDeviation, d.osc1DriftWeight,
                         d.osc2DriftWeight, d.osc1LevelDeviation, d.osc2LevelDeviation })
        {
            EXPECT_GE (x, -1.0f);
            EXPECT_LE (x, 1.0f);
        }
        // The magnitude has a floor of 0.35 as well as a ceiling of 1, so no voice in this range
        // has a pan direction near the centre. The sign picks the side.
        EXPECT_GE (std::abs (d.panDirection), 0.35f);
        EXPECT_LE (std::abs (d.panDirection), 1.0f);
        EXPECT_NE (VoiceAccess::noiseState (voice), 0u);

        // These rates are in Hz, as the rotation check in the preparation test uses them. The
        // first phasor takes about 8 to 18 seconds per turn (1 / 0.125 to 1 / 0.055), the second
        // about 4.8 to 8.3 seconds.
        const auto& rates = VoiceAccess::driftRates (voice);
        EXPECT_GE (rates[0], 0.055);
        EXPECT_LE (rates[0], 0.125);
        EXPECT_GE (rates[1], 0.12);
        EXPECT_LE (rates[1], 0.21);
        cutoffDeviations.insert (d.cutoffDeviation);
    }
    // The set drops duplicates, so a size of 40 means that no two of the 40 voices have the same
    // cutoff deviation.
    EXPECT_EQ (cutoffDeviations.size(), 40u);
}

TEST (VoiceAnalogCharacter, PairedVoicesPanToOppositeSides)
{
    // Covers indices 0 to 39 as the pairs (0, 1), (2, 3) and so on up to (38, 39). The even voice
    // of a pair leans left, which is negative, and the odd one right.
    for (int k = 0; k < 20; ++k)
    {
        const float even = analogPanOf (2 * k, 1.0f);
        const float odd = analogPanOf (2 * k + 1, 1.0f);
        EXPECT_LT (even, 0.0f) << "voice " << 2 * k;
        EXPECT_GT (odd, 0.0f) << "voice " << 2 * k + 1;
        // The two pans are equal in size as well as opposite in sign, so a pair balances around
        // the centre instead of pulling the image to one side.
        EXPECT_FLOAT_EQ (even, -odd);
        EXPECT_LE (std::abs (odd), 0.008f); // (0.005 + 0.003) at full amount and activity
    }
}

TEST (VoiceAnalogCharacter, ZeroAmountIsNeutral)
{
    BasicSynthVoice voice (11, nullptr);
    auto settings = voicetest::defaultSettings();
    // Starts at full character and confirms that it took hold. The zero push that follows must
    // then undo real deviations, which a new voice at rest could not show.
    settings[settingAnalogAmount] = 1.0f;
    settings[settingAnalogActivity] = 1.0f;
    voice.setVoiceParameters (settings);
    EXPECT_NE (VoiceAccess::analogValues (voice).cutoffScale, 1.0f);

    settings[settingAnalogAmount] = 0.0f;
    settings[settingAnalogActivity] = 0.0f;
    voice.setVoiceParameters (settings);
    const auto& v = VoiceAccess::analogValues (voice);
    // Neutral has to be exact here, not merely close: multiplying by exactly 1 leaves a sample
    // unchanged, while 0.9999999 would alter a patch that has the analog character turned off.
    EXPECT_EQ (v.cutoffScale, 1.0f);
    EXPECT_EQ (v.outputScale, 1.0f);
    EXPECT_EQ (v.envTimeScale, 1.0f);
    EXPECT_EQ (v.osc1LevelScale, 1.0f);
    EXPECT_EQ (v.osc2LevelScale, 1.0f);
    for (float s : v.sourceLevelScales)
        EXPECT_EQ (s, 1.0f);
    // The shape array holds entries with two different resting values. The shapeG entries rest at
    // 1 and the shapeO entries at 0, hence the separate loops.
    for (int i : { shapeG1, shapeG2, shapeG3, shapeG4, shapeG5, shapeG6 })
        EXPECT_EQ (v.shape[(size_t) i], 1.0f);
    for (int i : { shapeO1, shapeO2, shapeO3 })
        EXPECT_EQ (v.shape[(size_t) i], 0.0f);
    EXPECT_EQ (v.analogPan, 0.0f);

    // Unison count 1 without analog: both pan gains 1.
    EXPECT_EQ (VoiceAccess::panLeft (voice).getTarget(), 1.0f);
    EXPECT_EQ (VoiceAccess::panRight (voice).getTarget(), 1.0f);
}

TEST (VoiceAnalogCharacter, CharacterStaysWithinItsCaps)
{
    // Two amounts show that the caps shrink along with the amount. A fixed cap would pass at 1.0
    // and fail at 0.25.
    for (float amount : { 0.25f, 1.0f })
    {
        for (int i = 0; i < 40; ++i)
        {
            BasicSynthVoice voice (i, nullptr);
            auto settings = voicetest::defaultSettings();
            settings[settingAnalogAmount] = amount;
            settings[settingAnalogActivity] = amount;
            voice.setVoiceParameters (settings);

            // The bounds are built from the amount the voice itself holds, not from the value that
            // was pushed.
            const float a = VoiceAccess::analogAmount (voice);
            const auto& s = VoiceAccess::analogValues (voice).shape;
            // dev measures the distance from 1 and off the distance from 0, matching the two
            // resting values of the shape entries.
            auto dev = [&] (int k) { return std::abs (s[(size_t) k] - 1.0f); };
            auto off = [&] (int k) { return std::abs (s[(size_t) k]); };
            // The caps limit the sum of the absolute deviations, so they hold even when the
            // entries all lean the same way. At amount 0.25 these three may stray by 0.095 × 0.25
            // = 0.02375 in total. The extra 1.0e-6 absorbs float rounding.
            EXPECT_LE (dev (shapeG2) + dev (shapeG4) + dev (shapeG6), 0.095f * a + 1.0e-6f);
            EXPECT_LE (off (shapeO1) + off (shapeO2) + off (shapeO3), 0.024f * a + 1.0e-6f);
            EXPECT_LE (dev (shapeG1) + dev (shapeG5), 0.034f * a + 1.0e-6f);

            const auto& v = VoiceAccess::analogValues (voice);
            EXPECT_LE (std::abs (v.cutoffScale - 1.0f), 0.022f * a + 1.0e-6f);
            EXPECT_LE (std::abs (v.envTimeScale - 1.0f), 0.02f * a + 1.0e-6f);
        }
    }
}

TEST (VoiceAnalogCharacter, StartPhasesSpreadByTheGoldenRatio)
{
    BasicSynthVoice first (0, nullptr);
    EXPECT_EQ (VoiceAccess::osc1 (first).phase, 0.0);
    // The second oscillator starts a quarter turn after the first. The loop below requires the
    // same offset for the other indices.
    EXPECT_DOUBLE_EQ (VoiceAccess::osc2 (first).phase, kPi / 2.0);

    for (int i = 1; i < 40; ++i)
    {
        BasicSynthVoice voice (i, nullptr);
        const double p1 = VoiceAccess::osc1 (voice).phase;
        const double p2 = VoiceAccess::osc2 (voice).phase;
        EXPECT_GE (p1, 0.0);
        EXPECT_LT (p1, 2.0 * kPi);
        // std::remainder folds the difference into −π to π, so a second phase that wrapped past 2π
        // still passes. With p1 = 6.0, p2 wraps to about 1.2876; then p2 − p1 − π/2 is −2π, which
        // folds to 0.
        EXPECT_NEAR (std::remainder (p2 - p1 - kPi / 2.0, 2.0 * kPi), 0.0, 1.0e-12) << i;
    }
}

//==============================================================================
// Preparation

TEST_P (VoiceAtEveryRate, PreparationSetsTheRateAndBuildsTheTables)
{
    EXPECT_EQ (VoiceAccess::sampleRate (voice()), rate());
    // Both banks are reached through free functions instead of through the voice, so this checks
    // that the shared tables exist once a voice has been prepared.
    EXPECT_NE (getWavetableBank(), nullptr);
    EXPECT_NE (getFormantLockBank(), nullptr);
    EXPECT_TRUE (voice().getNeedsStateReset());
    EXPECT_TRUE (VoiceAccess::osc1SyncUnit (voice()).isPrepared());
    EXPECT_TRUE (VoiceAccess::osc1SyncUnit (voice()).isEnabled());

    // Drift phasors turn by 2π × rate / sample rate per sample.
    const auto& rotation = VoiceAccess::driftRotation (voice());
    const auto& rates = VoiceAccess::driftRates (voice());
    // atan2 takes the sine first, so element 0 of a rotation is the sine and element 1 the cosine.
    // The angle is tiny: 0.1 Hz at 48 kHz gives about 1.3e-5 radians per sample. A tolerance of
    // 1.0e-15 needs double precision, as float rounding alone would miss it.
    EXPECT_NEAR (std::atan2 (rotation[0][0], rotation[0][1]), 2.0 * kPi * rates[0] / rate(), 1.0e-15);
}

TEST_P (VoiceAtEveryRate, OscillatorShelfLiftsTheTopByTwoDecibels)
{
    // DC passes unchanged; an alternating signal (the Nyquist frequency) gains +2 dB.
    OscillatorShelfState dc, nyquist;
    float yDc = 0.0f, yNyquist = 0.0f;
    // 4000 samples let the start-up transient die away before the last output is read.
    for (int n = 0; n < 4000; ++n)
    {
        yDc = voice().processOscillatorShelf (dc, 1.0f);
        yNyquist = voice().processOscillatorShelf (nyquist, (n & 1) != 0 ? 1.0f : -1.0f);
    }
    EXPECT_NEAR (yDc, 1.0f, 1.0e-4f);
    // +2 dB is a factor of 10^(2/20), about 1.259. The absolute value is taken because the output
    // alternates in sign along with the input.
    EXPECT_NEAR (std::abs (yNyquist), std::pow (10.0f, 2.0f / 20.0f), 2.0e-3f);
}

TEST_P (VoiceAtEveryRate, RampLengthsComeFromTheRate)
{
    // One ramp: its length in samples as preparation left it, and the duration that length should
    // stand for.
    struct Case
    {
        const char* name;
        int length;
        double seconds;
    };
    auto& v = voice();
    const Case cases[] = {
        { "cutoff", VoiceAccess::cutoffSmoothed (v).length, 0.02 },
        { "resonance", VoiceAccess::resonanceSmoothed (v).length, 0.02 },
        { "bypass", VoiceAccess::filterBypassSmoothed (v).length, 0.005 },
        { "output level", VoiceAccess::outputLevelSmoothed (v).length, 0.012 },
        { "ladder input", VoiceAccess::ladderInputScaleSmoothed (v).length, 0.012 },
        { "pulse width", VoiceAccess::pulseWidthSmoothed (v).length, 0.01 },
        { "mixer gain", VoiceAccess::mixerGainSmoothed (v).length, 0.01 },
        { "source level", VoiceAccess::osc1LevelSmoothed (v).length, 0.01 },
        { "semitones", VoiceAccess::osc1SemitoneSmoothed (v).length, 0.0015 },
        { "unison gain", VoiceAccess::unisonGain (v).length, 0.015 },
        { "pan", VoiceAccess::panLeft (v).length, 0.015 },
    };
    // Lengths round down. At 44.1 kHz, 1.5 ms is 66.15 samples and the ramp takes 66. The declick
    // fades round up instead, so the same duration gives 67 there.
    for (const auto& c : cases)
        EXPECT_EQ (c.length, (int) std::floor (c.seconds * rate())) << c.name;
}

TEST_P (VoiceAtEveryRate, SecondPreparationKeepsTheCachedSettings)
{
    // Filter bypass on, output level 0.5, a normal patch: then the host prepares again.
    auto settings = voicetest::defaultSettings();
    // Both values differ from what preparation sets (bypass 0, output level 1), so the reset and
    // the later restore can be told apart.
    settings[settingFilterBypass] = 1.0f;
    settings[settingOutputLevel] = 0.5f;
    push (settings);
    ASSERT_EQ (VoiceAccess::filterBypassSmoothed (voice()).getTarget(), 1.0f);

    voice().prepareVoice (rate(), voicetest::kBlockSize, 2);
    EXPECT_EQ (VoiceAccess::filterBypassSmoothed (voice()).getTarget(), 0.0f);
    EXPECT_EQ (VoiceAccess::outputLevelSmoothed (voice()).getTarget(), 1.0f);
    // Preparation has to invalidate the cache because it resets ramps behind the cache's back. If
    // the cache stayed valid, the identical push below would count as no change and leave the
    // voice unbypassed at full level.
    EXPECT_FALSE (voice().isSettingsCacheValid());

    // The identical push that follows restores them.
    push (settings);
    EXPECT_EQ (VoiceAccess::filterBypassSmoothed (voice()).getTarget(), 1.0f);
    EXPECT_EQ (VoiceAccess::outputLevelSmoothed (voice()).getTarget(), 0.5f);

    // A clean sine patch keeps its reduced ladder input across a re-prepare too.
    auto sine = voicetest::defaultSettings();
    sine[settingOsc1Waveform] = 0.0f;
    sine[settingOsc1Character] = 0.0f;
    sine[settingOsc2Off] = 1.0f;
    push (sine);
    // 0.0625 is 1/16, about −24 dB. It applies to a clean sine going into a ladder model;
    // CleanSineIntoALadderLowersTheLadderInput lists what cancels it.
    ASSERT_EQ (VoiceAccess::ladderInputScaleSmoothed (voice()).getTarget(), 0.0625f);
    voice().prepareVoice (rate(), voicetest::kBlockSize, 2);
    push (sine);
    EXPECT_EQ (VoiceAccess::ladderInputScaleSmoothed (voice()).getTarget(), 0.0625f);
}

TEST_P (VoiceAtEveryRate, PreparationSnapsRampsToTheSettings)
{
    auto settings = voicetest::defaultSettings();
    settings[settingCutoff] = 800.0f;
    settings[settingResonance] = 0.7f;
    settings[settingOsc1Semitones] = 7.0f;
    settings[settingOsc1Level] = 0.3f;
    push (settings);
    // Makes sure that a ramp is really in flight. Otherwise finding it settled after preparation
    // would prove nothing.
    ASSERT_TRUE (VoiceAccess::cutoffSmoothed (voice()).isSmoothing());

    // Unlike bypass and output level, which preparation returns to fixed values, these ramps jump
    // to the settings pushed last, so a note after preparation doesn't glide up from old values.
    voice().prepareVoice (rate(), voicetest::kBlockSize, 2);
    EXPECT_FALSE (VoiceAccess::cutoffSmoothed (voice()).isSmoothing());
    EXPECT_EQ (VoiceAccess::cutoffSmoothed (voice()).getCurrent(), 800.0f);
    EXPECT_EQ (VoiceAccess::resonanceSmoothed (voice()).getCurrent(), 0.7f);
    EXPECT_EQ (VoiceAccess::osc1SemitoneSmoothed (voice()).getCurrent(), 7.0f);
    EXPECT_EQ (VoiceAccess::osc1LevelSmoothed (voice()).getCurrent(), 0.3f);
    // The coefficients follow at once, from the snapped cutoff.
    EXPECT_EQ (VoiceAccess::coefficientCache (voice())[0], 800.0f);
}

//==============================================================================
// Settings

TEST (VoiceSettings, ArgumentsLandInTheirCachePositions)
{
    BasicSynthVoice voice (0, nullptr);
    // Many neighbouring parameters have types that convert to each other, so two swapped arguments
    // would still compile. Comparing the whole array catches a value that lands in the wrong slot.
    voice.setVoiceParameters (7, 1.0f, 2.0f, 0.3f, 0.4f, 6, -1.0f, 3.0f, 0.6f, 0.7f, 1, -2, 0.2f, 0.1f, 2, true, false,
                              true, false, 500.0f, 0.5f, 0.25f, 3, 2, 4.0f, -0.5f, true, 0.01f, 0.02f, 0.3f, 0.04f,
                              0.5f, 0.6f, 1, 0.07f, 0.08f, 0.9f, 0.1f, -0.2f, 0.3f, 0, true, 0.5f, 0.4f, 1, 20.0f,
                              0.2f, 0.3f, -1.0f, 1.5f, 25.0f, 0.6f, 0.3f, 12.0f, 5.0f, 7.0f, 1.2f);

    // The cache is all floats: integers are converted, true becomes 1 and false becomes 0. The
    // order must match both the parameter list and the setting enumerators that index the array.
    const VoiceSettingsArray expected { 7, 1, 2, 0.3f, 0.4f, 6, -1, 3, 0.6f, 0.7f, 1, -2, 0.2f, 0.1f, 2, 1, 0, 1,
                                        0, 500, 0.5f, 0.25f, 3, 2, 4, -0.5f, 1, 0.01f, 0.02f, 0.3f, 0.04f, 0.5f,
                                        0.6f, 1, 0.07f, 0.08f, 0.9f, 0.1f, -0.2f, 0.3f, 0, 1, 0.5f, 0.4f, 1, 20,
                                        0.2f, 0.3f, -1, 1.5f, 25, 0.6f, 0.3f, 12, 5, 7, 1.2f };
    EXPECT_EQ (voice.getSettingsCache(), expected);
    EXPECT_TRUE (voice.isSettingsCacheValid());
}

TEST_P (VoiceAtEveryRate, IdenticalPushLeavesEveryRampWhereItWas)
{
    auto settings = voicetest::defaultSettings();
    // The first push sets a baseline. The second, with four changed values, is what starts the
    // ramps this test watches.
    push (settings);
    settings[settingCutoff] = 3000.0f;
    settings[settingResonance] = 0.6f;
    settings[settingPulseWidth] = 0.3f;
    settings[settingOutputLevel] = 0.7f;
    push (settings);

    auto& cutoffRamp = VoiceAccess::cutoffSmoothed (voice());
    auto& resonanceRamp = VoiceAccess::resonanceSmoothed (voice());
    // Moves the two filter ramps part of the way. A restart would put the countdown back to its
    // full length, 960 samples for the cutoff at 48 kHz, and so show up against the saved value.
    for (int i = 0; i < 10; ++i)
    {
        cutoffRamp.nextValue();
        resonanceRamp.nextValue();
    }
    // Copies, not references: they freeze the ramps as they were before the push, while cutoffRamp
    // and resonanceRamp keep following the live ones.
    const auto cutoffBefore = cutoffRamp;
    const auto resonanceBefore = resonanceRamp;
    const int pulseCountdown = VoiceAccess::pulseWidthSmoothed (voice()).countdown;
    const int outputCountdown = VoiceAccess::outputLevelSmoothed (voice()).countdown;

    push (settings);
    EXPECT_EQ (cutoffRamp.countdown, cutoffBefore.countdown);
    EXPECT_EQ (cutoffRamp.current, cutoffBefore.current);
    EXPECT_EQ (resonanceRamp.countdown, resonanceBefore.countdown);
    EXPECT_EQ (VoiceAccess::pulseWidthSmoothed (voice()).countdown, pulseCountdown);
    EXPECT_EQ (VoiceAccess::outputLevelSmoothed (voice()).countdown, outputCountdown);
}

TEST_P (VoiceAtEveryRate, IdenticalPushStillRefreshesIdleEnvelopes)
{
    auto settings = voicetest::defaultSettings();
    push (settings);

    // A sounding envelope keeps its times...
    auto& amp = VoiceAccess::ampEnvelope (voice());
    amp.trigger();
    // This push is not identical to the last one, so the new attack enters the cache even though
    // the sounding envelope refuses it. The old 0.1 s stays in use.
    settings[settingAmpAttack] = 0.3f;
    push (settings);
    EXPECT_EQ (amp.attackTime, 0.1f);

    // ...and takes the new ones from an identical push once it is idle.
    amp.resetToIdle();
    // Nothing differs from the cache by now, yet the push can't be skipped entirely: it is what
    // finally delivers the attack time that was held back while the envelope was sounding.
    push (settings);
    EXPECT_EQ (amp.attackTime, 0.3f);
}

TEST_P (VoiceAtEveryRate, CutoffOnlyChangeRetargetsOneRamp)
{
    auto settings = voicetest::defaultSettings();
    push (settings);
    const int outputCountdown = VoiceAccess::outputLevelSmoothed (voice()).countdown;

    settings[settingCutoff] = 2000.0f;
    push (settings);
    EXPECT_EQ (VoiceAccess::cutoff (voice()), 2000.0f);
    EXPECT_EQ (VoiceAccess::cutoffSmoothed (voice()).getTarget(), 2000.0f);
    EXPECT_EQ (VoiceAccess::cutoffSmoothed (voice()).countdown, (int) std::floor (0.02 * rate()));
    EXPECT_EQ (voice().getSettingsCache()[settingCutoff], 2000.0f);
    // A push that changes the cutoff alone must not disturb unrelated ramps; the output level's
    // countdown stands for them here.
    EXPECT_EQ (VoiceAccess::outputLevelSmoothed (voice()).countdown, outputCountdown);
}

TEST_P (VoiceAtEveryRate, CutoffSettersClampAndKeepTheCacheInStep)
{
    auto settings = voicetest::defaultSettings();
    settings[settingCutoff] = 50000.0f;
    push (settings);
    EXPECT_EQ (VoiceAccess::cutoffSmoothed (voice()).getTarget(), 20000.0f);

    auto& ramp = VoiceAccess::cutoffSmoothed (voice());
    // Settles the ramp so that the check after the setter means something. 50000 clamps to 20000,
    // which is already the target, so no new ramp may start.
    ramp.snapToTarget();
    voice().setFilterCutoff (50000.0f);
    EXPECT_FALSE (ramp.isSmoothing());

    voice().setFilterCutoff (10.0f);
    // 40 Hz is the lower limit of the cutoff. The ramp aims at the clamped 40 while the cache
    // keeps the 10 that was asked for.
    EXPECT_EQ (ramp.getTarget(), 40.0f);
    EXPECT_TRUE (ramp.isSmoothing());

    // The cache holds the raw value, so the next identical push changes nothing.
    settings[settingCutoff] = 10.0f;
    const int countdown = ramp.countdown;
    push (settings);
    EXPECT_EQ (ramp.countdown, countdown);

    voice().setFilterCutoffAndResonance (1000.0f, 0.0f);
    EXPECT_EQ (ramp.getTarget(), 1000.0f);
    // The combined setter follows the same rule: resonance has a floor of 0.05 on the ramp, while
    // the cache keeps the raw 0. Had the cache stored 0.05, the push of 0 below would look like a
    // change.
    EXPECT_EQ (VoiceAccess::resonanceSmoothed (voice()).getTarget(), 0.05f);
    EXPECT_EQ (voice().getSettingsCache()[settingResonance], 0.0f);

    settings[settingCutoff] = 1000.0f;
    settings[settingResonance] = 0.0f;
    const int resonanceCountdown = VoiceAccess::resonanceSmoothed (voice()).countdown;
    push (settings);
    EXPECT_EQ (VoiceAccess::resonanceSmoothed (voice()).countdown, resonanceCountdown);
}

TEST (VoiceSettings, OutOfRangeSelectorsAreClamped)
{
    struct Case
    {
        VoiceSetting setting;
        float value;
        int stored;
    };
    // The valid waveforms have a gap. Oscillator 1 takes 4 and 5 as well as 6 and 7, and 9 falls
    // back to 5. Oscillator 2 stops at 3 but also accepts 6 and 7, so 4, 5 and 12 all become 3.
    // The sub octave is limited to −2 or −1 and the filter model to 0 to 3.
    const Case cases[] = {
        { settingOsc1Waveform, 9.0f, 5 },  { settingOsc1Waveform, -1.0f, 0 }, { settingOsc1Waveform, 6.0f, 6 },
        { settingOsc1Waveform, 7.0f, 7 },  { settingOsc2Waveform, 4.0f, 3 },  { settingOsc2Waveform, 5.0f, 3 },
        { settingOsc2Waveform, 6.0f, 6 },  { settingOsc2Waveform, 7.0f, 7 },  { settingOsc2Waveform, 12.0f, 3 },
        { settingSubOctave, 0.0f, -1 },    { settingSubOctave, 5.0f, -1 },    { settingSubOctave, -7.0f, -2 },
        { settingFilterModel, 9.0f, 3 },   { settingFilterModel, -2.0f, 0 },
    };

    for (const auto& c : cases)
    {
        // A new voice per case keeps the value stored by one case from passing as the result of
        // the next.
        BasicSynthVoice voice (0, nullptr);
        auto settings = voicetest::defaultSettings();
        settings[c.setting] = c.value;
        voice.setVoiceParameters (settings);

        int stored = 0;
        if (c.setting == settingOsc1Waveform)
            stored = VoiceAccess::osc1 (voice).waveform;
        else if (c.setting == settingOsc2Waveform)
            stored = VoiceAccess::osc2 (voice).waveform;
        else if (c.setting == settingSubOctave)
            stored = VoiceAccess::subOctave (voice);
        else
            stored = (int) VoiceAccess::filterModel (voice);
        EXPECT_EQ (stored, c.stored) << "setting " << (int) c.setting << " = " << c.value;
    }

    BasicSynthVoice voice (0, nullptr);
    auto settings = voicetest::defaultSettings();
    settings[settingResonance] = 0.0f;
    // NaN needs its own handling: comparisons with it are false, so std::clamp would hand it
    // straight back. The voice must fall to the lower limit of 40 instead.
    settings[settingCutoff] = std::numeric_limits<float>::quiet_NaN();
    voice.setVoiceParameters (settings);
    EXPECT_EQ (VoiceAccess::resonance (voice), 0.05f);
    EXPECT_EQ (VoiceAccess::cutoff (voice), 40.0f); // an undefined cutoff cannot poison the filter
}

TEST (VoiceSettings, CharacterDrivesTheDualSawRatioAndTheSineFlag)
{
    BasicSynthVoice voice (0, nullptr);
    auto settings = voicetest::defaultSettings();
    settings[settingOsc1Waveform] = 4.0f; // DualSaw
    settings[settingOsc1Character] = 1.0f;
    voice.setVoiceParameters (settings);
    // Full character spreads the two saws by 20 cents. An octave has 1200, so the ratio is
    // 2^(20/1200), about 1.0116. With no character the ratio is exactly 1.
    EXPECT_DOUBLE_EQ (VoiceAccess::dualSawRatio (voice), std::exp2 (20.0 / 1200.0));
    // The flag is more than on or off: full character gives 2 and none gives 0, so don't treat it
    // as a bool.
    EXPECT_EQ (VoiceAccess::osc1SineCharacterOn (voice), 2);

    settings[settingOsc1Character] = 0.0f;
    voice.setVoiceParameters (settings);
    EXPECT_EQ (VoiceAccess::dualSawRatio (voice), 1.0);
    EXPECT_EQ (VoiceAccess::osc1SineCharacterOn (voice), 0);
}

TEST (VoiceSettings, EnteringSyncRearmsTheOscillatorUnit)
{
    PreparedVoice prepared (48000.0);
    auto& voice = *prepared.voice;
    voice.setSyncOscillators (0.5f, 0.0f, 2, 1);
    auto& unit = VoiceAccess::osc1SyncUnit (voice);
    // The ramp must be running before the waveform switch, or the later check that it stopped
    // would pass for the wrong reason.
    ASSERT_TRUE (unit.isRatioRampRunning());

    // An arbitrary phase that is easy to recognise. Finding it in the sync unit afterwards shows
    // that the unit picks up where the plain oscillator was, which keeps the waveform from
    // jumping.
    VoiceAccess::osc1 (voice).phase = 1.25;
    auto settings = voicetest::defaultSettings();
    settings[settingOsc1Waveform] = 6.0f;
    voice.setVoiceParameters (settings);
    EXPECT_FALSE (unit.isRatioRampRunning());
    EXPECT_EQ (unit.getSlavePhase(), 1.25);
    // The sync wave chosen earlier through setSyncOscillators survives the switch; the ramp and
    // the phase are what get rearmed.
    EXPECT_EQ (unit.getSyncWave(), 2);
}

TEST (VoiceSettings, CleanSineIntoALadderLowersTheLadderInput)
{
    struct Case
    {
        const char* name;
        VoiceSetting setting;
        float value;
        float expectedScale;
    };
    // The first row is the plain clean sine, and the rows after it change one setting each. Any
    // added source, drive, character or analog amount returns the input scale to 1, and so does
    // the state variable model. Ladder model 1 keeps the reduced input like the default model.
    const Case cases[] = {
        { "clean sine", settingOsc1Level, 0.8f, 0.0625f },
        { "noise on", settingNoiseLevel, 0.5f, 1.0f },
        { "sub on", settingSubLevel, 0.5f, 1.0f },
        { "driven", settingDrive, 2.0f, 1.0f },
        { "state variable", settingFilterModel, 3.0f, 1.0f },
        { "ladder 12", settingFilterModel, 1.0f, 0.0625f },
        { "character", settingOsc1Character, 0.2f, 1.0f },
        { "analog", settingAnalogAmount, 0.5f, 1.0f },
    };

    for (const auto& c : cases)
    {
        BasicSynthVoice voice (0, nullptr);
        auto settings = voicetest::defaultSettings();
        settings[settingOsc1Waveform] = 0.0f;
        settings[settingOsc1Character] = 0.0f;
        settings[settingOsc2Level] = 0.0f;
        // Must come after the lines that build the clean sine, because the character row
        // overwrites the zero set there.
        settings[c.setting] = c.value;
        voice.setVoiceParameters (settings);
        EXPECT_EQ (VoiceAccess::ladderInputScaleSmoothed (voice).getTarget(), c.expectedScale) << c.name;
    }
}

TEST (VoiceSettings, FilterModelSwitchReconfiguresTheFilters)
{
    using Response = StateVariableResponse;
    using Mode = VoiceLadderFilter::Mode;
    struct Case
    {
        int model;
        int response;
        Response stageA;
        Mode ladderMode;
    };
    // The response setting counts for model 3 alone: with models 0 to 2, stage A stays a low pass
    // whatever the response says. Model 1 is the one that puts the ladder in its 12 dB mode.
    const Case cases[] = {
        { 0, 2, Response::lowPass, Mode::LPF24 },  { 1, 1, Response::lowPass, Mode::LPF12 },
        { 2, 2, Response::lowPass, Mode::LPF24 },  { 3, 0, Response::lowPass, Mode::LPF24 },
        { 3, 1, Response::bandPass, Mode::LPF24 }, { 3, 2, Response::highPass, Mode::LPF24 },
    };

    PreparedVoice prepared (48000.0);
    // One voice goes through all the rows, so each push is a switch away from the previous row.
    // The last two rows change only the response, and that must invalidate the coefficients too.
    auto& voice = *prepared.voice;
    for (const auto& c : cases)
    {
        // Plants a plausible cutoff and a pending countdown, so that the reset to −1 and 0 can be
        // seen. −1 can't match a real cutoff, as those are clamped to at least 40, and a countdown
        // of 0 leaves no wait before the next update.
        VoiceAccess::coefficientCache (voice).fill (500.0f);
        VoiceAccess::coefficientCountdown (voice) = 3;

        auto settings = voicetest::defaultSettings();
        settings[settingFilterModel] = (float) c.model;
        settings[settingSvfResponse] = (float) c.response;
        voice.setVoiceParameters (settings);

        EXPECT_EQ (VoiceAccess::svfStageA (voice).response, c.stageA) << c.model << "/" << c.response;
        EXPECT_EQ (VoiceAccess::svfStageB (voice).response, Response::lowPass);
        EXPECT_EQ (VoiceAccess::ladder (voice).getLadderMode(), c.ladderMode);
        EXPECT_EQ (VoiceAccess::coefficientCache (voice)[0], -1.0f) << "the next render recomputes";
        EXPECT_EQ (VoiceAccess::coefficientCountdown (voice), 0);
    }
}

TEST (VoiceSettings, MixerGainFollowsTheSources)
{
    struct Case
    {
        bool osc1Off, osc2Off;
        float expectedGain;
    };
    // The gain stays between 0.48 and 0.68. One oscillator at 0.8 gives 0.54 / 0.8 = 0.675, just
    // inside the upper limit. Two at 0.8 land on the lower limit, and silence sits on the upper
    // one.
    const Case cases[] = {
        { true, true, 0.68f },                                     // all sources off
        { false, true, std::clamp (0.54f / 0.8f, 0.48f, 0.68f) }, // one oscillator at 0.8
        { false, false, 0.48f },                                   // two oscillators at 0.8
    };

    for (const auto& c : cases)
    {
        BasicSynthVoice voice (0, nullptr);
        auto settings = voicetest::defaultSettings();
        settings[settingOsc1Off] = c.osc1Off ? 1.0f : 0.0f;
        settings[settingOsc2Off] = c.osc2Off ? 1.0f : 0.0f;
        voice.setVoiceParameters (settings);
        EXPECT_FLOAT_EQ (VoiceAccess::mixerGainSmoothed (voice).getTarget(), c.expectedGain);
    }
}

// A level within rounding of the last one (as parameter values often are of
// the voice's own defaults) leaves its ramp alone, but the sound plays the
// level exactly as set.
TEST (VoiceSettings, ALevelWithinRoundingOfTheLastIsPlayedAsSet)
{
    // Builds a new synth for each level and plays the same note, with the settings pushed before
    // the note starts. The samples are copied out because the buffer ends with the lambda.
    auto render = [] (float level) {
        voicetest::PreparedVoice p (48000.0, 2);
        auto settings = voicetest::defaultSettings();
        settings[settingOsc1Level] = level;
        p.voice->setVoiceParameters (settings);
        p.synth.noteOn (1, 60, 0.8f);
        juce::AudioBuffer<float> out (2, 256);
        // JUCE doesn't zero a new AudioBuffer, and synth voices add to what the buffer already
        // holds, so leftover memory would end up in the comparison.
        out.clear();
        p.voice->renderNextBlock (out, 0, 256);
        return std::vector<float> (out.getReadPointer (0), out.getReadPointer (0) + 256);
    };
    // nextafter gives the closest float above 0.8, about 6e-8 away. The vectors compare unequal as
    // soon as one of the 256 samples differs.
    EXPECT_NE (render (0.8f), render (std::nextafter (0.8f, 1.0f)));
}

TEST (VoiceSettings, BendRangeChangeRecomputesTheBend)
{
    BasicSynthVoice voice (0, nullptr);
    // Writes the raw 14-bit wheel position (0 to 16383, centre 8192) straight into the voice. No
    // wheel event follows, so the settings push alone has to recompute the bend.
    VoiceAccess::pitchWheel (voice) = 16383;
    auto settings = voicetest::defaultSettings();
    settings[settingBendRangeUp] = 7.0f;
    voice.setVoiceParameters (settings);
    // The top position must reach the full range exactly. There are 8191 steps above the centre
    // and 8192 below; dividing both halves by 8192 would give only about 6.999 semitones here.
    EXPECT_DOUBLE_EQ (VoiceAccess::bendSemitones (voice), 7.0);

    VoiceAccess::pitchWheel (voice) = 0;
    settings[settingBendRangeDown] = 12.0f;
    voice.setVoiceParameters (settings);
    EXPECT_DOUBLE_EQ (VoiceAccess::bendSemitones (voice), -12.0);
}

//==============================================================================
// Unison placement

TEST (VoiceUnison, PositionAndCountAreClamped)
{
    struct Case
    {
        float position;
        int count;
        float storedPosition;
        int storedCount;
    };
    // Positions are limited to −1 to 1 and counts to 1 to 8. The two rows that end up with count 1
    // also sit at the outermost positions, where a larger stack would be detuned.
    const Case cases[] = { { 0.5f, 12, 0.5f, 8 }, { 2.0f, 0, 1.0f, 1 }, { -3.0f, -2, -1.0f, 1 }, { 0.0f, 3, 0.0f, 3 } };

    for (const auto& c : cases)
    {
        BasicSynthVoice voice (0, nullptr);
        BasicSynthVoice leader (1, nullptr);
        // Plants a pending group and leader so that their removal shows: a direct placement
        // cancels any group or stack start still waiting on this voice.
        VoiceAccess::pendingGroupSize (voice) = 6;
        VoiceAccess::pendingStackLeader (voice) = &leader;

        voice.setUnisonPosition (c.position, c.count);
        EXPECT_EQ (VoiceAccess::unisonPosition (voice), c.storedPosition);
        EXPECT_EQ (VoiceAccess::unisonCount (voice), c.storedCount);
        EXPECT_EQ (VoiceAccess::pendingGroupSize (voice), 0);
        EXPECT_EQ (VoiceAccess::pendingStackLeader (voice), nullptr);
        // A lone voice has nothing to spread against, so it stays in tune even at position 1 or
        // −1.
        if (c.storedCount == 1)
        {
            EXPECT_EQ (VoiceAccess::unisonDetuneSemitones (voice), 0.0f);
        }
    }
}

TEST (VoiceUnison, MirroredPositionsDetuneAndPanSymmetrically)
{
    // The three share index 0, so the position is the only thing that differs between them.
    BasicSynthVoice left (0, nullptr), right (0, nullptr), centre (0, nullptr);
    left.setUnisonPosition (-1.0f, 4);
    right.setUnisonPosition (1.0f, 4);
    centre.setUnisonPosition (0.0f, 4);

    // The outermost voices detune by the full amount (10 cents by default).
    EXPECT_FLOAT_EQ (VoiceAccess::unisonDetuneSemitones (right), 0.1f);
    EXPECT_FLOAT_EQ (VoiceAccess::unisonDetuneSemitones (left), -0.1f);
    EXPECT_EQ (VoiceAccess::unisonDetuneSemitones (centre), 0.0f);
    // The detune reaches the pitch through the oscillator's semitone ramp: 10 cents is 0.1
    // semitone.
    EXPECT_FLOAT_EQ (VoiceAccess::osc1SemitoneSmoothed (right).getTarget(), 0.1f);

    // Width 0.75 pulls the outer voices in; mirrored voices mirror their gains.
    EXPECT_FLOAT_EQ (VoiceAccess::panLeft (left).getTarget(), VoiceAccess::panRight (right).getTarget());
    EXPECT_FLOAT_EQ (VoiceAccess::panRight (left).getTarget(), VoiceAccess::panLeft (right).getTarget());
    EXPECT_GT (VoiceAccess::panLeft (left).getTarget(), VoiceAccess::panRight (left).getTarget());
    EXPECT_FLOAT_EQ (VoiceAccess::panLeft (centre).getTarget(), VoiceAccess::panRight (centre).getTarget());
    EXPECT_NEAR (VoiceAccess::panLeft (centre).getTarget(), 1.0f, 1.0e-6f);

    // Constant power: L² + R² = 2 at every position.
    for (auto* v : { &left, &right, &centre })
    {
        const float l = VoiceAccess::panLeft (*v).getTarget();
        const float r = VoiceAccess::panRight (*v).getTarget();
        // At the centre both gains are 1, so the sum of squares is 2. Moving a voice sideways
        // trades one side against the other without changing its power; a voice fully on one side
        // would reach √2, about 1.414.
        EXPECT_NEAR (l * l + r * r, 2.0f, 1.0e-5f);
        EXPECT_FALSE (VoiceAccess::panLeft (*v).isSmoothing()); // placement snaps
    }
}

TEST (VoiceUnison, GainCompensatesTheStackSize)
{
    struct Case
    {
        int count;
        float detune;
        float expectedGain;
    };
    // Without detune the voices add up in phase, so a stack of n needs 1/n: 0.25 for four and
    // 0.125 for eight. Well detuned voices add by power, so 1/√n is enough: 0.5 for four. The 12
    // and 40 cent rows agree, so the gain has stopped rising by 12 cents.
    const Case cases[] = { { 1, 10.0f, 1.0f }, { 4, 0.0f, 0.25f }, { 4, 12.0f, 0.5f }, { 4, 40.0f, 0.5f }, { 8, 0.0f, 0.125f } };

    for (const auto& c : cases)
    {
        BasicSynthVoice voice (0, nullptr);
        auto settings = voicetest::defaultSettings();
        settings[settingUnisonDetune] = c.detune;
        voice.setVoiceParameters (settings);
        voice.setUnisonPosition (0.0f, c.count);
        EXPECT_FLOAT_EQ (VoiceAccess::unisonGain (voice).getTarget(), c.expectedGain) << c.count << ", " << c.detune;
    }
}

TEST_P (VoiceAtEveryRate, DetuneChangeRampsTheUnisonGain)
{
    voice().setUnisonPosition (1.0f, 4);
    auto settings = voicetest::defaultSettings();
    settings[settingUnisonDetune] = 0.0f;
    push (settings);
    EXPECT_FLOAT_EQ (VoiceAccess::unisonGain (voice()).getTarget(), 0.25f);
    // A settings push may reach a sounding voice, so gain and pan ramp here, while placement
    // through setUnisonPosition snaps the pan.
    EXPECT_TRUE (VoiceAccess::unisonGain (voice()).isSmoothing());
    EXPECT_EQ (VoiceAccess::unisonDetuneSemitones (voice()), 0.0f);

    settings[settingUnisonWidth] = 0.0f;
    push (settings);
    // Zero width brings even the outermost position back to the centre, so the two gains must be
    // identical.
    EXPECT_EQ (VoiceAccess::panLeft (voice()).getTarget(), VoiceAccess::panRight (voice()).getTarget());
    EXPECT_TRUE (VoiceAccess::panLeft (voice()).isSmoothing());
}

//==============================================================================
// Declick fades

TEST_P (VoiceAtEveryRate, LevelDeclickLastsTwoMillisecondsPlusFiveTimesTheRootOfTheLevel)
{
    struct Case
    {
        float level;
        double seconds;
    };
    // The length is 0.002 + 0.005 × √level seconds. Level 0.25 has the root 0.5 and gives 0.0045.
    // Level 4 counts as 1, so 7 ms is the longest fade.
    const Case cases[] = { { 1.0f, 0.007 }, { 0.0f, 0.002 }, { 0.25f, 0.0045 }, { 4.0f, 0.007 } };

    // Needed first, as an idle voice ignores declick requests.
    prepared->makeActive();
    ASSERT_TRUE (voice().isVoiceActive());
    for (const auto& c : cases)
    {
        VoiceAccess::ampEnvelope (voice()).level = c.level;
        // The last output sample is where the fade starts, so the old sound decays from the value
        // it really stopped at. Different left and right values would reveal swapped channels.
        VoiceAccess::lastOutput (voice()) = { 0.3f, -0.2f };
        voice().startLevelDeclickFade();

        const int expected = (int) std::ceil (c.seconds * rate());
        // One sample of slack, because the length is rounded up: 0.007 × 48000 is 336, and a
        // rounding error just above that would give 337.
        EXPECT_NEAR (VoiceAccess::fadeOutSteps (voice()), expected, 1) << c.level;
        EXPECT_NEAR (VoiceAccess::levelFadeSeconds (voice()), c.seconds, 1.0e-9);
        EXPECT_TRUE (VoiceAccess::levelFadeArmed (voice()));
        EXPECT_TRUE (VoiceAccess::fadingOut (voice()));
        EXPECT_EQ (VoiceAccess::fadeOutGain (voice()), 1.0f);
        EXPECT_EQ (VoiceAccess::fadeOutStart (voice())[0], 0.3f);
        EXPECT_EQ (VoiceAccess::fadeOutStart (voice())[1], -0.2f);
    }

    // The next note's fast attack fades in over at least the declick's length.
    auto settings = voicetest::defaultSettings();
    settings[settingAmpAttack] = 0.001f;
    push (settings);
    // The loop left the level at 4, so it is set again to get the full 7 ms.
    VoiceAccess::ampEnvelope (voice()).level = 1.0f;
    voice().startLevelDeclickFade();
    voice().startFadeIn();
    EXPECT_NEAR (VoiceAccess::fadeInSteps (voice()), std::ceil (0.007 * rate()), 1);
    EXPECT_EQ (VoiceAccess::fadeInGain (voice()), 0.0f);
    // The fade-in uses up the stored length. Left armed, it would stretch a later fade-in that had
    // no level declick before it.
    EXPECT_FALSE (VoiceAccess::levelFadeArmed (voice()));
    EXPECT_EQ (VoiceAccess::levelFadeSeconds (voice()), 0.0);
}

TEST_P (VoiceAtEveryRate, PlainDeclickLastsOneAndAHalfMilliseconds)
{
    prepared->makeActive();
    VoiceAccess::lastOutput (voice()) = { 0.5f, 0.5f };
    voice().startDeclickFade();
    const int n = (int) std::ceil (0.0015 * rate());
    // This length doesn't depend on the envelope level, so it can be compared exactly. At 44.1
    // kHz, 66.15 samples round up to 67.
    EXPECT_EQ (VoiceAccess::fadeOutSteps (voice()), n);
    EXPECT_FALSE (VoiceAccess::levelFadeArmed (voice()));
    EXPECT_EQ (VoiceAccess::fadeOutStart (voice())[0], 0.5f);
}

TEST_P (VoiceAtEveryRate, IdleVoiceIgnoresDeclickRequests)
{
    ASSERT_FALSE (voice().isVoiceActive());
    // A nonzero last output, so that a fade wrongly started on an idle voice would show in the
    // captured start value.
    VoiceAccess::lastOutput (voice()) = { 0.5f, 0.5f };
    voice().startLevelDeclickFade();
    voice().startDeclickFade();
    EXPECT_EQ (VoiceAccess::fadeOutSteps (voice()), 0);
    EXPECT_FALSE (VoiceAccess::fadingOut (voice()));
    EXPECT_EQ (VoiceAccess::fadeOutStart (voice())[0], 0.0f);
}

TEST_P (VoiceAtEveryRate, FadeInOnlyForAttacksBelowThreeMilliseconds)
{
    struct Case
    {
        float attack;
        bool fades;
    };
    // Pins the limit as exclusive: 2.9 ms still fades and 3 ms doesn't, since a slower attack
    // already rises gently by itself.
    const Case cases[] = { { 0.0f, true }, { 0.0029f, true }, { 0.003f, false }, { 0.1f, false } };

    for (const auto& c : cases)
    {
        auto settings = voicetest::defaultSettings();
        settings[settingAmpAttack] = c.attack;
        push (settings);
        voice().startFadeIn();
        if (c.fades)
        {
            const int n = (int) std::ceil (0.0015 * rate());
            EXPECT_EQ (VoiceAccess::fadeInSteps (voice()), n) << c.attack;
            EXPECT_EQ (VoiceAccess::fadeInGain (voice()), 0.0f);
            // Starting from 0, n steps of 1/n bring the gain to 1 just as the fade ends.
            EXPECT_FLOAT_EQ (VoiceAccess::fadeInStep (voice()), 1.0f / (float) n);
        }
        else
        {
            // The same voice ran the fading rows before, so this also shows that leftover steps
            // are cleared. The gain must be 1 here, or a note without a fade would start silent.
            EXPECT_EQ (VoiceAccess::fadeInSteps (voice()), 0) << c.attack;
            EXPECT_EQ (VoiceAccess::fadeInGain (voice()), 1.0f);
        }
    }
}

//==============================================================================
// State reset, random detune, stacking and the unison group

TEST_P (VoiceAtEveryRate, StateResetRequestIsRaisedUntilANoteTakesIt)
{
    ASSERT_TRUE (voice().getNeedsStateReset()); // after preparation
    BasicSynthVoice fresh (0, nullptr);
    EXPECT_TRUE (fresh.getNeedsStateReset()); // after construction
    // The request is already raised from preparation, so this also shows that asking twice does no
    // harm.
    voice().requestStateReset();
    EXPECT_TRUE (voice().getNeedsStateReset());
}

TEST (VoiceRandomDetune, OneDrawPerNoteFromTheVoicesOwnGenerator)
{
    BasicSynthVoice voice (0, nullptr);
    auto settings = voicetest::defaultSettings();
    settings[settingRandomDetune] = 25.0f;
    voice.setVoiceParameters (settings);

    // Gives the voice and the reference the same seed, so the two sequences can be compared draw
    // by draw.
    VoiceAccess::detuneRandom (voice).setSeed (1234);
    VoiceRandom reference (1234);

    float lowest = 0.0f, highest = 0.0f;
    for (int note = 0; note < 2000; ++note)
    {
        voice.drawRandomDetune();
        // Maps a draw from 0 up to 1 onto −25 to +25 cents: 0.75 gives (1.5 − 1) × 25 = +12.5.
        const float expected = (2.0f * reference.nextFloat() - 1.0f) * 25.0f;
        // Stops at the first mismatch. If a note took more or fewer than one draw, the sequences
        // would drift apart and the later notes would all fail as well.
        ASSERT_EQ (VoiceAccess::randomDetuneCents (voice), expected) << "note " << note;
        lowest = std::min (lowest, expected);
        highest = std::max (highest, expected);
    }
    EXPECT_GE (lowest, -25.0f);
    EXPECT_LT (highest, 25.0f);
    // Besides staying in bounds, the draws must use the range: 2000 of them have to pass 20 cents
    // on both sides. The fixed seed makes the outcome repeatable.
    EXPECT_LT (lowest, -20.0f);
    EXPECT_GT (highest, 20.0f);

    // Voices built together do not share a sequence.
    BasicSynthVoice a (0, nullptr), b (0, nullptr);
    // Both voices have index 0, so the seed of this generator can't come from the index alone.
    // Otherwise voices playing together would detune in step.
    EXPECT_NE (VoiceAccess::detuneRandom (a).next(), VoiceAccess::detuneRandom (b).next());
}

TEST (VoiceStacking, StackedMemberReportsItsLeadersEnvelope)
{
    BasicSynthVoice leader (0, nullptr), member (1, nullptr);
    // Links the member by hand and leaves its own envelopes untouched, so the values read below
    // can only have come from the leader.
    VoiceAccess::stackLeader (member) = &leader;
    VoiceAccess::ampEnvelope (leader).level = 0.6f;
    VoiceAccess::ampEnvelope (leader).stage = EnvelopeStage::Release;
    VoiceAccess::filterEnvelope (leader).level = 1.5f;

    EXPECT_EQ (member.getAmpEnvelopeLevel(), 0.6f);
    EXPECT_TRUE (member.isAmpEnvelopeReleasing());
    EXPECT_EQ (member.getFilterEnvelopeLevel(), 1.0f); // clamped
    EXPECT_EQ (leader.getAmpEnvelopeLevel(), 0.6f);
}

TEST (VoiceStacking, PreparationDetachesTheStack)
{
    juce::Synthesiser synth;
    // Plain new is right here: the Synthesiser takes ownership of added voices and sounds and
    // deletes them itself.
    auto* leader = new BasicSynthVoice (0, nullptr);
    auto* member = new BasicSynthVoice (1, nullptr);
    synth.addVoice (leader);
    synth.addVoice (member);
    synth.addSound (new BasicSynthSound());
    synth.setCurrentPlaybackSampleRate (48000.0);
    // Two notes occupy both voices, so the follower is sounding when it gets detached and its stop
    // can be observed.
    synth.noteOn (1, 60, 1.0f);
    synth.noteOn (1, 64, 1.0f);
    auto* playing = leader;
    auto* follower = member;
    ASSERT_TRUE (playing->isVoiceActive());

    // A stack is linked both ways, from leader to member and back. Detaching must clear both ends,
    // or one voice would keep pointing at a partner it no longer plays with.
    VoiceAccess::stackMembers (*playing)[0] = follower;
    VoiceAccess::stackLeader (*follower) = playing;
    ASSERT_TRUE (follower->isVoiceActive());

    playing->prepareVoice (48000.0, voicetest::kBlockSize, 2);
    EXPECT_EQ (VoiceAccess::stackMembers (*playing)[0], nullptr);
    EXPECT_EQ (VoiceAccess::stackLeader (*follower), nullptr);
    EXPECT_FALSE (follower->isVoiceActive()); // stopped at once

    leader->detachUnisonMembers(); // nothing to detach: nothing happens
}

TEST_P (VoiceAtEveryRate, UnisonGroupIsCreatedOnceAndReachedByTheLeader)
{
    // Replaces the fixture's voice with one that has a unison group. The group pointer is fetched
    // afterwards, since anything taken from the old voice would dangle.
    prepared = std::make_unique<PreparedVoice> (rate(), 3, true);
    auto* group = voice().getUnisonGroup();
    ASSERT_NE (group, nullptr);
    // A second request must keep the existing group, so that pointers to it stay valid.
    voice().createUnisonGroup();
    EXPECT_EQ (voice().getUnisonGroup(), group);
    EXPECT_EQ (group->getBaseVoiceIndex(), 3);

    // Members take the leader's index onwards; bus voices the leader's or members 3, 5, 7.
    const int expectedIndices[] = { 3, 4, 5, 6, 7, 8, 9, 10, 3, 6, 3, 8, 3, 10 };
    for (int i = 0; i < group->getNumGroupVoices(); ++i)
    {
        EXPECT_EQ (group->getGroupVoice (i)->getVoiceIndex(), expectedIndices[i]) << i;
        EXPECT_EQ (group->getGroupVoice (i)->getRole(), i < 8 ? VoiceRole::GroupMember : VoiceRole::GroupBus) << i;
        EXPECT_EQ (VoiceAccess::sampleRate (*group->getGroupVoice (i)), rate()) << i;
    }

    // Settings reach the group's first bus pair only while the voice leads a group note.
    auto* bus = group->getGroupVoice (8);
    auto settings = voicetest::defaultSettings();
    push (settings);
    EXPECT_FALSE (bus->isSettingsCacheValid());

    // Sets the size directly in place of a running group note. From here on, pushes and single
    // setters must reach the bus voice in slot 8 too.
    VoiceAccess::groupSize (voice()) = 4;
    // Two changed values make this a real change and not an identical push. The bus must take the
    // resonance but not the mono mode.
    settings[settingResonance] = 0.3f;
    settings[settingMonoMode] = 1.0f;
    push (settings);
    ASSERT_TRUE (bus->isSettingsCacheValid());
    EXPECT_EQ (bus->getSettingsCache()[settingResonance], 0.3f);
    EXPECT_EQ (bus->getSettingsCache()[settingMonoMode], 0.0f); // the group never goes mono

    voice().setFilterCutoff (900.0f);
    EXPECT_EQ (bus->getSettingsCache()[settingCutoff], 900.0f);

    // These setters bypass the settings array, so their forwarding to the group is checked
    // separately from the push.
    voice().setWavetablePositions (0.5f, std::numeric_limits<float>::infinity());
    voice().setFormantLock (true);
    voice().setHardSyncRingMod (true, 0.25f);
    EXPECT_TRUE (VoiceAccess::crossModUnit (*bus).isEnabled());
    EXPECT_EQ (VoiceAccess::crossModUnit (*bus).getLevel(), 0.25f);
    EXPECT_EQ (VoiceAccess::formantLock (*bus).getTarget(), 1.0f);
    EXPECT_EQ (VoiceAccess::wavetablePosition1 (*bus).getTarget(), 0.5f);
    // Slot 10 starts the second bus pair, which must stay untouched while the first one is in use.
    EXPECT_EQ (group->getGroupVoice (10)->isSettingsCacheValid(), false); // not in use

    voice().requestStateReset();
    voice().prepareVoice (rate(), voicetest::kBlockSize, 2);
    // The bus loses its cache along with the leader's, so the next push fills both again and
    // neither is left on values from before the preparation.
    EXPECT_FALSE (bus->isSettingsCacheValid()); // prepared again with its leader

    // A negative index gives a group based at 0.
    BasicSynthVoice negative (-1, nullptr);
    negative.createUnisonGroup();
    EXPECT_EQ (negative.getUnisonGroup()->getBaseVoiceIndex(), 0);
}
