// Page setters and the Shift second functions, through the editor.

#include "EditorTestSupport.h"

#include "support/OwnDisplay.h"

using namespace kavro::test;

TEST (Pages, SettersClampTheirPages)
{
    OpenEditor open;
    auto& e = *open;
    struct Case { std::function<void (int)> set; std::function<int()> get; int in, out; };
    const std::vector<Case> cases {
        { [&] (int p) { e.setOscillatorPage (p); }, [&] { return e.oscillatorPage; }, -3, 0 },
        { [&] (int p) { e.setOscillatorPage (p); }, [&] { return e.oscillatorPage; }, 9, 3 },
        { [&] (int p) { e.setLfoPage (p); }, [&] { return e.lfoPage; }, 7, 2 },
        { [&] (int p) { e.setLfoPage (p); }, [&] { return e.lfoPage; }, -1, 0 },
        { [&] (int p) { e.setFxUnitPage (p); }, [&] { return e.fxUnit; }, 12, 3 },
        { [&] (int p) { e.setMatrixPage (p); }, [&] { return e.matrixPage; }, 99, 3 },
        { [&] (int p) { e.setMatrixPage (p); }, [&] { return e.matrixPage; }, -99, 0 },
        { [&] (int p) { e.setEnvelopePage (p); }, [&] { return e.envelopePage; }, 5, 1 },
        { [&] (int p) { e.setEnvelopePage (p); }, [&] { return e.envelopePage; }, -5, 0 },
    };
    for (size_t i = 0; i < cases.size(); ++i)
    {
        cases[i].set (cases[i].in);
        EXPECT_EQ (cases[i].get(), cases[i].out) << i;
    }
    // The radio buttons follow the field.
    e.setOscillatorPage (2);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (e.sourcePageButtons[(size_t) k].getToggleState(), k == 2);
}

TEST (Pages, FxSubPageAlwaysEndsAtOne)
{
    OpenEditor open;
    for (int unit : { 0, 3 })
        for (int page : { 0, 1, 5 })
        {
            open->setFxUnitPage (unit);
            open->setFxSubPage (page);
            EXPECT_EQ (open->fxSubPage, 0);
            EXPECT_EQ (open->statusTitle.getText(), "FX PAGE");
            EXPECT_EQ (open->statusMessage.getText(), "1");
            EXPECT_FALSE (open->fxSubPageButtons[0].isVisible());
        }
}

TEST (Pages, LowerPanelAndMatrixPageStatus)
{
    OpenEditor open;
    open->setMatrixPage (3); // FX panel shown: silent
    EXPECT_NE (open->statusTitle.getText(), "MATRIX PAGE 4");

    click (open->lowerPanelMatrixButton);
    EXPECT_TRUE (open->lowerPanel);
    EXPECT_EQ (open->statusTitle.getText(), "LOWER PANEL");
    EXPECT_EQ (open->statusMessage.getText(), "MOD MATRIX");
    EXPECT_TRUE (open->matrixSourceChoices[0].isVisible());
    EXPECT_FALSE (open->fxKnobs[0].isVisible());

    click (open->matrixPageButtons[3]);
    EXPECT_EQ (open->statusTitle.getText(), "MATRIX PAGE 4");
    EXPECT_EQ (open->statusMessage.getText(), "13 - 16");

    click (open->lowerPanelFxButton);
    EXPECT_EQ (open->statusMessage.getText(), "FX");
    EXPECT_FALSE (open->matrixSourceChoices[0].isVisible());
    EXPECT_TRUE (open->fxKnobs[0].isVisible());
}

TEST (Pages, LowerLeftPagesShowTheirControls)
{
    OpenEditor open;
    auto shown = [&] (int page) {
        EXPECT_EQ (open->lowerLeftPage, page);
        for (size_t k = 0; k < 8; ++k)
        {
            EXPECT_EQ (open->macroKnobs[k].isVisible(), page == 2);
            EXPECT_EQ (open->macroCaptions[k].isVisible(), page == 2);
        }
        for (juce::Component* c : { (juce::Component*) &open->arpeggiatorPanel, (juce::Component*) &open->bpmCaption,
                                    (juce::Component*) &open->bpmValue, (juce::Component*) &open->hostTempoButton })
            EXPECT_EQ (c->isVisible(), page == 1);
        EXPECT_EQ (open->outputScope.isVisible(), page == 3);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ (open->lowerLeftPageButtons[(size_t) k].getToggleState(), k == page);
    };
    for (int page : { 2, 1, 3, 0, 2 })
    {
        click (open->lowerLeftPageButtons[(size_t) page]);
        shown (page);
    }
    // Re-selecting the shown page does nothing at all.
    open->macroKnobs[0].setVisible (false);
    open->setLowerLeftPage (2);
    EXPECT_FALSE (open->macroKnobs[0].isVisible());
}

