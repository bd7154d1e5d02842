/*
 * Checks that the parameter layout gives a host exactly 246 parameters with fixed positions, IDs,
 * names, ranges, defaults and version hints, and that the processor holds a raw-value pointer for
 * each of them. The expected rows come from three small helpers; single parameters are listed by
 * hand, repeated groups are generated in loops, and a final sort makes row i describe host
 * parameter i. The first two tests read the layout through a bare host, while the third builds the
 * real processor and compares its cached pointers with those of its own tree. A new parameter
 * needs a new row and a new count wherever 246 is stated.
 */
#include <gtest/gtest.h>

#include "processor/ParameterLayout.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

// The parameter layout checked against a golden table written out by hand,
// independently of the tables the layout is built from.
namespace
{
using Texts = std::vector<std::string>;

// Selects both the JUCE parameter class a row must cast to and the fields that are compared for
// it.
enum class Kind { Float, Choice, Bool };

// One row of the table. It is an aggregate filled by position in the three helpers below, so
// reordering or inserting a field means changing their brace lists as well.
struct Expected
{
    // Subtract 1 to get the index into the host's parameter list: number 22, the cutoff, is read
    // from index 21.
    int number; // 1-based position in host order
    std::string id, name;
    Kind kind;
    // The four range fields carry meaning for Float rows only. The other kinds leave them at 0 and
    // the comparison does not look at them.
    float start, end, step, skew, defaultValue; // defaultValue: plain (choice index, switch 0/1)
    // Filled for Choice rows only. The order matters, because a choice is stored as an index into
    // this list.
    Texts choices;
    // The version hint given to the JUCE parameter ID. It is not derived from the position: number
    // 207 has hint 3 while number 214 has 6.
    int versionHint;
};

// Builds a Float row from a range in plain units. A step of 0 means no snapping, and a skew of 1
// means a linear knob; a skew below 1 gives more of the knob's travel to the low end.
Expected number (int n, std::string id, std::string name, float start, float end, float step, float skew,
                 float defaultValue, int version)
{
    return { n, std::move (id), std::move (name), Kind::Float, start, end, step, skew, defaultValue, {}, version };
}

// Builds a Choice row. The default is an index, not a text: "waveform2" with default 2 over
// fourWaves starts on "Square".
Expected choice (int n, std::string id, std::string name, const Texts& texts, int defaultIndex, int version)
{
    // The cast is needed because a brace list does not allow a non-constant int to narrow to
    // float. Small indices are exact as floats, so the later equality checks hold.
    return { n, std::move (id), std::move (name), Kind::Choice, 0, 0, 0, 0, (float) defaultIndex, texts, version };
}

Expected toggle (int n, std::string id, std::string name, int version) // every switch starts off
{
    return { n, std::move (id), std::move (name), Kind::Bool, 0, 0, 0, 0, 0.0f, {}, version };
}

// The choice texts are compared whole, in order and by exact spelling. This list has two entries
// more than fourWaves, so the two oscillators' waveform parameters cannot share one.
const Texts osc1Waves { "Sine", "Saw", "Square", "Triangle", "DualSaw", "OctaveSaw" };
// Used by the second oscillator's waveform and by both SyncWave parameters, so a change here
// alters three expected rows.
const Texts fourWaves { "Sine", "Saw", "Square", "Triangle" };
const Texts subWaves { "Sine", "Square" };
const Texts filterModels { "Kavro Ladder 24", "Kavro Ladder 12", "Kavro OTA 24", "Kavro State 12" };
const Texts slopes { "12 dB", "24 dB" };
const Texts stateModes { "LP", "BP", "HP" };
const Texts envelopeModes { "Classic", "Analog" };
const Texts triggerModes { "Normal", "Legato" };
// The texts are voice counts but the parameter's value is the index: index 2 stands for "4", not
// for 2 voices.
const Texts unisonCounts { "1", "2", "4", "6", "8" };
const Texts lfoSyncModes { "OFF", "TEMPO", "BEAT" };
const Texts lfoRetriggerModes { "OFF", "FIRST", "EACH" };
// Has the same entries as matrixModifiers except for the first, which is "Off" here and "None"
// there. The two stay separate because the texts are compared exactly.
const Texts matrixSources { "Off", "Mod Wheel", "Velocity", "Aftertouch", "LFO 1", "LFO 2",
                            "LFO 3", "Amp Env", "Mod Env", "Note", "Key Track" };
const Texts matrixModifiers { "None", "Mod Wheel", "Velocity", "Aftertouch", "LFO 1", "LFO 2",
                              "LFO 3", "Amp Env", "Mod Env", "Note", "Key Track" };
// Unlike the source and modifier lists, this one has no neutral entry. Index 0, the default, is
// "Filter Cutoff", so a fresh slot is idle because its source is "Off" and its depth is 0, not
// because of its destination.
const Texts matrixDestinations { "Filter Cutoff", "Filter Resonance", "OSC 1 Pitch", "OSC 2 Pitch",
                                 "OSC 1 Level", "OSC 2 Level", "Amp Level", "All FX Mixes",
                                 "OSC 1 Character", "Filter Drive", "Filter Env Amount", "OSC 1 Fine Pitch",
                                 "OSC 2 Fine Pitch", "Sub Level", "Noise Level", "Filter Key Follow",
                                 "Analog Voice", "Amp Attack", "Amp Decay", "Amp Sustain",
                                 "Amp Release", "Filter Attack", "Filter Decay", "Filter Sustain",
                                 "Filter Release", "Phaser Mix", "Chorus Mix", "Delay Mix",
                                 "Reverb Mix", "OSC 2 Puls" };
const Texts delayModes { "Stereo", "Cross", "Ping-Pong" };
const Texts noiseTypes { "White", "Pink", "Brown", "Blue" };
const Texts chorusModes { "Chorus", "Ensemble" };
// Index 0 leaves the choice to the slot's own source, and index n names macro n, so the index and
// the macro number agree without an offset.
const Texts macroSources { "Use Source", "Macro 1", "Macro 2", "Macro 3", "Macro 4",
                           "Macro 5", "Macro 6", "Macro 7", "Macro 8" };

// Every parameter, sorted by host position.
std::vector<Expected> goldenTable()
{
    // The rows may stand in any order, since they are sorted before use. The gaps in the numbers,
    // such as 61 to 158, are filled by the loops below; the 111 rows here and the 135 generated
    // ones make 246.
    std::vector<Expected> rows {
        choice (1, "waveform", "OSC 1 Waveform", osc1Waves, 1, 1),
        number (2, "octave", "OSC 1 Octave", -2, 2, 1, 1, 0, 1),
        number (3, "pitch", "OSC 1 Pitch", -12, 12, 1, 1, 0, 1),
        number (4, "osc1FineTune", "OSC 1 Fine Tune", -100, 100, 0.1, 1, 0, 1),
        number (5, "oscLevel", "OSC 1 Volume", 0, 1, 0.01, 1, 0.8, 1),
        number (6, "osc1Character", "OSC 1 Character", 0, 1, 0.001, 1, 0.35, 1),
        choice (7, "waveform2", "OSC 2 Waveform", fourWaves, 2, 1),
        number (8, "octave2", "OSC 2 Octave", -2, 2, 1, 1, 0, 1),
        number (9, "pitch2", "OSC 2 Pitch", -12, 12, 1, 1, 0, 1),
        number (10, "osc2FineTune", "OSC 2 Fine Tune", -100, 100, 0.1, 1, 0, 1),
        number (11, "oscLevel2", "OSC 2 Volume", 0, 1, 0.01, 1, 0.65, 1),
        number (12, "osc2PulseWidth", "OSC 2 Pulse Width", 0.1, 0.9, 0.001, 1, 0.5, 1),
        number (13, "oscMix", "OSC Mix", 0, 1, 0.01, 1, 0.35, 1),
        choice (14, "subWaveform", "Sub Waveform", subWaves, 0, 1),
        number (15, "subOctave", "Sub Octave", -2, -1, 1, 1, -1, 1),
        number (16, "subLevel", "Sub Level", 0, 1, 0.01, 1, 0, 1),
        number (17, "noiseLevel", "Noise Level", 0, 1, 0.01, 1, 0, 1),
        toggle (18, "osc1Bypass", "OSC 1 Bypass", 1),
        toggle (19, "osc2Bypass", "OSC 2 Bypass", 1),
        toggle (20, "subBypass", "Sub Bypass", 1),
        toggle (21, "noiseBypass", "Noise Bypass", 1),
        number (22, "cutoff", "Cutoff", 40, 20000, 1, 0.35, 12000, 1),
        number (23, "resonance", "Resonance", 0.05, 1, 0.01, 1, 0.2, 1),
        number (24, "keyFollow", "Filter Key Follow", 0, 1, 0.01, 1, 0.25, 1),
        choice (25, "filterType", "Filter Model", filterModels, 0, 1),
        choice (26, "filterSlope", "Legacy Filter Slope", slopes, 1, 1),
        choice (27, "filterStateMode", "Kavro State 12 Mode", stateModes, 0, 1),
        number (28, "filterDrive", "Filter Drive", 1, 8, 0.01, 0.5, 1, 1),
        number (29, "filterEnvAmount", "Filter Env Amount", -1, 1, 0.01, 1, 0.5, 1),
        toggle (30, "filterBypass", "Filter Bypass", 1),
        number (31, "attack", "Amp Attack", 0.001, 8, 0.001, 0.3, 0.02, 1),
        number (32, "decay", "Amp Decay", 0.001, 8, 0.001, 0.3, 0.25, 1),
        number (33, "sustain", "Amp Sustain", 0, 1, 0.01, 1, 0.75, 1),
        number (34, "release", "Amp Release", 0.001, 12, 0.001, 0.3, 0.4, 1),
        number (35, "ampCurve", "Amp Envelope Curve", -1, 1, 0.01, 1, 0, 1),
        number (36, "ampVelocity", "Amp Velocity", 0, 1, 0.01, 1, 1, 1),
        choice (37, "ampEnvelopeMode", "Amp Envelope Mode", envelopeModes, 0, 1),
        number (38, "filterAttack", "Filter Attack", 0.001, 8, 0.001, 0.3, 0.01, 1),
        number (39, "filterDecay", "Filter Decay", 0.001, 8, 0.001, 0.3, 0.18, 1),
        number (40, "filterSustain", "Filter Sustain", 0, 1, 0.01, 1, 0.65, 1),
        number (41, "filterRelease", "Filter Release", 0.001, 12, 0.001, 0.3, 0.24, 1),
        number (42, "filterCurve", "Filter Envelope Curve", -1, 1, 0.01, 1, 0, 1),
        number (43, "filterVelocity", "Filter Velocity", 0, 1, 0.01, 1, 0, 1),
        choice (44, "filterEnvelopeMode", "Filter Envelope Mode", envelopeModes, 0, 1),
        toggle (45, "voiceMono", "Mono", 1),
        number (46, "glide", "Glide", 0, 2, 0.001, 0.45, 0.05, 1),
        number (47, "glideCurve", "Glide Curve", -1, 1, 0.01, 1, 0, 1),
        choice (48, "triggerMode", "Trigger Mode", triggerModes, 0, 1),
        choice (49, "unisonVoices", "Unison Voices", unisonCounts, 0, 1),
        number (50, "unisonDetune", "Unison Detune", 0, 40, 0.1, 1, 10, 1),
        number (51, "unisonSpread", "Unison Spread", 0, 1, 0.01, 1, 0.65, 1),
        number (52, "unisonWidth", "Unison Stereo Width", 0, 1, 0.01, 1, 0.75, 1),
        number (53, "mainOctave", "Main Octave", -3, 3, 1, 1, 0, 1),
        number (54, "mainKeyFollow", "Main Key Follow", 0, 2, 0.01, 1, 1, 1),
        number (55, "randomPitch", "Random Pitch", 0, 50, 0.1, 1, 0, 1),
        number (56, "analogAmount", "Analog Voice", 0, 1, 0.001, 1, 0, 1),
        number (57, "pitchBendDown", "Pitchbend Down", 1, 12, 1, 1, 2, 1),
        number (58, "pitchBendUp", "Pitchbend Up", 1, 12, 1, 1, 2, 1),
        number (59, "tune", "Tune", -100, 100, 0.1, 1, 0, 1),
        number (60, "master", "Volume", 0, 1, 0.01, 1, 0.8, 1),
        number (159, "fxPhaserRate", "Phaser Rate", 0.01, 10, 0.01, 1, 0.8, 1),
        number (160, "fxPhaserDepth", "Phaser Depth", 0, 1, 0.01, 1, 0.45, 1),
        number (161, "fxPhaserFeedback", "Phaser Feedback", -0.95, 0.95, 0.01, 1, 0.2, 1),
        number (162, "fxPhaserMix", "Phaser Mix", 0, 1, 0.01, 1, 0.12, 1),
        number (163, "fxPhaserLowCut", "Phaser Low Cut", 20, 2000, 1, 0.35, 90, 1),
        number (164, "fxPhaserHighCut", "Phaser High Cut", 1000, 20000, 1, 0.35, 14000, 1),
        toggle (165, "fxPhaserSync", "Phaser Sync", 1),
        number (166, "fxPhaserPhase", "Phaser Phase", 0, 180, 1, 1, 0, 1),
        number (167, "fxPhaserShift", "Phaser Shift", 80, 4000, 1, 0.35, 1300, 1),
        toggle (168, "fxPhaserBypass", "Phaser Bypass", 1),
        number (169, "fxChorusRate", "Chorus Rate", 0.01, 10, 0.01, 1, 0.35, 1),
        number (170, "fxChorusDepth", "Chorus Depth", 0, 1, 0.01, 1, 0.45, 1),
        number (171, "fxChorusDelay", "Chorus Delay", 1, 30, 0.01, 1, 8, 1),
        number (172, "fxChorusFeedback", "Chorus Feedback", -0.95, 0.95, 0.01, 1, 0.08, 1),
        number (173, "fxChorusMix", "Chorus Mix", 0, 1, 0.01, 1, 0.2, 1),
        number (174, "fxChorusWidth", "Chorus Width", 0, 1, 0.01, 1, 0.75, 1),
        toggle (175, "fxChorusSync", "Chorus Sync", 1),
        number (176, "fxChorusPhase", "Chorus Phase", 0, 180, 1, 1, 0, 1),
        toggle (177, "fxChorusBypass", "Chorus Bypass", 1),
        number (178, "fxDelayTime", "Delay Time", 0.02, 2, 0.001, 0.35, 0.28, 1),
        number (179, "fxDelayFeedback", "Delay Feedback", 0, 0.95, 0.01, 1, 0.28, 1),
        number (180, "fxDelayMix", "Delay Mix", 0, 1, 0.01, 1, 0.16, 1),
        number (181, "fxDelayTone", "Delay Tone", 0, 1, 0.01, 1, 0.65, 1),
        number (182, "fxDelaySpread", "Delay Spread", 0, 1, 0.01, 1, 0.35, 1),
        number (183, "fxDelayHighCut", "Delay High Frequency", 1000, 20000, 1, 0.35, 10000, 1),
        toggle (184, "fxDelaySync", "Delay Sync", 1),
        number (185, "fxDelayLR", "Delay L/R", -1, 1, 0.01, 1, 0, 1),
        number (186, "fxDelayFeedbackLR", "Delay Feedback L/R", -1, 1, 0.01, 1, 0, 1),
        choice (187, "fxDelayMode", "Delay Mode", delayModes, 0, 1),
        toggle (188, "fxDelayBypass", "Delay Bypass", 1),
        number (189, "fxReverbPredelay", "Reverb Predelay", 0, 500, 0.1, 1, 24, 1),
        number (190, "fxReverbSize", "Reverb Room Size", 0, 1, 0.01, 1, 0.32, 1),
        number (191, "fxReverbDamping", "Reverb Damping", 0, 1, 0.01, 1, 0.38, 1),
        number (192, "fxReverbHighCut", "Reverb High Cut", 500, 20000, 1, 0.35, 12000, 1),
        number (193, "fxReverbWidth", "Reverb Width", 0, 1, 0.01, 1, 0.92, 1),
        number (194, "fxReverbMix", "Reverb Mix", 0, 1, 0.01, 1, 0.18, 1),
        number (195, "fxReverbMainTime", "Reverb Main Time", 0.3, 10, 0.01, 0.45, 3.5, 1),
        number (196, "fxReverbHighTime", "Reverb High Time", -1, 1, 0.01, 1, -0.2, 1),
        number (197, "fxReverbHighFreq", "Reverb High Frequency", 1000, 12000, 1, 0.35, 3600, 1),
        number (198, "fxReverbLowTime", "Reverb Low Time", -1, 1, 0.01, 1, 0.2, 1),
        number (199, "fxReverbLowFreq", "Reverb Low Frequency", 80, 2000, 1, 0.35, 360, 1),
        toggle (200, "fxReverbChorusing", "Reverb Chorusing", 1),
        number (201, "fxReverbChorusRate", "Reverb Chorus Rate", 0.01, 1, 0.01, 0.5, 0.25, 1),
        number (202, "fxReverbChorusDepth", "Reverb Chorus Depth", 0, 1, 0.01, 1, 0.3, 1),
        toggle (203, "fxReverbBypass", "Reverb Bypass", 1),
        choice (204, "noiseType", "Noise Type", noiseTypes, 0, 1),
        toggle (205, "unisonPerformance", "Unison Performance", 2),
        toggle (206, "hardSync", "OSC Hard Sync", 3),
        number (207, "ringModMix", "Ring Mod Mix", 0, 1, 0, 1, 0, 3),
        choice (214, "fxChorusMode", "Chorus Mode", chorusModes, 0, 6),
        toggle (219, "osc2FormantLock", "OSC 2 Formant Lock", 8),
    };

    // Adds seven rows for each LFO. The index n counts from 1 to match the IDs and names, and i is
    // its zero-based form for the default arrays.
    for (int n = 1; n <= 3; ++n)
    {
        const auto id = "lfo" + std::to_string (n);
        const auto name = "LFO " + std::to_string (n);
        // Six neighbouring positions belong to each LFO: 61 to 66, 67 to 72 and 73 to 78. The
        // matrix block follows directly at 79.
        const int first = 61 + 6 * (n - 1);
        // These defaults differ between the LFOs, indexed by i. Both wave values are whole
        // multiples of the 1/6 step used below, so snapping keeps them.
        const float wave[] = { 1.0f / 6.0f, 1.0f / 3.0f, 1.0f / 6.0f };
        const float shape[] = { 0.5f, 0.3f, 0.6f };
        const float rate[] = { 3.5f, 1.25f, 7.0f };
        const int sync[] = { 1, 0, 0 };
        const int retrig[] = { 2, 0, 2 };
        const auto i = (size_t) (n - 1);

        rows.push_back (number (first, id + "Wave", name + " Wave", 0, 1, 1.0f / 6.0f, 1, wave[i], 1));
        rows.push_back (number (first + 1, id + "Shape", name + " Shape", 0, 1, 0.01f, 1, shape[i], 1));
        rows.push_back (number (first + 2, id + "Phase", name + " Phase", 0, 1, 0.001f, 1, 0, 1));
        rows.push_back (number (first + 3, id + "Rate", name + " Rate", 0.01f, 20, 0.01f, 0.35f, rate[i], 1));
        rows.push_back (choice (first + 4, id + "Sync", name + " Sync Mode", lfoSyncModes, sync[i], 1));
        rows.push_back (choice (first + 5, id + "Retrig", name + " Retrigger Mode", lfoRetriggerModes, retrig[i], 1));
        // This switch does not sit beside the other six. The three of them take positions 244 to
        // 246 at the end of the list, so existing positions stay as they are and "lfo3Unipolar"
        // comes last.
        rows.push_back (toggle (243 + n, id + "Unipolar", name + " Unipolar", 10));
    }

    // Adds six rows for each of the 16 matrix slots, all with the same ranges and defaults.
    for (int n = 1; n <= 16; ++n)
    {
        const auto id = "matrix" + std::to_string (n);
        const auto name = "Matrix " + std::to_string (n);
        // Five neighbouring positions belong to each slot: slot 2 takes 84 to 88 and slot 16 ends
        // at 158, just before the first phaser parameter at 159.
        const int first = 79 + 5 * (n - 1);

        rows.push_back (choice (first, id + "Source", name + " Source", matrixSources, 0, 1));
        rows.push_back (number (first + 1, id + "Offset", name + " Offset", -1, 1, 0.01f, 1, 0, 1));
        rows.push_back (choice (first + 2, id + "Modifier", name + " Modifier", matrixModifiers, 0, 1));
        rows.push_back (number (first + 3, id + "Depth", name + " Depth", -1, 1, 0.01f, 1, 0, 1));
        rows.push_back (choice (first + 4, id + "Destination", name + " Destination", matrixDestinations, 0, 1));
        // The macro source lies outside the slot's block of five, at 228 for slot 1 up to 243 for
        // slot 16, and has version hint 9 where the others have 1.
        rows.push_back (choice (227 + n, id + "MacroSource", name + " Macro Source", macroSources, 0, 9));
    }

    for (int n = 1; n <= 2; ++n)
    {
        const auto id = "osc" + std::to_string (n);
        const auto name = "OSC " + std::to_string (n);

        // Switch and shape alternate by oscillator, hence the factor 2: 208 and 209 for the first,
        // 210 and 211 for the second. The two SyncWave choices then sit side by side at 212 and
        // 213.
        rows.push_back (toggle (208 + 2 * (n - 1), id + "Sync", name + " Sync", 4));
        rows.push_back (number (209 + 2 * (n - 1), id + "SyncShape", name + " Sync Shape", 0, 1, 0.001f, 1, 0, 4));
        rows.push_back (choice (211 + n, id + "SyncWave", name + " Sync Wave", fourWaves, 1, 5));
        // The wavetable pairs also alternate, at 215 and 216, then 217 and 218. Position 214
        // between them and the SyncWave rows is the chorus mode from the list above.
        rows.push_back (toggle (215 + 2 * (n - 1), id + "Wavetable", name + " Wavetable", 7));
        rows.push_back (number (216 + 2 * (n - 1), id + "WavetablePosition", name + " Wavetable Position",
                                0, 1, 0.001f, 1, 0, 7));
    }

    // The eight macros take positions 220 to 227, between the formant lock at 219 and the first
    // matrix macro source at 228.
    for (int n = 1; n <= 8; ++n)
        rows.push_back (number (219 + n, "macro" + std::to_string (n), "Macro " + std::to_string (n),
                                0, 1, 0.001f, 1, 0, 9));

    // Puts the generated rows in among the listed ones. Rows with equal numbers would end up next
    // to each other in no fixed order, which the first test catches before it compares anything.
    std::sort (rows.begin(), rows.end(), [] (const auto& a, const auto& b) { return a.number < b.number; });
    return rows;
}

// The smallest processor that can own a parameter tree, so defaults are seen
// as the layout creates them, untouched by any program load.
struct TreeHost final : juce::AudioProcessor
{
    // This and the overrides that follow are here because AudioProcessor declares them pure
    // virtual. They do nothing or return neutral values, and no test calls for audio from this
    // class.
    const juce::String getName() const override { return "TreeHost"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    // The base class is complete before this member is built, so the tree can register its
    // parameters with *this. They then appear in getParameters() in layout order. The null
    // argument means there is no undo manager.
    juce::AudioProcessorValueTreeState tree { *this, nullptr, "PARAMETERS", kavro::createParameterLayout() };
};

// Converts to standard strings so that a whole list can be compared with == and GoogleTest can
// print both sides on a mismatch.
Texts textsOf (const juce::StringArray& array)
{
    Texts texts;
    for (const auto& s : array)
        texts.push_back (s.toStdString());
    return texts;
}
} // namespace

TEST (ParameterLayout, MatchesGoldenTable)
{
    // The table is checked first, on its own. Only when it is complete can a later mismatch be
    // blamed on the layout.
    const auto golden = goldenTable();
    ASSERT_EQ (golden.size(), 246u);
    // Together with the size check this proves that the numbers run from 1 to 246 with none
    // missing or repeated, so index i can be used for both lists. A repeated 61, for example,
    // would show up at index 61, where 62 is due.
    for (size_t i = 0; i < golden.size(); ++i)
        ASSERT_EQ (golden[i].number, (int) i + 1) << "golden table has a gap or a duplicate";

    TreeHost host;
    const auto& parameters = host.getParameters();
    // Stops here on a wrong count, so the loop below neither runs past the host's list nor leaves
    // extra parameters unseen.
    ASSERT_EQ (parameters.size(), 246);

    // Collects the actual IDs, not the expected ones, for the uniqueness check after the loop.
    std::set<juce::String> ids;
    for (size_t i = 0; i < golden.size(); ++i)
    {
        const auto& want = golden[i];
        // The host's list holds the general parameter type, so the cast is needed to reach the ID,
        // the range conversions and the normalised default. A null result ends the test, because
        // everything below dereferences it.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[(int) i]);
        ASSERT_NE (ranged, nullptr);
        // Adds position and ID to each failure message below. Without it, a failure inside the
        // loop would not say which of the 246 rows it belongs to.
        SCOPED_TRACE ("#" + std::to_string (want.number) + " " + want.id);

        ids.insert (ranged->getParameterID());
        EXPECT_EQ (ranged->getParameterID().toStdString(), want.id);
        EXPECT_EQ (ranged->name.toStdString(), want.name);
        // Checked for each row because the hint is part of the parameter's identity towards some
        // hosts: JUCE's Audio Unit wrapper uses it when ordering parameters.
        EXPECT_EQ (ranged->getVersionHint(), want.versionHint);
        // These four properties are the same for the whole layout, so they are constants here and
        // not columns of the table. A parameter that needs a unit label or its own category would
        // need a new field in the row.
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_FALSE (ranged->isMetaParameter());
        EXPECT_TRUE (ranged->getLabel().isEmpty());
        EXPECT_EQ (ranged->getCategory(), juce::AudioProcessorParameter::genericParameter);

        // The tree's atomic holds the plain value, not the normalised one: 12000 for the cutoff,
        // or the index for a choice.
        const auto* raw = host.tree.getRawParameterValue (ranged->getParameterID());
        ASSERT_NE (raw, nullptr);

        switch (want.kind)
        {
            case Kind::Float:
            {
                auto* p = dynamic_cast<juce::AudioParameterFloat*> (ranged);
                ASSERT_NE (p, nullptr) << "not a float parameter";
                // The range limits, step and skew are compared exactly, as they are stored
                // constants that no arithmetic has touched. The defaults below do pass through
                // conversions and get a tolerance.
                EXPECT_EQ (p->range.start, want.start);
                EXPECT_EQ (p->range.end, want.end);
                EXPECT_EQ (p->range.interval, want.step);
                EXPECT_EQ (p->range.skew, want.skew);
                EXPECT_FALSE (p->range.symmetricSkew);
                // The normalised default follows from the range alone: ((d - start) / (end - start)) ^ skew.
                const double proportion = (want.defaultValue - want.start) / (double) (want.end - want.start);
                // For "attack", (0.02 - 0.001) / (8 - 0.001) is about 0.00238, and raised to 0.3
                // it gives about 0.163. Computing this from the row, without the parameter's own
                // conversion, keeps the check independent of it.
                EXPECT_NEAR (ranged->getDefaultValue(), std::pow (proportion, (double) want.skew), 1e-5);
                // The tree snaps the default to the step, which may cost a float rounding.
                const float tolerance = 1e-5f * std::max (1.0f, std::abs (want.defaultValue));
                // The tolerance is absolute up to 1 and relative above it: 0.00001 for a level of
                // 0.8, but 0.12 for a cutoff of 12000, where a float has fewer digits left after
                // the point.
                EXPECT_NEAR (p->get(), want.defaultValue, tolerance);
                EXPECT_NEAR (raw->load(), want.defaultValue, tolerance);
                break;
            }
            case Kind::Choice:
            {
                auto* p = dynamic_cast<juce::AudioParameterChoice*> (ranged);
                ASSERT_NE (p, nullptr) << "not a choice parameter";
                // Compares number, order and spelling at once. Reordering the texts would keep the
                // stored index but change what it selects.
                EXPECT_EQ (textsOf (p->choices), want.choices);
                EXPECT_EQ (p->getIndex(), (int) want.defaultValue);
                // The atomic holds the index itself as a float, not a fraction of the list's
                // length, so exact equality is right.
                EXPECT_EQ (raw->load(), want.defaultValue);
                break;
            }
            case Kind::Bool:
            {
                auto* p = dynamic_cast<juce::AudioParameterBool*> (ranged);
                ASSERT_NE (p, nullptr) << "not a switch";
                // The row stores a switch as 0 or 1, so it is turned into a bool at the midpoint
                // for get(), while the raw atomic is compared as a number.
                EXPECT_EQ (p->get(), want.defaultValue >= 0.5f);
                EXPECT_EQ (raw->load(), want.defaultValue);
                break;
            }
        }
    }

    // A set drops duplicates, so two parameters with one ID would leave it smaller than 246.
    EXPECT_EQ (ids.size(), 246u) << "parameter IDs are not unique";
    // The two ends are also checked against literals, without going through the table. The 100 is
    // the longest name the caller accepts, well above the length of this one.
    EXPECT_EQ (parameters.getFirst()->getName (100), "OSC 1 Waveform");
    EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (parameters.getFirst())->getParameterID(), "waveform");
    EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (parameters.getLast())->getParameterID(), "lfo3Unipolar");
}

