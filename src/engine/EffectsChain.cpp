/*
 * Runs a block through phaser, chorus, delay and reverb, in that order, and keeps the mix
 * modulation, bypass fades and resets they depend on. For each block, resetEffectMixModulation
 * comes first, rampEffectMixModulation then records the matrix's share sub-block by sub-block, and
 * runEffectsChain completes the record before it decides which effects run. The phaser, chorus and
 * delay stages save their input in dryBuffer, work in place and end in a crossfade driven by the
 * effect's bypass ramp. Mix and input-fade ramps are read by sample index during the stages and
 * moved on once at the block's end, so a stage must not advance them itself.
 */
#include "engine/EffectsChain.h"

#include "engine/MasterStage.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
using kavro::EffectIndex;
using kavro::FxSetting;
using D = kavro::ModulationDestination;

constexpr float kPhaserShiftCoefficient = 0.55f;
constexpr float kChorusShiftCoefficient = 0.48f;
constexpr float kMinPhaserCentreHz = 40.0f, kMaxPhaserCentreHz = 12000.0f;

size_t index (EffectIndex e) noexcept { return (size_t) e; }

float mixTotal (const kavro::DestinationValues& totals, int effect) noexcept
{
    // The four mix destinations must follow each other in the order of EffectIndex: effect 2 reads
    // the entry two places after phaserMix.
    return totals[(size_t) D::phaserMix + (size_t) effect];
}

float allMixesTotal (const kavro::DestinationValues& totals) noexcept { return kavro::at (totals, D::allFxMixes); }

// Before any block has told the matrix's share: the mix knob alone.
bool mixKnobLetsItRun (float mix) noexcept { return mix > kavro::kMixActiveThreshold; }

// The right channel's phase shift, blended in by the phase knob (0..180 degrees).
float phaseKnobAmount (float degrees) noexcept { return std::clamp (degrees / 180.0f, 0.0f, 1.0f); }

juce::dsp::AudioBlock<float> blockOf (juce::AudioBuffer<float>& buffer, int channels, int start, int length) noexcept
{
    // The view refers to the buffer's own samples, so a unit that processes it in place writes
    // straight into the block.
    return juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, (size_t) channels)
        .getSubBlock ((size_t) start, (size_t) length);
}

// The piece lands at sample 0 of `to` wherever it began in `from`. That is why dryBuffer is read
// with indices relative to the piece, while the block buffer needs `start` added.
void copyToStart (juce::AudioBuffer<float>& to, const juce::AudioBuffer<float>& from, int channels, int start,
                  int length) noexcept
{
    for (int ch = 0; ch < channels; ++ch)
        to.copyFrom (ch, 0, from, ch, start, length);
}

// The right channel (when there is one) through the phase knob's all-pass.
void shiftRightChannel (juce::AudioBuffer<float>& buffer, int channels, int start, int length,
                        kavro::PhaseShiftState& state, float coefficient, float degrees) noexcept
{
    if (channels < 2)
        return;
    // The knob is read once per piece, and 90 degrees gives a blend of 0.5. A mono buffer has
    // already returned, with the filter state left as it was.
    const float amount = phaseKnobAmount (degrees);
    float* right = buffer.getWritePointer (1, start);
    for (int i = 0; i < length; ++i)
        right[i] = state.process (right[i], coefficient, amount);
}

// A delay line as zeroed pages that are marked clear: the 16 s line then costs no memory until
// its effect first writes to it, and the resets before that have nothing to clear. (The buffer
// allocates zeroed memory for a new size when it is marked clear before.)
void allocateSilentLine (juce::AudioBuffer<float>& line, int channels, int samples)
{
    // A line that already has the right size is kept with whatever it holds, so preparing again at
    // the same rate and channel count allocates nothing here.
    if (line.getNumChannels() == channels && line.getNumSamples() == samples)
        return;
    line.setSize (0, 0);
    line.clear();
    line.setSize (channels, samples, false, true);
    jassert (line.hasBeenCleared());
}

// Pieces of `length` samples from the block start, the last one shorter.
template <typename Piece>
void forEachPiece (int numSamples, int length, Piece&& piece) noexcept
{
    // With 1000 samples and a length of 480 the pieces start at 0, 480 and 960, and the last has
    // 40 samples. An empty block gives no piece. The length must be above 0, or the loop would not
    // end.
    for (int start = 0; start < numSamples; start += length)
        piece (start, std::min (length, numSamples - start));
}
} // namespace

//==============================================================================
// Effect-mix modulation

float KavroSynthesizerAudioProcessor::effectMixParameter (EffectIndex effect) const noexcept
{
    switch (effect)
    {
        case EffectIndex::phaser: return kavro::rawValue (fxPhaserMixParam);
        case EffectIndex::chorus: return kavro::rawValue (fxChorusMixParam);
        case EffectIndex::delay:  return kavro::rawValue (fxDelayMixParam);
        case EffectIndex::reverb: return kavro::rawValue (fxReverbMixParam);
    }
    // Reached only by a value outside the four effects; mix 0 then counts as off.
    return 0.0f;
}

