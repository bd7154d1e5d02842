/*
 * Checks which voices the synthesiser picks for a note, and how unison stacks, mono groups,
 * pedals, channel messages and arpeggiator steps act on them. A small harness feeds MIDI to a
 * prepared processor's synthesiser and as a rule renders no samples, so envelopes stand still and
 * a released voice stays active until something cuts or takes it. Free voices are handed out in
 * list order, which is why the tests can name voices by index. Expectations combine the
 * synthesiser's own tables with voice internals reached through VoiceAccess. Some mono results
 * differ between the standalone program and the plug-in, so those tests choose the wrapper type.
 */
#include <gtest/gtest.h>

#include "engine/KavroSmartSynthesiser.h"
#include "processor/PluginProcessor.h"
#include "support/MakeProcessor.h"
#include "voice/BasicSynthVoice.h"
#include "voice/VoiceTestHarness.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;
using kavro::EnvelopeStage;

constexpr Wrapper kStandalone = juce::AudioProcessor::wrapperType_Standalone;
constexpr Wrapper kPlugin = juce::AudioProcessor::wrapperType_VST3;
// Has to equal the number of voices in the synthesiser: loops over the voices run up to it, and
// the stealing tests rely on this many notes leaving none free.
constexpr int kNumVoices = 40;
constexpr float kSoundingLevel = 0.5f;

// A prepared processor whose synthesiser gets its MIDI as the block
// processing hands it over: through renderNextBlock, events at the start.
// MIDI goes in with zero samples rendered, so envelope levels stay exactly
// where a test puts them.
class Allocation
{
public:
    // The wrapper type is fixed at construction, so comparing standalone and plug-in takes a new
    // object for each. Tests that count samples depend on the 48000 Hz set here.
    explicit Allocation (Wrapper type = kPlugin)
    {
        processor = kavro::test::makeProcessor (type);
        processor->prepareToPlay (48000.0, 512);
    }

    KavroSmartSynthesiser& synth() { return processor->getSynth(); }
    BasicSynthVoice& voice (int index) { return *processor->getVoice (index); }

    // With the default of zero samples the event is still handled, as it sits at position 0. A
    // caller that does render may ask for at most the 64 samples of the scratch buffer.
    void send (const juce::MidiMessage& message, int samplesToRender = 0)
    {
        juce::MidiBuffer midi;
        midi.addEvent (message, 0);
        synth().renderNextBlock (scratch, midi, 0, samplesToRender);
    }

    // Nothing renders here, so a note that starts is given the level it would
    // have reached by the time its key is released.
    void on (int channel, int note, float velocity = 0.8f)
    {
        // Remembers each voice's note-on serial, so that afterwards a changed serial tells which
        // voices this note started, stolen ones included.
        std::vector<std::uint64_t> serials;
        for (int i = 0; i < kNumVoices; ++i)
            serials.push_back (voice (i).getNoteOnSerial());

        send (juce::MidiMessage::noteOn (channel, note, velocity));

        // Voices that were already sounding keep their level. Only those with a new serial and an
        // envelope in attack are set to 0.5; left at zero, they would have nothing to fade when
        // released or stolen.
        for (int i = 0; i < kNumVoices; ++i)
            if (voice (i).getNoteOnSerial() != serials[(size_t) i] && ampStage (i) == EnvelopeStage::Attack)
                setLevel (i, kSoundingLevel);
    }

    void off (int channel, int note) { send (juce::MidiMessage::noteOff (channel, note, 0.0f)); }
    void cc (int channel, int number, int value) { send (juce::MidiMessage::controllerEvent (channel, number, value)); }
    void wheel (int channel, int value) { send (juce::MidiMessage::pitchWheel (channel, value)); }

    // For events that take effect while rendering rather than through a MIDI message, such as an
    // arpeggiator slide.
    void renderOneSample()
    {
        juce::MidiBuffer none;
        synth().renderNextBlock (scratch, none, 0, 1);
    }

    void setMono (bool mono)
    {
        // Releases before the switch in both directions, so voices sounding at the call are in
        // release afterwards, and no group from the former mode is remembered.
        synth().releaseAllAndClearGroups();
        synth().setMonoEnabled (mono);
    }

    // Voices (by index) that the framework knows as playing this note.
    std::vector<int> voicesPlaying (int note)
    {
        std::vector<int> result;
        // A voice in release still reports its note, so a repeated note lists old and new voices
        // together. The result is in list order, which need not be the order within a stack.
        for (int i = 0; i < kNumVoices; ++i)
            if (voice (i).getCurrentlyPlayingNote() == note)
                result.push_back (i);
        return result;
    }

    // Counts release tails too, so a falling count means voices were really cut or ended, not just
    // released.
    int activeCount()
    {
        int count = 0;
        for (int i = 0; i < kNumVoices; ++i)
            count += voice (i).isVoiceActive() ? 1 : 0;
        return count;
    }

    EnvelopeStage ampStage (int index) { return VoiceAccess::ampEnvelope (voice (index)).stage; }
    // Both this and holding() require an active voice: an idle one is neither, so a false result
    // from one doesn't mean the other is true. A voice held by a pedal counts as holding, since
    // its envelope has not entered release.
    bool releasing (int index) { return voice (index).isVoiceActive() && ampStage (index) == EnvelopeStage::Release; }
    bool holding (int index) { return voice (index).isVoiceActive() && ampStage (index) != EnvelopeStage::Release; }
    void setLevel (int index, float level) { VoiceAccess::ampEnvelope (voice (index)).level = level; }

