// The oscillator tables: the saw partial tables, the wavetable bank, the formant-lock
// bank and their readers.

#include "OscillatorTestSupport.h"

#include <gtest/gtest.h>


using namespace kavro;
using namespace kavro::test;

namespace
{
// Amplitude of sine harmonic k in one cycle of n samples.
template <typename Sample>
double sineHarmonic (const Sample* cycle, int n, int k)
{
    // Correlates the cycle with a sine of k whole periods; the factor 2 / n turns the sum into a
    // signed amplitude. Cosine parts cancel out and do not show.
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += double (cycle[i]) * std::sin (kTwoPi * double (k) * i / n);
    return 2.0 * sum / n;
}

// Power of each harmonic 0..2048 of one 4096-sample cycle.
std::vector<double> harmonicPowers (const float* cycle)
{
    // Order 12 is 4096 points, one whole cycle, so bin k is exactly harmonic k and no window is
    // needed.
    juce::dsp::FFT fft (12);
    // The transform works in place and needs twice as many floats as it has points.
    std::vector<float> data ((size_t) kWaveformLength * 2, 0.0f);
    std::copy (cycle, cycle + kWaveformLength, data.begin());
    fft.performFrequencyOnlyForwardTransform (data.data());
    std::vector<double> power ((size_t) kWaveformLength / 2 + 1);
    for (size_t k = 0; k < power.size(); ++k)
        power[k] = double (data[k]) * double (data[k]);
    return power;
}

// The given harmonic itself is not counted. For -1 the unsigned start index wraps round to 0, so
// the sum covers all bins, DC included.
double powerAbove (const std::vector<double>& power, int harmonic)
{
    double sum = 0.0;
    for (size_t k = (size_t) harmonic + 1; k < power.size(); ++k)
        sum += power[k];
    return sum;
}

double total (const std::vector<double>& power) { return powerAbove (power, -1); }

// The search skips DC but the distance is taken from begin(), so the result is the harmonic number
// itself. It needs at least one bin beyond DC.
int strongestHarmonic (const std::vector<double>& power)
{
    return int (std::max_element (power.begin() + 1, power.end()) - power.begin());
}

// Leaves out the extra sample at the end of the cycle, which only repeats the first.
float peakOf (const float* cycle)
{
    float peak = 0.0f;
    for (int n = 0; n < kWaveformLength; ++n)
        peak = std::max (peak, std::abs (cycle[n]));
    return peak;
}

// Builds the banks on demand, so the tests using it run alone or in any order; the reference stays
// tied to the shared bank.
const WavetableBank& wavetableBank()
{
    ensureOscillatorBanksBuilt();
    return *getWavetableBank();
}

const FormantLockBank& formantLockBank()
{
    ensureOscillatorBanksBuilt();
    return *getFormantLockBank();
}

// A phase that lands exactly on sample index i of a cycle.
double phaseAtSample (int i) { return kTwoPi * i / kWaveformLength; }

constexpr double kNoHarmonicLimit = 1.0e-11; // relative power: nothing but rounding
} // namespace

//==============================================================================
TEST (SawTables, HoldTheUnnormalisedPartialSums)
{
    // Upper partials 4..14 at their raw weights -(0.86 + 0.055 k) / k, nothing else;
    // the pair table adds the 2nd and 3rd harmonic pair.
    for (int k = 1; k <= 24; ++k)
    {
        // For k = 4 this is -(0.86 + 0.22) / 4 = -0.27. Going on to k = 24 shows that the partials
        // really stop after 14.
        const auto expectedUpper = (k >= 4 && k <= 14) ? -(0.86 + 0.055 * k) / k : 0.0;
        const auto expectedLow = k == 2 ? -0.055 : k == 3 ? -0.045 : 0.0;

        std::vector<float> upper ((size_t) kSawTableLength), low ((size_t) kSawTableLength);
        for (int i = 0; i < kSawTableLength; ++i)
        {
            // The pair table interleaves the two sums, so they are pulled apart to be measured as
            // plain cycles.
            upper[(size_t) i] = sawPairTable[(size_t) i].upper;
            low[(size_t) i] = sawPairTable[(size_t) i].low;
        }

        EXPECT_NEAR (sineHarmonic (sawPartialTable.data(), kSawTableLength, k), expectedUpper, 1.0e-6) << k;
        // The upper half of a pair has to equal the separate partial table, or the sound would
        // depend on which of the two tables is read.
        EXPECT_NEAR (sineHarmonic (upper.data(), kSawTableLength, k), expectedUpper, 1.0e-6) << k;
        EXPECT_NEAR (sineHarmonic (low.data(), kSawTableLength, k), expectedLow, 1.0e-6) << k;
    }

    // The extra last sample lets a reader interpolate between i and i + 1 at the end of the cycle
    // without wrapping the index.
    EXPECT_EQ (sawPartialTable[kSawTableLength], sawPartialTable[0]);
    EXPECT_EQ (sawPairTable[kSawTableLength].upper, sawPairTable[0].upper);
    EXPECT_EQ (sawPairTable[kSawTableLength].low, sawPairTable[0].low);
}

