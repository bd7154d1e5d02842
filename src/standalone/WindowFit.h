#pragma once

// How large the standalone program's editor may grow so that its window, frame included,
// stays inside the display's user area.

#include <algorithm>
#include <cmath>

namespace kavro::standalone
{
struct EditorSize
{
    int width, height;
};

// The largest size no larger than the editor's own maximum whose window (the editor plus frameWidth
// and frameHeight) fits an area of areaWidth x areaHeight at the editor's width / height ratio; never
// below the editor's minimum, which a display too small for it cannot change.
inline EditorSize largestFittingEditor (int areaWidth, int areaHeight, int frameWidth, int frameHeight,
                                        EditorSize minimum, EditorSize maximum, double aspect) noexcept
{
    double width = std::min (maximum.width, areaWidth - frameWidth);
    double height = std::min (maximum.height, areaHeight - frameHeight);
    if (aspect > 0.0)
    {
        width = std::min (width, std::floor (height * aspect));
        height = std::min (height, std::floor (width / aspect));
    }
    return { std::max (minimum.width, (int) width), std::max (minimum.height, (int) height) };
}
} // namespace kavro::standalone
