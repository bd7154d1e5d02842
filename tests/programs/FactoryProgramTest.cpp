/*
 * Pins the factory programs to a second, hand-kept copy of their names, tags, setting counts,
 * published settings and arpeggiator words. The FactoryProgramTable tests read the program data
 * alone, apart from one that also builds a processor. The FactoryProgramLoad tests load programs
 * or call the setters on a fresh processor, first moving its state away from the expected result
 * so that a load which did nothing would show. HostRecorder counts the notifications a host would
 * get. Tables indexed by program number must keep the program order, and a deliberate change to a
 * program has to be made here as well.
 */
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "programs/FactoryPrograms.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
// Golden copy of the program table, kept apart from the code's own.
struct ProgramRow
{
    // Compared exactly, and must also be unique and 4 to 22 characters long.
    const char* name;
    // Comma-separated words without spaces or empty entries; the order of the words counts,
    // because the whole string is compared.
    const char* tags;
};

// The position in this table is the program number, so inserting a row in the middle renumbers all
// that follow and shifts the number-keyed tables below: kGoldenArpWords, kGoldenSettings and the
// counts.
const ProgramRow kGoldenPrograms[] = {
    { "Init Patch", "POLY" },
    { "Bass", "BASS,MONO" },
    { "Bright Lead", "LEAD,MONO" },
    { "Deep Sub Bass", "BASS,MONO" },
    { "Acid Mono", "BASS,MONO" },
    { "Wide Poly", "POLY" },
    { "Soft Keys", "KEYS,POLY" },
    { "Glass Keys", "KEYS,POLY" },
    { "Tight Pluck", "PLUCK,POLY" },
    { "Space Pluck", "PLUCK,FX,POLY" },
    { "Cinematic Pad", "PAD,POLY" },
    { "Dream Pad", "PAD,POLY" },
    { "Sync Lead", "LEAD,MONO" },
    { "Motion FX", "FX,POLY" },
    { "Kavro Deep Analog", "BASS,MONO" },
    { "Kavro Rubber Bass", "BASS,MONO" },
    { "Kavro Acid Bite", "BASS,MONO" },
    { "Kavro Dark Pulse", "BASS,MONO" },
    { "Kavro DualSaw Bass", "BASS,MONO" },
    { "Kavro Modern Low", "BASS,MONO" },
    { "Kavro Crystal Keys", "KEYS,FX,POLY" },
    { "Analog Brass", "POLY" },
    { "Androids Ship", "POLY" },
    { "Bass Hooper 1", "POLY" },
    { "Existence Schematic", "BASS,WEB,CLASSICS,02,Mini,V" },
    { "Phunko Basso", "BASS,WEB,CLASSICS,Pro-One" },
    { "Poly Square", "POLY" },
    { "Unterwasser Blasen", "POLY" },
    { "Watching Him Fade Away", "KEYS,WEB,CLASSICS,02,TAL,U-NO-LX" },
    { "Squaredance 01", "POLY" },
    { "Metro Pulse", "BASS,MONO" },
    { "Rubber Steps", "BASS,ARP,MONO" },
    { "Undertow Reed", "BASS,MONO" },
    { "Carbon Pick", "BASS,PLUCK" },
    { "Neon Ribbon", "LEAD,MONO" },
    { "Arc Welder", "LEAD,MONO" },
    { "Paper Flute", "LEAD,MONO" },
    { "Prism Fifth", "LEAD,POLY" },
    { "Velour Choir", "PAD,POLY" },
    { "Copper Strings", "PAD,POLY" },
    { "Tidal Glass", "PAD,POLY" },
    { "Night Transit", "PAD,POLY" },
    { "Kiln Bell", "KEYS,POLY" },
    { "Felt Voltage", "KEYS,POLY" },
    { "Hollow Tines", "KEYS,POLY" },
    { "Raindrop Wire", "PLUCK,POLY" },
    { "Lantern Ladder", "PLUCK,ARP" },
    { "Clockwork Dust", "PLUCK,ARP" },
    { "Tin Can Rain", "FX,PERC" },
    { "Shoreline", "FX,POLY" },
    { "Orbital Beacon", "FX,KEYS" },
};
// Loops and clamping cases take their upper bound from this number: the last valid program is 50,
// and 51 is the first one outside.
constexpr int kProgramCount = 51;
// Ties the name table to the count at compile time. The counts table below has no such check: with
// too few entries it still compiles, its tail is filled with zeros, and only the count tests then
// fail.
static_assert (sizeof (kGoldenPrograms) / sizeof (kGoldenPrograms[0]) == kProgramCount);

// Number of parameter settings of each program, the arpeggiator record not counted.
constexpr int kGoldenSettingCounts[kProgramCount] = {
    36, 31, 47, 40, 54, 20, 49, 44, 37, 19,
    54, 44, 49, 28, 49, 30, 37, 47, 34, 41,
    34, 62, 51, 51, 52, 54, 49, 63, 50, 46,
    27, 24, 26, 22, 34, 23, 26, 25, 26, 21,
    24, 26, 20, 20, 23, 22, 19, 21, 22, 26, 27,
};

// Settings words of the three ARP programs, packed by hand.
const std::map<int, std::uint64_t> kGoldenArpWords = {
    { 31, 0x111102400203EFD7ull }, // steps 0xEFD7, on, 1/16, gate 64, UP, 1 oct, slides 0x0240, accents 0x1111
    { 46, 0x010100001959FFFFull }, // steps 0xFFFF, on, 1/8, gate 43, UP / DOWN, 2 oct, accents 0x0101
    { 47, 0x124100000513B6DBull }, // steps 0xB6DB, on, 1/16, gate 34, DOWN, 1 oct, accents 0x1241
};

// The settings of the programs published in full, as published: parameter,
// setter and value, in the order the load applies them.
struct GoldenSetting
{
    // Compared as text, including upper and lower case.
    const char* id;
    // Decides how value is read: a switch position, a value in the parameter's own units, or a
    // position from 0 to 1 within its range.
    kavro::FactorySetter setter;
    // Compared bit for bit, so the digits matter: 0.53999996f and 0.54f are two different floats,
    // and rounding an entry to look tidier makes the test fail.
    float value;
};

// Short names that keep the tables below readable.
constexpr auto kChoice = kavro::FactorySetter::choice;
constexpr auto kPlain = kavro::FactorySetter::plain;
constexpr auto kNormalised = kavro::FactorySetter::normalised;