TEST (SawTables, TableReadMatchesTheDirectSumWhereBothApply)
{
    const auto delta = 0.02; // every partial below the fade zone
    for (int i = 0; i < 200; ++i)
    {
        // The offset keeps the phases away from simple fractions of a cycle, such as 0 and pi,
        // where sine partials vanish and an error could hide.
        const auto phase = kTwoPi * (i + 0.123) / 200.0;
        EXPECT_NEAR (sawPartials (phase, delta), sawPartialsDirect (phase, delta), 2.0e-5) << phase;
    }
}

//==============================================================================
TEST (WavetableBank, EveryWaveformPeaksAt082AndRepeatsItsFirstSample)
{
    const auto& bank = wavetableBank();
    for (int frame = 0; frame < WavetableBank::numFrames; ++frame)
        for (int level = 0; level < WavetableBank::numLevels; ++level)
        {
            const auto* w = bank.waveform (frame, level);
            EXPECT_NEAR (peakOf (w), 0.82f, 1.0e-6f) << frame << "/" << level;
            // A waveform occupies kWaveformLength + 1 samples, with the repeat closing the cycle
            // for interpolation.
            EXPECT_EQ (w[kWaveformLength], w[0]) << frame << "/" << level;
        }
}

TEST (WavetableBank, LevelsHoldNoHarmonicAboveTheirLimit)
{
    const auto& bank = wavetableBank();
    for (int frame = 0; frame < WavetableBank::numFrames; ++frame)
        for (int level = 0; level < WavetableBank::numLevels; ++level)
        {
            const auto power = harmonicPowers (bank.waveform (frame, level));
            // Level n may hold harmonics up to 2^n: level 0 only the fundamental, level 3 up to
            // harmonic 8, level 9 up to 512.
            EXPECT_LT (powerAbove (power, 1 << level) / total (power), kNoHarmonicLimit) << frame << "/" << level;
        }

    // The saw's top level reaches harmonic 512; the square has odd harmonics only.
    const auto saw = harmonicPowers (bank.waveform (2, 9));
    // The upper limit alone would also accept a table that stops too early, so the highest
    // permitted harmonic must be present as well.
    EXPECT_GT (saw[512] / total (saw), 1.0e-7);
    const auto square = harmonicPowers (bank.waveform (3, 9));
    EXPECT_LT ((square[2] + square[4] + square[100]) / total (square), kNoHarmonicLimit);
    // In an ideal square the third harmonic has 1/9 of the fundamental's power, about 9 % of the
    // total.
    EXPECT_GT (square[3] / total (square), 0.05);

    // Level 0 of every frame is the bare fundamental.
    for (int frame = 0; frame < WavetableBank::numFrames; ++frame)
        EXPECT_NEAR (bank.waveform (frame, 0)[kWaveformLength / 4], 0.82f, 1.0e-6f) << frame;
}

TEST (WavetableBank, VowelFramesPeakAtTheirFirstFormant)
{
    // Sampled at the harmonics of 110 Hz: A 600 Hz, E 400, I 250, O 400, U 350.
    struct Case { int frame; int harmonic; };
    // The expected harmonic is the one nearest to the formant: 600 / 110 = 5.45 gives 5, 400 / 110
    // = 3.64 gives 4, 250 / 110 = 2.27 gives 2 and 350 / 110 = 3.18 gives 3.
    constexpr Case cases[] = { { 4, 5 }, { 5, 4 }, { 6, 2 }, { 7, 4 }, { 8, 3 } };
    const auto& bank = wavetableBank();
    for (const auto& c : cases)
        EXPECT_EQ (strongestHarmonic (harmonicPowers (bank.waveform (c.frame, 9))), c.harmonic) << c.frame;
}

