#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kavro
{
// The processor's 246 parameters in host order.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
} // namespace kavro
