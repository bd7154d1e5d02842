// The status display and the 30 Hz poll that brings the processor's own changes to the screen.

#include "editor/PluginEditor.h"

#include "editor/ParameterTexts.h"

#include "processor/PluginProcessor.h"

namespace
{
// Adding 0.5 before the cast rounds to the nearest index, because the cast drops the fraction:
// 2.9999 becomes 3.4999 and gives 3, where a plain cast would give 2. This holds for values from
// zero up, since a cast truncates towards zero.
int roundedIndex (float v) noexcept { return (int) (v + 0.5f); }
} // namespace

// The title is put in capitals here, so callers may pass any case. The message is shown as given.
void KavroSynthesizerAudioProcessorEditor::setStatus (const juce::String& title, const juce::String& message)
{
    kavro::ui::showStatusLine (statusTitle, title.toUpperCase(), kavro::ui::kStatusTitleLine);
    kavro::ui::showStatusLine (statusMessage, message, kavro::ui::kStatusMessageLine);
}

// The enum value is used directly as the table index, so the order of FixedStatus and of
// kFixedStatusTexts must match; an entry added to one needs its partner at the same position in
// the other.
void KavroSynthesizerAudioProcessorEditor::setStatus (kavro::ui::FixedStatus status)
{
    const auto& text = kavro::ui::kFixedStatusTexts[(size_t) status];
    setStatus (text.title, text.message);
}

// True when bit 16 is set and the 16-bit field from bit 32 is not zero. For example, 0x100010000
// passes both tests, while 0x10000 fails the second.
bool KavroSynthesizerAudioProcessorEditor::arpeggiatorSlideActive() const
{
    // One load supplies both tests, so they are judged on the same state of the word even if it is
    // replaced meanwhile.
    const auto word = processor.arpSettingsWord.load (std::memory_order_acquire);
    return ((word >> 16) & 1u) != 0 && ((word >> 32) & 0xffffu) != 0;
}

// Runs on the message thread and pulls state from the processor. Most steps compare or check a
// condition first, so an idle tick does little work.
void KavroSynthesizerAudioProcessorEditor::timerCallback()
{
    // 1. Keyboard cleared by a stop-all.
    if (processor.keyboardRepaintRequested.exchange (false))
        keyboard.repaint();

    // 2. Meter, every tick (-1 means no new value).
    const auto levels = processor.takeMeterLevels();
    vuMeter.setLevels (levels.left, levels.right);

    // 3., 4. Scope and arpeggiator pages.
    if (lowerLeftPage == 3)
        outputScope.pullSnapshot (processor);
    if (lowerLeftPage == 1)
    {
        // The panel and the tempo controls are polled only while their page is showing, as is the
        // scope on page 3.
        arpeggiatorPanel.refreshFromProcessor();
        refreshArpTempoControls();
    }

    // 5. Voice-mode buttons, refreshed only when one disagrees with its parameter.
    {
        const bool mono = parameterValue ("voiceMono") >= 0.5f;
        const bool performance = parameterValue ("unisonPerformance") >= 0.5f;
        const bool unison = parameterValue ("unisonVoices") >= 1.5f;
        const bool editorEnabled = isEnabled();
        const bool slide = arpeggiatorSlideActive();
        // The controls themselves are compared, not a stored copy of the parameters. A component's
        // isEnabled() is also false while its parent is disabled, which is why the editor's own
        // state is part of the expected values. The refresh stores arpSlideActive, so a slide
        // change triggers it once.
        if (slide != arpSlideActive || monoButton.getToggleState() != mono
            || monoButton.getButtonText() != (mono ? "MONO" : "POLY") || fullButton.getToggleState() != performance
            || fullButton.getButtonText() != (performance ? "PERF" : "FULL")
            || fullButton.isEnabled() != (! mono && unison && editorEnabled)
            || glideKnob.isEnabled() != ((mono || slide) && editorEnabled)
            || triggerChoice.isEnabled() != (mono && editorEnabled))
            refreshVoiceModeButtons();
    }

    // 6. Filter buttons.
    {
        const int model = roundedIndex (parameterValue ("filterType"));
        const int mode = roundedIndex (parameterValue ("filterStateMode"));
        const bool editorEnabled = isEnabled();
        bool agree = true;
        // The four model buttons act as a radio group: with model 2, button 2 must be on and the
        // others off. A single mismatch is enough to refresh both groups.
        for (int m = 0; m < 4; ++m)
            agree = agree && filterModelButtons[(size_t) m].getToggleState() == (model == m);
        // The state-mode buttons belong to model 3 and are expected to be disabled for the other
        // models, although their on/off state still follows the parameter.
        for (int m = 0; m < 3; ++m)
            agree = agree && stateModeButtons[(size_t) m].getToggleState() == (mode == m)
                    && stateModeButtons[(size_t) m].isEnabled() == (model == 3 && editorEnabled);
        if (! agree)
            refreshFilterButtons();
    }

    // 7. Chorus caption.
    const bool ensemble = parameterValue ("fxChorusMode") >= 0.5f;
    showChorusUnitName (ensemble);

    // 8. Shift released: the latch opens again.
    if (! juce::ModifierKeys::getCurrentModifiersRealtime().isShiftDown())
        shiftLatch = false;

    // 9.
    refreshKnobHoverPopup();

    // 10. MIDI-learn progress.
    pollMidiLearnStatus();

    // 11. - 13.
    pollCurrentPatch();
    // This step and the ones after it run on every tick, apart from those guarded by the page or
    // the lower panel.
    syncWheelsFromProcessor();
    refreshModulationRings();
    refreshEnvelopeModeButtons();
    refreshLfoSyncRetrigButtons();
    if (oscillatorPage == 2)
        refreshSubOctaveButton();

    // 14. H-SYNC only while no sync or wavetable switch is on.
    refreshHardSyncAvailability();

    // 15.
    if (lowerPanel)
    {
        refreshMatrixDestinationNames (ensemble);
        refreshMatrixChoices();
    }
}

