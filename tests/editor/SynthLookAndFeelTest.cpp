// The look and feel's colours, fonts, choice boxes and menus.

#include "editor/controls/SynthLookAndFeel.h"

#include <gtest/gtest.h>

using namespace kavro::ui;

// Both styles must carry the same colour table; only the menu font's height depends on the style,
// 14 for style 1 and 18 for style 0.
TEST (SynthLookAndFeel, SetsItsElevenColoursAndTwoMenuFonts)
{
    for (int style : { 0, 1 })
    {
        SynthLookAndFeel laf (style);
        for (const auto& c : kLookAndFeelColours)
            EXPECT_EQ (laf.findColour (c.colourId).getARGB(), c.argb) << c.colourId;
        EXPECT_FLOAT_EQ (laf.getPopupMenuFont().getHeight(), style == 1 ? 14.0f : 18.0f);
    }
    // This pins the table's order as well as the value: moving entry 6 fails here even if the
    // colours stay the same.
    EXPECT_EQ (kLookAndFeelColours[6].argb, 0xffc82d31u); // the choice arrow is the accent red
}

TEST (SynthLookAndFeel, BuildWithoutArtworkLoadsNoImage)
{
    SynthLookAndFeel laf (0);
    for (int i = 0; i < SynthLookAndFeel::numImages; ++i)
        EXPECT_FALSE (laf.getImage ((SynthLookAndFeel::ImageRole) i).isValid()) << i;
}

TEST (SynthLookAndFeel, ChoiceMenuSizesByStyle)
{
    struct Case { int style, boxWidth, minimumWidth, itemHeight; };
    // The expected widths are the box's width plus a margin, held to a floor. Style 0 adds 90 with
    // a floor of 230, so 140 gives exactly 230, 141 gives 231 and 60 stays at 230. Style 1 adds 40
    // with a floor of 210, so 171 gives 211.
    const Case cases[] = { { 0, 140, 230, 34 }, { 0, 141, 231, 34 }, { 0, 60, 230, 34 },
                           { 1, 170, 210, 24 }, { 1, 171, 211, 24 }, { 1, 200, 240, 24 } };
    for (const auto& c : cases)
    {
        const auto o = choiceMenuOptions (c.style, c.boxWidth);
        EXPECT_EQ (o.minimumWidth, c.minimumWidth) << c.style << " " << c.boxWidth;
        EXPECT_EQ (o.standardItemHeight, c.itemHeight) << c.style << " " << c.boxWidth;
    }

    // Through the framework's combo box: the options the box's menu opens with.
    SynthLookAndFeel laf (1);
    juce::ComboBox box;
    box.setLookAndFeel (&laf);
    // At 171 the result is one above the floor of 210, which shows that the box's own width
    // reached the options.
    box.setSize (171, 24);
    juce::Label label;
    const auto options = laf.getOptionsForComboBoxPopupMenu (box, label);
    EXPECT_EQ (options.getMinimumWidth(), 211);
    EXPECT_EQ (options.getStandardItemHeight(), 24);
    EXPECT_EQ (options.getMaximumNumColumns(), 1);
    // The box does not own its look and feel, so it lets go of it before either is destroyed.
    box.setLookAndFeel (nullptr);
}

TEST (SynthLookAndFeel, CompactHeadingsAreTheirBoldTextPlus24By26)
{
    SynthLookAndFeel laf (1);
    for (const char* text : { "LFO", "Envelopes and macros", "" })
    {
        int w = 0, h = 0;
        laf.getIdealPopupMenuSectionHeaderSize (text, 24, w, h);
        // The bold width is rounded up before the 24 is added, so a fraction of a pixel never cuts
        // the text. An empty heading still measures 24 by 26.
        const float bold = laf.getPopupMenuFont().boldened().getStringWidthFloat (text);
        EXPECT_EQ (w, (int) std::ceil (bold) + 24) << text;
        EXPECT_EQ (h, 26) << text;
    }
}

