#pragma once

// Mixer saturation, drive and the four filter models of a voice, as small
// inline functions that every render routine calls, so that the generic render
// and the specialised renders compute each sample with the very same
// arithmetic. Audio thread only; nothing here allocates.
//
// Per render call, after the activity check and before the sample loop
// (also for a call of 0 samples; it may refresh the drive-compensation memo):
//     const auto filterBlock = beginFilterBlock();
//
// Per sample, in this order:
//  1. mixer ramps stepped by the render; the filter drive it hands on is
//        d = filterDriveFrom (driveAmountSmoothed value, G4)
//  2. filter refresh (not for GroupMember voices):
//        stepFilterCoefficients (F, filterRampsIdleAtBlockStart, accent)
//     (steps the cutoff, resonance, envelope-amount and filter-velocity ramps
//     and, every fourth call, runs updateFilterCoefficients)
//  3. after the source sum: mix = mixSaturate (mix, rho, mixSaturationShape (rho, G1, O1, G2))
//  4. filter section (not for GroupMember voices), after the ladder input
//     scale ramp has stepped:
//        f = filterSectionSample (mix, d, sigma, filterBlock)
//     then the render's bypass blend, amplifier and accent
//  5. out = outputSaturate (out, b, outputSaturationShape (b, G5, O3, G6))
//
// While the drive and resonance ramps are idle, beginFilterBlock already fixes
// the stage gains and the drive clip for the call. The pieces of step 4 (stage
// gains, drive clip, the three stage kernels) are public too, so a render fixed
// to one model can call its kernel directly: computed by the same functions
// from the same values, the results are equal bit for bit.