// An effect sounds when it is switched on and its mix lets it: at mix 0 it is off, as if
// bypassed, so that it fades out and forgets its state, and starts from silence again.
bool KavroSynthesizerAudioProcessor::effectSounds (EffectIndex effect, bool mixed) const noexcept
{
    // The effect's number picks the entry, so this list must keep the order of EffectIndex.
    kavro::RawParameter* const bypasses[] = { fxPhaserBypassParam, fxChorusBypassParam, fxDelayBypassParam,
                                              fxReverbBypassParam };
    return mixed && ! kavro::switchOn (kavro::rawValue (bypasses[index (effect)]));
}

// Opens the record of one block. The modulation buffers are not cleared here:
// rampEffectMixModulation zeroes the part it needs once modulation sets in. Samples beyond
// kMaxMixModulationSamples are not recorded, and fxMixModulationAt answers for them with the
// latest totals.
void KavroSynthesizerAudioProcessor::resetEffectMixModulation (int numSamples) noexcept
{
    fxMixSampleCount = std::min (numSamples, kavro::kMaxMixModulationSamples);
    // The maximum starts below 0 so that a negative modulation can show. With the knob at 0.3 and
    // a steady total of -0.5 the sum is -0.2 and the effect may stop; a start at 0 would leave 0.3
    // and keep it running.
    fxMixAllMax = -1.0f;
    fxMixAllActive = fxMixEffectsActive = false;

    // A moved mix knob takes effect from the block start, ramping from where it stood.
    fxMixRampsRunning = false;
    for (size_t k = 0; k < fxMixRamps.size(); ++k)
    {
        fxMixRamps[k].setTarget (effectMixParameter ((EffectIndex) k));
        fxMixRampsRunning = fxMixRampsRunning || fxMixRamps[k].isSmoothing();
    }
}

// Records how the matrix's mix totals move across one sub-block, from `before` to the present
// modulationTotals, and tracks their maxima. Channel 0 holds the total shared by all mixes,
// channel 1 + k that of effect k. Sub-blocks must arrive in block order, because modulation that
// sets in late treats the samples before it as unmodulated.
void KavroSynthesizerAudioProcessor::rampEffectMixModulation (const kavro::DestinationValues& before, int start,
                                                              int length) noexcept
{
    const float b9 = allMixesTotal (before), a9 = allMixesTotal (modulationTotals);
    const int filled = std::min (fxMixSampleCount, start); // samples already behind this sub-block

    // The shared total was 0 up to this sub-block, or the flag would already be set. The samples
    // behind it still hold values from earlier blocks and are zeroed.
    if (! fxMixAllActive && (b9 != 0.0f || a9 != 0.0f))
    {
        fxMixAllActive = true;
        if (filled > 0)
            fxMixModulationBuffers.clear (0, 0, filled);
        // The unmodulated samples count towards the maximum with 0. If the total drops to -0.3
        // from sample 64 on, the first 64 samples still sound at the knob's mix, and the effect
        // must not be taken for silent.
        if (start > 0)
            fxMixAllMax = std::max (fxMixAllMax, 0.0f);
    }

    if (! fxMixEffectsActive)
    {
        // One modulated effect is enough to start recording all four, so a single flag tells
        // whether channels 1 to 4 can be read.
        bool any = false;
        for (int k = 0; k < kavro::kNumEffects; ++k)
            any = any || mixTotal (before, k) != 0.0f || mixTotal (modulationTotals, k) != 0.0f;
        if (any)
        {
            fxMixEffectsActive = true;
            // The per-effect maxima include the shared total, so they start from what it has
            // reached so far, which on a block's first sub-block may still be the initial -1.
            // Later in a block without a shared total, that -1 stands for no sample at all, and
            // the earlier samples count as 0 instead.
            const bool carryAll = fxMixAllMax != 0.0f && (start == 0 || fxMixAllActive);
            fxMixEffectMax.fill (carryAll ? fxMixAllMax : 0.0f);
            for (int k = 0; k < kavro::kNumEffects && filled > 0; ++k)
                fxMixModulationBuffers.clear (1 + k, 0, filled);
        }
    }

    // Without modulation the buffers keep stale values. fxMixModulationAt therefore checks the two
    // flags before it reads them.
    if (! (fxMixAllActive || fxMixEffectsActive))
        return;

    float* all = fxMixModulationBuffers.getWritePointer (0);
    for (int j = 1; j <= length; ++j)
    {
        const int i = start + j - 1;
        if (i >= fxMixSampleCount)
            break;
        // Counting from 1 puts the last sample exactly on the new total, where the next sub-block
        // takes over. Going from 0 to 0.4 in 16 samples, the first gets 0.025 and the sixteenth
        // 0.4.
        const float w = (float) j / (float) length;

        float g = 0.0f;
        if (fxMixAllActive)
        {
            g = b9 + w * (a9 - b9);
            all[i] = g;
            fxMixAllMax = std::max (g, fxMixAllMax);
        }
        if (fxMixEffectsActive)
            for (int k = 0; k < kavro::kNumEffects; ++k)
            {
                const float b = mixTotal (before, k);
                const float e = b + w * (mixTotal (modulationTotals, k) - b);
                fxMixModulationBuffers.setSample (1 + k, i, e);
                // The two parts are added before the maximum is taken, as they may peak at
                // different samples. `g` is still 0 here when there is no shared modulation.
                fxMixEffectMax[(size_t) k] = std::max (e + g, fxMixEffectMax[(size_t) k]);
            }
    }
}

