// Knobs and performance wheels drawn into images and checked against fixed numbers: the
// knob's square, its tick radii, where the pointer and the modulation dot land.

#include "GeneratedArtwork.h"
#include "editor/controls/ControlDrawing.h"

#include <gtest/gtest.h>

using namespace kavro;
using namespace kavro::ui;

namespace
{
constexpr float kStart = -2.3561945f, kEnd = 2.3561945f; // -135 and +135 degrees

// The tests call the look and feel directly and pass it the slider position, so the knob's own
// value is left alone here. The knob supplies its properties and its enabled state.
struct KnobFixture : ::testing::Test
{
    SynthLookAndFeel lf { 0 };
    juce::Slider knob { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };

    KnobFixture() { knob.setBounds (0, 0, 100, 60); }
    ~KnobFixture() override { knob.setLookAndFeel (nullptr); }

    juce::Image draw (float sliderPos)
    {
        // The image starts fully transparent and uses JUCE's software type, so the exact colour
        // comparisons below do not depend on a platform's native renderer.
        juce::Image image (juce::Image::ARGB, 100, 60, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        lf.drawRotarySlider (g, 0, 0, 100, 60, sliderPos, kStart, kEnd, knob);
        return image;
    }
    // Coordinates are truncated to a pixel: kPointerAtStart is (40.81, 39.19) and reads pixel (40,
    // 39), kDotAtTop is (50, 4.35) and reads (50, 4).
    juce::uint32 at (const juce::Image& image, juce::Point<float> p) { return image.getPixelAt ((int) p.x, (int) p.y).getARGB(); }
};

// Points on a 100 x 60 knob (centre (50, 30)) along -135 and +135 degrees.
const juce::Point<float> kPointerAtStart { 50.0f - 9.19f, 30.0f + 9.19f }, kPointerAtEnd { 50.0f + 9.19f, 30.0f + 9.19f };
// JUCE measures rotary angles clockwise from the top, so -135 degrees points down and to the left.
// The dot lies at the outer tick radius: 25.65 * 0.7071 = 18.14 on each axis. The pointer probes
// above use radius 13: 13 * 0.7071 = 9.19.
const juce::Point<float> kDotAtStart { 50.0f - 18.14f, 30.0f + 18.14f }, kDotAtEnd { 50.0f + 18.14f, 30.0f + 18.14f };
const juce::Point<float> kDotAtTop { 50.0f, 30.0f - 25.65f };
constexpr juce::uint32 kPointer = 0xffffedba, kDot = 0xffff343a;
} // namespace

TEST (KnobGeometry, SquareAndTickRadii)
{
    struct Case
    {
        int x, y, w, h;
        float size, d, left, top, cx, cy, inner, outer;
    };
    // The first row works out as follows: the shorter side less 3 on both ends gives size 60 - 6 =
    // 54, the diameter is 0.9 * 54 = 48.6, and left is 50 - 24.3 = 25.7. The second row moves only
    // the position, by (10, 20). The last two have no room left after the inset, so the size stops
    // at 0 and the centre stays 3 in from the corner, while the inner radius is still 5 below the
    // outer one and becomes -5.
    for (const auto& c : { Case { 0, 0, 100, 60, 54.0f, 48.6f, 25.7f, 5.7f, 50.0f, 30.0f, 20.65f, 25.65f },
                           Case { 10, 20, 100, 60, 54.0f, 48.6f, 35.7f, 25.7f, 60.0f, 50.0f, 20.65f, 25.65f },
                           Case { 0, 0, 6, 60, 0.0f, 0.0f, 3.0f, 30.0f, 3.0f, 30.0f, -5.0f, 0.0f },
                           Case { 0, 0, 2, 1, 0.0f, 0.0f, 3.0f, 3.0f, 3.0f, 3.0f, -5.0f, 0.0f } })
    {
        SCOPED_TRACE (testing::Message() << c.w << " x " << c.h);
        const auto k = knobGeometry (c.x, c.y, c.w, c.h);
        EXPECT_NEAR (k.size, c.size, 1e-4f);
        EXPECT_NEAR (k.diameter, c.d, 1e-4f);
        EXPECT_NEAR (k.left, c.left, 1e-4f);
        EXPECT_NEAR (k.top, c.top, 1e-4f);
        EXPECT_NEAR (k.centre.x, c.cx, 1e-4f);
        EXPECT_NEAR (k.centre.y, c.cy, 1e-4f);
        EXPECT_NEAR (k.tickInnerRadius, c.inner, 1e-4f);
        EXPECT_NEAR (k.tickOuterRadius, c.outer, 1e-4f);
        EXPECT_GE (k.diameter, 0.0f); // never a negative square
    }
}

TEST_F (KnobFixture, PointerRunsFromTheStartToTheEndAngleWithAndWithoutTheKnobImage)
{
    // The vector pass must come first, because the artwork stays installed in lf for the rest of
    // the test.
    for (bool withImage : { false, true })
    {
        SCOPED_TRACE (withImage ? "image knob" : "vector knob");
        if (withImage)
            test::installGeneratedArtwork (lf);
        const auto atStart = draw (0.0f), atEnd = draw (1.0f);
        // Each end is probed at both points, so a pointer that is drawn twice or that ignores the
        // position fails as well.
        EXPECT_EQ (at (atStart, kPointerAtStart), kPointer);
        EXPECT_NE (at (atStart, kPointerAtEnd), kPointer);
        EXPECT_EQ (at (atEnd, kPointerAtEnd), kPointer);
        EXPECT_NE (at (atEnd, kPointerAtStart), kPointer);
        // Pixel (50, 12) is 18 above the centre, inside the face's radius of 24.3 and far from a
        // pointer at either end.
        if (withImage) // the face is the image, never rotated
            EXPECT_EQ (atStart.getPixelAt (50, 12).getARGB(), test::kKnobFace);
    }
}

TEST_F (KnobFixture, ModulationDotSitsOnTheTickEndsAtItsClampedPosition)
{
    knob.getProperties().set (props::modActive, true);
    struct Case
    {
        // A void position means the property is absent. The dot then falls back to the slider
        // position: 0.5 lands at the top and 0.0 at the start. A number overrides the slider
        // position and is clamped, -0.3 to 0 and 1.7 to 1.
        juce::var position;
        float sliderPos;
        juce::Point<float> dot;
    };
    for (const auto& c : { Case { -0.3, 0.5f, kDotAtStart }, Case { 1.7, 0.5f, kDotAtEnd },
                           Case { juce::var(), 0.5f, kDotAtTop }, Case { juce::var(), 0.0f, kDotAtStart } })
    {
        SCOPED_TRACE (c.position.toString() + " at " + juce::String (c.sliderPos));
        // The property must really be removed here, or the 1.7 from the previous case would still
        // place the dot.
        if (c.position.isVoid())
            knob.getProperties().remove (props::modPosition);
        else
            knob.getProperties().set (props::modPosition, c.position);
        const auto image = draw (c.sliderPos);
        // All three candidate points are read each time, and the dot's colour must be at the
        // expected one and at neither of the others.
        for (auto p : { kDotAtStart, kDotAtEnd, kDotAtTop })
            EXPECT_EQ (at (image, p) == kDot, p == c.dot) << p.toString();
    }
}

TEST_F (KnobFixture, PropertiesChangeOnlyWhatTheyDraw)
{
    // This picture is the baseline for every later comparison, so each block has to undo whatever
    // property would alter the drawing.
    const auto plain = draw (0.3f);
    EXPECT_EQ (test::countNearColour (plain, plain.getBounds(), kDot), 0);

    // Without ticks only pixels of the tick ring change.
    knob.getProperties().set (props::hideRotaryTicks, true);
    const auto noTicks = draw (0.3f);
    int changed = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x)
            if (plain.getPixelAt (x, y) != noTicks.getPixelAt (x, y))
            {
                ++changed;
                // Distance is taken from the pixel's centre. The 1.5 px margin on both radii
                // allows for line width and antialiasing, so changes may lie between 19.15 and
                // 27.15 from the centre.
                const float r = juce::Point<float> ((float) x + 0.5f, (float) y + 0.5f).getDistanceFrom ({ 50.0f, 30.0f });
                EXPECT_GT (r, 20.65f - 1.5f) << x << ", " << y;
                EXPECT_LT (r, 25.65f + 1.5f) << x << ", " << y;
            }
    // Without this lower bound the loop would also pass if hiding the ticks changed nothing.
    EXPECT_GT (changed, 13);
    knob.getProperties().remove (props::hideRotaryTicks);

