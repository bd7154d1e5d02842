#pragma once

// The pure rules behind the editor's command handlers: the typed arpeggiator tempo, the
// wheels' MIDI values and the percent texts. Message thread, no state.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

namespace kavro::ui
{
// A typed manual tempo in tenths of a BPM (200..4000), or nothing when the text is refused:
// more than 6 characters, a character other than digits and one point or comma, no digit.
std::optional<std::int32_t> parseArpTempoText (const juce::String& text);

// The on-screen wheels' MIDI values: the pitch wheel from -1..1 to 0..16383 (centre 8192),
// the modulation wheel from 0..1 to 0..127.
int pitchWheelValueFor (double position) noexcept;
int modWheelValueFor (double position) noexcept;

// v x 100 rounded, as the status display writes it: "50 %", "-25 %".
juce::String percentStatusText (double value);

// The RING MOD box: "35%" for 0.35, and back from "35%" or "35".
juce::String ringModText (double value);
double ringModValueFromText (const juce::String& text);
} // namespace kavro::ui
