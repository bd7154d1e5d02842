// Plate buttons and bypass switches: which image a state selects, the raster's size and
// slices, when the raster is rebuilt, and the text and switch colours.

#include "GeneratedArtwork.h"
#include "editor/controls/ControlDrawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kavro;
using namespace kavro::ui;

// Fixes the numbers behind plate drawing: the raster's pixel size, then how a plate image is cut
// and where each piece lands, both in raster pixels and in button units.
TEST (ButtonRaster, SizeAndSlicesForAButtonAtAScale)
{
    struct Case
    {
        // The first four values go with the button and its scale, the last two are the expected
        // raster size in pixels, which is 0 x 0 when nothing may be cached.
        int w, h;
        double scale;
        bool cached;
        int pw, ph;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // The raster has twice the pixels of the scaled button: 60 x 24 at 1.5 gives 180 x 72. Scale 8
    // is still accepted and 8.01 is not. 1024 x 1024 pixels pass, while 1200 x 1000 are too many.
    // The 1100 wide button would need just 4400 x 40 pixels and is refused as well, so area is not
    // the sole limit.
    for (const auto& c : { Case { 100, 24, 1.0, true, 200, 48 }, Case { 60, 24, 1.5, true, 180, 72 },
                           Case { 100, 24, 8.0, true, 1600, 384 }, Case { 100, 24, 8.01, false, 0, 0 },
                           Case { 1100, 10, 2.0, false, 0, 0 }, Case { 600, 500, 1.0, false, 0, 0 },
                           Case { 512, 512, 1.0, true, 1024, 1024 }, Case { 100, 24, 0.0, false, 0, 0 },
                           Case { 100, 24, -1.0, false, 0, 0 }, Case { 100, 24, nan, false, 0, 0 },
                           Case { 100, 24, inf, false, 0, 0 }, Case { 0, 24, 1.0, false, 0, 0 } })
    {
        SCOPED_TRACE (testing::Message() << c.w << " x " << c.h << " at " << c.scale);
        const auto plan = buttonRasterPlan (c.w, c.h, c.scale);
        EXPECT_EQ (plan.cached, c.cached);
        EXPECT_EQ (plan.width, c.pw);
        EXPECT_EQ (plan.height, c.ph);
    }

    // Standard 100 x 24 at scale 1 with the 688 x 200 plate: corners 79 x 31 onto 24 x 14.
    const auto nine = rasterSlices (688, 200, false, 100, 24, 200, 48);
    ASSERT_EQ (nine.count, 9);
    EXPECT_EQ (nine.cells[0].source, juce::Rectangle<int> (0, 0, 79, 31));
    EXPECT_EQ (nine.cells[0].destination, juce::Rectangle<int> (0, 0, 24, 14));
    // The last cell is the bottom right corner, counted back from the far edges: 688 - 79 = 609
    // and 200 - 31 = 169 in the plate, 200 - 24 = 176 and 48 - 14 = 34 in the raster.
    EXPECT_EQ (nine.cells[8].source, juce::Rectangle<int> (609, 169, 79, 31));
    EXPECT_EQ (nine.cells[8].destination, juce::Rectangle<int> (176, 34, 24, 14));

    // Small 60 x 24 at 1.5 with the 294 x 124 plate: the lamp square onto a middle as wide as the raster is high.
    const auto small = rasterSlices (294, 124, true, 60, 24, 180, 72);
    ASSERT_EQ (small.count, 3);
    // The square in the middle is as wide as the plate is high, 124, which leaves (294 - 124) / 2
    // = 85 for each side.
    EXPECT_EQ (small.cells[0].source, juce::Rectangle<int> (0, 0, 85, 124));
    EXPECT_EQ (small.cells[1].source, juce::Rectangle<int> (85, 0, 124, 124));
    // The middle takes 72 of the 180 pixels, so each side gets 54 and the last cell starts at 54 +
    // 72 = 126.
    EXPECT_EQ (small.cells[0].destination, juce::Rectangle<int> (0, 0, 54, 72));
    EXPECT_EQ (small.cells[1].destination, juce::Rectangle<int> (54, 0, 72, 72));
    EXPECT_EQ (small.cells[2].destination, juce::Rectangle<int> (126, 0, 54, 72));

    // Drawn directly, in button units; a button with no area draws nothing.
    const auto direct = directSlices (688, 200, false, 100, 24);
    EXPECT_EQ (direct.cells[0].destination, juce::Rectangle<int> (0, 0, 12, 7));
    // Cells run row by row, so index 4 is the centre. It takes what the corners leave: 100 - 2 x
    // 12 = 76 wide and 24 - 2 x 7 = 10 high.
    EXPECT_EQ (direct.cells[4].destination, juce::Rectangle<int> (12, 7, 76, 10));
    const auto directSmall = directSlices (294, 124, true, 60, 24);
    EXPECT_EQ (directSmall.cells[1].destination, juce::Rectangle<int> (18, 0, 24, 24));
    EXPECT_EQ (directSlices (688, 200, false, 0, 24).count, 0);
    // A button taller than wide: the lamp fills it, no sides.
    EXPECT_EQ (rasterSlices (294, 124, true, 20, 30, 40, 60).count, 1);
}

namespace
{
// Calls the look-and-feel's drawing directly. Hover and press are arguments of paint, while the
// toggle state, the size and the properties come from the button, so a test can combine them
// freely without mouse events.
struct PlateFixture : ::testing::Test
{
    SynthLookAndFeel lf { 0 };
    juce::TextButton button { "PLATE" };

    PlateFixture()
    {
        test::installGeneratedArtwork (lf);
        button.setBounds (0, 0, 100, 24);
    }

    juce::Image paint (bool highlighted = false, bool down = false, float scale = 1.0f)
    {
        // Sizes are rounded up so that a fractional scale does not cut off the last column or row.
        // The software image type keeps the pixels in memory, where they can be read back.
        juce::Image image (juce::Image::ARGB, (int) std::ceil (button.getWidth() * scale),
                           (int) std::ceil (button.getHeight() * scale), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        lf.drawButtonBackground (g, button, {}, highlighted, down);
        return image;
    }
    juce::uint32 centre (const juce::Image& image) { return image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2).getARGB(); }
    // The raster cache hangs on the button as a property. The result is null if the property is
    // absent or holds another type, so check it before use.
    ButtonRasterCache* cache() { return dynamic_cast<ButtonRasterCache*> (button.getProperties()["kavroButtonRasterCache"].getObject()); }
};
} // namespace

TEST_F (PlateFixture, StateSelectsTheImageDownBeforeToggledBeforeHover)
{
    struct Case
    {
        bool toggled, highlighted, down;
        int image;
    };
    // The drawing has two paths, through the stored raster and straight to the target, and both
    // must select the same image.
    for (bool direct : { false, true })
    {
        lf.setButtonRasterCacheEnabled (! direct);
        // The last number indexes the plate colours: 0 off, 1 on, 2 hover, 3 down. The last two
        // cases settle the order, as a toggled and hovered button stays on its on image until it
        // is pressed.
        for (const auto& c : { Case { false, false, false, 0 }, Case { true, false, false, 1 }, Case { false, true, false, 2 },
                               Case { false, false, true, 3 }, Case { true, true, false, 1 }, Case { true, true, true, 3 } })
        {
            SCOPED_TRACE (testing::Message() << (direct ? "direct " : "raster ") << c.toggled << c.highlighted << c.down);
            button.setToggleState (c.toggled, juce::dontSendNotification);
            EXPECT_EQ (centre (paint (c.highlighted, c.down)), test::kPlateColours[c.image]);
        }
    }
    // The size name is case-sensitive: "LARGE" is not recognised and falls back to the standard
    // plate, as does a property that was never set.
    EXPECT_EQ (plateImageRole (buttonSizeClassOf ("LARGE"), false, false, false), SynthLookAndFeel::standardOff);
    EXPECT_EQ (plateImageRole (buttonSizeClassOf ("large"), false, false, false), SynthLookAndFeel::largeOff);
    EXPECT_EQ (plateImageRole (buttonSizeClassOf ("small"), true, false, false), SynthLookAndFeel::smallOn);
    EXPECT_EQ (plateImageRole (buttonSizeClassOf (juce::var()), false, true, false), SynthLookAndFeel::standardHover);
}

TEST_F (PlateFixture, GlowOnlyOnAHoveredToggledButtonThatIsNotPressed)
{
    button.setToggleState (true, juce::dontSendNotification);
    const auto glow = paint (true, false), none = paint (false, false);
    EXPECT_NE (glow.getPixelAt (50, 1), none.getPixelAt (50, 1)); // the glow's top edge at y 2
    // The glow stays near the border, so the middle of the button must look the same with and
    // without it.
    EXPECT_EQ (glow.getPixelAt (50, 12), none.getPixelAt (50, 12));
    const auto pressed = paint (true, true);
    button.setToggleState (false, juce::dontSendNotification);
    EXPECT_EQ (test::maxChannelDifference (pressed, paint (true, true)), 0); // the down image, no glow
}

TEST_F (PlateFixture, RasterRebuildsOnlyWhenItsPictureChanges)
{
    // The count belongs to the look-and-feel and does not start again, so each expected value
    // includes the builds before it.
    auto builds = [this] { return lf.getButtonRasterBuildCount(); };
    paint();
    EXPECT_EQ (builds(), 1);
    paint();
    EXPECT_EQ (builds(), 1); // a repeated paint draws the stored raster
    paint (true);
    EXPECT_EQ (builds(), 2); // hover image
    paint (false, true);
    EXPECT_EQ (builds(), 3); // down image
    button.setToggleState (true, juce::dontSendNotification);
    paint();
    EXPECT_EQ (builds(), 4);
    paint (true);
    // The raster is reused although a hovered toggled button shows a glow, so the glow is drawn
    // over it and is not part of it.
    EXPECT_EQ (builds(), 4); // hovering a toggled button keeps the on image
    button.setSize (120, 24);
    paint (true);
    EXPECT_EQ (builds(), 5);
    button.getProperties().set (props::buttonSize, "small");
    paint (true);
    EXPECT_EQ (builds(), 6);
    const auto atTwo = paint (true, false, 2.0f);
    EXPECT_EQ (builds(), 7);
    ASSERT_NE (cache(), nullptr);
    // Width 120 at scale 2, with the raster's doubling, is 120 x 2 x 2 = 480 pixels.
    EXPECT_EQ (cache()->raster.getWidth(), 480);
    paint (true, false, 2.0f);
    EXPECT_EQ (builds(), 7);
    EXPECT_EQ (centre (atTwo), 0xffffe040u); // the small on plate's lit lamp

    // A raster that cannot be made: this paint goes direct, the old raster stays.
    lf.makeButtonRaster = [] (int, int) -> juce::Image { throw std::bad_alloc(); };
    // Turning the toggle off asks for another image, which forces a build and so reaches the
    // allocation that throws.
    button.setToggleState (false, juce::dontSendNotification);
    const auto direct = paint (false, false, 2.0f);
    EXPECT_EQ (builds(), 7);
    EXPECT_EQ (cache()->raster.getWidth(), 480);
    // The cache must go on describing the raster it really holds, the on image. If it named the
    // off image already, later paints would take the old picture for the new one.
    EXPECT_EQ (cache()->sourceImage, lf.getImage (SynthLookAndFeel::smallOn));
    EXPECT_EQ (direct.getPixelAt (40, 24).getARGB(), test::kPlateColours[0]);
    // A null image is the second way an allocation can fail, and it too must leave the count
    // alone.
    lf.makeButtonRaster = [] (int, int) { return juce::Image(); };
    paint (false, false, 2.0f);
    EXPECT_EQ (builds(), 7);
    lf.makeButtonRaster = nullptr;
    paint (false, false, 2.0f);
    // With the default allocation back, the next paint builds the raster that was still due; the
    // earlier failures do not block it.
    EXPECT_EQ (builds(), 8);

    // Beyond the limits nothing is cached.
    button.setSize (600, 500);
    paint();
    EXPECT_EQ (builds(), 8);
}

TEST (ButtonText, FontAndColourByState)
{
    // A height stored on the button wins: the 40 high button uses 12 where it would otherwise get
    // 16.5. Without one, the text grows with the button.
    for (auto [stored, height, expected] : { std::tuple { juce::var(), 40, 16.5f }, std::tuple { juce::var(), 20, 10.5f },
                                             std::tuple { juce::var(), 30, 14.1f }, std::tuple { juce::var (12.0), 40, 12.0f } })
        EXPECT_NEAR (artworkButtonFontHeight (stored, height), expected, 1e-4f) << height;

    struct Case
    {
        bool toggled, down, enabled, highlighted;
        juce::uint32 argb;
    };
    // Pressed wins over toggled, so both pressed cases share a colour. Disabled keeps the plain
    // colour at alpha 0x61, which is 97 / 255 or about 0.38, and hovering does not alter that.
    for (const auto& c : { Case { false, false, true, false, 0xffffd64a }, Case { true, false, true, false, 0xffffd330 },
                           Case { false, true, true, false, 0xffffc51f }, Case { true, true, true, false, 0xffffc51f },
                           Case { false, false, false, false, 0x61ffd64a }, Case { false, false, false, true, 0x61ffd64a } })
        EXPECT_EQ (artworkButtonTextColour (c.toggled, c.down, c.enabled, c.highlighted).getARGB(), c.argb)
            << c.toggled << c.down << c.enabled << c.highlighted;
    const auto hovered = artworkButtonTextColour (false, false, true, true);
    EXPECT_GT (hovered.getPerceivedBrightness(), juce::Colour (0xffffd64a).getPerceivedBrightness());
}

TEST (ButtonText, PressedAndDisabledTextOnAPlate)
{
    SynthLookAndFeel lf { 0 };
    juce::TextButton button ("SAVE");
    button.setBounds (0, 0, 100, 40);
    // Draws the plate and then the label, as the label's pixels blend with what is under them, and
    // counts pixels close to the given colour.
    auto textPixels = [&] (bool down, juce::uint32 colour) {
        juce::Image image (juce::Image::ARGB, 100, 40, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        lf.drawButtonBackground (g, button, {}, false, down);
        lf.drawButtonText (g, button, false, down);
        return test::countNearColour (image, image.getBounds(), colour);
    };
    EXPECT_GT (textPixels (true, 0xffffc51f), 0);
    // The plate and the normal label must not contain the pressed colour themselves, or the count
    // above would prove nothing.
    EXPECT_EQ (textPixels (false, 0xffffc51f), 0);
    EXPECT_GT (textPixels (false, 0xffffd64a), 0);
    button.setEnabled (false);
    EXPECT_EQ (textPixels (false, 0xffffd64a), 0); // only at alpha 0.38 over the plate
}

TEST (BypassSwitch, PlateOutlineAndTextByToggleState)
{
    SynthLookAndFeel lf { 0 };
    juce::TextButton button;
    // This property makes the look-and-feel draw the button as a bypass switch instead of a plate.
    button.getProperties().set (props::bypassStatus, true);
    button.setBounds (0, 0, 38, 20);
    auto picture = [&] (bool highlighted) {
        juce::Image image (juce::Image::ARGB, 38, 20, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        // Hot pink is passed as the background colour so that it would stand out if the drawing
        // used it; the exact plate colour checked below rules that out at that pixel.
        lf.drawButtonBackground (g, button, juce::Colours::hotpink, highlighted, false);
        lf.drawButtonText (g, button, highlighted, false);
        return image;
    };
    struct Case
    {
        bool toggled;
        juce::uint32 plate, outline, text;
        const char* label;
    };
    // The toggle means bypassed, so a switch that is toggled on reads "OFF" in greys, and one that
    // is toggled off reads "ON" in yellow.
    for (const auto& c : { Case { true, 0xff202226, 0xff62666b, 0xffc2c6cc, "OFF" }, Case { false, 0xff30301d, 0xffd9b731, 0xffffdf72, "ON" } })
    {
        SCOPED_TRACE (c.label);
        button.setToggleState (c.toggled, juce::dontSendNotification);
        const auto style = bypassSwitchStyle (c.toggled, false, false);
        EXPECT_STREQ (style.label, c.label);
        EXPECT_EQ (style.outline.getARGB(), c.outline);
        EXPECT_FLOAT_EQ (style.outlineThickness, 1.0f);
        EXPECT_FLOAT_EQ (bypassSwitchStyle (c.toggled, true, false).outlineThickness, 1.4f);

        const auto image = picture (false);
        // This point lies inside the outline at the left and away from the centred label, so it
        // shows the bare plate colour.
        EXPECT_EQ (image.getPixelAt (4, 10).getARGB(), c.plate);
        EXPECT_GT (test::countNearColour (image, image.getBounds(), c.text), 0);
        // The hover outline is thicker: its inner pixel takes more of the outline colour.
        const auto hovered = picture (true);
        const auto outline = juce::Colour (c.outline);
        // Sums the red and green differences, so a smaller number means a pixel closer to the
        // outline colour.
        auto distance = [&] (juce::Colour p) { return std::abs (p.getRed() - outline.getRed()) + std::abs (p.getGreen() - outline.getGreen()); };
        EXPECT_LT (distance (hovered.getPixelAt (1, 10)), distance (image.getPixelAt (1, 10)));

        button.setEnabled (false);
        // A disabled switch is drawn exactly like an enabled one, without the fading that disabled
        // plate buttons get on their text.
        EXPECT_EQ (test::maxChannelDifference (picture (false), image), 0);
        // The button is shared by both cases, so it is enabled again before the next one.
        button.setEnabled (true);
    }
}
