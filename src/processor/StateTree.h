#pragma once

// The saved state's tree: the blob reader, the reusable tree operations that
// the processor, the patch files and the editor's undo share, the migration
// steps that let older states load with their old sound, and the arpeggiator
// properties. Everything here works on the tree it is given; nothing touches
// a processor.

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "engine/ArpSettings.h"

namespace kavro
{
// --- root properties ---------------------------------------------------------------------
namespace statekeys
{
inline constexpr const char* stateType = "PARAMETERS"; // the parameter tree's state type

inline constexpr const char* currentProgram = "currentProgram";
inline constexpr const char* userPatchName = "kavroUserPatchName";
inline constexpr const char* userPatchFile = "kavroUserPatchFile";
inline constexpr const char* stateSchema = "kavroStateSchema";
inline constexpr const char* pluginVersion = "kavroPluginVersion";

inline constexpr const char* arpBpmTenths = "kavroArpBpmTenths";
inline constexpr const char* arpUseHostTempo = "kavroArpUseHostTempo";
inline constexpr const char* arp = "kavroArp";
inline constexpr const char* arpRunMode = "kavroArpRunMode";
inline constexpr const char* arpSlides = "kavroArpSlides";
inline constexpr const char* arpAccents = "kavroArpAccents";
inline constexpr const char* arpAccentLevels = "kavroArpAccentLevels";
inline constexpr const char* arpAccentAmount = "kavroArpAccentAmount";
inline constexpr const char* arpPitches = "kavroArpPitches";

// The framework's parameter records: <PARAM id="..." value="..."/>.
inline constexpr const char* paramType = "PARAM";
inline constexpr const char* id = "id";
inline constexpr const char* value = "value";
} // namespace statekeys

// The five root properties that only a saved blob carries, never a tree copy.
inline constexpr std::array<const char*, 5> kBlobOnlyProperties {
    statekeys::currentProgram, statekeys::userPatchName, statekeys::userPatchFile,
    statekeys::stateSchema, statekeys::pluginVersion
};

inline constexpr int kStateSchema = 22; // what this version writes
inline constexpr const char* kPluginVersionText = "1.0.94-win-v94-mac-parity-prep1";

// Schema 10 and older stored the LFO sync and retrigger as switches.
inline constexpr int kLastSwitchLfoSyncSchema = 10;
inline constexpr int kChoiceLfoSyncSchema = 11;

// This writer knew 50 programs and counted them from 0; program 0 is now the init program.
inline constexpr const char* kFactory50VersionText = "1.0.93-win-v1-factory50";
inline constexpr int kFactory50ProgramCount = 50;

// --- blob ------------------------------------------------------------------------------------
// Deepest element nesting a state may have. States nest three levels deep
// (PARAMETERS > KAVRO_MIDI_LEARN > CC); the framework's XML parser recurses per level.
inline constexpr int kMaxStateXmlDepth = 64;

// True when the text is the plain XML the framework writes for a value tree:
// an optional <?...?> header, then one element with ASCII names, double-quoted
// attribute values (no raw "<" or ">", only the framework's references), no
// attribute named twice in a tag, child elements only (no text, comments,
// CDATA or DTD), tags closed in order, nested at most kMaxStateXmlDepth deep,
// nothing after it but whitespace. The text ends at numBytes or at its first
// zero byte. On such text the framework's parser sees the same elements at the
// same depths.
bool isPlainStateXml (const char* text, std::size_t numBytes);

// True when the framework's parser can read the text without harm: no DTD
// (its entities expand recursively and can name files beside the document),
// elements nested at most kMaxStateXmlDepth deep, tags closed in order, no
// attribute named twice in a tag, and only the predefined and numeric
// references. Unlike isPlainStateXml, text, comments, CDATA sections and
// processing instructions pass, so any well-formed document from outside can
// be read. The text ends at numBytes or at its first zero byte; a UTF-8
// byte-order mark is skipped.
bool isGuardedXmlText (const char* text, std::size_t numBytes);

// Largest saved-state blob a load accepts, as for every file the patch library
// reads: a state of all parameters with its MIDI-learn map is below 40 KiB, and
// a huge one would take seconds and a gigabyte to parse and be saved again whole.
inline constexpr int kMaxStateBlobBytes = 4 * 1024 * 1024;

// The XML of a saved-state blob, or null when the blob is not one or is larger
// than kMaxStateBlobBytes. The same reading as the framework's getXmlFromBinary
// (a length field beyond the data is cut to the data), but XML that is not
// plain state XML is refused before the framework's parser sees it: a crafted
// DTD or a deeply nested document would otherwise recurse until the host's
// stack runs out.
std::unique_ptr<juce::XmlElement> parseStateBlob (const void* data, int sizeInBytes);

// --- tree operations ----------------------------------------------------------------------
// A parameter is present when the tree has a root property of that ID or a child with that "id".
bool isPresentInState (const juce::ValueTree& state, const juce::String& parameterId);

// The first child (of any type) whose "id", as text, equals the given text exactly; else invalid.
juce::ValueTree findChildWithId (const juce::ValueTree& state, const juce::String& text);

// The root property of that name; else the "value" of the first child with that "id"
// (defaultValue when it has none); else defaultValue.
juce::var getStateParamValue (const juce::ValueTree& state, const juce::String& parameterId,
                              const juce::var& defaultValue);

// Sets the root property when there is one, else the "value" of the child with that "id";
// else appends a child of the first child's type when that child has an "id";
// else sets a root property.
void setStateParamValue (juce::ValueTree& state, const juce::String& parameterId, const juce::var& value);

// setStateParamValue only when the parameter is not present.
void setStateParamValueIfAbsent (juce::ValueTree& state, const juce::String& parameterId, const juce::var& value);

// The tree operations above on one tree, with its children found by "id" through
// an index that the first look-up builds in one walk: a load looks up some 170
// IDs, and a state of 4 MiB can hold a million children. Copies share the tree
// and the index, so every migration step of a load can use one. While it is in
// use, the tree's children change only through it.
class StateRecords
{
public:
    StateRecords (juce::ValueTree state); // implicit: a step can be given a bare tree
    // Each look-up walks the children, which costs less for a single one.
    static StateRecords walking (juce::ValueTree state);