// Takes the block's final totals into the maxima, which also covers a last stretch that did not
// fit the buffers. In a block without modulation this lifts the initial -1 to 0, so that
// isEffectMixActive judges by the knob alone.
void KavroSynthesizerAudioProcessor::finishEffectMixModulation() noexcept
{
    const float t9 = allMixesTotal (modulationTotals);
    fxMixAllMax = std::max (t9, fxMixAllMax);
    if (fxMixEffectsActive)
        for (int k = 0; k < kavro::kNumEffects; ++k)
            fxMixEffectMax[(size_t) k] = std::max (t9 + mixTotal (modulationTotals, k), fxMixEffectMax[(size_t) k]);
}

// The mix as it stands at the end of the block: the knob counts with its ramp's target and the
// matrix with its latest totals. The sum may leave 0..1, for instance with a knob at 0.8 and a
// modulation of 0.5, and is clamped.
float KavroSynthesizerAudioProcessor::fxMixModulation (EffectIndex effect) const noexcept
{
    return std::clamp (allMixesTotal (modulationTotals) + fxMixRamps[index (effect)].getTarget()
                           + mixTotal (modulationTotals, (int) effect),
                       0.0f, 1.0f);
}

float KavroSynthesizerAudioProcessor::fxMixModulationAt (EffectIndex effect, int sample) const noexcept
{
    const bool inBuffer = sample >= 0 && sample < fxMixSampleCount;
    const float all = fxMixAllActive && inBuffer ? fxMixModulationBuffers.getSample (0, sample)
                                                 : allMixesTotal (modulationTotals);
    const float own = fxMixEffectsActive && inBuffer ? fxMixModulationBuffers.getSample (1 + (int) effect, sample)
                                                     : mixTotal (modulationTotals, (int) effect);
    // The knob's ramp still stands at the block start, because runEffectsChain moves it on only
    // after the stages. Sample 0 thus takes the value after one step, hence the + 1.
    return std::clamp (all + kavro::rampValueAfter (fxMixRamps[index (effect)], sample + 1) + own, 0.0f, 1.0f);
}

float KavroSynthesizerAudioProcessor::effectMixAt (EffectIndex effect, int sample) const noexcept
{
    return isPerSampleMixMode() ? fxMixModulationAt (effect, sample) : fxMixModulation (effect);
}

// Tells whether the mix can rise above the threshold anywhere in this block. It adds the highest
// modulation to the higher end of the knob's ramp, which may overstate the true peak but cannot
// miss one. fxMixEffectMax already contains the shared total, so one of the two maxima is used,
// not their sum. Needs finishEffectMixModulation first.
bool KavroSynthesizerAudioProcessor::isEffectMixActive (EffectIndex effect) const noexcept
{
    const float most = fxMixEffectsActive ? fxMixEffectMax[index (effect)] : fxMixAllMax;
    const auto& knob = fxMixRamps[index (effect)]; // a ramp is linear: its ends bound the block
    return most + std::max (knob.getCurrent(), knob.getTarget()) > kavro::kMixActiveThreshold;
}

// Looks for a route in the matrix and not for a present value, so an LFO-like swing through 0 does
// not count as unmodulated. A slot is passed over when its depth is 0 or when its source or its
// modifier is a voice source.
bool KavroSynthesizerAudioProcessor::isEffectMixModulated (EffectIndex effect) const noexcept
{
    const int own = (int) D::phaserMix + (int) effect;
    for (const auto& slot : matrixSlots)
    {
        const bool global = ! kavro::isVoiceModulationSource (slot.source) && ! kavro::isVoiceModulationSource (slot.modifier);
        if (global && slot.depth != 0.0f && (slot.destination == (int) D::allFxMixes || slot.destination == own))
            return true;
    }
    return false;
}

//==============================================================================
// Preparation and resets

