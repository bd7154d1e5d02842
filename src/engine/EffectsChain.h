#pragma once

// The effects chain after the voices: phaser, chorus (or the ensemble),
// stereo delay and reverb, each behind a bypass crossfade and with its own
// mix, which the matrix may modulate sample by sample. A moved mix knob ramps
// to its new value; at mix 0 an effect is off as if bypassed. The processor
// runs the chain in its block tail (engine/EffectsChain.cpp, with the delay in
// engine/StereoDelay.cpp and the reverb path in engine/ReverbPath.cpp); what
// is here are the small pieces that stand on their own. Audio thread only.

#include "voice/SmoothedRamp.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace kavro
{
// The order of the chain, of the bypass ramps and of the effect-mix totals.
enum class EffectIndex : int { phaser = 0, chorus, delay, reverb };
inline constexpr int kNumEffects = 4;

inline constexpr double kBypassFadeSeconds = 0.008;
// A mix knob's move, and what enters an effect as it starts, take as long as its switch.
inline constexpr double kMixRampSeconds = kBypassFadeSeconds;
inline constexpr double kInputFadeSeconds = kBypassFadeSeconds;
inline constexpr double kMasterRampSeconds = 0.012; // the Volume knob's move, as a voice's output level
inline constexpr double kChorusModeFadeSeconds = 0.02;
inline constexpr double kDelayGlideSeconds = 0.03;
inline constexpr double kDelayLineSeconds = 16.0;
inline constexpr double kPredelayLineSeconds = 0.5;
inline constexpr int kMixPieceSamples = 64;          // modulated mixes are taken per piece of this length
inline constexpr int kMaxMixModulationSamples = 65536;
inline constexpr float kEffectIdleLevel = 1.0e-7f;   // a bypass ramp at or below this is silent
inline constexpr float kMixActiveThreshold = 1.0e-4f;
inline constexpr float kRunawayPeak = 8.0f;          // effect output beyond this is a runaway
// The framework chorus's delay line: its 100 ms centre-delay limit plus 10 ms of sweep.
inline constexpr double kChorusDelayLineSeconds = 0.11;
inline constexpr float kMaxMakeupGain = 1.2589254f;  // +2 dB

// Keeps a mix's loudness level as dry and wet are blended, at most +2 dB.
inline float equalPowerMakeupGain (float mix) noexcept
{
    const float m = std::clamp (mix, 0.0f, 1.0f);
    const float s = (1.0f - m) * (1.0f - m) + m * m;
    return s <= 0.0f ? 1.0f : std::min (1.0f / std::sqrt (s), kMaxMakeupGain);
}

inline bool isUnityGain (float gain) noexcept { return rampTargetsEqual (gain, 1.0f); }

// The first-order all-pass that shifts the right channel by the phase knob:
// y = c·y' − c·x + x', blended into x by `amount` (0..1).
struct PhaseShiftState
{
    float previousInput = 0.0f, previousOutput = 0.0f;

    float process (float x, float coefficient, float amount) noexcept
    {
        const float y = coefficient * previousOutput - coefficient * x + previousInput;
        previousInput = x;
        previousOutput = y;
        return x + (y - x) * amount;
    }
};

// One read of a circular line at a fractional delay (in samples) behind the
// write position, linearly interpolated; the sample after the last is the first.
inline float readDelayLine (const float* line, int length, int writeIndex, float delay) noexcept
{
    float position = (float) writeIndex - delay;
    if (position < 0.0f)
        position += (float) length;
    if (! (position >= 0.0f && position < (float) length)) // also NaN, which no clamp stops
        position = 0.0f;
    const int i = (int) position;
    const float fraction = position - (float) i;
    const float next = line[i + 1 < length ? i + 1 : 0];
    return line[i] + (next - line[i]) * fraction;
}

// What a delay line writes back: soft saturation that keeps feedback bounded.
inline float saturateDelayWrite (float v) noexcept { return v / (std::abs (v) * 0.18f + 1.0f); }

// The reverb's three-band tilt: the band above the high split scaled by one
// gain, the band below the low split by another, the middle unchanged.
struct ReverbShapeCoefficients
{
    float lowFrequency = std::numeric_limits<float>::quiet_NaN();
    float highFrequency = std::numeric_limits<float>::quiet_NaN();
    float lowTime = std::numeric_limits<float>::quiet_NaN();
    float highTime = std::numeric_limits<float>::quiet_NaN();
    float lowCoefficient = 1.0f, highCoefficient = 1.0f;
    float lowGain = 1.0f, highGain = 1.0f;
};

struct ReverbShapeBands
{
    float low = 0.0f, high = 0.0f;

    float process (float x, const ReverbShapeCoefficients& c) noexcept
    {
        low += (x - low) * c.lowCoefficient;
        high += (x - high) * c.highCoefficient;
        return (x - high) * c.highGain + low * c.lowGain + (high - low);
    }
};

// Some effects never fall silent on their own: without input the framework
// reverb settles into a faint tone of its own, and the feedback loops of the
// delay and of the framework phaser can hold values just above the smallest
// float, where each step of their filters is flushed to zero. Once an effect's
// input has been exactly 0 for longer than what entered it takes to drain, and
// its wet output has stayed below -96 dBFS (RMS) over a window of a second, or
// of its longest delay when that is longer, so that no repeat falls between two
// windows, the effect is cleared and rests, skipped, until input returns.
inline constexpr float kEffectRestLevel = 1.5848932e-5f; // -96 dBFS
inline constexpr double kEffectRestSeconds = 1.0;

struct EffectRest
{
    int silentInputSamples = 0; // exactly 0 in, samples in a row
    double windowEnergy = 0.0;  // the wet's sum of squares (per channel) since the window began
    int windowSamples = 0;
    bool resting = false;

    // Before a piece: true while the effect rests and its input stays silent; input wakes it.
    bool restsThrough (bool inputSilent) noexcept
    {
        if (resting && inputSilent)
            return true;
        resting = false;
        return false;
    }

    // Once the input is silent and what entered the effect has drained, the wet
    // is measured a window at a time, from piece ends on.
    bool listens (bool inputSilent, int length, int drainSamples) noexcept
    {
        if (! inputSilent)
        {
            silentInputSamples = 0;
            windowEnergy = 0.0;
            windowSamples = 0;
            return false;
        }
        silentInputSamples = std::min (silentInputSamples + length, std::numeric_limits<int>::max() / 2);
        return silentInputSamples > drainSamples;
    }

    // After a listened piece: true when the last window's wet was quiet enough to rest.
    bool settles (double pieceEnergy, int length, int windowLength) noexcept
    {
        windowEnergy += pieceEnergy;
        windowSamples += length;
        if (windowSamples < windowLength)
            return false;
        const bool quiet = windowEnergy / windowSamples < (double) kEffectRestLevel * kEffectRestLevel;
        windowEnergy = 0.0;
        windowSamples = 0;
        return quiet;
    }
};

// The rest's window in samples: a second, or the longest delay in use when that is longer.
inline int effectRestWindow (double sampleRate, int longestDelaySamples = 0) noexcept
{
    return std::max ((int) std::ceil (kEffectRestSeconds * sampleRate), longestDelaySamples);
}

// True when the first `channels` channels hold exactly 0 (either sign) over the range.
inline bool isSilent (const juce::AudioBuffer<float>& buffer, int channels, int start, int length) noexcept
{
    for (int ch = 0; ch < channels; ++ch)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (buffer.getReadPointer (ch, start), length);
        if (range.getStart() != 0.0f || range.getEnd() != 0.0f)
            return false;
    }
    return true;
}