TEST (ParameterLayout, EdgeCases)
{
    TreeHost host;
    auto& tree = host.tree;

    // The cutoff's skewed range puts 12000 Hz near the top of the knob.
    EXPECT_NEAR (tree.getParameter ("cutoff")->getDefaultValue(), 0.836, 0.001);
    // The same value in closed form with a tighter bound: 12000 - 40 = 11960 over 20000 - 40 =
    // 19960, raised to the skew of 0.35.
    EXPECT_NEAR (tree.getParameter ("cutoff")->getDefaultValue(), std::pow (11960.0 / 19960.0, 0.35), 1e-6);

    // The LFO wave snaps to seven positions, so 1/3 survives as the third one.
    EXPECT_NEAR (tree.getRawParameterValue ("lfo2Wave")->load(), 1.0f / 3.0f, 1e-6);
    // One step up from 0, so it also survives the snapping.
    EXPECT_NEAR (tree.getRawParameterValue ("lfo1Wave")->load(), 1.0f / 6.0f, 1e-6);
    auto* wave = tree.getParameter ("lfo3Wave");
    std::set<float> positions;
    // The 101 knob positions are 0.01 apart and a step is about 0.167 wide, so each step is hit.
    // 0.08 still snaps to 0, while 0.09 already snaps to 1/6. The set compares floats exactly, so
    // unsnapped values would raise the count above 7.
    for (int i = 0; i <= 100; ++i)
        positions.insert (wave->convertFrom0to1 ((float) i / 100.0f));
    EXPECT_EQ (positions.size(), 7u);

    // A sub octave between -2 and -1 cannot be reached.
    auto* subOctave = tree.getParameter ("subOctave");
    // 0.49 and 0.51 straddle the midpoint: they map to -1.51 and -1.49 before snapping, then to -2
    // and -1. The comparison is exact because a nearly whole octave would also be wrong.
    for (float v : { 0.0f, 0.3f, 0.49f, 0.51f, 0.8f, 1.0f })
    {
        const float octave = subOctave->convertFrom0to1 (v);
        EXPECT_TRUE (octave == -2.0f || octave == -1.0f) << octave;
    }

    // The ring-mod mix is continuous where the sync shape is stepped.
    EXPECT_FLOAT_EQ (tree.getParameter ("ringModMix")->convertFrom0to1 (0.12345f), 0.12345f);
    // A step of 0.001 turns 0.12345 into 0.123, whereas the ring mod's step of 0 leaves the value
    // alone.
    EXPECT_FLOAT_EQ (tree.getParameter ("osc1SyncShape")->convertFrom0to1 (0.12345f), 0.123f);
}

