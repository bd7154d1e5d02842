#pragma once

// The tempo-sync division rules: which division of the beat table a rate or time value
// selects. The audio path and the editor's texts call the same functions, so a text always
// names the division that sounds.

#include <algorithm>
#include <cmath>

namespace kavro
{
// Nearest division, ties to even, as every choice of the audio path rounds.
inline int nearestDivision (float position) noexcept
{
    return std::clamp ((int) std::nearbyint (position), 0, 7);
}

// An LFO rate (Hz, 0.01..20) in TEMPO or BEAT sync; a non-finite rate selects the first division.
inline int lfoDivisionIndex (float rate) noexcept
{
    if (! std::isfinite (rate))
        return 0;
    return nearestDivision ((std::clamp (rate, 0.01f, 20.0f) - 0.01f) / (20.0f - 0.01f) * 7.0f);
}

// A synced phaser or chorus rate value (0.01..10).
inline int effectRateDivisionIndex (float x) noexcept
{
    if (! std::isfinite (x))
        return 0;
    return nearestDivision (std::clamp ((x - 0.01f) / 9.99f, 0.0f, 1.0f) * 7.0f);
}

// A synced delay time value (0.02..2 s).
inline int delayTimeDivisionIndex (float x) noexcept
{
    if (! std::isfinite (x))
        return 0;
    return nearestDivision (std::clamp ((x - 0.02f) / 1.98f, 0.0f, 1.0f) * 7.0f);
}
} // namespace kavro
