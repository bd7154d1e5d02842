/*
 * Starts, restarts, slides and stops voices by direct calls and then reads their inner state
 * through VoiceAccess, mostly without rendering audio. The NoteLifecycle fixture gives each test a
 * fresh voice at each sample rate of the harness; a test edits the settings array and must call
 * push() before the voice sees the change. Since no render runs, runEnvelopes and runGlide move
 * the state on by hand and parameter ramps otherwise stand still, so many values can be compared
 * exactly. Serials, random detune, stacks and groups use voices of their own at 48 kHz.
 */
#include "VoiceTestHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace kavro;
using voicetest::PreparedVoice;

namespace
{
constexpr double kHalfPi = 1.5707963267948966;

class NoteLifecycle : public voicetest::VoiceAtRate
{
protected:
    // Also called by hand inside a test to get a new voice and default settings for each case.
    void SetUp() override
    {
        prepared = std::make_unique<PreparedVoice> (rate(), 5);
        settings = voicetest::defaultSettings();
        push();
    }

    BasicSynthVoice& voice() { return *prepared->voice; }
    void push() { voice().setVoiceParameters (settings); }
    // Calls the voice directly, not through a synthesiser. The default wheel of 8192 is the centre
    // of the 14-bit range 0 to 16383, so no bend applies.
    void start (int note, float velocity = 1.0f, int wheel = 8192) { voice().startNote (note, velocity, nullptr, wheel); }

    // Frequency the oscillator plays, from its phase increment.
    double playedHz (const OscillatorState& osc) const { return osc.baseIncrement * rate() / kTwoPi; }
    // Increments are radians per sample: 440 Hz at 48 kHz is about 0.0576. The base increment read
    // here includes the pitch bend but not the drift, which is multiplied in afterwards.
    double osc1Hz() { return playedHz (VoiceAccess::osc1 (voice())); }

    // Runs the note's envelopes on, as rendering would.
    void runEnvelopes (int samples)
    {
        // Moves both envelopes in step, one level per sample. The accent envelope is not touched;
        // tests that need it advance it themselves.
        for (int i = 0; i < samples; ++i)
        {
            VoiceAccess::ampEnvelope (voice()).nextLevel();
            VoiceAccess::filterEnvelope (voice()).nextLevel();
        }
    }

    // One call of advanceGlide is one sample of glide, so the number of calls compares directly
    // with stepsLeft.
    void runGlide (int samples)
    {
        for (int i = 0; i < samples; ++i)
            voice().advanceGlide();
    }

    // Rounds to the nearest step because float seconds are inexact: 0.06f × 48000 comes to
    // 2879.9999, which truncation would turn into 2879 instead of 2880.
    int stepsFor (float seconds) const { return (int) std::lround ((double) seconds * rate()); }

    std::unique_ptr<PreparedVoice> prepared;
    VoiceSettingsArray settings;
};

INSTANTIATE_TEST_SUITE_P (Rates, NoteLifecycle, ::testing::ValuesIn (voicetest::kSampleRates));

double semitonesToRatio (double semitones) { return std::exp2 (semitones / 12.0); }
} // namespace

//==============================================================================
// Pitch

TEST_P (NoteLifecycle, NoteSixtyNineIsConcertPitchExactly)
{
    start (69);
    // Exact equality holds because note 69 is the reference: its distance is zero and 2^0 is
    // exactly 1.
    EXPECT_EQ (VoiceAccess::glide (voice()).currentHz, 440.0);
    // Written in the order multiply, then divide; another order could differ in the last bit and
    // break the exact comparison.
    EXPECT_EQ (VoiceAccess::osc1 (voice()).baseIncrement, 440.0 * kTwoPi / rate());
    EXPECT_EQ (VoiceAccess::osc2 (voice()).increment, 440.0 * kTwoPi / rate());
}

// The expected figures follow 440 × 2^((scale × (note − 69) + cents / 100) / 12 + octaves). Note
// 70 at scale 2, for instance, lies two semitones above 440 Hz, and a transpose of 2 gives 440 × 4
// = 1760 Hz.
TEST_P (NoteLifecycle, NoteFrequencyFollowsKeyScaleTransposeAndFineTune)
{
    struct Case
    {
        int note;
        float keyPitchScale, transposeOctaves, fineTuneCents;
        double expectedHz;
    };
    const Case cases[] = {
        { 81, 1.0f, 0.0f, 0.0f, 880.0 },
        { 57, 1.0f, 0.0f, 0.0f, 220.0 },
        { 60, 1.0f, 0.0f, 0.0f, 440.0 * semitonesToRatio (-9.0) },
        { 20, 0.0f, 0.0f, 0.0f, 440.0 }, // no key scale: every key plays 440 Hz
        { 100, 0.0f, 0.0f, 0.0f, 440.0 },
        { 70, 2.0f, 0.0f, 0.0f, 440.0 * semitonesToRatio (2.0) }, // two semitones per key
        { 69, 1.0f, -1.0f, 0.0f, 220.0 },
        { 69, 1.0f, 2.0f, 0.0f, 1760.0 },
        { 69, 1.0f, 0.0f, 100.0f, 440.0 * semitonesToRatio (1.0) },
        { 69, 1.0f, 0.0f, -50.0f, 440.0 * semitonesToRatio (-0.5) },
    };

    for (const auto& c : cases)
    {
        settings[settingKeyPitchScale] = c.keyPitchScale;
        settings[settingTranspose] = c.transposeOctaves;
        settings[settingFineTune] = c.fineTuneCents;
        push();
        start (c.note);
        // The tolerance is relative, about rounding level, so it is equally strict for 220 Hz and
        // 1760 Hz.
        EXPECT_NEAR (osc1Hz(), c.expectedHz, c.expectedHz * 1.0e-12) << "note " << c.note;
        EXPECT_NEAR (playedHz (VoiceAccess::osc2 (voice())), c.expectedHz, c.expectedHz * 1.0e-12);
    }
}

TEST_P (NoteLifecycle, OscillatorOctaveAndSemitonesSetTheRatio)
{
    // Each oscillator gets a different offset, so a mix-up of the two would show: OSC1 falls to
    // 220 Hz while OSC2 rises a fifth to about 659 Hz.
    settings[settingOsc1Octave] = -1.0f;
    settings[settingOsc2Semitones] = 7.0f;
    push();
    start (69);
    EXPECT_NEAR (osc1Hz(), 220.0, 1.0e-9);
    EXPECT_NEAR (playedHz (VoiceAccess::osc2 (voice())), 440.0 * semitonesToRatio (7.0), 1.0e-9);
}

