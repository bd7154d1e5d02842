/*
 * Checks a chorus effect by its output and by the delays it reports. makeChorus builds a fully wet
 * instance whose settings already stand at their targets, and impulseResponse sends one impulse
 * through it, so the place and shape of the echo can be compared with worked-out numbers. The
 * sweep tests read tapDelaySamples instead, either to measure the phase between the channels or to
 * check the limits. Processing is in place: the buffers passed in are the ones examined
 * afterwards.
 */
#include <gtest/gtest.h>

#include "engine/EnsembleChorus.h"

#include <cmath>
#include <vector>

namespace
{
using kavro::EnsembleChorus;

constexpr double kRate = 48000.0; // Hz

struct Stereo
{
    std::vector<float> left, right;
};

EnsembleChorus makeChorus (double sampleRate, float depth, float delayMs, float feedback, float phase = 0.0f,
                           float rate = 0.8f)
{
    // snapSettings must come last: it ends the glide towards the values just set, so the first
    // sample already uses them. A later setParameters without a snap glides.
    EnsembleChorus chorus;
    chorus.prepare ({ sampleRate, 4096, 2 });
    chorus.setParameters (rate, depth, delayMs, feedback, phase);
    chorus.setMix (1.0f);
    chorus.snapSettings();
    return chorus;
}

// An impulse on both channels at sample 0, then silence.
Stereo impulseResponse (EnsembleChorus& chorus, int numSamples)
{
    Stereo out { std::vector<float> ((size_t) numSamples), std::vector<float> ((size_t) numSamples) };
    out.left[0] = out.right[0] = 1.0f;
    float* channels[] = { out.left.data(), out.right.data() };
    chorus.process (channels, 2, 0, numSamples);
    return out;
}

double sum (const std::vector<float>& x, int from, int to)
{
    double s = 0.0;
    for (int i = from; i < to; ++i)
        s += x[(size_t) i];
    return s;
}

TEST (EnsembleChorus, WithoutDepthTheImpulseReturnsLowPassedAfterTheDelay)
{
    // The low-pass sits at 10 kHz, or at 0.4 of a lower sample rate.
    struct Case { double sampleRate; float delayMs; float toneHz; };
    for (const auto& c : { Case { 48000.0, 10.0f, 10000.0f }, Case { 22050.0, 20.0f, 8820.0f } })
    {
        auto chorus = makeChorus (c.sampleRate, 0.0f, c.delayMs, 0.0f);
        const auto out = impulseResponse (chorus, 2000);
        // 10 ms at 48 kHz gives 480 samples, 20 ms at 22.05 kHz gives 441.
        const int delay = (int) std::lround (c.delayMs * 0.001 * c.sampleRate);
        // One-pole low-pass coefficient: the impulse comes out as k, then k(1 - k), and so on. For
        // 10 kHz at 48 kHz, k is about 0.73 and the next sample about 0.197.
        const float k = 1.0f - std::exp (-2.0f * juce::MathConstants<float>::pi * c.toneHz / (float) c.sampleRate);

        for (int i = 1; i < delay - 1; ++i)
            ASSERT_EQ (out.left[(size_t) i], 0.0f) << i;
        EXPECT_NEAR (out.left[(size_t) delay], k, 1.0e-4f) << c.sampleRate;
        EXPECT_NEAR (out.left[(size_t) delay + 1], k * (1.0f - k), 1.0e-4f) << c.sampleRate;
        EXPECT_EQ (out.left, out.right);
    }
}

TEST (EnsembleChorus, FeedbackRepeatsAtAThirdOfTheLevel)
{
    // A setting of 1 expects the same ratio as 0.95, so the feedback must stop growing there. A
    // negative setting flips the sign of successive repeats.
    struct Case { float feedback; double ratio; };
    for (const auto& c : { Case { 0.95f, 0.35 }, Case { -0.95f, -0.35 }, Case { 1.0f, 0.35 }, Case { -1.0f, -0.35 } })
    {
        auto chorus = makeChorus (kRate, 0.0f, 10.0f, c.feedback);
        const auto out = impulseResponse (chorus, 2400);
        // Each repeat lies in its own 10 ms window; the low-pass keeps its area.
        const double first = sum (out.left, 480, 960), second = sum (out.left, 960, 1440), third = sum (out.left, 1440, 1920);
        EXPECT_NEAR (second / first, c.ratio, 0.01) << c.feedback;
        EXPECT_NEAR (third / second, c.ratio, 0.01) << c.feedback;
    }
}

// The phase, in cycles, of the main sweep of tap 0 of a channel.
double mainSweepPhase (const std::vector<float>& delays, double rate)
{
    // Correlates the delays with a cosine and a sine at the sweep rate. For a sweep sin(angle +
    // p), re grows with sin p and im with cos p, so atan2 (re, im) gives p. The constant centre
    // delay cancels only over whole cycles.
    double re = 0.0, im = 0.0;
    for (size_t n = 0; n < delays.size(); ++n)
    {
        const double angle = juce::MathConstants<double>::twoPi * rate * (double) n / kRate;
        re += delays[n] * std::cos (angle);
        im += delays[n] * std::sin (angle);
    }
    return std::atan2 (re, im) / juce::MathConstants<double>::twoPi; // sin reference
}

TEST (EnsembleChorus, RightChannelSweepIsOffsetByThePhaseKnob)
{
    // The right channel leads by a sixth of a cycle before the knob adds anything; 180 degrees
    // adds a half, and 1/6 + 1/2 = 2/3.
    struct Case { float phase; double offset; };
    for (const auto& c : { Case { 0.0f, 1.0 / 6.0 }, Case { 180.0f, 2.0 / 3.0 } })
    {
        // 0.25 Hz for 4 s: whole cycles of both sweeps (the second runs at 5.7575 Hz).
        const float rate = 0.25f;
        auto chorus = makeChorus (kRate, 1.0f, 20.0f, 0.0f, c.phase, rate);
        std::vector<float> left, right, silence (1, 0.0f);
        for (int n = 0; n < 4 * (int) kRate; ++n)
        {
            // The delays are read before each one-sample process call, so entry n belongs to
            // sample n, as mainSweepPhase assumes.
            left.push_back (chorus.tapDelaySamples (0, 0));
            right.push_back (chorus.tapDelaySamples (1, 0));
            float* channels[] = { silence.data(), silence.data() };
            chorus.process (channels, 1, 0, 1);
        }
        double offset = mainSweepPhase (right, rate) - mainSweepPhase (left, rate);
        // Wraps the difference into 0..1, so that -1/3 counts as 2/3.
        offset -= std::floor (offset);
        EXPECT_NEAR (offset, c.offset, 0.01) << c.phase;
    }
}

TEST (EnsembleChorus, SettingsGlideOverFiftyMilliseconds)
{
    auto chorus = makeChorus (kRate, 0.0f, 10.0f, 0.0f);
    chorus.setParameters (0.8f, 0.0f, 20.0f, 0.0f, 0.0f);

    // The delay moves from 480 to 960 samples over 2400: an impulse now meets
    // the line at n = 480 + 480 n / 2400, at n = 600.
    const auto out = impulseResponse (chorus, 1200);
    // Stays -1 if no echo arrives, which fails the check below. The search starts at 1 to pass
    // over the impulse itself.
    int first = -1;
    for (int i = 1; i < 1200 && first < 0; ++i)
        if (std::abs (out.left[(size_t) i]) > 1.0e-6f)
            first = i;
    EXPECT_NEAR (first, 600, 2);
}

TEST (EnsembleChorus, LongestSweepStaysInsideTheLine)
{
    auto chorus = makeChorus (kRate, 1.0f, 30.0f, 0.95f, 90.0f, 20.0f);
    std::vector<float> noise (48000);
    juce::Random random (7);
    for (auto& x : noise)
        x = random.nextFloat() * 2.0f - 1.0f;
    // Both channels get the same noise but need separate buffers, because process overwrites them.
    auto copy = noise;
    float* channels[] = { noise.data(), copy.data() };
    chorus.process (channels, 2, 0, (int) noise.size());
    for (float x : noise)
        ASSERT_TRUE (std::isfinite (x) && std::abs (x) < 4.0f);

    // The line is taken as 70 ms plus four samples; a delay may come no closer than two samples to
    // its full length.
    const int lineLength = (int) std::ceil (0.07 * kRate) + 4;
    for (int channel : { 0, 1 })
        for (int tap : { 0, 1, 2 })
        {
            EXPECT_GE (chorus.tapDelaySamples (channel, tap), 1.0f);
            EXPECT_LE (chorus.tapDelaySamples (channel, tap), (float) (lineLength - 2));
        }
}
} // namespace