// Does nothing until the learn counter moves, so a finished message is not written again on each
// tick and other status texts can stay.
void KavroSynthesizerAudioProcessorEditor::pollMidiLearnStatus()
{
    auto& learn = processor.getMidiLearn();
    const int counter = learn.getChangeCounter();
    if (counter == lastMidiLearnCounter)
        return;
    // The counter was read before the details below. A change that arrives in between moves it
    // again and is picked up by the next tick.
    lastMidiLearnCounter = counter;

    auto nameOf = [&learn] (int index) {
        auto* parameter = learn.getParameter (index);
        return parameter != nullptr ? parameter->getName (128) : juce::String();
    };
    const int count = learn.getAssignmentCount();
    const int armed = learn.getArmedIndex(), learned = learn.getLastLearnedIndex();
    // An armed parameter takes precedence over the last learned one. Both indices are checked
    // against the count and need a non-empty parameter id, so a negative index or an empty slot
    // leaves the status as it is.
    if (armed >= 0 && armed < count && learn.getParameterId (armed).isNotEmpty())
        setStatus ("MIDI LEARN", nameOf (armed) + " - move controller");
    else if (learned >= 0 && learned < count && learn.getParameterId (learned).isNotEmpty())
        setStatus ("MIDI ASSIGNED", nameOf (learned) + " " + kavro::ui::describeMidiAssignment (learn.getMapping (learned)));
}

void KavroSynthesizerAudioProcessorEditor::refreshHardSyncAvailability()
{
    hardSyncButton.setEnabled (parameterValue ("osc1Sync") < 0.5f && parameterValue ("osc2Sync") < 0.5f
                               && parameterValue ("osc1Wavetable") < 0.5f && parameterValue ("osc2Wavetable") < 0.5f);
}

void KavroSynthesizerAudioProcessorEditor::showChorusUnitName (bool ensemble)
{
    const juce::String text = ensemble ? "ENSEMBLE" : "CHORUS";
    if (fxUnitButtons[1].getButtonText() != text)
        fxUnitButtons[1].setButtonText (text);
}

