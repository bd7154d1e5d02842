/*
 * Styles choice boxes and their pop-up menus. The menu style fixed at construction sets font, row
 * height, heading size and minimum width, while properties on each box select its label and arrow
 * layout. The free functions work out sizes and positions from plain numbers, and the class
 * methods apply them to JUCE components. Image slots are filled in the constructor and can be
 * replaced later through setImage.
 */
#include "editor/controls/SynthLookAndFeel.h"

#include <cmath>

namespace kavro::ui
{
const std::array<ColourSetting, 11> kLookAndFeelColours { {
    { juce::Slider::textBoxTextColourId, 0xffffcc24 },
    { juce::Slider::textBoxBackgroundColourId, 0xff202020 },
    { juce::Slider::textBoxOutlineColourId, 0xff3a3a3a },
    { juce::ComboBox::backgroundColourId, 0xff202020 },
    { juce::ComboBox::textColourId, 0xffffcc24 },
    { juce::ComboBox::outlineColourId, 0xff555555 },
    { juce::ComboBox::arrowColourId, 0xffc82d31 },
    { juce::PopupMenu::backgroundColourId, 0xff1d1d1d },
    { juce::PopupMenu::textColourId, 0xffffcc24 },
    { juce::PopupMenu::highlightedBackgroundColourId, 0xff5c1719 },
    { juce::PopupMenu::highlightedTextColourId, 0xffffdf5d },
} };

namespace
{
// The order must follow ImageRole, because the constructor uses the same index for name and slot.
// A new role needs its name at the same position; a missing one would leave a null pointer at the
// end.
constexpr const char* kImageResources[SynthLookAndFeel::numImages] = {
    "button_small_off.png", "button_small_on.png", "button_small_hover.png", "button_small_down.png",
    "button_std_off.png",   "button_std_on.png",   "button_std_hover.png",   "button_std_down.png",
    "button_large_off.png", "button_large_on.png", "button_large_hover.png", "button_large_down.png",
    "knob_general.png",     "wheel.png",           "wheel_marker.png",
};

constexpr float kStandardMenuFontHeight = 18.0f, kCompactMenuFontHeight = 14.0f;
} // namespace

juce::Image loadEmbeddedImage (const char*)
{
    // No artwork is embedded in this build: every lookup finds nothing.
    return {};
}

// Each minimum meets its formula at the threshold, so the width never jumps: compact boxes give
// 210 at 170 and 211 at 171, standard ones 230 at 140 and 231 at 141.
ChoiceMenuOptions choiceMenuOptions (int menuStyle, int boxWidth) noexcept
{
    if (menuStyle == 1)
        return { boxWidth <= 170 ? 210 : boxWidth + 40, 24 };
    return { boxWidth <= 140 ? 230 : boxWidth + 90, 34 };
}

juce::Point<int> compactMenuHeaderSize (const juce::String& text, const juce::Font& boldMenuFont)
{
    // Rounding up before adding the padding keeps the last glyph from being cut: a text 80.2 wide
    // gives 105.
    return { (int) std::ceil (boldMenuFont.getStringWidthFloat (text)) + 24, 26 };
}

juce::Rectangle<int> centredChoiceLabelBounds (int boxWidth, int boxHeight) noexcept
{
    // The margin equals the box height, but at most half the width, so a narrow box gets a label
    // of zero width rather than a negative one. A 160 x 28 box gives x 28 and width 104.
    const int m = juce::jmin (boxWidth / 2, boxHeight);
    return { m, 1, boxWidth - 2 * m, boxHeight - 2 };
}

juce::Rectangle<int> compactChoiceLabelBounds (int boxWidth, int boxHeight) noexcept
{
    // The label ends 16 units before the right edge, exactly where choiceArrowGeometry starts the
    // compact arrow area; change the two together. At width 100 both meet at 84.
    return { 2, 1, boxWidth - 18, boxHeight - 2 };
}

// Compact boxes ignore buttonX and buttonW. With width 100, buttonY 0 and buttonH 24 the arrow
// centre is (92, 13) and the half width 2. Otherwise a button 30 wide gives 5.5, and the 6.5 cap
// is reached at 34. A button of 8 or less gives 0, which drawComboBox takes as no arrow.
ChoiceArrow choiceArrowGeometry (int width, bool compact, int buttonX, int buttonY, int buttonW, int buttonH) noexcept
{
    const float ax = compact ? (float) width - 16.0f : (float) buttonX;
    const float aw = juce::jmax (0.0f, compact ? 8.0f : (float) buttonW - 8.0f);
    const float cx = (ax + 4.0f) + aw / 2.0f;
    const float cy = ((float) buttonY + 4.0f) + juce::jmax ((float) buttonH - 8.0f, 0.0f) / 2.0f + 1.0f;
    return { cx, cy, juce::jmin (aw / 4.0f, 6.5f) };
}

// Any style other than 1 becomes 0, so later code can test for 1 alone.
SynthLookAndFeel::SynthLookAndFeel (int style)
    : menuStyle ((juce::uint8) (style == 1 ? 1 : 0))
{
    for (int i = 0; i < numImages; ++i)
        images[(size_t) i] = loadEmbeddedImage (kImageResources[i]);
    for (const auto& c : kLookAndFeelColours)
        setColour (c.colourId, juce::Colour (c.argb));
}

SynthLookAndFeel::~SynthLookAndFeel()
{
    for (auto i = images.size(); i-- > 0;)
        images[i] = {};
}

juce::Font SynthLookAndFeel::getPopupMenuFont()
{
    return juce::Font (menuStyle == 1 ? kCompactMenuFontHeight : kStandardMenuFontHeight);
}

void SynthLookAndFeel::getIdealPopupMenuSectionHeaderSize (const juce::String& text, int standardMenuItemHeight,
                                                           int& idealWidth, int& idealHeight)
{
    if (menuStyle == 1)
    {
        // Measured in bold, since a width taken from the regular menu font could be too small for
        // a bold heading.
        const auto size = compactMenuHeaderSize (text, getPopupMenuFont().boldened());
        idealWidth = size.x;
        idealHeight = size.y;
        return;
    }
    // The framework's own heading: an item's ideal size, half as high again and a quarter wider.
    juce::ignoreUnused (standardMenuItemHeight);
    // The -1 asks for a height derived from the menu font instead of a given row height. The
    // integer halves and quarters round down, so an item 23 high makes a heading 34 high.
    getIdealPopupMenuItemSize (text, false, -1, idealWidth, idealHeight);
    idealHeight += idealHeight / 2;
    idealWidth += idealWidth / 4;
}

// Layers go down in order: shadow, body, highlight, outline, arrow. The body starts at 1 and is 2
// smaller than the box, which leaves a one-unit border for the outline stroke.
void SynthLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX,
                                     int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    const float w = (float) juce::jmax (width - 2, 0), h = (float) juce::jmax (height - 2, 0);
    // The corner follows the height until it reaches 5, at a body height of 31.25.
    const float corner = juce::jmin (0.16f * h, 5.0f);