    // Reads just the first size entries of the group, in stack order; entries beyond that are not
    // looked at.
    std::vector<int> groupIndices (const KavroSmartSynthesiser::VoiceGroup& group, int size)
    {
        std::vector<int> result;
        for (int i = 0; i < size; ++i)
            result.push_back (static_cast<BasicSynthVoice*> (group[(size_t) i])->getVoiceIndex());
        return result;
    }

    std::vector<int> currentGroup() { return groupIndices (synth().getCurrentGroup(), synth().getCurrentGroupSize()); }

    std::unique_ptr<KavroSynthesizerAudioProcessor> processor;
    juce::AudioBuffer<float> scratch { 2, 64 };
};

//==============================================================================
TEST (VoiceAllocation, UnisonStacksSpreadTheirVoicesEvenly)
{
    struct Case
    {
        int unisonCount;
        bool performance;
        std::vector<float> positions;
    };
    // Voice i of n sits at -1 + 2 * i / (n - 1), so six voices are 0.4 apart; a single voice sits
    // at 0. The last cases cover the limits: 12 is cut to 8 voices, and 0 still gives one.
    const Case cases[] = {
        { 1, false, { 0.0f } },
        { 2, false, { -1.0f, 1.0f } },
        { 4, false, { -1.0f, -1.0f / 3.0f, 1.0f / 3.0f, 1.0f } },
        { 6, false, { -1.0f, -0.6f, -0.2f, 0.2f, 0.6f, 1.0f } },
        { 8, false, { -1.0f, -5.0f / 7.0f, -3.0f / 7.0f, -1.0f / 7.0f, 1.0f / 7.0f, 3.0f / 7.0f, 5.0f / 7.0f, 1.0f } },
        { 12, false, { -1.0f, -5.0f / 7.0f, -3.0f / 7.0f, -1.0f / 7.0f, 1.0f / 7.0f, 3.0f / 7.0f, 5.0f / 7.0f, 1.0f } },
        { 0, false, { 0.0f } },
        // Performance unison forms a group only from four voices on.
        { 3, true, { -1.0f, 0.0f, 1.0f } },
    };

    for (const auto wrapper : { kPlugin, kStandalone })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << "unison " << c.unisonCount << (c.performance ? " performance" : "")
                                             << (wrapper == kStandalone ? " standalone" : " plug-in"));
            Allocation a (wrapper);
            a.synth().setUnisonCount (c.unisonCount);
            a.synth().setPerformanceUnison (c.performance);

            a.on (1, 60);
            const auto stack = a.voicesPlaying (60);
            ASSERT_EQ (stack.size(), c.positions.size());
            EXPECT_EQ (a.activeCount(), (int) stack.size());

            for (size_t i = 0; i < stack.size(); ++i)
            {
                auto& v = a.voice (stack[i]);
                EXPECT_EQ (stack[i], (int) i); // free voices in list order
                EXPECT_FLOAT_EQ (VoiceAccess::unisonPosition (v), c.positions[i]);
                EXPECT_EQ (VoiceAccess::unisonCount (v), (int) c.positions.size());
                EXPECT_TRUE (v.isKeyDown());
                // Free voices were available and mono is off, so no voice waits for a leader and
                // no group is being handed over.
                EXPECT_EQ (VoiceAccess::pendingStackLeader (v), nullptr);
                EXPECT_EQ (VoiceAccess::stackLeader (v), nullptr);
                EXPECT_EQ (VoiceAccess::pendingGroupSize (v), 0);
            }
        }
    }
}

TEST (VoiceAllocation, RepeatedNoteReleasesItsStackBeforeStartingANewOne)
{
    Allocation a;
    a.synth().setUnisonCount (4);
    a.on (1, 60);
    // The second note-on arrives without a note-off. The first stack goes into release instead of
    // being reused, so the new one takes the next four free voices, 4 to 7.
    a.on (1, 60);

    EXPECT_EQ (a.voicesPlaying (60), (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7 }));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (a.releasing (i)) << i;
    for (int i = 4; i < 8; ++i)
    {
        EXPECT_TRUE (a.holding (i)) << i;
        EXPECT_TRUE (a.voice (i).isKeyDown()) << i;
    }
    EXPECT_FLOAT_EQ (VoiceAccess::unisonPosition (a.voice (4)), -1.0f);
    EXPECT_FLOAT_EQ (VoiceAccess::unisonPosition (a.voice (7)), 1.0f);

    // Another channel's note of the same number is left alone.
    a.on (2, 60);
    EXPECT_TRUE (a.holding (4));
    // Four voices in release, four held on channel 1 and four new ones on channel 2 make 12.
    EXPECT_EQ (a.voicesPlaying (60).size(), 12u);
}

