/*
 * Turns note events into stacks of unison voices on top of juce::Synthesiser. A note-on takes the
 * polyphonic path, where a repeated note is released and a new stack started, or the mono path,
 * where a group with a key still down moves to the new note. Both use free voices first and may
 * then steal, and both call prepareStackVoice before startStackVoice. The mono groups, sostenuto
 * pedals and per-voice pitch wheel channels are shared state that note-offs, controllers and the
 * all-off messages keep in step, guarded by the synthesiser's re-entrant lock.
 */
#include "engine/KavroSmartSynthesiser.h"

#include "voice/BasicSynthVoice.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kMinPerformanceGroup = 4;         // voices
constexpr float kStealLevelTolerance = 1.0e-5f; // amp-envelope levels this close count as equal
constexpr int kResetAllControllers = 121;

bool isMidiChannel (int channel) noexcept { return channel >= 1 && channel <= kavro::kNumMidiChannels; }

bool hasPitchWheelChannelSlot (int voiceIndex) noexcept
{
    return voiceIndex >= 0 && voiceIndex < kavro::kPitchWheelChannelSlots;
}

int stackSizeFor (int unisonCount) noexcept { return juce::jlimit (1, kavro::kMaxUnisonStack, unisonCount); }

BasicSynthVoice* asBasicVoice (juce::SynthesiserVoice* voice) noexcept
{
    return dynamic_cast<BasicSynthVoice*> (voice);
}

const BasicSynthVoice* asBasicVoice (const juce::SynthesiserVoice* voice) noexcept
{
    return dynamic_cast<const BasicSynthVoice*> (voice);
}

bool groupContains (const KavroSmartSynthesiser::VoiceGroup& group, int size, const juce::SynthesiserVoice* voice) noexcept
{
    for (int i = 0; i < size; ++i)
        if (group[(size_t) i] == voice)
            return true;
    return false;
}

void emptyGroup (KavroSmartSynthesiser::VoiceGroup& group, int& size) noexcept
{
    group.fill (nullptr);
    size = 0;
}

// Running best candidate of one stealing class.
struct StealCandidate
{
    juce::SynthesiserVoice* voice = nullptr;
    float level = 0.0f;

    // Lowest level wins; levels within the tolerance go by start order.
    void offerByLevel (juce::SynthesiserVoice* candidate, float candidateLevel) noexcept
    {
        // With a best level of 0.5, a candidate at 0.500005 counts as equal and wins if it started
        // earlier, while one at 0.4999 wins whatever its age.
        if (voice == nullptr || candidateLevel < level - kStealLevelTolerance
            || (std::abs (candidateLevel - level) <= kStealLevelTolerance && candidate->wasStartedBefore (*voice)))
        {
            voice = candidate;
            level = candidateLevel;
        }
    }

    void offerByAge (juce::SynthesiserVoice* candidate) noexcept
    {
        if (voice == nullptr || candidate->wasStartedBefore (*voice))
            voice = candidate;
    }
};
} // namespace

//==============================================================================
void KavroSmartSynthesiser::noteOn (int midiChannel, int midiNoteNumber, float velocity)
{
    const juce::ScopedLock sl (lock);

    for (auto* sound : sounds)
    {
        if (! (sound->appliesToNote (midiNoteNumber) && sound->appliesToChannel (midiChannel)))
            continue;

        if (monoEnabled)
            noteOnMono (sound, midiChannel, midiNoteNumber, velocity);
        else
            noteOnPolyphonic (sound, midiChannel, midiNoteNumber, velocity);

        return; // the synthesiser has one sound
    }
}

