#pragma once

// The arpeggiator engine: takes the held keys out of a block's MIDI and plays
// them back one per step of a 16-step pattern, returning its own MIDI and a
// step event per played step that carries slides and accents to the
// synthesiser. Audio thread only; nothing here allocates or locks once the
// state has been prepared.

#include "engine/ArpStepEvent.h"
#include "engine/BlockProcessing.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

namespace kavro
{
inline constexpr int kArpMaxEventsPerBlock = 4096;     // MIDI and step events together
inline constexpr int kArpMidiReserveBytes = 36864;     // 4096 three-byte events with their headers
inline constexpr std::uint32_t kArpRandomSeed = 0x40AEC71Fu;

struct HeldNoteEntry
{
    std::uint8_t velocity = 0; // 0 = not held
    bool keyDown = false;      // false while only the sustain pedal holds the note
};

// Everything the engine keeps between blocks, and its output of the current one.
struct ArpEngineState
{
    // Held notes, per note and MIDI channel.
    std::array<std::array<HeldNoteEntry, 16>, 128> heldNotes {};
    std::array<std::uint8_t, 128> heldPerNote {};
    std::int32_t heldUpTo115 = 0; // held entries that still sound an octave up
    std::int32_t heldUpTo103 = 0; // ... and two octaves up
    std::int32_t lowestHeldNote = 128; // 128 = none
    std::array<bool, 16> sustainDown {};
    std::int32_t heldCount = 0;

    juce::MidiBuffer arpMidi;
    std::int32_t eventCount = 0; // added or refused this block

    // Pattern position.
    std::int32_t currentStep = -1;
    std::int32_t direction = 1;
    std::int32_t previousRunMode = 0;
    std::uint32_t randomState = kArpRandomSeed;
    std::uint32_t orderCounter = 0;
    std::int32_t soundingNote = -1;
    std::int32_t soundingChannel = 1;
    std::int32_t lastStepChannel = 1;
    bool tieActive = false;

    std::array<ArpStepEvent, kMaxArpStepEvents> stepEvents {};
    std::int64_t stepEventCount = 0;

    // Timing, in samples.
    double stepLength = 0.0; // 0 before the first block
    double samplesToStep = 0.0;
    double samplesToNoteOff = 0.0;

    // Message thread, before processing starts: reserves the output and resets.
    void prepare();
    // The whole state back to its initial values (the step length and the
    // channels of the last note stay), output emptied.
    void reset() noexcept;
    void resetHeldNotes() noexcept;
    void resetSteps() noexcept;
};

// One block. Returns false when the block produced more than 4096 events;
// the caller then resets the engine. `settings` has its gate and octaves clamped.
bool processArpeggiator (ArpEngineState& state, const juce::MidiBuffer& input, int numSamples, double sampleRate,
                         double tempoBpm, const BlockArpSettings& settings, bool restart,
                         const std::int32_t (&stepPitches)[16], HostLoopInfo loop) noexcept;

// The step that follows step w (-1: none yet) in a run mode.
int nextArpStep (const ArpEngineState& state, int w, int runMode) noexcept;
} // namespace kavro
