/*
 * Tests how one audio block travels through the synthesiser: its cutting into sub-blocks, the
 * arpeggiator settings and host loop arithmetic, the master gain and soft limit, and finally whole
 * blocks on a real processor. The early tests feed hand-made input to the engine's functions and
 * compare against tables of expected values. The later ones build a processor, prepare it, push
 * MIDI through it and then look at its voices, flags or samples. Processor state carries over from
 * block to block, so the order of calls inside such a test is part of what it checks, while no
 * processor is shared between tests.
 */
#include <gtest/gtest.h>

#include "engine/BlockProcessing.h"
#include "engine/MasterStage.h"
#include "processor/PluginProcessor.h"
#include "support/MakeProcessor.h"
#include "voice/BasicSynthVoice.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double kRate = 48000.0; // Hz
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

using kavro::test::makeProcessor;

// Preparation comes first because an unprepared processor is expected to give silence and play no
// notes. Tests that set parameters before preparation build their processor by hand instead.
std::unique_ptr<KavroSynthesizerAudioProcessor> makePreparedProcessor (int blockSize = 128)
{
    auto processor = makeProcessor();
    processor->prepareToPlay (kRate, blockSize);
    return processor;
}

// Notes that sounding voices hold, neither released nor cut off.
std::vector<int> keyDownNotes (KavroSynthesizerAudioProcessor& p)
{
    // The result follows voice index, not pitch or time, and a note held by several voices appears
    // once per voice. Tests that expect more than one note therefore compare the size, not the
    // contents.
    std::vector<int> notes;
    for (int i = 0; i < kavro::kNumVoices; ++i)
        if (auto* voice = p.getVoice (i);
            voice->isVoiceActive() && voice->isKeyDown() && ! voice->isAmpEnvelopeReleasing())
            notes.push_back (voice->getCurrentlyPlayingNote());
    return notes;
}

// Unlike keyDownNotes, this also counts voices that are fading out after release, so false means
// that the note has no active voice at all, not even a tail.
bool anyVoicePlays (KavroSynthesizerAudioProcessor& p, int note)
{
    for (int i = 0; i < p.getSynth().getNumVoices(); ++i)
        if (auto* voice = p.getSynth().getVoice (i); voice->isVoiceActive() && voice->getCurrentlyPlayingNote() == note)
            return true;
    return false;
}

// The MIDI buffer is taken by value because processBlock needs a modifiable one and is expected to
// empty it. The caller's buffer stays as it was, and blocks without MIDI can use the default
// argument.
void process (KavroSynthesizerAudioProcessor& p, juce::AudioBuffer<float>& buffer, juce::MidiBuffer midi = {})
{
    p.processBlock (buffer, midi);
}

// A copy of what the planner returned for one sub-block, kept so that the whole plan can be
// checked after the planner and its event buffer are gone.
struct RecordedSubBlock
{
    int start, length;
    // Raw message bytes, one inner vector per event. They are copied because MIDI metadata merely
    // points into its buffer, and that buffer is passed to the planner again for the next
    // sub-block.
    std::vector<std::vector<juce::uint8>> events;
    bool noteOnAtStart;
    int stepIndex; // -1: no step
};

// Runs the planner to its end and records each sub-block in order. The planner receives a bare
// pointer and count for the steps, so the vector has to stay alive and unchanged during the loop.
std::vector<RecordedSubBlock> planSubBlocks (const juce::MidiBuffer& midi, int numSamples,
                                             const std::vector<kavro::ArpStepEvent>& steps = {})
{
    std::vector<RecordedSubBlock> plan;
    juce::MidiBuffer events;
    kavro::SubBlockPlanner planner (midi, steps.data(), (int) steps.size(), numSamples);
    while (planner.hasMore())
    {
        const auto block = planner.next (events);
        // The step is reduced to its index here, with -1 for a null pointer, so the record does
        // not depend on the planner's step storage.
        RecordedSubBlock r { block.start, block.length, {}, block.noteOnAtStart,
                             block.stepEvent != nullptr ? (int) block.stepEvent->stepIndex : -1 };
        for (const auto e : events)
        {
            // An event may be handed out solely with the sub-block that begins at its position.
            // The check is an EXPECT because the fatal ASSERT macros do not compile in a function
            // that returns a value.
            EXPECT_EQ (e.samplePosition, block.start);
            r.events.emplace_back (e.data, e.data + e.numBytes);
        }
        plan.push_back (r);
    }
    return plan;
}

