// The patch area as the user drives it: the patch-name field, SAVE / LOAD, RENAME, UNDO, the
// preset combo with its previous and next buttons, the browser's search field keys, and the
// library export and import, all in the real editor window: mouse clicks through its peer, key
// presses as the window delivers them.

#include "EditorTestSupport.h"

#include "presets/LibraryFiles.h"
#include "presets/PresetEntries.h"

namespace kavro::test
{
namespace
{
// Clicks a component as the mouse does: move, press and release through its window's peer.
void clickOn (juce::Component& target)
{
    auto* peer = target.getPeer();
    ASSERT_NE (peer, nullptr) << target.getName();
    const auto centre = target.getLocalBounds().getCentre();
    const auto position = peer->getComponent().getLocalPoint (&target, centre).toFloat();
    const auto now = juce::Time::getCurrentTime().toMilliseconds();
    const auto source = juce::MouseInputSource::InputSourceType::mouse;
    peer->handleMouseEvent (source, position, {}, juce::MouseInputSource::defaultPressure, 0.0f, now);
    peer->handleMouseEvent (source, position, juce::ModifierKeys::leftButtonModifier,
                            juce::MouseInputSource::defaultPressure, 0.0f, now + 1);
    peer->handleMouseEvent (source, position, {}, juce::MouseInputSource::defaultPressure, 0.0f, now + 2);
    pumpMessages (40);
}

// A key as the window's peer hands it to the focused component: its key listener first (the
// editor, for the search field), then the component and its parents. The display's own keyboard
// focus is not used: test processes running side by side on one display take it from each other.
bool pressKey (juce::Component& target, const juce::KeyPress& key, juce::KeyListener* listener = nullptr)
{
    bool used = listener != nullptr && listener->keyPressed (key, &target);
    for (auto* c = &target; ! used && c != nullptr; c = c->getParentComponent())
        used = c->keyPressed (key);
    pumpMessages (30);
    return used;
}

// Replaces the field's text by typing: select all, then one key per character.
void typeInto (juce::TextEditor& field, const juce::String& text, juce::KeyListener* listener = nullptr)
{
    pressKey (field, juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 'a'), listener);
    for (auto c : text)
        pressKey (field, juce::KeyPress ((int) c, {}, c), listener);
    ASSERT_EQ (field.getText(), text);
}

juce::AlertWindow* findAlert()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
            return alert;
    return nullptr;
}

// The open message box's title, message and icon; it is then dismissed with its button.
struct AlertSeen
{
    juce::String title, message;
    juce::MessageBoxIconType icon = juce::MessageBoxIconType::NoIcon;
};

AlertSeen dismissAlert (const juce::String& screenshotName = {})
{
    pumpMessages (30);
    AlertSeen seen;
    auto* alert = findAlert();
    if (alert == nullptr)
        return seen;
    seen.title = alert->getName();
    seen.message = alert->getDescription().fromFirstOccurrenceOf (seen.title + ". ", false, false);
    seen.icon = alert->getAlertType();
    if (screenshotName.isNotEmpty())
        writeScreenshot (*alert, screenshotName);
    for (auto* child : alert->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
        {
            clickOn (*button);
            break;
        }
    pumpMessages (60);
    EXPECT_EQ (findAlert(), nullptr) << "message box still open";
    return seen;
}

class PresetArea : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test starts from an empty library; the environment gives the process a scratch home.
        const auto folder = getLibraryFolder();
        ASSERT_TRUE (folder.isAChildOf (juce::File::getSpecialLocation (juce::File::tempDirectory)))
            << folder.getFullPathName();
        folder.deleteRecursively();
        open = std::make_unique<OpenEditor>();
    }

    void TearDown() override
    {
        while (findAlert() != nullptr)
            dismissAlert();
        open.reset();
    }

    KavroSynthesizerAudioProcessorEditor& editor() { return **open; }
    KavroSynthesizerAudioProcessor& processor() { return *open->processor; }
    PresetBrowserModel& model() { return editor().getPresetBrowserModel(); }
    juce::File patchFolder() { return editor().getUserPatchFolder(); }
    juce::String status() { return editor().statusTitle.getText() + " / " + editor().statusMessage.getText(); }
    float cutoff() { return open->plain ("cutoff"); }

    void saveAs (const juce::String& name)
    {
        typeInto (editor().patchNameField, name);
        pressKey (editor().patchNameField, juce::KeyPress (juce::KeyPress::returnKey));
    }

    std::unique_ptr<OpenEditor> open;
};
} // namespace

