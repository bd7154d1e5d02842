/*
 * Checks a sample-by-sample envelope generator by counting how many steps each stage takes and
 * comparing the output levels with worked-out values. A case builds an envelope, sets its times
 * and, where needed, a shape of shifts, then calls trigger and release and watches the public
 * stage field change as nextLevel is called. Counting advances the envelope it is given, while
 * reading a level at a fraction of a stage works on a copy, so the order of those two calls
 * matters. The parameterised cases at the end apply the same counting to the envelopes inside a
 * prepared voice, once per sample rate.
 */
#include "VoiceTestHarness.h"

#include "voice/VoiceEnvelope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using kavro::EnvelopeShape;
using kavro::EnvelopeStage;
using kavro::VoiceEnvelope;

namespace
{
// Times are in seconds and sustain is a level from 0 to 1. The two flags go to the constructor and
// pick the eased curves: the amp envelope cases set the release flag, the filter envelope cases
// the decay flag, and with neither the segments are linear.
VoiceEnvelope makeEnvelope (double sampleRate, float attack, float decay, float sustain, float release,
                            bool easedRelease = false, bool easedDecay = false)
{
    VoiceEnvelope env (easedRelease, easedDecay);
    env.setSampleRate (sampleRate);
    env.setTimes (attack, decay, sustain, release);
    return env;
}

// Steps while the envelope stays in stage; returns the samples taken there
// (the sample that leaves the stage counts) and collects the outputs.
int runStage (VoiceEnvelope& env, EnvelopeStage stage, std::vector<float>* outputs = nullptr, int limit = 2000000)
{
    // The envelope is taken by reference, so it is left at the first sample after the stage. The
    // limit keeps a stage that never ends from hanging the test; the returned count is then the
    // limit itself. An envelope that is not in the stage at all returns 0 and adds no outputs.
    int samples = 0;
    while (env.stage == stage && samples < limit)
    {
        const float y = env.nextLevel();
        if (outputs != nullptr)
            outputs->push_back (y);
        ++samples;
    }
    return samples;
}

// Output at a fraction of a stage that starts now.
float outputAtFraction (VoiceEnvelope env, EnvelopeStage stage, double fraction)
{
    // The envelope is passed by value, so a caller can measure several fractions of one stage from
    // the same start.
    std::vector<float> out;
    runStage (env, stage, &out);
    // Fractions count completed samples, hence the -1: half of a 4800-sample stage reads index
    // 2399, the 2400th output. The fraction must round to at least one sample, and the envelope
    // must already be in the stage, or there is no element to read.
    return out[(size_t) std::lround (fraction * (double) out.size()) - 1];
}
} // namespace

TEST (Envelope, StageLengthsFollowTheTimesAtEveryRate)
{
    struct Case
    {
        double sampleRate;
        float attack, decay;
        int attackSamples, decaySamples;
    };
    // Each expected count is time times rate, such as 0.01 s at 44100 Hz for 441 samples. In the
    // last row 0.00001 s at 48 kHz is 0.48 of a sample, and its zero decay has no samples.
    const Case cases[] = {
        { 44100.0, 0.01f, 0.1f, 441, 4410 },
        { 48000.0, 0.01f, 0.1f, 480, 4800 },
        { 96000.0, 0.01f, 0.1f, 960, 9600 },
        { 48000.0, 0.00001f, 0.0f, 1, 0 }, // a stage shorter than a sample still takes one
    };

    for (const auto& c : cases)
    {
        auto env = makeEnvelope (c.sampleRate, c.attack, c.decay, 0.5f, 0.2f);
        env.trigger();
        ASSERT_EQ (env.stage, EnvelopeStage::Attack);
        // One sample of tolerance absorbs float rounding: 0.1f is slightly more than a tenth, so
        // at 48 kHz it comes to just over 4800 samples, which rounds up to 4801.
        EXPECT_NEAR (runStage (env, EnvelopeStage::Attack), c.attackSamples, 1) << c.sampleRate;
        // With a zero decay the attack hands over straight to sustain, so there is no decay stage
        // to count.
        if (c.decaySamples > 0)
        {
            EXPECT_NEAR (runStage (env, EnvelopeStage::Decay), c.decaySamples, 1) << c.sampleRate;
        }
        EXPECT_EQ (env.stage, EnvelopeStage::Sustain);
        EXPECT_FLOAT_EQ (env.nextLevel(), 0.5f);

        env.release (false);
        EXPECT_NEAR (runStage (env, EnvelopeStage::Release), (int) std::ceil (0.2 * c.sampleRate), 1);
        EXPECT_EQ (env.stage, EnvelopeStage::Idle);
        EXPECT_EQ (env.nextLevel(), 0.0f);
    }
}

