#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <utility>

#include "processor/ParameterIds.h"
#include "processor/MidiLearn.h"
#include "engine/ArpSettings.h"
#include "engine/ArpeggiatorEngine.h"
#include "engine/BlockProcessing.h"
#include "engine/EffectsChain.h"
#include "engine/EnsembleChorus.h"
#include "engine/KavroSmartSynthesiser.h"
#include "engine/ModulationMatrix.h"
#include "engine/ModulationSources.h"
#include "engine/MonoNotePriority.h"
#include "engine/OutputAnalysis.h"
#include "engine/VoiceSettingsPush.h"
#include "voice/VoiceDiagnosticLogger.h"

class BasicSynthVoice;

// The synthesizer's audio processor: owner of the parameter tree, the
// synthesiser and its voices, and everything the audio path reads.
class KavroSynthesizerAudioProcessor final : public juce::AudioProcessor
{
public:
    // Each function names the thread that calls it: audio, message, or any.
    KavroSynthesizerAudioProcessor();           // message
    ~KavroSynthesizerAudioProcessor() override; // message

    // --- lifecycle ------------------------------------------------------------------------
    const juce::String getName() const override;                               // any
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;      // message
    void releaseResources() override;                                          // message
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override; // audio
    using AudioProcessor::processBlock; // double precision keeps the framework's behaviour
    double getTailLengthSeconds() const override;                              // any
    bool acceptsMidi() const override;                                         // any
    bool producesMidi() const override;                                        // any
    juce::AudioProcessorEditor* createEditor() override;                       // message
    bool hasEditor() const override;                                           // any
    bool isBusesLayoutSupported (const BusesLayout&) const override;           // any

    // --- programs -------------------------------------------------------------------------
    int getNumPrograms() override;                                       // any
    int getCurrentProgram() override;                                    // any
    void setCurrentProgram (int index) override;                         // any
    const juce::String getProgramName (int index) override;              // any
    void changeProgramName (int index, const juce::String& newName) override; // any

    // Factory program loader and its setters (programs/FactoryProgramLoader.cpp).
    void loadFactoryProgram (int index);                                     // any
    void setParameterPlain (const juce::String& id, float plainValue);      // any
    void setParameterChoice (const juce::String& id, bool on);              // any
    void setParameterNormalised (const char* id, float normalisedValue);    // any
    juce::String getFactoryProgramTags (int index) const;                   // any

    std::atomic<int> currentProgramIndex { 0 };

    // --- saved state (processor/ProcessorState.cpp) ---------------------------------------
    void getStateInformation (juce::MemoryBlock& destData) override;           // any
    void setStateInformation (const void* data, int sizeInBytes) override;     // any
    juce::ValueTree copyStateWithArp();                                        // any
    void readArpFromState (const juce::ValueTree& state);                      // any
    void loadStateKeepingMidiLearn (const void* data, int sizeInBytes);        // any
    // Every state and patch load ends here: the tree becomes the parameter state, a
    // record that is not a finite number or missing plays its parameter's default,
    // and the tree then holds each parameter's own value.
    void replaceParameterState (juce::ValueTree state);                        // any

    // Raised by a state or program load; the audio thread's next block runs the load reset.
    std::atomic<bool> loadResetRequested { false };

    // --- user patch information -----------------------------------------------------------
    void setUserPatchInfo (const juce::String& name, const juce::String& file, bool notifyHost); // any
    std::pair<juce::String, juce::String> getUserPatchInfo() const;                              // any
    int getUserPatchChangeCounter() const noexcept { return userPatchChangeCounter.load (std::memory_order_acquire); } // any

    mutable juce::CriticalSection patchInfoLock;
    juce::String userPatchName, userPatchFile; // guarded by patchInfoLock
    std::atomic<int> userPatchChangeCounter { 0 };

    // Starts the software manager as a separate process, from its fixed install path,
    // without a shell; says whether it started, is not installed or could not be started.
    enum class ManagerLaunch { started, notInstalled, couldNotStart };
    ManagerLaunch launchSoftwareManager(); // message

    // Tells the host that state outside the parameter tree changed.
    void notifyNonParameterStateChanged(); // any

    // --- arpeggiator settings (engine/ArpSettings.cpp) ------------------------------------
    void setArpSettings (const kavro::ArpSettings& settings);       // message
    void setArpTempo (std::int32_t tenthsOfBpm, bool useHostTempo); // message
    void setArpAccentAmount (std::int32_t amount);                  // message
    void setArpStepAccent (unsigned step, unsigned level);          // message
    void setArpStepPitch (unsigned step, std::int32_t semitones);   // message
    void getArpStepPitches (std::int32_t (&out)[16]) const;         // message
    void unpackArpStepPitches (std::int32_t (&out)[16]);            // audio