// Writes a plan as inclusive sample ranges, each followed by a space: start 32 with length 5
// becomes "32-36 ", and a single sample at 3 becomes "3-3 ". Gaps, overlaps and wrong cuts then
// all show up in one string comparison.
std::string boundaries (const std::vector<RecordedSubBlock>& plan)
{
    std::string text;
    for (const auto& b : plan)
        text += std::to_string (b.start) + "-" + std::to_string (b.start + b.length - 1) + " ";
    return text;
}

//==============================================================================
// Sub-blocks

TEST (SubBlockPlan, CutsAtEventsStepsAndEvery16Samples)
{
    struct Case
    {
        const char* name;
        int numSamples;
        std::vector<int> noteOnPositions;
        std::vector<int> stepPositions;
        const char* expected;
    };
    // The 16-sample limit counts from the latest cut, not from a fixed grid. With a note at 37,
    // the sub-block from 32 stops at 36, the next ones start at 37, 53, 69 and so on, and the one
    // from 117 has just 11 samples left.
    const Case cases[] = {
        { "note-on at 37 of 128", 128, { 37 }, {},
          "0-15 16-31 32-36 37-52 53-68 69-84 85-100 101-116 117-127 " },
        { "no events", 40, {}, {}, "0-15 16-31 32-39 " },
        { "one-sample block", 1, {}, {}, "0-0 " },
        { "events on consecutive samples", 20, { 3, 4, 5 }, {}, "0-2 3-3 4-4 5-19 " },
        { "event at the last sample", 32, { 31 }, {}, "0-15 16-30 31-31 " },
        { "events at and past the block end wait", 32, { 32, 40 }, {}, "0-15 16-31 " },
        { "arpeggiator steps", 40, {}, { 5, 20 }, "0-4 5-19 20-35 36-39 " },
        { "step and event together", 24, { 10 }, { 10, 12 }, "0-9 10-11 12-23 " },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::MidiBuffer midi;
        for (int position : c.noteOnPositions)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), position);
        std::vector<kavro::ArpStepEvent> steps;
        // The step index equals the place in stepPositions, which lets the check below look up the
        // expected position from the index that the plan reports.
        for (size_t i = 0; i < c.stepPositions.size(); ++i)
        {
            kavro::ArpStepEvent step;
            step.samplePosition = c.stepPositions[i];
            step.stepIndex = (std::uint8_t) i;
            steps.push_back (step);
        }

        auto plan = planSubBlocks (midi, c.numSamples, steps);
        EXPECT_EQ (boundaries (plan), c.expected);

        // Every event inside the block is handed out once, at its own position; none beyond.
        int handedOut = 0, inside = 0;
        for (const auto& b : plan)
            handedOut += (int) b.events.size();
        // Positions equal to the block length are already outside: in a block of 32 samples, an
        // event at 32 does not count.
        for (int position : c.noteOnPositions)
            inside += position < c.numSamples ? 1 : 0;
        EXPECT_EQ (handedOut, inside);

        // Sub-blocks without a step hold -1 and must be skipped before the cast, which would turn
        // -1 into a huge index. The final count catches steps that were lost or reported twice.
        size_t stepsSeen = 0;
        for (const auto& b : plan)
            if (b.stepIndex >= 0)
            {
                EXPECT_EQ (b.start, c.stepPositions[(size_t) b.stepIndex]);
                ++stepsSeen;
            }
        EXPECT_EQ (stepsSeen, c.stepPositions.size());
    }
}

// Order matters at a shared position, since swapping a note-off with a note-on of the same key
// would change what sounds. One cut at 8 has to carry all three events.
TEST (SubBlockPlan, EventsAtOnePositionStayTogetherInBufferOrder)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 8);
    midi.addEvent (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 90), 8);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 8);

    const auto plan = planSubBlocks (midi, 32);
    // Fatal, like the size check after it, because the lines below index into the plan and its
    // events.
    ASSERT_EQ (boundaries (plan), "0-7 8-23 24-31 ");
    ASSERT_EQ (plan[1].events.size(), 3u);
    // The status bytes identify the messages on channel 1: 0x80 is note-off, 0x90 note-on and 0xB0
    // controller.
    EXPECT_EQ (plan[1].events[0][0], 0x80);
    EXPECT_EQ (plan[1].events[1][0], 0x90);
    EXPECT_EQ (plan[1].events[2][0], 0xB0);
    // The note-on is the second of the three events, so the flag has to look at all events at the
    // position and not just at the first.
    EXPECT_TRUE (plan[1].noteOnAtStart);
    EXPECT_FALSE (plan[0].noteOnAtStart);
}

