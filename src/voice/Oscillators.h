#pragma once

// Band-limited oscillator kernels of one voice: phase wraps, the spline step
// residual, the band-limited saw and pulse, the saw's upper partials and high
// shelf, sine and character sine, the triangle family, the two-saw waveforms,
// the wavetable waveform and the sub oscillator.
//
// Every formula lives here exactly once. The generic voice render and every
// specialised render call these same functions, which is what keeps them
// bit-exact. Each kernel returns the raw sample (including the waveform's own
// gain, before any level) at the phase it is given and leaves the phase to the
// caller, so a caller can advance it with the wrap its own path uses.
//
// Units: phases and increments in radians (per sample); "cycles" are
// increment / 2pi. Phases and residuals are double, sums and filters float.
// Everything here runs on the audio thread: no allocation, no lock, no throw.

#include "voice/OscillatorTables.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kavro
{
constexpr double kTwoPi = juce::MathConstants<double>::twoPi;
constexpr double kMaxSlaveIncrement = 2.827433388230814; // 0.9 pi rad/sample = 0.45 of the sample rate

// Waveform index as the oscillator record stores it.
enum OscillatorWaveform : int
{
    waveformSine = 0,
    waveformSaw = 1,
    waveformSquare = 2,
    waveformTriangle = 3,
    waveformDualSaw = 4,
    waveformOctaveSaw = 5,
    waveformSync = 6,
    waveformWavetable = 7
};

// OSC 1 offers every waveform; an out-of-range value lands in 0..5.
constexpr int clampOsc1Waveform (int index) noexcept
{
    return (index == waveformSync || index == waveformWavetable) ? index : std::clamp (index, 0, 5);
}

// OSC 2 has no DualSaw or OctaveSaw: anything but Sync and Wavetable lands in 0..3.
constexpr int clampOsc2Waveform (int index) noexcept
{
    return (index == waveformSync || index == waveformWavetable) ? index : std::clamp (index, 0, 3);
}

//==============================================================================
// Phase handling

// Four-case wrap into [0, 2pi): cheap for the values that occur, exact fmod otherwise.
inline double wrapPhase (double phase) noexcept
{
    if (phase >= 0.0 && phase < kTwoPi)
        return phase;
    if (phase >= kTwoPi && phase < 2.0 * kTwoPi)
        return phase - kTwoPi;
    if (phase >= -kTwoPi && phase < 0.0)
        return phase + kTwoPi;

    const auto r = std::fmod (phase, kTwoPi);
    return r < 0.0 ? r + kTwoPi : r;
}

// The four-case wrap with non-finite results replaced by 0.
inline double wrapPhaseOrZero (double phase) noexcept
{
    const auto wrapped = wrapPhase (phase);
    return std::isfinite (wrapped) ? wrapped : 0.0;
}

// Single correction each way: the cheaper wrap of phase advances without a sample.
inline double wrapPhaseOnce (double phase) noexcept
{
    if (phase >= kTwoPi)
        phase -= kTwoPi;
    if (phase < 0.0)
        phase += kTwoPi;
    return phase;
}

// Normalised frequency in cycles per sample.
inline double cyclesPerSample (double increment) noexcept
{
    return std::abs (increment) / kTwoPi;
}

inline double clampedCyclesPerSample (double increment) noexcept
{
    return std::clamp (cyclesPerSample (increment), 1.0e-9, 0.45);
}

// Slave increment of an oscillator's own sync unit: never backwards, never above 0.45 fs.
inline double clampSlaveIncrement (double increment) noexcept
{
    return std::clamp (increment, 0.0, kMaxSlaveIncrement);
}

//==============================================================================
// Step residuals

// Integral of the cubic B-spline (support -2..2, unit area) minus the unit step,
// x in samples from the edge (negative before it).
inline double splineStepResidual (double x) noexcept
{
    if (x <= -2.0 || x >= 2.0)
        return 0.0;

    if (x < -1.0)
    {
        const auto g = x + 2.0;
        return g * g * g * g / 24.0;
    }

    if (x < 0.0)
    {
        const auto g = x + 1.0;
        const auto g2 = g * g;
        return 1.0 / 24.0 + g / 6.0 + g2 / 4.0 + g2 * g / 6.0 - g2 * g2 / 8.0;
    }

    if (x < 1.0)
    {
        const auto x2 = x * x;
        return 2.0 * x / 3.0 - x2 * x / 3.0 + x2 * x2 / 8.0 - 0.5;
    }

    const auto y = x - 1.0;
    const auto y2 = y * y;
    return y / 6.0 - y2 / 4.0 + y2 * y / 6.0 - y2 * y2 / 24.0 - 1.0 / 24.0;
}

// Rising saw -1..+1 with its -2 step at the wrap corrected; t, delta in cycles.
inline double bandLimitedSaw (double t, double delta) noexcept
{
    const auto dc = std::clamp (delta, 1.0e-9, 0.45);
    auto s = 2.0 * t - 1.0;
    if (t < 2.0 * dc)
        s += -2.0 * splineStepResidual (t / dc);
    if (1.0 - t < 2.0 * dc)
        s += -2.0 * splineStepResidual (-(1.0 - t) / dc);
    return s;
}

//==============================================================================
// Saw upper partials and shelf

// Fade of partial `harmonic` as it nears 0.45 of the sample rate (zone 0.055 cycles wide).
inline double partialFade (double harmonic, double delta) noexcept
{
    return std::clamp ((0.45 - harmonic * delta) / 0.055, 0.0, 1.0);
}

// True while partial 14 is still below the fade zone, so the tables can stand in for the sums.
inline bool sawPartialsFromTable (double delta) noexcept
{
    return (0.45 - 14.0 * delta) / 0.055 >= 1.0;
}

struct SawTablePosition
{
    int index;
    float fraction;
};

inline SawTablePosition sawTablePosition (double phase) noexcept
{
    // A phase that is not a number reads entry 0 rather than outside the table.
    const auto raw = phase * 5215.189175235227; // 32768 / 2pi
    const auto p = raw >= 0.0 ? std::min (raw, double (kSawTableLength)) : 0.0;
    const auto i = std::min (static_cast<int> (p), kSawTableLength - 1);
    return { i, static_cast<float> (p - i) };
}

// Harmonic k of a phase from the (sin, cos) pair of the phase, by rotation.
struct HarmonicRotor
{
    explicit HarmonicRotor (double phase) noexcept
        : rs (std::sin (phase)), rc (std::cos (phase)), s (rs), c (rc) {}

    void next() noexcept
    {
        const auto ns = s * rc + c * rs;
        c = c * rc - s * rs;
        s = ns;
    }

    double rs, rc; // the rotation: harmonic 1
    double s, c;   // the current harmonic
};

// Weight (0.86 + 0.055 k) / k of the saw's upper partial k, 4..14.
inline constexpr double kSawUpperPartialWeights[15] = {
    0.0, 0.0, 0.0, 0.0,
    (0.86 + 0.055 * 4) / 4, (0.86 + 0.055 * 5) / 5, (0.86 + 0.055 * 6) / 6, (0.86 + 0.055 * 7) / 7,
    (0.86 + 0.055 * 8) / 8, (0.86 + 0.055 * 9) / 9, (0.86 + 0.055 * 10) / 10, (0.86 + 0.055 * 11) / 11,
    (0.86 + 0.055 * 12) / 12, (0.86 + 0.055 * 13) / 13, (0.86 + 0.055 * 14) / 14
};

// Direct sum of partials 4..14 with their fades, continuing a rotor that stands at harmonic 3.
inline float sawUpperPartialsDirect (HarmonicRotor& rotor, double delta) noexcept
{
    auto sum = 0.0f;
    for (int i = 4; i <= 14; ++i)
    {
        rotor.next();
        const auto fade = partialFade (double (i), delta);
        if (fade <= 0.0)
            break;
        sum += static_cast<float> (-rotor.s * fade * kSawUpperPartialWeights[i]);
    }
    return sum;
}

inline float sawPartialsDirect (double phase, double delta) noexcept
{
    HarmonicRotor rotor (phase);
    rotor.next();
    rotor.next();
    return sawUpperPartialsDirect (rotor, delta);
}

// Upper-partial sum of the saw family (Saw, DualSaw, OctaveSaw); delta in cycles.
inline float sawPartials (double phase, double delta) noexcept
{
    if (4.0 * delta >= 0.45)
        return 0.0f;

    if (sawPartialsFromTable (delta))
    {
        const auto pos = sawTablePosition (phase);
        const auto a = sawPartialTable[(std::size_t) pos.index];
        const auto b = sawPartialTable[(std::size_t) pos.index + 1];
        return a + (b - a) * pos.fraction;
    }

    return sawPartialsDirect (phase, delta);
}

// The oscillators' +2 dB high shelf, normalised biquad coefficients.
struct OscillatorShelfCoefficients
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f; // identity until prepared
};