// Program 0 is the one that uses the choice setter. A choice of 1.0 turns a switch on, and on a
// bypass that takes the stage out: oscillator 1 keeps its bypass off, while oscillator 2, sub,
// noise, filter and the four effects are bypassed. The plain values are all 0.
const GoldenSetting kGoldenInitPatch[] = {
    { "osc1Bypass", kChoice, 0.0f }, { "osc2Bypass", kChoice, 1.0f }, { "subBypass", kChoice, 1.0f },
    { "noiseBypass", kChoice, 1.0f }, { "oscLevel2", kPlain, 0.0f }, { "subLevel", kPlain, 0.0f },
    { "noiseLevel", kPlain, 0.0f }, { "filterBypass", kChoice, 1.0f }, { "hardSync", kChoice, 0.0f },
    { "osc1Sync", kChoice, 0.0f }, { "osc2Sync", kChoice, 0.0f }, { "ringModMix", kPlain, 0.0f },
    { "fxPhaserBypass", kChoice, 1.0f }, { "fxChorusBypass", kChoice, 1.0f }, { "fxDelayBypass", kChoice, 1.0f },
    { "fxReverbBypass", kChoice, 1.0f }, { "fxPhaserMix", kPlain, 0.0f }, { "fxChorusMix", kPlain, 0.0f },
    { "fxDelayMix", kPlain, 0.0f }, { "fxReverbMix", kPlain, 0.0f }, { "matrix1Depth", kPlain, 0.0f },
    { "matrix2Depth", kPlain, 0.0f }, { "matrix3Depth", kPlain, 0.0f }, { "matrix4Depth", kPlain, 0.0f },
    { "matrix5Depth", kPlain, 0.0f }, { "matrix6Depth", kPlain, 0.0f }, { "matrix7Depth", kPlain, 0.0f },
    { "matrix8Depth", kPlain, 0.0f }, { "matrix9Depth", kPlain, 0.0f }, { "matrix10Depth", kPlain, 0.0f },
    { "matrix11Depth", kPlain, 0.0f }, { "matrix12Depth", kPlain, 0.0f }, { "matrix13Depth", kPlain, 0.0f },
    { "matrix14Depth", kPlain, 0.0f }, { "matrix15Depth", kPlain, 0.0f }, { "matrix16Depth", kPlain, 0.0f },
};
// Values are positions from 0 to 1, not units. For octave2, which runs from -2 to 2, 0.25 means -2
// + 0.25 * 4 = -1 octave; for the four filter types, 1.0 means the last one, number 3.
const GoldenSetting kGoldenBass[] = {
    { "oscLevel", kNormalised, 0.78f }, { "octave2", kNormalised, 0.25f }, { "oscLevel2", kNormalised, 0.53999996f },
    { "osc2PulseWidth", kNormalised, 0.50625f }, { "subLevel", kNormalised, 0.32f },
    { "cutoff", kNormalised, 0.26416168f }, { "resonance", kNormalised, 0.26315787f },
    { "filterType", kNormalised, 1.0f }, { "filterDrive", kNormalised, 0.40532172f },
    { "filterEnvAmount", kNormalised, 0.80999994f }, { "attack", kNormalised, 0.0f },
    { "decay", kNormalised, 0.24638124f }, { "sustain", kNormalised, 0.5f }, { "release", kNormalised, 0.25056508f },
    { "ampCurve", kNormalised, 0.39999998f }, { "ampEnvelopeMode", kNormalised, 1.0f },
    { "filterAttack", kNormalised, 0.06746667f }, { "filterDecay", kNormalised, 0.3397993f },
    { "filterSustain", kNormalised, 0.19999999f }, { "filterRelease", kNormalised, 0.27332264f },
    { "filterEnvelopeMode", kNormalised, 1.0f }, { "voiceMono", kNormalised, 1.0f },
    { "glide", kNormalised, 0.22819918f }, { "triggerMode", kNormalised, 1.0f },
    { "analogAmount", kNormalised, 0.2f }, { "fxPhaserBypass", kNormalised, 1.0f },
    { "fxChorusBypass", kNormalised, 1.0f }, { "fxDelayMix", kNormalised, 0.04f },
    { "fxDelayBypass", kNormalised, 1.0f }, { "fxReverbMix", kNormalised, 0.04f },
    { "fxReverbBypass", kNormalised, 1.0f },
};
// Stepped parameters appear here as index / (steps - 1): waveform 0.8 is 4 / 5, and
// matrix2Destination 0.2413793 is 7 / 29, the eighth of thirty destinations.
const GoldenSetting kGoldenMotionFx[] = {
    { "waveform", kNormalised, 0.8f }, { "oscLevel", kNormalised, 0.56f },
    { "osc1Character", kNormalised, 0.58000004f }, { "waveform2", kNormalised, 1.0f },
    { "oscLevel2", kNormalised, 0.29999998f }, { "noiseLevel", kNormalised, 0.16f },
    { "cutoff", kNormalised, 0.40912294f }, { "resonance", kNormalised, 0.4105263f },
    { "attack", kNormalised, 0.3907841f }, { "decay", kNormalised, 0.56589395f },
    { "sustain", kNormalised, 0.65999997f }, { "release", kNormalised, 0.61697215f },
    { "master", kNormalised, 0.64f }, { "lfo1Rate", kNormalised, 0.20299825f }, { "lfo1Sync", kNormalised, 0.0f },
    { "lfo2Wave", kNormalised, 0.16666667f }, { "lfo2Rate", kNormalised, 0.2543528f },
    { "matrix1Source", kNormalised, 0.4f }, { "matrix1Depth", kNormalised, 0.775f },
    { "matrix2Source", kNormalised, 0.5f }, { "matrix2Depth", kNormalised, 0.65f },
    { "matrix2Destination", kNormalised, 0.2413793f }, { "fxPhaserMix", kNormalised, 0.26f },
    { "fxChorusMix", kNormalised, 0.17999999f }, { "fxDelayMix", kNormalised, 0.28f },
    { "fxDelayMode", kNormalised, 1.0f }, { "fxReverbMix", kNormalised, 0.29999998f },
    { "noiseType", kNormalised, 1.0f },
};
// Values are in the parameter's own units from here on: octave2 of -1 is one octave down, where
// the normalised tables above would write 0.25 for the same thing.
const GoldenSetting kGoldenRubberSteps[] = {
    { "attack", kPlain, 0.006f }, { "decay", kPlain, 0.38f }, { "sustain", kPlain, 0.68f },
    { "release", kPlain, 0.08f }, { "filterAttack", kPlain, 0.004f }, { "filterDecay", kPlain, 0.13f },
    { "filterSustain", kPlain, 0.03f }, { "fxPhaserMix", kPlain, 0.0f }, { "fxChorusMix", kPlain, 0.0f },
    { "fxDelayMix", kPlain, 0.0f }, { "fxReverbMix", kPlain, 0.0f }, { "lfo1Sync", kPlain, 0.0f },
    { "master", kPlain, 0.68f }, { "waveform", kPlain, 2.0f }, { "osc1Character", kPlain, 0.45f },
    { "waveform2", kPlain, 1.0f }, { "octave2", kPlain, -1.0f }, { "oscLevel2", kPlain, 0.34f },
    { "voiceMono", kPlain, 1.0f }, { "glide", kPlain, 0.065f }, { "cutoff", kPlain, 580.0f },
    { "resonance", kPlain, 0.58f }, { "filterDrive", kPlain, 2.25f }, { "filterEnvAmount", kPlain, 0.72f },
};
// The first thirteen entries follow kCommonOpening; what sets this program apart starts after
// master. It leaves waveform alone, so a load puts that parameter at its default.
const GoldenSetting kGoldenPrismFifth[] = {
    { "attack", kPlain, 0.006f }, { "decay", kPlain, 0.38f }, { "sustain", kPlain, 0.68f },
    { "release", kPlain, 0.2f }, { "filterAttack", kPlain, 0.004f }, { "filterDecay", kPlain, 0.29f },
    { "filterSustain", kPlain, 0.28f }, { "fxPhaserMix", kPlain, 0.0f }, { "fxChorusMix", kPlain, 0.0f },
    { "fxDelayMix", kPlain, 0.19f }, { "fxReverbMix", kPlain, 0.0f }, { "lfo1Sync", kPlain, 0.0f },
    { "master", kPlain, 0.68f }, { "osc1Wavetable", kPlain, 1.0f }, { "osc1WavetablePosition", kPlain, 0.36f },
    { "waveform2", kPlain, 3.0f }, { "pitch2", kPlain, 7.0f }, { "oscLevel2", kPlain, 0.33f },
    { "unisonVoices", kPlain, 1.0f }, { "unisonDetune", kPlain, 4.2f }, { "cutoff", kPlain, 3900.0f },
    { "matrix1Source", kPlain, 1.0f }, { "matrix1Destination", kPlain, 8.0f }, { "matrix1Depth", kPlain, 0.79f },
    { "fxDelayMode", kPlain, 2.0f },
};
// Holds parameter settings only. The step pattern that goes with this program is checked through
// its word in kGoldenArpWords.
const GoldenSetting kGoldenLanternLadder[] = {
    { "attack", kPlain, 0.006f }, { "decay", kPlain, 0.3f }, { "sustain", kPlain, 0.22f },
    { "release", kPlain, 0.16f }, { "filterAttack", kPlain, 0.004f }, { "filterDecay", kPlain, 0.19f },
    { "filterSustain", kPlain, 0.1f }, { "fxPhaserMix", kPlain, 0.0f }, { "fxChorusMix", kPlain, 0.0f },
    { "fxDelayMix", kPlain, 0.17f }, { "fxReverbMix", kPlain, 0.0f }, { "lfo1Sync", kPlain, 0.0f },
    { "master", kPlain, 0.68f }, { "waveform", kPlain, 1.0f }, { "waveform2", kPlain, 3.0f },
    { "pitch2", kPlain, 12.0f }, { "oscLevel2", kPlain, 0.22f }, { "cutoff", kPlain, 1950.0f },
    { "filterEnvAmount", kPlain, 0.61f },
};
// Here too the arpeggiator part is kept apart, under key 47 of kGoldenArpWords.
const GoldenSetting kGoldenClockworkDust[] = {
    { "attack", kPlain, 0.002f }, { "decay", kPlain, 0.14f }, { "sustain", kPlain, 0.02f },
    { "release", kPlain, 0.1f }, { "filterAttack", kPlain, 0.004f }, { "filterDecay", kPlain, 0.29f },
    { "filterSustain", kPlain, 0.28f }, { "fxPhaserMix", kPlain, 0.0f }, { "fxChorusMix", kPlain, 0.0f },
    { "fxDelayMix", kPlain, 0.12f }, { "fxReverbMix", kPlain, 0.0f }, { "lfo1Sync", kPlain, 0.0f },
    { "master", kPlain, 0.68f }, { "waveform", kPlain, 2.0f }, { "waveform2", kPlain, 3.0f },
    { "osc2FineTune", kPlain, 9.0f }, { "noiseLevel", kPlain, 0.09f }, { "filterType", kPlain, 3.0f },
    { "filterStateMode", kPlain, 1.0f }, { "cutoff", kPlain, 1560.0f }, { "resonance", kPlain, 0.48f },
};

