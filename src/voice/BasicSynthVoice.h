#pragma once

#include "voice/AnalogCharacter.h"
#include "voice/Noise.h"
#include "voice/OscillatorTables.h"
#include "voice/Oscillators.h"
#include "voice/PerformanceUnisonGroup.h"
#include "voice/PowerOfTwoMemo.h"
#include "voice/SmoothedRamp.h"
#include "voice/StateVariableStage.h"
#include "voice/SyncOscillatorUnit.h"
#include "voice/VoiceEnvelope.h"
#include "voice/VoiceLadderFilter.h"
#include "voice/VoicePitch.h"
#include "voice/VoiceRandom.h"
#include "voice/render/RenderEntries.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace kavro
{
class VoiceDiagnosticLogger;
struct FilterBlockValues; // voice/VoiceFilters.h

// Fixed when the voice is built.
enum class VoiceRole : std::int32_t
{
    Normal = 0,      // one of the processor's voices
    GroupMember = 1, // oscillator voice of a performance unison group
    GroupBus = 2     // bus voice of a group (envelopes, filter, amplifier)
};

enum class FilterModel : std::int32_t
{
    Ladder24 = 0,
    Ladder12 = 1,
    Ota24 = 2,
    State12 = 3
};

// One main oscillator.
struct OscillatorState
{
    double phase = 0.0;         // radians, 0..2π
    double increment = 0.0;     // radians per sample, with drift
    double baseIncrement = 0.0; // radians per sample, without drift
    double pitchRatio = 1.0;
    int waveform = waveformSaw;
    float octave = 0.0f;         // octaves
    float semitoneTotal = 0.0f;  // semitones as ramped (the ratio was computed from this)
    float semitoneTarget = 0.0f; // semitones
    float level = 0.8f;
    OscillatorShelfState shelfState;
};

// The settings of a main envelope as pushed (times already scaled).
struct EnvelopeSettings
{
    float attack = 0.1f;  // s
    float decay = 0.1f;   // s
    float sustain = 1.0f;
    float release = 0.1f; // s
    float curve = 0.0f;   // -1..1
    int mode = 0;         // 1 Analog, 0 Classic
};

// The positions of the 57 values of BasicSynthVoice::setVoiceParameters.
enum VoiceSetting : int
{
    settingOsc1Waveform = 0,
    settingOsc1Octave,
    settingOsc1Semitones,
    settingOsc1Level,
    settingOsc1Character,
    settingOsc2Waveform,
    settingOsc2Octave,
    settingOsc2Semitones,
    settingOsc2Level,
    settingPulseWidth,
    settingSubSquare,
    settingSubOctave,
    settingSubLevel,
    settingNoiseLevel,
    settingNoiseColour,
    settingOsc1Off,
    settingOsc2Off,
    settingSubOff,
    settingNoiseOff,
    settingCutoff,
    settingResonance,
    settingKeyTracking,
    settingFilterModel,
    settingSvfResponse,
    settingDrive,
    settingFilterEnvAmount,
    settingFilterBypass,
    settingAmpAttack,
    settingAmpDecay,
    settingAmpSustain,
    settingAmpRelease,
    settingAmpCurve,
    settingAmpVelocity,
    settingAmpEnvelopeMode,
    settingFilterAttack,
    settingFilterDecay,
    settingFilterSustain,
    settingFilterRelease,
    settingFilterCurve,
    settingFilterVelocity,
    settingFilterEnvelopeMode,
    settingMonoMode,
    settingGlideTime,
    settingGlideCurve,
    settingTriggerLegato,
    settingUnisonDetune,
    settingUnisonDetuneCurve,
    settingUnisonWidth,
    settingTranspose,
    settingKeyPitchScale,
    settingRandomDetune,
    settingAnalogAmount,
    settingAnalogActivity,
    settingFineTune,
    settingBendRangeDown,
    settingBendRangeUp,
    settingOutputLevel,
    numVoiceSettings
};

static_assert (numVoiceSettings == 57);

using VoiceSettingsArray = std::array<float, numVoiceSettings>;
} // namespace kavro