// The processor's constructor must find a raw-value pointer for every parameter
// it caches (its own lookup only asserts in debug builds).
TEST (ParameterLayout, ProcessorCachesEveryParameter)
{
    // The real processor is used here because the cached pointers are its members; the bare host
    // has none.
    KavroSynthesizerAudioProcessor processor;
    auto& tree = processor.getParameterTree();
    EXPECT_EQ (processor.getParameters().size(), 246);

    // Keyed by address, so two members that point at the same parameter count once. The size check
    // at the end depends on this.
    std::set<const std::atomic<float>*> cached;
    auto expectCached = [&] (const kavro::RawParameter* parameter, const juce::String& id)
    {
        // An ASSERT inside a lambda returns from the lambda only. A missing entry is reported and
        // the remaining parameters are still checked.
        ASSERT_NE (parameter, nullptr) << id;
        // Needed beside the next check: the tree returns null for an unknown ID, and two null
        // pointers would compare equal.
        EXPECT_NE (parameter->plain, nullptr) << id;
        // Compares addresses, not values. Many parameters start at 0, so equal values would not
        // reveal a pointer to the wrong one.
        EXPECT_EQ (parameter->plain, tree.getRawParameterValue (id)) << id;
        cached.insert (parameter->plain);
    };

// Builds both the member name and the ID from one token: cutoff becomes processor.cutoffParam and
// "cutoff". A member named differently from its ID therefore fails to compile or fails the pointer
// check.
#define KAVRO_EXPECT_CACHED(id) expectCached (processor.id##Param, #id);
    // The loops below account for 125 parameters, so the two ID lists must supply the other 121
    // for the final count to hold.
    KAVRO_FIXED_PARAMETER_IDS (KAVRO_EXPECT_CACHED)
    KAVRO_EFFECT_PARAMETER_IDS (KAVRO_EXPECT_CACHED)
#undef KAVRO_EXPECT_CACHED

    const char* lfoSuffixes[] = { "Wave", "Shape", "Phase", "Rate", "Sync", "Retrig" };
    for (int n = 1; n <= 3; ++n)
    {
        const auto lfo = "lfo" + juce::String (n);
        // The suffixes must stand in the order of the second index of lfoParams, since k selects
        // from both. Swapping two of them would fail the address check.
        for (size_t k = 0; k < 6; ++k)
            expectCached (processor.lfoParams[(size_t) n - 1][k], lfo + lfoSuffixes[k]);
        // Kept in an array of its own, so it is not reached by the loop over the six suffixes.
        expectCached (processor.lfoUnipolarParams[(size_t) n - 1], lfo + "Unipolar");
    }
    for (int n = 1; n <= 8; ++n)
        expectCached (processor.macroParams[(size_t) n - 1], "macro" + juce::String (n));
    for (int n = 1; n <= 16; ++n)
    {
        const auto slot = "matrix" + juce::String (n);
        // IDs count from 1 and the arrays from 0: slot "matrix16" is at index 15.
        const auto s = (size_t) n - 1;
        expectCached (processor.matrixSourceParams[s], slot + "Source");
        expectCached (processor.matrixOffsetParams[s], slot + "Offset");
        expectCached (processor.matrixModifierParams[s], slot + "Modifier");
        expectCached (processor.matrixDepthParams[s], slot + "Depth");
        expectCached (processor.matrixDestinationParams[s], slot + "Destination");
        expectCached (processor.matrixMacroSourceParams[s], slot + "MacroSource");
    }

    // The tree has 246 parameters, so 246 distinct addresses mean that none was left out. A
    // parameter added to the layout but not to the processor's members shows up here if the
    // expected counts are raised.
    EXPECT_EQ (cached.size(), 246u) << "some parameter has no cached pointer, or two share one";
}