// Transposed direct form II memory of one oscillator's shelf.
struct OscillatorShelfState
{
    float s1 = 0.0f, s2 = 0.0f;

    void reset() noexcept { s1 = s2 = 0.0f; }
};

// Shelf at min(0.4 fs, 8 kHz), slope 1, +2 dB. Computed at preparation.
inline OscillatorShelfCoefficients makeOscillatorShelfCoefficients (double sampleRate) noexcept
{
    const auto frequency = std::min (0.4 * sampleRate, 8000.0); // Hz
    const auto w = kTwoPi * frequency / sampleRate;
    const auto a = 1.1220184543019633; // 10^(2/40)
    const auto alpha = std::sin (w) / 2.0 * std::sqrt (2.0);
    const auto cw = std::cos (w);
    const auto sqrtA = std::sqrt (a);

    const auto b0 = a * ((a + 1.0) + (a - 1.0) * cw + 2.0 * sqrtA * alpha);
    const auto b1 = -2.0 * a * ((a - 1.0) + (a + 1.0) * cw);
    const auto b2 = a * ((a + 1.0) + (a - 1.0) * cw - 2.0 * sqrtA * alpha);
    const auto a0 = (a + 1.0) - (a - 1.0) * cw + 2.0 * sqrtA * alpha;
    const auto a1 = 2.0 * ((a - 1.0) - (a + 1.0) * cw);
    const auto a2 = (a + 1.0) - (a - 1.0) * cw - 2.0 * sqrtA * alpha;

    return { float (b0 / a0), float (b1 / a0), float (b2 / a0), float (a1 / a0), float (a2 / a0) };
}