// A dropped event still cuts the block: the expected boundaries are the same for all cases, with
// the cut at sample 4. What differs is whether the second sub-block carries the event and whether
// it reports a note-on.
TEST (SubBlockPlan, DropsNoteNumbersAbove127AndKeepsEverythingElse)
{
    struct Case
    {
        const char* name;
        // Raw bytes, because the MidiMessage factory functions are meant for note numbers up to
        // 127 and could not express the cases above that.
        std::vector<juce::uint8> bytes;
        bool handedOut;
        bool noteOnAtStart;
    };
    // A note-on with velocity 0 means note-off in MIDI. It is therefore handed out like any other
    // event, but must not set noteOnAtStart.
    const Case cases[] = {
        { "note-on 127", { 0x90, 127, 100 }, true, true },
        { "note-on 128", { 0x90, 128, 100 }, false, false },
        { "note-on 255 on channel 5", { 0x94, 255, 100 }, false, false },
        { "note-off 200", { 0x80, 200, 0 }, false, false },
        { "note-on with velocity 0", { 0x90, 60, 0 }, true, false },
        { "controller", { 0xB0, 1, 64 }, true, false },
        { "pitch wheel", { 0xE0, 0, 64 }, true, false },
        { "system exclusive", { 0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7 }, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::MidiBuffer midi;
        midi.addEvent (c.bytes.data(), (int) c.bytes.size(), 4);
        const auto plan = planSubBlocks (midi, 16);
        ASSERT_EQ (boundaries (plan), "0-3 4-15 ");
        EXPECT_EQ (plan[1].events.size(), c.handedOut ? 1u : 0u);
        EXPECT_EQ (plan[1].noteOnAtStart, c.noteOnAtStart);
        // The size check above is not fatal, so the list is tested again before its first element
        // is read.
        if (c.handedOut && ! plan[1].events.empty())
        {
            EXPECT_EQ (plan[1].events[0], c.bytes);
        }
    }
}

//==============================================================================
// Arpeggiator words and host loop

TEST (BlockArpSettings, ClampsWhatTheEngineCannotTake)
{
    // The first three members are the stored input, the last four the expected result. The tempo
    // word keeps tenths of a BPM in its low 16 bits and the host tempo flag in bit 16.
    struct Case { int gateField; int octavesField; std::uint32_t tempoWord; int gate; int octaves; int tempo; bool host; };
    // The first tempo word, 66736, is 65536 + 1200: host flag set and 120.0 BPM. Tempos are
    // limited to 200..4000 tenths and gates to 10..95. The octaves field is stored one lower than
    // its meaning, so 0 gives 1, and both 2 and 3 give 3 because of the upper limit.
    const Case cases[] = {
        { 60, 0, 66736u, 60, 1, 1200, true },
        { 0, 1, 1200u, 10, 2, 1200, false },
        { 127, 2, 100u, 95, 3, 200, false },
        { 95, 3, 0xFFFFu | (1u << 16), 95, 3, 4000, true },
    };
    for (const auto& c : cases)
    {
        // Starting from the default word keeps the remaining fields at their defaults, so the case
        // changes gate and octaves alone.
        auto word = kavro::kDefaultArpSettingsWord;
        word = kavro::arpword::gate.put (word, (std::uint64_t) c.gateField);
        word = kavro::arpword::octaves.put (word, (std::uint64_t) c.octavesField);
        const auto s = kavro::readBlockArpSettings (word, c.tempoWord);
        EXPECT_EQ (s.gate, c.gate);
        EXPECT_EQ (s.octaves, c.octaves);
        EXPECT_EQ (s.manualTempoTenths, c.tempo);
        EXPECT_EQ (s.useHostTempo, c.host);
    }
}

TEST (HostLoop, PredictsTheWrapSoTheArpeggiatorFollowsTheLoop)
{
    // 120 BPM at 48 kHz: a quarter note is 24000 samples. Loop 0..4 quarters.
    kavro::ArpTransportState state;
    kavro::HostLoopInput in;
    in.loopStart = 0.0;
    in.loopEnd = 4.0;
    in.bpm = 120.0;
    in.sampleRate = kRate;
    in.numSamples = 512;
    in.rate = 1;
    in.useHostTempo = true;
    in.runMode = 2;

    // The block that crosses the loop end: the wrap lies 240 samples in.
    in.ppqPosition = 4.0 - 240.0 / 24000.0;
    // The position is 3.99 quarters, so 0.01 quarter or 240 samples remain, which is less than the
    // 512 in the block. NaN stands in for the previous loop start because it equals no real
    // position. The call also stores the loop start in state, which the next block depends on.
    const auto crossing = kavro::analyseHostLoop (in, std::numeric_limits<double>::quiet_NaN(), state);
    EXPECT_FALSE (crossing.atWrap);
    EXPECT_EQ (crossing.loop.loopFlag, 1);
    EXPECT_EQ (crossing.loop.wrapOffset, 240);
    EXPECT_EQ (state.lastLoopStart, 0.0);

    // The next block starts where the predicted wrap lands.
    in.ppqPosition = (512.0 - 240.0) / 24000.0;
    // This block starts 272 samples after the loop start, the part of the previous block's 512
    // samples that lay beyond the wrap at 240. Recognising the wrap uses the loop start remembered
    // from that call, so the two calls cannot be reordered.
    const auto wrapped = kavro::analyseHostLoop (in, state.lastLoopStart, state);
    EXPECT_TRUE (wrapped.atWrap);
    EXPECT_EQ (wrapped.loop.packed(), 1u);

    // Other run modes never hand a loop over.
    in.runMode = 0;
    // The same position as the crossing block, so the wrap is again 240 samples away, yet the
    // result must carry no loop.
    in.ppqPosition = 4.0 - 240.0 / 24000.0;
    const auto forward = kavro::analyseHostLoop (in, 0.0, state);
    EXPECT_EQ (forward.loop.packed(), 0xFFFFFFFF00000000ull);
}

//==============================================================================
// Master stage

TEST (MasterStage, SanitisesThenAppliesGainAndSoftKnee)
{
    struct Case { const char* name; float sample; float master; float expected; };
    // Above 0.965 the curve is 0.965 + 0.035 * tanh ((x - 0.965) / 0.035). At 1.0 the tanh
    // argument is 1, which gives about 0.99166. The odd constant 0.035000026 is 1 - 0.965 in float
    // arithmetic. A sample of 10, limited to 4, gives an argument near 87, where tanh rounds to 1.
    // The value 1.0e-21 has to be flushed to zero, because EXPECT_FLOAT_EQ tolerates only a few
    // representable steps.
    const Case cases[] = {
        { "quiet sample passes linearly", 0.5f, 1.0f, 0.5f },
        { "negative sample", -0.25f, 0.8f, -0.2f },
        { "at the knee", 0.965f, 1.0f, 0.965f },
        { "full scale bends", 1.0f, 1.0f, 0.965f + 0.035000026f * std::tanh (1.0f) },
        { "negative full scale", -1.0f, 1.0f, -(0.965f + 0.035000026f * std::tanh (1.0f)) },
        { "ten is clamped to four first", 10.0f, 1.0f, 1.0f },
        { "not a number", kNaN, 1.0f, 0.0f },
        { "infinity", kInf, 1.0f, 0.0f },
        { "denormal dust", 1.0e-21f, 1.0f, 0.0f },
        { "master zero", 0.7f, 0.0f, 0.0f },
        { "non-finite master", 0.7f, kNaN, 0.0f },
    };
    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> buffer (1, 1);
        buffer.setSample (0, 0, c.sample);
        kavro::applyMasterStage (buffer, c.master, true);
        EXPECT_FLOAT_EQ (buffer.getSample (0, 0), c.expected) << c.name;
    }
    EXPECT_NEAR (kavro::softKnee (1.0f), 0.99166f, 1.0e-5f);
}