    // Settings words, read lock-free by the audio thread.
    ArpSettingsWord arpSettingsWord { kavro::kDefaultArpSettingsWord };
    ArpTempoWord arpTempoWord { kavro::kDefaultArpTempoWord };
    std::atomic<std::uint64_t> arpStepPitches[2] { {0}, {0} }; // 16 six-bit signed semitone fields
    std::atomic<std::uint32_t> arpAccentLevels { 0 };          // 16 two-bit level codes
    std::atomic<std::int32_t> arpAccentAmount { kavro::kDefaultArpAccentAmount };
    kavro::ArpStepPitchCache arpStepPitchCache; // audio thread only (unpackArpStepPitches)
    kavro::ArpEngineState arpEngine;            // audio thread only; prepared with the block processing

    // --- accessors ------------------------------------------------------------------------
    juce::AudioProcessorValueTreeState& getParameterTree() noexcept { return parameterTree; } // any
    kavro::MidiLearn& getMidiLearn() noexcept { return midiLearn; }                            // message
    KavroSmartSynthesiser& getSynth() noexcept { return synth; }                               // audio
    BasicSynthVoice* getVoice (int index) const noexcept { return voices[(size_t) index]; }    // any
    double getCurrentSampleRate() const noexcept { return currentSampleRate; }                 // audio
    int getMaxBlockSize() const noexcept { return maxBlockSize; }                              // audio
    bool isPrepared() const noexcept { return prepared.load(); }                               // any

    // --- parameters, synthesiser and voices -----------------------------------------------
    juce::AudioProcessorValueTreeState parameterTree;
    kavro::MidiLearn midiLearn;
    juce::MidiKeyboardState keyboardState;

    // Wheel values the editor wants sent (-1 = none); taken by the audio thread by exchange.
    std::atomic<int> pendingPitchWheel { -1 };
    std::atomic<int> pendingModWheel { -1 };
    // Last wheel values the audio thread saw; the editor's wheels read them.
    std::atomic<int> pitchWheelValue { kavro::kCentrePitchWheel };
    std::atomic<int> modWheelRawValue { 0 };

    kavro::VoiceDiagnosticLogger diagnosticsLogger;
    KavroSmartSynthesiser synth;
    std::array<BasicSynthVoice*, kavro::kNumVoices> voices {};

    // Each parameter's raw value as the audio path reads it, looked up once; the
    // pointers below lead into this store.
    std::array<kavro::RawParameter, kavro::kNumParameters> rawParameters {};
#define KAVRO_DECLARE_PARAM_POINTER(id) kavro::RawParameter* id##Param = nullptr;
    KAVRO_FIXED_PARAMETER_IDS (KAVRO_DECLARE_PARAM_POINTER)
    std::array<std::array<kavro::RawParameter*, kavro::kLfoParamsPerLfo>, kavro::kNumLfos> lfoParams {};
    std::array<kavro::RawParameter*, kavro::kNumLfos> lfoUnipolarParams {};
    std::array<kavro::RawParameter*, kavro::kNumMatrixSlots> matrixSourceParams {};
    std::array<kavro::RawParameter*, kavro::kNumMatrixSlots> matrixMacroSourceParams {};
    std::array<kavro::RawParameter*, kavro::kNumMacros> macroParams {};
    std::array<kavro::RawParameter*, kavro::kNumMatrixSlots> matrixOffsetParams {};
    std::array<kavro::RawParameter*, kavro::kNumMatrixSlots> matrixModifierParams {};
    std::array<kavro::RawParameter*, kavro::kNumMatrixSlots> matrixDepthParams {};
    std::array<kavro::RawParameter*, kavro::kNumMatrixSlots> matrixDestinationParams {};
    KAVRO_EFFECT_PARAMETER_IDS (KAVRO_DECLARE_PARAM_POINTER)
#undef KAVRO_DECLARE_PARAM_POINTER

    // Set by prepareToPlay; written only while no block runs.
    double currentSampleRate = 44100.0;
    std::array<float, 2> nyquistLimits { 22050.0f, 21609.0f }; // 0.5 sr, 0.49 sr
    int scopeStride = 1;
    int maxBlockSize = 1;
    std::atomic<bool> prepared { false }; // processBlock outputs silence until set

