/*
 * Turns held keys into a stepped note pattern, one audio block at a time, writing MIDI to
 * state.arpMidi and step records to state.stepEvents. processArpeggiator moves through the block
 * in jumps: it applies the input events that are due, lets stepLogic end or start notes, then
 * advances to the nearest of the next event, gate end, step or block end. What must outlive a
 * block, such as the held notes, the pattern position and the countdowns in samples, lives in
 * ArpEngineState, while ArpBlock joins that state to one block's settings. The held-note totals
 * and lowestHeldNote are caches of the held-note table and must change together with it.
 */
#include "engine/ArpeggiatorEngine.h"

#include <algorithm>
#include <cmath>

namespace kavro
{
namespace
{
// Floor for the step length. A quarter note is sampleRate * 60 / tempo samples, 24000 at 48 kHz
// and 120 BPM, so only extreme tempos come near it.
constexpr double kMinStepSamples = 2.0;
constexpr double kDueTolerance = 1.0e-7; // samples; a countdown this close to 0 has run out

constexpr int kSustainPedal = 64;
constexpr int kSostenutoPedal = 66;
constexpr int kAllSoundOff = 120;
constexpr int kResetAllControllers = 121;
constexpr int kAllNotesOff = 123;

// The run modes as plain ints, usable as case labels in nextArpStep, which takes the mode as an
// int.
constexpr int kForward = (int) ArpSettings::RunMode::Forward;
constexpr int kReverse = (int) ArpSettings::RunMode::Reverse;
constexpr int kForwardReverse = (int) ArpSettings::RunMode::ForwardReverse;
constexpr int kRandom = (int) ArpSettings::RunMode::Random;

// A step of -1, meaning no step has played yet, gives false instead of a negative shift.
bool bitSet (std::uint16_t mask, int step) noexcept
{
    return step >= 0 && step < kNumArpSteps && ((mask >> step) & 1u) != 0;
}

// A state of 0 would stay 0 for ever, so the seed must not be 0.
std::uint32_t xorshift32 (std::uint32_t s) noexcept
{
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

// The engine's work on one block: the state, the block's settings and output rules.
class ArpBlock
{
public:
    // Keeps references only, so the object must not outlive the state, settings and pitches it was
    // given.
    ArpBlock (ArpEngineState& s, const BlockArpSettings& settingsIn, const std::int32_t (&pitches)[16]) noexcept
        : state (s), settings (settingsIn), stepPitches (pitches)
    {
    }

    void updateHeldNotes (const juce::MidiMessageMetadata& event, int n) noexcept;
    void stepLogic (int n, double stepLength) noexcept;
    void addNoteOff (int channel, int note, int n) noexcept;

private:
    // MIDI messages and step records share one budget. The count keeps rising after the limit, and
    // that is how processArpeggiator notices that something was refused.
    bool countEvent() noexcept
    {
        return state.eventCount++ < kArpMaxEventsPerBlock;
    }

    void addBytes (const std::uint8_t* data, int numBytes, int n) noexcept
    {
        if (countEvent())
            state.arpMidi.addEvent (data, numBytes, n);
    }

    void writeStepEvent (const ArpStepEvent& event) noexcept
    {
        if (countEvent() && state.stepEventCount < kMaxArpStepEvents)
            state.stepEvents[(size_t) state.stepEventCount++] = event;
    }

    void holdNote (int note, int channelIndex, std::uint8_t velocity) noexcept;
    void releaseNote (int note, int channelIndex) noexcept;
    void releaseChannel (int channelIndex, bool onlyPedalHeld) noexcept;

    // A slide needs a following step that plays. In random mode the look-ahead is exact, because
    // randomState changes only when a step fires.
    bool slidesIntoNext (int step) const noexcept
    {
        return step >= 0 && bitSet (settings.slides, step)
            && bitSet (settings.steps, nextArpStep (state, step, settings.runMode));
    }

    void playPitchStep (int pitch, int n, bool slideIn) noexcept;
    void playOrderStep (int n, bool slideIn) noexcept;
    void addStepNote (int note, int channel, int velocity, int n, bool slideIn) noexcept;

    ArpEngineState& state;
    const BlockArpSettings& settings;
    const std::int32_t (&stepPitches)[16];
};

// Channels are 1..16 here and 0..15 in the status byte: channel 3 gives 0x82. The caller has to
// clear soundingNote itself.
void ArpBlock::addNoteOff (int channel, int note, int n) noexcept
{
    const std::uint8_t bytes[] = { (std::uint8_t) (0x80 + channel - 1), (std::uint8_t) note, 0 };
    addBytes (bytes, 3, n);
}

// A velocity above 0 marks an entry as held, so the totals change only when it was 0. A repeated
// note-on just updates the velocity.
void ArpBlock::holdNote (int note, int c, std::uint8_t velocity) noexcept
{
    auto& entry = state.heldNotes[(size_t) note][(size_t) c];
    if (entry.velocity == 0)
    {
        ++state.heldCount;
        ++state.heldPerNote[(size_t) note];
        // Note 115 is the highest that can sound an octave up (115 + 12 = 127), and 103 the
        // highest for two octaves. playOrderStep uses these totals to size its list.
        if (note <= 115)
            ++state.heldUpTo115;
        if (note <= 103)
            ++state.heldUpTo103;
        state.lowestHeldNote = std::min (state.lowestHeldNote, note);
    }
    entry.velocity = velocity;
    entry.keyDown = true;
}

void ArpBlock::releaseNote (int note, int c) noexcept
{
    auto& entry = state.heldNotes[(size_t) note][(size_t) c];
    // A note-off for a note that is not held must leave the totals alone, or they would fall below
    // the table's real content.
    if (entry.velocity == 0)
    {
        entry.keyDown = false;
        return;
    }

    entry = {};
    --state.heldCount;
    --state.heldPerNote[(size_t) note];
    if (note <= 115)
        --state.heldUpTo115;
    if (note <= 103)
        --state.heldUpTo103;

    if (state.heldCount == 0)
    {
        state.lowestHeldNote = 128;
    }
    else if (note == state.lowestHeldNote && state.heldPerNote[(size_t) note] == 0)
    {
        // Another note is still held, and it can only be higher, so the search upwards finds it.
        // If another channel held the same note, heldPerNote would not be 0 and the lowest note
        // would stay.
        int next = note + 1;
        while (next < 128 && state.heldPerNote[(size_t) next] == 0)
            ++next;
        state.lowestHeldNote = next;
    }
}

// With onlyPedalHeld, notes whose keys are still down survive; otherwise the whole channel is
// released.
void ArpBlock::releaseChannel (int c, bool onlyPedalHeld) noexcept
{
    for (int note = 0; note < 128; ++note)
    {
        const auto& entry = state.heldNotes[(size_t) note][(size_t) c];
        if (entry.velocity > 0 && ! (onlyPedalHeld && entry.keyDown))
            releaseNote (note, c);
    }
}

// Note messages only change the table and are not passed on; what the synthesiser hears is written
// by the steps. Other short messages are forwarded at sample n, with pedal messages altered.
void ArpBlock::updateHeldNotes (const juce::MidiMessageMetadata& event, int n) noexcept
{
    // Longer messages (system exclusive) are not forwarded.
    if (event.numBytes > 3 || event.numBytes < 1)
        return;

    const auto* data = event.data;
    const int status = data[0];
    const int kind = status & 0xF0;
    const int c = status & 0x0F;
    const int channel = c + 1;
    const bool isNote = (kind == 0x90 || kind == 0x80) && status < 0xF0 && event.numBytes == 3;

    if (isNote)
    {
        const int note = data[1];
        // A malformed note number changes no table and goes nowhere.
        if (note > 127)
            return;

        // A note-on with velocity 0 counts as a note-off and falls through to the branches below.
        if (kind == 0x90 && data[2] > 0)
        {
            holdNote (note, c, data[2]);
        }
        else if (state.sustainDown[(size_t) c])
        {
            // The pedal keeps the note: its velocity stays, so it remains in the pattern until the
            // pedal rises and releaseChannel finds the key up.
            state.heldNotes[(size_t) note][(size_t) c].keyDown = false;
        }
        else
        {
            releaseNote (note, c);
        }
        return;
    }

    if (kind == 0xB0 && status < 0xF0 && event.numBytes == 3)
    {
        const int cc = data[1];
        const int value = data[2];

        if (cc == kSustainPedal || cc == kResetAllControllers)
        {
            const bool wasDown = state.sustainDown[(size_t) c];
            // Reset All Controllers lifts the pedal too. Pedal values from 64 up mean down.
            state.sustainDown[(size_t) c] = cc == kSustainPedal && value >= 64;
            if (wasDown && ! state.sustainDown[(size_t) c])
                releaseChannel (c, true);
        }
        else if (cc == kAllSoundOff || cc == kAllNotesOff)
        {
            releaseChannel (c, false);
            // After a slide the sounding note keeps its first channel, while lastStepChannel is
            // that of the key it glided for. A message on either channel ends it.
            if (state.soundingNote >= 0 && (state.soundingChannel == channel || state.lastStepChannel == channel))
            {
                addNoteOff (state.soundingChannel, state.soundingNote, n);
                state.soundingNote = -1;
                state.tieActive = false;
            }
            if (cc == kAllSoundOff && state.heldCount == 0)
                state.resetSteps();
        }

        if (cc == kSustainPedal || cc == kSostenutoPedal)
        {
            // The synthesiser never sees a pedal down while the arpeggiator plays.
            const std::uint8_t released[] = { (std::uint8_t) status, (std::uint8_t) cc, 0 };
            addBytes (released, 3, n);
            return;
        }
    }

    addBytes (data, event.numBytes, n);
}

// Handles the gate first, then the step, so a note ending on this sample gets its note-off before
// the next note-on. Call it once both countdowns have been advanced to n.
void ArpBlock::stepLogic (int n, double stepLength) noexcept
{
    const int w = state.currentStep;
    const int f = nextArpStep (state, w, settings.runMode);
    bool slide = false;

    // The gate of the sounding note.
    if (state.soundingNote >= 0)
    {
        slide = slidesIntoNext (w);
        if (! state.tieActive && state.samplesToNoteOff <= kDueTolerance)
        {
            // When the gate runs out, a sliding note is tied over to the next step; otherwise it
            // ends here.
            state.tieActive = slide;
            if (! slide)
            {
                addNoteOff (state.soundingChannel, state.soundingNote, n);
                state.soundingNote = -1;
                state.tieActive = false;
            }
        }
    }

    if (state.samplesToStep > kDueTolerance)
        return;

    // The step fires.
    const bool slideIn = slide && state.tieActive;
    // Ends a note still on when the step fires, for example one that was tied but whose slide has
    // since been switched off.
    if (state.soundingNote >= 0 && ! slideIn)
    {
        addNoteOff (state.soundingChannel, state.soundingNote, n);
        state.soundingNote = -1;
    }
    state.tieActive = false;

    if (settings.runMode != state.previousRunMode)
        state.direction = 1;
    // Advanced after f was chosen from the old state, so the new state already determines the step
    // after this one.
    if (settings.runMode == kRandom)
        state.randomState = xorshift32 (state.randomState);

    state.currentStep = f;
    if (f == 0)
        state.direction = 1;
    else if (f == 15)
        state.direction = -1;
    state.previousRunMode = settings.runMode;
    // Added, not assigned, so fractions carry over and the steps do not drift. With 5512.5 samples
    // per step, the step fires after 5513, leaves -0.5, and the next one comes after 5512.
    state.samplesToStep += stepLength;

    if (state.heldCount > 0 && bitSet (settings.steps, f))
    {
        if (settings.order == (int) ArpSettings::Order::Pitch)
            playPitchStep (stepPitches[f], n, slideIn);
        else
            playOrderStep (n, slideIn);

        // The note sounds for the gate's share of the step, at least one sample.
        const double gate = (double) settings.gate / 100.0;
        // Measured back from the step's end: with 6000 samples and a gate of 60 the note ends
        // after 6000 - 0.4 * 6000 = 3600. A glided note gets a new gate end here as well.
        state.samplesToNoteOff = std::max (state.samplesToStep - (1.0 - gate) * stepLength, 1.0);
    }
}

void ArpBlock::playPitchStep (int pitch, int n, bool slideIn) noexcept
{
    const int lowest = state.lowestHeldNote;
    if (lowest >= 128)
        return;

    // If several channels hold the lowest note, the lowest channel supplies channel and velocity.
    for (int c = 0; c < 16; ++c)
    {
        const auto& entry = state.heldNotes[(size_t) lowest][(size_t) c];
        if (entry.velocity > 0)
        {
            addStepNote (std::clamp (lowest + pitch, 0, 127), c + 1, entry.velocity, n, slideIn);
            return;
        }
    }
}

void ArpBlock::playOrderStep (int n, bool slideIn) noexcept
{
    const int octaves = settings.octaves;
    // The length of the order list without building it: each held note once, plus once more for
    // every extra octave in which it stays within 127.
    const std::int64_t count = (std::int64_t) state.heldCount + (octaves >= 2 ? state.heldUpTo115 : 0)
                             + (octaves >= 3 ? state.heldUpTo103 : 0);
    if (count <= 0)
        return;

    std::int64_t index;
    // With three entries the cycle is 2 * 3 - 2 = 4 long and gives 0, 1, 2, 1. A single entry has
    // to be left out, since its cycle length would be 0.
    if (settings.order == (int) ArpSettings::Order::UpDown && count > 1)
    {
        const std::int64_t e = (std::int64_t) state.orderCounter % (2 * count - 2);
        index = std::min (e, 2 * count - 2 - e); // the ends are not repeated
    }
    else
    {
        index = (std::int64_t) state.orderCounter % count;
        if (settings.order == (int) ArpSettings::Order::Down)
            index = count - 1 - index;
    }
    ++state.orderCounter;

    // The order list: sounding notes upward; for each, octave 0, 1, 2 sources; then channels.
    std::int64_t position = 0;
    // Walks the same list that count measured, in ascending sounding pitch. Keys 60 and 64 over
    // two octaves give 60, 64, 72, 76. Both must follow the same rules, or index could point past
    // the end.
    for (int sounding = state.lowestHeldNote; sounding < 128; ++sounding)
    {
        for (int k = 0; k < octaves; ++k)
        {
            const int source = sounding - 12 * k;
            // Further octaves only reach lower sources, so the search for this pitch can stop.
            if (source < state.lowestHeldNote)
                break;
            if (state.heldPerNote[(size_t) source] == 0)
                continue;

            for (int c = 0; c < 16; ++c)
            {
                const auto& entry = state.heldNotes[(size_t) source][(size_t) c];
                if (entry.velocity == 0)
                    continue;
                if (position++ == index)
                {
                    addStepNote (sounding, c + 1, entry.velocity, n, slideIn);
                    return;
                }
            }
        }
    }
}

void ArpBlock::addStepNote (int note, int channel, int velocity, int n, bool slideIn) noexcept
{
    state.lastStepChannel = channel;
    const auto step = state.currentStep;
    const std::uint8_t accent = bitSet (settings.accents, step) ? 1 : 0;

    if (slideIn)
    {
        // The sounding note carries on and glides; its note-off later ends the glided note.
        writeStepEvent ({ n, state.soundingChannel, state.soundingNote, note, 0, accent, (std::uint8_t) step });
        return;
    }

    // Remembered so that the later note-off matches this note-on, even if the key has been
    // released by then.
    state.soundingNote = note;
    state.soundingChannel = channel;
    // stepLogic has already moved currentStep and randomState on, so this looks at the step that
    // will really follow.
    const std::uint8_t hold = slidesIntoNext (step) ? 1 : 0;
    if (accent != 0 || hold != 0)
        writeStepEvent ({ n, channel, note, -1, hold, accent, (std::uint8_t) step });

    const std::uint8_t bytes[] = { (std::uint8_t) (0x90 + channel - 1), (std::uint8_t) note,
                                   (std::uint8_t) std::min (velocity, 127) };
    addBytes (bytes, 3, n);
}
} // namespace

//==============================================================================
void ArpEngineState::prepare()
{
    // Reserved in advance, so that adding events during audio processing need not allocate.
    arpMidi.ensureSize ((size_t) kArpMidiReserveBytes);
    reset();
}

void ArpEngineState::resetHeldNotes() noexcept
{
    for (auto& row : heldNotes)
        row.fill ({});
    heldPerNote.fill (0);
    heldUpTo115 = 0;
    heldUpTo103 = 0;
    // 128 stands for no held note; being above every real note, it lets holdNote use a plain
    // minimum.
    lowestHeldNote = 128;
    sustainDown.fill (false);
    heldCount = 0;
}

// Step -1 means the pattern has not begun, and a countdown of 0 makes the first step fire at once.
// The sounding note is forgotten without a note-off, so that has to be written beforehand.
void ArpEngineState::resetSteps() noexcept
{
    currentStep = -1;
    direction = 1;
    previousRunMode = 0;
    randomState = kArpRandomSeed;
    orderCounter = 0;
    soundingNote = -1;
    tieActive = false;
    samplesToStep = 0.0;
    samplesToNoteOff = 0.0;
}

void ArpEngineState::reset() noexcept
{
    resetHeldNotes();
    resetSteps();
    arpMidi.clear();
    eventCount = 0;
    stepEventCount = 0;
}

// Changes nothing, so it serves both to advance and to look ahead. A negative w asks for the
// pattern's first step.
int nextArpStep (const ArpEngineState& state, int w, int runMode) noexcept
{
    switch (runMode)
    {
        case kForward: return w < 0 ? 0 : (w + 1) % 16;
        // Adding 15 steps back by one without going negative: 0 gives 15, 5 gives 4.
        case kReverse: return w < 0 ? 15 : (w + 15) % 16;
        case kForwardReverse:
            if (w < 0)
                return 0;
            if (w == 0)
                return 1;
            if (w == 15)
                return 14;
            // The stored direction counts only if the last step ran in this mode; after a mode
            // change the pattern moves upwards.
            return std::clamp (state.previousRunMode == kForwardReverse ? w + state.direction : w + 1, 0, 15);
        // The top four bits give a step from 0 to 15.
        default: return (int) (state.randomState >> 28);
    }
}

// Returns false when the event budget is exceeded; the block is then abandoned partway, with the
// output incomplete.
bool processArpeggiator (ArpEngineState& state, const juce::MidiBuffer& input, int numSamples, double sampleRate,
                         double tempoBpm, const BlockArpSettings& settings, bool restart,
                         const std::int32_t (&stepPitches)[16], HostLoopInfo loop) noexcept
{
    state.arpMidi.clear();
    state.eventCount = 0;
    state.stepEventCount = 0;

    ArpBlock block (state, settings, stepPitches);

    if (restart)
    {
        // The note-off must come before the resets, which forget which note is sounding.
        if (state.soundingNote >= 0)
            block.addNoteOff (state.soundingChannel, state.soundingNote, 0);
        state.resetHeldNotes();
        state.resetSteps();
    }

    // A tempo change keeps the phase within the step.
    const double stepLength = std::max (sampleRate * 60.0 / tempoBpm * kArpQuartersPerStep[std::clamp (settings.rate, 0, 3)],
                                        kMinStepSamples);
    // Both countdowns are scaled alike: with 3000 of 6000 samples left, a new length of 3000
    // leaves 1500. In the first block there is no old length to scale from.
    if (state.stepLength > 0.0 && state.stepLength != stepLength)
    {
        const double scale = stepLength / state.stepLength;
        state.samplesToStep *= scale;
        state.samplesToNoteOff *= scale;
    }
    state.stepLength = stepLength;

    if (numSamples <= 0)
        return true;

    auto cursor = input.cbegin();
    const auto end = input.cend();
    int n = 0;

    for (;;)
    {
        // Taken before the events, so that the first key after silence can be recognised below.
        const bool wasEmpty = state.heldCount == 0;
        const bool hadStep = state.currentStep >= 0;

        // Events before the block's start count as at its start.
        for (; cursor != end && (*cursor).samplePosition <= n; ++cursor)
            block.updateHeldNotes (*cursor, n);

        if (state.heldCount > 0)
        {
            // The first key after silence starts the pattern afresh, except at or after the loop's
            // wrap offset in this block, where the position is kept.
            if (wasEmpty && hadStep && (loop.wrapOffset < 0 || n < loop.wrapOffset))
                state.resetSteps();
        }
        else
        {
            if (state.soundingNote >= 0)
            {
                block.addNoteOff (state.soundingChannel, state.soundingNote, n);
                state.soundingNote = -1;
                state.tieActive = false;
            }
            // A host loop keeps the pattern position; only the note order starts again.
            if ((loop.loopFlag & 1) != 0)
                state.orderCounter = 0;
            else
                state.resetSteps();
        }

        // In a host loop the steps go on counting silently with no key held, so the pattern keeps
        // its place.
        const bool active = state.heldCount > 0 || state.currentStep >= 0;
        if (active)
            block.stepLogic (n, stepLength);

        if (state.eventCount > kArpMaxEventsPerBlock)
            return false;

        int next = cursor != end ? std::min ((*cursor).samplePosition, numSamples) : numSamples;
        if (active)
        {
            // The gate end matters only while a note sounds untied; otherwise just the next step
            // is awaited.
            const double due = (state.soundingNote < 0 || state.tieActive)
                                   ? state.samplesToStep
                                   : std::min (state.samplesToNoteOff, state.samplesToStep);
            // Rounds up to the first whole sample at or after the due time: 2.3 gives 3. The
            // tolerance keeps rounding noise from adding a sample, and the minimum of 1 makes sure
            // the loop moves on.
            const double advance = std::clamp (std::ceil (due - kDueTolerance), 1.0, (double) (numSamples - n));
            next = std::min (next, n + (int) advance);
            // Both countdowns drop by the distance really moved, which an input event may have cut
            // short.
            state.samplesToStep -= (double) (next - n);
            state.samplesToNoteOff -= (double) (next - n);
        }

        n = next;
        if (n >= numSamples)
            return true;
    }
}
} // namespace kavro