// Follows a patch change made in the processor, using a counter as pollMidiLearnStatus does.
void KavroSynthesizerAudioProcessorEditor::pollCurrentPatch()
{
    const int counter = processor.getUserPatchChangeCounter();
    if (counter == lastPatchCounter)
        return;
    lastPatchCounter = counter;

    const auto [name, file] = processor.getUserPatchInfo();
    presets.hasUserPatch = name.isNotEmpty();
    presets.currentUserPatchFile = name.isNotEmpty() && file.isNotEmpty()
                                     ? kavro::ui::userPatchFileFor (getUserPatchFolder(), file) : juce::File();
    // The name must be in the field before the list is refreshed: runPresetOperation first copies
    // the field into the model's view and would otherwise carry the old name along. Without a user
    // patch, the current program's name is shown.
    patchNameField.setText (presets.hasUserPatch ? name : processor.getProgramName (processor.getCurrentProgram()),
                            juce::dontSendNotification);
    // A user patch may be new on disk, so the folder is scanned again before the list is
    // refreshed.
    if (presets.hasUserPatch)
        rebuildPresetEntries (true);
    refreshPresetList();
    refreshVoiceModeButtons();
    refreshFilterButtons();
}

void KavroSynthesizerAudioProcessorEditor::refreshVoiceModeButtons()
{
    const bool mono = parameterValue ("voiceMono") >= 0.5f;
    const bool performance = parameterValue ("unisonPerformance") >= 0.5f;
    const float unisonVoices = parameterValue ("unisonVoices");

    fullButton.setToggleState (performance, juce::dontSendNotification);
    fullButton.setButtonText (performance ? "PERF" : "FULL");
    // Full unison needs poly mode and a unisonVoices value of at least 1.5, so 1 leaves the button
    // disabled and 2 enables it.
    fullButton.setEnabled (! mono && unisonVoices >= 1.5f);
    fullButton.setTooltip (mono ? "Mono: Full Unison"
                                : unisonVoices < 1.5f ? "Unison 1/2: Full" : "Full / Performance Unison; new notes");

    monoButton.setToggleState (mono, juce::dontSendNotification);
    monoButton.setButtonText (mono ? "MONO" : "POLY");

    arpSlideActive = arpeggiatorSlideActive();
    // Glide works in mono mode or with an active arpeggiator slide; the trigger choice depends on
    // mono alone.
    glideKnob.setEnabled (arpSlideActive || mono);
    triggerChoice.setEnabled (mono);
    glideCaption.setAlpha (glideKnob.isEnabled() ? 1.0f : 0.45f);
    triggerCaption.setAlpha (mono ? 1.0f : 0.45f);
}

void KavroSynthesizerAudioProcessorEditor::refreshFilterButtons()
{
    auto& tree = processor.getParameterTree();
    // Each half runs only if its parameter exists, so one missing parameter does not stop the
    // other group from updating.
    if (tree.getParameter ("filterType") != nullptr)
    {
        const int model = roundedIndex (parameterValue ("filterType"));
        for (int m = 0; m < 4; ++m)
            filterModelButtons[(size_t) m].setToggleState (model == m, juce::dontSendNotification);
        for (auto& b : stateModeButtons)
            b.setEnabled (model == 3);
    }
    if (tree.getParameter ("filterStateMode") != nullptr)
    {
        const int mode = roundedIndex (parameterValue ("filterStateMode"));
        for (int m = 0; m < 3; ++m)
            stateModeButtons[(size_t) m].setToggleState (mode == m, juce::dontSendNotification);
    }
}

void KavroSynthesizerAudioProcessorEditor::syncWheelsFromProcessor()
{
    // A wheel the user is holding is left alone, otherwise the poll would pull it away from the
    // mouse.
    if (! pitchWheelHeld)
    {
        const int pending = processor.pendingPitchWheel.load();
        // A pending value wins over the last one taken over. Zero is a valid pending position;
        // only a negative number means that none is waiting.
        const int v = pending >= 0 ? pending : processor.pitchWheelValue.load();
        pitchWheel.setValue (kavro::ui::pitchWheelPosition (v), juce::dontSendNotification);
    }
    if (! modWheelHeld)
    {
        const int pending = processor.pendingModWheel.load();
        const int v = pending >= 0 ? pending : processor.modWheelRawValue.load();
        // Set without notification, so that following the processor does not count as a movement
        // by the user.
        modWheel.setValue (kavro::ui::modWheelPosition (v), juce::dontSendNotification);
    }
}
