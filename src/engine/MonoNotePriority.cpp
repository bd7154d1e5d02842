/*
 * Rewrites mono-mode MIDI so that the newest held key is the one that sounds, and separately
 * follows held keys to tell where a phrase starts. For the rewriting, each note-on gets a rising
 * stamp; when the sounding key is released, a scan for the highest remaining stamp supplies the
 * note-on that replaces the note-off. Phrase detection works on the unrewritten MIDI: a cursor
 * feeds it event by event into bit sets and reports a note-on that finds no key held. Both halves
 * treat a standalone key change at one sample position as legato, so their pairing rules have to
 * stay in step.
 */
#include "engine/MonoNotePriority.h"

#include <algorithm>

namespace kavro
{
namespace
{
constexpr int kAllSoundOffController = 120;
constexpr int kAllNotesOffController = 123;

// Channels outside 1..16 use the nearest row.
int rowOf (int channel) noexcept { return juce::jlimit (0, kNumMidiChannels - 1, channel - 1); }

// A 0..1 velocity as a MIDI velocity byte.
juce::uint8 velocityByte (float velocity) noexcept
{
    // A key counts as held only after a note-on of velocity 1 or more, so a stored velocity comes
    // back as at least 1. That matters because a note-on with velocity 0 would be read as a
    // note-off.
    return (juce::uint8) juce::jlimit (0, 127, juce::roundToInt (juce::jlimit (0.0f, 1.0f, velocity) * 127.0f));
}

bool isAllNotesController (const juce::MidiMessage& message) noexcept
{
    if (! message.isController())
        return false;

    const auto controller = message.getControllerNumber();
    return controller == kAllSoundOffController || controller == kAllNotesOffController;
}

void addUnchanged (juce::MidiBuffer& output, const juce::MidiMessageMetadata& event)
{
    output.addEvent (event.data, event.numBytes, event.samplePosition);
}

// The last key's note-off that the standalone program holds back for one event.
struct PendingNoteOff
{
    bool active = false;
    int channel = 1;
    int note = 0;
    float velocity = 0.0f; // 0..1
    int position = 0;      // samples