TEST (Envelope, ZeroLengthStagesAreSkipped)
{
    // Skipping happens inside trigger: the stage is checked before any sample is taken. With no
    // attack, no decay and a silent sustain nothing is left to play, so the envelope is idle at
    // once.
    auto silent = makeEnvelope (48000.0, 0.0f, 0.0f, 0.0f, 0.1f);
    silent.trigger();
    EXPECT_EQ (silent.stage, EnvelopeStage::Idle);
    EXPECT_EQ (silent.level, 0.0f);

    auto held = makeEnvelope (48000.0, 0.0f, 0.0f, 0.6f, 0.1f);
    held.trigger();
    EXPECT_EQ (held.stage, EnvelopeStage::Sustain);
    EXPECT_FLOAT_EQ (held.nextLevel(), 0.6f);

    // A skipped attack still counts as completed, so the decay starts from full level instead of
    // from 0.
    auto decayOnly = makeEnvelope (48000.0, 0.0f, 0.01f, 0.0f, 0.1f);
    decayOnly.trigger();
    EXPECT_EQ (decayOnly.stage, EnvelopeStage::Decay);
    EXPECT_FLOAT_EQ (decayOnly.level, 1.0f);
    runStage (decayOnly, EnvelopeStage::Decay);
    EXPECT_EQ (decayOnly.stage, EnvelopeStage::Idle); // a silent sustain ends the note
}

TEST (Envelope, ClassicIsLinearAndAnalogRisesFastAndFallsFast)
{
    auto classic = makeEnvelope (48000.0, 0.1f, 0.1f, 0.0f, 0.1f);
    classic.trigger();
    EXPECT_NEAR (outputAtFraction (classic, EnvelopeStage::Attack, 0.5), 0.5f, 1.0e-3f);
    EXPECT_NEAR (outputAtFraction (classic, EnvelopeStage::Attack, 0.25), 0.25f, 1.0e-3f);

    // The classic envelope is still at the start of its attack here, since the readings above ran
    // on copies.
    auto analog = classic;
    analog.analogMode = 1;
    const float analogHalfway = outputAtFraction (analog, EnvelopeStage::Attack, 0.5);
    EXPECT_GT (analogHalfway, 0.7f);
    EXPECT_LT (analogHalfway, 1.0f);

    // The analog attack overshoots 1 at its very end; the output holds at 1.
    std::vector<float> rise;
    // This call steps the envelope itself, so it has to come after the halfway reading, which
    // needs the attack unstarted.
    runStage (analog, EnvelopeStage::Attack, &rise);
    for (size_t i = 1; i < rise.size(); ++i)
        EXPECT_GE (rise[i], rise[i - 1]);
    EXPECT_EQ (rise.back(), 1.0f);

    // Decay: the analog curve has done most of its fall after a fifth of the time.
    auto classicDecay = makeEnvelope (48000.0, 0.0f, 0.1f, 0.0f, 0.1f);
    classicDecay.trigger();
    auto analogDecay = classicDecay;
    analogDecay.analogMode = 1;
    EXPECT_NEAR (outputAtFraction (classicDecay, EnvelopeStage::Decay, 0.2), 0.8f, 1.0e-3f);
    // The analog decay follows the fifth power of the remaining time: with a fifth gone, 0.8 to
    // the fifth is about 0.328, where the linear decay is still at 0.8.
    EXPECT_NEAR (outputAtFraction (analogDecay, EnvelopeStage::Decay, 0.2), std::pow (0.8f, 5.0f), 1.0e-3f);
}