TEST_P (NoteLifecycle, PitchWheelExtremesGiveTheRangesExactly)
{
    struct Case
    {
        int wheel;
        float rangeDown, rangeUp;
        double semitones;
    };
    // The wheel has 8192 steps below its centre but only 8191 above. Both ends must still reach
    // their full range exactly, so the two sides cannot share one divisor.
    const Case cases[] = {
        { 16383, 2.0f, 2.0f, 2.0 },  { 0, 12.0f, 2.0f, -12.0 }, { 8192, 12.0f, 12.0f, 0.0 },
        { 16383, 5.0f, 12.0f, 12.0 }, { 0, 1.0f, 12.0f, -1.0 },
    };

    for (const auto& c : cases)
    {
        settings[settingBendRangeDown] = c.rangeDown;
        settings[settingBendRangeUp] = c.rangeUp;
        push();

        // At note start, from the wheel the synthesiser passes ...
        start (69, 1.0f, c.wheel);
        EXPECT_EQ (VoiceAccess::bendSemitones (voice()), c.semitones) << c.wheel;
        // The bend enters as a factor on the oscillator's ratio: 12 semitones down gives 0.5, 2 up
        // gives about 1.122.
        EXPECT_EQ (VoiceAccess::osc1 (voice()).pitchRatio, std::exp2 (c.semitones / 12.0));

        // ... and while the note sounds.
        voice().pitchWheelMoved (8192);
        // Returning to the centre must remove the bend without residue, hence the exact
        // comparisons here and on the next line.
        EXPECT_EQ (VoiceAccess::bendSemitones (voice()), 0.0);
        EXPECT_EQ (VoiceAccess::osc1 (voice()).baseIncrement, 440.0 * kTwoPi / rate());
        voice().pitchWheelMoved (c.wheel);
        EXPECT_EQ (VoiceAccess::bendSemitones (voice()), c.semitones);
        EXPECT_EQ (VoiceAccess::pitchWheel (voice()), c.wheel);
        EXPECT_NEAR (osc1Hz(), 440.0 * semitonesToRatio (c.semitones), 1.0e-9);
    }
}

TEST_P (NoteLifecycle, IncrementIsCappedAtFortyFivePercentOfTheRate)
{
    struct Case
    {
        int note;
        float octave;
        bool capped;
    };
    // 440 × 2^(58/12) × 4 ≈ 50 kHz and × 8 ≈ 100 kHz lie above every cap; note 81 two
    // octaves up (3520 Hz) lies below.
    const Case cases[] = { { 127, 2.0f, true }, { 127, 3.0f, true }, { 81, 2.0f, false } };

    // At 48 kHz this is 21600 Hz, a little below half the rate.
    const double cap = 0.45 * rate();
    for (const auto& c : cases)
    {
        settings[settingOsc1Octave] = c.octave;
        push();
        start (c.note);
        const double unclamped = noteFrequencyHz (c.note, 0.0f, 0.0f, 0.0f, 1.0f) * std::exp2 ((double) c.octave);
        const auto& osc = VoiceAccess::osc1 (voice());
        if (c.capped)
        {
            // Guards the case itself: note 127 two octaves up is about 50175 Hz, so a sample rate
            // above roughly 111 kHz added to the list would fail here instead of testing nothing.
            ASSERT_GT (unclamped, cap);
            EXPECT_EQ (osc.baseIncrement, cap * kTwoPi / rate()) << c.note;
        }
        else
        {
            EXPECT_NEAR (playedHz (osc), unclamped, 1.0e-9) << c.note;
        }
    }

    // Calls the helper directly: 30000 Hz at 48 kHz is held at 0.45 × 48000 = 21600 Hz.
    EXPECT_NEAR (oscillatorBaseIncrement (1.0, 30000.0, 48000.0) * 48000.0 / kTwoPi, 21600.0, 1.0e-9);
    // A negative ratio gives a standstill, not an oscillator running backwards.
    EXPECT_EQ (oscillatorBaseIncrement (-1.0, 440.0, 48000.0), 0.0);
}

//==============================================================================
// Glide

TEST_P (NoteLifecycle, MonoGlideTakesItsTimeInSamplesAndLandsOnTheTarget)
{
    struct Case
    {
        float seconds;
        float curve;
    };
    const Case cases[] = { { 0.5f, 0.0f }, { 0.5f, 0.7f }, { 0.5f, -0.7f }, { 0.25f, 1.0f }, { 0.01f, 0.0f } };

    for (const auto& c : cases)
    {
        settings[settingMonoMode] = 1.0f;
        settings[settingGlideTime] = c.seconds;
        settings[settingGlideCurve] = c.curve;
        push();
        // A fresh start jumps to its pitch, so each case begins at note 60 wherever the previous
        // glide ended.
        start (60);
        // Read before the restart, since the glide must set out from the pitch that is sounding.
        const double fromHz = VoiceAccess::glide (voice()).currentHz;
        voice().restartVoiceNote (72, 1.0f);

        const auto& glide = VoiceAccess::glide (voice());
        const int n = stepsFor (c.seconds);
        const double toHz = voice().noteFrequency (72);
        // Stops the test if the length is wrong, because the step counts below are all derived
        // from n.
        ASSERT_EQ (glide.totalSteps, n) << c.seconds << " s, curve " << c.curve;
        EXPECT_EQ (glide.stepsLeft, n);
        // The restart only arms the glide; the pitch has not moved until the first step.
        EXPECT_EQ (glide.currentHz, fromHz);
        EXPECT_EQ (glide.targetHz, toHz);

        // Half way, the curve decides how far the pitch has come (in octaves).
        runGlide (n / 2);
        // The logarithms make this a share of the interval in octaves, from 0 at note 60 to 1 at
        // note 72.
        const double progress = std::log (glide.currentHz / fromHz) / std::log (toHz / fromHz);
        if (c.curve == 0.0f)
            EXPECT_NEAR (progress, (double) (n / 2) / n, 1.0e-9);
        else if (c.curve > 0.0f)
            EXPECT_LT (progress, 0.45); // starts slowly
        else
            EXPECT_GT (progress, 0.55); // starts fast
        EXPECT_NEAR (osc1Hz(), glide.currentHz, glide.currentHz * 1.0e-12); // the increments follow

        // Leaves exactly one step: with n = 441, 220 steps are done, 220 follow here and one
        // remains.
        runGlide (n - n / 2 - 1);
        EXPECT_EQ (glide.stepsLeft, 1);
        // One step short, the pitch must not have arrived; the landing belongs to the last step.
        EXPECT_NE (glide.currentHz, toHz);
        runGlide (1);
        EXPECT_EQ (glide.stepsLeft, 0);
        // Exact, so the last step has to end on the target itself and not on a sum or product with
        // rounding in it.
        EXPECT_EQ (glide.currentHz, toHz);
        EXPECT_NEAR (osc1Hz(), toHz, toHz * 1.0e-12);

        // A finished glide stays put.
        const double increment = VoiceAccess::osc1 (voice()).increment;
        // Further steps with none left must change nothing, or a finished glide would run past its
        // target.
        runGlide (10);
        EXPECT_EQ (VoiceAccess::osc1 (voice()).increment, increment);
    }
}