inline float processOscillatorShelf (const OscillatorShelfCoefficients& k, OscillatorShelfState& state, float x) noexcept
{
    const auto y = k.b0 * x + state.s1;
    state.s1 = k.b1 * x - k.a1 * y + state.s2;
    state.s2 = k.b2 * x - k.a2 * y;
    return y;
}

//==============================================================================
// Sine

inline float plainSineSample (double phase) noexcept
{
    return static_cast<float> (std::sin (phase)) * 0.82f;
}

// OSC 1's sine with its character: a second harmonic that fades out between
// 0.2 and 0.245 cycles per sample so it never aliases. The two gains depend on
// the character alone, so a render may form them once per call.
struct CharacterSineGains
{
    float harmonic; // 0.45 c: the second harmonic's weight below the fade
    float output;   // 0.1 c + 0.82
};

inline CharacterSineGains characterSineGains (float character) noexcept
{
    return { 0.45f * character, 0.1f * character + 0.82f };
}

inline float characterSineSample (double phase, double increment, const CharacterSineGains& gains) noexcept
{
    auto s = static_cast<float> (std::sin (phase));
    const auto fade = std::clamp ((0.245 - cyclesPerSample (increment)) / 0.045, 0.0, 1.0);
    const auto h = static_cast<float> (fade) * gains.harmonic;

    if (h > 0.0f)
        s = (static_cast<float> (std::sin (2.0 * phase)) * h + s) / (h * 0.5f + 1.0f);

    return s * gains.output;
}

inline float characterSineSample (double phase, double increment, float character) noexcept
{
    return characterSineSample (phase, increment, characterSineGains (character));
}

//==============================================================================
// Saw

// Low-partial pair (2nd and 3rd harmonic) added by the character, from a rotor at harmonic 1;
// leaves the rotor at harmonic 3.
inline float sawLowPartialsDirect (HarmonicRotor& rotor, double delta) noexcept
{
    const auto f2 = static_cast<float> (partialFade (2.0, delta));
    const auto f3 = static_cast<float> (partialFade (3.0, delta));
    rotor.next();
    const auto second = static_cast<float> (-rotor.s);
    rotor.next();
    const auto third = static_cast<float> (-rotor.s);
    return 0.055f * second * f2 + 0.045f * third * f3;
}