TEST (Envelope, EasedShapesOfTheAmpReleaseAndFilterDecay)
{
    // The amp envelope's Classic release drops quickly at first and eases
    // into silence: after 10 % of the time it has fallen further than a
    // linear release would, and its last step is tiny.
    auto amp = makeEnvelope (48000.0, 0.0f, 0.0f, 1.0f, 0.1f, true, false);
    // With zero attack and decay, trigger goes directly to a sustain of 1, so the release below
    // starts from full level without a sample being taken first.
    amp.trigger();
    amp.release (false);
    const float easedRelease = outputAtFraction (amp, EnvelopeStage::Release, 0.1);
    EXPECT_LT (easedRelease, 0.8f);
    EXPECT_GT (easedRelease, 0.7f);
    std::vector<float> tail;
    runStage (amp, EnvelopeStage::Release, &tail);
    // A linear release over these 4800 samples would end with a step of about 0.0002, some two
    // hundred times this bound, so only a curve that flattens towards its end passes.
    EXPECT_LT (tail[tail.size() - 2] - tail.back(), 1.0e-6f);

    auto linearRelease = makeEnvelope (48000.0, 0.0f, 0.0f, 1.0f, 0.1f);
    linearRelease.trigger();
    linearRelease.release (false);
    EXPECT_NEAR (outputAtFraction (linearRelease, EnvelopeStage::Release, 0.1), 0.9f, 1.0e-3f);

    // The filter envelope's decay falls more slowly at first than a linear one.
    auto filter = makeEnvelope (48000.0, 0.0f, 0.1f, 0.0f, 0.1f, false, true);
    filter.trigger();
    const float easedDecay = outputAtFraction (filter, EnvelopeStage::Decay, 0.2);
    EXPECT_GT (easedDecay, 0.8f);
    EXPECT_LT (easedDecay, 1.0f);
}

TEST (Envelope, CurveBendsTheSegment)
{
    struct Case
    {
        float curve;
        bool belowLinear;
    };
    // A positive curve holds the rise below the straight line and a negative one lifts it above.
    const Case cases[] = { { 1.0f, true }, { 0.5f, true }, { -0.5f, false }, { -1.0f, false } };

    for (const auto& c : cases)
    {
        auto env = makeEnvelope (48000.0, 0.05f, 0.05f, 0.0f, 0.05f);
        env.curve = c.curve;
        env.trigger();

        std::vector<float> rise;
        const int samples = runStage (env, EnvelopeStage::Attack, &rise);
        EXPECT_NEAR (samples, 2400, 1);
        // A linear attack would be at about 0.5 here (sample 1201 of 2400), so the bounds of 0.45
        // and 0.55 demand a clear bend and not just a rounding difference.
        const float mid = rise[rise.size() / 2];
        if (c.belowLinear)
        {
            EXPECT_LT (mid, 0.45f) << c.curve;
        }
        else
            EXPECT_GT (mid, 0.55f) << c.curve;

        // However strong the bend, the rise must never turn back, and it must end on exactly 1 so
        // that the next stage starts without a step.
        for (size_t i = 1; i < rise.size(); ++i)
            ASSERT_GE (rise[i], rise[i - 1]) << c.curve;
        EXPECT_EQ (rise.back(), 1.0f);
    }

    // Full positive bend at the midpoint: halfway between linear and cubic.
    auto full = makeEnvelope (48000.0, 0.05f, 0.05f, 0.0f, 0.05f);
    full.curve = 1.0f;
    full.trigger();
    // The expected value is 0.5 cubed, 0.125, against 0.5 for a linear attack.
    EXPECT_NEAR (outputAtFraction (full, EnvelopeStage::Attack, 0.5), 0.125f, 1.0e-3f);
}