    // --- block processing (engine/BlockProcessing.cpp) ------------------------------------
    void prepareBlockProcessing(); // message, from prepareToPlay
    void releaseBlockProcessing() noexcept;            // message, from releaseResources
    // Audio thread work buffers, reserved by prepare: the block's MIDI with the on-screen
    // wheels, the output of mono note priority, the events of one sub-block, and the
    // copy the on-screen keyboard scans when the block holds system exclusive, with
    // the keys it added there.
    juce::MidiBuffer scratchMidi, monoMidi, subBlockMidi, keyboardScanMidi, keyboardKeysMidi;
    double hostBpm = 120.0;                      // last valid host tempo, 20..400 BPM
    std::atomic<double> displayedHostBpm { 0.0 }; // this block's host tempo, 0 = none; the editor reads it
    double hostPpqPosition = 0.0;                // quarter notes; set at block start, advanced per sub-block
    bool hostPpqValid = false;
    bool hostPlaying = false;
    kavro::ArpTransportState arpTransportState;
    bool previousArpEnabled = false;
    std::atomic<int> arpPlayingStep { -1 }; // -1 = none; the editor's arpeggiator panel reads it
    bool snapAmpLevelTotal = true;          // the next matrix evaluation sets the amp level without smoothing
    std::atomic<bool> allNotesOffRequested { false };     // the editor's stop-all; taken by the next block
    std::atomic<bool> keyboardRepaintRequested { false }; // the stop-all cleared the on-screen keyboard

    // --- voice settings push (engine/VoiceSettingsPush.cpp) -------------------------------
    void updateVoiceParameters (bool pushAllVoices, bool blockStart) noexcept; // audio, per sub-block
    void updateStartingVoiceParameters() noexcept; // audio, per-voice mode, after a sub-block's notes started
    void updateVoiceActivity (int activeVoiceCount, int numSamples) noexcept;  // audio, once per block
    kavro::VoicePushInputs readVoicePushInputs() const noexcept;              // audio (and the constructor once)
    void seedModulatedDestinationValues() noexcept;                           // message, from the constructor
    kavro::DestinationValues modulationTotals {}; // the matrix's smoothed totals; all 0 until it fills them
    kavro::VoicePushRecord voicePushRecord;       // lastVoiceSnapshot, voiceSnapshotValid, lastPushReachedAllVoices
    kavro::PowerOfTwoMemo cutoffPowerMemo;
    float voiceActivity = 0.0f; // smoothed share of sounding voices, 0..1; scales the analog spread
    float voiceActivityCoefficient = 0.0f;
    int voiceActivityCoefficientBlockLength = -1; // -1: recompute at the next block
    double voiceActivityCoefficientSampleRate = 0.0;
    // Written at a block's first sub-block, read by the editor's rings; a reader may see two blocks.
    std::array<std::atomic<float>, kavro::kNumModulationDestinations> modulatedDestinationValues {};

    // --- modulation sources and matrix (engine/ModulationSources.cpp, engine/ModulationMatrix.cpp)
    void prepareModulation();            // message, from prepareToPlay (reseeds the random waves)
    void releaseModulation() noexcept;   // message, from releaseResources
    void handleModulationControllers (const juce::MidiBuffer& subBlockEvents, int startSample, bool newPhrase) noexcept; // audio
    void advanceLfos (int length) noexcept;                   // audio, per sub-block
    void evaluateModulationMatrix (int length) noexcept;      // audio, per sub-block
    float getLfoValue (int lfo) noexcept;                     // audio
    float nextLfoRandomValue (int lfo) noexcept;              // audio (and prepareToPlay)
    float getModulationSourceValue (int source) noexcept;     // audio
    float getVoiceModulationSourceValue (const BasicSynthVoice& voice, int source) noexcept; // audio
    float tempoSyncedRate (float rateHz) const noexcept;      // audio
    float tempoSyncedTime (float seconds) const noexcept;     // audio
    // The last published value of a destination (index clamped to 0..29), in its parameter's units.
    float getModulatedDestinationValue (int destination) const noexcept; // any; the editor's rings
    void pushPerVoiceSettings (const kavro::VoicePushInputs& inputs, kavro::PushedVoices pushed,
                               kavro::DestinationValues* published, const kavro::EffectMixes& mixes) noexcept; // audio

    // Controller sources, written only by handleModulationControllers.
    float modWheelValue = 0.0f;    // 0..1
    int modWheelChannel = 0;       // 0 = none, else 1..16
    float aftertouchValue = 0.0f;  // 0..1
    int aftertouchChannel = 0;     // 0 = none
    float lastNoteOnVelocity = 0.0f;