void KavroSynthesizerAudioProcessor::prepareEffects (const juce::dsp::ProcessSpec& spec)
{
    const double sr = spec.sampleRate;
    const int channels = (int) spec.numChannels;

    phaser.prepare (spec);
    chorus.prepare (spec);
    ensemble.prepare (spec);
    chorusModeBuffer.setSize (channels, (int) spec.maximumBlockSize);

    chorusModeRamp.setRampLength (sr, kavro::kChorusModeFadeSeconds);
    // 1 stands for the ensemble and 0 for the chorus. Setting value and target together starts in
    // the chosen mode without a crossfade.
    chorusModeRamp.setCurrentAndTarget (kavro::switchOn (kavro::rawValue (fxChorusModeParam)) ? 1.0f : 0.0f);

    reverb.prepare (spec);
    reverbChorus.prepare (spec);
    for (auto* filter : { &phaserLowCut, &phaserHighCut, &reverbHighCut })
        filter->prepare (spec);
    phaserLowCut.setType (juce::dsp::StateVariableTPTFilterType::highpass);
    phaserHighCut.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
    reverbHighCut.setType (juce::dsp::StateVariableTPTFilterType::lowpass);

    allocateSilentLine (delayBuffer, channels, (int) (kavro::kDelayLineSeconds * sr));
    allocateSilentLine (predelayBuffer, channels, (int) (kavro::kPredelayLineSeconds * sr));
    // dryBuffer holds one piece, starting at its sample 0, so a stage must not be given a piece
    // longer than maximumBlockSize.
    dryBuffer.setSize (channels, (int) spec.maximumBlockSize);
    fxBuffer.setSize (channels, (int) spec.maximumBlockSize);

    for (auto& ramp : fxMixRamps)
        ramp.setRampLength (sr, kavro::kMixRampSeconds);
    for (auto& fade : fxInputFades)
        fade.setRampLength (sr, kavro::kInputFadeSeconds);
    masterRamp.setRampLength (sr, kavro::kMasterRampSeconds);

    // Marks the cached settings as never applied, so it has to come before updateEffectParameters
    // below, which then hands the freshly prepared units their full set.
    resetEffects();
    delayTimeSmoother.setRampLength (sr, kavro::kDelayGlideSeconds);
    snapDelayTimeSmoother();

    for (size_t k = 0; k < bypassRamps.size(); ++k)
    {
        const auto effect = (EffectIndex) k;
        bypassRamps[k].setRampLength (sr, kavro::kBypassFadeSeconds);
        // The ramps start at rest, so an effect that is on is fully in from the first sample
        // instead of fading in. The matrix has no totals to offer yet, and the knob decides alone.
        bypassRamps[k].setCurrentAndTarget (effectSounds (effect, mixKnobLetsItRun (effectMixParameter (effect))) ? 1.0f : 0.0f);
    }

    updateEffectParameters (true, true, true);
    // Preparing the reverb again puts its gains straight at the settings just
    // handed over; otherwise its dry gain would fade out from the framework's
    // default over the first 10 ms and leak the dry signal into the wet path.
    reverb.prepare (spec);
}

// Jumps to the knob's delay without a glide. The smoother works in samples: 0.5 s at 48000 Hz is
// 24000. currentSampleRate must already hold the rate being prepared.
void KavroSynthesizerAudioProcessor::snapDelayTimeSmoother() noexcept
{
    delayTimeSmoother.setCurrentAndTarget (kavro::rawValue (fxDelayTimeParam) * (float) currentSampleRate);
}

void KavroSynthesizerAudioProcessor::resetPhaser() noexcept
{
    phaser.reset();
    phaserLowCut.reset();
    phaserHighCut.reset();
    phaserShiftState = {};
    phaserRest = {};
}

// Clears both engines whichever mode is chosen. The mode ramp and the ensemble's settings are left
// alone; resetEffects puts those in place itself.
void KavroSynthesizerAudioProcessor::resetChorus() noexcept
{
    chorus.reset();
    ensemble.clearState();
    chorusShiftState = {};
}

void KavroSynthesizerAudioProcessor::resetEffects() noexcept
{
    resetPhaser();
    resetChorus();
    ensemble.snapSettings();
    chorusModeRamp.setCurrentAndTarget (kavro::switchOn (kavro::rawValue (fxChorusModeParam)) ? 1.0f : 0.0f);

    resetReverb();
    resetDelay();

    fxParamCache.markNeverApplied();
    reverbShapeCoefficients = {};

    // Knobs and switches stand where they are: what follows a reset starts as it always has,
    // and only an effect that waits, off and clear, fades its input in when it starts.
    for (size_t k = 0; k < fxMixRamps.size(); ++k)
    {
        const float mix = effectMixParameter ((EffectIndex) k);
        fxMixRamps[k].setCurrentAndTarget (mix);
        fxInputFades[k].setCurrentAndTarget (effectSounds ((EffectIndex) k, mixKnobLetsItRun (mix)) ? 1.0f : 0.0f);
    }
    fxMixRampsRunning = false;
    masterRamp.setCurrentAndTarget (kavro::rawValue (masterParam));
}

//==============================================================================
// Settings