TEST (WavetableReader, PositionMorphsAcrossTheFrames)
{
    const auto& bank = wavetableBank();
    // Half the sample rate lies 5000 harmonics up at this increment, well beyond the 512 of level
    // 9, so no blend with a lower level disturbs the comparison.
    const auto lowIncrement = kTwoPi * 0.0001; // thousands of harmonics fit: the top level alone
    const auto at = [&] (int frame, int i) { return bank.waveform (frame, 9)[i]; };

    for (const int i : { 3, 700, 2048, 4000 })
    {
        // The phase falls on a stored sample, so interpolation along the cycle returns that sample
        // and only the morph between frames is tested.
        const auto phase = phaseAtSample (i);
        EXPECT_FLOAT_EQ (readWavetableBank (&bank, false, phase, lowIncrement, 0.0f), at (0, i));
        // Position 1 lands on the last frame of the set, which has no next frame to blend with.
        // Reading on would bring in vowel A from frame 4.
        EXPECT_FLOAT_EQ (readWavetableBank (&bank, false, phase, lowIncrement, 1.0f), at (3, i)); // Square alone
        // The position spans frames 0 to 3, so 0.5 * 3 = 1.5 is halfway between frames 1 and 2.
        EXPECT_NEAR (readWavetableBank (&bank, false, phase, lowIncrement, 0.5f), 0.5f * (at (1, i) + at (2, i)), 1.0e-6f);
        EXPECT_FLOAT_EQ (readWavetableBank (&bank, true, phase, lowIncrement, 0.0f), at (4, i));  // vowel A
        EXPECT_FLOAT_EQ (readWavetableBank (&bank, true, phase, lowIncrement, 1.0f), at (8, i));  // vowel U alone
        EXPECT_FLOAT_EQ (readWavetableBank (&bank, true, phase, lowIncrement, 7.0f), at (8, i));  // clamped
    }
}

// From 0.23 cycles per sample the second harmonic is at 0.46 or higher, close to or beyond the
// limit of 0.5. The position selects frame 2, yet frame 0 serves as the reference because level 0
// is the same bare fundamental in each frame.
TEST (WavetableReader, NearTheTopOnlyThePureFundamentalIsRead)
{
    const auto& bank = wavetableBank();
    for (const auto cycles : { 0.23, 0.3, 0.45, 0.6 })
        for (const int i : { 100, 1000, 3000 })
            EXPECT_FLOAT_EQ (readWavetableBank (&bank, false, phaseAtSample (i), kTwoPi * cycles, 0.66667f),
                             bank.waveform (0, 0)[i]);
}

TEST (WavetableReader, NoHarmonicPassesAliasingAtAnyPitch)
{
    // Without the banks the oscillator would be silent, and aliasingDb gives 0 dB for silence,
    // which fails the limit.
    ensureOscillatorBanksBuilt();
    for (const auto rate : kTestSampleRates)
        for (const auto hz : { 61.7, 523.3, 1987.1, 7013.0, 15013.0 })
            for (const bool osc2 : { false, true })
            {
                SCOPED_TRACE (testing::Message() << hz << " Hz at " << rate << (osc2 ? " OSC2" : " OSC1"));
                TestOscillator osc (! osc2, rate);
                osc.increment = incrementForHz (hz, rate);
                // Lies between frames for both oscillators: 0.55 * 3 = 1.65 for OSC 1, and 0.55 *
                // 4 = 2.2 vowels along for OSC 2, whose formant lock is left at 0.
                osc.wavetablePosition = 0.55f;
                const auto signal = osc.renderBlock (waveformWavetable, PowerSpectrum::size);
                EXPECT_LT (PowerSpectrum (signal, rate).aliasingDb ({ hz }), -80.0);
            }
}

TEST (WavetableReader, ReturnsSilenceForNoBankOrNonFiniteInput)
{
    const auto& bank = wavetableBank();
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ (readWavetableBank (nullptr, false, 1.0, 0.01, 0.5f), 0.0f);
    EXPECT_EQ (readWavetableBank (&bank, false, nan, 0.01, 0.5f), 0.0f);
    EXPECT_EQ (readWavetableBank (&bank, false, 1.0, HUGE_VAL, 0.5f), 0.0f);
    EXPECT_EQ (readWavetableBank (&bank, true, 1.0, 0.01, std::numeric_limits<float>::quiet_NaN()), 0.0f);
    // The same call with usable input sounds, so the zeros above come from the rejected argument
    // and not from a zero crossing at this phase.
    EXPECT_NE (readWavetableBank (&bank, true, 1.0, 0.01, 0.5f), 0.0f);
}