#include "voice/BasicSynthVoice.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kavro
{
//==============================================================================
// Per-model constants.

struct FilterModelConstants
{
    float driveMakeup;             // make-up under drive: 1 + this × (0.55 d² + 0.45 d)
    float dryLeak;                 // share of unfiltered input near the top of the cutoff range
    float clipGainPerDrive;        // pre-filter clip gain k1 = 1 + this × d (OTA 24, State 12)
    float clipKneePerDrive;        // pre-filter clip knee k2 = this × d + clipKneeBase
    float clipKneeBase;
    float ladderResonanceMakeup;   // ladder output × (1 + r² × this)
    float ladderResonanceExponent; // ladder resonance sent: (1 − (1 − r)^exponent) × scale
    float ladderResonanceScale;
    float ladderDriveScale;        // ladder drive sent: 1 + (drive gain − 1) × this
};

inline constexpr std::array<FilterModelConstants, 4> kFilterModelConstants { {
    { 0.24f, 0.14f, 0.0f, 0.0f, 0.0f, 0.20f, 1.75f, 0.995f, 1.0f },  // Ladder24
    { 0.18f, 0.09f, 0.0f, 0.0f, 0.0f, 0.12f, 1.45f, 0.92f, 0.78f },  // Ladder12
    { 0.72f, 0.12f, 3.2f, 0.55f, 0.18f, 0.0f, 0.0f, 0.0f, 0.0f },    // Ota24
    { 0.46f, 0.07f, 2.0f, 0.38f, 0.12f, 0.0f, 0.0f, 0.0f, 0.0f },    // State12
} };

inline const FilterModelConstants& constantsOf (FilterModel model) noexcept
{
    return kFilterModelConstants[(size_t) model];
}

inline constexpr bool isLadderModel (FilterModel model) noexcept
{
    return model == FilterModel::Ladder24 || model == FilterModel::Ladder12;
}

namespace filter
{
constexpr float kMinCutoffHz = 40.0f;
constexpr float kMaxCutoffHz = 20000.0f;
constexpr double kMaxCutoffPerSampleRate = 0.49; // keeps tan(π f / rate) finite and positive
constexpr float kTopEndStartHz = 18000.0f;       // the dry leak fades in from here ...
constexpr float kTopEndWidthHz = 2000.0f;        // ... to 20 kHz
constexpr float kMinResonance = 0.05f;
constexpr float kMaxLadderResonance = 0.999f;
constexpr float kParameterTolerance = 1.0e-7f;   // below this a resonance or drive change is not sent
constexpr float kFullLadderInputScale = 0.999999f;
constexpr float kMinLadderInputScale = 1.0e-4f;
constexpr float kClipDriveThreshold = 1.0e-5f;
} // namespace filter

//==============================================================================
// Small formulas, each written once.

// Clamp that maps NaN to the lower bound.
inline float clampToRange (float v, float lo, float hi) noexcept
{
    if (! (v >= lo))
        return lo;
    return v > hi ? hi : v;
}

// Whether two settings differ by more than a tolerance.
inline bool changedBeyond (float a, float b, float threshold) noexcept
{
    return std::abs (a - b) > threshold;
}

// Velocity response: 1 at full velocity, the velocity itself at full
// sensitivity. Scales the amplifier and the filter envelope amount.
inline float velocityGain (float sensitivity, float velocity) noexcept
{
    return 1.0f + sensitivity * (velocity - 1.0f);
}

// Smoothstep on 0..1, grouped t² × (3 − 2t).
inline float smoothstep01 (float t) noexcept
{
    return (t * t) * (3.0f - 2.0f * t);
}

// Highest cutoff the coefficients may take at a sample rate, Hz: 20 kHz, or
// less where 20 kHz would reach half the sample rate.
inline float coefficientCutoffLimitHz (double sampleRate) noexcept
{
    return (float) std::min ((double) filter::kMaxCutoffHz, filter::kMaxCutoffPerSampleRate * sampleRate);
}

// The filter drive the filter stages use: the ramped drive amount scaled by
// the voice's analog drive factor G4.
inline float filterDriveFrom (float driveAmount, float driveScale) noexcept
{
    return clampToRange (driveScale * driveAmount, 0.0f, 1.0f);
}

// The resonance the filter stages use: the ramped resonance (0.05..1) scaled
// by the voice's analog resonance factor G3.
inline float filterResonanceFrom (float resonance, float resonanceScale) noexcept
{
    return clampToRange (resonanceScale * resonance, 0.0f, 1.0f);
}

// Resonance 0.05..1 mapped to 0..1.
inline float normalisedResonance (float resonance) noexcept
{
    return clampToRange ((resonance - filter::kMinResonance) / 0.95f, 0.0f, 1.0f);
}

// normalisedResonance for the coefficient laws, with the analog factor.
inline float coefficientResonance (float resonance, float resonanceScale) noexcept
{
    float r = normalisedResonance (resonance);
    if (resonanceScale != 1.0f)
        r = clampToRange (r * resonanceScale, 0.0f, 1.0f);
    return r;
}

// What the ladder's resonance setter receives, below its self-oscillation edge.
inline float ladderResonanceSent (float r, FilterModel model) noexcept
{
    const auto& k = constantsOf (model);
    return clampToRange ((1.0f - std::pow (1.0f - r, k.ladderResonanceExponent)) * k.ladderResonanceScale, 0.0f,
                         filter::kMaxLadderResonance);
}

// What the ladder's drive setter receives (at least 1 for a drive gain ≥ 1).
inline float ladderDriveSent (float driveGain, FilterModel model, float driveScale) noexcept
{
    float d = (driveGain - 1.0f) * constantsOf (model).ladderDriveScale;
    if (driveScale != 1.0f)
        d *= driveScale;
    return d + 1.0f;
}

// Q of the State 12 stage.
inline float state12Q (float r) noexcept
{
    return 9.0f * std::pow (r, 1.55f) + 0.55f;
}

// Q of the two OTA 24 stages; the first carries most of the resonance.
struct OtaStageQs
{
    float first;
    float second;
};

inline OtaStageQs ota24Qs (float r) noexcept
{
    const float p = std::pow (r, 1.35f);
    return { 5.6f * p + 0.58f, 1.35f * p + 0.58f };
}

// Loudness compensation of the ladder models under drive: −5.5 dB at full
// drive and lowest resonance, 0 dB at full resonance or without drive.
inline float ladderCompensationGain (float drive, float resonance) noexcept
{
    if (drive == 0.0f)
        return 1.0f; // the formula's exact value; saves the power

    const float x = clampToRange (drive, 0.0f, 1.0f);
    const float q = normalisedResonance (resonance);
    const float db = (-5.5f * (x * x)) * (1.0f - q * q);
    return db > -100.0f ? std::pow (10.0f, db / 20.0f) : 0.0f;
}

// Output make-up under drive.
inline float driveMakeupGain (FilterModel model, float drive) noexcept
{
    return 1.0f + constantsOf (model).driveMakeup * (0.55f * (drive * drive) + 0.45f * drive);
}

// Ladder output make-up for the level lost to resonance.
inline float ladderResonanceMakeupGain (FilterModel model, float r) noexcept
{
    return 1.0f + (r * r) * constantsOf (model).ladderResonanceMakeup;
}

// Weight of the dry leak from the cutoff setting (not the modulated cutoff):
// 0 up to 18 kHz, rising smoothly to 1 at 20 kHz.
inline float topEndCutoffFade (float cutoffSettingHz) noexcept
{
    if (! (cutoffSettingHz >= filter::kMinCutoffHz))
        return 0.0f;

    const float t = clampToRange ((std::min (cutoffSettingHz, filter::kMaxCutoffHz) - filter::kTopEndStartHz)
                                      / filter::kTopEndWidthHz,
                                  0.0f, 1.0f);
    return smoothstep01 (t);
}

// Share of unfiltered input mixed back near the top of the range; it fades
// out between resonance 0.05 and 0.25 so a resonant peak stays clean.
inline float dryLeakAmount (FilterModel model, float cutoffFade, float resonanceValue) noexcept
{
    float w = 1.0f;
    if (! (resonanceValue < filter::kMinResonance))
        w = 1.0f - std::min (1.0f, (std::min (resonanceValue, 1.0f) - filter::kMinResonance) / 0.2f);
    return (constantsOf (model).dryLeak * cutoffFade) * (w * w);
}

// Soft knee: magnitudes above the threshold become threshold + e / √(1 + k e²).
inline float softKneeSaturate (float x, float threshold, float knee) noexcept
{
    const float a = std::abs (x);
    if (! (a > threshold))
        return x;

    const float e = a - threshold;
    const float y = threshold + e / std::sqrt (1.0f + knee * (e * e));
    return x >= 0.0f ? y : -y;
}

// Soft limiter after the ladder: a knee at 0.95, approaching 1 (tilted by the
// asymmetry).
inline float ladderLimiter (float f, float asymmetry) noexcept
{
    const bool positive = f >= 0.0f;
    const float s = positive ? 1.0f + asymmetry : 1.0f - asymmetry;
    const float knee = 0.95f * s;
    const float a = std::abs (f);
    if (! (a > knee))
        return f;

    const float y = knee + (0.05f * s) * std::tanh (4.0f * (a - knee));
    return positive ? y : -y;
}

//==============================================================================
// Saturation shapes of the mixer and the output, formed once per block where
// their ramps are idle.

struct SaturationShape
{
    float thresholdPositive;
    float thresholdNegative;
    float knee;
};

// Mixer density saturation (ρ = mix density; G1, O1, G2 analog shape values).
inline SaturationShape mixSaturationShape (float density, float thresholdScale, float asymmetry,
                                           float kneeScale) noexcept
{
    const float base = 0.62f * thresholdScale;
    return { base * (1.0f + asymmetry), base * (1.0f - asymmetry), (0.3f * density) * kneeScale };
}

inline float mixSaturate (float mix, float density, const SaturationShape& shape) noexcept
{
    if (density > 1.0e-4f)
        mix = softKneeSaturate (mix, mix >= 0.0f ? shape.thresholdPositive : shape.thresholdNegative, shape.knee);
    if (density != 0.0f)
        mix = mix * (1.0f + 0.035f * density);
    return mix;
}

// Output saturation after the amplifier (b = saturation mix; G5, O3, G6).
inline SaturationShape outputSaturationShape (float amount, float thresholdScale, float asymmetry,
                                              float kneeScale) noexcept
{
    const float base = 0.86f * thresholdScale;
    return { base * (1.0f + asymmetry), base * (1.0f - asymmetry), (0.55f * amount) * kneeScale };
}

inline float outputSaturate (float out, float amount, const SaturationShape& shape) noexcept
{
    if (! (amount > 1.0e-5f))
        return out;
    return softKneeSaturate (out, out >= 0.0f ? shape.thresholdPositive : shape.thresholdNegative, shape.knee);
}

//==============================================================================
// Filter stages of one sample.

// The gains around a filter model for one sample; all are exact 1 (or a leak
// of 0) where the model or the drive leaves them out.
struct FilterStageGains
{
    float resonanceMakeup = 1.0f; // ladder models
    float compensation = 1.0f;    // ladder models, under drive
    float driveMakeup = 1.0f;     // under drive
    float dryLeak = 0.0f;
    bool dryLeakApplies = true;   // false for the band-pass and high-pass State 12 responses
};

// d: filter drive; r: filter resonance (filterResonanceFrom); resonanceValue:
// the ramped resonance; compensation: ladderCompensationGain (d, r) or the
// block's memo of it.
inline FilterStageGains filterStageGains (FilterModel model, int svfResponse, float d, float r, float resonanceValue,
                                          float cutoffFade, float compensation) noexcept
{
    FilterStageGains g;
    if (isLadderModel (model))
    {
        g.resonanceMakeup = ladderResonanceMakeupGain (model, r);
        if (d != 0.0f)
            g.compensation = compensation;
    }
    if (d != 0.0f)
        g.driveMakeup = driveMakeupGain (model, d);
    g.dryLeakApplies = ! (model == FilterModel::State12 && svfResponse != 0);
    if (g.dryLeakApplies)
        g.dryLeak = dryLeakAmount (model, cutoffFade, resonanceValue);
    return g;
}

inline float applyDryLeak (float filtered, float input, const FilterStageGains& g) noexcept
{
    return g.dryLeakApplies ? filtered + g.dryLeak * (input - filtered) : filtered;
}

// Soft clip before the state-variable models: small signals pass at unit gain.
struct DriveClip
{
    bool active = false;
    float gain = 1.0f;
    float kneePositive = 0.0f;
    float kneeNegative = 0.0f;
};

inline DriveClip driveClipFor (FilterModel model, float d, float asymmetry) noexcept
{
    DriveClip clip;
    if (! (d > filter::kClipDriveThreshold))
        return clip;

    const auto& k = constantsOf (model);
    clip.active = true;
    clip.gain = 1.0f + k.clipGainPerDrive * d;
    const float knee = k.clipKneePerDrive * d + k.clipKneeBase;
    clip.kneePositive = knee;
    clip.kneeNegative = knee;
    if (asymmetry != 0.0f)
    {
        clip.kneePositive = knee * (1.0f + asymmetry);
        clip.kneeNegative = knee * (1.0f - asymmetry);
    }
    return clip;
}

inline float applyDriveClip (const DriveClip& clip, float x) noexcept
{
    if (! clip.active)
        return x;

    const float knee = x >= 0.0f ? clip.kneePositive : clip.kneeNegative;
    const float u = clip.gain * x;
    return u / (1.0f + knee * std::abs (u)) / clip.gain;
}

// One ladder sample on channel 0. A clean sine runs the ladder at a reduced
// input scale, where its built-in saturation stays linear, and is scaled back.
inline float ladderFilterSample (VoiceLadderFilter& ladder, float x, float inputScale) noexcept
{
    ladder.updateSmoothers();
    if (inputScale < filter::kFullLadderInputScale)
        return ladder.processSample (x * inputScale, 0) / std::max (inputScale, filter::kMinLadderInputScale);
    return ladder.processSample (x, 0);
}

// Ladder 24 and Ladder 12 (the ladder's mode holds the difference).
inline float ladderStageSample (VoiceLadderFilter& ladder, float x, float inputScale, float asymmetry,
                                const FilterStageGains& g) noexcept
{
    float f = ladderFilterSample (ladder, x, inputScale);
    f = f * g.resonanceMakeup;
    f = f * g.compensation;
    f = ladderLimiter (f, asymmetry);
    f = f * g.driveMakeup;
    return applyDryLeak (f, x, g);
}

// OTA 24: two low-pass state-variable stages in cascade.
inline float ota24StageSample (StateVariableStage& first, StateVariableStage& second, float x, const DriveClip& clip,
                               const FilterStageGains& g) noexcept
{
    const float clipped = applyDriveClip (clip, x);
    float f = second.processSample (first.processSample (clipped));
    f = f * g.driveMakeup;
    return applyDryLeak (f, x, g);
}

// State 12: one state-variable stage with its low-pass, band-pass or high-pass output.
inline float state12StageSample (StateVariableStage& stage, float x, const DriveClip& clip,
                                 const FilterStageGains& g) noexcept
{
    const float clipped = applyDriveClip (clip, x);
    float f = stage.processSample (clipped);
    f = f * g.driveMakeup;
    return applyDryLeak (f, x, g);
}

//==============================================================================
// Values fixed for one render call.

struct FilterBlockValues
{
    float cutoffFade = 0.0f;        // topEndCutoffFade of the cutoff setting
    bool compensationFixed = false; // drive and resonance ramps idle, ladder model
    float compensation = 1.0f;      // the gain for the whole call when fixed
    bool stageFixed = false;        // drive and resonance ramps idle: gains and clip below hold
    FilterStageGains gains;
    DriveClip clip;
    int svfResponse = 0;            // State 12's response, read once per call
};
} // namespace kavro