TEST (MasterStage, NeverLeavesPlusMinusOne)
{
    // The added 1.0e-4 gets x away from zero, and the factor then grows it by about one percent a
    // step. Small steps around the knee and a range up to a million take fewer than two thousand
    // rounds.
    for (float x = 0.0f; x < 1.0e6f; x = x * 1.01f + 1.0e-4f)
    {
        ASSERT_LE (std::abs (kavro::softKnee (x)), 1.0f) << x;
        ASSERT_LE (std::abs (kavro::softKnee (-x)), 1.0f) << x;
    }
    // Exact equality is intended: even the largest float must land on 1 and not on the next value
    // above it.
    EXPECT_EQ (kavro::softKnee (std::numeric_limits<float>::max()), 1.0f);
}

//==============================================================================
// The block on the processor

TEST (BlockProcessing, UnusableBlocksComeOutSilentAndConsumeTheirMidi)
{
    // The two flags choose the lifecycle calls made before the block, the two counts give the
    // buffer's shape. Either a missing preparation or an empty dimension makes a block unusable.
    struct Case { const char* name; bool prepare; bool release; int channels; int samples; };
    const Case cases[] = {
        { "never prepared", false, false, 2, 128 },
        { "released", true, true, 2, 128 },
        { "no samples", true, false, 2, 0 },
        { "no channels", true, false, 0, 128 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = makeProcessor();
        if (c.prepare)
            p->prepareToPlay (kRate, 128);
        if (c.release)
            p->releaseResources();

        juce::AudioBuffer<float> buffer (c.channels, c.samples);
        // Filled with a non-zero value so that silence has to be written; a block that returned
        // early without clearing would leave 0.5 behind.
        for (int ch = 0; ch < c.channels; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, c.samples);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);

        // Called directly and not through the process helper, which passes on a copy and would
        // hide whether the MIDI was consumed.
        p->processBlock (buffer, midi);
        EXPECT_TRUE (midi.isEmpty());
        for (int ch = 0; ch < c.channels; ++ch)
            EXPECT_EQ (buffer.findMinMax (ch, 0, c.samples), juce::Range<float> (0.0f, 0.0f));
        EXPECT_TRUE (keyDownNotes (*p).empty());
    }
}

