// Page bindings: the oscillator, envelope, LFO and FX pages bind their shared controls to
// the parameters of the page shown, with captions, tooltips and visibility by mode.

#include "editor/PluginEditor.h"

#include "editor/EditorTexts.h"
#include "editor/KnobValueEntry.h"
#include "editor/ParameterTexts.h"
#include "processor/PluginProcessor.h"

namespace
{
// Ids of the Sync entry in waveChoice, which counts from 1. Sync and Wavetable are switched by
// parameters of their own, so refreshOscillatorWaveChoice needs these positions to show them. An
// item added ahead of Sync in either wave list moves them.
constexpr int kOsc1SyncItem = 7, kOsc2SyncItem = 5; // Wavetable is the item after Sync

// Matches the item text exactly and falls back to CHARACTER. Sync, Wavetable and the OSC 2 Square
// are handled by the caller before it gets here, so PULSE is reached for OSC 1 only.
const char* characterCaptionFor (const juce::String& wave)
{
    static constexpr std::pair<const char*, const char*> kCaptions[] = {
        { "Sine", "HARMONIC" }, { "Saw", "EDGE" },      { "Square", "PULSE" },  { "Triangle", "MORPH" },
        { "DualSaw", "DETUNE" }, { "OctaveSaw", "OCT MIX" },
    };
    for (const auto& [name, caption] : kCaptions)
        if (wave == name)
            return caption;
    return "CHARACTER";
}
} // namespace

//==============================================================================
// Oscillator pages.

