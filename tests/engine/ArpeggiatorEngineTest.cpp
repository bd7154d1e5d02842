/*
 * Feeds scripted MIDI to the arpeggiator and checks the resulting notes and step events to the
 * exact sample, first on the bare engine and then through the whole plugin processor. ArpRun
 * drives the engine, whose state carries held keys and step phase from block to block, and gathers
 * the output on one running time line. ArpProcessor runs processBlock instead, so tempo, transport
 * and failure handling take part, and reads back the last block. Results are mostly compared as
 * strings of numbers, which show a whole sequence when a check fails.
 */
#include <gtest/gtest.h>

#include "engine/ArpeggiatorEngine.h"
#include "processor/PluginProcessor.h"
#include "support/MakeProcessor.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
using kavro::ArpSettings;

// At 120 BPM a quarter note lasts 24000 samples, so a 1/16 step is 6000 and a 1/32 step 3000. The
// expected positions below build on these numbers.
constexpr double kRate = 48000.0; // Hz

// One output message copied out of the engine's buffer, with its position counted from the run's
// first block.
struct Event
{
    int position;
    std::vector<int> bytes;

    // A note-on with velocity 0 is a note-off in MIDI, so the velocity decides between these two
    // tests.
    bool isNoteOn() const { return bytes.size() == 3 && (bytes[0] & 0xF0) == 0x90 && bytes[2] > 0; }
    bool isNoteOff() const { return bytes.size() == 3 && ((bytes[0] & 0xF0) == 0x80 || ((bytes[0] & 0xF0) == 0x90 && bytes[2] == 0)); }
};

// The defaults give 1/16 steps (rate 1), a gate of 60 percent and all 16 steps switched on. Bit n
// of a step mask stands for step n.
kavro::BlockArpSettings arpSettings (int rate = 1, int gate = 60, ArpSettings::Order order = ArpSettings::Order::Up,
                                     int octaves = 1, ArpSettings::RunMode runMode = ArpSettings::RunMode::Forward)
{
    kavro::BlockArpSettings s;
    s.enabled = true;
    s.steps = 0xFFFF;
    s.rate = rate;
    s.gate = gate;
    s.order = (int) order;
    s.octaves = octaves;
    s.runMode = (int) runMode;
    return s;
}

// One engine driven block by block, its output gathered with positions counted from its first block.
struct ArpRun
{
    std::unique_ptr<kavro::ArpEngineState> state = std::make_unique<kavro::ArpEngineState>();
    kavro::BlockArpSettings settings = arpSettings();
    double sampleRate = kRate;
    double tempo = 120.0;
    // Semitone offsets for the Pitch order, one per step. Entries a test leaves alone stay 0 and
    // play the lowest held note itself.
    std::int32_t stepPitches[16] {};
    kavro::HostLoopInfo loop;
    int elapsed = 0;
    std::vector<Event> events;
    std::vector<kavro::ArpStepEvent> steps;

    ArpRun() { state->prepare(); }

    // Runs one block and appends its output to the totals. The engine reports positions from the
    // block's own start, so they are shifted by the samples already run: after a block of 3000, an
    // event at 1500 is stored as 4500. The engine's result is returned only after gathering, so a
    // failed block's events are kept too.
    bool block (int numSamples, const juce::MidiBuffer& input = {}, bool restart = false)
    {
        const bool ok = kavro::processArpeggiator (*state, input, numSamples, sampleRate, tempo, settings, restart,
                                                   stepPitches, loop);
        // The iterator's data pointer refers to memory inside the MIDI buffer, so the bytes are
        // copied before a later block changes it.
        for (const auto e : state->arpMidi)
            events.push_back ({ elapsed + e.samplePosition, std::vector<int> (e.data, e.data + e.numBytes) });
        // Only the first stepEventCount entries belong to this block.
        for (int i = 0; i < (int) state->stepEventCount; ++i)
        {
            auto step = state->stepEvents[(size_t) i];
            step.samplePosition += elapsed;
            steps.push_back (step);
        }
        // Must come after both loops, which need the start of this block, not its end.
        elapsed += numSamples;
        return ok;
    }

