/*
 * Steps linear and multiplicative ramps one sample at a time and checks where they go and when
 * they stop. In the gliding tests a length comes first, because setting one ends a running ramp;
 * setTarget then begins the countdown that nextValue works off. Landings are compared exactly,
 * since the last step has to give the target itself and not a sum with rounding error, while
 * values on the way get a tolerance.
 */
#include "voice/SmoothedRamp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using kavro::CutoffRamp;
using kavro::LinearRamp;
using kavro::SmoothedRamp;

namespace
{
// The ramp is taken by reference, so the caller can read its end state afterwards. The cap turns a
// ramp that never goes idle into a failed count instead of a hang.
template <typename Ramp>
int stepsUntilIdle (Ramp& ramp)
{
    int steps = 0;
    while (ramp.isSmoothing() && steps < 1000000)
    {
        ramp.nextValue();
        ++steps;
    }
    return steps;
}
} // namespace

// The product is cut down, not rounded: 44100 x 0.015 = 661.5 gives 661, where rounding would give
// 662. Whole products such as 48000 x 0.005 = 240 must not lose a sample to floating-point error.
TEST (SmoothedRamp, LengthIsFloorOfSecondsTimesRate)
{
    struct Case
    {
        double sampleRate;
        double seconds;
        int expectedSamples;
    };
    const Case cases[] = {
        { 44100.0, 0.015, 661 },  // 661.5
        { 44100.0, 0.012, 529 },  // 529.2
        { 44100.0, 0.0015, 66 },  // 66.15
        { 48000.0, 0.005, 240 },
        { 96000.0, 0.02, 1920 },
        { 96000.0, 0.0015, 144 },
        { 100.0, 0.005, 0 },      // below one sample: jumps
    };

    for (const auto& c : cases)
    {
        SmoothedRamp ramp;
        ramp.setRampLength (c.sampleRate, c.seconds);
        EXPECT_EQ (ramp.length, c.expectedSamples) << c.sampleRate << " Hz, " << c.seconds << " s";

        ramp.setTarget (1.0f);
        // In the 100 Hz row the length is 0, so setTarget has already jumped and no steps are
        // counted.
        EXPECT_EQ (stepsUntilIdle (ramp), c.expectedSamples);
        EXPECT_EQ (ramp.getCurrent(), 1.0f);
    }
}

TEST (SmoothedRamp, LinearRampMovesInEqualStepsAndLandsExactly)
{
    SmoothedRamp ramp;
    ramp.setRampLengthSamples (100);
    ramp.setCurrentAndTarget (0.25f);
    ramp.setTarget (0.75f);

    float previous = 0.25f;
    for (int i = 1; i <= 100; ++i)
    {
        const float value = ramp.nextValue();
        // (0.75 - 0.25) / 100 = 0.005 per step, so step 50 stands at 0.25 + 50 x 0.005 = 0.5.
        EXPECT_NEAR (value - previous, 0.005f, 1.0e-6f) << "step " << i;
        previous = value;
        if (i == 50)
        {
            EXPECT_NEAR (value, 0.5f, 1.0e-5f);
        }
    }

    EXPECT_EQ (previous, 0.75f);
    EXPECT_FALSE (ramp.isSmoothing());
}

TEST (SmoothedRamp, IdleRampYieldsItsTargetWithoutTouchingCurrent)
{
    SmoothedRamp ramp;
    ramp.setRampLengthSamples (10);
    ramp.setCurrentAndTarget (0.5f);
    ramp.current = 0.125f; // a value left behind by a render that stepped elsewhere

    // An idle ramp answers from target, so a stale current is neither returned nor repaired here.
    EXPECT_EQ (ramp.nextValue(), 0.5f);
    EXPECT_EQ (ramp.current, 0.125f);
}

