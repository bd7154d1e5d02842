/*
 * Plays notes through the whole processor and inspects the voices behind them, comparing
 * performance unison with ordinary unison where the two should agree. In performance mode one
 * leader from the processor's voice pool stands for the note and owns a group, while placeholders
 * occupy the rest of the note's share of the pool. Inside the group, member voices fill the slots
 * from 0 and their sum runs through a pair of bus voices, whose slot depends on the group size.
 * The tests set parameters, send a note, which takes one block, then find the leader and check its
 * group or measure later blocks.
 */
#include <gtest/gtest.h>

#include "VoiceTestHarness.h"
#include "engine/ModulationTestSupport.h"
#include "processor/PluginProcessor.h"
#include "support/MakeProcessor.h"
#include "voice/BasicSynthVoice.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
using kavro::EnvelopeStage;
using VoiceAccess = BasicSynthVoiceTestAccess;
using Wrapper = juce::AudioProcessor::WrapperType;
using Group = PerformanceUnisonGroup::Owner;

constexpr double kRate = 48000.0; // Hz
// About 5.3 ms at 48 kHz; the tests count their run times in these blocks.
constexpr int kBlock = 256;       // samples

// unisonVoices choice index by voices per note
int unisonChoiceFor (int voices) { return voices == 4 ? 2 : voices == 6 ? 3 : voices == 8 ? 4 : 0; }

// Owns a processor and the one buffer it renders into. Each process call overwrites that buffer,
// so a test must read or accumulate a block before asking for the next.
struct GroupProcessor
{
    std::unique_ptr<KavroSynthesizerAudioProcessor> p;
    juce::AudioBuffer<float> buffer;

    // Sets the parameters before prepareToPlay, so the processor is prepared with the unison mode
    // already chosen. A voice count other than 4, 6 or 8 selects choice 0.
    GroupProcessor (int voicesPerNote, bool performance = true, Wrapper wrapper = juce::AudioProcessor::wrapperType_VST3,
                    int numChannels = 2)
        : p (kavro::test::makeProcessor (wrapper)), buffer (numChannels, kBlock)
    {
        p->setParameterPlain ("unisonVoices", (float) unisonChoiceFor (voicesPerNote));
        p->setParameterChoice ("unisonPerformance", performance);
        // Short, so that a released note ends within a few dozen blocks.
        p->setParameterPlain ("release", 0.05f); // s
        p->prepareToPlay (kRate, kBlock);
    }

    // Takes the MIDI by value because processBlock needs a buffer it may modify; the default gives
    // a block without events.
    void process (juce::MidiBuffer midi = {}) { p->processBlock (buffer, midi); }

    // Puts the event on the block's first sample and renders that block. The start of a note is
    // therefore already past when power or render is called next.
    void process (const juce::MidiMessage& message)
    {
        juce::MidiBuffer midi;
        midi.addEvent (message, 0);
        process (midi);
    }

    // Mean square of a run of blocks.
    double power (int numBlocks)
    {
        double sum = 0.0;
        for (int b = 0; b < numBlocks; ++b)
        {
            process();
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < kBlock; ++i)
                    sum += (double) buffer.getSample (ch, i) * buffer.getSample (ch, i);
        }
        // Averages over samples and channels, so mono and stereo runs compare directly. The number
        // of blocks must be above zero.
        return sum / (numBlocks * kBlock * buffer.getNumChannels());
    }

    // The left and right output of a run of blocks.
    std::pair<std::vector<float>, std::vector<float>> render (int numBlocks)
    {
        std::vector<float> left, right;
        for (int b = 0; b < numBlocks; ++b)
        {
            process();
            for (int i = 0; i < kBlock; ++i)
            {
                left.push_back (buffer.getSample (0, i));
                // The last channel serves as right, so with a single channel both results hold the
                // same samples.
                right.push_back (buffer.getSample (buffer.getNumChannels() - 1, i));
            }
        }
        return { left, right };
    }

    // Finds leaders by a group size of at least 4, the smallest used here. Placeholders are active
    // as well but do not pass this test, nor do the voices of ordinary unison, so one performance
    // note yields one entry.
    std::vector<BasicSynthVoice*> leaders() const
    {
        std::vector<BasicSynthVoice*> result;
        for (auto* v : p->voices)
            if (v->isVoiceActive() && VoiceAccess::groupSize (*v) >= 4)
                result.push_back (v);
        return result;
    }

    // Lists the sounding slots in ascending order, which lets a test compare them with
    // expectedSlots directly. The leader must have a group, since the pointer is dereferenced
    // unchecked.
    std::vector<int> activeGroupSlots (const BasicSynthVoice& leader) const
    {
        std::vector<int> slots;
        auto& group = *leader.getUnisonGroup();
        for (int i = 0; i < group.getNumGroupVoices(); ++i)
            if (group.getGroupVoice (i)->isVoiceActive())
                slots.push_back (i);
        return slots;
    }
};

