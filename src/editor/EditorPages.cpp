// Page setters, Shift mode and the one-level undo.

#include "editor/PluginEditor.h"

#include "editor/EditorTexts.h"
#include "processor/PluginProcessor.h"

namespace
{
// Lights one button and turns off the rest without notifying, so click handlers don't run. N must
// not exceed the array's size; a selection outside 0..N-1 leaves all of them off.
template <size_t N, typename ButtonArray>
void setRadioButtons (ButtonArray& buttons, int selected)
{
    for (size_t i = 0; i < N; ++i)
        buttons[i].setToggleState ((int) i == selected, juce::dontSendNotification);
}
} // namespace

// Looks through the editor's direct children for a visible entry with this component id.
// updateShiftMode asks so that typing a capital or symbol into the field doesn't switch SHIFT
// mode.
bool KavroSynthesizerAudioProcessorEditor::isValueEntryOpen() const
{
    for (auto* child : getChildren())
        if (child->getComponentID() == "kavroNumericValueEntry" && child->isVisible())
            return true;
    return false;
}

void KavroSynthesizerAudioProcessorEditor::setLowerLeftPage (int page)
{
    if (page == lowerLeftPage)
        return;
    // Open entries and popups are closed while their controls are still visible. Passing false to
    // hideEditor keeps the tempo text typed so far instead of discarding it.
    closeKnobValueEntry();
    dismissKnobHoverPopup();
    bpmValue.hideEditor (false);

    lowerLeftPage = page;
    setRadioButtons<4> (lowerLeftPageButtons, page);

    for (size_t k = 0; k < 8; ++k)
    {
        macroKnobs[k].setVisible (page == 2);
        macroCaptions[k].setVisible (page == 2);
    }

    // The processor feeds the scope only while its page is shown. The display is cleared before it
    // appears, so no trace from an earlier visit shows.
    processor.setScopeEnabled (page == 3);
    if (page == 3)
    {
        outputScope.clear();
        outputScope.setVisible (true);
    }
    else
        outputScope.setVisible (false);

    if (page == 1)
        arpeggiatorPanel.refreshFromProcessor();
    for (juce::Component* c : { (juce::Component*) &arpeggiatorPanel, (juce::Component*) &bpmCaption,
                                (juce::Component*) &bpmValue, (juce::Component*) &hostTempoButton })
        c->setVisible (page == 1);
    if (page == 1)
        refreshArpTempoControls();

    // The logo and the macros frame are part of the cached background.
    backgroundCacheKey.width = backgroundCacheKey.height = 0;
    repaint();
}

void KavroSynthesizerAudioProcessorEditor::setOscillatorPage (int page)
{
    page = juce::jlimit (0, 3, page);
    const int old = oscillatorPage;
    oscillatorPage = page;
    setRadioButtons<4> (sourcePageButtons, page);

    // The bound flag matters on the first call: the requested page may equal the initial one while
    // nothing is attached yet. A full refresh dismisses the popup itself.
    if (page == old && oscillatorPageBound)
        dismissKnobHoverPopup();
    else
        refreshOscillatorAttachments();
}

void KavroSynthesizerAudioProcessorEditor::setEnvelopePage (int page)
{
    dismissKnobHoverPopup();
    const int value = page > 0 ? 1 : 0;
    if (value == envelopePage)
    {
        ampPageButton.setToggleState (value == 0, juce::dontSendNotification);
        cutPageButton.setToggleState (value == 1, juce::dontSendNotification);
        // If the page is unchanged but was never bound, control falls through to the full binding
        // below; otherwise the mode button is all that needs renewing.
        if (envelopePageBound)
        {
            refreshEnvelopeModeButtons();
            return;
        }
    }
    else
    {
        envelopePage = value;
        ampPageButton.setToggleState (value == 0, juce::dontSendNotification);
        cutPageButton.setToggleState (value == 1, juce::dontSendNotification);
    }
    refreshEnvelopeAttachments();
    resized();
}

void KavroSynthesizerAudioProcessorEditor::setLfoPage (int page)
{
    dismissKnobHoverPopup();
    page = juce::jlimit (0, 2, page);
    const int old = lfoPage;
    lfoPage = page;
    setRadioButtons<3> (lfoPageButtons, page);

    // Same page and already bound: only the button texts are renewed, and the attachments are left
    // in place.
    if (page == old && lfoPageBound)
        refreshLfoSyncRetrigButtons();
    else
        refreshModulationAttachments();
    repaint();
}

void KavroSynthesizerAudioProcessorEditor::setFxUnitPage (int unit)
{
    dismissKnobHoverPopup();
    fxUnit = juce::jlimit (0, 3, unit);
    fxSubPage = 0;
    setRadioButtons<4> (fxUnitButtons, fxUnit);

    refreshFxAttachments();
    resized();

    // These share their place with other controls of the section.
    fxSyncButton.toFront (false);
    if (fxUnit == 2)
        fxModeChoice.toFront (false);
    repaint();
}

void KavroSynthesizerAudioProcessorEditor::setFxSubPage (int page)
{
    fxSubPage = page > 0 && fxUnit == 3 ? 1 : 0;
    setRadioButtons<2> (fxSubPageButtons, fxSubPage);
    refreshFxAttachments();
    setStatus ("FX Page", juce::String (fxSubPage + 1));
}

