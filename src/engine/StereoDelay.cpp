#include "engine/EffectsChain.h"

#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kMaxDelayFeedback = 0.95f;
constexpr float kFeedbackBalance = 0.35f; // "fxDelayFeedbackLR" moves each side's feedback by up to 35 %
constexpr float kTimeSpread = 0.45f;      // "fxDelayLR" moves each side's time by up to 45 %
constexpr float kMinHighCutHz = 1000.0f, kMaxHighCutHz = 20000.0f;
constexpr float kMinHighCutCoefficient = 0.001f;

enum DelayMode { stereo = 0, cross, pingPong };

} // namespace

void KavroSynthesizerAudioProcessor::processDelay (juce::AudioBuffer<float>& buffer, int start, int length) noexcept
{
    const int lineLength = delayBuffer.getNumSamples();
    if (lineLength <= 2 || buffer.getNumChannels() < 1)
        return;

    using kavro::rawValue;
    const double sr = currentSampleRate;
    const float maxDelay = (float) (lineLength - 2);

    float time = rawValue (fxDelayTimeParam);
    if (kavro::switchOn (rawValue (fxDelaySyncParam)))
        time = tempoSyncedTime (time);
    // NaN from a host's automation must not reach the read positions, nor the
    // line and the filter state, where it would stay until a reset.
    using kavro::clampOrNaNTo;
    delayTimeSmoother.setTarget (clampOrNaNTo ((float) sr * time, 1.0f, maxDelay, 1.0f));

    // A resting delay is clear: with silence in, its output would be the silence.
    const int inputChannels = std::min (buffer.getNumChannels(), 2);
    const bool inputSilent = kavro::isSilent (buffer, inputChannels, start, length);
    if (delayRest.restsThrough (inputSilent))
    {
        kavro::skipRampSamples (delayTimeSmoother, length);
        return;
    }

    const float feedback = clampOrNaNTo (rawValue (fxDelayFeedbackParam), 0.0f, kMaxDelayFeedback, 0.0f);
    const float balance = clampOrNaNTo (rawValue (fxDelayFeedbackLRParam), -1.0f, 1.0f, 0.0f);
    const float feedbackLeft = feedback * (1.0f - kFeedbackBalance * balance);
    const float feedbackRight = feedback * (1.0f + kFeedbackBalance * balance);
    const float spread = clampOrNaNTo (rawValue (fxDelayLRParam), -1.0f, 1.0f, 0.0f);
    const int mode = std::clamp (kavro::roundedSelection (rawValue (fxDelayModeParam)), 0, 2);

    // What entered the line drains within the longest read of the piece, which is
    // also the shortest window that holds every repeat.
    const float longestRead = std::max (delayTimeSmoother.getCurrent(), delayTimeSmoother.getTarget())
                              * (1.0f + kTimeSpread * std::abs (spread));
    const int longestDelay = (int) std::ceil (std::min (longestRead, maxDelay));
    const bool listening = effectMayRest[(size_t) kavro::EffectIndex::delay]
                           && delayRest.listens (inputSilent, length, longestDelay);
    double wetEnergy = 0.0;

    const float highCut = clampOrNaNTo (rawValue (fxDelayHighCutParam), kMinHighCutHz, kMaxHighCutHz, kMaxHighCutHz);
    if (fxParamCache.changed (kavro::FxSetting::delayHighCut, highCut))
        delayHighCutCoefficient = std::clamp (1.0f - std::exp (-juce::MathConstants<float>::twoPi * highCut / (float) sr),
                                              kMinHighCutCoefficient, 1.0f);
    const float c = delayHighCutCoefficient;

    const bool perSample = isPerSampleMixMode();
    const float blockMix = fxMixModulation (kavro::EffectIndex::delay);

    // A one-channel output is both inputs; a one-channel line is read for both sides.
    const bool stereoOut = buffer.getNumChannels() >= 2;
    const bool stereoLine = delayBuffer.getNumChannels() >= 2;
    float* outL = buffer.getWritePointer (0);
    float* outR = stereoOut ? buffer.getWritePointer (1) : nullptr;
    float* lineL = delayBuffer.getWritePointer (0);
    float* lineR = stereoLine ? delayBuffer.getWritePointer (1) : lineL;

    for (int n = start; n < start + length; ++n)
    {
        const float d = delayTimeSmoother.nextValue();
        const float delayL = std::clamp (d * (1.0f - kTimeSpread * spread), 1.0f, maxDelay);
        const float delayR = std::clamp (d * (1.0f + kTimeSpread * spread), 1.0f, maxDelay);

        auto& stateL = delayHighCutState[0];
        auto& stateR = delayHighCutState[1];
        stateL += (kavro::readDelayLine (lineL, lineLength, delayWriteIndex, delayL) - stateL) * c;
        stateR += (kavro::readDelayLine (lineR, lineLength, delayWriteIndex, delayR) - stateR) * c;
        const float wL = stateL, wR = stateR;
        if (listening)
            wetEnergy += ((double) wL * wL + (double) wR * wR) * 0.5;

        const float dryL = outL[n];
        const float dryR = stereoOut ? outR[n] : dryL;
        const float m = perSample ? fxMixModulationAt (kavro::EffectIndex::delay, n) : blockMix;
        outL[n] = dryL * (1.0f - m) + wL * m;
        if (stereoOut)
            outR[n] = dryR * (1.0f - m) + wR * m;

        float writeL = 0.0f, writeR = 0.0f;
        switch (mode)
        {
            case stereo:   writeL = wL * feedbackLeft + dryL; writeR = wR * feedbackRight + dryR; break;
            case cross:    writeL = wR * feedbackLeft + dryL; writeR = wL * feedbackRight + dryR; break;
            default:       writeL = wR * feedbackLeft + (dryL + dryR) * 0.5f; writeR = wL * feedbackRight; break;
        }
        lineL[delayWriteIndex] = kavro::saturateDelayWrite (writeL);
        if (stereoLine)
            lineR[delayWriteIndex] = kavro::saturateDelayWrite (writeR);

        if (++delayWriteIndex >= lineLength)
            delayWriteIndex = 0;
    }

    if (listening && delayRest.settles (wetEnergy, length, kavro::effectRestWindow (sr, longestDelay)))
    {
        // The echoes are below hearing: the line is cleared, this piece's wet with it
        // (with silence in, the piece holds nothing else).
        resetDelay();
        delayRest.resting = true;
        for (int ch = 0; ch < inputChannels; ++ch)
            buffer.clear (ch, start, length);
    }
}

void KavroSynthesizerAudioProcessor::resetDelay() noexcept
{
    delayBuffer.clear();
    delayWriteIndex = 0;
    delayHighCutState[0] = delayHighCutState[1] = 0.0f;
    delayRest = {};
}
