#pragma once

// The two lines of the status display and how a text is fitted into them. A line keeps its
// own rectangle and font while its text fits; a longer text may take the width of the display
// window, squashed a little, then a second line or a smaller size, so that it is never cut.

#include "editor/EditorLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace kavro::ui
{
struct StatusLineDesign
{
    layout::Rect line; // where the line stands while its text fits
    layout::Rect room; // the part of the display window it may grow into
    float fontHeight;  // its design font size
};
inline constexpr StatusLineDesign kStatusTitleLine { layout::kStatusTitle, layout::kStatusTitleRoom, 13.0f };
inline constexpr StatusLineDesign kStatusMessageLine { layout::kStatusMessage, layout::kStatusMessageRoom, 16.0f };

inline constexpr float kStatusMinimumHorizontalScale = 0.8f; // narrower glyphs read poorly
inline constexpr float kStatusSmallestFontHeight = 10.0f;

// How a label draws one status text: its bounds, font height and how far it may squash glyphs.
struct StatusLineFit
{
    layout::Rect bounds;
    float fontHeight;
    float minimumHorizontalScale;
    bool whole; // every character shows; false only for texts too long for the whole room
};

// The first of these that shows the text whole: the line as designed; the room's width at the
// line's height, squashed to at most kStatusMinimumHorizontalScale; the whole room (a second
// line where the height allows); then the room at smaller sizes.
StatusLineFit fitStatusLine (const juce::String& text, const juce::Font& font, const StatusLineDesign& design);

// Lays the text out as a label with these bounds, font and squash draws it, and says whether
// every character of it is drawn (no ellipsis, nothing left out).
bool labelDrawsWholeText (const juce::String& text, const juce::Font& font, juce::Rectangle<int> bounds,
                          juce::BorderSize<int> border, float minimumHorizontalScale);

// Gives a status label its text and the fit for it.
void showStatusLine (juce::Label& label, const juce::String& text, const StatusLineDesign& design);
} // namespace kavro::ui