// Members first, then the bus pair, which does not always follow them directly: 4 voices give 0 to
// 3 with 8 and 9, 6 give 0 to 5 with 10 and 11, 8 give 0 to 7 with 12 and 13.
std::vector<int> expectedSlots (int n)
{
    std::vector<int> slots;
    for (int i = 0; i < n; ++i)
        slots.push_back (i);
    slots.push_back (Group::selectedBusPair (n));
    slots.push_back (Group::selectedBusPair (n) + 1);
    return slots;
}

TEST (PerformanceUnison, ALeaderPlaysTheGroupAndItsPlaceholdersStaySilent)
{
    struct Case { int voices; int busPair; };
    for (const auto wrapper : { juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_Standalone })
    {
        for (const auto c : { Case { 4, 8 }, Case { 6, 10 }, Case { 8, 12 } })
        {
            SCOPED_TRACE (testing::Message() << c.voices << " voices, wrapper " << (int) wrapper);
            GroupProcessor g (c.voices, true, wrapper);
            g.process (juce::MidiMessage::noteOn (1, 60, 0.8f));

            const auto leaders = g.leaders();
            ASSERT_EQ (leaders.size(), 1u);
            auto& leader = *leaders[0];
            // The leader counts as a single centred voice; the spread belongs to the members,
            // checked below.
            EXPECT_EQ (VoiceAccess::unisonPosition (leader), 0.0f);
            EXPECT_EQ (VoiceAccess::unisonCount (leader), 1);
            EXPECT_EQ (VoiceAccess::groupSize (leader), c.voices);
            // The note still takes its full share of the pool, one leader and n - 1 placeholders,
            // so polyphony is counted as in ordinary unison.
            EXPECT_EQ (g.p->countActiveVoices(), c.voices);

            auto& group = *leader.getUnisonGroup();
            EXPECT_EQ (Group::selectedBusPair (c.voices), c.busPair);
            EXPECT_EQ (g.activeGroupSlots (leader), expectedSlots (c.voices));
            // Members are spaced evenly from -1 to 1: for 4 voices the positions are -1, -1/3, 1/3
            // and 1.
            for (int i = 0; i < c.voices; ++i)
                EXPECT_FLOAT_EQ (VoiceAccess::unisonPosition (*group.getGroupVoice (i)),
                                 2.0f * (float) i / (float) (c.voices - 1) - 1.0f);
            EXPECT_EQ (VoiceAccess::unisonPosition (*group.getGroupVoice (c.busPair)), 0.0f);

            // The placeholders name the leader and write nothing.
            juce::AudioBuffer<float> silent (2, 64);
            // Starts from zero, so any sample a placeholder added would show in the magnitude.
            silent.clear();
            for (auto* v : g.p->voices)
            {
                if (v == &leader || ! v->isVoiceActive())
                    continue;
                EXPECT_EQ (VoiceAccess::stackLeader (*v), &leader);
                v->renderNextBlock (silent, 0, 64);
            }
            EXPECT_EQ (silent.getMagnitude (0, 64), 0.0f);
            EXPECT_GT (g.power (2), 0.0);
        }
    }
}

TEST (PerformanceUnison, ANoteSoundsReleasesAndEndsThroughEveryFilterModel)
{
    for (int model = 0; model < 4; ++model)
    {
        SCOPED_TRACE (model);
        GroupProcessor g (8);
        g.p->setParameterPlain ("filterType", (float) model);
        g.process (juce::MidiMessage::noteOn (1, 57, 1.0f));
        ASSERT_EQ (g.leaders().size(), 1u);
        // Held by reference because the leader drops out of leaders() once the note ends, while
        // the group is still examined afterwards.
        auto& group = *g.leaders()[0]->getUnisonGroup();
        EXPECT_GT (g.power (8), 1.0e-6);

        g.process (juce::MidiMessage::noteOff (1, 57));
        // Slot 12 is the first bus voice of an eight-voice group. The release runs in the bus
        // pair's envelope, so the members must keep feeding it until that envelope is done.
        EXPECT_TRUE (group.getGroupVoice (12)->isAmpEnvelopeReleasing());
        EXPECT_TRUE (group.getGroupVoice (0)->isVoiceActive()); // members run on under the release

        // At most 10240 samples, about 213 ms against a release of 50 ms. The limit turns a note
        // that never ends into a failure rather than an endless loop.
        for (int b = 0; b < 40 && g.p->countActiveVoices() > 0; ++b)
            g.process();
        EXPECT_EQ (g.p->countActiveVoices(), 0);
        for (int i = 0; i < group.getNumGroupVoices(); ++i)
            EXPECT_FALSE (group.getGroupVoice (i)->isVoiceActive()) << i;
        // Ending the note must also empty the group, so that no members remain for its next use.
        EXPECT_EQ (group.getMemberCount(), 0);
        EXPECT_EQ (g.power (1), 0.0);
    }
}