TEST (BlockProcessing, PlaysOnlyNotesInsideTheBlockAndTheMidiRange)
{
    struct Case { const char* name; std::vector<juce::uint8> bytes; int position; bool plays; };
    // A block of 128 samples covers positions 0 to 127, so 128 is the first one outside. A late
    // event must be discarded, not moved to the last sample or kept for the next block.
    const Case cases[] = {
        { "first sample", { 0x90, 60, 100 }, 0, true },
        { "last sample", { 0x90, 60, 100 }, 127, true },
        { "at the block end", { 0x90, 60, 100 }, 128, false },
        { "far past the block end", { 0x90, 60, 100 }, 5000, false },
        { "note number 128", { 0x90, 128, 100 }, 10, false },
        { "note number 200", { 0x90, 200, 100 }, 10, false },
        { "velocity 0", { 0x90, 60, 0 }, 10, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = makePreparedProcessor();
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        midi.addEvent (c.bytes.data(), (int) c.bytes.size(), c.position);
        process (*p, buffer, midi);
        EXPECT_EQ (keyDownNotes (*p).size(), c.plays ? 1u : 0u);

        // A note never played in its own block is not played later either.
        process (*p, buffer);
        EXPECT_EQ (keyDownNotes (*p).size(), c.plays ? 1u : 0u);
    }
}

// A host whose answer the test sets between blocks. An empty Optional acts as a host that reports
// no position at all, which differs from a position without a tempo.
struct FakePlayHead final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> position;
    juce::Optional<PositionInfo> getPosition() const override { return position; }
};

