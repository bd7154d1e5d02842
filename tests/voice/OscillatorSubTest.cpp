// The sub oscillator: octaves below OSC 1, its two shapes and its band-limiting.

#include "OscillatorTestSupport.h"

#include <gtest/gtest.h>

using namespace kavro;
using namespace kavro::test;

namespace
{
// The increment passed on is that of OSC 1, not of the sub; renderSubOscillator derives the lower
// pitch from subOctave and moves subPhase on through its reference.
std::vector<float> renderSub (double osc1Hz, double rate, int subOctave, bool square, int numSamples)
{
    double subPhase = 0.0;
    const auto increment = incrementForHz (osc1Hz, rate);
    std::vector<float> out ((size_t) numSamples);
    for (auto& x : out)
        x = renderSubOscillator (subPhase, increment, subOctave, square);
    return out;
}

// The frequency (Hz) whose band holds the most energy.
double loudestHz (const std::vector<float>& signal, double rate)
{
    PowerSpectrum spectrum (signal, rate);
    double best = 0.0, bestHz = 0.0;
    // Starting at 20 Hz skips DC, and a width of 0 reads a single bin. The answer is therefore as
    // coarse as one bin, about 2.9 Hz at 48 kHz, and stays 0 for a silent signal.
    for (double hz = 20.0; hz < rate / 2; hz += spectrum.binHz())
        if (const auto p = spectrum.powerNear (hz, 0); p > best)
        {
            best = p;
            bestHz = hz;
        }
    return bestHz;
}
} // namespace

TEST (SubOscillator, SoundsOneOrTwoOctavesBelowOsc1)
{
    struct Case { int subOctave; double ratio; };
    // Octaves outside -2..-1 go to the nearer end: 0 sounds like -1 and -7 like -2.
    constexpr Case cases[] = { { -1, 0.5 }, { -2, 0.25 }, { 0, 0.5 }, { -7, 0.25 } };

    for (const auto rate : kTestSampleRates)
        for (const auto& c : cases)
            for (const bool square : { false, true })
            {
                const auto signal = renderSub (1234.5, rate, c.subOctave, square, PowerSpectrum::size);
                // Two bins of tolerance are about 5.9 Hz at 48 kHz, far less than the gap between
                // the two octaves at 617 and 309 Hz.
                EXPECT_NEAR (loudestHz (signal, rate), 1234.5 * c.ratio, 2.0 * rate / PowerSpectrum::size)
                    << c.subOctave << (square ? " square" : " sine") << " at " << rate;
                EXPECT_NEAR (peakOf (signal), square ? 0.58f : 0.82f, square ? 0.1f : 1.0e-3f);
                EXPECT_TRUE (allFinite (signal));
            }
}

TEST (SubOscillator, SquareIsBandLimited)
{
    for (const auto rate : kTestSampleRates)
    {
        // Doubled because the sub runs one octave down, so its own fundamental is 3987.1 Hz.
        const auto osc1Hz = 2.0 * 3987.1;
        const auto signal = renderSub (osc1Hz, rate, -1, true, PowerSpectrum::size);
        EXPECT_LT (PowerSpectrum (signal, rate).aliasingDb ({ osc1Hz / 2 }), -25.0) << rate;

        // Odd harmonics only, as a square has.
        PowerSpectrum spectrum (signal, rate);
        // The frequency of OSC 1 is the sub's second harmonic, so it must hold next to nothing.
        EXPECT_LT (spectrum.powerNear (osc1Hz) / spectrum.powerNear (osc1Hz / 2), 1.0e-6) << rate;
    }
}

TEST (SubOscillator, SilentAdvanceKeepsItInTime)
{
    // At 150 and 75 Hz the 10000 steps cover about 34 and 17 cycles, so the wrap at two pi is
    // passed many times.
    const auto increment = incrementForHz (300.0, 44100.0);
    for (const int subOctave : { -1, -2 })
    {
        double sounding = 1.0, silent = 1.0;
        for (int n = 0; n < 10000; ++n)
        {
            renderSubOscillator (sounding, increment, subOctave, true);
            advanceSubOscillator (silent, increment, subOctave);
        }
        // Exact equality on doubles: the silent path has to do the same arithmetic as the sounding
        // one, or a sub that is muted and brought back would have drifted.
        EXPECT_EQ (sounding, silent);
        EXPECT_GE (silent, 0.0);
        EXPECT_LT (silent, kTwoPi);
    }
}