void KavroSynthesizerAudioProcessorEditor::refreshOscillatorAttachments()
{
    dismissKnobHoverPopup();
    // The old page's attachments all go before the shared controls are cleared and refilled, so
    // nothing done to a control below can reach a parameter of the page being left.
    oscWavetableAttachment.reset();
    oscSyncAttachment.reset();
    waveAttachment.reset();
    oscKnob1Attachment.reset();
    oscKnobAttachments[1].reset();
    syncWaveAttachment.reset();
    boundSyncWaveParameterId = {};
    oscKnobAttachments[2].reset();
    // Forgetting the id along with its attachment makes refreshOscillatorModeControls see a change
    // and bind the knob again, even when the same page is being rebound.
    boundCharacterParameterId = {};

    waveChoice.clear (juce::dontSendNotification);
    waveChoice.setEnabled (true);

    const int page = oscillatorPage;
    const bool oscillator = page == 0 || page == 1;
    waveCaption.setText ("WAVE", juce::dontSendNotification);
    octaveCaption.setText ("OCTAVE", juce::dontSendNotification);
    oscKnobCaptions[1].setText (oscillator ? "VOLUME" : "LEVEL", juce::dontSendNotification);

    oscKnob1.setVisible (oscillator);
    // The caption stays on the sub page, where it stands over the octave button instead of the
    // octave knob; only the noise page has no octave.
    octaveCaption.setVisible (page != 3);
    subOctaveButton.setVisible (page == 2);
    oscKnobs[0].setVisible (oscillator);
    oscKnobCaptions[0].setVisible (oscillator);
    // These start hidden on each page. For the two oscillators refreshOscillatorModeControls shows
    // the ones the current wave needs; on the sub and noise pages they stay hidden. The casts give
    // the list one common pointer type.
    for (juce::Component* c : { (juce::Component*) &oscKnobs[2], (juce::Component*) &oscKnobCaptions[2],
                                (juce::Component*) &syncWaveKnob, (juce::Component*) &syncWaveCaption,
                                (juce::Component*) &syncWaveValue, (juce::Component*) &formantLockButton })
        c->setVisible (false);
    oscKnobs[1].setVisible (true);
    oscKnobCaptions[1].setVisible (true);

    auto& tree = processor.getParameterTree();
    if (oscillator)
    {
        const bool one = page == 0;
        const char* waveId = one ? "waveform" : "waveform2";
        waveChoice.getProperties().set (kavro::ui::props::midiParameter, waveId);
        const auto& items = one ? kavro::ui::kOsc1WaveItems : kavro::ui::kOsc2WaveItems;
        // A list may end early with a null entry, so the loop stops at the first null or at the
        // table's end. Ids are index + 1 because a combo box keeps id 0 for "nothing selected".
        for (int i = 0; i < (int) items.size() && items[(size_t) i] != nullptr; ++i)
            waveChoice.addItem (items[(size_t) i], i + 1);

        // The value passed in is ignored: waveform, wavetable and sync switch decide the shown
        // item together, so a change of one of them reads all three again. While
        // waveChoiceUpdating is set the choice is left alone.
        auto follow = [this] (float) {
            if (! waveChoiceUpdating)
                refreshOscillatorWaveChoice();
        };
        waveAttachment = std::make_unique<juce::ParameterAttachment> (*tree.getParameter (waveId), follow);
        oscWavetableAttachment = std::make_unique<juce::ParameterAttachment> (
            *tree.getParameter (one ? "osc1Wavetable" : "osc2Wavetable"), follow);
        oscSyncAttachment = std::make_unique<juce::ParameterAttachment> (*tree.getParameter (one ? "osc1Sync" : "osc2Sync"), follow);
        // Constructing a ParameterAttachment doesn't report the current value, so this one call
        // shows the state of all three. It has to follow the filling of the list, or there would
        // be no item to select.
        refreshOscillatorWaveChoice();
        oscKnob1Attachment = std::make_unique<SliderAttachment> (*this, one ? "octave" : "octave2", oscKnob1);
        refreshOscillatorPitchAttachment();
        oscKnobAttachments[1] = std::make_unique<SliderAttachment> (*this, one ? "oscLevel" : "oscLevel2", oscKnobs[1]);
        refreshOscillatorModeControls();
    }
    else
    {
        // On these pages the call just unbinds the hidden pitch knob: it drops the old attachment
        // and creates none for pages 2 and 3.
        refreshOscillatorPitchAttachment();
        const bool sub = page == 2;
        const char* id = sub ? "subWaveform" : "noiseType";
        if (! sub)
            waveCaption.setText ("TYPE", juce::dontSendNotification);
        const auto& items = sub ? kavro::ui::kSubWaveItems : kavro::ui::kNoiseTypeItems;
        for (int i = 0; i < (int) items.size() && items[(size_t) i] != nullptr; ++i)
            waveChoice.addItem (items[(size_t) i], i + 1);
        waveChoice.getProperties().set (kavro::ui::props::midiParameter, id);

        // Showing the sub wave or noise type runs the choice's handler, which only reports it.
        waveAttachment = std::make_unique<juce::ParameterAttachment> (*tree.getParameter (id), [this] (float v) {
            // Both flags are saved and put back rather than simply cleared, so an update arriving
            // inside another one leaves the outer state intact. The notification is synchronous
            // because the handler must run while the flags are still set this way.
            const bool wasUpdating = waveChoiceUpdating;
            auto& selection = waveChoice.selection();
            const bool wasMuted = selection.muted;
            waveChoiceUpdating = true;
            selection.muted = false;
            waveChoice.setSelectedId (juce::roundToInt (v) + 1, juce::sendNotificationSync);
            selection.muted = wasMuted;
            waveChoiceUpdating = wasUpdating;
        });
        waveAttachment->sendInitialUpdate();
        oscKnobAttachments[1] = std::make_unique<SliderAttachment> (*this, sub ? "subLevel" : "noiseLevel", oscKnobs[1]);
        if (sub)
            refreshSubOctaveButton();
    }
    // setOscillatorPage and refreshShiftLabels read this flag to tell whether a full binding is
    // still due, so it is set once all attachments exist.
    oscillatorPageBound = true;
    resized();
}