//==============================================================================
TEST (FormantLockBank, RowsRiseInHalfSemitonesFromMidiNoteZero)
{
    // Row r lies at 440 * 2^((r - 138) / 24) Hz, two rows per MIDI note. Note 69 is row 138, and
    // row 0 is 440 * 2^-5.75 = 8.176 Hz.
    const auto& bank = formantLockBank();
    EXPECT_NEAR (bank.rowFrequencies[0], 8.1758, 1.0e-3);
    EXPECT_DOUBLE_EQ (bank.rowFrequencies[138], 440.0);
    EXPECT_NEAR (bank.rowFrequencies[240], 8372.02, 1.0e-2);
    for (int r = 1; r < FormantLockBank::numRows; ++r)
        EXPECT_NEAR (bank.rowFrequencies[(size_t) r] / bank.rowFrequencies[(size_t) r - 1], std::pow (2.0, 1.0 / 24.0), 1.0e-12);
}

TEST (FormantLockBank, EveryWaveformPeaksAt082AndRepeatsItsFirstSample)
{
    const auto& bank = formantLockBank();
    for (int layer = 0; layer < FormantLockBank::numLayers; ++layer)
        for (int row = 0; row < FormantLockBank::numRows; ++row)
        {
            const auto* w = bank.waveform (layer, row);
            // The assertions end the test at the first bad row instead of reporting hundreds of
            // them.
            ASSERT_NEAR (peakOf (w), 0.82f, 1.0e-6f) << layer << "/" << row;
            ASSERT_EQ (w[kWaveformLength], w[0]) << layer << "/" << row;
        }
}

// Each row is its vowel's harmonic series, sum of a_k sin(2 pi k n / 4096) scaled to peak 0.82,
// whichever FFT engine built it: within -100 dB of that sum taken directly in double precision.
TEST (FormantLockBank, RowsAreTheirVowelsSineSeries)
{
    const auto& bank = formantLockBank();
    // One shared sine cycle replaces a std::sin call for each harmonic and sample. Harmonic k at
    // sample n is entry k * n modulo 4096, which the mask below yields exactly since the length is
    // a power of two.
    std::vector<double> sine ((size_t) kWaveformLength);
    for (int n = 0; n < kWaveformLength; ++n)
        sine[(size_t) n] = std::sin (kTwoPi * n / kWaveformLength);

    // 1 up to 3300 Hz, 0 from 3600 Hz, smoothstep between.
    const auto fade = [] (double hz) {
        // Example: 3520 Hz gives s = 80 / 300 = 0.267 and a fade of 0.267^2 * (3 - 0.533) = 0.175.
        const auto s = std::clamp ((3600.0 - hz) / 300.0, 0.0, 1.0);
        return s * s * (3.0 - 2.0 * s);
    };

    for (int layer = 0; layer < FormantLockBank::numLayers; ++layer)
        for (const int row : { 0, 61, 110, 138, 171, 200, 288 })
        {
            // The chosen rows run from 8.2 Hz, where 440 harmonics fit below 3600 Hz, up to about
            // 33.5 kHz, where only the fundamental is left.
            const auto f0 = bank.rowFrequencies[(size_t) row];
            std::vector<double> cycle ((size_t) kWaveformLength, 0.0);
            // The fundamental is kept at any pitch. At 440 Hz the loop goes on to k = 8 (3520 Hz)
            // and stops before 3960 Hz.
            for (int k = 1; k <= 512 && (k == 1 || k * f0 < 3600.0); ++k)
            {
                // While the fade is 1 the fundamental follows the same formula as the other
                // harmonics. As the fade falls to 0 its weight moves to a constant 0.5 * 0.025
                // instead of vanishing, so a high row still has a peak to divide by.
                const auto a = k == 1 ? 0.5 * ((vowelEnvelope (layer, f0) + 0.025) * fade (f0) + (1.0 - fade (f0)) * 0.025)
                                      : 0.5 * fade (k * f0) * (vowelEnvelope (layer, k * f0) + 0.025 / k);
                for (int n = 0; n < kWaveformLength; ++n)
                    cycle[(size_t) n] += a * sine[(size_t) ((k * n) & (kWaveformLength - 1))];
            }

            // The peak is taken over the finished sum, since the scale to 0.82 depends on how all
            // harmonics add up.
            double peak = 0.0;
            for (const auto x : cycle)
                peak = std::max (peak, std::abs (x));

            const auto* w = bank.waveform (layer, row);
            double worst = 0.0;
            for (int n = 0; n < kWaveformLength; ++n)
                worst = std::max (worst, std::abs (double (w[n]) - 0.82 * cycle[(size_t) n] / peak));
            EXPECT_LT (worst, 0.82 * 1.0e-5) << "layer " << layer << ", row " << row;
        }
}