// Keyed by program number. Each vector copies its array, so its size is the number of settings the
// program must have; programs without an entry are checked by count, range and setter family, not
// value by value.
const std::map<int, std::vector<GoldenSetting>> kGoldenSettings = {
    { 0, { std::begin (kGoldenInitPatch), std::end (kGoldenInitPatch) } },
    { 1, { std::begin (kGoldenBass), std::end (kGoldenBass) } },
    { 13, { std::begin (kGoldenMotionFx), std::end (kGoldenMotionFx) } },
    { 31, { std::begin (kGoldenRubberSteps), std::end (kGoldenRubberSteps) } },
    { 37, { std::begin (kGoldenPrismFifth), std::end (kGoldenPrismFifth) } },
    { 46, { std::begin (kGoldenLanternLadder), std::end (kGoldenLanternLadder) } },
    { 47, { std::begin (kGoldenClockworkDust), std::end (kGoldenClockworkDust) } },
};

// The thirteen settings that every program from 30 on begins with, in order.
const char* const kCommonOpening[] = {
    "attack", "decay", "sustain", "release", "filterAttack", "filterDecay", "filterSustain",
    "fxPhaserMix", "fxChorusMix", "fxDelayMix", "fxReverbMix", "lfo1Sync", "master",
};

// How many of programs 1 to 50 set each of the most-set parameters; every
// other parameter is set by fewer than 18 of them.
const std::map<std::string, int> kMostSetParameters = {
    { "attack", 50 }, { "decay", 50 }, { "sustain", 50 }, { "release", 50 }, { "cutoff", 50 },
    { "fxDelayMix", 49 }, { "fxReverbMix", 49 }, { "master", 47 }, { "fxPhaserMix", 43 },
    { "fxChorusMix", 41 }, { "filterAttack", 41 }, { "filterDecay", 40 }, { "filterSustain", 40 },
    { "waveform", 39 }, { "oscLevel2", 39 }, { "waveform2", 34 }, { "lfo1Sync", 34 }, { "matrix1Depth", 33 },
    { "matrix1Source", 32 }, { "resonance", 31 }, { "filterType", 30 }, { "filterEnvAmount", 28 },
    { "osc1Character", 27 }, { "oscLevel", 25 }, { "lfo1Rate", 23 }, { "filterDrive", 23 }, { "octave2", 21 },
    { "analogAmount", 21 }, { "voiceMono", 19 }, { "lfo1Retrig", 18 }, { "fxDelayMode", 18 },
};
// One below the smallest count listed above, which is 18. A parameter that reaches 18 programs
// therefore has to be entered in the map.
constexpr int kOtherParameterLimit = 17;
// Counts distinct parameter ids over these fifty programs, however many of them set the same one.
// Init Patch is left out.
constexpr int kParametersSetByPrograms1To50 = 143;

// The low 16 bits are the steps and bit 16 is the on switch, clear here. The gate starts at bit
// 19: 60 * 0x80000 = 0x1E00000, and the remaining 0x20000 is the 1/16 rate.
constexpr std::uint64_t kDefaultSettingsWord = 0x1E2FFFFull; // all steps, off, 1/16, gate 60, UP, 1 oct
// Tenths of a BPM in the low bits and the follow-host flag in bit 16: 1200 + 65536 = 66736.
constexpr std::uint32_t kDefaultTempoWord = 66736u;          // 120.0 BPM, follow host

// Splits at commas alone, without trimming or treating quotes specially. Empty words are kept
// rather than dropped, which lets the table test catch a doubled comma.
std::vector<juce::String> splitTags (const juce::String& tags)
{
    // "BASS,WEB" gives two words, and an empty tag string gives none.
    juce::StringArray words;
    words.addTokens (tags, ",", "");
    return { words.begin(), words.end() };
}

