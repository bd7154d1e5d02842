/*
 * Finds the bundle named by KAVRO_VST3_BUNDLE once per suite and creates hosted instances from its
 * description. A case calls createInstance for a plug-in as loaded, or createPrepared for one that
 * is ready to process; both depend on the description set up beforehand. The caller owns the
 * instance and releases its resources after playing.
 */
#pragma once

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// A test suite that hosts the built VST3 bundle through JUCE's own VST3
// hosting, as a digital audio workstation would.
class HostedPluginTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        juce::OwnedArray<juce::PluginDescription> found;
        format().findAllTypesForFile (found, KAVRO_VST3_BUNDLE);
        ASSERT_EQ (found.size(), 1) << "no plug-in found in " << KAVRO_VST3_BUNDLE;
        // Copied, because the array deletes its descriptions at the end of this function.
        description = std::make_unique<juce::PluginDescription> (*found[0]);
    }

    static void TearDownTestSuite() { description.reset(); }

    static juce::VST3PluginFormat& format()
    {
        static juce::VST3PluginFormat vst3;
        return vst3;
    }

    static std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate = 44100.0, int blockSize = 512)
    {
        juce::String error;
        auto instance = format().createInstanceFromDescription (*description, sampleRate, blockSize, error);
        // Records the failure but still returns null, so a case asserts on the result before using
        // it.
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    static std::unique_ptr<juce::AudioPluginInstance> createPrepared (double sampleRate, int blockSize)
    {
        auto instance = createInstance (sampleRate, blockSize);
        if (instance != nullptr)
        {
            instance->setPlayConfigDetails (0, 2, sampleRate, blockSize);
            instance->prepareToPlay (sampleRate, blockSize);
        }
        return instance;
    }

    static inline std::unique_ptr<juce::PluginDescription> description;
};