void KavroSynthesizerAudioProcessor::updateEffectParameters (bool phaserActive, bool chorusActive,
                                                             bool reverbActive) noexcept
{
    using kavro::rawValue;
    // The cache remembers what each unit was last given, and a setter is called only on a
    // difference. An effect that is off is skipped and its entries stay, so a knob moved in the
    // meantime shows up as a change when the effect runs again.
    auto& cache = fxParamCache;
    // Frequencies at or above half the sample rate run just below it.
    auto belowNyquist = [this] (float hz) { return hz >= nyquistLimits[0] ? nyquistLimits[1] : hz; };

    if (phaserActive)
    {
        const float rate = kavro::switchOn (rawValue (fxPhaserSyncParam)) ? tempoSyncedRate (rawValue (fxPhaserRateParam))
                                                                          : rawValue (fxPhaserRateParam);
        if (cache.changed (FxSetting::phaserRate, rate))
            phaser.setRate (rate);
        if (cache.changed (FxSetting::phaserDepth, rawValue (fxPhaserDepthParam)))
            phaser.setDepth (rawValue (fxPhaserDepthParam));
        if (cache.changed (FxSetting::phaserFeedback, rawValue (fxPhaserFeedbackParam)))
            phaser.setFeedback (rawValue (fxPhaserFeedbackParam));
        // A moving mix reaches the unit piece by piece; one more for the whole block would
        // restart its glide at a moment that depends on the host's block size.
        const float mix = fxMixModulation (EffectIndex::phaser);
        // In this mode the chunks give the unit mixes the cache does not see. Dropping the entry
        // makes the first block after it hand the mix over again, even if it equals the one cached
        // long before.
        if (isPerSampleMixMode())
            cache.forget (FxSetting::phaserMix);
        else if (cache.changed (FxSetting::phaserMix, mix))
            phaser.setMix (mix);
        // The Nyquist limit has to follow the clamp: at a sample rate of 22050 Hz the upper bound
        // of 12000 Hz still lies above half the rate, 11025 Hz.
        const float centre = belowNyquist (std::clamp (rawValue (fxPhaserShiftParam), kMinPhaserCentreHz, kMaxPhaserCentreHz));
        if (cache.changed (FxSetting::phaserCentre, centre))
            phaser.setCentreFrequency (centre);
        const float lowCut = belowNyquist (rawValue (fxPhaserLowCutParam));
        if (cache.changed (FxSetting::phaserLowCut, lowCut))
            phaserLowCut.setCutoffFrequency (lowCut);
        const float highCut = belowNyquist (rawValue (fxPhaserHighCutParam));
        if (cache.changed (FxSetting::phaserHighCut, highCut))
            phaserHighCut.setCutoffFrequency (highCut);
    }

    if (chorusActive)
    {
        const float rate = kavro::switchOn (rawValue (fxChorusSyncParam)) ? tempoSyncedRate (rawValue (fxChorusRateParam))
                                                                          : rawValue (fxChorusRateParam);
        const float depth = rawValue (fxChorusDepthParam);
        const float delayMs = rawValue (fxChorusDelayParam);
        const float feedback = rawValue (fxChorusFeedbackParam);
        const float phase = rawValue (fxChorusPhaseParam);
        // The ensemble is given its settings whichever mode is chosen, as the chorus is below, so
        // that a mode switch finds both up to date. It takes the delay as the knob shows it,
        // without the lengthening by phase.
        ensemble.setParameters (rate, depth, delayMs, feedback, phase);

        if (cache.changed (FxSetting::chorusRate, rate))
            chorus.setRate (rate);
        if (cache.changed (FxSetting::chorusDepth, depth))
            chorus.setDepth (depth);
        // The phase knob also lengthens the centre delay by up to a quarter.
        const float centre = (phaseKnobAmount (phase) * 0.25f + 1.0f) * delayMs;
        // At 90 degrees and 20 ms the centre is (0.5 * 0.25 + 1) * 20 = 22.5 ms. The cache
        // compares the value before the clamp to 1..99 ms.
        if (cache.changed (FxSetting::chorusDelay, centre))
            chorus.setCentreDelay (std::clamp (centre, 1.0f, 99.0f));
        if (cache.changed (FxSetting::chorusFeedback, feedback))
            chorus.setFeedback (feedback);
        const float mix = fxMixModulation (EffectIndex::chorus);
        if (isPerSampleMixMode())
            cache.forget (FxSetting::chorusMix);
        else if (cache.changed (FxSetting::chorusMix, mix))
            chorus.setMix (mix);
    }

    if (reverbActive)
        updateReverbParameters();
}

//==============================================================================
// Stages

void KavroSynthesizerAudioProcessor::applyEffectRamp (EffectIndex effect, juce::AudioBuffer<float>& buffer, int start,
                                                      int length, float gain) noexcept
{
    // Blends from dryBuffer at ramp value 0 to the processed piece at 1. The gain goes to the
    // processed signal alone, so the dry side keeps its level. dryBuffer must still hold this very
    // piece.
    auto& ramp = bypassRamps[index (effect)];
    const int channels = std::min (buffer.getNumChannels(), dryBuffer.getNumChannels());
    const bool applyGain = ! kavro::isUnityGain (gain);

    if (! ramp.isSmoothing())
    {
        const float v = ramp.getTarget();
        for (int ch = 0; ch < channels; ++ch)
        {
            float* out = buffer.getWritePointer (ch, start);
            const float* dry = dryBuffer.getReadPointer (ch);
            for (int i = 0; i < length; ++i)
                out[i] = dry[i] + ((applyGain ? out[i] * gain : out[i]) - dry[i]) * v;
        }
        return;
    }

    if (applyGain)
        for (int ch = 0; ch < channels; ++ch)
            buffer.applyGain (ch, start, length, gain);

    // Samples form the outer loop so that the channels share one ramp step per sample. The steps
    // taken here are the ramp's only progress through the piece, so each piece must pass exactly
    // once.
    for (int i = 0; i < length; ++i)
    {
        const float r = ramp.nextValue();
        for (int ch = 0; ch < channels; ++ch)
        {
            float& out = buffer.getWritePointer (ch)[start + i];
            const float dry = dryBuffer.getSample (ch, i);
            out = dry + (out - dry) * r;
        }
    }
}

