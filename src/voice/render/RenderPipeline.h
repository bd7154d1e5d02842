#pragma once

// The one sample loop of a voice, as a template over the oscillator case, the
// filter stage and the steadiness of the block. The generic render is its
// instance for any oscillators and the filter model read per sample; the two
// steady-sustain renders are the same instance with the envelope steps (and,
// when steady, the amplifier gain) taken out of the loop; every specialised
// render is another instance, so all of them run the very same per-sample
// helpers in the same order and stay equal bit for bit.
//
// Per block, before the first sample: output pointers, the filter block
// values (also for a call of 0 samples), and everything that only changes
// between calls: which ramps run (an idle ramp stays idle for the call and
// stands at its target), the source gains of idle switches and levels, the
// saturation shapes of idle ramps and the output gains of an idle pan.
//
// The specialised instances may run one stage over several samples before
// the next stage of those samples, where no later stage writes what an
// earlier one reads (renderByStages, and the sources formed ahead in the one
// loop); the generic render keeps every sample in order, as the reference.
//
// Audio thread only: no allocation, no lock, no atomic.

#include "voice/BasicSynthVoice.h"
#include "voice/VoiceDiagnosticLogger.h"
#include "voice/VoiceFilters.h"
#include "voice/render/VoiceSources.h"

namespace kavro::render
{
// What feeds the mixer: the oscillator case of the render.
enum class Sources
{
    generic,          // both oscillators by their waveform, through the cross-modulation unit
    squarePair,       // both Square, the pulse width still: both widths fixed for the call
    squarePairPwRamp, // both Square while OSC 2's pulse width moves: widths formed per sample
    sinePair,         // both plain Sine
    harmonicSine,     // OSC 1 Sine with its character; OSC 2 by its waveform
    anyPair,          // both by their waveform, cross-modulation off
    bus               // a unison group's summed member signal (busInput), no oscillators
};

// Whether a case fixes an oscillator's waveform, so the loop needs no switch for it.
constexpr bool fixesOsc1 (Sources s) noexcept
{
    return s == Sources::squarePair || s == Sources::squarePairPwRamp || s == Sources::sinePair
        || s == Sources::harmonicSine;
}

constexpr bool fixesOsc2 (Sources s) noexcept
{
    return s == Sources::squarePair || s == Sources::squarePairPwRamp || s == Sources::sinePair;
}

// Which filter stage runs.
enum class FilterStage
{
    anyModel, // the voice's model, read per sample
    ladder,   // Ladder 24 or Ladder 12, the model read once per call
    state12,
    ota24
};

enum class Steadiness
{
    full,         // everything per sample, the end of the note included
    steadyRamped, // both envelopes in a settled sustain: stepped once per block
    steady        // as steadyRamped, and the amplifier gain fixed for the block
};

//==============================================================================
// Amplifier and output formulas.

inline float amplifierGain (float outputLevel, float envelope, float velocityGainValue, float fadeIn,
                            float outputScale) noexcept
{
    return outputLevel * (envelope * velocityGainValue) * fadeIn * outputScale;
}

// A bus voice's amplifier: its members have applied their fade-in and
// output tolerance to the sum it filters.
inline float busAmplifierGain (float outputLevel, float envelope, float velocityGainValue) noexcept
{
    return outputLevel * (envelope * velocityGainValue);
}

// Filter bypass: 0 filtered, 1 the unfiltered mix.
inline float bypassBlend (float filtered, float mix, float bypass) noexcept
{
    return filtered + bypass * (mix - filtered);
}

// An accented step is louder while its envelope runs.
inline float applyAccent (float out, float accent) noexcept
{
    return accent > 0.0f ? out * (1.0f + 1.4f * accent) : out;
}

// One output channel: the frozen last output of the previous note (fading
// under the new one, weight h) plus this voice's sample at its gain.
inline float outputSample (float fadeOutWeight, float heldOutput, float gain, float out) noexcept
{
    return fadeOutWeight * heldOutput + gain * out;
}

struct OutputGains
{
    float left = 1.0f;
    float right = 1.0f;
    float mono = 1.0f;
};

inline OutputGains unisonOutputGains (float unisonGain, float panLeft, float panRight) noexcept
{
    return { unisonGain * panLeft, unisonGain * panRight, unisonGain };
}

//==============================================================================
// Source formulas.

// A main oscillator's level at the mixer: the level times the voice's
// oscillator and source tolerances.
inline float oscillatorLevelAtMixer (float level, float oscillatorScale, float sourceScale) noexcept
{
    return level * oscillatorScale * sourceScale;
}

// The sub's and the noise's: the level times the source tolerance.
inline float sourceLevelAtMixer (float level, float sourceScale) noexcept
{
    return level * sourceScale;
}

// What one sample takes of each source: its switch (gate), its level (the
// silence tests read this) and that level at the mixer.
struct SourceGain
{
    float gate;
    float level;
    float atMixer;
};

struct SourceGains
{
    SourceGain osc1, osc2, sub, noise;
};
} // namespace kavro::render

//==============================================================================
struct BasicSynthVoice::RenderPipeline
{
    using Sources = kavro::render::Sources;
    using FilterStage = kavro::render::FilterStage;
    using Steadiness = kavro::render::Steadiness;

    //==============================================================================
    // The frame's decisions, shared by every render entry.

    // Sustain that one envelope step cannot change: the level is fixed by the
    // sustain level and a settled offset, and the envelope cannot go idle.
    static bool holdsSettledSustain (const kavro::VoiceEnvelope& e) noexcept
    {
        return e.stage == kavro::EnvelopeStage::Sustain && e.sustainLevel > kavro::envelope::kSilentLevel
            && e.sustainShiftSmoothed == e.sustainShiftTarget;
    }

    static bool takesSteadyPath (const BasicSynthVoice& v, int numSamples) noexcept
    {
        return numSamples > 0 && holdsSettledSustain (v.ampEnvelope) && holdsSettledSustain (v.filterEnvelope);
    }

    // Whether any factor of the amplifier gain other than the envelope moves.
    static bool amplifierMoves (const BasicSynthVoice& v) noexcept
    {
        return v.ampVelocitySmoothed.isSmoothing() || v.outputLevelSmoothed.isSmoothing()
            || v.velocityRamp.stepsLeft > 0 || v.fadeInSteps > 0 || v.fadeOutSteps > 0;
    }