// Works out the one item that stands for three parameters. Wavetable wins over Sync, and Sync over
// the plain waveform. For OSC 1, wavetable on gives item 8 whatever the sync switch says, sync
// alone gives 7, and with both off waveform 2 gives item 3.
void KavroSynthesizerAudioProcessorEditor::refreshOscillatorWaveChoice()
{
    if (oscillatorPage > 1)
        return;
    const bool one = oscillatorPage == 0;
    auto& tree = processor.getParameterTree();
    auto* waveform = tree.getParameter (one ? "waveform" : "waveform2");
    const int syncItem = one ? kOsc1SyncItem : kOsc2SyncItem;
    // getValue() is normalised to 0..1, so it is converted back to the plain waveform index before
    // 1 is added for the item id.
    int wanted = juce::roundToInt (waveform->convertFrom0to1 (waveform->getValue())) + 1;
    if (tree.getParameter (one ? "osc1Wavetable" : "osc2Wavetable")->getValue() >= 0.5f)
        wanted = syncItem + 1;
    else if (tree.getParameter (one ? "osc1Sync" : "osc2Sync")->getValue() >= 0.5f)
        wanted = syncItem;
    waveChoice.selectMuted (wanted);
    refreshOscillatorModeControls();
}

// Takes the mode from the text shown in waveChoice, not from the parameters, so the choice must
// already show the right item. Safe to repeat: a knob is rebound only if its parameter id differs
// from the one remembered.
void KavroSynthesizerAudioProcessorEditor::refreshOscillatorModeControls()
{
    const auto text = waveChoice.getText();
    const bool wavetable = text == "Wavetable", sync = text == "Sync";
    const bool one = oscillatorPage == 0;
    waveCaption.setText ("WAVE", juce::dontSendNotification);

    // The old visibility is kept so that the layout is redone only when one of these controls
    // appears or disappears, not on each wave change.
    const bool lockWasVisible = formantLockButton.isVisible(), syncWaveWasVisible = syncWaveKnob.isVisible();
    formantLockButton.setVisible (! one && wavetable);
    for (juce::Component* c : { (juce::Component*) &syncWaveKnob, (juce::Component*) &syncWaveCaption,
                                (juce::Component*) &syncWaveValue })
        c->setVisible (sync);

    const juce::String syncWaveId = sync ? (one ? "osc1SyncWave" : "osc2SyncWave") : "";
    if (syncWaveId != boundSyncWaveParameterId)
    {
        syncWaveAttachment.reset();
        boundSyncWaveParameterId = syncWaveId;
        if (sync)
            syncWaveAttachment = std::make_unique<SliderAttachment> (*this, syncWaveId, syncWaveKnob);
    }
    // Run by hand so that what the handler shows is current even if binding left the knob's value
    // unchanged. The check is needed because calling an empty std::function throws.
    if (sync && syncWaveKnob.onValueChange)
        syncWaveKnob.onValueChange();
    if (lockWasVisible != formantLockButton.isVisible() || syncWaveWasVisible != syncWaveKnob.isVisible())
        resized();

    const bool osc2Square = ! one && text == "Square";
    // The knob has a parameter in each mode. OSC 2 on Saw, for example, still binds osc2PulseWidth
    // although the knob is hidden, so going from there to Square only has to show it.
    const juce::String characterId = wavetable ? (one ? "osc1WavetablePosition" : "osc2WavetablePosition")
                                   : sync      ? (one ? "osc1SyncShape" : "osc2SyncShape")
                                               : (one ? "osc1Character" : "osc2PulseWidth");
    auto& character = oscKnobs[2];
    if (characterId != boundCharacterParameterId)
    {
        // A hover popup open on this knob belongs to the old parameter, so it closes before the
        // knob changes meaning. Popups of other knobs can stay.
        if (hoveredKnob == &character)
            dismissKnobHoverPopup();
        // The old attachment must go before the new one is made; otherwise it would still be
        // listening while the knob takes on the new parameter's range and value.
        oscKnobAttachments[2].reset();
        boundCharacterParameterId = characterId;
        // 8 and 29 are the osc1Character and osc2Pulse matrix destinations. refreshModulationRings
        // uses this entry to scale the modulated value to 0..1, so it has to follow the parameter
        // the knob now controls.
        modulationDestinationParameters[one ? 8u : 29u] = processor.getParameterTree().getParameter (characterId);
        character.getProperties().set (kavro::ui::props::midiParameter, characterId);
        oscKnobAttachments[2] = std::make_unique<SliderAttachment> (*this, characterId, character);
    }
    // OSC 1 has a character control for each wave; OSC 2 has one just for Square, Sync and
    // Wavetable.
    const bool characterShown = one || sync || wavetable || osc2Square;
    character.setVisible (characterShown);
    oscKnobCaptions[2].setVisible (characterShown);

    auto& caption = oscKnobCaptions[2];
    if (wavetable)
    {
        caption.setText ("POSITION", juce::dontSendNotification);
        character.setTooltip (one ? "Basic Shapes: Sine -> Triangle -> Saw -> Square"
                                  : "Vocal: A -> E -> I -> O -> U; enable FORMANT LOCK for approximately fixed vowel resonances");
    }
    else if (sync)
    {
        caption.setText ("SHAPE", juce::dontSendNotification);
        character.setTooltip ("Sync Shape: internal waveform pitch 0-48 semitones above the played note");
    }
    else if (osc2Square)
    {
        caption.setText ("PULS", juce::dontSendNotification);
        character.setTooltip ("OSC 2 pulse width: 10-90%; 50% is the classic Square wave");
    }
    else
    {
        caption.setText (characterCaptionFor (text), juce::dontSendNotification);
        if (one)
            character.setTooltip ("OSC 1 waveform character");
    }

    // The destination names are renewed here only while the matrix is showing; setLowerPanelPage
    // renews them when it is opened.
    if (lowerPanel)
        refreshMatrixDestinationNames (parameterValue ("fxChorusMode") >= 0.5f);
}

