#pragma once

// How loud a click is as a listener hears it: the output's loudest 5 ms above
// 3 kHz, in dB against the signal's own level (its peak before the change). A
// low sine has nothing up there, so whatever shows is the edge of a change.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace kavro::test
{
inline constexpr int kClickFilterTaps = 1023;      // linear phase: delay of 511 samples
inline constexpr double kClickCutoffHz = 3000.0;
inline constexpr double kClickWindowSeconds = 0.005;

// A windowed-sinc high-pass (4-term Blackman-Harris: its stopband lies far
// below the smallest click worth hearing).
inline std::vector<double> clickHighPassTaps (double sampleRate)
{
    constexpr int middle = kClickFilterTaps / 2;
    const double fc = kClickCutoffHz / sampleRate; // cycles per sample
    std::vector<double> taps (kClickFilterTaps);
    double sum = 0.0;
    for (int n = 0; n < kClickFilterTaps; ++n)
    {
        const double k = n - middle;
        const double sinc = k == 0 ? 2.0 * fc : std::sin (2.0 * M_PI * fc * k) / (M_PI * k);
        const double phase = 2.0 * M_PI * n / (kClickFilterTaps - 1);
        const double window = 0.35875 - 0.48829 * std::cos (phase) + 0.14128 * std::cos (2.0 * phase)
                              - 0.01168 * std::cos (3.0 * phase);
        taps[(size_t) n] = -sinc * window;
        sum += sinc * window;
    }
    for (auto& t : taps)
        t /= sum;
    taps[(size_t) middle] += 1.0; // the input itself, less its low part
    return taps;
}

// The high-passed signal over [from, to), aligned with the input (each output
// sample centred on its input sample); the range keeps half the filter inside x.
inline std::vector<double> highPassedAboveClickCutoff (const std::vector<float>& x, double sampleRate,
                                                       std::size_t from, std::size_t to)
{
    constexpr std::size_t middle = kClickFilterTaps / 2;
    from = std::max (from, middle);
    to = std::min (to, x.size() > middle ? x.size() - middle : 0);
    const auto taps = clickHighPassTaps (sampleRate);
    std::vector<double> out;
    for (std::size_t i = from; i < to; ++i)
    {
        double acc = 0.0;
        for (std::size_t n = 0; n < taps.size(); ++n)
            acc += taps[n] * (double) x[i + middle - n];
        out.push_back (acc);
    }
    return out;
}

inline double peakOf (const std::vector<float>& x, std::size_t from, std::size_t to)
{
    double peak = 0.0;
    for (std::size_t i = from; i < std::min (to, x.size()); ++i)
        peak = std::max (peak, (double) std::abs (x[i]));
    return peak;
}

// The loudest 5 ms window above 3 kHz within [from, to), as RMS in dB against reference.
inline double worstClickDb (const std::vector<float>& x, double sampleRate, std::size_t from, std::size_t to,
                            double reference)
{
    const auto high = highPassedAboveClickCutoff (x, sampleRate, from, to);
    const auto window = (std::size_t) std::lround (kClickWindowSeconds * sampleRate);
    if (high.size() < window || reference <= 0.0)
        return -400.0;

    double energy = 0.0, worst = 0.0;
    for (std::size_t i = 0; i < high.size(); ++i)
    {
        energy += high[i] * high[i];
        if (i >= window)
            energy -= high[i - window] * high[i - window];
        if (i + 1 >= window)
            worst = std::max (worst, energy);
    }
    const double rms = std::sqrt (std::max (worst, 0.0) / (double) window);
    return 20.0 * std::log10 (std::max (rms, 1.0e-20) / reference);
}
} // namespace kavro::test