    // An inactive indicator draws as none; a disabled knob as an enabled one.
    knob.getProperties().set (props::modActive, false);
    knob.getProperties().set (props::modPosition, 0.9);
    EXPECT_EQ (test::maxChannelDifference (draw (0.3f), plain), 0);
    // modPosition stays at 0.9, so the next comparison also shows that a position without the
    // active flag draws no dot.
    knob.getProperties().remove (props::modActive);
    knob.setEnabled (false);
    EXPECT_EQ (test::maxChannelDifference (draw (0.3f), plain), 0);
}

TEST (WheelDrawing, PlainLinearSliderIsTheFrameworksOwn)
{
    SynthLookAndFeel ours { 0 };
    juce::LookAndFeel_V4 framework;
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setBounds (0, 0, 157, 20);
    slider.setValue (0.37);
    auto picture = [&] (juce::LookAndFeel& lf) {
        slider.setLookAndFeel (&lf);
        juce::Image image (juce::Image::ARGB, 157, 20, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        slider.paintEntireComponent (g, false);
        slider.setLookAndFeel (nullptr);
        return image;
    };
    const auto a = picture (ours), b = picture (framework);
    EXPECT_EQ (test::maxChannelDifference (a, b), 0);
    // Two blank images would compare equal too, so at least one of the 3140 pixels must differ
    // from transparent.
    EXPECT_LT (test::countNearColour (a, a.getBounds(), 0), 157 * 20); // the track and thumb were drawn
}

TEST (WheelDrawing, MarkerTravelsFromUnit10Point5To69Point5)
{
    SynthLookAndFeel lf { 0 };
    test::installGeneratedArtwork (lf);
    juce::Slider wheel (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    wheel.getProperties().set (props::performanceWheel, true);
    wheel.setRange (0.0, 1.0);
    wheel.setBounds (0, 0, 27, 83);
    // The image is 27 x 83 units at scale 4. The marker's top edge is at 10.5 * 4 = 42 for value 1
    // and 69.5 * 4 = 278 for value 0, and the marker is 12 rows, or 3 units, high.
    for (auto [value, topRow] : { std::pair { 1.0, 42 }, std::pair { 0.0, 278 } }) // 10.5 and 69.5 units at 4 px each
    {
        SCOPED_TRACE (value);
        wheel.setValue (value);
        juce::Image image (juce::Image::ARGB, 108, 332, true, juce::SoftwareImageType());
        {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (4.0f));
            // The three position arguments are all 0, so the marker can only follow the value set
            // on the wheel itself.
            lf.drawLinearSlider (g, 0, 0, 27, 83, 0.0f, 0.0f, 0.0f, juce::Slider::LinearVertical, wheel);
        }
        EXPECT_EQ (image.getPixelAt (54, topRow - 1).getARGB(), test::kWheelBody);
        EXPECT_EQ (image.getPixelAt (54, topRow).getARGB(), test::kWheelMarker);
        EXPECT_EQ (image.getPixelAt (54, topRow + 11).getARGB(), test::kWheelMarker);
        EXPECT_EQ (image.getPixelAt (54, topRow + 12).getARGB(), test::kWheelBody);
        EXPECT_EQ (image.getPixelAt (31, topRow + 5).getARGB(), test::kWheelBody); // 8 of 27 units from the left
        EXPECT_EQ (image.getPixelAt (32, topRow + 5).getARGB(), test::kWheelMarker);
    }
}
