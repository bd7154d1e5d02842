#pragma once

#include <cstdint>

namespace kavro
{
// One arpeggiator step, written beside the arpeggiator's MIDI and read by the
// block processing and the synthesiser. Records of a block stand in ascending
// sample position.
struct ArpStepEvent
{
    std::int32_t samplePosition = 0; // in the block
    std::int32_t channel = 1;        // MIDI channel 1..16
    std::int32_t note = 0;
    std::int32_t slideTarget = -1;   // the note to glide to; -1 when the step starts a note
    std::uint8_t hold = 0;           // the note is held into the next step
    std::uint8_t accent = 0;         // the step's accent bit is set
    std::uint8_t stepIndex = 0;      // 0..15
};

inline constexpr int kMaxArpStepEvents = 4096; // per block
} // namespace kavro
