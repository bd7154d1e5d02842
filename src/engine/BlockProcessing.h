#pragma once

// Pieces of the block processing that stand on their own: the cutting of a
// block into sub-blocks, the arpeggiator settings as one block reads them, and
// the transport bookkeeping kept between blocks. The block itself is
// KavroSynthesizerAudioProcessor::processBlock (engine/BlockProcessing.cpp).
// Audio thread only; nothing here allocates beyond the capacity a buffer was
// given before processing started.

#include "engine/ArpSettings.h"
#include "engine/ArpStepEvent.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <limits>

namespace kavro
{
// Modulation is evaluated at least this often.
inline constexpr int kMaxSubBlockSamples = 16;

// Quarter notes per arpeggiator step, by rate: 1/8, 1/16, 1/16T, 1/32.
inline constexpr double kArpQuartersPerStep[] = { 0.5, 0.25, 1.0 / 6.0, 0.125 };

// Host tempo range the audio path accepts.
inline constexpr double kMinHostBpm = 20.0;
inline constexpr double kMaxHostBpm = 400.0;

// One piece of a block: from `start`, `length` samples, with the events at its start.
struct SubBlock
{
    int start = 0;
    int length = 0;
    bool noteOnAtStart = false;              // an event at the start is a note-on with velocity above 0
    const ArpStepEvent* stepEvent = nullptr; // the arpeggiator step starting here, if any
};

// Walks a block's final MIDI and the arpeggiator's step events and cuts the
// block into sub-blocks that end at the earliest of 16 samples, the next event
// and the next step. Every event therefore reaches the synthesiser at its own
// sample position. Events at or beyond the block's end, and note messages with
// a note number above 127, are never handed out. The buffer and the step
// events must stay unchanged while the planner is in use.
class SubBlockPlanner
{
public:
    SubBlockPlanner (const juce::MidiBuffer& finalMidi, const ArpStepEvent* stepEvents, int numStepEvents,
                     int numSamples) noexcept;

    bool hasMore() const noexcept { return total < numSamples; }

    // Clears `events`, fills it with the events at the next sub-block's start,
    // in buffer order, and returns that sub-block. Only while hasMore().
    SubBlock next (juce::MidiBuffer& events) noexcept;

private:
    juce::MidiBufferIterator current, end;
    const ArpStepEvent* steps;
    int numSteps;
    int stepCursor = 0;
    int numSamples;
    int total = 0;
};

// The arpeggiator settings one block works with, clamped where the words may
// hold more than the engine accepts.
struct BlockArpSettings
{
    std::uint16_t steps = 0;
    bool enabled = false;
    int rate = 0;      // 0 1/8, 1 1/16, 2 1/16T, 3 1/32
    int gate = 60;     // percent, 10..95
    int order = 0;
    int octaves = 1;   // 1..3
    int runMode = 0;
    std::uint16_t slides = 0;
    std::uint16_t accents = 0;
    int manualTempoTenths = 1200; // tenths of a BPM, 200..4000
    bool useHostTempo = true;
};

BlockArpSettings readBlockArpSettings (std::uint64_t settingsWord, std::uint32_t tempoWord) noexcept;

// What the arpeggiator's transport tracking remembers from one block to the next.
struct ArpTransportState
{
    bool previousPlaying = false;
    double lastLoopStart = std::numeric_limits<double>::quiet_NaN(); // quarter notes; NaN = none
    double expectedLoopPosition = 0.0;  // quarter notes, where a predicted loop wrap lands
    std::int64_t expectedTimeInSamples = 0;
    bool expectedTimeValid = false;

    void reset() noexcept { *this = {}; }
};

// The loop hand-over to the arpeggiator: the loop flag in the low 32 bits, the
// wrap offset in samples (-1 = none) in the high 32 bits.
struct HostLoopInfo
{
    std::int32_t loopFlag = 0;
    std::int32_t wrapOffset = -1;

    std::uint64_t packed() const noexcept
    {
        return (std::uint64_t) (std::uint32_t) loopFlag | ((std::uint64_t) (std::uint32_t) wrapOffset << 32);
    }
};

// The result of the loop analysis of one block.
struct LoopAnalysis
{
    HostLoopInfo loop;
    bool atWrap = false;
};

// The loop points and tempo a looping host reports for one block.
struct HostLoopInput
{
    double ppqPosition = 0.0; // quarter notes at the block's start
    double loopStart = 0.0, loopEnd = 0.0;
    double bpm = 120.0;
    double sampleRate = 44100.0;
    int numSamples = 0;
    int rate = 0;             // arpeggiator rate, sets the step length
    bool useHostTempo = true;
    int runMode = 0;
};

// Predicts where the host wraps its loop, so that the arpeggiator restarts only
// for a real jump. `storedLoopStart` is the loop start of the previous block
// (the caller has already replaced it by NaN); `state` takes the new prediction.
LoopAnalysis analyseHostLoop (const HostLoopInput& input, double storedLoopStart, ArpTransportState& state) noexcept;
} // namespace kavro
