// The layout pass: every child at its design rectangle; only the content transform scales.

#include "editor/PluginEditor.h"

using namespace kavro::layout;

namespace
{
// Hands over unscaled design units. Scaling a rectangle on its way through here would scale it
// twice, because the content transform is applied on top of these bounds at the end of resized().
void place (juce::Component& c, Rect r) { c.setBounds (r.toJuce()); }
} // namespace

// Places the OSC section, where the octave caption and the first knob have two possible positions.
// The choice reads the current visibility of the sync controls, so that visibility must be settled
// before this runs, and the method has to run again after it changes.
void KavroSynthesizerAudioProcessorEditor::layOutOscillatorSection()
{
    place (hardSyncButton, kHardSync);
    place (waveCaption, kWaveCaption);
    place (waveChoice, kWaveChoice);
    // One visible control of the pair is enough to pick the arrangement with sync. If just the
    // formant lock shows, the sync wave knob still gets its bounds and the first knob still moves
    // to its WithSync place.
    if (syncWaveKnob.isVisible() || formantLockButton.isVisible())
    {
        place (octaveCaption, kOctaveCaptionWithSync);
        place (oscKnob1, kOscKnob1WithSync);
        place (syncWaveCaption, kSyncWaveCaption);
        place (syncWaveKnob, kSyncWaveKnob);
        place (syncWaveValue, kSyncWaveValue);
        place (formantLockButton, kFormantLock);
    }
    else
    {
        // The hidden sync controls keep whatever bounds they had.
        place (octaveCaption, kOctaveCaptionAlone);
        place (oscKnob1, kOscKnob1Alone);
    }
    place (subOctaveButton, kSubOctave);
    place (ringModCaption, kRingModCaption);
    place (ringModSlider, kRingMod);
    for (size_t k = 0; k < 3; ++k)
    {
        place (oscKnobCaptions[k], kOscKnobCaptions[k]);
        place (oscKnobs[k], kOscKnobs[k]);
    }
    place (editSourceCaption, kEditSourceCaption);
    for (int k = 0; k < 4; ++k)
    {
        // The source page and bypass positions come from functions that take an int, unlike the
        // rectangle tables indexed above, hence the casts on the array side.
        place (sourcePageButtons[(size_t) k], sourcePageButton (k));
        place (sourceBypassButtons[(size_t) k], sourceBypassButton (k));
    }
}

