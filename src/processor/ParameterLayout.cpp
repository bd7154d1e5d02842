#include "processor/ParameterLayout.h"

namespace kavro
{
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    return {};
}
} // namespace kavro
