// The editor's patch-library and preset-browser operations. The patch library fills them;
// until then each reports its failure and changes nothing, and the entry lists stay empty.

#include "editor/PluginEditor.h"

#include "processor/PluginProcessor.h"

juce::File KavroSynthesizerAudioProcessorEditor::getUserPatchFolder() const
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Kavro Synthesizer")
        .getChildFile ("User Patches");
}

void KavroSynthesizerAudioProcessorEditor::rebuildPresetEntries (bool) {}
void KavroSynthesizerAudioProcessorEditor::refreshPresetList() {}
void KavroSynthesizerAudioProcessorEditor::refreshPresetCombo() {}

void KavroSynthesizerAudioProcessorEditor::setPresetBrowserSource (int source)
{
    static constexpr const char* kNames[] = { "FACTORY", "USER", "FAVORITES", "RECENT" };
    presetBrowserSource = juce::jlimit (0, 3, source);
    refreshPresetList();
    setStatus ("PRESET SOURCE", kNames[presetBrowserSource]);
}

void KavroSynthesizerAudioProcessorEditor::toggleCurrentPresetFavourite() {}

void KavroSynthesizerAudioProcessorEditor::showPresetMetadataFilterMenu() {}
void KavroSynthesizerAudioProcessorEditor::showPresetCollectionMenu() {}
void KavroSynthesizerAudioProcessorEditor::showPresetBrowserToolsMenu() {}

void KavroSynthesizerAudioProcessorEditor::openPresetBrowserWindow()
{
    refreshPresetList();
    if (browserWindow != nullptr)
    {
        browserWindow->setVisible (true);
        browserWindow->toFront (true);
    }
}

void KavroSynthesizerAudioProcessorEditor::loadPresetById (int) {}
void KavroSynthesizerAudioProcessorEditor::stepPreset (int) {}
void KavroSynthesizerAudioProcessorEditor::choosePatchLibraryFile (bool) {}

void KavroSynthesizerAudioProcessorEditor::saveUserPatch()
{
    setStatus ("SAVE ERROR", "Patch not saved");
}

void KavroSynthesizerAudioProcessorEditor::reloadUserPatch()
{
    setStatus ("LOAD", "NO USER PATCH");
}

void KavroSynthesizerAudioProcessorEditor::renameUserPatch (const juce::File&, const juce::String&)
{
    setStatus ("RENAME", "SELECT USER PATCH");
}