inline float sawShelfInput (float ramp, float lowPartials, float upperPartials, float character) noexcept
{
    return (ramp + lowPartials * character) + (0.12f * character + 0.06f) * upperPartials;
}

inline float sawOutputGain (float character) noexcept
{
    return -0.04f * character + 0.94f;
}

// The saw's table regime (all partials below the fade zone, phase in 0..2pi):
// the one low-frequency saw kernel that every render shares.
inline float sawTableSample (double phase, double increment, float character,
                             const OscillatorShelfCoefficients& shelf, OscillatorShelfState& state) noexcept
{
    const auto delta = cyclesPerSample (increment);
    const auto ramp = static_cast<float> (bandLimitedSaw (phase / kTwoPi, delta));
    const auto pos = sawTablePosition (phase);
    const auto& p0 = sawPairTable[(std::size_t) pos.index];
    const auto& p1 = sawPairTable[(std::size_t) pos.index + 1];
    const auto upper = p0.upper + (p1.upper - p0.upper) * pos.fraction;
    const auto low = p0.low + (p1.low - p0.low) * pos.fraction;
    const auto y = processOscillatorShelf (shelf, state, sawShelfInput (ramp, low, upper, character));
    return sawOutputGain (character) * y;
}

// Saw, character 0 for OSC 2. Above 0.225 cycles it is the plain band-limited
// ramp and leaves the shelf alone.
inline float sawSample (double phase, double increment, float character,
                        const OscillatorShelfCoefficients& shelf, OscillatorShelfState& state) noexcept
{
    const auto wrapped = wrapPhase (phase);
    const auto delta = cyclesPerSample (increment);

    if (2.0 * delta >= 0.45)
        return sawOutputGain (character) * static_cast<float> (bandLimitedSaw (wrapped / kTwoPi, delta));

    if (sawPartialsFromTable (delta))
        return sawTableSample (wrapped, increment, character, shelf, state);

    const auto ramp = static_cast<float> (bandLimitedSaw (wrapped / kTwoPi, delta));
    HarmonicRotor rotor (wrapped);
    const auto low = sawLowPartialsDirect (rotor, delta);
    const auto upper = sawUpperPartialsDirect (rotor, delta);
    const auto y = processOscillatorShelf (shelf, state, sawShelfInput (ramp, low, upper, character));
    return sawOutputGain (character) * y;
}

//==============================================================================
// Square

inline double clampPulseWidth (double pulseWidth) noexcept
{
    return std::clamp (pulseWidth, 0.05, 0.95);
}

// OSC 1's character narrows its pulse from 0.5 to 0.18.
inline double osc1PulseWidth (float character) noexcept
{
    return clampPulseWidth (0.5 - 0.32 * double (character));
}

// Band-limited pulse, high for the first `w` of the cycle (w already in
// 0.05..0.95), times 0.58.
inline float bandLimitedPulse (double phase, double increment, double w) noexcept
{
    const auto x = wrapPhase (phase) / kTwoPi;
    const auto b = clampedCyclesPerSample (increment);
    const auto c = 2.0 * b;

    // Rising edge at x = 0.
    auto d = x < c ? 2.0 * splineStepResidual (x / b) : 0.0;
    const auto t = 1.0 - x;
    if (t < c)
        d = d + 2.0 * splineStepResidual (-t / b);

    // Falling edge at x = w.
    const auto after = x >= w ? x - w : x + 1.0 - w;
    const auto before = x >= w ? 1.0 - x + w : w - x;
    auto g = after < c ? -2.0 * splineStepResidual (after / b) : 0.0;
    if (before < c)
        g = g - 2.0 * splineStepResidual (-before / b);

    const auto plain = x < w ? 1.0 : -1.0;
    return static_cast<float> ((d + plain) + g) * 0.58f;
}

inline float squareSample (double phase, double increment, double pulseWidth) noexcept
{
    return bandLimitedPulse (phase, increment, clampPulseWidth (pulseWidth));
}

//==============================================================================
// Triangle

