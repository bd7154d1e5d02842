/*
 * Checks how arpeggiator settings are packed into one 64-bit word, and how the processor changes
 * that word, the tempo word, the accent data and the step pitches. The first tests call the pack,
 * unpack and read functions directly. The later ones use a fixture that stores known words,
 * applies an operation and then compares raw words and change notifications. Several of those
 * tables are sequences where each row builds on the state the previous one left, so their rows
 * cannot be reordered or removed singly. Expected words are spelled out in bits, which ties the
 * tests to the stored layout.
 */
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"

#include <memory>
#include <utility>

namespace
{
using kavro::ArpSettings;
using Order = ArpSettings::Order;
using RunMode = ArpSettings::RunMode;

// Compares field by field so that a failure names the field. A field added to ArpSettings has to
// be added here too, or the round trips will not cover it.
void expectSameSettings (const ArpSettings& actual, const ArpSettings& expected)
{
    EXPECT_EQ (actual.steps, expected.steps);
    EXPECT_EQ (actual.enabled, expected.enabled);
    EXPECT_EQ (actual.rate, expected.rate);
    EXPECT_EQ (actual.gate, expected.gate);
    EXPECT_EQ (actual.order, expected.order);
    EXPECT_EQ (actual.octaves, expected.octaves);
    EXPECT_EQ (actual.slides, expected.slides);
    EXPECT_EQ (actual.accents, expected.accents);
    EXPECT_EQ (actual.runMode, expected.runMode);
}

// Fields go by position, and neighbours such as rate and gate or slides and accents share a type,
// so a swapped pair still compiles. octaves is the count from 1, not the stored field, which is
// one less.
ArpSettings makeSettings (std::uint16_t steps, bool enabled, int rate, int gate, Order order, int octaves,
                          std::uint16_t slides, std::uint16_t accents, RunMode runMode)
{
    ArpSettings s;
    s.steps = steps;
    s.enabled = enabled;
    s.rate = rate;
    s.gate = gate;
    s.order = order;
    s.octaves = octaves;
    s.slides = slides;
    s.accents = accents;
    s.runMode = runMode;
    return s;
}

// ---------------------------------------------------------------------------------------------
// Words

TEST (ArpSettingsWords, DefaultWordsHoldTheDocumentedDefaults)
{
    // Read from the low end, 0x1E2FFFF is steps 0xFFFF, enabled 0, rate 1 in bits 17-18 and gate
    // 60 in bits 19-25. The rest is zero, since one octave is stored as 0.
    const auto defaults = makeSettings (0xFFFF, false, 1, 60, Order::Up, 1, 0, 0, RunMode::Forward);

    EXPECT_EQ (kavro::kDefaultArpSettingsWord, 0x1E2FFFFu);
    expectSameSettings (kavro::unpackArpSettings (0x1E2FFFFu), defaults);
    // The record's own initialisers and the constant word state the same defaults in two places,
    // and this keeps them in step.
    expectSameSettings (ArpSettings {}, defaults);
    EXPECT_EQ (kavro::packArpSettings (defaults), 0x1E2FFFFu);

    // 66736 is 65536 + 1200: bit 16 is the host tempo flag, and the low bits hold the tempo in
    // tenths of a BPM.
    EXPECT_EQ (kavro::kDefaultArpTempoWord, 66736u);
    EXPECT_EQ (66736u & kavro::kArpTempoMask, 1200u); // 120.0 BPM
    EXPECT_NE (66736u & kavro::kArpUseHostTempoBit, 0u);
}

// Layout from bit 0: steps 16 bits, enabled 1, rate 2, gate 7, order 2, octaves minus one 2, run
// mode 2, slides 16, accents 16. That fills all 64 bits.
TEST (ArpSettingsWords, RecordsPackToTheirBitLayoutAndBack)
{
    struct Case
    {
        ArpSettings settings;
        std::uint64_t word;
    };
    // The second row by hand: 0xEFFF in bits 16-31 is run mode 3, octave field 2 for three
    // octaves, order 3, gate 127, rate 3 and enabled 1. Above it lie slides 0xAAAA and accents
    // 0x5555.
    const Case cases[] = {
        { makeSettings (0xFFFF, false, 1, 60, Order::Up, 1, 0, 0, RunMode::Forward), 0x0000'0000'01E2'FFFFull },
        { makeSettings (0x1234, true, 3, 127, Order::Pitch, 3, 0xAAAA, 0x5555, RunMode::Random), 0x5555'AAAA'EFFF'1234ull },
        { makeSettings (0x00FF, false, 0, 25, Order::Down, 2, 0x8001, 0xFFFF, RunMode::Reverse), 0xFFFF'8001'54C8'00FFull },
        { makeSettings (0x0000, true, 2, 10, Order::UpDown, 1, 0, 0x0001, RunMode::ForwardReverse), 0x0001'0000'8855'0000ull },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "word 0x" << std::hex << c.word);
        EXPECT_EQ (kavro::packArpSettings (c.settings), c.word);
        expectSameSettings (kavro::unpackArpSettings (c.word), c.settings);
    }
}

// Plain unpacking must not clamp. An octave field of 3 has to come out as four octaves and go back
// as 3, and a gate of 127 has to stay 127; bringing values into range is left to readArpSettings.
TEST (ArpSettingsWords, EveryWordSurvivesUnpackAndPack)
{
    // The fixed seed yields the same words on each run, so a failure can be repeated.
    juce::Random random (0x4B617672);
    for (int i = 0; i < 1000; ++i)
    {
        const auto word = (std::uint64_t) random.nextInt64();
        EXPECT_EQ (kavro::packArpSettings (kavro::unpackArpSettings (word)), word) << std::hex << word;
    }
}

// Packing used to combine the low fields in signed 32-bit arithmetic without
// masking: run modes 2 and 3 then set every slide and accent bit by sign
// extension, and an out-of-range field spilled into its neighbours.
TEST (ArpSettingsWords, PackingMasksEveryFieldAndNeverSignExtends)
{
    struct Case
    {
        const char* name;
        void (*change) (ArpSettings&);
        std::uint64_t word;
    };
    // A value too large for its field keeps only its low bits: gate 128 becomes 0, gate -1 becomes
    // 127, order 7 becomes 3. Octaves lose one first, so 0 turns into -1 and field 3, and 5 turns
    // into 4 and field 0.
    const Case cases[] = {
        { "run mode random", [] (ArpSettings& s) { s.runMode = RunMode::Random; }, 0x0000'0000'C1E2'FFFFull },
        { "run mode fwd/rev", [] (ArpSettings& s) { s.runMode = RunMode::ForwardReverse; }, 0x0000'0000'81E2'FFFFull },
        { "rate 4", [] (ArpSettings& s) { s.rate = 4; }, 0x01E0'FFFFull },
        { "rate -1", [] (ArpSettings& s) { s.rate = -1; }, 0x01E6'FFFFull },
        { "gate 128", [] (ArpSettings& s) { s.gate = 128; }, 0x0002'FFFFull },
        { "gate -1", [] (ArpSettings& s) { s.gate = -1; }, 0x03FA'FFFFull },
        { "order 7", [] (ArpSettings& s) { s.order = static_cast<Order> (7); }, 0x0DE2'FFFFull },
        { "octaves 0", [] (ArpSettings& s) { s.octaves = 0; }, 0x31E2'FFFFull },
        { "octaves 5", [] (ArpSettings& s) { s.octaves = 5; }, 0x01E2'FFFFull },
        { "run mode 4", [] (ArpSettings& s) { s.runMode = static_cast<RunMode> (4); }, 0x01E2'FFFFull },
        { "run mode -1", [] (ArpSettings& s) { s.runMode = static_cast<RunMode> (-1); }, 0x0000'0000'C1E2'FFFFull },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Starts from the defaults, 0x01E2'FFFF, so a difference outside the changed field means
        // it spilled over.
        ArpSettings s;
        c.change (s);
        EXPECT_EQ (kavro::packArpSettings (s), c.word) << std::hex << kavro::packArpSettings (s);
    }
}

// The one read the audio path and the editor share: gate and octaves brought into the
// playable ranges, every other field as stored.
TEST (ArpSettingsWords, NormalisingReadClampsGateAndOctavesOnly)
{
    // The first two are raw field bits, the last two what the read must return. Gate is held to
    // 10..95 and octaves to 1..3, so octave field 3, nominally four octaves, reads as 3.
    struct Case { int gateField, octavesField, gate, octaves; };
    const Case cases[] = { { 60, 0, 60, 1 }, { 0, 1, 10, 2 }, { 9, 2, 10, 3 }, { 96, 3, 95, 3 }, { 127, 3, 95, 3 } };
    // The remaining fields get values unlike the defaults, so that a read which resets or disturbs
    // one of them shows up.
    const auto other = makeSettings (0x1234, true, 3, 60, Order::Down, 1, 0xAAAA, 0x5555, RunMode::Random);
    for (const auto& c : cases)
    {
        auto word = kavro::packArpSettings (other);
        word = kavro::arpword::gate.put (word, (std::uint64_t) c.gateField);
        word = kavro::arpword::octaves.put (word, (std::uint64_t) c.octavesField);
        auto expected = other;
        expected.gate = c.gate;
        expected.octaves = c.octaves;
        SCOPED_TRACE (testing::Message() << "gate " << c.gateField << ", octave field " << c.octavesField);
        expectSameSettings (kavro::readArpSettings (word), expected);
    }
}

// ---------------------------------------------------------------------------------------------
// The processor's operations

class ArpSettingsProcessor : public testing::Test, private juce::AudioProcessorListener
{
protected:
    void SetUp() override
    {
        processor = std::make_unique<KavroSynthesizerAudioProcessor>();
        // Start every test from the documented initial words, whatever program 0 sets.
        processor->arpSettingsWord.store (kavro::kDefaultArpSettingsWord);
        processor->arpTempoWord.store (kavro::kDefaultArpTempoWord);
        processor->arpAccentLevels.store (0);
        processor->arpAccentAmount.store (kavro::kDefaultArpAccentAmount);
        processor->arpStepPitches[0].store (0);
        processor->arpStepPitches[1].store (0);
        // Registered after the stores above, so the count covers only what the test itself does.
        processor->addListener (this);
    }

    // The fixture is itself the listener, so it is taken off while both it and the processor still
    // exist.
    void TearDown() override { processor->removeListener (this); }

    // Returns the count since the last call and resets it, so each check sees only the operation
    // just before it.
    int takeNotifications() { return std::exchange (notifications, 0); }

    std::unique_ptr<KavroSynthesizerAudioProcessor> processor;

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // Other kinds of change, such as latency or parameter info, are not counted.
        if (details.nonParameterStateChanged)
            ++notifications;
    }

    int notifications = 0;
};

TEST_F (ArpSettingsProcessor, SetArpSettingsStoresThePackedWordAndNotifiesOnlyOnChange)
{
    // Writing back exactly what was read must stay silent.
    auto settings = kavro::unpackArpSettings (processor->arpSettingsWord.load());
    processor->setArpSettings (settings);
    EXPECT_EQ (takeNotifications(), 0);

    settings.enabled = true;
    settings.runMode = RunMode::Random;
    processor->setArpSettings (settings);
    // Against the default 0x01E2, 0xC1E3 has bits 30-31 set for run mode 3 and bit 16 for enabled.
    // The upper half stays zero, so the run mode has not leaked into slides or accents.
    EXPECT_EQ (processor->arpSettingsWord.load(), 0x0000'0000'C1E3'FFFFull);
    EXPECT_EQ (takeNotifications(), 1);

    processor->setArpSettings (settings);
    EXPECT_EQ (takeNotifications(), 0);
}

TEST_F (ArpSettingsProcessor, TempoAndAccentAmountAreClampedAndNotifyOnlyOnChange)
{
    using Processor = KavroSynthesizerAudioProcessor;
    // Tempo is in tenths of a BPM and held to 200..4000, the accent amount to 0..200. Change is
    // judged after clamping: 150 stores 200, and asking for 200 next is no change. The host flag
    // is part of the tempo word, so switching it alone does notify.
    struct Case
    {
        const char* name;
        void (*apply) (Processor&);
        std::uint32_t tempoWord;
        std::int32_t accentAmount;
        int notifications;
    };
    // Applied in order, each on the state the previous one left.
    const Case steps[] = {
        { "same tempo as initial", [] (Processor& p) { p.setArpTempo (1200, true); }, 66736u, 100, 0 },
        { "tempo below range", [] (Processor& p) { p.setArpTempo (150, false); }, 200u, 100, 1 },
        { "same tempo again", [] (Processor& p) { p.setArpTempo (150, false); }, 200u, 100, 0 },
        { "lowest tempo spelled out", [] (Processor& p) { p.setArpTempo (200, false); }, 200u, 100, 0 },
        { "tempo above range, host", [] (Processor& p) { p.setArpTempo (5000, true); }, 4000u | (1u << 16), 100, 1 },
        { "host flag only", [] (Processor& p) { p.setArpTempo (4000, false); }, 4000u, 100, 1 },
        { "same amount as initial", [] (Processor& p) { p.setArpAccentAmount (100); }, 4000u, 100, 0 },
        { "amount below range", [] (Processor& p) { p.setArpAccentAmount (-5); }, 4000u, 0, 1 },
        { "amount above range", [] (Processor& p) { p.setArpAccentAmount (300); }, 4000u, 200, 1 },
        { "highest amount spelled out", [] (Processor& p) { p.setArpAccentAmount (200); }, 4000u, 200, 0 },
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.name);
        s.apply (*processor);
        EXPECT_EQ (processor->arpTempoWord.load(), s.tempoWord);
        EXPECT_EQ (processor->arpAccentAmount.load(), s.accentAmount);
        EXPECT_EQ (takeNotifications(), s.notifications);
    }
}

TEST_F (ArpSettingsProcessor, StepAccentSetsTheLevelCodeAndTheAccentBit)
{
    // Each step has a 2-bit code at bit 2 * step: 75 is 1, 50 is 2, 25 is 3. Code 0 stands for
    // both full accent and none, and only the accent bit in the settings word tells them apart.
    // Step 15 at 75 therefore sets 1 << 30. Unlisted levels and steps above 15 change nothing.
    struct Case
    {
        unsigned step, level;
        std::uint32_t accentLevels;
        std::uint16_t accentBits;
        int notifications;
    };
    // Applied in order, each on the state the previous one left.
    const Case steps[] = {
        { 2, 25, 3u << 4, 1u << 2, 1 },                      // light accent: code 3 and the bit
        { 2, 25, 3u << 4, 1u << 2, 0 },                      // unchanged
        { 2, 100, 0, 1u << 2, 1 },                           // full accent: code 0, bit kept
        { 5, 50, 2u << 10, (1u << 2) | (1u << 5), 1 },       // medium
        { 15, 75, (2u << 10) | (1u << 30), (1u << 2) | (1u << 5) | (1u << 15), 1 }, // strong, top bit
        { 5, 30, (2u << 10) | (1u << 30), (1u << 2) | (1u << 5) | (1u << 15), 0 },  // not a level
        { 5, 125, (2u << 10) | (1u << 30), (1u << 2) | (1u << 5) | (1u << 15), 0 }, // above 100
        { 16, 50, (2u << 10) | (1u << 30), (1u << 2) | (1u << 5) | (1u << 15), 0 }, // no such step
        { 5, 0, 1u << 30, (1u << 2) | (1u << 15), 1 },       // off: code 0, bit cleared
        { 2, 0, 1u << 30, 1u << 15, 1 },
        { 2, 0, 1u << 30, 1u << 15, 0 },
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (testing::Message() << "step " << s.step << " level " << s.level);
        processor->setArpStepAccent (s.step, s.level);
        const auto word = processor->arpSettingsWord.load();
        EXPECT_EQ (processor->arpAccentLevels.load(), s.accentLevels);
        EXPECT_EQ (kavro::unpackArpSettings (word).accents, s.accentBits);
        // The mask drops bits 48-63, where the accent bits lie.
        EXPECT_EQ (word & 0x0000'FFFF'FFFF'FFFFull, kavro::kDefaultArpSettingsWord); // nothing else touched
        // Level code and accent bit live in separate words, yet a call that changes both counts as
        // one notification.
        EXPECT_EQ (takeNotifications(), s.notifications);
    }
}

TEST_F (ArpSettingsProcessor, StepPitchIsClampedAndSwitchesToPitchOrder)
{
    // Each step has a signed 6-bit field, eight to a word, at bit 6 * (step % 8): step 9 lands at
    // bit 6 of the second word. Semitones are held to -24..24, and -24 is stored as 64 - 24 = 40,
    // or 0x28. The first row changes both pitch and order but notifies once.
    struct Case
    {
        unsigned step;
        std::int32_t semitones;
        std::uint64_t pitchWord0, pitchWord1;
        int notifications;
    };
    // Applied in order, each on the state the previous one left.
    const Case steps[] = {
        { 3, 30, 24ull << 18, 0, 1 },                           // clamped to 24; order switches to pitch
        { 3, 24, 24ull << 18, 0, 0 },                           // order already pitch, field unchanged
        { 3, -30, 0x28ull << 18, 0, 1 },                        // clamped to -24
        { 9, -1, 0x28ull << 18, 0x3Full << 6, 1 },              // second word
        { 15, 7, 0x28ull << 18, (0x3Full << 6) | (7ull << 42), 1 },
        { 16, 5, 0x28ull << 18, (0x3Full << 6) | (7ull << 42), 0 }, // no such step
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (testing::Message() << "step " << s.step << " semitones " << s.semitones);
        processor->setArpStepPitch (s.step, s.semitones);
        EXPECT_EQ (processor->arpStepPitches[0].load(), s.pitchWord0);
        EXPECT_EQ (processor->arpStepPitches[1].load(), s.pitchWord1);
        // One constant serves all rows, because the first already switches the order and nothing
        // later switches it back.
        EXPECT_EQ (processor->arpSettingsWord.load(), 0x0DE2'FFFFull); // default with pitch order
        EXPECT_EQ (takeNotifications(), s.notifications);
    }

    std::int32_t pitches[16];
    // Reading back checks the sign as well: fields 0x28 and 0x3F have to return as -24 and -1, not
    // 40 and 63.
    processor->getArpStepPitches (pitches);
    const std::int32_t expected[16] = { 0, 0, 0, -24, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 7 };
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (pitches[i], expected[i]) << "step " << i;
}

// Setting a step pitch while another order is active also rewrites the stored gate to 10..95 and
// the octave field to at most 2, so here the word itself changes, not just the values read from
// it.
TEST_F (ArpSettingsProcessor, SwitchingToPitchOrderBringsGateAndOctavesIntoRange)
{
    struct Case
    {
        std::uint64_t before, after;
    };
    // Order 3 in bits 26-27. As both bits are ones, a plain OR replaces any earlier order, as in
    // the last row, which starts from order 1.
    const auto pitchOrder = 3ull << 26;
    const Case cases[] = {
        { 0x01E2'FFFFull, 0x01E2'FFFFull | pitchOrder },                          // gate 60, 1 octave: kept
        { kavro::arpword::gate.put (0x01E2'FFFFull, 5), kavro::arpword::gate.put (0x01E2'FFFFull, 10) | pitchOrder },
        { kavro::arpword::gate.put (0x01E2'FFFFull, 127), kavro::arpword::gate.put (0x01E2'FFFFull, 95) | pitchOrder },
        { 0x01E2'FFFFull | (3ull << 28), 0x01E2'FFFFull | (2ull << 28) | pitchOrder }, // octave field 3 -> 2
        // Every other bit kept: slides, accents, run mode, rate, enabled and steps.
        { 0xF00F'0FF0'C1E7'1234ull | (1ull << 26), 0xF00F'0FF0'C1E7'1234ull | pitchOrder },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "before 0x" << std::hex << c.before);
        // Puts the order back to something other than pitch, as the switch happens only then.
        processor->arpSettingsWord.store (c.before);
        // Step 0 already holds 0, so the one notification has to come from the change of order.
        processor->setArpStepPitch (0, 0); // the pitch itself does not change
        EXPECT_EQ (processor->arpSettingsWord.load(), c.after) << std::hex << processor->arpSettingsWord.load();
        EXPECT_EQ (takeNotifications(), 1);
    }
}

// The setter stays within -24..24, but both readers must decode the full 6-bit range. Bit 5 is the
// sign: 0x1F is 31, while 0x20 is 32 - 64 = -32.
TEST_F (ArpSettingsProcessor, PitchFieldsAreSignExtendedForEditorAndAudioThread)
{
    struct Case
    {
        std::uint64_t field;
        std::int32_t semitones;
    };
    const Case cases[] = { { 0x28, -24 }, { 0x3F, -1 }, { 0x20, -32 }, { 0x18, 24 }, { 0x1F, 31 }, { 0x01, 1 }, { 0x00, 0 }, { 0x30, -16 } };

    std::uint64_t words[2] = { 0, 0 };
    std::int32_t expected[16] = {};
    for (unsigned step = 0; step < 16; ++step)
    {
        // In the first word the index equals the step; in the second it is one further on, so step
        // 8 takes case 1 and step 15 case 0. A reader that took the wrong word would therefore
        // fail.
        const auto& c = cases[(step + step / 8) % 8]; // a different order in each word
        words[step / 8] |= c.field << (6 * (step % 8));
        expected[step] = c.semitones;
    }
    processor->arpStepPitches[0].store (words[0]);
    processor->arpStepPitches[1].store (words[1]);

    std::int32_t editor[16], audio[16];
    processor->getArpStepPitches (editor);
    processor->unpackArpStepPitches (audio);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ (editor[i], expected[i]) << "step " << i;
        EXPECT_EQ (audio[i], expected[i]) << "step " << i;
    }
}

// The audio-side read keeps a cache, so it has to notice changes by either route: through
// setArpStepPitch, or by a direct store to a word that passes no setter.
TEST_F (ArpSettingsProcessor, AudioThreadUnpackFollowsEveryPitchChange)
{
    std::int32_t audio[16];
    processor->unpackArpStepPitches (audio); // fills the cache with zeros
    for (auto v : audio)
        EXPECT_EQ (v, 0);

    // One change in each word: step 1 lies in the first, step 12 in the second.
    processor->setArpStepPitch (1, -7);
    processor->setArpStepPitch (12, 12);
    processor->unpackArpStepPitches (audio);
    EXPECT_EQ (audio[1], -7);
    EXPECT_EQ (audio[12], 12);

    processor->arpStepPitches[1].store (0); // a state load replaces the word
    // Only the second word was replaced, so step 12 must drop to 0 while step 1 keeps its -7.
    processor->unpackArpStepPitches (audio);
    EXPECT_EQ (audio[1], -7);
    EXPECT_EQ (audio[12], 0);
}
} // namespace