TEST_F (PresetArea, SaveReloadUndoAndRename)
{
    auto& e = editor();
    saveAs ("Bass: Deep/1");
    const auto saved = patchFolder().getChildFile ("Bass- Deep-1.kavropatch");
    EXPECT_TRUE (saved.existsAsFile());
    EXPECT_EQ (status(), "PATCH SAVED / USER / Bass- Deep-1");
    EXPECT_EQ (e.patchNameField.getText(), "Bass- Deep-1");
    EXPECT_EQ (e.presetBox.getText(), "USER  Bass- Deep-1");
    EXPECT_EQ (e.presetBox.getSelectedId(), kFirstUserPresetId);
    EXPECT_TRUE (e.browserSourceButtons[1].getToggleState()); // the browser shows USER after a save
    EXPECT_EQ (e.countLabel.getText(), "1/1");
    EXPECT_EQ (e.sourceFilterLabel.getText(), "USER | USER | POLY"); // the category of the sound saved
    open->tick();
    EXPECT_EQ (model().currentUserPatchFile, saved);

    // Shift turns SAVE into LOAD: the stored sound comes back; UNDO swaps it with the edited one.
    const float savedCutoff = cutoff();
    open->setFromHost ("cutoff", savedCutoff * 0.5f);
    const float editedCutoff = cutoff();
    ASSERT_NE (editedCutoff, savedCutoff);
    clickOn (e.shiftButton);
    ASSERT_EQ (e.saveButton.getButtonText(), "LOAD");
    clickOn (e.saveButton);
    EXPECT_EQ (status(), "PATCH LOADED / USER / Bass- Deep-1");
    EXPECT_FLOAT_EQ (cutoff(), savedCutoff);
    clickOn (e.shiftButton);

    clickOn (e.undoButton);
    EXPECT_EQ (status(), "UNDO / LAST EDIT RESTORED");
    EXPECT_FLOAT_EQ (cutoff(), editedCutoff);
    clickOn (e.undoButton);
    EXPECT_FLOAT_EQ (cutoff(), savedCutoff);

    // RENAME takes the name field's text.
    typeInto (e.patchNameField, "Night Pad");
    clickOn (e.renameButton);
    const auto renamed = patchFolder().getChildFile ("Night Pad.kavropatch");
    EXPECT_EQ (status(), "PATCH RENAMED / Night Pad");
    EXPECT_TRUE (renamed.existsAsFile());
    EXPECT_FALSE (saved.exists());
    open->tick();
    EXPECT_EQ (model().currentUserPatchFile, renamed);
    EXPECT_EQ (e.presetBox.getText(), "USER  Night Pad");
    EXPECT_EQ (e.patchNameField.getText(), "Night Pad");

    // A blank name saves nothing.
    typeInto (e.patchNameField, "   ");
    clickOn (e.saveButton);
    EXPECT_EQ (status(), "SAVE / ENTER PATCH NAME");
    EXPECT_EQ (patchFolder().findChildFiles (juce::File::findFiles, false).size(), 1);

    for (const auto size : { juce::Point<int> (layout::kInitialWidth, layout::kInitialHeight),
                             juce::Point<int> (layout::kMinWidth, layout::kMinHeight) })
    {
        e.setSize (size.x, size.y);
        pumpMessages (30);
        writeScreenshot (e, "preset-area-" + juce::String (size.x) + "x" + juce::String (size.y));
    }
}

TEST_F (PresetArea, ComboButtonsAndUndoStepThroughPresets)
{
    auto& e = editor();
    clickOn (e.undoButton);
    EXPECT_EQ (status(), "UNDO / NOTHING TO UNDO");

    ASSERT_EQ (e.presetBox.getNumItems(), 51);
    EXPECT_EQ (e.presetBox.getSelectedId(), 1);
    EXPECT_EQ (e.presetBox.getText(), "F001  " + processor().getProgramName (0));

    // From the first item "<" wraps to the last, ">" back to the first.
    clickOn (e.previousPresetButton);
    EXPECT_EQ (processor().getCurrentProgram(), 50);
    EXPECT_EQ (e.presetBox.getSelectedId(), 51);
    EXPECT_EQ (status(), "PRESET / " + processor().getProgramName (50));
    EXPECT_EQ (e.patchNameField.getText(), processor().getProgramName (50));
    clickOn (e.nextPresetButton);
    EXPECT_EQ (processor().getCurrentProgram(), 0);

    // Choosing an item loads it; UNDO goes back to the sound before that load.
    e.presetBox.setSelectedId (4, juce::sendNotificationAsync);
    pumpMessages (40);
    EXPECT_EQ (processor().getCurrentProgram(), 3);
    EXPECT_EQ (e.presetBox.getText(), "F004  " + processor().getProgramName (3));
    clickOn (e.undoButton);
    open->tick();
    EXPECT_EQ (processor().getCurrentProgram(), 0);
    EXPECT_EQ (e.presetBox.getSelectedId(), 1);
    EXPECT_EQ (e.patchNameField.getText(), processor().getProgramName (0));

    // A saved user patch joins the combo after the factory programs; stepping reaches it.
    saveAs ("Zed");
    ASSERT_EQ (e.presetBox.getNumItems(), 52);
    clickOn (e.nextPresetButton);
    EXPECT_EQ (processor().getCurrentProgram(), 0);
    EXPECT_FALSE (model().hasUserPatch);
    clickOn (e.previousPresetButton);
    EXPECT_EQ (status(), "PATCH LOADED / USER / Zed");
    EXPECT_EQ (e.presetBox.getSelectedId(), kFirstUserPresetId);
}

