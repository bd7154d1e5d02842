/*
 * Drives MIDI learn through a real processor and checks the whole path of a controller message:
 * arming a parameter, binding it to the next usable channel and controller pair, moving the
 * parameter, telling the host and saving the map. Some tests send whole blocks through
 * processBlock; others call scanControllers, applyQueuedControllers and applyControllerValues
 * themselves, in that order, to look at the values between the steps. The host hears of learned
 * values when timerCallback runs, which the tests call directly instead of running a message loop.
 * The last group covers the saved form of the map, including which children and versions loading
 * turns down.
 */
#include <gtest/gtest.h>

#include "processor/MidiLearn.h"
#include "processor/PluginProcessor.h"
#include "processor/StateTree.h"
#include "support/MakeProcessor.h"

#include <memory>
#include <vector>

namespace
{
constexpr double kRate = 48000.0; // Hz
// Positions 0 to 255 lie inside a block; the tests use kBlock itself as the first position past
// the end.
constexpr int kBlock = 256;       // samples

juce::MidiMessage cc (int channel, int controller, int value)
{
    return juce::MidiMessage::controllerEvent (channel, controller, value);
}

// A prepared processor with its MIDI learn, driven block by block.
struct LearnFixture : ::testing::Test
{
    // Declared before learn, which is a reference into this processor: members are initialised in
    // declaration order, so swapping the two would read p before it exists.
    std::unique_ptr<KavroSynthesizerAudioProcessor> p = kavro::test::makeProcessor();
    kavro::MidiLearn& learn = p->getMidiLearn();
    juce::AudioBuffer<float> buffer { 2, kBlock };

    LearnFixture() { p->prepareToPlay (kRate, kBlock); }

    // Taken by value because processBlock wants a buffer it may change, which also lets a test
    // call this with no MIDI at all.
    void process (juce::MidiBuffer midi = {}) { p->processBlock (buffer, midi); }

    void process (const juce::MidiMessage& message, int position = 0)
    {
        juce::MidiBuffer midi;
        midi.addEvent (message, position);
        process (midi);
    }

    int indexOf (const char* id) const { return learn.findAssignmentIndex (id); }

    // The id must name an existing parameter, as the tree returns a null pointer for others and
    // this dereferences it.
    float plain (const char* id) const { return p->getParameterTree().getRawParameterValue (id)->load(); }

    // The plain value expected after a controller value, so 64 stands for 64 / 127, about 0.504 of
    // the normalised range. Going to plain, back to normalised and to plain again puts the
    // rounding of both conversions into the expectation, so that stepped parameters compare equal
    // too.
    float plainAt (const char* id, int value) const
    {
        auto* parameter = p->getParameterTree().getParameter (id);
        return parameter->convertFrom0to1 (parameter->convertTo0to1 (parameter->convertFrom0to1 ((float) value / 127.0f)));
    }

