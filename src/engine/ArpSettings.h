#pragma once

#include <atomic>
#include <cstdint>

namespace kavro
{
// The arpeggiator's settings record; packed into one 64-bit word for the audio thread.
struct ArpSettings
{
};

inline constexpr std::uint64_t kDefaultArpSettingsWord = 0x1E2FFFFu;
inline constexpr std::uint32_t kDefaultArpTempoWord = 66736u; // 1200 tenths of BPM | use-host-tempo bit
inline constexpr std::int32_t kDefaultArpAccentAmount = 100;  // percent
} // namespace kavro

// Lock-free words shared by the editor, the saved state and the audio thread.
using ArpSettingsWord = std::atomic<std::uint64_t>;
using ArpTempoWord = std::atomic<std::uint32_t>;