TEST (PerformanceUnison, AClosedFilterKeepsTheStackAsQuietAsOrdinaryUnison)
{
    // The unfiltered member sum must never reach the output.
    double power[2] {};
    for (const bool performance : { false, true })
    {
        GroupProcessor g (8, performance);
        // Note 72 is about 523 Hz, far above a cutoff of 40 Hz. With envelope amount and key
        // follow at zero nothing lifts the cutoff, so a leak past the filter would dominate the
        // power.
        g.p->setParameterPlain ("cutoff", 40.0f);
        g.p->setParameterPlain ("filterEnvAmount", 0.0f);
        g.p->setParameterPlain ("keyFollow", 0.0f);
        g.p->setParameterChoice ("filterBypass", false); // program 0 bypasses the filter
        g.process (juce::MidiMessage::noteOn (1, 72, 1.0f));
        power[performance ? 1 : 0] = g.power (16);
    }
    // A factor of 4 is 6 dB, room for the two forms to differ without letting an unfiltered sum
    // through.
    EXPECT_LT (power[1], 4.0 * power[0]);
}

TEST (PerformanceUnison, ASlideMovesTheWholeGroupAndOnlyTheBusPairTakesTheAccent)
{
    GroupProcessor g (4);
    kavro::ArpSettings arp;
    arp.enabled = true;
    // Bit 0 of each mask stands for the first step, which is thus accented and slides into the
    // second.
    arp.slides = 0x0001;
    arp.accents = 0x0001;
    g.p->setArpSettings (arp);
    g.p->setArpTempo (1200, false);

    // Both keys arrive in one block, so the arpeggiator has its two notes from the start; it plays
    // them in turn, hence the single leader.
    juce::MidiBuffer keys;
    keys.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
    keys.addEvent (juce::MidiMessage::noteOn (1, 64, 0.8f), 0);
    g.process (keys);
    ASSERT_EQ (g.leaders().size(), 1u);
    auto& leader = *g.leaders()[0];
    auto& group = *leader.getUnisonGroup();
    // With 4 members the bus pair sits in slots 8 and 9. An accent on the members as well would
    // act twice on the same sound.
    EXPECT_NE (VoiceAccess::accentEnvelope (*group.getGroupVoice (8)).stage, EnvelopeStage::Idle);
    EXPECT_NE (VoiceAccess::accentEnvelope (*group.getGroupVoice (9)).stage, EnvelopeStage::Idle);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (VoiceAccess::accentEnvelope (*group.getGroupVoice (i)).stage, EnvelopeStage::Idle) << i;

    // Step 1 at 6000 samples glides the held note to 64.
    for (int b = 0; b < 6000 / kBlock + 1; ++b)
        g.process();
    // The loop ran 24 blocks after the first, 6400 samples in all: past the second step at 6000
    // and short of the third at 12000. The slide must keep the same leader rather than start a
    // second group.
    ASSERT_EQ (g.leaders().size(), 1u);
    EXPECT_EQ (g.leaders()[0], &leader);
    for (int slot : expectedSlots (4))
        EXPECT_EQ (VoiceAccess::currentNote (*group.getGroupVoice (slot)), 64) << slot;
}

TEST (PerformanceUnison, LeaderSettingsReachTheGroupAtOnce)
{
    GroupProcessor g (6);
    g.process (juce::MidiMessage::noteOn (1, 60, 0.8f));
    ASSERT_EQ (g.leaders().size(), 1u);
    auto& group = *g.leaders()[0]->getUnisonGroup();

    // Changed while the note is held. One block must be enough to carry the values from the
    // processor through the leader to members and bus voices alike.
    g.p->setParameterPlain ("resonance", 0.77f);
    g.p->setParameterPlain ("attack", 0.3f);
    g.process();
    for (int slot : expectedSlots (6))
    {
        const auto& cache = group.getGroupVoice (slot)->getSettingsCache();
        EXPECT_FLOAT_EQ (cache[kavro::settingResonance], 0.77f) << slot;
        EXPECT_EQ (cache[kavro::settingMonoMode], 0.0f) << slot;
    }
}