    std::vector<int> positionsOf (bool noteOn) const
    {
        std::vector<int> result;
        for (const auto& e : events)
            if (noteOn ? e.isNoteOn() : e.isNoteOff())
                result.push_back (e.position);
        return result;
    }

    std::vector<int> notesOn() const
    {
        std::vector<int> result;
        for (const auto& e : events)
            if (e.isNoteOn())
                result.push_back (e.bytes[1]);
        return result;
    }
};

// All notes share one sample and keep the order of the list, so a test can pass them unsorted and
// check that the engine sorts them.
juce::MidiBuffer notesOn (std::initializer_list<int> notes, int position = 0, int channel = 1)
{
    juce::MidiBuffer midi;
    for (int note : notes)
        midi.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8) 100), position);
    return midi;
}

// Every value is followed by a space, the last one too. An empty list therefore gives an empty
// string, and the number of spaces equals the number of values.
std::string text (const std::vector<int>& values)
{
    std::string s;
    for (int v : values)
        s += std::to_string (v) + " ";
    return s;
}

//==============================================================================
TEST (ArpeggiatorTiming, StepsAndGatesFollowRateTempoAndGate)
{
    ArpRun run; // "1/16", 120 BPM, 48 kHz, gate 60
    // The gate is 60 percent of 6000, so each note ends 3600 after its start. The fourth would end
    // at 21600, past the block, which leaves three note-offs for four note-ons.
    run.block (20000, notesOn ({ 60 }));
    EXPECT_EQ (text (run.positionsOf (true)), "0 6000 12000 18000 ");
    EXPECT_EQ (text (run.positionsOf (false)), "3600 9600 15600 ");
}

TEST (ArpeggiatorTiming, TempoChangeKeepsThePhaseWithinTheStep)
{
    ArpRun run;
    run.block (3000, notesOn ({ 60 }));
    run.tempo = 240.0; // steps of 3000: the half step left becomes 1500, the gate's 600 left 300
    // The second block starts at 3000, so the remaining 300 and 1500 samples put the note-off at
    // 3300 and the next step at 4500. That note has the new gate of 1800 and ends at 6300.
    run.block (5000);
    EXPECT_EQ (text (run.positionsOf (true)), "0 4500 7500 ");
    EXPECT_EQ (text (run.positionsOf (false)), "3300 6300 ");
}

TEST (ArpeggiatorTiming, NoStepIsShorterThanTwoSamples)
{
    ArpRun run;
    run.sampleRate = 10.0; // a step would last 0.19 samples
    run.settings = arpSettings (3, 10); // a note lasts at least one sample
    run.tempo = 400.0;
    // Nine samples cover positions 0 to 8. The fifth note starts at 8 and would end at 9, so its
    // note-off is not in the output.
    run.block (9, notesOn ({ 60 }));
    EXPECT_EQ (text (run.positionsOf (true)), "0 2 4 6 8 ");
    EXPECT_EQ (text (run.positionsOf (false)), "1 3 5 7 ");
}

TEST (ArpeggiatorTiming, FirstKeyPlaysAtItsSampleAndReleasingAllKeysEndsTheNote)
{
    ArpRun run;
    juce::MidiBuffer midi = notesOn ({ 60, 64 }, 1234);
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 2000);
    midi.addEvent (juce::MidiMessage::noteOff (1, 64), 2000);
    midi.addEvent (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 100), 2500);
    // Only 60 sounds at 1234, as the first note of the upward pattern. The release at 2000 cuts it
    // before its gate at 4834. The new note runs its full gate, 2500 + 3600 = 6100, and the step
    // after it would fall at 8500, past the block.
    run.block (8000, midi);

    // The pattern starts again with the new key at its own sample.
    EXPECT_EQ (text (run.positionsOf (true)), "1234 2500 ");
    EXPECT_EQ (text (run.positionsOf (false)), "2000 6100 ");
    EXPECT_EQ (text (run.notesOn()), "60 67 ");
}

