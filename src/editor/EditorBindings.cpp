// The lower panel's two sets and the steps later editor features fill (arpeggiator
// tempo, hover bubble, value entry, MIDI-learn menu).

#include "editor/PluginEditor.h"

#include "processor/PluginProcessor.h"

// Shows either the effects set or the modulation matrix set in the lower panel, never both:
// lowerPanel false means effects, true means matrix. It only reads that flag, so it has to be
// called after each change to it.
void KavroSynthesizerAudioProcessorEditor::updateLowerPanelVisibility()
{
    const bool fx = ! lowerPanel;
    for (size_t k = 0; k < 4; ++k)
    {
        fxUnitButtons[k].setVisible (fx);
        fxBypassButtons[k].setVisible (fx);
    }
    for (size_t k = 0; k < 12; ++k)
    {
        fxKnobs[k].setVisible (fx);
        fxCaptions[k].setVisible (fx);
    }
    activeEffectCaption.setVisible (fx);
    for (auto& b : fxSubPageButtons)
        b.setVisible (fx);
    fxSyncButton.setVisible (fx);
    fxModeChoice.setVisible (fx);
    // Comes after the loops above, so whatever it sets on the effect controls has the last word.
    // The matrix set needs no such step here.
    if (fx)
        refreshFxAttachments();

    const bool matrix = lowerPanel;
    for (auto& b : matrixPageButtons)
        b.setVisible (matrix);
    for (auto& l : matrixRowCaptions)
        l.setVisible (matrix);
    for (size_t s = 0; s < 4; ++s)
    {
        matrixSlotLabels[s].setVisible (matrix);
        matrixSourceChoices[s].setVisible (matrix);
        matrixOffsetSliders[s].setVisible (matrix);
        matrixModifierChoices[s].setVisible (matrix);
        matrixDepthSliders[s].setVisible (matrix);
        matrixDestinationChoices[s].setVisible (matrix);
    }
}

