/*
 * Tests the tracking of held keys behind last-note priority and phrase detection. Small builders
 * make events, makeBuffer puts them into a MIDI buffer, and describe turns a result back into text
 * for comparing. One table of cases runs through processMonoNotePriority, which rewrites a block
 * of notes; the other steps a HeldNoteCursor through a block and asks whether a phrase began.
 * Their state outlives a call, in HeldNoteTables and HeldNoteBits, so further tests cover carrying
 * over, counting, malformed notes and the clearing by the processor.
 */
#include <gtest/gtest.h>

#include "engine/MonoNotePriority.h"
#include "processor/PluginProcessor.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
using kavro::HeldNoteBits;
using kavro::HeldNoteCursor;
using kavro::HeldNoteTables;

struct Event
{
    int position;
    juce::MidiMessage message;
};

// Built from raw bytes so that a note number such as 200 survives for the malformed-note cases.
// Channels run from 1 to 16 and the low four bits hold the channel less one: channel 3 gives 0x92.
Event on (int position, int channel, int note, int velocity = 100)
{
    return { position, juce::MidiMessage (0x90 | (channel - 1), note, velocity) };
}

Event off (int position, int channel, int note, int velocity = 0)
{
    return { position, juce::MidiMessage (0x80 | (channel - 1), note, velocity) };
}

Event cc (int position, int channel, int controller, int value = 0)
{
    return { position, juce::MidiMessage (0xB0 | (channel - 1), controller, value) };
}

// A start and an end byte are added around the three payload bytes, which is why the expected text
// says "sysex 5".
Event sysex (int position)
{
    const juce::uint8 payload[] = { 0x7D, 0x01, 0x02 };
    return { position, juce::MidiMessage::createSysExMessage (payload, (int) sizeof (payload)) };
}

// addEvent sorts by position and puts an event after those already at that position, so the cases
// with several events at sample 100 rely on the order of their lists.
juce::MidiBuffer makeBuffer (const std::vector<Event>& events)
{
    juce::MidiBuffer buffer;
    for (const auto& e : events)
        buffer.addEvent (e.message, e.position);
    return buffer;
}

// One line per event, e.g. "on 1 60 100 @0", so a whole output compares at once.
std::vector<std::string> describe (const juce::MidiBuffer& buffer)
{
    std::vector<std::string> lines;
    for (const auto event : buffer)
    {
        // isNoteOn is false for velocity 0, and isNoteOff (false) does not count such a message as
        // a release either. A note-on with velocity 0 that slipped through would thus read "other"
        // and fail the comparison.
        const auto m = event.getMessage();
        const auto at = " @" + std::to_string (event.samplePosition);
        if (event.numBytes > 3)
            lines.push_back ("sysex " + std::to_string (event.numBytes) + at);
        else if (m.isNoteOn())
            lines.push_back ("on " + std::to_string (m.getChannel()) + " " + std::to_string (m.getNoteNumber()) + " "
                             + std::to_string (m.getVelocity()) + at);
        else if (m.isNoteOff (false))
            lines.push_back ("off " + std::to_string (m.getChannel()) + " " + std::to_string (m.getNoteNumber()) + " "
                             + std::to_string (m.getVelocity()) + at);
        else if (m.isController())
            lines.push_back ("cc " + std::to_string (m.getChannel()) + " " + std::to_string (m.getControllerNumber()) + " "
                             + std::to_string (m.getControllerValue()) + at);
        else
            lines.push_back ("other" + at);
    }
    return lines;
}

// ---------------------------------------------------------------------------------------------
// Last-note priority

enum class Wrapper
{
    Plugin,
    Standalone
};

struct PriorityCase
{
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    Wrapper wrapper;
    std::vector<Event> input;
    std::vector<std::string> expected;
};

class MonoNotePriority : public testing::TestWithParam<PriorityCase>
{
};

TEST_P (MonoNotePriority, RewritesNotesForLastNotePriority)
{
    const auto& c = GetParam();
    HeldNoteTables tables;
    tables.resetMonoNoteTables();

    const auto input = makeBuffer (c.input);
    juce::MidiBuffer output;
    output.addEvent (juce::MidiMessage::noteOn (1, 1, (juce::uint8) 1), 999); // stale content is cleared
    tables.processMonoNotePriority (input, output, c.wrapper == Wrapper::Standalone);

    EXPECT_EQ (describe (output), c.expected);
}

