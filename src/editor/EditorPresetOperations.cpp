// The editor's patch-library and preset-browser operations: each forwards to the browser
// model with what the controls hold (patch name, search text, list selection) and then
// puts the model's view back into the controls.

#include "editor/PluginEditor.h"

#include "processor/PluginProcessor.h"

juce::File KavroSynthesizerAudioProcessorEditor::getUserPatchFolder() const
{
    return presets.getUserPatchFolder();
}

// The inbound half of runPresetOperation. With no row selected the list reports -1, which
// showPresetView later treats as no selection.
void KavroSynthesizerAudioProcessorEditor::readPresetViewFromControls()
{
    auto& view = presets.view;
    view.patchNameText = patchNameField.getText();
    view.searchText = searchField.getText();
    view.selectedRow = presetList.getSelectedRow();
}

// Writes the model's view into the controls without notifications for the text fields, combo boxes
// and source buttons, so that showing a result does not start another operation through their
// handlers.
void KavroSynthesizerAudioProcessorEditor::showPresetView()
{
    const auto& view = presets.view;
    // An unchanged field is not written at all, which leaves the text the user is editing alone.
    if (patchNameField.getText() != view.patchNameText)
        patchNameField.setText (view.patchNameText, false);
    if (searchField.getText() != view.searchText)
        searchField.setText (view.searchText, false);

    // The combo is refilled only when its items changed: it can hold thousands of patches.
    const bool sameItems = std::equal (shownComboItems.begin(), shownComboItems.end(), view.comboItems.begin(),
                                       view.comboItems.end(), [] (const auto& a, const auto& b) {
                                           return a.id == b.id && a.text == b.text;
                                       });
    if (! sameItems)
    {
        presetBox.clear (juce::dontSendNotification);
        for (const auto& item : view.comboItems)
            presetBox.addItem (item.text, item.id);
        // Remembers what the box now holds, as the reference for the next comparison.
        shownComboItems = view.comboItems;
    }
    // The index is a position in comboItems, not an item id, so it is range-checked and then
    // translated into the id at that position.
    if (view.comboSelectedIndex >= 0 && view.comboSelectedIndex < (int) view.comboItems.size())
        presetBox.setSelectedId (view.comboItems[(size_t) view.comboSelectedIndex].id, juce::dontSendNotification);
    else
    {
        // The selection is cleared before the text is set, since clearing afterwards would wipe
        // the text as well.
        presetBox.setSelectedId (0, juce::dontSendNotification);
        presetBox.setText (view.comboText, juce::dontSendNotification);
    }

    countLabel.setText (view.countText, juce::dontSendNotification);
    sourceFilterLabel.setText (view.detailText, juce::dontSendNotification);
    favouriteButton.setButtonText (view.favouriteButtonText);
    favouriteButton.setEnabled (view.favouriteButtonEnabled);
    tagButton.setButtonText (view.filterButtonText);
    banksButton.setButtonText (view.banksButtonText);
    clearSearchButton.setEnabled (view.searchClearEnabled);
    for (size_t i = 0; i < browserSourceButtons.size(); ++i)
        browserSourceButtons[i].setToggleState ((int) i == presets.presetBrowserSource, juce::dontSendNotification);
    // SAVE and RENAME go back to the library order: the SORT choice and the header arrow follow.
    sortBox.setSelectedId (presets.presetSortMode + 1, juce::dontSendNotification);
    // Only the header strip is repainted here; the rows belong to the list and are handled below.
    if (browserContent != nullptr)
        browserContent->repaint (browserContent->presetHeaderRect);

    // The list must learn the new row count before a row is selected, because it ignores a row
    // beyond the count it knows.
    presetList.updateContent();
    if (view.selectedRow >= 0)
    {
        // Exactly one row may be selected, so the row is also selected again when it is part of a
        // multiple selection.
        if (presetList.getSelectedRow() != view.selectedRow || presetList.getNumSelectedRows() != 1)
            presetList.selectRow (view.selectedRow);
    }
    else if (presetList.getNumSelectedRows() > 0)
        presetList.deselectAllRows();
    // Row texts, stars or the current mark can change while the count and the selection stay the
    // same, so the rows are repainted in any case.
    presetList.repaint();
}

