/*
 * Runs the reverb effect on the audio buffer one piece at a time. The input goes through a
 * predelay line into fxBuffer, where band shaping, the reverb, a high cut and an optional chorus
 * work on it in place, before it is mixed back over the dry signal. Knob values reach the
 * processors separately and only when they changed. Once silence has gone in and the tail has died
 * away, the whole path is cleared and rests, and pieces are skipped until input returns. The wet
 * signal starts at sample 0 of fxBuffer, while the dry one starts at the piece's offset in the
 * buffer.
 */
#include "engine/EffectsChain.h"

#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
using kavro::FxSetting;

constexpr float kChorusingMix = 0.3f;
constexpr float kMinChorusingDepth = 1.0e-4f;
constexpr float kMinLowSplitHz = 80.0f, kMaxLowSplitHz = 2000.0f;
constexpr float kMinHighSplitHz = 1000.0f, kMaxHighSplitHz = 12000.0f;
constexpr float kBandGainPerTime = 0.45f;
constexpr float kMinSplitCoefficient = 1.0e-4f;

float splitCoefficient (float hz, double sampleRate) noexcept
{
    // The usual one-pole smoothing coefficient: 1000 Hz at 48000 Hz gives about 0.123. The floor
    // of 1 on the sample rate avoids a division by zero.
    const float c = 1.0f - std::exp (-juce::MathConstants<float>::twoPi * hz / (float) std::max (sampleRate, 1.0));
    return std::clamp (c, kMinSplitCoefficient, 1.0f);
}
} // namespace

void KavroSynthesizerAudioProcessor::updateReverbParameters() noexcept
{
    using kavro::rawValue;
    auto& cache = fxParamCache;

    // Size and main time share the room; the high time shortens or lengthens the treble's decay.
    const float mainTime = std::clamp ((rawValue (fxReverbMainTimeParam) - 0.3f) / 9.7f, 0.0f, 1.0f);
    // The main time is first mapped from 0.3..10 to 0..1. A size of 0.5 and a time of 5.15 give
    // 0.275 + 0.225 = 0.5.
    const float roomSize = std::clamp (rawValue (fxReverbSizeParam) * 0.55f + mainTime * 0.45f, 0.0f, 1.0f);
    // A longer high time means less damping: -1 gives 0.85, 0 gives 0.5 and 1 gives 0.15.
    const float damping = std::clamp (0.5f - 0.35f * rawValue (fxReverbHighTimeParam), 0.0f, 1.0f);
    const float width = rawValue (fxReverbWidthParam);
    // Room and damping are compared in statements of their own, because inside the condition below
    // a true left side would skip their cache calls.
    const bool roomChanged = cache.changed (FxSetting::reverbRoomSize, roomSize);
    const bool dampingChanged = cache.changed (FxSetting::reverbDamping, damping);
    if (cache.changed (FxSetting::reverbWidth, width) || roomChanged || dampingChanged)
    {
        juce::Reverb::Parameters parameters;
        parameters.roomSize = roomSize;
        parameters.damping = damping;
        // The reverb delivers wet signal only; the dry part is added in processReverbPiece.
        parameters.wetLevel = 1.0f;
        parameters.dryLevel = 0.0f;
        parameters.width = width;
        parameters.freezeMode = 0.0f;
        reverb.setParameters (parameters);
    }

    const float highCut = rawValue (fxReverbHighCutParam);
    if (cache.changed (FxSetting::reverbHighCut, highCut))
        reverbHighCut.setCutoffFrequency (highCut >= nyquistLimits[0] ? nyquistLimits[1] : highCut);

    const float chorusRate = rawValue (fxReverbChorusRateParam);
    const float chorusDepth = rawValue (fxReverbChorusDepthParam);
    if (cache.changed (FxSetting::reverbChorusRate, chorusRate))
        reverbChorus.setRate (chorusRate);
    if (cache.changed (FxSetting::reverbChorusDepth, chorusDepth))
        reverbChorus.setDepth (chorusDepth);
    // The centre moves with the depth, from 7 ms at depth 0 to 12 ms at depth 1.
    const float centre = chorusDepth * 5.0f + 7.0f; // ms
    if (cache.changed (FxSetting::reverbChorusDelay, centre))
    {
        reverbChorus.setCentreDelay (centre);
        reverbChorus.setFeedback (0.0f);
    }
    const float chorusMix = kavro::switchOn (rawValue (fxReverbChorusingParam)) ? kChorusingMix : 0.0f;
    if (cache.changed (FxSetting::reverbChorusMix, chorusMix))
        reverbChorus.setMix (chorusMix);
}