TEST_P (NoteLifecycle, RestartJumpsWithoutGlideTimeOrOutsideMono)
{
    struct Case
    {
        bool mono;
        float glideSeconds;
        bool legato;
    };
    // Two separate reasons for a jump: mono mode with a zero glide time, and a glide time without
    // mono mode. Each is tried with and without legato, which must make no difference.
    const Case cases[] = { { true, 0.0f, false }, { true, 0.0f, true }, { false, 0.5f, false }, { false, 0.5f, true } };

    for (const auto& c : cases)
    {
        settings[settingMonoMode] = c.mono ? 1.0f : 0.0f;
        settings[settingGlideTime] = c.glideSeconds;
        settings[settingTriggerLegato] = c.legato ? 1.0f : 0.0f;
        push();
        start (60);
        voice().restartVoiceNote (72, 1.0f);
        EXPECT_EQ (VoiceAccess::glide (voice()).stepsLeft, 0) << c.mono << " " << c.glideSeconds;
        EXPECT_EQ (VoiceAccess::glide (voice()).currentHz, voice().noteFrequency (72));
        EXPECT_NEAR (osc1Hz(), voice().noteFrequency (72), 1.0e-9);

        // Goes back to note 60 by the other restart, so this too has an interval it could wrongly
        // glide over.
        voice().restartVoiceNoteFromLevel (60, 1.0f);
        EXPECT_EQ (VoiceAccess::glide (voice()).stepsLeft, 0);
    }
}

TEST_P (NoteLifecycle, FreshNoteStopsARunningGlide)
{
    settings[settingMonoMode] = 1.0f;
    settings[settingGlideTime] = 1.0f;
    push();
    start (60);
    voice().restartVoiceNote (72, 1.0f);
    // Far less than the one-second glide, so it is still under way when the fresh note arrives.
    runGlide (100);
    start (64);
    EXPECT_EQ (VoiceAccess::glide (voice()).stepsLeft, 0);
    // Note 64 lies five semitones below 69, about 329.6 Hz; anything left of the glide towards
    // note 72 would show here.
    EXPECT_NEAR (osc1Hz(), 440.0 * semitonesToRatio (-5.0), 1.0e-9);
}

//==============================================================================
// The three ways in

TEST_P (NoteLifecycle, RestartFormsDifferInWhatTheyKeep)
{
    enum class Form
    {
        start,
        restart,
        restartFromLevel
    };
    struct Case
    {
        Form form;
        bool velocityJumps, envelopesFromZero, fadesIn, clearsFilterStates, glides;
        bool levelLands; // a level turned just before: the note starts at it, or it glides on
    };
    // A plain restart resets as much as a fresh start but glides from the old pitch. A restart
    // from level carries on: velocity and level ramp, the envelope rises from where it stood, and
    // the filter memory stays. It needs no fade-in, as nothing jumps to zero.
    const Case cases[] = {
        { Form::start, true, true, true, true, false, true },
        { Form::restart, true, true, true, true, true, true },
        { Form::restartFromLevel, false, false, false, false, true, false },
    };

    for (const auto& c : cases)
    {
        // A new voice for each form, so that no ramp, glide or filter memory carries over from the
        // case before.
        SetUp();
        settings[settingMonoMode] = 1.0f;
        settings[settingGlideTime] = 0.5f;
        settings[settingAmpAttack] = 0.001f; // fast enough to need a fade-in
        settings[settingAmpSustain] = 0.5f;
        push();
        start (60, 0.9f);
        // Fifty milliseconds outlast the 1 ms attack, so the envelope stands in its decay at a
        // level above zero and the two kinds of restart can be told apart.
        runEnvelopes ((int) (0.05 * rate()));

        auto& amp = VoiceAccess::ampEnvelope (voice());
        ASSERT_EQ (amp.stage, EnvelopeStage::Decay);
        // A copy, because amp refers to the live envelope, which the restart changes.
        const float levelBefore = amp.level;
        const double phaseBefore = VoiceAccess::osc1 (voice()).phase;
        // Marks the filter memories with values that are not zero, so clearing them can be seen.
        // No audio runs in this test, so they would otherwise hold nothing to clear.
        VoiceAccess::svfStageA (voice()).s1[0] = 0.25f;
        VoiceAccess::svfStageB (voice()).s2[0] = -0.5f;
        VoiceAccess::noiseFilterState (voice()).values[3] = 0.125f;
        settings[settingOsc1Level] = 0.3f;
        // Pushed right before the note, so the level ramp has not taken a step when the note
        // arrives.
        push();

        switch (c.form)
        {
            case Form::start: start (67, 0.4f); break;
            case Form::restart: voice().restartVoiceNote (67, 0.4f); break;
            case Form::restartFromLevel: voice().restartVoiceNoteFromLevel (67, 0.4f); break;
        }

        SCOPED_TRACE ((int) c.form);
        EXPECT_EQ (VoiceAccess::currentNote (voice()), 67);

        const auto& ramp = VoiceAccess::velocityRamp (voice());
        if (c.velocityJumps)
        {
            EXPECT_EQ (VoiceAccess::velocity (voice()), 0.4f);
            EXPECT_EQ (ramp.stepsLeft, 0);
        }
        else
        {
            // The velocity takes 5 ms, rounded up to whole steps: 220.5 becomes 221 at 44.1 kHz.
            const int n = (int) std::ceil (0.005 * rate());
            // Still the old velocity, since the ramp is armed but no step has run.
            EXPECT_EQ (VoiceAccess::velocity (voice()), 0.9f);
            EXPECT_EQ (ramp.stepsLeft, n);
            EXPECT_EQ (ramp.target, 0.4f);
            EXPECT_EQ (ramp.step, (0.4f - 0.9f) / (float) n);
        }

        EXPECT_EQ (amp.stage, EnvelopeStage::Attack);
        EXPECT_EQ (VoiceAccess::filterEnvelope (voice()).stage, EnvelopeStage::Attack);
        EXPECT_EQ (amp.level, c.envelopesFromZero ? 0.0f : levelBefore);

        if (c.fadesIn)
        {
            EXPECT_EQ (VoiceAccess::fadeInGain (voice()), 0.0f);
            // The fade-in takes 1.5 ms, rounded up: 66.15 becomes 67 steps at 44.1 kHz.
            EXPECT_EQ (VoiceAccess::fadeInSteps (voice()), (int) std::ceil (0.0015 * rate()));
        }
        else
        {
            // A gain of 1 with no steps left is the resting state, in which no fade is under way.
            EXPECT_EQ (VoiceAccess::fadeInGain (voice()), 1.0f);
            EXPECT_EQ (VoiceAccess::fadeInSteps (voice()), 0);
        }

        const bool cleared = VoiceAccess::svfStageA (voice()).s1[0] == 0.0f
                          && VoiceAccess::svfStageB (voice()).s2[0] == 0.0f
                          && VoiceAccess::noiseFilterState (voice()).values[3] == 0.0f;
        EXPECT_EQ (cleared, c.clearsFilterStates);

        // Oscillators run free through every note start.
        EXPECT_EQ (VoiceAccess::osc1 (voice()).phase, phaseBefore);

        EXPECT_EQ (VoiceAccess::glide (voice()).totalSteps, c.glides ? stepsFor (0.5f) : 0);

        const auto& level = VoiceAccess::osc1LevelSmoothed (voice());
        // Landing means the ramp is finished and stands at 0.3; otherwise it still runs and has
        // not reached it.
        EXPECT_EQ (level.isSmoothing(), ! c.levelLands);
        EXPECT_EQ (level.getCurrent() == 0.3f, c.levelLands);
    }
}