// The common path for preset operations: controls to view, operation on the model, view back to
// controls. The operation runs before this returns, so it may capture locals by reference. It
// should change the view rather than the patch name or search field, as text written directly to
// those fields is replaced by the view's at the end.
void KavroSynthesizerAudioProcessorEditor::runPresetOperation (const std::function<void()>& operation)
{
    readPresetViewFromControls();
    operation();
    showPresetView();
}

kavro::ui::PresetListCallbacks KavroSynthesizerAudioProcessorEditor::makePresetListCallbacks()
{
    // Every row is read from the model's row tables at paint time.
    auto text = [this] (const juce::StringArray kavro::PresetBrowserModel::*table) {
        // The inner function holds the editor and the table pointer by value, so it stays usable
        // after this method's local helper is gone. A StringArray returns an empty string for an
        // index out of range, so these columns need no check.
        return [this, table] (int row) { return (presets.*table)[row]; };
    };
    kavro::ui::PresetListCallbacks callbacks;
    // The id table sets the row count. The other tables are read with the same row number and
    // therefore have to stay parallel to it.
    callbacks.getRowCount = [this] { return presets.presetRowIds.size(); };
    callbacks.getIdText = text (&kavro::PresetBrowserModel::presetRowIdTexts);
    callbacks.getName = text (&kavro::PresetBrowserModel::presetRowNames);
    callbacks.getCategory = text (&kavro::PresetBrowserModel::presetRowCategories);
    callbacks.getBank = text (&kavro::PresetBrowserModel::presetRowBanks);
    // Checked by hand because a row beyond the author table shows a dash instead of an empty cell.
    callbacks.getAuthor = [this] (int row) {
        return juce::isPositiveAndBelow (row, presets.presetRowAuthors.size()) ? presets.presetRowAuthors[row]
                                                                                : juce::String ("-");
    };
    // At most one kind of row can be current: a factory row only while no user patch is loaded, a
    // user row only while one is.
    callbacks.isCurrentRow = [this] (int row) {
        if (! juce::isPositiveAndBelow (row, presets.presetRowIds.size()))
            return false;
        const auto* entry = presets.findEntry (presets.presetRowIds[row]);
        if (entry == nullptr)
            return false;
        if (entry->isFactory)
            return ! presets.hasUserPatch && entry->programIndex == processor.getCurrentProgram();
        // User patches are matched by full path rather than by name, so two patches with the same
        // name in different places are told apart. Letter case is ignored.
        return presets.hasUserPatch
            && entry->file.getFullPathName().equalsIgnoreCase (presets.currentUserPatchFile.getFullPathName());
    };
    callbacks.getStars = [this] (int row) {
        return juce::isPositiveAndBelow (row, presets.presetRowKeys.size()) ? presets.starsFor (presets.presetRowKeys[row])
                                                                             : 0;
    };
    callbacks.loadRow = [this] (int row) { activatePresetRow (row); };
    callbacks.showRowMenu = [this] (int row) { showPresetBrowserRowMenu (row); };
    callbacks.rateRow = [this] (int row, int stars) {
        // The key is copied out before the operation starts, so the rating stays with its preset
        // even if the row tables are rebuilt on the way.
        if (juce::isPositiveAndBelow (row, presets.presetRowKeys.size()))
            runPresetOperation ([this, key = presets.presetRowKeys[row], stars] { presets.ratePreset (key, stars); });
    };
    return callbacks;
}

// Connects both directions: the model's requests to the editor, and the controls' events to the
// operations.
void KavroSynthesizerAudioProcessorEditor::bindPresetControls()
{
    presets.takeUndoSnapshot = [this] { takeUndoSnapshot(); };
    presets.refreshSoundButtons = [this] {
        refreshVoiceModeButtons();
        refreshFilterButtons();
    };
    presets.focusPatchNameField = [this] { patchNameField.grabKeyboardFocus(); };
    // Only shows the view. Going through runPresetOperation would first read the controls and
    // overwrite what the model has just changed.
    presets.presetListChanged = [this] { showPresetView(); };

    presetBox.onChange = [this] {
        // Id 0 means that nothing is selected, so there is no preset to load.
        if (const int id = presetBox.getSelectedId(); id != 0)
            loadPresetById (id);
    };
    previousPresetButton.onClick = [this] { stepPreset (-1); };
    nextPresetButton.onClick = [this] { stepPreset (1); };
    // The first fill goes from the model to the controls only, without reading the controls
    // beforehand.
    showPresetView();
}