void KavroSmartSynthesiser::noteOnPolyphonic (juce::SynthesiserSound* sound, int channel, int note, float velocity)
{
    // A note still ringing (pedal or tail) is released before it sounds again.
    for (auto* voice : voices)
        if (voice->getCurrentlyPlayingNote() == note && voice->isPlayingChannel (channel))
            stopVoice (voice, 1.0f, true);

    const int n = stackSizeFor (unisonCount);
    // Below four voices, or with performanceUnison off, the stack is made of independent voices
    // without a leader.
    const bool groupMode = unisonCount >= kMinPerformanceGroup && performanceUnison;
    const auto flags = noteFlagsFor (channel, note);

    // Free voices are gathered before the first start. When they run short, findFreeVoice may
    // steal one; when it returns null the stack ends early, and its voices keep the positions laid
    // out for n.
    VoiceGroup collected {};
    const int numCollected = collectFreeVoices (sound, n, collected);
    BasicSynthVoice* groupLeader = nullptr;

    for (int i = 0; i < n; ++i)
    {
        auto* voice = i < numCollected ? collected[(size_t) i]
                                       : findFreeVoice (sound, channel, note, isNoteStealingEnabled());
        if (voice == nullptr)
            break;

        prepareStackVoice (voice, i, n, flags, false);

        if (groupMode)
        {
            if (auto* basic = asBasicVoice (voice))
            {
                if (groupLeader == nullptr)
                {
                    // The first voice leads: it sits in the centre as a single voice and carries
                    // the size of the group, while the others point to it. This has to follow
                    // prepareStackVoice, which would overwrite the leader's position, and to come
                    // before the voice starts.
                    groupLeader = basic;
                    basic->setUnisonPosition (0.0f, 1);
                    basic->pendingGroupSize = n;
                }
                else
                {
                    basic->pendingStackLeader = groupLeader;
                }
            }
        }

        startStackVoice (voice, sound, channel, note, velocity);
    }
}

// Tries three ways in turn: move the group if a key is still down, reuse the older of two
// remembered groups when running standalone, or build a fresh group. Remembering two makes
// separate notes of one stack size alternate: after notes A and B are released, C takes A's voices
// while B rings out, and D takes B's.
void KavroSmartSynthesiser::noteOnMono (juce::SynthesiserSound* sound, int channel, int note, float velocity)
{
    // Kept for moveGroupLegato, which compares the two channels after currentChannel has been
    // overwritten.
    const int previousChannel = currentChannel;
    currentChannel = channel;

    if (moveGroupLegato (previousChannel, channel, note, velocity))
        return;

    const int h = stackSizeFor (unisonCount);
    const auto flags = noteFlagsFor (channel, note);

    if (runningStandalone)
    {
        // A size of 0 means nothing is remembered. A group that was cut short for lack of voices
        // also counts as another size, for example 3 voices against a stack of 4.
        const bool sizeChanged = (releasedGroupSize != 0 && releasedGroupSize != h)
                              || (olderGroupSize != 0 && olderGroupSize != h);

        if (sizeChanged)
        {
            // Remembered groups of another size can never be reused: cut them off now.
            for (int i = 0; i < releasedGroupSize; ++i)
                if (auto* voice = releasedGroup[(size_t) i]; voice != nullptr && voice->isVoiceActive())
                    stopVoice (voice, 0.0f, false);
            for (int i = 0; i < olderGroupSize; ++i)
                if (auto* voice = olderGroup[(size_t) i]; voice != nullptr && voice->isVoiceActive())
                    stopVoice (voice, 0.0f, false);

            emptyGroup (releasedGroup, releasedGroupSize);
            emptyGroup (olderGroup, olderGroupSize);
        }
        else if (olderGroupSize == h
                 && std::all_of (olderGroup.begin(), olderGroup.begin() + h, [] (auto* v) { return v != nullptr; }))
        {
            // The group released before the last one: its tail is the older one,
            // while the last released group keeps its tail.
            currentGroup = olderGroup;
            currentGroupSize = h;
            emptyGroup (olderGroup, olderGroupSize);
            groupNote = note;
            groupChannel = channel;

            for (int i = 0; i < h; ++i)
            {
                auto* voice = currentGroup[(size_t) i];
                prepareStackVoice (voice, i, h, flags, true);
                startStackVoice (voice, sound, channel, note, velocity);
            }
            return;
        }
    }

    emptyGroup (currentGroup, currentGroupSize);
    currentGroupSize = h;
    groupNote = note;
    groupChannel = channel;

    VoiceGroup collected {};
    const int numCollected = collectFreeVoices (sound, h, collected);

    for (int i = 0; i < currentGroupSize; ++i)
    {
        auto* voice = i < numCollected ? collected[(size_t) i]
                                       : findFreeVoice (sound, channel, note, isNoteStealingEnabled());
        if (voice == nullptr)
        {
            currentGroupSize = i; // the group keeps the voices it really got
            break;
        }

        prepareStackVoice (voice, i, currentGroupSize, flags, false);
        currentGroup[(size_t) i] = voice;
        startStackVoice (voice, sound, channel, note, velocity);
    }
}