TEST (Pages, LeavingTheScopeStopsTheCaptureAndReturningClearsTheTrace)
{
    OpenEditor open;
    auto play = [&] (int blocks) { playNote (*open.processor, blocks); };

    open->setLowerLeftPage (3);
    play (4);
    open.tick();
    float peak = 0.0f;
    for (float v : open->outputScope.snapshot.left)
        peak = std::max (peak, std::abs (v));
    EXPECT_GT (peak, 0.0f);

    open->setLowerLeftPage (0);
    play (4);
    kavro::ScopeSnapshot s;
    EXPECT_FALSE (open.processor->fetchScopeSnapshot (s)); // no capture completed

    open->setLowerLeftPage (3);
    for (float v : open->outputScope.snapshot.left)
        ASSERT_EQ (v, 0.0f);
    EXPECT_EQ (open->outputScope.snapshot.secondsPerPoint, 0.0);
    open.processor->releaseResources();
}

TEST (Shift, SecondFunctions)
{
    OpenEditor open;
    click (open->shiftButton);
    EXPECT_EQ (open->statusTitle.getText(), "SHIFT");
    EXPECT_EQ (open->statusMessage.getText(), "ON / SECOND FUNCTIONS");
    EXPECT_EQ (open->saveButton.getButtonText(), "LOAD");
    EXPECT_EQ (open->saveButton.findColour (juce::TextButton::buttonColourId).getARGB(), 0xb8c82d31u);
    EXPECT_EQ (open->glideCaption.getText(), "CURVE");
    EXPECT_EQ (open->glideKnob.getProperties()[kavro::ui::props::midiParameter].toString(), "glideCurve");
    EXPECT_EQ (open->glideKnob.getTooltip(), "Glide curve: LOG - LINEAR - EXP");
    EXPECT_EQ (open->cutoffCaption.getText(), "KEY TRACK");
    EXPECT_EQ (open->cutoffKnob.getProperties()[kavro::ui::props::midiParameter].toString(), "keyFollow");
    EXPECT_EQ (open->cutoffKnob.getTooltip(), "Filter key tracking");

    // The CUTOFF knob is now a second handle on key follow.
    open.setFromHost ("keyFollow", 0.7f);
    pumpMessages();
    EXPECT_NEAR (open->cutoffKnob.getValue(), 0.7, 1e-6);

    click (open->shiftButton);
    EXPECT_EQ (open->statusMessage.getText(), "OFF / PRIMARY FUNCTIONS");
    EXPECT_EQ (open->saveButton.getButtonText(), "SAVE");
    EXPECT_EQ (open->saveButton.findColour (juce::TextButton::buttonColourId).getARGB(), 0xff303030u);
    EXPECT_EQ (open->cutoffKnob.getProperties()[kavro::ui::props::midiParameter].toString(), "cutoff");
    EXPECT_EQ (open->glideCaption.getText(), "GLIDE");
}

TEST (Shift, KeyTogglesOncePerPress)
{
    OpenEditor open;
    open->shiftLatch = false;
    const juce::KeyPress shiftA ('a', juce::ModifierKeys::shiftModifier, 'A');
    EXPECT_FALSE (open->keyPressed (shiftA)); // never consumed
    EXPECT_TRUE (open->isShiftOn());
    for (int repeat = 0; repeat < 5; ++repeat)
        EXPECT_FALSE (open->keyPressed (shiftA));
    EXPECT_TRUE (open->isShiftOn());

    open->updateShiftMode (false, false); // released
    EXPECT_FALSE (open->shiftLatch);
    open->keyPressed (shiftA);
    EXPECT_FALSE (open->isShiftOn());

    // With a typed value entry open nothing toggles, but the latch follows the key.
    open->updateShiftMode (false, false);
    juce::Component entry;
    entry.setComponentID ("kavroNumericValueEntry");
    open->addAndMakeVisible (entry);
    EXPECT_FALSE (open->updateShiftMode (true, true));
    EXPECT_FALSE (open->isShiftOn());
    EXPECT_TRUE (open->shiftLatch);
    open->removeChildComponent (&entry);
    EXPECT_FALSE (open->keyStateChanged (true)); // never consumed either
}

