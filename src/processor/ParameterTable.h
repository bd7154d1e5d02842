/*
 * Describes the parameters as compile-time data, without creating a JUCE object. Rows made by
 * floatParameter(), choiceParameter() and boolParameter() form tables, and fixedParameters() or
 * parameterFamily() wraps each table in a group that says whether its rows are used once or
 * repeated under a number. kParameterGroups puts the groups in sequence, and countParameters()
 * adds them up so that the static_asserts at the end stop the build when a table and the constants
 * in ParameterIds.h disagree. Tables and groups hold plain pointers to arrays of static lifetime,
 * so nothing here owns or frees memory.
 */
#pragma once

#include "processor/ParameterIds.h"

#include <cstddef>
#include <iterator>

// The parameter tree as data. createParameterLayout() walks kParameterGroups in
// order, so the order of the rows below is the host's parameter order; the
// audio path and the editor read the choice lists (matrix sources and
// destinations above all) from here.
namespace kavro
{
// Selects the JUCE class in makeParameter() and thereby which fields of a ParameterDefinition are
// read. A new kind needs a case in that switch.
enum class ParameterKind
{
    Float,  // continuous or stepped range
    Choice, // plain value is the index of the chosen text
    Bool    // plain value 0 or 1
};

// A view of a constexpr array of texts.
struct TextList
{
    // The empty list that Float and Bool rows carry: null texts and size 0, so a loop over it does
    // nothing but indexing it is not allowed.
    constexpr TextList() = default;

    // Not explicit, so that a text array can be passed straight to choiceParameter(). N is deduced
    // from the array, which keeps the size right when a text is added.
    template <std::size_t N>
    constexpr TextList (const char* const (&textsToUse)[N]) : texts (textsToUse), size ((int) N) {}

    // No range check: the index must be in 0..size - 1.
    constexpr const char* operator[] (int index) const { return texts[index]; }