// Moves the whole group when at least one of its voices is active with its key down. Otherwise it
// returns false and noteOnMono goes on to start a group. The framework's startVoice is not
// involved; the voices change note through their own restart methods.
bool KavroSmartSynthesiser::moveGroupLegato (int previousChannel, int channel, int note, float velocity)
{
    bool keyHeld = false;
    for (int i = 0; i < currentGroupSize; ++i)
        if (auto* voice = currentGroup[(size_t) i]; voice != nullptr && voice->isVoiceActive() && voice->isKeyDown())
            keyHeld = true;

    if (! keyHeld)
        return false;

    const auto flags = noteFlagsFor (channel, note);
    const int channelWheel = isMidiChannel (channel) ? lastPitchWheelValues[channel - 1] : kavro::kCentrePitchWheel;

    for (int i = 0; i < currentGroupSize; ++i)
    {
        auto* voice = asBasicVoice (currentGroup[(size_t) i]);
        if (voice == nullptr)
            continue;

        if (previousChannel != channel)
        {
            // The voices keep their own channel; from now on they bend with the new one.
            const int entry = voice->isPlayingChannel (channel) ? 0 : channel;
            // A group begun on channel 1 and moved to 2 gets entry 2; moved back to 1 it gets 0
            // and follows its own channel again.
            setVoicePitchWheelChannel (voice->getVoiceIndex(), entry);
            if (entry != 0)
                anyVoicePitchWheelChannel = true;

            // The new channel's wheel may stand elsewhere, and no wheel event need come to say so;
            // without this the note would keep the old channel's bend.
            if (voice->pitchWheel != channelWheel)
                voice->pitchWheelMoved (channelWheel);
        }

        voice->pendingHold = flags.hold;
        voice->pendingAccent = flags.accent;

        if (runningStandalone)
            voice->restartVoiceNoteFromLevel (note, velocity);
        else
            voice->restartVoiceNote (note, velocity);
    }

    // groupNote and groupChannel stay those of the group's first note: the
    // framework still knows the voices by it, and the note-off goes to it.
    return true;
}

// Collects without reserving: a voice stays free until it is started, so the result holds only
// until the next start. Returns fewer than wanted when free voices run out.
int KavroSmartSynthesiser::collectFreeVoices (juce::SynthesiserSound* sound, int wanted, VoiceGroup& into) const noexcept
{
    int count = 0;
    for (auto* voice : voices)
    {
        if (count >= wanted)
            break;
        if (! voice->isVoiceActive() && voice->canPlaySound (sound))
            into[(size_t) count++] = voice;
    }
    return count;
}

// A note gets the pending step's hold and accent only if it has that step's channel and note and
// the step does not slide; a key played alongside gets the default flags.
KavroSmartSynthesiser::NoteFlags KavroSmartSynthesiser::noteFlagsFor (int channel, int note) const noexcept
{
    if (pendingArpStep != nullptr && pendingArpStep->slideTarget < 0 && pendingArpStep->channel == channel
        && pendingArpStep->note == note)
        return { pendingArpStep->hold != 0, pendingArpAccent };

    return {};
}

// Must run before startStackVoice: it asks whether the voice is still active, which tells of the
// old note only until the new one starts. Voices of another type are left as they are.
void KavroSmartSynthesiser::prepareStackVoice (juce::SynthesiserVoice* voice, int index, int count, NoteFlags flags,
                                               bool levelDeclick) noexcept
{
    auto* basic = asBasicVoice (voice);
    if (basic == nullptr)
        return;

    // A re-used voice fades its old output out under the new note.
    if (basic->isVoiceActive())
    {
        if (levelDeclick)
            basic->startLevelDeclickFade();
        else
            basic->startDeclickFade();
    }

    basic->setUnisonPosition (kavro::unisonStackPosition (index, count), count);
    basic->pendingHold = flags.hold;
    basic->pendingAccent = flags.accent;
}

