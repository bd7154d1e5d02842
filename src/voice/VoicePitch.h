#pragma once

// Pitch laws shared by note handling, settings and every render routine: the
// note frequency, pitch bend, oscillator ratios and increments, key tracking,
// the glide and the analog pitch drift.
//
// For the render routines: each rendered sample runs, in this order,
//
//     if (glide.stepsLeft > 0)                                  advanceGlide();
//     if (analogAmount > kavro::analog::kActiveThreshold)       advanceAnalogDrift();
//
// Both members are inline in BasicSynthVoice.h and step the voice through
// stepGlide() and stepAnalogDrift() below, so the generic render and every
// specialised render move the pitch with the very same code. When a semitone
// ramp moves, the render refreshes that oscillator with updateOscillatorRatio()
// (its ratio and increment) after setting the oscillator's semitoneTotal to the
// ramp's new value. Audio thread only; nothing here allocates or throws.

#include "voice/AnalogCharacter.h"
#include "voice/Oscillators.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kavro
{
constexpr double kMaxOscillatorFrequencyRatio = 0.45; // of the sample rate
constexpr double kConcertPitchHz = 440.0;             // note 69
constexpr int kConcertPitchNote = 69;

// Glide of the note frequency.
struct GlideState
{
    double currentHz = 440.0;
    double targetHz = 440.0;
    double stepRatio = 1.0; // per-sample ratio of an exponential glide
    int stepsLeft = 0;
    int totalSteps = 0;
    int stepCounter = 0;
    double logStart = 0.0;  // ln(Hz)
    double logTarget = 0.0; // ln(Hz)
    float curveSetting = 0.0f; // -1..1, the setting for the next glide
    float latchedCurve = 0.0f; // -1..1, the curve of the running glide
};

namespace glide
{
constexpr float kMinSeconds = 1.0e-4f; // shorter glides jump
constexpr double kMinHz = 1.0e-9;      // a glide needs both ends above this
constexpr float kCurveThreshold = 1.0e-6f;
} // namespace glide

// Note frequency in Hz; note 69 without tuning offsets is 440 Hz.
inline double noteFrequencyHz (int note, float fineTuneCents, float randomDetuneCents, float transposeOctaves,
                               float keyPitchScale) noexcept
{
    const double semitones = ((double) fineTuneCents + (double) randomDetuneCents) / 100.0
                           + 12.0 * (double) transposeOctaves
                           + (double) keyPitchScale * (double) (note - kConcertPitchNote);
    return kConcertPitchHz * std::exp2 (semitones / 12.0);
}

// Pitch bend in semitones; the extremes of the wheel give the ranges exactly.
inline double pitchBendSemitonesFor (int wheel, float rangeDownSemitones, float rangeUpSemitones) noexcept
{
    const int x = wheel - 8192;
    return x >= 0 ? (double) x / 8191.0 * (double) rangeUpSemitones
                  : (double) x / 8192.0 * (double) rangeDownSemitones;
}

inline double oscillatorPitchRatio (float octaveOffset, float semitoneTotal, double bendSemitones) noexcept
{
    const double semitones = 12.0 * (double) octaveOffset + (double) semitoneTotal + bendSemitones;
    // A NaN octave from a host's automation would become the phase increment, and
    // through the oscillator's samples the ladder filter's table positions.
    return std::isnan (semitones) ? 1.0 : std::exp2 (semitones / 12.0);
}

// Phase increment in radians per sample, without drift; frequencies above
// 0.45 × rate are held there and negative ones give 0.
inline double oscillatorBaseIncrement (double pitchRatio, double frequencyHz, double sampleRate) noexcept
{
    const double f = pitchRatio * frequencyHz;
    if (f < 0.0)
        return 0.0;
    return std::min (f, kMaxOscillatorFrequencyRatio * sampleRate) * kTwoPi / sampleRate;
}

// Filter key tracking around middle C, in single precision.
inline float keyTrackFactorFor (int note, float keyTracking) noexcept
{
    return std::exp2 ((float) (note - 60) * keyTracking / 12.0f);
}

// Aims the glide at hz over the given time; a glide too short (or from or to
// a frequency of 0) jumps at once.
inline void setGlideTarget (GlideState& g, double hz, float seconds, double sampleRate) noexcept
{
    g.targetHz = hz;
    g.latchedCurve = g.curveSetting;
    g.stepCounter = 0;

    if (seconds > glide::kMinSeconds && hz > glide::kMinHz && g.currentHz > glide::kMinHz)
    {
        const int n = std::max ((int) std::lround ((double) seconds * sampleRate), 1);
        g.stepsLeft = g.totalSteps = n;
        g.logStart = std::log (g.currentHz);
        g.logTarget = std::log (hz);
        g.stepRatio = std::abs (g.latchedCurve) <= glide::kCurveThreshold ? std::pow (hz / g.currentHz, 1.0 / (double) n)
                                                                          : 1.0;
    }
    else
    {
        g.currentHz = hz;
        g.stepsLeft = g.totalSteps = 0;
        g.stepRatio = 1.0;
    }
}

// One sample of a running glide; false (and nothing changed) when none runs.
// Curve 0 moves at a constant rate in octaves per second; a positive curve
// starts slowly and ends fast, a negative one the other way round.
inline bool stepGlide (GlideState& g) noexcept
{
    if (g.stepsLeft <= 0)
        return false;

    if (std::abs (g.latchedCurve) > glide::kCurveThreshold && g.totalSteps > 0)
    {
        ++g.stepCounter;
        const double f = std::clamp ((double) g.stepCounter / (double) g.totalSteps, 0.0, 1.0);
        const double s = g.latchedCurve >= 0.0f ? f * f : 2.0 * f - f * f;
        const double t = f + (double) std::abs (g.latchedCurve) * (s - f);
        g.currentHz = std::exp (g.logStart + (g.logTarget - g.logStart) * t);
    }
    else
    {
        g.currentHz *= g.stepRatio;
    }

    if (--g.stepsLeft <= 0)
    {
        // The last step lands on the target exactly, whatever rounding did.
        g.stepsLeft = 0;
        g.currentHz = g.targetHz;
        g.stepRatio = 1.0;
        g.stepCounter = g.totalSteps;
    }

    return true;
}

//==============================================================================
// Analog drift: two slow phasors, rotated once per sample, detune the voice by
// a few cents. Rotation needs no trigonometry per sample; renormalising every
// 4096 steps keeps the phasors on the unit circle despite rounding.

using DriftPhasors = std::array<std::array<double, 2>, 2>; // (sin, cos) of each phasor

namespace drift
{
constexpr int kRenormalisePeriodSteps = 4096;
constexpr double kRatioPerCent = 0.0005776226504666211; // ln 2 / 1200
} // namespace drift

struct DriftRatios
{
    double common = 1.0;
    double osc1 = 1.0;
    double osc2 = 1.0;
};

// One drift step for analog amount a (> 0); returns the drift ratios.
inline DriftRatios stepAnalogDrift (DriftPhasors& phasors, const DriftPhasors& rotation, int& renormCounter, float a,
                                    float driftDepth, float osc1DriftWeight, float osc2DriftWeight) noexcept
{
    for (size_t k = 0; k < 2; ++k)
    {
        const double s = phasors[k][0];
        const double c = phasors[k][1];
        const double sr = rotation[k][0];
        const double cr = rotation[k][1];
        phasors[k] = { s * cr + c * sr, c * cr - s * sr };
    }

    if (renormCounter >= drift::kRenormalisePeriodSteps - 1)
    {
        for (auto& p : phasors)
        {
            const double length = std::sqrt (p[0] * p[0] + p[1] * p[1]);
            if (length > 0.0)
                p = { p[0] / length, p[1] / length };
        }
        renormCounter = 0;
    }
    else
    {
        ++renormCounter;
    }

    const float s1 = (float) phasors[0][0];
    const float s2 = (float) phasors[1][0];
    const float d = (1.45f * driftDepth + 0.85f * (0.58f * s1 + 0.34f * s2)) * a; // cents
    const float e1 = (0.4f * osc1DriftWeight + 0.22f * s1 - 0.14f * s2) * a;      // cents
    const float e2 = (0.4f * osc2DriftWeight - 0.17f * s1 + 0.19f * s2) * a;      // cents

    DriftRatios r;
    r.common = 1.0 + drift::kRatioPerCent * (double) d;
    r.osc1 = r.common + drift::kRatioPerCent * (double) e1;
    r.osc2 = r.common + drift::kRatioPerCent * (double) e2;
    return r;
}
} // namespace kavro