    // Learning also applies the message's value, so the parameter ends up at value, by default the
    // bottom of its controller range. The ASSERT macros need a void function, and a failure here
    // leaves this helper only, not the test that called it.
    void learnPair (const char* id, int channel, int controller, int value = 0)
    {
        ASSERT_TRUE (learn.armLearning (id));
        process (cc (channel, controller, value));
        ASSERT_EQ (learn.getMapping (indexOf (id)).controller, controller);
    }
};

TEST_F (LearnFixture, EveryParameterIsLearnable)
{
    // Pins the exact number of parameters, so adding or removing one means changing this figure as
    // well.
    EXPECT_EQ (learn.getAssignmentCount(), 246);
    EXPECT_EQ (learn.getParameterId (0), "waveform");
    EXPECT_EQ (indexOf ("notAParameter"), -1);
    EXPECT_FALSE (learn.armLearning ("notAParameter"));
}

TEST_F (LearnFixture, ArmedParameterLearnsTheNextControllerAndMovesInTheSameBlock)
{
    ASSERT_TRUE (learn.armLearning ("cutoff"));
    EXPECT_EQ (learn.getArmedIndex(), indexOf ("cutoff"));
    // Read after arming, so the increase checked below has to come from the learning itself.
    const int counter = learn.getChangeCounter();

    process (cc (3, 74, 64), 40);

    const auto mapping = learn.getMapping (indexOf ("cutoff"));
    EXPECT_EQ (mapping.channel, 3);
    EXPECT_EQ (mapping.controller, 74);
    EXPECT_EQ (learn.getArmedIndex(), -1);
    EXPECT_EQ (learn.getLastLearnedIndex(), indexOf ("cutoff"));
    EXPECT_GT (learn.getChangeCounter(), counter);
    EXPECT_FLOAT_EQ (plain ("cutoff"), plainAt ("cutoff", 64));

    process (cc (3, 74, 127));
    EXPECT_FLOAT_EQ (plain ("cutoff"), plainAt ("cutoff", 127));
    process (cc (2, 74, 0)); // another channel is another pair
    EXPECT_FLOAT_EQ (plain ("cutoff"), plainAt ("cutoff", 127));
}

// Each message here must leave the parameter armed, unmapped and unmoved, so that a stray message
// cannot use up the arming.
TEST_F (LearnFixture, ChannelModeControllersBadValuesAndLatePositionsNeitherLearnNorApply)
{
    // Raw bytes instead of cc(), since a value of 0x80 has its top bit set and is no legal MIDI
    // data byte. 0xB0 is a control change on channel 1, where controllers 120 to 127 are channel
    // mode messages.
    struct Case { const char* name; std::vector<juce::uint8> bytes; int position; };
    const std::vector<Case> cases = {
        { "all sound off", { 0xB0, 120, 10 }, 0 },
        { "controller 127", { 0xB0, 127, 10 }, 0 },
        { "value 128", { 0xB0, 74, 0x80 }, 0 },
        { "at the block end", { 0xB0, 74, 10 }, kBlock },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Arming again is accepted although the parameter is still armed from the case before.
        ASSERT_TRUE (learn.armLearning ("resonance"));
        const float before = plain ("resonance");
        juce::MidiBuffer midi;
        midi.addEvent (c.bytes.data(), (int) c.bytes.size(), c.position);
        process (midi);
        EXPECT_EQ (learn.getArmedIndex(), indexOf ("resonance"));
        EXPECT_FALSE (learn.getMapping (indexOf ("resonance")).isValid());
        EXPECT_EQ (plain ("resonance"), before);
    }

    // A learned pair is not applied from such messages either.
    learnPair ("resonance", 1, 71, 20);
    juce::MidiBuffer late;
    // One sample past the end, on a pair that is already learned: 90 must be ignored and the value
    // from learning, 20, must stay.
    late.addEvent (cc (1, 71, 90), kBlock);
    process (late);
    EXPECT_FLOAT_EQ (plain ("resonance"), plainAt ("resonance", 20));
}

// The map is one to one in both directions: learning a taken pair removes it from its former
// parameter, and learning a second pair for a parameter drops its first.
TEST_F (LearnFixture, APairMovesToItsNewParameterAndAParameterKeepsOnlyItsLatestPair)
{
    learnPair ("cutoff", 1, 20);
    learnPair ("resonance", 1, 20);
    EXPECT_FALSE (learn.getMapping (indexOf ("cutoff")).isValid());

    learnPair ("resonance", 1, 21);
    const float resonance = plain ("resonance");
    process (cc (1, 20, 100)); // the old pair moves nothing any more
    EXPECT_EQ (plain ("resonance"), resonance);
    process (cc (1, 21, 100));
    EXPECT_FLOAT_EQ (plain ("resonance"), plainAt ("resonance", 100));
}

// Some parameters take their value as soon as the block is scanned, the others once processing
// reaches the message's sample. Calling the two steps by hand shows the moment at which each one
// moves.
TEST_F (LearnFixture, BlockStartParametersApplyAtOnceOthersAtTheirSample)
{
    struct Case { const char* id; bool atBlockStart; };
    for (const auto c : { Case { "fxDelayMix", true }, Case { "master", true }, Case { "voiceMono", true },
                          Case { "cutoff", false }, Case { "lfo1Rate", false } })
    {
        SCOPED_TRACE (c.id);
        // Learned at 0 so that the 127 sent next is sure to change the value.
        learnPair (c.id, 5, 30, 0);
        const float before = plain (c.id);

        juce::MidiBuffer midi;
        midi.addEvent (cc (5, 30, 127), 100);
        learn.scanControllers (midi, kBlock);
        EXPECT_EQ (plain (c.id) != before, c.atBlockStart);
        // The position is inclusive: the message at sample 100 is still waiting after 99 and is
        // applied by 100.
        learn.applyQueuedControllers (99);
        EXPECT_EQ (plain (c.id) != before, c.atBlockStart);
        learn.applyQueuedControllers (100);
        EXPECT_FLOAT_EQ (plain (c.id), plainAt (c.id, 127));
        learn.clearAllMappings();
    }
}

// Messages beyond the queue's capacity lose their sample position but not their final value: the
// latest one for each parameter is kept and applied by applyControllerValues.
TEST_F (LearnFixture, PastTheQueueTheLatestValuePerParameterAppliesAtTheBlockEnd)
{
    learnPair ("cutoff", 1, 20);
    learnPair ("resonance", 1, 21);

    juce::MidiBuffer midi;
    // Fills the queue exactly, sixteen messages to a sample. Only the last one carries 10, so
    // reading 10 later proves that the queue was worked through to its end, while 5 would mean it
    // stopped early.
    for (int i = 0; i < kavro::MidiLearn::kQueueCapacity; ++i)
        midi.addEvent (cc (1, 20, i < kavro::MidiLearn::kQueueCapacity - 1 ? 5 : 10), i / 16);
    // These three no longer fit. For cutoff, 40 must replace 30 without either of them showing up
    // in the queue.
    midi.addEvent (cc (1, 21, 77), kBlock - 1);
    midi.addEvent (cc (1, 20, 30), kBlock - 1);
    midi.addEvent (cc (1, 20, 40), kBlock - 1);
    const float resonance = plain ("resonance");

    learn.scanControllers (midi, kBlock);
    // The last sample of the block, so everything queued is due; resonance staying put shows that
    // its message was never queued.
    learn.applyQueuedControllers (kBlock - 1);
    EXPECT_FLOAT_EQ (plain ("cutoff"), plainAt ("cutoff", 10)); // the queue, in order
    EXPECT_EQ (plain ("resonance"), resonance);

    learn.applyControllerValues();
    EXPECT_FLOAT_EQ (plain ("cutoff"), plainAt ("cutoff", 40));
    EXPECT_FLOAT_EQ (plain ("resonance"), plainAt ("resonance", 77));
}

TEST_F (LearnFixture, CancellingDropsTheRestOfTheBlocksQueue)
{
    learnPair ("cutoff", 1, 20);
    juce::MidiBuffer midi;
    midi.addEvent (cc (1, 20, 10), 10);
    midi.addEvent (cc (1, 20, 90), 100);

    learn.scanControllers (midi, kBlock);
    learn.applyQueuedControllers (10);
    // Called between two queued messages, this discards what is left: the 10 at sample 10 has been
    // applied, the 90 at sample 100 never arrives.
    learn.updateLearnTimer();
    learn.applyQueuedControllers (100);
    EXPECT_FLOAT_EQ (plain ("cutoff"), plainAt ("cutoff", 10));
}

//==============================================================================
// The host's view

struct HostListener final : juce::AudioProcessorListener
{
    // One list for all callbacks, so a comparison checks their order across kinds as well as their
    // contents.
    std::vector<std::string> calls;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        calls.push_back ("value " + std::to_string (index) + " " + std::to_string (value));
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        calls.push_back ("begin " + std::to_string (index));
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        calls.push_back ("end " + std::to_string (index));
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // A change that also flags latency, parameter info or program is recorded as "other" and
        // so fails the expected lists.
        const bool onlyState = details.nonParameterStateChanged && ! details.latencyChanged
                            && ! details.parameterInfoChanged && ! details.programChanged;
        calls.push_back (onlyState ? "state" : "other");
    }
};

