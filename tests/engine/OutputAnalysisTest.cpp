/*
 * Feeds OutputAnalysis blocks of known samples and checks the meter levels and scope snapshots it
 * hands back, first on the class alone and then through the processor. Both feeds work as a
 * mailbox: a feed is switched on, blocks go in on the audio side, and a result is taken out once.
 * Meter tests compare against the smoothing formula recomputed here. Scope tests use samples that
 * count upwards, so the value of a point tells which output sample it came from.
 */
#include <gtest/gtest.h>

#include "engine/OutputAnalysis.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <memory>

namespace
{
using kavro::OutputAnalysis;
using kavro::ScopeSnapshot;
using kavro::StereoLevels;

constexpr double kRate = 48000.0; // Hz

float meterCoefficient (int numSamples, double sampleRate)
{
    return (float) (1.0 - std::exp (-(double) numSamples / (0.12 * sampleRate)));
}

// With one channel the right value is ignored, since there is nowhere to write it.
juce::AudioBuffer<float> constantBlock (int channels, int numSamples, float left, float right)
{
    juce::AudioBuffer<float> buffer (channels, numSamples);
    buffer.clear();
    for (int i = 0; i < numSamples; ++i)
    {
        buffer.setSample (0, i, left);
        if (channels > 1)
            buffer.setSample (1, i, right);
    }
    return buffer;
}

void expectLevels (StereoLevels actual, float left, float right)
{
    EXPECT_FLOAT_EQ (actual.left, left);
    EXPECT_FLOAT_EQ (actual.right, right);
}

// ---------------------------------------------------------------------------------------------
// Meter

TEST (OutputMeter, OneBlockFromSilenceGivesTheSmoothedRmsLevel)
{
    struct Case
    {
        const char* name;
        int channels;
        // The signed sample values written; the expected levels are magnitudes, because squaring
        // drops the sign.
        float left, right;
        bool markedClear;
        float expectedLeft, expectedRight; // in units of sqrt (a)
    };
    const Case cases[] = {
        { "constant half amplitude", 2, 0.5f, 0.5f, false, 0.5f, 0.5f },
        { "channels differ", 2, 0.5f, -0.25f, false, 0.5f, 0.25f },
        { "one channel feeds both levels", 1, 0.5f, 0.0f, false, 0.5f, 0.5f },
        { "cleared buffer", 2, 0.0f, 0.0f, true, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OutputAnalysis analysis;
        analysis.setMeterEnabled (true);

        auto block = constantBlock (c.channels, 512, c.left, c.right);
        // Writing a sample, even a zero, drops JUCE's cleared flag on the buffer, so only this
        // explicit clear tests a block that is flagged as cleared.
        if (c.markedClear)
            block.clear();
        analysis.updateOutputMeter (block, kRate);

        // Smoothing starts at zero, so one block leaves a * x * x and the level is |x| * sqrt(a).
        // For x = 0.5 and 512 samples that is 0.5 * 0.2916, about 0.146.
        const float root = std::sqrt (meterCoefficient (512, kRate));
        expectLevels (analysis.takeMeterLevels(), c.expectedLeft * root, c.expectedRight * root);
    }
}

TEST (OutputMeter, SmoothingFollowsTheBlockLength)
{
    OutputAnalysis analysis;
    analysis.setMeterEnabled (true);

    auto longBlock = constantBlock (2, 512, 0.5f, 0.5f);
    auto shortBlock = constantBlock (2, 64, 0.5f, 0.5f);
    analysis.updateOutputMeter (longBlock, kRate);
    analysis.updateOutputMeter (shortBlock, kRate);

    // The smoothing runs on mean squares, and the root is taken only at the end. The first block
    // gives about 0.02126, the second moves it by 0.0110 of the remaining 0.2287 to about 0.02379,
    // and the level is about 0.154. A coefficient fixed for one block length would miss this.
    const float first = 0.25f * meterCoefficient (512, kRate);
    const float second = first + (0.25f - first) * meterCoefficient (64, kRate);
    const float level = std::sqrt (second);
    expectLevels (analysis.takeMeterLevels(), level, level);
}

TEST (OutputMeter, LevelsAreTakenOnceAndMarkedStaleWithMinusOne)
{
    OutputAnalysis analysis;
    auto block = constantBlock (2, 512, 0.5f, 0.5f);

    expectLevels (analysis.takeMeterLevels(), -1.0f, -1.0f); // nothing produced yet

    analysis.updateOutputMeter (block, kRate); // meter off until the editor enables it
    expectLevels (analysis.takeMeterLevels(), -1.0f, -1.0f);

    // Switching the meter on publishes nothing by itself; a level appears only with the next
    // block.
    analysis.setMeterEnabled (true);
    expectLevels (analysis.takeMeterLevels(), -1.0f, -1.0f);

    analysis.updateOutputMeter (block, kRate);
    const auto taken = analysis.takeMeterLevels();
    EXPECT_GT (taken.left, 0.0f);
    EXPECT_GT (taken.right, 0.0f);
    expectLevels (analysis.takeMeterLevels(), -1.0f, -1.0f); // second take without a block

    // Prepare and release each publish a zero level that can be taken without any block. The
    // release also replaces the level still waiting from the block before it, so the display falls
    // to silence instead of holding the last value.
    analysis.prepare();
    expectLevels (analysis.takeMeterLevels(), 0.0f, 0.0f);
    analysis.updateOutputMeter (block, kRate);
    analysis.release();
    expectLevels (analysis.takeMeterLevels(), 0.0f, 0.0f);
}

TEST (OutputMeter, SmoothingRestartsFromSilenceAfterTheMeterWasOff)
{
    OutputAnalysis analysis;
    auto block = constantBlock (2, 512, 0.5f, 0.5f);

    analysis.setMeterEnabled (true);
    analysis.updateOutputMeter (block, kRate);
    const auto firstLevels = analysis.takeMeterLevels();
    // Two more blocks raise the smoothed value well above the first level, so anything carried
    // over the pause would show in the comparison below.
    analysis.updateOutputMeter (block, kRate);
    analysis.updateOutputMeter (block, kRate);

    analysis.setMeterEnabled (false);
    analysis.updateOutputMeter (block, kRate);
    analysis.setMeterEnabled (true);
    analysis.updateOutputMeter (block, kRate);
    expectLevels (analysis.takeMeterLevels(), firstLevels.left, firstLevels.right);

    // prepare and release clear the smoothing the same way
    analysis.updateOutputMeter (block, kRate);
    analysis.prepare();
    analysis.updateOutputMeter (block, kRate);
    expectLevels (analysis.takeMeterLevels(), firstLevels.left, firstLevels.right);
}

// ---------------------------------------------------------------------------------------------
// Scope

// Feeds blocks whose left samples count the output samples (right: their negatives).
class ScopeCapture : public testing::Test
{
protected:
    // The counter advances whether or not the block is captured, so dropped blocks leave a visible
    // gap in the values of later points. The values stay far below 2^24, where a float still holds
    // each integer exactly.
    void feed (int numSamples, double sampleRate = kRate, int stride = 1, int channels = 2)
    {
        juce::AudioBuffer<float> block (channels, numSamples);
        for (int i = 0; i < numSamples; ++i)
        {
            block.setSample (0, i, (float) (nextSample + i));
            if (channels > 1)
                block.setSample (1, i, (float) -(nextSample + i));
        }
        nextSample += numSamples;
        analysis->captureScopeBlock (block, sampleRate, stride);
    }

    // The snapshot holds consecutive points, one every `stride` samples from `firstSample`.
    void expectPoints (int firstSample, int stride, bool mirroredRight = true)
    {
        // Exact comparison is right here, as points are picked samples, not averages. A failed
        // assert leaves only this helper, at the first wrong point.
        for (int k = 0; k < kavro::kScopePoints; ++k)
        {
            const auto expected = (float) (firstSample + k * stride);
            ASSERT_EQ (snapshot.left[(size_t) k], expected) << "point " << k;
            ASSERT_EQ (snapshot.right[(size_t) k], mirroredRight ? -expected : expected) << "point " << k;
        }
    }

    // The counter must restart with the new object, or expected first samples would be offset by
    // the previous case.
    void restart()
    {
        analysis = std::make_unique<OutputAnalysis>();
        nextSample = 0;
    }

    std::unique_ptr<OutputAnalysis> analysis = std::make_unique<OutputAnalysis>();
    ScopeSnapshot snapshot;
    int nextSample = 0;
};

TEST_F (ScopeCapture, SnapshotIsCompleteAfterEnoughBlocksAndWaitsForTheEditor)
{
    analysis->setScopeEnabled (true);

    feed (512);
    EXPECT_FALSE (analysis->fetchScopeSnapshot (snapshot)); // half full
    feed (512);
    feed (512); // captures nothing: the full snapshot waits
    ASSERT_TRUE (analysis->fetchScopeSnapshot (snapshot));
    expectPoints (0, 1);
    EXPECT_DOUBLE_EQ (snapshot.secondsPerPoint, 1.0 / kRate);
    EXPECT_FALSE (analysis->fetchScopeSnapshot (snapshot)); // taken once

    // The next capture starts at the next block's first sample, same request.
    feed (512);
    feed (512);
    ASSERT_TRUE (analysis->fetchScopeSnapshot (snapshot));
    // Three blocks of 512 came before, the dropped one included, so the first point is sample
    // 1536.
    expectPoints (1536, 1);
}

TEST_F (ScopeCapture, PointsAreOneStrideApartAcrossBlockBoundaries)
{
    struct Case
    {
        double sampleRate;
        int stride;
    };
    const Case cases[] = { { 44100.0, 1 }, { 96000.0, 2 }, { 192000.0, 4 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz");
        restart();
        analysis->setScopeEnabled (true);

        // 301 is odd, so the read offset carries into the next block.
        while (! analysis->fetchScopeSnapshot (snapshot))
        {
            // Ends the loop if a snapshot never completes; ten times the samples needed is ample.
            ASSERT_LT (nextSample, 10 * 1024 * c.stride);
            // With stride 4 the first block yields samples 0 to 300; the next point, 304, lies at
            // offset 3 of the second block. Restarting at offset 0 would give 301 instead.
            feed (301, c.sampleRate, c.stride);
        }
        expectPoints (0, c.stride);
        // Each pair in the table is checked against its own spacing: 2 / 96000 and 4 / 192000 both
        // give 1 / 48000 s.
        EXPECT_DOUBLE_EQ (snapshot.secondsPerPoint, c.stride / c.sampleRate);
    }
}

TEST_F (ScopeCapture, OneChannelFeedsBothTraces)
{
    analysis->setScopeEnabled (true);
    feed (1024, kRate, 1, 1);
    ASSERT_TRUE (analysis->fetchScopeSnapshot (snapshot));
    expectPoints (0, 1, false);
}

TEST_F (ScopeCapture, NothingIsCapturedWithoutARequestAndRepeatedRequestsCountOnce)
{
    feed (1024);
    EXPECT_FALSE (analysis->fetchScopeSnapshot (snapshot));

    analysis->setScopeEnabled (true);
    analysis->setScopeEnabled (true); // no change of wish, no new generation
    feed (1024);
    ASSERT_TRUE (analysis->fetchScopeSnapshot (snapshot));
    // The block fed before the request was counted but not kept, so capture begins at 1024.
    expectPoints (1024, 1);

    analysis->setScopeEnabled (false);
    analysis->setScopeEnabled (false);
    feed (1024);
    EXPECT_FALSE (analysis->fetchScopeSnapshot (snapshot));
}

TEST_F (ScopeCapture, HalfCaptureIsDiscardedWhenTheRequestChanges)
{
    analysis->setScopeEnabled (true);
    feed (512);
    analysis->setScopeEnabled (false);
    analysis->setScopeEnabled (true);
    EXPECT_FALSE (analysis->fetchScopeSnapshot (snapshot)); // nothing complete was waiting

    feed (512);
    feed (512);
    ASSERT_TRUE (analysis->fetchScopeSnapshot (snapshot));
    // Had the first half survived, the snapshot would start at 0 and be complete one block
    // earlier.
    expectPoints (512, 1);
}

TEST_F (ScopeCapture, StaleCompleteSnapshotIsRefusedAndRecaptured)
{
    struct Case
    {
        const char* name;
        // Lambdas without captures convert to this plain function pointer.
        void (*renew) (OutputAnalysis&);
    };
    const Case cases[] = {
        { "request off and on", [] (OutputAnalysis& a) { a.setScopeEnabled (false); a.setScopeEnabled (true); } },
        { "prepare", [] (OutputAnalysis& a) { a.prepare(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        restart();
        analysis->setScopeEnabled (true);
        feed (1024); // complete, not fetched

        c.renew (*analysis);
        EXPECT_FALSE (analysis->fetchScopeSnapshot (snapshot));
        EXPECT_FALSE (analysis->fetchScopeSnapshot (snapshot)); // refused snapshot is gone

        // The scope request outlives a prepare: capture resumes here without enabling it again,
        // and the points start at 1024, not at the refused 0.
        feed (1024);
        ASSERT_TRUE (analysis->fetchScopeSnapshot (snapshot));
        expectPoints (1024, 1);
    }
}

// ---------------------------------------------------------------------------------------------
// The processor's feeds

TEST (OutputAnalysisInProcessor, PrepareSetsTheFeedsAndTheScopeStride)
{
    auto processor = std::make_unique<KavroSynthesizerAudioProcessor>();
    expectLevels (processor->takeMeterLevels(), -1.0f, -1.0f);

    processor->prepareToPlay (96000.0, 512);
    expectLevels (processor->takeMeterLevels(), 0.0f, 0.0f);
    EXPECT_EQ (processor->countActiveVoices(), 0);

    processor->setMeterEnabled (true);
    // The zero from prepare was already taken above, so nothing is waiting.
    expectLevels (processor->takeMeterLevels(), -1.0f, -1.0f);
    auto block = constantBlock (2, 2048, 0.5f, 0.5f);
    processor->updateOutputMeter (block);
    // The processor supplies the sample rate it was prepared with: 2048 / 11520 gives a
    // coefficient of about 0.163 and a level of about 0.202.
    const float level = 0.5f * std::sqrt (meterCoefficient (2048, 96000.0));
    expectLevels (processor->takeMeterLevels(), level, level);

    // 96 kHz: 1024 points cover 2048 samples.
    processor->setScopeEnabled (true);
    for (int i = 0; i < block.getNumSamples(); ++i)
        block.setSample (0, i, (float) i);
    processor->captureScopeBlock (block);
    ScopeSnapshot snapshot;
    ASSERT_TRUE (processor->fetchScopeSnapshot (snapshot));
    // At stride 2 point k is sample 2k, so the last point, 1023, is sample 2046.
    EXPECT_EQ (snapshot.left[1], 2.0f);
    EXPECT_EQ (snapshot.left[1023], 2046.0f);
    EXPECT_DOUBLE_EQ (snapshot.secondsPerPoint, 2.0 / 96000.0);

    // A prepare while a snapshot waits makes it stale.
    processor->captureScopeBlock (block);
    processor->prepareToPlay (48000.0, 512);
    EXPECT_FALSE (processor->fetchScopeSnapshot (snapshot));

    processor->updateOutputMeter (block);
    processor->releaseResources();
    expectLevels (processor->takeMeterLevels(), 0.0f, 0.0f);
}
} // namespace