TEST (VoiceAllocation, StackShortOfFreeVoicesStealsOrGetsFewerVoices)
{
    struct Case
    {
        bool mono;
        bool stealing;
        std::vector<int> expected; // voices of the new note, in stack order
    };
    const Case cases[] = {
        { false, true, { 39, 0 } }, // the free voice, then the oldest key-down voice
        { false, false, { 39 } },
        { true, true, { 39, 0 } },
        { true, false, { 39 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << (c.mono ? "mono" : "poly") << (c.stealing ? " stealing" : " no stealing"));
        Allocation a;
        // Notes 20 to 58 take voices 0 to 38 and leave voice 39 as the only free one.
        for (int i = 0; i < kNumVoices - 1; ++i)
            a.on (1, 20 + i);

        // This puts the 39 voices into release, in poly mode too. They share the level 0.5, so
        // start order decides and voice 0, the first started, is the one to steal.
        a.setMono (c.mono);
        a.synth().setNoteStealingEnabled (c.stealing);
        a.synth().setUnisonCount (2);
        a.on (1, 100);

        const auto playing = a.voicesPlaying (100);
        // Compared as sets because voicesPlaying() answers in list order, 0 before 39, while the
        // expected list is in stack order. The unison positions below check that order.
        EXPECT_EQ (std::set<int> (playing.begin(), playing.end()), std::set<int> (c.expected.begin(), c.expected.end()));
        // Holds without stealing as well: the one voice obtained keeps the place of the first of
        // two, and is not moved to the centre.
        EXPECT_FLOAT_EQ (VoiceAccess::unisonPosition (a.voice (39)), -1.0f);
        if (c.expected.size() == 2)
        {
            EXPECT_FLOAT_EQ (VoiceAccess::unisonPosition (a.voice (0)), 1.0f);
        }
        if (c.mono)
        {
            EXPECT_EQ (a.currentGroup(), c.expected); // the group records what it really got
        }
    }
}

//==============================================================================
// How a voice is held when the new note arrives.
enum class Hold
{
    Key,                  // key down
    Released,             // key up, no pedal
    Sustain,              // key up, held by the sustain pedal
    Sostenuto,            // key up, held by the sostenuto pedal
    KeyEnvelopeReleasing, // key down, but its amp envelope is in release
};

// The voice index also fixes the note, 40 + voice. The level is written last by fillAndHold(),
// over the 0.5 that a started note gets; voices without a setup keep that 0.5.
struct VoiceSetup
{
    int voice;
    Hold hold;
    float level;
};

int channelFor (Hold hold)
{
    // Pedals act on a whole channel, so each pedal kind gets its own. A pedal going down then
    // can't catch voices meant to be plainly held or released.
    switch (hold)
    {
        case Hold::Sustain: return 2;
        case Hold::Sostenuto: return 3;
        case Hold::Key:
        case Hold::Released:
        case Hold::KeyEnvelopeReleasing: break;
    }
    return 1;
}

// Fills all 40 voices (voice i plays note 40 + i), voice 0 started last so
// that start order and list order differ, then holds them as set up.
void fillAndHold (Allocation& a, const std::vector<VoiceSetup>& setups)
{
    auto setupOf = [&] (int index) -> const VoiceSetup*
    {
        for (const auto& s : setups)
            if (s.voice == index)
                return &s;
        return nullptr;
    };
    auto holdOf = [&] (int index) { return setupOf (index) != nullptr ? setupOf (index)->hold : Hold::Key; };

    // Voice 0 starts as a placeholder on channel 4, which no other voice uses, so the All Sound
    // Off below frees it alone.
    a.on (4, 40);
    for (int i = 1; i < kNumVoices; ++i)
        a.on (channelFor (holdOf (i)), 40 + i);
    a.cc (4, 120, 0); // voice 0 becomes free ...
    a.on (channelFor (holdOf (0)), 40); // ... and is now the newest note
    // A failed ASSERT returns from this helper only; the calling test goes on with a partly
    // prepared set of voices.
    ASSERT_EQ (a.voicesPlaying (40), (std::vector<int> { 0 }));
    ASSERT_EQ (a.activeCount(), kNumVoices);

    for (const auto& s : setups)
        if (s.hold == Hold::Released)
            a.off (1, 40 + s.voice);

    // The pedal has to be down before the keys come up, otherwise the voices would go straight
    // into release.
    a.cc (2, 64, 127);
    for (const auto& s : setups)
        if (s.hold == Hold::Sustain)
            a.off (2, 40 + s.voice);

    // Sostenuto catches just the keys that are down at this moment, so it follows the note-ons and
    // precedes the note-offs.
    a.cc (3, 66, 127);
    for (const auto& s : setups)
        if (s.hold == Hold::Sostenuto)
            a.off (3, 40 + s.voice);

    for (const auto& s : setups)
    {
        // Written directly into the envelope: the key stays down, so this separates a test of the
        // envelope stage from a test of the key.
        if (s.hold == Hold::KeyEnvelopeReleasing)
            VoiceAccess::ampEnvelope (a.voice (s.voice)).stage = EnvelopeStage::Release;
        a.setLevel (s.voice, s.level);
    }
}

TEST (VoiceAllocation, StealingTakesReleasingThenPedalHeldThenOldestKeyDown)
{
    struct Case
    {
        const char* name;
        std::vector<VoiceSetup> setups;
        int expected;
    };
    // The near-equal cases bracket the tolerance. Levels 0.000008 apart count as equal, so voice
    // 12 goes because voice 0 started last; levels 0.00002 apart count as different, and the lower
    // one, voice 0, goes. Among voices with their key down the level has no say: in the last case
    // voice 0 is at zero, yet voice 1, the oldest, is taken.
    const Case cases[] = {
        { "lowest releasing level", { { 5, Hold::Released, 0.2f }, { 3, Hold::Released, 0.5f }, { 7, Hold::Sustain, 0.0f } }, 5 },
        { "releasing before pedal and key", { { 10, Hold::Released, 0.9f }, { 2, Hold::Sustain, 0.0f }, { 1, Hold::Sostenuto, 0.0f } }, 10 },
        { "near-equal levels go by start order", { { 0, Hold::Released, 0.3f }, { 12, Hold::Released, 0.300008f } }, 12 },
        { "clearly lower level wins", { { 0, Hold::Released, 0.3f }, { 12, Hold::Released, 0.30002f } }, 0 },
        { "pedal-held by level", { { 4, Hold::Sustain, 0.6f }, { 9, Hold::Sostenuto, 0.1f } }, 9 },
        { "pedal-held near-equal by start order", { { 0, Hold::Sustain, 0.1f }, { 9, Hold::Sostenuto, 0.100005f } }, 9 },
        { "envelope in release counts as releasing", { { 30, Hold::KeyEnvelopeReleasing, 0.8f }, { 6, Hold::Sustain, 0.0f } }, 30 },
        { "all keys down: oldest start", {}, 1 },
        { "oldest start, not first in the list", { { 0, Hold::Key, 0.0f } }, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Allocation a;
        fillAndHold (a, c.setups);

        // All 40 voices are busy, so this note has to steal; the active count stays at 40 because
        // one voice changes its note.
        a.on (1, 100);
        EXPECT_EQ (a.voicesPlaying (100), (std::vector<int> { c.expected }));
        EXPECT_TRUE (a.voice (c.expected).isKeyDown());
        EXPECT_EQ (a.activeCount(), kNumVoices);
    }
}

TEST (VoiceAllocation, StolenStackMemberIsTakenOverThroughItsLeader)
{
    Allocation a;
    fillAndHold (a, {});

    // Links voice 15 to voice 2 by hand. Voice 15 is the best candidate as the only one in
    // release, but the steal must follow the link and take voice 2, whose own key is still down.
    VoiceAccess::stackLeader (a.voice (15)) = &a.voice (2);
    a.off (1, 55); // voice 15's key goes up: the only releasing voice
    ASSERT_FALSE (a.voice (15).isKeyDown());

    a.on (1, 100);
    EXPECT_EQ (a.voicesPlaying (100), (std::vector<int> { 2 }));
    // Takes back the link set by hand, before the voices are destroyed.
    VoiceAccess::stackLeader (a.voice (15)) = nullptr;
}

//==============================================================================
TEST (VoiceAllocation, MonoLegatoMovesTheGroupAndRestartsByWrapper)
{
    for (const auto wrapper : { kPlugin, kStandalone })
    {
        SCOPED_TRACE (wrapper == kStandalone ? "standalone" : "plug-in");
        Allocation a (wrapper);
        a.setMono (true);
        a.synth().setUnisonCount (2);

        a.on (1, 60, 0.8f);
        ASSERT_EQ (a.currentGroup(), (std::vector<int> { 0, 1 }));
        // A level other than the 0.5 that on() gives, so it is plain below whether the level was
        // carried over.
        a.setLevel (0, 0.7f);

        // Sent directly, not through on(), which may set voices in attack to 0.5 and so hide the
        // level checked below.
        a.synth().noteOn (1, 64, 0.5f);
        EXPECT_EQ (a.activeCount(), 2);
        EXPECT_EQ (a.currentGroup(), (std::vector<int> { 0, 1 }));
        // The group keeps two notes apart: 60, under which the framework started the voices, and
        // 64, which they now play. The note-off has to bridge the two.
        EXPECT_EQ (a.synth().getGroupNote(), 60);
        for (int i : { 0, 1 })
        {
            EXPECT_EQ (VoiceAccess::currentNote (a.voice (i)), 64);
            EXPECT_EQ (a.voice (i).getCurrentlyPlayingNote(), 60); // the framework knows it by its first note
        }

        // The standalone program moves on from the present level; the plug-in restarts from zero.
        EXPECT_FLOAT_EQ (VoiceAccess::ampEnvelope (a.voice (0)).level, wrapper == kStandalone ? 0.7f : 0.0f);

        // Only the last key's note-off reaches the synthesiser; it releases the
        // group, which the framework knows by its first note.
        a.setLevel (0, kSoundingLevel);
        a.setLevel (1, kSoundingLevel);
        a.off (1, 64);
        EXPECT_TRUE (a.releasing (0));
        EXPECT_TRUE (a.releasing (1));
        EXPECT_EQ (a.synth().getCurrentGroupSize(), 0);
        EXPECT_EQ (a.synth().getGroupNote(), -1);
        // The channel outlives the group; releasing it clears the size and the note but not the
        // channel.
        EXPECT_EQ (a.synth().getCurrentChannel(), 1);
    }
}

TEST (VoiceAllocation, MonoNotesInTurnReuseTheOlderGroupOnlyInTheStandaloneProgram)
{
    struct Case
    {
        Wrapper wrapper;
        std::vector<int> thirdGroup;
    };
    // Nothing renders between the notes, so earlier voices are still in release. The first note
    // took 0 and 1, the second 2 and 3. The third returns to 0 and 1 in the standalone program,
    // while the plug-in goes on to 4 and 5.
    const Case cases[] = {
        { kStandalone, { 0, 1 } }, // sets A, B, A
        { kPlugin, { 4, 5 } },     // every note takes free voices
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.wrapper == kStandalone ? "standalone" : "plug-in");
        Allocation a (c.wrapper);
        a.setMono (true);
        a.synth().setUnisonCount (2);

        a.on (1, 60);
        a.off (1, 60);
        a.on (1, 62);
        EXPECT_EQ (a.currentGroup(), (std::vector<int> { 2, 3 }));
        a.off (1, 62);

        // With a fast attack the new note fades in over at least the declick.
        for (int i : c.thirdGroup)
            VoiceAccess::ampSettings (a.voice (i)).attack = 0.001f;

        a.on (1, 64);
        EXPECT_EQ (a.currentGroup(), c.thirdGroup);
        EXPECT_TRUE (a.releasing (2)); // the second note's tail goes on
        EXPECT_TRUE (a.releasing (3));
        for (int i : c.thirdGroup)
            EXPECT_TRUE (a.holding (i));
        EXPECT_EQ (a.synth().getOlderGroupSize(), 0);

        // A reused voice's declick depends on its level, and is longer than the
        // 1.5 ms of a fresh voice at half level.
        const int plainFadeIn = (int) std::ceil (0.0015 * 48000.0);
        for (int i : c.thirdGroup)
        {
            if (c.wrapper == kStandalone)
                EXPECT_GT (VoiceAccess::fadeInSteps (a.voice (i)), plainFadeIn) << i;
            else
                EXPECT_EQ (VoiceAccess::fadeInSteps (a.voice (i)), plainFadeIn) << i;
        }
    }
}

TEST (VoiceAllocation, StandaloneMonoCutsRememberedGroupsWhenTheUnisonCountChanges)
{
    Allocation a (kStandalone);
    a.setMono (true);
    a.synth().setUnisonCount (2);
    a.on (1, 60);
    a.off (1, 60);
    ASSERT_TRUE (a.releasing (0));

    // The remembered group has two voices and the next note needs four, so it can't be reused as
    // it is. The cut happens on the next note-on.
    a.synth().setUnisonCount (4);
    a.on (1, 62);
    // Cut off at once, the old voices are free again for the new group.
    EXPECT_EQ (a.currentGroup(), (std::vector<int> { 0, 1, 2, 3 }));
    EXPECT_EQ (a.voicesPlaying (60), std::vector<int> {});
    EXPECT_EQ (a.voicesPlaying (62), (std::vector<int> { 0, 1, 2, 3 }));
    EXPECT_EQ (a.synth().getReleasedGroupSize(), 0);
}

TEST (VoiceAllocation, MonoMoveToAnotherChannelFollowsThatChannelsPitchWheel)
{
    Allocation a;
    a.setMono (true);
    a.synth().setUnisonCount (2);
    // Sent before any note sounds, so the value can reach the voices only through the wheel value
    // stored for channel 2.
    a.wheel (2, 12000); // channel 2's wheel is already bent

    a.on (1, 60);
    // The first key is still down, so the group moves instead of starting anew. The framework goes
    // on knowing its voices by channel 1, and a table entry per voice points their pitch wheel to
    // channel 2.
    a.on (2, 64);
    EXPECT_EQ (a.synth().getCurrentChannel(), 2);
    EXPECT_EQ (a.synth().getGroupChannel(), 1);
    for (int i : { 0, 1 })
    {
        EXPECT_EQ (a.synth().getVoicePitchWheelChannel (i), 2);
        EXPECT_EQ (VoiceAccess::pitchWheel (a.voice (i)), 12000); // took channel 2's wheel on the move
    }

    a.wheel (2, 3000);
    EXPECT_EQ (VoiceAccess::pitchWheel (a.voice (0)), 3000);
    // Channel 1 is where the voices were started, yet its wheel no longer reaches them: the table
    // entry takes precedence.
    a.wheel (1, 9000);
    EXPECT_EQ (VoiceAccess::pitchWheel (a.voice (0)), 3000);

    // All Sound Off on the voices' own channel leaves the moved group alone;
    // on the channel it moved to, it cuts it.
    a.cc (1, 120, 0);
    EXPECT_TRUE (a.holding (0));
    a.cc (2, 120, 0);
    EXPECT_EQ (a.activeCount(), 0);
    EXPECT_EQ (a.synth().getCurrentGroupSize(), 0);

    // With no sounding voice left that has an entry, the table is cleared.
    EXPECT_TRUE (a.synth().hasVoicePitchWheelChannels());
    // Cutting the voices left the entries in place; the next wheel message finds none in use and
    // clears them. Channel 0 then stands for a voice without an entry.
    a.wheel (1, 8192);
    EXPECT_FALSE (a.synth().hasVoicePitchWheelChannels());
    EXPECT_EQ (a.synth().getVoicePitchWheelChannel (0), 0);
}

TEST (VoiceAllocation, PitchWheelReachesOnlyItsChannel)
{
    Allocation a;
    a.on (1, 60);
    a.on (2, 62);
    a.wheel (2, 16383);
    // 8192 is the centre of the 14-bit wheel range, 16383 its upper end.
    EXPECT_EQ (VoiceAccess::pitchWheel (a.voice (0)), 8192);
    EXPECT_EQ (VoiceAccess::pitchWheel (a.voice (1)), 16383);
    EXPECT_EQ (a.synth().getLastPitchWheelValue (2), 16383);

    // A new note starts with its channel's last wheel value.
    a.on (2, 64);
    EXPECT_EQ (VoiceAccess::pitchWheel (a.voice (2)), 16383);
}

//==============================================================================
TEST (VoiceAllocation, AllNotesOffAndAllSoundOffRespectTheMonoGroup)
{
    {
        SCOPED_TRACE ("mono, All Notes Off on the group's channel");
        Allocation a (kStandalone);
        a.setMono (true);
        a.synth().setUnisonCount (2);
        a.on (3, 60);
        a.cc (3, 123, 0);
        EXPECT_TRUE (a.releasing (0));
        EXPECT_TRUE (a.releasing (1));
        EXPECT_EQ (a.synth().getCurrentGroupSize(), 0);
        // The standalone program remembers the released voices as a group that a later note can
        // take over again.
        EXPECT_EQ (a.synth().getReleasedGroupSize(), 2);
    }
    {
        SCOPED_TRACE ("mono, All Sound Off on the group's channel");
        Allocation a (kStandalone);
        a.setMono (true);
        a.synth().setUnisonCount (2);
        a.on (3, 60);
        a.off (3, 60);
        // Leaves one group in release and one held, so the All Sound Off below has to clear both.
        a.on (3, 62);
        a.cc (3, 120, 0);
        EXPECT_EQ (a.activeCount(), 0);
        EXPECT_EQ (a.synth().getCurrentGroupSize(), 0);
        EXPECT_EQ (a.synth().getReleasedGroupSize(), 0);
        EXPECT_EQ (a.synth().getGroupNote(), -1);
    }
    {
        SCOPED_TRACE ("mono, another channel");
        Allocation a;
        a.setMono (true);
        a.on (3, 60);
        a.cc (4, 123, 0);
        a.cc (4, 120, 0);
        EXPECT_TRUE (a.holding (0));
        // The unison count was not set here, so the group is a single voice, and messages on
        // channel 4 must leave it intact.
        EXPECT_EQ (a.synth().getCurrentGroupSize(), 1);
    }
}

TEST (VoiceAllocation, AllNotesOffAndAllSoundOffPolyphonic)
{
    Allocation a;
    a.on (1, 60);     // voice 0
    a.on (2, 62);     // voice 1
    // The pedal goes down while voice 1's key is already held; sustain covers such a key as well
    // as those pressed later.
    a.cc (2, 64, 127);
    a.on (2, 64);     // voice 2, sustained
    a.on (2, 65);     // voice 3, released already
    a.off (2, 65);

    // All Notes Off acts like lifting the keys: the sustain pedal still holds the voices, so their
    // keys read as up but the envelopes stay out of release.
    a.cc (2, 123, 0);
    EXPECT_TRUE (a.holding (0));
    EXPECT_TRUE (a.holding (1)); // sustained keys stay held
    EXPECT_FALSE (a.voice (1).isKeyDown());
    EXPECT_FALSE (a.voice (2).isKeyDown());
    EXPECT_TRUE (a.holding (2));

    a.cc (2, 64, 0);
    EXPECT_TRUE (a.releasing (1));
    EXPECT_TRUE (a.releasing (2));

    // All Sound Off ends voices at once, even those in release, but only on its own channel: voice
    // 0 on channel 1 plays on.
    a.cc (2, 120, 0);
    EXPECT_TRUE (a.holding (0));
    for (int i : { 1, 2, 3 })
        EXPECT_FALSE (a.voice (i).isVoiceActive()) << i;
}

//==============================================================================
TEST (VoiceAllocation, SustainAndSostenutoPedals)
{
    {
        SCOPED_TRACE ("sustain holds released keys until it comes up");
        Allocation a;
        a.on (1, 60);
        a.cc (1, 64, 127);
        a.off (1, 60);
        EXPECT_TRUE (a.holding (0));
        a.cc (1, 64, 0);
        EXPECT_TRUE (a.releasing (0));
    }
    {
        SCOPED_TRACE ("sostenuto holds only the keys down when it went down");
        Allocation a;
        a.on (1, 60);
        a.cc (1, 66, 127);
        a.on (1, 62);
        // Note 62 was pressed after the pedal went down. If the repeated message caught keys
        // again, 62 would be held too and would not release below.
        a.cc (1, 66, 127); // a repeated pedal-down changes nothing
        a.off (1, 60);
        a.off (1, 62);
        EXPECT_TRUE (a.holding (0));
        EXPECT_TRUE (a.releasing (1));
        a.cc (1, 66, 0);
        EXPECT_TRUE (a.releasing (0));
    }
    {
        SCOPED_TRACE ("sostenuto up leaves a key that is still down");
        Allocation a;
        a.on (1, 60);
        a.cc (1, 66, 127);
        a.cc (1, 66, 0);
        EXPECT_TRUE (a.holding (0));
        EXPECT_TRUE (a.voice (0).isKeyDown());
        EXPECT_FALSE (a.voice (0).isSostenutoPedalDown());
    }
    {
        SCOPED_TRACE ("sustain going down keeps sostenuto-held notes past the sostenuto");
        Allocation a;
        a.on (1, 60);
        a.cc (1, 66, 127);
        a.off (1, 60);
        // The key is already up and only sostenuto holds the note. Sustain takes it over, so
        // lifting sostenuto is not enough to release it.
        a.cc (1, 64, 127);
        a.cc (1, 66, 0);
        EXPECT_TRUE (a.holding (0));
        a.cc (1, 64, 0);
        EXPECT_TRUE (a.releasing (0));
    }
    {
        SCOPED_TRACE ("channels outside 1..16 are ignored");
        Allocation a;
        a.on (1, 60);
        // Called directly, since a MIDI message carries only channels 1 to 16. Numbers just
        // outside that range at both ends would index beyond per-channel tables if they were not
        // turned away.
        a.synth().handleSostenutoPedal (17, true);
        a.synth().handleSostenutoPedal (0, true);
        a.synth().handleSustainPedal (0, true);
        a.synth().handleSustainPedal (17, true);
        a.synth().handleController (0, 121, 0);
        a.synth().handleController (17, 121, 0);
        EXPECT_FALSE (a.synth().isSostenutoDown (17));
        a.off (1, 60);
        // None of the ignored calls may leave a pedal down on channel 1, or this note-off would be
        // held.
        EXPECT_TRUE (a.releasing (0));
    }
}

TEST (VoiceAllocation, ResetAllControllersReleasesPedalsAndCentresTheWheelOfItsChannel)
{
    Allocation a;
    a.on (3, 62);       // voice 0: held by sostenuto
    // Before the key comes up, and before the next note starts, so sostenuto holds voice 0 alone.
    a.cc (3, 66, 127);
    a.off (3, 62);
    a.on (3, 60);       // voice 1: held by sustain
    a.cc (3, 64, 127);
    a.off (3, 60);
    a.on (1, 50);       // voice 2: held by sustain on channel 1
    a.cc (1, 64, 127);
    a.off (1, 50);
    a.wheel (3, 1000);
    a.wheel (1, 1000);
    ASSERT_TRUE (a.holding (0) && a.holding (1) && a.holding (2));

    // Resets the pedals and the wheel of channel 3; the same state on channel 1 serves as the
    // control and must not change.
    a.cc (3, 121, 0);
    EXPECT_TRUE (a.releasing (0));
    EXPECT_TRUE (a.releasing (1));
    EXPECT_TRUE (a.holding (2));
    EXPECT_FALSE (a.synth().isSostenutoDown (3));
    EXPECT_EQ (a.synth().getLastPitchWheelValue (3), 8192);
    EXPECT_EQ (a.synth().getLastPitchWheelValue (1), 1000);
    EXPECT_EQ (VoiceAccess::pitchWheel (a.voice (1)), 8192);
    EXPECT_EQ (VoiceAccess::pitchWheel (a.voice (2)), 1000);

    // The channel's sustain pedal is really up: a new note's release is not held.
    a.on (3, 70);
    a.off (3, 70);
    EXPECT_TRUE (a.releasing (3));
}

//==============================================================================
TEST (VoiceAllocation, ArpeggiatorStepHandsHoldAndAccentToTheNoteItStarts)
{
    struct Case
    {
        const char* name;
        kavro::ArpStepEvent step;
        int channel, note;
        bool expectAccentAndHold;
    };
    // The second and third values of a step are its channel and note, which must both match the
    // started note. The fourth is the slide target, with -1 for none; a step with a target moves a
    // sounding note, so a note-on gets nothing from it.
    const Case cases[] = {
        { "the step's own note", { 0, 1, 60, -1, 1, 1, 0 }, 1, 60, true },
        { "another note", { 0, 1, 60, -1, 1, 1, 0 }, 1, 61, false },
        { "another channel", { 0, 1, 60, -1, 1, 1, 0 }, 2, 60, false },
        { "a slide step starts no note", { 0, 1, 60, 64, 1, 1, 0 }, 1, 60, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Allocation a;
        a.synth().setUnisonCount (2);
        // Voices 0 and 1 are the ones the two-voice stack will take. With their sustain at zero, a
        // hold shows up as the replacement level 0.15.
        for (int i = 0; i < 2; ++i)
            VoiceAccess::ampSettings (a.voice (i)).sustain = 0.0f;

        // The synthesiser is handed a pointer, so the step has to live until the note has been
        // handled; here it belongs to the table of cases.
        a.synth().setPendingArpStep (&c.step, 0.75f);
        a.on (c.channel, c.note);
        for (int i = 0; i < 2; ++i)
        {
            const bool accented = VoiceAccess::accentEnvelope (a.voice (i)).stage != EnvelopeStage::Idle;
            EXPECT_EQ (accented, c.expectAccentAndHold) << i;
            // A held note of an envelope without sustain holds at 0.15.
            EXPECT_FLOAT_EQ (VoiceAccess::ampApplied (a.voice (i)).sustain, c.expectAccentAndHold ? 0.15f : 0.0f) << i;
        }
    }
}

TEST (VoiceAllocation, ArpeggiatorSlideMovesTheKeyDownVoicesOfItsNoteOnce)
{
    Allocation a;
    a.on (1, 60);
    a.off (1, 60);
    a.on (1, 60); // voice 0 released, voice 1 holds the key
    a.on (2, 60); // voice 2: same note, other channel

    // Slides note 60 on channel 1 to 67. Voice 0 has the right note but its key is up, and voice 2
    // is on another channel, so voice 1 alone may move.
    const kavro::ArpStepEvent slide { 0, 1, 60, 67, 0, 1, 3 };
    a.synth().setPendingArpStep (&slide, 0.5f);
    // No MIDI is involved: the slide is carried out by the render call itself, which also uses the
    // step up.
    a.renderOneSample();

    EXPECT_EQ (VoiceAccess::currentNote (a.voice (0)), 60);
    EXPECT_EQ (VoiceAccess::currentNote (a.voice (1)), 67);
    EXPECT_EQ (VoiceAccess::currentNote (a.voice (2)), 60);
    EXPECT_EQ (a.voice (1).getCurrentlyPlayingNote(), 60); // its note-off still ends it
    EXPECT_NE (VoiceAccess::accentEnvelope (a.voice (1)).stage, EnvelopeStage::Idle);

    // The step lived for one render: a later note gets no accent.
    a.on (1, 72);
    EXPECT_EQ (VoiceAccess::accentEnvelope (a.voice (3)).stage, EnvelopeStage::Idle);
}

//==============================================================================
TEST (VoiceAllocation, ResetsStopNotesAndClearTheTables)
{
    {
        SCOPED_TRACE ("prepareToPlay");
        Allocation a (kStandalone);
        a.setMono (true);
        a.on (1, 60);
        // The move from channel 1 to channel 2 creates the pitch wheel table entries that the
        // reset has to remove.
        a.on (2, 62);
        a.wheel (1, 1000);
        a.cc (5, 66, 127);
        a.processor->prepareToPlay (48000.0, 512);
        EXPECT_EQ (a.activeCount(), 0);
        // Preparing also switches mono off, so a caller has to set it again afterwards; the
        // wrapper type, checked below, is kept.
        EXPECT_FALSE (a.synth().isMonoEnabled());
        EXPECT_EQ (a.synth().getCurrentGroupSize(), 0);
        EXPECT_EQ (a.synth().getGroupNote(), -1);
        EXPECT_EQ (a.synth().getCurrentChannel(), 1);
        EXPECT_FALSE (a.synth().hasVoicePitchWheelChannels());
        EXPECT_FALSE (a.synth().isSostenutoDown (5));
        for (int ch = 1; ch <= 16; ++ch)
            EXPECT_EQ (a.synth().getLastPitchWheelValue (ch), 8192) << ch;
        EXPECT_TRUE (a.synth().isRunningStandalone());
    }
    {
        SCOPED_TRACE ("release of every voice with its tail");
        Allocation a (kStandalone);
        a.setMono (true);
        a.synth().setUnisonCount (2);
        a.on (1, 60);
        a.off (1, 60);
        a.on (1, 62);
        // Voices 0 and 1 are in release already and 2 and 3 are held. Afterwards all four fade
        // with their tails and no group is remembered, but mono mode stays on.
        a.synth().releaseAllAndClearGroups();
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE (a.releasing (i)) << i;
        EXPECT_EQ (a.synth().getCurrentGroupSize(), 0);
        EXPECT_EQ (a.synth().getReleasedGroupSize(), 0);
        EXPECT_TRUE (a.synth().isMonoEnabled());
    }
    {
        SCOPED_TRACE ("stop of every note at once");
        Allocation a;
        a.setMono (true);
        a.on (1, 60);
        a.on (2, 62);
        // A pedal on a channel without notes shows that the pedal table itself is cleared, not
        // just the pedal state of sounding voices.
        a.cc (5, 66, 127);
        a.synth().stopAllNotesAndClearTables();
        EXPECT_EQ (a.activeCount(), 0);
        EXPECT_EQ (a.synth().getCurrentGroupSize(), 0);
        EXPECT_FALSE (a.synth().hasVoicePitchWheelChannels());
        EXPECT_FALSE (a.synth().isSostenutoDown (5));
    }
}
} // namespace

namespace
{
// A stolen voice must fade its old note out under the new one: the framework's
// hard stop inside the restart may not cancel the declick the synthesiser armed.
TEST (VoiceAllocation, StolenVoiceFadesItsOldNoteOutUnderTheNewOne)
{
    Allocation a;
    // Notes 20 to 59 fill all 40 voices with their keys down, so note 20's voice is the oldest and
    // the next to be stolen.
    for (int note = 20; note < 20 + kNumVoices; ++note)
        a.on (1, note);
    ASSERT_EQ (a.activeCount(), kNumVoices);

    const auto oldest = a.voicesPlaying (20);
    ASSERT_EQ (oldest.size(), 1u);
    auto& stolen = a.voice (oldest[0]);
    // Nothing has been rendered, so the last output is written by hand; the fade of the old note
    // has to start from these two channel values.
    VoiceAccess::lastOutput (stolen) = { 0.3f, -0.2f };

    a.on (1, 100);
    ASSERT_EQ (stolen.getCurrentlyPlayingNote(), 100);
    EXPECT_GT (VoiceAccess::fadeOutSteps (stolen), 0);
    // The gain is still at its full 1 because no sample has been rendered since the steal.
    EXPECT_FLOAT_EQ (VoiceAccess::fadeOutGain (stolen), 1.0f);
    EXPECT_FLOAT_EQ (VoiceAccess::fadeOutStart (stolen)[0], 0.3f);

    // A hard stop that is no restart still abandons the fade.
    a.cc (1, 120, 0);
    EXPECT_FALSE (stolen.isVoiceActive());
    // All Sound Off must be silent at once, so the steps still left of the fade are dropped with
    // the voice.
    EXPECT_EQ (VoiceAccess::fadeOutSteps (stolen), 0);
}
} // namespace