void KavroSynthesizerAudioProcessor::processPhaserChunk (juce::AudioBuffer<float>& buffer, int start, int length,
                                                         float mix) noexcept
{
    const int channels = std::min (buffer.getNumChannels(), dryBuffer.getNumChannels());
    // Saved ahead of the filters, so that the bypass fade returns to the untouched input and not
    // to a filtered one.
    copyToStart (dryBuffer, buffer, channels, start, length);

    auto block = blockOf (buffer, channels, start, length);
    juce::dsp::ProcessContextReplacing<float> context (block);
    phaser.setMix (mix);
    phaserLowCut.process (context);
    phaser.process (context);

    // Comes after the phaser's own mix and therefore turns the right channel's dry share as well
    // as its wet one.
    shiftRightChannel (buffer, channels, start, length, phaserShiftState, kPhaserShiftCoefficient,
                       kavro::rawValue (fxPhaserPhaseParam));

    phaserHighCut.process (context);
    // Without a delay of its own, the phaser's wet arrives with its switch's ramp: its input is not faded.
    finishEffectPiece (EffectIndex::phaser, buffer, start, length);
}

void KavroSynthesizerAudioProcessor::processChorusChunk (juce::AudioBuffer<float>& buffer, int start, int length,
                                                         float mix) noexcept
{
    const int channels = std::min (buffer.getNumChannels(), dryBuffer.getNumChannels());
    copyToStart (dryBuffer, buffer, channels, start, length);
    // Must follow the copy above: dryBuffer keeps the input at full level, and restoreFadedDry
    // draws on it.
    const bool fading = fadeEffectInput (EffectIndex::chorus, buffer, start, length);

    // Both engines mix their own dry signal, which a fading input has made too quiet.
    auto runEnsemble = [&] (float* const* samples, int offset)
    {
        // `offset` is where the piece lies in the given samples: at `start` in the block buffer,
        // at 0 in chorusModeBuffer.
        ensemble.setMix (mix);
        ensemble.process (samples, channels, offset, length);
        if (fading)
            restoreFadedDry (EffectIndex::chorus, samples, channels, offset, start, length);
    };
    auto runChorus = [&]
    {
        auto block = blockOf (buffer, channels, start, length);
        juce::dsp::ProcessContextReplacing<float> context (block);
        chorus.setMix (mix);
        chorus.process (context);
        // The dry share is made whole before the phase shift, so that the shift acts on the
        // complete mix, just as it does when nothing fades.
        if (fading)
            restoreFadedDry (EffectIndex::chorus, buffer.getArrayOfWritePointers(), channels, start, start, length);
        shiftRightChannel (buffer, channels, start, length, chorusShiftState, kChorusShiftCoefficient,
                           kavro::rawValue (fxChorusPhaseParam));
    };

    if (! chorusModeRamp.isSmoothing())
    {
        if (chorusModeRamp.getTarget() >= 0.5f)
            runEnsemble (buffer.getArrayOfWritePointers(), start);
        else
            runChorus();
    }
    else
    {
        // Both engines run while the mode crossfades.
        for (int ch = 0; ch < channels; ++ch)
            chorusModeBuffer.copyFrom (ch, 0, buffer, ch, start, length);
        // The chorus overwrites the piece in place, so the ensemble's copy had to be taken first.
        // That copy was made after the input fade, which gives both engines the same input.
        runChorus();
        runEnsemble (chorusModeBuffer.getArrayOfWritePointers(), 0);

        for (int i = 0; i < length; ++i)
        {
            const float r = chorusModeRamp.nextValue();
            for (int ch = 0; ch < channels; ++ch)
            {
                float& out = buffer.getWritePointer (ch)[start + i];
                out += (chorusModeBuffer.getSample (ch, i) - out) * r;
            }
        }
    }

    finishEffectPiece (EffectIndex::chorus, buffer, start, length);
}

void KavroSynthesizerAudioProcessor::applyMixMakeupGain (EffectIndex effect, juce::AudioBuffer<float>& buffer,
                                                         int start, int length) noexcept
{
    // The gain follows the mix sample by sample: near mix 0 it changes fastest.
    const int channels = std::min (buffer.getNumChannels(), dryBuffer.getNumChannels());
    float* const* samples = buffer.getArrayOfWritePointers();
    for (int i = start; i < start + length; ++i)
    {
        const float gain = kavro::equalPowerMakeupGain (fxMixModulationAt (effect, i));
        if (! kavro::isUnityGain (gain))
            for (int ch = 0; ch < channels; ++ch)
                samples[ch][i] *= gain;
    }
}

void KavroSynthesizerAudioProcessor::finishEffectPiece (EffectIndex effect, juce::AudioBuffer<float>& buffer, int start,
                                                        int length) noexcept
{
    // With a moving mix the makeup gain has already been applied sample by sample, so the ramp
    // gets a gain of 1; passing the gain again would apply it twice.
    if (isPerSampleMixMode())
    {
        applyMixMakeupGain (effect, buffer, start, length);
        applyEffectRamp (effect, buffer, start, length, 1.0f);
    }
    else
    {
        applyEffectRamp (effect, buffer, start, length, kavro::equalPowerMakeupGain (fxMixModulation (effect)));
    }
}

