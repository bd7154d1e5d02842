#pragma once

// The end of the block's signal path: the gain on the summed voices, the
// sanitising of what the voices produced, and the master gain with its soft
// knee. Each formula is written once here; the effects chain uses the same
// sanitising before its stages.

#include "voice/SmoothedRamp.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace kavro
{
inline constexpr float kVoiceSumGain = 0.88f;           // headroom for 40 voices before the effects
inline constexpr float kSanitiseFloor = 1.0e-20f;       // below this a sample is denormal dust
inline constexpr float kSanitiseCeiling = 4.0f;         // no stage ever sees more than ±4
inline constexpr float kKneeThreshold = 0.965f;         // the master stays linear up to here
inline constexpr float kKneeWidth = 1.0f - kKneeThreshold; // 0.035000026 in single precision

// Non-finite samples and denormal dust become 0, and magnitudes above 4 are clamped.
inline float sanitisedSample (float x) noexcept
{
    if (! std::isfinite (x) || std::abs (x) < kSanitiseFloor)
        return 0.0f;
    return juce::jlimit (-kSanitiseCeiling, kSanitiseCeiling, x);
}

// Linear up to the threshold, then a tanh curve that approaches ±1 and never passes it.
inline float softKnee (float y) noexcept
{
    if (! std::isfinite (y))
        return 0.0f;

    const float magnitude = std::abs (y);
    if (magnitude <= kKneeThreshold)
        return y;

    const float bent = kKneeThreshold + kKneeWidth * std::tanh ((magnitude - kKneeThreshold) / kKneeWidth);
    return y < 0.0f ? -bent : bent;
}

inline void sanitiseBuffer (juce::AudioBuffer<float>& buffer) noexcept
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* samples = buffer.getWritePointer (ch);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            samples[i] = sanitisedSample (samples[i]);
    }
}

// The master gain and soft knee over the whole buffer. `sanitiseFirst` is set
// when the voices rendered and no effect stage sanitised them already.
inline void applyMasterStage (juce::AudioBuffer<float>& buffer, float masterGain, bool sanitiseFirst) noexcept
{
    if (buffer.hasBeenCleared())
        return; // silence stays silence whatever the gain

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* samples = buffer.getWritePointer (ch);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const float x = sanitiseFirst ? sanitisedSample (samples[i]) : samples[i];
            samples[i] = softKnee (x * masterGain);
        }
    }
}

// The same with the gain read from a ramp, which moves on by the buffer's length;
// an idle ramp gives the constant-gain stage above.
inline void applyMasterStage (juce::AudioBuffer<float>& buffer, LinearRamp<float>& masterGain, bool sanitiseFirst) noexcept
{
    if (! masterGain.isSmoothing())
    {
        applyMasterStage (buffer, masterGain.getTarget(), sanitiseFirst);
        return;
    }

    if (buffer.hasBeenCleared())
    {
        skipRampSamples (masterGain, buffer.getNumSamples()); // silence stays silence, and the ramp moves on
        return;
    }

    // Every channel steps its own copy, so all of them take the same gains.
    auto channelGain = masterGain;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        channelGain = masterGain;
        auto* samples = buffer.getWritePointer (ch);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const float x = sanitiseFirst ? sanitisedSample (samples[i]) : samples[i];
            samples[i] = softKnee (x * channelGain.nextValue());
        }
    }
    masterGain = channelGain;
}
} // namespace kavro
