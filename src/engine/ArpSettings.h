#pragma once

// The arpeggiator's settings: the record the editor works with,
// the bit layout of the lock-free words the processor holds, and the pure
// pack / unpack helpers. The processor's operations on the words live in
// ArpSettings.cpp.

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace kavro
{
// The arpeggiator's settings record; packed into one 64-bit word for the audio thread.
// An aggregate: `ArpSettings {}` holds the documented defaults (packs to kDefaultArpSettingsWord).
struct ArpSettings
{
    enum class Order : std::int32_t
    {
        Up = 0,     // "UP"
        Down = 1,   // "DOWN"
        UpDown = 2, // "UP / DOWN"
        Pitch = 3   // "PITCH": the lowest held note transposed by the step pitches
    };

    enum class RunMode : std::int32_t
    {
        Forward = 0,        // "FORWARD"
        Reverse = 1,        // "REVERSE"
        ForwardReverse = 2, // "FWD / REV"
        Random = 3          // "RANDOM"
    };

    std::uint16_t steps = 0xFFFF;      // bit i set: step i plays
    bool enabled = false;
    std::int32_t rate = 1;             // 0 "1/8", 1 "1/16", 2 "1/16T", 3 "1/32"
    std::int32_t gate = 60;            // percent, 0..127 stored; the engine uses 10..95
    Order order = Order::Up;
    std::int32_t octaves = 1;          // 1..3
    std::uint16_t slides = 0;          // bit i set: step i slides into the next step
    std::uint16_t accents = 0;         // bit i set: step i is accented
    RunMode runMode = RunMode::Forward;
};

inline constexpr std::uint64_t kDefaultArpSettingsWord = 0x1E2FFFFu;
inline constexpr std::uint32_t kDefaultArpTempoWord = 66736u; // 1200 tenths of BPM | use-host-tempo bit
inline constexpr std::int32_t kDefaultArpAccentAmount = 100;  // percent

inline constexpr int kNumArpSteps = 16;

// One field of ArpSettingsWord: its lowest bit and its width in bits.
struct ArpWordField
{
    unsigned shift;
    unsigned width;

    constexpr std::uint64_t lowMask() const noexcept { return (std::uint64_t { 1 } << width) - 1u; }
    constexpr std::uint64_t mask() const noexcept { return lowMask() << shift; }
    constexpr std::uint64_t get (std::uint64_t word) const noexcept { return (word >> shift) & lowMask(); }
    // The word with this field replaced by the low `width` bits of value.
    constexpr std::uint64_t put (std::uint64_t word, std::uint64_t value) const noexcept
    {
        return (word & ~mask()) | ((value & lowMask()) << shift);
    }
};

namespace arpword
{
inline constexpr ArpWordField steps { 0, 16 };
inline constexpr ArpWordField enabled { 16, 1 };
inline constexpr ArpWordField rate { 17, 2 };
inline constexpr ArpWordField gate { 19, 7 };
inline constexpr ArpWordField order { 26, 2 };
inline constexpr ArpWordField octaves { 28, 2 }; // octaves - 1
inline constexpr ArpWordField runMode { 30, 2 };
inline constexpr ArpWordField slides { 32, 16 };
inline constexpr ArpWordField accents { 48, 16 };
} // namespace arpword

// ArpTempoWord: bits 0-15 the manual tempo in tenths of a BPM, bit 16 use-host-tempo.
inline constexpr std::int32_t kMinArpTempoTenths = 200;  // 20.0 BPM
inline constexpr std::int32_t kMaxArpTempoTenths = 4000; // 400.0 BPM
inline constexpr std::uint32_t kArpTempoMask = 0xFFFFu;
inline constexpr std::uint32_t kArpUseHostTempoBit = 1u << 16;

// The ranges the engine plays; the words may hold more.
inline constexpr std::int32_t kMinArpGate = 10;       // percent
inline constexpr std::int32_t kMaxArpGate = 95;       // percent
inline constexpr std::int32_t kMaxArpOctaveField = 2; // three octaves

inline constexpr std::int32_t kMinArpAccentAmount = 0;   // percent
inline constexpr std::int32_t kMaxArpAccentAmount = 200; // percent

inline constexpr std::int32_t kMinArpStepPitch = -24; // semitones
inline constexpr std::int32_t kMaxArpStepPitch = 24;  // semitones

// Builds the word in unsigned 64-bit arithmetic with every field masked to its
// width, so run modes 2 and 3 cannot sign-extend into the slide and accent bits
// and an out-of-range field cannot spill into its neighbours. In-range fields
// give the same word as a plain shift-and-or, so stored words stay compatible.
constexpr std::uint64_t packArpSettings (const ArpSettings& s) noexcept
{
    std::uint64_t word = 0;
    word = arpword::steps.put (word, s.steps);
    word = arpword::enabled.put (word, s.enabled ? 1u : 0u);
    word = arpword::rate.put (word, static_cast<std::uint32_t> (s.rate));
    word = arpword::gate.put (word, static_cast<std::uint32_t> (s.gate));
    word = arpword::order.put (word, static_cast<std::uint32_t> (s.order));
    word = arpword::octaves.put (word, static_cast<std::uint32_t> (s.octaves) - 1u);
    word = arpword::runMode.put (word, static_cast<std::uint32_t> (s.runMode));
    word = arpword::slides.put (word, s.slides);
    word = arpword::accents.put (word, s.accents);
    return word;
}

// The record a word holds. Every field is taken as stored (octaves = field + 1,
// so 1..4), which makes packArpSettings (unpackArpSettings (w)) == w for every w.
constexpr ArpSettings unpackArpSettings (std::uint64_t word) noexcept
{
    ArpSettings s;
    s.steps = static_cast<std::uint16_t> (arpword::steps.get (word));
    s.enabled = arpword::enabled.get (word) != 0;
    s.rate = static_cast<std::int32_t> (arpword::rate.get (word));
    s.gate = static_cast<std::int32_t> (arpword::gate.get (word));
    s.order = static_cast<ArpSettings::Order> (arpword::order.get (word));
    s.octaves = static_cast<std::int32_t> (arpword::octaves.get (word)) + 1;
    s.slides = static_cast<std::uint16_t> (arpword::slides.get (word));
    s.accents = static_cast<std::uint16_t> (arpword::accents.get (word));
    s.runMode = static_cast<ArpSettings::RunMode> (arpword::runMode.get (word));
    return s;
}

// The record a word holds, brought into the ranges the arpeggiator plays: gate
// clamped to 10..95, an octave field of 3 read as 2. The audio path and the editor
// both read the word through this; packing its result gives the normalised word.
constexpr ArpSettings readArpSettings (std::uint64_t word) noexcept
{
    auto s = unpackArpSettings (word);
    s.gate = std::clamp (s.gate, kMinArpGate, kMaxArpGate);
    s.octaves = std::min (s.octaves, kMaxArpOctaveField + 1);
    return s;
}

// arpStepPitches: two words of eight six-bit two's-complement fields; step i
// sits in word i / 8 at bit 6 * (i % 8). Bits 48-63 stay 0.
constexpr ArpWordField arpStepPitchField (unsigned step) noexcept { return { 6u * (step % 8u), 6u }; }

// The pitch of one six-bit field, sign-extended (32..63 mean v - 64).
constexpr std::int32_t arpStepPitchOf (std::uint64_t pitchWord, unsigned step) noexcept
{
    const auto v = static_cast<std::int32_t> (arpStepPitchField (step).get (pitchWord));
    return v >= 32 ? v - 64 : v;
}

// arpAccentLevels: a two-bit code per step, step i in bits 2i and 2i+1;
// code = (100 - level) / 25 for the levels 25, 50, 75, 100 (codes 3, 2, 1, 0).
constexpr unsigned arpAccentLevelShift (unsigned step) noexcept { return 2u * step; }

// The audio thread's copy of the last unpacked pitch words (audio thread only).
struct ArpStepPitchCache
{
    std::uint64_t words[2] {};
    bool valid[2] {};
    std::int32_t values[kNumArpSteps] {};
};
} // namespace kavro

// Lock-free words shared by the editor, the saved state and the audio thread.
using ArpSettingsWord = std::atomic<std::uint64_t>;
using ArpTempoWord = std::atomic<std::uint32_t>;
