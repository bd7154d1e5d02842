// The output scope: layout, trigger and scale as pure functions, and its picture.

#include "EditorTestSupport.h"

using namespace kavro::test;
using namespace kavro::ui;

namespace
{
// Pixels in an area within a per-channel distance of a colour (strokes are antialiased).
int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::uint32 argb, int tolerance = 90)
{
    const juce::Colour want (argb);
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            n += std::abs (c.getRed() - want.getRed()) <= tolerance && std::abs (c.getGreen() - want.getGreen()) <= tolerance
                         && std::abs (c.getBlue() - want.getBlue()) <= tolerance
                     ? 1
                     : 0;
        }
    return n;
}
} // namespace

TEST (OutputScope, LayoutAtTheStandardSize)
{
    const auto l = scopeLayout ({ 0, 0, 446, 149 });
    EXPECT_EQ (l.header, juce::Rectangle<int> (10, 6, 426, 17));
    EXPECT_EQ (l.plotX, 26);
    EXPECT_EQ (l.plotX + l.plotWidth, 436);
    EXPECT_EQ (l.bands[0].top, 26);
    EXPECT_EQ (l.bands[0].top + l.bands[0].height, 80);
    EXPECT_FLOAT_EQ (l.bands[0].centre, 53.0f);
    EXPECT_EQ (l.bands[1].top, 86);
    EXPECT_EQ (l.bands[1].top + l.bands[1].height, 140);
    EXPECT_FLOAT_EQ (l.bands[1].centre, 113.0f);

    // Under 20 wide: empty header, no plot; under 12 high: no bands.
    const auto narrow = scopeLayout ({ 0, 0, 19, 149 });
    EXPECT_EQ (narrow.header.getWidth(), 0);
    EXPECT_EQ (narrow.plotWidth, 0);
    const auto flat = scopeLayout ({ 0, 0, 446, 11 });
    EXPECT_EQ (flat.bands[0].height, 0);
    EXPECT_EQ (flat.bands[1].height, 0);
}

TEST (OutputScope, TriggerAndScale)
{
    kavro::ScopeSnapshot s {};
    EXPECT_EQ (scopeTrigger (s), 0);
    EXPECT_FLOAT_EQ (scopeScale (s, 0), 0.125f); // silence is not magnified

    s.left[99] = -0.1f;
    s.left[100] = 0.05f;
    EXPECT_EQ (scopeTrigger (s), 100);
    s.left[10] = 0.0f;
    s.left[11] = 0.01f;
    EXPECT_EQ (scopeTrigger (s), 11); // the first crossing wins

    kavro::ScopeSnapshot late {};
    for (auto& v : late.left)
        v = -0.5f;
    late.left[300] = 0.5f; // a rise after sample 256 is not a trigger
    EXPECT_EQ (scopeTrigger (late), 0);

    kavro::ScopeSnapshot loud {};
    loud.left[5] = 0.3f;
    loud.right[400] = -0.9f; // a louder right channel scales both
    EXPECT_FLOAT_EQ (scopeScale (loud, 0), 0.9f);
    loud.right[1000] = 2.0f; // beyond the plotted points from trigger 0
    EXPECT_FLOAT_EQ (scopeScale (loud, 0), 0.9f);
}

TEST (OutputScope, WindowText)
{
    EXPECT_EQ (scopeWindowText (0.0), "");
    EXPECT_EQ (scopeWindowText (1.0 / 44100.0), "17.4 ms");
}

TEST (OutputScope, ZeroedPictureAndAPlayedNote)
{
    OpenEditor open;
    auto& scope = open->outputScope;
    open->setLowerLeftPage (3);
    scope.setBounds (0, 0, 446, 149);
    auto picture = [&] { return scope.createComponentSnapshot (scope.getLocalBounds(), true, 1.0f); };

    // Zeroed: flat traces on the centre lines, in the channel colours.
    auto image = picture();
    writeScreenshot (scope, "scope-zeroed");
    EXPECT_GT (countNear (image, { 100, 51, 1, 4 }, 0xffffcf55), 0);
    EXPECT_GT (countNear (image, { 100, 111, 1, 4 }, 0xff92dca0), 0);
    EXPECT_EQ (countNear (image, { 30, 27, 400, 22 }, 0xffffcf55), 0); // flat: nothing above the centre line
    EXPECT_EQ (image.getPixelAt (100, 40).getARGB(), 0xff111415u);

    // A note played through the processor at 44.1 kHz, captured on the SCOPE page.
    EXPECT_FALSE (scope.pullSnapshot (*open.processor)); // nothing captured yet
    playNote (*open.processor, 6);
    EXPECT_TRUE (scope.pullSnapshot (*open.processor));
    EXPECT_EQ (scopeWindowText (scope.snapshot.secondsPerPoint), "17.4 ms");
    image = picture();
    writeScreenshot (scope, "scope-note");
    EXPECT_GT (countNear (image, { 30, 27, 400, 22 }, 0xffffcf55), 0); // the trace leaves the centre line
    open.processor->releaseResources();
}