TEST (Shift, SwitchingDuringACutoffDragEndsThatGesture)
{
    OpenEditor open;
    auto& cutoff = *open.processor->getParameterTree().getParameter ("cutoff");
    GestureRecorder recorder (cutoff);
    auto& knob = open->cutoffKnob;
    const auto centre = knob.getLocalBounds().getCentre().toFloat();
    sendMouse (knob, Mouse::down, centre, juce::ModifierKeys::leftButtonModifier, centre);
    sendMouse (knob, Mouse::drag, centre.translated (0, -30), juce::ModifierKeys::leftButtonModifier, centre);
    ASSERT_EQ (recorder.count ("begin"), 1);
    ASSERT_EQ (recorder.count ("end"), 0);

    click (open->shiftButton);
    EXPECT_EQ (recorder.count ("end"), 1);
    sendMouse (knob, Mouse::up, centre.translated (0, -30), juce::ModifierKeys::leftButtonModifier, centre);
    EXPECT_EQ (knob.getProperties()[kavro::ui::props::midiParameter].toString(), "keyFollow");
    EXPECT_EQ (recorder.count ("begin"), 1);
}

// Shift alone, as the window's peer reports it on X11 (a modifier change, never a key): it reaches
// the editor from a knob, a wheel or the bare panel under the mouse and toggles once per press;
// keys typed while it is held add nothing, and the release makes the next press count again.
TEST (Shift, LoneShiftPressTogglesOnceWhereverTheMouseRests)
{
    OpenEditor open;
    auto& e = *open;
    auto* peer = e.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto panelPoint = juce::Point<float> (235.0f, 232.0f).transformedBy (e.getContentTransform()).roundToInt();
    ASSERT_EQ (e.getComponentAt (panelPoint), &e);

    e.setLowerLeftPage (1); // the ARP page, for its ACCENT knob
    struct Case { const char* where; juce::Component* target; juce::Point<int> local; };
    const Case cases[] = { { "CUTOFF knob", &e.cutoffKnob, { -1, -1 } },
                           { "RING MOD slider", &e.ringModSlider, { 20, 10 } },
                           { "modulation wheel", &e.modWheel, { -1, -1 } },
                           { "ARP ACCENT knob", &e.arpeggiatorPanel.accentAmountSlider, { 16, 16 } },
                           { "panel", &e, panelPoint } };
    for (const auto& c : cases)
    {
        // The display's own pointer may still report itself once, elsewhere in the window.
        const auto overTarget = [&] {
            auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
            return under == c.target || (c.target != &e && c.target->isParentOf (under));
        };
        moveMouseOver (*c.target, c.local);
        for (int attempt = 0; attempt < 5 && ! overTarget(); ++attempt)
            moveMouseOver (*c.target, c.local);
        ASSERT_TRUE (overTarget()) << c.where;
        const bool before = e.isShiftOn();
        setShiftKey (*peer, true);
        ASSERT_NE (e.isShiftOn(), before) << c.where;
        if (c.target == &e) // over a knob, its hover bubble soon writes the status line again
        {
            EXPECT_EQ (e.statusTitle.getText(), "SHIFT");
            EXPECT_EQ (e.statusMessage.getText(), before ? "OFF / PRIMARY FUNCTIONS" : "ON / SECOND FUNCTIONS");
        }

        peer->handleKeyUpOrDown (true);
        peer->handleKeyPress ('A', 'A');
        peer->handleKeyUpOrDown (false);
        open.tick(); // the poll sees Shift still down
        EXPECT_NE (e.isShiftOn(), before) << c.where << ": a key typed with Shift held toggled again";

        setShiftKey (*peer, false);
        EXPECT_NE (e.isShiftOn(), before) << c.where << ": the release toggled";
    }

    // With the typed value entry open nothing toggles; the latch still follows the key.
    e.showKnobValueEntry (e.cutoffKnob);
    pumpMessages();
    ASSERT_NE (e.findKnobValueEntry(), nullptr);
    const bool before = e.isShiftOn();
    moveMouseOver (e, panelPoint);
    setShiftKey (*peer, true);
    EXPECT_EQ (e.isShiftOn(), before);
    EXPECT_TRUE (e.shiftLatch);
    setShiftKey (*peer, false);
    e.closeKnobValueEntry();
}