// Counts what the processor tells its host.
struct HostRecorder final : juce::AudioProcessorListener
{
    // Counts notifications, not changes of value: setting a parameter to the value it already has
    // still adds one.
    int parameterChanges = 0;
    // Begin and end each add one, so a complete gesture would count as two. The tests expect 0,
    // because neither a program load nor a setter may look like a user touching a control.
    int gestures = 0;
    // Keeps the details of each call, so a test can check which flags were raised as well as how
    // often the host was told.
    std::vector<ChangeDetails> processorChanges;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++parameterChanges; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override { processorChanges.push_back (details); }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestures; }
};

// Each test gets its own fixture object and so its own processor; nothing that one test edits
// reaches the next.
class FactoryProgramLoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = std::make_unique<KavroSynthesizerAudioProcessor>();
        // Many tests loop over the parameters and would pass without checking anything if the list
        // were empty.
        ASSERT_FALSE (processor->getParameters().isEmpty());
    }

    // The processor holds a plain pointer to the recorder, and recorder, declared last, is
    // destroyed first. Detaching it here keeps the processor from being left with a dangling
    // listener during its own destruction.
    void TearDown() override
    {
        // Tests that never call recordHost leave recorder null.
        if (recorder != nullptr && processor != nullptr)
            processor->removeListener (recorder.get());
    }

    // Starts counting from zero at the moment of the call, so call it after the preparation whose
    // notifications should not count. A second call destroys the earlier recorder; the caller must
    // remove that one from the processor first, as IndexIsClampedToTheProgramRange does in its
    // loop.
    HostRecorder& recordHost()
    {
        recorder = std::make_unique<HostRecorder>();
        processor->addListener (recorder.get());
        return *recorder;
    }

    // Returns null for an unknown id, so callers check the result or let a test assertion do it.
    juce::RangedAudioParameter* parameter (const juce::String& id) const
    {
        return processor->getParameterTree().getParameter (id);
    }

    // Reads a parameter in its own units. An unknown id gives NaN, which equals nothing and is
    // near nothing, so a misspelt id fails the expectation instead of passing as 0.
    float plainValue (const juce::String& id) const
    {
        auto* p = parameter (id);
        return p != nullptr ? p->convertFrom0to1 (p->getValue()) : NAN;
    }

    // Moves every parameter away from its default, as a user editing the sound would.
    void moveEveryParameterAwayFromDefault()
    {
        // Goes to the end of the range farther from the default: a default of 0.3 moves to 1, one
        // of 0.5 or 0.8 to 0. Each parameter therefore ends at least 0.5 away, far beyond the
        // tolerances used when comparing.
        for (auto* p : processor->getParameters())
            p->setValueNotifyingHost (p->getDefaultValue() < 0.5f ? 1.0f : 0.0f);
    }

    // Gives every arpeggiator word a value that differs from its default, so that a word the load
    // forgets to reset is noticed. The accent amount, for one, becomes 170 where 100 is expected.
    void scrambleArpeggiatorWords()
    {
        processor->arpStepPitches[0].store (0x0123456789ABull);
        processor->arpStepPitches[1].store (0x0FEDCBA98765ull);
        processor->arpAccentLevels.store (0xAAAAAAAAu);
        processor->arpAccentAmount.store (170);
        processor->arpSettingsWord.store (0xFFFF0000FFFFFFFFull);
        processor->arpTempoWord.store (900);
    }

    // Normalised values in the processor's parameter order. Two snapshots are compared exactly, so
    // even a difference in the last bit between two loads counts.
    std::vector<float> snapshot() const
    {
        std::vector<float> values;
        for (auto* p : processor->getParameters())
            values.push_back (p->getValue());
        return values;
    }

    std::unique_ptr<KavroSynthesizerAudioProcessor> processor;
    // Declared after processor and so destroyed before it; TearDown relies on running ahead of
    // both.
    std::unique_ptr<HostRecorder> recorder;
};

// Positions of a parameter with a few fixed steps (a choice, a switch, an
// octave or semitone range, an LFO wave); 0 for a finely graded one.
int fixedPositions (const juce::RangedAudioParameter& p)
{
    // Separates a short list of choices from a fine grid. A longer grid is treated as finely
    // graded and checked with a tolerance instead of exact fractions.
    constexpr int kMostPositions = 31; // the thirty matrix destinations
    const auto& range = p.getNormalisableRange();
    // An interval of 0 means a continuous range, which has no steps to count and would otherwise
    // lead to a division by zero.
    if (range.interval <= 0.0f)
        return 0;
    // Both ends count, hence the + 1: octave2 from -2 to 2 in steps of 1 gives 4 + 1 = 5
    // positions. Rounding matters because a fractional interval may divide to slightly less than a
    // whole number, which a plain cast would cut down by one.
    const int positions = (int) std::lround ((range.end - range.start) / range.interval) + 1;
    return positions <= kMostPositions ? positions : 0;
}

// The value a parameter holds after being set to its default (stepped ranges round-trip exactly).
float storedDefault (const juce::RangedAudioParameter& p)
{
    // Converting to units and back can move the raw default, by snapping it to a step or by
    // rounding on a curved range. Comparing with the raw default could then report a difference
    // that no load caused.
    return p.convertTo0to1 (p.convertFrom0to1 (p.getDefaultValue()));
}
} // namespace

//==============================================================================
TEST (FactoryProgramTable, NamesAndTagsMatchTheTable)
{
    KavroSynthesizerAudioProcessor processor;
    ASSERT_EQ (processor.getNumPrograms(), kProgramCount);

    for (int i = 0; i < kProgramCount; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (processor.getProgramName (i), juce::String (kGoldenPrograms[i].name));
        // The name is reachable through the processor and through the table function, and both
        // must agree with the golden copy.
        EXPECT_EQ (kavro::getFactoryProgramName (i), juce::String (kGoldenPrograms[i].name));
        EXPECT_EQ (kavro::getFactoryProgramTags (i), juce::String (kGoldenPrograms[i].tags));
    }

    // Covers the first index past each end, a few farther out and the extremes of int, where
    // careless index arithmetic would overflow. A lookup answers with something empty here, while
    // a load clamps the index instead; see IndexIsClampedToTheProgramRange.
    for (int outside : { kProgramCount, -1, -3, 1000, INT_MIN, INT_MAX })
    {
        SCOPED_TRACE (outside);
        EXPECT_TRUE (processor.getProgramName (outside).isEmpty());
        EXPECT_TRUE (kavro::getFactoryProgramTags (outside).isEmpty());
        EXPECT_TRUE (kavro::getFactoryProgramSettings (outside).empty());
    }

    // A host may ask to rename a program, but factory names are fixed: the call must leave the
    // name as it was.
    processor.changeProgramName (3, "Renamed");
    EXPECT_EQ (processor.getProgramName (3), "Deep Sub Bass");
}

