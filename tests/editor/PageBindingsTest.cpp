// The oscillator, envelope, LFO and FX pages bind the shared controls to the page's
// parameters, through the editor with a real processor.

#include "EditorTestSupport.h"

using namespace kavro::test;

namespace
{
// The ID is read from the component's property set, where a missing entry gives an empty string. A
// control bound to no parameter therefore fails a comparison with an ID instead of crashing.
juce::String boundTo (const juce::Component& c)
{
    return c.getProperties()[kavro::ui::props::midiParameter].toString();
}

// isVisible reads each knob's own flag and takes no account of its parents, so the count reflects
// what the editor set on the knobs themselves.
int visibleFxKnobs (KavroSynthesizerAudioProcessorEditor& e)
{
    int n = 0;
    for (auto& k : e.fxKnobs)
        n += k.isVisible() ? 1 : 0;
    return n;
}
} // namespace

// The shown mode is derived from the osc1Sync and osc1Wavetable flags. A host change to either
// must rebind the page but leave the waveform parameter alone and keep no undo snapshot.
TEST (OscillatorPages, HostSyncSwitchesTheModeWithoutWriting)
{
    OpenEditor open;
    auto& e = *open;
    // The expected item is looked up from the current parameter value, so the check does not
    // depend on which waveform is the default.
    ASSERT_EQ (e.waveChoice.getText(), juce::String (kavro::ui::kOsc1WaveItems[(size_t) open.plain ("waveform")]));
    GestureRecorder waveform (*open.processor->getParameterTree().getParameter ("waveform"));

    open.setFromHost ("osc1Sync", 1.0f);
    // The controls are read only after pending messages have run, because the editor may follow a
    // host change asynchronously.
    pumpMessages();
    EXPECT_EQ (e.waveChoice.getText(), "Sync");
    EXPECT_EQ (boundTo (e.oscKnobs[2]), "osc1SyncShape");
    EXPECT_EQ (e.oscKnobCaptions[2].getText(), "SHAPE");
    EXPECT_TRUE (e.syncWaveKnob.isVisible());
    EXPECT_EQ (boundTo (e.syncWaveKnob), "osc1SyncWave");
    EXPECT_EQ (e.oscKnob1.getBounds(), juce::Rectangle<int> (273, 319, 52, 52));
    // The recorder listens to "waveform", so a write-back caused by the choice moving to Sync
    // would show up here as an event.
    EXPECT_TRUE (waveform.events.isEmpty());
    EXPECT_FALSE (e.undoAvailable);

    // Wavetable wins over Sync.
    open.setFromHost ("osc1Wavetable", 1.0f);
    pumpMessages();
    // osc1Sync is still 1 at this point: both flags are set, and the choice, the third knob and
    // the extra sync knob must all agree on Wavetable.
    EXPECT_EQ (e.waveChoice.getText(), "Wavetable");
    EXPECT_EQ (boundTo (e.oscKnobs[2]), "osc1WavetablePosition");
    EXPECT_EQ (e.oscKnobCaptions[2].getText(), "POSITION");
    EXPECT_FALSE (e.syncWaveKnob.isVisible());
    // The modulation destinations are rebound along with the knob: entry 8 now refers to the same
    // parameter that oscKnobs[2] edits.
    EXPECT_EQ (e.modulationDestinationParameters[8]->getParameterID(), "osc1WavetablePosition");
}

// Starts from Sync so that one pick has to change two parameters: it sets osc2Wavetable and clears
// osc2Sync. waveform2 is read beforehand to show that the pick leaves it as it was.
TEST (OscillatorPages, ChoosingWavetableOnOsc2WritesTheFlagsWithOneSnapshot)
{
    OpenEditor open;
    auto& e = *open;
    open.setFromHost ("osc2Sync", 1.0f);
    pumpMessages();
    e.setOscillatorPage (1);
    const float waveform2 = open.plain ("waveform2");
    e.waveChoice.setSelectedId (6); // Wavetable
    EXPECT_FLOAT_EQ (open.plain ("osc2Wavetable"), 1.0f);
    EXPECT_FLOAT_EQ (open.plain ("osc2Sync"), 0.0f);
    EXPECT_FLOAT_EQ (open.plain ("waveform2"), waveform2);
    EXPECT_EQ (e.statusTitle.getText(), "OSC 2 WAVE");
    EXPECT_EQ (e.statusMessage.getText(), "Wavetable");
    EXPECT_TRUE (e.formantLockButton.isVisible());
    EXPECT_EQ (e.oscKnobs[2].getTooltip().substring (0, 6), "Vocal:");

    // One snapshot: UNDO returns to Sync in a single step.
    e.undoLastPatchLoad();
    pumpMessages();
    // Both flags must come back together. With a snapshot per flag, a single undo would restore
    // only the later write and leave a mixed state.
    EXPECT_FLOAT_EQ (open.plain ("osc2Sync"), 1.0f);
    EXPECT_FLOAT_EQ (open.plain ("osc2Wavetable"), 0.0f);
    EXPECT_EQ (e.waveChoice.getText(), "Sync");
}