// Scales the piece by the effect's input fade and returns whether it did. On true, the caller has
// to make up the dry share with restoreFadedDry once the unit has run. The fade is read by block
// position and does not move here.
bool KavroSynthesizerAudioProcessor::fadeEffectInput (EffectIndex effect, juce::AudioBuffer<float>& buffer, int start,
                                                      int length) noexcept
{
    const auto& fade = fxInputFades[index (effect)];
    if (! fade.isSmoothing())
        return false;
    const int channels = std::min (buffer.getNumChannels(), dryBuffer.getNumChannels());
    float* const* samples = buffer.getArrayOfWritePointers();
    for (int i = start; i < start + length; ++i)
    {
        const float f = kavro::rampValueAfter (fade, i + 1);
        for (int ch = 0; ch < channels; ++ch)
            samples[ch][i] *= f;
    }
    return true;
}

// A unit that mixed a faded input by (1 - mix) gets the rest of its dry share from dryBuffer.
void KavroSynthesizerAudioProcessor::restoreFadedDry (EffectIndex effect, float* const* channels, int numChannels,
                                                      int offset, int start, int length) noexcept
{
    const auto& fade = fxInputFades[index (effect)];
    for (int i = 0; i < length; ++i)
    {
        // With the fade at 0.25 and the mix at 0.4, the unit passed on 0.25 * 0.6 = 0.15 of the
        // dry signal instead of 0.6. The missing 0.75 * 0.6 = 0.45 is added here.
        const float missing = (1.0f - kavro::rampValueAfter (fade, start + i + 1)) * (1.0f - effectMixAt (effect, start + i));
        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch][offset + i] += dryBuffer.getSample (ch, i) * missing;
    }
}

//==============================================================================
// The block tail

