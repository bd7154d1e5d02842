/*
 * Supplies constant tables that give the editor's controls their wording and tie them to
 * parameters. Position is the key throughout: parallel arrays share one index, so in the FX tables
 * 1 is the chorus in kFxUnits, kFxBypassNames, kFxBypassIds and kFxUnitBindings alike. Inserting
 * or moving an entry in one of them therefore means doing the same in its companions. Lists
 * shorter than their array end in null pointers. The strings are literals, so nobody has to own or
 * free them.
 */
#pragma once

// Texts, tooltips, captions and parameter IDs of the editor's fixed controls, as data.

#include <array>

namespace kavro::ui
{
inline constexpr const char* kVersionText = "Kavro Synthesizer V1.0.94 / win-v94-mac-parity-prep1\n"
                                            "Build: 2026-11-29 | Linux x64";

// Keeps a knob's caption and its parameter in one entry, so that reordering the columns cannot
// separate them.
struct MainColumn
{
    const char* caption;
    const char* parameterId;
};
// The layout pass places eight MAIN columns, which this count has to match. Captions and IDs need
// not resemble each other: VOLUME drives "master" and DOWN drives "pitchBendDown". The IDs are
// looked up as strings, so a misspelt one compiles and fails only at run time.
inline constexpr std::array<MainColumn, 8> kMainColumns { { { "OCTAVE", "mainOctave" },
                                                            { "KEY FOLLOW", "mainKeyFollow" },
                                                            { "RND PITCH", "randomPitch" },
                                                            { "ANALOG", "analogAmount" },
                                                            { "DOWN", "pitchBendDown" },
                                                            { "UP", "pitchBendUp" },
                                                            { "TUNE", "tune" },
                                                            { "VOLUME", "master" } } };

// Status lines the editor writes word for word (title, message); the longest it writes.
struct StatusText
{
    const char* title;
    const char* message;
};
// The enumerators index kFixedStatusTexts, and the last one sizes it. A new status goes before
// numFixedStatuses, with its texts at the same position: shiftOnStatus is 2 and selects "SHIFT"
// with "ON / SECOND FUNCTIONS". A forgotten row would still compile and leave null pointers at the
// end.
enum FixedStatus { readyStatus, shiftOffStatus, shiftOnStatus, managerMissingStatus, managerFailedStatus, numFixedStatuses };
inline constexpr std::array<StatusText, numFixedStatuses> kFixedStatusTexts { {
    { "READY", "Turn a knob / press a button" },
    { "SHIFT", "OFF / PRIMARY FUNCTIONS" },
    { "SHIFT", "ON / SECOND FUNCTIONS" },
    { "MANAGER", "Kavro Software Manager is not installed" },
    { "MANAGER", "Kavro Software Manager could not be started" },
} };

inline constexpr std::array<const char*, 10> kQuickCategories { "ALL", "BASS", "LEAD", "PAD", "KEYS",
                                                                 "PLUCK", "FX", "POLY", "MONO", "OTHER" };
// After LIBRARY at index 0 the modes come in pairs with one sort key per pair: NAME at 1 and 2,
// CATEGORY at 3 and 4, up to AUTHOR at 9 and 10. RATING starts with high to low, while the
// alphabetical pairs start with A-Z, so the first of a pair is not always ascending.
inline constexpr std::array<const char*, 11> kSortModes { "LIBRARY", "NAME A-Z", "NAME Z-A", "CATEGORY A-Z",
                                                           "CATEGORY Z-A", "BANK A-Z", "BANK Z-A", "RATING HIGH-LOW",
                                                           "RATING LOW-HIGH", "AUTHOR A-Z", "AUTHOR Z-A" };
inline constexpr std::array<const char*, 4> kBrowserSources { "FACTORY", "USER", "FAV", "RECENT" };

struct CommandButtonText
{
    int index; // 0 "+", 1 TAG, 2 BANKS, 3 TOOLS, 4 clear search
    const char* text;
    const char* tooltip;
};
// The stored index equals the row's position in the array. Moving a row means renumbering it, or
// the two will disagree about which button is meant.
inline constexpr std::array<CommandButtonText, 5> kBrowserCommandButtons { {
    { 0, "+", "Add/remove selected preset from favourites" },
    { 1, "TAG", "Filter by category, tags, bank or author; multiple tags use AND matching" },
    { 2, "BANKS", "Open bank / collection overview; slash-separated names create hierarchy" },
    { 3, "TOOLS", "Library management: rescan, reveal User folder, clear Recent, clear search and filters; "
                  "right-click a preset for its actions" },
    { 4, "X", "Clear preset search" },
} };

struct PageButtonText
{
    const char* text;
    const char* tooltip; // null: none
};
inline constexpr std::array<PageButtonText, 4> kLowerLeftPages { { { "LOGO", nullptr },
                                                                   { "ARP", "16-step arpeggiator" },
                                                                   { "MACROS", "Eight macros. Assign them in MATRIX under SOURCE." },
                                                                   { "SCOPE", "Live stereo waveform at the synth output" } } };

// Repeats the eight names of kOsc1WaveItems in the same order, so a change to one list has to be
// made in the other as well.
inline constexpr std::array<const char*, 8> kOscillatorWaves { "Sine", "Saw", "Square", "Triangle",
                                                                "DualSaw", "OctaveSaw", "Sync", "Wavetable" };
// An item's position is not its voice count: index 2 stands for 4 voices and index 4 for 8, so a
// selection has to be translated through this list.
inline constexpr std::array<const char*, 5> kUnisonVoiceItems { "1", "2", "4", "6", "8" };

inline constexpr std::array<const char*, 4> kSourcePages { "OSC 1", "OSC 2", "SUB", "NOISE" };
inline constexpr std::array<const char*, 4> kSourceBypassNames { "OSC 1 bypass", "OSC 2 bypass",
                                                                  "Sub oscillator bypass", "Noise bypass" };
// Shares its index with kSourcePages and kSourceBypassNames: 2 is the SUB page, "Sub oscillator
// bypass" and "subBypass".
inline constexpr std::array<const char*, 4> kSourceBypassIds { "osc1Bypass", "osc2Bypass", "subBypass", "noiseBypass" };
inline constexpr std::array<const char*, 3> kOscKnobCaptions { "PITCH", "VOLUME", "CHARACTER" };

// Filter model buttons by model number (0 LADDER 24, 1 LADDER 12, 2 OTA 24, 3 STATE 12).
inline constexpr std::array<const char*, 4> kFilterModelButtons { "LDR24", "LDR12", "OTA24", "STATE" };
inline constexpr std::array<const char*, 3> kStateModeButtons { "LP", "BP", "HP" };
inline constexpr std::array<const char*, 3> kFilterKnobCaptions { "RESONANCE", "KEY FOLLOW", "DRIVE" };

// The size belongs to the caption because longer words get smaller type.
struct SizedCaption
{
    const char* text;
    float size;
};
// The single letters use 16, AMT 13 and CURVE, the longest, 11.5. The six entries follow the index
// that the layout pass uses for the envelope captions and knobs.
inline constexpr std::array<SizedCaption, 6> kEnvelopeCaptions { { { "A", 16.0f }, { "D", 16.0f }, { "S", 16.0f },
                                                                   { "R", 16.0f }, { "CURVE", 11.5f }, { "AMT", 13.0f } } };
inline constexpr std::array<const char*, 4> kLfoCaptions { "WAVE", "SHAPE", "PHASE", "RATE" };

inline constexpr std::array<const char*, 4> kFxUnits { "PHASER", "CHORUS", "DELAY", "REVERB" };
inline constexpr std::array<const char*, 4> kFxBypassNames { "Phaser bypass", "Chorus bypass", "Delay bypass", "Reverb bypass" };
inline constexpr std::array<const char*, 4> kFxBypassIds { "fxPhaserBypass", "fxChorusBypass", "fxDelayBypass", "fxReverbBypass" };
// RATE, DEPTH and HIGH CUT occur twice, so a knob is identified by position and not by caption.
// EXTRA at index 11 lies beyond the largest count in kFxUnitBindings, which is 11 knobs at indexes
// 0 to 10.
inline constexpr std::array<const char*, 12> kInitialFxCaptions { "RATE", "DEPTH", "FEEDBACK", "MIX", "LOW CUT", "HIGH CUT",
                                                                   "PREDELAY", "ROOMSIZE", "HIGH CUT", "RATE", "DEPTH", "EXTRA" };
inline constexpr std::array<const char*, 5> kMatrixRowCaptions { "SOURCE", "OFFSET", "MODIFIER", "DEPTH", "DESTINATION" };

// WAVE choice items per oscillator page (null-terminated where shorter).
inline constexpr std::array<const char*, 8> kOsc1WaveItems { "Sine", "Saw", "Square", "Triangle",
                                                              "DualSaw", "OctaveSaw", "Sync", "Wavetable" };
// Without DualSaw and OctaveSaw, Sync is index 4 here but 6 in kOsc1WaveItems, so an index is
// valid only with its own page's list. Slots 6 and 7 are null.
inline constexpr std::array<const char*, 8> kOsc2WaveItems { "Sine", "Saw", "Square", "Triangle", "Sync", "Wavetable" };
// A loop over these lists has to stop at the first null or after eight items, whichever comes
// first, since the OSC 1 list fills its array and has no null to end it.
inline constexpr std::array<const char*, 8> kSubWaveItems { "Sine", "Square" };
inline constexpr std::array<const char*, 8> kNoiseTypeItems { "White", "Pink", "Brown", "Blue" };

// What each FX unit binds: knob k to ids[k] under captions[k], FX SYNC and the mode choice.
struct FxUnitBinding
{
    // Number of knobs in use. The entries of ids and captions from this index on are null, so
    // loops should end here and not at 12.
    int count;
    std::array<const char*, 12> ids, captions;
    const char* syncId;
    const char* modeId; // null: no mode choice
    int modeCount;
    std::array<const char*, 3> modeItems;
    const char* modeTooltip;
};
// Row k belongs to kFxUnits[k]. In row 1, for example, knob 3 binds "fxChorusDepth" under DEPTH,
// and the mode choice offers two items. The phaser and reverb rows have a null modeId, a modeCount
// of 0 and no items. The reverb puts "fxReverbChorusing" in the syncId field, so that button does
// not switch a sync parameter on every unit.
inline constexpr std::array<FxUnitBinding, 4> kFxUnitBindings { {
    { 8,
      { "fxPhaserMix", "fxPhaserRate", "fxPhaserPhase", "fxPhaserDepth", "fxPhaserShift", "fxPhaserFeedback",
        "fxPhaserLowCut", "fxPhaserHighCut" },
      { "MIX", "RATE", "PHASE", "DEPTH", "SHIFT", "FEEDBACK", "LOW CUT", "HIGH CUT" },
      "fxPhaserSync", nullptr, 0, {}, nullptr },
    { 6,
      { "fxChorusMix", "fxChorusRate", "fxChorusPhase", "fxChorusDepth", "fxChorusDelay", "fxChorusFeedback" },
      { "MIX", "RATE", "PHASE", "DEPTH", "DELAY", "FEEDBACK" },
      "fxChorusSync", "fxChorusMode", 2, { "Chorus", "Ensemble" },
      "Chorus mode: classic Chorus or three-voice Ensemble. DEPTH sets intensity; MIX blends the effect." },
    { 6,
      { "fxDelayMix", "fxDelayTime", "fxDelayLR", "fxDelayHighCut", "fxDelayFeedback", "fxDelayFeedbackLR" },
      { "MIX", "DELAY", "DELAY L/R", "HIGH FREQ", "FEEDBACK", "FEEDB L/R" },
      "fxDelaySync", "fxDelayMode", 3, { "Stereo", "Cross", "Ping-Pong" }, "Delay mode: Stereo, Cross or Ping-Pong." },
    { 11,
      { "fxReverbMix", "fxReverbMainTime", "fxReverbHighTime", "fxReverbHighFreq", "fxReverbLowTime",
        "fxReverbLowFreq", "fxReverbPredelay", "fxReverbSize", "fxReverbHighCut", "fxReverbChorusRate",
        "fxReverbChorusDepth" },
      { "MIX", "MAIN TIME", "HIGH TIME", "HIGH FREQ", "LOW TIME", "LOW FREQ", "PREDELAY", "ROOMSIZE", "HIGH CUT",
        "RATE", "DEPTH" },
      "fxReverbChorusing", nullptr, 0, {}, nullptr },
} };

// Second functions: caption, parameter and tooltip with SHIFT off and on.
struct SecondFunction
{
    // The SHIFT state is the index in all three arrays, so caption, parameter and tooltip have to
    // be switched together.
    const char* caption[2];
    const char* parameterId[2];
    const char* tooltip[2];
};
inline constexpr SecondFunction kGlideSecondFunction { { "GLIDE", "CURVE" }, { "glide", "glideCurve" },
                                                       { "Glide time", "Glide curve: LOG - LINEAR - EXP" } };
// KEY TRACK edits "keyFollow", which is a different parameter from the "mainKeyFollow" of the MAIN
// columns.
inline constexpr SecondFunction kCutoffSecondFunction { { "CUTOFF", "KEY TRACK" }, { "cutoff", "keyFollow" },
                                                        { "Filter cutoff", "Filter key tracking" } };

// Parameters of the thirty matrix destinations, in destination order (null: none).
inline constexpr std::array<const char*, 30> kModulationDestinationIds {
    "cutoff", "resonance", "pitch", "pitch2", "oscLevel", "oscLevel2", nullptr, nullptr,
    "osc1Character", "filterDrive", "filterEnvAmount", "pitch", "pitch2", "subLevel", "noiseLevel",
    "keyFollow", "analogAmount", "attack", "decay", "sustain", "release",
    "filterAttack", "filterDecay", "filterSustain", "filterRelease",
    "fxPhaserMix", "fxChorusMix", "fxDelayMix", "fxReverbMix", "osc2PulseWidth",
};
} // namespace kavro::ui