    g.setColour (juce::Colours::black.withAlpha (0.68f));
    g.fillRoundedRectangle (2.0f, 3.0f, w, h, corner);

    auto top = juce::Colour (0xff3b3a35), bottom = juce::Colour (0xff151513);
    if (isButtonDown)
    {
        top = top.darker (0.1f);
        bottom = bottom.darker (0.08f);
    }
    juce::ColourGradient body (top, w / 2.0f + 1.0f, 1.0f, bottom, w / 2.0f + 1.0f, h + 1.0f, false);
    body.addColour (0.52, juce::Colour (0xff292929));
    g.setGradientFill (body);
    g.fillRoundedRectangle (1.0f, 1.0f, w, h, corner);

    // The highlight runs from x 5 to w - 3, so it has a positive length only when w exceeds 8.
    if (w > 8.0f)
    {
        g.setColour (juce::Colours::white.withAlpha (0.07f));
        g.drawLine (5.0f, 2.5f, w - 3.0f, 2.5f, 0.8f);
    }

    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (1.0f, 1.0f, w, h, corner, 1.1f);

    const bool compact = (bool) box.getProperties().getWithDefault (props::compactChoice, false);
    const auto arrow = choiceArrowGeometry (width, compact, buttonX, buttonY, buttonW, buttonH);
    if (arrow.halfWidth <= 0.0f)
        return;
    juce::Path v;
    // The V is 0.84 half widths tall, centred on the arrow point: a half width of 5.5 reaches 2.31
    // above and below.
    v.startNewSubPath (arrow.centreX - arrow.halfWidth, arrow.centreY - 0.42f * arrow.halfWidth);
    v.lineTo (arrow.centreX, arrow.centreY + 0.42f * arrow.halfWidth);
    v.lineTo (arrow.centreX + arrow.halfWidth, arrow.centreY - 0.42f * arrow.halfWidth);
    g.setColour (box.findColour (juce::ComboBox::arrowColourId));
    g.strokePath (v, juce::PathStrokeType (2.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void SynthLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The base call comes first because it sets bounds and font itself and would overwrite the
    // changes below. A box with neither property keeps the base layout, and compactChoice wins if
    // both are set.
    LookAndFeel_V4::positionComboBoxText (box, label);
    const auto& p = box.getProperties();
    if ((bool) p.getWithDefault (props::compactChoice, false))
    {
        label.setBounds (compactChoiceLabelBounds (box.getWidth(), box.getHeight()));
        label.setBorderSize ({ 0, 2, 0, 2 });
        label.setFont (juce::Font (13.0f, juce::Font::bold));
    }
    else if ((bool) p.getWithDefault (props::centreSelectedText, false))
    {
        label.setBounds (centredChoiceLabelBounds (box.getWidth(), box.getHeight()));
    }
}

juce::PopupMenu::Options SynthLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    const auto o = choiceMenuOptions (menuStyle, box.getWidth());
    // Each with-call returns a changed copy, so these values replace the base class's choices,
    // including its row height taken from the label. The single column keeps long lists from
    // spreading sideways.
    return LookAndFeel_V4::getOptionsForComboBoxPopupMenu (box, label)
        .withMinimumWidth (o.minimumWidth)
        .withStandardItemHeight (o.standardItemHeight)
        .withMaximumNumColumns (1);
}
} // namespace kavro::ui