TEST_P (NoteLifecycle, MonoLegatoRestartOfASoundingVoiceOnlyGlides)
{
    settings[settingMonoMode] = 1.0f;
    settings[settingTriggerLegato] = 1.0f;
    settings[settingGlideTime] = 0.2f;
    settings[settingAmpSustain] = 0.6f;
    push();
    start (60, 0.9f);
    // Long enough for attack and decay to finish, as the assertion on the sustain stage below
    // confirms.
    runEnvelopes ((int) (0.3 * rate()));

    // Both envelopes are copied by value, to be compared with the live ones after each restart.
    const auto amp = VoiceAccess::ampEnvelope (voice());
    const auto filter = VoiceAccess::filterEnvelope (voice());
    ASSERT_EQ (amp.stage, EnvelopeStage::Sustain);
    VoiceAccess::svfStageA (voice()).s1[0] = 0.25f;
    const int fadeSteps = VoiceAccess::fadeInSteps (voice());
    settings[settingOsc1Level] = 0.3f; // and a level turned just before
    push();

    for (const bool fromLevel : { false, true })
    {
        // Different notes for the two rounds, so each restart has a new target and its own glide
        // to show.
        const int note = fromLevel ? 67 : 64;
        if (fromLevel)
            voice().restartVoiceNoteFromLevel (note, 0.3f);
        else
            voice().restartVoiceNote (note, 0.3f);

        // The 0.3 passed to the restart is ignored: a legato continuation keeps the velocity of
        // the note it continues.
        EXPECT_EQ (VoiceAccess::velocity (voice()), 0.9f);
        EXPECT_EQ (VoiceAccess::velocityRamp (voice()).stepsLeft, 0);
        EXPECT_EQ (VoiceAccess::ampEnvelope (voice()).stage, amp.stage);
        EXPECT_EQ (VoiceAccess::ampEnvelope (voice()).level, amp.level);
        EXPECT_EQ (VoiceAccess::filterEnvelope (voice()).stage, filter.stage);
        EXPECT_EQ (VoiceAccess::filterEnvelope (voice()).level, filter.level);
        EXPECT_EQ (VoiceAccess::svfStageA (voice()).s1[0], 0.25f);
        EXPECT_EQ (VoiceAccess::fadeInSteps (voice()), fadeSteps);
        // The pending level ramp goes on running; only a restart that begins the note anew makes
        // it land.
        EXPECT_TRUE (VoiceAccess::osc1LevelSmoothed (voice()).isSmoothing());
        EXPECT_EQ (VoiceAccess::currentNote (voice()), note);
        EXPECT_EQ (VoiceAccess::glide (voice()).totalSteps, stepsFor (0.2f));
        EXPECT_EQ (VoiceAccess::glide (voice()).targetHz, voice().noteFrequency (note));
    }

    // Once the note has died away, a legato restart starts afresh.
    VoiceAccess::ampEnvelope (voice()).resetToIdle();
    // Mono and legato are still on, so the idle amplitude envelope alone makes this a full start
    // with the new velocity and cleared filters.
    voice().restartVoiceNote (72, 0.3f);
    EXPECT_EQ (VoiceAccess::velocity (voice()), 0.3f);
    EXPECT_EQ (VoiceAccess::ampEnvelope (voice()).stage, EnvelopeStage::Attack);
    EXPECT_EQ (VoiceAccess::svfStageA (voice()).s1[0], 0.0f);
}

TEST_P (NoteLifecycle, ArpeggiatorSlideGlidesAndLeavesTheNoteAlone)
{
    struct Case
    {
        // The middle case, 0.00005 s, is not zero but would last only about two samples at 48 kHz;
        // it counts as no glide time as well.
        float glideSeconds;
        float expectedSeconds;
    };
    // Without a glide time the slide still glides, over 60 ms.
    const Case cases[] = { { 0.0f, 0.06f }, { 0.00005f, 0.06f }, { 0.3f, 0.3f } };

    for (const auto& c : cases)
    {
        settings[settingGlideTime] = c.glideSeconds;
        push();
        start (60, 0.7f);
        runEnvelopes (200);
        // Stage and level are copied to show that the slide passes through the running note
        // without retriggering it.
        const auto amp = VoiceAccess::ampEnvelope (voice());
        const double phase = VoiceAccess::osc1 (voice()).phase;
        const float detune = VoiceAccess::randomDetuneCents (voice());
        const auto serial = voice().getNoteOnSerial();

        voice().changeNoteLegato (67, 0.0f);

        const auto& glide = VoiceAccess::glide (voice());
        const int n = stepsFor (c.expectedSeconds);
        EXPECT_EQ (glide.totalSteps, n) << c.glideSeconds;
        EXPECT_EQ (glide.targetHz, voice().noteFrequency (67));
        EXPECT_EQ (VoiceAccess::currentNote (voice()), 67);
        // A slide to another note counts as a new note for the order of voices, although nothing
        // restarts.
        EXPECT_GT (voice().getNoteOnSerial(), serial);
        // The velocity of 0 passed to the slide sets no accent and does not replace the note's own
        // 0.7.
        EXPECT_EQ (VoiceAccess::velocity (voice()), 0.7f);
        EXPECT_EQ (VoiceAccess::ampEnvelope (voice()).stage, amp.stage);
        EXPECT_EQ (VoiceAccess::ampEnvelope (voice()).level, amp.level);
        EXPECT_EQ (VoiceAccess::osc1 (voice()).phase, phase);
        EXPECT_EQ (VoiceAccess::randomDetuneCents (voice()), detune);
        EXPECT_EQ (VoiceAccess::accentEnvelope (voice()).stage, EnvelopeStage::Idle); // no accent at velocity 0

        // Running exactly the expected number of steps must bring the pitch to the target.
        runGlide (n);
        EXPECT_NEAR (osc1Hz(), voice().noteFrequency (67), 1.0e-9);
    }
}

