/*
 * Derives a category word from free tag text and checks stored category words, ignoring case in
 * both.
 */
#include "presets/PresetEntries.h"

namespace kavro
{
juce::String normalisePresetCategory (const juce::String& tags)
{
    // Table order decides, not tag order: "PAD BASS" gives BASS.
    for (const auto* word : kCategoryWords)
        if (tags.containsIgnoreCase (word))
            return word;
    return kFallbackCategory;
}

bool isPatchCategory (const juce::String& word)
{
    for (const auto* category : kPatchCategories)
        if (word.equalsIgnoreCase (category))
            return true;
    return false;
}
} // namespace kavro
