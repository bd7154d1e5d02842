#include "editor/StatusDisplay.h"

namespace kavro::ui
{
namespace
{
// A label's default inner border, which its drawing subtracts from its bounds.
const juce::BorderSize<int> kLabelBorder { 1, 5, 1, 5 };
} // namespace

bool labelDrawsWholeText (const juce::String& text, const juce::Font& font, juce::Rectangle<int> bounds,
                          juce::BorderSize<int> border, float minimumHorizontalScale)
{
    // The same layout as a label's drawing (LookAndFeel_V2::drawLabel).
    const auto area = border.subtractedFrom (juce::Rectangle<int> (bounds.getWidth(), bounds.getHeight())).toFloat();
    const int lines = juce::jmax (1, (int) (area.getHeight() / font.getHeight()));
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (font, text, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                          juce::Justification::centred, lines, minimumHorizontalScale);

    juce::String drawn;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
    {
        const auto& g = glyphs.getGlyph (i);
        if (! g.isWhitespace())
        {
            drawn += juce::String::charToString (g.getCharacter());
            if (g.getLeft() < area.getX() - 0.5f || g.getRight() > area.getRight() + 0.5f)
                return false;
        }
    }
    return drawn == text.removeCharacters (" \t");
}

StatusLineFit fitStatusLine (const juce::String& text, const juce::Font& font, const StatusLineDesign& design)
{
    const layout::Rect roomWide { design.room.x, design.line.y, design.room.w, design.line.h };
    const auto fits = [&] (layout::Rect r, float height, float scale) {
        return labelDrawsWholeText (text, font.withHeight (height), r.toJuce(), kLabelBorder, scale);
    };

    if (fits (design.line, design.fontHeight, 1.0f))
        return { design.line, design.fontHeight, 1.0f, true };
    if (fits (roomWide, design.fontHeight, kStatusMinimumHorizontalScale))
        return { roomWide, design.fontHeight, kStatusMinimumHorizontalScale, true };
    for (float height = design.fontHeight; height >= kStatusSmallestFontHeight; height -= 1.0f)
        if (fits (design.room, height, kStatusMinimumHorizontalScale))
            return { design.room, height, kStatusMinimumHorizontalScale, true };
    return { design.room, kStatusSmallestFontHeight, kStatusMinimumHorizontalScale, false };
}

void showStatusLine (juce::Label& label, const juce::String& text, const StatusLineDesign& design)
{
    label.setText (text, juce::dontSendNotification);
    const auto fit = fitStatusLine (text, label.getFont(), design);
    label.setBorderSize (kLabelBorder);
    label.setFont (label.getFont().withHeight (fit.fontHeight));
    label.setMinimumHorizontalScale (fit.minimumHorizontalScale);
    label.setBounds (fit.bounds.toJuce());
}
} // namespace kavro::ui
