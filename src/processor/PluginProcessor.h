#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <utility>

#include "processor/ParameterIds.h"
#include "processor/MidiLearn.h"
#include "engine/ArpSettings.h"
#include "engine/BlockProcessing.h"
#include "engine/KavroSmartSynthesiser.h"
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
    KavroSynthesizerAudioProcessor();
    ~KavroSynthesizerAudioProcessor() override;

    // --- lifecycle (wrapper thread) -------------------------------------------------------
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override; // audio
    using AudioProcessor::processBlock; // double precision keeps the framework's behaviour
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override; // message
    bool hasEditor() const override;
    bool isBusesLayoutSupported (const BusesLayout&) const override;

    // --- programs (any thread the host uses) ----------------------------------------------
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    // Factory program loader and its setters (programs/FactoryProgramLoader.cpp).
    void loadFactoryProgram (int index);
    void setParameterPlain (const juce::String& id, float plainValue);
    void setParameterChoice (const juce::String& id, bool on);
    void setParameterNormalised (const char* id, float normalisedValue);
    juce::String getFactoryProgramTags (int index) const; // any

    // --- saved state (processor/ProcessorState.cpp; message or host thread) --------------
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    juce::ValueTree copyStateWithArp();
    void readArpFromState (const juce::ValueTree& state);
    void loadStateKeepingMidiLearn (const void* data, int sizeInBytes);

    // --- user patch information (message or host thread) ---------------------------------
    void setUserPatchInfo (const juce::String& name, const juce::String& file, bool notifyHost);
    std::pair<juce::String, juce::String> getUserPatchInfo() const;
    int getUserPatchChangeCounter() const noexcept { return userPatchChangeCounter.load (std::memory_order_acquire); }

    // Starts the software manager as a separate process (message).
    bool launchSoftwareManager();

    // --- arpeggiator settings (engine/ArpSettings.cpp) ------------------------------------
    void setArpSettings (const kavro::ArpSettings& settings); // message
    void setArpTempo (std::int32_t tenthsOfBpm, bool useHostTempo); // message
    void setArpAccentAmount (std::int32_t amount); // message
    void setArpStepAccent (unsigned step, unsigned level); // message
    void setArpStepPitch (unsigned step, std::int32_t semitones); // message
    void getArpStepPitches (std::int32_t (&out)[16]) const; // message
    void unpackArpStepPitches (std::int32_t (&out)[16]); // audio

    // --- accessors ------------------------------------------------------------------------
    juce::AudioProcessorValueTreeState& getParameterTree() noexcept { return parameterTree; }
    kavro::MidiLearn& getMidiLearn() noexcept { return midiLearn; }
    KavroSmartSynthesiser& getSynth() noexcept { return synth; }
    BasicSynthVoice* getVoice (int index) const noexcept { return voices[(size_t) index]; }
    double getCurrentSampleRate() const noexcept { return currentSampleRate; }
    int getMaxBlockSize() const noexcept { return maxBlockSize; }
    bool isPrepared() const noexcept { return prepared; }

    // Notifies the host that state outside the parameter tree changed.
    void notifyNonParameterStateChanged();

    // --- members --------------------------------------------------------------------------
    juce::AudioProcessorValueTreeState parameterTree;
    kavro::MidiLearn midiLearn;
    juce::MidiKeyboardState keyboardState;

    // Wheel values the editor wants sent (-1 = none); taken by the audio thread by exchange.
    std::atomic<int> pendingPitchWheel { -1 };
    std::atomic<int> pendingModWheel { -1 };
    // Last wheel values the audio thread saw; the editor's wheels read them.
    std::atomic<int> pitchWheelValue { 8192 };
    std::atomic<int> modWheelRawValue { 0 };

    kavro::VoiceDiagnosticLogger diagnosticsLogger;
    KavroSmartSynthesiser synth;
    std::array<BasicSynthVoice*, kavro::kNumVoices> voices {};

    // Raw-value pointers to each parameter's atomic plain value, looked up once.
#define KAVRO_DECLARE_PARAM_POINTER(id) std::atomic<float>* id##Param = nullptr;
    KAVRO_FIXED_PARAMETER_IDS (KAVRO_DECLARE_PARAM_POINTER)
    std::array<std::array<std::atomic<float>*, kavro::kLfoParamsPerLfo>, kavro::kNumLfos> lfoParams {};
    std::array<std::atomic<float>*, kavro::kNumLfos> lfoUnipolarParams {};
    std::array<std::atomic<float>*, kavro::kNumMatrixSlots> matrixSourceParams {};
    std::array<std::atomic<float>*, kavro::kNumMatrixSlots> matrixMacroSourceParams {};
    std::array<std::atomic<float>*, kavro::kNumMacros> macroParams {};
    std::array<std::atomic<float>*, kavro::kNumMatrixSlots> matrixOffsetParams {};
    std::array<std::atomic<float>*, kavro::kNumMatrixSlots> matrixModifierParams {};
    std::array<std::atomic<float>*, kavro::kNumMatrixSlots> matrixDepthParams {};
    std::array<std::atomic<float>*, kavro::kNumMatrixSlots> matrixDestinationParams {};
    KAVRO_EFFECT_PARAMETER_IDS (KAVRO_DECLARE_PARAM_POINTER)
