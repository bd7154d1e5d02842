// The pop-up menus and dialogs the editor opens, and their closing with the editor: a menu or
// dialog left open would outlive the look and feel it draws with.

#include "editor/PluginEditor.h"

namespace
{
bool anyChoicePopupActive (juce::Component& root)
{
    for (auto* child : root.getChildren())
    {
        if (auto* choice = dynamic_cast<juce::ComboBox*> (child); choice != nullptr && choice->isPopupActive())
            return true;
        if (anyChoicePopupActive (*child))
            return true;
    }
    return false;
}
} // namespace

void KavroSynthesizerAudioProcessorEditor::showEditorMenu (juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                                                           std::function<void (int)> onResult)
{
    ++openMenuCount;
    menu.showMenuAsync (options, [safe = juce::Component::SafePointer<KavroSynthesizerAudioProcessorEditor> (this),
                                  onResult = std::move (onResult)] (int result) {
        if (safe != nullptr)
            --safe->openMenuCount;
        if (onResult)
            onResult (result); // each handler holds its own safe pointer and does nothing once the editor has gone
    });
}

void KavroSynthesizerAudioProcessorEditor::closeOwnMenusAndDialogs()
{
    // The framework can only dismiss every open menu at once, another instance's too; so only
    // while one of this editor's is open.
    bool ownMenuOpen = openMenuCount > 0 || anyChoicePopupActive (*this);
    if (browserContent != nullptr)
        ownMenuOpen = ownMenuOpen || anyChoicePopupActive (*browserContent);
    if (ownMenuOpen)
        juce::PopupMenu::dismissAllActiveMenus();

    if (auto* callOut = dynamic_cast<juce::CallOutBox*> (openDialog.getComponent()))
        callOut->dismiss();
    else if (auto* dialog = openDialog.getComponent())
        dialog->exitModalState (0); // its result handler finds the editor gone
}