// SHIFT swaps the knob between coarse and fine tuning. It is a separate step so that
// refreshShiftLabels can rebind this one knob without rebuilding the whole page.
void KavroSynthesizerAudioProcessorEditor::refreshOscillatorPitchAttachment()
{
    oscKnobAttachments[0].reset();
    const bool fine = isShiftOn();
    oscKnobCaptions[0].setText (fine ? "FINE" : "PITCH", juce::dontSendNotification);
    oscKnobs[0].setTooltip (fine ? "Oscillator fine tune" : "Oscillator pitch");
    if (oscillatorPage == 0)
        oscKnobAttachments[0] = std::make_unique<SliderAttachment> (*this, fine ? "osc1FineTune" : "pitch", oscKnobs[0]);
    else if (oscillatorPage == 1)
        oscKnobAttachments[0] = std::make_unique<SliderAttachment> (*this, fine ? "osc2FineTune" : "pitch2", oscKnobs[0]);
}

void KavroSynthesizerAudioProcessorEditor::refreshSubOctaveButton()
{
    // The limit lies halfway between the two settings, so a float that is slightly off still reads
    // correctly: -2 shows -2 OCT and -1 shows -1 OCT.
    if (subOctaveValue != nullptr)
        subOctaveButton.setButtonText (subOctaveValue->load() <= -1.5f ? "-2 OCT" : "-1 OCT");
}

//==============================================================================
// Envelope pages.

void KavroSynthesizerAudioProcessorEditor::refreshEnvelopeAttachments()
{
    // Index 4 is left out because refreshEnvelopeVelocityCurveAttachments resets that one itself.
    // Index 5 is cleared here and bound again only on the filter page, so on the amp page the
    // hidden amount knob controls nothing.
    for (size_t k : { 0u, 1u, 2u, 3u, 5u })
        envelopeAttachments[k].reset();
    static constexpr const char* kAmp[] = { "attack", "decay", "sustain", "release" };
    static constexpr const char* kCut[] = { "filterAttack", "filterDecay", "filterSustain", "filterRelease" };
    for (size_t k = 0; k < 4; ++k)
        envelopeAttachments[k] = std::make_unique<SliderAttachment> (*this, envelopePage == 0 ? kAmp[k] : kCut[k],
                                                                     envelopeKnobs[k]);
    refreshEnvelopeVelocityCurveAttachments();
    if (envelopePage == 1)
        envelopeAttachments[5] = std::make_unique<SliderAttachment> (*this, "filterEnvAmount", envelopeKnobs[5]);
    envelopeKnobs[5].setVisible (envelopePage == 1);
    envelopeCaptions[5].setVisible (envelopePage == 1);
    envelopePageBound = true;
    refreshEnvelopeModeButtons();
}