TEST_P (NoteLifecycle, SlideToTheSameNoteOnlyAccents)
{
    start (60);
    const auto serial = voice().getNoteOnSerial();
    // A reference to the live envelope, so the checks below follow it through all three slides.
    auto& accent = VoiceAccess::accentEnvelope (voice());

    voice().changeNoteLegato (60, 0.0f); // nothing at all
    EXPECT_EQ (accent.stage, EnvelopeStage::Idle);
    EXPECT_EQ (voice().getNoteOnSerial(), serial);

    voice().changeNoteLegato (60, 0.8f);
    EXPECT_EQ (accent.stage, EnvelopeStage::Attack);
    EXPECT_EQ (VoiceAccess::accentVelocity (voice()).getCurrent(), 0.8f); // snapped: the accent was idle
    EXPECT_EQ (VoiceAccess::glide (voice()).stepsLeft, 0);
    // The accent fires, but with the note unchanged there is no glide and no new serial.
    EXPECT_EQ (voice().getNoteOnSerial(), serial);

    // While the accent runs, a new accent level ramps in.
    for (int i = 0; i < 10; ++i)
        accent.nextLevel();
    voice().changeNoteLegato (64, 0.3f);
    EXPECT_EQ (accent.stage, EnvelopeStage::Attack);
    // The ten steps above had moved the counter, so zero shows that the attack began again and did
    // not just carry on.
    EXPECT_EQ (accent.counter, 0);
    // The accent is already sounding at 0.8, so a jump to 0.3 would be audible; the idle case
    // above could snap.
    EXPECT_TRUE (VoiceAccess::accentVelocity (voice()).isSmoothing());
    EXPECT_EQ (VoiceAccess::accentVelocity (voice()).getTarget(), 0.3f);
    EXPECT_EQ (VoiceAccess::currentNote (voice()), 64);
}

TEST_P (NoteLifecycle, PendingAccentAndHoldAreTakenByTheNextNoteStart)
{
    struct Case
    {
        bool hold;
        float sustain;
        float accent;
        float appliedSustain;
    };
    const Case cases[] = {
        { true, 0.0f, 0.0f, 0.15f }, // a tied note with no sustain holds at 0.15
        { true, 0.5f, 0.6f, 0.5f },
        { false, 0.0f, 0.6f, 0.0f },
    };

    for (const auto& c : cases)
    {
        settings[settingAmpSustain] = c.sustain;
        push();
        // Hold and accent are left in the voice before the note. The start must take them and
        // clear them, or the following note would inherit both.
        VoiceAccess::pendingHold (voice()) = c.hold;
        VoiceAccess::pendingAccent (voice()) = c.accent;
        start (60);

        EXPECT_FALSE (VoiceAccess::pendingHold (voice()));
        EXPECT_EQ (VoiceAccess::pendingAccent (voice()), 0.0f);
        // The hold lifts a sustain of 0 to 0.15 but leaves 0.5 alone: it is a minimum, not a
        // replacement. Without a hold, 0 stays 0.
        EXPECT_EQ (VoiceAccess::ampApplied (voice()).sustain, c.appliedSustain) << c.hold << " " << c.sustain;
        EXPECT_EQ (VoiceAccess::ampEnvelope (voice()).sustainLevel, c.appliedSustain);

        const auto& accent = VoiceAccess::accentEnvelope (voice());
        EXPECT_EQ (accent.stage, c.accent > 0.0f ? EnvelopeStage::Attack : EnvelopeStage::Idle);
        if (c.accent > 0.0f)
        {
            EXPECT_EQ (VoiceAccess::accentVelocity (voice()).getCurrent(), c.accent);
        }

        // The held sustain lasts for this note only.
        voice().stopNote (0.0f, false);
        // The voice is silenced first because a sounding envelope keeps its settings; once idle,
        // it takes the plain sustain again.
        voice().refreshEnvelopeSettings();
        EXPECT_EQ (VoiceAccess::ampEnvelope (voice()).sustainLevel, c.sustain);
    }
}

TEST_P (NoteLifecycle, NoteStartRepairsNonFinitePhases)
{
    // A phase that is not finite would stay so through every later increment, so the note start is
    // the place to recover.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    VoiceAccess::osc1 (voice()).phase = nan;
    VoiceAccess::osc2 (voice()).phase = std::numeric_limits<double>::infinity();
    VoiceAccess::osc1SecondaryPhase (voice()) = nan;
    VoiceAccess::subPhase (voice()) = -std::numeric_limits<double>::infinity();
    start (60);
    EXPECT_EQ (VoiceAccess::osc1 (voice()).phase, 0.0);
    // OSC2 is put back to a quarter cycle, unlike the other phases, which go to zero.
    EXPECT_EQ (VoiceAccess::osc2 (voice()).phase, kHalfPi);
    EXPECT_EQ (VoiceAccess::osc1SecondaryPhase (voice()), 0.0);
    EXPECT_EQ (VoiceAccess::subPhase (voice()), 0.0);
    EXPECT_EQ (VoiceAccess::crossModUnit (voice()).getSlavePhase(), kHalfPi); // re-armed from OSC2
}

