/*
 * Checks the route by which parameter values and modulation totals become settings on synth
 * voices. Raw inputs are first derived into effective waveforms and flags, then combined with
 * per-destination totals into clamped targets, and packed into a snapshot that is compared with a
 * record of the last push to decide which voice calls are needed. The earlier tests call these
 * stages directly with tables of worked values, and a fake voice that logs its calls covers the
 * push decision. The later tests run the real processor, where the order prepare, push, note-on
 * matters because each push is judged against what earlier pushes delivered.
 */
#include <gtest/gtest.h>

#include "engine/VoiceSettingsPush.h"
#include "processor/PluginProcessor.h"
#include "support/MakeProcessor.h"
#include "voice/BasicSynthVoice.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace
{
using kavro::DestinationValues;
using kavro::ModulationDestination;
using kavro::VoicePushInputs;
using kavro::VoicePushWay;
using kavro::VoiceSettingsSnapshot;
using kavro::VoiceTargets;
using D = ModulationDestination;

// NaN compares unequal even to itself. The tests use it both as a raw parameter value and as a
// setting that can never count as unchanged.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Compares bytes rather than float values, so a NaN that was delivered correctly matches the NaN
// in the snapshot. With float comparison the NaN steps of the push test would fail even when the
// voice received the right data.
bool bitwiseEqual (const VoiceSettingsSnapshot& a, const VoiceSettingsSnapshot& b)
{
    // Using sizeof on the container covers its elements only while they are stored inline, as in
    // std::array. A container that keeps its elements on the heap would need another size here.
    return std::memcmp (a.unitValues.data(), b.unitValues.data(), sizeof (a.unitValues)) == 0
        && std::memcmp (a.voiceParameters.data(), b.voiceParameters.data(), sizeof (a.voiceParameters)) == 0
        && std::memcmp (&a.ampShape, &b.ampShape, sizeof (a.ampShape)) == 0
        && std::memcmp (&a.filterShape, &b.filterShape, sizeof (a.filterShape)) == 0;
}

//==============================================================================
TEST (VoiceSettingsPush, DestinationsFollowTheMatrixList)
{
    // Each row ties an enumerator to the text expected at the same index of the matrix list.
    // Reordering either the enum or the list alone breaks the match.
    struct Case { ModulationDestination destination; const char* text; };
    const Case cases[] = {
        { D::filterCutoff, "Filter Cutoff" },     { D::filterResonance, "Filter Resonance" },
        { D::osc1Pitch, "OSC 1 Pitch" },          { D::osc2Pitch, "OSC 2 Pitch" },
        { D::osc1Level, "OSC 1 Level" },          { D::osc2Level, "OSC 2 Level" },
        { D::ampLevel, "Amp Level" },             { D::allFxMixes, "All FX Mixes" },
        { D::osc1Character, "OSC 1 Character" },  { D::filterDrive, "Filter Drive" },
        { D::filterEnvAmount, "Filter Env Amount" }, { D::osc1FinePitch, "OSC 1 Fine Pitch" },
        { D::osc2FinePitch, "OSC 2 Fine Pitch" }, { D::subLevel, "Sub Level" },
        { D::noiseLevel, "Noise Level" },         { D::filterKeyFollow, "Filter Key Follow" },
        { D::analogVoice, "Analog Voice" },       { D::ampAttack, "Amp Attack" },
        { D::ampDecay, "Amp Decay" },             { D::ampSustain, "Amp Sustain" },
        { D::ampRelease, "Amp Release" },         { D::filterAttack, "Filter Attack" },
        { D::filterDecay, "Filter Decay" },       { D::filterSustain, "Filter Sustain" },
        { D::filterRelease, "Filter Release" },   { D::phaserMix, "Phaser Mix" },
        { D::chorusMix, "Chorus Mix" },           { D::delayMix, "Delay Mix" },
        { D::reverbMix, "Reverb Mix" },           { D::osc2Puls, "OSC 2 Puls" },
    };
    // Forces a new destination to get a row here. ASSERT rather than EXPECT ends the test on a
    // mismatch, before the loop indexes the list.
    ASSERT_EQ ((int) std::size (cases), kavro::kNumModulationDestinations);
    for (const auto& c : cases)
        EXPECT_STREQ (kavro::kMatrixDestinations[(int) c.destination], c.text);
}

// The raw float is rounded to an index from 0 to 4, which selects 1, 2, 4, 6 or 8 voices. Ties go
// to the even index, values outside the range take the nearest end, and NaN gives one voice.
TEST (VoiceSettingsPush, UnisonVoicesRoundToEvenAndSelectTheCount)
{
    struct Case { float raw; int voices; };
    // The ties tell rounding to even apart from rounding up: 0.5 goes to index 0 and gives 1
    // voice, 2.5 goes to index 2 and gives 4, while 1.5 goes to index 2 and 3.5 to index 4, giving
    // 4 and 8.
    const Case cases[] = {
        { 0.0f, 1 }, { 0.5f, 1 }, { 1.0f, 2 }, { 1.5f, 4 }, { 2.0f, 4 }, { 2.5f, 4 },
        { 3.0f, 6 }, { 3.5f, 8 }, { 4.0f, 8 }, { 9.0f, 8 }, { -3.0f, 1 }, { kNaN, 1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (kavro::unisonCountFor (c.raw), c.voices) << "unisonVoices " << c.raw;
}

// For each oscillator the wavetable switch wins over the sync switch, and either one replaces the
// chosen waveform, with 7 for wavetable and 6 for sync. Hard sync takes effect only when it is
// requested and both oscillators keep their plain waveform.
TEST (VoiceSettingsPush, EffectiveWaveformsAndHardSync)
{
    struct Case { bool osc1Wavetable, osc1Sync; int waveform; bool osc2Wavetable, osc2Sync; bool hardSync;
                  int effective1, effective2; bool hardSyncOn; };
    // The first row sets both switches of oscillator 1 and expects 7, which fixes the precedence.
    // The third and fourth rows differ only in oscillator 2's wavetable switch, and that alone
    // turns hard sync off.
    const Case cases[] = {
        { true, true, 2, false, false, true, 7, 3, false },
        { false, true, 2, false, false, true, 6, 3, false },
        { false, false, 2, false, false, true, 2, 3, true },
        { false, false, 2, true, false, true, 2, 7, false },
        { false, false, 2, false, true, true, 2, 6, false },
        { false, false, 5, false, false, false, 5, 3, false },
    };
    for (const auto& c : cases)
    {
        // A fresh object for each row keeps derived results of one row from leaking into the next.
        VoicePushInputs in;
        in.osc1Wavetable = c.osc1Wavetable;
        in.osc1Sync = c.osc1Sync;
        in.waveform = c.waveform;
        in.osc2Wavetable = c.osc2Wavetable;
        in.osc2Sync = c.osc2Sync;
        // Held at 3 in all rows, so an effective waveform 2 other than 3 can only come from
        // oscillator 2's switches.
        in.waveform2 = 3;
        in.hardSync = c.hardSync;
        kavro::deriveVoicePushInputs (in);
        EXPECT_EQ (in.effectiveOsc1Waveform, c.effective1);
        EXPECT_EQ (in.effectiveOsc2Waveform, c.effective2);
        EXPECT_EQ (in.hardSyncOn, c.hardSyncOn);
    }
}

// Program-0-like inputs that leave room for the clamps to show.
VoicePushInputs typicalInputs()
{
    // The expected figures in the target, snapshot and published-value tests are worked out from
    // these numbers, so changing one means recalculating the rows that use it.
    VoicePushInputs in;
    in.cutoff = 1000.0f;
    in.resonance = 0.2f;
    in.pitch = 7.0f;
    // Fine tune is in semitones at this stage and adds directly to pitch: 7 + 0.5 puts oscillator
    // 1 at 7.5 before modulation.
    in.osc1FineTune = 0.5f;
    in.pitch2 = -5.0f;
    in.osc2FineTune = -0.25f;
    in.oscLevel = in.oscLevel2 = 0.8f;
    in.subLevel = in.noiseLevel = 0.3f;
    in.osc1Character = 0.2f;
    in.osc1SyncShape = 0.3f;
    in.osc1WavetablePosition = 0.4f;
    in.osc2PulseWidth = 0.5f;
    in.osc2SyncShape = 0.1f;
    in.osc2WavetablePosition = 0.6f;
    in.filterDrive = 2.0f;
    in.filterEnvAmount = 0.5f;
    in.keyFollow = 0.5f;
    in.analogAmount = 0.4f;
    in.attack = 0.02f;
    in.decay = 0.5f;
    in.sustain = 0.7f;
    in.release = 0.5f;
    in.filterAttack = 0.01f;
    in.filterDecay = 0.3f;
    in.filterSustain = 0.2f;
    in.filterRelease = 0.4f;
    // Has to follow the assignments, since it computes the effective waveforms and the hard sync
    // flag from fields of the same object.
    kavro::deriveVoicePushInputs (in);
    return in;
}

// Each row modulates one destination and reads one target. Most targets are base plus total, then
// clamped; amp gain starts from 1, so a total of -0.25 gives 0.75. Cutoff is multiplied by a power
// of two instead.
TEST (VoiceSettingsPush, TargetsAddTheTotalsAndClamp)
{
    // The pointer to member lets a row name the field to read. This matters where one destination
    // moves several targets, as the character and puls rows show.
    struct Case { const char* what; ModulationDestination d; float total; float VoiceTargets::*target; float expected; };
    // Cutoff totals count in octaves: 1000 * 2^4 = 16000, a total of 5 would give 32000 and stops
    // at 20000, and -6 would give about 15.6 and stops at 40. A puls total of 0.2 moves the pulse
    // width from 0.5 to 0.7, but the sync shape by 2.5 * 0.2, from 0.1 to 0.6.
    const Case cases[] = {
        { "cutoff two octaves per unit", D::filterCutoff, 4.0f, &VoiceTargets::cutoff, 16000.0f },
        { "cutoff upper clamp", D::filterCutoff, 5.0f, &VoiceTargets::cutoff, 20000.0f },
        { "cutoff lower clamp", D::filterCutoff, -6.0f, &VoiceTargets::cutoff, 40.0f },
        { "cutoff unmodulated", D::filterCutoff, 0.0f, &VoiceTargets::cutoff, 1000.0f },
        { "resonance upper clamp", D::filterResonance, 1.0f, &VoiceTargets::resonance, 1.0f },
        { "resonance lower clamp", D::filterResonance, -1.0f, &VoiceTargets::resonance, 0.05f },
        { "osc 1 pitch with fine tune", D::osc1Pitch, 1.0f, &VoiceTargets::osc1Pitch, 8.5f },
        { "osc 1 fine pitch total", D::osc1FinePitch, 0.25f, &VoiceTargets::osc1Pitch, 7.75f },
        { "osc 1 pitch clamp", D::osc1Pitch, 40.0f, &VoiceTargets::osc1Pitch, 36.0f },
        { "osc 2 pitch clamp", D::osc2Pitch, -40.0f, &VoiceTargets::osc2Pitch, -36.0f },
        { "osc 1 level clamp", D::osc1Level, 0.5f, &VoiceTargets::osc1Level, 1.0f },
        { "sub level clamp", D::subLevel, -0.5f, &VoiceTargets::subLevel, 0.0f },
        { "amp gain", D::ampLevel, -0.25f, &VoiceTargets::ampGain, 0.75f },
        { "amp gain clamp", D::ampLevel, 3.0f, &VoiceTargets::ampGain, 2.0f },
        { "character moves character", D::osc1Character, 0.5f, &VoiceTargets::osc1Character, 0.7f },
        { "character moves sync shape", D::osc1Character, 0.5f, &VoiceTargets::osc1SyncShape, 0.8f },
        { "character moves wavetable", D::osc1Character, 0.5f, &VoiceTargets::osc1WavetablePosition, 0.9f },
        { "puls moves pulse width by the total", D::osc2Puls, 0.2f, &VoiceTargets::osc2PulseWidth, 0.7f },
        { "pulse width clamp", D::osc2Puls, 0.4f, &VoiceTargets::osc2PulseWidth, 0.9f },
        { "puls moves sync shape 2.5 times", D::osc2Puls, 0.2f, &VoiceTargets::osc2SyncShape, 0.6f },
        { "puls 0.4 moves sync shape by 1", D::osc2Puls, 0.4f, &VoiceTargets::osc2SyncShape, 1.0f },
        { "puls moves wavetable 2.5 times", D::osc2Puls, -0.2f, &VoiceTargets::osc2WavetablePosition, 0.1f },
        { "drive upper clamp", D::filterDrive, 9.0f, &VoiceTargets::filterDrive, 10.0f },
        { "drive lower clamp", D::filterDrive, -3.0f, &VoiceTargets::filterDrive, 1.0f },
        { "env amount clamp", D::filterEnvAmount, -2.0f, &VoiceTargets::filterEnvAmount, -1.0f },
        { "key follow", D::filterKeyFollow, 0.25f, &VoiceTargets::keyFollow, 0.75f },
        { "analog clamp", D::analogVoice, 1.0f, &VoiceTargets::analog, 1.0f },
    };

    const auto in = typicalInputs();
    // One memo serves all rows while the cutoff total changes between them, so a remembered power
    // that was wrongly reused for a different total would show up as a wrong cutoff.
    kavro::PowerOfTwoMemo memo;
    for (const auto& c : cases)
    {
        // Value-initialised to zero, so the destination set next is the only one modulated in this
        // row.
        DestinationValues totals {};
        at (totals, c.d) = c.total;
        const auto targets = kavro::computeVoiceTargets (in, totals, memo);
        EXPECT_FLOAT_EQ (targets.*c.target, c.expected) << c.what;
    }
}

// Follows the totals into the snapshot, where some are already applied to a value and others are
// handed on separately for the voice's envelopes.
TEST (VoiceSettingsPush, SnapshotCarriesActivityScaledAnalogAndEnvelopeTotals)
{
    auto in = typicalInputs();
    DestinationValues totals {};
    at (totals, D::ampAttack) = 1.0f;
    at (totals, D::ampRelease) = -2.0f;
    at (totals, D::filterSustain) = 0.25f;
    kavro::PowerOfTwoMemo memo;
    const auto targets = kavro::computeVoiceTargets (in, totals, memo);
    // The last argument is the voice activity. It scales only the second analog value, 0.4 * 0.5 =
    // 0.2, while the analog amount itself stays at 0.4.
    const auto s = kavro::makeVoiceSettingsSnapshot (in, targets, totals, 0.5f);

    EXPECT_FLOAT_EQ (s.voiceParameters[kavro::settingAnalogAmount], 0.4f);
    EXPECT_FLOAT_EQ (s.voiceParameters[kavro::settingAnalogActivity], 0.2f);
    // Envelope times reach setVoiceParameters unmodulated; their totals go through the shapes.
    EXPECT_FLOAT_EQ (s.voiceParameters[kavro::settingAmpAttack], 0.02f);
    // The totals arrive in the shapes as they are, with no clamp at these sizes. Applying them to
    // the times as well would count the modulation twice.
    EXPECT_FLOAT_EQ (s.ampShape.attackShift, 1.0f);
    EXPECT_FLOAT_EQ (s.ampShape.releaseShift, -2.0f);
    EXPECT_FLOAT_EQ (s.filterShape.sustainShift, 0.25f);
    EXPECT_FLOAT_EQ (s.voiceParameters[kavro::settingOutputLevel], 1.0f);
}

// Checks the numbers shown to the user, which differ from the voice targets in places: pitch omits
// the fine tune parameter, and the envelope totals are turned into actual times and levels.
TEST (VoiceSettingsPush, PublishedValuesForTheRings)
{
    // The total goes into d and the result is read at shown. The two differ where one destination
    // moves another's display, for example when the total for all mixes raises the phaser mix from
    // 0.3 to 0.5.
    struct Case { const char* what; ModulationDestination d; float total; int waveform1; int waveform2;
                  ModulationDestination shown; float expected; };
    // Envelope times are multiplied by 2 to the power of the total, with the shift held to 6
    // before the time is bounded. Filter attack with a total of 10 gives 0.01 * 64 = 0.64, not
    // 10.24. Amp decay would reach 0.5 * 64 = 32 and is held at 8, and release likewise at 12.
    const Case cases[] = {
        { "pitch leaves out fine tune", D::osc1FinePitch, 0.25f, 1, 1, D::osc1Pitch, 7.25f },
        { "fine pitch shows the pitch", D::osc1Pitch, 1.0f, 1, 1, D::osc1FinePitch, 8.0f },
        { "osc 2 fine pitch", D::osc2Pitch, -1.0f, 1, 1, D::osc2FinePitch, -6.0f },
        { "attack unmodulated", D::ampAttack, 0.0f, 1, 1, D::ampAttack, 0.02f },
        { "attack one octave longer", D::ampAttack, 1.0f, 1, 1, D::ampAttack, 0.04f },
        { "attack lower bound", D::ampAttack, -20.0f, 1, 1, D::ampAttack, 0.001f },
        { "decay shift limited to 6", D::ampDecay, 10.0f, 1, 1, D::ampDecay, 8.0f },
        { "filter attack shift limited to 6", D::filterAttack, 10.0f, 1, 1, D::filterAttack, 0.64f },
        { "release upper bound 12", D::ampRelease, 6.0f, 1, 1, D::ampRelease, 12.0f },
        { "filter release", D::filterRelease, -1.0f, 1, 1, D::filterRelease, 0.2f },
        { "sustain clamp", D::ampSustain, 0.5f, 1, 1, D::ampSustain, 1.0f },
        { "filter sustain", D::filterSustain, 0.25f, 1, 1, D::filterSustain, 0.45f },
        { "all mixes shown as the total", D::allFxMixes, -0.3f, 1, 1, D::allFxMixes, -0.3f },
        { "all mixes move each mix", D::allFxMixes, 0.2f, 1, 1, D::phaserMix, 0.5f },
        { "own mix total", D::reverbMix, 0.1f, 1, 1, D::reverbMix, 0.5f },
        { "mix clamp", D::allFxMixes, -1.0f, 1, 1, D::delayMix, 0.0f },
        { "character on a plain waveform", D::osc1Character, 0.1f, 1, 1, D::osc1Character, 0.3f },
        { "character on Sync", D::osc1Character, 0.1f, 6, 1, D::osc1Character, 0.4f },
        { "character on Wavetable", D::osc1Character, 0.1f, 7, 1, D::osc1Character, 0.5f },
        { "puls on a plain waveform", D::osc2Puls, 0.1f, 1, 2, D::osc2Puls, 0.6f },
        { "puls on Sync", D::osc2Puls, 0.1f, 1, 6, D::osc2Puls, 0.35f },
        { "puls on Wavetable", D::osc2Puls, 0.1f, 1, 7, D::osc2Puls, 0.85f },
        { "cutoff", D::filterCutoff, 1.0f, 1, 1, D::filterCutoff, 2000.0f },
        { "amp level", D::ampLevel, 0.5f, 1, 1, D::ampLevel, 1.5f },
    };
    const kavro::EffectMixes mixes { 0.3f, 0.2f, 0.1f, 0.4f };

    for (const auto& c : cases)
    {
        auto in = typicalInputs();
        // Set after typicalInputs has run the derivation, which would otherwise overwrite them.
        // The waveform decides which value a shared display shows: with character at +0.1, a plain
        // waveform shows 0.2 + 0.1, 6 shows the sync shape 0.3 + 0.1, and 7 shows the wavetable
        // position 0.4 + 0.1.
        in.effectiveOsc1Waveform = c.waveform1;
        in.effectiveOsc2Waveform = c.waveform2;
        DestinationValues totals {};
        at (totals, c.d) = c.total;
        kavro::PowerOfTwoMemo memo;
        const auto targets = kavro::computeVoiceTargets (in, totals, memo);
        const auto published = kavro::publishedDestinationValues (in, targets, totals, mixes);
        EXPECT_FLOAT_EQ (at (published, c.shown), c.expected) << c.what;
    }
}

//==============================================================================
// A voice that records the calls it gets, one letter each, and what they handed it.
struct RecordingVoice
{
    bool active = false;
    // Upper-case letters mark the calls of a full push and lower-case ones the narrow calls, so
    // the string gives both the kind and the order of the calls.
    std::string calls;
    // Kept between pushes, as a real voice keeps its settings. A narrow call changes only one or
    // two values here, so the whole matches the snapshot only if the voice was current beforehand.
    VoiceSettingsSnapshot received;

    using U = VoiceSettingsSnapshot;

    bool isVoiceActive() const noexcept { return active; }
    void setFormantLock (bool on) noexcept
    {
        calls += 'F';
        // Flags and wave numbers are stored as floats in the same form the snapshot uses, because
        // the result is later compared byte by byte.
        received.unitValues[U::formantLock] = on ? 1.0f : 0.0f;
    }
    void setWavetablePositions (float a, float b) noexcept
    {
        calls += 'W';
        received.unitValues[U::osc1WavetablePosition] = a;
        received.unitValues[U::osc2WavetablePosition] = b;
    }
    void setSyncOscillators (float shape1, float shape2, int wave1, int wave2) noexcept
    {
        calls += 'S';
        received.unitValues[U::osc1SyncShape] = shape1;
        received.unitValues[U::osc2SyncShape] = shape2;
        received.unitValues[U::osc1SyncWave] = (float) wave1;
        received.unitValues[U::osc2SyncWave] = (float) wave2;
    }
    void setHardSyncRingMod (bool on, float ring) noexcept
    {
        calls += 'H';
        received.unitValues[U::hardSync] = on ? 1.0f : 0.0f;
        received.unitValues[U::ringModMix] = ring;
    }
    // Replaces the whole array, cutoff and resonance included, which is why a full push needs
    // neither of the narrow filter calls.
    void setVoiceParameters (const std::array<float, kavro::kNumVoiceParameterValues>& values) noexcept
    {
        calls += 'V';
        received.voiceParameters = values;
    }
    void setEnvelopeShapes (const kavro::EnvelopeShape& amp, const kavro::EnvelopeShape& filter) noexcept
    {
        calls += 'E';
        received.ampShape = amp;
        received.filterShape = filter;
    }
    void setFilterCutoff (float hz) noexcept
    {
        calls += 'c';
        received.voiceParameters[kavro::kCutoffValueIndex] = hz;
    }
    // Also used when resonance alone has changed, so the cutoff passed along must be the current
    // one.
    void setFilterCutoffAndResonance (float hz, float resonance) noexcept
    {
        calls += 'r';
        received.voiceParameters[kavro::kCutoffValueIndex] = hz;
        received.voiceParameters[kavro::kResonanceValueIndex] = resonance;
    }
};

// A push is skipped when nothing has changed and the chosen voices are current, narrow when only
// cutoff or resonance moved, and full otherwise. A push to sounding voices alone leaves silent
// ones behind, so the next push to all must be full even if the snapshot is unchanged.
TEST (VoiceSettingsPush, EachPushTakesTheCheapestWayThatKeepsTheChosenVoicesCurrent)
{
    using Change = std::function<void (VoiceSettingsSnapshot&)>;
    const Change none = [] (VoiceSettingsSnapshot&) {};
    // Captures by value because the returned function runs long after index and delta have gone
    // out of scope.
    auto param = [] (int index, float delta) -> Change
    { return [=] (VoiceSettingsSnapshot& s) { s.voiceParameters[(size_t) index] += delta; }; };
    const auto cutoff = param (kavro::kCutoffValueIndex, 100.0f);
    const auto resonance = param (kavro::kResonanceValueIndex, 0.1f);
    const auto glide = param (kavro::settingGlideTime, 0.1f);

    struct Step { const char* what; Change change; bool pushAllVoices; VoicePushWay way; const char* sounding; const char* silent; };
    // The order of the rows is part of the test, as each starts from the record the previous one
    // left. After the resonance rows the silent voice is out of date, so an unchanged push to all
    // is full; straight after it, a cutoff change to all can be narrow. The NaN rows stay full
    // because a NaN never equals its recorded copy.
    const Step steps[] = {
        { "first push reaches every voice in full", none, true, VoicePushWay::full, "FWSHVE", "FWSHVE" },
        { "unchanged later sub-block", none, false, VoicePushWay::skip, "", "" },
        { "unchanged block start after a push to all", none, true, VoicePushWay::skip, "", "" },
        { "cutoff alone", cutoff, false, VoicePushWay::narrow, "c", "" },
        { "resonance alone", resonance, false, VoicePushWay::narrow, "r", "" },
        { "cutoff and resonance", [&] (auto& s) { cutoff (s); resonance (s); }, false, VoicePushWay::narrow, "r", "" },
        { "block start catches up the silent voice", none, true, VoicePushWay::full, "FWSHVE", "FWSHVE" },
        { "cutoff at a block start", cutoff, true, VoicePushWay::narrow, "c", "c" },
        { "another value", glide, false, VoicePushWay::full, "FWSHVE", "" },
        { "unchanged block start after that", none, true, VoicePushWay::full, "FWSHVE", "FWSHVE" },
        { "cutoff with another value", [&] (auto& s) { cutoff (s); glide (s); }, false, VoicePushWay::full, "FWSHVE", "" },
        { "unchanged note-on sub-block", none, true, VoicePushWay::full, "FWSHVE", "FWSHVE" },
        { "an envelope total", [] (auto& s) { s.ampShape.decayShift += 0.5f; }, false, VoicePushWay::full, "FWSHVE", "" },
        { "formant lock", [] (auto& s) { s.unitValues[VoiceSettingsSnapshot::formantLock] = 1.0f; }, true,
          VoicePushWay::full, "FWSHVE", "FWSHVE" },
        { "a NaN appears", [] (auto& s) { s.voiceParameters[kavro::settingGlideTime] = kNaN; }, false,
          VoicePushWay::full, "FWSHVE", "" },
        { "the NaN stays: never skipped", none, false, VoicePushWay::full, "FWSHVE", "" },
        { "the NaN stays at a block start", none, true, VoicePushWay::full, "FWSHVE", "FWSHVE" },
        { "the NaN leaves", [] (auto& s) { s.voiceParameters[kavro::settingGlideTime] = 0.2f; }, false,
          VoicePushWay::full, "FWSHVE", "" },
        { "quiet again", none, false, VoicePushWay::skip, "", "" },
    };

    RecordingVoice sounding1, silent, sounding2;
    sounding1.active = sounding2.active = true;
    // The empty slot checks that the push steps over null pointers and still reaches the voice
    // behind it.
    const std::array<RecordingVoice*, 4> voices { &sounding1, &silent, nullptr, &sounding2 };

    // Lives outside the loop, since it carries what was last sent and whether silent voices missed
    // a push. A new record has nothing sent, which makes the first push full.
    kavro::VoicePushRecord record;
    VoiceSettingsSnapshot snapshot;
    snapshot.voiceParameters[kavro::kCutoffValueIndex] = 1000.0f;
    snapshot.voiceParameters[kavro::kResonanceValueIndex] = 0.2f;

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.change (snapshot);
        // Only the call log is cleared. The received values must remain for the check after narrow
        // pushes.
        for (auto* v : { &sounding1, &silent, &sounding2 })
            v->calls.clear();

        EXPECT_EQ (kavro::pushVoiceSettings (record, voices, snapshot, step.pushAllVoices), step.way);
        EXPECT_EQ (sounding1.calls, step.sounding);
        EXPECT_EQ (sounding2.calls, step.sounding);
        EXPECT_EQ (silent.calls, step.silent);

        // A voice that got no call may rightly be out of date, so it is exempt. One that got any
        // call must now hold the complete snapshot, which catches a narrow call made to a voice
        // that had missed other changes.
        for (auto* v : { &sounding1, &silent, &sounding2 })
            EXPECT_TRUE (v->calls.empty() || bitwiseEqual (v->received, snapshot));
    }
}

//==============================================================================
using kavro::test::makeProcessor;

float published (const KavroSynthesizerAudioProcessor& p, ModulationDestination d)
{
    return p.modulatedDestinationValues[(size_t) d].load();
}

// Before any block has run, the displays take the plain parameter values, with amp level at 1.
// Envelope stages and effect mixes show 0 at this point, even where their parameters are not 0.
TEST (VoiceSettingsPushProcessor, RingsShowTheUnmodulatedValuesBeforeTheFirstBlock)
{
    auto p = makeProcessor();
    // Reads the expectation from the parameter itself, so a changed default does not break the
    // test.
    auto raw = [] (const kavro::RawParameter* v) { return v->plain->load(); };

    struct Case { ModulationDestination d; float expected; };
    const Case cases[] = {
        { D::filterCutoff, raw (p->cutoffParam) },       { D::filterResonance, raw (p->resonanceParam) },
        { D::osc1Pitch, raw (p->pitchParam) },           { D::osc2Pitch, raw (p->pitch2Param) },
        { D::osc1Level, raw (p->oscLevelParam) },        { D::osc2Level, raw (p->oscLevel2Param) },
        { D::ampLevel, 1.0f },                           { D::allFxMixes, 0.0f },
        { D::osc1Character, raw (p->osc1CharacterParam) }, { D::filterDrive, raw (p->filterDriveParam) },
        { D::filterEnvAmount, raw (p->filterEnvAmountParam) }, { D::osc1FinePitch, raw (p->pitchParam) },
        { D::osc2FinePitch, raw (p->pitch2Param) },      { D::subLevel, raw (p->subLevelParam) },
        { D::noiseLevel, raw (p->noiseLevelParam) },     { D::filterKeyFollow, raw (p->keyFollowParam) },
        { D::analogVoice, raw (p->analogAmountParam) },  { D::ampAttack, 0.0f },
        { D::ampDecay, 0.0f },                           { D::ampSustain, 0.0f },
        { D::ampRelease, 0.0f },                         { D::filterAttack, 0.0f },
        { D::filterDecay, 0.0f },                        { D::filterSustain, 0.0f },
        { D::filterRelease, 0.0f },                      { D::phaserMix, 0.0f },
        { D::chorusMix, 0.0f },                          { D::delayMix, 0.0f },
        { D::reverbMix, 0.0f },                          { D::osc2Puls, raw (p->osc2PulseWidthParam) },
    };
    ASSERT_EQ ((int) std::size (cases), kavro::kNumModulationDestinations);
    for (const auto& c : cases)
        EXPECT_EQ (published (*p, c.d), c.expected) << kavro::kMatrixDestinations[(int) c.d];
}

// Runs the rounding through the whole processor, down to the count the synthesiser reports.
TEST (VoiceSettingsPushProcessor, UnisonVoicesSetTheSynthesisersCount)
{
    struct Case { float raw; int count; };
    const Case cases[] = { { 2.5f, 4 }, { 3.5f, 8 }, { -3.0f, 1 }, { 1.0f, 2 }, { 3.0f, 6 }, { 0.0f, 1 } };

    auto p = makeProcessor();
    p->prepareToPlay (48000.0, 512);
    for (const auto& c : cases)
    {
        // Writes to the stored value directly, so fractional and out-of-range numbers such as 2.5
        // and -3 reach the conversion instead of being fitted to the parameter's range first.
        p->getParameterTree().getRawParameterValue ("unisonVoices")->store (c.raw);
        // The first flag sends the push to silent voices as well as sounding ones; the second
        // marks a block start, when the displayed values are published.
        p->updateVoiceParameters (true, true);
        EXPECT_EQ (p->getSynth().getUnisonCount(), c.count) << "unisonVoices " << c.raw;
    }

    p->setParameterChoice ("unisonPerformance", true);
    // Both flags are false on purpose: the performance switch must follow on an ordinary sub-block
    // too.
    p->updateVoiceParameters (false, false);
    EXPECT_TRUE (p->getSynth().isPerformanceUnison());
    p->setParameterChoice ("unisonPerformance", false);
    p->updateVoiceParameters (false, false);
    EXPECT_FALSE (p->getSynth().isPerformanceUnison());
}

// Activity moves towards (voices - 1) / 15, limited to the range 0 to 1, with a smoothing time
// constant of 30 ms. The coefficient depends on the block length, so the pace in real time stays
// the same for long and short blocks.
TEST (VoiceSettingsPushProcessor, VoiceActivityFollowsTheShareOfSoundingVoices)
{
    auto p = makeProcessor();
    p->prepareToPlay (48000.0, 512);
    // At 48000 Hz, 30 ms is 1440 samples, so a 512-sample block closes about 30 percent of the
    // remaining distance and a 64-sample block about 4 percent.
    const float a512 = 1.0f - std::exp (-512.0f / (0.03f * 48000.0f));
    const float a64 = 1.0f - std::exp (-64.0f / (0.03f * 48000.0f));

    // The second step towards 1 starts from a512 and covers a512 of what is left: about 0.30 +
    // 0.70 * 0.30 = 0.51.
    const float afterFull = a512 + (1.0f - a512) * a512;
    struct Step { int sounding; int blockLength; float expected; };
    // The level carries over from row to row, so the rows cannot be reordered. The last one heads
    // for 7 / 15, slightly below the level reached, and so moves down.
    const Step steps[] = {
        { 1, 512, 0.0f },                                        // one voice is no crowd
        { 16, 512, a512 },                                       // the full share at 16
        { 40, 512, afterFull },                                  // and no more above
        { 8, 64, afterFull + (7.0f / 15.0f - afterFull) * a64 }, // a new block length, a new coefficient
    };
    for (const auto& s : steps)
    {
        p->updateVoiceActivity (s.sounding, s.blockLength);
        EXPECT_FLOAT_EQ (p->voiceActivity, s.expected) << s.sounding << " voices";
    }

    // A level that has all but died away is stored as 0.
    p->voiceActivity = 1.0e-7f;
    // Smoothing alone would leave about 0.96e-7, so the exact comparison with 0 shows that tiny
    // remainders are cut off.
    p->updateVoiceActivity (0, 64);
    EXPECT_EQ (p->voiceActivity, 0.0f);
}

// Drives the real processor and voices, and tells from each voice's settings
// cache which calls reached it: a value planted in a voice survives exactly
// the pushes that do not call that voice with it.
class VoicePushOnVoices : public testing::Test
{
protected:
    // The push to all voices comes before the note, so each test starts with a current record, one
    // push behind it and at least one voice of each kind.
    void SetUp() override
    {
        p = makeProcessor();
        p->prepareToPlay (48000.0, 512);
        p->updateVoiceParameters (true, true);
        p->getSynth().noteOn (1, 60, 0.8f);

        // Keeps the last voice found of each kind. The assertions below stop the test body from
        // running with a null pointer if either kind is missing.
        for (auto* v : p->voices)
            (v->isVoiceActive() ? sounding : silent) = v;
        ASSERT_NE (sounding, nullptr);
        ASSERT_NE (silent, nullptr);
    }

    float cached (const BasicSynthVoice* v, int index) const { return v->getSettingsCache()[(size_t) index]; }

    // Copies the voice's settings, changes one and hands them straight to the voice. The
    // processor's push record does not learn of it, so the processor still takes the voice as
    // current and an unchanged push leaves the planted value alone.
    void plant (BasicSynthVoice* v, int index, float value)
    {
        auto values = v->getSettingsCache();
        values[(size_t) index] = value;
        v->setVoiceParameters (values);
    }

    std::unique_ptr<KavroSynthesizerAudioProcessor> p;
    // Both pointers refer to voices of the processor held in p and are valid only while it exists.
    BasicSynthVoice* sounding = nullptr;
    BasicSynthVoice* silent = nullptr;
};

// No parameter changes here, so without a reset of the record in prepareToPlay the push would be
// skipped and the planted glide time would survive.
TEST_F (VoicePushOnVoices, FirstPushAfterPrepareReachesEveryVoiceInFull)
{
    for (auto* v : p->voices)
        plant (v, kavro::settingGlideTime, 1.234f);

    p->prepareToPlay (44100.0, 512);
    p->updateVoiceParameters (true, true);
    for (const auto* v : p->voices)
    {
        EXPECT_TRUE (v->isSettingsCacheValid());
        // Exact equality over the whole array: each voice, sounding or silent, must hold what the
        // record says was last sent.
        EXPECT_TRUE (v->getSettingsCache() == p->voicePushRecord.lastVoiceSnapshot.voiceParameters);
    }
    EXPECT_FLOAT_EQ (cached (silent, kavro::settingGlideTime), p->glideParam->plain->load());
}

// The planted value has to outlive pushes with both flag settings. The oscMix change is included
// because that parameter is not among the voice settings, so it must not cause a push.
TEST_F (VoicePushOnVoices, UnchangedPushesAndOscMixCallNoVoice)
{
    for (auto* v : p->voices)
        plant (v, kavro::settingGlideTime, 1.234f);

    p->updateVoiceParameters (false, false);
    p->updateVoiceParameters (true, true);
    p->setParameterPlain ("oscMix", 0.9f);
    p->updateVoiceParameters (true, true);
    p->updateVoiceParameters (false, false);

    for (const auto* v : p->voices)
        EXPECT_EQ (cached (v, kavro::settingGlideTime), 1.234f);
}

TEST_F (VoicePushOnVoices, CutoffAndResonanceTakeTheNarrowCallsToSoundingVoices)
{
    // Serves as a marker: narrow calls leave the glide time alone, while a full push would
    // overwrite it with the parameter's value.
    plant (sounding, kavro::settingGlideTime, 1.234f);
    const float oldCutoff = cached (silent, kavro::kCutoffValueIndex);

    p->setParameterPlain ("cutoff", 5000.0f);
    p->updateVoiceParameters (false, false);
    EXPECT_EQ (cached (sounding, kavro::kCutoffValueIndex), 5000.0f);
    EXPECT_EQ (cached (sounding, kavro::settingGlideTime), 1.234f) << "a full push reached the voice";
    EXPECT_EQ (cached (silent, kavro::kCutoffValueIndex), oldCutoff);
    EXPECT_NE (published (*p, D::filterCutoff), 5000.0f) << "published only at a block start";

    p->setParameterPlain ("resonance", 0.6f);
    p->updateVoiceParameters (false, false);
    EXPECT_FLOAT_EQ (cached (sounding, kavro::kResonanceValueIndex), 0.6f);
    EXPECT_EQ (cached (sounding, kavro::settingGlideTime), 1.234f);

    // Glide has no narrow call, so this push is full and replaces the marker. The silent voice
    // still keeps its old cutoff, as the first flag is false.
    p->setParameterPlain ("glide", 0.5f);
    p->updateVoiceParameters (false, false);
    EXPECT_FLOAT_EQ (cached (sounding, kavro::settingGlideTime), 0.5f);
    EXPECT_EQ (cached (silent, kavro::kCutoffValueIndex), oldCutoff);

    // A note-on sub-block brings the silent voices up to date before the note starts.
    p->updateVoiceParameters (true, false);
    EXPECT_EQ (cached (silent, kavro::kCutoffValueIndex), 5000.0f);
    EXPECT_FLOAT_EQ (cached (silent, kavro::settingGlideTime), 0.5f);

    // Nothing has changed since the last push, yet the display must still be updated, so
    // publishing cannot depend on whether voices were called.
    p->updateVoiceParameters (true, true);
    EXPECT_EQ (published (*p, D::filterCutoff), 5000.0f);
}

// Checks that each parameter lands at the right index in the unit the voice expects. The silent
// voice is read, which works because every push here goes to all voices.
TEST_F (VoicePushOnVoices, VoicesTakeTheParameterForms)
{
    struct Case { const char* id; float plain; int index; float expected; };
    const Case cases[] = {
        { "osc1FineTune", 50.0f, kavro::settingOsc1Semitones, 0.5f }, // cents to semitones, pitch 0
        { "ampEnvelopeMode", 1.0f, kavro::settingAmpEnvelopeMode, 1.0f },
        { "filterType", 2.0f, kavro::settingFilterModel, 2.0f },
        { "voiceMono", 1.0f, kavro::settingMonoMode, 1.0f },
        { "subOctave", -2.0f, kavro::settingSubOctave, -2.0f },
    };
    // Pitch and fine tune share one semitone value, so with pitch at 0 the first row shows fine
    // tune alone: 50 cents / 100 = 0.5.
    p->setParameterPlain ("pitch", 0.0f);
    for (const auto& c : cases)
    {
        p->setParameterPlain (c.id, c.plain);
        p->updateVoiceParameters (true, true);
        EXPECT_FLOAT_EQ (cached (silent, c.index), c.expected) << c.id;
    }
}
} // namespace