// One set of controls serves all four pages, so each row of the table checks that captions,
// bindings and visibility are all replaced when the page changes.
TEST (OscillatorPages, PagesCaptionsAndShift)
{
    OpenEditor open;
    auto& e = *open;
    struct Case { int page; const char* waveCaption; const char* levelCaption; const char* levelId; bool pitchShown; };
    const Case cases[] = { { 0, "WAVE", "VOLUME", "oscLevel", true }, { 1, "WAVE", "VOLUME", "oscLevel2", true },
                           { 2, "WAVE", "LEVEL", "subLevel", false }, { 3, "TYPE", "LEVEL", "noiseLevel", false } };
    for (const auto& c : cases)
    {
        e.setOscillatorPage (c.page);
        EXPECT_EQ (e.waveCaption.getText(), c.waveCaption) << c.page;
        EXPECT_EQ (e.oscKnobCaptions[1].getText(), c.levelCaption) << c.page;
        EXPECT_EQ (boundTo (e.oscKnobs[1]), c.levelId) << c.page;
        EXPECT_EQ (e.oscKnobs[0].isVisible(), c.pitchShown) << c.page;
        EXPECT_EQ (e.subOctaveButton.isVisible(), c.page == 2) << c.page;
    }
    // The loop ended on page 3, so the choice now holds the noise types. Item texts are indexed
    // from 0, which makes index 3 the last of the four.
    EXPECT_EQ (e.waveChoice.getNumItems(), 4);
    EXPECT_EQ (e.waveChoice.getItemText (3), "Blue");

    // SUB reports its wave at once; OSC 1 does not.
    e.setStatus ("x", "y");
    // The placeholder status makes sure that the title checked next was written by the page change
    // and is not left over from an earlier one.
    e.setOscillatorPage (2);
    EXPECT_EQ (e.statusTitle.getText(), "SUB WAVE");
    e.setStatus ("x", "y");
    e.setOscillatorPage (0);
    EXPECT_NE (e.statusTitle.getText(), "OSC 1 WAVE"); // rebound knobs may report, the wave does not

    // SHIFT: FINE moves "osc2FineTune" on OSC 2; on SUB the PITCH knob stays hidden and unbound.
    e.setOscillatorPage (1);
    click (e.shiftButton);
    EXPECT_EQ (e.oscKnobCaptions[0].getText(), "FINE");
    EXPECT_EQ (e.oscKnobs[0].getTooltip(), "Oscillator fine tune");
    // The synchronous notification lets the attachment write the parameter before the next line
    // reads it.
    e.oscKnobs[0].setValue (25.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (open.plain ("osc2FineTune"), 25.0f);
    e.setOscillatorPage (2);
    EXPECT_FALSE (e.oscKnobs[0].isVisible());
    // Hiding the knob is not enough: an attachment left in place would keep it tied to the fine
    // tune of the previous page.
    EXPECT_EQ (e.oscKnobAttachments[0], nullptr);

    // The sub octave button text: -1.5 is two octaves down.
    for (auto [value, text] : { std::pair<float, const char*> { -1.5f, "-2 OCT" }, { -1.49f, "-1 OCT" } })
    {
        // Storing straight into the value does not go through the parameter's setter, so the
        // button is refreshed by hand. The pair sits on either side of the rounding boundary: -1.5
        // still counts as -2, while -1.49 gives -1.
        e.subOctaveValue->store (value);
        e.refreshSubOctaveButton();
        EXPECT_EQ (e.subOctaveButton.getButtonText(), text);
    }
}

TEST (EnvelopeAndLfoPages, Bindings)
{
    OpenEditor open;
    auto& e = *open;
    EXPECT_EQ (boundTo (e.envelopeKnobs[0]), "attack");
    // The sixth knob has no function on the first envelope page; it appears on the second as the
    // filter envelope amount.
    EXPECT_FALSE (e.envelopeKnobs[5].isVisible());
    e.setEnvelopePage (1);
    EXPECT_EQ (boundTo (e.envelopeKnobs[3]), "filterRelease");
    EXPECT_EQ (boundTo (e.envelopeKnobs[5]), "filterEnvAmount");
    EXPECT_TRUE (e.envelopeKnobs[5].isVisible());
    click (e.shiftButton);
    EXPECT_EQ (e.envelopeCaptions[4].getText(), "VELOCITY");
    EXPECT_EQ (boundTo (e.envelopeKnobs[4]), "filterVelocity");

    // The envelope-mode button follows the host within one tick.
    open.setFromHost ("filterEnvelopeMode", 1.0f);
    open.tick();
    EXPECT_EQ (e.classicButton.getButtonText(), "ANALOG");
    EXPECT_EQ (boundTo (e.classicButton), "filterEnvelopeMode");

    // LFO pages.
    e.setLfoPage (1);
    EXPECT_EQ (boundTo (e.lfoKnobs[3]), "lfo2Rate");
    // The sync values count from 0 in the tooltip's order, OFF, TEMPO, BEAT, so 2 is BEAT. The
    // status line reports this change although it came from the host.
    open.setFromHost ("lfo2Sync", 2.0f);
    pumpMessages();
    EXPECT_EQ (e.lfoSyncButton.getButtonText(), "SYNC BEAT");
    EXPECT_TRUE (e.lfoSyncButton.getToggleState());
    EXPECT_EQ (e.lfoSyncButton.getTooltip(), "LFO 2 Sync: BEAT (click to select OFF, TEMPO or BEAT)");
    EXPECT_EQ (e.statusTitle.getText(), "LFO 2 SYNC");
}

TEST (EnvelopeAndLfoPages, RetriggerCyclesWithOneSnapshotEachClick)
{
    OpenEditor open;
    auto& e = *open;
    // Setting 0 (OFF) first fixes the start of the cycle, so three clicks pass through FIRST and
    // EACH and return to OFF.
    open.setFromHost ("lfo1Retrig", 0.0f);
    pumpMessages();
    for (const char* expected : { "FIRST", "EACH", "OFF" })
    {
        // Cleared before each click, so the flag being true at the end of the pass proves that
        // this click kept a snapshot of its own.
        e.undoAvailable = false;
        click (e.lfoRetrigButton);
        pumpMessages();
        EXPECT_EQ (e.lfoRetrigButton.getButtonText(), juce::String ("RETR ") + expected);
        EXPECT_EQ (e.statusTitle.getText(), "LFO 1 RETRIGGER");
        EXPECT_EQ (e.statusMessage.getText(), expected);
        EXPECT_TRUE (e.undoAvailable);
    }
    open.setFromHost ("lfo1Unipolar", 1.0f);
    pumpMessages();
    e.refreshLfoSyncRetrigButtons();
    EXPECT_EQ (e.bipolarButton.getButtonText(), "UNIPOLAR");
}

// The FX units share one row of knobs, of which each unit uses its own number: 8 for the first and
// 11 for the fourth. Showing the matrix must only hide the knobs and not drop their bindings.
TEST (FxUnits, BindingsByUnitSurvivePanelSwitches)
{
    OpenEditor open;
    auto& e = *open;
    EXPECT_EQ (visibleFxKnobs (e), 8);
    EXPECT_EQ (boundTo (e.fxKnobs[0]), "fxPhaserMix");

    e.setFxUnitPage (3);
    EXPECT_EQ (visibleFxKnobs (e), 11);
    EXPECT_EQ (e.activeEffectCaption.getText(), "REVERB");
    EXPECT_EQ (e.fxSyncButton.getButtonText(), "CHORUS");
    EXPECT_EQ (boundTo (e.fxSyncButton), "fxReverbChorusing");
    EXPECT_EQ (e.fxCaptions[10].getText(), "DEPTH");
    // Eleven knobs take indexes 0 to 10, so caption 11 belongs to an unused knob and must not keep
    // text from another unit.
    EXPECT_EQ (e.fxCaptions[11].getText(), "");

    // FX -> MATRIX -> FX keeps the same attachment objects.
    auto* first = e.fxAttachments[0].get();
    auto* sync = e.fxSyncAttachment.get();
    e.setLowerPanelPage (true);
    EXPECT_EQ (visibleFxKnobs (e), 0);
    e.setLowerPanelPage (false);
    EXPECT_EQ (e.fxAttachments[0].get(), first);
    EXPECT_EQ (e.fxSyncAttachment.get(), sync);
    EXPECT_EQ (visibleFxKnobs (e), 11);
}

TEST (FxUnits, ModeChoices)
{
    OpenEditor open;
    auto& e = *open;
    e.setFxUnitPage (1);
    EXPECT_TRUE (e.fxModeChoice.isVisible());
    ASSERT_EQ (e.fxModeChoice.getNumItems(), 2);
    GestureRecorder mode (*open.processor->getParameterTree().getParameter ("fxChorusMode"));
    // Item IDs start at 1 and parameter values at 0, so ID 2 writes 1.0.
    e.fxModeChoice.setSelectedId (2);
    EXPECT_FLOAT_EQ (open.plain ("fxChorusMode"), 1.0f);
    EXPECT_EQ (mode.count ("begin"), 1);
    EXPECT_TRUE (e.undoAvailable);
    EXPECT_EQ (e.statusTitle.getText(), "CHORUS MODE");
    EXPECT_EQ (e.statusMessage.getText(), "Ensemble");
    EXPECT_EQ (e.activeEffectCaption.getText(), "ENSEMBLE");
    EXPECT_EQ (e.fxUnitButtons[1].getButtonText(), "ENSEMBLE");

    // The same item again writes nothing but still shows it.
    e.setStatus ("x", "y");
    // Calling the callback directly delivers a pick of the item already selected. The gesture
    // count stays at 1 from the first pick, while the status line is written again.
    e.fxModeChoice.selection().onSelect (2);
    EXPECT_EQ (mode.count ("begin"), 1);
    EXPECT_EQ (e.statusMessage.getText(), "Ensemble");

    e.setFxUnitPage (2);
    // The same choice box is refilled and rebound for the delay unit, so its item count goes from
    // 2 to 3.
    ASSERT_EQ (e.fxModeChoice.getNumItems(), 3);
    EXPECT_EQ (e.fxModeChoice.getItemText (0), "Stereo");
    EXPECT_EQ (e.fxModeChoice.getItemText (1), "Cross");
    EXPECT_EQ (e.fxModeChoice.getItemText (2), "Ping-Pong");
    EXPECT_EQ (boundTo (e.fxModeChoice), "fxDelayMode");
}

// Page 0 is already shown on all three panels after opening, so these calls must leave the
// attachments in place and not rebuild them.
TEST (PageBindings, ReselectingTheShownPageKeepsEveryAttachment)
{
    OpenEditor open;
    auto& e = *open;
    auto* level = e.oscKnobAttachments[1].get();
    auto* attack = e.envelopeAttachments[0].get();
    auto* rate = e.lfoAttachments[3].get();
    e.setOscillatorPage (0);
    e.setEnvelopePage (0);
    e.setLfoPage (0);
    EXPECT_EQ (e.oscKnobAttachments[1].get(), level);
    EXPECT_EQ (e.envelopeAttachments[0].get(), attack);
    EXPECT_EQ (e.lfoAttachments[3].get(), rate);
}

TEST (FilterAndVoiceButtons, WriteTheirParameters)
{
    OpenEditor open;
    auto& e = *open;
    click (e.filterModelButtons[3]);
    EXPECT_FLOAT_EQ (open.plain ("filterType"), 3.0f);
    EXPECT_EQ (e.statusTitle.getText(), "FILTER MODEL");
    EXPECT_EQ (e.statusMessage.getText(), "KAVRO STATE 12");
    // The state mode buttons can be used with this filter model, so the model has to be chosen
    // before the click on BP.
    EXPECT_TRUE (e.stateModeButtons[1].isEnabled());
    click (e.stateModeButtons[1]);
    EXPECT_FLOAT_EQ (open.plain ("filterStateMode"), 1.0f);
    EXPECT_EQ (e.statusMessage.getText(), "BP");

    // Trigger mode 1 is Legato. It is set before the click because the status text for MONO
    // includes the trigger mode, whereas POLY is shown without it.
    open.setFromHost ("triggerMode", 1.0f);
    click (e.monoButton);
    EXPECT_FLOAT_EQ (open.plain ("voiceMono"), 1.0f);
    EXPECT_EQ (e.statusTitle.getText(), "VOICE MODE");
    EXPECT_EQ (e.statusMessage.getText(), "MONO / LEGATO");
    click (e.monoButton);
    EXPECT_EQ (e.statusMessage.getText(), "POLY");
}