// The fifth knob has four possible parameters, picked by page and SHIFT. Both a page change and a
// SHIFT change come through here, and the caption and tooltip are set along with the binding so
// they can't disagree with it.
void KavroSynthesizerAudioProcessorEditor::refreshEnvelopeVelocityCurveAttachments()
{
    envelopeAttachments[4].reset();
    const bool amp = envelopePage == 0, velocity = isShiftOn();
    const char* id = velocity ? (amp ? "ampVelocity" : "filterVelocity") : (amp ? "ampCurve" : "filterCurve");
    envelopeAttachments[4] = std::make_unique<SliderAttachment> (*this, id, envelopeKnobs[4]);
    envelopeCaptions[4].setText (velocity ? "VELOCITY" : "CURVE", juce::dontSendNotification);
    envelopeKnobs[4].setTooltip (velocity ? (amp ? "Amp velocity sensitivity" : "Filter envelope velocity sensitivity")
                                          : (amp ? "Amp envelope curve" : "Filter envelope curve"));
}

void KavroSynthesizerAudioProcessorEditor::refreshEnvelopeModeButtons()
{
    const bool amp = envelopePage == 0;
    classicButton.getProperties().set (kavro::ui::props::midiParameter, amp ? "ampEnvelopeMode" : "filterEnvelopeMode");
    auto* value = amp ? ampEnvelopeModeValue : filterEnvelopeModeValue;
    // The mode is a float parameter used as a switch, with 0.5 as the dividing point. A null
    // pointer reads as CLASSIC.
    const bool analog = value != nullptr && value->load() >= 0.5f;
    classicButton.setToggleState (analog, juce::dontSendNotification);
    classicButton.setButtonText (analog ? "ANALOG" : "CLASSIC");
}

//==============================================================================
// LFO pages.

void KavroSynthesizerAudioProcessorEditor::refreshModulationAttachments()
{
    for (auto& a : lfoAttachments)
        a.reset();
    lfoSyncAttachment.reset();
    lfoRetrigAttachment.reset();
    bipolarAttachment.reset();

    // lfoPage counts from 0 and the parameter ids from 1: page 0 builds "lfo1" and so "lfo1Wave",
    // "lfo1Shape" and so on.
    const juce::String prefix = "lfo" + juce::String (lfoPage + 1);
    static constexpr const char* kSuffixes[] = { "Wave", "Shape", "Phase", "Rate" };
    for (size_t k = 0; k < 4; ++k)
        lfoAttachments[k] = std::make_unique<SliderAttachment> (*this, prefix + kSuffixes[k], lfoKnobs[k]);
    bindLfoThreeStateButton (prefix + "Sync", true);
    bindLfoThreeStateButton (prefix + "Retrig", false);
    bipolarAttachment = std::make_unique<UndoableButtonAttachment> (*this, prefix + "Unipolar", bipolarButton);
    lfoPageBound = true;
    // Needed even though binding sends initial updates: those return early when the new LFO has
    // the same state as the old one, and the tooltips would keep the previous LFO's number.
    refreshLfoSyncRetrigButtons();
}