void KavroSmartSynthesiser::startStackVoice (juce::SynthesiserVoice* voice, juce::SynthesiserSound* sound,
                                             int channel, int note, float velocity)
{
    auto* basic = asBasicVoice (voice);
    // An entry left by an earlier legato move would make the new note follow another channel's
    // wheel. While the flag is false no entry is in use, and the table needs no write.
    if (anyVoicePitchWheelChannel && basic != nullptr)
        setVoicePitchWheelChannel (basic->getVoiceIndex(), 0);

    // The framework hard-stops a sounding voice inside startVoice; the voice keeps
    // the declick fade armed for this restart through that stop.
    if (basic != nullptr)
        basic->restartingSoundingVoice = true;
    startVoice (voice, sound, channel, note, velocity);
    if (basic != nullptr)
        basic->restartingSoundingVoice = false;
}

//==============================================================================
void KavroSmartSynthesiser::noteOff (int midiChannel, int midiNoteNumber, float velocity, bool allowTailOff)
{
    const juce::ScopedLock sl (lock);

    // While a mono group is held, the note and channel passed in are not consulted: a note-off for
    // whichever key releases the group. If 60 was struck and then moved to 64, the framework is
    // told to release 60.
    if (monoEnabled && currentGroupSize > 0 && groupNote >= 0)
    {
        // Releases the group's voices whatever note they moved to: the
        // framework still knows them by the group's first note.
        juce::Synthesiser::noteOff (groupChannel, groupNote, velocity, allowTailOff);

        if (runningStandalone)
        {
            // The order matters: the released group moves to the older place before the current
            // one overwrites it. The group that was in the older place is forgotten, but its
            // voices are not stopped.
            olderGroup = releasedGroup;
            olderGroupSize = releasedGroupSize;
            releasedGroup = currentGroup;
            releasedGroupSize = currentGroupSize;
        }

        emptyGroup (currentGroup, currentGroupSize);
        groupNote = -1;
        currentChannel = 1;
        return;
    }

    juce::Synthesiser::noteOff (midiChannel, midiNoteNumber, velocity, allowTailOff);
}

//==============================================================================
void KavroSmartSynthesiser::renderVoices (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    const auto* step = pendingArpStep;
    // A pending step serves one render: note-ons handled before it read the step through
    // noteFlagsFor, and it is dropped here so that later notes cannot pick it up.
    pendingArpStep = nullptr;

    if (step != nullptr && step->slideTarget >= 0)
    {
        // A slide starts no note: voices holding the step's note on its channel change to the
        // target in place, before this stretch is rendered.
        for (auto* voice : voices)
        {
            if (! (voice->isKeyDown() && voice->getCurrentlyPlayingNote() == step->note
                   && voice->isPlayingChannel (step->channel)))
                continue;

            if (auto* basic = asBasicVoice (voice))
                basic->changeNoteLegato (step->slideTarget, pendingArpAccent);
        }
    }

    renderAllVoices (voices, buffer, startSample, numSamples);
}