TEST (PerformanceUnison, TheStackIsAsWideAsOrdinaryUnison)
{
    // Side power against mid power of a held note at full width and spread.
    double width[2] {};
    for (const bool performance : { false, true })
    {
        GroupProcessor g (8, performance);
        g.p->setParameterPlain ("unisonWidth", 1.0f);
        g.p->setParameterPlain ("unisonSpread", 1.0f);
        g.p->setParameterPlain ("analogAmount", 0.0f);
        g.process (juce::MidiMessage::noteOn (1, 57, 1.0f));
        // 375 blocks, exactly two seconds, so the beating between detuned voices averages out to a
        // good extent.
        const auto [left, right] = g.render (2 * (int) kRate / kBlock);
        double side = 0.0, mid = 0.0;
        for (size_t i = 0; i < left.size(); ++i)
        {
            // Half the difference of the channels is the side signal and half the sum the mid, so
            // identical channels give a width of 0.
            side += std::pow (0.5 * ((double) left[i] - right[i]), 2.0);
            mid += std::pow (0.5 * ((double) left[i] + right[i]), 2.0);
        }
        width[performance ? 1 : 0] = side / mid;
    }
    // Ordinary unison must be truly stereo first; otherwise the ratio below would compare two
    // widths close to zero.
    EXPECT_GT (width[0], 0.01);
    EXPECT_NEAR (width[1] / width[0], 1.0, 0.05);
}

TEST (PerformanceUnison, TheStackBendsWithTheWheelItStartsUnder)
{
    // The wheel at the top bends note 57 an octave up, to 440 Hz, in either form of unison.
    for (const bool performance : { false, true })
    {
        SCOPED_TRACE (performance ? "performance unison" : "ordinary unison");
        GroupProcessor g (4, performance);
        g.p->setParameterPlain ("pitchBendUp", 12.0f);
        // With detune, analog drift and random pitch off, the voices share one pitch and the
        // energy gathers at the measured frequency.
        g.p->setParameterPlain ("unisonDetune", 0.0f);
        g.p->setParameterPlain ("analogAmount", 0.0f);
        g.p->setParameterPlain ("randomPitch", 0.0f);
        // The wheel moves a block before the note, so the group has to pick up a bend already in
        // place rather than follow a later change.
        g.process (juce::MidiMessage::pitchWheel (1, 16383));
        g.process (juce::MidiMessage::noteOn (1, 57, 1.0f));
        // 187 whole blocks, 47872 samples, just under one second.
        const auto left = g.render ((int) kRate / kBlock).first;

        const double at440 = kavro::test::toneAmplitude (left, 440.0, 4800, 38400, kRate);
        EXPECT_GT (at440, 1.0e-3);
        // A tone at 440 Hz alone proves little, since it is also the second harmonic of an unbent
        // 220 Hz. The missing 220 Hz shows that the fundamental itself moved, and 330 Hz would
        // betray a bend of only seven semitones.
        for (const double unbent : { 220.0, 330.0 })
            EXPECT_LT (kavro::test::toneAmplitude (left, unbent, 4800, 38400, kRate), 0.01 * at440) << unbent << " Hz";
    }
}

TEST (PerformanceUnison, OneChannelOutputFeedsBothBusVoicesTheOneSumAndWritesTheLeft)
{
    GroupProcessor g (4, true, juce::AudioProcessor::wrapperType_VST3, 1);
    g.process (juce::MidiMessage::noteOn (1, 60, 0.8f));
    ASSERT_EQ (g.leaders().size(), 1u);
    auto& group = *g.leaders()[0]->getUnisonGroup();
    EXPECT_GT (g.power (4), 1.0e-6);

    // Both bus voices ran over the same input: their envelopes and filters agree.
    auto& left = *group.getGroupVoice (8);
    // The levels are compared for exact equality: both envelopes started together and took the
    // same steps, although only one channel is written.
    auto& right = *group.getGroupVoice (9);
    EXPECT_EQ (VoiceAccess::ampEnvelope (left).level, VoiceAccess::ampEnvelope (right).level);
    EXPECT_EQ (VoiceAccess::filterEnvelope (left).level, VoiceAccess::filterEnvelope (right).level);
}