TEST (BlockProcessing, HostTempoIsClampedAndInvalidTemposAreIgnored)
{
    // hostBpm is the tempo the processor goes on using, and shown is the one it publishes for
    // display. They part when a block brings no usable tempo: after 90, a tempo of -120 leaves
    // hostBpm at 90 while shown drops to 0.
    struct Case { const char* name; bool hasPosition; bool hasTempo; double tempo; double hostBpm; double shown; };
    // Finite positive tempos are limited to 20..400, so 1000 becomes 400 and 5 becomes 20. Zero,
    // negative and non-finite values are refused, not limited.
    const Case cases[] = {
        { "ordinary tempo", true, true, 133.0, 133.0, 133.0 },
        { "too fast", true, true, 1000.0, 400.0, 400.0 },
        { "too slow", true, true, 5.0, 20.0, 20.0 },
        { "zero", true, true, 0.0, 90.0, 0.0 },
        { "negative", true, true, -120.0, 90.0, 0.0 },
        { "not a number", true, true, std::numeric_limits<double>::quiet_NaN(), 90.0, 0.0 },
        { "infinite", true, true, std::numeric_limits<double>::infinity(), 90.0, 0.0 },
        { "no tempo", true, false, 0.0, 90.0, 0.0 },
        { "no position", false, false, 0.0, 90.0, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = makePreparedProcessor();
        FakePlayHead playHead;
        p->setPlayHead (&playHead);
        juce::AudioBuffer<float> buffer (2, 128);

        // A valid tempo first, which an invalid one must leave in place.
        juce::AudioPlayHead::PositionInfo info;
        info.setBpm (90.0);
        playHead.position = info;
        process (*p, buffer);
        ASSERT_DOUBLE_EQ (p->hostBpm, 90.0);

        juce::AudioPlayHead::PositionInfo next;
        if (c.hasTempo)
            next.setBpm (c.tempo);
        playHead.position = c.hasPosition ? juce::Optional<juce::AudioPlayHead::PositionInfo> (next)
                                          : juce::Optional<juce::AudioPlayHead::PositionInfo>();
        process (*p, buffer);
        EXPECT_DOUBLE_EQ (p->hostBpm, c.hostBpm);
        EXPECT_DOUBLE_EQ (p->displayedHostBpm.load(), c.shown);
        // The play head is declared after the processor and so is destroyed first; detaching it
        // keeps the processor from holding a dangling pointer.
        p->setPlayHead (nullptr);
    }
}

TEST (BlockProcessing, HostPositionBeyondUseIsMarkedInvalid)
{
    auto p = makePreparedProcessor();
    FakePlayHead playHead;
    p->setPlayHead (&playHead);
    juce::AudioBuffer<float> buffer (2, 128);

    struct Case { double ppq; bool valid; };
    // One processor serves all the cases in turn, so the invalid positions also show that the flag
    // is taken back after valid ones. Negative positions are legitimate, as hosts use them for
    // count-in before the first bar.
    for (const auto& c : { Case { 12.5, true }, Case { -3.0, true }, Case { 1.0e307, false },
                           Case { std::numeric_limits<double>::quiet_NaN(), false } })
    {
        juce::AudioPlayHead::PositionInfo info;
        info.setPpqPosition (c.ppq);
        info.setIsPlaying (true);
        playHead.position = info;
        process (*p, buffer);
        EXPECT_EQ (p->hostPpqValid, c.valid) << c.ppq;
        EXPECT_TRUE (p->hostPlaying);
        // The block lasts 128 / 48000 seconds at two quarters a second, about 0.00533 quarters, so
        // 12.5 ends near 12.50533. The check is limited to valid positions, since a comparison
        // with NaN would fail in any case.
        if (c.valid)
        {
            // The LFOs carry the position on through the block, at the default 120 BPM.
            EXPECT_NEAR (p->hostPpqPosition, c.ppq + 128.0 / kRate * 2.0, 1.0e-9);
        }
    }
    p->setPlayHead (nullptr);
}

TEST (BlockProcessing, StopAllRequestIsServedBeforeTheBlocksNotes)
{
    auto p = makePreparedProcessor();
    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer first;
    first.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    process (*p, buffer, first);
    ASSERT_EQ (keyDownNotes (*p), std::vector<int> { 60 });

    // An on-screen key waiting for the block, and the editor's stop-all.
    p->keyboardState.noteOn (1, 72, 1.0f);
    // Raised after the on-screen key and before the block, so both wait together. Serving the
    // request first must remove note 60 and the pending 72, but leave the block's own note 64,
    // which arrives afterwards.
    p->allNotesOffRequested = true;
    juce::MidiBuffer second;
    second.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 0);
    process (*p, buffer, second);

    EXPECT_EQ (keyDownNotes (*p), std::vector<int> { 64 });
    EXPECT_FALSE (anyVoicePlays (*p, 72)) << "the stop-all drops the on-screen keyboard's pending keys";
    EXPECT_FALSE (p->allNotesOffRequested.load());
    EXPECT_TRUE (p->keyboardRepaintRequested.load());
    EXPECT_FALSE (p->keyboardState.isNoteOn (1, 72));
    // The held-key set has to be emptied along with the voices: one entry for 64, with nothing
    // left over from 60 or 72.
    EXPECT_EQ (p->heldNoteBits.count, 1);
}

TEST (BlockProcessing, LoadResetReleasesVoicesBeforeTheBlocksNotesOnce)
{
    auto p = makePreparedProcessor();
    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer first;
    first.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    process (*p, buffer, first);
    ASSERT_EQ (keyDownNotes (*p), std::vector<int> { 60 });

    p->loadResetRequested = true;
    p->loadResetRequested = true; // raised twice, served once
    juce::MidiBuffer second;
    second.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 0);
    process (*p, buffer, second);

    EXPECT_EQ (keyDownNotes (*p), std::vector<int> { 64 }) << "60 was released, 64 played after the reset";
    EXPECT_FALSE (p->loadResetRequested.load());
    EXPECT_EQ (p->heldNoteBits.count, 1) << "the held-key set restarted with the reset";
    // Here the load reset differs from the stop-all request, which does ask for the keyboard to be
    // redrawn.
    EXPECT_FALSE (p->keyboardRepaintRequested.load());

    juce::MidiBuffer third;
    third.addEvent (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 100), 0);
    process (*p, buffer, third);
    // Notes 64 and 67 are both held. A reset served again would have released 64 and left one.
    EXPECT_EQ (keyDownNotes (*p).size(), 2u) << "no second reset";
}

TEST (BlockProcessing, MonoSwitchReleasesSoundingVoicesAtTheNextBlock)
{
    auto p = makePreparedProcessor();
    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer chord;
    for (int note : { 60, 64, 67 })
        chord.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
    process (*p, buffer, chord);
    ASSERT_EQ (keyDownNotes (*p).size(), 3u);
    ASSERT_FALSE (p->getSynth().isMonoEnabled());

    // The switch is checked after the next block has run. The block brings no MIDI, so the release
    // of the three chord notes can come from the mode change alone.
    p->setParameterPlain ("voiceMono", 1.0f);
    process (*p, buffer);
    EXPECT_TRUE (p->getSynth().isMonoEnabled());
    EXPECT_TRUE (keyDownNotes (*p).empty());
    EXPECT_EQ (p->heldNoteBits.count, 0);

    // Mono now moves one voice from key to key.
    juce::MidiBuffer legato;
    // Neither key is released, so in poly mode this would leave two voices down; mono must leave
    // one.
    legato.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    legato.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 10);
    process (*p, buffer, legato);
    EXPECT_EQ (keyDownNotes (*p).size(), 1u);
    EXPECT_EQ (p->getSynth().getCurrentGroupSize(), 1);
}