// Ranks the voices in three classes and turns to the next class only if the one before is empty:
// releasing voices by lowest level, pedal-held ones by lowest level, held keys by age. A releasing
// voice at 0.3 is therefore taken before a pedal-held one at 0.01.
juce::SynthesiserVoice* KavroSmartSynthesiser::findVoiceToSteal (juce::SynthesiserSound* sound, int midiChannel,
                                                                 int midiNoteNumber) const
{
    StealCandidate releasing, pedalHeld, keyHeld;

    for (auto* voice : voices)
    {
        if (! voice->isVoiceActive() || ! voice->canPlaySound (sound))
            continue;

        const auto* basic = asBasicVoice (voice);
        // A voice without a readable envelope counts as full level, so quieter ones in its class
        // go first.
        const float level = basic != nullptr ? basic->getAmpEnvelopeLevel() : 1.0f;
        const bool envelopeReleasing = basic != nullptr && basic->isAmpEnvelopeReleasing();
        const bool pedal = voice->isSustainPedalDown() || voice->isSostenutoPedalDown();

        if (envelopeReleasing || (! voice->isKeyDown() && ! pedal))
            releasing.offerByLevel (voice, level);
        else if (! voice->isKeyDown())
            pedalHeld.offerByLevel (voice, level);
        else
            keyHeld.offerByAge (voice);
    }

    auto* chosen = releasing.voice != nullptr  ? releasing.voice
                 : pedalHeld.voice != nullptr ? pedalHeld.voice
                                              : keyHeld.voice;

    // Only reached when no sounding voice can play the sound.
    if (chosen == nullptr)
        chosen = juce::Synthesiser::findVoiceToSteal (sound, midiChannel, midiNoteNumber);

    // A stack or group is taken over through its leader.
    if (auto* basic = asBasicVoice (chosen); basic != nullptr && basic->stackLeader != nullptr)
        chosen = basic->stackLeader;

    return chosen;
}

//==============================================================================
void KavroSmartSynthesiser::handlePitchWheel (int midiChannel, int wheelValue)
{
    const juce::ScopedLock sl (lock);

    if (! anyVoicePitchWheelChannel)
    {
        juce::Synthesiser::handlePitchWheel (midiChannel, wheelValue);
        return;
    }

    bool entryInUse = false;

    for (auto* voice : voices)
    {
        int entry = 0;
        // Entries of silent voices are leftovers and count as 0.
        if (const auto* basic = asBasicVoice (voice); basic != nullptr && voice->isVoiceActive())
            entry = getVoicePitchWheelChannel (basic->getVoiceIndex());

        entryInUse = entryInUse || entry != 0;

        // A channel of 0 or less reaches every voice. Otherwise a voice with entry 2 hears channel
        // 2 alone, even if it was started on channel 1.
        const bool follows = midiChannel <= 0 || (entry == 0 ? voice->isPlayingChannel (midiChannel) : entry == midiChannel);
        if (follows)
            voice->pitchWheelMoved (wheelValue);
    }

    // Once no sounding voice uses an entry, the table is emptied and the next wheel event takes
    // the short path above.
    if (! entryInUse)
        clearVoicePitchWheelChannels();
}

void KavroSmartSynthesiser::handleController (int midiChannel, int controllerNumber, int controllerValue)
{
    if (controllerNumber == kResetAllControllers && isMidiChannel (midiChannel))
    {
        const juce::ScopedLock sl (lock);

        // Lifting the pedals releases the notes that nothing else holds.
        handleSustainPedal (midiChannel, false);
        handleSostenutoPedal (midiChannel, false);
        // Through the event handling, so that it is recorded as the channel's last wheel value.
        handleMidiEvent (juce::MidiMessage::pitchWheel (midiChannel, kavro::kCentrePitchWheel));
        handleChannelPressure (midiChannel, 0);

        for (auto* voice : voices)
            if (voice->isPlayingChannel (midiChannel))
                voice->aftertouchChanged (0);
    }

    juce::Synthesiser::handleController (midiChannel, controllerNumber, controllerValue);
}

void KavroSmartSynthesiser::handleSustainPedal (int midiChannel, bool isDown)
{
    if (! isMidiChannel (midiChannel))
        return;

    const juce::ScopedLock sl (lock);
    // The framework sets the sustain flag on voices whose key is down. Those that only sostenuto
    // still holds are added below; otherwise lifting sostenuto would stop them with the sustain
    // pedal still pressed.
    juce::Synthesiser::handleSustainPedal (midiChannel, isDown);

    // Notes the sostenuto pedal holds stay held by the sustain pedal too.
    if (isDown)
        for (auto* voice : voices)
            if (voice->isPlayingChannel (midiChannel) && voice->isSostenutoPedalDown())
                voice->setSustainPedalDown (true);
}