    static bool sourceLevelsMove (const BasicSynthVoice& v) noexcept
    {
        return v.osc1LevelSmoothed.isSmoothing() || v.osc2LevelSmoothed.isSmoothing()
            || v.subLevelSmoothed.isSmoothing() || v.noiseLevelSmoothed.isSmoothing();
    }

    // Whether the amp envelope cannot go idle during a call: only a release
    // (which starts between calls) or a sustain level of 1e-6 or less ends it.
    static bool ampEnvelopeHoldsThroughTheCall (const BasicSynthVoice& v) noexcept
    {
        using kavro::EnvelopeStage;
        const auto& e = v.ampEnvelope;
        return (e.stage == EnvelopeStage::Attack || e.stage == EnvelopeStage::Decay
                || e.stage == EnvelopeStage::Sustain)
            && e.sustainLevel > kavro::envelope::kSilentLevel;
    }

    // End of the note: the amp envelope went idle after sample `index`.
    static void endNote (BasicSynthVoice& v, int index) noexcept
    {
        constexpr std::int32_t kVoiceReleaseComplete = 7;
        // The logger keeps no block position of its own, so the position is
        // the sample's index in this call.
        if (v.logger != nullptr)
            v.logger->recordVoiceEvent (kVoiceReleaseComplete, (std::int64_t) index, v.voiceIndex, v.currentNote,
                                        0.0f, 0);

        v.filterEnvelope.resetToIdle();
        v.clearCurrentNote();
    }

    // Which form of an entry renders this call: a held note whose envelopes
    // cannot move goes to a steady form (never a group member's, whose
    // envelopes stand still for another reason), ramped while a factor of the
    // amplifier other than the envelope or a source level still moves. (A bus
    // voice's levels shape nothing it renders: its test leaves them out.)
    static Steadiness steadinessFor (const BasicSynthVoice& v, int numSamples) noexcept
    {
        if (v.role == kavro::VoiceRole::GroupMember || ! takesSteadyPath (v, numSamples))
            return Steadiness::full;
        return amplifierMoves (v) || sourceLevelsMove (v) ? Steadiness::steadyRamped : Steadiness::steady;
    }

    using Entry = void (BasicSynthVoice::*) (juce::AudioBuffer<float>&, int, int) noexcept;

    // The targets of one selector, by the row of the selection that applies.
    struct RenderFamily
    {
        Entry squarePairPwRamp;
        Entry squarePair;           // both Square
        Entry squarePairOtherModel; // both Square with State 12 or OTA 24 on the ladder selector
        Entry sinePair;
        Entry harmonicSine;
        Entry anyPair;
    };

    // The selectors' families, by the filter model that leads to each.
    static const RenderFamily& familyFor (kavro::FilterModel model) noexcept
    {
        static constexpr RenderFamily ladder {
            &BasicSynthVoice::renderLadderSquarePairPwRamp, &BasicSynthVoice::renderLadderSquarePair,
            &BasicSynthVoice::renderAnyModelSquarePair,     &BasicSynthVoice::renderLadderSinePair,
            &BasicSynthVoice::renderLadderHarmonicSine,     &BasicSynthVoice::renderLadderAnyPair,
        };
        static constexpr RenderFamily ota24 {
            &BasicSynthVoice::renderOta24SquarePairPwRamp, &BasicSynthVoice::renderOta24SquarePair,
            &BasicSynthVoice::renderOta24SquarePair,       &BasicSynthVoice::renderOta24SinePair,
            &BasicSynthVoice::renderOta24HarmonicSine,     &BasicSynthVoice::renderOta24AnyPair,
        };
        static constexpr RenderFamily state12 {
            &BasicSynthVoice::renderState12SquarePairPwRamp, &BasicSynthVoice::renderState12SquarePair,
            &BasicSynthVoice::renderState12SquarePair,       &BasicSynthVoice::renderState12SinePair,
            &BasicSynthVoice::renderState12HarmonicSine,     &BasicSynthVoice::renderState12AnyPair,
        };

        switch (model)
        {
            case kavro::FilterModel::Ota24: return ota24;
            case kavro::FilterModel::State12: return state12;
            case kavro::FilterModel::Ladder24:
            case kavro::FilterModel::Ladder12: break;
        }
        return ladder;
    }

    // The entry a selector hands this call to, chosen anew at every call.
    static Entry choose (const BasicSynthVoice& v, const RenderFamily& family) noexcept
    {
        using namespace kavro;

        // The specialised renders take the mix as OSC1 + OSC2: that is what the
        // cross-modulation unit returns once sync and ring have faded out.
        if (v.crossModUnit.isActiveOrFading())
            return &BasicSynthVoice::renderGeneric;

        const int w1 = v.osc1.waveform;
        const int w2 = v.osc2.waveform;

        if (w1 == waveformSquare && w2 == waveformSquare)
        {
            if (v.pulseWidthSmoothed.isSmoothing())
                return family.squarePairPwRamp;
            return isLadderModel (v.filterModel) ? family.squarePair : family.squarePairOtherModel;
        }
        if (w1 == waveformSine && w2 == waveformSine && v.osc1SineCharacterOn == 0)
            return family.sinePair;
        if (w1 == waveformSine && v.osc1SineCharacterOn != 0)
            return family.harmonicSine;
        return family.anyPair;
    }

    static void select (BasicSynthVoice& v, const RenderFamily& family, juce::AudioBuffer<float>& output,
                        int startSample, int numSamples) noexcept
    {
        (v.*choose (v, family)) (output, startSample, numSamples);
    }

    //==============================================================================
    // The source gains of one sample, from the switch and level values given.
    static kavro::render::SourceGains sourceGains (const BasicSynthVoice& v, float gate1, float gate2,
                                                   float gateSub, float gateNoise, float level1, float level2,
                                                   float levelSub, float levelNoise) noexcept
    {
        using namespace kavro::render;
        const auto& a = v.analogValues;
        return { { gate1, level1, oscillatorLevelAtMixer (level1, a.osc1LevelScale, a.sourceLevelScales[0]) },
                 { gate2, level2, oscillatorLevelAtMixer (level2, a.osc2LevelScale, a.sourceLevelScales[1]) },
                 { gateSub, levelSub, sourceLevelAtMixer (levelSub, a.sourceLevelScales[2]) },
                 { gateNoise, levelNoise, sourceLevelAtMixer (levelNoise, a.sourceLevelScales[3]) } };
    }