//==============================================================================
TEST (ArpeggiatorOrder, PlaysHeldNotesInOrderAcrossOctaves)
{
    using O = ArpSettings::Order;
    struct Case
    {
        const char* name;
        O order;
        int octaves;
        std::initializer_list<int> held;
        std::vector<std::int32_t> pitches;
        const char* expected;
    };
    // The turning points of up/down are played once, not twice. Notes above 127 are left out of
    // the octave orders, so 110 gives 110 and 122 but not 134. The Pitch order clamps instead: 120
    // + 12 becomes 127. It adds each step's offset to the lowest held note, so 60 with 0, 7, 12
    // gives 60, 67, 72, and the fourth step, with offset 0, gives 60 again.
    const Case cases[] = {
        { "up, two octaves", O::Up, 2, { 64, 60 }, {}, "60 64 72 76 60 64 " },
        { "up/down, two octaves", O::UpDown, 2, { 60, 64 }, {}, "60 64 72 76 72 64 60 64 " },
        { "down, two octaves", O::Down, 2, { 60, 64 }, {}, "76 72 64 60 76 72 " },
        { "up, three octaves above 103 stop at 127", O::Up, 3, { 110 }, {}, "110 122 110 122 " },
        { "up/down with one note", O::UpDown, 1, { 60 }, {}, "60 60 60 " },
        { "pitch from the lowest note", O::Pitch, 3, { 67, 60 }, { 0, 7, 12 }, "60 67 72 60 " },
        { "pitch clamps to the MIDI range", O::Pitch, 1, { 120 }, { 12, -24 }, "127 96 120 " },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ArpRun run;
        run.settings = arpSettings (3, 50, c.order, c.octaves);
        for (size_t i = 0; i < c.pitches.size(); ++i)
            run.stepPitches[i] = c.pitches[i];
        const auto expected = std::string (c.expected);
        // Counts the expected notes by their trailing spaces. The block is then just long enough
        // for that many 1/32 steps: six notes give 17999 samples, with the last start at 15000 and
        // the next one outside at 18000.
        const int numSteps = (int) std::count (expected.begin(), expected.end(), ' ');
        run.block (3000 * numSteps - 1, notesOn (c.held));
        EXPECT_EQ (text (run.notesOn()), expected);
    }
}

TEST (ArpeggiatorOrder, RunModesWalkThePattern)
{
    using R = ArpSettings::RunMode;
    struct Case { const char* name; R runMode; int numSteps; const char* expected; };
    // Forward/reverse does not repeat steps 15 and 0 when it turns, so a full cycle is 30 steps.
    // Its 32 steps are 16 up, 15 down and one up again.
    const Case cases[] = {
        { "forward wraps", R::Forward, 18, "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 0 1 " },
        { "reverse from the last step", R::Reverse, 17, "15 14 13 12 11 10 9 8 7 6 5 4 3 2 1 0 15 " },
        { "forward/reverse turns at the ends", R::ForwardReverse, 32,
          "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 14 13 12 11 10 9 8 7 6 5 4 3 2 1 0 1 " },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ArpRun run;
        run.settings = arpSettings (3, 50, ArpSettings::Order::Up, 1, c.runMode);
        run.settings.accents = 0xFFFF; // every step writes its index
        run.block (3000 * c.numSteps - 1, notesOn ({ 60 }));
        std::vector<int> indices;
        for (const auto& step : run.steps)
            indices.push_back (step.stepIndex);
        EXPECT_EQ (text (indices), c.expected);
    }

    // Random steps stay within the pattern and do not repeat one step forever.
    ArpRun random;
    random.settings = arpSettings (3, 50, ArpSettings::Order::Up, 1, R::Random);
    random.settings.accents = 0xFFFF;
    // Forty steps of 3000 samples. The order cannot be predicted here, so the checks only ask for
    // at least five different steps and, as the set is sorted, a largest index of 15 or less.
    random.block (3000 * 40, notesOn ({ 60 }));
    std::set<int> seen;
    for (const auto& step : random.steps)
        seen.insert (step.stepIndex);
    EXPECT_GT (seen.size(), 4u);
    EXPECT_LE (*seen.rbegin(), 15);
}