TEST_P (NoteLifecycle, StateResetIsTakenByTheNextFreshNoteOnly)
{
    settings[settingCutoff] = 500.0f;
    settings[settingResonance] = 0.7f;
    push();
    // A reference to the live ramp, which the checks after each kind of start read again.
    auto& cutoffRamp = VoiceAccess::cutoffSmoothed (voice());
    ASSERT_TRUE (cutoffRamp.isSmoothing());
    ASSERT_TRUE (voice().getNeedsStateReset());

    // Restarts keep the request for the next fresh note.
    voice().restartVoiceNote (60, 1.0f);
    voice().restartVoiceNoteFromLevel (62, 1.0f);
    EXPECT_TRUE (voice().getNeedsStateReset());
    EXPECT_TRUE (cutoffRamp.isSmoothing());

    // The first fresh note takes the request: it clears the flag and puts the ramps on their
    // targets, so the note does not open with a sweep.
    start (64);
    EXPECT_FALSE (voice().getNeedsStateReset());
    EXPECT_FALSE (cutoffRamp.isSmoothing());
    EXPECT_EQ (cutoffRamp.getCurrent(), 500.0f);
    EXPECT_EQ (VoiceAccess::resonanceSmoothed (voice()).getCurrent(), 0.7f);

    // Without a request a fresh note leaves running ramps running.
    settings[settingCutoff] = 900.0f;
    push();
    // With the request used up, the change to 900 Hz glides on through this start.
    start (65);
    EXPECT_TRUE (cutoffRamp.isSmoothing());

    voice().requestStateReset();
    start (66);
    EXPECT_FALSE (cutoffRamp.isSmoothing());
    EXPECT_EQ (cutoffRamp.getCurrent(), 900.0f);
}

//==============================================================================
// Stopping

TEST_P (NoteLifecycle, TailOffReleasesWithTheNewestReleaseTimeOnce)
{
    // The test checks isVoiceActive. JUCE marks a voice as playing when a synthesiser starts it,
    // not when startNote is called directly, so start() would not do here.
    prepared->makeActive();
    ASSERT_TRUE (voice().isVoiceActive());
    runEnvelopes (100);

    settings[settingAmpRelease] = 0.5f;
    settings[settingFilterRelease] = 0.25f;
    push();
    ASSERT_EQ (VoiceAccess::ampEnvelope (voice()).releaseTime, 0.1f); // a sounding envelope keeps its times

    voice().stopNote (0.0f, true);
    auto& amp = VoiceAccess::ampEnvelope (voice());
    EXPECT_EQ (amp.stage, EnvelopeStage::Release);
    // The release times pushed while the note was sounding had been held back; the stop is the
    // moment they are taken.
    EXPECT_EQ (amp.releaseTime, 0.5f);
    EXPECT_EQ (VoiceAccess::filterEnvelope (voice()).stage, EnvelopeStage::Release);
    EXPECT_EQ (VoiceAccess::filterEnvelope (voice()).releaseTime, 0.25f);
    EXPECT_TRUE (voice().isVoiceActive()); // the render ends the note

    // A second tail-off changes nothing.
    for (int i = 0; i < 50; ++i)
        amp.nextLevel();
    // Saved after fifty release steps, so a second stop that began the release again would show as
    // a counter set back.
    const int counter = amp.counter;
    settings[settingAmpRelease] = 2.0f;
    push();
    voice().stopNote (0.0f, true);
    // The 2 s pushed meanwhile must not reach a release that is already running.
    EXPECT_EQ (amp.releaseTime, 0.5f);
    EXPECT_EQ (amp.counter, counter);
    EXPECT_TRUE (voice().isVoiceActive());
}

TEST_P (NoteLifecycle, HardStopSilencesAndFreesTheVoiceAtOnce)
{
    // The default attack may need no fade-in; a 1 ms attack does, and a running fade-in is one of
    // the things the hard stop has to cancel.
    settings[settingAmpAttack] = 0.001f;
    push();
    prepared->makeActive();
    runEnvelopes (10);
    // Gives the declick fade a last output to fade from before it is started.
    VoiceAccess::lastOutput (voice()) = { 0.4f, 0.4f };
    voice().startDeclickFade();
    VoiceAccess::noiseFilterState (voice()).values[0] = 0.5f;
    // These two assertions make sure both fades really run; otherwise the checks after the stop
    // would pass without proving anything.
    ASSERT_GT (VoiceAccess::fadeInSteps (voice()), 0);
    ASSERT_TRUE (VoiceAccess::fadingOut (voice()));

    voice().stopNote (0.0f, false);
    EXPECT_FALSE (voice().isVoiceActive());
    EXPECT_EQ (VoiceAccess::ampEnvelope (voice()).stage, EnvelopeStage::Idle);
    EXPECT_EQ (VoiceAccess::ampEnvelope (voice()).level, 0.0f);
    EXPECT_EQ (VoiceAccess::filterEnvelope (voice()).stage, EnvelopeStage::Idle);
    EXPECT_EQ (VoiceAccess::filterEnvelope (voice()).level, 0.0f);
    // Gain 1 and no steps: the stop puts the fade-in at rest, so a muted gain is not left for
    // later.
    EXPECT_EQ (VoiceAccess::fadeInGain (voice()), 1.0f);
    EXPECT_EQ (VoiceAccess::fadeInSteps (voice()), 0);
    EXPECT_FALSE (VoiceAccess::fadingOut (voice()));
    EXPECT_EQ (VoiceAccess::fadeOutSteps (voice()), 0);
    EXPECT_EQ (VoiceAccess::noiseFilterState (voice()).values[0], 0.0f);
}

TEST_P (NoteLifecycle, HardStopOfAStackedMemberStopsItsLeader)
{
    prepared->makeActive();
    juce::Synthesiser memberSynth;
    // addVoice hands the voice to the synthesiser, which deletes it, so there is no delete here.
    auto* member = new BasicSynthVoice (6, nullptr);
    memberSynth.addVoice (member);
    memberSynth.addSound (new BasicSynthSound());
    member->prepareVoice (rate(), voicetest::kBlockSize, 2);
    // Has to be set before the note, since the note start is what turns the pending leader into
    // the actual one.
    VoiceAccess::pendingStackLeader (*member) = &voice();
    // Played through the synthesiser, so the member counts as playing, as it would in use.
    memberSynth.noteOn (1, 60, 1.0f);
    ASSERT_EQ (VoiceAccess::stackLeader (*member), &voice());
    ASSERT_EQ (VoiceAccess::stackMembers (voice())[0], member);

    member->stopNote (0.0f, true); // the leader carries the tail
    EXPECT_TRUE (voice().isVoiceActive());
    // The member's envelope has not moved into release: a tail-off of a member changes neither its
    // own envelope nor the leader.
    EXPECT_EQ (VoiceAccess::ampEnvelope (*member).stage, EnvelopeStage::Attack);

    member->stopNote (0.0f, false);
    EXPECT_FALSE (voice().isVoiceActive());
}

//==============================================================================
// Serials, random detune, stacks and the group

