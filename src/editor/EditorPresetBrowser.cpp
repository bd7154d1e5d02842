// The preset browser window's side of the editor: the list's callbacks, the header sort, the
// source switch, the FILTER, BANKS, TOOLS and row menus, the rename dialog and the metadata
// call-out. What they show and do is the preset model's; every asynchronous result holds a
// safe pointer to the editor and does nothing once it has gone.

#include "editor/PluginEditor.h"

#include "editor/PresetMetadataEditor.h"
#include "processor/PluginProcessor.h"

using namespace kavro;

namespace
{
using SafeEditor = juce::Component::SafePointer<KavroSynthesizerAudioProcessorEditor>;
// "OPEN BROWSER..." in the category choice.
constexpr int kOpenBrowserItem = 99;
} // namespace

// The header click and the SORT choice both end in setPresetSortMode, which keeps them in step.
void KavroSynthesizerAudioProcessorEditor::wirePresetBrowser()
{
    browserContent->getSortMode = [this] { return presets.presetSortMode; };
    browserContent->onSortColumnClicked = [this] (int mode) { setPresetSortMode (mode); };
    sortBox.getProperties().set (ui::props::centreSelectedText, true);
    // Item ids start at 1 because a combo box uses 0 for no selection, while modes start at 0: id
    // 1 is mode 0. An empty selection gives -1, which setPresetSortMode limits to 0.
    sortBox.onChange = [this] { setPresetSortMode (sortBox.getSelectedId() - 1); };
    categoryBox.onChange = [this] { quickCategoryChosen (categoryBox.getSelectedId()); };
}

// The mode is stored before the refresh, because showPresetView sets the SORT choice from the
// model again.
void KavroSynthesizerAudioProcessorEditor::setPresetSortMode (int mode)
{
    presets.presetSortMode = juce::jlimit (0, kavro::kNumPresetSortModes - 1, mode);
    // Without notification, as onChange would call this method a second time. The status line
    // below reads the box's text, so the selection has to be made first.
    sortBox.setSelectedId (presets.presetSortMode + 1, juce::dontSendNotification);
    refreshPresetList();
    setStatus ("SORT", sortBox.getText());
}

// Ids 1 to 10 stand for categories 0 to 9, and id 99 opens the browser window instead of choosing
// a category.
void KavroSynthesizerAudioProcessorEditor::quickCategoryChosen (int itemId)
{
    if (itemId == kOpenBrowserItem) // the choice keeps showing its category
    {
        // The box has already switched to the browser entry, so the stored category is put back:
        // category 3 returns as id 4. No notification is sent, since nothing was newly chosen.
        categoryBox.setSelectedId (presets.comboQuickCategory + 1, juce::dontSendNotification);
        openPresetBrowserWindow();
        return;
    }
    presets.comboQuickCategory = juce::jlimit (0, 9, itemId - 1);
    refreshPresetCombo();
    setStatus ("CATEGORY", categoryBox.getText());
}

void KavroSynthesizerAudioProcessorEditor::setPresetBrowserSource (int source)
{
    runPresetOperation ([this, source] { presets.setPresetBrowserSource (source); });
}

// The lists are brought up to date before the window opens, so it first appears with current rows.
void KavroSynthesizerAudioProcessorEditor::openPresetBrowserWindow()
{
    if (browserWindow == nullptr)
        return;
    runPresetOperation ([this]
    {
        // Another instance may have changed them since the last opening.
        loadPresetRatings (presets.presetRatings.ratingsFile, presets.presetRatings.ratings);
        presets.keyLists.loadFavouritesList();
        presets.keyLists.loadRecentList();
        // Ratings, favourites and recent entries are loaded before this refresh so that the rows
        // are built from the new data; the header follows the rows.
        presets.refreshPresetList();
        presets.refreshPresetBrowserHeader();
    });
    browserWindow->open();
    browserWindow->focusWhenActive (searchField);
}

//==============================================================================
// Menus: each is built apart from being shown, so its items and its handler can be read alone.

// A menu whose result goes to one model handler together with the data it was built from.
template <typename Menu>
KavroSynthesizerAudioProcessorEditor::PreparedMenu KavroSynthesizerAudioProcessorEditor::prepareModelMenu (
    Menu menu, void (PresetBrowserModel::*apply) (const Menu&, int))
{
    // The popup is built while menu still owns its entries; the next statement moves menu into the
    // handler.
    auto popup = ui::makePopupMenu (menu.entries);
    // The handler keeps the data the popup was built from, so an id is read against the items the
    // user saw, even if the model has changed since. Id 0 means the menu was dismissed.
    return { std::move (popup), [safe = SafeEditor (this), menu = std::move (menu), apply] (int id)
    {
        if (safe != nullptr && id != 0)
            safe->runPresetOperation ([&] { (safe->presets.*apply) (menu, id); });
    } };
}

KavroSynthesizerAudioProcessorEditor::PreparedMenu KavroSynthesizerAudioProcessorEditor::preparePresetMetadataFilterMenu()
{
    // Copies the controls' present text and selection into the model before it builds the menu.
    readPresetViewFromControls();
    return prepareModelMenu (presets.makeFilterMenu(), &PresetBrowserModel::applyFilterMenuResult);
}

KavroSynthesizerAudioProcessorEditor::PreparedMenu KavroSynthesizerAudioProcessorEditor::preparePresetCollectionMenu()
{
    readPresetViewFromControls();
    return prepareModelMenu (presets.makeCollectionMenu(), &PresetBrowserModel::applyCollectionMenuResult);
}

