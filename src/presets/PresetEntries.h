#pragma once

// One entry of the preset browser's list: a factory program or a user patch
// file, with the texts the browser shows, filters and sorts by.

#include <juce_core/juce_core.h>

#include <array>

namespace kavro
{
// PresetId: factory program index + 1 (1..51), 1000 + scan index for a user
// patch, 0 for none; 900 is never an entry's.
inline constexpr int kNoPresetId = 0;
inline constexpr int kReservedPresetId = 900;
inline constexpr int kFirstUserPresetId = 1000;

struct PresetEntry
{
    int id = kNoPresetId;
    int programIndex = -1; // -1 for a user patch
    bool isFactory = false;
    juce::String name;
    juce::String tags;     // searched by the filters; a user entry's always begins with "USER"
    juce::String rawTags;  // a user entry's "tags" attribute as stored
    juce::String category; // one upper-case category word
    juce::String bank;
    juce::String author;
    juce::File file;       // user patches only
    juce::String key;      // "F:" + number or "U:" + file name
};

// The words a category is derived from, in order of precedence; "OTHER" when none occurs.
inline constexpr std::array<const char*, 8> kCategoryWords { "BASS", "LEAD", "PAD", "KEYS", "PLUCK", "FX", "POLY", "MONO" };
inline constexpr const char* kFallbackCategory = "OTHER";

// The words a user patch's "category" may hold: the category words, then "OTHER".
inline constexpr std::array<const char*, 9> kPatchCategories { "BASS", "LEAD", "PAD", "KEYS", "PLUCK", "FX", "POLY", "MONO", "OTHER" };

// The first category word found anywhere in the tags ignoring case, else "OTHER".
juce::String normalisePresetCategory (const juce::String& tags);

bool isPatchCategory (const juce::String& word);
} // namespace kavro