// Follows the timer's life as well: arming starts it, a mapping keeps it running, and the first
// callback after the map is cleared stops it.
TEST_F (LearnFixture, TimerReportsLearnedValuesInAGestureAndMapChangesAsState)
{
    HostListener host;
    p->addListener (&host);

    ASSERT_TRUE (learn.armLearning ("cutoff"));
    EXPECT_TRUE (learn.isTimerRunning());
    process (cc (1, 74, 127));
    learn.timerCallback();

    auto* cutoff = p->getParameterTree().getParameter ("cutoff");
    const auto index = std::to_string (cutoff->getParameterIndex());
    // The host gets the normalised value, so controller value 127 reads as 1.0 and not as the
    // cutoff's plain value. The list is complete from addListener on, so arming and processing add
    // no calls of their own.
    const std::vector<std::string> expected { "begin " + index, "value " + index + " " + std::to_string (1.0f),
                                              "end " + index, "state" };
    EXPECT_EQ (host.calls, expected);

    // Nothing new: nothing is reported, and the timer runs on while a mapping exists.
    host.calls.clear();
    learn.timerCallback();
    EXPECT_TRUE (host.calls.empty());
    EXPECT_TRUE (learn.isTimerRunning());

    learn.clearAllMappings();
    // Clearing reports the state change at once, without waiting for a timer callback.
    EXPECT_EQ (host.calls, (std::vector<std::string> { "state" }));
    learn.timerCallback();
    EXPECT_FALSE (learn.isTimerRunning());
    EXPECT_FALSE (learn.isListening());
    // The listener is a local while the processor belongs to the fixture and outlives it, so it
    // has to be taken off before the test returns.
    p->removeListener (&host);
}

