/*
 * Builds one juce::StringArray from each constant text table on first request, keeps both as
 * function-local statics, and hands out whole arrays by reference or single entries by value.
 */
#include "programs/FactoryPrograms.h"

namespace kavro
{
namespace
{
juce::StringArray makeStringArray (const char* const (&strings)[kNumFactoryPrograms])
{
    juce::StringArray array;
    array.ensureStorageAllocated (kNumFactoryPrograms);
    for (const auto* text : strings)
        array.add (juce::String::fromUTF8 (text));
    return array;
}
} // namespace

const juce::StringArray& factoryProgramNames()
{
    static const juce::StringArray names = makeStringArray (kFactoryProgramNames);
    return names;
}

const juce::StringArray& factoryProgramTags()
{
    static const juce::StringArray tags = makeStringArray (kFactoryProgramTagStrings);
    return tags;
}

juce::String getFactoryProgramName (int index)
{
    const auto& names = factoryProgramNames();
    // The cast folds both bounds into one test: index -1 becomes 4294967295, far above the table
    // size, and gives the empty string.
    return (unsigned) index < (unsigned) names.size() ? names[index] : juce::String();
}

juce::String getFactoryProgramTags (int index)
{
    const auto& tags = factoryProgramTags();
    return (unsigned) index < (unsigned) tags.size() ? tags[index] : juce::String();
}
} // namespace kavro