    // The gains of a call in which no switch or level ramp runs: the switches'
    // targets and the levels as set. (A level ramp ignores a change within
    // rounding; the render still plays the level exactly as set.)
    static kavro::render::SourceGains settledSourceGains (const BasicSynthVoice& v) noexcept
    {
        return sourceGains (v, v.osc1SwitchSmoothed.getTarget(), v.osc2SwitchSmoothed.getTarget(),
                            v.subSwitchSmoothed.getTarget(), v.noiseSwitchSmoothed.getTarget(), v.osc1.level,
                            v.osc2.level, v.subLevel, v.noiseLevel);
    }

    // One sample's step of the switch and level ramps.
    static kavro::render::SourceGains stepSourceGains (BasicSynthVoice& v) noexcept
    {
        const float gate1 = v.osc1SwitchSmoothed.nextValue();
        const float gate2 = v.osc2SwitchSmoothed.nextValue();
        const float gateSub = v.subSwitchSmoothed.nextValue();
        const float gateNoise = v.noiseSwitchSmoothed.nextValue();
        const float level1 = v.osc1LevelSmoothed.nextValue();
        const float level2 = v.osc2LevelSmoothed.nextValue();
        const float levelSub = v.subLevelSmoothed.nextValue();
        const float levelNoise = v.noiseLevelSmoothed.nextValue();
        return sourceGains (v, gate1, gate2, gateSub, gateNoise, level1, level2, levelSub, levelNoise);
    }

    //==============================================================================
    // Values fixed for one call.
    struct BlockValues
    {
        explicit BlockValues (const BasicSynthVoice& v) noexcept
        {
            using namespace kavro;
            const auto& a = v.analogValues;
            const auto& shape = a.shape;

            member = v.role == VoiceRole::GroupMember;
            glideRuns = v.glide.stepsLeft > 0;
            semitonesRun = v.osc1SemitoneSmoothed.isSmoothing() || v.osc2SemitoneSmoothed.isSmoothing();
            sourceGainsRun = v.osc1SwitchSmoothed.isSmoothing() || v.osc2SwitchSmoothed.isSmoothing()
                          || v.subSwitchSmoothed.isSmoothing() || v.noiseSwitchSmoothed.isSmoothing()
                          || sourceLevelsMove (v);
            mixerRuns = v.mixerGainSmoothed.isSmoothing() || v.mixDensitySmoothed.isSmoothing()
                     || v.driveAmountSmoothed.isSmoothing() || v.driveGainSmoothed.isSmoothing()
                     || v.outputShapeSmoothed.isSmoothing();
            accentRuns = ! member && v.accentEnvelope.stage != EnvelopeStage::Idle;
            filterRampsIdle = ! (v.cutoffSmoothed.isSmoothing() || v.resonanceSmoothed.isSmoothing()
                                 || v.filterEnvAmountSmoothed.isSmoothing());
            filterSettled = filterRampsIdle && ! v.filterVelocitySmoothed.isSmoothing() && ! mixerRuns && ! accentRuns;
            outputLevelRuns = v.outputLevelSmoothed.isSmoothing();
            ampVelocityRuns = v.ampVelocitySmoothed.isSmoothing();
            bypassRuns = v.filterBypassSmoothed.isSmoothing();
            ladderInputRuns = v.ladderInputScaleSmoothed.isSmoothing();
            osc1Wavetable = v.osc1.waveform == waveformWavetable;
            osc2Wavetable = v.osc2.waveform == waveformWavetable;

            settledSources = settledSourceGains (v);
            outputScale = a.outputScale;

            mixerGain = v.mixerGainSmoothed.getTarget();
            density = v.mixDensitySmoothed.getTarget();
            drive = filterDriveFrom (v.driveAmountSmoothed.getTarget(), shape[shapeG4]);
            saturation = v.outputShapeSmoothed.getTarget();
            mixShape = mixSaturationShape (density, shape[shapeG1], shape[shapeO1], shape[shapeG2]);
            outputShape = outputSaturationShape (saturation, shape[shapeG5], shape[shapeO3], shape[shapeG6]);

            unison = v.unisonCount >= 2;
            gainsRun = unison
                    && (v.unisonGain.isSmoothing() || v.panLeft.isSmoothing() || v.panRight.isSmoothing());
            if (unison)
                gains = render::unisonOutputGains (v.unisonGain.getTarget(), v.panLeft.getTarget(),
                                                   v.panRight.getTarget());

            settledForStages = filterSettled && ! sourceGainsRun && ! bypassRuns && ! ladderInputRuns && ! gainsRun
                            && ! member;
        }

        bool member, glideRuns, semitonesRun, mixerRuns, accentRuns;
        bool sourceGainsRun; // a source switch or level
        bool filterRampsIdle; // cutoff, resonance and envelope amount
        bool filterSettled;   // and filter velocity, the mixer ramps and the accent: a refresh repeats itself
        bool outputLevelRuns, ampVelocityRuns, bypassRuns, ladderInputRuns;
        bool osc1Wavetable, osc2Wavetable;
        kavro::render::SourceGains settledSources; // while the switches and levels stand still
        float outputScale;

        // Mixer ramp values and the shapes formed from them, while those ramps are idle.
        float mixerGain, density, drive, saturation;
        kavro::SaturationShape mixShape, outputShape;

        bool unison, gainsRun;
        kavro::render::OutputGains gains;

        // Only the pitch, the oscillators and (SteadyRamped) the amplifier
        // move: a steady call may run stage by stage.
        bool settledForStages;
    };

    // Per-call parts of the oscillator kernels (see oscillatorKernelsFor).
    struct OscillatorKernels
    {
        double width1 = 0.5; // square pair: both pulse widths, clamped
        double width2 = 0.5;
        kavro::CharacterSineGains character {}; // harmonic sine

        // Any pair and harmonic sine: while no glide, tune ramp or drift can
        // move an increment, whether each oscillator is a Saw in its table
        // regime is known for the whole call.
        bool pitchFixed = false;
        bool tableSaw1 = false;
        bool tableSaw2 = false;
        double delta1 = 0.0; // cycles per sample, while the pitch is fixed
        double delta2 = 0.0;
    };

