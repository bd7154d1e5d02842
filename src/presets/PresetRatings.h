#pragma once

// Star ratings of presets: "PresetBrowser-Ratings.xml" in the library folder,
// read strictly (one bad entry refuses the whole file, which then blocks every
// change until it is repaired) and changed under the library lock. Message
// thread only.

#include "presets/LibraryFiles.h"

namespace kavro
{
struct PresetRatingsStore
{
    juce::File ratingsFile;
    juce::StringPairArray ratings { true }; // key (ignoring case) -> "1".."5", in file order

    // Stars of a key, 0 when unrated.
    int starsFor (const juce::String& key) const { return ratings.getValue (key, "0").getIntValue(); }
};

// A star count or version text: trimmed, one "+" and leading zeros dropped,
// then a single digit 1..9; anything else is 0.
int parseRatingStars (const juce::String& text);

bool readPresetRatingsFile (const juce::File& file, juce::StringPairArray& target);
// Replaces the target's pairs only when the file reads.
bool loadPresetRatings (const juce::File& file, juce::StringPairArray& target);

// stars 0 removes the rating.
bool storePresetRating (PresetRatingsStore& store, const juce::String& key, int stars);
bool renamePresetRatingKey (PresetRatingsStore& store, const juce::String& oldKey, const juce::String& newKey);
bool storePresetRatingRename (PresetRatingsStore& store, const juce::String& oldKey, const juce::String& newKey);

// The ratings file's document for these pairs, in their order.
juce::XmlElement makeRatingsDocument (const juce::StringPairArray& ratings);
} // namespace kavro
