/*
 * Turns a button plate image into a list of source-to-destination cells and draws them, so that
 * corners and caps scale apart from the stretched middle. buttonRasterPlan decides from size and
 * scale whether a raster may be used and how many pixels it needs. rasterSlices lays the cells out
 * in those pixels, while directSlices lays them out in button units; drawSlices paints either
 * list. Both layouts share the same source cuts and keep no state.
 */
#include "editor/controls/RasterCache.h"

#include <cmath>

namespace kavro::ui
{
namespace
{
// The limits are inclusive: a 512 x 128 button at scale 2 needs 2048 x 512 pixels, exactly
// 1,048,576, and still gets a raster.
constexpr int kMaxRasterSide = 4096;
constexpr juce::int64 kMaxRasterPixels = 1048576;
constexpr double kMaxRasterScale = 8.0;

// Forms a cell from each pair of neighbouring edges, row by row. Columns times Rows must not
// exceed the nine cells that ButtonSlices holds.
template <size_t Columns, size_t Rows>
ButtonSlices cellsFromEdges (const std::array<int, Columns + 1>& sourceX, const std::array<int, Rows + 1>& sourceY,
                             const std::array<int, Columns + 1>& destX, const std::array<int, Rows + 1>& destY) noexcept
{
    ButtonSlices s;
    for (size_t r = 0; r < Rows; ++r)
        for (size_t c = 0; c < Columns; ++c)
        {
            const juce::Rectangle<int> src (sourceX[c], sourceY[r], sourceX[c + 1] - sourceX[c], sourceY[r + 1] - sourceY[r]);
            const juce::Rectangle<int> dst (destX[c], destY[r], destX[c + 1] - destX[c], destY[r + 1] - destY[r]);
            // Cells empty on either side are dropped, so count can be lower than the grid size and
            // an index into cells does not identify a grid position.
            if (src.getWidth() > 0 && src.getHeight() > 0 && dst.getWidth() > 0 && dst.getHeight() > 0)
                s.cells[(size_t) s.count++] = { src, dst };
        }
    return s;
}

struct SourceEdges
{
    std::array<int, 4> x;
    std::array<int, 4> y;
};

// Corner cuts are a share of the image with a pixel minimum, capped at half so opposite cuts
// cannot cross. A 200 x 60 image gives x edges 0, 23, 177, 200 and y edges 0, 10, 50, 60, the 10
// being the minimum.
SourceEdges nineSliceSource (int iw, int ih) noexcept
{
    const int cw = juce::jmin (iw / 2, juce::jmax (juce::roundToInt (0.115 * iw), 12));
    const int ch = juce::jmin (ih / 2, juce::jmax (juce::roundToInt (0.155 * ih), 10));
    return { { 0, cw, iw - cw, iw }, { 0, ch, ih - ch, ih } };
}

// Cuts out the centred square: 120 x 40 gives 0, 40, 80, 120. An image no wider than it is high
// has empty side columns, which the callers drop.
std::array<int, 4> smallSourceColumns (int iw, int ih) noexcept
{
    const int m = juce::jmin (iw, ih), j = (iw - m) / 2;
    return { 0, j, j + m, iw };
}
} // namespace

ButtonSizeClass buttonSizeClassOf (const juce::var& property)
{
    const auto text = property.toString();
    if (text == "small")
        return ButtonSizeClass::small;
    if (text == "large")
        return ButtonSizeClass::large;
    return ButtonSizeClass::standard;
}

ButtonRasterPlan buttonRasterPlan (int w, int h, double s) noexcept
{
    if (w <= 0 || h <= 0 || ! std::isfinite (s) || s <= 0.0 || s > kMaxRasterScale)
        return {};
    const double f = 2.0 * s;
    // Rounding up covers partial pixels: 100 x 30 at scale 1.25 becomes 250 x 75. The side checks
    // run on doubles before the casts, so a huge size is refused without overflowing.
    const double pw = std::ceil ((double) w * f), ph = std::ceil ((double) h * f);
    if (pw > kMaxRasterSide || ph > kMaxRasterSide || (juce::int64) pw * (juce::int64) ph > kMaxRasterPixels)
        return {};
    return { true, (int) pw, (int) ph };
}

ButtonSlices rasterSlices (int iw, int ih, bool small, int w, int h, int pw, int ph) noexcept
{
    if (w <= 0 || h <= 0)
        return {};
    // The factors come from the rounded raster size, not from the display scale, so the cells fill
    // the raster to its edges.
    const double sx = (double) pw / w, sy = (double) ph / h;
    if (small)
    {
        // A 60 x 20 button in a 120 x 40 raster gets caps of 40, leaving a 40 x 40 centre. If the
        // button is taller than wide, the caps are 0 and the middle column takes the full width.
        const int cap = juce::roundToInt (juce::jmax (w - h, 0) * 0.5 * sx);
        return cellsFromEdges<3, 1> (smallSourceColumns (iw, ih), { 0, ih }, { 0, cap, pw - cap, pw }, { 0, ph });
    }
    const auto src = nineSliceSource (iw, ih);
    // The 0.28 and 0.3 shares stop the corners from swallowing a tiny button. For 100 x 30 at two
    // pixels per unit the corners are 30 x 16 pixels.
    const int dw = juce::roundToInt (juce::jmin (juce::jmax (0.5 * h, 5.0), 0.28 * w) * sx);
    const int dh = juce::roundToInt (juce::jmin (8.0, 0.3 * h) * sy);
    return cellsFromEdges<3, 3> (src.x, src.y, { 0, dw, pw - dw, pw }, { 0, dh, ph - dh, ph });
}

ButtonSlices directSlices (int iw, int ih, bool small, int bw, int bh) noexcept
{
    ButtonSlices s;
    if (bw <= 0 || bh <= 0)
        return s;
    // Destination edges in button units; each cell is then rounded to whole units, at least 1.
    std::array<float, 4> dx {}, dy {};
    std::array<int, 4> sx {}, sy {};
    int columns = 3, rows = 3;
    if (small)
    {
        const float middle = (float) juce::jmin (bw, bh), side = juce::jmax (((float) bw - middle) / 2.0f, 0.0f);
        dx = { 0.0f, side, side + middle, (float) bw };
        // Only the first two row edges are used here, because rows becomes 1; the trailing zeros
        // are filler.
        dy = { 0.0f, (float) bh, 0.0f, 0.0f };
        sx = smallSourceColumns (iw, ih);
        sy = { 0, ih, 0, 0 };
        rows = 1;
    }
    else
    {
        const float dw = juce::jmin (juce::jmax (0.5f * (float) bh, 5.0f), 0.28f * (float) bw);
        const float dh = juce::jmin (8.0f, 0.3f * (float) bh);
        dx = { 0.0f, dw, (float) bw - dw, (float) bw };
        dy = { 0.0f, dh, (float) bh - dh, (float) bh };
        const auto src = nineSliceSource (iw, ih);
        sx = src.x;
        sy = src.y;
    }
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
        {
            const juce::Rectangle<int> src (sx[(size_t) c], sy[(size_t) r], sx[(size_t) c + 1] - sx[(size_t) c],
                                            sy[(size_t) r + 1] - sy[(size_t) r]);
            const float w = dx[(size_t) c + 1] - dx[(size_t) c], h = dy[(size_t) r + 1] - dy[(size_t) r];
            // Emptiness is tested before rounding, so a column 0.28 units wide survives and is
            // drawn 1 unit wide.
            if (src.getWidth() <= 0 || src.getHeight() <= 0 || w <= 0.0f || h <= 0.0f)
                continue;
            const juce::Rectangle<int> dst (juce::roundToInt (dx[(size_t) c]), juce::roundToInt (dy[(size_t) r]),
                                            juce::jmax (juce::roundToInt (w), 1), juce::jmax (juce::roundToInt (h), 1));
            s.cells[(size_t) s.count++] = { src, dst };
        }
    return s;
}

void drawSlices (juce::Graphics& g, const juce::Image& image, const ButtonSlices& slices)
{
    for (int i = 0; i < slices.count; ++i)
    {
        const auto& c = slices.cells[(size_t) i];
        g.drawImage (image, c.destination.getX(), c.destination.getY(), c.destination.getWidth(), c.destination.getHeight(),
                     c.source.getX(), c.source.getY(), c.source.getWidth(), c.source.getHeight());
    }
}
} // namespace kavro::ui
