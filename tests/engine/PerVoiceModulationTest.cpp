/*
 * Runs a complete processor block by block and checks modulation whose amount differs from voice
 * to voice, because its source or its modifier depends on the note or on an envelope. A test sets
 * parameters and matrix slots, prepares the processor, plays MIDI and then reads the result from
 * the rendered sound, from a voice's settings cache or from the value reported for a destination.
 * The shared modulation totals must stay at zero for such slots, and settings planted in a cache
 * reveal whether a push to the voices was full or skipped.
 */
#include <gtest/gtest.h>

#include "engine/ModulationMatrix.h"
#include "engine/ModulationTestSupport.h"
#include "voice/BasicSynthVoice.h"

#include <cmath>
#include <vector>

namespace
{
using namespace kavro::test;
using S = kavro::ModulationSource;
using D = kavro::ModulationDestination;

class PerVoiceModulation : public testing::Test
{
protected:
    void SetUp() override
    {
        p = makeModProcessor();
        makePlainSine (*p);
    }

    void prepare() { p->prepareToPlay (kModRate, kBlock); }

    void play (juce::MidiBuffer midi = {})
    {
        p->processBlock (buffer, midi);
    }

    std::vector<BasicSynthVoice*> soundingVoices() const
    {
        std::vector<BasicSynthVoice*> sounding;
        for (auto* v : p->voices)
            if (v->isVoiceActive())
                sounding.push_back (v);
        return sounding;
    }

    // Takes the first match in list order; a voice in its release still counts as active, so a
    // note whose key is up can be found too. Gives nullptr when no active voice plays the note.
    BasicSynthVoice* voicePlaying (int note) const
    {
        for (auto* v : p->voices)
            if (v->isVoiceActive() && v->getCurrentNote() == note)
                return v;
        return nullptr;
    }

    static float cached (const BasicSynthVoice* v, int index) { return v->getSettingsCache()[(size_t) index]; }

    static void plant (BasicSynthVoice* v, int index, float value)
    {
        // Starts from the voice's present cache, so the write changes one setting and leaves the
        // others as they were. The processor is not told, which is what lets a test see whether
        // its next push overwrites the value.
        auto values = v->getSettingsCache();
        values[(size_t) index] = value;
        v->setVoiceParameters (values);
    }

    static constexpr int kBlock = 128;
    std::unique_ptr<KavroSynthesizerAudioProcessor> p;
    juce::AudioBuffer<float> buffer { 2, kBlock };
};

TEST_F (PerVoiceModulation, NoteMovesEachVoiceByItsOwnPitch)
{
    // The note source is zero at 60 and moves by 1 per 48 notes, and full depth is 12 semitones.
    // Note 84 gives 24 / 48 * 0.5 * 12 = 3 semitones up, note 36 the same amount down.
    setSlot (*p, 1, (int) S::note, (int) D::osc1Pitch, 0.5f);
    prepare();

    juce::MidiBuffer chord = noteOnMidi (84);
    chord.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), 0);
    const auto sound = render (*p, 48000, kBlock, [&chord] (int start) { return start == 0 ? chord : juce::MidiBuffer(); });

    struct Case { const char* what; double heard, unmodulated; };
    for (const auto& c : { Case { "84 three semitones up", 1244.5, noteHz (84) },
                           Case { "36 three semitones down", 55.0, noteHz (36) } })
    {
        const double at = toneAmplitude (sound, c.heard, 9600, 38400);
        const double away = toneAmplitude (sound, c.unmodulated, 9600, 38400);
        EXPECT_GT (at, 20.0 * away) << c.what;
        // The ratio alone could be met by two tiny amplitudes, so the tone must also be clearly
        // present.
        EXPECT_GT (at, 0.01) << c.what;
    }
    EXPECT_FALSE (p->perVoiceSlots.empty());
}

