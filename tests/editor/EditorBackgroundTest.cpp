// The editor's background: when it is rendered into its cache and when it is painted
// directly, the lower-left page decoration, the LFO wave icons and the grain texture.

#include "EditorTestSupport.h"
#include "GeneratedArtwork.h"
#include "editor/controls/BackgroundDrawing.h"

#include <cmath>
#include <limits>

using namespace kavro;
using namespace kavro::test;

namespace
{
// The editor's own paint (no children) into an image at a physical scale.
juce::Image paintEditor (KavroSynthesizerAudioProcessorEditor& editor, float scale)
{
    // The size is rounded up so a fractional last row still gets a pixel: 1471 units at 2.8 make
    // 4118.8, hence 4119 rows. The image starts out transparent, so what a test reads back was put
    // there by paint.
    juce::Image image (juce::Image::ARGB, (int) std::ceil (editor.getWidth() * scale),
                       (int) std::ceil (editor.getHeight() * scale), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    // paint takes no scale argument, so the physical scale reaches the editor through this
    // transform. It must be set before the call.
    g.addTransform (juce::AffineTransform::scale (scale));
    editor.paint (g);
    return image;
}

// Window pixel of a design point, at scale 1.
juce::Point<int> windowPixel (KavroSynthesizerAudioProcessorEditor& editor, juce::Point<float> design)
{
    // The transform depends on the editor's present size, so this is called after setSize. toInt
    // drops the fraction, and a caller that paints at another scale multiplies the result by that
    // scale.
    const auto p = design.transformedBy (ui::contentTransformFor ((float) editor.getWidth(), (float) editor.getHeight()));
    return p.toInt();
}
} // namespace

TEST (BackgroundCache, PlanBySizeAndScale)
{
    struct Case
    {
        int w, h;
        float scale;
        bool make;
        int cw, ch;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // The limit applies to the scaled pixel count and includes its end: 4000 x 4000 is 16,000,000
    // and is cached, 4000 x 4001 is 16,004,000 and is not. A refused plan reports a zero size,
    // also for an empty window and for a scale that is zero, negative or not finite.
    for (const auto& c : { Case { 1044, 768, 1.0f, true, 1044, 768 }, Case { 1044, 768, 2.0f, true, 2088, 1536 },
                           Case { 1044, 768, 1.25f, true, 1305, 960 }, Case { 2000, 1471, 2.0f, true, 4000, 2942 },
                           Case { 4000, 4000, 1.0f, true, 4000, 4000 }, Case { 4000, 4001, 1.0f, false, 0, 0 },
                           Case { 1044, 768, 0.0f, false, 0, 0 }, Case { 1044, 768, -1.0f, false, 0, 0 },
                           Case { 1044, 768, nan, false, 0, 0 }, Case { 1044, 768, inf, false, 0, 0 },
                           Case { 0, 768, 1.0f, false, 0, 0 } })
    {
        SCOPED_TRACE (testing::Message() << c.w << " x " << c.h << " at " << c.scale);
        const auto plan = ui::backgroundCachePlan (c.w, c.h, c.scale);
        EXPECT_EQ (plan.make, c.make);
        EXPECT_EQ (plan.width, c.cw);
        EXPECT_EQ (plan.height, c.ch);
    }
}

TEST (BackgroundCache, RendersOncePerSizeScaleAndPage)
{
    OpenEditor open;
    auto& e = *open;
    e.setSize (1044, 768);
    auto renders = [&] { return e.backgroundRenderCount; };
    paintEditor (e, 1.0f);
    // Read after a paint rather than taken as 1, since opening or resizing the editor may already
    // have rendered. The counts that follow are relative to it.
    const int first = renders();
    const auto cached = paintEditor (e, 1.0f);
    EXPECT_EQ (renders(), first); // the second paint copies the cache
    EXPECT_EQ (e.backgroundCache.getWidth(), 1044);

    // A new scale alone makes the cache stale: the window is still 1044 x 768, but the stored
    // image becomes 2088 x 1536.
    const auto atTwo = paintEditor (e, 2.0f);
    EXPECT_EQ (renders(), first + 1);
    EXPECT_EQ (e.backgroundCache.getWidth(), 2088);
    EXPECT_EQ (e.backgroundCache.getHeight(), 1536);
    paintEditor (e, 2.0f);
    EXPECT_EQ (renders(), first + 1);

    // Painted directly (the cache switched off) it looks the same.
    e.backgroundCacheEnabled = false;
    const auto direct = paintEditor (e, 1.0f);
    // A direct paint counts as a render too, so the counter measures drawing work and not just
    // cache fills.
    EXPECT_EQ (renders(), first + 2);
    EXPECT_LE (maxChannelDifference (direct, cached), 1);
    e.backgroundCacheEnabled = true;

    // MACROS and LOGO each render again; MACROS draws its dark frame where LOGO has its logo.
    const auto inMacrosFrame = windowPixel (e, { 60.0f, 735.0f });
    // Taken from the LOGO image before the page changes, as the reference that the MACROS pixel
    // must differ from.
    const auto logoPixel = cached.getPixelAt (inMacrosFrame.x, inMacrosFrame.y);
    e.setLowerLeftPage (2);
    // Read after the page switch, so the next check counts only what the paint itself renders.
    const int beforeMacros = renders();
    const auto macros = paintEditor (e, 1.0f);
    EXPECT_EQ (renders(), beforeMacros + 1);
    EXPECT_NE (macros.getPixelAt (inMacrosFrame.x, inMacrosFrame.y), logoPixel);
    const auto frameEdge = windowPixel (e, { 250.0f, 602.6f });
    // The tolerance is wide, red from 0x36 to 0x96, because a thin outline may share its pixel
    // with the colours beside it.
    EXPECT_NEAR (macros.getPixelAt (frameEdge.x, frameEdge.y).getRed(), 0x66, 0x30); // the 0xff665626 outline
    e.setLowerLeftPage (0);
    const auto logo = paintEditor (e, 1.0f);
    EXPECT_EQ (renders(), beforeMacros + 2);
    // Going back to LOGO must give the first picture again, so nothing of the MACROS page may stay
    // in the cache.
    EXPECT_LE (maxChannelDifference (logo, cached), 1);
    ASSERT_TRUE (atTwo.isValid());
}

TEST (BackgroundCache, BeyondSixteenMillionPixelsPaintsDirectlyEachTime)
{
    OpenEditor open;
    auto& e = *open;
    e.setSize (2000, 1471);
    const float scale = 2.8f; // 5600 x 4119 pixels
    // 5600 x 4119 is 23,066,400 pixels, above the limit of the plan, so both paints below must add
    // to the count.
    const int before = e.backgroundRenderCount;
    const auto image = paintEditor (e, scale);
    paintEditor (e, scale);
    EXPECT_EQ (e.backgroundRenderCount, before + 2);
    // No oversized image is kept between paints.
    EXPECT_FALSE (e.backgroundCache.isValid());
    // The case is drawn: a panel pixel is not the window fill, the strip beside the canvas is.
    const auto panel = (windowPixel (e, { 100.0f, 150.0f }).toFloat() * scale).toInt();
    EXPECT_NE (image.getPixelAt (panel.x, panel.y).getARGB(), 0xff151515u);
}

TEST (LfoWaveIcons, SelectionFollowsTheKnobWithoutARender)
{
    // The values fit seven icons at steps of one sixth, with rounding to the nearest: 0.09 x 6 =
    // 0.54 gives icon 1, 0.08 x 6 = 0.48 gives icon 0. Values outside 0..1 end at the first or
    // last icon.
    for (auto [value, icon] : { std::pair { 0.0, 0 }, std::pair { 0.5, 3 }, std::pair { 1.0, 6 }, std::pair { -0.4, 0 },
                                std::pair { 1.7, 6 }, std::pair { 0.09, 1 }, std::pair { 0.08, 0 } })
        EXPECT_EQ (ui::selectedLfoWaveIcon (value), icon) << value;

    // Centres around the WAVE knob (783, 412, 66, 90): icon 0 up left, 3 right, 6 down left.
    const juce::Rectangle<float> knob (783, 412, 66, 90);
    // The expected centres are in design units, like the knob's rectangle, and are reused below to
    // find the icons in the painted window.
    for (auto [icon, x, y] : { std::tuple { 0, 778.85f, 434.5f }, std::tuple { 3, 857.44f, 445.35f }, std::tuple { 6, 794.55f, 495.97f } })
    {
        EXPECT_NEAR (ui::lfoWaveIconCentre (knob, icon).x, x, 0.01f);
        EXPECT_NEAR (ui::lfoWaveIconCentre (knob, icon).y, y, 0.01f);
    }

    OpenEditor open;
    auto& e = *open;
    e.setSize (2000, 1471);
    auto accentNear = [&] (const juce::Image& image, juce::Point<float> design) {
        const auto p = windowPixel (e, design);
        // Searches a 24 x 16 pixel box centred on the icon, so the check does not depend on the
        // exact pixels the icon's strokes cover.
        return countNearColour (image, { p.x - 12, p.y - 8, 24, 16 }, 0xffffc91c, 12);
    };
    e.lfoKnobs[0].setValue (0.0, juce::sendNotificationSync);
    paintEditor (e, 1.0f);
    // Counted after one paint has filled the cache. The two paints that follow must leave it
    // unchanged although the highlight moves, so the selected icon has to be drawn over the cached
    // background and not into it.
    const int renders = e.backgroundRenderCount;
    const auto atSine = paintEditor (e, 1.0f);
    e.lfoKnobs[0].setValue (0.5, juce::sendNotificationSync);
    const auto atSawDown = paintEditor (e, 1.0f);
    EXPECT_EQ (e.backgroundRenderCount, renders);
    // Both places are checked in both images: the old icon must lose the accent colour as well as
    // the new one gain it.
    EXPECT_GT (accentNear (atSine, { 778.85f, 434.5f }), 0);
    EXPECT_EQ (accentNear (atSine, { 857.44f, 445.35f }), 0);
    EXPECT_EQ (accentNear (atSawDown, { 778.85f, 434.5f }), 0);
    EXPECT_GT (accentNear (atSawDown, { 857.44f, 445.35f }), 0);
}

TEST (Grain, SameSeedAndAreaSameMarks)
{
    const juce::Rectangle<float> area (30, 94, 556, 108);
    const auto marks = ui::grainMarks (area, 0x1234u, 0.3f);
    // The number of marks is fixed for this area at 287, so a change to any of the three groups
    // shows here.
    EXPECT_EQ (marks.size(), 260u + 18u + 9u);
    EXPECT_EQ (ui::grainMarks (area, 0x1234u, 0.3f), marks);
    EXPECT_NE (ui::grainMarks (area, 0x1235u, 0.3f), marks);
    EXPECT_NE (ui::grainMarks (area.translated (1, 0), 0x1234u, 0.3f), marks);
    // Reducing by 5 and expanding by 2 leaves a margin of 3, so x runs from 33 to 583. Only the
    // ellipse's top left corner is tested, and it may reach 2 units into the 5-unit margin.
    for (const auto& m : marks)
        if (! m.isLine)
            EXPECT_TRUE (area.reduced (5.0f).expanded (2.0f).contains (m.ellipse.getPosition()));
    EXPECT_TRUE (ui::grainMarks ({ 0, 0, 10, 80 }, 1u, 1.0f).empty()); // no room inside the 5-unit margin

    // A panel's seed follows its place and width, not its height.
    const auto seed = ui::sectionGrainSeed (28, 92, 560);
    // The exact value is pinned because a different seed formula would change the grain drawn on
    // the panel.
    EXPECT_EQ (seed, 0x08404068u); // the VOICE panel
    EXPECT_NE (ui::sectionGrainSeed (29, 92, 560), seed);
    EXPECT_NE (ui::sectionGrainSeed (28, 93, 560), seed);
    EXPECT_NE (ui::sectionGrainSeed (28, 92, 561), seed);
}

TEST (SectionPanel, DrawnPanelTakesItsTitleStripAnImagePanelDoesNot)
{
    const auto tile = ui::panelTextureTile();
    // Cross-multiplied to compare the ratio 2520:1800, or 7:5, in whole numbers without rounding.
    EXPECT_EQ (tile.getWidth() * 1800, tile.getHeight() * 2520);
    // The area is passed by reference because paintSectionPanel changes it to the space left for
    // the panel's contents.
    auto panel = [&] (juce::Rectangle<int>& area, const juce::Image& sectionImage) {
        juce::Image image (juce::Image::ARGB, 300, 200, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        ui::paintSectionPanel (g, area, "OSC", sectionImage, tile);
        return image;
    };

    // The title strip takes 30 from the top: y goes from 10 to 40 and the height from 120 to 90.
    juce::Rectangle<int> area (10, 10, 252, 120);
    auto image = panel (area, {});
    EXPECT_EQ (area, juce::Rectangle<int> (10, 40, 252, 90));
    EXPECT_GT (countNearColour (image, { 10, 10, 252, 30 }, 0xffffc91c), 0); // the title in the accent colour
    // With a height of 20 the strip is cut to 20, which leaves an empty area at y 30 and not a
    // negative height.
    juce::Rectangle<int> low (10, 10, 252, 20);
    panel (low, {});
    EXPECT_EQ (low, juce::Rectangle<int> (10, 30, 252, 0)); // a strip never taller than the panel

    // One flat colour, so the pixel read below does not depend on how the picture is fitted into
    // the panel.
    const auto sectionImage = drawnPicture (508, 713, [] (juce::Graphics& g, juce::Rectangle<float>) { g.fillAll (juce::Colour (0xff2080c0)); });
    area = { 10, 10, 252, 120 };
    image = panel (area, sectionImage);
    EXPECT_EQ (area, juce::Rectangle<int> (10, 10, 252, 120));
    EXPECT_EQ (countNearColour (image, { 10, 10, 252, 30 }, 0xffffc91c), 0);
    const auto pixel = image.getPixelAt (100, 60);
    // 0.75 x 255 is 191.25. The target image was transparent, so this also shows that nothing
    // opaque is painted beneath the picture.
    EXPECT_NEAR (pixel.getAlpha(), 191, 1); // at opacity 0.75
    EXPECT_NEAR (pixel.getRed(), 0x20, 2); // the image's own colour, within premultiplied rounding
    EXPECT_NEAR (pixel.getGreen(), 0x80, 2);
    EXPECT_NEAR (pixel.getBlue(), 0xc0, 2);
}