TEST (FactoryProgramTable, NamesAreUniqueAndTagStringsWellFormed)
{
    std::set<juce::String> names;
    std::map<juce::String, int> wordCounts;

    for (int i = 0; i < kProgramCount; ++i)
    {
        SCOPED_TRACE (i);
        const auto name = kavro::getFactoryProgramName (i);
        // insert reports false in second when the name is already in the set, which is how a
        // duplicate is found.
        EXPECT_TRUE (names.insert (name).second) << name;
        EXPECT_GE (name.length(), 4);
        EXPECT_LE (name.length(), 22);

        const auto tags = kavro::getFactoryProgramTags (i);
        // Each of these would produce an empty word when the tags are split.
        EXPECT_FALSE (tags.startsWith (",") || tags.endsWith (",") || tags.contains (",,"));
        for (const auto& word : splitTags (tags))
        {
            EXPECT_FALSE (word.isEmpty());
            EXPECT_FALSE (word.containsAnyOf (" \t")) << word;
            ++wordCounts[word];
        }
    }

    // Number of programs carrying each word. Every word in use has to be listed, the rare ones
    // included, so a misspelt tag shows up as an unexpected entry as well as a wrong count.
    const std::map<juce::String, int> expectedCounts = {
        { "POLY", 26 }, { "MONO", 17 }, { "BASS", 15 }, { "KEYS", 8 }, { "LEAD", 6 }, { "PAD", 6 },
        { "PLUCK", 6 }, { "FX", 6 }, { "ARP", 3 }, { "PERC", 1 }, { "WEB", 3 }, { "CLASSICS", 3 },
        { "02", 2 }, { "Mini", 1 }, { "V", 1 }, { "Pro-One", 1 }, { "TAL", 1 }, { "U-NO-LX", 1 },
    };
    // Must come before the category loop at the end of this test: looking up a missing word with
    // [] adds it with a count of 0, and the two maps would no longer be equal.
    EXPECT_EQ (wordCounts, expectedCounts);

    // Spelled out for the program with the longest tag list, so that the order of the words and
    // the splitting itself are checked, not just the totals.
    const std::vector<juce::String> program24 { "BASS", "WEB", "CLASSICS", "02", "Mini", "V" };
    EXPECT_EQ (splitTags (kavro::getFactoryProgramTags (24)), program24);

    // Every category word is a tag word of some program.
    for (const auto* category : kavro::kFactoryCategoryWords)
        EXPECT_GT (wordCounts[category], 0) << category;
}

TEST (FactoryProgramTable, ArpRecordsBelongToExactlyTheArpTaggedPrograms)
{
    for (int i = 0; i < kProgramCount; ++i)
    {
        SCOPED_TRACE (i);
        const auto words = splitTags (kGoldenPrograms[i].tags);
        // Looks for ARP as a whole word, so a longer tag that merely contains those letters would
        // not count.
        const bool taggedArp = std::find (words.begin(), words.end(), juce::String ("ARP")) != words.end();
        const auto* arp = kavro::getFactoryProgramSettings (i).arp;
        // Checked in both directions: a tagged program without a record fails, and so does a
        // record on a program without the tag.
        EXPECT_EQ (arp != nullptr, taggedArp);
        if (arp != nullptr)
        {
            EXPECT_TRUE (arp->enabled);
        }
    }
}

//==============================================================================
// The settings data itself, checked against the live parameter tree.
TEST_F (FactoryProgramLoad, ProgramSettingsFollowTheirSetterFamilyAndRanges)
{
    using kavro::FactorySetter;

    for (int program = 0; program < kProgramCount; ++program)
    {
        SCOPED_TRACE (program);
        const auto settings = kavro::getFactoryProgramSettings (program);
        // The golden table stores int and the count is unsigned, hence the cast.
        EXPECT_EQ ((int) settings.count, kGoldenSettingCounts[program]);

        // A parameter listed twice would have its first value overwritten by the second during a
        // load, so one of the two entries would have no effect.
        std::set<std::string> seen;
        for (const auto& setting : settings)
        {
            SCOPED_TRACE (setting.parameterId);
            EXPECT_TRUE (seen.insert (setting.parameterId).second) << "set twice";

            auto* p = parameter (setting.parameterId);
            // Stops the test here, because the lines below read the parameter's range through this
            // pointer.
            ASSERT_NE (p, nullptr);
            const auto& range = p->getNormalisableRange();
            const int positions = fixedPositions (*p);

            if (program == 0)
            {
                // Init Patch is limited to switches and zeros, so it has rules of its own: a
                // choice is exactly 0 or 1, and a plain value is exactly 0.
                ASSERT_TRUE (setting.setter == FactorySetter::choice || setting.setter == FactorySetter::plain);
                if (setting.setter == FactorySetter::choice)
                    EXPECT_TRUE (setting.value == 0.0f || setting.value == 1.0f);
                else
                    EXPECT_EQ (setting.value, 0.0f);
            }
            else
            {
                // The setter family depends on the program number: 1 to 29 are normalised, 30 to
                // 50 are plain. An entry of the wrong family would be misread on loading; a cutoff
                // of 580, for instance, makes no sense as a position from 0 to 1.
                ASSERT_EQ (setting.setter, program < 30 ? FactorySetter::normalised : FactorySetter::plain);
            }

            if (setting.setter == FactorySetter::plain)
            {
                // Inside the range, so nothing relies on clamping, and on the parameter's grid.
                EXPECT_GE (setting.value, range.start);
                EXPECT_LE (setting.value, range.end);
                if (positions > 0)
                {
                    // How many steps the value lies above the start of the range. For octave2 at
                    // -1 this is (-1 - -2) / 1 = 1, a whole number; -0.6 would give 1.4 and fail.
                    const float steps = (setting.value - range.start) / range.interval;
                    EXPECT_NEAR (steps, std::round (steps), 1.0e-5f) << "between two steps";
                }
                else if (range.interval > 0.0f)
                {
                    // On a fine grid the decimal value in the table is rarely the exact float of a
                    // step, so a thousandth of one step is allowed as the distance.
                    EXPECT_NEAR (range.snapToLegalValue (setting.value), setting.value, 1.0e-3f * range.interval);
                }
            }
            else if (setting.setter == FactorySetter::normalised)
            {
                EXPECT_GE (setting.value, 0.0f);
                EXPECT_LE (setting.value, 1.0f);
                // On a parameter with a few fixed steps every value is exactly index / (steps - 1).
                if (positions > 0)
                {
                    // With thirty positions the last index is 29. For 0.2413793 the product with
                    // 29 rounds to 7, and 7 / 29 has to give back the very same float, which
                    // leaves no room for a value that merely lands near a step.
                    const float last = (float) (positions - 1);
                    const float index = std::round (setting.value * last);
                    EXPECT_EQ (setting.value, index / last);
                }
            }
        }
    }
}

TEST (FactoryProgramTable, ProgramsShareTheirOpeningAndFitTheirTags)
{
    // Counts programs that set voiceMono, whether or not they carry the MONO tag.
    int monoVoiceSettings = 0;
    for (int program = 1; program < kProgramCount; ++program)
    {
        SCOPED_TRACE (program);
        const auto settings = kavro::getFactoryProgramSettings (program);

        if (program >= 30)
        {
            // Has to hold before the loop indexes the settings directly.
            ASSERT_GE (settings.count, std::size (kCommonOpening));
            for (size_t i = 0; i < std::size (kCommonOpening); ++i)
                EXPECT_STREQ (settings.settings[i].parameterId, kCommonOpening[i]) << "position " << i;
        }

        // A MONO tag is a mono voice.
        const kavro::FactorySetting* mono = nullptr;
        // Keeps a pointer to the program's voiceMono entry, or null when it has none; an absent
        // entry is fine unless the tag demands one.
        for (const auto& setting : settings)
            if (std::string (setting.parameterId) == "voiceMono")
                mono = &setting;
        monoVoiceSettings += mono != nullptr ? 1 : 0;

        const auto words = splitTags (kGoldenPrograms[program].tags);
        // The rule runs one way only. 17 programs are tagged MONO while 19 set voiceMono, so the
        // parameter without the tag is accepted.
        if (std::find (words.begin(), words.end(), juce::String ("MONO")) != words.end())
        {
            ASSERT_NE (mono, nullptr);
            // 1.0 means on for both setter families, since a switch runs from 0 to 1 and its
            // normalised and plain values coincide.
            EXPECT_EQ (mono->value, 1.0f);
        }
    }
    EXPECT_EQ (monoVoiceSettings, kMostSetParameters.at ("voiceMono"));
}