// In the third case key 60 goes down with velocity 100, then key 64 with 80. Releasing 64 at
// sample 20 gives no note-off but a new note-on for 60 with its own velocity; releasing 60 at 30
// leaves no key, so that note-off passes with velocity 40. The standalone program holds such a
// final note-off back: a note-on at the same position and channel replaces it, while a controller,
// a long message or a note-on elsewhere lets it out first.
const PriorityCase priorityCases[] = {
    { "releasingTheNewestKeyReplaysTheOlderOneWithItsOwnVelocity", Wrapper::Plugin,
      { on (0, 1, 60, 100), on (10, 1, 64, 80), off (20, 1, 64) },
      { "on 1 60 100 @0", "on 1 64 80 @10", "on 1 60 100 @20" } },
    { "sameInTheStandaloneProgram", Wrapper::Standalone,
      { on (0, 1, 60, 100), on (10, 1, 64, 80), off (20, 1, 64) },
      { "on 1 60 100 @0", "on 1 64 80 @10", "on 1 60 100 @20" } },
    { "releasingTheLastHeldKeyPassesItsNoteOff", Wrapper::Plugin,
      { on (0, 1, 60, 100), on (10, 1, 64, 80), off (20, 1, 64), off (30, 1, 60, 40) },
      { "on 1 60 100 @0", "on 1 64 80 @10", "on 1 60 100 @20", "off 1 60 40 @30" } },
    { "standaloneHoldsItBackButNothingJoinsItSoItLeavesAtItsOwnPosition", Wrapper::Standalone,
      { on (0, 1, 60, 100), on (10, 1, 64, 80), off (20, 1, 64), off (30, 1, 60, 40) },
      { "on 1 60 100 @0", "on 1 64 80 @10", "on 1 60 100 @20", "off 1 60 40 @30" } },
    { "releasingAnOlderKeyPassesNothing", Wrapper::Plugin,
      { on (0, 1, 60), on (10, 1, 64), off (20, 1, 60) },
      { "on 1 60 100 @0", "on 1 64 100 @10" } },
    { "noteOnWithVelocityZeroCountsAsRelease", Wrapper::Plugin,
      { on (0, 1, 60, 90), on (10, 1, 64), on (20, 1, 64, 0) },
      { "on 1 60 90 @0", "on 1 64 100 @10", "on 1 60 90 @20" } },
    { "newestHeldKeyWinsAcrossChannels", Wrapper::Plugin,
      { on (0, 3, 67, 70), on (5, 1, 60), on (10, 2, 64), off (20, 2, 64) },
      { "on 3 67 70 @0", "on 1 60 100 @5", "on 2 64 100 @10", "on 1 60 100 @20" } },
    // The newest held key, not the lowest, the highest or the first in channel and note order.
    { "releasingTheNewestOfThreeReturnsToTheNewestStillHeld", Wrapper::Plugin,
      { on (0, 1, 60), on (10, 1, 67, 90), on (20, 1, 64), off (30, 1, 64) },
      { "on 1 60 100 @0", "on 1 67 90 @10", "on 1 64 100 @20", "on 1 67 90 @30" } },
    { "newestHeldKeyWinsWhereverTheChannelScanFindsIt", Wrapper::Plugin,
      { on (0, 1, 64), on (5, 3, 48), on (10, 2, 60, 80), on (15, 2, 67), off (20, 2, 67) },
      { "on 1 64 100 @0", "on 3 48 100 @5", "on 2 60 80 @10", "on 2 67 100 @15", "on 2 60 80 @20" } },
    { "standaloneDropsANoteOffThatANoteOnAtTheSamePositionFollows", Wrapper::Standalone,
      { on (0, 1, 60), off (100, 1, 60), on (100, 1, 62) },
      { "on 1 60 100 @0", "on 1 62 100 @100" } },
    { "pluginPassesBothTheNoteOffAndTheNoteOn", Wrapper::Plugin,
      { on (0, 1, 60), off (100, 1, 60), on (100, 1, 62) },
      { "on 1 60 100 @0", "off 1 60 0 @100", "on 1 62 100 @100" } },
    { "standaloneNoteOnOneSampleLaterDoesNotJoin", Wrapper::Standalone,
      { on (0, 1, 60), off (100, 1, 60), on (101, 1, 62) },
      { "on 1 60 100 @0", "off 1 60 0 @100", "on 1 62 100 @101" } },
    { "standaloneNoteOnOnAnotherChannelDoesNotJoin", Wrapper::Standalone,
      { on (0, 1, 60), off (100, 1, 60, 64), on (100, 2, 62) },
      { "on 1 60 100 @0", "off 1 60 64 @100", "on 2 62 100 @100" } },
    { "standaloneControllerFlushesTheHeldBackNoteOffFirst", Wrapper::Standalone,
      { on (0, 1, 60), off (100, 1, 60), cc (100, 1, 1, 50), on (100, 1, 62) },
      { "on 1 60 100 @0", "off 1 60 0 @100", "cc 1 1 50 @100", "on 1 62 100 @100" } },
    { "standaloneLongMessageFlushesTheHeldBackNoteOffFirst", Wrapper::Standalone,
      { on (0, 1, 60), off (100, 1, 60), sysex (100), on (100, 1, 62) },
      { "on 1 60 100 @0", "off 1 60 0 @100", "sysex 5 @100", "on 1 62 100 @100" } },
    { "allNotesOffOnAnotherChannelClearsItWithoutANewNote", Wrapper::Plugin,
      // E on channel 2 is forgotten, so releasing C finds nothing to return to.
      { on (0, 2, 64), on (1, 1, 60), cc (5, 2, 123), off (10, 1, 60) },
      { "on 2 64 100 @0", "on 1 60 100 @1", "cc 2 123 0 @5", "off 1 60 0 @10" } },
    { "allNotesOffOnTheLastChannelReturnsToAKeyHeldElsewhere", Wrapper::Plugin,
      { on (0, 3, 67, 70), on (1, 1, 60), cc (5, 1, 123) },
      { "on 3 67 70 @0", "on 1 60 100 @1", "cc 1 123 0 @5", "on 3 67 70 @5" } },
    { "allSoundOffActsTheSame", Wrapper::Plugin,
      { on (0, 3, 67, 70), on (1, 1, 60), cc (5, 1, 120) },
      { "on 3 67 70 @0", "on 1 60 100 @1", "cc 1 120 0 @5", "on 3 67 70 @5" } },
    { "malformedNoteNumbersPassUnchangedAndTouchNoTable", Wrapper::Plugin,
      { on (0, 1, 60), on (5, 1, 200), off (10, 1, 200), off (20, 1, 60) },
      { "on 1 60 100 @0", "on 1 200 100 @5", "off 1 200 0 @10", "off 1 60 0 @20" } },
    { "otherMessagesPassUnchanged", Wrapper::Plugin,
      { cc (0, 4, 7, 99), sysex (3) },
      { "cc 4 7 99 @0", "sysex 5 @3" } },
};