// The sum of squares over the range, averaged over the first `channels` channels.
inline double channelEnergy (const juce::AudioBuffer<float>& buffer, int channels, int start, int length) noexcept
{
    double sum = 0.0;
    for (int ch = 0; ch < channels; ++ch)
    {
        const float* x = buffer.getReadPointer (ch, start);
        for (int i = 0; i < length; ++i)
            sum += (double) x[i] * x[i];
    }
    return channels > 0 ? sum / channels : 0.0;
}

// The settings last handed to the effect units; NaN = never handed over, so
// the next update pushes it.
enum class FxSetting : int
{
    phaserRate, phaserDepth, phaserFeedback, phaserMix, phaserCentre, phaserLowCut, phaserHighCut,
    chorusRate, chorusDepth, chorusDelay, chorusFeedback, chorusMix,
    reverbRoomSize, reverbDamping, reverbWidth, reverbHighCut,
    reverbChorusRate, reverbChorusDepth, reverbChorusDelay, reverbChorusMix,
    delayHighCut, predelayMs,
    count
};

struct FxParamCache
{
    std::array<float, (size_t) FxSetting::count> values {};

    FxParamCache() noexcept { markNeverApplied(); }
    void markNeverApplied() noexcept { values.fill (std::numeric_limits<float>::quiet_NaN()); }

    void forget (FxSetting s) noexcept { values[(size_t) s] = std::numeric_limits<float>::quiet_NaN(); }

    // True, and remembered, when the value differs from the one last handed over.
    bool changed (FxSetting s, float value) noexcept
    {
        auto& cached = values[(size_t) s];
        if (cached == value)
            return false;
        cached = value;
        return true;
    }
};
} // namespace kavro