TEST_F (PresetArea, SearchFieldKeysMoveToTheList)
{
    auto& e = editor();
    e.openPresetBrowserWindow();
    pumpMessages (150);
    typeInto (e.searchField, "bass", &e);
    pumpMessages (30);
    const auto filtered = e.countLabel.getText();
    const int rows = filtered.upToFirstOccurrenceOf ("/", false, false).getIntValue();
    EXPECT_TRUE (filtered.endsWith ("/51")) << filtered;
    ASSERT_GT (rows, 1);
    ASSERT_LT (rows, 51);
    EXPECT_EQ (e.presetList.getModel()->getNumRows(), rows);

    // Down moves the list's selection; Return from the field loads the selected row.
    const int before = e.presetList.getSelectedRow();
    EXPECT_TRUE (pressKey (e.searchField, juce::KeyPress (juce::KeyPress::downKey), &e));
    const int selected = e.presetList.getSelectedRow();
    EXPECT_EQ (selected, before + 1);

    typeInto (e.searchField, "bass", &e);
    e.presetList.selectRow (selected);
    EXPECT_TRUE (pressKey (e.searchField, juce::KeyPress (juce::KeyPress::returnKey), &e));
    const int loadedId = model().presetRowIds[selected];
    EXPECT_EQ (processor().getCurrentProgram(), loadedId - 1);
    EXPECT_EQ (status(), "PRESET / " + processor().getProgramName (loadedId - 1));

    // Escape clears the search; a second Escape is taken and changes nothing more.
    EXPECT_TRUE (pressKey (e.searchField, juce::KeyPress (juce::KeyPress::escapeKey), &e));
    EXPECT_TRUE (e.searchField.isEmpty());
    EXPECT_EQ (e.countLabel.getText(), "51/51");
    EXPECT_TRUE (pressKey (e.searchField, juce::KeyPress (juce::KeyPress::escapeKey), &e));
    EXPECT_EQ (e.countLabel.getText(), "51/51");
    // Other keys type on.
    EXPECT_TRUE (pressKey (e.searchField, juce::KeyPress ('x', {}, 'x'), &e));
    EXPECT_EQ (e.searchField.getText(), "x");
}

// Both dialogs start at the library file's usual name in the documents folder, or in the home
// folder where there is no documents folder (the test's scratch home has none at first).
TEST_F (PresetArea, LibraryDialogsStartInTheDocumentsFolderOrElseTheHome)
{
    auto& e = editor();
    juce::Array<juce::File> asked;
    e.launchPatchLibraryDialog = [&] (const auto& request, auto) { asked.add (request.initialFile); };
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    ASSERT_FALSE (documents.exists());

    for (const bool exporting : { true, false })
        e.choosePatchLibraryFile (exporting);
    ASSERT_TRUE (documents.createDirectory());
    for (const bool exporting : { true, false })
        e.choosePatchLibraryFile (exporting);
    documents.deleteRecursively();

    const auto inHome = home.getChildFile ("Kavro Patch Library.kavrolibrary");
    const auto inDocuments = documents.getChildFile ("Kavro Patch Library.kavrolibrary");
    EXPECT_EQ (asked, juce::Array<juce::File> ({ inHome, inHome, inDocuments, inDocuments }));
}

