#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kavro
{
// MIDI-learn assignments. Only the parts the saved state reads and writes are
// here; the learning runtime comes with the MIDI-learn work.
class MidiLearn
{
public:
    MidiLearn (juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& parameters);

    // The assignment map as a "KAVRO_MIDI_LEARN" tree (no "CC" children when empty). Message thread.
    juce::ValueTree toValueTree() const;
    // Replaces the map; any tree that is not a map of this version leaves it empty. Message thread.
    void fromValueTree (const juce::ValueTree& tree);

    // Writes the current values of MIDI-learned parameters into a state tree. Message thread.
    void writeFlaggedValues (juce::ValueTree& state) const;

    static constexpr const char* kTreeType = "KAVRO_MIDI_LEARN";
    static constexpr int kTreeVersion = 1;

private:
    juce::AudioProcessor& processor;
    juce::AudioProcessorValueTreeState& parameters;
};
} // namespace kavro