TEST (NoteSerials, EveryNoteStartTakesALargerSerial)
{
    PreparedVoice a (48000.0, 0), b (48000.0, 1);
    auto& va = *a.voice;
    auto& vb = *b.voice;

    struct Step
    {
        // The two voices take turns, so the steps show one common order and not a count kept by
        // each voice.
        BasicSynthVoice* voice;
        int kind; // 0 start, 1 restart, 2 restart from level, 3 slide
        int note;
        bool takesSerial;
    };
    // The two steps that take no serial are slides to the note already held, with velocity 0: vb
    // to 67 again and va to 65 again.
    const Step steps[] = {
        { &va, 0, 60, true },  { &vb, 0, 64, true },  { &va, 1, 62, true }, { &vb, 3, 67, true },
        { &vb, 3, 67, false }, { &va, 2, 65, true },  { &vb, 0, 64, true }, { &va, 3, 65, false },
    };

    // The counter is shared by all voices and other tests in the same run may have moved it, so
    // the test starts from its present value and not from zero.
    std::uint64_t newest = BasicSynthVoice::noteOnCounter.load();
    for (const auto& s : steps)
    {
        const auto before = s.voice->getNoteOnSerial();
        switch (s.kind)
        {
            case 0: s.voice->startNote (s.note, 1.0f, nullptr, 8192); break;
            case 1: s.voice->restartVoiceNote (s.note, 1.0f); break;
            case 2: s.voice->restartVoiceNoteFromLevel (s.note, 1.0f); break;
            default: s.voice->changeNoteLegato (s.note, 0.0f); break;
        }

        if (s.takesSerial)
        {
            EXPECT_GT (s.voice->getNoteOnSerial(), newest);
            newest = s.voice->getNoteOnSerial();
            // The counter holds the newest serial handed out, so the next note, on whichever
            // voice, gets a larger one.
            EXPECT_EQ (BasicSynthVoice::noteOnCounter.load(), newest);
        }
        else
        {
            EXPECT_EQ (s.voice->getNoteOnSerial(), before);
        }
    }
    EXPECT_GT (vb.getNoteOnSerial(), va.getNoteOnSerial()); // vb started last: the younger note
}

TEST (NoteRandomDetune, EachNoteStartDrawsExactlyOnce)
{
    PreparedVoice prepared (48000.0, 2);
    auto& voice = *prepared.voice;
    auto settings = voicetest::defaultSettings();
    settings[settingRandomDetune] = 30.0f;
    settings[settingMonoMode] = 1.0f;
    settings[settingTriggerLegato] = 1.0f;
    voice.setVoiceParameters (settings);

    // Seeded after preparation and settings, so draws made before this point do not count, and
    // both generators set out together.
    VoiceAccess::detuneRandom (voice).setSeed (77);
    VoiceRandom reference (77);

    enum Kind
    {
        start,
        restart,          // a legato continuation: the envelopes run on
        restartFromLevel, // likewise
        slide
    };
    // The slides between the other starts matter: a draw too many in one of them would put the
    // voice out of step with the reference at the next start.
    const Kind sequence[] = { start, restart, slide, restartFromLevel, start, slide, slide, restart };

    for (const auto kind : sequence)
    {
        const float before = VoiceAccess::randomDetuneCents (voice);
        switch (kind)
        {
            case start: voice.startNote (60, 1.0f, nullptr, 8192); break;
            case restart: voice.restartVoiceNote (62, 1.0f); break;
            case restartFromLevel: voice.restartVoiceNoteFromLevel (63, 1.0f); break;
            // One note higher each time, because a slide to the same note would do nothing and
            // prove nothing.
            case slide: voice.changeNoteLegato (VoiceAccess::currentNote (voice) + 1, 0.0f); break;
        }

        if (kind == slide)
        {
            EXPECT_EQ (VoiceAccess::randomDetuneCents (voice), before);
            continue;
        }

        // Maps the draw to plus or minus 30 cents: 0.75 gives (1.5 − 1) × 30 = 15 cents. One
        // reference draw per start checks both the value and the count.
        EXPECT_EQ (VoiceAccess::randomDetuneCents (voice), (2.0f * reference.nextFloat() - 1.0f) * 30.0f) << kind;

        // The draw detunes the note.
        const double cents = (double) VoiceAccess::randomDetuneCents (voice);
        const int note = VoiceAccess::currentNote (voice);
        // The detune is added in semitones to the distance from note 69, so 30 cents shift the
        // pitch by 0.3 semitone. The target is read, as a restart may still be gliding.
        EXPECT_NEAR (VoiceAccess::glide (voice).targetHz,
                     440.0 * std::exp2 ((cents / 100.0 + (double) (note - 69)) / 12.0), 1.0e-9);
    }
}

TEST (NoteStacking, MembersFillTheLeadersEightSlots)
{
    PreparedVoice leader (48000.0, 0);
    std::vector<std::unique_ptr<BasicSynthVoice>> members;
    // Nine members for eight slots: the ninth still knows its leader but must not push out one of
    // the first eight.
    for (int i = 0; i < 9; ++i)
    {
        members.push_back (std::make_unique<BasicSynthVoice> (i + 1, nullptr));
        auto& m = *members.back();
        m.prepareVoice (48000.0, voicetest::kBlockSize, 2);
        VoiceAccess::pendingStackLeader (m) = leader.voice;
        m.startNote (60, 1.0f, nullptr, 8192);
        EXPECT_EQ (VoiceAccess::stackLeader (m), leader.voice);
    }

    const auto& slots = VoiceAccess::stackMembers (*leader.voice);
    for (size_t i = 0; i < slots.size(); ++i)
        EXPECT_EQ (slots[i], members[i].get()) << i;

    // A member follows its leader's slides.
    const int note = VoiceAccess::currentNote (*members[0]);
    // Called on the member itself with a new note and an accent, and both are ignored; the member
    // moves when its leader does.
    members[0]->changeNoteLegato (72, 1.0f);
    EXPECT_EQ (VoiceAccess::currentNote (*members[0]), note);
    EXPECT_EQ (VoiceAccess::accentEnvelope (*members[0]).stage, EnvelopeStage::Idle);
}