TEST (Envelope, TimeShiftsAreCappedAndFloored)
{
    // A slow rate keeps the long cases short to run.
    struct Case
    {
        double sampleRate;
        EnvelopeStage stage;
        float time;
        float shift;
        double expectedSeconds;
    };
    // A shift is in octaves of time: the stage lasts its time multiplied by 2 to the shift, then
    // limited to between 1 ms and the stage's cap. For example 1 s shifted by 2 gives 4 s, and 0.1
    // s shifted by -1 gives 0.05 s. The row with shift 9 cannot tell the clamp from the cap by its
    // length, as 64 s is already beyond 12 s.
    const Case cases[] = {
        { 1000.0, EnvelopeStage::Attack, 1.0f, 6.0f, 8.0 },     // 64 s capped to 8 s
        { 1000.0, EnvelopeStage::Attack, 1.0f, 2.0f, 4.0 },
        { 1000.0, EnvelopeStage::Decay, 1.0f, 6.0f, 8.0 },
        { 1000.0, EnvelopeStage::Release, 1.0f, 6.0f, 12.0 },   // the release may take 12 s
        { 1000.0, EnvelopeStage::Release, 1.0f, 9.0f, 12.0 },   // shifts beyond 6 octaves clamp
        { 48000.0, EnvelopeStage::Attack, 0.01f, -6.0f, 0.001 }, // 0.16 ms floored to 1 ms
        { 48000.0, EnvelopeStage::Decay, 0.1f, -1.0f, 0.05 },
        { 48000.0, EnvelopeStage::Release, 0.01f, -6.0f, 0.001 },
    };

    for (const auto& c : cases)
    {
        // Each branch below gives a length only to the stage under test, so that trigger, or
        // trigger and release, lands in it without a sample being spent elsewhere.
        auto env = makeEnvelope (c.sampleRate, 0.0f, 0.0f, 1.0f, 0.0f);
        EnvelopeShape shape;
        if (c.stage == EnvelopeStage::Attack)
        {
            env.setTimes (c.time, 0.0f, 1.0f, 0.0f);
            shape.attackShift = c.shift;
        }
        else if (c.stage == EnvelopeStage::Decay)
        {
            // The sustain is 0.5 here, not 1, so that the decay has a distance to fall.
            env.setTimes (0.0f, c.time, 0.5f, 0.0f);
            shape.decayShift = c.shift;
        }
        else
        {
            env.setTimes (0.0f, 0.0f, 1.0f, c.time);
            shape.releaseShift = c.shift;
        }
        env.setShape (shape);
        env.trigger();
        if (c.stage == EnvelopeStage::Release)
            env.release (false);

        // This has to stop the case: in any other stage the count below would be 0 and would say
        // nothing about the shift.
        ASSERT_EQ (env.stage, c.stage);
        const int samples = runStage (env, c.stage);
        EXPECT_NEAR (samples, c.expectedSeconds * c.sampleRate, 1.0)
            << "stage " << (int) c.stage << ", " << c.time << " s, shift " << c.shift;
    }
}

TEST (Envelope, ShiftDuringAStageChangesItsRemainingSpeed)
{
    // At 1000 Hz the attack is 1000 samples long, so 500 steps bring it to its middle.
    auto env = makeEnvelope (1000.0, 1.0f, 0.0f, 1.0f, 0.0f);
    env.trigger();
    for (int i = 0; i < 500; ++i)
        env.nextLevel();
    EXPECT_NEAR (env.level, 0.5f, 1.0e-3f);

    EnvelopeShape slower;
    slower.attackShift = 1.0f; // twice as long from here on
    env.setShape (slower);
    // The half already done is kept and only the speed changes: the 500 samples that were left
    // take 1000 at half speed. A restarted attack would need 2000.
    EXPECT_NEAR (runStage (env, EnvelopeStage::Attack), 1000, 1);
}

TEST (Envelope, SustainOffsetIsSmoothedOverFourMilliseconds)
{
    for (double sampleRate : voicetest::kSampleRates)
    {
        auto env = makeEnvelope (sampleRate, 0.0f, 0.0f, 0.75f, 0.1f);
        env.trigger();
        ASSERT_EQ (env.stage, EnvelopeStage::Sustain);

        EnvelopeShape shape;
        shape.sustainShift = -0.5f;
        // Set after the trigger on purpose: a shape set before it would be taken at once, as the
        // end of this test shows.
        env.setShape (shape);

        // One time constant covers about 63 % of the way.
        const int oneTimeConstant = (int) std::lround (0.004 * sampleRate);
        float y = 0.0f;
        for (int i = 0; i < oneTimeConstant; ++i)
            y = env.nextLevel();
        // After 4 ms (192 samples at 48 kHz) the offset has covered 1 - 1/e of its way, so the
        // level is near 0.75 - 0.316 = 0.434.
        EXPECT_NEAR (y, 0.75f - 0.5f * (1.0f - std::exp (-1.0f)), 0.005f) << sampleRate;

        for (int i = 0; i < (int) (0.2 * sampleRate); ++i)
            y = env.nextLevel();
        // The comparison is exact: after a further 0.2 s, fifty time constants, the smoothed
        // offset must have settled on its target and not merely be close to it.
        EXPECT_EQ (y, 0.25f);
        EXPECT_EQ (env.sustainShiftSmoothed, env.sustainShiftTarget);
    }

    // A retrigger takes the new offset at once.
    auto env = makeEnvelope (48000.0, 0.0f, 0.0f, 0.75f, 0.1f);
    EnvelopeShape shape;
    shape.sustainShift = 0.25f;
    env.setShape (shape);
    env.trigger();
    // 0.75 plus the 0.25 offset is 1 on the very first sample; a smoothed offset would still be
    // close to 0.75 there.
    EXPECT_EQ (env.nextLevel(), 1.0f);
}

