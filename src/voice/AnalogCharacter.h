#pragma once

// The "analog" character of a voice: small fixed deviations drawn once from a
// hash of the voice's index (so every voice is a little different, and the
// same voice is the same on every run), and the multipliers and offsets that
// the analog amount makes of them.

#include "voice/Noise.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace kavro
{
namespace analog
{
// 32-bit mixing hash.
constexpr std::uint32_t hash32 (std::uint32_t x) noexcept
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// Uniform 0..1 from the low 24 bits of the hash.
inline float unitFromSeed (std::uint32_t seed) noexcept
{
    return (float) (hash32 (seed) & 0xFFFFFFu) / 16777215.0f;
}

// Uniform -1..1.
inline float bipolarFromSeed (std::uint32_t seed) noexcept
{
    return 2.0f * unitFromSeed (seed) - 1.0f;
}

constexpr double kGoldenFraction = 0.6180339887498949;

// Noise generator seed; never 0, since a zero state would stay silent.
constexpr std::uint32_t noiseSeedForVoice (int voiceIndex) noexcept
{
    const std::uint32_t m = (std::uint32_t) std::max (voiceIndex, 0) + 1u;
    const std::uint32_t s = m * 0x9E3779B9u + 0xA341316Cu;
    return s != 0 ? s : kNoiseStateReplacement;
}
} // namespace analog

// Indices of the eleven shape values.
enum AnalogShapeIndex : int
{
    shapeG1 = 0, // mix saturation threshold
    shapeO1,     // mix saturation asymmetry
    shapeG2,     // mix saturation curve
    shapeG3,     // resonance scale
    shapeG4,     // drive scale
    shapeO2,     // drive asymmetry
    shapeG5,     // output saturation threshold
    shapeG6,     // output saturation curve
    shapeO3,     // output saturation asymmetry
    shapeS1,     // pair applied to G1 and G5
    shapeS2,     // pair applied to G2, G4 and G6
    numShapeValues
};

// Fixed per-voice deviations, all in -1..1 except panDirection.
struct AnalogDeviations
{
    float driftDepth = 0.0f;
    float cutoffDeviation = 0.0f;
    float levelDeviation = 0.0f;
    float envTimeDeviation = 0.0f;
    float osc1DriftWeight = 0.0f;
    float osc1LevelDeviation = 0.0f;
    float osc2DriftWeight = 0.0f;
    float osc2LevelDeviation = 0.0f;
    std::array<float, 4> sourceLevelDeviations {}; // OSC1, OSC2, sub, noise
    std::array<float, numShapeValues> shapeDeviations {};
    float panDirection = 0.0f; // ±0.35..±1; sign alternates between paired voices
};

// Start state of the two slow drift phasors.
struct DriftSeeds
{
    std::array<double, 2> startAngles {}; // radians
    std::array<double, 2> ratesHz {};
};

inline AnalogDeviations analogDeviationsForVoice (int voiceIndex) noexcept
{
    using analog::bipolarFromSeed;
    const std::uint32_t i = (std::uint32_t) std::max (voiceIndex, 0);
    const std::uint32_t m = i + 1u;

    AnalogDeviations d;
    d.driftDepth = bipolarFromSeed (m * 0x9E3779B9u + 0x12345u);
    d.cutoffDeviation = bipolarFromSeed (m * 0x85EBCA6Bu + 0x23456u);
    d.levelDeviation = bipolarFromSeed (m * 0xC2B2AE35u + 0x34567u);
    d.envTimeDeviation = bipolarFromSeed (m * 0x27D4EB2Fu + 0x45678u);
    d.osc1DriftWeight = bipolarFromSeed (m * 0xA24BAED5u + 0x13579u);
    d.osc1LevelDeviation = bipolarFromSeed (m * 0x7FEB352Du + 0x3579Bu);
    d.osc2DriftWeight = bipolarFromSeed (m * 0x9FB21C65u + 0x2468Au);
    d.osc2LevelDeviation = bipolarFromSeed (m * 0x846CA68Bu + 0x468ACu);
    d.sourceLevelDeviations = { bipolarFromSeed (m * 0x6C8E9CF5u + 0x579BDu),
                                bipolarFromSeed (m * 0xB5297A4Du + 0x68ACEu),
                                bipolarFromSeed (m * 0x1B56C4E9u + 0x79BDFu),
                                bipolarFromSeed (m * 0x94D049BBu + 0x8ACE0u) };

    auto& s = d.shapeDeviations;
    s[shapeG1] = bipolarFromSeed (m * 0x369DEA0Fu + 0x9BDF1u);
    s[shapeO1] = bipolarFromSeed (m * 0xDB4F0B91u + 0xACE02u);
    s[shapeG2] = bipolarFromSeed (i * 0xBB67AE85u + 0xBB738D98u);
    s[shapeG3] = bipolarFromSeed (m * 0x4F1BBCDCu + 0xCE024u);
    s[shapeG4] = bipolarFromSeed (m * 0x8F4C5A93u + 0xDF135u);
    s[shapeO2] = bipolarFromSeed (i * 0x2C1B3C6Du + 0x2C293EB3u);
    s[shapeG5] = bipolarFromSeed (m * 0x5F356495u + 0xF1357u);
    s[shapeG6] = bipolarFromSeed (m * 0x6A09E667u + 0x2468u);
    s[shapeO3] = bipolarFromSeed (i * 0x3C6EF372u + 0x3C7028EBu);
    s[shapeS1] = bipolarFromSeed (m * 0x510E527Fu + 0x2468Au);
    s[shapeS2] = bipolarFromSeed (m * 0x9B05688Cu + 0x3579Bu);

    // Voices 2k and 2k+1 share a magnitude and lean to opposite sides.
    const float magnitude = 0.35f + 0.65f * analog::unitFromSeed ((i >> 1) * 0x1F83D9ABu + 0x1F884257u);
    d.panDirection = (i & 1u) != 0 ? magnitude : -magnitude;
    return d;
}

inline DriftSeeds driftSeedsForVoice (int voiceIndex) noexcept
{
    using analog::unitFromSeed;
    const std::uint32_t i = (std::uint32_t) std::max (voiceIndex, 0);

    DriftSeeds seeds;
    seeds.startAngles = { juce::MathConstants<double>::twoPi * (double) unitFromSeed (i * 0x165667B1u + 0x165BCF3Au),
                          juce::MathConstants<double>::twoPi * (double) unitFromSeed (i * 0xD3A2646Cu + 0xD3A8DD06u) };
    seeds.ratesHz = { 0.055 + 0.07 * (double) unitFromSeed (i * 0xFD7046C5u + 0xFD77D070u),
                      0.12 + 0.09 * (double) unitFromSeed (i * 0xB55A4F09u + 0xB562E9C5u) };
    return seeds;
}

// Oscillator start phase in radians: spread by the golden ratio so that
// neighbouring voices never start in phase.
inline double osc1StartPhaseForVoice (int voiceIndex) noexcept
{
    const double x = (double) (std::uint32_t) std::max (voiceIndex, 0) * analog::kGoldenFraction;
    return (x - std::floor (x)) * juce::MathConstants<double>::twoPi;
}

inline double osc2StartPhaseFrom (double osc1Phase) noexcept
{
    return std::fmod (osc1Phase + juce::MathConstants<double>::twoPi * 0.25, juce::MathConstants<double>::twoPi);
}

// The values a voice uses, derived from its deviations and the analog amount.
struct AnalogValues
{
    float cutoffScale = 1.0f;
    float outputScale = 1.0f;
    float envTimeScale = 1.0f;
    float osc1LevelScale = 1.0f;
    float osc2LevelScale = 1.0f;
    std::array<float, 4> sourceLevelScales { 1.0f, 1.0f, 1.0f, 1.0f };
    // G1..G6 (gains, neutral 1) and O1..O3 (offsets, neutral 0); S1 and S2
    // are already folded into the gains they scale.
    std::array<float, numShapeValues> shape { 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f };
    float analogPan = 0.0f;
};

namespace analog
{
constexpr float kActiveThreshold = 1.0e-6f;

// Scales the listed deviations from their neutral value down so that the sum
// of their magnitudes is at most cap.
template <size_t N>
inline void capDeviationSum (std::array<float, numShapeValues>& shape, const int (&indices)[N], float neutral,
                             float cap) noexcept
{
    float sum = 0.0f;
    for (int index : indices)
        sum += std::abs (shape[(size_t) index] - neutral);

    if (sum > cap && sum > 1.0e-9f)
    {
        const float scale = cap / sum;
        for (int index : indices)
            shape[(size_t) index] = neutral + (shape[(size_t) index] - neutral) * scale;
    }
}
} // namespace analog

// a: shaped analog amount; c: analog amount weighted by the voice's activity.
inline AnalogValues deriveAnalogValues (const AnalogDeviations& d, float a, float c) noexcept
{
    AnalogValues v;
    if (! (a > analog::kActiveThreshold))
        return v;

    v.cutoffScale = 1.0f + 0.022f * a * d.cutoffDeviation;
    v.outputScale = 1.0f + 0.01f * a * d.levelDeviation;
    v.envTimeScale = 1.0f + 0.02f * a * d.envTimeDeviation;
    v.osc1LevelScale = 1.0f + 0.005f * a * d.osc1LevelDeviation;
    v.osc2LevelScale = 1.0f + 0.005f * a * d.osc2LevelDeviation;

    constexpr std::array<float, 4> sourceDepths { 0.0035f, 0.0035f, 0.0045f, 0.0045f };
    for (size_t k = 0; k < 4; ++k)
        v.sourceLevelScales[k] = 1.0f + a * d.sourceLevelDeviations[k] * sourceDepths[k];

    const auto& s = d.shapeDeviations;
    auto& out = v.shape;
    out[shapeG1] = 1.0f + 0.022f * a * s[shapeG1];
    out[shapeO1] = 0.015f * a * s[shapeO1];
    out[shapeG2] = 1.0f + 0.052f * a * s[shapeG2];
    out[shapeG3] = 1.0f + 0.022f * a * s[shapeG3];
    out[shapeG4] = 1.0f + 0.035f * a * s[shapeG4];
    out[shapeO2] = 0.01f * a * s[shapeO2];
    out[shapeG5] = 1.0f + 0.016f * a * s[shapeG5];
    out[shapeG6] = 1.0f + 0.052f * a * s[shapeG6];
    out[shapeO3] = 0.0085f * a * s[shapeO3];
    out[shapeS1] = 1.0f + 0.006f * a * s[shapeS1];
    out[shapeS2] = 1.0f + 0.008f * a * s[shapeS2];

    if (c > analog::kActiveThreshold)
    {
        out[shapeS1] *= 1.0f - 0.005f * c;
        out[shapeS2] *= 1.0f + 0.003f * c;
    }

    out[shapeG1] *= out[shapeS1];
    out[shapeG5] *= out[shapeS1];
    out[shapeG2] *= out[shapeS2];
    out[shapeG4] *= out[shapeS2];
    out[shapeG6] *= out[shapeS2];

    // The caps keep the summed character within a musical range.
    analog::capDeviationSum (out, { shapeG2, shapeG4, shapeG6 }, 1.0f, 0.095f * a);
    analog::capDeviationSum (out, { shapeO1, shapeO2, shapeO3 }, 0.0f, 0.024f * a);
    analog::capDeviationSum (out, { shapeG1, shapeG5 }, 1.0f, 0.034f * a);

    v.analogPan = (0.005f * a + 0.003f * c) * d.panDirection;
    return v;
}
} // namespace kavro