    // LFO runtime, one entry per LFO.
    std::array<kavro::LfoState, kavro::kNumLfos> lfoStates {};
    std::array<double, kavro::kNumLfos> lfoPhaseRadians {}; // [0, 2π)
    std::array<double, kavro::kNumLfos> lfoEvalPhase {};    // unwrapped; where this sub-block's value is read
    std::array<float, kavro::kNumLfos> lfoValue {};
    std::array<bool, kavro::kNumLfos> lfoValueCached {};
    std::array<bool, kavro::kNumLfos> lfoReadsSegmentStart {}; // a segment began after this sub-block's middle
    std::array<kavro::LfoSegment, kavro::kNumLfos> lfoSegments {};
    std::array<std::uint32_t, kavro::kNumLfos> lfoRandomState {}; // xorshift; 0 = not seeded

    kavro::MatrixSlotSnapshot matrixSlots {};
    kavro::PerVoiceSlots perVoiceSlots;
    std::array<float, kavro::kMaxSubBlockSamples + 1> smoothingCoefficients {}; // [k]: 4 ms one-pole over k samples

    // --- effects chain (engine/EffectsChain.cpp, engine/StereoDelay.cpp, engine/ReverbPath.cpp)
    void prepareEffects (const juce::dsp::ProcessSpec& spec); // message, from prepareToPlay
    void resetEffects() noexcept;                             // audio (and releaseResources)
    void snapDelayTimeSmoother() noexcept;                    // audio, after a load
    // The block tail from the bypass ramps to the reverb; true when an effect was active.
    bool runEffectsChain (juce::AudioBuffer<float>& buffer, bool renderNeeded) noexcept; // audio
    void updateEffectParameters (bool phaserActive, bool chorusActive, bool reverbActive) noexcept; // audio
    void processPhaserChunk (juce::AudioBuffer<float>& buffer, int start, int length, float mix) noexcept;   // audio
    void processChorusChunk (juce::AudioBuffer<float>& buffer, int start, int length, float mix) noexcept;   // audio
    void applyEffectRamp (kavro::EffectIndex effect, juce::AudioBuffer<float>& buffer, int start, int length,
                          float gain) noexcept;                                                            // audio
    // The makeup gain of the piece's mix, then the crossfade with dryBuffer by the bypass ramp.
    void finishEffectPiece (kavro::EffectIndex effect, juce::AudioBuffer<float>& buffer, int start, int length) noexcept; // audio
    // What enters an effect that starts from silence fades in; false when nothing fades.
    bool fadeEffectInput (kavro::EffectIndex effect, juce::AudioBuffer<float>& buffer, int start, int length) noexcept; // audio
    void restoreFadedDry (kavro::EffectIndex effect, float* const* channels, int numChannels, int offset, int start,
                          int length) noexcept;                                                            // audio
    void clearEffectState (kavro::EffectIndex effect) noexcept;                                            // audio
    void processDelay (juce::AudioBuffer<float>& buffer, int start, int length) noexcept;                  // audio
    void resetDelay() noexcept;                                                                            // audio
    void resetPhaser() noexcept;                                                                           // audio
    void resetChorus() noexcept;                                                                           // audio
    // The makeup gain of a piece whose mix moves sample by sample.
    void applyMixMakeupGain (kavro::EffectIndex effect, juce::AudioBuffer<float>& buffer, int start, int length) noexcept; // audio
    void processReverbPiece (juce::AudioBuffer<float>& buffer, int start, int length) noexcept;            // audio
    void processReverbPredelay (const juce::AudioBuffer<float>& buffer, int start, int length) noexcept;   // audio
    void processReverbDecayShaping (juce::AudioBuffer<float>& wet, int start, int length) noexcept;        // audio
    void resetReverb() noexcept;                                                                           // audio
    void updateReverbParameters() noexcept;                                                                // audio

    // Effect-mix modulation of one block, fed by the matrix sub-block by sub-block.
    void resetEffectMixModulation (int numSamples) noexcept;                                       // audio
    void rampEffectMixModulation (const kavro::DestinationValues& before, int start, int length) noexcept; // audio
    void finishEffectMixModulation() noexcept;                                                     // audio
    bool isPerSampleMixMode() const noexcept { return fxMixAllActive || fxMixEffectsActive || fxMixRampsRunning; } // audio
    float fxMixModulation (kavro::EffectIndex effect) const noexcept;                              // audio
    float fxMixModulationAt (kavro::EffectIndex effect, int sample) const noexcept;                // audio
    float effectMixAt (kavro::EffectIndex effect, int sample) const noexcept; // audio: either, by the block's mode
    bool isEffectMixActive (kavro::EffectIndex effect) const noexcept;                             // audio
    bool isEffectMixModulated (kavro::EffectIndex effect) const noexcept; // audio: a matrix slot moves the mix
    float effectMixParameter (kavro::EffectIndex effect) const noexcept;                           // audio
    bool effectSounds (kavro::EffectIndex effect, bool mixed) const noexcept;                     // audio

