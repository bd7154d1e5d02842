#pragma once

// Texts, tooltips, captions and parameter IDs of the editor's fixed controls, as data.

#include <array>

namespace kavro::ui
{
inline constexpr const char* kVersionText = "Kavro Synthesizer V1.0.94 / win-v94-mac-parity-prep1\n"
                                            "Build: 2026-11-29 | Linux x64";

struct MainColumn
{
    const char* caption;
    const char* parameterId;
};
inline constexpr std::array<MainColumn, 8> kMainColumns { { { "OCTAVE", "mainOctave" },
                                                            { "KEY FOLLOW", "mainKeyFollow" },
                                                            { "RND PITCH", "randomPitch" },
                                                            { "ANALOG", "analogAmount" },
                                                            { "DOWN", "pitchBendDown" },
                                                            { "UP", "pitchBendUp" },
                                                            { "TUNE", "tune" },
                                                            { "VOLUME", "master" } } };

inline constexpr std::array<const char*, 10> kQuickCategories { "ALL", "BASS", "LEAD", "PAD", "KEYS",
                                                                 "PLUCK", "FX", "POLY", "MONO", "OTHER" };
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

inline constexpr std::array<const char*, 8> kOscillatorWaves { "Sine", "Saw", "Square", "Triangle",
                                                                "DualSaw", "OctaveSaw", "Sync", "Wavetable" };
inline constexpr std::array<const char*, 5> kUnisonVoiceItems { "1", "2", "4", "6", "8" };

inline constexpr std::array<const char*, 4> kSourcePages { "OSC 1", "OSC 2", "SUB", "NOISE" };
inline constexpr std::array<const char*, 4> kSourceBypassNames { "OSC 1 bypass", "OSC 2 bypass",
                                                                  "Sub oscillator bypass", "Noise bypass" };
inline constexpr std::array<const char*, 4> kSourceBypassIds { "osc1Bypass", "osc2Bypass", "subBypass", "noiseBypass" };
inline constexpr std::array<const char*, 3> kOscKnobCaptions { "PITCH", "VOLUME", "CHARACTER" };

// Filter model buttons by model number (0 LADDER 24, 1 LADDER 12, 2 OTA 24, 3 STATE 12).
inline constexpr std::array<const char*, 4> kFilterModelButtons { "LDR24", "LDR12", "OTA24", "STATE" };
inline constexpr std::array<const char*, 3> kStateModeButtons { "LP", "BP", "HP" };
inline constexpr std::array<const char*, 3> kFilterKnobCaptions { "RESONANCE", "KEY FOLLOW", "DRIVE" };

struct SizedCaption
{
    const char* text;
    float size;
};
inline constexpr std::array<SizedCaption, 6> kEnvelopeCaptions { { { "A", 16.0f }, { "D", 16.0f }, { "S", 16.0f },
                                                                   { "R", 16.0f }, { "CURVE", 11.5f }, { "AMT", 13.0f } } };
inline constexpr std::array<const char*, 4> kLfoCaptions { "WAVE", "SHAPE", "PHASE", "RATE" };

inline constexpr std::array<const char*, 4> kFxUnits { "PHASER", "CHORUS", "DELAY", "REVERB" };
inline constexpr std::array<const char*, 4> kFxBypassNames { "Phaser bypass", "Chorus bypass", "Delay bypass", "Reverb bypass" };
inline constexpr std::array<const char*, 4> kFxBypassIds { "fxPhaserBypass", "fxChorusBypass", "fxDelayBypass", "fxReverbBypass" };
inline constexpr std::array<const char*, 12> kInitialFxCaptions { "RATE", "DEPTH", "FEEDBACK", "MIX", "LOW CUT", "HIGH CUT",
                                                                   "PREDELAY", "ROOMSIZE", "HIGH CUT", "RATE", "DEPTH", "EXTRA" };
inline constexpr std::array<const char*, 5> kMatrixRowCaptions { "SOURCE", "OFFSET", "MODIFIER", "DEPTH", "DESTINATION" };

// Second functions: caption, parameter and tooltip with SHIFT off and on.
struct SecondFunction
{
    const char* caption[2];
    const char* parameterId[2];
    const char* tooltip[2];
};
inline constexpr SecondFunction kGlideSecondFunction { { "GLIDE", "CURVE" }, { "glide", "glideCurve" },
                                                       { "Glide time", "Glide curve: LOG - LINEAR - EXP" } };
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