//==============================================================================
TEST (ArpeggiatorSteps, ARestPlaysNothingAndThePreviousNoteEndsAtItsGate)
{
    ArpRun run;
    run.settings.steps = 0xFFFD; // step 1 rests
    run.block (14000, notesOn ({ 60 }));
    // Step 1 would have started at 6000. The rest still takes up its time, so step 2 stays at
    // 12000, and its note-off at 15600 lies past the block.
    EXPECT_EQ (text (run.positionsOf (true)), "0 12000 ");
    EXPECT_EQ (text (run.positionsOf (false)), "3600 ");
}

TEST (ArpeggiatorSteps, ASlideHoldsTheNoteOverAndGlidesIntoTheNextStep)
{
    ArpRun run;
    run.settings.slides = 0x0001; // step 0 slides into step 1
    run.block (14000, notesOn ({ 60, 64 }));

    // No note-off at the slide's gate, no note-on at the next step; the held note ends at the next gate.
    EXPECT_EQ (text (run.positionsOf (true)), "0 12000 ");
    // Step 1 starts at 6000 and its gate of 3600 ends the note that step 0 left sounding.
    EXPECT_EQ (text (run.positionsOf (false)), "9600 ");
    // The second 60 is step 2. Key 64 gets no note-on of its own; it appears only as the slide
    // target in the step event below.
    EXPECT_EQ (text (run.notesOn()), "60 60 ");

    // Step 2 has neither slide nor accent and writes no event. The assertion also guards the two
    // index accesses that follow.
    ASSERT_EQ (run.steps.size(), 2u);
    const auto& start = run.steps[0];
    EXPECT_EQ (start.samplePosition, 0);
    EXPECT_EQ (start.note, 60);
    // -1 means that this step does not glide. Its hold flag is set instead, because the note has
    // to last past its gate.
    EXPECT_EQ (start.slideTarget, -1);
    EXPECT_EQ (start.hold, 1);
    const auto& glide = run.steps[1];
    EXPECT_EQ (glide.samplePosition, 6000);
    // The event names the note that is already sounding, and slideTarget the pitch to glide to.
    EXPECT_EQ (glide.note, 60);
    EXPECT_EQ (glide.slideTarget, 64);
    EXPECT_EQ (glide.stepIndex, 1);
}

TEST (ArpeggiatorSteps, AHeldOverNoteEndsWhenAllKeysAreUp)
{
    ArpRun run;
    run.settings.slides = 0x0001;
    juce::MidiBuffer midi = notesOn ({ 60, 64 });
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 7000);
    midi.addEvent (juce::MidiMessage::noteOff (1, 64), 7000);
    // The release falls inside step 1, after the skipped gate at 3600 and before the one at 9600,
    // so only the keys going up can end the note at 7000.
    run.block (14000, midi);
    EXPECT_EQ (text (run.positionsOf (false)), "7000 ");
}

TEST (ArpeggiatorSteps, AccentedStepsWriteTheirStepEvent)
{
    ArpRun run;
    run.settings.accents = 0x0002;
    // Steps 0 and 2 also start in this block, at 0 and 12000, but without an accent or slide they
    // write nothing.
    run.block (14000, notesOn ({ 60 }));
    ASSERT_EQ (run.steps.size(), 1u);
    EXPECT_EQ (run.steps[0].samplePosition, 6000);
    EXPECT_EQ (run.steps[0].accent, 1);
    EXPECT_EQ (run.steps[0].hold, 0);
    EXPECT_EQ (run.steps[0].stepIndex, 1);
}

