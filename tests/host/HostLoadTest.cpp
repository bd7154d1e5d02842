/*
 * Loads the built bundle as a host would and checks what it reports and does before any note is
 * played: description, buses, programs, parameters, state and a few blocks without events. Each
 * case creates its own instance from the description that the base fixture finds once for the
 * suite, so a program chosen in one case does not reach the next through a shared instance. The
 * exact figures are a contract: a new version, program or parameter has to be entered here as
 * well.
 */
#include "HostedPlugin.h"

#include <memory>

namespace
{
class HostedSynth : public HostedPluginTest
{
protected:
    // Parameters the plug-in itself declares, without the wrapper's MIDI-CC emulation.
    static juce::StringArray ownParameterNames (juce::AudioPluginInstance& plugin)
    {
        juce::StringArray names;
        for (auto* parameter : plugin.getParameters())
        {
            const auto name = parameter->getName (256);
            // The emulated controllers are told apart by this name prefix alone, so a parameter of
            // the plug-in whose name began the same way would drop out of the count.
            if (! name.startsWith ("MIDI CC "))
                names.add (name);
        }
        return names;
    }
};

TEST_F (HostedSynth, DescribesItselfAsAStereoInstrument)
{
    EXPECT_EQ (description->name, "Kavro Synthesizer");
    EXPECT_EQ (description->pluginFormatName, "VST3");
    EXPECT_EQ (description->category, "Instrument|Synth");
    EXPECT_EQ (description->manufacturerName, "Kavro Audio");
    EXPECT_EQ (description->version, "1.0.94");
    EXPECT_TRUE (description->isInstrument);
    EXPECT_EQ (description->numInputChannels, 0);
    EXPECT_EQ (description->numOutputChannels, 2);

    auto plugin = createInstance();
    ASSERT_NE (plugin, nullptr);
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_EQ (plugin->getBusCount (true), 0);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getChannelCountOfBus (false, 0), 2);
    EXPECT_DOUBLE_EQ (plugin->getTailLengthSeconds(), 8.0);
}

TEST_F (HostedSynth, ExposesTheFactoryPrograms)
{
    auto plugin = createInstance();
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->getNumPrograms(), 51);
    EXPECT_EQ (plugin->getCurrentProgram(), 0);
    for (int i = 0; i < plugin->getNumPrograms(); ++i)
        EXPECT_FALSE (plugin->getProgramName (i).isEmpty()) << "program " << i;
}

TEST_F (HostedSynth, ExposesEveryParameterPlusBypassAndProgram)
{
    auto plugin = createInstance();
    ASSERT_NE (plugin, nullptr);
    const auto names = ownParameterNames (*plugin);
    EXPECT_EQ (names.size(), 246 + 2);
    EXPECT_TRUE (names.contains ("Bypass"));
    EXPECT_TRUE (names.contains ("Program"));
    // The wrapper's controller emulation must stay: it carries pitch bend and CCs.
    EXPECT_GT (plugin->getParameters().size(), names.size());
}

TEST_F (HostedSynth, StateRestoresIdenticallyInASecondInstance)
{
    auto first = createInstance();
    ASSERT_NE (first, nullptr);
    first->setCurrentProgram (7);
    juce::MemoryBlock saved;
    first->getStateInformation (saved);
    // Without this, two instances that both save nothing would count as a successful restore.
    ASSERT_GT (saved.getSize(), 0u);

    auto second = createInstance();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock restored;
    second->getStateInformation (restored);
    // Byte for byte: a value that comes back slightly rounded, or elements written in another
    // order, fails here.
    EXPECT_EQ (restored, saved);
}

TEST_F (HostedSynth, ProcessesSilenceWhileNoVoiceSounds)
{
    auto plugin = createInstance();
    ASSERT_NE (plugin, nullptr);
    // The layout, no inputs and two outputs, is set before prepareToPlay so that preparation
    // already sees it.
    plugin->setPlayConfigDetails (0, 2, 48000.0, 256);
    plugin->prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (int block = 0; block < 8; ++block)
    {
        buffer.clear();
        plugin->processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    }
    plugin->releaseResources();
}
} // namespace
