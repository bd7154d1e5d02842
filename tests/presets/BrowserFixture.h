#pragma once

// A preset browser model over a scratch library, with its status texts and the UNDO
// snapshots it asked the editor for.

#include "LibraryFixture.h"

#include "presets/PresetBrowserModel.h"
#include "support/MakeProcessor.h"

namespace kavro::test
{
class Browser : public ScratchLibrary
{
protected:
    void SetUp() override
    {
        ScratchLibrary::SetUp();
        processor = makeProcessor();
    }

    PresetBrowserModel& model()
    {
        if (browser == nullptr)
        {
            browser = std::make_unique<PresetBrowserModel> (*processor, library, [this] (const juce::String& t, const juce::String& m)
            {
                title = t;
                message = m;
            });
            browser->takeUndoSnapshot = [this] { ++undoSnapshots; };
            // As the editor's constructor does.
            browser->rebuildPresetEntries (true);
            browser->refreshPresetList();
        }
        return *browser;
    }

    juce::File patchFolder() const { return library.getChildFile (libraryfiles::userPatchFolder); }
    juce::File patch (const juce::String& name) const { return patchFolder().getChildFile (name + ".kavropatch"); }

    // A user patch with the given root attributes and one parameter record.
    void writePatch (const juce::String& name, const juce::String& attributes = {}, const char* cutoff = "1000")
    {
        writeBytes (patch (name), ("<KAVROPATCH formatVersion=\"4\" name=\"" + name + "\"" + attributes
                                   + "><PARAMETERS><PARAM id=\"cutoff\" value=\"" + cutoff + "\"/></PARAMETERS></KAVROPATCH>\r\n").toStdString());
    }

    juce::String status() const { return title + " / " + message; }

    juce::String rows (const juce::StringArray& column) const { return column.joinIntoString (","); }

    float cutoff() const { return processor->getParameterTree().getRawParameterValue ("cutoff")->load(); }

    std::unique_ptr<KavroSynthesizerAudioProcessor> processor;
    std::unique_ptr<PresetBrowserModel> browser;
    juce::String title, message;
    int undoSnapshots = 0; // the editor's UNDO snapshots the model asked for
};
} // namespace kavro::test