TEST (SmoothedRamp, TargetWithinToleranceChangesNothing)
{
    struct Case
    {
        float target;
        float newTarget;
        bool restarts;
    };
    const float one = 1.0f;
    // The tolerance scales with the value: near 1000 neighbouring floats lie about 6.1e-5 apart
    // and still count as equal. At zero the smallest normal float, about 1.2e-38, sets the limit,
    // so 1.0e-30 is a change.
    const Case cases[] = {
        { one, std::nextafter (one, 2.0f), false },                  // one epsilon apart
        { 1000.0f, std::nextafter (1000.0f, 0.0f), false },
        { 0.0f, std::numeric_limits<float>::denorm_min(), false },   // below the smallest normal
        { one, 1.0001f, true },
        { 0.0f, 1.0e-30f, true },
        { one, std::numeric_limits<float>::quiet_NaN(), true },      // NaN is always a change
    };

    for (const auto& c : cases)
    {
        SmoothedRamp ramp;
        ramp.setRampLengthSamples (64);
        ramp.setCurrentAndTarget (0.5f);
        ramp.setTarget (c.target);
        // Ten steps take the countdown off 64, so a restart shows as a return to 64.
        for (int i = 0; i < 10; ++i)
            ramp.nextValue();

        const int countdownBefore = ramp.countdown;
        const float currentBefore = ramp.current;
        ramp.setTarget (c.newTarget);

        if (c.restarts)
        {
            EXPECT_EQ (ramp.countdown, 64) << c.target << " -> " << c.newTarget;
        }
        else
        {
            EXPECT_EQ (ramp.countdown, countdownBefore) << c.target << " -> " << c.newTarget;
            EXPECT_EQ (ramp.target, c.target);
            EXPECT_EQ (ramp.current, currentBefore);
        }
    }
}

TEST (SmoothedRamp, ZeroLengthJumpsAndSettingTheLengthSnaps)
{
    SmoothedRamp ramp;
    ramp.setTarget (0.3f);
    EXPECT_EQ (ramp.getCurrent(), 0.3f);
    EXPECT_FALSE (ramp.isSmoothing());

    ramp.setRampLengthSamples (50);
    ramp.setTarget (0.9f);
    ramp.nextValue();
    ASSERT_TRUE (ramp.isSmoothing());

    // Changed in mid-glide, the length drops the rest of the ramp: the value goes straight to the
    // pending 0.9 and the ramp is idle.
    ramp.setRampLength (48000.0, 0.01);
    EXPECT_FALSE (ramp.isSmoothing());
    EXPECT_EQ (ramp.getCurrent(), 0.9f);
    EXPECT_EQ (ramp.length, 480);
}

TEST (SmoothedRamp, MultiplicativeRampMovesGeometrically)
{
    CutoffRamp ramp;
    ramp.setRampLengthSamples (100);
    // A constant ratio needs a nonzero start, and here it is (10000 / 100)^(1/100), about 1.047
    // per step.
    ramp.setCurrentAndTarget (100.0f);
    ramp.setTarget (10000.0f);

    float previous = 100.0f;
    for (int i = 1; i <= 100; ++i)
    {
        const float value = ramp.nextValue();
        // The last step is left out because it lands on the target and takes up the rounding error
        // gathered on the way.
        if (i < 100)
        {
            EXPECT_NEAR (value / previous, std::pow (100.0f, 0.01f), 1.0e-4f) << "step " << i;
        }
        if (i == 50)
        {
            EXPECT_NEAR (value, 1000.0f, 0.5f); // the geometric midpoint
        }
        previous = value;
    }

    EXPECT_EQ (previous, 10000.0f);
}

TEST (SmoothedRamp, DoubleRampKeepsDoublePrecision)
{
    kavro::MultiplicativeRamp<double> ramp;
    ramp.setRampLengthSamples (441);
    ramp.setCurrentAndTarget (1.0);
    ramp.setTarget (16.0);
    EXPECT_EQ (stepsUntilIdle (ramp), 441);
    EXPECT_EQ (ramp.getCurrent(), 16.0);

    // A double target one float epsilon away is a real change for a double ramp.
    ramp.setTarget (16.0 * (1.0 + 1.0e-7));
    // A tolerance of float's epsilon, about 1.2e-7, would swallow this relative move of 1.0e-7.
    EXPECT_TRUE (ramp.isSmoothing());
}
