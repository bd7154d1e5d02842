#pragma once

// The performance unison group a voice owns: a small synthesiser of member
// and bus voices that renders one thick unison note with a single filter and
// envelope set per channel.
//
// For now the group holds no voices: it accepts the calls its leader makes
// (preparation, settings copy, state reset) and does nothing with them, so
// that the leader's code paths that reach it are already in place.

#include <juce_audio_basics/juce_audio_basics.h>

class BasicSynthVoice;

namespace PerformanceUnisonGroup
{
class Owner
{
public:
    static constexpr int kNumGroupVoices = 14;

    explicit Owner (int baseIndex) : baseVoiceIndex (baseIndex) {}

    // Message thread (with the processor's preparation).
    void prepareGroup (double sampleRate, int maxBlockSize) noexcept
    {
        preparedSampleRate = sampleRate;
        preparedBlockSize = maxBlockSize;
        ++prepareCount;
    }

    // Audio thread: copy the leader's settings to the voices in use.
    void syncMembersFromLeader (BasicSynthVoice& leader) noexcept
    {
        lastSyncedLeader = &leader;
        ++syncCount;
    }

    // Audio thread: the leader's note events.
    void startGroupNote (BasicSynthVoice& /*leader*/, int size, int /*note*/, float /*velocity*/, int /*wheel*/,
                         bool /*hold*/, float /*accent*/) noexcept
    {
        lastGroupNoteSize = size;
        ++startNoteCount;
    }

    void forwardNoteChange (int /*note*/, float /*velocity*/) noexcept
    {
        ++noteChangeCount;
    }

    void stopGroupNote (bool /*allowTailOff*/) noexcept
    {
        ++stopNoteCount;
    }

    void forwardPitchWheel (int value) noexcept
    {
        lastPitchWheel = value;
        ++pitchWheelCount;
    }

    int startNoteCount = 0;
    int noteChangeCount = 0;
    int stopNoteCount = 0;
    int pitchWheelCount = 0;
    int lastGroupNoteSize = 0;
    int lastPitchWheel = -1;

    // Voices of the group in slot order; none yet.
    int getNumGroupVoices() const noexcept { return 0; }
    BasicSynthVoice* getGroupVoice (int) const noexcept { return nullptr; }

    int getBaseVoiceIndex() const noexcept { return baseVoiceIndex; }

    // Audio thread: renders the group's voices into the first numSamples
    // samples of a scratch buffer. No voices yet, so nothing is added.
    void renderGroup (juce::AudioBuffer<float>&, int, int) noexcept {}

    // Scratch for one chunk of the leader's render: stereo, or mono for a
    // one-channel output.
    static constexpr int kChunkSamples = 16;
    juce::AudioBuffer<float>& getScratchBuffer (bool stereo) noexcept { return stereo ? memberSumStereo : memberSumMono; }

    // What reached the group, for the leader's tests.
    int prepareCount = 0;
    int syncCount = 0;
    double preparedSampleRate = 0.0;
    int preparedBlockSize = 0;
    BasicSynthVoice* lastSyncedLeader = nullptr;

private:
    int baseVoiceIndex = 0;
    juce::AudioBuffer<float> memberSumStereo { 2, kChunkSamples };
    juce::AudioBuffer<float> memberSumMono { 1, kChunkSamples };
};
} // namespace PerformanceUnisonGroup
