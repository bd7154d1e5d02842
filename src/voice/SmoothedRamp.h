#pragma once

// Smoothed values of a voice: a linear ramp and a multiplicative (geometric)
// ramp toward a target over a fixed number of samples.
//
// They behave like the framework's smoothed value with one difference that
// matters here: a new target that is approximately equal to the current one
// (within the smallest normal number, or within one epsilon of the larger
// magnitude) leaves the ramp alone. The framework version this build uses
// compares exactly, so a push of a value that differs only by rounding would
// restart the ramp. Every per-voice value that may change while a note sounds
// is one of these; the render routines step them with nextValue().

#include <algorithm>
#include <cmath>
#include <limits>

namespace kavro
{
// Approximate equality of two ramp targets; a non-finite value only equals
// itself, and NaN equals nothing (so NaN always counts as a change).
template <typename T>
inline bool rampTargetsEqual (T a, T b) noexcept
{
    if (! (std::isfinite (a) && std::isfinite (b)))
        return a == b;

    const T diff = std::abs (a - b);
    return diff <= std::numeric_limits<T>::min()
        || diff <= std::numeric_limits<T>::epsilon() * std::max (std::abs (a), std::abs (b));
}

// Ramp length in samples for a time in seconds: floor(seconds × rate).
inline int rampLengthSamples (double sampleRate, double seconds) noexcept
{
    return (int) std::floor (seconds * sampleRate);
}

// Step count of a fade or a velocity ramp: ceil(seconds × rate), at least 1.
inline int fadeLengthSamples (double seconds, double sampleRate) noexcept
{
    return std::max ((int) std::ceil (seconds * sampleRate), 1);
}

namespace detail
{
// Shared state and rules; Derived supplies the step size and the step.
template <typename T, typename Derived>
struct RampBase
{
    T current {};
    T target {};
    int countdown = 0; // samples left; 0 when idle
    T step {};         // per-sample increment (linear) or factor (multiplicative)
    int length = 0;    // ramp length in samples

    // Sets the ramp length and snaps the value to the target.
    void setRampLength (double sampleRate, double seconds) noexcept
    {
        setRampLengthSamples (rampLengthSamples (sampleRate, seconds));
    }

    void setRampLengthSamples (int numSamples) noexcept
    {
        length = numSamples;
        setCurrentAndTarget (target);
    }

    void setCurrentAndTarget (T value) noexcept
    {
        current = target = value;
        countdown = 0;
    }

    // Starts a ramp toward value unless it equals the target; a length
    // below 1 jumps.
    void setTarget (T value) noexcept
    {
        if (rampTargetsEqual (value, target))
            return;

        if (length <= 0)
        {
            setCurrentAndTarget (value);
            return;
        }

        target = value;
        countdown = length;
        static_cast<Derived*> (this)->updateStep();
    }

    // Snaps the value to the current target (ends a running ramp).
    void snapToTarget() noexcept { setCurrentAndTarget (target); }

    bool isSmoothing() const noexcept { return countdown > 0; }
    T getTarget() const noexcept { return target; }
    T getCurrent() const noexcept { return current; }

    // One sample: an idle ramp yields its target without touching current.
    T nextValue() noexcept
    {
        if (countdown <= 0)
            return target;

        --countdown;

        if (countdown > 0)
            static_cast<Derived*> (this)->applyStep();
        else
            current = target;

        return current;
    }
};
} // namespace detail

template <typename T = float>
struct LinearRamp : detail::RampBase<T, LinearRamp<T>>
{
    void updateStep() noexcept { this->step = (this->target - this->current) / (T) this->countdown; }
    void applyStep() noexcept { this->current += this->step; }
};

// Geometric ramp (the step is a per-sample ratio); values must stay away
// from zero, as for a cutoff frequency or a frequency ratio.
template <typename T = float>
struct MultiplicativeRamp : detail::RampBase<T, MultiplicativeRamp<T>>
{
    void updateStep() noexcept
    {
        this->step = std::exp ((std::log (std::abs (this->target)) - std::log (std::abs (this->current)))
                               / (T) this->countdown);
    }
    void applyStep() noexcept { this->current *= this->step; }
};

// Advances an idle stretch of a ramp by `numSamples` steps at once, landing on
// the target when the steps run out (never beyond it).
inline void skipRampSamples (LinearRamp<float>& ramp, int numSamples) noexcept
{
    if (ramp.countdown <= 0)
        return;
    if (numSamples >= ramp.countdown)
    {
        ramp.setCurrentAndTarget (ramp.target);
        return;
    }
    ramp.current += ramp.step * (float) numSamples;
    ramp.countdown -= numSamples;
}

// The value a ramp will have `steps` samples on, without stepping it; it lands as
// skipRampSamples does, so a block may read any of its samples in any order.
inline float rampValueAfter (const LinearRamp<float>& ramp, int steps) noexcept
{
    return steps >= ramp.countdown ? ramp.target : ramp.current + ramp.step * (float) steps;
}

using SmoothedRamp = LinearRamp<float>;
using CutoffRamp = MultiplicativeRamp<float>;
} // namespace kavro