    //==============================================================================
    template <Sources sources, FilterStage filterStage, Steadiness steadiness>
    static void render (BasicSynthVoice& v, juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
    {
        using namespace kavro;
        using namespace kavro::render;

        constexpr bool fromOscillators = sources != Sources::bus;
        constexpr bool envelopesFixed = steadiness != Steadiness::full;
        constexpr bool amplifierFixed = steadiness == Steadiness::steady;

        // Taking the channels marks the buffer as not silent; without one the
        // voice still runs.
        const int numChannels = buffer.getNumChannels();
        float* const left = numChannels >= 1 ? buffer.getWritePointer (0) + startSample : nullptr;
        float* const right = numChannels >= 2 ? buffer.getWritePointer (1) + startSample : nullptr;

        const auto filterBlock = beginFilterBlock<filterStage> (v);
        // The ladder stage reads the model once per call; the other fixed stages never read it.
        const auto model = filterStage == FilterStage::ladder ? v.filterModel : FilterModel::Ladder24;

        if (numSamples <= 0)
            return;

        const BlockValues block (v);
        const auto& shape = v.analogValues.shape;
        const auto kernels = oscillatorKernelsFor<sources> (v, block);

        float ampLevel = 0.0f;
        float filterLevel = 0.0f;
        if constexpr (envelopesFixed)
        {
            // Settled sustain: one step gives the level every step would give.
            ampLevel = v.ampEnvelope.nextLevel();
            filterLevel = v.filterEnvelope.nextLevel();
        }

        float fixedAmplifierGain = 0.0f;
        if constexpr (amplifierFixed && fromOscillators)
            fixedAmplifierGain = amplifierGain (v.outputLevelSmoothed.getTarget(), ampLevel,
                                                velocityGain (v.ampVelocitySmoothed.getTarget(), v.velocity),
                                                v.fadeInGain, block.outputScale);
        else if constexpr (amplifierFixed)
            fixedAmplifierGain = busAmplifierGain (v.outputLevelSmoothed.getTarget(), ampLevel,
                                                   velocityGain (v.ampVelocitySmoothed.getTarget(), v.velocity));

        bool refreshedThisBlock = false;

        // A held note in which nothing but the pitch, the oscillators and the
        // amplifier moves renders stage by stage (the generic render keeps the
        // one loop).
        if constexpr (envelopesFixed && fromOscillators && sources != Sources::generic)
            if (block.settledForStages)
            {
                renderByStages<sources, filterStage, amplifierFixed> (v, block, kernels, filterBlock, model,
                                                                      ampLevel, filterLevel, fixedAmplifierGain,
                                                                      left, right, numSamples);
                return;
            }

        // Elsewhere a specialised render still forms the sources of up to 16
        // samples ahead of the rest, where nothing that later stages write
        // reaches them: the source switches and mixer ramps idle, no group
        // member, and a note that cannot end inside the call (ending, it must
        // leave the later samples' sources unrendered).
        constexpr int kAheadChunk = 16;
        float mixesAhead[kAheadChunk];
        bool sourcesAhead = false;
        if constexpr (fromOscillators && sources != Sources::generic)
            sourcesAhead = ! block.member && ! block.mixerRuns && ! block.sourceGainsRun
                        && (envelopesFixed || ampEnvelopeHoldsThroughTheCall (v));

        for (int i = 0; i < numSamples; ++i)
        {
            // Pitch (a bus voice keeps it moving too, unused)
            if constexpr (! fromOscillators)
                stepPitch (v, block);
            else
            {
                if (! sourcesAhead)
                    stepPitch (v, block);
                else if (i % kAheadChunk == 0)
                {
                    for (int k = 0, n = std::min (kAheadChunk, numSamples - i); k < n; ++k)
                    {
                        stepPitch (v, block);
                        mixesAhead[k] = oscillatorMix<sources> (v, block, kernels, block.settledSources,
                                                                block.mixerGain);
                    }
                }
            }

            // Envelopes
            if constexpr (! envelopesFixed)
            {
                if (block.member)
                {
                    ampLevel = 0.0f;
                    filterLevel = 0.0f;
                }
                else
                {
                    ampLevel = v.ampEnvelope.nextLevel();
                    filterLevel = v.filterEnvelope.nextLevel();
                }
            }

            // Source switches and levels (a bus voice keeps them moving too, unused)
            SourceGains steppedGains;
            if (block.sourceGainsRun)
                steppedGains = stepSourceGains (v);
            const auto& sourceGainsNow = block.sourceGainsRun ? steppedGains : block.settledSources;

            // Mixer ramps
            float mixerGain = block.mixerGain;
            float density = block.density;
            float drive = block.drive;
            float saturation = block.saturation;
            if (block.mixerRuns)
            {
                mixerGain = v.mixerGainSmoothed.nextValue();
                density = v.mixDensitySmoothed.nextValue();
                drive = filterDriveFrom (v.driveAmountSmoothed.nextValue(), shape[shapeG4]);
                v.driveGainSmoothed.nextValue();
                saturation = v.outputShapeSmoothed.nextValue();
            }

            // Accent (the depth ramp steps after the envelope)
            float accent = 0.0f;
            if (block.accentRuns)
            {
                const float accentLevel = v.accentEnvelope.nextLevel();
                accent = accentLevel * v.accentVelocity.nextValue();
            }

            // Filter coefficients, refreshed every fourth sample
            if (! block.member)
                stepFilterRefresh<amplifierFixed> (v, block, filterLevel, accent, refreshedThisBlock);

            float mix = 0.0f;
            float outputLevel = 0.0f;
            if constexpr (fromOscillators)
            {
                // Output level and fade-in, then the sources
                outputLevel = stepOutputLevelAndFadeIn<amplifierFixed> (v, block);
                mix = sourcesAhead ? mixesAhead[i % kAheadChunk]
                                   : oscillatorMix<sources> (v, block, kernels, sourceGainsNow, mixerGain);
            }
            else
            {
                // The members' oscillator ramps keep time on the bus voice
                // as well; the fade-in steps too, but the members have
                // applied theirs (and their saturation) already.
                stepOscillatorRamps<sources> (v, block);
                outputLevel = stepOutputLevelAndFadeIn<amplifierFixed> (v, block);
                mix = v.busInput[i];
            }

            // Mix saturation
            if constexpr (fromOscillators)
            {
                const auto mixShape = block.mixerRuns ? mixSaturationShape (density, shape[shapeG1], shape[shapeO1],
                                                                            shape[shapeG2])
                                                      : block.mixShape;
                mix = mixSaturate (mix, density, mixShape);
            }

            float out;
            if (block.member)
            {
                // A group member hands its mix to the group's bus voices.
                out = mix * v.fadeInGain * block.outputScale;
            }
            else
            {
                // Velocity, velocity sensitivity, bypass, ladder input scale
                float velocitySensitivity = v.ampVelocitySmoothed.getTarget();
                if constexpr (! amplifierFixed)
                {
                    stepVelocity (v);
                    if (block.ampVelocityRuns)
                        velocitySensitivity = v.ampVelocitySmoothed.nextValue();
                }
                const float bypass = block.bypassRuns ? v.filterBypassSmoothed.nextValue()
                                                      : v.filterBypassSmoothed.getTarget();
                const float ladderInputScale = block.ladderInputRuns ? v.ladderInputScaleSmoothed.nextValue()
                                                                     : v.ladderInputScaleSmoothed.getTarget();

                // Amplifier gain
                float gain = fixedAmplifierGain;
                if constexpr (! amplifierFixed)
                {
                    if constexpr (fromOscillators)
                        gain = amplifierGain (outputLevel, ampLevel, velocityGain (velocitySensitivity, v.velocity),
                                              v.fadeInGain, block.outputScale);
                    else
                        gain = busAmplifierGain (outputLevel, ampLevel,
                                                 velocityGain (velocitySensitivity, v.velocity));
                }

                // Filter, bypass, amplifier, accent, output saturation
                const float filtered = filterSample<filterStage> (v, mix, drive, ladderInputScale, filterBlock,
                                                                  model);
                out = gain * bypassBlend (filtered, mix, bypass);
                out = applyAccent (out, accent);

                const auto outputShape = block.mixerRuns ? outputSaturationShape (saturation, shape[shapeG5],
                                                                                  shape[shapeO3], shape[shapeG6])
                                                         : block.outputShape;
                out = outputSaturate (out, saturation, outputShape);
            }

            // Output and the fade-out of the previous note
            writeOutput<amplifierFixed> (v, block, left, right, i, out);

            // End of the note; a settled sustain cannot end it
            if constexpr (! envelopesFixed)
            {
                if (v.ampEnvelope.stage == EnvelopeStage::Idle)
                {
                    endNote (v, i);
                    return;
                }
            }
        }
    }

    //==============================================================================
    // A steady call stage by stage, in chunks: the sources and mixer of every
    // sample first, then the filter with its refresh cadence, then the
    // amplifier and the output. Chosen only while the source switches, the
    // mixer, filter, bypass, ladder-input and output-gain ramps and the accent
    // are all idle, so no stage reads what a later stage of an earlier sample
    // writes, and each value is formed from the same operands in the same order
    // as in the one loop. With the amplifier ramped (SteadyRamped) the refresh
    // reads the velocity as the previous sample's step left it, so filter and
    // amplifier stay together, sample by sample.
    template <Sources sources, FilterStage filterStage, bool amplifierFixed>
    static void renderByStages (BasicSynthVoice& v, const BlockValues& block, const OscillatorKernels& kernels,
                                const kavro::FilterBlockValues& filterBlock, kavro::FilterModel model,
                                float ampLevel, float filterLevel, float fixedAmplifierGain, float* left,
                                float* right, int numSamples) noexcept
    {
        using namespace kavro;
        using namespace kavro::render;

        constexpr int kChunk = 16;
        float mixes[kChunk];
        float filtered[kChunk];

        const float bypass = v.filterBypassSmoothed.getTarget();
        const float ladderInputScale = v.ladderInputScaleSmoothed.getTarget();
        bool refreshed = false;

        for (int start = 0; start < numSamples; start += kChunk)
        {
            const int n = std::min (kChunk, numSamples - start);

            for (int i = 0; i < n; ++i)
            {
                stepPitch (v, block);
                const float mix = oscillatorMix<sources> (v, block, kernels, block.settledSources, block.mixerGain);
                mixes[i] = mixSaturate (mix, block.density, block.mixShape);
            }

            // The accent is idle: its factor is left out, as the one loop leaves it.
            if constexpr (amplifierFixed)
            {
                for (int i = 0; i < n; ++i)
                {
                    stepFilterRefresh<true> (v, block, filterLevel, 0.0f, refreshed);
                    filtered[i] = filterSample<filterStage> (v, mixes[i], block.drive, ladderInputScale, filterBlock,
                                                             model);
                }

                for (int i = 0; i < n; ++i)
                {
                    const float out = fixedAmplifierGain * bypassBlend (filtered[i], mixes[i], bypass);
                    writeOutput<true> (v, block, left, right, start + i,
                                       outputSaturate (out, block.saturation, block.outputShape));
                }
            }
            else
            {
                juce::ignoreUnused (fixedAmplifierGain, filtered);
                for (int i = 0; i < n; ++i)
                {
                    stepFilterRefresh<false> (v, block, filterLevel, 0.0f, refreshed);
                    const float outputLevel = stepOutputLevelAndFadeIn<false> (v, block);
                    stepVelocity (v);
                    const float velocitySensitivity = block.ampVelocityRuns ? v.ampVelocitySmoothed.nextValue()
                                                                            : v.ampVelocitySmoothed.getTarget();
                    const float gain = amplifierGain (outputLevel, ampLevel,
                                                      velocityGain (velocitySensitivity, v.velocity), v.fadeInGain,
                                                      block.outputScale);
                    const float f = filterSample<filterStage> (v, mixes[i], block.drive, ladderInputScale,
                                                               filterBlock, model);
                    const float out = gain * bypassBlend (f, mixes[i], bypass);
                    writeOutput<false> (v, block, left, right, start + i,
                                        outputSaturate (out, block.saturation, block.outputShape));
                }
            }
        }
    }

    //==============================================================================
    // Stages of one sample, shared by the one loop and the staged steady call.

    static void stepPitch (BasicSynthVoice& v, const BlockValues& block) noexcept
    {
        if (block.glideRuns)
            v.advanceGlide();

        v.advanceAnalogDrift();

        if (block.semitonesRun)
            stepSemitones (v);
    }

    // The coefficient cadence. A settled steady call would repeat its first
    // refresh exactly: later due refreshes only set the countdown back, which
    // keeps the cadence for the calls that follow.
    template <bool amplifierFixed>
    static void stepFilterRefresh (BasicSynthVoice& v, const BlockValues& block, float filterLevel, float accent,
                                   bool& refreshedThisBlock) noexcept
    {
        if (amplifierFixed && block.filterSettled && refreshedThisBlock && v.coefficientCountdown < 1)
        {
            v.coefficientCountdown = 3;
            return;
        }
        refreshedThisBlock = refreshedThisBlock || v.coefficientCountdown < 1;
        v.stepFilterCoefficients (filterLevel, block.filterRampsIdle, accent);
    }

    // Pulse width and wavetable ramps (a fixed square pair set its widths
    // before the loop); returns OSC 2's pulse width.
    template <Sources sources>
    static float stepOscillatorRamps (BasicSynthVoice& v, const BlockValues& block) noexcept
    {
        float pulseWidth = 0.0f;
        if constexpr (sources != Sources::squarePair)
            pulseWidth = v.pulseWidthSmoothed.nextValue();
        if constexpr (! fixesOsc1 (sources))
            if (block.osc1Wavetable)
                v.wavetablePosition1Value = v.wavetablePosition1.nextValue();
        if constexpr (! fixesOsc2 (sources))
            if (block.osc2Wavetable)
            {
                v.wavetablePosition2Value = v.wavetablePosition2.nextValue();
                v.formantLockValue = v.formantLock.nextValue();
            }
        return pulseWidth;
    }

    // The pulse-width and wavetable ramps, the four sources by the case's
    // kernels at this sample's gains (a silent oscillator or sub keeps its
    // phase running) and their sum at the mixer gain, before the mixer's
    // saturation.
    template <Sources sources>
    static float oscillatorMix (BasicSynthVoice& v, const BlockValues& block, const OscillatorKernels& kernels,
                                const kavro::render::SourceGains& gains, float mixerGain) noexcept
    {
        using namespace kavro;

        const auto& [switch1, level1, atMixer1] = gains.osc1;
        const auto& [switch2, level2, atMixer2] = gains.osc2;
        const auto& [switchSub, levelSub, atMixerSub] = gains.sub;
        const auto& [switchNoise, levelNoise, atMixerNoise] = gains.noise;

        const float pulseWidth = stepOscillatorRamps<sources> (v, block);

        // Sources; a silent oscillator or sub keeps its phase running
        const double phase1 = v.osc1.phase;
        const double increment1 = v.osc1.increment;
        const double increment2 = v.osc2.increment;

        float x1 = 0.0f;
        if (switch1 == 0.0f || level1 == 0.0f)
            advanceSilentOscillator<fixesOsc1 (sources)> (v, v.osc1);
        else
            x1 = switch1 * (osc1Sample<sources> (v, kernels) * atMixer1);

        float x2 = 0.0f;
        if (switch2 == 0.0f || level2 == 0.0f)
            advanceSilentOscillator<fixesOsc2 (sources)> (v, v.osc2);
        else
            x2 = switch2 * (osc2Sample<sources> (v, kernels) * atMixer2);

        float xSub = 0.0f;
        if (switchSub > 1.0e-6f && levelSub > 1.0e-6f)
            xSub = switchSub * (v.renderSubOscillatorSample() * atMixerSub);
        else
            advanceSubOscillator (v.subPhase, v.osc1.increment, v.subOctave);

        float xNoise = 0.0f;
        if (switchNoise > 1.0e-6f && levelNoise > 1.0e-6f)
            xNoise = switchNoise * (v.renderNoiseSample() * atMixerNoise);

        // The unit adds the two oscillators while it is off, which is
        // when every other case is chosen.
        float oscillators;
        if constexpr (sources == Sources::generic)
            oscillators = v.crossModUnit.process (x1, x2, phase1, increment1, increment2, v.osc2.waveform,
                                                  (double) pulseWidth, switch2 * atMixer2);
        else
            oscillators = x1 + x2;
        juce::ignoreUnused (phase1, increment1, increment2, pulseWidth);
        return mixerGain * (xNoise + (xSub + oscillators));
    }

    //==============================================================================
    // The frame of every entry: the activity check, then a parent hands a held
    // note to its steady form and renders every other call itself.

    template <Sources sources, FilterStage filterStage, Steadiness steadiness>
    static void renderIfActive (BasicSynthVoice& v, juce::AudioBuffer<float>& output, int startSample,
                                int numSamples) noexcept
    {
        if (v.isVoiceActive())
            render<sources, filterStage, steadiness> (v, output, startSample, numSamples);
    }

    template <Sources sources, FilterStage filterStage, Entry steady, Entry steadyRamped>
    static void renderParent (BasicSynthVoice& v, juce::AudioBuffer<float>& output, int startSample,
                              int numSamples) noexcept
    {
        if (! v.isVoiceActive())
            return;

        switch (steadinessFor (v, numSamples))
        {
            case Steadiness::steady: (v.*steady) (output, startSample, numSamples); return;
            case Steadiness::steadyRamped: (v.*steadyRamped) (output, startSample, numSamples); return;
            case Steadiness::full: break;
        }
        render<sources, filterStage, Steadiness::full> (v, output, startSample, numSamples);
    }

    // A bus voice renders only while its group feeds it, and the steady test
    // needs no role test: a bus voice is never a group member.
    template <FilterStage filterStage, Steadiness steadiness>
    static void renderBusIfFed (BasicSynthVoice& v, juce::AudioBuffer<float>& output, int startSample,
                                int numSamples) noexcept
    {
        if (v.busInput != nullptr && v.isVoiceActive())
            render<Sources::bus, filterStage, steadiness> (v, output, startSample, numSamples);
    }

    template <FilterStage filterStage, Entry steady, Entry steadyRamped>
    static void renderBusParent (BasicSynthVoice& v, juce::AudioBuffer<float>& output, int startSample,
                                 int numSamples) noexcept
    {
        if (v.busInput == nullptr || ! v.isVoiceActive())
            return;

        if (takesSteadyPath (v, numSamples))
        {
            (v.*(amplifierMoves (v) ? steadyRamped : steady)) (output, startSample, numSamples);
            return;
        }
        render<Sources::bus, filterStage, Steadiness::full> (v, output, startSample, numSamples);
    }

    //==============================================================================
    // The filter stage of a render: the voice's model read per sample, or one
    // family fixed. A State 12 or OTA 24 render never reads the model and
    // never touches the ladder or its memo.

    template <FilterStage filterStage>
    static kavro::FilterBlockValues beginFilterBlock (BasicSynthVoice& v) noexcept
    {
        if constexpr (filterStage == FilterStage::state12)
            return v.beginFilterBlock (kavro::FilterModel::State12);
        else if constexpr (filterStage == FilterStage::ota24)
            return v.beginFilterBlock (kavro::FilterModel::Ota24);
        else
            return v.beginFilterBlock();
    }

    template <FilterStage filterStage>
    [[gnu::always_inline]] static float filterSample (BasicSynthVoice& v, float mix, float drive,
                                                      float ladderInputScale, const kavro::FilterBlockValues& block,
                                                      kavro::FilterModel model) noexcept
    {
        juce::ignoreUnused (ladderInputScale, model);
        if constexpr (filterStage == FilterStage::ladder)
            return v.ladderSectionSample (mix, drive, ladderInputScale, block, model);
        else if constexpr (filterStage == FilterStage::state12)
            return v.state12SectionSample (mix, drive, block);
        else if constexpr (filterStage == FilterStage::ota24)
            return v.ota24SectionSample (mix, drive, block);
        else
            return v.filterSectionSample (mix, drive, ladderInputScale, block);
    }

    //==============================================================================
    // Oscillator kernels of the cases. Each computes what
    // renderOscillatorSample computes for its waveform, from the same kernel
    // functions, with the per-call parts formed once.


    static bool inSawTableRegime (const kavro::OscillatorState& osc) noexcept
    {
        return osc.waveform == kavro::waveformSaw
            && kavro::sawPartialsFromTable (kavro::cyclesPerSample (osc.increment));
    }

    template <Sources sources>
    static OscillatorKernels oscillatorKernelsFor (BasicSynthVoice& v, const BlockValues& block) noexcept
    {
        using namespace kavro;
        OscillatorKernels k;
        if constexpr (sources == Sources::anyPair || sources == Sources::harmonicSine)
        {
            k.pitchFixed = ! block.glideRuns && ! block.semitonesRun && ! (v.analogAmount > analog::kActiveThreshold);
            k.tableSaw1 = inSawTableRegime (v.osc1);
            k.tableSaw2 = inSawTableRegime (v.osc2);
            k.delta1 = cyclesPerSample (v.osc1.increment);
            k.delta2 = cyclesPerSample (v.osc2.increment);
        }
        juce::ignoreUnused (block);
        if constexpr (sources == Sources::squarePair)
        {
            // The ramp is idle whenever this case is chosen: one step leaves
            // it at its target, where it stays for the call.
            v.pulseWidthSmoothed.nextValue();
            k.width1 = osc1PulseWidth (v.osc1Character);
            k.width2 = clampPulseWidth ((double) v.pulseWidthSmoothed.getCurrent());
        }
        if constexpr (sources == Sources::harmonicSine)
            k.character = characterSineGains (v.osc1Character);
        juce::ignoreUnused (v);
        return k;
    }

    static float pulseKernel (kavro::OscillatorState& osc, double width) noexcept
    {
        const float y = kavro::bandLimitedPulse (osc.phase, osc.increment, width);
        osc.phase = kavro::wrapPhase (osc.phase + osc.increment);
        return y;
    }

    static float sineKernel (kavro::OscillatorState& osc) noexcept
    {
        const float y = kavro::plainSineSample (osc.phase);
        osc.phase = kavro::wrapPhase (osc.phase + osc.increment);
        return y;
    }

    // Any waveform: a low Saw inside one cycle runs the saw's table regime in
    // place, everything else the voice's generator.
    [[gnu::noinline]] static float generalKernel (BasicSynthVoice& v, kavro::OscillatorState& osc, float character,
                                                  bool pitchFixed, bool tableSawAtStart, double deltaAtStart) noexcept
    {
        using namespace kavro;
        const bool tableSaw = pitchFixed ? tableSawAtStart : inSawTableRegime (osc);
        if (tableSaw && osc.phase >= 0.0 && osc.phase < kTwoPi)
        {
            const double delta = pitchFixed ? deltaAtStart : cyclesPerSample (osc.increment);
            const float y = sawTableSampleAt (osc.phase, delta, character, v.shelfCoefficients, osc.shelfState);
            osc.phase = wrapPhase (osc.phase + osc.increment);
            return y;
        }
        return renderOscillatorSampleOutOfLine (v, osc);
    }

    // The generator's many waveforms stay out of the specialised loops.
    [[gnu::noinline]] static float renderOscillatorSampleOutOfLine (BasicSynthVoice& v,
                                                                    kavro::OscillatorState& osc) noexcept
    {
        return v.renderOscillatorSample (osc);
    }

    template <Sources sources>
    static float osc1Sample (BasicSynthVoice& v, const OscillatorKernels& k) noexcept
    {
        auto& osc = v.osc1;
        if constexpr (sources == Sources::squarePair)
            return pulseKernel (osc, k.width1);
        else if constexpr (sources == Sources::squarePairPwRamp)
            return pulseKernel (osc, kavro::osc1PulseWidth (v.osc1Character));
        else if constexpr (sources == Sources::sinePair)
            return sineKernel (osc);
        else if constexpr (sources == Sources::harmonicSine)
        {
            const float y = kavro::characterSineSample (osc.phase, osc.increment, k.character);
            osc.phase = kavro::wrapPhase (osc.phase + osc.increment);
            return y;
        }
        else if constexpr (sources == Sources::anyPair)
            return generalKernel (v, osc, v.osc1Character, k.pitchFixed, k.tableSaw1, k.delta1);
        else
            return v.renderOscillatorSample (osc);
    }

    template <Sources sources>
    static float osc2Sample (BasicSynthVoice& v, const OscillatorKernels& k) noexcept
    {
        auto& osc = v.osc2;
        if constexpr (sources == Sources::squarePair)
            return pulseKernel (osc, k.width2);
        else if constexpr (sources == Sources::squarePairPwRamp)
            return pulseKernel (osc, kavro::clampPulseWidth ((double) v.pulseWidthSmoothed.getCurrent()));
        else if constexpr (sources == Sources::sinePair)
            return sineKernel (osc);
        else if constexpr (sources == Sources::harmonicSine || sources == Sources::anyPair)
            return generalKernel (v, osc, 0.0f, k.pitchFixed, k.tableSaw2, k.delta2); // OSC 2 has no character
        else
            return v.renderOscillatorSample (osc);
    }

    // A silent oscillator keeps its phase; one of a fixed Square or Sine has
    // no sync unit or secondary phase to keep as well.
    template <bool waveformFixed>
    static void advanceSilentOscillator (BasicSynthVoice& v, kavro::OscillatorState& osc) noexcept
    {
        if constexpr (waveformFixed)
            osc.phase = kavro::wrapPhaseOnce (osc.phase + osc.increment);
        else
            v.advanceOscillatorPhase (osc);
        juce::ignoreUnused (v);
    }

    //==============================================================================
    // Stages of one sample.

    static void stepSemitones (BasicSynthVoice& v) noexcept
    {
        constexpr float kRetuneThreshold = 1.0e-7f; // semitones
        const float t1 = v.osc1SemitoneSmoothed.nextValue();
        const float t2 = v.osc2SemitoneSmoothed.nextValue();

        if (! (std::abs (t1 - v.osc1.semitoneTotal) > kRetuneThreshold
               || std::abs (t2 - v.osc2.semitoneTotal) > kRetuneThreshold))
            return;

        const bool changed1 = t1 != v.osc1.semitoneTotal;
        const bool changed2 = t2 != v.osc2.semitoneTotal;
        v.osc1.semitoneTotal = t1;
        v.osc2.semitoneTotal = t2;
        if (changed1)
            v.updateOscillatorRatio (v.osc1);
        if (changed2)
            v.updateOscillatorRatio (v.osc2);
    }

    // Returns the output level of this sample; a steady block reads neither.
    template <bool amplifierFixed>
    static float stepOutputLevelAndFadeIn (BasicSynthVoice& v, const BlockValues& block) noexcept
    {
        if constexpr (amplifierFixed)
        {
            juce::ignoreUnused (v, block);
            return 0.0f;
        }
        else
        {
            const float level = block.outputLevelRuns ? v.outputLevelSmoothed.nextValue()
                                                      : v.outputLevelSmoothed.getTarget();

            if (v.fadeInSteps > 0)
            {
                v.fadeInGain = std::min (1.0f, v.fadeInGain + v.fadeInStep);
                if (--v.fadeInSteps == 0)
                    v.fadeInGain = 1.0f;
            }
            return level;
        }
    }

    static void stepVelocity (BasicSynthVoice& v) noexcept
    {
        auto& ramp = v.velocityRamp;
        if (ramp.stepsLeft <= 0)
            return;

        v.velocity += ramp.step;
        if (--ramp.stepsLeft == 0)
        {
            v.velocity = ramp.target;
            ramp.step = 0.0f;
        }
    }

    template <bool amplifierFixed>
    static void writeOutput (BasicSynthVoice& v, const BlockValues& block, float* left, float* right, int i,
                             float out) noexcept
    {
        using namespace kavro::render;

        OutputGains gains;
        if (block.unison)
            gains = block.gainsRun ? unisonOutputGains (v.unisonGain.nextValue(), v.panLeft.nextValue(),
                                                        v.panRight.nextValue())
                                   : block.gains;

        // In a steady block the fade-out is idle: its weight is 0.
        const bool fading = ! amplifierFixed && v.fadeOutSteps > 0;
        const float h = fading ? v.fadeOutGain : 0.0f;

        if (right != nullptr)
        {
            const float l = outputSample (h, v.fadeOutStart[0], gains.left, out);
            const float r = outputSample (h, v.fadeOutStart[1], gains.right, out);
            left[i] += l;
            right[i] += r;
            v.lastOutput = { l, r };
        }
        else if (left != nullptr)
        {
            const float m = outputSample (h, v.fadeOutStart[0], gains.mono, out);
            left[i] += m;
            v.lastOutput = { m, m };
        }

        if (fading)
        {
            v.fadeOutGain = std::max (0.0f, v.fadeOutGain - v.fadeOutStep);
            if (--v.fadeOutSteps == 0)
            {
                v.fadeOutStart = { 0.0f, 0.0f };
                v.fadeOutGain = 0.0f;
                v.fadeOutStep = 0.0f;
            }
        }
    }
};

//==============================================================================
// The bodies of one row of the entry list: the parent and its two steady forms,
// instances of the one loop for the row's oscillator case and filter stage.
#define KAVRO_DEFINE_RENDER_ENTRY_WITH_STAGE(entry, sources, filter)                                              \
    void BasicSynthVoice::entry (juce::AudioBuffer<float>& output, int startSample, int numSamples) noexcept     \
    {                                                                                                             \
        RenderPipeline::renderParent<kavro::render::Sources::sources, kavro::render::FilterStage::filter,         \
                                     &BasicSynthVoice::entry##Steady, &BasicSynthVoice::entry##SteadyRamped> (    \
            *this, output, startSample, numSamples);                                                              \
    }                                                                                                             \
    void BasicSynthVoice::entry##Steady (juce::AudioBuffer<float>& output, int startSample,                      \
                                         int numSamples) noexcept                                                \
    {                                                                                                             \
        RenderPipeline::renderIfActive<kavro::render::Sources::sources, kavro::render::FilterStage::filter,       \
                                       kavro::render::Steadiness::steady> (*this, output, startSample,           \
                                                                           numSamples);                           \
    }                                                                                                             \
    void BasicSynthVoice::entry##SteadyRamped (juce::AudioBuffer<float>& output, int startSample,                \
                                               int numSamples) noexcept                                          \
    {                                                                                                             \
        RenderPipeline::renderIfActive<kavro::render::Sources::sources, kavro::render::FilterStage::filter,       \
                                       kavro::render::Steadiness::steadyRamped> (*this, output, startSample,     \
                                                                                 numSamples);                     \
    }


