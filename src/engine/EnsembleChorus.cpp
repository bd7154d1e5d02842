/*
 * Runs a stereo chorus sample by sample: the input plus some filtered output goes into a circular
 * line, three swept taps read it back, and their low-passed mean is blended with the dry signal.
 * prepare must size the line first, since process returns at once while it has no length.
 * setParameters and setMix only set targets; process then picks one of three loops, for gliding,
 * unswept or steady settings, which share processSample. Write position, phases and tone states
 * carry over from call to call until clearState resets them.
 */
#include "engine/EnsembleChorus.h"

#include "engine/EffectsChain.h"

#include <algorithm>
#include <cmath>

namespace kavro
{
namespace
{
constexpr double kTwoPiCycles = juce::MathConstants<double>::twoPi;
constexpr double kLineSeconds = 0.07;      // 30 ms delay plus 3 ms of sweep, with room
constexpr int kLineGuardSamples = 4;
constexpr double kGlideSeconds = 0.05;
constexpr float kMaxToneHz = 10000.0f;
constexpr float kMaxFeedback = 0.95f;
constexpr float kFeedbackScale = 0.36842105f; // ±0.95 becomes ±0.35
constexpr float kRightOffsetCycles = 1.0f / 6.0f;
constexpr float kThird = 1.0f / 3.0f;
constexpr float kMaxSweepMs = 3.0f;

// Brings a phase back into 0..1 cycles. A step of under one cycle needs no more than the first two
// tests; std::floor serves the rest, so that 2.25 gives 0.25 and -0.25 gives 0.75.
double wrapCycles (double phase) noexcept
{
    if (phase >= 0.0 && phase < 1.0)
        return phase;
    if (phase >= 1.0 && phase < 2.0)
        return phase - 1.0;
    return phase - std::floor (phase);
}
} // namespace

EnsembleChorus::EnsembleChorus() noexcept
{
    rate.setCurrentAndTarget (0.8f);
    depth.setCurrentAndTarget (0.45f);
    delay.setCurrentAndTarget (8.0f);
    feedback.setCurrentAndTarget (0.0f);
    spread.setCurrentAndTarget (0.0f);
    mix.setCurrentAndTarget (0.2f);
}

void EnsembleChorus::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    lineLength = (int) std::ceil (kLineSeconds * sampleRate) + kLineGuardSamples;
    delayLine.setSize (2, lineLength);
    // A resized buffer may hold old or undefined samples, so the line counts as dirty and
    // clearState below really zeroes it.
    lineClear = false;

    // The cutoff is 10 kHz from a 25 kHz sample rate up and 0.4 of the rate below that; at 44.1
    // kHz the coefficient comes to about 0.76.
    const float toneHz = std::min (0.4f * (float) sampleRate, kMaxToneHz);
    toneCoefficient = 1.0f - std::exp (-2.0f * juce::MathConstants<float>::pi * toneHz / (float) sampleRate);

    for (auto* ramp : { &rate, &depth, &delay, &feedback, &spread, &mix })
        ramp->setRampLength (sampleRate, kGlideSeconds);
    clearState();
}

void EnsembleChorus::setParameters (float rateHz, float newDepth, float delayMs, float newFeedback, float phaseDegrees) noexcept
{
    rate.setTarget (std::clamp (rateHz, 0.01f, 20.0f));
    depth.setTarget (std::clamp (newDepth, 0.0f, 1.0f));
    delay.setTarget (std::clamp (delayMs, 1.0f, 30.0f));
    // Scaled after limiting: 0.5 becomes about 0.184, and values beyond ±0.95 end at ±0.35.
    feedback.setTarget (newFeedback < -kMaxFeedback ? -0.35f : std::min (newFeedback, kMaxFeedback) * kFeedbackScale);
    spread.setTarget (std::clamp (phaseDegrees, 0.0f, 180.0f) / 360.0f);
}

void EnsembleChorus::setMix (float newMix) noexcept
{
    mix.setTarget (std::clamp (newMix, 0.0f, 1.0f));
}