// One voice of the synthesiser: everything one sounding note needs.
// Construction, destruction and preparation run with the processor; every
// other operation runs on the audio thread, allocates nothing and takes no lock.
class BasicSynthVoice final : public juce::SynthesiserVoice
{
public:
    using VoiceRole = kavro::VoiceRole;
    using FilterModel = kavro::FilterModel;

    static constexpr int kMaxStackMembers = 8;
    static constexpr int kMaxUnisonCount = 8;

    BasicSynthVoice (int voiceIndex, kavro::VoiceDiagnosticLogger* logger);
    ~BasicSynthVoice() override;

    // Message thread, right after construction: gives the voice its group.
    void createUnisonGroup();

    // Message thread (prepareToPlay); never concurrently with a render of this voice.
    void prepareVoice (double sampleRate, int maxBlockSize, int numOutputChannels);

    bool canPlaySound (juce::SynthesiserSound*) override;
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int currentPitchWheelPosition) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int newPitchWheelValue) override;
    void controllerMoved (int, int) override {}
    void renderNextBlock (juce::AudioBuffer<float>&, int startSample, int numSamples) override;
    using juce::SynthesiserVoice::renderNextBlock;

    //==============================================================================
    // Settings (audio thread)

    void setVoiceParameters (int osc1Waveform, float osc1Octave, float osc1Semitones, float osc1Level,
                             float osc1Character, int osc2Waveform, float osc2Octave, float osc2Semitones,
                             float osc2Level, float pulseWidth, int subSquare, int subOctave, float subLevel,
                             float noiseLevel, int noiseColour, bool osc1Off, bool osc2Off, bool subOff,
                             bool noiseOff, float cutoff, float resonance, float keyTracking, int filterModel,
                             int svfResponse, float drive, float filterEnvAmount, bool filterBypass,
                             float ampAttack, float ampDecay, float ampSustain, float ampRelease, float ampCurve,
                             float ampVelocitySensitivity, int ampEnvelopeMode, float filterAttack,
                             float filterDecay, float filterSustain, float filterRelease, float filterCurve,
                             float filterVelocitySensitivity, int filterEnvelopeMode, bool monoMode,
                             float glideTime, float glideCurve, int triggerLegato, float unisonDetuneAmount,
                             float unisonDetuneCurve, float unisonWidth, float transposeOctaves,
                             float keyPitchScale, float randomDetuneRange, float analogAmount,
                             float analogActivity, float fineTuneCents, float bendRangeDown, float bendRangeUp,
                             float outputLevel) noexcept;

    // The same push from the 57 values in order (integers and switches as
    // floats), as the settings cache holds them.
    void setVoiceParameters (const kavro::VoiceSettingsArray& values) noexcept;

    void setFilterCutoff (float hz) noexcept;
    void setFilterCutoffAndResonance (float hz, float resonance) noexcept;

    void refreshEnvelopeSettings() noexcept;
    void applyEnvelopeSettings() noexcept;
    void resetEnvelopes() noexcept;
    void applyReleaseTimes() noexcept;
    void setEnvelopeShapes (const kavro::EnvelopeShape& amp, const kavro::EnvelopeShape& filter) noexcept;

    void applyFilterModel() noexcept;
    void updateSineCharacterFlag() noexcept;
    void computeMixerGain() noexcept;

    //==============================================================================
    // Mixer, drive and filters (audio thread). stepFilterCoefficients and
    // filterSectionSample are defined inline in voice/VoiceFilters.h, which
    // every render that calls them includes.

    // Steps the filter ramps by one sample and, every fourth call or when
    // forced, recomputes the active model's coefficients. rampsIdle: the
    // cutoff, resonance and envelope-amount ramps were idle at block start,
    // so the given values (their targets) are used instead of stepping them.
    void updateFilterCoefficients (float filterEnvelopeValue, bool force, bool rampsIdle, float cutoffHz,
                                   float resonance, float envelopeAmount, float accent) noexcept;
    // The cutoff law (Hz, 40..20000): setting, analog scale, key tracking,
    // filter envelope with its overshoot and velocity, accent.
    float modulatedCutoff (float filterEnvelopeValue, float cutoffHz, float envelopeAmount, float accent) noexcept;
    // Ladder drive compensation through the voice's one-entry memo.
    float resonanceCompensationGain (float filterDrive, float resonance) noexcept;
    // Once per render call, before the sample loop (also for 0 samples); a
    // render fixed to one model names it, the others take the voice's.
    kavro::FilterBlockValues beginFilterBlock (FilterModel model) noexcept;
    kavro::FilterBlockValues beginFilterBlock() noexcept;
    // One sample of the coefficient refresh cadence (ramps, countdown, refresh).
    void stepFilterCoefficients (float filterEnvelopeValue, bool rampsIdle, float accent) noexcept;
    // One sample of the filter section of the current model: the mixer sample
    // in, the filtered sample out (before the bypass blend).
    float filterSectionSample (float mix, float filterDrive, float ladderInputScale,
                               const kavro::FilterBlockValues& block) noexcept;
    // The same for one model family: the ladder (Ladder 24 or 12, given), State 12, OTA 24.
    float ladderSectionSample (float mix, float filterDrive, float ladderInputScale,
                               const kavro::FilterBlockValues& block, FilterModel model) noexcept;
    float state12SectionSample (float mix, float filterDrive, const kavro::FilterBlockValues& block) noexcept;
    float ota24SectionSample (float mix, float filterDrive, const kavro::FilterBlockValues& block) noexcept;

    void setUnisonPosition (float position, int count) noexcept;
    void updateUnisonDetune() noexcept;
    void updateUnisonGain (bool immediate) noexcept;
    void updateOscillatorDetune() noexcept;
    void updateUnisonPan (bool immediate) noexcept;
    void applyUnisonPan (bool immediate) noexcept;

    void setFormantLock (bool on) noexcept;
    void setWavetablePositions (float osc1Position, float osc2Position) noexcept;
    void setSyncOscillators (float osc1Shape, float osc2Shape, int osc1SyncWave, int osc2SyncWave) noexcept;
    void setHardSyncRingMod (bool hardSync, float ringAmount) noexcept;
    void syncUnisonGroup() noexcept;

    // Declick fades when the synthesiser re-uses a sounding voice.
    void startDeclickFade() noexcept;
    void startLevelDeclickFade() noexcept;
    void startFadeIn() noexcept;

    // A state or program load asks the next fresh note to start from clean state.
    void requestStateReset() noexcept;
    bool getNeedsStateReset() const noexcept { return needsStateReset; }

    //==============================================================================
    // Note lifecycle (audio thread)

    // The common note start of startNote and the two restart forms.
    void startVoiceNote (int note, float velocity, int wheel, bool legatoRestart, bool keepLevels) noexcept;

    // Mono and legato play re-target a sounding voice with its stored wheel:
    // either from zero (phases, filters and envelopes restart) or from the
    // present levels (velocity ramps over 5 ms, nothing restarts from zero).
    void restartVoiceNote (int note, float velocity) noexcept;
    void restartVoiceNoteFromLevel (int note, float velocity) noexcept;

    // A note has started and not yet rendered: a push now gives the note its own settings.
    bool isStartingNote() const noexcept { return noteStart.pending; }

    // Arpeggiator slide: glides to the note, accented when velocity > 0;
    // envelopes, velocity and phases carry on.
    void changeNoteLegato (int note, float velocity) noexcept;

    // Once per rendered sample while a glide runs.
    void advanceGlide() noexcept
    {
        if (kavro::stepGlide (glide))
            updateIncrementsFromGlide();
    }

    // Once per rendered sample while the analog amount is above its threshold.
    void advanceAnalogDrift() noexcept
    {
        if (! (analogAmount > kavro::analog::kActiveThreshold))
            return;

        const auto ratios = kavro::stepAnalogDrift (driftPhasors, driftRotation, driftRenormCounter, analogAmount,
                                                    deviations.driftDepth, deviations.osc1DriftWeight,
                                                    deviations.osc2DriftWeight);
        driftRatioCommon = ratios.common;
        osc1DriftRatio = ratios.osc1;
        osc2DriftRatio = ratios.osc2;
        osc1.increment = osc1.baseIncrement * osc1DriftRatio;
        osc2.increment = osc2.baseIncrement * osc2DriftRatio;
    }

    double noteFrequency (int note) const noexcept;
    void setGlideTarget (double hz, float seconds) noexcept;
    void updateKeyTracking() noexcept;
    void updatePitchBend() noexcept;
    void updateOscillatorIncrements() noexcept;

    // One oscillator, from its semitoneTotal (the renders call this while a
    // semitone ramp moves); the other oscillator keeps its ratio.
    void updateOscillatorRatio (kavro::OscillatorState& osc) noexcept
    {
        osc.pitchRatio = kavro::oscillatorPitchRatio (osc.octave, osc.semitoneTotal, bendSemitones);
        updateOscillatorIncrement (osc);
    }

    void updateOscillatorIncrement (kavro::OscillatorState& osc) noexcept
    {
        osc.baseIncrement = kavro::oscillatorBaseIncrement (osc.pitchRatio, glide.currentHz, sampleRate);
        osc.increment = osc.baseIncrement * (&osc == &osc1 ? osc1DriftRatio : osc2DriftRatio);
    }

    void updateIncrementsFromGlide() noexcept
    {
        updateOscillatorIncrement (osc1);
        updateOscillatorIncrement (osc2);
    }

    // Draws this note's random detune: exactly one draw from the voice's own
    // generator per call; note starts (legato continuations included) call it once.
    void drawRandomDetune() noexcept;

    // Process-wide count of note starts, shared by every voice of every
    // processor; each note start or legato note change takes the next value.
    static std::atomic<std::uint64_t> noteOnCounter;

    // The counter's value at this voice's last note start: larger is younger.
    std::uint64_t getNoteOnSerial() const noexcept { return noteOnSerial; }

    // The note this voice plays now (a legato move changes it).
    int getCurrentNote() const noexcept { return currentNote; }

    //==============================================================================
    // Accessors

    // Levels of the voice that actually sounds this note (the stack leader, or
    // the group's active bus voice).
    float getAmpEnvelopeLevel() const noexcept;
    float getFilterEnvelopeLevel() const noexcept;
    bool isAmpEnvelopeReleasing() const noexcept;

    float processOscillatorShelf (kavro::OscillatorShelfState& state, float sample) noexcept
    {
        return kavro::processOscillatorShelf (shelfCoefficients, state, sample);
    }

    void resetNoiseState() noexcept { noiseFilterState.reset(); }

    void detachUnisonMembers() noexcept;

    int getVoiceIndex() const noexcept { return voiceIndex; }
    VoiceRole getRole() const noexcept { return role; }
    void setRole (VoiceRole newRole) noexcept { role = newRole; }
    PerformanceUnisonGroup::Owner* getUnisonGroup() const noexcept { return unisonGroup.get(); }
    bool isSettingsCacheValid() const noexcept { return settingsCacheValid; }
    const kavro::VoiceSettingsArray& getSettingsCache() const noexcept { return settingsCache; }

