/*
 * Plays one note of a leader voice through a private synthesiser: the member voices add into a
 * small scratch buffer, and one pair of bus voices takes that sum as input and writes the audible
 * result. A start stops what was sounding, copies the leader's settings, then starts members and
 * pair. The member count set there decides which slots later calls address, so it must stay
 * unchanged through a release. The render call ends the note itself once both bus voices are
 * inactive.
 */
#include "voice/PerformanceUnisonGroup.h"

#include "engine/BasicSynthSound.h"
#include "engine/KavroSmartSynthesiser.h" // unisonStackPosition
#include "voice/BasicSynthVoice.h"

namespace PerformanceUnisonGroup
{
namespace
{
constexpr int kGroupChannel = 1; // MIDI channel of every group voice

// Bus voices take the leader's own index or one of its members', so their analog
// tolerances match voices of the group: slots 8, 10, 12 the leader's, 9, 11, 13 members 3, 5, 7.
int groupVoiceIndex (int base, int slot) noexcept
{
    if (slot < Owner::kNumMembers)
        return base + slot;
    return (slot % 2 == 0) ? base : base + (slot - Owner::kNumMembers) + 2;
}
} // namespace

Owner::Owner (int baseIndex) : baseVoiceIndex (baseIndex)
{
    for (int slot = 0; slot < kNumGroupVoices; ++slot)
    {
        auto* voice = new BasicSynthVoice (groupVoiceIndex (baseIndex, slot), nullptr);
        voice->setRole (slot < kNumMembers ? kavro::VoiceRole::GroupMember : kavro::VoiceRole::GroupBus);
        groupVoices[(size_t) slot] = voice;
        // The base takes ownership and deletes the voice, so groupVoices holds plain pointers that
        // stay valid only while no voice is removed from the base.
        addVoice (voice);
    }
    addSound (new BasicSynthSound());
}

Owner::~Owner() = default;

void Owner::prepareGroup (double sampleRate, int maxBlockSize)
{
    // A hard stop comes first, so that no voice carries a running note over to the new rate or
    // block size.
    stopGroupNote (false);
    setCurrentPlaybackSampleRate (sampleRate);
    for (auto* voice : groupVoices)
        voice->prepareVoice (sampleRate, maxBlockSize, 2);
}

void Owner::syncMembersFromLeader (BasicSynthVoice& leader) noexcept
{
    if (! leader.isSettingsCacheValid())
        return;

    auto settings = leader.getSettingsCache();
    settings[kavro::settingMonoMode] = 0.0f; // group voices never glide or go legato on their own

    const int pair = selectedBusPair (memberCount);
    for (int slot = 0; slot < kNumGroupVoices; ++slot)
    {
        // With 4 members the slots in use are 0 to 3, 8 and 9; the others keep older settings, so
        // the member count must be set before this runs.
        const bool inUse = slot < memberCount || slot == pair || slot == pair + 1;
        if (! inUse)
            continue;

        auto& voice = *groupVoices[(size_t) slot];
        voice.setFormantLock (leader.formantLock.getTarget() > 0.5f);
        voice.setWavetablePositions (leader.wavetablePosition1.getTarget(), leader.wavetablePosition2.getTarget());
        voice.setSyncOscillators (leader.osc1SyncUnit.getSyncShape(), leader.osc2SyncUnit.getSyncShape(),
                                  leader.osc1SyncUnit.getSyncWave(), leader.osc2SyncUnit.getSyncWave());
        voice.setHardSyncRingMod (leader.crossModUnit.isEnabled(), leader.crossModUnit.getLevel());
        voice.setVoiceParameters (settings);
        if (leader.envelopeShapeCache.valid)
            voice.setEnvelopeShapes (leader.envelopeShapeCache.amp, leader.envelopeShapeCache.filter);
    }
}

void Owner::startGroupNote (BasicSynthVoice& leader, int size, int note, float velocity, int wheel, bool hold,
                            float accent) noexcept
{
    // Must come before the new count is stored, since it zeroes it. Going from 8 members to 4
    // moves the pair from slots 12 and 13 to 8 and 9, and renderGroup would no longer reach the
    // old pair to let it finish.
    stopGroupNote (false);
    memberCount = std::clamp (size, 0, kNumMembers);
    syncMembersFromLeader (leader);

    auto* sound = getSound (0).get();
    // startVoice hands this stored value to startNote, so the wheel has to be written before the
    // first voice starts.
    lastPitchWheelValues[kGroupChannel - 1] = wheel;

    for (int i = 0; i < memberCount; ++i)
    {
        auto* member = groupVoices[(size_t) i];
        // Position, hold and accent go in before startVoice, which calls the voice's startNote at
        // once.
        member->setUnisonPosition (kavro::unisonStackPosition (i, memberCount), memberCount);
        member->pendingHold = hold;
        member->pendingAccent = 0.0f; // the accent belongs to the bus pair's filter and amplifier
        startVoice (member, sound, kGroupChannel, note, velocity);
    }

    const int pair = selectedBusPair (memberCount);
    for (int slot : { pair, pair + 1 })
    {
        auto* bus = groupVoices[(size_t) slot];
        bus->setUnisonPosition (0.0f, 1);
        bus->pendingHold = hold;
        bus->pendingAccent = accent;
        startVoice (bus, sound, kGroupChannel, note, velocity);
    }
}

void Owner::forwardNoteChange (int note, float velocity) noexcept
{
    if (memberCount == 0)
        return;

    for (int i = 0; i < memberCount; ++i)
        groupVoices[(size_t) i]->changeNoteLegato (note, 0.0f);

    const int pair = selectedBusPair (memberCount);
    groupVoices[(size_t) pair]->changeNoteLegato (note, velocity);
    groupVoices[(size_t) pair + 1]->changeNoteLegato (note, velocity);
}

void Owner::stopGroupNote (bool allowTailOff) noexcept
{
    if (allowTailOff)
    {
        // The count is kept, as renderGroup still needs it to find the releasing pair and its
        // members.
        const int pair = selectedBusPair (memberCount);
        groupVoices[(size_t) pair]->stopNote (0.0f, true);
        groupVoices[(size_t) pair + 1]->stopNote (0.0f, true);
        return;
    }

    for (auto* voice : groupVoices)
        voice->stopNote (0.0f, false);
    memberCount = 0;
}

void Owner::forwardPitchWheel (int value) noexcept
{
    for (auto* voice : groupVoices)
        voice->pitchWheelMoved (value);
}

void Owner::renderBusVoice (BasicSynthVoice& voice, const float* input, juce::AudioBuffer<float>& output,
                            int outputChannel, int outputStart, int length) noexcept
{
    busScratch.clear();
    // The input pointer is lent for this one call and taken back after it, because the buffer
    // behind it is refilled for the next chunk.
    voice.busInput = const_cast<float*> (input);
    // Renders even when the channel is -1, so that the right voice advances along with the left
    // one on a mono output.
    voice.renderNextBlock (busScratch, 0, length);
    voice.busInput = nullptr;

    // Copied into a clear output, added otherwise; nothing when the voice wrote nothing.
    if (outputChannel >= 0 && ! busScratch.hasBeenCleared())
        output.addFrom (outputChannel, outputStart, busScratch, 0, 0, length);
}

void Owner::renderGroup (juce::AudioBuffer<float>& output, int startSample, int numSamples) noexcept
{
    const bool stereo = output.getNumChannels() >= 2;
    auto& memberSum = stereo ? memberSumStereo : memberSumMono;
    const int pair = selectedBusPair (memberCount);
    auto& left = *groupVoices[(size_t) pair];
    auto& right = *groupVoices[(size_t) pair + 1];

    for (int offset = 0; offset < numSamples; offset += kChunkSamples)
    {
        // Tested for each chunk because the pair may finish partway; what remains of the output is
        // then left as it is.
        if (! left.isVoiceActive() && ! right.isVoiceActive())
            break;

        const int length = std::min (kChunkSamples, numSamples - offset);
        memberSum.clear();
        for (int i = 0; i < memberCount; ++i)
            groupVoices[(size_t) i]->renderNextBlock (memberSum, 0, length);

        renderBusVoice (left, memberSum.getReadPointer (0), output, 0, startSample + offset, length);
        renderBusVoice (right, memberSum.getReadPointer (stereo ? 1 : 0), output, stereo ? 1 : -1,
                        startSample + offset, length);
    }

    // The members were not released with the pair, so they are cut here once it is done; this also
    // sets the count to 0.
    if (! left.isVoiceActive() && ! right.isVoiceActive())
        stopGroupNote (false);
}
} // namespace PerformanceUnisonGroup