// Empties everything in the path that remembers audio, so nothing old sounds when it runs again.
// It also runs in the middle of a piece when the tail has settled, and clearing fxBuffer then
// silences that piece's wet signal.
void KavroSynthesizerAudioProcessor::resetReverb() noexcept
{
    reverb.reset();
    reverbChorus.reset();
    // -1 marks the chorus line as already empty, so the idle countdown does not run.
    reverbChorusIdleCount = -1;
    reverbHighCut.reset();
    predelayBuffer.clear();
    fxBuffer.clear();
    predelayWriteIndex = 0;
    reverbShapeState[0] = reverbShapeState[1] = {};
    reverbRest = {};
}

void KavroSynthesizerAudioProcessor::processReverbPredelay (const juce::AudioBuffer<float>& buffer, int start,
                                                            int length) noexcept
{
    const int channels = std::min (buffer.getNumChannels(), fxBuffer.getNumChannels());
    const int lineLength = predelayBuffer.getNumSamples();
    // Without a delay line the input goes straight to the reverb.
    if (lineLength <= 0)
    {
        for (int ch = 0; ch < channels; ++ch)
            fxBuffer.copyFrom (ch, 0, buffer, ch, start, length);
        return;
    }

    const float ms = kavro::rawValue (fxReverbPredelayParam);
    // 20 ms at 48000 Hz are 960 samples. The limit of one less than the line lets a single wrap
    // bring the read index back into range.
    if (fxParamCache.changed (FxSetting::predelayMs, ms))
        predelaySamples = (int) kavro::clampOrNaNTo (ms / 1000.0f * (float) currentSampleRate, 0.0f,
                                                     (float) (lineLength - 1), 0.0f);

    // A reverb that starts from silence takes its input in with its switch.
    const auto& fade = fxInputFades[(size_t) kavro::EffectIndex::reverb];
    const bool fading = fade.isSmoothing();

    const int lineChannels = std::min (channels, predelayBuffer.getNumChannels());
    int write = predelayWriteIndex;
    for (int ch = 0; ch < lineChannels; ++ch)
    {
        const float* in = buffer.getReadPointer (ch, start);
        float* wet = fxBuffer.getWritePointer (ch);
        float* line = predelayBuffer.getWritePointer (ch);
        // Each channel starts from the same index, and the member moves on only after the last
        // one, so the channels stay aligned.
        write = predelayWriteIndex;
        for (int i = 0; i < length; ++i)
        {
            // The fade is looked up by position from the buffer's start and is not advanced here,
            // so both channels get the same gain and a later piece continues the ramp.
            const float x = fading ? in[i] * kavro::rampValueAfter (fade, start + i + 1) : in[i];
            // With no delay the read index would equal the write index, where the slot still holds
            // a sample from one full turn ago.
            if (predelaySamples <= 0)
            {
                wet[i] = x;
            }
            else
            {
                // In a line of 1000 with write at 10 and a delay of 30, read is -20 and wraps to
                // 980.
                int read = write - predelaySamples;
                if (read < 0)
                    read += lineLength;
                wet[i] = line[read];
            }
            // Written even without a delay, so that a predelay turned up later finds recent input
            // in the line.
            line[write] = x;
            if (++write >= lineLength)
                write = 0;
        }
    }
    predelayWriteIndex = write;
}

// Shapes the bands before the reverb, so the low and high time knobs change how much of each band
// enters it. The coefficients are recomputed only when a clamped knob value differs from the
// stored one.
void KavroSynthesizerAudioProcessor::processReverbDecayShaping (juce::AudioBuffer<float>& wet, int start, int length) noexcept
{
    using kavro::rawValue;
    const float lowHz = std::clamp (rawValue (fxReverbLowFreqParam), kMinLowSplitHz, kMaxLowSplitHz);
    const float highHz = std::clamp (rawValue (fxReverbHighFreqParam), kMinHighSplitHz, kMaxHighSplitHz);
    const float lowTime = std::clamp (rawValue (fxReverbLowTimeParam), -1.0f, 1.0f);
    const float highTime = std::clamp (rawValue (fxReverbHighTimeParam), -1.0f, 1.0f);

    auto& c = reverbShapeCoefficients;
    if (! (c.lowFrequency == lowHz && c.highFrequency == highHz && c.lowTime == lowTime && c.highTime == highTime))
    {
        c.lowFrequency = lowHz;
        c.highFrequency = highHz;
        c.lowTime = lowTime;
        c.highTime = highTime;
        c.lowCoefficient = splitCoefficient (lowHz, currentSampleRate);
        c.highCoefficient = splitCoefficient (highHz, currentSampleRate);
        // The gain runs from 0.55 at a time of -1, through 1 at 0, to 1.45 at 1.
        c.lowGain = 1.0f + kBandGainPerTime * lowTime;
        c.highGain = 1.0f + kBandGainPerTime * highTime;
    }

    for (int ch = 0; ch < std::min (wet.getNumChannels(), 2); ++ch)
    {
        float* x = wet.getWritePointer (ch, start);
        auto& bands = reverbShapeState[ch];
        for (int i = 0; i < length; ++i)
            x[i] = bands.process (x[i], c);
    }
}