// (-1)^k / (2k + 1)^2: the triangle's odd harmonics 3, 5, ..., 31 (k = 1..15).
inline constexpr double kTriangleHarmonicWeights[16] = {
    1.0, -1.0 / 9, 1.0 / 25, -1.0 / 49, 1.0 / 81, -1.0 / 121, 1.0 / 169, -1.0 / 225,
    1.0 / 289, -1.0 / 361, 1.0 / 441, -1.0 / 529, 1.0 / 625, -1.0 / 729, 1.0 / 841, -1.0 / 961
};

// Additive triangle, odd harmonics 1..31 each while below 0.45 cycles.
inline float triangleSample (double phase, double increment) noexcept
{
    const auto delta = cyclesPerSample (increment);
    if (delta >= 0.45)
        return 0.0f;

    // Harmonics 3, 5, 7, ... by rotating the pair of 3 phase by 2 phase, both from one sine and cosine.
    const auto s1 = std::sin (phase);
    const auto c1 = std::cos (phase);
    auto sum = static_cast<float> (s1);

    if (3.0 * delta < 0.45)
    {
        const auto rs = 2.0 * s1 * c1;
        const auto rc = c1 * c1 - s1 * s1;
        auto s = s1 * rc + c1 * rs;
        auto c = c1 * rc - s1 * rs;
        for (int k = 1; k < 16; ++k)
        {
            if ((2 * k + 1) * delta >= 0.45)
                break;

            sum += static_cast<float> (s * kTriangleHarmonicWeights[k]);

            const auto ns = s * rc + c * rs;
            c = c * rc - s * rs;
            s = ns;
        }
    }

    return 0.8105694691387022f * sum; // 8 / pi^2
}

// Character exactly 1: the triangle has become the band-limited saw.
inline float triangleSawSample (double phase, double increment) noexcept
{
    return static_cast<float> (bandLimitedSaw (wrapPhase (phase) / kTwoPi, cyclesPerSample (increment)));
}

// Character strictly between 0 and 1: crossfade with a loudness bump so the middle is not quieter.
inline float triangleMorphSample (double phase, double increment, float character) noexcept
{
    const auto tri = triangleSample (phase, increment);
    const auto saw = triangleSawSample (phase, increment);
    return (tri * (1.0f - character) + saw * character) * (1.0f + 2.0f * character * (1.0f - character));
}

// OSC 1's triangle by character (OSC 2 passes 0).
inline float triangleFamilySample (double phase, double increment, float character) noexcept
{
    if (character == 0.0f)
        return triangleSample (phase, increment);
    if (character == 1.0f)
        return triangleSawSample (phase, increment);
    return triangleMorphSample (phase, increment, character);
}

//==============================================================================
// Two-saw waveforms (OSC 1 only)

// Detune of DualSaw's second saw: 0..20 cents by character.
inline double dualSawRatio (float character) noexcept
{
    return std::exp2 (double (character) * 20.0 / 1200.0);
}

inline float dualSawSample (double phase, double secondaryPhase, double increment, double ratio, float character) noexcept
{
    const auto delta = cyclesPerSample (increment);
    const auto delta2 = cyclesPerSample (ratio * increment);
    const auto a = static_cast<float> (bandLimitedSaw (wrapPhase (phase) / kTwoPi, delta));
    const auto b = static_cast<float> (bandLimitedSaw (wrapPhase (secondaryPhase) / kTwoPi, delta2));
    const auto pa = 0.052f * sawPartials (phase, delta);
    const auto pb = 0.052f * sawPartials (secondaryPhase, delta2);
    return (a + pa + b + pb) * 0.5f * (1.0f + 0.2f * character);
}

// Saw plus its octave by character; the octave fades out near 0.45 fs. Loudness kept level.
inline float octaveSawSample (double phase, double secondaryPhase, double increment, float character) noexcept
{
    const auto delta = cyclesPerSample (increment);
    const auto delta2 = cyclesPerSample (2.0 * increment);
    const auto g = static_cast<float> (std::clamp ((0.45 - delta2) / 0.05, 0.0, 1.0));

    const auto main = static_cast<float> (bandLimitedSaw (wrapPhase (phase) / kTwoPi, delta)) + 0.055f * sawPartials (phase, delta);
    const auto octave = g <= 0.0f ? 0.0f
                                  : static_cast<float> (bandLimitedSaw (wrapPhase (secondaryPhase) / kTwoPi, delta2))
                                        + 0.04f * sawPartials (secondaryPhase, delta2);
    const auto k = character * g;
    return (main + k * octave) / std::sqrt (1.0f + k + k * k);
}

