/*
 * Turns the constexpr parameter tables into JUCE parameter objects. createParameterLayout() walks
 * groups, then instances, then members, and makeParameter() builds the matching JUCE class for
 * each row. The order of the add calls becomes the parameter order, so the nesting of the loops
 * matters as much as the order of the tables.
 */
#include "processor/ParameterLayout.h"

#include "processor/ParameterTable.h"

namespace kavro
{
namespace
{
juce::StringArray toStringArray (TextList list)
{
    juce::StringArray texts;
    for (int i = 0; i < list.size; ++i)
        texts.add (list[i]);
    return texts;
}

std::unique_ptr<juce::RangedAudioParameter> makeParameter (const juce::String& id, const juce::String& name,
                                                           const ParameterDefinition& definition, float defaultValue)
{
    // The hint travels with the ID into JUCE, so it has to stay fixed for an ID once sessions use
    // it.
    const juce::ParameterID parameterId { id, definition.versionHint };

    switch (definition.kind)
    {
        case ParameterKind::Float:
            return std::make_unique<juce::AudioParameterFloat> (
                parameterId, name, juce::NormalisableRange<float> (definition.start, definition.end, definition.step, definition.skew),
                defaultValue);
        // Choice defaults are stored as floats but hold whole indices, so the cast loses nothing:
        // 2.0 selects the third text.
        case ParameterKind::Choice:
            return std::make_unique<juce::AudioParameterChoice> (parameterId, name, toStringArray (definition.choices),
                                                                 (int) defaultValue);
        case ParameterKind::Bool:
            return std::make_unique<juce::AudioParameterBool> (parameterId, name, defaultValue >= 0.5f);
    }

    // Reached only by a kind without a case above; the result is then a null pointer.
    jassertfalse;
    return {};
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& group : kParameterGroups)
    {
        // Fixed IDs are one unnumbered instance; family members carry their number n from 1.
        const bool numbered = group.instances > 0;

        for (int n = 1; n <= (numbered ? group.instances : 1); ++n)
        {
            // The number must become a String before the +, since adding an int to a char pointer
            // would only move the pointer.
            const auto idStem = numbered ? group.idPrefix + juce::String (n) : juce::String();
            const auto nameStem = numbered ? group.namePrefix + juce::String (n) : juce::String();

            for (int m = 0; m < group.numMembers; ++m)
            {
                const auto& definition = group.members[m];
                // The defaults are one flat array, row by row: the Rate of LFO 2 has n = 2 and m =
                // 3, so it reads element 1 x 6 + 3 = 9, which is 1.25.
                const float defaultValue = group.instanceDefaults != nullptr
                                               ? group.instanceDefaults[(n - 1) * group.numMembers + m]
                                               : definition.defaultValue;
                layout.add (makeParameter (idStem + definition.id, nameStem + definition.name, definition, defaultValue));
            }
        }
    }

    return layout;
}
} // namespace kavro