TEST (Envelope, FullNegativeSustainShiftHoldsAtZeroWithoutEndingTheNote)
{
    auto env = makeEnvelope (48000.0, 0.0f, 0.0f, 0.75f, 0.1f);
    EnvelopeShape shape;
    shape.sustainShift = -1.0f;
    env.setShape (shape);
    env.trigger();
    // 0.75 - 1 would be -0.25, so the output is held at 0. Unlike a sustain level of 0, which ends
    // the note after the decay, a shift can be taken back later, so the envelope has to stay in
    // its sustain.
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ (env.nextLevel(), 0.0f);
    EXPECT_EQ (env.stage, EnvelopeStage::Sustain);
}

TEST (Envelope, RetriggerDuringReleaseStartsFromTheReleasedLevel)
{
    auto env = makeEnvelope (48000.0, 0.01f, 0.0f, 1.0f, 0.1f);
    env.trigger();
    runStage (env, EnvelopeStage::Attack);
    env.release (false);
    // 2400 samples are half of the 0.1 s release, which puts a linear fall near 0.5; the wide
    // bounds only make sure that the level is well away from both ends.
    for (int i = 0; i < 2400; ++i)
        env.nextLevel();
    const float released = env.level;
    ASSERT_GT (released, 0.3f);
    ASSERT_LT (released, 0.7f);

    env.trigger();
    EXPECT_EQ (env.stage, EnvelopeStage::Attack);
    // Starting from 0 instead would make the level jump down at the retrigger, which is heard as a
    // click.
    EXPECT_EQ (env.segmentStart, released);
    EXPECT_GE (env.nextLevel(), released);
}

TEST (Envelope, ReleaseOfADecayToSilence)
{
    // Amp envelope (no keep flag): a decay that ends before the release would
    // is kept; a long one is released from its level.
    struct Case
    {
        float decay;
        float release;
        bool keepsDecaying;
    };
    // Release comes 480 samples, or 10 ms, into the decay. The first two decays have 0.09 s left,
    // less than either release, so they run on; the third has 1.99 s left against a release of 0.1
    // s and is cut over.
    const Case cases[] = { { 0.1f, 0.5f, true }, { 0.1f, 0.1f, true }, { 2.0f, 0.1f, false } };

    for (const auto& c : cases)
    {
        auto env = makeEnvelope (48000.0, 0.0f, c.decay, 0.0f, c.release, true, false);
        env.trigger();
        for (int i = 0; i < 480; ++i)
            env.nextLevel();
        env.release (false);
        EXPECT_EQ (env.stage, c.keepsDecaying ? EnvelopeStage::Decay : EnvelopeStage::Release)
            << c.decay << " / " << c.release;
    }

    // Filter envelope (keep flag): never switches to its release then.
    auto filter = makeEnvelope (48000.0, 0.0f, 2.0f, 0.0f, 0.1f, false, true);
    // These times match the last row above, where the release took over; only the true passed to
    // release keeps this one decaying.
    filter.trigger();
    filter.release (true);
    EXPECT_EQ (filter.stage, EnvelopeStage::Decay);

    // A sustaining envelope with the keep flag still releases.
    auto sustaining = makeEnvelope (48000.0, 0.0f, 0.0f, 0.5f, 0.1f);
    sustaining.trigger();
    sustaining.release (true);
    EXPECT_EQ (sustaining.stage, EnvelopeStage::Release);
}

TEST (Envelope, SilentOrInstantReleaseGoesIdleAtOnce)
{
    auto instant = makeEnvelope (48000.0, 0.0f, 0.0f, 0.8f, 0.0f);
    instant.trigger();
    instant.release (false);
    EXPECT_EQ (instant.stage, EnvelopeStage::Idle);

    auto quiet = makeEnvelope (48000.0, 0.0f, 0.0f, 0.8f, 0.5f);
    quiet.trigger();
    // The level is written directly to put it just above zero: a release from 1.0e-7 counts as
    // silent, so the envelope does not spend 0.5 s fading nothing.
    quiet.level = 1.0e-7f;
    quiet.release (false);
    EXPECT_EQ (quiet.stage, EnvelopeStage::Idle);

    auto twice = makeEnvelope (48000.0, 0.0f, 0.0f, 0.8f, 0.5f);
    twice.trigger();
    twice.nextLevel();
    twice.release (false);
    twice.nextLevel();
    // The counter is read after a step of the release. A second release must leave it alone, since
    // starting the segment again would stretch the tail.
    const int countBefore = twice.counter;
    twice.release (false);
    EXPECT_EQ (twice.counter, countBefore);
}