TEST (FormantLockBank, HarmonicsStopBelow3600Hz)
{
    const auto& bank = formantLockBank();
    for (int layer = 0; layer < FormantLockBank::numLayers; ++layer)
    {
        // Vowel rows at 440 Hz keep harmonics up to 3520 Hz (k = 8) and nothing from 3960 Hz on.
        const auto power = harmonicPowers (bank.waveform (layer, 138));
        // Shows that the row has a fundamental; the limit on the next line says nothing about it.
        EXPECT_GT (power[1] / total (power), 1.0e-8) << layer;
        EXPECT_LT (powerAbove (power, 8) / total (power), kNoHarmonicLimit) << layer;
    }

    // Vowel A at 440 Hz: its formants at 600 and 1040 Hz sound through harmonics 1 and 2;
    // harmonic 8 (3520 Hz) is faded nearly out.
    const auto a = harmonicPowers (bank.waveform (0, 138));
    EXPECT_GT (a[1] / total (a), 0.1);
    EXPECT_GT (a[2] / total (a), 0.01);
    // Harmonic 8 is bounded from both sides: it must be there, since 3520 Hz is still inside the
    // fade, but at 0.175 of its amplitude it holds only about 3 % of its unfaded power.
    EXPECT_GT (a[8] / total (a), 1.0e-9);
    EXPECT_LT (a[8] / total (a), 1.0e-3);

    // At and above 3600 Hz a row is the bare fundamental.
    const auto top = harmonicPowers (bank.waveform (2, 288));
    // Row 288 is far above the fade, so nothing but the constant fundamental remains.
    EXPECT_LT (powerAbove (top, 1) / total (top), kNoHarmonicLimit);
}

TEST (FormantLockBank, FormantsStayPutWhileThePitchMoves)
{
    // Vowel A's 600 Hz formant: below 900 Hz, the harmonic nearest to it is the strongest.
    const auto& bank = formantLockBank();
    for (const int row : { 110, 120, 126, 138 }) // ~196 .. 440 Hz
    {
        const auto f0 = bank.rowFrequencies[(size_t) row];
        auto power = harmonicPowers (bank.waveform (0, row));
        // Cuts off the harmonics above 900 Hz, so that vowel A's formant at 1040 Hz cannot win. At
        // 440 Hz, 900 / 440 = 2.05 leaves DC and harmonics 1 and 2.
        power.resize ((size_t) (900.0 / f0) + 1);
        // The nearest harmonic is at most half a fundamental away from the formant, and 0.6 leaves
        // a little room. At 440 Hz harmonic 1 is 160 Hz off, within the 264 allowed, while
        // harmonic 2 at 280 Hz off is not.
        EXPECT_NEAR (strongestHarmonic (power) * f0, 600.0, 0.6 * f0) << row;
    }
}

TEST (FormantLockReader, FindsTheRowsAroundThePitchAndRemembersThem)
{
    const auto& bank = formantLockBank();
    const auto& rows = bank.rowFrequencies;

    struct Case { double hz; double sampleRate; int row; float fraction; };
    // The fraction is linear in Hz between two rows, so their arithmetic mean gives 0.5. At the
    // top the pair stays 287 and 288 with fraction 1, which keeps row + 1 inside the bank.
    const Case cases[] = {
        { 440.0, 48000.0, 138, 0.0f },
        { -440.0, 48000.0, 138, 0.0f }, // a backwards oscillator reads its pitch
        { 0.5 * (rows[138] + rows[139]), 44100.0, 138, 0.5f },
        { 1.0, 96000.0, 0, 0.0f },        // below the lowest row
        { 40000.0, 96000.0, 287, 1.0f },  // at or above the highest
        { 220.0, 4000.0, 138, 0.0f },     // a rate below 8 kHz raises the lookup pitch in proportion
    };

    for (const auto& c : cases)
    {
        // A new state for each case forces a search; a shared one could answer from the pitch
        // before.
        FormantLockReadState state;
        const auto y = readFormantLockBank (&bank, 1.0, c.hz, c.sampleRate, 0.3f, state);
        EXPECT_TRUE (std::isfinite (y));
        EXPECT_EQ (state.row, c.row) << c.hz;
        EXPECT_NEAR (state.fraction, c.fraction, 1.0e-6f) << c.hz;
    }
}