private:
    friend struct BasicSynthVoiceTestAccess;

    //==============================================================================
    // Render (audio thread)
    //
    // renderNextBlock chooses one of these per call and hands the call on.
    // renderGeneric is the reference: every other target adds exactly its
    // samples and leaves the voice exactly as it would, in the states in which
    // it is chosen. All of them are instances of one sample loop,
    // RenderPipeline (voice/render/RenderPipeline.h).
    struct RenderPipeline;
    friend struct BasicSynthVoiceRenderAccess; // render tests and benchmarks

    void renderUnisonGroup (juce::AudioBuffer<float>& output, int startSample, int numSamples) noexcept;
    void selectLadderRender (juce::AudioBuffer<float>& output, int startSample, int numSamples) noexcept;
    void selectOta24Render (juce::AudioBuffer<float>& output, int startSample, int numSamples) noexcept;
    void selectState12Render (juce::AudioBuffer<float>& output, int startSample, int numSamples) noexcept;

    // renderGeneric with its steady-sustain forms. A unison group's bus
    // voices have their own entries, renderGroupBusAnyModel the reference.
    KAVRO_DECLARE_RENDER_ENTRY (renderGeneric, anyPair, anyModel)
    KAVRO_RENDER_ENTRIES (KAVRO_DECLARE_RENDER_ENTRY)

    // One sample of a source (voice/render/VoiceSources.h).
    inline float renderOscillatorSample (kavro::OscillatorState& osc) noexcept;
    inline void advanceOscillatorPhase (kavro::OscillatorState& osc) noexcept;
    inline float renderSubOscillatorSample() noexcept;
    inline float renderNoiseSample() noexcept;

    friend class KavroSmartSynthesiser; // sets the pending note fields, reads the stack links and wheel
    friend class PerformanceUnisonGroup::Owner; // copies the leader's settings, starts and feeds its voices

    const BasicSynthVoice& soundingVoice() const noexcept;
    void applyEnvelope (kavro::VoiceEnvelope& envelope, const kavro::EnvelopeSettings& settings,
                        kavro::EnvelopeSettings& applied) noexcept;
    void refreshEnvelope (kavro::VoiceEnvelope& envelope, const kavro::EnvelopeSettings& settings,
                          kavro::EnvelopeSettings& applied) noexcept;
    void applyAnalogAmount (float rawAmount, float activityAmount) noexcept;
    void startFadeOut (int numSteps) noexcept;
    void clearFadeIn() noexcept;
    void snapMixerRamps() noexcept;
    void setSourceLevelTargets() noexcept;
    void snapSourceLevels() noexcept;
    // What a note start snaps to the settings (pitch offsets, the source levels
    // of a note from silence, after a load every ramp) and the note's first
    // filter coefficients; finishNoteStart runs at the note's first render and
    // takes them again when settings came in between.
    void takeNoteStartSettings() noexcept;
    void finishNoteStart() noexcept;

    //==============================================================================
    // Stacking and groups

    static constexpr int kMinGroupSize = 4; // from this size the group sounds the note

    bool leadsUnisonGroup() const noexcept { return groupSize >= kMinGroupSize && unisonGroup != nullptr; }

    // First slot of the group's active bus pair (bus voices sit in slots 8..13).
    int activeBusSlot() const noexcept
    {
        return 8 + 2 * (groupSize < 3 ? 0 : std::min ((groupSize - kMinGroupSize) / 2, 2));
    }

    std::unique_ptr<PerformanceUnisonGroup::Owner> unisonGroup;
    BasicSynthVoice* pendingStackLeader = nullptr;
    BasicSynthVoice* stackLeader = nullptr;
    std::array<BasicSynthVoice*, kMaxStackMembers> stackMembers {};
    int pendingGroupSize = 0;
    int groupSize = 0;
    VoiceRole role = VoiceRole::Normal;
    float* busInput = nullptr;

    int voiceIndex = 0;
    kavro::VoiceDiagnosticLogger* logger = nullptr;

    kavro::VoiceSettingsArray settingsCache {};
    bool settingsCacheValid = false;
    bool needsStateReset = true;

    struct EnvelopeShapeCache
    {
        kavro::EnvelopeShape amp;
        kavro::EnvelopeShape filter;
        bool valid = false;
    };
    EnvelopeShapeCache envelopeShapeCache;

    std::uint64_t noteOnSerial = 0;

    struct NoteStart
    {
        bool pending = false;         // started, not yet rendered
        bool settingsArrived = false; // settings changed since the start
        bool fullReset = false;       // the start cleared everything (after a load)
        bool fromSilence = false;     // neither a restart from the present level nor a legato continuation
        float filterEnvelopeInput = 0.0f;
    };
    NoteStart noteStart;
    double sampleRate = 44100.0;
    kavro::OscillatorShelfCoefficients shelfCoefficients;

    //==============================================================================
    // Note and pitch
    kavro::GlideState glide;
    bool hasPlayed = false;
    float velocity = 1.0f;
    int pitchWheel = 8192;
    double bendSemitones = 0.0;
    int currentNote = 60;
    bool monoMode = false;
    float glideTime = 0.0f; // s
    bool triggerLegato = false;
    float transposeOctaves = 0.0f;
    float keyPitchScale = 1.0f;
    float randomDetuneRange = 0.0f; // cents
    float randomDetuneCents = 0.0f;
    kavro::VoiceRandom detuneRandom;

    // Analog character
    float analogAmount = 0.0f;
    kavro::AnalogDeviations deviations;
    kavro::AnalogValues analogValues;
    double driftRatioCommon = 1.0;
    double osc1DriftRatio = 1.0;
    double osc2DriftRatio = 1.0;
    std::array<double, 2> driftRates {};                 // Hz
    std::array<std::array<double, 2>, 2> driftPhasors {}; // (sin, cos) each
    std::array<std::array<double, 2>, 2> driftRotation {}; // (sin, cos) per sample
    int driftRenormCounter = 0;

    float fineTuneCents = 0.0f;
    float bendRangeDown = 2.0f; // semitones
    float bendRangeUp = 2.0f;   // semitones

    // Unison
    float unisonPosition = 0.0f;
    int unisonCount = 1;
    float unisonDetuneAmount = 10.0f; // cents at the outermost position
    float unisonDetuneCurve = 0.65f;
    float unisonWidth = 0.75f;
    float unisonDetuneSemitones = 0.0f;
    float osc1Semitones = 0.0f;
    float osc2Semitones = 0.0f;
    kavro::SmoothedRamp unisonGain;
    kavro::SmoothedRamp panLeft;
    kavro::SmoothedRamp panRight;
    std::array<float, 2> panTarget { 1.0f, 1.0f };

    // Sources
    kavro::OscillatorState osc1;
    kavro::OscillatorState osc2;
    double osc1SecondaryPhase = 0.0;
    float osc1Character = 0.35f;
    float pulseWidth = 0.5f;
    kavro::SmoothedRamp pulseWidthSmoothed;
    double dualSawRatio = 1.0;
    int subSquare = 0;
    int subOctave = -1;
    float subLevel = 0.0f;
    float noiseLevel = 0.0f;
    int noiseColour = 0;
    bool osc1Off = false;
    bool osc2Off = false;
    bool subOff = false;
    bool noiseOff = false;
    double subPhase = 0.0;
    std::uint32_t noiseState = kavro::kNoiseStateReplacement;
    kavro::NoiseFilterState noiseFilterState;

    // Envelopes
    kavro::VoiceEnvelope ampEnvelope { true, false };
    kavro::EnvelopeSettings ampSettings;
    kavro::EnvelopeSettings ampApplied;
    kavro::VoiceEnvelope filterEnvelope { false, true };
    kavro::EnvelopeSettings filterSettings;
    kavro::EnvelopeSettings filterApplied;

    // Filters
    kavro::StateVariableStage svfStageA;
    kavro::StateVariableStage svfStageB;
    kavro::VoiceLadderFilter ladder;
    float cutoff = 12000.0f; // Hz
    float resonance = 0.2f;
    float keyTracking = 0.0f;
    FilterModel filterModel = FilterModel::Ladder24;
    int svfResponse = 0;
    float drive = 1.0f;
    float filterEnvAmount = 0.5f;
    float ampVelocitySensitivity = 1.0f;
    float filterVelocitySensitivity = 0.0f;
    float keyTrackFactor = 1.0f;

    kavro::PowerOfTwoMemo cutoffPowerCache;

    // Mixer
    float mixerGain = 0.0f;
    float mixDensity = 0.0f;
    float saturationMix = 0.0f;
    float driveGain = 1.0f;
    float driveAmount = 0.0f;

    struct LadderCompensationCache
    {
        float value = 1.0f;
        float driveKey = 0.0f;
        float resonanceKey = 0.0f;
        bool valid = false;
    };
    LadderCompensationCache ladderCompensationCache;

    kavro::SmoothedRamp osc1SwitchSmoothed;
    kavro::SmoothedRamp osc2SwitchSmoothed;
    kavro::SmoothedRamp subSwitchSmoothed;
    kavro::SmoothedRamp noiseSwitchSmoothed;
    // The four source levels as the render reads them: a turned level glides
    // to its new value, as the mixer gain that follows it does, instead of
    // stepping at the block edge.
    kavro::SmoothedRamp osc1LevelSmoothed;
    kavro::SmoothedRamp osc2LevelSmoothed;
    kavro::SmoothedRamp subLevelSmoothed;
    kavro::SmoothedRamp noiseLevelSmoothed;
    kavro::SmoothedRamp mixerGainSmoothed;
    kavro::SmoothedRamp mixDensitySmoothed;
    kavro::SmoothedRamp driveAmountSmoothed;
    kavro::SmoothedRamp driveGainSmoothed;
    kavro::SmoothedRamp ladderInputScaleSmoothed;
    kavro::SmoothedRamp outputShapeSmoothed;

    int coefficientCountdown = 0;
    std::array<float, 4> coefficientCache { -1.0f, -1.0f, -1.0f, -1.0f };

    // Fades
    float fadeInGain = 1.0f;
    float fadeInStep = 0.0f;
    int fadeInSteps = 0;
    std::array<float, 2> lastOutput {};
    std::array<float, 2> fadeOutStart {};
    float fadeOutGain = 0.0f;
    float fadeOutStep = 0.0f;
    int fadeOutSteps = 0;
    bool fadingOut = false;
    bool restartingSoundingVoice = false; // set by the synthesiser around the framework's restart of this voice
    bool levelFadeArmed = false;
    double levelFadeSeconds = 0.0;

    bool pendingHold = false;
    float pendingAccent = 0.0f;
    kavro::VoiceEnvelope accentEnvelope;
    kavro::SmoothedRamp accentVelocity;

    struct VelocityRamp
    {
        float target = 1.0f;
        float step = 0.0f;
        int stepsLeft = 0;
    };
    VelocityRamp velocityRamp;

    kavro::CutoffRamp cutoffSmoothed;
    kavro::SmoothedRamp resonanceSmoothed;
    kavro::SmoothedRamp filterEnvAmountSmoothed;
    kavro::SmoothedRamp ampVelocitySmoothed;
    kavro::SmoothedRamp filterVelocitySmoothed;
    kavro::SmoothedRamp filterBypassSmoothed;
    kavro::SmoothedRamp outputLevelSmoothed;
    kavro::SmoothedRamp osc1SemitoneSmoothed;
    kavro::SmoothedRamp osc2SemitoneSmoothed;
    std::uint8_t osc1SineCharacterOn = 2;

    // Cross-modulation and the two Sync waveforms
    kavro::SyncOscillatorUnit crossModUnit;
    kavro::SyncOscillatorUnit osc1SyncUnit;
    kavro::SyncOscillatorUnit osc2SyncUnit;

    kavro::SmoothedRamp wavetablePosition1;
    float wavetablePosition1Value = 0.0f;
    kavro::SmoothedRamp wavetablePosition2;
    float wavetablePosition2Value = 0.0f;
    kavro::SmoothedRamp formantLock;
    float formantLockValue = 0.0f;
    kavro::FormantLockReadState formantLockReadState;

    JUCE_DECLARE_NON_COPYABLE (BasicSynthVoice)
};

// Renders every voice of the array in order into the buffer.
void renderAllVoices (juce::OwnedArray<juce::SynthesiserVoice>& voices, juce::AudioBuffer<float>& output,
                      int startSample, int numSamples);