    // Writes the held-back note-off at its own sample position, then disarms it so that it can go
    // out only once. Callers flush before adding their own event, which keeps the input order
    // among events at the same position.
    void flush (juce::MidiBuffer& output)
    {
        if (! active)
            return;

        output.addEvent (juce::MidiMessage::noteOff (channel, note, velocityByte (velocity)), position);
        active = false;
    }
};
} // namespace

// --- HeldNoteTables ---------------------------------------------------------------------------

void HeldNoteTables::fillHeldNoteVelocities (VelocityRow& row, float value) noexcept { row.fill (value); }
void HeldNoteTables::fillHeldNoteOrder (OrderRow& row, std::uint64_t value) noexcept { row.fill (value); }

void HeldNoteTables::resetMonoNoteTables() noexcept
{
    lastNote = -1;
    lastChannel = 1;
    counter = 0;

    for (auto& row : held)
        row.fill (0);

    for (auto& row : velocity)
        fillHeldNoteVelocities (row, 0.0f);

    for (auto& row : order)
        fillHeldNoteOrder (row, 0);
}

// Scans the whole table and not a list, so keys can be released in any order without upkeep. With
// channel 1 note 60 stamped 3 and channel 2 note 64 stamped 5, it picks row 1 and sets lastChannel
// to 2. When nothing is held it forgets the last note and adds no event.
bool HeldNoteTables::findNewestHeldNote (juce::MidiBuffer& output, int samplePosition)
{
    // Highest stamp wins; on equal stamps the strict comparison keeps the lowest channel, then note.
    std::uint64_t bestStamp = 0;
    int bestRow = -1, bestNote = -1;

    for (int row = 0; row < kNumMidiChannels; ++row)
        for (int note = 0; note < kNumMidiNotes; ++note)
            if (held[(size_t) row][(size_t) note] == 1 && order[(size_t) row][(size_t) note] > bestStamp)
            {
                bestStamp = order[(size_t) row][(size_t) note];
                bestRow = row;
                bestNote = note;
            }

    if (bestRow < 0)
    {
        lastNote = -1;
        lastChannel = 1;
        return false;
    }

    lastNote = bestNote;
    lastChannel = bestRow + 1;
    output.addEvent (juce::MidiMessage::noteOn (lastChannel, lastNote,
                                                velocityByte (velocity[(size_t) bestRow][(size_t) bestNote])),
                     samplePosition);
    return true;
}

void HeldNoteTables::processMonoNotePriority (const juce::MidiBuffer& input, juce::MidiBuffer& output,
                                              bool runningStandalone)
{
    output.clear();
    PendingNoteOff pending;

    for (const auto event : input)
    {
        const int position = event.samplePosition;

        // Long events such as SysEx are copied as raw bytes before a MidiMessage is built, since
        // building one can allocate for long data.
        if (event.numBytes >= 4)
        {
            pending.flush (output);
            addUnchanged (output, event);
            continue;
        }

        const auto message = event.getMessage();

        // Malformed note numbers pass untouched; the sub-block loop drops them later.
        if (message.isNoteOnOrOff() && message.getNoteNumber() >= kNumMidiNotes)
        {
            pending.flush (output);
            addUnchanged (output, event);
            continue;
        }

        const int channel = message.getChannel();
        // Only the very next event can cancel the pending note-off. Note-off 60, a controller and
        // note-on 62 at the same position still send the note-off, because the controller flushes
        // it first.
        const bool joinsPending = runningStandalone && pending.active && message.isNoteOn()
                                  && channel == pending.channel && position == pending.position;
        if (joinsPending)
            pending.active = false; // the key change needs no note-off: the note-on moves the voice
        else
            pending.flush (output);

        const auto row = (size_t) rowOf (channel);

        if (message.isNoteOn())
        {
            const auto note = (size_t) juce::jlimit (0, kNumMidiNotes - 1, message.getNoteNumber());
            held[row][note] = 1;
            velocity[row][note] = (float) message.getVelocity() / 127.0f;
            // Pressing a key that is already held gives it a fresh stamp, so it becomes the newest
            // again.
            order[row][note] = ++counter;
            lastNote = (int) note;
            lastChannel = channel;
            addUnchanged (output, event);
        }
        else if (message.isNoteOff())
        {
            // JUCE also reports a note-on with velocity 0 as a note-off, so such events release
            // the key here.
            const int note = juce::jlimit (0, kNumMidiNotes - 1, message.getNoteNumber());
            held[row][(size_t) note] = 0;
            order[row][(size_t) note] = 0;

            // Releasing any key but the sounding one changes nothing audible.
            if (channel != lastChannel || note != lastNote)
                continue;

            // With 60 and then 64 held, releasing 64 writes a note-on for 60 and no note-off. If
            // no key is left, lastNote is now -1, so a repeated note-off for the same key fails
            // the test above and is dropped.
            if (findNewestHeldNote (output, position))
                continue; // the older key's note-on takes the note-off's place

            if (runningStandalone)
            {
                pending.active = true;
                pending.channel = channel;
                pending.note = note;
                pending.velocity = (float) message.getVelocity() / 127.0f;
                pending.position = position;
            }
            else
            {
                addUnchanged (output, event);
            }
        }
        else if (isAllNotesController (message))
        {
            held[row].fill (0);
            fillHeldNoteVelocities (velocity[row], 0.0f);
            fillHeldNoteOrder (order[row], 0);

            // The check on lastNote is needed because lastChannel is also 1 when there is no last
            // note.
            const bool wasLast = lastNote >= 0 && channel == lastChannel;
            addUnchanged (output, event);
            // The controller clears one channel only, so a key on another channel may take over.
            // Its note-on is added after the controller at the same position.
            if (wasLast)
                findNewestHeldNote (output, position);
        }
        else
        {
            addUnchanged (output, event);
        }
    }

    // A note-off is never held back beyond its block: a note-on at the start of the next block
    // does not join it.
    pending.flush (output);
}

// --- HeldNoteBits -----------------------------------------------------------------------------

void HeldNoteBits::clear() noexcept
{
    for (auto& channelKeys : keys)
        channelKeys.fill (0);
    count = 0;
}

bool HeldNoteBits::isHeld (int channel, int note) const noexcept
{
    if (note < 0 || note >= kNumMidiNotes)
        return false;

    const auto& channelKeys = keys[(size_t) rowOf (channel)];
    // The upper bits of the note choose the word and the low six the bit: note 69 is bit 5 of word
    // 1.
    return (channelKeys[(size_t) note >> 6] >> (note & 63) & 1u) != 0;
}

bool HeldNoteBits::channelIsEmpty (int channel) const noexcept
{
    const auto& channelKeys = keys[(size_t) rowOf (channel)];
    return channelKeys[0] == 0 && channelKeys[1] == 0;
}

// Keeps count equal to the number of set bits by changing it only when a bit really flips.
// Repeated note-ons and note-offs for keys that are not held therefore leave it alone.
bool HeldNoteBits::updateHeldNoteBits (const juce::MidiMessage& message) noexcept
{
    if (! message.isNoteOnOrOff() && ! message.isController())
        return false;

    auto& channelKeys = keys[(size_t) rowOf (message.getChannel())];

    if (message.isNoteOnOrOff())
    {
        const int note = message.getNoteNumber();
        if (note >= kNumMidiNotes)
            return false;

        auto& word = channelKeys[(size_t) note >> 6];
        const std::uint64_t bit = std::uint64_t { 1 } << (note & 63);

        if (message.isNoteOn())
        {
            // Read before the key is added, since afterwards count is at least 1.
            const bool first = count == 0;
            if ((word & bit) == 0)
            {
                word |= bit;
                ++count;
            }
            return first;
        }

        if ((word & bit) != 0)
        {
            word &= ~bit;
            --count;
        }
        return false;
    }

    if (isAllNotesController (message))
    {
        // Subtracts just this channel's keys, so keys held on other channels still prevent a new
        // phrase.
        count -= juce::countNumberOfBits ((juce::uint64) channelKeys[0]) + juce::countNumberOfBits ((juce::uint64) channelKeys[1]);
        channelKeys.fill (0);
    }
    return false;
}

// --- HeldNoteCursor ---------------------------------------------------------------------------

HeldNoteCursor::HeldNoteCursor (const juce::MidiBuffer& workingMidi, HeldNoteBits& heldBits, bool isStandaloneMono) noexcept
    : current (workingMidi.cbegin()), end (workingMidi.cend()), bits (heldBits), standaloneMono (isStandaloneMono)
{
}

// Later calls continue where the last one stopped, so positions should not go backwards. Once the
// result is true the loop still runs on, because the held-key set has to take in every event up to
// the position.
bool HeldNoteCursor::advanceHeldNoteTracking (int upToPosition) noexcept
{
    bool result = false;
    bool previousPaired = false; // the event before was a note-off that the next note-on continues

    while (current != end)
    {
        const auto event = *current;
        if (event.samplePosition > upToPosition)
            break;

        // Stepping on before the event is handled leaves current at the following event, which the
        // pairing test below peeks at without consuming it.
        ++current;

        if (event.numBytes != 3)
        {
            previousPaired = false;
            continue;
        }

        const auto message = event.getMessage();
        const int channel = message.getChannel();
        // Must be read before the update below clears the key's bit.
        const bool releasedHeld = message.isNoteOff() && bits.isHeld (channel, message.getNoteNumber());

        const bool newPhrase = bits.updateHeldNoteBits (message);
        if (! result)
            result = newPhrase && ! previousPaired;

        bool paired = false;
        // When 60 is released and 62 pressed at the same sample, the count goes 1, 0, 1 and the
        // update calls the note-on a new phrase. The pairing cancels that, provided the note-on
        // comes directly next on the same channel.
        if (releasedHeld && standaloneMono && bits.channelIsEmpty (channel) && current != end)
        {
            const auto next = *current;
            if (next.numBytes == 3 && next.samplePosition == event.samplePosition)
            {
                const auto nextMessage = next.getMessage();
                paired = nextMessage.isNoteOn() && nextMessage.getChannel() == channel;
            }
        }
        previousPaired = paired;
    }

    return result;
}
} // namespace kavro
