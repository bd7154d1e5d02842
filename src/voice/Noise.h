#pragma once

// The voice's noise source: a 32-bit xorshift generator and its four colours
// (White, Pink, Brown, Blue). The generator state and the colour filter memory
// belong to the voice; these functions only advance them. Audio thread: no
// allocation, no lock.

#include <algorithm>
#include <array>
#include <cstdint>

namespace kavro
{
enum NoiseColour : int
{
    noiseWhite = 0,
    noisePink = 1,
    noiseBrown = 2,
    noiseBlue = 3
};

constexpr std::uint32_t kNoiseStateReplacement = 0x6D2B79F5u; // taken whenever the state would become 0

// Memory of the colour filters: pink b0..b6, brown integrator, previous white value.
struct NoiseFilterState
{
    static constexpr int pinkCount = 7;
    static constexpr int brownIndex = 7;
    static constexpr int previousWhiteIndex = 8;

    std::array<float, 9> values {};

    void reset() noexcept { values.fill (0.0f); }
};

// One xorshift step; never returns 0, so the generator cannot stick.
constexpr std::uint32_t nextNoiseState (std::uint32_t x) noexcept
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x != 0 ? x : kNoiseStateReplacement;
}

// One noise sample in a colour (any unknown colour is White); advances state and filter.
// White spans -0.5..0.5, Pink and Brown are clamped to +-1, Blue is unclamped.
inline float noiseSample (std::uint32_t& state, int colour, NoiseFilterState& filter) noexcept
{
    state = nextNoiseState (state);
    const auto u = static_cast<float> (state >> 8) / 16777215.0f;
    const auto w = 2.0f * u - 1.0f;
    auto& v = filter.values;

    switch (colour)
    {
        case noisePink:
        {
            // Kellett's refined pink filter.
            v[0] = 0.99886f * v[0] + 0.0555179f * w;
            v[1] = 0.99332f * v[1] + 0.0750759f * w;
            v[2] = 0.969f * v[2] + 0.153852f * w;
            v[3] = 0.8665f * v[3] + 0.3104856f * w;
            v[4] = 0.55f * v[4] + 0.5329522f * w;
            v[5] = -0.7616f * v[5] - 0.016898f * w;
            const auto out = (v[0] + v[1] + v[2] + v[3] + v[4] + v[5] + v[6] + 0.5362f * w) * 0.1f;
            v[6] = 0.115926f * w;
            return std::clamp (out, -1.0f, 1.0f);
        }

        case noiseBrown:
        {
            auto& s = v[NoiseFilterState::brownIndex];
            s = 0.995f * s + 0.04f * w;
            return std::clamp (0.65f * s, -1.0f, 1.0f);
        }

        case noiseBlue:
        {
            auto& previous = v[NoiseFilterState::previousWhiteIndex];
            const auto out = (w - previous) * 0.35f;
            previous = w;
            return out;
        }

        default:
            v[NoiseFilterState::previousWhiteIndex] = w;
            return u - 0.5f;
    }
}

} // namespace kavro
