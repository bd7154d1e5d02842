#include "HostedPlugin.h"

#include <memory>

// Saved states and MIDI learn as a host sees them.
namespace
{
using HostedState = HostedPluginTest;

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (256) == name)
            return parameter;
    return nullptr;
}

// The processor's own state inside a hosted state: the base64 "IComponent" block holds the
// processor's binary XML followed by the bytes the wrapper appends.
struct ComponentState
{
    std::unique_ptr<juce::XmlElement> processor;
    juce::MemoryBlock suffix;
};

ComponentState readComponentState (const juce::MemoryBlock& hosted)
{
    ComponentState result;
    const auto head = juce::AudioProcessor::getXmlFromBinary (hosted.getData(), (int) hosted.getSize());
    const auto* component = head != nullptr ? head->getChildByName ("IComponent") : nullptr;
    if (component == nullptr)
        return result;

    juce::MemoryBlock bytes;
    bytes.fromBase64Encoding (component->getAllSubText());
    result.processor = juce::AudioProcessor::getXmlFromBinary (bytes.getData(), (int) bytes.getSize());
    const auto textBytes = (size_t) static_cast<const juce::uint32*> (bytes.getData())[1];
    const size_t processorBytes = 8 + textBytes + 1; // magic, length, text and its terminator
    if (processorBytes <= bytes.getSize())
        result.suffix.append (static_cast<const char*> (bytes.getData()) + processorBytes, bytes.getSize() - processorBytes);
    return result;
}

juce::MemoryBlock withComponentState (const juce::MemoryBlock& hosted, const ComponentState& state)
{
    auto head = juce::AudioProcessor::getXmlFromBinary (hosted.getData(), (int) hosted.getSize());
    juce::MemoryBlock bytes;
    juce::AudioProcessor::copyXmlToBinary (*state.processor, bytes);
    bytes.append (state.suffix.getData(), state.suffix.getSize());

    auto* component = head->getChildByName ("IComponent");
    component->deleteAllChildElements();
    component->addTextElement (bytes.toBase64Encoding());

    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*head, result);
    return result;
}

TEST_F (HostedState, SwitchesReadExactlyTheStateValueAfterALoad)
{
    auto plugin = createPrepared (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);

    const char* switches[] = { "OSC 1 Bypass", "Filter Bypass", "Delay Sync", "Reverb Chorusing", "OSC 1 Sync",
                               "OSC 2 Wavetable", "OSC 2 Formant Lock", "LFO 1 Unipolar", "LFO 2 Unipolar",
                               "LFO 3 Unipolar" };
    std::vector<float> stored;
    for (const auto* name : switches)
    {
        auto* parameter = parameterNamed (*plugin, name);
        ASSERT_NE (parameter, nullptr) << name;
        stored.push_back (parameter->getValue());
        // A raw value on the same side of 0.5 as the state's.
        parameter->setValue (stored.back() < 0.5f ? 0.466f : 0.534f);
    }

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    plugin->processBlock (buffer, midi);

    plugin->setStateInformation (saved.getData(), (int) saved.getSize());
    for (size_t i = 0; i < std::size (switches); ++i)
    {
        SCOPED_TRACE (switches[i]);
        EXPECT_TRUE (stored[i] == 0.0f || stored[i] == 1.0f);
        EXPECT_EQ (parameterNamed (*plugin, switches[i])->getValue(), stored[i]);
    }
}

TEST_F (HostedState, ALearnedControllerComesBackAndMovesItsParameterAsTheHostReadsIt)
{
    auto first = createPrepared (48000.0, 256);
    ASSERT_NE (first, nullptr);
    juce::MemoryBlock saved;
    first->getStateInformation (saved);

    auto state = readComponentState (saved);
    ASSERT_NE (state.processor, nullptr);
    auto* map = state.processor->createNewChildElement ("KAVRO_MIDI_LEARN");
    map->setAttribute ("version", 1);
    auto* mapping = map->createNewChildElement ("CC");
    mapping->setAttribute ("parameter", "cutoff");
    mapping->setAttribute ("channel", 2);
    mapping->setAttribute ("controller", 74);
    const auto withMap = withComponentState (saved, state);

    auto second = createPrepared (48000.0, 256);
    ASSERT_NE (second, nullptr);
    second->setStateInformation (withMap.getData(), (int) withMap.getSize());

    juce::MemoryBlock again;
    second->getStateInformation (again);
    const auto restored = readComponentState (again);
    ASSERT_NE (restored.processor, nullptr);
    const auto* restoredMap = restored.processor->getChildByName ("KAVRO_MIDI_LEARN");
    ASSERT_NE (restoredMap, nullptr);
    ASSERT_EQ (restoredMap->getNumChildElements(), 1);
    EXPECT_EQ (restoredMap->getChildElement (0)->getStringAttribute ("parameter"), "cutoff");
    EXPECT_EQ (restoredMap->getChildElement (0)->getIntAttribute ("channel"), 2);
    EXPECT_EQ (restoredMap->getChildElement (0)->getIntAttribute ("controller"), 74);

    auto* cutoff = parameterNamed (*second, "Cutoff");
    ASSERT_NE (cutoff, nullptr);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (2, 74, 0), 10);
    second->processBlock (buffer, midi);

    // The learn timer reports the value to the host on the message thread.
    for (int i = 0; i < 50 && cutoff->getValue() != 0.0f; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_EQ (cutoff->getValue(), 0.0f);
}
} // namespace