KavroSynthesizerAudioProcessorEditor::PreparedMenu KavroSynthesizerAudioProcessorEditor::preparePresetBrowserToolsMenu()
{
    readPresetViewFromControls();
    return { ui::makePopupMenu (presets.makeToolsMenu()), [safe = SafeEditor (this)] (int id)
    {
        if (safe == nullptr || id == 0)
            return;
        // Export and import share one method, whose argument is true for export. The remaining ids
        // go to the model.
        if (id == toolsExport || id == toolsImport)
            safe->choosePatchLibraryFile (id == toolsExport);
        else
            safe->runPresetOperation ([&] { safe->presets.applyToolsMenuResult (id); });
    } };
}

KavroSynthesizerAudioProcessorEditor::PreparedMenu KavroSynthesizerAudioProcessorEditor::preparePresetBrowserRowMenu (int row)
{
    readPresetViewFromControls();
    auto menu = presets.makeRowMenu (row);
    auto popup = ui::makePopupMenu (menu.entries);
    return { std::move (popup), [safe = SafeEditor (this), menu = std::move (menu)] (int id)
    {
        if (safe == nullptr || id == 0)
            return;
        // Checked when the item is chosen, since the file can disappear while the menu is open.
        // Rename and metadata ids without an existing file fall through to the model's handler.
        const bool fileExists = menu.file != juce::File() && menu.file.existsAsFile();
        if (id == rowRename && fileExists)
            safe->showRenameUserPatchDialog (menu.file, menu.name);
        else if (id == rowMetadata && fileExists)
            safe->showUserPatchMetadataEditor (menu.file);
        else
            safe->runPresetOperation ([&] { safe->presets.applyRowMenuResult (menu, id); });
    } };
}

void KavroSynthesizerAudioProcessorEditor::showPresetMetadataFilterMenu()
{
    auto [menu, onResult] = preparePresetMetadataFilterMenu();
    showEditorMenu (menu, juce::PopupMenu::Options().withTargetComponent (&tagButton), std::move (onResult));
}

void KavroSynthesizerAudioProcessorEditor::showPresetCollectionMenu()
{
    auto [menu, onResult] = preparePresetCollectionMenu();
    showEditorMenu (menu, juce::PopupMenu::Options().withTargetComponent (&banksButton), std::move (onResult));
}

void KavroSynthesizerAudioProcessorEditor::showPresetBrowserToolsMenu()
{
    auto [menu, onResult] = preparePresetBrowserToolsMenu();
    showEditorMenu (menu, juce::PopupMenu::Options().withTargetComponent (&toolsButton), std::move (onResult));
}

// Rejects a row outside the list and a row whose id no longer has an entry.
void KavroSynthesizerAudioProcessorEditor::showPresetBrowserRowMenu (int row)
{
    if (row < 0 || row >= presets.presetRowIds.size() || presets.findEntry (presets.presetRowIds[row]) == nullptr)
        return;
    // Selecting comes first because preparing the menu reads the list's selection into the view;
    // otherwise the view would still name the previously selected row.
    presetList.selectRow (row);
    presetList.grabKeyboardFocus();
    auto [menu, onResult] = preparePresetBrowserRowMenu (row);
    showEditorMenu (menu, juce::PopupMenu::Options().withMousePosition(), std::move (onResult));
}

//==============================================================================
// Dialogs.

void KavroSynthesizerAudioProcessorEditor::showRenameUserPatchDialog (const juce::File& file, const juce::String& name)
{
    auto* window = new juce::AlertWindow ("Rename User Preset", name, juce::MessageBoxIconType::NoIcon, nullptr);
    window->addTextEditor ("name", name, "New name:", false);
    window->addButton ("Rename", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The window deletes itself once it has closed, after this callback.
    juce::Component::SafePointer<juce::AlertWindow> safeWindow (window);
    openDialog = window;
    // The final true hands the window's deletion to JUCE, so it must not be deleted here as well.
    // The file is captured by value because the caller's reference may have ended by then. Result
    // 1 is Rename; Cancel and Escape give 0.
    window->enterModalState (true, juce::ModalCallbackFunction::create ([safe = SafeEditor (this), safeWindow, file] (int result)
    {
        if (result == 1 && safe != nullptr && safeWindow != nullptr)
            safe->renameUserPatch (file, safeWindow->getTextEditorContents ("name"));
    }), true);
}

void KavroSynthesizerAudioProcessorEditor::showUserPatchMetadataEditor (const juce::File& file)
{
    std::optional<PresetEntry> entry;
    // The operation runs before this call returns, so capturing the local entry by reference
    // works. The entry stays empty if the model finds no patch for the file, and no dialog is
    // opened.
    runPresetOperation ([&] { entry = presets.userPatchForMetadata (file); });
    if (! entry.has_value() || browserContent == nullptr)
        return;

    auto dialog = std::make_unique<ui::PresetMetadataEditor> (entry->bank, entry->author, entry->category, entry->rawTags);
    // The target is a copy of the entry's file, so later changes of row or selection do not
    // redirect the edit.
    dialog->onApply = [safe = SafeEditor (this), target = entry->file] (const juce::String& bank, const juce::String& author,
                                                                       const juce::String& category, const juce::String& tags)
    {
        if (safe != nullptr)
            safe->presets.editUserPatchMetadata (bank, author, category, tags, target);
    };
    // The call-out takes over the dialog and deletes itself when dismissed. With a parent given,
    // the area is read in that parent's coordinates, so the button's bounds fit only while it is a
    // direct child of browserContent.
    openDialog = &juce::CallOutBox::launchAsynchronously (std::move (dialog), toolsButton.getBounds(), browserContent.get());
}