//==============================================================================
// Per-sample members of the voice (declared in BasicSynthVoice.h).

inline void BasicSynthVoice::stepFilterCoefficients (float filterEnvelopeValue, bool rampsIdle, float accent) noexcept
{
    if (coefficientCountdown >= 1)
    {
        if (! rampsIdle)
        {
            cutoffSmoothed.nextValue();
            resonanceSmoothed.nextValue();
            filterEnvAmountSmoothed.nextValue();
        }
        filterVelocitySmoothed.nextValue();
        --coefficientCountdown;
        return;
    }

    updateFilterCoefficients (filterEnvelopeValue, false, rampsIdle, cutoffSmoothed.getTarget(),
                              resonanceSmoothed.getTarget(), filterEnvAmountSmoothed.getTarget(), accent);
}

inline float BasicSynthVoice::filterSectionSample (float mix, float filterDrive, float ladderInputScale,
                                                   const kavro::FilterBlockValues& block) noexcept
{
    using namespace kavro;

    const auto model = filterModel;
    if (isLadderModel (model))
        return ladderSectionSample (mix, filterDrive, ladderInputScale, block, model);
    if (model == FilterModel::Ota24)
        return ota24SectionSample (mix, filterDrive, block);
    return state12SectionSample (mix, filterDrive, block);
}

