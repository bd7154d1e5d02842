#pragma once

// The editor's value texts. Numbers are always written with a point, whatever locale a
// host has installed.

#include <juce_core/juce_core.h>

namespace kavro::ui
{
// v with a fixed number of decimals, "-0" written as "0".
juce::String formatFixed (double v, int places);

// LFO rate text for a sync mode (0 OFF, 1 TEMPO, 2 BEAT).
juce::String formatLfoRate (int syncMode, double rate);
juce::String lfoRetrigName (int state);

// The LFO SYNC, RETR and BIPOLAR buttons: caption and tooltip by state and LFO number.
juce::String lfoSyncCaption (int state);
juce::String lfoRetrigCaption (int state);
juce::String lfoSyncTooltip (int lfo, int state);
juce::String lfoRetrigTooltip (int lfo, int state);
juce::String lfoRangeTooltip (int lfo, bool unipolar);
} // namespace kavro::ui