TEST (PerformanceUnison, ASixthNoteAtUnisonEightTakesAWholeGroup)
{
    GroupProcessor g (8);
    // Notes 48 to 52 take 8 voices each and fill the pool of 40, so the next note has to steal.
    for (int note = 0; note < 5; ++note)
        g.process (juce::MidiMessage::noteOn (1, 48 + note, 0.8f));
    ASSERT_EQ (g.p->countActiveVoices(), 40);
    ASSERT_EQ (g.leaders().size(), 5u);

    g.process (juce::MidiMessage::noteOn (1, 70, 0.8f));
    EXPECT_EQ (g.p->countActiveVoices(), 40);
    const auto leaders = g.leaders();
    ASSERT_EQ (leaders.size(), 5u);

    int newNotes = 0;
    for (auto* v : g.p->voices)
    {
        ASSERT_TRUE (v->isVoiceActive());
        // A null stack leader means the voice leads its own group, so it stands in for itself
        // below.
        auto* leader = VoiceAccess::stackLeader (*v);
        if (leader == nullptr)
            leader = v;
        // Each active voice must still belong to a complete group and carry its leader's note. A
        // steal that took single voices would leave placeholders pointing at a leader that plays
        // another note.
        EXPECT_GE (VoiceAccess::groupSize (*leader), 4);
        EXPECT_EQ (leader->getCurrentlyPlayingNote(), v->getCurrentlyPlayingNote());
        EXPECT_NE (v->getCurrentlyPlayingNote(), 48); // the oldest group gave way
        newNotes += v->getCurrentlyPlayingNote() == 70 ? 1 : 0;
    }
    // The new note gets its full eight voices, exactly what the group of note 48 released.
    EXPECT_EQ (newNotes, 8);
}
} // namespace

// The members render hard sync, ring modulation and the Sync waveform through their
// sync units, which the bus voices (no oscillators of their own) go without; the
// switches reach every group voice all the same.
TEST (PerformanceUnison, SyncAndRingModulationSoundThroughTheMembers)
{
    struct Setting
    {
        const char* id;
        float value;
    };
    struct Case
    {
        const char* name;
        std::vector<Setting> settings;
    };
    const Case cases[] = {
        { "ring modulation", { { "ringModMix", 1.0f } } },
        { "hard sync", { { "hardSync", 1.0f } } },
        { "OSC 1 Sync waveform", { { "osc1Sync", 1.0f }, { "osc1SyncShape", 0.5f } } },
    };

    // OSC 2 a fifth up beside OSC 1's saw, so that sync and ring have something to work on.
    auto play = [] (const std::vector<Setting>& settings) {
        GroupProcessor g (4);
        // Turns OSC 2 on, sets its level to 0.65 and tunes it 7 semitones up. These come before
        // the case's own settings, so a case could override them.
        for (const auto* id : { "osc2Bypass", "oscLevel2", "pitch2" })
            g.p->setParameterPlain (id, std::string (id) == "pitch2" ? 7.0f : std::string (id) == "oscLevel2" ? 0.65f : 0.0f);
        for (const auto& s : settings)
            g.p->setParameterPlain (s.id, s.value);
        g.process (juce::MidiMessage::noteOn (1, 48, 0.8f));
        std::vector<float> out;
        // Collects 2048 samples of the left channel; the block that carried the note is not among
        // them.
        for (int b = 0; b < 8; ++b)
        {
            g.process();
            out.insert (out.end(), g.buffer.getReadPointer (0), g.buffer.getReadPointer (0) + kBlock);
        }
        // An EXPECT, because the ASSERT macros return without a value and cannot be used in a
        // lambda that returns the samples.
        EXPECT_EQ (g.leaders().size(), 1u);
        return out;
    };

    // Rendered once with no extra setting and used as the reference for each case.
    const auto plain = play ({});
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto changed = play (c.settings);
        double power = 0.0, difference = 0.0;
        for (size_t i = 0; i < plain.size(); ++i)
        {
            power += (double) plain[i] * plain[i];
            // Energy of the sample-by-sample difference, later taken relative to the plain signal.
            // A mere 10 percent change in level would give 0.01 and fail the limit of 0.05.
            difference += ((double) changed[i] - plain[i]) * ((double) changed[i] - plain[i]);
            ASSERT_TRUE (std::isfinite (changed[i]));
        }
        // Guards the division below and rules out a silent reference.
        ASSERT_GT (power, 1.0e-6);
        EXPECT_GT (difference / power, 0.05); // clearly another sound, not a trace of one
    }
}