void KavroSynthesizerAudioProcessor::processReverbPiece (juce::AudioBuffer<float>& buffer, int start, int length) noexcept
{
    using kavro::EffectIndex;
    const int channels = std::min ({ buffer.getNumChannels(), fxBuffer.getNumChannels(), 2 });
    const bool perSample = isPerSampleMixMode();

    // A resting reverb is clear: with silence in, its output would be the silence.
    const bool inputSilent = kavro::isSilent (buffer, channels, start, length);
    if (reverbRest.restsThrough (inputSilent))
    {
        // The bypass ramp still has to move by the skipped samples, or it would lag behind when
        // the reverb wakes up.
        kavro::skipRampSamples (bypassRamps[(size_t) EffectIndex::reverb], length);
        return;
    }

    // The per-sample mix below overwrites the buffer in place, so the dry signal is kept first, at
    // the same offset.
    if (perSample)
        for (int ch = 0; ch < channels; ++ch)
            dryBuffer.copyFrom (ch, 0, buffer, ch, start, length);

    processReverbPredelay (buffer, start, length);
    processReverbDecayShaping (fxBuffer, 0, length);

    auto wetBlock = juce::dsp::AudioBlock<float> (fxBuffer).getSubsetChannelBlock (0, (size_t) channels)
                        .getSubBlock (0, (size_t) length);
    juce::dsp::ProcessContextReplacing<float> wetContext (wetBlock);
    reverb.process (wetContext);
    reverbHighCut.process (wetContext);

    // The chorus's line empties itself once it has been idle for its own length.
    const int chorusLine = (int) std::ceil (kavro::kChorusDelayLineSeconds * currentSampleRate);
    if (kavro::switchOn (kavro::rawValue (fxReverbChorusingParam))
        && kavro::rawValue (fxReverbChorusDepthParam) > kMinChorusingDepth)
    {
        reverbChorus.process (wetContext);
        reverbChorusIdleCount = 0;
    }
    else if (reverbChorusIdleCount >= 0)
    {
        // Counts silence for the chorus since it last ran. With a line of 4800 samples and pieces
        // of 512, the tenth idle piece reaches the end, and the line is reset once.
        reverbChorusIdleCount = std::min (reverbChorusIdleCount + length, chorusLine);
        if (reverbChorusIdleCount >= chorusLine)
        {
            reverbChorus.reset();
            reverbChorusIdleCount = -1;
        }
    }

    // The energy is measured on the finished wet signal, after the chorus, and only when the two
    // cheaper tests before it pass.
    if (effectMayRest[(size_t) EffectIndex::reverb] && reverbRest.listens (inputSilent, length, predelaySamples)
        && reverbRest.settles (kavro::channelEnergy (fxBuffer, channels, 0, length), length,
                               kavro::effectRestWindow (currentSampleRate)))
    {
        // The tail is below hearing: the path is cleared, this piece's wet with it.
        resetReverb();
        // Set after the reset, which replaces reverbRest and would wipe the flag.
        reverbRest.resting = true;
    }

    if (! perSample)
    {
        const float m = fxMixModulation (EffectIndex::reverb);
        const float gain = kavro::equalPowerMakeupGain (m);
        const bool applyGain = ! kavro::isUnityGain (gain);
        auto& ramp = bypassRamps[(size_t) EffectIndex::reverb];
        for (int i = 0; i < length; ++i)
        {
            // Advanced once per sample, outside the channel loop, so both channels share the same
            // ramp value.
            const float r = ramp.nextValue();
            for (int ch = 0; ch < channels; ++ch)
            {
                float& out = buffer.getWritePointer (ch)[start + i];
                const float dry = out;
                float mixed = dry * (1.0f - m) + fxBuffer.getSample (ch, i) * m;
                if (applyGain)
                    mixed *= gain;
                // The ramp fades between dry at 0 and the full mix at 1. With dry 0.8, wet 0.2, m
                // 0.5 and unity gain, mixed is 0.5, and a ramp of 0.5 gives 0.65.
                out = dry + (mixed - dry) * r;
            }
        }
        return;
    }

    for (int i = 0; i < length; ++i)
    {
        // The mix is read at the position in the whole buffer, so its modulation runs on across
        // pieces.
        const float m = fxMixModulationAt (EffectIndex::reverb, start + i);
        for (int ch = 0; ch < channels; ++ch)
        {
            float& out = buffer.getWritePointer (ch)[start + i];
            out = out * (1.0f - m) + fxBuffer.getSample (ch, i) * m;
        }
    }
    // The loop above applies neither makeup gain nor the bypass ramp, unlike the other branch; the
    // mixed piece is handed on only once it is complete.
    finishEffectPiece (EffectIndex::reverb, buffer, start, length);
}
