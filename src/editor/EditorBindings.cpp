// Page bindings, display callbacks and the later editor features. The page rebinding and
// display work fills these steps; until then they keep only what the pages need to switch.

#include "editor/PluginEditor.h"

#include "processor/PluginProcessor.h"

void KavroSynthesizerAudioProcessorEditor::refreshOscillatorAttachments()
{
    // Basic oscillator mode until the page bindings land: no sync controls.
    for (juce::Component* c : { (juce::Component*) &syncWaveKnob, (juce::Component*) &syncWaveCaption,
                                (juce::Component*) &syncWaveValue, (juce::Component*) &formantLockButton })
        c->setVisible (false);
    oscillatorPageBound = true;
    resized();
    repaint();
}

void KavroSynthesizerAudioProcessorEditor::refreshOscillatorPitchAttachment() {}
void KavroSynthesizerAudioProcessorEditor::refreshSubOctaveButton() {}

void KavroSynthesizerAudioProcessorEditor::refreshEnvelopeAttachments()
{
    envelopePageBound = true;
}

void KavroSynthesizerAudioProcessorEditor::refreshEnvelopeModeButtons() {}
void KavroSynthesizerAudioProcessorEditor::refreshEnvelopeVelocityCurveAttachments() {}

void KavroSynthesizerAudioProcessorEditor::refreshModulationAttachments()
{
    lfoPageBound = true;
}

void KavroSynthesizerAudioProcessorEditor::refreshLfoSyncRetrigButtons() {}

void KavroSynthesizerAudioProcessorEditor::refreshFxAttachments()
{
    fxSubPage = 0;
    refreshFxHeaderButtons();
}

void KavroSynthesizerAudioProcessorEditor::refreshFxHeaderButtons()
{
    if (lowerPanel)
        return;
    fxSubPage = 0;
    for (auto& b : fxSubPageButtons)
        b.setVisible (false);
    fxSubPageButtons[0].setToggleState (true, juce::dontSendNotification);
    fxSubPageButtons[1].setToggleState (false, juce::dontSendNotification);
    fxSyncButton.setVisible (true);
    fxModeChoice.setVisible (fxUnit == 1 || fxUnit == 2);
    fxSyncButton.setButtonText (fxUnit == 3 ? "CHORUS" : "SYNC");
    fxSyncButton.getProperties().set (kavro::ui::props::buttonSize, "standard");
    fxSyncButton.repaint();
}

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

void KavroSynthesizerAudioProcessorEditor::refreshMatrixAttachments() {}
void KavroSynthesizerAudioProcessorEditor::refreshMatrixChoices() {}
void KavroSynthesizerAudioProcessorEditor::refreshMatrixDestinationNames (bool) {}
void KavroSynthesizerAudioProcessorEditor::buildMatrixMenus() {}
void KavroSynthesizerAudioProcessorEditor::installParameterDisplayCallbacks() {}
void KavroSynthesizerAudioProcessorEditor::refreshModulationRings() {}
void KavroSynthesizerAudioProcessorEditor::refreshArpTempoControls() {}

// Hover bubble, typed value entry and MIDI-learn menu.
void KavroSynthesizerAudioProcessorEditor::showMidiLearnMenu (juce::Component&) {}
void KavroSynthesizerAudioProcessorEditor::showKnobValueEntry (HoverSlider&) {}
void KavroSynthesizerAudioProcessorEditor::onKnobHover (HoverSlider&) {}
void KavroSynthesizerAudioProcessorEditor::hideKnobHoverPopup (HoverSlider&) {}
void KavroSynthesizerAudioProcessorEditor::refreshKnobHoverPopup() {}

void KavroSynthesizerAudioProcessorEditor::dismissKnobHoverPopup()
{
    hoveredKnob = nullptr;
    popupShown = false;
    knobHoverPopup.setVisible (false);
}
