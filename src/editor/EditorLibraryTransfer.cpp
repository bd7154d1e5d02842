// The library tools' export and import of the whole patch library: the file dialog, the
// transfer itself (which runs to its end in the dialog's result handler) and its report.

#include "editor/PluginEditor.h"

#include "presets/LibraryTransfer.h"
#include "presets/PresetRatings.h"

namespace
{
const juce::String kLibraryPattern ("*.kavrolibrary");
constexpr const char* kDefaultLibraryFileName = "Kavro Patch Library.kavrolibrary";

juce::String exportTitle()
{
    return juce::String (juce::CharPointer_UTF8 ("Export Patch Library \xe2\x80\x94 User Patches, Favourites and Ratings"));
}

juce::String importTitle()
{
    return juce::String (juce::CharPointer_UTF8 ("Import Patch Library \xe2\x80\x94 Merge User Patches, Favourites and Ratings"));
}
} // namespace

std::unique_ptr<juce::FileChooser> KavroSynthesizerAudioProcessorEditor::makePatchLibraryFileChooser (
    const juce::String& title, const juce::File& initialFile, const juce::String& pattern)
{
    return std::make_unique<juce::FileChooser> (title, initialFile, pattern, true, false, nullptr);
}

void KavroSynthesizerAudioProcessorEditor::choosePatchLibraryFile (bool exporting)
{
    PatchLibraryDialogRequest request;
    request.title = exporting ? exportTitle() : importTitle();
    // In the documents folder, or the home folder where the desktop has none: a dialog asked to
    // start in a folder that does not exist opens in an unrelated one.
    auto folder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    if (! folder.isDirectory())
        folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    request.initialFile = folder.getChildFile (kDefaultLibraryFileName);
    request.pattern = kLibraryPattern;
    request.flags = juce::FileBrowserComponent::canSelectFiles
                  | (exporting ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting
                               : juce::FileBrowserComponent::openMode);

    // The previous dialog, if any, goes with its replacement.
    patchLibraryChooser = makePatchLibraryFileChooser (request.title, request.initialFile, request.pattern);

    // The dialog may answer after the editor has closed: then nothing happens.
    juce::Component::SafePointer<KavroSynthesizerAudioProcessorEditor> safeThis (this);
    auto onChosen = [safeThis, exporting] (const juce::File& chosen) {
        if (safeThis != nullptr && chosen != juce::File())
            safeThis->transferPatchLibrary (chosen, exporting);
    };

    if (launchPatchLibraryDialog != nullptr)
        launchPatchLibraryDialog (request, std::move (onChosen));
    else
        patchLibraryChooser->launchAsync (request.flags, [onChosen] (const juce::FileChooser& chooser) {
            onChosen (chooser.getResult());
        });
}

void KavroSynthesizerAudioProcessorEditor::transferPatchLibrary (const juce::File& chosen, bool exporting)
{
    if (exporting && ! kavro::hasLibraryFileExtension (chosen))
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Patch Library",
                                                "Please export with the .kavrolibrary file extension.");
        return;
    }

    const auto libraryFolder = getUserPatchFolder().getParentDirectory();
    const auto result = exporting ? kavro::exportPatchLibrary (libraryFolder, chosen)
                                  : kavro::importPatchLibrary (libraryFolder, chosen);

    if (! exporting && result.outcome.wasOk())
        runPresetOperation ([this] {
            presets.keyLists.loadFavouritesList();
            kavro::loadPresetRatings (presets.presetRatings.ratingsFile, presets.presetRatings.ratings);
            presets.rebuildPresetEntries (true);
            presets.refreshPresetList();
        });

    juce::AlertWindow::showMessageBoxAsync (result.outcome.wasOk() ? juce::MessageBoxIconType::InfoIcon
                                                                   : juce::MessageBoxIconType::WarningIcon,
                                            exporting ? "Export Patch Library" : "Import Patch Library",
                                            kavro::describeLibraryTransfer (result, exporting));
}
