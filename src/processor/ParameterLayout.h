#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kavro
{
// The processor's 246 parameters in host order, built from the tables in
// ParameterTable.h (message thread, once, in the processor's constructor).
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
} // namespace kavro