void EnsembleChorus::clearState() noexcept
{
    // Zeroing is skipped when nothing was written since the last clear, so repeated calls are
    // cheap. Glides are left alone; snapSettings ends those.
    if (! lineClear)
        delayLine.clear();
    lineClear = true;
    writeIndex = 0;
    mainPhase = secondPhase = 0.0;
    toneState[0] = toneState[1] = 0.0f;
}

void EnsembleChorus::snapSettings() noexcept
{
    for (auto* ramp : { &rate, &depth, &delay, &feedback, &spread, &mix })
        ramp->snapToTarget();
}

bool EnsembleChorus::anySmoothing() const noexcept
{
    return rate.isSmoothing() || depth.isSmoothing() || delay.isSmoothing() || feedback.isSmoothing()
        || spread.isSmoothing() || mix.isSmoothing();
}

EnsembleChorus::Settings EnsembleChorus::targets() const noexcept
{
    return { rate.getTarget(), depth.getTarget(), delay.getTarget(), feedback.getTarget(), spread.getTarget(),
             mix.getTarget() };
}

EnsembleChorus::Settings EnsembleChorus::nextSmoothed() noexcept
{
    Settings s;
    s.rate = rate.nextValue();
    s.depth = depth.nextValue();
    s.delay = delay.nextValue();
    s.feedback = feedback.nextValue();
    s.spread = spread.nextValue();
    s.mix = mix.nextValue();
    return s;
}

EnsembleChorus::Sweep EnsembleChorus::currentSweep() const noexcept
{
    const float main = (float) (kTwoPiCycles * mainPhase);
    const float second = (float) (kTwoPiCycles * secondPhase);
    return { std::sin (main), std::cos (main), std::sin (second), std::cos (second) };
}

EnsembleChorus::TapOffsets EnsembleChorus::tapOffsetsFor (float spreadCycles) noexcept
{
    TapOffsets offsets;
    offsets.spread = spreadCycles;
    for (int ch = 0; ch < 2; ++ch)
    {
        const float channelOffset = ch == 0 ? 0.0f : spreadCycles + kRightOffsetCycles;
        for (int tap = 0; tap < 3; ++tap)
        {
            const double k = (double) tap / 3.0;
            const double mainAngle = kTwoPiCycles * (k + channelOffset);
            const double secondAngle = kTwoPiCycles * (k - channelOffset);
            offsets.mainSin[ch][tap] = (float) std::sin (mainAngle);
            offsets.mainCos[ch][tap] = (float) std::cos (mainAngle);
            offsets.secondSin[ch][tap] = (float) std::sin (secondAngle);
            offsets.secondCos[ch][tap] = (float) std::cos (secondAngle);
        }
    }
    return offsets;
}

// sin(main + offset) and sin(second + offset) by the angle-sum rule.
float EnsembleChorus::tapDelay (int channel, int tap, const Settings& s, const Sweep& sweep,
                                const TapOffsets& o) const noexcept
{
    // The sweep stays below the delay itself: 8 ms at depth 0.45 swings by 3 × 0.45 = 1.35 ms, and
    // 1 ms at full depth by 0.55 ms. The weights 0.8 and 0.2 add up to 1, so m stays within ±1.
    const float sweepMs = std::min (0.55f * s.delay, kMaxSweepMs) * s.depth;
    const float main = sweep.mainSin * o.mainCos[channel][tap] + sweep.mainCos * o.mainSin[channel][tap];
    const float second = sweep.secondSin * o.secondCos[channel][tap] + sweep.secondCos * o.secondSin[channel][tap];
    const float m = 0.8f * main + 0.2f * second;
    const float samples = (m * sweepMs + s.delay) * (float) sampleRate * 0.001f;
    // At least one sample back and at most two short of the line's length, so the interpolated
    // read does not wrap round onto the newest sample.
    return std::clamp (samples, 1.0f, (float) (lineLength - 2));
}