TEST_F (PresetArea, LibraryExportAndImportThroughTheEditor)
{
    auto& e = editor();
    saveAs ("Pad");
    e.openPresetBrowserWindow();
    pumpMessages (100);
    clickOn (e.favouriteButton);
    ASSERT_EQ (model().keyLists.favouriteKeys, juce::StringArray ("U:Pad.kavropatch"));
    EXPECT_EQ (e.favouriteButton.getButtonText(), "*");

    // The dialog is answered by the test: it records what was asked and picks a file.
    KavroSynthesizerAudioProcessorEditor::PatchLibraryDialogRequest asked;
    juce::File answer;
    e.launchPatchLibraryDialog = [&] (const auto& request, auto onChosen) {
        asked = request;
        onChosen (answer);
    };
    const auto outside = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getChildFile ("kavro-export-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    ASSERT_TRUE (outside.createDirectory());
    const auto exported = outside.getChildFile ("Mine.kavrolibrary");

    // A name without the extension: its own message box, nothing written.
    answer = outside.getChildFile ("Library.txt");
    e.choosePatchLibraryFile (true);
    auto seen = dismissAlert();
    EXPECT_EQ (seen.title, "Patch Library");
    EXPECT_EQ (seen.message, "Please export with the .kavrolibrary file extension.");
    EXPECT_EQ (seen.icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_FALSE (answer.exists());

    answer = exported;
    e.choosePatchLibraryFile (true);
    EXPECT_TRUE (asked.title.startsWith ("Export Patch Library ")) << asked.title;
    EXPECT_EQ (asked.initialFile.getFileName(), "Kavro Patch Library.kavrolibrary");
    EXPECT_EQ (asked.pattern, "*.kavrolibrary");
    EXPECT_EQ (asked.flags, juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                | juce::FileBrowserComponent::warnAboutOverwriting);
    EXPECT_NE (e.patchLibraryChooser, nullptr);
    seen = dismissAlert ("library-export-message");
    EXPECT_EQ (seen.title, "Export Patch Library");
    EXPECT_EQ (seen.message, "1 User Patches exported with favourites and ratings.");
    EXPECT_EQ (seen.icon, juce::MessageBoxIconType::InfoIcon);
    ASSERT_TRUE (exported.existsAsFile());

    // Into a library that lost the patch and its favourite: both come back, and the editor shows them.
    e.deleteUserPatch (patchFolder().getChildFile ("Pad.kavropatch"));
    ASSERT_EQ (e.presetBox.getNumItems(), 51);
    ASSERT_TRUE (model().keyLists.favouriteKeys.isEmpty());

    answer = juce::File(); // a cancelled dialog does nothing
    e.choosePatchLibraryFile (false);
    EXPECT_EQ (findAlert(), nullptr);

    answer = exported;
    e.choosePatchLibraryFile (false);
    EXPECT_TRUE (asked.title.startsWith ("Import Patch Library ")) << asked.title;
    EXPECT_EQ (asked.flags, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles);
    seen = dismissAlert();
    EXPECT_EQ (seen.title, "Import Patch Library");
    EXPECT_EQ (seen.icon, juce::MessageBoxIconType::InfoIcon);
    EXPECT_TRUE (seen.message.startsWith ("1 User Patches imported. 0 renamed to keep existing patches.\n"
                                          "Favourites were merged; imported star ratings were applied.\nBackup: "))
        << seen.message;
    const juce::File backup (seen.message.fromLastOccurrenceOf ("Backup: ", false, false));
    EXPECT_TRUE (backup.isAChildOf (getLibraryFolder().getChildFile (libraryfiles::backupsFolder)));
    EXPECT_TRUE (patchFolder().getChildFile ("Pad.kavropatch").existsAsFile());
    EXPECT_EQ (model().keyLists.favouriteKeys, juce::StringArray ("U:Pad.kavropatch"));
    EXPECT_EQ (e.presetBox.getNumItems(), 52);
    EXPECT_EQ (e.countLabel.getText(), "1/1");

    // A refused file: its message with the warning icon, and the library as it was.
    const auto broken = outside.getChildFile ("Broken.kavrolibrary");
    ASSERT_TRUE (broken.replaceWithText ("<KavroPatchLibrary version=\"2\"><Patches/><Favourites/><Ratings/></KavroPatchLibrary>"));
    answer = broken;
    e.choosePatchLibraryFile (false);
    seen = dismissAlert();
    EXPECT_EQ (seen.title, "Import Patch Library");
    EXPECT_EQ (seen.message, "Unsupported or damaged patch library.");
    EXPECT_EQ (seen.icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (e.presetBox.getNumItems(), 52);

    outside.deleteRecursively();
}

TEST_F (PresetArea, LibraryDialogAnsweringAfterTheEditorClosedDoesNothing)
{
    std::function<void (const juce::File&)> pending;
    editor().launchPatchLibraryDialog = [&] (const auto&, auto onChosen) { pending = std::move (onChosen); };
    editor().choosePatchLibraryFile (true);
    ASSERT_TRUE (pending != nullptr);

    open.reset();
    const auto target = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kavro-late.kavrolibrary");
    target.deleteFile();
    pending (target);
    pumpMessages (30);
    EXPECT_FALSE (target.exists());
    EXPECT_EQ (findAlert(), nullptr);
}
} // namespace kavro::test
