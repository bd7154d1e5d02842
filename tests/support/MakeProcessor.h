#pragma once

#include "processor/PluginProcessor.h"

#include <memory>

namespace kavro::test
{
// Creates the processor the way a wrapper does: the wrapper type is set first,
// so the processor sees it from its construction on.
inline std::unique_ptr<KavroSynthesizerAudioProcessor>
    makeProcessor (juce::AudioProcessor::WrapperType type = juce::AudioProcessor::wrapperType_VST3)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    std::unique_ptr<KavroSynthesizerAudioProcessor> processor (
        static_cast<KavroSynthesizerAudioProcessor*> (createPluginFilter()));
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}
} // namespace kavro::test