TEST (BlockProcessing, OnScreenPitchWheelFollowsTheHostEventsAtSampleZero)
{
    auto p = makePreparedProcessor();
    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 100), 0);
    // Wheel values run from 0 to 16383, which leaves -1 free to mean that nothing is waiting. The
    // on-screen value has to be applied after the host's 100 at the same sample, or 100 would be
    // the last value seen.
    p->pendingPitchWheel = 12000;
    process (*p, buffer, midi);
    EXPECT_EQ (p->getSynth().getLastPitchWheelValue (1), 12000);
    EXPECT_EQ (p->pendingPitchWheel.load(), -1);
    EXPECT_EQ (p->pendingModWheel.load(), -1);

    // Taken once: the next block leaves the host's value alone.
    juce::MidiBuffer later;
    later.addEvent (juce::MidiMessage::pitchWheel (1, 3000), 0);
    process (*p, buffer, later);
    EXPECT_EQ (p->getSynth().getLastPitchWheelValue (1), 3000);
}

//==============================================================================
// Sound (needs the voice render)

// Settings without random start phases, detune or drift, so two processors agree.
void makeDeterministic (KavroSynthesizerAudioProcessor& p)
{
    // The callers do this before prepareToPlay, so the settings are in place by the time the
    // processor is prepared and its first note starts.
    p.setParameterPlain ("randomPitch", 0.0f);
    p.setParameterPlain ("analogAmount", 0.0f);
    p.setParameterPlain ("noiseLevel", 0.0f);
}

// Each call uses a new processor, so no earlier note or phase can leak into the result. The whole
// length is rendered as a single block, which makes notePosition an index into the returned
// buffer.
juce::AudioBuffer<float> renderNote (int notePosition, int numSamples, float master = 0.8f)
{
    auto p = makeProcessor();
    makeDeterministic (*p);
    p->setParameterPlain ("master", master);
    p->prepareToPlay (kRate, numSamples);
    juce::AudioBuffer<float> buffer (2, numSamples);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 110), notePosition);
    process (*p, buffer, midi);
    return buffer;
}

// The comparison works because the 16-sample count restarts at a note. A note at 0 is followed by
// cuts at 16 and 32, one at 37 by cuts at 53 and 69, so both notes see the same sub-block lengths
// and should differ by the shift alone.
TEST (BlockProcessingSound, ANoteSoundsFromItsOwnSample)
{
    const auto atZero = renderNote (0, 256);
    const auto at37 = renderNote (37, 256);
    // Without this, two silent buffers would pass the comparison below.
    ASSERT_GT (atZero.getMagnitude (0, 0, 256), 1.0e-3f) << "the voices render nothing yet";

    for (int ch = 0; ch < 2; ++ch)
    {
        for (int i = 0; i < 37; ++i)
            ASSERT_EQ (at37.getSample (ch, i), 0.0f) << "sample " << i;
        for (int i = 37; i < 256; ++i)
            ASSERT_FLOAT_EQ (at37.getSample (ch, i), atZero.getSample (ch, i - 37)) << "sample " << i;
    }
}