    juce::ValueTree& tree() noexcept { return state; }
    const juce::ValueTree& tree() const noexcept { return state; }

    juce::ValueTree findChildWithId (const juce::String& text) const;
    bool isPresent (const juce::String& parameterId) const;
    juce::var get (const juce::String& parameterId, const juce::var& defaultValue) const;
    void set (const juce::String& parameterId, const juce::var& value);
    void setIfAbsent (const juce::String& parameterId, const juce::var& value);
    void appendChild (const juce::ValueTree& child);

private:
    struct Index;
    StateRecords (juce::ValueTree state, std::shared_ptr<Index> index);

    juce::ValueTree state;
    std::shared_ptr<Index> index; // null: each look-up walks the children
};

// Conversions of property values: the framework's, except that a non-finite or
// out-of-range floating-point value saturates instead of being undefined, and
// that a text whose exponent has more figures than the framework's reading
// takes (it overflows) reads as the zero or infinity it stands for.
int stateValueToInt (const juce::var& value) noexcept;
juce::int64 stateValueToInt64 (const juce::var& value) noexcept;
double stateValueToDouble (const juce::var& value) noexcept;

// Gives every record of a parameter of `parameters` that lacks a "value" the parameter's
// current value. The framework writes a value only for parameters that changed since the
// record was made, so without this a record read without a value would be saved without one.
void writeMissingParamValues (juce::ValueTree& state, const juce::AudioProcessorValueTreeState& parameters);

// The number a parameter record's "value" holds, or nothing when it holds no
// finite number: NaN, an infinity, text that is not a decimal number (also
// "nan", "inf", "1e309" and an exponent of ten figures or more), or no value at all.
std::optional<float> finiteRecordValue (const juce::var& value);

// Removes every child that the framework could bind a parameter of `parameters`
// to besides the parameter's first "PARAM" record: a later record of the same ID
// (the framework takes the last child with an ID, every reader here the first)
// and a child of any other type that carries a parameter's ID (the framework
// binds that too). Other children stay, in their order. Linear in the number of
// children, so a state of a few hundred thousand repeats loads in good time.
void removeStrayParameterRecords (juce::ValueTree& state, const juce::AudioProcessorValueTreeState& parameters);

// Makes the "PARAM" records of the parameters of `parameters` say what those
// parameters will play, just before the tree replaces the parameter state: the
// stray records go (removeStrayParameterRecords), a value that is not a finite
// number counts as missing, so the parameter takes its default, and a value
// outside its range or between its steps becomes the parameter's own value. A
// record that already reads as that value keeps its text. So the tree saves
// each parameter's own value, and saving and loading again gives the same bytes.
void sanitiseParameterRecords (juce::ValueTree& state, const juce::AudioProcessorValueTreeState& parameters);

// --- migration steps, in the order a load runs them --------------------------------------
// Each takes the tree, or one StateRecords of it that all steps of a load share.
// "macro" n absent gets 0.0 (n = 1..8), then "matrix" n "MacroSource" absent gets 0 (n = 1..16).
void migrateMacroMatrixState (StateRecords state);

// "lfo" n "Unipolar", "osc" n "Wavetable", "osc" n "WavetablePosition" and
// "osc2FormantLock", each added at its old sound when absent.
void migrateUnipolarAndWavetableState (StateRecords state);

// Moves root properties named like parameters of `parameters` into "PARAM" children
// (an existing child wins; the root property goes either way).
void migrateLegacyParamProperties (StateRecords state, const juce::AudioProcessorValueTreeState& parameters);

// Schema 10 and older: LFO sync and retrigger switches become the choices TEMPO / OFF and
// EACH / OFF; marks the tree as schema 11.
void migrateLfoSyncState (StateRecords state);

// The oscillator sync and ring-modulation parameters, each added switched off when absent.
void migrateOscSyncState (StateRecords state);

// The factory program a state records, remapped for the one writer that counted
// programs differently; clamped to 0..numPrograms - 1.
int programIndexFromState (const juce::ValueTree& state, int numPrograms);

// The value a parameter that a loaded state lacks takes: its sound before it existed.
struct StateFillValue
{
    enum class Kind { integer, real, boolean };