TEST (FactoryProgramTable, ParametersAreSetAsOftenAsPublished)
{
    // Maps each parameter id to the programs that set it. Using a set of program numbers means a
    // program counts once per parameter, and it also allows the question of which program is
    // missing, asked at the end.
    std::map<std::string, std::set<int>> programsSetting;
    for (int program = 1; program < kProgramCount; ++program)
        for (const auto& setting : kavro::getFactoryProgramSettings (program))
            programsSetting[setting.parameterId].insert (program);

    EXPECT_EQ ((int) programsSetting.size(), kParametersSetByPrograms1To50);
    for (const auto& [id, programs] : programsSetting)
    {
        // A listed parameter must match its count exactly; one that is not listed only has to stay
        // at or below the limit.
        const auto listed = kMostSetParameters.find (id);
        if (listed != kMostSetParameters.end())
            EXPECT_EQ ((int) programs.size(), listed->second) << id;
        else
            EXPECT_LE ((int) programs.size(), kOtherParameterLimit) << id;
    }
    // The loop above visits only parameters that some program sets. This one catches a listed
    // parameter that no program sets at all, which would otherwise go unnoticed.
    for (const auto& [id, count] : kMostSetParameters)
        EXPECT_EQ (programsSetting.count (id), 1u) << id;

    // The two mixes that all programs but one set.
    for (const auto& [id, missing] : std::map<std::string, int> { { "fxDelayMix", 11 }, { "fxReverbMix", 23 } })
    {
        SCOPED_TRACE (id);
        EXPECT_EQ (programsSetting[id].count (missing), 0u);
        // Two fewer than the number of programs: one for Init Patch, which is not in this map, and
        // one for the program that leaves the mix out. 51 - 2 = 49.
        EXPECT_EQ ((int) programsSetting[id].size(), kProgramCount - 2);
    }
}

TEST (FactoryProgramTable, PublishedProgramsMatchSettingBySetting)
{
    for (const auto& [program, golden] : kGoldenSettings)
    {
        SCOPED_TRACE (program);
        const auto settings = kavro::getFactoryProgramSettings (program);
        // Equal lengths are required before the loop may index both lists with the same i.
        ASSERT_EQ (settings.count, golden.size());
        // Compares position by position, so two settings that swap places fail even if their
        // values are right.
        for (size_t i = 0; i < golden.size(); ++i)
        {
            SCOPED_TRACE (golden[i].id);
            EXPECT_STREQ (settings.settings[i].parameterId, golden[i].id) << "position " << i;
            EXPECT_EQ (settings.settings[i].setter, golden[i].setter);
            EXPECT_EQ (settings.settings[i].value, golden[i].value); // the same 32-bit float, not a near one
        }
    }
}

TEST (FactoryProgramTable, EveryProgramHasItsSettings)
{
    int total = 0;
    for (int program = 0; program < kProgramCount; ++program)
    {
        EXPECT_EQ ((int) kavro::getFactoryProgramSettings (program).count, kGoldenSettingCounts[program]) << program;
        total += (int) kavro::getFactoryProgramSettings (program).count;
    }
    // The sum of kGoldenSettingCounts. It has to be changed by hand as well, so editing one
    // program's count together with its settings does not pass unnoticed.
    EXPECT_EQ (total, 1806);
}

//==============================================================================
TEST_F (FactoryProgramLoad, NewProcessorStartsOnInitPatch)
{
    // Nothing has been loaded by the test at this point; the constructor alone must bring the
    // processor to this state.
    EXPECT_EQ (processor->getCurrentProgram(), 0);

    struct Expected
    {
        const char* id;
        float plain;
    };
    const Expected initPatch[] = {
        { "osc1Bypass", 0 }, { "osc2Bypass", 1 }, { "subBypass", 1 }, { "noiseBypass", 1 },
        { "oscLevel2", 0 }, { "subLevel", 0 }, { "noiseLevel", 0 }, { "filterBypass", 1 },
        { "hardSync", 0 }, { "osc1Sync", 0 }, { "osc2Sync", 0 }, { "ringModMix", 0 },
        { "fxPhaserBypass", 1 }, { "fxChorusBypass", 1 }, { "fxDelayBypass", 1 }, { "fxReverbBypass", 1 },
        { "fxPhaserMix", 0 }, { "fxChorusMix", 0 }, { "fxDelayMix", 0 }, { "fxReverbMix", 0 },
    };
    // Exact comparison works because switches and levels at 0 or 1 are represented exactly.
    for (const auto& e : initPatch)
        EXPECT_EQ (plainValue (e.id), e.plain) << e.id;

    // Slots are numbered from 1 in the ids, so slot 5 becomes "matrix5Depth".
    for (int slot = 1; slot <= 16; ++slot)
        EXPECT_EQ (plainValue ("matrix" + juce::String (slot) + "Depth"), 0.0f) << slot;
}

// Whatever the sound was before, a program is its own settings over the defaults.
TEST_F (FactoryProgramLoad, EveryProgramIsItsSettingsOverTheDefaults)
{
    for (int program = 0; program < kProgramCount; ++program)
    {
        SCOPED_TRACE (program);
        // Repeated before every load. Without it, a parameter that the load failed to reset could
        // still be at its default from the previous round and the fault would stay hidden.
        moveEveryParameterAwayFromDefault();
        processor->loadFactoryProgram (program);
        EXPECT_EQ (processor->getCurrentProgram(), program);

        // The parameters this program sets itself. They are left out of the comparison below,
        // since they are expected to differ from their defaults.
        std::set<juce::String> programIds;
        for (const auto& setting : kavro::getFactoryProgramSettings (program))
            programIds.insert (setting.parameterId);

        for (auto* p : processor->getParameters())
        {
            // The processor lists its parameters by a base type that knows neither id nor range;
            // the cast brings both back, and the assertion stops the test if a parameter is of
            // another kind.
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            ASSERT_NE (ranged, nullptr);
            if (programIds.count (ranged->paramID) == 0)
            {
                EXPECT_NEAR (ranged->getValue(), storedDefault (*ranged), 1.0e-6f) << ranged->paramID;
            }
        }
    }
}

