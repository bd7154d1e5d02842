/*
 * Cuts one matrix column into six stacked rows from the top down, each row taking its height from
 * what the rows above left.
 */
#include "editor/EditorLayout.h"

#include <algorithm>

namespace kavro::layout
{
std::array<Rect, numMatrixRows> matrixColumnSlices (Rect column) noexcept
{
    std::array<Rect, numMatrixRows> out {};
    int y = column.y, h = column.h;
    const int x = column.x, w = column.w;
    auto take = [&] (int wanted) { const int t = std::min (h, wanted); return t; };
    auto advance = [&] (int t) { y += t; h -= t; };
    // In a column too short for all rows, t can fall below an inset, so negative sizes become 0.
    auto clampSize = [] (Rect r) { return Rect { r.x, r.y, std::max (r.w, 0), std::max (r.h, 0) }; };

    int t = take (15);
    out[slotLabelRow] = clampSize ({ x + 2, y, w - 4, t });
    advance (t);
    // SOURCE, OFFSET, MODIFIER, DEPTH alternate choice and slider insets.
    for (int row = sourceRow; row <= depthRow; ++row)
    {
        t = take (23);
        const bool slider = row == offsetRow || row == depthRow;
        out[(size_t) row] = slider ? clampSize ({ x + 7, y + 2, w - 14, t - 4 }) : clampSize ({ x + 3, y + 1, w - 6, t - 2 });
        advance (t);
    }
    // The last row takes the remainder: a 132-high column leaves 132 - 15 - 4 * 23 = 25, a box of
    // 23.
    out[destinationRow] = clampSize ({ x + 3, y + 1, w - 6, h - 2 });
    return out;
}
} // namespace kavro::layout