//==============================================================================
TEST (ArpeggiatorInput, SustainPedalHoldsReleasedKeysAndNeverReachesTheSynthesiser)
{
    ArpRun run;
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 100);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 66, 127), 200);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), 7000);
    // The key goes up at 100 but the pedal keeps it in the pattern, so step 1 still plays at 6000.
    // Lifting the pedal at 7000 ends that note ahead of its gate at 9600.
    run.block (14000, midi);

    EXPECT_EQ (text (run.positionsOf (true)), "0 6000 ");
    EXPECT_EQ (text (run.positionsOf (false)), "3600 7000 ");

    std::vector<std::string> pedals;
    for (const auto& e : run.events)
        if ((e.bytes[0] & 0xF0) == 0xB0)
            pedals.push_back (std::to_string (e.position) + ":" + std::to_string (e.bytes[1]) + "=" + std::to_string (e.bytes[2]));
    // Sustain (64) and sostenuto (66) messages come out at their own positions but with value 0,
    // so a pressed pedal cannot hold the generated notes.
    EXPECT_EQ (pedals, (std::vector<std::string> { "0:64=0", "200:66=0", "7000:64=0" }));
}

TEST (ArpeggiatorInput, OnlyShortMessagesAndValidNotesPass)
{
    ArpRun run;
    juce::MidiBuffer midi;
    const juce::uint8 sysex[] = { 0xF0, 0x7D, 0x01, 0x02, 0xF7 };
    midi.addEvent (sysex, 5, 10);
    const juce::uint8 badNote[] = { 0x90, 0xC8, 0x40 }; // note byte above 127
    midi.addEvent (badNote, 3, 20);
    midi.addEvent (juce::MidiMessage::pitchWheel (2, 9000), 30);
    midi.addEvent (juce::MidiMessage::controllerEvent (3, 123, 0), 40);
    run.block (100, midi);

    // The malformed note-on must not count as a held key. Of the four messages only the pitch
    // wheel and the controller come out, with their channels unchanged: channel 2 is 1 in the
    // status byte, channel 3 is 2.
    EXPECT_EQ (run.state->heldCount, 0);
    ASSERT_EQ (run.events.size(), 2u);
    EXPECT_EQ (run.events[0].position, 30);
    EXPECT_EQ (run.events[0].bytes[0], 0xE1);
    EXPECT_EQ (run.events[1].position, 40);
    EXPECT_EQ (run.events[1].bytes, (std::vector<int> { 0xB2, 123, 0 }));
}

TEST (ArpeggiatorInput, AllNotesOffReleasesTheChannelAndEndsItsNote)
{
    for (int cc : { 120, 123 })
    {
        SCOPED_TRACE (cc);
        ArpRun run;
        juce::MidiBuffer midi = notesOn ({ 60, 64 });
        midi.addEvent (juce::MidiMessage::noteOn (2, 70, (juce::uint8) 90), 0);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, cc, 0), 1000);
        // Note 60 belongs to channel 1 and is cut at 1000 instead of 3600. The next step then
        // plays 70, the one key left, whose gate lies past the block.
        run.block (7000, midi);
        EXPECT_EQ (run.state->heldCount, 1); // channel 2 keeps its key
        EXPECT_EQ (text (run.positionsOf (false)), "1000 ");
        EXPECT_EQ (text (run.notesOn()), "60 70 ");
    }
}

TEST (ArpeggiatorInput, MoreThan4096EventsFailTheBlock)
{
    struct Case { int numEvents; bool ok; };
    for (const auto c : { Case { 4096, true }, Case { 4097, false } })
    {
        SCOPED_TRACE (c.numEvents);
        ArpRun run;
        juce::MidiBuffer midi;
        // Four events share each sample, so even the last one, at 1024, lies well inside the block
        // of 2048.
        for (int i = 0; i < c.numEvents; ++i)
            midi.addEvent (juce::MidiMessage::pitchWheel (1, i), i / 4);
        EXPECT_EQ (run.block (2048, midi), c.ok);
        // The event over the limit is not stored, and the engine leaves the first 4096 in its
        // buffer. Emptying it after a failure is seen only at processor level, in
        // AFailedBlockStopsEverything.
        EXPECT_EQ (run.state->arpMidi.getNumEvents(), 4096);
    }
}