// What the published programs select, read back from the parameters as the
// editor and the host show them.
TEST_F (FactoryProgramLoad, PublishedProgramsSelectTheirSteps)
{
    struct Case
    {
        // Loaded afresh for each row, so the rows do not depend on their order.
        int program;
        const char* id;
        float plain;
        const char* text; // the host's value text; nullptr for a number
    };
    // Mixes values that a program sets with a few it leaves alone, and values given as positions
    // with values given in units. Program 13 stores 0.2413793 for its second matrix destination,
    // which has to come back as 7 and show the right name.
    const Case cases[] = {
        { 1, "filterType", 3.0f, "Kavro State 12" },
        { 1, "triggerMode", 1.0f, "Legato" },
        { 1, "octave2", -1.0f, nullptr },
        { 1, "voiceMono", 1.0f, nullptr },
        { 13, "matrix2Destination", 7.0f, "All FX Mixes" },
        { 13, "fxDelayMode", 2.0f, "Ping-Pong" },
        { 13, "waveform", 4.0f, "DualSaw" },
        { 13, "lfo2Wave", 1.0f / 6.0f, nullptr }, // "Triangle"
        { 13, "noiseType", 3.0f, "Blue" },
        { 31, "osc1Wavetable", 0.0f, nullptr },   // left at its default
        { 31, "cutoff", 580.0f, nullptr },
        { 37, "waveform", 1.0f, "Saw" },          // left at its default
        { 37, "osc1Wavetable", 1.0f, nullptr },
        { 37, "unisonVoices", 1.0f, "2" },
        { 37, "matrix1Destination", 8.0f, "OSC 1 Character" },
        { 47, "filterStateMode", 1.0f, "BP" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.program) + " " + c.id);
        processor->setCurrentProgram (c.program);
        // The tolerance grows with the value: 0.0001 for anything up to 1, but 0.058 for a cutoff
        // of 580, where converting to a position and back loses more.
        EXPECT_NEAR (plainValue (c.id), c.plain, 1.0e-4f * std::max (1.0f, std::abs (c.plain)));
        if (c.text != nullptr)
        {
            auto* p = parameter (c.id);
            // getText takes the normalised value, not the plain one; 64 is the greatest length of
            // the text.
            EXPECT_EQ (p->getText (p->getValue(), 64), juce::String (c.text));
        }
    }
}

TEST_F (FactoryProgramLoad, InitPatchSwitchesOverrideEditedValues)
{
    moveEveryParameterAwayFromDefault();
    // Whether the move above left these two switches off depends on their defaults. Setting them
    // explicitly makes sure that they start opposite to what Init Patch wants.
    processor->setParameterChoice ("osc2Bypass", false);
    processor->setParameterChoice ("filterBypass", false);
    processor->setParameterPlain ("matrix5Depth", 0.7f);

    processor->setCurrentProgram (0);

    EXPECT_EQ (plainValue ("osc2Bypass"), 1.0f);
    EXPECT_EQ (plainValue ("filterBypass"), 1.0f);
    EXPECT_EQ (plainValue ("matrix5Depth"), 0.0f);
}

TEST_F (FactoryProgramLoad, IndexIsClampedToTheProgramRange)
{
    struct Case
    {
        int requested;
        int loaded;
    };
    // Covers both sides of each boundary, with 50 and 0 as the last valid indices, and the
    // extremes of int.
    const Case cases[] = { { 60, 50 }, { 51, 50 }, { 50, 50 }, { 12, 12 }, { 0, 0 }, { -1, 0 }, { -3, 0 }, { INT_MIN, 0 }, { INT_MAX, 50 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.requested);
        // Starts from a program other than the expected one, so that a request which is ignored
        // rather than clamped leaves the wrong number behind.
        processor->setCurrentProgram (c.loaded == 0 ? 5 : 0);
        processor->setParameterChoice ("osc2Bypass", false);

        // Attached after the preparation, so only the notifications of the load under test are
        // counted.
        auto& host = recordHost();
        processor->setCurrentProgram (c.requested);
        // Needed before the next round, where recordHost destroys this recorder while the
        // processor would still point to it.
        processor->removeListener (&host);

        EXPECT_EQ (processor->getCurrentProgram(), c.loaded);
        // A load notifies once for every parameter as it is reset and once more for each of the
        // program's settings. A request for 60 therefore gives the number of parameters plus the
        // 27 settings of program 50.
        EXPECT_EQ (host.parameterChanges,
                   processor->getParameters().size() + (int) kavro::getFactoryProgramSettings (c.loaded).count);
        if (c.loaded == 0)
        {
            EXPECT_EQ (plainValue ("osc2Bypass"), 1.0f); // Init Patch's own setting was applied
        }
    }
}

TEST_F (FactoryProgramLoad, ArpeggiatorReturnsToItsDefaultsExceptTheArpPrograms)
{
    for (int program = 0; program < kProgramCount; ++program)
    {
        SCOPED_TRACE (program);
        // Scrambled again in each round; otherwise the defaults left by one program would hide
        // that the next did not reset them.
        scrambleArpeggiatorWords();
        processor->setCurrentProgram (program);

        const auto arpWord = kGoldenArpWords.find (program);
        // The settings word is the one that an ARP program may change. Tempo, step pitches and
        // accents are expected at their defaults for all programs.
        EXPECT_EQ (processor->arpSettingsWord.load(), arpWord != kGoldenArpWords.end() ? arpWord->second : kDefaultSettingsWord);
        EXPECT_EQ (processor->arpTempoWord.load(), kDefaultTempoWord);
        EXPECT_EQ (processor->arpStepPitches[0].load(), 0u);
        EXPECT_EQ (processor->arpStepPitches[1].load(), 0u);
        EXPECT_EQ (processor->arpAccentLevels.load(), 0u);
        EXPECT_EQ (processor->arpAccentAmount.load(), 100);
    }

    // An ARP program followed by one without its own record switches the arpeggiator off again.
    processor->setCurrentProgram (46);
    // Here the state left behind is a real pattern from program 46, not scrambled words, as when a
    // player steps from one program to the next.
    processor->setCurrentProgram (45);
    EXPECT_EQ (processor->arpSettingsWord.load(), kDefaultSettingsWord);
}

TEST_F (FactoryProgramLoad, LoadRequestsResetClearsUserPatchAndReportsProgramChange)
{
    // Lowered first, so that finding it raised afterwards can only be the work of this load.
    processor->loadResetRequested.store (false);
    // The patch info is a name and a file; only the last part of the path is kept, as the next
    // line checks.
    processor->setUserPatchInfo ("Warm Pad", "/home/user/Patches/Warm Pad.kavropatch", false);
    ASSERT_EQ (processor->getUserPatchInfo().second, "Warm Pad.kavropatch");
    // Taken after the patch info was set, since the test is about the single step that the load
    // adds.
    const int counterBefore = processor->getUserPatchChangeCounter();

    auto& host = recordHost();
    processor->setCurrentProgram (12);

    EXPECT_TRUE (processor->loadResetRequested.load());
    EXPECT_TRUE (processor->getUserPatchInfo().first.isEmpty());
    EXPECT_TRUE (processor->getUserPatchInfo().second.isEmpty());
    EXPECT_EQ (processor->getUserPatchChangeCounter(), counterBefore + 1);

    // For program 12 this is the number of parameters plus 49 settings.
    const int perLoad = processor->getParameters().size() + (int) kavro::getFactoryProgramSettings (12).count;
    EXPECT_EQ (host.parameterChanges, perLoad);
    EXPECT_EQ (host.gestures, 0);
    // One message for the whole load, however many parameters it touches. It is asserted because
    // the next lines read the first element.
    ASSERT_EQ (host.processorChanges.size(), 1u);
    EXPECT_TRUE (host.processorChanges[0].programChanged);
    // Only the program flag may be raised; the others would have the host refresh or recalculate
    // things that did not change.
    EXPECT_FALSE (host.processorChanges[0].parameterInfoChanged);
    EXPECT_FALSE (host.processorChanges[0].latencyChanged);
    EXPECT_FALSE (host.processorChanges[0].nonParameterStateChanged);

    // The same program again is a second full load, not skipped.
    const auto first = snapshot();
    // Hosts and users reload a program to discard their edits, so asking for the current number
    // must not be treated as nothing to do.
    processor->setCurrentProgram (12);
    EXPECT_EQ (snapshot(), first);
    EXPECT_EQ (host.parameterChanges, 2 * perLoad);
    EXPECT_EQ (host.processorChanges.size(), 2u);
}

