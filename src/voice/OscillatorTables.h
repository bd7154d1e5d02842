#pragma once

// The static tables behind the oscillators, shared read-only by every voice:
//  - the two saw tables (upper-partial sum; upper sum with the low-partial pair),
//    built during static initialisation;
//  - the wavetable bank (four basic shapes, five vowels, ten mip levels each) and
//    the formant-lock bank (five vowels at 289 fixed pitches, formants kept in place),
//    about 25 MB and many FFTs, built once per process by ensureOscillatorBanksBuilt(),
//    which the voice calls when it is prepared. The audio thread never builds them:
//    a reader handed a bank that is not built yet returns 0;
//  - the two bank readers.

#include <array>
#include <atomic>
#include <cstddef>

namespace kavro
{
constexpr int kSawTableLength = 32768; // entries per cycle; one wrap entry follows

struct SawPartialPair
{
    float upper; // partials 4..14, as in sawPartialTable
    float low;   // the 2nd and 3rd harmonic pair the saw's character adds
};

using SawPartialTable = std::array<float, kSawTableLength + 1>;
using SawPairTable = std::array<SawPartialPair, kSawTableLength + 1>;

SawPartialTable buildSawPartialTable();
SawPairTable buildSawPartialPairTable();

extern const SawPartialTable sawPartialTable;
extern const SawPairTable sawPairTable;

//==============================================================================
constexpr int kWaveformLength = 4096;            // samples per cycle
constexpr int kWaveformStride = kWaveformLength + 1; // plus a copy of sample 0 for interpolation
constexpr float kBankPeak = 0.82f;               // every bank waveform peaks here

struct WavetableBank
{
    static constexpr int numFrames = 9; // Sine, Triangle, Saw, Square, then vowels A, E, I, O, U
    static constexpr int numLevels = 10; // level m holds harmonics 1..2^m
    static constexpr int firstVowelFrame = 4;

    std::array<float, std::size_t (numFrames * numLevels * kWaveformStride)> samples;

    const float* waveform (int frame, int level) const noexcept
    {
        return samples.data() + (std::size_t (frame) * numLevels + std::size_t (level)) * kWaveformStride;
    }
    float* waveform (int frame, int level) noexcept
    {
        return samples.data() + (std::size_t (frame) * numLevels + std::size_t (level)) * kWaveformStride;
    }
};

struct FormantLockBank
{
    static constexpr int numLayers = 5;  // vowels A, E, I, O, U
    static constexpr int numRows = 289;  // fundamentals in half-semitone steps, ~8.18 Hz .. 8372 Hz

    std::array<float, std::size_t (numLayers * numRows * kWaveformStride)> samples;
    std::array<double, numRows> rowFrequencies; // Hz

    const float* waveform (int layer, int row) const noexcept
    {
        return samples.data() + (std::size_t (layer) * numRows + std::size_t (row)) * kWaveformStride;
    }
    float* waveform (int layer, int row) noexcept
    {
        return samples.data() + (std::size_t (layer) * numRows + std::size_t (row)) * kWaveformStride;
    }
};

// Per-voice memo of the formant-lock row lookup; the row search runs only when the pitch moves.
struct FormantLockReadState
{
    double lastFrequency = -1.0; // Hz, lookup pitch of the last read
    int row = 0;
    float fraction = 0.0f;

    void reset() noexcept { *this = FormantLockReadState{}; }
};

struct VowelFormant
{
    float frequency; // Hz
    float bandwidth; // Hz
    float level;     // dB
};

constexpr int kNumVowels = 5;
constexpr int kFormantsPerVowel = 5;

constexpr VowelFormant vowelFormants[kNumVowels][kFormantsPerVowel] = {
    { { 600, 60, 0 }, { 1040, 70, -7 }, { 2250, 110, -9 }, { 2450, 120, -9 }, { 2750, 130, -20 } },   // A
    { { 400, 40, 0 }, { 1620, 80, -12 }, { 2400, 100, -9 }, { 2800, 120, -12 }, { 3100, 120, -18 } }, // E
    { { 250, 60, 0 }, { 1750, 90, -30 }, { 2600, 100, -16 }, { 3050, 120, -22 }, { 3340, 120, -28 } }, // I
    { { 400, 40, 0 }, { 750, 80, -11 }, { 2400, 100, -21 }, { 2600, 120, -20 }, { 2900, 120, -40 } },  // O
    { { 350, 40, 0 }, { 600, 80, -20 }, { 2400, 100, -32 }, { 2675, 120, -28 }, { 2950, 120, -36 } }  // U
};

// Spectral envelope of vowel 0..4 at a frequency in Hz.
double vowelEnvelope (int vowel, double frequency) noexcept;

// Fill a bank (message or preparation thread; allocation-free, but slow).
void buildWavetableBank (WavetableBank& bank);
void buildFormantLockBank (FormantLockBank& bank);

// Builds both banks, the wavetable bank first, exactly once per process. Idempotent and
// thread-safe: a second caller waits until the first has finished. Never call it on
// the audio thread. Throws only std::bad_alloc.
void ensureOscillatorBanksBuilt();

namespace detail
{
extern std::atomic<const WavetableBank*> builtWavetableBank;
extern std::atomic<const FormantLockBank*> builtFormantLockBank;
} // namespace detail

// The built banks, or null before ensureOscillatorBanksBuilt() has finished. Lock-free.
inline const WavetableBank* getWavetableBank() noexcept { return detail::builtWavetableBank.load (std::memory_order_acquire); }
inline const FormantLockBank* getFormantLockBank() noexcept { return detail::builtFormantLockBank.load (std::memory_order_acquire); }

// One sample of the wavetable waveform, mip level chosen so no harmonic passes 0.45 fs.
// osc2 selects the vowel frames. Returns 0 for a null bank or non-finite input. Audio thread.
float readWavetableBank (const WavetableBank* bank, bool osc2, double phase, double increment, float position) noexcept;

// One sample of the formant-locked vowels for a fundamental in Hz; updates the row memo.
// Returns 0 for a null bank, non-finite input, a zero frequency or a non-positive rate. Audio thread.
float readFormantLockBank (const FormantLockBank* bank, double phase, double frequency, double sampleRate,
                           float position, FormantLockReadState& state) noexcept;

} // namespace kavro