// Binds one button that steps through three values. The state is captured by reference to an
// editor member, not to a local, so both callbacks and refreshLfoSyncRetrigButtons see the same
// number.
void KavroSynthesizerAudioProcessorEditor::bindLfoThreeStateButton (const juce::String& parameterId, bool isSync)
{
    auto& button = isSync ? lfoSyncButton : lfoRetrigButton;
    auto& slot = isSync ? lfoSyncAttachment : lfoRetrigAttachment;
    int& state = isSync ? lfoSyncState : lfoRetrigState;
    button.getProperties().set (kavro::ui::props::midiParameter, parameterId);

    auto* parameter = processor.getParameterTree().getParameter (parameterId);
    slot.reset();
    slot = std::make_unique<juce::ParameterAttachment> (*parameter, [this, isSync, &state] (float v) {
        const int s = juce::roundToInt (v);
        if (s == state)
            return;
        state = s;
        refreshLfoSyncRetrigButtons();
        const juce::String n (lfoPage + 1);
        if (isSync)
            setStatus ("LFO " + n + " Sync", kavro::ui::formatLfoRate (s, lfoKnobs[3].getValue()));
        else
            setStatus ("LFO " + n + " Retrigger", kavro::ui::lfoRetrigName (s));
    });
    slot->sendInitialUpdate();

    // The click handler keeps a plain pointer to the attachment owned by the slot. Whoever resets
    // the slot must therefore bind the button again before a click can arrive, as
    // refreshModulationAttachments does.
    auto* attachment = slot.get();
    button.onClick = [this, attachment, &state] {
        takeUndoSnapshot();
        // Brings the state up to the parameter's present value first, since a change made
        // elsewhere may not have been delivered yet. The click then steps on from the real value:
        // 0 to 1, 1 to 2, 2 back to 0.
        attachment->sendInitialUpdate();
        attachment->setValueAsCompleteGesture ((float) ((state + 1) % 3));
    };
}

void KavroSynthesizerAudioProcessorEditor::refreshLfoSyncRetrigButtons()
{
    const auto n = lfoPage + 1;
    const bool unipolar = bipolarButton.getToggleState();
    bipolarButton.setButtonText (unipolar ? "UNIPOLAR" : "BIPOLAR");
    bipolarButton.setTooltip (kavro::ui::lfoRangeTooltip (n, unipolar));

    // The limited copies keep the caption and tooltip lookups within the three known states. The
    // buttons light for both states above 0.
    const int sync = juce::jlimit (0, 2, lfoSyncState), retrig = juce::jlimit (0, 2, lfoRetrigState);
    lfoSyncButton.setButtonText (kavro::ui::lfoSyncCaption (sync));
    lfoSyncButton.setTooltip (kavro::ui::lfoSyncTooltip (n, sync));
    lfoSyncButton.setToggleState (lfoSyncState > 0, juce::dontSendNotification);
    lfoRetrigButton.setButtonText (kavro::ui::lfoRetrigCaption (retrig));
    lfoRetrigButton.setTooltip (kavro::ui::lfoRetrigTooltip (n, retrig));
    lfoRetrigButton.setToggleState (lfoRetrigState > 0, juce::dontSendNotification);
}

//==============================================================================
// FX units.