TEST (BlockProcessingSound, OutputIsTheScaledVoiceSumThroughTheKnee)
{
    // The same voices rendered straight from the synthesiser, sub-block by sub-block.
    constexpr int kSamples = 512;
    const float master = 1.0f;
    auto reference = makeProcessor();
    makeDeterministic (*reference);
    reference->setParameterPlain ("master", master);
    reference->prepareToPlay (kRate, kSamples);

    juce::MidiBuffer chord;
    // All six notes lie at sample 0, so the planner adds no cuts of its own and the fixed steps of
    // the reference loop match those of the real block.
    for (int note : { 48, 55, 60, 64, 67, 72 })
        chord.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 127), 0);

    juce::AudioBuffer<float> voices (2, kSamples);
    // A JUCE synthesiser adds its voices to the buffer, and a new AudioBuffer is not cleared, so
    // the sum needs a zeroed start.
    voices.clear();
    // Driving the synthesiser directly goes past processBlock, so the voice state has to be
    // brought up to date by hand before the first sub-block.
    reference->updateVoiceActivity (0, kSamples);
    reference->updateVoiceParameters (true, true);
    // The same chord goes into each pass, but its events lie at sample 0, before the start of the
    // later passes, so the notes are triggered once.
    for (int start = 0; start < kSamples; start += kavro::kMaxSubBlockSamples)
        reference->getSynth().renderNextBlock (voices, chord, start, kavro::kMaxSubBlockSamples);
    ASSERT_GT (voices.getMagnitude (0, kSamples), 1.0e-3f) << "the voices render nothing yet";

    auto p = makeProcessor();
    makeDeterministic (*p);
    p->setParameterPlain ("master", master);
    p->prepareToPlay (kRate, kSamples);
    juce::AudioBuffer<float> out (2, kSamples);
    process (*p, out, chord);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < kSamples; ++i)
        {
            // Repeats the master stage by hand: sanitise the raw sum, apply the fixed gain and the
            // master level, then bend. The tolerance below leaves room for rounding when the
            // factors are multiplied in another order.
            const float y = kavro::kVoiceSumGain * kavro::sanitisedSample (voices.getSample (ch, i)) * master;
            ASSERT_NEAR (out.getSample (ch, i), kavro::softKnee (y), 1.0e-6f) << "channel " << ch << " sample " << i;
            ASSERT_LE (std::abs (out.getSample (ch, i)), 1.0f);
        }
}

TEST (BlockProcessingSound, FortyLoudVoicesStayWithinFullScale)
{
    auto p = makeProcessor();
    p->setParameterPlain ("master", 1.0f);
    p->setParameterPlain ("unisonVoices", 4.0f); // 8 voices per note
    p->prepareToPlay (kRate, 512);
    juce::AudioBuffer<float> buffer (2, 512);

    float peak = 0.0f;
    for (int block = 0; block < 40; ++block)
    {
        juce::MidiBuffer midi;
        // The first five blocks start notes 36 to 75, eight per block and three samples apart,
        // with no note-offs. That asks for far more voices than the 40 expected at the end, so
        // voices are reused while the output is being checked.
        if (block < 5)
            for (int k = 0; k < 8; ++k)
                midi.addEvent (juce::MidiMessage::noteOn (1, 36 + block * 8 + k, (juce::uint8) 127), k * 3);
        process (*p, buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto range = buffer.findMinMax (ch, 0, 512);
            ASSERT_GE (range.getStart(), -1.0f);
            ASSERT_LE (range.getEnd(), 1.0f);
            peak = std::max (peak, buffer.getMagnitude (ch, 0, 512));
        }
    }
    EXPECT_EQ (p->countActiveVoices(), 40);
    // The limits above would also hold for quiet output, so the peak has to show that the knee was
    // actually reached.
    EXPECT_GT (peak, kavro::kKneeThreshold) << "loud enough to reach the knee";
}
// The two sizes exceed the inner capacity differently: 40000 passes 32768 once, while 70000 is
// more than twice as large and needs at least three parts of that size.
TEST (BlockProcessingSound, BlocksLargerThanPreparedRenderCleanly)
{
    // Prepared for 512 (so for 32768 inside); hosts may still hand over more.
    for (int blockSize : { 40000, 70000 })
    {
        SCOPED_TRACE (blockSize);
        auto p = makePreparedProcessor (512);
        // A new AudioBuffer holds arbitrary memory, and the second block begins with the output of
        // the first, so clean samples require the processor to overwrite what it is given.
        juce::AudioBuffer<float> buffer (2, blockSize);
        float peak = 0.0f;
        for (int block = 0; block < 2; ++block)
        {
            juce::MidiBuffer midi;
            // Starts ten notes a tenth of the block apart, moved by 7 samples in the second block.
            // At 40000 samples the last begins at 36000, beyond the first 32768.
            for (int k = 0; k < 10; ++k)
                midi.addEvent (juce::MidiMessage::noteOn (1, 40 + 3 * k, (juce::uint8) 120), block * 7 + k * (blockSize / 10));
            process (*p, buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                {
                    const float x = buffer.getSample (ch, i);
                    ASSERT_TRUE (std::isfinite (x) && std::abs (x) <= 1.0f) << "sample " << i;
                    // Non-zero values below the smallest normal float are denormals, which can
                    // slow audio code down badly. Exact zero is allowed.
                    ASSERT_FALSE (x != 0.0f && std::abs (x) < std::numeric_limits<float>::min()) << "sample " << i;
                    peak = std::max (peak, std::abs (x));
                }
        }
        EXPECT_GT (peak, 0.01f);
        // The last note starts 9/10 into the block: it must sound there, not be lost.
        EXPECT_GT (buffer.getMagnitude (0, blockSize - blockSize / 20, blockSize / 20), 0.0f);
    }
}
} // namespace
