#pragma once

// The five-stage envelope of a voice (Idle, Attack, Decay, Sustain, Release)
// with its two curve sets, "Classic" and "Analog", and time modulation.
//
// The per-sample step and every curve formula live here as inline functions,
// so that every render routine steps an envelope with the very same code.
// Audio thread only; nothing allocates.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kavro
{
enum class EnvelopeStage : std::int32_t
{
    Idle = 0,
    Attack = 1,
    Decay = 2,
    Sustain = 3,
    Release = 4
};

// The envelope's share of the modulation matrix.
struct EnvelopeShape
{
    float attackShift = 0.0f;  // octaves of time
    float decayShift = 0.0f;   // octaves of time
    float sustainShift = 0.0f; // added to the sustain level
    float releaseShift = 0.0f; // octaves of time
};

inline bool envelopeShapesEqual (const EnvelopeShape& a, const EnvelopeShape& b) noexcept
{
    // Exact comparison on purpose: NaN counts as a change.
    return a.attackShift == b.attackShift && a.decayShift == b.decayShift
        && a.sustainShift == b.sustainShift && a.releaseShift == b.releaseShift;
}

namespace envelope
{
constexpr double kMaxAttackDecaySeconds = 8.0;
constexpr double kMaxReleaseSeconds = 12.0;
constexpr double kMinModulatedSeconds = 0.001;
constexpr double kMaxShiftOctaves = 6.0;
constexpr double kSustainShiftTimeConstantSeconds = 0.004;
constexpr float kSilentLevel = 1.0e-6f;
constexpr float kCurveThreshold = 1.0e-5f;
constexpr double kMaxSegmentSamples = 1.0e9;

// Position advance per sample for a stage whose time is shifted by
// shiftOctaves; the modulated time is held within [1 ms, cap].
inline double stageRate (float timeSeconds, float shiftOctaves, double capSeconds) noexcept
{
    if (std::isnan (shiftOctaves))
        return 1.0; // an undefined shift leaves the stage unmodulated

    const double e = std::clamp ((double) shiftOctaves, -kMaxShiftOctaves, kMaxShiftOctaves);
    if (e == 0.0)
        return 1.0;

    const double t = (double) timeSeconds;
    const double shifted = std::clamp (t * std::exp2 (e), kMinModulatedSeconds, capSeconds);
    return t / shifted;
}

// One-pole coefficient of the sustain-offset smoothing (4 ms time constant).
inline float sustainShiftCoefficientFor (double sampleRate) noexcept
{
    return (float) (1.0 - std::exp (-1.0 / (kSustainShiftTimeConstantSeconds * sampleRate)));
}

// One step of the sustain-offset smoothing. In single precision the step
// stops moving the value a few millionths short of the target (the product
// rounds away), so a step that changes nothing also lands on the target;
// otherwise the offset would never settle.
inline float smoothSustainShift (float smoothed, float target, float coefficient) noexcept
{
    const float next = smoothed + (target - smoothed) * coefficient;
    if (next == smoothed || std::abs (target - next) < 1.0e-7f)
        return target;
    return next;
}

inline float analogAttackShape (float t) noexcept
{
    const float y = t * (3.5148246f + t * (-5.751194f + t * (4.612302f - 1.3759325f * t)));
    return std::clamp (y, 0.0f, 1.0f);
}

// Analog decay and release: 1 - (1 - t)^5.
inline float analogFallShape (float t) noexcept
{
    const float u = 1.0f - t;
    const float u2 = u * u;
    return std::clamp (1.0f - u2 * u2 * u, 0.0f, 1.0f);
}

inline float classicEasedReleaseShape (float t) noexcept
{
    const float u = 1.0f - t;
    return 1.0f - 0.5f * u * u * (2.0f - t);
}

inline float easedDecayShape (float t, bool analog) noexcept
{
    return analog ? t * (0.62f * t + 0.38f) : t * (0.72f * t + 0.28f);
}

// Bends y toward y^3 (positive curve) or 1 - (1 - y)^3 (negative curve).
inline float applyCurveBend (float y, float curve) noexcept
{
    if (! (std::abs (curve) > kCurveThreshold))
        return y;

    float c;
    if (curve > 0.0f)
    {
        c = y * y * y;
    }
    else
    {
        const float u = 1.0f - y;
        c = 1.0f - u * u * u;
    }

    return y + std::abs (curve) * (c - y);
}

// Shape of the running segment at normalised time t in 0..1.
inline float segmentShape (EnvelopeStage stage, float t, bool analog, bool releaseEase, bool decayEase,
                           float curve) noexcept
{
    float y;
    if (analog)
        y = stage == EnvelopeStage::Attack ? analogAttackShape (t) : analogFallShape (t);
    else
        y = (stage == EnvelopeStage::Release && releaseEase) ? classicEasedReleaseShape (t) : t;

    if (stage == EnvelopeStage::Decay && decayEase)
        y = easedDecayShape (t, analog);

    return applyCurveBend (y, curve);
}
} // namespace envelope

struct VoiceEnvelope
{
    explicit VoiceEnvelope (bool easedRelease = false, bool easedDecay = false) noexcept
        : releaseEase (easedRelease), decayEase (easedDecay)
    {
    }

    EnvelopeShape shape;
    double attackRate = 1.0;
    double decayRate = 1.0;
    double releaseRate = 1.0;
    float sustainShiftTarget = 0.0f;
    float sustainShiftSmoothed = 0.0f;
    float sustainShiftCoefficient = envelope::sustainShiftCoefficientFor (44100.0);
    double position = 0.0;
    bool usesPosition = false;
    double sampleRate = 44100.0;
    float attackTime = 0.1f;  // s
    float decayTime = 0.1f;   // s
    float sustainLevel = 1.0f;
    float releaseTime = 0.1f; // s
    EnvelopeStage stage = EnvelopeStage::Idle;
    float level = 0.0f;
    float curve = 0.0f;
    int analogMode = 0;
    bool releaseEase = false; // fixed for the envelope's life
    bool decayEase = false;   // fixed for the envelope's life
    bool linearAttackAllowed = true;
    float segmentStart = 0.0f;
    float segmentEnd = 0.0f;
    int counter = 0;
    int segmentSamples = 0;
    double segmentLength = 1.0;
    double inverseLength = 1.0;

    // Called at preparation; rates below 1 Hz are taken as 1.
    void setSampleRate (double newSampleRate) noexcept
    {
        sampleRate = std::max (newSampleRate, 1.0);
        sustainShiftCoefficient = envelope::sustainShiftCoefficientFor (sampleRate);
    }

    void setTimes (float attack, float decay, float sustain, float release) noexcept
    {
        attackTime = std::max (attack, 0.0f);
        decayTime = std::max (decay, 0.0f);
        sustainLevel = std::clamp (sustain, 0.0f, 1.0f);
        releaseTime = std::max (release, 0.0f);
        updateRates();
    }

    void setShape (const EnvelopeShape& newShape) noexcept
    {
        if (envelopeShapesEqual (newShape, shape))
            return;

        shape = newShape;
        // An undefined offset counts as none rather than silencing the note.
        sustainShiftTarget = std::isnan (shape.sustainShift) ? 0.0f : std::clamp (shape.sustainShift, -1.0f, 1.0f);
        updateRates();
    }

    // Effective sustain level including the smoothed offset.
    float sustainTarget() const noexcept
    {
        return std::clamp (sustainLevel + sustainShiftSmoothed, 0.0f, 1.0f);
    }

    double rateOf (EnvelopeStage s) const noexcept
    {
        switch (s)
        {
            case EnvelopeStage::Attack: return attackRate;
            case EnvelopeStage::Decay: return decayRate;
            case EnvelopeStage::Release: return releaseRate;
            case EnvelopeStage::Idle:
            case EnvelopeStage::Sustain: break;
        }
        return 1.0;
    }

    void resetToIdle() noexcept
    {
        stage = EnvelopeStage::Idle;
        level = 0.0f;
        position = 0.0;
        usesPosition = false;
        segmentStart = segmentEnd = 0.0f;
        counter = 0;
        segmentSamples = 0;
        inverseLength = 1.0;
    }

    // Starts from the current level.
    void trigger() noexcept
    {
        sustainShiftSmoothed = sustainShiftTarget;

        if (attackTime > 0.0f)
        {
            level = std::clamp (level, 0.0f, 1.0f);
            startSegment (EnvelopeStage::Attack, level, 1.0f, attackTime);
        }
        else if (decayTime > 0.0f)
        {
            level = 1.0f;
            startSegment (EnvelopeStage::Decay, 1.0f, std::max (sustainTarget(), 0.0f), decayTime);
        }
        else
        {
            enterSustainOrIdle();
        }
    }

    // keepDecayToSilence lets an attack or decay that falls to a zero sustain
    // run on by itself instead of switching to the release.
    void release (bool keepDecayToSilence) noexcept
    {
        if (stage == EnvelopeStage::Idle || stage == EnvelopeStage::Release)
            return;

        if ((stage == EnvelopeStage::Attack || stage == EnvelopeStage::Decay) && sustainTarget() <= 1.0e-5f)
        {
            if (keepDecayToSilence)
                return;

            if (releaseTime > 0.0f)
            {
                const double taken = usesPosition ? position : (double) counter;
                double remaining = std::ceil (std::max (segmentLength - taken, 0.0) / rateOf (stage));
                if (stage == EnvelopeStage::Attack && decayTime > 0.0f)
                    remaining += std::ceil ((double) decayTime * sampleRate / decayRate);

                if (std::ceil ((double) releaseTime * sampleRate / releaseRate) >= remaining)
                    return;
            }
        }

        if (level <= envelope::kSilentLevel || releaseTime <= 0.0f)
        {
            resetToIdle();
            return;
        }

        level = std::min (level, 1.0f);
        startSegment (EnvelopeStage::Release, level, 0.0f, releaseTime);
    }

    void advanceStage() noexcept
    {
        switch (stage)
        {
            case EnvelopeStage::Attack:
                if (decayTime > 0.0f)
                {
                    level = 1.0f;
                    startSegment (EnvelopeStage::Decay, 1.0f, std::max (sustainTarget(), 0.0f), decayTime);
                }
                else
                {
                    enterSustainOrIdle();
                }
                break;

            case EnvelopeStage::Decay:
                enterSustainOrIdle();
                break;

            case EnvelopeStage::Release:
                resetToIdle();
                break;

            case EnvelopeStage::Idle:
            case EnvelopeStage::Sustain:
                break;
        }
    }

    // The per-sample step; returns the output in 0..1.
    float nextLevel() noexcept
    {
        if (sustainShiftSmoothed != sustainShiftTarget)
            sustainShiftSmoothed = envelope::smoothSustainShift (sustainShiftSmoothed, sustainShiftTarget,
                                                                 sustainShiftCoefficient);

        switch (stage)
        {
            case EnvelopeStage::Idle:
                return 0.0f;

            case EnvelopeStage::Sustain:
                level = sustainTarget();
                if (sustainLevel <= envelope::kSilentLevel && level <= envelope::kSilentLevel)
                    resetToIdle();
                break;

            case EnvelopeStage::Attack:
            case EnvelopeStage::Decay:
            case EnvelopeStage::Release:
                stepSegment();
                break;
        }

        return stage == EnvelopeStage::Idle ? 0.0f : std::clamp (level, 0.0f, 1.0f);
    }

    // Output as the voice reports it, without stepping.
    float output() const noexcept
    {
        return stage == EnvelopeStage::Idle ? 0.0f : std::clamp (level, 0.0f, 1.0f);
    }

private:
    void updateRates() noexcept
    {
        attackRate = envelope::stageRate (attackTime, shape.attackShift, envelope::kMaxAttackDecaySeconds);
        decayRate = envelope::stageRate (decayTime, shape.decayShift, envelope::kMaxAttackDecaySeconds);
        releaseRate = envelope::stageRate (releaseTime, shape.releaseShift, envelope::kMaxReleaseSeconds);
    }

    void startSegment (EnvelopeStage newStage, float from, float to, float timeSeconds) noexcept
    {
        stage = newStage;
        segmentStart = from;
        segmentEnd = to;
        counter = 0;
        position = 0.0;
        usesPosition = false;
        // A NaN or an infinite time from a host's automation must not become the
        // segment's sample count; longer than any stage, shorter than int's range.
        const double length = (double) timeSeconds * sampleRate;
        segmentLength = length >= 1.0 ? std::min (length, envelope::kMaxSegmentSamples) : 1.0;
        inverseLength = 1.0 / segmentLength;
        segmentSamples = (int) std::ceil (segmentLength);
    }

    void enterSustainOrIdle() noexcept
    {
        level = sustainTarget();
        if (sustainLevel <= envelope::kSilentLevel && level <= envelope::kSilentLevel)
            resetToIdle();
        else
            stage = EnvelopeStage::Sustain;
    }

    void stepSegment() noexcept
    {
        if (segmentSamples < 1)
        {
            advanceStage();
            return;
        }

        const double rate = rateOf (stage);
        if (rate != 1.0 && ! usesPosition)
        {
            position = (double) counter;
            usesPosition = true;
        }

        ++counter;
        double x;
        if (usesPosition)
        {
            position += rate;
            x = position;
        }
        else
        {
            x = (double) counter;
        }

        if (stage == EnvelopeStage::Decay)
            segmentEnd = sustainTarget(); // the decay follows sustain and offset changes

        const float t = std::clamp ((float) (x * inverseLength), 0.0f, 1.0f);
        const float y = envelope::segmentShape (stage, t, analogMode == 1, releaseEase, decayEase, curve);
        level = segmentStart + (segmentEnd - segmentStart) * y;

        const bool ended = usesPosition ? position >= segmentLength : counter >= segmentSamples;
        if (ended)
        {
            level = segmentEnd;
            advanceStage();
        }
    }
};
} // namespace kavro
