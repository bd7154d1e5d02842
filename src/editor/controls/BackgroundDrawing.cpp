/*
 * Paints the editor's case and panels from rounded rectangles, gradients and fine lines, and works
 * out whether a cached copy of the background may be made. The case and the panels share one
 * order: a body gradient, then the tiled texture, then the grain, then outlines, so each layer
 * shows through the next. Where a caller passes a valid section or screw image, it replaces the
 * drawn shape. The grain comes from hashes of a seed and not from a running generator, so repeated
 * paints look the same. The wave icons go from knob value to index, to a centre on an ellipse, to
 * a path.
 */
#include "editor/controls/BackgroundDrawing.h"
#include "voice/AnalogCharacter.h"

#include <cmath>

namespace kavro::ui
{
namespace
{
constexpr juce::uint32 kAccent = 0xffffc91c, kRed = 0xffc82d31;
constexpr double kMaxCachePixels = 16000000.0;

// The grain's mixing hash is the one the analog character uses.
juce::uint32 mix (juce::uint32 v) noexcept { return analog::hash32 (v); }

// Keeps the low 16 bits of the hash and divides by 65535, so both ends are reachable: 0x0000 gives
// 0.0 and 0xFFFF gives exactly 1.0.
float unit (juce::uint32 v) noexcept { return (float) (mix (v) & 0xFFFFu) / 65535.0f; }

// A second hash with the same 0 to 1 range as unit(). It gives the x of speckles and scratches and
// the y of the horizontal lines, while the other traits come from mix(). The multiplications rely
// on unsigned wrap-around, so the type must stay unsigned. Changing a constant or a shift moves
// the marks.
float unit2 (juce::uint32 v) noexcept
{
    juce::uint32 k = v ^ (v >> 16);
    k *= 0x7FEB352Du;
    k ^= k >> 15;
    k *= 0x9C2D0D6Fu;
    k ^= k >> 15;
    k *= 0x846CA68Bu;
    k ^= k >> 16;
    return (float) (k & 0xFFFFu) / 65535.0f;
}
} // namespace

// Sizes are rounded up so that a partly covered physical pixel still gets room. For example, 1260
// x 900 at scale 2 gives 2520 x 1800, or 4,536,000 pixels, and is cached; at scale 4 it would be
// 5040 x 3600, or 18,144,000, and the default plan with make false comes back.
BackgroundCachePlan backgroundCachePlan (int width, int height, float scale) noexcept
{
    // Infinity and NaN have to go before the multiplication, because a NaN would pass every
    // comparison in the size check below.
    if (! std::isfinite (scale) || scale <= 0.0f)
        return {};
    // The arithmetic is in double so that a huge width times height cannot overflow an int before
    // it is compared with the limit.
    const double cw = std::ceil ((double) width * (double) scale), ch = std::ceil ((double) height * (double) scale);
    if (cw <= 0.0 || ch <= 0.0 || cw * ch > kMaxCachePixels)
        return {};
    // Both sides are at least 1 here and their product is within the limit, so each one fits an
    // int.
    return { true, (int) cw, (int) ch };
}

// Returns 260 speckles, then 18 scratches, then 9 horizontal lines, in the order they are to be
// painted. The amount scales only the alpha, so a change of it leaves the geometry alone. An area
// no more than 10 units wide or high gives an empty list.
std::vector<GrainMark> grainMarks (juce::Rectangle<float> area, juce::uint32 seed, float amount)
{
    std::vector<GrainMark> marks;
    // Marks start inside a margin of 5 units on each side. The margin also takes up the overhang:
    // a speckle is at most 1.6 wide and 1.92 high, and a scratch climbs or falls by at most 1.5,
    // so they stay within the area.
    const float W = juce::jmax (area.getWidth() - 10.0f, 0.0f), H = juce::jmax (area.getHeight() - 10.0f, 0.0f);
    const float x0 = area.getX() + 5.0f, y0 = area.getY() + 5.0f;
    if (W <= 0.0f || H <= 0.0f)
        return marks;
    marks.reserve (260 + 18 + 9);

    // The counter steps by a large odd constant and wraps, which gives each speckle its own hash
    // input. The further XOR constants below draw separate values from the one hash m, so that
    // opacity, size and height on the panel do not follow each other.
    juce::uint32 s = seed;
    for (int n = 0; n < 260; ++n, s += 0x9E3779B9u)
    {
        const auto m = mix (s);
        // The alpha runs from 0.016 to 0.054 before scaling; with an amount of 0.3 that is about
        // 0.005 to 0.016.
        const float alpha = (unit (m ^ 0x2C1B3C6Du) * 0.038f + 0.016f) * amount;
        // The second value is a ratio from 0.55 to 1.2 and is multiplied by the width below, so
        // speckles range from flat to slightly tall.
        const float sw = unit (m ^ 0x63D83595u) * 1.15f + 0.45f, sh = unit (m ^ 0x91E10DA5u) * 0.65f + 0.55f;
        GrainMark g;
        g.ellipse = { x0 + unit2 (s) * W, y0 + unit (m ^ 0xA511E9B3u) * H, sw, sw * sh };
        g.colour = ((m & 1u) != 0 ? juce::Colours::white : juce::Colours::black).withAlpha (alpha);
        marks.push_back (g);
    }

    // Eighteen scratches: 0x51ED270B + 18 x 7919 = 0x51EF53D9.
    for (juce::uint32 c = 0x51ED270Bu; c != 0x51EF53D9u; c += 0x1EEFu)
    {
        // The loop counter is the same for every call, so the seed has to be mixed in here for two
        // panels to get different scratches.
        const juce::uint32 v = c ^ seed;
        const auto m = mix (v);
        const float length = unit (m ^ 0x3C6EF372u) * 28.0f + 7.0f;
        const float slope = (unit (m ^ 0xBB67AE85u) - 0.5f) * 3.0f;
        const float x1 = x0 + unit2 (v) * W, y1 = y0 + unit (m ^ 0x7F4A7C15u) * H;
        GrainMark g;
        g.isLine = true;
        // The right end is cut at the inner edge, so a scratch that starts near it comes out
        // shorter than its 7 to 35 units. The cut leaves the end height as it was, which makes
        // such a scratch steeper.
        g.line = { x1, y1, juce::jmin (x1 + length, x0 + W), y1 + slope };
        g.thickness = 0.65f;
        // Tests bit 1 of the hash, where the speckles test bit 0, to choose between a pale and a
        // dark scratch.
        g.colour = (m & 2u) != 0 ? juce::Colour (0xff8d8d86).withAlpha (0.024f * amount)
                                 : juce::Colours::black.withAlpha (0.04f * amount);
        marks.push_back (g);
    }

    // The lines start from an offset seed, so their hash inputs differ from those of the speckles,
    // which start at the seed itself.
    juce::uint32 u = seed + 0x85EBCA6Bu;
    for (int i = 0; i < 9; ++i, u += 0xDF3u)
    {
        const float y = y0 + unit2 (u) * H;
        GrainMark g;
        g.isLine = true;
        g.line = { x0 + 4.0f, y, x0 + W - 4.0f, y };
        g.thickness = 0.45f;
        // Even indices are white and odd ones black, which makes five light and four dark lines.
        // Their alpha runs from 0.01 to 0.022 before scaling.
        g.colour = (i % 2 == 0 ? juce::Colours::white : juce::Colours::black)
                       .withAlpha ((unit (mix (u) ^ 0xC2B2AE35u) * 0.012f + 0.01f) * amount);
        marks.push_back (g);
    }
    return marks;
}

// Rebuilds the whole list on each call and keeps nothing between paints. The order of the list
// matters, since later marks blend over earlier ones.
void drawGrain (juce::Graphics& g, juce::Rectangle<float> area, juce::uint32 seed, float amount)
{
    for (const auto& m : grainMarks (area, seed, amount))
    {
        g.setColour (m.colour);
        if (m.isLine)
            g.drawLine (m.line, m.thickness);
        else
            g.fillEllipse (m.ellipse);
    }
}

// A panel at 28, 92 with width 560 gives 1036 + 9292 + 6160 = 16488, or 0x4068, and so the seed
// 0x08404068. The sum is unsigned and may wrap. Moving or widening a panel changes its grain
// pattern.
juce::uint32 sectionGrainSeed (int x, int y, int w) noexcept
{
    return 37u * (juce::uint32) x + 101u * (juce::uint32) y + 11u * (juce::uint32) w + 0x08400000u;
}

// Fills a rounded area with repeated copies of the tile. An invalid tile, an opacity of zero or
// less, or an empty area draws nothing.
void drawPanelTexture (juce::Graphics& g, const juce::Image& tile, juce::Rectangle<float> area, float cornerSize,
                       float opacity, float tileWidth)
{
    if (! tile.isValid() || opacity <= 0.0f || area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return;
    // Restores the clip and the opacity on return, so the caller's later drawing is not confined
    // to this area.
    juce::Graphics::ScopedSaveState save (g);
    juce::Path clip;
    clip.addRoundedRectangle (area, cornerSize);
    g.reduceClipRegion (clip);
    g.setOpacity (juce::jlimit (0.0f, 1.0f, opacity));

    const int iw = tile.getWidth(), ih = tile.getHeight();
    if (iw > 0 && ih > 0)
    {
        const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
        // The height follows the tile's own proportion: a 252 x 180 tile at width 700 becomes 500
        // high. The floor of 64 units bounds how many copies the loops draw across.
        const float tw = juce::jmax (tileWidth, 64.0f), th = (float) ih / (float) iw * tw;
        // The pattern's phase depends on the position, so neighbouring panels show different parts
        // of the tile. An area at 29.5, 93.5 with tile width 700 is shifted by 15.69 across and
        // 21.01 down.
        const float ox = std::fmod (0.31f * x + 0.07f * y, tw), oy = std::fmod (0.19f * y + 0.11f * x, th);
        const int TW = juce::jmax (juce::roundToInt (tw), 1), TH = juce::jmax (juce::roundToInt (th), 1);
        // Starting one tile early covers the left and top edges whatever the sign of the fmod
        // results, whose size is always below one tile. The loops step by the unrounded size and
        // round only when drawing, so rounding errors do not add up over many tiles.
        for (float Y = y - oy - th; Y < y + h + th; Y += th)
            for (float X = x - ox - tw; X < x + w + tw; X += tw)
                g.drawImage (tile, juce::roundToInt (X), juce::roundToInt (Y), TW, TH, 0, 0, iw, ih);
    }
    g.setOpacity (1.0f);
}

// Draws a screw centred on the point: the image fitted into a 22 x 22 box with its proportion
// kept, or a vector head 11 units across.
void drawCornerOrnament (juce::Graphics& g, const juce::Image& screw, juce::Point<float> c)
{
    if (screw.isValid())
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.setOpacity (1.0f);
        g.drawImageWithin (screw, juce::roundToInt (c.x - 11.0f), juce::roundToInt (c.y - 11.0f), 22, 22,
                           juce::RectanglePlacement::centred);
        return;
    }
    // The shadow has the size of the head but lies 1 unit right and 1.8 units down; it has to come
    // first so that the head covers the rest of it.
    g.setColour (juce::Colours::black.withAlpha (0.65f));
    g.fillEllipse (c.x - 4.5f, c.y - 3.7f, 11.0f, 11.0f);
    juce::ColourGradient head (juce::Colour (0xff6c6c68), c.x - 5.5f, c.y - 5.5f, juce::Colour (0xff171717), c.x + 5.5f,
                               c.y + 5.5f, false);
    head.addColour (0.48, juce::Colour (0xff3c3c39));
    g.setGradientFill (head);
    g.fillEllipse (c.x - 5.5f, c.y - 5.5f, 11.0f, 11.0f);
    g.setColour (juce::Colour (0xff8a8a84).withAlpha (0.5f));
    g.drawEllipse (c.x - 4.8f, c.y - 4.8f, 9.6f, 9.6f, 0.8f);
    g.setColour (juce::Colours::black.withAlpha (0.82f));
    // The dark stroke is the slot; the thin pale one after it lights the slot's lower edge.
    g.drawLine (c.x - 2.8f, c.y + 1.8f, c.x + 2.8f, c.y - 1.8f, 1.15f);
    g.setColour (juce::Colours::white.withAlpha (0.1f));
    g.drawLine (c.x - 2.2f, c.y + 1.0f, c.x + 2.2f, c.y - 1.4f, 0.55f);
}

void paintSectionPanel (juce::Graphics& g, juce::Rectangle<int>& area, const juce::String& title,
                        const juce::Image& sectionImage, const juce::Image& textureTile)
{
    // These copies hold the full panel. They are taken before the title strip is cut from the
    // area, and the later drawing relies on them for the original bounds.
    const float x = (float) area.getX(), y = (float) area.getY(), w = (float) area.getWidth(), h = (float) area.getHeight();
    // With a section image the function ends inside this branch: no title is drawn and the area
    // keeps its full height.
    if (sectionImage.isValid())
    {
        juce::Graphics::ScopedSaveState save (g);
        g.setOpacity (0.75f);
        g.drawImage (sectionImage, area.toFloat(), juce::RectanglePlacement::stretchToFit);
        return;
    }
    g.setColour (juce::Colours::black.withAlpha (0.46f));
    g.fillRoundedRectangle (x + 2.0f, y + 3.0f, w, h, 10.0f);
    juce::ColourGradient body (juce::Colour (0xff393939), x + w / 2.0f, y, juce::Colour (0xff242424), x + w / 2.0f, y + h, false);
    body.addColour (0.36, juce::Colour (0xff323232));
    body.addColour (0.78, juce::Colour (0xff292929));
    g.setGradientFill (body);
    g.fillRoundedRectangle (x, y, w, h, 10.0f);

    // The insets keep the texture and the grain inside the outline, and the jmax calls keep a tiny
    // panel from passing a negative size.
    drawPanelTexture (g, textureTile, { x + 1.5f, y + 1.5f, juce::jmax (w - 3.0f, 0.0f), juce::jmax (h - 3.0f, 0.0f) }, 9.0f,
                      0.46f, 700.0f);
    // The seed must be taken while the area is still whole, because cutting off the title strip
    // changes its y and with it the grain.
    drawGrain (g, { x + 2.0f, y + 2.0f, juce::jmax (w - 4.0f, 0.0f), juce::jmax (h - 4.0f, 0.0f) },
               sectionGrainSeed (area.getX(), area.getY(), area.getWidth()), 0.3f);

    g.setColour (juce::Colour (0xff9a978c).withAlpha (0.045f));
    g.drawLine (x + 8.0f, y + 2.3f, x + w - 9.0f, y + 2.3f, 0.65f);
    g.setColour (juce::Colours::black.withAlpha (0.16f));
    g.drawLine (x + 2.0f, y + 10.0f, x + 2.0f, y + h - 10.0f, 0.7f);
    g.setColour (juce::Colour (0xff5f5f5f));
    g.drawRoundedRectangle (x, y, w, h, 10.0f, 1.15f);
    g.setColour (juce::Colours::white.withAlpha (0.055f));
    g.drawRoundedRectangle (x + 2.0f, y + 2.0f, juce::jmax (w - 4.0f, 0.0f), juce::jmax (h - 4.0f, 0.0f), 8.5f, 0.8f);
    g.setColour (juce::Colours::white.withAlpha (0.025f));
    // A faint sheen over the top 16 percent of the inner height.
    g.fillRoundedRectangle (x + 4.0f, y + 4.0f, juce::jmax (w - 8.0f, 0.0f), juce::jmax (h - 8.0f, 0.0f) * 0.16f, 7.0f);

    // The strip is 30 units, or the whole height of a lower panel. A panel 112 high leaves its
    // caller 82 for the content.
    const int t = juce::jmin (area.getHeight(), 30);
    const auto strip = area.removeFromTop (t);
    g.setFont (juce::Font (17.0f, juce::Font::bold));
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.drawText (title, strip.translated (0, 1), juce::Justification::centredTop, true);
    g.setColour (juce::Colour (kAccent));
    g.drawText (title, strip, juce::Justification::centredTop, true);

    // The area now starts below the strip, so top is no longer y. For a panel at y 92 the strip
    // ends at 122, the red rule is at 127 and its dark shadow at 128.
    const float ruleWidth = juce::jmax (w - 28.0f, 0.0f), top = (float) area.getY();
    g.setColour (juce::Colours::black.withAlpha (0.42f));
    g.fillRect (x + 14.0f, top + 6.0f, ruleWidth, 1.0f);
    g.setColour (juce::Colour (kRed).withAlpha (0.66f));
    g.fillRect (x + 14.0f, top + 5.0f, ruleWidth, 1.0f);
}

// All coordinates are fixed design units, so the graphics context must already be scaled to them.
// The case spans 10 to 1250 across and 10 to 890 down; the outlines, texture and screws are placed
// against those edges and have to move with them.
void drawVectorFrame (juce::Graphics& g, const juce::Image& textureTile, const juce::Image& screw)
{
    g.setColour (juce::Colours::black.withAlpha (0.82f));
    g.fillRoundedRectangle (13.0f, 14.0f, 1240.0f, 880.0f, 18.0f);
    juce::ColourGradient body (juce::Colour (0xff383838), 10.0f, 10.0f, juce::Colour (0xff171717), 1250.0f, 890.0f, false);
    body.addColour (0.34, juce::Colour (0xff2e2e2e));
    body.addColour (0.76, juce::Colour (0xff202020));
    g.setGradientFill (body);
    g.fillRoundedRectangle (10.0f, 10.0f, 1240.0f, 880.0f, 18.0f);

    drawPanelTexture (g, textureTile, { 12.0f, 12.0f, 1236.0f, 876.0f }, 16.0f, 0.68f, 1024.0f);
    drawGrain (g, { 13.0f, 13.0f, 1234.0f, 874.0f }, 0x0844CAFEu, 0.36f);

    struct Outline
    {
        juce::Colour colour;
        juce::Rectangle<float> r;
        float corner, thickness;
    };
    // Painted in this order over the texture and grain. The rectangles are nested, each with a
    // corner radius that suits its inset.
    for (const auto& o : { Outline { juce::Colour (0xffaaa79b).withAlpha (0.055f), { 15, 15, 1230, 870 }, 14.5f, 0.75f },
                           Outline { juce::Colour (0xff737373), { 10, 10, 1240, 880 }, 18.0f, 1.5f },
                           Outline { juce::Colours::white.withAlpha (0.06f), { 12, 12, 1236, 876 }, 16.0f, 0.8f },
                           Outline { juce::Colour (0xff090909), { 18, 18, 1224, 864 }, 14.0f, 2.0f } })
    {
        g.setColour (o.colour);
        g.drawRoundedRectangle (o.r, o.corner, o.thickness);
    }
    // Each centre lies 18 units in from both nearby edges of the case.
    for (auto c : { juce::Point<float> (28, 28), juce::Point<float> (1232, 28), juce::Point<float> (28, 872),
                    juce::Point<float> (1232, 872) })
        drawCornerOrnament (g, screw, c);
}

int selectedLfoWaveIcon (double v) noexcept
{
    return juce::jlimit (0, 6, juce::roundToInt (juce::jlimit (0.0, 1.0, v) * 6.0));
}

juce::Point<float> lfoWaveIconCentre (juce::Rectangle<float> b, int i) noexcept
{
    // 210 degrees plus 45 per icon from the positive x axis: along the knob's pointer at i / 6.
    const float a = (float) i / 6.0f * 4.71239f + 5.2359877f - 1.5707964f;
    // The centres lie on an ellipse wider than the knob, with radii of 0.65 of its width and 0.5
    // of its height. For a 100 x 100 knob at the origin, icon 0 at 210 degrees lands at about
    // -6.3, 25, since y grows downwards.
    return { b.getCentreX() + std::cos (a) * 0.65f * b.getWidth(), b.getCentreY() + std::sin (a) * 0.5f * b.getHeight() };
}

namespace
{
// Builds an open path whose top left is at X, Y, 15 units wide and centred around 4.5 units down.
// The index must be 0 to 6, as it is used on the table unchecked.
juce::Path lfoWaveIconPath (int i, float X, float Y)
{
    juce::Path p;
    if (i == 0)
    {
        p.startNewSubPath (X, Y + 4.5f);
        for (int j = 1; j <= 24; ++j)
        {
            const float t = (float) j / 24.0f;
            // The sine is subtracted because y grows downwards, so the first half-wave rises. At j
            // = 6 the point is 3.75 across and 1.26 down, the crest.
            p.lineTo (X + 15.0f * t, Y + 4.5f - 3.24f * std::sin (juce::MathConstants<float>::twoPi * t));
        }
        return p;
    }
    // The table is built once and then shared. Entry 0 is empty only to keep the indices aligned;
    // the sine has returned before it could be read, which matters because the code below takes
    // the first point of its entry.
    static const std::vector<std::vector<std::pair<float, float>>> shapes {
        {},
        { { 0, 7.02f }, { 7.5f, 1.62f }, { 15, 7.02f } },
        { { 0, 7.2f }, { 12.3f, 1.62f }, { 12.3f, 7.2f } },
        { { 0, 1.62f }, { 12.3f, 7.2f }, { 12.3f, 1.62f } },
        { { 0, 7.02f }, { 3.6f, 7.02f }, { 3.6f, 1.8f }, { 10.5f, 1.8f }, { 10.5f, 7.02f }, { 15, 7.02f } },
        { { 0, 4.5f }, { 2.4f, 2.7f }, { 5.1f, 5.94f }, { 7.8f, 2.16f }, { 10.5f, 6.48f }, { 12.6f, 3.42f }, { 15, 5.22f } },
        { { 0, 6.48f }, { 3, 6.48f }, { 3, 3.24f }, { 6.9f, 3.24f }, { 6.9f, 7.38f }, { 10.8f, 7.38f }, { 10.8f, 1.98f },
          { 15, 1.98f } },
    };
    const auto& points = shapes[(size_t) i];
    p.startNewSubPath (X + points[0].first, Y + points[0].second);
    for (size_t k = 1; k < points.size(); ++k)
        p.lineTo (X + points[k].first, Y + points[k].second);
    return p;
}
} // namespace

void drawLfoWaveIcons (juce::Graphics& g, juce::Rectangle<float> knobBounds, double knobValue)
{
    if (knobBounds.getWidth() <= 0.0f || knobBounds.getHeight() <= 0.0f)
        return;
    const int selected = selectedLfoWaveIcon (knobValue);
    for (int i = 0; i < 7; ++i)
    {
        const auto c = lfoWaveIconCentre (knobBounds, i);
        // The offsets centre the icon: its path starts at ox + 1 and is 15 wide, so its middle is
        // ox + 8.5, which is c.x again. In height, oy + 1 + 4.5 gives c.y.
        const float ox = c.x - 8.5f, oy = c.y - 5.5f;
        if (i == selected)
        {
            g.setColour (juce::Colour (kAccent).withAlpha (0.1f));
            // The glow shares the icon's centre, and is painted first so that the stroke lies on
            // top.
            g.fillEllipse (ox - 5.0f, oy - 4.0f, 27.0f, 19.0f);
            g.setColour (juce::Colour (kAccent));
        }
        else
            g.setColour (juce::Colour (0xffb7b7b1).withAlpha (0.82f));
        g.strokePath (lfoWaveIconPath (i, ox + 1.0f, oy + 1.0f),
                      juce::PathStrokeType (i == 0 ? 2.2f : 1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

void drawLogo (juce::Graphics& g, juce::Rectangle<float> area)
{
    // Our own mark in the proportion of the logo artwork (2149 : 732), centred in the area.
    const auto r = juce::RectanglePlacement (juce::RectanglePlacement::centred)
                       .appliedTo (juce::Rectangle<float> (0.0f, 0.0f, 2149.0f, 732.0f), area);
    // One u is a hundredth of the fitted height, and every measure below is a multiple of it, so
    // the logo scales as a whole. A 300 x 100 area gives a mark about 293.6 x 100 and u = 1.
    const float u = r.getHeight() / 100.0f;

    // A saw wave running into a falling filter curve, left of the name.
    juce::Path wave;
    const float wx = r.getX() + 6.0f * u, wy = r.getY() + 22.0f * u, ww = 56.0f * u, wh = 50.0f * u;
    wave.startNewSubPath (wx, wy + wh);
    for (int k = 0; k < 3; ++k)
    {
        const float x0 = wx + (float) k * ww / 3.0f;
        // Each tooth rises to a peak and then drops straight to the base. The peaks sink by 0.22
        // of the height each time, so with u = 1 they lie 0, 11 and 22 below the top.
        wave.lineTo (x0 + ww / 3.0f, wy + (float) k * wh * 0.22f);
        wave.lineTo (x0 + ww / 3.0f, wy + wh);
    }
    g.setColour (juce::Colour (kRed));
    g.strokePath (wave, juce::PathStrokeType (4.0f * u, juce::PathStrokeType::mitered, juce::PathStrokeType::square));

    // The name starts at 72 u, clear of the wave that ends at 62 u. Going down, the name box ends
    // at 70 u, the rule follows at 74 u and the small line runs from 80 to 98 u.
    const juce::Rectangle<float> name (r.getX() + 72.0f * u, r.getY() + 8.0f * u, r.getWidth() - 76.0f * u, 62.0f * u);
    g.setFont (juce::Font (54.0f * u, juce::Font::bold).withExtraKerningFactor (0.08f));
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawFittedText ("KAVRO", name.translated (0.0f, 2.0f * u).toNearestInt(), juce::Justification::centredLeft, 1, 0.7f);
    g.setColour (juce::Colour (kAccent));
    g.drawFittedText ("KAVRO", name.toNearestInt(), juce::Justification::centredLeft, 1, 0.7f);

    g.setColour (juce::Colour (kRed).withAlpha (0.85f));
    g.fillRect (r.getX() + 72.0f * u, r.getY() + 74.0f * u, r.getWidth() - 80.0f * u, 2.5f * u);
    g.setFont (juce::Font (15.0f * u, juce::Font::bold).withExtraKerningFactor (0.35f));
    g.setColour (juce::Colour (0xffb7b7b1));
    g.drawFittedText ("SYNTHESIZER", juce::Rectangle<float> (r.getX() + 72.0f * u, r.getY() + 80.0f * u,
                                                             r.getWidth() - 80.0f * u, 18.0f * u).toNearestInt(),
                      juce::Justification::centredLeft, 1, 1.0f);
}

void drawStatusDisplayBackground (juce::Graphics& g, juce::Rectangle<float> area)
{
    // A dark glass screen in a thin bezel.
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.fillRoundedRectangle (area.translated (0.0f, 1.0f), 5.0f);
    juce::ColourGradient glass (juce::Colour (0xff1b1a14), area.getCentreX(), area.getY(), juce::Colour (0xff0b0b09),
                                area.getCentreX(), area.getBottom(), false);
    g.setGradientFill (glass);
    g.fillRoundedRectangle (area, 5.0f);
    g.setColour (juce::Colours::white.withAlpha (0.05f));
    g.fillRoundedRectangle (area.reduced (3.0f).withHeight (area.getHeight() * 0.3f), 3.0f);
    g.setColour (juce::Colour (kAccent).withAlpha (0.22f));
    // Half a unit of inset keeps the 1 unit stroke wholly inside the area.
    g.drawRoundedRectangle (area.reduced (0.5f), 5.0f, 1.0f);
}

void drawPatchNameFrame (juce::Graphics& g, juce::Rectangle<float> area)
{
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillRoundedRectangle (area, 4.0f);
    g.setColour (juce::Colour (0xff66625b));
    g.drawRoundedRectangle (area.reduced (0.5f), 4.0f, 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    g.drawLine (area.getX() + 4.0f, area.getBottom() - 1.2f, area.getRight() - 4.0f, area.getBottom() - 1.2f, 0.8f);
}

void drawKeyboardBed (juce::Graphics& g, juce::Rectangle<float> area)
{
    juce::ColourGradient bed (juce::Colour (0xff0a0a0a), area.getCentreX(), area.getY(), juce::Colour (0xff202020),
                              area.getCentreX(), area.getBottom(), false);
    g.setGradientFill (bed);
    g.fillRoundedRectangle (area, 6.0f);
    g.setColour (juce::Colour (0xff3a3a3a));
    g.drawRoundedRectangle (area.reduced (0.5f), 6.0f, 1.0f);
}

// Looks in JUCE's image cache first and draws the tile only when it is not there. The fixed random
// seed gives the same pixels each time it is drawn.
juce::Image panelTextureTile()
{
    static constexpr juce::int64 kTileHash = 0x4b61767254696c65; // stable key in the image cache
    if (auto cached = juce::ImageCache::getFromHashCode (kTileHash); cached.isValid())
        return cached;

    // Faint brushed streaks: row brightness drifts slowly, each pixel adds a little noise.
    constexpr int kWidth = 252, kHeight = 180; // 2520 : 1800
    juce::Image tile (juce::Image::ARGB, kWidth, kHeight, true, juce::SoftwareImageType());
    juce::Random random (0x2520180);
    juce::Image::BitmapData pixels (tile, juce::Image::BitmapData::writeOnly);
    float drift = 0.0f;
    for (int y = 0; y < kHeight; ++y)
    {
        // Each row keeps 80 percent of the previous drift and adds a step of up to 0.45 either
        // way, so neighbouring rows resemble each other and form streaks. The limit keeps a long
        // run in one direction from growing past 1.
        drift = juce::jlimit (-1.0f, 1.0f, drift * 0.8f + (random.nextFloat() - 0.5f) * 0.9f);
        for (int x = 0; x < kWidth; ++x)
        {
            // The weights add up to 1, so v stays within -1 to 1. Its sign picks white or black
            // and its size sets the strength, at most 30 of 255.
            const float v = drift * 0.6f + (random.nextFloat() - 0.5f) * 0.8f;
            // The cast to uint8 chooses the withAlpha overload that takes 0 to 255; the float
            // overload expects 0 to 1.
            const auto alpha = (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (std::abs (v) * 30.0f));
            pixels.setPixelColour (x, y, (v > 0.0f ? juce::Colours::white : juce::Colours::black).withAlpha (alpha));
        }
    }
    juce::ImageCache::addImageToCache (tile, kTileHash);
    return tile;
}
} // namespace kavro::ui