void KavroSynthesizerAudioProcessorEditor::setLowerPanelPage (bool matrix)
{
    dismissKnobHoverPopup();
    lowerPanel = matrix;
    lowerPanelFxButton.setToggleState (! matrix, juce::dontSendNotification);
    lowerPanelMatrixButton.setToggleState (matrix, juce::dontSendNotification);

    updateLowerPanelVisibility();

    refreshHardSyncAvailability();

    // While the matrix is hidden, oscillator changes don't update its destination names, so they
    // are caught up here on opening.
    if (lowerPanel)
    {
        refreshMatrixDestinationNames (parameterValue ("fxChorusMode") >= 0.5f);
        refreshMatrixChoices();
    }
    resized();
    if (! lowerPanel)
    {
        fxSyncButton.toFront (false);
        if (fxUnit == 2)
            fxModeChoice.toFront (false);
    }
    repaint();
    setStatus ("Lower Panel", lowerPanel ? "MOD MATRIX" : "FX");
}

void KavroSynthesizerAudioProcessorEditor::setMatrixPage (int page)
{
    page = juce::jlimit (0, 3, page);
    const int old = matrixPage;
    matrixPage = page;
    setRadioButtons<4> (matrixPageButtons, page);

    if (page == old)
        refreshMatrixChoices();
    else
        refreshMatrixAttachments();

    // Each page holds four slots, numbered from 1 for the user: page index 1 reports "MATRIX PAGE
    // 2" and "5 - 8".
    if (lowerPanel)
        setStatus ("MATRIX PAGE " + juce::String (page + 1),
                   juce::String (4 * page + 1) + " - " + juce::String (4 * page + 4));
}

void KavroSynthesizerAudioProcessorEditor::refreshShiftLabels()
{
    const bool on = isShiftOn();
    // Index into the second-function tables: 0 is the normal parameter, caption and tooltip, 1 the
    // one under SHIFT.
    const int f = on ? 1 : 0;

    saveButton.setButtonText (on ? "LOAD" : "SAVE");
    saveButton.setColour (juce::TextButton::buttonColourId, juce::Colour (on ? 0xb8c82d31 : 0xff303030));

    // The old attachment goes first, so its listener leaves the knob (and its gesture ends).
    const auto& glide = kavro::ui::kGlideSecondFunction;
    glideAttachment.reset();
    glideAttachment = std::make_unique<SliderAttachment> (*this, glide.parameterId[f], glideKnob);
    glideCaption.setText (glide.caption[f], juce::dontSendNotification);
    glideKnob.setTooltip (glide.tooltip[f]);

    const auto& cutoff = kavro::ui::kCutoffSecondFunction;
    cutoffAttachment.reset();
    cutoffAttachment = std::make_unique<SliderAttachment> (*this, cutoff.parameterId[f], cutoffKnob);
    cutoffCaption.setText (cutoff.caption[f], juce::dontSendNotification);
    cutoffKnob.setTooltip (cutoff.tooltip[f]);

    dismissKnobHoverPopup();
    // If the page was never bound, the full refresh is run; it includes the pitch knob. Otherwise
    // only the knob that SHIFT changes is rebound. The envelope below works the same way.
    if (oscillatorPageBound)
        refreshOscillatorPitchAttachment();
    else
        refreshOscillatorAttachments();
    if (envelopePageBound)
        refreshEnvelopeVelocityCurveAttachments();
    else
        refreshEnvelopeAttachments();

    setStatus (on ? kavro::ui::shiftOnStatus : kavro::ui::shiftOffStatus);
}

// Toggles on the press of Shift, not while it is held. The first call with the key down flips the
// mode and sets the latch, repeats find the latch set, and a call with Shift up arms it again.
// Returns true only if the mode changed.
bool KavroSynthesizerAudioProcessorEditor::updateShiftMode (bool keyDown, bool shiftDown)
{
    bool toggled = false;
    if (keyDown && shiftDown && ! shiftLatch && ! isValueEntryOpen())
    {
        shiftButton.setToggleState (! shiftButton.getToggleState(), juce::dontSendNotification);
        refreshShiftLabels();
        toggled = true;
    }
    // Updated even when an open value entry blocked the toggle, so closing the entry with Shift
    // still held doesn't flip the mode late.
    shiftLatch = shiftDown;
    return toggled;
}

// Must be called before the edit it is to protect, since it stores the state as it is now. There
// is one level: a new snapshot replaces the last, but an empty state leaves the earlier one in
// place.
void KavroSynthesizerAudioProcessorEditor::takeUndoSnapshot()
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    if (state.isEmpty())
        return;
    undoSnapshot = std::move (state);
    undoAvailable = true;
}

void KavroSynthesizerAudioProcessorEditor::undoLastPatchLoad()
{
    if (! undoAvailable || undoSnapshot.isEmpty())
    {
        setStatus ("UNDO", "NOTHING TO UNDO");
        return;
    }
    // The present state is read before the snapshot is loaded and then takes its place, so a
    // second undo brings back what the first one removed.
    juce::MemoryBlock current;
    processor.getStateInformation (current);
    processor.loadStateKeepingMidiLearn (undoSnapshot.getData(), (int) undoSnapshot.getSize());
    undoSnapshot = std::move (current);
    undoAvailable = ! undoSnapshot.isEmpty();
    refreshVoiceModeButtons();
    refreshFilterButtons();
    setStatus ("UNDO", "LAST EDIT RESTORED");
}
