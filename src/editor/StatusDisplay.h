#pragma once

// The two lines of the status display and how a text is fitted into them. A line keeps its
// own rectangle and font while its text fits; a longer text may take the width of the display
// window, squashed a little, then a second line or a smaller size, so that it is never cut.
// Each size is then moved a little to one at which a lowercase i keeps its dot on the pixels
// the window draws it on.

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
    bool lowercase;    // shows lowercase letters, so sizes keep the i's dot (the title is upper-cased)
};
inline constexpr StatusLineDesign kStatusTitleLine { layout::kStatusTitle, layout::kStatusTitleRoom, 13.0f, false };
inline constexpr StatusLineDesign kStatusMessageLine { layout::kStatusMessage, layout::kStatusMessageRoom, 16.0f, true };

inline constexpr float kStatusMinimumHorizontalScale = 0.8f; // narrower glyphs read poorly
inline constexpr float kStatusSmallestFontHeight = 10.0f;
inline constexpr float kStatusHeightSnapRange = 1.0f; // design units a size may move for its dots

// Glyphs are drawn unhinted, on a baseline rounded to a whole pixel, and light text has its
// edge coverage raised by the framework (for this amber almost doubled). The bold i's dot
// stands only 6 % of the font height above its stem, so at about 12 pixels a gap that falls
// across a pixel row fills it and the i reads as an l. This is the height nearest to the one
// asked for (within kStatusHeightSnapRange) at which, drawn at pixelsPerUnit device pixels per
// unit, a pixel row between the font's i dot and stem stays mostly clear (else the height in
// that range with the clearest such row); the height asked for when the font's i has no
// separate dot or pixelsPerUnit is 0 (no pixel grid).
float heightKeepingDotsApart (const juce::Font& font, float height, float pixelsPerUnit);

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
// On a lowercase line every size is the one of heightKeepingDotsApart at pixelsPerUnit.
StatusLineFit fitStatusLine (const juce::String& text, const juce::Font& font, const StatusLineDesign& design,
                             float pixelsPerUnit);

// The glyphs of the text as a label with these bounds, font and squash draws it, in the
// label's own coordinates.
juce::GlyphArrangement layOutAsLabel (const juce::String& text, const juce::Font& font, juce::Rectangle<int> bounds,
                                      juce::BorderSize<int> border, float minimumHorizontalScale);

// Whether that layout draws every character of the text (no ellipsis, nothing left out).
bool labelDrawsWholeText (const juce::String& text, const juce::Font& font, juce::Rectangle<int> bounds,
                          juce::BorderSize<int> border, float minimumHorizontalScale);

// Gives a status label its text and the fit for it, at the scale the label is drawn at now
// (so after the editor has set its transform).
void showStatusLine (juce::Label& label, const juce::String& text, const StatusLineDesign& design);
} // namespace kavro::ui