#undef KAVRO_DECLARE_PARAM_POINTER

    // Arpeggiator settings words, read lock-free by the audio thread.
    ArpSettingsWord arpSettingsWord { kavro::kDefaultArpSettingsWord };
    ArpTempoWord arpTempoWord { kavro::kDefaultArpTempoWord };
    std::atomic<std::uint64_t> arpStepPitches[2] { {0}, {0} }; // 16 six-bit signed semitone fields
    std::atomic<std::uint32_t> arpAccentLevels { 0 };          // 16 two-bit level codes
    std::atomic<std::int32_t> arpAccentAmount { kavro::kDefaultArpAccentAmount };
    kavro::ArpStepPitchCache arpStepPitchCache; // audio thread only (unpackArpStepPitches)

    double currentSampleRate = 44100.0;
    std::array<float, 2> nyquistLimits { 22050.0f, 21609.0f }; // 0.5 sr, 0.49 sr
    int scopeStride = 1;

    std::atomic<int> currentProgramIndex { 0 };

    mutable juce::CriticalSection patchInfoLock;
    juce::String userPatchName, userPatchFile; // guarded by patchInfoLock
    std::atomic<int> userPatchChangeCounter { 0 };

    int maxBlockSize = 1;
    bool prepared = false;

    // --- block processing (engine/BlockProcessing.cpp) ------------------------------------
    void prepareBlockProcessing (int samplesPerBlock); // wrapper thread, from prepareToPlay
    void releaseBlockProcessing() noexcept;            // wrapper thread, from releaseResources
    // Audio thread work buffers, reserved by prepare: the block's MIDI with the on-screen
    // wheels, the output of mono note priority, and the events of one sub-block.
    juce::MidiBuffer scratchMidi, monoMidi, subBlockMidi;
    double hostBpm = 120.0;                      // last valid host tempo, 20..400 BPM
    std::atomic<double> displayedHostBpm { 0.0 }; // this block's host tempo, 0 = none; the editor reads it
    double hostPpqPosition = 0.0;                // quarter notes at block start
    bool hostPpqValid = false;
    bool hostPlaying = false;
    kavro::ArpTransportState arpTransportState;
    bool previousArpEnabled = false;
    std::atomic<int> arpPlayingStep { -1 }; // -1 = none; the editor's arpeggiator panel reads it
    bool snapAmpLevelTotal = true;          // the next matrix evaluation sets the amp level without smoothing

    // --- voice settings push (engine/VoiceSettingsPush.cpp) -------------------------------
    void updateVoiceParameters (bool pushAllVoices, bool blockStart) noexcept; // audio, per sub-block
    void updateVoiceActivity (int activeVoiceCount, int numSamples) noexcept;  // audio, once per block
    kavro::VoicePushInputs readVoicePushInputs() const noexcept;              // audio (constructor once)
    void seedModulatedDestinationValues() noexcept;                           // constructor
    kavro::DestinationValues modulationTotals {}; // the matrix's smoothed totals; all 0 until it fills them
    kavro::VoicePushRecord voicePushRecord;       // lastVoiceSnapshot, voiceSnapshotValid, lastPushReachedAllVoices
    kavro::CutoffPowerMemo cutoffPowerMemo;
    float voiceActivity = 0.0f; // smoothed share of sounding voices, 0..1; scales the analog spread
    float voiceActivityCoefficient = 0.0f;
    int voiceActivityCoefficientBlockLength = -1; // -1: recompute at the next block
    double voiceActivityCoefficientSampleRate = 0.0;
    // Written at a block's first sub-block, read by the editor's rings; a reader may see two blocks.
    std::array<std::atomic<float>, kavro::kNumModulationDestinations> modulatedDestinationValues {};

    // --- output analysis (engine/OutputAnalysis.cpp) --------------------------------------
    void setMeterEnabled (bool on);                                  // message
    kavro::StereoLevels takeMeterLevels();                           // message
    void setScopeEnabled (bool on);                                  // message
    bool fetchScopeSnapshot (kavro::ScopeSnapshot& destination);     // message
    void updateOutputMeter (const juce::AudioBuffer<float>& output); // audio
    void captureScopeBlock (const juce::AudioBuffer<float>& output); // audio
    int countActiveVoices() const;                                   // audio
    kavro::OutputAnalysis outputAnalysis;

    // Mono-mode note priority and the held-key set of phrase detection (audio thread only).
    kavro::HeldNoteTables heldNoteTables;
    kavro::HeldNoteBits heldNoteBits;
    bool previousMono = false;

    std::atomic<bool> loadResetRequested { false };
    std::atomic<bool> allNotesOffRequested { false };
    std::atomic<bool> keyboardRepaintRequested { false };

private:
    void cacheParameterPointers();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KavroSynthesizerAudioProcessor)
};