TEST_F (PerVoiceModulation, ANoteStartsAtItsOwnPitchFromItsFirstSample)
{
    // "Note" to "OSC 1 Pitch" at depth 1 lifts note 96 by 9 semitones, to 3520 Hz.
    // A voice that started from the targets of its previous note (60 when fresh,
    // or 36) would sound lower for a sub-block and then glide.
    const double halfPeriod = kModRate / noteHz (105.0) / 2.0; // samples
    struct Case { const char* what; int earlierNote; int position; };
    const Case cases[] = {
        { "a fresh voice", -1, 0 },
        { "the voice that played note 36", 36, 0 },
        { "the voice that played note 36, mid-block", 36, 70 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Replaces the processor from SetUp, so no voice state of one case reaches the next.
        p = makeModProcessor();
        makePlainSine (*p);
        // The short release lets the earlier note end within the 40 empty blocks below. With the
        // effects bypassed, no wet signal can shift the zero crossings.
        p->setParameterPlain ("release", 0.005f);
        for (const char* bypass : { "fxPhaserBypass", "fxChorusBypass", "fxDelayBypass", "fxReverbBypass" })
            p->setParameterPlain (bypass, 1.0f);
        setSlot (*p, 1, (int) S::note, (int) D::osc1Pitch, 1.0f);
        prepare();

        if (c.earlierNote >= 0)
        {
            play (noteOnMidi (c.earlierNote));
            juce::MidiBuffer release;
            release.addEvent (juce::MidiMessage::noteOff (1, c.earlierNote), 0);
            play (release);
            for (int i = 0; i < 40; ++i)
                play();
            // The voice has to be free again, or the new note would go to another one and the case
            // would not test a reused voice.
            ASSERT_TRUE (soundingVoices().empty());
        }

        std::vector<float> sound;
        for (int b = 0; b < 3; ++b)
        {
            play (b == 0 ? noteOnMidi (96, 100, 1, c.position) : juce::MidiBuffer());
            // Drops what comes before the note, so sound[0] is its first sample. In the mid-block
            // case the first block gives 128 - 70 = 58 samples and the next two 256 more.
            for (int i = b == 0 ? c.position : 0; i < kBlock; ++i)
                sound.push_back (buffer.getSample (0, i));
        }
        ASSERT_EQ (voicePlaying (96), p->voices[0]) << "the first voice plays the note again";

        // Zero crossings over the first 3 ms (the first one may sit on the start).
        const int span = (int) (0.003 * kModRate);
        std::vector<double> crossings;
        // A sign change marks a crossing, placed between the two samples by linear interpolation:
        // 0.2 followed by -0.3 crosses 0.2 / 0.5 = 0.4 of a sample after the first.
        for (int i = 1; i < span; ++i)
            if ((sound[(size_t) i - 1] < 0.0f) != (sound[(size_t) i] < 0.0f))
                crossings.push_back (i - 1 + sound[(size_t) i - 1] / (sound[(size_t) i - 1] - sound[(size_t) i]));
        EXPECT_GE (crossings.size(), 18u); // 3 ms of 3520 Hz cross 21 times
        // Begins at 2 because the distance from crossing 0 to crossing 1 may be short when
        // crossing 0 sits on the start.
        for (size_t k = 2; k < crossings.size(); ++k)
            EXPECT_NEAR (crossings[k] - crossings[k - 1], halfPeriod, 0.1 * halfPeriod) << "crossing " << k;
    }
}

TEST_F (PerVoiceModulation, ModEnvOpensEachVoicesFilterWithoutTouchingTheTotals)
{
    p->setParameterPlain ("filterBypass", 0.0f);
    p->setParameterPlain ("filterAttack", 0.001f);
    p->setParameterPlain ("filterDecay", 0.01f);
    p->setParameterPlain ("filterSustain", 0.5f);
    setSlot (*p, 1, (int) S::modEnv, (int) D::filterCutoff, 1.0f);

    struct Case { float cutoff, expected; };
    // Full depth is 4 octaves, and the envelope rests at its sustain of 0.5, so the cutoff rises
    // by 2 octaves: 1000 becomes 4000 Hz, while 8000 would reach 32000 and is held at 20000.
    for (const auto& c : { Case { 1000.0f, 4000.0f }, Case { 8000.0f, 20000.0f } })
    {
        p->setParameterPlain ("cutoff", c.cutoff);
        prepare();
        play (noteOnMidi (60));
        // Gives attack and decay time to finish, so the level read below is the steady sustain
        // level.
        for (int i = 0; i < 40; ++i)
            play();

        auto* voice = voicePlaying (60);
        ASSERT_NE (voice, nullptr);
        ASSERT_NEAR (voice->getFilterEnvelopeLevel(), 0.5f, 1.0e-4f);
        EXPECT_NEAR (cached (voice, kavro::settingCutoff), c.expected, c.expected * 1.0e-3f) << c.cutoff;
        for (float t : p->modulationTotals)
            EXPECT_EQ (t, 0.0f);
    }
}

TEST_F (PerVoiceModulation, KeyTrackModifierScalesAGlobalSlotPerVoice)
{
    setLfo (*p, 1, waveValue ((int) kavro::LfoWaveform::square), 0.01f); // +1 for the first 50 s
    p->setParameterPlain ("cutoff", 500.0f);
    // The LFO is a global source; the key track modifier alone makes this slot differ per voice.
    setSlot (*p, 1, (int) S::lfo1, (int) D::filterCutoff, 1.0f, 0.0f, (int) S::keyTrack);
    prepare();

    juce::MidiBuffer chord = noteOnMidi (127);
    chord.addEvent (juce::MidiMessage::noteOn (1, 32, (juce::uint8) 100), 0);
    play (chord);
    play();

    for (int note : { 127, 32 })
    {
        auto* voice = voicePlaying (note);
        ASSERT_NE (voice, nullptr);
        // Key track is note / 127. Note 127 gets the full 4 octaves, 500 * 16 = 8000 Hz; note 32
        // gets about 1.008 octaves, roughly 1005 Hz.
        EXPECT_NEAR (cached (voice, kavro::settingCutoff), 500.0f * std::exp2 (4.0f * note / 127.0f), 0.05f) << note;
    }
}

TEST_F (PerVoiceModulation, PerVoiceSourcesNeverReachTheEffectMixes)
{
    setSlot (*p, 1, (int) S::note, (int) D::allFxMixes, 1.0f, 1.0f);
    setSlot (*p, 2, (int) S::ampEnv, (int) D::reverbMix, 1.0f, 1.0f);
    // The mod wheel is global, but its key track modifier makes the slot per-voice, so it must be
    // dropped for an effect mix like the two above.
    setSlot (*p, 3, (int) S::modWheel, (int) D::phaserMix, 1.0f, 1.0f, (int) S::keyTrack);
    prepare();
    play (noteOnMidi (72));
    for (int i = 0; i < 20; ++i)
        play();

    EXPECT_TRUE (p->perVoiceSlots.empty());
    for (float t : p->modulationTotals)
        EXPECT_EQ (t, 0.0f);
    EXPECT_TRUE (p->voicePushRecord.voiceSnapshotValid) << "the push works as without per-voice slots";
}

TEST_F (PerVoiceModulation, EveryPushIsFullWhileOnAndTheFirstAfterIt)
{
    // Aims at the resonance, while the planted setting is the glide time, so a changed glide time
    // can't come from the modulation itself.
    setSlot (*p, 1, (int) S::note, (int) D::filterResonance, 0.2f);
    prepare();
    play (noteOnMidi (60));
    auto* voice = voicePlaying (60);
    ASSERT_NE (voice, nullptr);

    // A planted setting is put right by the next push: only a full push does that.
    plant (voice, kavro::settingGlideTime, 1.234f);
    play();
    EXPECT_NE (cached (voice, kavro::settingGlideTime), 1.234f);

    setSlot (*p, 1, (int) S::off, 0, 0.0f);
    // Planted after the slot is off, so the push that corrects it is the first one without
    // per-voice slots.
    plant (voice, kavro::settingGlideTime, 1.234f);
    play();
    EXPECT_NE (cached (voice, kavro::settingGlideTime), 1.234f) << "the first push after per-voice mode";

    plant (voice, kavro::settingGlideTime, 1.234f);
    play();
    // Nothing changed on the processor's side, so the push leaves the voice alone and the planted
    // value survives.
    EXPECT_EQ (cached (voice, kavro::settingGlideTime), 1.234f) << "then unchanged pushes skip again";
}

TEST_F (PerVoiceModulation, RingsFollowTheNewestHeldNote)
{
    p->setParameterPlain ("cutoff", 1000.0f);
    setSlot (*p, 1, (int) S::note, (int) D::filterCutoff, 0.5f);
    prepare();

    // Half depth gives 2 octaves per 48 notes: note 48 lies half an octave below 1000 Hz, about
    // 707, and note 72 half an octave above, about 1414.
    auto ringFor = [] (int note) { return 1000.0f * std::exp2 (4.0f * 0.5f * (float) (note - 60) / 48.0f); };

    play (noteOnMidi (48));
    play();
    EXPECT_NEAR (p->getModulatedDestinationValue ((int) D::filterCutoff), ringFor (48), 0.05f);

    play (noteOnMidi (72));
    play();
    EXPECT_NEAR (p->getModulatedDestinationValue ((int) D::filterCutoff), ringFor (72), 0.05f);

    juce::MidiBuffer release;
    release.addEvent (juce::MidiMessage::noteOff (1, 72), 0);
    play (release);
    play();
    // Without this the next check would prove little: a sounding but released 72 has to give way
    // to the held 48.
    ASSERT_NE (voicePlaying (72), nullptr) << "the released note still sounds";
    EXPECT_NEAR (p->getModulatedDestinationValue ((int) D::filterCutoff), ringFor (48), 0.05f);

    release.clear();
    release.addEvent (juce::MidiMessage::noteOff (1, 48), 0);
    play (release);
    play();
    EXPECT_NEAR (p->getModulatedDestinationValue ((int) D::filterCutoff), ringFor (72), 0.05f)
        << "the newest releasing note while none is held";
}
} // namespace