// Typing a capital into the patch name field is typing: the field has the keys, SHIFT stays. On
// a display of its own, where no other test takes the window's focus.
TEST (Shift, ShiftWhileTypingInAFieldDoesNotToggle)
{
    const auto run = runOwnDisplayCase ("ShiftProcess.DISABLED_ShiftWhileTypingInAFieldDoesNotToggle");
    EXPECT_TRUE (run.passed()) << run;
}

TEST (ShiftProcess, DISABLED_ShiftWhileTypingInAFieldDoesNotToggle)
{
    OpenEditor open;
    auto* peer = open->getPeer();
    ASSERT_NE (peer, nullptr);
    moveMouseOver (open->cutoffKnob);
    // The display grants the focus some time after it is asked (and may refuse a stale request).
    for (int attempt = 0; attempt < 25 && ! open->patchNameField.hasKeyboardFocus (false); ++attempt)
    {
        open->patchNameField.grabKeyboardFocus();
        pumpMessages (20);
    }
    ASSERT_TRUE (open->patchNameField.hasKeyboardFocus (false)) << "the display did not give the window its keyboard focus";
    auto& mods = juce::ModifierKeys::currentModifiers;
    mods = mods.withFlags (juce::ModifierKeys::shiftModifier);
    peer->handleModifierKeysChange();
    peer->handleKeyPress ('P', 'P');
    mods = mods.withoutFlags (juce::ModifierKeys::shiftModifier);
    peer->handleModifierKeysChange();
    EXPECT_FALSE (open->isShiftOn());
    EXPECT_TRUE (open->patchNameField.getText().endsWith ("P"));
}

// A radio button acts only for being turned on: the partner it turns off (whose click JUCE also
// sends) neither selects its own page nor writes the status line.
TEST (Pages, RadioPartnerTurnedOffDoesNothing)
{
    OpenEditor open;
    auto& e = *open;
    click (e.lowerPanelMatrixButton);
    click (e.matrixPageButtons[2]);
    e.setFxUnitPage (3);

    struct Case { const char* name; juce::Button* button; };
    const Case cases[] = { { "MATRIX", &e.lowerPanelMatrixButton }, { "matrix page 3", &e.matrixPageButtons[2] },
                           { "FX sub-page 1", &e.fxSubPageButtons[0] },
                           { "USER source", &e.browserSourceButtons[1] }, { "REVERB", &e.fxUnitButtons[3] },
                           { "OSC 1", &e.sourcePageButtons[0] }, { "LFO 1", &e.lfoPageButtons[0] } };
    // The browser shows FACTORY, so the USER button acting would switch the source as well.
    ASSERT_EQ (e.getPresetBrowserModel().presetBrowserSource, kavro::sourceFactory);
    for (const auto& c : cases)
    {
        c.button->setToggleState (true, juce::dontSendNotification);
        e.setStatus ("before", "unchanged");
        c.button->setToggleState (false, juce::sendNotification); // as its partner's click turns it off
        pumpMessages (20);
        EXPECT_EQ (e.statusTitle.getText(), "BEFORE") << c.name;
        EXPECT_EQ (e.statusMessage.getText(), "unchanged") << c.name;
    }
    EXPECT_TRUE (e.lowerPanel);
    EXPECT_EQ (e.matrixPage, 2);
    EXPECT_EQ (e.getPresetBrowserModel().presetBrowserSource, kavro::sourceFactory);

    // A real click on the partner switches once, to the page clicked.
    e.setStatus ("before", "unchanged");
    click (e.lowerPanelFxButton);
    EXPECT_FALSE (e.lowerPanel);
    EXPECT_EQ (e.statusMessage.getText(), "FX");
}