    // Points at the caller's array, which must outlive the view; the namespace-scope arrays below
    // do.
    const char* const* texts = nullptr;
    int size = 0;
};

// --- choice lists, index 0 first ------------------------------------------------------------
inline constexpr const char* kOsc1Waveforms[] = { "Sine", "Saw", "Square", "Triangle", "DualSaw", "OctaveSaw" };
// Shared by waveform2 and both SyncWave parameters. The four texts match the first four of
// kOsc1Waveforms, so an index up to 3 means the same wave in both lists.
inline constexpr const char* kFourWaveforms[] = { "Sine", "Saw", "Square", "Triangle" };
// Index 1 is Square here but Saw in the oscillator lists, so an index cannot be carried over
// between them.
inline constexpr const char* kSubWaveforms[] = { "Sine", "Square" };
inline constexpr const char* kFilterModels[] = { "Kavro Ladder 24", "Kavro Ladder 12", "Kavro OTA 24", "Kavro State 12" };
inline constexpr const char* kFilterSlopes[] = { "12 dB", "24 dB" };
inline constexpr const char* kStateModes[] = { "LP", "BP", "HP" };
// Shared by the amp and the filter envelope, so a change here reaches both parameters.
inline constexpr const char* kEnvelopeModes[] = { "Classic", "Analog" };
inline constexpr const char* kTriggerModes[] = { "Normal", "Legato" };
// The parameter's plain value is the index, not the count: index 3 stands for "6".
inline constexpr const char* kUnisonCounts[] = { "1", "2", "4", "6", "8" };
// The index is also written as a float in the Sync column of kLfoDefaults, so a new order here
// needs new numbers there.
inline constexpr const char* kLfoSyncModes[] = { "OFF", "TEMPO", "BEAT" };
inline constexpr const char* kLfoRetriggerModes[] = { "OFF", "FIRST", "EACH" };
// Keeps the same order as kMatrixModifiers from index 1 on: index 4 is LFO 1 in both. Only the
// text of index 0 differs.
inline constexpr const char* kMatrixSources[] = { "Off", "Mod Wheel", "Velocity", "Aftertouch", "LFO 1", "LFO 2",
                                                  "LFO 3", "Amp Env", "Mod Env", "Note", "Key Track" };
inline constexpr const char* kMatrixModifiers[] = { "None", "Mod Wheel", "Velocity", "Aftertouch", "LFO 1", "LFO 2",
                                                    "LFO 3", "Amp Env", "Mod Env", "Note", "Key Track" };
// The modulation destinations of the whole audio path, in matrix order. The
// last text really is the ten characters "OSC 2 Puls".
inline constexpr const char* kMatrixDestinations[] = {
    "Filter Cutoff", "Filter Resonance", "OSC 1 Pitch", "OSC 2 Pitch", "OSC 1 Level",
    "OSC 2 Level", "Amp Level", "All FX Mixes", "OSC 1 Character", "Filter Drive",
    "Filter Env Amount", "OSC 1 Fine Pitch", "OSC 2 Fine Pitch", "Sub Level", "Noise Level",
    "Filter Key Follow", "Analog Voice", "Amp Attack", "Amp Decay", "Amp Sustain",
    "Amp Release", "Filter Attack", "Filter Decay", "Filter Sustain", "Filter Release",
    "Phaser Mix", "Chorus Mix", "Delay Mix", "Reverb Mix", "OSC 2 Puls"
};
// Follows the list, currently 30. The list has no "off" entry, so index 0 is a real destination; a
// slot in its default state is idle through its source "Off" and its depth 0.
inline constexpr int kNumModulationDestinations = (int) std::size (kMatrixDestinations);
// Hosts store a choice as index / (size - 1), so even a text added at the end moves recorded
// automation: "Cross" is 0.5 with three texts, but with four 0.5 x 3 = 1.5 would round to index 2.
inline constexpr const char* kDelayModes[] = { "Stereo", "Cross", "Ping-Pong" };
inline constexpr const char* kNoiseTypes[] = { "White", "Pink", "Brown", "Blue" };
inline constexpr const char* kChorusModes[] = { "Chorus", "Ensemble" };
// "Use Source", then the names of the macro parameters.
inline constexpr const char* kMacroSources[] = { "Use Source", "Macro 1", "Macro 2", "Macro 3", "Macro 4",
                                                 "Macro 5", "Macro 6", "Macro 7", "Macro 8" };

// --- one parameter ----------------------------------------------------------------------------
// Inside a family, id and name are the suffixes that follow the family prefix and number.
struct ParameterDefinition
{
    // With the family prefix and number in front, the ID must be unique in the whole layout. Saved
    // state is keyed by it, so renaming an ID cuts the parameter off from values stored earlier.
    const char* id = "";
    const char* name = "";
    ParameterKind kind = ParameterKind::Float;
    // The default, including one from instanceDefaults, has to lie inside this range.
    float start = 0.0f, end = 1.0f; // Float only
    // Steps count from start, not from zero: resonance takes 0.05, 0.06, 0.07 and so on.
    float step = 0.0f;              // Float only; 0 = continuous
    // Below 1 the low end gets more of the control's travel. Cutoff has 0.35, so its middle
    // position gives 0.5^(1 / 0.35) = 0.138 of the range, about 2.8 kHz rather than 10 kHz.
    float skew = 1.0f;              // Float only; never symmetric
    // Ignored when the group brings instanceDefaults, as the LFO group does.
    float defaultValue = 0.0f;      // plain value: choice index, bool 0 or 1
    TextList choices;               // Choice only
    // JUCE uses it to order Audio Unit parameters, so parameters added later take a higher number
    // and the earlier ones keep their places.
    int versionHint = 1;
};

constexpr ParameterDefinition floatParameter (const char* id, const char* name, float start, float end, float step,
                                        float skew, float defaultValue, int versionHint = 1)
{
    // The values are matched to the fields by position, here and in the two helpers below, so a
    // field inserted in the middle of ParameterDefinition means changing all three.
    return { id, name, ParameterKind::Float, start, end, step, skew, defaultValue, {}, versionHint };
}

constexpr ParameterDefinition choiceParameter (const char* id, const char* name, TextList choices, int defaultIndex,
                                         int versionHint = 1)
{
    // The cast is required, since braces do not accept an int variable for a float field. The
    // range values are only fillers: JUCE derives a choice's range from the number of texts.
    return { id, name, ParameterKind::Choice, 0.0f, 1.0f, 0.0f, 1.0f, (float) defaultIndex, choices, versionHint };
}

// Every switch starts off.
constexpr ParameterDefinition boolParameter (const char* id, const char* name, int versionHint = 1)
{
    // Range, step and skew are fillers here too, because the Bool case reads only the default.
    return { id, name, ParameterKind::Bool, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, {}, versionHint };
}

// --- the tables -------------------------------------------------------------------------------
// Oscillators, sub, noise, filter, envelopes, voicing and master.
inline constexpr ParameterDefinition kVoiceParameters[] = {
    choiceParameter ("waveform", "OSC 1 Waveform", kOsc1Waveforms, 1),
    floatParameter ("octave", "OSC 1 Octave", -2.0f, 2.0f, 1.0f, 1.0f, 0.0f),
    floatParameter ("pitch", "OSC 1 Pitch", -12.0f, 12.0f, 1.0f, 1.0f, 0.0f),
    floatParameter ("osc1FineTune", "OSC 1 Fine Tune", -100.0f, 100.0f, 0.1f, 1.0f, 0.0f),
    floatParameter ("oscLevel", "OSC 1 Volume", 0.0f, 1.0f, 0.01f, 1.0f, 0.8f),
    floatParameter ("osc1Character", "OSC 1 Character", 0.0f, 1.0f, 0.001f, 1.0f, 0.35f),
    choiceParameter ("waveform2", "OSC 2 Waveform", kFourWaveforms, 2),
    floatParameter ("octave2", "OSC 2 Octave", -2.0f, 2.0f, 1.0f, 1.0f, 0.0f),
    floatParameter ("pitch2", "OSC 2 Pitch", -12.0f, 12.0f, 1.0f, 1.0f, 0.0f),
    floatParameter ("osc2FineTune", "OSC 2 Fine Tune", -100.0f, 100.0f, 0.1f, 1.0f, 0.0f),
    floatParameter ("oscLevel2", "OSC 2 Volume", 0.0f, 1.0f, 0.01f, 1.0f, 0.65f),
    floatParameter ("osc2PulseWidth", "OSC 2 Pulse Width", 0.1f, 0.9f, 0.001f, 1.0f, 0.5f),
    floatParameter ("oscMix", "OSC Mix", 0.0f, 1.0f, 0.01f, 1.0f, 0.35f),
    choiceParameter ("subWaveform", "Sub Waveform", kSubWaveforms, 0),
    floatParameter ("subOctave", "Sub Octave", -2.0f, -1.0f, 1.0f, 1.0f, -1.0f),
    floatParameter ("subLevel", "Sub Level", 0.0f, 1.0f, 0.01f, 1.0f, 0.0f),
    floatParameter ("noiseLevel", "Noise Level", 0.0f, 1.0f, 0.01f, 1.0f, 0.0f),
    boolParameter ("osc1Bypass", "OSC 1 Bypass"),
    boolParameter ("osc2Bypass", "OSC 2 Bypass"),
    boolParameter ("subBypass", "Sub Bypass"),
    boolParameter ("noiseBypass", "Noise Bypass"),
    floatParameter ("cutoff", "Cutoff", 40.0f, 20000.0f, 1.0f, 0.35f, 12000.0f),
    floatParameter ("resonance", "Resonance", 0.05f, 1.0f, 0.01f, 1.0f, 0.2f),
    floatParameter ("keyFollow", "Filter Key Follow", 0.0f, 1.0f, 0.01f, 1.0f, 0.25f),
    choiceParameter ("filterType", "Filter Model", kFilterModels, 0),
    choiceParameter ("filterSlope", "Legacy Filter Slope", kFilterSlopes, 1),
    choiceParameter ("filterStateMode", "Kavro State 12 Mode", kStateModes, 0),
    floatParameter ("filterDrive", "Filter Drive", 1.0f, 8.0f, 0.01f, 0.5f, 1.0f),
    floatParameter ("filterEnvAmount", "Filter Env Amount", -1.0f, 1.0f, 0.01f, 1.0f, 0.5f),
    boolParameter ("filterBypass", "Filter Bypass"),
    floatParameter ("attack", "Amp Attack", 0.001f, 8.0f, 0.001f, 0.3f, 0.02f),
    floatParameter ("decay", "Amp Decay", 0.001f, 8.0f, 0.001f, 0.3f, 0.25f),
    floatParameter ("sustain", "Amp Sustain", 0.0f, 1.0f, 0.01f, 1.0f, 0.75f),
    floatParameter ("release", "Amp Release", 0.001f, 12.0f, 0.001f, 0.3f, 0.4f),
    floatParameter ("ampCurve", "Amp Envelope Curve", -1.0f, 1.0f, 0.01f, 1.0f, 0.0f),
    floatParameter ("ampVelocity", "Amp Velocity", 0.0f, 1.0f, 0.01f, 1.0f, 1.0f),
    choiceParameter ("ampEnvelopeMode", "Amp Envelope Mode", kEnvelopeModes, 0),
    floatParameter ("filterAttack", "Filter Attack", 0.001f, 8.0f, 0.001f, 0.3f, 0.01f),
    floatParameter ("filterDecay", "Filter Decay", 0.001f, 8.0f, 0.001f, 0.3f, 0.18f),
    floatParameter ("filterSustain", "Filter Sustain", 0.0f, 1.0f, 0.01f, 1.0f, 0.65f),
    floatParameter ("filterRelease", "Filter Release", 0.001f, 12.0f, 0.001f, 0.3f, 0.24f),
    floatParameter ("filterCurve", "Filter Envelope Curve", -1.0f, 1.0f, 0.01f, 1.0f, 0.0f),
    floatParameter ("filterVelocity", "Filter Velocity", 0.0f, 1.0f, 0.01f, 1.0f, 0.0f),
    choiceParameter ("filterEnvelopeMode", "Filter Envelope Mode", kEnvelopeModes, 0),
    boolParameter ("voiceMono", "Mono"),
    floatParameter ("glide", "Glide", 0.0f, 2.0f, 0.001f, 0.45f, 0.05f),
    floatParameter ("glideCurve", "Glide Curve", -1.0f, 1.0f, 0.01f, 1.0f, 0.0f),
    choiceParameter ("triggerMode", "Trigger Mode", kTriggerModes, 0),
    choiceParameter ("unisonVoices", "Unison Voices", kUnisonCounts, 0),
    floatParameter ("unisonDetune", "Unison Detune", 0.0f, 40.0f, 0.1f, 1.0f, 10.0f),
    floatParameter ("unisonSpread", "Unison Spread", 0.0f, 1.0f, 0.01f, 1.0f, 0.65f),
    floatParameter ("unisonWidth", "Unison Stereo Width", 0.0f, 1.0f, 0.01f, 1.0f, 0.75f),
    floatParameter ("mainOctave", "Main Octave", -3.0f, 3.0f, 1.0f, 1.0f, 0.0f),
    floatParameter ("mainKeyFollow", "Main Key Follow", 0.0f, 2.0f, 0.01f, 1.0f, 1.0f),
    floatParameter ("randomPitch", "Random Pitch", 0.0f, 50.0f, 0.1f, 1.0f, 0.0f),
    floatParameter ("analogAmount", "Analog Voice", 0.0f, 1.0f, 0.001f, 1.0f, 0.0f),
    floatParameter ("pitchBendDown", "Pitchbend Down", 1.0f, 12.0f, 1.0f, 1.0f, 2.0f),
    floatParameter ("pitchBendUp", "Pitchbend Up", 1.0f, 12.0f, 1.0f, 1.0f, 2.0f),
    floatParameter ("tune", "Tune", -100.0f, 100.0f, 0.1f, 1.0f, 0.0f),
    floatParameter ("master", "Volume", 0.0f, 1.0f, 0.01f, 1.0f, 0.8f),
};

// Per LFO; the defaults differ between the LFOs (kLfoDefaults).
inline constexpr ParameterDefinition kLfoParameters[] = {
    floatParameter ("Wave", " Wave", 0.0f, 1.0f, 1.0f / 6.0f, 1.0f, 0.0f), // seven wave positions
    floatParameter ("Shape", " Shape", 0.0f, 1.0f, 0.01f, 1.0f, 0.0f),
    floatParameter ("Phase", " Phase", 0.0f, 1.0f, 0.001f, 1.0f, 0.0f),
    floatParameter ("Rate", " Rate", 0.01f, 20.0f, 0.01f, 0.35f, 0.0f),
    choiceParameter ("Sync", " Sync Mode", kLfoSyncModes, 0),
    choiceParameter ("Retrig", " Retrigger Mode", kLfoRetriggerModes, 0),
};

// [lfo][parameter], in the order of kLfoParameters.
inline constexpr float kLfoDefaults[kNumLfos][std::size (kLfoParameters)] = {
    { 1.0f / 6.0f, 0.5f, 0.0f, 3.5f, 1.0f, 2.0f },  // TEMPO, EACH
    { 1.0f / 3.0f, 0.3f, 0.0f, 1.25f, 0.0f, 0.0f }, // OFF, OFF
    { 1.0f / 6.0f, 0.6f, 0.0f, 7.0f, 0.0f, 2.0f },  // OFF, EACH
};

// Per modulation-matrix slot.
inline constexpr ParameterDefinition kMatrixSlotParameters[] = {
    choiceParameter ("Source", " Source", kMatrixSources, 0),
    floatParameter ("Offset", " Offset", -1.0f, 1.0f, 0.01f, 1.0f, 0.0f),
    choiceParameter ("Modifier", " Modifier", kMatrixModifiers, 0),
    floatParameter ("Depth", " Depth", -1.0f, 1.0f, 0.01f, 1.0f, 0.0f),
    choiceParameter ("Destination", " Destination", kMatrixDestinations, 0),
};

// These 45 rows take layout positions 158 to 202, after 60 voice, 18 LFO and 80 matrix parameters.
// A row inserted here would move every parameter of the later groups, which is why a late effect
// parameter such as fxChorusMode has its own table further down.
inline constexpr ParameterDefinition kEffectParameters[] = {
    floatParameter ("fxPhaserRate", "Phaser Rate", 0.01f, 10.0f, 0.01f, 1.0f, 0.8f),
    floatParameter ("fxPhaserDepth", "Phaser Depth", 0.0f, 1.0f, 0.01f, 1.0f, 0.45f),
    floatParameter ("fxPhaserFeedback", "Phaser Feedback", -0.95f, 0.95f, 0.01f, 1.0f, 0.2f),
    floatParameter ("fxPhaserMix", "Phaser Mix", 0.0f, 1.0f, 0.01f, 1.0f, 0.12f),
    floatParameter ("fxPhaserLowCut", "Phaser Low Cut", 20.0f, 2000.0f, 1.0f, 0.35f, 90.0f),
    floatParameter ("fxPhaserHighCut", "Phaser High Cut", 1000.0f, 20000.0f, 1.0f, 0.35f, 14000.0f),
    boolParameter ("fxPhaserSync", "Phaser Sync"),
    floatParameter ("fxPhaserPhase", "Phaser Phase", 0.0f, 180.0f, 1.0f, 1.0f, 0.0f),
    floatParameter ("fxPhaserShift", "Phaser Shift", 80.0f, 4000.0f, 1.0f, 0.35f, 1300.0f),
    boolParameter ("fxPhaserBypass", "Phaser Bypass"),
    floatParameter ("fxChorusRate", "Chorus Rate", 0.01f, 10.0f, 0.01f, 1.0f, 0.35f),
    floatParameter ("fxChorusDepth", "Chorus Depth", 0.0f, 1.0f, 0.01f, 1.0f, 0.45f),
    floatParameter ("fxChorusDelay", "Chorus Delay", 1.0f, 30.0f, 0.01f, 1.0f, 8.0f),
    floatParameter ("fxChorusFeedback", "Chorus Feedback", -0.95f, 0.95f, 0.01f, 1.0f, 0.08f),
    floatParameter ("fxChorusMix", "Chorus Mix", 0.0f, 1.0f, 0.01f, 1.0f, 0.2f),
    floatParameter ("fxChorusWidth", "Chorus Width", 0.0f, 1.0f, 0.01f, 1.0f, 0.75f),
    boolParameter ("fxChorusSync", "Chorus Sync"),
    floatParameter ("fxChorusPhase", "Chorus Phase", 0.0f, 180.0f, 1.0f, 1.0f, 0.0f),
    boolParameter ("fxChorusBypass", "Chorus Bypass"),
    floatParameter ("fxDelayTime", "Delay Time", 0.02f, 2.0f, 0.001f, 0.35f, 0.28f),
    floatParameter ("fxDelayFeedback", "Delay Feedback", 0.0f, 0.95f, 0.01f, 1.0f, 0.28f),
    floatParameter ("fxDelayMix", "Delay Mix", 0.0f, 1.0f, 0.01f, 1.0f, 0.16f),
    floatParameter ("fxDelayTone", "Delay Tone", 0.0f, 1.0f, 0.01f, 1.0f, 0.65f),
    floatParameter ("fxDelaySpread", "Delay Spread", 0.0f, 1.0f, 0.01f, 1.0f, 0.35f),
    floatParameter ("fxDelayHighCut", "Delay High Frequency", 1000.0f, 20000.0f, 1.0f, 0.35f, 10000.0f),
    boolParameter ("fxDelaySync", "Delay Sync"),
    floatParameter ("fxDelayLR", "Delay L/R", -1.0f, 1.0f, 0.01f, 1.0f, 0.0f),
    floatParameter ("fxDelayFeedbackLR", "Delay Feedback L/R", -1.0f, 1.0f, 0.01f, 1.0f, 0.0f),
    choiceParameter ("fxDelayMode", "Delay Mode", kDelayModes, 0),
    boolParameter ("fxDelayBypass", "Delay Bypass"),
    floatParameter ("fxReverbPredelay", "Reverb Predelay", 0.0f, 500.0f, 0.1f, 1.0f, 24.0f),
    floatParameter ("fxReverbSize", "Reverb Room Size", 0.0f, 1.0f, 0.01f, 1.0f, 0.32f),
    floatParameter ("fxReverbDamping", "Reverb Damping", 0.0f, 1.0f, 0.01f, 1.0f, 0.38f),
    floatParameter ("fxReverbHighCut", "Reverb High Cut", 500.0f, 20000.0f, 1.0f, 0.35f, 12000.0f),
    floatParameter ("fxReverbWidth", "Reverb Width", 0.0f, 1.0f, 0.01f, 1.0f, 0.92f),
    floatParameter ("fxReverbMix", "Reverb Mix", 0.0f, 1.0f, 0.01f, 1.0f, 0.18f),
    floatParameter ("fxReverbMainTime", "Reverb Main Time", 0.3f, 10.0f, 0.01f, 0.45f, 3.5f),
    floatParameter ("fxReverbHighTime", "Reverb High Time", -1.0f, 1.0f, 0.01f, 1.0f, -0.2f),
    floatParameter ("fxReverbHighFreq", "Reverb High Frequency", 1000.0f, 12000.0f, 1.0f, 0.35f, 3600.0f),
    floatParameter ("fxReverbLowTime", "Reverb Low Time", -1.0f, 1.0f, 0.01f, 1.0f, 0.2f),
    floatParameter ("fxReverbLowFreq", "Reverb Low Frequency", 80.0f, 2000.0f, 1.0f, 0.35f, 360.0f),
    boolParameter ("fxReverbChorusing", "Reverb Chorusing"),
    floatParameter ("fxReverbChorusRate", "Reverb Chorus Rate", 0.01f, 1.0f, 0.01f, 0.5f, 0.25f),
    floatParameter ("fxReverbChorusDepth", "Reverb Chorus Depth", 0.0f, 1.0f, 0.01f, 1.0f, 0.3f),
    boolParameter ("fxReverbBypass", "Reverb Bypass"),
};

// Added after the effects; their version hints record which release added them.
inline constexpr ParameterDefinition kNoiseTypeToRingModParameters[] = {
    choiceParameter ("noiseType", "Noise Type", kNoiseTypes, 0),
    boolParameter ("unisonPerformance", "Unison Performance", 2),
    boolParameter ("hardSync", "OSC Hard Sync", 3),
    floatParameter ("ringModMix", "Ring Mod Mix", 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 3),
};

// The instance loop is the outer one, so the layout order is osc1Sync, osc1SyncShape, osc2Sync,
// osc2SyncShape.
inline constexpr ParameterDefinition kOscSyncParameters[] = {
    boolParameter ("Sync", " Sync", 4),
    floatParameter ("SyncShape", " Sync Shape", 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, 4),
};

// Has to stay apart from kOscSyncParameters: as a third row there, osc1SyncWave would land before
// osc2Sync and shift it. The default index 1 is Saw.
inline constexpr ParameterDefinition kOscSyncWaveParameters[] = {
    choiceParameter ("SyncWave", " Sync Wave", kFourWaveforms, 1, 5),
};

// A fixed group of one row, which keeps the positions of the other effect parameters unchanged.
inline constexpr ParameterDefinition kChorusModeParameters[] = {
    choiceParameter ("fxChorusMode", "Chorus Mode", kChorusModes, 0, 6),
};

// Expands like the sync family, with each oscillator's switch directly before its position.
inline constexpr ParameterDefinition kOscWavetableParameters[] = {
    boolParameter ("Wavetable", " Wavetable", 7),
    floatParameter ("WavetablePosition", " Wavetable Position", 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, 7),
};

// Exists for oscillator 2 alone, so the number is written into the ID and the row goes into a
// fixed group; a family would start at 1.
inline constexpr ParameterDefinition kFormantLockParameters[] = {
    boolParameter ("osc2FormantLock", "OSC 2 Formant Lock", 8),
};

// One row repeated kNumMacros times. Instance n belongs to index n of kMacroSources, where index 0
// is taken by "Use Source".
inline constexpr ParameterDefinition kMacroParameters[] = {
    floatParameter ("", "", 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, 9),
};

// A second family with the prefix "matrix", so a slot's six parameters are not contiguous. Slot 3
// has its first five at positions 88 to 92 and its macro source at 229. Code that steps through
// slots by position must treat the two runs separately.
inline constexpr ParameterDefinition kMatrixMacroSourceParameters[] = {
    choiceParameter ("MacroSource", " Macro Source", kMacroSources, 0, 9),
};

// Likewise apart from the other six LFO parameters, at positions 243 to 245, the last of the
// layout.
inline constexpr ParameterDefinition kLfoUnipolarParameters[] = {
    boolParameter ("Unipolar", " Unipolar", 10),
};

// --- the layout -------------------------------------------------------------------------------
// A run of parameters: either fixed IDs (instances 0), or a family whose
// members are created for n = 1..instances with ID idPrefix + n + member ID
// and name namePrefix + n + member name.
struct ParameterGroup
{
    const char* idPrefix = "";
    const char* namePrefix = "";
    // 0 and 1 both create one set of members, but 1 would put the number 1 into the IDs and names.
    int instances = 0;
    // Not owned: points at one of the tables above.
    const ParameterDefinition* members = nullptr;
    int numMembers = 0;
    // Null keeps the members' own defaults. Otherwise it must hold instances x numMembers values,
    // 3 x 6 = 18 for the LFOs; the pointer carries no length, so nothing checks this.
    const float* instanceDefaults = nullptr; // [instances][numMembers], replacing the members' defaults