TEST (FormantLockReader, ReusesTheRememberedRowWhileThePitchHolds)
{
    const auto& bank = formantLockBank();
    FormantLockReadState state;
    const auto first = readFormantLockBank (&bank, 2.0, 440.0, 48000.0, 0.0f, state);

    // While the pitch holds, the memo decides which rows are read; no search runs.
    state.row = 20;
    // Row 20 is a deliberately wrong row, at about 14.6 Hz. It survives the call and changes the
    // output, which proves that the remembered row was used.
    const auto memo = readFormantLockBank (&bank, 2.0, 440.0, 48000.0, 0.0f, state);
    EXPECT_EQ (state.row, 20);
    EXPECT_NE (memo, first);

    // A new pitch searches again.
    readFormantLockBank (&bank, 2.0, 441.0, 48000.0, 0.0f, state);
    // 441 Hz still lies between rows 138 and 139 (440 and 452.9 Hz), so the planted 20 must be
    // replaced by 138.
    EXPECT_EQ (state.row, 138);
}

TEST (FormantLockReader, ReturnsSilenceForUnusableInput)
{
    const auto& bank = formantLockBank();
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    FormantLockReadState state;
    EXPECT_EQ (readFormantLockBank (nullptr, 1.0, 440.0, 48000.0, 0.5f, state), 0.0f);
    EXPECT_EQ (readFormantLockBank (&bank, 1.0, 0.0, 48000.0, 0.5f, state), 0.0f);
    EXPECT_EQ (readFormantLockBank (&bank, 1.0, nan, 48000.0, 0.5f, state), 0.0f);
    EXPECT_EQ (readFormantLockBank (&bank, nan, 440.0, 48000.0, 0.5f, state), 0.0f);
    EXPECT_EQ (readFormantLockBank (&bank, 1.0, 440.0, 0.0, 0.5f, state), 0.0f);
    EXPECT_EQ (readFormantLockBank (&bank, 1.0, 440.0, -44100.0, 0.5f, state), 0.0f);
    EXPECT_EQ (readFormantLockBank (&bank, 1.0, 440.0, 48000.0, std::numeric_limits<float>::infinity(), state), 0.0f);
    // None of the rejected calls may be remembered as a pitch, or a later valid call could reuse
    // rows that were never looked up.
    EXPECT_EQ (state.lastFrequency, -1.0);
}

TEST (FormantLockReader, LockedOsc2FollowsTheFormantBankAndHalfLockBlends)
{
    ensureOscillatorBanksBuilt();
    const auto rate = 48000.0;
    const auto inc = incrementForHz (440.0, rate);
    // The direct read and the half-lock blend have states of their own, so neither can borrow rows
    // that another call has found.
    FormantLockReadState a, b, c;

    for (const auto phase : { 0.3, 1.7, 4.4 })
    {
        // Position 0.25 is one step along the four gaps between the five vowels, so both readers
        // give the second vowel here.
        const auto vowel = readWavetableBank (getWavetableBank(), true, phase, inc, 0.25f);
        const auto locked = readFormantLockBank (getFormantLockBank(), phase, 440.0, rate, 0.25f, a);
        // OSC 2 receives no frequency and has to derive 440 Hz from increment and rate. Lock 0
        // must equal the plain vowel read, lock 1 the formant bank, and 0.5 their mean.
        EXPECT_FLOAT_EQ (osc2WavetableSample (phase, inc, rate, 0.25f, 0.0f, b), vowel);
        EXPECT_FLOAT_EQ (osc2WavetableSample (phase, inc, rate, 0.25f, 1.0f, b), locked);
        EXPECT_NEAR (osc2WavetableSample (phase, inc, rate, 0.25f, 0.5f, c), 0.5f * (vowel + locked), 1.0e-6f);
    }
}
