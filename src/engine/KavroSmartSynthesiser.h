#pragma once

#include "engine/ArpStepEvent.h"
#include "engine/MonoNotePriority.h" // kNumMidiChannels

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

namespace kavro
{
inline constexpr int kMaxUnisonStack = 8;       // voices per note
inline constexpr int kPitchWheelChannelSlots = 128; // voice indices with a pitch-wheel channel entry
inline constexpr int kCentrePitchWheel = 8192;      // 14-bit wheel value at rest

// Stack position of voice `index` of a stack of `count`: -1 .. +1 evenly, 0 for a lone voice.
inline float unisonStackPosition (int index, int count) noexcept
{
    return count >= 2 ? 2.0f * (float) index / (float) (count - 1) - 1.0f : 0.0f;
}
} // namespace kavro

// The processor's synthesiser: decides which voices play a note and how.
// On top of the framework's allocation it stacks unison voices, keeps a mono
// group that follows the latest note legato, steals by envelope level, hands
// the arpeggiator's hold, accent and slides to the voices, and adds its own
// pedal and all-notes/all-sound-off handling.
//
// Every operation runs on the audio thread under the framework's (re-entrant)
// lock, except the resets that prepareToPlay and releaseResources call, which
// take the same lock. Nothing here allocates.
class KavroSmartSynthesiser final : public juce::Synthesiser
{
public:
    using VoiceGroup = std::array<juce::SynthesiserVoice*, kavro::kMaxUnisonStack>;

    KavroSmartSynthesiser() = default;

    //==============================================================================
    // Note handling (audio thread, reached through renderNextBlock).
    void noteOn (int midiChannel, int midiNoteNumber, float velocity) override;
    void noteOff (int midiChannel, int midiNoteNumber, float velocity, bool allowTailOff) override;
    void handlePitchWheel (int midiChannel, int wheelValue) override;
    void handleController (int midiChannel, int controllerNumber, int controllerValue) override;
    void handleSustainPedal (int midiChannel, bool isDown) override;
    void handleSostenutoPedal (int midiChannel, bool isDown) override;

    //==============================================================================
    // Resets; each takes the lock itself.

    // Wrapper thread (prepareToPlay, releaseResources): stops every note at once
    // and clears the mono flag, the groups, the pedal and pitch-wheel tables.
    void resetNotesAndTables();
    // Audio thread (stop-all and arpeggiator resets): every note stopped at once,
    // sostenuto states, per-voice pitch-wheel channels and groups cleared.
    void stopAllNotesAndClearTables();
    // Audio thread (load and mono-change resets): every sounding voice released
    // with its tail, the mono groups forgotten.
    void releaseAllAndClearGroups();

    // Audio thread; changed only after every sounding voice was released.
    void setMonoEnabled (bool shouldBeMono);
    bool isMonoEnabled() const noexcept { return monoEnabled; }

    // Wrapper thread (prepareToPlay).
    void setRunningStandalone (bool isStandalone) noexcept { runningStandalone = isStandalone; }
    bool isRunningStandalone() const noexcept { return runningStandalone; }

    // Audio thread (settings push).
    void setUnisonCount (int count) noexcept { unisonCount = count; }
    int getUnisonCount() const noexcept { return unisonCount; }
    void setPerformanceUnison (bool on) noexcept { performanceUnison = on; }
    bool isPerformanceUnison() const noexcept { return performanceUnison; }

    // Audio thread (block processing): the arpeggiator step of the sub-block
    // about to render and its accent level. The step must outlive the render.
    void setPendingArpStep (const kavro::ArpStepEvent* step, float accent) noexcept
    {
        pendingArpStep = step;
        pendingArpAccent = accent;
    }

    // Audio thread (block processing): handles a sub-block's events, all at
    // startSample, without rendering, so that the voices starting a note can take
    // settings of their own before the render of the sub-block (with no events).
    void handleEventsWithoutRendering (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& events,
                                       int startSample)
    {
        renderNextBlock (buffer, events, startSample, 0);
    }

    //==============================================================================
    // Read-only views (audio thread, or tests).
    int getCurrentGroupSize() const noexcept { return currentGroupSize; }
    int getReleasedGroupSize() const noexcept { return releasedGroupSize; }
    int getOlderGroupSize() const noexcept { return olderGroupSize; }
    const VoiceGroup& getCurrentGroup() const noexcept { return currentGroup; }
    const VoiceGroup& getReleasedGroup() const noexcept { return releasedGroup; }
    const VoiceGroup& getOlderGroup() const noexcept { return olderGroup; }
    int getGroupNote() const noexcept { return groupNote; }
    int getGroupChannel() const noexcept { return groupChannel; }
    int getCurrentChannel() const noexcept { return currentChannel; }
    bool isSostenutoDown (int midiChannel) const noexcept;
    int getVoicePitchWheelChannel (int voiceIndex) const noexcept;
    bool hasVoicePitchWheelChannels() const noexcept { return anyVoicePitchWheelChannel; }
    int getLastPitchWheelValue (int midiChannel) const noexcept;

protected:
    void renderVoices (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;
    using juce::Synthesiser::renderVoices;

    juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound* sound, int midiChannel,
                                              int midiNoteNumber) const override;

    void handleMidiEvent (const juce::MidiMessage& message) override;

private:
    struct NoteFlags
    {
        bool hold = false;
        float accent = 0.0f;
    };

    void noteOnPolyphonic (juce::SynthesiserSound* sound, int channel, int note, float velocity);
    void noteOnMono (juce::SynthesiserSound* sound, int channel, int note, float velocity);
    bool moveGroupLegato (int previousChannel, int channel, int note, float velocity);
    int collectFreeVoices (juce::SynthesiserSound* sound, int wanted, VoiceGroup& into) const noexcept;
    NoteFlags noteFlagsFor (int channel, int note) const noexcept;
    void prepareStackVoice (juce::SynthesiserVoice* voice, int index, int count, NoteFlags flags,
                            bool levelDeclick) noexcept;
    void startStackVoice (juce::SynthesiserVoice* voice, juce::SynthesiserSound* sound, int channel,
                          int note, float velocity);

    void handleAllSoundOff (int channel);
    void handleAllNotesOff (int channel);
    void clearGroupsForChannel (int channel) noexcept;
    bool voiceBelongsToChannel (const juce::SynthesiserVoice& voice, int channel) const noexcept;
    void clearGroups() noexcept;
    void clearVoicePitchWheelChannels() noexcept;
    void setVoicePitchWheelChannel (int voiceIndex, int channel) noexcept; // 0 = the voice's own

    bool monoEnabled = false;
    bool runningStandalone = false;
    int unisonCount = 1;
    bool performanceUnison = false;

    VoiceGroup currentGroup {};
    int currentGroupSize = 0;
    VoiceGroup releasedGroup {}; // standalone program only
    int releasedGroupSize = 0;
    VoiceGroup olderGroup {};    // standalone program only
    int olderGroupSize = 0;
    int groupNote = -1;          // note that started currentGroup; -1 = none
    int groupChannel = 1;
    int currentChannel = 1;      // channel of the latest mono note-on

    std::array<bool, kavro::kNumMidiChannels> sostenutoDown {};
    // Per voice index: the channel whose pitch wheel the voice follows after a
    // mono move to another channel; 0 = its own channel.
    std::array<std::uint8_t, kavro::kPitchWheelChannelSlots> voicePitchWheelChannel {};
    bool anyVoicePitchWheelChannel = false;

    const kavro::ArpStepEvent* pendingArpStep = nullptr;
    float pendingArpAccent = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KavroSmartSynthesiser)
};