TEST_F (LearnFixture, ArmingAndCancellingWithoutAMappingStopsTheTimer)
{
    ASSERT_TRUE (learn.armLearning ("cutoff"));
    // With a parameter armed, this call disarms it, and as there is no mapping to serve, the timer
    // stops too.
    learn.updateLearnTimer();
    EXPECT_EQ (learn.getArmedIndex(), -1);
    EXPECT_FALSE (learn.isTimerRunning());
    process (cc (1, 74, 64));
    EXPECT_FALSE (learn.getMapping (indexOf ("cutoff")).isValid());
}

//==============================================================================
// Saved state

juce::ValueTree mapChild (const juce::var& parameter, const juce::var& channel, const juce::var& controller,
                          const char* type = "CC")
{
    juce::ValueTree child (type);
    child.setProperty ("parameter", parameter, nullptr);
    child.setProperty ("channel", channel, nullptr);
    child.setProperty ("controller", controller, nullptr);
    return child;
}

TEST_F (LearnFixture, StateCarriesTheMapOnlyWhenThereIsOne)
{
    // Not an empty block but a full state saved before anything was learned; it is loaded again at
    // the end to show that it removes an existing map.
    juce::MemoryBlock empty;
    p->getStateInformation (empty);
    auto xml = juce::AudioProcessor::getXmlFromBinary (empty.getData(), (int) empty.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getChildByName (kavro::MidiLearn::kTreeType), nullptr);

    learnPair ("cutoff", 3, 74, 100);
    // Channel 16 and controller 0 are the ends of their ranges, so an off-by-one in saving or
    // loading would show.
    learnPair ("fxReverbMix", 16, 0, 50);
    juce::MemoryBlock saved;
    p->getStateInformation (saved);

    auto other = kavro::test::makeProcessor();
    other->setStateInformation (saved.getData(), (int) saved.getSize());
    auto& restored = other->getMidiLearn();
    // Indices come from the fixture's own processor, which works because both processors list the
    // same parameters in the same order.
    EXPECT_EQ (restored.getMapping (indexOf ("cutoff")).channel, 3);
    EXPECT_EQ (restored.getMapping (indexOf ("cutoff")).controller, 74);
    EXPECT_EQ (restored.getMapping (indexOf ("fxReverbMix")).channel, 16);
    EXPECT_EQ (restored.getMapping (indexOf ("fxReverbMix")).controller, 0);
    EXPECT_FLOAT_EQ (other->getParameterTree().getRawParameterValue ("cutoff")->load(), plainAt ("cutoff", 100));
    EXPECT_TRUE (restored.isTimerRunning());

    // A state without a map clears it.
    other->setStateInformation (empty.getData(), (int) empty.getSize());
    EXPECT_FALSE (restored.hasAnyMapping());
}