TEST (Envelope, NegativeTimesAndOutOfRangeSustainAreClamped)
{
    // The limits are applied as the times are set, so the stored fields can be checked before any
    // trigger.
    auto env = makeEnvelope (48000.0, -1.0f, -2.0f, 1.5f, -0.5f);
    EXPECT_EQ (env.attackTime, 0.0f);
    EXPECT_EQ (env.decayTime, 0.0f);
    EXPECT_EQ (env.sustainLevel, 1.0f);
    EXPECT_EQ (env.releaseTime, 0.0f);

    EnvelopeShape undefined;
    // A shift that is not a number must count as no shift: the attack keeps its 0.01 s, 480
    // samples, and the undefined value does not reach the stage length.
    undefined.attackShift = std::numeric_limits<float>::quiet_NaN();
    env.setTimes (0.01f, 0.0f, 1.0f, 0.0f);
    env.setShape (undefined);
    env.trigger();
    EXPECT_NEAR (runStage (env, EnvelopeStage::Attack), 480, 1);
}

// A time beyond any sample count (an infinity, or seconds past int's range at
// this rate) holds its segment where it started, rather than skipping it: a
// skipped attack jumps to full level, a skipped release cuts the note.
TEST (Envelope, ATimeBeyondAnySampleCountHoldsTheSegment)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    // The last field is the level at which the segment starts, and so the level it must still have
    // at the end.
    struct Case { const char* name; float attack, release; EnvelopeStage stage; float from; };
    // At 48 kHz 1.0e30 s is 4.8e34 samples, while a 32-bit int ends near 2.1e9, and converting a
    // floating-point value that does not fit is undefined in C++.
    const Case cases[] = {
        { "infinite attack", inf, 0.1f, EnvelopeStage::Attack, 0.0f },
        { "huge attack", 1.0e30f, 0.1f, EnvelopeStage::Attack, 0.0f },
        { "infinite release", 0.0f, inf, EnvelopeStage::Release, 1.0f },
        { "huge release", 0.0f, 1.0e30f, EnvelopeStage::Release, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto env = makeEnvelope (48000.0, c.attack, 0.0f, 1.0f, c.release);
        env.trigger();
        if (c.stage == EnvelopeStage::Release)
            env.release (false);

        float last = 0.0f;
        // A fixed second of samples is taken, since counting until the stage ends would only run
        // into the limit.
        for (int i = 0; i < 48000; ++i)
            last = env.nextLevel();
        EXPECT_EQ (env.stage, c.stage);
        EXPECT_NEAR (last, c.from, 1.0e-3f);
    }
}

//==============================================================================
// The voice's three envelopes

class VoiceEnvelopes : public voicetest::VoiceAtRate
{
};

// Every TEST_P of this fixture runs once for each rate in the list, so expected lengths are
// written as seconds times rate().
INSTANTIATE_TEST_SUITE_P (Rates, VoiceEnvelopes, ::testing::ValuesIn (voicetest::kSampleRates));

TEST_P (VoiceEnvelopes, AccentEnvelopeRisesInTwoAndFallsInOneHundredTwentyFiveMilliseconds)
{
    voicetest::PreparedVoice prepared (rate());
    // This is a reference to the voice's own envelope, so the steps below advance the voice's
    // state.
    auto& accent = VoiceAccess::accentEnvelope (*prepared.voice);
    ASSERT_EQ (accent.stage, EnvelopeStage::Idle);

    accent.trigger();
    std::vector<float> rise;
    const int attackSamples = runStage (accent, EnvelopeStage::Attack, &rise);
    EXPECT_NEAR (attackSamples, 0.002 * rate(), 1.0);
    // At 48 kHz the attack is only 96 samples, about 0.01 per step, so being one sample off
    // already uses half of this tolerance. The decay has 6000 samples and can be held to a tighter
    // one.
    EXPECT_NEAR (rise[rise.size() / 2 - 1], 0.5f, 0.02f); // linear
    EXPECT_EQ (rise.back(), 1.0f);

    std::vector<float> fall;
    const int decaySamples = runStage (accent, EnvelopeStage::Decay, &fall);
    EXPECT_NEAR (decaySamples, 0.125 * rate(), 1.0);
    EXPECT_NEAR (fall[fall.size() / 2 - 1], 0.5f, 0.01f);
    EXPECT_EQ (accent.stage, EnvelopeStage::Idle); // no sustain
    EXPECT_EQ (accent.nextLevel(), 0.0f);
}

