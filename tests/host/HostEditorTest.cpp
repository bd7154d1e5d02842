// A host opens the plug-in's editor view under a virtual display.

#include "HostedPlugin.h"

class HostedEditor : public HostedPluginTest
{
};

TEST_F (HostedEditor, OpensTheSynthesizersEditorAtItsDesignSize)
{
    auto instance = createPrepared (44100.0, 512);
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (0);
    editor->setVisible (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_EQ (editor->getWidth(), 1044);
    EXPECT_EQ (editor->getHeight(), 768);
    editor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    instance->releaseResources();
}