TEST (SynthLookAndFeel, ChoiceLabelBoundsCentredOrCompact)
{
    SynthLookAndFeel laf (0);
    struct Case { int w, h; bool compact, centred; juce::Rectangle<int> bounds; };
    // Centred text gives up 20 units on each side: 100 leaves 60, while 30 leaves no width, placed
    // at the middle, x 15. Compact text starts at 2 and gives up 18 in all: 100 leaves 82 and 60
    // leaves 42.
    const Case cases[] = {
        { 100, 20, false, true, { 20, 1, 60, 18 } },
        { 30, 20, false, true, { 15, 1, 0, 18 } },
        { 100, 20, true, true, { 2, 1, 82, 18 } }, // compact wins
        { 60, 24, true, false, { 2, 1, 42, 22 } },
    };
    for (const auto& c : cases)
    {
        juce::ComboBox box;
        box.setSize (c.w, c.h);
        box.getProperties().set (props::compactChoice, c.compact);
        box.getProperties().set (props::centreSelectedText, c.centred);
        juce::Label label;
        laf.positionComboBoxText (box, label);
        EXPECT_EQ (label.getBounds(), c.bounds) << c.w << " x " << c.h;
        if (c.compact)
            EXPECT_FLOAT_EQ (label.getFont().getHeight(), 13.0f);
    }
}

TEST (SynthLookAndFeel, ChoiceArrowGeometry)
{
    // A compact box 60 wide: centred 8 units from its right edge, half width 2, whatever its button area.
    for (int buttonX : { 0, 40, 55 })
    {
        // 60 - 8 = 52 each time, although the button areas' own centres would be 10, 50 and 65.
        const auto a = choiceArrowGeometry (60, true, buttonX, 0, 20, 24);
        EXPECT_FLOAT_EQ (a.centreX, 52.0f);
        EXPECT_FLOAT_EQ (a.halfWidth, 2.0f);
    }
    // A normal box: centred in the button area, one unit below its middle.
    const auto a = choiceArrowGeometry (120, false, 96, 0, 24, 24);
    // Across, 96 + 24 / 2 = 108; down, 24 / 2 + 1 = 13.
    EXPECT_FLOAT_EQ (a.centreX, 108.0f);
    EXPECT_FLOAT_EQ (a.centreY, 13.0f);
    EXPECT_FLOAT_EQ (a.halfWidth, 4.0f);
}

TEST (SynthLookAndFeel, TinyBoxDrawsNothingOutside)
{
    SynthLookAndFeel laf (0);
    juce::ComboBox box;
    box.setSize (1, 1);
    // The image starts transparent, so a pixel with any alpha was drawn on.
    juce::Image image (juce::Image::ARGB, 3, 3, true);
    {
        juce::Graphics g (image);
        // The box covers only pixel (1, 1), which leaves row 0 and column 0 to catch strokes that
        // spill up or left.
        g.setOrigin (1, 1);
        laf.drawComboBox (g, 1, 1, false, 0, 0, 1, 1, box);
    }
    // Nothing above or left of the box's origin.
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (image.getPixelAt (0, i).getAlpha(), 0) << i;
        EXPECT_EQ (image.getPixelAt (i, 0).getAlpha(), 0) << i;
    }
    // A button area one unit wide must not turn the arrow's half width negative.
    const auto arrow = choiceArrowGeometry (1, false, 0, 0, 1, 1);
    EXPECT_GE (arrow.halfWidth, 0.0f);
}

TEST (SynthLookAndFeel, PressedChoiceDrawsDarker)
{
    SynthLookAndFeel laf (0);
    juce::ComboBox box;
    box.setSize (100, 24);
    auto render = [&] (bool down) {
        juce::Image image (juce::Image::ARGB, 100, 24, true);
        juce::Graphics g (image);
        laf.drawComboBox (g, 100, 24, down, 76, 0, 24, 24, box);
        // This pixel lies left of the button area, which begins at x 76, so the arrow cannot
        // affect the comparison.
        return image.getPixelAt (30, 4);
    };
    const auto up = render (false), down = render (true);
    EXPECT_LT (down.getBrightness(), up.getBrightness());
}