TEST (NoteGroup, GroupNotesAreHandedToTheVoicesGroup)
{
    PreparedVoice prepared (48000.0, 0, true);
    auto& voice = *prepared.voice;
    auto& group = *voice.getUnisonGroup();
    // Collects the slots that are playing, in ascending order, so one comparison covers both the
    // right slots and the absence of others.
    auto activeSlots = [&group]
    {
        std::vector<int> slots;
        for (int i = 0; i < group.getNumGroupVoices(); ++i)
            if (group.getGroupVoice (i)->isVoiceActive())
                slots.push_back (i);
        return slots;
    };

    // Like the other pending values, the group size is set first and taken by the next note start.
    VoiceAccess::pendingGroupSize (voice) = 6;
    voice.startNote (60, 1.0f, nullptr, 8192);
    EXPECT_EQ (VoiceAccess::groupSize (voice), 6);
    EXPECT_EQ (group.getMemberCount(), 6);
    // Six members fill slots 0 to 5; slots 10 and 11 are the bus pair, which plays along whatever
    // sits between stays silent.
    EXPECT_EQ (activeSlots(), (std::vector<int> { 0, 1, 2, 3, 4, 5, 10, 11 }));
    EXPECT_EQ (group.getGroupVoice (10)->getCurrentlyPlayingNote(), 60);

    voice.pitchWheelMoved (10000);
    // Checks the silent slots as well: the wheel reaches the whole group, not just the voices that
    // play.
    for (int i = 0; i < group.getNumGroupVoices(); ++i)
        EXPECT_EQ (VoiceAccess::pitchWheel (*group.getGroupVoice (i)), 10000) << i;
    EXPECT_EQ (VoiceAccess::pitchWheel (voice), 10000);

    // A slide moves every group voice; only the bus pair takes the accent.
    voice.changeNoteLegato (64, 0.0f);
    EXPECT_EQ (VoiceAccess::currentNote (*group.getGroupVoice (0)), 64);
    EXPECT_EQ (VoiceAccess::currentNote (*group.getGroupVoice (11)), 64);
    // The same note with a velocity, so this slide carries an accent and no change of pitch.
    voice.changeNoteLegato (64, 0.5f);
    EXPECT_NE (VoiceAccess::accentEnvelope (*group.getGroupVoice (10)).stage, EnvelopeStage::Idle);
    EXPECT_EQ (VoiceAccess::accentEnvelope (*group.getGroupVoice (0)).stage, EnvelopeStage::Idle);

    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    group.renderGroup (buffer, 0, 256); // the envelopes leave zero before the release
    voice.stopNote (0.0f, true);
    // The tail-off releases the bus pair while the members hold on, and the group size stays until
    // the hard stop clears it.
    EXPECT_TRUE (group.getGroupVoice (10)->isAmpEnvelopeReleasing());
    EXPECT_FALSE (group.getGroupVoice (0)->isAmpEnvelopeReleasing());
    EXPECT_EQ (VoiceAccess::groupSize (voice), 6);
    voice.stopNote (0.0f, false);
    EXPECT_TRUE (activeSlots().empty());
    EXPECT_EQ (group.getMemberCount(), 0);
    EXPECT_EQ (VoiceAccess::groupSize (voice), 0);

    // Below four voices, or without a group, no group note forms.
    VoiceAccess::pendingGroupSize (voice) = 3;
    // Three is one short of the smallest group, so the voice starts without waking any slot.
    voice.startNote (60, 1.0f, nullptr, 8192);
    EXPECT_TRUE (activeSlots().empty());

    BasicSynthVoice lone (1, nullptr);
    lone.prepareVoice (48000.0, voicetest::kBlockSize, 2);
    VoiceAccess::pendingGroupSize (lone) = 8;
    lone.startNote (60, 1.0f, nullptr, 8192);
    // Eight would be enough for a group, but this voice has none, so the size stays at zero.
    EXPECT_EQ (VoiceAccess::groupSize (lone), 0);
}

//==============================================================================
// Drift

TEST_P (NoteLifecycle, DriftWandersWithinItsBoundsAndLeavesAZeroAmountAlone)
{
    start (69);
    const double increment = VoiceAccess::osc1 (voice()).increment;
    for (int i = 0; i < 1000; ++i)
        voice().advanceAnalogDrift();
    EXPECT_EQ (VoiceAccess::osc1 (voice()).increment, increment);
    // With no drift amount the steps return before any drift work: the counter has not moved and
    // the increment is bit for bit the same.
    EXPECT_EQ (VoiceAccess::driftRenormCounter (voice()), 0);

    settings[settingAnalogAmount] = 1.0f;
    settings[settingAnalogActivity] = 1.0f;
    push();
    start (69);

    // Read back from the voice, so the bounds follow the amount it really applies.
    const double a = (double) VoiceAccess::analogAmount (voice());
    constexpr double k = 0.0005776226504666211;
    // The factor just above 1 leaves room for rounding and does not loosen the bound noticeably.
    const double commonBound = k * 2.232 * a * (1.0 + 1.0e-6);
    const double extraBound = k * 0.76 * a * (1.0 + 1.0e-6);
    // Both start outside the range the ratios can take near 1, so the first step sets them.
    double lowest = 2.0, highest = 0.0;
    // 12295 steps pass the counter's wrap at 4096 three times and end seven steps after the last
    // one.
    const int steps = 3 * 4096 + 7;
    for (int i = 1; i <= steps; ++i)
    {
        voice().advanceAnalogDrift();
        // The counter runs from 0 to 4095 and wraps. The loop counts from 1, so i matches the
        // number of steps taken.
        ASSERT_EQ (VoiceAccess::driftRenormCounter (voice()), i % 4096) << i;

        const double common = VoiceAccess::driftRatioCommon (voice());
        const double r1 = VoiceAccess::osc1DriftRatio (voice());
        const double r2 = VoiceAccess::osc2DriftRatio (voice());
        // The common part moves both oscillators together; the next two lines bound how far each
        // may stray from it on its own.
        ASSERT_LE (std::abs (common - 1.0), commonBound);
        ASSERT_LE (std::abs (r1 - common), extraBound);
        ASSERT_LE (std::abs (r2 - common), extraBound);
        // The drifted increment is computed from the base each time and not from the last
        // increment, so errors cannot pile up in the pitch.
        ASSERT_EQ (VoiceAccess::osc1 (voice()).increment, VoiceAccess::osc1 (voice()).baseIncrement * r1);
        ASSERT_EQ (VoiceAccess::osc2 (voice()).increment, VoiceAccess::osc2 (voice()).baseIncrement * r2);
        lowest = std::min (lowest, r1);
        highest = std::max (highest, r1);
    }
    EXPECT_GT (highest - lowest, 0.0); // it does wander

    // The phasors stay on the unit circle.
    for (const auto& p : VoiceAccess::driftPhasors (voice()))
        EXPECT_NEAR (p[0] * p[0] + p[1] * p[1], 1.0, 1.0e-12);
}
