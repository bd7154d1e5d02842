#include "processor/MidiLearn.h"

namespace kavro
{
MidiLearn::MidiLearn (juce::AudioProcessor& p, juce::AudioProcessorValueTreeState& params)
    : processor (p), parameters (params)
{
}

juce::ValueTree MidiLearn::toValueTree() const
{
    juce::ValueTree tree (kTreeType);
    tree.setProperty ("version", kTreeVersion, nullptr);
    return tree;
}

void MidiLearn::fromValueTree (const juce::ValueTree&) {}

void MidiLearn::writeFlaggedValues (juce::ValueTree&) const {}
} // namespace kavro