INSTANTIATE_TEST_SUITE_P (Cases, MonoNotePriority, testing::ValuesIn (priorityCases),
                          [] (const testing::TestParamInfo<PriorityCase>& testInfo) { return std::string (testInfo.param.name); });

TEST (MonoNoteTables, HeldKeysCarryOverToTheNextBlockUntilReset)
{
    HeldNoteTables tables;
    tables.resetMonoNoteTables();
    juce::MidiBuffer output;

    tables.processMonoNotePriority (makeBuffer ({ on (0, 1, 60, 100), on (10, 1, 64, 80) }), output, false);
    // This block holds only the release, yet it returns to key 60 with velocity 100, so both had
    // to be kept from the call before. One expected line also shows that each call empties the
    // output first.
    tables.processMonoNotePriority (makeBuffer ({ off (3, 1, 64) }), output, false);
    EXPECT_EQ (describe (output), (std::vector<std::string> { "on 1 60 100 @3" }));

    tables.resetMonoNoteTables();
    // The state with nothing held: -1 stands for no note, and the channel goes back to 1, the
    // lowest valid one.
    EXPECT_EQ (tables.lastNote, -1);
    EXPECT_EQ (tables.lastChannel, 1);
    EXPECT_EQ (tables.counter, 0u);

    // After a reset nothing is held: the release of C is not the last note, so it passes nothing.
    tables.processMonoNotePriority (makeBuffer ({ off (0, 1, 60) }), output, false);
    EXPECT_TRUE (output.isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Phrase detection

struct Step
{
    // The position is included: an event at 20 is seen by a call up to 20 but not by one up to 19.
    // newPhrase covers the events since the previous step, so the positions within a case must
    // rise.
    int upToPosition;
    bool newPhrase;
};

struct PhraseCase
{
    const char* name;
    bool standaloneMono;
    std::vector<Event> input;
    std::vector<Step> steps;
};

class PhraseDetection : public testing::TestWithParam<PhraseCase>
{
};

TEST_P (PhraseDetection, ReportsNoteOnsThatStartAPhrase)
{
    const auto& c = GetParam();
    HeldNoteBits bits;
    const auto buffer = makeBuffer (c.input);
    // One cursor serves all steps of a case, since it keeps its place in the buffer and each call
    // goes on from there.
    HeldNoteCursor cursor (buffer, bits, c.standaloneMono);

    for (const auto& step : c.steps)
    {
        SCOPED_TRACE (testing::Message() << "up to " << step.upToPosition);
        EXPECT_EQ (cursor.advanceHeldNoteTracking (step.upToPosition), step.newPhrase);
    }
}

// A phrase starts with a note-on while no key is held on any channel. In the last case the step up
// to 1 covers two presses and is true because of the first; the controller at 5 clears only
// channel 3, so key 64 on channel 2 keeps the phrase going at 6. With standaloneMono, a release
// and a press at the same position and channel, with no long message between them, count as a
// change of key, so the press at 10 starts nothing.
const PhraseCase phraseCases[] = {
    { "firstKeyStartsAPhrase", false, { on (0, 1, 60) }, { { 0, true } } },
    { "keyPressedWhileAnotherIsHeldDoesNot", false, { on (0, 1, 60), on (5, 2, 64) }, { { 0, true }, { 5, false } } },
    { "keyPressedAfterAllWereReleasedDoes", false, { on (0, 1, 60), off (4, 1, 60), on (5, 1, 64) },
      { { 0, true }, { 4, false }, { 5, true } } },
    { "standaloneMonoPairsAReleaseWithAPressAtTheSamePosition", true,
      { on (0, 1, 60), off (10, 1, 60), on (10, 1, 62) }, { { 0, true }, { 10, false } } },
    { "pluginDoesNotPair", false, { on (0, 1, 60), off (10, 1, 60), on (10, 1, 62) }, { { 0, true }, { 10, true } } },
    { "standaloneMonoDoesNotPairAcrossChannels", true, { on (0, 1, 60), off (10, 1, 60), on (10, 2, 62) },
      { { 0, true }, { 10, true } } },
    { "standaloneMonoDoesNotPairAcrossPositions", true, { on (0, 1, 60), off (10, 1, 60), on (11, 1, 62) },
      { { 0, true }, { 10, false }, { 11, true } } },
    { "standaloneMonoDoesNotPairAcrossALongMessage", true,
      { on (0, 1, 60), off (10, 1, 60), sysex (10), on (10, 1, 62) }, { { 0, true }, { 10, true } } },
    { "eventsAfterThePositionWaitForALaterCall", false, { on (20, 1, 60) }, { { 10, false }, { 19, false }, { 20, true } } },
    { "allNotesOffEmptiesTheChannel", false, { on (0, 3, 60), on (1, 3, 64), cc (5, 3, 123), on (6, 1, 67) },
      { { 0, true }, { 5, false }, { 6, true } } },
    { "allNotesOffLeavesOtherChannelsHeld", false, { on (0, 3, 60), on (1, 2, 64), cc (5, 3, 120), on (6, 1, 67) },
      { { 1, true }, { 5, false }, { 6, false } } },
};

INSTANTIATE_TEST_SUITE_P (Cases, PhraseDetection, testing::ValuesIn (phraseCases),
                          [] (const testing::TestParamInfo<PhraseCase>& testInfo) { return std::string (testInfo.param.name); });

TEST (HeldNoteBits, CountsEachHeldKeyOnce)
{
    HeldNoteBits bits;
    struct Case
    {
        Event event;
        bool first;
        int count;
    };
    // The cases share one HeldNoteBits, so their order matters. The count goes 1, 1, 2, 2, 1, 0,
    // 0, 1: a repeated press and the release of a key that is up change nothing, and the count
    // must not fall below 0. The last press finds nothing held and so reports a first key again.
    const Case cases[] = {
        { on (0, 1, 60), true, 1 },   { on (0, 1, 60), false, 1 }, // repeated press
        { on (0, 16, 127), false, 2 }, { off (0, 1, 61), false, 2 }, // release of a key never pressed
        { off (0, 1, 60), false, 1 },  { off (0, 16, 127), false, 0 }, { off (0, 16, 127), false, 0 },
        { on (0, 16, 0), true, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.event.message.getDescription());
        EXPECT_EQ (bits.updateHeldNoteBits (c.event.message), c.first);
        EXPECT_EQ (bits.count, c.count);
    }
}

// Note numbers of 128 and above reach the held-key tracking in every mode before
// the sub-block loop drops them; they used to index past the channel's 128 bits.
TEST (HeldNoteBits, IgnoresNoteNumbersOfOneHundredTwentyEightAndAbove)
{
    // 128 is the first number past the valid range and 255 the largest that a byte holds; 1 and 16
    // are the lowest and highest channels.
    for (const int note : { 128, 191, 192, 255 })
        for (const int channel : { 1, 16 })
        {
            SCOPED_TRACE (testing::Message() << "note " << note << " channel " << channel);
            HeldNoteBits bits;
            // A release that was counted could take the count below 0, and a press that was
            // counted would make key 60 at sample 3 a later note instead of the start of a phrase.
            const auto buffer = makeBuffer ({ on (0, channel, note), off (1, channel, note), on (2, channel, note),
                                              on (3, channel, 60) });
            HeldNoteCursor cursor (buffer, bits, true);

            EXPECT_FALSE (cursor.advanceHeldNoteTracking (2));
            EXPECT_EQ (bits.count, 0);
            EXPECT_TRUE (bits.channelIsEmpty (channel));
            EXPECT_FALSE (bits.isHeld (channel, note));

            EXPECT_TRUE (cursor.advanceHeldNoteTracking (3)); // a real key still starts the phrase
            EXPECT_EQ (bits.count, 1);
            EXPECT_TRUE (bits.isHeld (channel, 60));
        }
}

// ---------------------------------------------------------------------------------------------
// The processor's tables

TEST (MonoNoteTablesInProcessor, PrepareAndReleaseClearTheTables)
{
    auto processor = std::make_unique<KavroSynthesizerAudioProcessor>();
    juce::MidiBuffer output;

    for (const bool prepare : { true, false })
    {
        SCOPED_TRACE (prepare ? "prepare" : "release");
        // Fills the state first, because otherwise a cleared table could not be told from one that
        // was never used. The second pass has to fill it again, as the first has just cleared it.
        processor->heldNoteTables.processMonoNotePriority (makeBuffer ({ on (0, 2, 60) }), output, false);
        processor->heldNoteBits.updateHeldNoteBits (on (0, 2, 60).message);
        processor->previousMono = true;

        if (prepare)
            processor->prepareToPlay (44100.0, 512);
        else
            processor->releaseResources();

        const auto& tables = processor->heldNoteTables;
        EXPECT_EQ (tables.lastNote, -1);
        EXPECT_EQ (tables.lastChannel, 1);
        EXPECT_EQ (tables.counter, 0u);
        // The arrays count channels from 0, so channel 2 is row 1, whereas isHeld takes the MIDI
        // channel itself.
        EXPECT_EQ (tables.held[1][60], 0);
        EXPECT_EQ (tables.velocity[1][60], 0.0f);
        EXPECT_EQ (tables.order[1][60], 0u);
        EXPECT_EQ (processor->heldNoteBits.count, 0);
        EXPECT_FALSE (processor->heldNoteBits.isHeld (2, 60));
        EXPECT_FALSE (processor->previousMono);
    }
}
} // namespace