void KavroSmartSynthesiser::handleSostenutoPedal (int midiChannel, bool isDown)
{
    if (! isMidiChannel (midiChannel))
        return;

    const juce::ScopedLock sl (lock);

    auto& pedal = sostenutoDown[(size_t) (midiChannel - 1)];
    // A repeated message changes nothing. Without this test a second pedal-down would also catch
    // keys pressed since the first.
    if (pedal == isDown)
        return;

    pedal = isDown;

    for (auto* voice : voices)
    {
        if (! voice->isPlayingChannel (midiChannel))
            continue;

        if (isDown)
        {
            if (voice->isKeyDown())
                voice->setSostenutoPedalDown (true);
        }
        else if (voice->isSostenutoPedalDown())
        {
            voice->setSostenutoPedalDown (false);
            if (! voice->isKeyDown() && ! voice->isSustainPedalDown())
                stopVoice (voice, 1.0f, true);
        }
    }
}

//==============================================================================
void KavroSmartSynthesiser::handleMidiEvent (const juce::MidiMessage& message)
{
    // Both messages are caught before the framework's handling, so that mono groups and voices
    // moved to another channel end by the rules below.
    if (message.isAllSoundOff())
        handleAllSoundOff (message.getChannel());
    else if (message.isAllNotesOff())
        handleAllNotesOff (message.getChannel());
    else
        juce::Synthesiser::handleMidiEvent (message);
}

void KavroSmartSynthesiser::handleAllSoundOff (int channel)
{
    const juce::ScopedLock sl (lock);

    // The group as it stood before the channel's tables are cleared.
    VoiceGroup group {};
    const int groupSize = monoEnabled ? currentGroupSize : 0;
    for (int i = 0; i < groupSize; ++i)
        group[(size_t) i] = currentGroup[(size_t) i];
    // Also read before the clearing, which may reset currentChannel to 1.
    const bool groupMatches = groupSize > 0 && currentChannel == channel;

    // Runs before any voice stops: voiceBelongsToChannel heeds a wheel entry only while the voice
    // is active.
    clearGroupsForChannel (channel);

    for (auto* voice : voices)
    {
        // The group's voices go by the channel of its latest note. Started on 1 and moved to 2,
        // they are cut by an all-sound-off on 2 and left by one on 1.
        const bool stop = groupContains (group, groupSize, voice) ? groupMatches
                                                                  : voiceBelongsToChannel (*voice, channel);
        if (stop)
        {
            voice->setKeyDown (false);
            stopVoice (voice, 1.0f, false);
        }
    }
}

void KavroSmartSynthesiser::handleAllNotesOff (int channel)
{
    const juce::ScopedLock sl (lock);

    const int groupSize = monoEnabled ? currentGroupSize : 0;

    if (groupSize > 0 && currentChannel == channel)
    {
        noteOff (channel, groupNote, 1.0f, true); // releases the group
        return;
    }

    for (auto* voice : voices)
    {
        if (! (voice->isPlayingChannel (channel) && voice->isKeyDown()))
            continue;

        if (groupSize > 0)
        {
            // A group sounds on another channel: leave it alone.
            if (groupContains (currentGroup, groupSize, voice))
                continue;

            // Released here rather than by the framework's noteOff, which goes by note and channel
            // and could also release group voices that still carry this channel.
            voice->setKeyDown (false);
            if (! (voice->isSustainPedalDown() || voice->isSostenutoPedalDown()))
                stopVoice (voice, 1.0f, true);
        }
        else
        {
            // Releases the voices that share this note on the channel; later rounds of the loop
            // find their keys up and pass over them.
            juce::Synthesiser::noteOff (channel, voice->getCurrentlyPlayingNote(), 1.0f, true);
        }
    }
}

// The current group is judged by currentChannel, the remembered ones by their voices: one voice
// that belongs to the channel is enough to forget the whole group. Nothing is stopped here.
void KavroSmartSynthesiser::clearGroupsForChannel (int channel) noexcept
{
    if (channel == currentChannel)
    {
        emptyGroup (currentGroup, currentGroupSize);
        groupNote = -1;
        currentChannel = 1;
    }

    auto anyBelongs = [this, channel] (const VoiceGroup& group, int size)
    {
        for (int i = 0; i < size; ++i)
            if (group[(size_t) i] != nullptr && voiceBelongsToChannel (*group[(size_t) i], channel))
                return true;
        return false;
    };

    if (anyBelongs (releasedGroup, releasedGroupSize))
        emptyGroup (releasedGroup, releasedGroupSize);
    if (anyBelongs (olderGroup, olderGroupSize))
        emptyGroup (olderGroup, olderGroupSize);
}

