#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

#include "engine/ArpSettings.h"
#include "processor/ParameterIds.h"

// The built-in programs: their names, tag strings and the parameter settings
// each one applies on top of the parameter defaults. All of it is constant
// data (the settings in FactoryProgramSettings.cpp); the loader
// (FactoryProgramLoader.cpp) walks it.
namespace kavro
{
using FactoryProgram = int; // a program index, 0 .. kNumFactoryPrograms - 1

inline constexpr const char* kFactoryProgramNames[kNumFactoryPrograms] = {
    "Init Patch",
    "Bass",
    "Bright Lead",
    "Deep Sub Bass",
    "Acid Mono",
    "Wide Poly",
    "Soft Keys",
    "Glass Keys",
    "Tight Pluck",
    "Space Pluck",
    "Cinematic Pad",
    "Dream Pad",
    "Sync Lead",
    "Motion FX",
    "Kavro Deep Analog",
    "Kavro Rubber Bass",
    "Kavro Acid Bite",
    "Kavro Dark Pulse",
    "Kavro DualSaw Bass",
    "Kavro Modern Low",
    "Kavro Crystal Keys",
    "Analog Brass",
    "Androids Ship",
    "Bass Hooper 1",
    "Existence Schematic",
    "Phunko Basso",
    "Poly Square",
    "Unterwasser Blasen",
    "Watching Him Fade Away",
    "Squaredance 01",
    "Metro Pulse",
    "Rubber Steps",
    "Undertow Reed",
    "Carbon Pick",
    "Neon Ribbon",
    "Arc Welder",
    "Paper Flute",
    "Prism Fifth",
    "Velour Choir",
    "Copper Strings",
    "Tidal Glass",
    "Night Transit",
    "Kiln Bell",
    "Felt Voltage",
    "Hollow Tines",
    "Raindrop Wire",
    "Lantern Ladder",
    "Clockwork Dust",
    "Tin Can Rain",
    "Shoreline",
    "Orbital Beacon",
};

// Comma-separated tag words, no blanks, in the order the browser shows them.
inline constexpr const char* kFactoryProgramTagStrings[kNumFactoryPrograms] = {
    "POLY",                             // 0
    "BASS,MONO",                        // 1
    "LEAD,MONO",                        // 2
    "BASS,MONO",                        // 3
    "BASS,MONO",                        // 4
    "POLY",                             // 5
    "KEYS,POLY",                        // 6
    "KEYS,POLY",                        // 7
    "PLUCK,POLY",                       // 8
    "PLUCK,FX,POLY",                    // 9
    "PAD,POLY",                         // 10
    "PAD,POLY",                         // 11
    "LEAD,MONO",                        // 12
    "FX,POLY",                          // 13
    "BASS,MONO",                        // 14
    "BASS,MONO",                        // 15
    "BASS,MONO",                        // 16
    "BASS,MONO",                        // 17
    "BASS,MONO",                        // 18
    "BASS,MONO",                        // 19
    "KEYS,FX,POLY",                     // 20
    "POLY",                             // 21
    "POLY",                             // 22
    "POLY",                             // 23
    "BASS,WEB,CLASSICS,02,Mini,V",      // 24
    "BASS,WEB,CLASSICS,Pro-One",        // 25
    "POLY",                             // 26
    "POLY",                             // 27
    "KEYS,WEB,CLASSICS,02,TAL,U-NO-LX", // 28
    "POLY",                             // 29
    "BASS,MONO",                        // 30
    "BASS,ARP,MONO",                    // 31
    "BASS,MONO",                        // 32
    "BASS,PLUCK",                       // 33
    "LEAD,MONO",                        // 34
    "LEAD,MONO",                        // 35
    "LEAD,MONO",                        // 36
    "LEAD,POLY",                        // 37
    "PAD,POLY",                         // 38
    "PAD,POLY",                         // 39
    "PAD,POLY",                         // 40
    "PAD,POLY",                         // 41
    "KEYS,POLY",                        // 42
    "KEYS,POLY",                        // 43
    "KEYS,POLY",                        // 44
    "PLUCK,POLY",                       // 45
    "PLUCK,ARP",                        // 46
    "PLUCK,ARP",                        // 47
    "FX,PERC",                          // 48
    "FX,POLY",                          // 49
    "FX,KEYS",                          // 50
};

// The tag words that the preset browser treats as categories, in its order of precedence.
inline constexpr int kNumFactoryCategoryWords = 8;
inline constexpr const char* kFactoryCategoryWords[kNumFactoryCategoryWords] = {
    "BASS", "LEAD", "PAD", "KEYS", "PLUCK", "FX", "POLY", "MONO",
};

// Both tables as string arrays, built once on first use from any thread and never written after.
const juce::StringArray& factoryProgramNames();
const juce::StringArray& factoryProgramTags();

// Name and tag string of a program; empty for an index outside 0..50.
juce::String getFactoryProgramName (int index);
juce::String getFactoryProgramTags (int index);

//==============================================================================
// Program settings

// Which processor setter applies a setting. Program 0 uses choice (for its
// switches) and plain; programs 1 to 29 normalised only; 30 to 50 plain only.
enum class FactorySetter : std::uint8_t
{
    choice,     // setParameterChoice: value 0 is off, 1 is on
    plain,      // setParameterPlain: the value in the parameter's own units
    normalised, // setParameterNormalised: the parameter's 0..1 position
};

struct FactorySetting
{
    const char* parameterId;
    float value;
    FactorySetter setter;
};

constexpr FactorySetting switchSetting (const char* id, bool on) noexcept { return { id, on ? 1.0f : 0.0f, FactorySetter::choice }; }
constexpr FactorySetting plainSetting (const char* id, float value) noexcept { return { id, value, FactorySetter::plain }; }
constexpr FactorySetting normalisedSetting (const char* id, float value) noexcept { return { id, value, FactorySetter::normalised }; }

// One program's ordered settings, and the arpeggiator record that the
// program stores last (nullptr: the arpeggiator keeps its load defaults).
struct FactoryProgramSettings
{
    const FactorySetting* settings = nullptr;
    std::size_t count = 0;
    const ArpSettings* arp = nullptr;

    constexpr const FactorySetting* begin() const noexcept { return settings; }
    constexpr const FactorySetting* end() const noexcept { return settings + count; }
    constexpr bool empty() const noexcept { return count == 0; }
};

// The settings of a program; an index outside 0..50 gives none.
FactoryProgramSettings getFactoryProgramSettings (FactoryProgram program) noexcept;
} // namespace kavro