// Gives the children fixed design rectangles that do not depend on the editor's current size. The
// order matters in two places: CLASSIC is derived from the bounds the filter bypass button has
// just received, and the status lines are fitted after the transform. Positions that depend on a
// page or unit use the value held now, so changing one needs another pass.
void KavroSynthesizerAudioProcessorEditor::resized()
{
    // 1. Top strip.
    place (productName, kProductName);
    place (vuMeter, kVuMeter);
    place (managerButton, kManager);

    // 2. VOICE.
    place (monoButton, kMono);
    place (midiResetButton, kMidiReset);
    place (glideCaption, kGlideCaption);
    place (glideKnob, kGlideKnob);
    place (triggerCaption, kTriggerCaption);
    place (triggerChoice, kTriggerChoice);
    place (unisonCaption, kUnisonCaption);
    place (unisonChoice, kUnisonChoice);
    place (detuneCaption, kDetuneCaption);
    place (detuneKnob, kDetuneKnob);
    place (spreadCaption, kSpreadCaption);
    place (spreadKnob, kSpreadKnob);
    place (widthCaption, kWidthCaption);
    place (widthKnob, kWidthKnob);
    place (fullButton, kFull);

    // 3. MAIN.
    for (int k = 0; k < 8; ++k)
    {
        place (mainCaptions[(size_t) k], mainCaption (k));
        place (mainKnobs[(size_t) k], mainKnob (k));
    }

    // 4. Keyboard strip.
    place (pitchWheelCaption, kPitchWheelCaption);
    place (pitchWheel, kPitchWheel);
    place (modWheelCaption, kModWheelCaption);
    place (modWheel, kModWheel);
    place (keyboard, kKeyboard);

    // 5.
    place (filterBypassButton, kFilterBypass);

    // 6. Lower-left page area.
    const Rect lowerLeft = kLowerLeftArea;
    for (int k = 0; k < 4; ++k)
        place (lowerLeftPageButtons[(size_t) k], lowerLeftPageButton (k));
    place (bpmCaption, kBpmCaption);
    place (bpmValue, kBpmValue);
    place (hostTempoButton, kHostButton);
    // The scope and the arpeggiator panel are both laid out from the same lower-left area
    // whichever page is open, so their bounds overlap and visibility has to decide which one is
    // seen.
    place (outputScope, lowerLeft);
    place (arpeggiatorPanel, arpeggiatorPanelArea (lowerLeft));
    for (int k = 1; k <= 8; ++k)
    {
        // Macros count from 1 in the layout functions and from 0 in the arrays: macro 1 uses
        // element 0 and macro 8 uses element 7.
        place (macroCaptions[(size_t) k - 1], macroCaption (k));
        place (macroKnobs[(size_t) k - 1], macroKnob (k));
    }

    // 7.
    place (bankCaption, kEmpty);
    place (spareLabel, kEmpty);

    // 8. PRESET / MIX (the status lines after the transform, below).
    place (categoryBox, kCategory);
    place (presetCaption, kPresetCaption);
    place (presetBox, kPreset);
    place (previousPresetButton, kPreviousPreset);
    place (nextPresetButton, kNextPreset);
    place (patchNameCaption, kPatchNameCaption);
    place (patchNameField, kPatchName);
    place (saveButton, kSave);
    place (renameButton, kRename);
    place (undoButton, kUndo);
    place (shiftButton, kShift);

    // 9. OSC.
    layOutOscillatorSection();

    // 10. FILTER.
    place (cutoffCaption, kCutoffCaption);
    place (cutoffKnob, kCutoffKnob);
    for (size_t k = 0; k < 3; ++k)
    {
        place (filterKnobCaptions[k], kFilterKnobCaptions[k]);
        place (filterKnobs[k], kFilterKnobs[k]);
    }
    place (filterModelCaption, kFilterModelCaption);
    // The buttons are stored by model number but positioned by slot. filterModelSlotOf translates
    // between them, so the order on screen can differ from the numbering without renumbering the
    // models.
    for (int m = 0; m < 4; ++m)
        place (filterModelButtons[(size_t) m], filterModelSlot (filterModelSlotOf (m)));
    place (stateModeCaption, kStateModeCaption);
    for (int k = 0; k < 3; ++k)
        place (stateModeButtons[(size_t) k], stateModeButton (k));

    // 11. ENVELOPE; CLASSIC follows the filter BYP as just placed.
    place (classicButton, classicFromFilterBypass (fromJuce (filterBypassButton.getBounds())));
    place (ampPageButton, kAmpPage);
    place (cutPageButton, kCutPage);
    for (int k = 0; k < 6; ++k)
    {
        // The page is passed along with the knob index, so the positions match the envelope page
        // that is current during this pass.
        place (envelopeCaptions[(size_t) k], envelopeCaption (envelopePage, k));
        place (envelopeKnobs[(size_t) k], envelopeKnob (envelopePage, k));
    }

    // 12. MODULATION.
    place (lfoSyncButton, kLfoSync);
    place (lfoRetrigButton, kLfoRetrig);
    place (bipolarButton, kLfoBipolar);
    for (int k = 0; k < 3; ++k)
        place (lfoPageButtons[(size_t) k], lfoPageButton (k));
    for (int k = 0; k < 4; ++k)
    {
        place (lfoCaptions[(size_t) k], lfoCaption (k));
        place (lfoKnobs[(size_t) k], lfoKnob (k));
    }

    // 13. FX / MATRIX header and unit column.
    place (lowerPanelFxButton, kLowerPanelFx);
    place (lowerPanelMatrixButton, kLowerPanelMatrix);
    for (int k = 0; k < 2; ++k)
        place (fxSubPageButtons[(size_t) k], fxSubPageButton (k));
    for (int k = 0; k < 4; ++k)
        place (matrixPageButtons[(size_t) k], matrixPageButton (k));
    for (int k = 0; k < 4; ++k)
    {
        // The font size travels as a component property. Setting it on every pass just overwrites
        // the same value.
        fxUnitButtons[(size_t) k].getProperties().set (kavro::ui::props::buttonFontSize, kFxUnitButtonFontSize);
        place (fxUnitButtons[(size_t) k], fxUnitButton (k));
        place (fxBypassButtons[(size_t) k], fxBypassButton (k));
    }
    place (activeEffectCaption, kActiveEffectCaption);

    // 14. FX knobs.
    for (int i = 0; i < 12; ++i)
    {
        // All twelve cells get bounds whichever unit is selected, although kFxUnitBindings uses
        // fewer: 8 for the phaser, for instance, and 11 for the reverb.
        place (fxCaptions[(size_t) i], fxCaption (i));
        place (fxKnobs[(size_t) i], fxKnob (i));
    }

    // 15. FX mode selector and FX SYNC by unit.
    place (fxModeChoice, kEmpty);
    // This second placement decides where the selector ends up, and it depends on the unit
    // selected now.
    place (fxModeChoice, fxModeSelector (fxUnit));
    // The full qualification is required: inside this method the plain name fxSyncButton finds the
    // member button, which hides the layout function of the same name.
    place (fxSyncButton, kavro::layout::fxSyncButton (fxUnit));

    // 16. Matrix.
    for (size_t s = 0; s < 4; ++s)
    {
        // One column holds one matrix slot and is cut into six slices, picked by row name rather
        // than by position.
        const auto slices = matrixColumnSlices (kMatrixColumns[s]);
        place (matrixSlotLabels[s], slices[slotLabelRow]);
        place (matrixSourceChoices[s], slices[sourceRow]);
        place (matrixOffsetSliders[s], slices[offsetRow]);
        place (matrixModifierChoices[s], slices[modifierRow]);
        place (matrixDepthSliders[s], slices[depthRow]);
        place (matrixDestinationChoices[s], slices[destinationRow]);
    }
    // Five captions serve six rows, because the slot label row has none.
    for (size_t k = 0; k < 5; ++k)
        place (matrixRowCaptions[k], kMatrixRowCaptions[k]);

    // 17.
    updateLowerPanelVisibility();
    // Must come before the status lines below, whose text size depends on the scale it sets.
    applyContentTransform();
    // Their text sizes follow the pixels the transform now draws them on.
    kavro::ui::showStatusLine (statusTitle, statusTitle.getText(), kavro::ui::kStatusTitleLine);
    // Passing the label its own text keeps the wording and just fits it again to the new scale.
    kavro::ui::showStatusLine (statusMessage, statusMessage.getText(), kavro::ui::kStatusMessageLine);
}