    const char* id;
    Kind kind;
    double value;

    juce::var toVar() const
    {
        switch (kind)
        {
            case Kind::integer: return (int) value;
            case Kind::boolean: return value != 0.0;
            case Kind::real: break;
        }
        return value;
    }
};

inline constexpr std::array<StateFillValue, 43> stateFillDefaults { {
    { "analogAmount", StateFillValue::Kind::integer, 0 },
    { "subWaveform", StateFillValue::Kind::integer, 0 },
    { "subOctave", StateFillValue::Kind::integer, -1 },
    { "subLevel", StateFillValue::Kind::integer, 0 },
    { "noiseLevel", StateFillValue::Kind::integer, 0 },
    { "noiseType", StateFillValue::Kind::integer, 0 },
    { "osc1Bypass", StateFillValue::Kind::boolean, 0 },
    { "osc2Bypass", StateFillValue::Kind::boolean, 0 },
    { "subBypass", StateFillValue::Kind::boolean, 0 },
    { "noiseBypass", StateFillValue::Kind::boolean, 0 },
    { "osc2PulseWidth", StateFillValue::Kind::real, 0.5 },
    { "osc1FineTune", StateFillValue::Kind::integer, 0 },
    { "osc2FineTune", StateFillValue::Kind::integer, 0 },
    { "glideCurve", StateFillValue::Kind::integer, 0 },
    { "ampVelocity", StateFillValue::Kind::integer, 1 },
    { "filterVelocity", StateFillValue::Kind::integer, 0 },
    { "ampCurve", StateFillValue::Kind::integer, 0 },
    { "filterCurve", StateFillValue::Kind::integer, 0 },
    { "ampEnvelopeMode", StateFillValue::Kind::integer, 0 },
    { "filterEnvelopeMode", StateFillValue::Kind::integer, 0 },
    { "unisonVoices", StateFillValue::Kind::integer, 0 },
    { "unisonDetune", StateFillValue::Kind::integer, 10 },
    { "unisonSpread", StateFillValue::Kind::real, (double) 0.65f },
    { "unisonWidth", StateFillValue::Kind::real, 0.75 },
    { "unisonPerformance", StateFillValue::Kind::integer, 0 },
    { "fxPhaserSync", StateFillValue::Kind::boolean, 0 },
    { "fxPhaserPhase", StateFillValue::Kind::integer, 0 },
    { "fxPhaserShift", StateFillValue::Kind::integer, 1300 },
    { "fxChorusMode", StateFillValue::Kind::integer, 0 },
    { "fxChorusSync", StateFillValue::Kind::boolean, 0 },
    { "fxChorusPhase", StateFillValue::Kind::integer, 0 },
    { "fxDelaySync", StateFillValue::Kind::boolean, 0 },
    { "fxDelayLR", StateFillValue::Kind::integer, 0 },
    { "fxDelayFeedbackLR", StateFillValue::Kind::integer, 0 },
    { "fxDelayMode", StateFillValue::Kind::integer, 0 },
    { "fxReverbMainTime", StateFillValue::Kind::real, 3.5 },
    { "fxReverbHighTime", StateFillValue::Kind::real, (double) -0.2f },
    { "fxReverbHighFreq", StateFillValue::Kind::integer, 3600 }, // Hz
    { "fxReverbLowTime", StateFillValue::Kind::real, (double) 0.2f },
    { "fxReverbLowFreq", StateFillValue::Kind::integer, 360 }, // Hz
    { "fxReverbChorusing", StateFillValue::Kind::boolean, 0 },
    { "fxReverbChorusRate", StateFillValue::Kind::real, 0.25 },
    { "fxReverbChorusDepth", StateFillValue::Kind::real, (double) 0.3f },
} };

// Every entry of stateFillDefaults that is absent, in the table's order.
void applyStateFillDefaults (StateRecords state);

// Old LFO wave position 0..5 to the new position 0..6.
inline constexpr std::array<int, 6> legacyLfoWaveMap { 0, 2, 1, 4, 5, 6 };
inline constexpr int kNumLfoWaves = 7; // the wave choice is stored as position / (count - 1)

// States without "lfo1Phase" stored the LFO wave as old position / 5; remaps all three LFOs
// and sets their phase to 0.
void migrateLegacyLfoWaves (StateRecords state);

// Old "filterType" (0 LP 12/24 by slope, 1 BP, 2 HP, 3 ladder) and "filterSlope" to the
// filter model and the state-variable mode.
struct FilterChoice
{
    int filterType;      // 0 Ladder 24, 2 OTA 24, 3 State 12
    int filterStateMode; // 0 LP, 1 BP, 2 HP
};

constexpr FilterChoice legacyFilterMap (int type, int slope) noexcept
{
    if (type == 0 && slope == 0) return { 3, 0 };
    if (type == 1) return { 3, 1 };
    if (type == 2) return { 3, 2 };
    if (type == 3) return { 0, 0 };
    return { 2, 0 };
}

// States without "filterStateMode": "filterType" and "filterSlope" through legacyFilterMap.
void migrateLegacyFilterModel (StateRecords state);

// --- arpeggiator properties ---------------------------------------------------------------
// The five arpeggiator words as the state carries them.
struct ArpStateWords
{
    std::uint64_t settings = kDefaultArpSettingsWord;
    std::uint32_t tempo = kDefaultArpTempoWord;
    std::array<std::uint64_t, 2> stepPitches {};
    std::uint32_t accentLevels = 0;
    std::int32_t accentAmount = kDefaultArpAccentAmount;
};

// Writes the nine "kavroArp" properties, each only where it differs from its default,
// and removes those that are at their default.
void writeArpProperties (juce::ValueTree& state, const ArpStateWords& words);

// The words the tree's "kavroArp" properties give (missing properties read as defaults,
// out-of-range values are clamped).
ArpStateWords readArpProperties (const juce::ValueTree& state);

// "p0,p1,...,p15" of the 16 step pitches (step 0 first).
juce::String formatArpPitches (const std::array<std::uint64_t, 2>& stepPitches);
} // namespace kavro
