// The noise source: generator, ranges and the spectral tilt of the four colours.

#include "OscillatorTestSupport.h"

#include <gtest/gtest.h>

using namespace kavro;
using namespace kavro::test;

namespace
{
std::vector<float> renderNoise (int colour, int numSamples, std::uint32_t seed = 0x9E3779B9u)
{
    NoiseFilterState filter;
    std::vector<float> out ((size_t) numSamples);
    for (auto& x : out)
        x = noiseSample (seed, colour, filter);
    return out;
}

// Average power per Hz in a band, over many windowed frames.
double bandDensity (int colour, double sampleRate, double loHz, double hiHz)
{
    double sum = 0.0;
    for (std::uint32_t frame = 1; frame <= 8; ++frame)
    {
        const auto signal = renderNoise (colour, PowerSpectrum::size + 8192, frame * 0x1234567u);
        PowerSpectrum spectrum (signal, sampleRate); // the last frame: the colour filters have settled
        sum += (spectrum.totalPower (loHz) - spectrum.totalPower (hiHz)) / (hiHz - loHz);
    }
    return sum;
}
} // namespace

TEST (Noise, ColoursKeepTheirRanges)
{
    struct Case { int colour; float low, high; };
    constexpr Case cases[] = {
        { noiseWhite, -0.5f, 0.5f }, { noisePink, -1.0f, 1.0f }, { noiseBrown, -1.0f, 1.0f },
        { noiseBlue, -0.7f, 0.7f }, { 9, -0.5f, 0.5f }, // an unknown colour is white
    };

    for (const auto& c : cases)
    {
        const auto noise = renderNoise (c.colour, 200000);
        const auto [lo, hi] = std::minmax_element (noise.begin(), noise.end());
        EXPECT_GE (*lo, c.low) << c.colour;
        EXPECT_LE (*hi, c.high) << c.colour;
        EXPECT_LT (*lo, 0.5f * c.low) << c.colour; // and they use them
        EXPECT_GT (*hi, 0.5f * c.high) << c.colour;

        double mean = 0.0;
        for (auto x : noise)
            mean += x;
        EXPECT_NEAR (mean / double (noise.size()), 0.0, c.colour == noiseBrown ? 0.05 : 0.01) << c.colour;
    }

    EXPECT_EQ (renderNoise (9, 1000), renderNoise (noiseWhite, 1000));
}

TEST (Noise, ColoursTiltTheSpectrumAsNamed)
{
    // Density five octaves up against density at 200..400 Hz: white flat, pink -3 dB and
    // brown -6 dB per octave, blue rising.
    struct Case { int colour; double minDb, maxDb; };
    constexpr Case cases[] = {
        { noiseWhite, -1.5, 1.5 }, { noisePink, -17.0, -13.0 }, { noiseBrown, -32.0, -27.0 }, { noiseBlue, 27.0, 32.0 },
    };

    for (const auto rate : kTestSampleRates)
        for (const auto& c : cases)
        {
            const auto low = bandDensity (c.colour, rate, 200.0, 400.0);
            const auto high = bandDensity (c.colour, rate, 6400.0, 12800.0);
            const auto tiltDb = 10.0 * std::log10 (high / low);
            EXPECT_GT (tiltDb, c.minDb) << c.colour << " at " << rate;
            EXPECT_LT (tiltDb, c.maxDb) << c.colour << " at " << rate;
        }
}

TEST (Noise, GeneratorIsDeterministicAndNeverSticksAtZero)
{
    EXPECT_EQ (renderNoise (noisePink, 5000, 42u), renderNoise (noisePink, 5000, 42u));
    EXPECT_NE (renderNoise (noisePink, 5000, 42u), renderNoise (noisePink, 5000, 43u));

    std::uint32_t state = 0;
    NoiseFilterState filter;
    noiseSample (state, noiseWhite, filter);
    EXPECT_EQ (state, kNoiseStateReplacement);
    for (int n = 0; n < 100000; ++n)
    {
        noiseSample (state, noiseWhite, filter);
        ASSERT_NE (state, 0u);
    }
}

TEST (Noise, ColourFiltersStartClean)
{
    NoiseFilterState filter;
    std::uint32_t state = 7u;
    for (int n = 0; n < 100; ++n)
        noiseSample (state, noiseBrown, filter);
    filter.reset();
    for (auto v : filter.values)
        EXPECT_EQ (v, 0.0f);
}