    juce::dsp::Phaser<float> phaser;
    kavro::PhaseShiftState phaserShiftState; // the right channel's all-pass
    juce::dsp::Chorus<float> chorus;
    kavro::PhaseShiftState chorusShiftState;
    kavro::EnsembleChorus ensemble;
    juce::AudioBuffer<float> chorusModeBuffer;
    kavro::LinearRamp<float> chorusModeRamp; // 0 Chorus, 1 Ensemble
    juce::dsp::Reverb reverb;
    juce::dsp::Chorus<float> reverbChorus;
    int reverbChorusIdleCount = -1; // samples since the reverb chorus last ran; -1 = its line is clear
    kavro::EffectRest phaserRest, delayRest, reverbRest;
    // Audio; tests turn an effect's rest off to compare against its tail without it (the chorus has none).
    std::array<bool, kavro::kNumEffects> effectMayRest { true, true, true, true };
    juce::dsp::StateVariableTPTFilter<float> phaserLowCut, phaserHighCut, reverbHighCut;
    juce::AudioBuffer<float> delayBuffer, predelayBuffer, dryBuffer, fxBuffer;
    std::array<kavro::LinearRamp<float>, kavro::kNumEffects> bypassRamps {}; // 1 on, 0 bypassed
    int delayWriteIndex = 0;
    int predelayWriteIndex = 0;
    int predelaySamples = 0;
    float delayHighCutState[2] {};
    float delayHighCutCoefficient = 1.0f;
    kavro::LinearRamp<float> delayTimeSmoother; // samples
    kavro::ReverbShapeBands reverbShapeState[2];
    kavro::ReverbShapeCoefficients reverbShapeCoefficients;
    kavro::FxParamCache fxParamCache;

    // All effects, then phaser, chorus, delay, reverb; sized once, at construction.
    juce::AudioBuffer<float> fxMixModulationBuffers { 1 + kavro::kNumEffects, kavro::kMaxMixModulationSamples };
    int fxMixSampleCount = 0;
    float fxMixAllMax = -1.0f;
    std::array<float, kavro::kNumEffects> fxMixEffectMax {};
    bool fxMixAllActive = false, fxMixEffectsActive = false;
    // The mix knobs, each moving linearly from the value it had; a block with one moving is in per-sample mode.
    std::array<kavro::LinearRamp<float>, kavro::kNumEffects> fxMixRamps {};
    bool fxMixRampsRunning = false;
    // 0..1 on what enters an effect: 0 while its state is clear and it waits to start.
    std::array<kavro::LinearRamp<float>, kavro::kNumEffects> fxInputFades {};
    kavro::LinearRamp<float> masterRamp; // the Volume knob

    // --- output analysis (engine/OutputAnalysis.cpp) --------------------------------------
    void setMeterEnabled (bool on);                                  // message
    kavro::StereoLevels takeMeterLevels();                           // message
    void setScopeEnabled (bool on);                                  // message
    bool fetchScopeSnapshot (kavro::ScopeSnapshot& destination);     // message
    void updateOutputMeter (const juce::AudioBuffer<float>& output); // audio
    void captureScopeBlock (const juce::AudioBuffer<float>& output); // audio
    int countActiveVoices() const;                                   // audio
    kavro::OutputAnalysis outputAnalysis;

    // --- mono note priority and phrase detection ------------------------------------------
    void resetMonoTables() noexcept; // audio (and prepareToPlay, releaseResources)
    kavro::HeldNoteTables heldNoteTables; // audio thread only
    kavro::HeldNoteBits heldNoteBits;     // audio thread only
    bool previousMono = false;

private:
    friend struct SoftwareManagerLocation; // lets a test point the launch at a program of its own
    juce::File softwareManagerProgram { "/opt/Kavro Audio/Kavro Software Manager/Kavro Software Manager" };

    void cacheParameterPointers();
    void resetControllerSources() noexcept;
    void startLfoSegment (int lfo, int waveform, bool restart) noexcept;
    // What prepareToPlay and releaseResources both clear: notes, tables, wheels and pending load.
    void resetPlaybackState();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KavroSynthesizerAudioProcessor)
};
