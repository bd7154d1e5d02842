#include "processor/MidiLearn.h"

namespace kavro
{
MidiLearn::MidiLearn (juce::AudioProcessor& p, juce::AudioProcessorValueTreeState& params)
    : processor (p), parameters (params)
{
}

juce::ValueTree MidiLearn::toValueTree() const { return juce::ValueTree (kTreeType); }

void MidiLearn::fromValueTree (const juce::ValueTree&) {}

void MidiLearn::writeFlaggedValues (juce::ValueTree&) const {}
} // namespace kavro
