#pragma once

// Star ratings of presets: "PresetBrowser-Ratings.xml" in the library folder,
// read strictly (one bad entry refuses the whole file, which then blocks every
// change until it is repaired) and changed under the library lock. Message
// thread only.

#include "presets/LibraryFiles.h"
#include "presets/PresetKeys.h"

#include <unordered_map>

namespace kavro
{
// Star texts by preset key in their order, keys compared ignoring case through
// a hashed index: a library file may carry any number of them. A new key is
// appended, a changed value stays in place with the key text it was first
// given, a removed key closes its gap.
class PresetRatingPairs
{
public:
    void set (const juce::String& key, const juce::String& stars);
    juce::String getValue (const juce::String& key, const juce::String& fallback) const;
    bool containsKey (const juce::String& key) const { return positions.count (hashedKey (key, KeyMatch::ignoringCase)) > 0; }
    void remove (const juce::String& key);
    void clear();

    int size() const noexcept { return keys.size(); }
    const juce::StringArray& getAllKeys() const noexcept { return keys; }
    const juce::StringArray& getAllValues() const noexcept { return values; }

private:
    juce::StringArray keys, values;
    std::unordered_map<std::string, int> positions;
};

struct PresetRatingsStore
{
    juce::File ratingsFile;
    PresetRatingPairs ratings; // key -> "1".."5", in file order

    // Stars of a key, 0 when unrated.
    int starsFor (const juce::String& key) const { return ratings.getValue (key, "0").getIntValue(); }
};

// A star count or version text: trimmed, one "+" and leading zeros dropped,
// then a single digit 1..9; anything else is 0.
int parseRatingStars (const juce::String& text);

bool readPresetRatingsFile (const juce::File& file, PresetRatingPairs& target);
// Replaces the target's pairs only when the file reads.
bool loadPresetRatings (const juce::File& file, PresetRatingPairs& target);

// stars 0 removes the rating.
bool storePresetRating (PresetRatingsStore& store, const juce::String& key, int stars);
bool renamePresetRatingKey (PresetRatingsStore& store, const juce::String& oldKey, const juce::String& newKey);
bool storePresetRatingRename (PresetRatingsStore& store, const juce::String& oldKey, const juce::String& newKey);

// The ratings file's document for these pairs, in their order.
juce::XmlElement makeRatingsDocument (const PresetRatingPairs& ratings);

// The ratings file's bytes for these pairs; nothing when the file would be
// larger than its reader accepts.
std::optional<juce::MemoryBlock> ratingsFileBytes (const PresetRatingPairs& ratings);
} // namespace kavro
