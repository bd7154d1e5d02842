#include "voice/VoiceFilters.h"

#include <algorithm>
#include <cmath>

using namespace kavro;

namespace
{
constexpr int kCoefficientRefreshInterval = 3; // countdown restart: a refresh every fourth sample
constexpr float kPowerEpsilonOctaves = 1.0e-7f;
constexpr float kOvershootDepth = 0.75f;       // octaves at the envelope peak with sustain 0
constexpr float kEnvelopeDepthOctaves = 4.0f;
constexpr float kAccentCutoffDepth = 0.75f;
} // namespace

//==============================================================================
float BasicSynthVoice::modulatedCutoff (float filterEnvelopeValue, float cutoffHz, float envelopeAmount,
                                        float accent) noexcept
{
    float c = clampToRange (cutoffHz * analogValues.cutoffScale, filter::kMinCutoffHz, filter::kMaxCutoffHz)
            * keyTrackFactor;

    const float sensitivity = filterVelocitySmoothed.getCurrent();
    const float amount = clampToRange (envelopeAmount * velocityGain (sensitivity, velocity), -1.0f, 1.0f);

    const float e = clampToRange (filterEnvelopeValue, 0.0f, 1.0f);
    const float s = clampToRange (filterEnvelope.sustainLevel + filterEnvelope.sustainShiftSmoothed, 0.0f, 1.0f);

    // The filter opens past its sustain point during attack and decay, as a
    // capacitor-coupled envelope would.
    float overshoot = 0.0f;
    const bool rising = filterEnvelope.stage == EnvelopeStage::Attack || filterEnvelope.stage == EnvelopeStage::Decay;
    if (e > s && rising && s < 1.0f)
    {
        const float q = (e - s) / (1.0f - s);
        overshoot = kOvershootDepth * (q * q);
    }

    const float m = (kEnvelopeDepthOctaves * e + overshoot) * amount;
    if (std::abs (m) > kPowerEpsilonOctaves)
    {
        c *= cutoffPowerCache (m);
    }

    c = clampToRange (c, filter::kMinCutoffHz, filter::kMaxCutoffHz);

    if (accent > 0.0f)
        c = std::min (c * (1.0f + kAccentCutoffDepth * accent), filter::kMaxCutoffHz);

    return c;
}

void BasicSynthVoice::updateFilterCoefficients (float filterEnvelopeValue, bool force, bool rampsIdle, float cutoffHz,
                                                float resonanceValue, float envelopeAmount, float accent) noexcept
{
    if (! rampsIdle)
    {
        cutoffHz = cutoffSmoothed.nextValue();
        resonanceValue = resonanceSmoothed.nextValue();
        envelopeAmount = filterEnvAmountSmoothed.nextValue();
    }
    filterVelocitySmoothed.nextValue();

    if (! force && coefficientCountdown > 0)
    {
        --coefficientCountdown;
        return;
    }
    coefficientCountdown = kCoefficientRefreshInterval;

    // The limit below 20 kHz matters only under 40.8 kHz, where 20 kHz would
    // reach half the sample rate and the state-variable stages would blow up.
    const float c = std::min (modulatedCutoff (filterEnvelopeValue, cutoffHz, envelopeAmount, accent),
                              coefficientCutoffLimitHz (sampleRate));
    const auto& shape = analogValues.shape;
    const float r = coefficientResonance (resonanceValue, shape[shapeG3]);

    auto& lastCutoff = coefficientCache[0];
    auto& lastLadderResonance = coefficientCache[1];
    auto& lastLadderDrive = coefficientCache[2];
    auto& lastStageResonance = coefficientCache[3];

    switch (filterModel)
    {
        case FilterModel::Ladder24:
        case FilterModel::Ladder12:
        {
            if (force || c != lastCutoff)
            {
                ladder.setCutoffFrequencyHz (c);
                lastCutoff = c;
            }

            if (force || changedBeyond (resonanceValue, lastLadderResonance, filter::kParameterTolerance))
            {
                ladder.setResonance (ladderResonanceSent (r, filterModel));
                lastLadderResonance = resonanceValue;
            }

            const float d = ladderDriveSent (driveGainSmoothed.getCurrent(), filterModel, shape[shapeG4]);
            if (force || changedBeyond (d, lastLadderDrive, filter::kParameterTolerance))
            {
                ladder.setDrive (d);
                lastLadderDrive = d;
            }
            break;
        }

        case FilterModel::State12:
        case FilterModel::Ota24:
        default: // a model outside the four renders the State 12 stage
        {
            const bool resonanceChanged = force || resonanceValue != lastStageResonance;
            if (! (resonanceChanged || c != lastCutoff))
                break;

            svfStageA.setCutoff (c);
            if (filterModel == FilterModel::Ota24)
            {
                svfStageB.setCutoff (c);
                if (resonanceChanged)
                {
                    const auto q = ota24Qs (r);
                    svfStageA.setQ (q.first);
                    svfStageB.setQ (q.second);
                }
            }
            else if (resonanceChanged)
            {
                svfStageA.setQ (state12Q (r));
            }

            lastCutoff = c;
            lastStageResonance = resonanceValue;
            break;
        }
    }
}

float BasicSynthVoice::resonanceCompensationGain (float filterDrive, float resonanceValue) noexcept
{
    auto& memo = ladderCompensationCache;
    if (! (memo.valid && memo.driveKey == filterDrive && memo.resonanceKey == resonanceValue))
        memo = { ladderCompensationGain (filterDrive, resonanceValue), filterDrive, resonanceValue, true };
    return memo.value;
}

FilterBlockValues BasicSynthVoice::beginFilterBlock() noexcept
{
    return beginFilterBlock (filterModel);
}

FilterBlockValues BasicSynthVoice::beginFilterBlock (FilterModel model) noexcept
{
    // A model outside the four (only a test can write one) runs the State 12
    // stage at its low-pass output, with State 12's constants.
    const bool known = isLadderModel (model) || model == FilterModel::Ota24 || model == FilterModel::State12;
    if (! known)
        model = FilterModel::State12;

    FilterBlockValues block;
    block.cutoffFade = topEndCutoffFade (cutoff);
    block.svfResponse = known && model == FilterModel::State12 ? svfResponse : 0;

    // While drive and resonance hold still, everything around the filter
    // model is one value for the whole call, and the ladder's compensation is
    // kept in the memo across calls; while either ramps it is computed per
    // sample and the memo is left alone.
    if (driveAmountSmoothed.isSmoothing() || resonanceSmoothed.isSmoothing())
        return block;

    const auto& shape = analogValues.shape;
    const float d = filterDriveFrom (driveAmountSmoothed.getTarget(), shape[shapeG4]);
    const float resonanceValue = resonanceSmoothed.getTarget();
    const float r = filterResonanceFrom (resonanceValue, shape[shapeG3]);

    if (isLadderModel (model))
    {
        block.compensationFixed = true;
        block.compensation = d != 0.0f ? resonanceCompensationGain (d, r) : 1.0f;
    }

    block.stageFixed = true;
    block.gains = filterStageGains (model, block.svfResponse, d, r, resonanceValue, block.cutoffFade,
                                    block.compensation);
    block.clip = driveClipFor (model, d, shape[shapeO2]);
    return block;
}
