#pragma once

#include <cmath>

namespace kavro
{
// A one-entry memo of 2^x: modulated octave amounts often repeat from one call
// to the next, and exp2 is the costly part of turning them into a ratio.
struct PowerOfTwoMemo
{
    float exponent = 0.0f;
    float value = 1.0f; // 2^exponent

    float operator() (float x) noexcept
    {
        if (! (x == exponent)) // a NaN is never taken from the memo
        {
            exponent = x;
            value = std::exp2 (x);
        }
        return value;
    }
};
} // namespace kavro