//==============================================================================
TEST (ArpeggiatorTransport, RestartForgetsHeldKeysAndEndsTheNote)
{
    ArpRun run;
    run.block (1000, notesOn ({ 60 }));
    // The note-off comes on the first sample of the restarted block, 1000 on the running time
    // line, long before the gate at 3600. A current step of -1 means that none has played.
    run.block (1000, {}, true);
    EXPECT_EQ (run.state->heldCount, 0);
    EXPECT_EQ (run.state->currentStep, -1);
    EXPECT_EQ (text (run.positionsOf (false)), "1000 ");
}

TEST (ArpeggiatorTransport, HostLoopKeepsThePatternPositionAcrossReleasedKeys)
{
    struct Case { const char* name; kavro::HostLoopInfo loop; const char* expected; };
    // The second number places the wrap: the new key at sample 1000 comes after a wrap at 0 but
    // before one at 9000. Without a loop it is -1.
    const Case cases[] = {
        { "no loop: the pattern restarts", { 0, -1 }, "0 1 0 " },
        { "loop, key after the wrap: the position stays", { 1, 0 }, "0 1 2 " },
        { "loop, key before the wrap: the pattern restarts", { 1, 9000 }, "0 1 0 " },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ArpRun run;
        run.settings.accents = 0xFFFF;
        run.loop = c.loop;
        juce::MidiBuffer midi = notesOn ({ 60 });
        midi.addEvent (juce::MidiMessage::noteOff (1, 60), 7000);
        // Steps 0 and 1 play at 0 and 6000, then the only key goes up at 7000.
        run.block (10000, midi);
        // The 3000 samples left after the new key hold one step, so the third index alone shows
        // whether the pattern restarted at 0 or went on to 2.
        run.block (4000, notesOn ({ 60 }, 1000));
        std::vector<int> indices;
        for (const auto& step : run.steps)
            indices.push_back (step.stepIndex);
        EXPECT_EQ (text (indices), c.expected);
    }
}

//==============================================================================
// Through the processor

struct FakePlayHead final : juce::AudioPlayHead
{
    // Set by the test before a block, so the processor sees whatever transport the test wants
    // next.
    juce::Optional<PositionInfo> position;
    juce::Optional<PositionInfo> getPosition() const override { return position; }
};

struct ArpProcessor
{
    std::unique_ptr<KavroSynthesizerAudioProcessor> p = kavro::test::makeProcessor();
    juce::AudioBuffer<float> buffer;

    explicit ArpProcessor (int blockSize)
        : buffer (2, blockSize)
    {
        p->prepareToPlay (kRate, blockSize);
        ArpSettings s;
        s.enabled = true;
        p->setArpSettings (s);
        // The tempo is in tenths of a BPM, so 1200 is 120 BPM. The flag lets a host tempo take its
        // place.
        p->setArpTempo (1200, true);
    }

    // Takes the MIDI by value because processBlock works on a buffer it may change.
    void process (juce::MidiBuffer midi = {}) { p->processBlock (buffer, midi); }

    // Reads the engine's buffer, which holds the last block only, so unlike in ArpRun the
    // positions count from that block's start.
    std::vector<int> noteOnPositions() const
    {
        std::vector<int> result;
        for (const auto e : p->arpEngine.arpMidi)
            if (e.getMessage().isNoteOn())
                result.push_back (e.samplePosition);
        return result;
    }
};

