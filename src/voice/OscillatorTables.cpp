/*
 * Fills two saw tables, a mip-mapped wavetable bank and a bank of formant-locked vowels, then
 * reads single samples from the two banks. Both bank builders sum sine-phase harmonics, one by
 * indexing a sine cycle and the other by inverse FFT, and pass each cycle through the same
 * normaliser, which adds the wrap sample that interpolation relies on. Finished banks are
 * published through atomic pointers, so a reader gets either null or a complete bank. The readers
 * blend linearly three times: between samples, between mip levels or pitch rows, and between
 * neighbouring shapes or vowels.
 */
#include "voice/OscillatorTables.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace kavro
{
namespace
{
constexpr double kTablePi = 3.141592653589793;
constexpr int kFirstUpperPartial = 4;
constexpr int kLastUpperPartial = 14;
// The lowest formant-lock row, near 8.18 Hz, has 440 harmonics below 3600 Hz, so the fade ends the
// harmonic loop before this bound does.
constexpr int kMaxHarmonic = 512;
// 2^12 must equal kWaveformLength, because the inverse transform yields exactly one stored cycle.
constexpr int kFftOrder = 12; // 4096 points
constexpr double kFormantFadeTop = 3600.0;   // Hz: no formant-lock harmonic at or above
constexpr double kFormantFadeWidth = 300.0;  // Hz
constexpr double kVowelBaseFrequency = 110.0; // Hz: the wavetable vowels are sampled at its harmonics

// Weight of upper partial k: (0.86 + 0.055 k), held in single precision.
float upperPartialWeight (int k) noexcept
{
    return static_cast<float> (0.86 + 0.055 * k);
}

// One cycle of sin(2 pi m / 4096), so the bank sums read harmonics by index.
const std::vector<double>& cycleSine()
{
    static const std::vector<double> table = [] {
        std::vector<double> t (kWaveformLength);
        for (int n = 0; n < kWaveformLength; ++n)
            t[(size_t) n] = std::sin (2.0 * kTablePi * n / kWaveformLength);
        return t;
    }();
    return table;
}

// Scales one cycle to peak 0.82 (a silent cycle stays silent) and appends the wrap copy.
template <typename Source>
void writeNormalisedWaveform (float* destination, const Source& cycle)
{
    double peak = 0.0;
    for (int n = 0; n < kWaveformLength; ++n)
        peak = std::max (peak, std::abs (double (cycle[(size_t) n])));

    // Each waveform gets its own scale, so only the ratios between its harmonics matter to the
    // callers, and any constant gain of the transform cancels out.
    const auto scale = peak > 0.0 ? double (kBankPeak) / peak : 0.0;
    for (int n = 0; n < kWaveformLength; ++n)
        destination[n] = static_cast<float> (double (cycle[(size_t) n]) * scale);
    destination[kWaveformLength] = destination[0];
}

// Signed amplitude of sine harmonic k >= 1 in a wavetable frame. Frames from firstVowelFrame up
// sample a vowel envelope: harmonic 5 is read at 550 Hz, on the slope of A's 600 Hz formant.
double harmonicAmplitude (int frame, int k)
{
    switch (frame)
    {
        case 0: return k == 1 ? 1.0 : 0.0; // Sine
        case 1: // Triangle
            if (k % 2 == 0)
                return 0.0;
            // The sign alternates over odd harmonics: k = 3 gives -1/9, k = 5 gives +1/25.
            return (k % 4 == 1 ? 1.0 : -1.0) / (double (k) * k);
        case 2: return 1.0 / k; // Saw
        case 3: return k % 2 == 0 ? 0.0 : 1.0 / k; // Square
        default:
            // The 0.025 / k term is a faint saw spectrum that keeps harmonics between and above
            // the formants from vanishing.
            return vowelEnvelope (frame - WavetableBank::firstVowelFrame, kVowelBaseFrequency * k) + 0.025 / k;
    }
}

// Smoothstep from 1 at 3300 Hz and below to 0 at 3600 Hz; 3450 Hz gives 0.5.
double formantFade (double frequency) noexcept
{
    const auto s = std::clamp ((kFormantFadeTop - frequency) / kFormantFadeWidth, 0.0, 1.0);
    return s * s * (3.0 - 2.0 * s);
}

// index may be at most kWaveformLength - 1, since index + 1 then lands on the wrap sample.
float interpolate (const float* waveform, int index, float fraction) noexcept
{
    return waveform[index] + fraction * (waveform[index + 1] - waveform[index]);
}

struct CyclePosition
{
    int index;
    float fraction;
};

CyclePosition cyclePosition (double phase) noexcept
{
    const auto cycles = phase / (2.0 * kTablePi);
    // Subtracting the floor also wraps negative phases: -pi/2 is -0.25 cycles, so u = 0.75 and x =
    // 3072.
    const auto u = cycles - std::floor (cycles);
    const auto x = kWaveformLength * u;
    // For a tiny negative phase u can round up to exactly 1. The clamp then gives index 4095 with
    // fraction 1, which reads the wrap sample instead of running past it.
    const auto i = std::clamp (static_cast<int> (std::floor (x)), 0, kWaveformLength - 1);
    return { i, static_cast<float> (x - i) };
}
} // namespace

//==============================================================================
SawPartialTable buildSawPartialTable()
{
    SawPartialTable table {};
    for (int i = 0; i < kSawTableLength; ++i)
    {
        const auto phi = 2.0 * kTablePi * i / kSawTableLength;
        double sum = 0.0;
        for (int k = kFirstUpperPartial; k <= kLastUpperPartial; ++k)
            sum += -double (upperPartialWeight (k)) * std::sin (k * phi) / k;
        table[(size_t) i] = static_cast<float> (sum);
    }
    table[kSawTableLength] = table[0];
    return table;
}

SawPairTable buildSawPartialPairTable()
{
    SawPairTable table {};
    for (int i = 0; i < kSawTableLength; ++i)
    {
        const auto phi = 2.0 * kTablePi * i / kSawTableLength;
        const auto rs = std::sin (phi), rc = std::cos (phi);
        auto s = rs, c = rc;
        auto upper = 0.0f;

        // The rotation starts at harmonic 1, so k = 2 and 3 must still be stepped through although
        // they add nothing to upper.
        for (int k = 2; k <= kLastUpperPartial; ++k)
        {
            const auto ns = s * rc + c * rs;
            c = c * rc - s * rs;
            s = ns;
            if (k >= kFirstUpperPartial)
                upper += static_cast<float> (-double (upperPartialWeight (k)) * s / k);
        }

        // Same signs and weights as sawLowPartialsDirect with both fades at 1, so the table and
        // direct paths of the saw agree where they meet.
        const auto low = -0.055 * std::sin (2.0 * phi) - 0.045 * std::sin (3.0 * phi);
        table[(size_t) i] = { upper, static_cast<float> (low) };
    }
    table[kSawTableLength] = table[0];
    return table;
}

// Both tables are filled at run time during static initialisation, so an initialiser in another
// source file must not count on them being ready.
const SawPartialTable sawPartialTable = buildSawPartialTable();
const SawPairTable sawPairTable = buildSawPartialPairTable();

//==============================================================================
double vowelEnvelope (int vowel, double frequency) noexcept
{
    // The formants' linear gains, worked out once: the banks ask for hundreds of thousands of envelope values.
    static const auto gains = [] {
        std::array<std::array<double, kFormantsPerVowel>, kNumVowels> g {};
        // Levels are amplitude decibels, hence the division by 20: A's fifth formant at -20 dB
        // becomes 0.1.
        for (int v = 0; v < kNumVowels; ++v)
            for (int j = 0; j < kFormantsPerVowel; ++j)
                g[(size_t) v][(size_t) j] = std::pow (10.0, double (vowelFormants[v][j].level) / 20.0);
        return g;
    }();

    double sum = 0.0;
    for (int j = 0; j < kFormantsPerVowel; ++j)
    {
        const auto& formant = vowelFormants[vowel][j];
        // The 70 Hz floor widens narrow formants: a 40 Hz bandwidth would give 60 and becomes 70,
        // while 60 Hz gives 90.
        const auto width = std::max (1.5 * double (formant.bandwidth), 70.0);
        const auto x = (frequency - double (formant.frequency)) / width;
        sum += gains[(size_t) vowel][(size_t) j] * std::exp (-0.5 * x * x);
    }
    return sum;
}

void buildWavetableBank (WavetableBank& bank)
{
    bank.samples.fill (0.0f);
    const auto& sine = cycleSine();
    // The running sum stays in double and unscaled; only the copy written for each level is
    // normalised, so the next level can go on adding to it.
    std::vector<double> cycle (kWaveformLength);

    for (int frame = 0; frame < WavetableBank::numFrames; ++frame)
    {
        std::fill (cycle.begin(), cycle.end(), 0.0);
        int nextHarmonic = 1;

        // Each level adds the harmonics up to 2^level to the previous level's sums.
        for (int levelIndex = 0; levelIndex < WavetableBank::numLevels; ++levelIndex)
        {
            // Level 0 holds harmonic 1, level 1 adds 2, level 2 adds 3 and 4, and level 9 ends at
            // 512.
            const auto lastHarmonic = 1 << levelIndex;
            for (; nextHarmonic <= lastHarmonic; ++nextHarmonic)
            {
                const auto amplitude = harmonicAmplitude (frame, nextHarmonic);
                if (amplitude == 0.0)
                    continue;
                // The mask wraps the index into the sine cycle, which needs a power-of-two length:
                // harmonic 3 at n = 2000 gives 6000, read at 1904.
                for (int n = 0; n < kWaveformLength; ++n)
                    cycle[(size_t) n] += amplitude * sine[(size_t) ((nextHarmonic * n) & (kWaveformLength - 1))];
            }
            writeNormalisedWaveform (bank.waveform (frame, levelIndex), cycle);
        }
    }
}

void buildFormantLockBank (FormantLockBank& bank)
{
    bank.samples.fill (0.0f);
    juce::dsp::FFT fft (kFftOrder);

    // The real-only inverse reads bins 0..N/2 (the negative half is their mirror) and
    // leaves the N real samples at the front; it needs room for 2N floats.
    std::vector<float> data ((size_t) (2 * kWaveformLength));
    auto* bins = reinterpret_cast<std::complex<float>*> (data.data());

    for (int row = 0; row < FormantLockBank::numRows; ++row)
        bank.rowFrequencies[(size_t) row] = 440.0 * std::pow (2.0, (row / 2.0 - 69.0) / 12.0);

    for (int layer = 0; layer < FormantLockBank::numLayers; ++layer)
    {
        for (int row = 0; row < FormantLockBank::numRows; ++row)
        {
            const auto f0 = bank.rowFrequencies[(size_t) row];
            // The previous transform left its samples in this buffer, so stale values would
            // otherwise be taken for harmonics.
            std::fill (data.begin(), data.end(), 0.0f);

            // Harmonic amplitudes: the vowel's envelope at each harmonic, faded out toward 3.6 kHz;
            // the fundamental always keeps a small floor so every row sounds.
            const auto w0 = formantFade (f0);
            // The factor 0.5 is there because the mirrored bin supplies the other half of each
            // sine. From 1800 Hz up harmonic 2 is already at the fade's end, so those rows hold a
            // pure sine.
            const auto a1 = 0.5 * ((vowelEnvelope (layer, f0) + 0.025) * w0 + (1.0 - w0) * 0.025);
            bins[1] = { 0.0f, static_cast<float> (-a1) };

            for (int k = 2; k <= kMaxHarmonic; ++k)
            {
                const auto f = k * f0;
                // f grows with k, so no later harmonic can fall below the limit again.
                if (f >= kFormantFadeTop)
                    break;
                const auto ak = 0.5 * formantFade (f) * (vowelEnvelope (layer, f) + 0.025 / k);
                bins[(size_t) k] = { 0.0f, static_cast<float> (-ak) };
            }

            // Inverse transform of -i a_k (and +i a_k mirrored): a sum of sine harmonics.
            fft.performRealOnlyInverseTransform (data.data());
            writeNormalisedWaveform (bank.waveform (layer, row), data);
        }
    }
}

//==============================================================================
namespace detail
{
std::atomic<const WavetableBank*> builtWavetableBank { nullptr };
std::atomic<const FormantLockBank*> builtFormantLockBank { nullptr };
} // namespace detail

void ensureOscillatorBanksBuilt()
{
    // Thread-safe one-time initialisation: a concurrent caller waits for the first one.
    // The banks live until the process ends (they stay reachable through the pointers).
    static const bool built = [] {
        auto wavetable = std::make_unique<WavetableBank>();
        buildWavetableBank (*wavetable);
        // The release store follows the complete fill and pairs with the acquire load in
        // getWavetableBank(), so a reader that sees the pointer also sees the samples. This bank
        // becomes readable while the formant-lock bank is still being built.
        detail::builtWavetableBank.store (wavetable.release(), std::memory_order_release);

        auto formantLock = std::make_unique<FormantLockBank>();
        buildFormantLockBank (*formantLock);
        detail::builtFormantLockBank.store (formantLock.release(), std::memory_order_release);
        return true;
    }();
    juce::ignoreUnused (built);
}

//==============================================================================
float readWavetableBank (const WavetableBank* bank, bool osc2, double phase, double increment, float position) noexcept
{
    if (bank == nullptr || ! std::isfinite (position) || ! std::isfinite (increment) || ! std::isfinite (phase))
        return 0.0f;

    const auto pos = cyclePosition (phase);

    // Harmonics that stay below 0.45 of the sample rate; the two mip levels around it.
    const auto harmonics = 0.45 / std::max (std::abs (increment) / (2.0 * kTablePi), 1.0e-12);
    int lower = 0, upper = 0;
    auto mix = 0.0f;

    // Below 2 both levels stay 0, which leaves the fundamental alone.
    if (harmonics >= 2.0)
    {
        upper = 1;
        for (auto limit = 4.0; upper < WavetableBank::numLevels - 1 && harmonics >= limit; limit *= 2.0)
            ++upper;
        lower = upper - 1;
        // With 45 harmonics upper is level 5 (32 harmonics), lower is level 4, and mix is 45 / 32
        // - 1, about 0.41. At 64 the pair moves up one level just as mix reaches 1, so a pitch
        // sweep has no jump.
        mix = static_cast<float> (std::clamp (harmonics / std::ldexp (1.0, upper) - 1.0, 0.0, 1.0));
    }

    const auto span = osc2 ? 4 : 3;
    const auto p = float (span) * std::clamp (position, 0.0f, 1.0f);
    // Position 1 would otherwise start at the last frame and read one beyond it. For OSC 1 it
    // gives p = 3, f = 2 and frameMix = 1, which is the last shape in full.
    const auto f = std::min (static_cast<int> (std::floor (p)), span - 1);
    const auto frameMix = p - float (f);
    const auto firstFrame = (osc2 ? WavetableBank::firstVowelFrame : 0) + f;

    const auto frameSample = [&] (int frame) {
        const auto a = interpolate (bank->waveform (frame, lower), pos.index, pos.fraction);
        const auto b = interpolate (bank->waveform (frame, upper), pos.index, pos.fraction);
        return a + mix * (b - a);
    };

    const auto s0 = frameSample (firstFrame);
    const auto s1 = frameSample (firstFrame + 1);
    return s0 + frameMix * (s1 - s0);
}

float readFormantLockBank (const FormantLockBank* bank, double phase, double frequency, double sampleRate,
                           float position, FormantLockReadState& state) noexcept
{
    if (bank == nullptr || ! std::isfinite (frequency) || ! std::isfinite (phase) || ! std::isfinite (sampleRate)
        || frequency == 0.0 || sampleRate <= 0.0 || ! std::isfinite (position))
        return 0.0f;

    // Below 8 kHz the lookup pitch rises in proportion, so formants stay under Nyquist.
    const auto lookup = std::abs (frequency) * std::max (8000.0 / sampleRate, 1.0);
    // A very small sample rate can push the product to infinity even though both inputs are
    // finite.
    if (! std::isfinite (lookup))
        return 0.0f;

    const auto& rows = bank->rowFrequencies;
    constexpr int lastRow = FormantLockBank::numRows - 1;

    // lastFrequency starts at -1 and lookup is positive here, so the first read after a reset
    // computes the row.
    if (lookup != state.lastFrequency)
    {
        auto lo = state.row;
        // Small pitch moves usually stay between the same two rows and skip the search. The range
        // test comes first because it guards the two array reads.
        const auto keep = lo >= 0 && lo < lastRow && rows[(size_t) lo] <= lookup && lookup < rows[(size_t) lo + 1];

        if (! keep)
        {
            lo = 0;
            auto hi = lastRow;
            // Bisection for the last row at or below lookup. It ends with lo in 0..287, also for
            // pitches outside the table, so row + 1 is a valid row.
            for (;;)
            {
                const auto mid = (lo + hi) / 2;
                if (lookup >= rows[(size_t) mid])
                {
                    lo = mid;
                    if (hi - mid < 2)
                        break;
                }
                else
                {
                    if (mid - lo <= 1)
                        break;
                    hi = mid;
                }
            }
        }

        state.row = lo;
        // Linear in Hz: 445 Hz lies between row 138 (440) and row 139 (about 452.9), giving about
        // 0.39. The clamp holds the end rows for pitches beyond them.
        state.fraction = static_cast<float> (std::clamp ((lookup - rows[(size_t) lo]) / (rows[(size_t) lo + 1] - rows[(size_t) lo]), 0.0, 1.0));
        state.lastFrequency = lookup;
    }

    const auto p = 4.0f * std::clamp (position, 0.0f, 1.0f);
    // Five vowels make four steps: position 0.6 gives p = 2.4, so layer 2 (I) blends 40 percent
    // toward layer 3 (O). The limit keeps layer + 1 valid at position 1.
    const auto layer = std::min (static_cast<int> (std::floor (p)), FormantLockBank::numLayers - 2);
    const auto layerMix = p - float (layer);
    const auto pos = cyclePosition (phase);

    // Both rows are read at the same phase, and their harmonics are all positive sines, so
    // blending them does not cancel partials.
    const auto layerSample = [&] (int l) {
        const auto a = interpolate (bank->waveform (l, state.row), pos.index, pos.fraction);
        const auto b = interpolate (bank->waveform (l, state.row + 1), pos.index, pos.fraction);
        return a + state.fraction * (b - a);
    };

    const auto s0 = layerSample (layer);
    const auto s1 = layerSample (layer + 1);
    return s0 + layerMix * (s1 - s0);
}

} // namespace kavro