[[gnu::always_inline]] inline float BasicSynthVoice::ladderSectionSample (float mix, float filterDrive, float ladderInputScale,
                                                   const kavro::FilterBlockValues& block, FilterModel model) noexcept
{
    using namespace kavro;

    const auto& shape = analogValues.shape;
    const float asymmetry = shape[shapeO2];
    if (block.stageFixed)
        return ladderStageSample (ladder, mix, ladderInputScale, asymmetry, block.gains);

    // While drive or resonance ramps, the gains follow them sample by sample.
    const float resonanceValue = resonanceSmoothed.getCurrent();
    const float r = filterResonanceFrom (resonanceValue, shape[shapeG3]);
    const float compensation = block.compensationFixed ? block.compensation : ladderCompensationGain (filterDrive, r);
    const auto gains = filterStageGains (model, 0, filterDrive, r, resonanceValue, block.cutoffFade, compensation);
    return ladderStageSample (ladder, mix, ladderInputScale, asymmetry, gains);
}

[[gnu::always_inline]] inline float BasicSynthVoice::state12SectionSample (float mix, float filterDrive,
                                                    const kavro::FilterBlockValues& block) noexcept
{
    using namespace kavro;

    if (block.stageFixed)
        return state12StageSample (svfStageA, mix, block.clip, block.gains);

    const auto& shape = analogValues.shape;
    const float resonanceValue = resonanceSmoothed.getCurrent();
    const float r = filterResonanceFrom (resonanceValue, shape[shapeG3]);
    const auto gains = filterStageGains (FilterModel::State12, block.svfResponse, filterDrive, r, resonanceValue,
                                         block.cutoffFade, 1.0f);
    const auto clip = driveClipFor (FilterModel::State12, filterDrive, shape[shapeO2]);
    return state12StageSample (svfStageA, mix, clip, gains);
}

[[gnu::always_inline]] inline float BasicSynthVoice::ota24SectionSample (float mix, float filterDrive,
                                                  const kavro::FilterBlockValues& block) noexcept
{
    using namespace kavro;

    if (block.stageFixed)
        return ota24StageSample (svfStageA, svfStageB, mix, block.clip, block.gains);

    const auto& shape = analogValues.shape;
    const float resonanceValue = resonanceSmoothed.getCurrent();
    const float r = filterResonanceFrom (resonanceValue, shape[shapeG3]);
    const auto gains = filterStageGains (FilterModel::Ota24, 0, filterDrive, r, resonanceValue, block.cutoffFade, 1.0f);
    const auto clip = driveClipFor (FilterModel::Ota24, filterDrive, shape[shapeO2]);
    return ota24StageSample (svfStageA, svfStageB, mix, clip, gains);
}