bool KavroSmartSynthesiser::voiceBelongsToChannel (const juce::SynthesiserVoice& voice, int channel) const noexcept
{
    // A sounding voice moved to another channel's pitch wheel belongs to that channel.
    if (const auto* basic = asBasicVoice (&voice); basic != nullptr && voice.isVoiceActive())
        if (const int entry = getVoicePitchWheelChannel (basic->getVoiceIndex()); entry != 0)
            return entry == channel;

    return voice.isPlayingChannel (channel);
}

//==============================================================================
void KavroSmartSynthesiser::resetNotesAndTables()
{
    const juce::ScopedLock sl (lock);

    // Goes further than this call, which keeps the mono mode and the last wheel values.
    stopAllNotesAndClearTables();
    monoEnabled = false;
    for (auto& value : lastPitchWheelValues)
        value = kavro::kCentrePitchWheel;
}

void KavroSmartSynthesiser::stopAllNotesAndClearTables()
{
    const juce::ScopedLock sl (lock);

    // Channel 0 stands for all channels, and false cuts the tails. The framework forgets its
    // sustain pedals in this call; the sostenuto ones are kept here and need their own clearing.
    allNotesOff (0, false);
    sostenutoDown.fill (false);
    clearVoicePitchWheelChannels();
    clearGroups();
    pendingArpStep = nullptr;
}

// Unlike stopAllNotesAndClearTables, it lets the voices ring out through their tails and leaves
// pedals, wheel channels and the pending step as they are.
void KavroSmartSynthesiser::releaseAllAndClearGroups()
{
    const juce::ScopedLock sl (lock);

    for (auto* voice : voices)
        if (voice->isVoiceActive())
            stopVoice (voice, 0.0f, true);

    clearGroups();
}

void KavroSmartSynthesiser::setMonoEnabled (bool shouldBeMono)
{
    const juce::ScopedLock sl (lock);
    monoEnabled = shouldBeMono;
}

// Forgets the groups without stopping their voices.
void KavroSmartSynthesiser::clearGroups() noexcept
{
    emptyGroup (currentGroup, currentGroupSize);
    emptyGroup (releasedGroup, releasedGroupSize);
    emptyGroup (olderGroup, olderGroupSize);
    groupNote = -1;
    groupChannel = 1;
    currentChannel = 1;
}

// Table and flag are cleared together, because a false flag makes handlePitchWheel and
// startStackVoice skip the table.
void KavroSmartSynthesiser::clearVoicePitchWheelChannels() noexcept
{
    voicePitchWheelChannel.fill (0);
    anyVoicePitchWheelChannel = false;
}

//==============================================================================
bool KavroSmartSynthesiser::isSostenutoDown (int midiChannel) const noexcept
{
    return isMidiChannel (midiChannel) && sostenutoDown[(size_t) (midiChannel - 1)];
}

int KavroSmartSynthesiser::getVoicePitchWheelChannel (int voiceIndex) const noexcept
{
    return hasPitchWheelChannelSlot (voiceIndex) ? voicePitchWheelChannel[(size_t) voiceIndex] : 0;
}

// Channel 0 gives the voice back to its own channel.
void KavroSmartSynthesiser::setVoicePitchWheelChannel (int voiceIndex, int channel) noexcept
{
    if (hasPitchWheelChannelSlot (voiceIndex))
        voicePitchWheelChannel[(size_t) voiceIndex] = (std::uint8_t) channel;
}

int KavroSmartSynthesiser::getLastPitchWheelValue (int midiChannel) const noexcept
{
    return isMidiChannel (midiChannel) ? lastPitchWheelValues[midiChannel - 1] : kavro::kCentrePitchWheel;
}