bool KavroSynthesizerAudioProcessor::runEffectsChain (juce::AudioBuffer<float>& buffer, bool renderNeeded) noexcept
{
    const int numSamples = buffer.getNumSamples();
    // Has to run before the loop below, since isEffectMixActive reads the maxima it completes.
    finishEffectMixModulation();

    // Bypass ramps take their new targets; a change restarts from where the ramp stands.
    std::array<bool, kavro::kNumEffects> active {}, wasRamping {};
    bool anyActive = false;
    for (size_t k = 0; k < bypassRamps.size(); ++k)
    {
        // A modulated mix may rest at 0 for whole blocks; the effect runs on through them
        // (its output is then the dry signal), so that it returns from 0 with its state
        // moving on, as it would from any other mix, whatever the host's block size.
        const bool mixed = isEffectMixActive ((EffectIndex) k) || isEffectMixModulated ((EffectIndex) k);
        auto& ramp = bypassRamps[k];
        ramp.setTarget (effectSounds ((EffectIndex) k, mixed) ? 1.0f : 0.0f);
        // Noted after the new target is set and before the stages move the ramp, so a fade that
        // both starts and ends within this block is still recognised below.
        wasRamping[k] = ramp.isSmoothing();
        // An effect being switched off stays active until its ramp has come to rest, which lets it
        // fade out. At rest near 0 it is skipped altogether.
        active[k] = ramp.isSmoothing() || ramp.getCurrent() > kavro::kEffectIdleLevel
                    || ramp.getTarget() > kavro::kEffectIdleLevel;
        anyActive = anyActive || active[k];
        // After clearEffectState the input fade waits at 0 and starts to rise here. Where it
        // already stands at 1, nothing changes.
        if (active[k])
            fxInputFades[k].setTarget (1.0f);
    }

    if (renderNeeded && anyActive)
        kavro::sanitiseBuffer (buffer);

    const bool phaserOn = active[index (EffectIndex::phaser)];
    const bool chorusOn = active[index (EffectIndex::chorus)];
    const bool delayOn = active[index (EffectIndex::delay)];
    const bool reverbOn = active[index (EffectIndex::reverb)];
    updateEffectParameters (phaserOn, chorusOn, reverbOn);

    const bool perSample = isPerSampleMixMode();
    auto runMixedStage = [&] (EffectIndex effect, auto&& chunk)
    {
        // A piece is given the mix of its last sample: one of 16 samples starting at 32 takes the
        // mix of sample 47. Without movement a single mix serves the whole block.
        if (perSample)
            forEachPiece (numSamples, kavro::kMixPieceSamples, [&] (int start, int length)
                          { chunk (buffer, start, length, fxMixModulationAt (effect, start + length - 1)); });
        else
            forEachPiece (numSamples, maxBlockSize, [&] (int start, int length)
                          { chunk (buffer, start, length, fxMixModulation (effect)); });
    };

    if (phaserOn)
    {
        // The framework phaser's all-passes can hold a faint level forever; it rests as the delay and reverb do.
        const int channels = std::min (buffer.getNumChannels(), dryBuffer.getNumChannels());
        // Measured before the phaser works in place, as the buffer holds its output afterwards.
        const bool inputSilent = kavro::isSilent (buffer, channels, 0, numSamples);
        if (phaserRest.restsThrough (inputSilent))
        {
            // While the phaser rests, no applyEffectRamp call moves its bypass ramp. Without this
            // skip a fade-out begun during the rest would not finish.
            kavro::skipRampSamples (bypassRamps[index (EffectIndex::phaser)], numSamples);
        }
        else
        {
            runMixedStage (EffectIndex::phaser, [this] (auto& b, int s, int n, float m) { processPhaserChunk (b, s, n, m); });
            // Here the buffer already holds the phaser's output, so the energy is that of its
            // tail. It is measured only when the effect may rest and `listens` agrees.
            if (effectMayRest[index (EffectIndex::phaser)] && phaserRest.listens (inputSilent, numSamples, 0)
                && phaserRest.settles (kavro::channelEnergy (buffer, channels, 0, numSamples), numSamples,
                                       kavro::effectRestWindow (currentSampleRate)))
            {
                // With silence in, the block holds only the phaser's own faint level.
                resetPhaser();
                // Must come after resetPhaser, which replaces phaserRest as a whole and would wipe
                // the flag.
                phaserRest.resting = true;
                for (int ch = 0; ch < channels; ++ch)
                    buffer.clear (ch, 0, numSamples);
            }
        }
    }

    if (chorusOn)
    {
        const float mode = kavro::switchOn (kavro::rawValue (fxChorusModeParam)) ? 1.0f : 0.0f;
        // The engine about to fade in has been idle and may hold old sound, so it is cleared
        // first. During a crossfade both engines are running, and switching back then just turns
        // the ramp around. The test compares with the old target and must precede setTarget.
        if (! chorusModeRamp.isSmoothing() && mode != chorusModeRamp.getTarget())
        {
            if (mode >= 0.5f)
            {
                ensemble.clearState();
                ensemble.snapSettings();
            }
            else
            {
                chorus.reset();
                chorusShiftState = {};
            }
        }
        chorusModeRamp.setTarget (mode);
        runMixedStage (EffectIndex::chorus, [this] (auto& b, int s, int n, float m) { processChorusChunk (b, s, n, m); });
    }

    // No mix is passed along, so the delay runs in pieces of up to maxBlockSize in either mix
    // mode. The order is that of the chorus: save the dry input, fade, process, restore the dry
    // share, finish.
    if (delayOn)
        forEachPiece (numSamples, maxBlockSize, [&] (int start, int length)
        {
            const int channels = std::min (buffer.getNumChannels(), dryBuffer.getNumChannels());
            copyToStart (dryBuffer, buffer, channels, start, length);
            const bool fading = fadeEffectInput (EffectIndex::delay, buffer, start, length);
            processDelay (buffer, start, length);
            if (fading)
                restoreFadedDry (EffectIndex::delay, buffer.getArrayOfWritePointers(), channels, start, start, length);
            finishEffectPiece (EffectIndex::delay, buffer, start, length);
        });

    if (reverbOn)
        forEachPiece (numSamples, maxBlockSize, [&] (int start, int length) { processReverbPiece (buffer, start, length); });

    // A runaway with no voice to blame: the reverb path is cleared and the block silenced.
    if (! renderNeeded && anyActive)
    {
        bool runaway = false;
        for (int ch = 0; ch < buffer.getNumChannels() && ! runaway; ++ch)
        {
            const float* samples = buffer.getReadPointer (ch);
            // A NaN compares false with the peak limit, so finiteness needs its own test. The
            // break leaves the inner loop, and the outer condition then ends the search.
            for (int i = 0; i < numSamples; ++i)
                if (! std::isfinite (samples[i]) || std::abs (samples[i]) > kavro::kRunawayPeak)
                {
                    runaway = true;
                    break;
                }
        }
        if (runaway)
        {
            resetReverb();
            buffer.clear();
        }
    }

    for (size_t k = 0; k < bypassRamps.size(); ++k)
    {
        auto& ramp = bypassRamps[k];
        // The stages read these two ramps by position from the block start, so they move on by the
        // whole block only now. The bypass ramps have been advanced by the stages themselves.
        kavro::skipRampSamples (fxMixRamps[k], numSamples);
        kavro::skipRampSamples (fxInputFades[k], numSamples);

        // A finished fade-out forgets the effect's state, once.
        const bool fadedOut = wasRamping[k] && ramp.getTarget() == 0.0f && ! ramp.isSmoothing()
                              && ramp.getCurrent() <= kavro::kEffectIdleLevel
                              && ramp.getTarget() <= kavro::kEffectIdleLevel;
        // In the next block the ramp is at rest from the start, wasRamping is false and the state
        // is not cleared again. Coming after the skips above, the call leaves the input fade
        // waiting at 0.
        if (fadedOut)
            clearEffectState ((EffectIndex) k);
    }

    return anyActive;
}

void KavroSynthesizerAudioProcessor::clearEffectState (EffectIndex effect) noexcept
{
    switch (effect)
    {
        case EffectIndex::phaser:
            resetPhaser();
            break;
        case EffectIndex::chorus:
            resetChorus();
            break;
        case EffectIndex::delay:
            resetDelay();
            break;
        case EffectIndex::reverb:
            resetReverb();
            break;
    }
    // Clear, the effect waits for its input to fade in.
    fxInputFades[index (effect)].setCurrentAndTarget (0.0f);
}
