#pragma once

// Mono-mode last-note priority and the held-key tracking behind phrase
// detection. Audio thread only: everything works in fixed tables and in MIDI
// buffers whose space was reserved before processing started.

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

namespace kavro
{
inline constexpr int kNumMidiChannels = 16;
inline constexpr int kNumMidiNotes = 128;

// Per channel and key: which keys mono mode holds, their velocities and the
// order they were pressed in, plus the note the synthesiser was last told to play.
struct HeldNoteTables
{
    using VelocityRow = std::array<float, kNumMidiNotes>;       // 0..1
    using OrderRow = std::array<std::uint64_t, kNumMidiNotes>; // 0 = not held

    std::array<std::array<std::uint8_t, kNumMidiNotes>, kNumMidiChannels> held {};
    std::array<VelocityRow, kNumMidiChannels> velocity {}; // kept after release
    std::array<OrderRow, kNumMidiChannels> order {};
    std::uint64_t counter = 0; // last stamp given; stamps start at 1
    int lastNote = -1;         // -1 = none
    int lastChannel = 1;       // 1..16; 1 when none

    void resetMonoNoteTables() noexcept;

    static void fillHeldNoteVelocities (VelocityRow& row, float value) noexcept;
    static void fillHeldNoteOrder (OrderRow& row, std::uint64_t value) noexcept;

    // Makes the newest held key over all channels the last note and, when there
    // is one, adds its note-on to `output` at samplePosition.
    bool findNewestHeldNote (juce::MidiBuffer& output, int samplePosition);

    // Clears `output` and writes the input's events into it with the notes
    // rewritten for last-note priority. In the standalone program the last key's
    // note-off is held back and dropped when a note-on on its channel follows at
    // the same sample position, so a quick key change stays one legato move.
    void processMonoNotePriority (const juce::MidiBuffer& input, juce::MidiBuffer& output, bool runningStandalone);
};

// Per channel a 128-bit set of held keys, and the number of held keys over all
// channels. Follows the block's working MIDI in every mode.
struct HeldNoteBits
{
    std::array<std::array<std::uint64_t, 2>, kNumMidiChannels> keys {};
    int count = 0;

    void clear() noexcept;
    bool isHeld (int channel, int note) const noexcept;   // channel 1..16
    bool channelIsEmpty (int channel) const noexcept;     // channel 1..16

    // Applies one message; true exactly when it is a note-on that arrives while
    // no key is held. Note numbers of 128 and above are ignored: they never
    // reach the synthesiser, and they would index past the channel's set.
    bool updateHeldNoteBits (const juce::MidiMessage& message) noexcept;
};

// Phrase detection over one block's working MIDI (the buffer before mono note
// priority). The buffer must stay unchanged while the cursor is in use.
class HeldNoteCursor
{
public:
    HeldNoteCursor (const juce::MidiBuffer& workingMidi, HeldNoteBits& bits, bool standaloneMono) noexcept;

    // Consumes the events up to and including upToPosition into the held-key
    // set; true when one of them is a note-on that starts a new phrase.
    bool advanceHeldNoteTracking (int upToPosition) noexcept;

private:
    juce::MidiBufferIterator current, end;
    HeldNoteBits& bits;
    bool standaloneMono;
};
} // namespace kavro