TEST_P (VoiceEnvelopes, FilterEnvelopeAttackAndDecayRunAtNineTenths)
{
    // Run without and with the full analog amount, as the nine-tenths ratio has to survive the
    // time deviation.
    for (float analog : { 0.0f, 1.0f })
    {
        voicetest::PreparedVoice prepared (rate(), 5);
        auto& voice = *prepared.voice;
        auto settings = voicetest::defaultSettings();
        settings[kavro::settingAnalogAmount] = analog;
        // Amp and filter get the same times, so any difference between the two envelopes comes
        // from the voice and not from the settings.
        settings[kavro::settingAmpAttack] = 0.5f;
        settings[kavro::settingAmpDecay] = 0.25f;
        settings[kavro::settingAmpRelease] = 0.4f;
        settings[kavro::settingFilterAttack] = 0.5f;
        settings[kavro::settingFilterDecay] = 0.25f;
        settings[kavro::settingFilterRelease] = 0.4f;
        voice.setVoiceParameters (settings);

        const auto& amp = VoiceAccess::ampEnvelope (voice);
        const auto& filter = VoiceAccess::filterEnvelope (voice);
        // Compared with the amp's actual time and not with 0.45: at full analog amount both may
        // deviate from the settings, but by the same factor.
        EXPECT_FLOAT_EQ (filter.attackTime, amp.attackTime * 0.9f);
        EXPECT_FLOAT_EQ (filter.decayTime, amp.decayTime * 0.9f);
        EXPECT_FLOAT_EQ (filter.releaseTime, amp.releaseTime); // the release is not shortened

        // The analog time deviation lengthens or shortens every time by at most 2 %.
        EXPECT_NEAR (amp.attackTime, 0.5f, 0.5f * 0.02f + 1.0e-7f);
        if (analog == 0.0f)
        {
            // With no analog amount the setting must arrive unchanged, so this comparison is
            // exact.
            EXPECT_EQ (amp.attackTime, 0.5f);
        }

        // Measured at the rate: the filter attack ends after 0.9 × the amp attack.
        auto filterCopy = filter;
        // The reference is const, and stepping a copy leaves the voice's envelope as it was.
        filterCopy.trigger();
        EXPECT_NEAR (runStage (filterCopy, EnvelopeStage::Attack), filter.attackTime * rate(), 1.0);
    }
}

TEST_P (VoiceEnvelopes, ReleaseCapOfTwelveSecondsForTheVoiceEnvelopes)
{
    voicetest::PreparedVoice prepared (rate());
    auto& voice = *prepared.voice;
    auto settings = voicetest::defaultSettings();
    // Zero attack and decay let the trigger below reach the sustain directly, so that only the
    // release is measured.
    settings[kavro::settingAmpAttack] = 0.0f;
    settings[kavro::settingAmpDecay] = 0.0f;
    settings[kavro::settingAmpRelease] = 3.0f;
    voice.setVoiceParameters (settings);

    EnvelopeShape longer;
    longer.releaseShift = 3.0f; // 24 s asked
    // The empty second shape leaves the other envelope without shifts.
    voice.setEnvelopeShapes (longer, {});

    auto amp = VoiceAccess::ampEnvelope (voice);
    // The rate is the set time divided by the time it really takes: 3 s stretched to the 12 s cap
    // runs at 0.25 of its speed. Without the cap 24 s would give 0.125.
    EXPECT_DOUBLE_EQ (amp.releaseRate, 3.0 / 12.0);
    amp.trigger();
    amp.nextLevel();
    amp.release (false);
    EXPECT_NEAR (runStage (amp, EnvelopeStage::Release), 12.0 * rate(), 1.0);
    EXPECT_EQ (amp.stage, EnvelopeStage::Idle);
}