    // A fixed group counts once although its instances field is 0; the matrix family gives 16 x 5
    // = 80.
    constexpr int size() const { return (instances > 0 ? instances : 1) * numMembers; }
};

// Takes the table by reference to keep its length. A plain pointer would not compile, so
// numMembers cannot drift from the table.
template <std::size_t N>
constexpr ParameterGroup fixedParameters (const ParameterDefinition (&specs)[N])
{
    return { "", "", 0, specs, (int) N, nullptr };
}

// A two-dimensional default table is passed as the address of its first element, with one row per
// instance and one column per member. The member order of both tables must agree.
template <std::size_t N>
constexpr ParameterGroup parameterFamily (const char* idPrefix, const char* namePrefix, int instances,
                                          const ParameterDefinition (&members)[N], const float* instanceDefaults = nullptr)
{
    return { idPrefix, namePrefix, instances, members, (int) N, instanceDefaults };
}

// Position in this array decides the layout position of everything after it, so new groups belong
// at the end. A prefix may appear in several groups as long as the member IDs differ: "osc" is
// used three times, "lfo" and "matrix" twice.
inline constexpr ParameterGroup kParameterGroups[] = {
    fixedParameters (kVoiceParameters),
    parameterFamily ("lfo", "LFO ", kNumLfos, kLfoParameters, &kLfoDefaults[0][0]),
    parameterFamily ("matrix", "Matrix ", kNumMatrixSlots, kMatrixSlotParameters),
    fixedParameters (kEffectParameters),
    fixedParameters (kNoiseTypeToRingModParameters),
    parameterFamily ("osc", "OSC ", 2, kOscSyncParameters),
    parameterFamily ("osc", "OSC ", 2, kOscSyncWaveParameters),
    fixedParameters (kChorusModeParameters),
    parameterFamily ("osc", "OSC ", 2, kOscWavetableParameters),
    fixedParameters (kFormantLockParameters),
    parameterFamily ("macro", "Macro ", kNumMacros, kMacroParameters),
    parameterFamily ("matrix", "Matrix ", kNumMatrixSlots, kMatrixMacroSourceParameters),
    parameterFamily ("lfo", "LFO ", kNumLfos, kLfoUnipolarParameters),
};

// Runs at compile time for the assertion below, using the same instance rule as the loops in
// createParameterLayout().
constexpr int countParameters()
{
    int total = 0;
    for (const auto& group : kParameterGroups)
        total += group.size();
    return total;
}

// Compares only the total: swapped rows, or one row added and another removed, still pass.
static_assert (countParameters() == kNumParameters);
// Guards the column count of the LFO table, which the audio and editor code can only know through
// the constant.
static_assert (std::size (kLfoParameters) == (size_t) kLfoParamsPerLfo);
// One more than the macros because of "Use Source". The texts themselves are not compared with the
// macro names.
static_assert (std::size (kMacroSources) == (size_t) kNumMacros + 1);
} // namespace kavro