void KavroSynthesizerAudioProcessorEditor::refreshFxAttachments()
{
    showChorusUnitName (parameterValue ("fxChorusMode") >= 0.5f);

    // Anything outside 0..2 falls to the last unit, so the table index is always valid.
    const int d = fxUnit >= 0 && fxUnit <= 2 ? fxUnit : 3;
    const auto& unit = kavro::ui::kFxUnitBindings[(size_t) d];
    // The first knob's parameter id tells which unit is bound. Calling again for the same unit
    // keeps the attachments and renews only visibility and texts, which relies on each unit having
    // a different first id.
    const bool rebind = fxAttachments[0] == nullptr || fxAttachments[0]->getParameter()->getParameterID() != unit.ids[0];
    fxSubPage = 0;

    if (rebind)
    {
        fxSyncAttachment.reset();
        // The select handler uses fxModeAttachment, so it is removed before the attachment is
        // destroyed.
        fxModeChoice.selection().onSelect = nullptr;
        fxModeChoice.hidePopup();
        fxModeAttachment.reset();
        fxSyncAttachment = std::make_unique<UndoableButtonAttachment> (*this, unit.syncId, fxSyncButton);
        if (unit.modeId != nullptr)
            bindFxModeChoice (unit);
    }

    for (size_t k = 0; k < 12; ++k)
    {
        // Knobs past the unit's count are hidden and unbound. While the matrix has the panel the
        // used ones are hidden too, but they keep their bindings.
        const bool used = (int) k < unit.count;
        fxKnobs[k].setVisible (! lowerPanel && used);
        fxCaptions[k].setVisible (! lowerPanel && used);
        fxCaptions[k].setText (used ? unit.captions[k] : "", juce::dontSendNotification);
        if (rebind)
        {
            fxAttachments[k].reset();
            if (used)
                fxAttachments[k] = std::make_unique<SliderAttachment> (*this, unit.ids[k], fxKnobs[k]);
        }
    }
    activeEffectCaption.setText (d == 1 && fxModeChoice.selection().id == 2 ? "ENSEMBLE" : kavro::ui::kFxUnits[(size_t) d],
                                 juce::dontSendNotification);
    refreshFxHeaderButtons();
}

void KavroSynthesizerAudioProcessorEditor::bindFxModeChoice (const kavro::ui::FxUnitBinding& unit)
{
    if (fxModeChoice.getNumItems() != unit.modeCount)
    {
        fxModeChoice.clear (juce::dontSendNotification);
        for (int i = 0; i < unit.modeCount; ++i)
            fxModeChoice.addItem (unit.modeItems[(size_t) i], i + 1);
        fxModeChoice.setTooltip (unit.modeTooltip);
    }
    fxModeChoice.getProperties().set (kavro::ui::props::midiParameter, unit.modeId);
    auto* parameter = processor.getParameterTree().getParameter (unit.modeId);
    fxModeAttachment = std::make_unique<juce::ParameterAttachment> (*parameter, [this] (float v) {
        const int id = juce::roundToInt (v) + 1;
        if (fxModeChoice.selection().id == id)
            return;
        fxModeChoice.selectMuted (id);
        refreshFxModeDisplay();
    });
    // Sent before onSelect is installed, so showing the stored mode can't be taken for a user's
    // choice and cause an undo snapshot.
    fxModeAttachment->sendInitialUpdate();
    fxModeChoice.selection().onSelect = [this, parameter] (int id) {
        if (id > fxModeChoice.getNumItems())
            return;
        const float c = (float) (id - 1);
        // Picking the item already in force writes nothing and leaves the undo snapshot alone. The
        // comparison is made on normalised values because that is what getValue() returns.
        if (parameter->getValue() != parameter->convertTo0to1 (c))
        {
            takeUndoSnapshot();
            fxModeAttachment->setValueAsCompleteGesture (c);
        }
        refreshFxModeDisplay();
    };
}

void KavroSynthesizerAudioProcessorEditor::refreshFxModeDisplay()
{
    if (fxUnit == 1)
    {
        const bool ensemble = fxModeChoice.selection().id == 2;
        activeEffectCaption.setText (ensemble ? "ENSEMBLE" : "CHORUS", juce::dontSendNotification);
        showChorusUnitName (ensemble);
        // A value entry that is open at this moment is told of the new mode as well, so it doesn't
        // go on working with the old one.
        if (auto* entry = findKnobValueEntry())
            entry->setEnsembleMode (ensemble);
    }
    if (fxUnit == 1 || fxUnit == 2)
        setStatus (fxUnit == 1 ? "Chorus Mode" : "Delay Mode", fxModeChoice.getText());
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
    // Unit 3 uses the same button for its own switch, so only the text differs;
    // refreshFxAttachments has bound it to the unit's syncId.
    fxSyncButton.setButtonText (fxUnit == 3 ? "CHORUS" : "SYNC");
    fxSyncButton.getProperties().set (kavro::ui::props::buttonSize, "standard");
    fxSyncButton.repaint();
}