TEST (ArpeggiatorProcessor, TempoComesFromTheHostWhenItHasOne)
{
    struct Case { const char* name; bool playHead; bool useHost; const char* expected; };
    // The host's 60 BPM makes a 1/16 step 12000 samples long, the manual 120 BPM makes it 6000, so
    // the positions tell which tempo was used.
    const Case cases[] = {
        { "host tempo", true, true, "0 12000 " },
        { "manual tempo chosen", true, false, "0 6000 12000 " },
        { "no play head", false, true, "0 6000 12000 " },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ArpProcessor arp (16000);
        arp.p->setArpTempo (1200, c.useHost);
        FakePlayHead playHead;
        juce::AudioPlayHead::PositionInfo info;
        info.setBpm (60.0);
        playHead.position = info;
        if (c.playHead)
            arp.p->setPlayHead (&playHead);

        arp.process (notesOn ({ 60 }));
        EXPECT_EQ (text (arp.noteOnPositions()), c.expected);
        EXPECT_GE (arp.p->arpPlayingStep.load(), 0);
        // The play head is declared after the processor and destroyed before it, so the processor
        // must let go of the pointer first.
        arp.p->setPlayHead (nullptr);
    }
}

TEST (ArpeggiatorProcessor, TransportStopRestartsAndAPredictedLoopJumpDoesNot)
{
    // A one-quarter loop at 120 BPM lasts 24000 samples: six blocks of 4000.
    constexpr int kBlock = 4000;
    struct Case { const char* name; bool stop; std::int64_t jumpTo; bool restarts; };
    // After six blocks the next time is 24000, the loop's end, so a jump to 0 is what the
    // processor expects and 8000 is not. The last case also goes to 0, so there only the stopped
    // transport can cause the restart.
    const Case cases[] = {
        { "loop wrap as predicted", false, 0, false },
        { "jump elsewhere", false, 8000, true },
        { "transport stops", true, 0, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ArpProcessor arp (kBlock);
        ArpSettings s;
        s.enabled = true;
        s.runMode = ArpSettings::RunMode::ForwardReverse;
        arp.p->setArpSettings (s);
        FakePlayHead playHead;
        arp.p->setPlayHead (&playHead);

        auto setPosition = [&] (std::int64_t time, bool playing)
        {
            juce::AudioPlayHead::PositionInfo info;
            info.setBpm (120.0);
            info.setIsPlaying (playing);
            info.setIsLooping (true);
            info.setLoopPoints (juce::AudioPlayHead::LoopPoints { 0.0, 1.0 });
            info.setTimeInSamples (time);
            // Keeps the position in quarter notes in step with the sample time, 24000 samples to a
            // quarter at 120 BPM.
            info.setPpqPosition ((double) time / 24000.0);
            playHead.position = info;
        };

        for (int b = 0; b < 6; ++b)
        {
            setPosition (b * kBlock, true);
            arp.process (b == 0 ? notesOn ({ 60 }) : juce::MidiBuffer {});
        }
        // The key from the first block must still be held here, or a count of 0 after the jump
        // would not show a restart.
        ASSERT_EQ (arp.p->arpEngine.heldCount, 1);

        setPosition (c.jumpTo, ! c.stop);
        arp.process();
        // A restart forgets the held keys, so an empty count stands for it.
        EXPECT_EQ (arp.p->arpEngine.heldCount == 0, c.restarts);
        arp.p->setPlayHead (nullptr);
    }
}

TEST (ArpeggiatorProcessor, AFailedBlockStopsEverything)
{
    ArpProcessor arp (2048);
    arp.process (notesOn ({ 60, 64 }));
    // Voices must be sounding beforehand, or finding none after the failure would show nothing.
    ASSERT_GT (arp.p->countActiveVoices(), 0);

    juce::MidiBuffer flood;
    for (int i = 0; i < 5000; ++i)
        flood.addEvent (juce::MidiMessage::pitchWheel (1, i % 16384), i / 4);
    // 5000 events exceed the engine's limit of 4096. The processor then drops the whole block:
    // voices stop at once without a release, held keys and output are cleared, and the audio is
    // silent.
    arp.process (flood);

    EXPECT_EQ (arp.p->countActiveVoices(), 0);
    EXPECT_EQ (arp.p->arpEngine.heldCount, 0);
    EXPECT_TRUE (arp.p->arpEngine.arpMidi.isEmpty());
    EXPECT_EQ (arp.p->arpPlayingStep.load(), -1);
    EXPECT_EQ (arp.buffer.getMagnitude (0, 2048), 0.0f);
}
} // namespace