//==============================================================================
// The three setters the programs use.
TEST_F (FactoryProgramLoad, SetParameterPlainSnapsToRangeAndStep)
{
    struct Case
    {
        const char* id;
        float plain;
        float expected;
    };
    const Case cases[] = {
        { "octave2", -1.0f, -1.0f },
        { "octave2", 5.0f, 2.0f },   // clamped to the range
        { "octave2", -0.6f, -1.0f }, // snapped to a whole octave
        { "pitch2", 7.0f, 7.0f },
        { "pitch2", -30.0f, -12.0f },
        { "filterType", 3.0f, 3.0f }, // "Kavro State 12"
        { "filterStateMode", 1.0f, 1.0f },
        { "unisonVoices", 1.0f, 1.0f },
        { "fxDelayMode", 2.0f, 2.0f },
        { "osc1Wavetable", 1.0f, 1.0f },
        { "matrix1Depth", 0.79f, 0.79f },
        { "matrix1Depth", -4.0f, -1.0f },
    };

    // Attached once for all rows, so its total covers the whole table.
    auto& host = recordHost();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.plain));
        processor->setParameterPlain (c.id, c.plain);
        EXPECT_NEAR (plainValue (c.id), c.expected, 1.0e-5f);
    }
    // One notification for each call, also where the value was clamped or snapped; none is sent
    // twice or left out.
    EXPECT_EQ (host.parameterChanges, (int) std::size (cases));
    EXPECT_EQ (host.gestures, 0);
}

TEST_F (FactoryProgramLoad, SetParameterNormalisedSelectsTheNearestStep)
{
    struct Case
    {
        const char* id;
        float normalised;
        float expectedPlain;
    };
    // Each position selects a step by position * (steps - 1): 0.8 * 5 = 4 for the waveform and
    // 0.2413793 * 29 = 7 for the destination. The matrix depth is continuous from -1 to 1, so
    // 0.775 becomes -1 + 0.775 * 2 = 0.55.
    const Case cases[] = {
        { "filterType", 1.0f, 3.0f },
        { "waveform", 0.8f, 4.0f },                // "DualSaw"
        { "waveform2", 1.0f, 3.0f },               // "Triangle"
        { "octave2", 0.25f, -1.0f },
        { "matrix2Destination", 0.2413793f, 7.0f }, // "All FX Mixes"
        { "matrix1Source", 0.4f, 4.0f },           // "LFO 1"
        { "ampEnvelopeMode", 1.0f, 1.0f },         // "Analog"
        { "triggerMode", 1.0f, 1.0f },             // "Legato"
        { "fxDelayMode", 1.0f, 2.0f },             // "Ping-Pong"
        { "noiseType", 1.0f, 3.0f },               // "Blue"
        { "lfo2Wave", 0.16666667f, 1.0f / 6.0f },  // "Triangle"
        { "matrix1Depth", 0.775f, 0.55f },
        { "voiceMono", 1.0f, 1.0f },
    };

    auto& host = recordHost();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        processor->setParameterNormalised (c.id, c.normalised);
        EXPECT_NEAR (plainValue (c.id), c.expectedPlain, 1.0e-5f);
    }
    EXPECT_EQ (host.parameterChanges, (int) std::size (cases));
    EXPECT_EQ (host.gestures, 0);
}

TEST_F (FactoryProgramLoad, SetParameterChoiceMapsOnToTempoAndEachForLfos)
{
    struct Case
    {
        const char* id;
        bool on;
        float expectedPlain;
    };
    // On does not always mean the top of the range. For the sync and retrigger parameters of the
    // LFOs it picks a particular step, and the osc1Sync and lfo1Wave rows make sure that this
    // exception reaches neither a similar name nor the LFOs' other parameters.
    const Case cases[] = {
        { "osc2Bypass", true, 1.0f },
        { "osc2Bypass", false, 0.0f },
        { "osc1Sync", true, 1.0f }, // ends in "Sync" but is no LFO: a plain switch
        { "lfo1Sync", true, 1.0f }, // "TEMPO", not the last position "BEAT"
        { "lfo1Sync", false, 0.0f },
        { "lfo3Sync", true, 1.0f },
        { "lfo2Retrig", true, 2.0f }, // "EACH"
        { "lfo2Retrig", false, 0.0f },
        { "lfo1Wave", true, 1.0f }, // other LFO parameters take the normalised 1.0
    };

    auto& host = recordHost();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + (c.on ? " on" : " off"));
        auto* p = parameter (c.id);
        ASSERT_NE (p, nullptr);
        // Puts the parameter at the end of its range away from the expected value, so the setter
        // has to move it. For an expected "off" it starts at 1.
        p->setValueNotifyingHost (p->convertTo0to1 (c.expectedPlain) < 0.5f ? 1.0f : 0.0f);

        processor->setParameterChoice (c.id, c.on);
        EXPECT_NEAR (plainValue (c.id), c.expectedPlain, 1.0e-5f);
    }
    // Two for each row: one from the move just before and one from the setter itself.
    EXPECT_EQ (host.parameterChanges, 2 * (int) std::size (cases));
    EXPECT_EQ (host.gestures, 0);
}

TEST_F (FactoryProgramLoad, UnknownParameterIdsAreIgnored)
{
    const auto before = snapshot();
    auto& host = recordHost();

    // Near misses matter most here: wrong case, an LFO number that does not exist and a trailing
    // space. An id has to match exactly, with no trimming and no guess at the nearest name.
    for (const char* id : { "noSuchParameter", "", "OSC2BYPASS", "lfo1sync", "lfo4Sync", "lfo1Retrig " })
    {
        processor->setParameterPlain (id, 1.0f);
        processor->setParameterChoice (id, true);
        processor->setParameterNormalised (id, 1.0f);
    }
    // A null id has to be ignored like an unknown one.
    processor->setParameterNormalised (nullptr, 1.0f);

    EXPECT_EQ (snapshot(), before);
    // Needed besides the snapshot. A new processor already has osc2Bypass at 1, so if "OSC2BYPASS"
    // were wrongly accepted, writing 1 would change no value and only the notification would give
    // it away.
    EXPECT_EQ (host.parameterChanges, 0);
}