float EnsembleChorus::tapDelaySamples (int channel, int tap) const noexcept
{
    if (lineLength <= 0)
        return 0.0f;
    // Uses the targets, so during a glide the result is where the tap is heading rather than what
    // process reads.
    const auto s = targets();
    return tapDelay (std::clamp (channel, 0, 1), std::clamp (tap, 0, 2), s, currentSweep(), tapOffsetsFor (s.spread));
}

template <bool withDepth>
void EnsembleChorus::processSample (float* const* channels, int numChannels, int index, const Settings& s) noexcept
{
    const float stillDelay = std::clamp (s.delay * (float) sampleRate * 0.001f, 1.0f, (float) (lineLength - 2));
    Sweep sweep {};
    if constexpr (withDepth)
    {
        // The offsets' sines are recomputed only when the spread moves; the cache starts at -1,
        // which no clamped spread equals.
        if (s.spread != offsets.spread)
            offsets = tapOffsetsFor (s.spread);
        sweep = currentSweep();
    }

    for (int ch = 0; ch < numChannels; ++ch)
    {
        float* line = delayLine.getWritePointer (ch);
        const float x = channels[ch][index];
        line[writeIndex] = x + toneState[ch] * s.feedback;

        float sum = 0.0f;
        for (int tap = 0; tap < 3; ++tap)
        {
            const float d = withDepth ? tapDelay (ch, tap, s, sweep, offsets) : stillDelay;
            sum += readDelayLine (line, lineLength, writeIndex, d);
        }

        const float wet = sum * 0.33333334f;
        toneState[ch] += (wet - toneState[ch]) * toneCoefficient;
        channels[ch][index] = x * (1.0f - s.mix) + toneState[ch] * s.mix;
    }

    if (++writeIndex >= lineLength)
        writeIndex = 0;
    // Advanced once, after the channels, so that they share one sweep position. At 0.8 Hz the
    // second sweep runs at 0.23 × 0.8 + 5.7 = 5.884 Hz.
    mainPhase = wrapCycles (mainPhase + (double) s.rate / sampleRate);
    secondPhase = wrapCycles (secondPhase + (double) (0.23f * s.rate + 5.7f) / sampleRate);
}

void EnsembleChorus::processSmoothing (float* const* channels, int numChannels, int startSample, int numSamples) noexcept
{
    for (int i = startSample; i < startSample + numSamples; ++i)
        processSample<true> (channels, numChannels, i, nextSmoothed());
}

// At depth 0 the three taps fall together on one delay, so no sine is needed; the phases still
// advance, and the sweep goes on from the right place once depth returns.
void EnsembleChorus::processWithoutDepth (float* const* channels, int numChannels, int startSample, int numSamples) noexcept
{
    const auto s = targets();
    for (int i = startSample; i < startSample + numSamples; ++i)
        processSample<false> (channels, numChannels, i, s);
}

void EnsembleChorus::processSteady (float* const* channels, int numChannels, int startSample, int numSamples) noexcept
{
    const auto s = targets();
    for (int i = startSample; i < startSample + numSamples; ++i)
        processSample<true> (channels, numChannels, i, s);
}

void EnsembleChorus::process (float* const* channels, int numChannels, int startSample, int numSamples) noexcept
{
    if (channels == nullptr || numChannels <= 0 || numSamples <= 0 || lineLength <= 0)
        return;

    numChannels = std::min (numChannels, 2);
    lineClear = false;

    // The unswept loop asks for finite phases and settings because a NaN in the sweep would
    // survive multiplication by a zero depth; such values take the swept loop, so the short cut
    // does not change the output.
    if (anySmoothing())
        processSmoothing (channels, numChannels, startSample, numSamples);
    else if (depth.getTarget() == 0.0f && std::isfinite (mainPhase) && std::isfinite (secondPhase)
             && std::isfinite (rate.getTarget()) && std::isfinite (spread.getTarget()))
        processWithoutDepth (channels, numChannels, startSample, numSamples);
    else
        processSteady (channels, numChannels, startSample, numSamples);
}
} // namespace kavro
