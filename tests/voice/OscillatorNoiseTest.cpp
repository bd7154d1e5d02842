// The noise source: generator, ranges and the spectral tilt of the four colours.

#include "OscillatorTestSupport.h"
#include "support/MakeProcessor.h"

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

// Eight generator runs, each long enough for the colour filters to settle
// before the last spectrum frame.
std::vector<std::vector<float>> generatorFrames (int colour)
{
    std::vector<std::vector<float>> frames;
    for (std::uint32_t frame = 1; frame <= 8; ++frame)
        frames.push_back (renderNoise (colour, PowerSpectrum::size + 8192, frame * 0x1234567u));
    return frames;
}

// Density five octaves up against density at 200..400 Hz, in dB, averaged
// over the last spectrum frame of each signal.
double spectralTiltDb (const std::vector<std::vector<float>>& signals, double sampleRate)
{
    const auto density = [&] (double loHz, double hiHz)
    {
        double sum = 0.0;
        for (const auto& signal : signals)
        {
            PowerSpectrum spectrum (signal, sampleRate);
            sum += (spectrum.totalPower (loHz) - spectrum.totalPower (hiHz)) / (hiHz - loHz);
        }
        return sum;
    };
    return 10.0 * std::log10 (density (6400.0, 12800.0) / density (200.0, 400.0));
}

// The colours by their "noiseType" choice text: white flat, pink -3 dB and
// brown -6 dB per octave, blue rising.
struct ColourTilt
{
    const char* choice;
    int colour;
    double minDb, maxDb;
};
constexpr ColourTilt kColourTilts[] = {
    { "White", noiseWhite, -1.5, 1.5 },
    { "Pink", noisePink, -17.0, -13.0 },
    { "Brown", noiseBrown, -32.0, -27.0 },
    { "Blue", noiseBlue, 27.0, 32.0 },
};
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
    for (const auto rate : kTestSampleRates)
        for (const auto& c : kColourTilts)
        {
            const auto tiltDb = spectralTiltDb (generatorFrames (c.colour), rate);
            EXPECT_GT (tiltDb, c.minDb) << c.choice << " at " << rate;
            EXPECT_LT (tiltDb, c.maxDb) << c.choice << " at " << rate;
        }
}

TEST (Noise, EachNoiseTypeChoiceSoundsItsColourThroughTheVoice)
{
    // The colour is picked by its choice text, as a user picks it, and heard
    // through a whole voice with every oscillator off and the filter bypassed.
    constexpr double kRate = 48000.0; // Hz
    constexpr int kBlock = 512;
    constexpr int kSettle = 4800; // samples: the attack and the colour filters

    for (const auto& c : kColourTilts)
    {
        SCOPED_TRACE (c.choice);
        auto p = makeProcessor();
        auto* noiseType = dynamic_cast<juce::AudioParameterChoice*> (p->getParameterTree().getParameter ("noiseType"));
        ASSERT_NE (noiseType, nullptr);
        const int index = noiseType->choices.indexOf (c.choice);
        ASSERT_GE (index, 0);
        p->setParameterPlain ("noiseType", (float) index);

        for (const char* id : { "osc1Bypass", "osc2Bypass", "subBypass", "filterBypass" })
            p->setParameterPlain (id, 1.0f);
        p->setParameterPlain ("noiseBypass", 0.0f);
        p->setParameterPlain ("noiseLevel", 0.5f);
        p->setParameterPlain ("attack", 0.001f);
        p->setParameterPlain ("sustain", 1.0f);
        p->prepareToPlay (kRate, kBlock);

        std::vector<float> rendered;
        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), 0);
        while (rendered.size() < (size_t) (kSettle + 8 * PowerSpectrum::size))
        {
            p->processBlock (buffer, midi);
            midi.clear();
            rendered.insert (rendered.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + kBlock);
        }

        std::vector<std::vector<float>> frames;
        for (int f = 0; f < 8; ++f)
        {
            const auto begin = rendered.begin() + kSettle + f * PowerSpectrum::size;
            frames.emplace_back (begin, begin + PowerSpectrum::size);
        }
        ASSERT_GT (*std::max_element (frames[0].begin(), frames[0].end()), 0.01f) << "the voice renders no noise";

        const auto tiltDb = spectralTiltDb (frames, kRate);
        EXPECT_GT (tiltDb, c.minDb);
        EXPECT_LT (tiltDb, c.maxDb);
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
