/*
 * Takes a state saved by the hosted plug-in apart, changes the processor's part, puts it back and
 * loads the result as a host would. readComponentState and withComponentState are the two halves
 * of that path and must agree on the layout; withLearnedControllers builds on both. The cases
 * cover switches after a load, learned controllers and states with a value that is not a number.
 * Where a result reaches the host through a timer, the case runs the message loop for a limited
 * time before it judges.
 */
#include "HostedPlugin.h"

#include <cmath>
#include <memory>
#include <tuple>

// Saved states and MIDI learn as a host sees them.
namespace
{
using HostedState = HostedPluginTest;

// Looks for the name shown to the host, which differs from the ID used in the state: "Cutoff"
// here, "cutoff" there. Gives null when no parameter has that name.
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
    // Stays null when the hosted state has no component block or its bytes hold no readable XML,
    // so callers check it before going on.
    std::unique_ptr<juce::XmlElement> processor;
    // Kept as raw bytes and written back unchanged, since nothing here needs to understand them.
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
    // The second 32-bit word of the header is the length of the XML text in bytes.
    const auto textBytes = (size_t) static_cast<const juce::uint32*> (bytes.getData())[1];
    // A text of 100 bytes ends after 8 + 100 + 1 = 109 bytes; everything from offset 109 on is the
    // suffix.
    const size_t processorBytes = 8 + textBytes + 1; // magic, length, text and its terminator
    if (processorBytes <= bytes.getSize())
        result.suffix.append (static_cast<const char*> (bytes.getData()) + processorBytes, bytes.getSize() - processorBytes);
    return result;
}

// The reverse of readComponentState. The state's processor must not be null and the hosted state
// must contain an "IComponent" element; the cases make sure of this by first asserting that the
// processor could be read.
juce::MemoryBlock withComponentState (const juce::MemoryBlock& hosted, const ComponentState& state)
{
    // Parsing the hosted state again keeps whatever else the wrapper stored in it; only the
    // component's text is exchanged.
    auto head = juce::AudioProcessor::getXmlFromBinary (hosted.getData(), (int) hosted.getSize());
    juce::MemoryBlock bytes;
    juce::AudioProcessor::copyXmlToBinary (*state.processor, bytes);
    // The suffix has to follow the XML directly, because its position is derived from the length
    // of the text.
    bytes.append (state.suffix.getData(), state.suffix.getSize());

    auto* component = head->getChildByName ("IComponent");
    // The old text has to go first, or the new encoding would be appended to it and the two read
    // as one.
    component->deleteAllChildElements();
    component->addTextElement (bytes.toBase64Encoding());

    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*head, result);
    return result;
}

// A hosted state with the processor's MIDI-learn map replaced by these (parameter ID,
// channel, controller) mappings.
juce::MemoryBlock withLearnedControllers (const juce::MemoryBlock& hosted,
                                          std::initializer_list<std::tuple<const char*, int, int>> mappings)
{
    auto state = readComponentState (hosted);
    auto* map = state.processor->createNewChildElement ("KAVRO_MIDI_LEARN");
    map->setAttribute ("version", 1);
    for (const auto& [id, channel, controller] : mappings)
    {
        auto* mapping = map->createNewChildElement ("CC");
        mapping->setAttribute ("parameter", id);
        mapping->setAttribute ("channel", channel);
        mapping->setAttribute ("controller", controller);
    }
    return withComponentState (hosted, state);
}