// Passing true also scans the user patch folder again, as pollCurrentPatch does when a user patch
// is loaded.
void KavroSynthesizerAudioProcessorEditor::rebuildPresetEntries (bool rescanUserPatches)
{
    runPresetOperation ([this, rescanUserPatches] { presets.rebuildPresetEntries (rescanUserPatches); });
}

void KavroSynthesizerAudioProcessorEditor::refreshPresetList()
{
    runPresetOperation ([this] { presets.refreshPresetList(); });
}

void KavroSynthesizerAudioProcessorEditor::refreshPresetCombo()
{
    runPresetOperation ([this] { presets.refreshPresetCombo(); });
}

void KavroSynthesizerAudioProcessorEditor::toggleCurrentPresetFavourite()
{
    runPresetOperation ([this] { presets.toggleCurrentPresetFavourite(); });
}

void KavroSynthesizerAudioProcessorEditor::loadPresetById (int presetId)
{
    runPresetOperation ([this, presetId] { presets.loadPresetById (presetId); });
}

void KavroSynthesizerAudioProcessorEditor::stepPreset (int step)
{
    runPresetOperation ([this, step] { presets.stepPreset (step); });
}

// Takes a row of the list as currently shown, not a preset id as loadPresetById does.
void KavroSynthesizerAudioProcessorEditor::activatePresetRow (int row)
{
    runPresetOperation ([this, row] { presets.activatePresetRow (row); });
}

void KavroSynthesizerAudioProcessorEditor::selectCurrentPresetRow()
{
    runPresetOperation ([this] { presets.selectCurrentPresetRow(); });
}

void KavroSynthesizerAudioProcessorEditor::saveUserPatch()
{
    runPresetOperation ([this] { presets.saveUserPatch(); });
}

void KavroSynthesizerAudioProcessorEditor::reloadUserPatch()
{
    runPresetOperation ([this] { presets.reloadUserPatch(); });
}

void KavroSynthesizerAudioProcessorEditor::renameUserPatch (const juce::File& file, const juce::String& newName)
{
    // The references are still valid here because the operation finishes before this method
    // returns.
    runPresetOperation ([this, &file, &newName] { presets.renameUserPatch (file, newName); });
}

void KavroSynthesizerAudioProcessorEditor::duplicateUserPatch (const juce::File& file)
{
    runPresetOperation ([this, &file] { presets.duplicateUserPatch (file); });
}

void KavroSynthesizerAudioProcessorEditor::deleteUserPatch (const juce::File& file)
{
    runPresetOperation ([this, &file] { presets.deleteUserPatch (file); });
}

bool KavroSynthesizerAudioProcessorEditor::editUserPatchMetadata (const juce::String& bank, const juce::String& author,
                                                                  const juce::String& category, const juce::String& tags,
                                                                  const juce::File& file)
{
    // Filled in by the operation through the reference capture, then returned once the controls
    // have been updated.
    bool applied = false;
    runPresetOperation ([&] { applied = presets.editUserPatchMetadata (bank, author, category, tags, file); });
    return applied;
}

// Returning true consumes the key; false lets it go on to the search field, so ordinary typing
// works as usual.
bool KavroSynthesizerAudioProcessorEditor::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    // Only the search field's keys, by key code alone: Escape clears it, the list's keys move to the list.
    if (origin != &searchField)
        return false;

    const int code = key.getKeyCode();
    if (code == juce::KeyPress::escapeKey)
    {
        // Clearing sends a change message, so the search field's handler runs as if the user had
        // deleted the text. Escape is consumed even when the field is already empty.
        if (! searchField.isEmpty())
            searchField.setText ({}, true);
        return true;
    }

    for (const int listKey : { juce::KeyPress::returnKey, juce::KeyPress::upKey, juce::KeyPress::downKey,
                               juce::KeyPress::pageUpKey, juce::KeyPress::pageDownKey, juce::KeyPress::homeKey,
                               juce::KeyPress::endKey })
        if (code == listKey)
        {
            // The key is also passed on after the focus moves, so the first Down press already
            // acts on the list and need not be repeated. Home and End therefore act on the list
            // and not on the text cursor.
            presetList.grabKeyboardFocus();
            return presetList.keyPressed (key);
        }
    return false;
}