// Ratio of OSC 1's secondary phase to its main phase for a waveform (0: no secondary phase).
inline double secondaryPhaseRatio (int waveform, double dualRatio) noexcept
{
    if (waveform == waveformOctaveSaw)
        return 2.0;
    if (waveform == waveformDualSaw)
        return dualRatio;
    return 0.0;
}

// Secondary phase step of a sounding DualSaw or OctaveSaw.
inline double advanceSecondaryPhase (double secondaryPhase, double increment, double ratio) noexcept
{
    return wrapPhase (secondaryPhase + ratio * increment);
}

// Secondary phase step of a silent DualSaw or OctaveSaw (single corrections, skipped at no motion).
inline double advanceSilentSecondaryPhase (double secondaryPhase, double increment, double ratio) noexcept
{
    const auto step = increment * ratio;
    return step != 0.0 ? wrapPhaseOnce (secondaryPhase + step) : secondaryPhase;
}

//==============================================================================
// Wavetable waveform

// OSC 1: the four basic shapes morphed by position.
inline float osc1WavetableSample (double phase, double increment, float position) noexcept
{
    return readWavetableBank (getWavetableBank(), false, phase, increment, position);
}

// OSC 2: the five vowels, pulled toward fixed-frequency formants by the formant-lock amount.
inline float osc2WavetableSample (double phase, double increment, double sampleRate, float position,
                                  float formantLock, FormantLockReadState& state) noexcept
{
    const auto frequency = std::abs (increment) * sampleRate / kTwoPi; // Hz

    if (formantLock >= 1.0f)
        return readFormantLockBank (getFormantLockBank(), phase, frequency, sampleRate, position, state);

    auto x = readWavetableBank (getWavetableBank(), true, phase, increment, position);
    if (formantLock > 0.0f)
        x += formantLock * (readFormantLockBank (getFormantLockBank(), phase, frequency, sampleRate, position, state) - x);
    return x;
}

//==============================================================================
// Sub oscillator

inline double subOscillatorIncrement (double osc1Increment, int subOctave) noexcept
{
    return osc1Increment * (subOctave < -1 ? 0.25 : 0.5);
}

// Two-point polyBLEP; u and delta in cycles.
inline double subPolyBlep (double u, double delta) noexcept
{
    if (u < delta)
    {
        const auto x = u / delta;
        return 2.0 * x - x * x - 1.0;
    }
    if (u > 1.0 - delta)
    {
        const auto x = (u - 1.0) / delta;
        return x * x + 2.0 * x + 1.0;
    }
    return 0.0;
}

inline float subOscillatorSample (double subPhase, double subIncrement, bool square) noexcept
{
    if (! square)
        return plainSineSample (subPhase);

    const auto t = subPhase / kTwoPi;
    const auto delta = std::clamp (cyclesPerSample (subIncrement), 1.0e-9, 0.5);
    const auto e = (t < 0.5 ? 1.0 : -1.0) + subPolyBlep (t, delta);
    const auto f = subPolyBlep (t < 0.5 ? t + 0.5 : t - 0.5, delta);
    return static_cast<float> (e - f) * 0.58f;
}

// One sub sample at half (or a quarter of) OSC 1's current increment; advances subPhase.
inline float renderSubOscillator (double& subPhase, double osc1Increment, int subOctave, bool square) noexcept
{
    const auto increment = subOscillatorIncrement (osc1Increment, subOctave);
    const auto y = subOscillatorSample (subPhase, increment, square);
    subPhase = wrapPhaseOnce (subPhase + increment);
    return y;
}

// Keeps a silent sub in time.
inline void advanceSubOscillator (double& subPhase, double osc1Increment, int subOctave) noexcept
{
    subPhase = wrapPhaseOnce (subPhase + subOscillatorIncrement (osc1Increment, subOctave));
}

} // namespace kavro