// Each switch is first moved to a raw value that means the same position but is not the stored
// number. If the stored value is 0, the host sets 0.466; a load that saw no change of position and
// left the parameter alone would still read 0.466 and fail.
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
    // A block carries the raw values to the processor, so the load has to replace them there as
    // well.
    plugin->processBlock (buffer, midi);

    plugin->setStateInformation (saved.getData(), (int) saved.getSize());
    for (size_t i = 0; i < std::size (switches); ++i)
    {
        SCOPED_TRACE (switches[i]);
        // The saved reading must itself be a clean 0 or 1; otherwise the equality below would
        // accept an in-between value.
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

    ASSERT_NE (readComponentState (saved).processor, nullptr);
    const auto withMap = withLearnedControllers (saved, { { "cutoff", 2, 74 } });

    auto second = createPrepared (48000.0, 256);
    ASSERT_NE (second, nullptr);
    second->setStateInformation (withMap.getData(), (int) withMap.getSize());

    juce::MemoryBlock again;
    // The map is read from a state the second instance writes itself, which shows that it was
    // taken over on load and is saved again.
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
    // Sent on channel 2, the one the mapping names. Value 0 is expected as exactly 0.0 at the
    // host, with no tolerance for rounding.
    midi.addEvent (juce::MidiMessage::controllerEvent (2, 74, 0), 10);
    second->processBlock (buffer, midi);

    // The learn timer reports the value to the host on the message thread.
    for (int i = 0; i < 50 && cutoff->getValue() != 0.0f; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    // The wait ends after at most 50 turns of 10 ms, so a value that never arrives fails here
    // instead of hanging.
    EXPECT_EQ (cutoff->getValue(), 0.0f);
}

// A learned controller moves a switch to exactly on or off, as the host reads and
// records it, and any other parameter to value / 127.
TEST_F (HostedState, ALearnedSwitchReadsExactlyOnOrOffThroughTheHost)
{
    auto plugin = createPrepared (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);

    ASSERT_NE (readComponentState (saved).processor, nullptr);
    // The same controller values drive a switch and a continuous parameter, so one block shows
    // both rules side by side.
    const auto withMap = withLearnedControllers (saved, { { "voiceMono", 1, 64 }, { "cutoff", 1, 74 } });
    plugin->setStateInformation (withMap.getData(), (int) withMap.getSize());

    struct Case { int value; float mono; };
    // 63 and 64 lie on either side of the switching point. The order makes the switch go on, off
    // and on again, and 65 then has to leave it on.
    for (const auto& c : { Case { 64, 1.0f }, Case { 63, 0.0f }, Case { 127, 1.0f }, Case { 65, 1.0f } })
    {
        SCOPED_TRACE (c.value);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, c.value), 0);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, c.value), 0);
        plugin->processBlock (buffer, midi);

        auto* mono = parameterNamed (*plugin, "Mono");
        auto* cutoff = parameterNamed (*plugin, "Cutoff");
        // For 64 this is about 0.504. The cutoff follows that number, while the switch must read
        // 1.0 and not 0.504.
        const float cutoffValue = (float) c.value / 127.0f;
        // Both parameters must have arrived before the wait ends early; after 500 ms the checks
        // below decide.
        for (int i = 0; i < 50 && (mono->getValue() != c.mono || std::abs (cutoff->getValue() - cutoffValue) > 2.0e-5f); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        EXPECT_EQ (mono->getValue(), c.mono);
        EXPECT_NEAR (cutoff->getValue(), cutoffValue, 2.0e-5f); // on the cutoff's own 1 Hz steps
    }
}

// A project whose state gives one parameter the value "nan" loads with that parameter at
// its default and plays: for every parameter in turn, in a program with every effect on.
TEST_F (HostedState, AProjectWithANaNParameterLoadsAndPlays)
{
    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 512;
    auto plugin = createPrepared (sampleRate, blockSize);
    ASSERT_NE (plugin, nullptr);
    plugin->setCurrentProgram (5);
    for (const char* effect : { "Phaser", "Chorus", "Delay", "Reverb" })
    {
        // In the host's range of 0 to 1, bypass at 0 turns the effect on and a mix of 0.5 lets it
        // be heard.
        parameterNamed (*plugin, juce::String (effect) + " Bypass")->setValue (0.0f);
        parameterNamed (*plugin, juce::String (effect) + " Mix")->setValue (0.5f);
    }

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer none;
    plugin->processBlock (buffer, none); // the host's changes reach the processor with a block
    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    // Every round starts from this undamaged state, so exactly one parameter is bad at a time.
    const auto original = readComponentState (saved);
    ASSERT_NE (original.processor, nullptr);

    int records = 0;
    for (auto* record : original.processor->getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = record->getStringAttribute ("id");
        SCOPED_TRACE (id);
        ++records;

        // A deep copy: the loop is still walking the original's elements, which must not change
        // under it.
        ComponentState damaged { std::make_unique<juce::XmlElement> (*original.processor), original.suffix };
        // The record has to be found again by its ID, because the copy consists of other elements
        // than the one the outer loop points to.
        for (auto* r : damaged.processor->getChildWithTagNameIterator ("PARAM"))
            if (r->getStringAttribute ("id") == id)
                r->setAttribute ("value", "nan");
        const auto project = withComponentState (saved, damaged);
        plugin->setStateInformation (project.getData(), (int) project.getSize());

        bool finite = true;
        float peak = 0.0f;
        // Rounded up to whole blocks: 44100 samples take 87 blocks of 512. The chord starts in the
        // first one and is never released.
        for (int start = 0; start < (int) sampleRate; start += blockSize)
        {
            juce::MidiBuffer midi;
            if (start == 0)
                for (int note : { 48, 55, 60, 64 })
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
            buffer.clear();
            plugin->processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                {
                    const float x = buffer.getSample (ch, i);
                    finite = finite && std::isfinite (x);
                    // A sample that is not finite counts as 0 here, so it shows up in the flag and
                    // cannot distort the peak.
                    peak = std::max (peak, std::isfinite (x) ? std::abs (x) : 0.0f);
                }
        }
        EXPECT_TRUE (finite);
        EXPECT_GT (peak, 1.0e-3f) << "silent";

        int nonFinite = 0;
        // Goes through all host parameters, not just the damaged one, in case the bad value spread
        // to others.
        for (auto* parameter : plugin->getParameters())
            nonFinite += std::isfinite (parameter->getValue()) ? 0 : 1;
        EXPECT_EQ (nonFinite, 0) << "host values that are not finite";
    }
    // Without the count, a state with no such records would skip the loop and pass.
    EXPECT_EQ (records, 246);
}
} // namespace
