#pragma once

// The performance unison group a voice owns: a small synthesiser of 8
// oscillator-only member voices and 6 bus voices. The members play one note
// spread across the unison positions into a summed buffer; one pair of bus
// voices then runs envelopes, filter and amplifier over that sum, left and
// right, so a thick stack costs one filter and envelope set per channel.
//
// Built with its leader voice; everything else runs on the audio thread,
// called by the leader, and allocates nothing. The group synthesiser's own
// MIDI handling and lock are never used.

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>

class BasicSynthVoice;

namespace PerformanceUnisonGroup
{
class Owner final : public juce::Synthesiser
{
public:
    static constexpr int kNumGroupVoices = 14;
    static constexpr int kNumMembers = 8;      // slots 0..7; bus voices in 8..13
    static constexpr int kChunkSamples = 16;

    explicit Owner (int baseIndex);
    ~Owner() override;

    // With the leader's preparation (message thread, no render running).
    void prepareGroup (double sampleRate, int maxBlockSize);

    // Copies the leader's settings to the voices in use; the mono switch stays off.
    void syncMembersFromLeader (BasicSynthVoice& leader) noexcept;

    void startGroupNote (BasicSynthVoice& leader, int size, int note, float velocity, int wheel, bool hold,
                         float accent) noexcept;
    // A legato change: members move silently, the bus pair with the velocity (an accent when above 0).
    void forwardNoteChange (int note, float velocity) noexcept;
    // With tail-off only the bus pair releases, the members run on under it.
    void stopGroupNote (bool allowTailOff) noexcept;
    void forwardPitchWheel (int value) noexcept;

    // Renders the bus pair's output over the summed members into `output`
    // (channel 0 left, channel 1 right when there are two), in chunks of 16.
    void renderGroup (juce::AudioBuffer<float>& output, int startSample, int numSamples) noexcept;

    // The first bus voice of the pair serving a group of n: 8 for 4 and 5, 10 for 6 and 7, 12 for 8.
    static int selectedBusPair (int n) noexcept { return 8 + 2 * (n < 3 ? 0 : std::min ((n - 4) / 2, 2)); }

    int getNumGroupVoices() const noexcept { return kNumGroupVoices; }
    BasicSynthVoice* getGroupVoice (int index) const noexcept
    {
        return index >= 0 && index < kNumGroupVoices ? groupVoices[(size_t) index] : nullptr;
    }
    int getMemberCount() const noexcept { return memberCount; }
    int getBaseVoiceIndex() const noexcept { return baseVoiceIndex; }

    // The group output the leader mixes into its output: stereo, or mono for a one-channel output.
    juce::AudioBuffer<float>& getScratchBuffer (bool stereo) noexcept { return stereo ? groupOutputStereo : groupOutputMono; }

private:
    void renderBusVoice (BasicSynthVoice& voice, const float* input, juce::AudioBuffer<float>& output,
                         int outputChannel, int outputStart, int length) noexcept;

    std::array<BasicSynthVoice*, kNumGroupVoices> groupVoices {}; // owned by the synthesiser base
    int memberCount = 0; // 0 while no group note sounds
    int baseVoiceIndex = 0;

    // 16 samples each. The member sum stays apart from the group output, so that
    // only the filtered bus signal ever reaches the leader's output.
    juce::AudioBuffer<float> memberSumStereo { 2, kChunkSamples };
    juce::AudioBuffer<float> memberSumMono { 1, kChunkSamples };
    juce::AudioBuffer<float> busScratch { 1, kChunkSamples };
    juce::AudioBuffer<float> groupOutputStereo { 2, kChunkSamples };
    juce::AudioBuffer<float> groupOutputMono { 1, kChunkSamples };

    JUCE_DECLARE_NON_COPYABLE (Owner)
};
} // namespace PerformanceUnisonGroup
