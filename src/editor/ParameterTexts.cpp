#include "editor/ParameterTexts.h"

#include "engine/TempoDivisions.h"

#include <array>
#include <charconv>
#include <cmath>

namespace kavro::ui
{
namespace
{
constexpr std::array<const char*, 8> kLfoDivisions { "4 Bars", "2 Bars", "1 Bar", "1/2", "1/4", "1/8", "1/16", "1/32" };
constexpr std::array<const char*, 3> kLfoSyncNames { "OFF", "TEMPO", "BEAT" };
constexpr std::array<const char*, 3> kLfoRetrigNames { "OFF", "FIRST", "EACH" };

int clampState (int s) noexcept { return juce::jlimit (0, 2, s); }
} // namespace

juce::String formatFixed (double v, int places)
{
    if (! std::isfinite (v))
        return juce::String (v);
    char buffer[64];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), v, std::chars_format::fixed, places);
    juce::String text (buffer, (size_t) (result.ptr - buffer));
    // A value that rounds to zero is shown without its sign.
    if (text.startsWithChar ('-') && text.removeCharacters ("-0.").isEmpty())
        text = text.substring (1);
    return text;
}

juce::String formatLfoRate (int syncMode, double rate)
{
    if (syncMode == 0)
        return formatFixed (rate, 2) + " Hz";
    const float x = (float) rate;
    const int index = (! std::isfinite (x) || x < 0.01f) ? 0 : kavro::lfoDivisionIndex (x);
    return juce::String (syncMode == 2 ? "BEAT - " : "TEMPO - ") + kLfoDivisions[(size_t) index];
}

juce::String lfoRetrigName (int state) { return kLfoRetrigNames[(size_t) clampState (state)]; }

juce::String lfoSyncCaption (int state) { return juce::String ("SYNC ") + kLfoSyncNames[(size_t) clampState (state)]; }
juce::String lfoRetrigCaption (int state) { return "RETR " + lfoRetrigName (state); }

juce::String lfoSyncTooltip (int lfo, int state)
{
    return "LFO " + juce::String (lfo) + " Sync: " + kLfoSyncNames[(size_t) clampState (state)]
           + " (click to select OFF, TEMPO or BEAT)";
}

juce::String lfoRetrigTooltip (int lfo, int state)
{
    return "LFO " + juce::String (lfo) + " Retrigger: " + lfoRetrigName (state) + " (click to select OFF, FIRST or EACH)";
}

juce::String lfoRangeTooltip (int lfo, bool unipolar)
{
    return "LFO " + juce::String (lfo) + " output range: " + (unipolar ? "0 to +1 (unipolar)" : "-1 to +1 (bipolar)");
}
} // namespace kavro::ui