TEST_F (LearnFixture, LoadingSkipsBadChildrenAndOtherVersions)
{
    juce::ValueTree map (kavro::MidiLearn::kTreeType);
    map.setProperty ("version", 1, nullptr);
    // The first five children are refused in turn for an unknown id, channel 0, a fractional
    // channel, controller 120 and a wrong type. Any of the four aimed at cutoff would leave it
    // mapped if it were let through.
    map.appendChild (mapChild ("unknownId", 1, 1), nullptr);
    map.appendChild (mapChild ("cutoff", 0, 2), nullptr);
    map.appendChild (mapChild ("cutoff", 2.5, 3), nullptr);
    map.appendChild (mapChild ("cutoff", 1, 120), nullptr);
    map.appendChild (mapChild ("cutoff", 1, 4, "NOTE"), nullptr);
    map.appendChild (mapChild ("resonance", 2, 5), nullptr);
    map.appendChild (mapChild ("attack", 2, 5), nullptr); // the later child wins the pair
    map.appendChild (mapChild ("glide", 4, 6), nullptr);
    // Whole numbers are accepted in other forms too, here the string "4" and the double 7.0.
    map.appendChild (mapChild ("glide", "4", 7.0), nullptr); // the later pair stands

    learn.fromValueTree (map);
    EXPECT_FALSE (learn.getMapping (indexOf ("cutoff")).isValid());
    EXPECT_FALSE (learn.getMapping (indexOf ("resonance")).isValid());
    EXPECT_EQ (learn.getMapping (indexOf ("attack")).controller, 5);
    EXPECT_EQ (learn.getMapping (indexOf ("glide")).controller, 7);
    // Only attack with 2/5 and glide with 4/7 are left.
    EXPECT_EQ (learn.toValueTree().getNumChildren(), 2);

    // Other versions, among them one whose exponent overflows the framework's reading into 1.
    for (const juce::var& version : { juce::var (2), juce::var ("1e4294967296") })
    {
        // Loads the good version first, so the check below shows that a refused version clears the
        // existing map and does not merely leave it alone.
        learn.fromValueTree (map);
        ASSERT_TRUE (learn.hasAnyMapping());
        // Changed on a copy, because map must still carry version 1 for the next round.
        learn.fromValueTree (map.createCopy().setProperty ("version", version, nullptr));
        EXPECT_FALSE (learn.hasAnyMapping()) << version.toString();
        EXPECT_FALSE (learn.isTimerRunning()) << version.toString();
    }
}

TEST_F (LearnFixture, LoadingReadsAtMost1024Children)
{
    juce::ValueTree map (kavro::MidiLearn::kTreeType);
    map.setProperty ("version", 1, nullptr);
    // Gives every child a valid pair of its own. The last, i = 1023, has channel 1 + 8 = 9 and
    // controller 63, and finding 63 afterwards proves that the 1024th child was still read.
    for (int i = 0; i < 1024; ++i)
        map.appendChild (mapChild ("cutoff", 1 + i / 120, i % 120), nullptr);
    // Valid in itself and on a channel the others do not reach, so only the limit can keep it out.
    map.appendChild (mapChild ("resonance", 16, 119), nullptr);

    learn.fromValueTree (map);
    EXPECT_EQ (learn.getMapping (indexOf ("cutoff")).controller, 1023 % 120);
    EXPECT_FALSE (learn.getMapping (indexOf ("resonance")).isValid());
}

// No timer callback runs between the block and the copy, so the state must pick up the moved value
// without relying on the host having been told.
TEST_F (LearnFixture, ValuesMovedByAControllerReachASavedStateBeforeTheHostHearsOfThem)
{
    learnPair ("sustain", 1, 22, 0);
    process (cc (1, 22, 127));
    const auto state = p->copyStateWithArp();
    EXPECT_FLOAT_EQ ((float) kavro::getStateParamValue (state, "sustain", -1.0), plainAt ("sustain", 127));
}
} // namespace