// The bodies of one bus row: the same loop over the group's summed members.
#define KAVRO_DEFINE_BUS_RENDER_ENTRY(entry, sources, filter)                                                      \
    void BasicSynthVoice::entry (juce::AudioBuffer<float>& output, int startSample, int numSamples) noexcept     \
    {                                                                                                             \
        RenderPipeline::renderBusParent<kavro::render::FilterStage::filter, &BasicSynthVoice::entry##Steady,      \
                                        &BasicSynthVoice::entry##SteadyRamped> (*this, output, startSample,       \
                                                                                numSamples);                      \
    }                                                                                                             \
    void BasicSynthVoice::entry##Steady (juce::AudioBuffer<float>& output, int startSample,                      \
                                         int numSamples) noexcept                                                \
    {                                                                                                             \
        RenderPipeline::renderBusIfFed<kavro::render::FilterStage::filter, kavro::render::Steadiness::steady> (   \
            *this, output, startSample, numSamples);                                                              \
    }                                                                                                             \
    void BasicSynthVoice::entry##SteadyRamped (juce::AudioBuffer<float>& output, int startSample,                \
                                               int numSamples) noexcept                                          \
    {                                                                                                             \
        RenderPipeline::renderBusIfFed<kavro::render::FilterStage::filter,                                        \
                                       kavro::render::Steadiness::steadyRamped> (*this, output, startSample,      \
                                                                                 numSamples);                     \
    }
