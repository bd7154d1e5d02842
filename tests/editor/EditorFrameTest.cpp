// The editor in a real window: size and scaling, construction and teardown, the status
// display and the 30 Hz poll, and screenshots at two sizes.

#include "EditorTestSupport.h"

#include <thread>

using namespace kavro::test;

// createEditor returns the base class pointer, so the dynamic_cast is what proves the type. Later
// tests use an unchecked static_cast on the same call and rely on that result.
TEST (EditorFrame, ProcessorOpensTheSynthesizersOwnEditor)
{
    // The processor is declared before the editor. Locals are destroyed in reverse order, so the
    // editor goes first and can still reach its processor while it closes.
    auto processor = makeProcessor();
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
    ASSERT_NE (dynamic_cast<KavroSynthesizerAudioProcessorEditor*> (editor.get()), nullptr);
    // The opening size is three quarters of the 1392 x 1024 canvas: 1392 * 0.75 = 1044 and 1024 *
    // 0.75 = 768.
    EXPECT_EQ (editor->getWidth(), 1044);
    EXPECT_EQ (editor->getHeight(), 768);
}

// Checks the limits twice: first as the constrainer stores them, then as it applies them to three
// proposed rectangles.
TEST (EditorFrame, ResizesWithinItsLimitsAtTheFixedAspect)
{
    OpenEditor open;
    auto* constrainer = open->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 900);
    EXPECT_EQ (constrainer->getMinimumHeight(), 662);
    EXPECT_EQ (constrainer->getMaximumWidth(), 2000);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1471);
    // The ratio is 1392 / 1024. The limits are that shape in whole pixels: 662 * 1.359375 is 899.9
    // and 1471 * 1.359375 is 1999.6, which round to 900 and 2000.
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1.359375);
    EXPECT_TRUE (open->isResizable());

    // A user drag of the resize corner goes through the constrainer.
    struct Case { int w, h; };
    // One rectangle below both minimums, one above both maximums with a square shape, and one
    // inside the limits but too wide, at 1300 / 700 = 1.857.
    for (const auto& c : { Case { 400, 300 }, Case { 3000, 3000 }, Case { 1300, 700 } })
    {
        auto bounds = juce::Rectangle<int> (open->getX(), open->getY(), c.w, c.h);
        // checkBounds corrects the rectangle in place. The four flags stand for the top, left,
        // bottom and right edges being dragged, so only the bottom and right ones move here.
        constrainer->checkBounds (bounds, open->getBounds(), juce::Desktop::getInstance().getDisplays().getTotalBounds (true),
                                  false, false, true, true);
        EXPECT_GE (bounds.getWidth(), 900);
        EXPECT_LE (bounds.getWidth(), 2000);
        EXPECT_GE (bounds.getHeight(), 662);
        EXPECT_LE (bounds.getHeight(), 1471);
        // Whole pixels cannot hold the ratio exactly. At the smallest height, one pixel of height
        // shifts it by about 1.36 / 662 = 0.002, which the tolerance allows.
        EXPECT_NEAR ((double) bounds.getWidth() / bounds.getHeight(), 1.359375, 0.003);
    }
}

// Children keep their rectangles in design units, and one shared transform does the scaling.
// Resizing the window must therefore change the transform and leave the bounds alone.
TEST (EditorFrame, EveryChildKeepsItsDesignBoundsAtEverySize)
{
    OpenEditor open;
    // Taken before the first resize, as the reference for the later sizes. A child that first
    // appears afterwards would be compared with the empty rectangle that operator[] creates for
    // it.
    std::map<juce::Component*, juce::Rectangle<int>> designBounds;
    for (auto* child : open->getChildren())
        designBounds[child] = child->getBounds();

    // The corner's own check runs only if a corner is found. Without this flag, an editor that had
    // lost its resize corner would pass unnoticed.
    bool sawCorner = false;
    for (auto size : { juce::Point<int> (1044, 768), juce::Point<int> (900, 662), juce::Point<int> (2000, 1471),
                       juce::Point<int> (1600, 768) })
    {
        // setSize does not go through the constrainer, so 1600 x 768 stays as given although its
        // shape is not the fixed one. A host can impose such a size.
        open->setSize (size.x, size.y);
        const auto transform = kavro::ui::contentTransformFor ((float) size.x, (float) size.y);
        for (auto* child : open->getChildren())
        {
            SCOPED_TRACE (child->getName() + " " + child->getComponentID());
            if (child == &open->tooltipWindow)
            {
                EXPECT_TRUE (child->getTransform().isIdentity()); // placed in window pixels
                continue;
            }
            if (dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
            {
                sawCorner = true;
                EXPECT_TRUE (child->getTransform().isIdentity());
                continue;
            }
            // getBounds leaves a component's transform out, so the scale shows up only in the
            // comparison that follows.
            EXPECT_EQ (child->getBounds(), designBounds[child]);
            EXPECT_EQ (child->getTransform(), transform);
        }
    }
    EXPECT_TRUE (sawCorner);
}

// Only names are looked at, in any letter case, and only those of direct children.
TEST (EditorFrame, HasNoSplashScreenChild)
{
    OpenEditor open;
    for (auto* child : open->getChildren())
        EXPECT_FALSE (child->getName().containsIgnoreCase ("splash")) << child->getName();
}

// The editor builds the browser window along with itself but does not show it. The test covers its
// frame and limits, then who owns the content inside it.
TEST (EditorFrame, PresetBrowserWindowIsBuiltHidden)
{
    OpenEditor open;
    auto* window = open->browserWindow.get();
    ASSERT_NE (window, nullptr);
    EXPECT_FALSE (window->isVisible());
    EXPECT_EQ (window->getName(), "Kavro Synthesizer - Preset Browser");
    EXPECT_EQ (window->getBackgroundColour().getARGB(), 0xff171b1cu);
    EXPECT_EQ (window->getDesktopWindowStyleFlags() & juce::ComponentPeer::windowHasCloseButton,
               juce::ComponentPeer::windowHasCloseButton);
    // Both buttons are masked together, so the result is zero only if neither flag is set.
    EXPECT_EQ (window->getDesktopWindowStyleFlags() & (juce::ComponentPeer::windowHasMinimiseButton
                                                       | juce::ComponentPeer::windowHasMaximiseButton), 0);
    EXPECT_EQ (window->getWidth(), 840);
    EXPECT_EQ (window->getHeight(), 470);
    auto* limits = window->getConstrainer();
    ASSERT_NE (limits, nullptr);
    EXPECT_EQ (limits->getMinimumWidth(), 740);
    EXPECT_EQ (limits->getMinimumHeight(), 360);
    EXPECT_EQ (limits->getMaximumWidth(), 1000);
    EXPECT_EQ (limits->getMaximumHeight(), 760);

    // The editor keeps owning the content; the window only shows it.
    auto* content = open->browserContent.get();
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (window->getContentComponent(), content);
    // The content follows the window; it started at 720 x 430 and is the window's whole area.
    EXPECT_EQ (content->getBounds(), window->getLocalBounds());
    EXPECT_EQ (content->getNumChildComponents(), 16); // the fifteen controls and the tooltip window
    // The members have different types, and a braced list needs a single one, hence the casts to
    // the common base.
    for (juce::Component* c : { (juce::Component*) &open->searchField, (juce::Component*) &open->presetList,
                                (juce::Component*) &open->sortBox, (juce::Component*) &open->browserSourceButtons[0] })
    {
        EXPECT_EQ (c->getParentComponent(), content);
        EXPECT_TRUE (c->isVisible());
    }
    // Destroying the window first separates the two lifetimes. The content pointer stays valid
    // because browserContent still holds the object, and the editor is then torn down with
    // browserWindow empty.
    open->browserWindow.reset();
    EXPECT_EQ (content->getNumChildComponents(), 16); // still alive: the window never owned it
}

// The first half pins the text, colours and fonts of a fresh editor. The second shows that
// setStatus puts the title in capitals and leaves the message as written.
TEST (EditorFrame, StatusDisplay)
{
    OpenEditor open;
    EXPECT_EQ (open->statusTitle.getText(), "READY");
    EXPECT_EQ (open->statusMessage.getText(), "Turn a knob / press a button");
    EXPECT_EQ (open->statusTitle.findColour (juce::Label::textColourId).getARGB(), 0xffffc65bu);
    EXPECT_EQ (open->statusMessage.findColour (juce::Label::textColourId).getARGB(), 0xffffd36cu);
    EXPECT_FLOAT_EQ (open->statusTitle.getFont().getHeight(), 13.0f);
    EXPECT_NEAR (open->statusMessage.getFont().getHeight(), 16.0f, kavro::ui::kStatusHeightSnapRange); // for its dots
    EXPECT_TRUE (open->statusTitle.getFont().isBold());
    EXPECT_TRUE (open->statusMessage.getFont().isBold());

    open->setStatus ("Trigger Mode", "Legato");
    EXPECT_EQ (open->statusTitle.getText(), "TRIGGER MODE");
    EXPECT_EQ (open->statusMessage.getText(), "Legato");
}

// Each step changes parameters as a host would, runs the poll once and reads the controls, so a
// control that needed a second tick would fail.
TEST (EditorPoll, VoiceModeFollowsTheHostWithinOneTick)
{
    OpenEditor open;
    open.setFromHost ("unisonVoices", 2.0f);
    open.tick();
    EXPECT_EQ (open->monoButton.getButtonText(), "POLY");
    EXPECT_FALSE (open->triggerChoice.isEnabled());
    EXPECT_TRUE (open->fullButton.isEnabled());
    // A component holds its alpha in eight bits. 0.45 becomes 115 / 255 = 0.451, so an exact
    // comparison would fail, while full opacity further down is held exactly.
    EXPECT_NEAR (open->glideCaption.getAlpha(), 0.45f, 0.003f);
    EXPECT_NEAR (open->triggerCaption.getAlpha(), 0.45f, 0.003f);
    EXPECT_EQ (open->fullButton.getTooltip(), "Full / Performance Unison; new notes");

    open.setFromHost ("voiceMono", 1.0f);
    open.tick();
    EXPECT_EQ (open->monoButton.getButtonText(), "MONO");
    EXPECT_TRUE (open->monoButton.getToggleState());
    EXPECT_TRUE (open->triggerChoice.isEnabled());
    EXPECT_FALSE (open->fullButton.isEnabled());
    EXPECT_FLOAT_EQ (open->glideCaption.getAlpha(), 1.0f);
    EXPECT_FLOAT_EQ (open->triggerCaption.getAlpha(), 1.0f);
    EXPECT_EQ (open->fullButton.getTooltip(), "Mono: Full Unison");

    // Two parameters change before a single tick, which has to pick up both: leaving mono and the
    // other voice setting.
    open.setFromHost ("voiceMono", 0.0f);
    open.setFromHost ("unisonVoices", 1.0f);
    open.tick();
    EXPECT_EQ (open->fullButton.getTooltip(), "Unison 1/2: Full");

    open.setFromHost ("unisonPerformance", 1.0f);
    open.tick();
    EXPECT_EQ (open->fullButton.getButtonText(), "PERF");
}

// In poly the glide knob starts disabled. An enabled arpeggiator with one slide bit set has to
// bring it back, along with its caption.
TEST (EditorPoll, ArpeggiatorSlideInPolyEnablesGlide)
{
    OpenEditor open;
    open.tick();
    EXPECT_FALSE (open->glideKnob.isEnabled());
    // The settings are packed into one atomic word. Unpacking it, changing two fields and handing
    // the whole back keeps the other settings as they were.
    auto settings = kavro::unpackArpSettings (open.processor->arpSettingsWord.load());
    settings.enabled = true;
    settings.slides = 0x0004;
    open.processor->setArpSettings (settings);
    open.tick();
    EXPECT_TRUE (open->glideKnob.isEnabled());
    EXPECT_FLOAT_EQ (open->glideCaption.getAlpha(), 1.0f);
    EXPECT_TRUE (open->arpSlideActive);
}

// The state mode buttons can be used with filter type 3 and not with type 1. The chosen mode must
// stay visible in both cases, so that returning to type 3 finds it again.
TEST (EditorPoll, FilterButtonsFollowModelAndMode)
{
    OpenEditor open;
    open.setFromHost ("filterStateMode", 1.0f);
    open.setFromHost ("filterType", 3.0f);
    open.tick();
    EXPECT_TRUE (open->filterModelButtons[3].getToggleState());
    for (int m = 0; m < 3; ++m)
    {
        EXPECT_TRUE (open->stateModeButtons[(size_t) m].isEnabled()) << m;
        // Mode 1 was set from the host, so of the three buttons only the middle one may be on.
        EXPECT_EQ (open->stateModeButtons[(size_t) m].getToggleState(), m == 1) << m;
    }
    open.setFromHost ("filterType", 1.0f);
    open.tick();
    EXPECT_TRUE (open->filterModelButtons[1].getToggleState());
    EXPECT_FALSE (open->filterModelButtons[3].getToggleState());
    for (int m = 0; m < 3; ++m)
    {
        EXPECT_FALSE (open->stateModeButtons[(size_t) m].isEnabled()) << m;
        EXPECT_EQ (open->stateModeButtons[(size_t) m].getToggleState(), m == 1) << m; // toggles kept
    }
}

// Covers two unrelated results of the poll: the caption of effect button 1, which follows the
// chorus mode, and whether hard sync can be used.
TEST (EditorPoll, ChorusCaptionAndHardSyncAvailability)
{
    OpenEditor open;
    open.setFromHost ("fxChorusMode", 1.0f);
    open.tick();
    EXPECT_EQ (open->fxUnitButtons[1].getButtonText(), "ENSEMBLE");
    open.setFromHost ("fxChorusMode", 0.0f);
    open.tick();
    EXPECT_EQ (open->fxUnitButtons[1].getButtonText(), "CHORUS");

    open.tick();
    EXPECT_TRUE (open->hardSyncButton.isEnabled());
    // Each parameter is switched on alone and off again before the next, so every one of the four
    // is shown to block hard sync by itself.
    for (const char* id : { "osc1Sync", "osc2Sync", "osc1Wavetable", "osc2Wavetable" })
    {
        open.setFromHost (id, 1.0f);
        open.tick();
        EXPECT_FALSE (open->hardSyncButton.isEnabled()) << id;
        open.setFromHost (id, 0.0f);
        open.tick();
        EXPECT_TRUE (open->hardSyncButton.isEnabled()) << id;
    }
}

// The poll has two sources for the pitch wheel, a pending value and the processor's current one,
// and must ignore both while the user holds the wheel.
TEST (EditorPoll, WheelsFollowTheProcessorUnlessHeld)
{
    OpenEditor open;
    struct Case { int pitch; double position; };
    for (const auto& c : { Case { 8192, 0.0 }, Case { 0, -1.0 }, Case { 16383, 1.0 } })
    {
        open.processor->pendingPitchWheel.store (c.pitch);
        open.tick();
        EXPECT_DOUBLE_EQ (open->pitchWheel.getValue(), c.position) << c.pitch;
    }
    // A pending value of -1 means none is waiting, so the poll falls back to pitchWheelValue. The
    // wheel stood at 1.0 after the last case, so reading -1.0 proves that it moved.
    open.processor->pendingPitchWheel.store (-1);
    open.processor->pitchWheelValue.store (0);
    open.processor->modWheelRawValue.store (127);
    open.tick();
    EXPECT_DOUBLE_EQ (open->pitchWheel.getValue(), -1.0);
    EXPECT_DOUBLE_EQ (open->modWheel.getValue(), 1.0);

    // With the held flag set, the poll must not pull the wheel from under the mouse: 16383 would
    // move it to 1.0, yet it stays at -1.0.
    open->pitchWheelHeld = true;
    open.processor->pitchWheelValue.store (16383);
    open.tick();
    EXPECT_DOUBLE_EQ (open->pitchWheel.getValue(), -1.0);
}

// Builds the editor by hand because the program has to be chosen before the editor exists. The
// first check then shows the name is right without a call to timerCallback.
TEST (EditorPoll, PatchNameFollowsProgramAndUserPatch)
{
    auto processor = makeProcessor();
    processor->setCurrentProgram (5);
    std::unique_ptr<KavroSynthesizerAudioProcessorEditor> editor (
        static_cast<KavroSynthesizerAudioProcessorEditor*> (processor->createEditor()));
    EXPECT_EQ (editor->patchNameField.getText(), processor->getProgramName (5));
    EXPECT_FALSE (editor->getPresetBrowserModel().hasUserPatch);

    processor->setUserPatchInfo ("Night Pad", "~", false);
    editor->timerCallback();
    EXPECT_EQ (editor->patchNameField.getText(), "Night Pad");
    EXPECT_TRUE (editor->getPresetBrowserModel().hasUserPatch);
    // A stored "~" names a file inside the patch folder, never the home folder.
    EXPECT_EQ (editor->getPresetBrowserModel().currentUserPatchFile.getParentDirectory(), editor->getUserPatchFolder());
    EXPECT_EQ (editor->getPresetBrowserModel().currentUserPatchFile.getFileName(), "~");

    // An empty name and file clear the user patch. The field then falls back to the name of
    // program 5, which stayed selected throughout.
    processor->setUserPatchInfo ({}, {}, false);
    editor->timerCallback();
    EXPECT_FALSE (editor->getPresetBrowserModel().hasUserPatch);
    EXPECT_EQ (editor->getPresetBrowserModel().currentUserPatchFile, juce::File());
    EXPECT_EQ (editor->patchNameField.getText(), processor->getProgramName (5));
}

// Two ticks follow one stretch of audio. The second finds nothing new and must not pull the meter
// down.
TEST (EditorPoll, MeterTakesEachLevelOnce)
{
    OpenEditor open;
    playNote (*open.processor, 8, 256);
    open.tick();
    const float left = open->vuMeter.getLeftLevel();
    // Must be above zero, or the comparison after the second tick would also pass for a meter that
    // had not moved at all.
    EXPECT_GT (left, 0.0f);
    open.tick(); // no new block: the meter keeps what it showed
    EXPECT_FLOAT_EQ (open->vuMeter.getLeftLevel(), left);
    open.processor->releaseResources();
}

// The editor closes at the end of the inner scope with the wheel still held, so no release will
// ever come. Its destructor has to queue the centre, 8192, over the 16000 still pending, or notes
// would stay bent.
TEST (EditorTeardown, ClosingWhileThePitchWheelIsHeldCentresIt)
{
    auto processor = makeProcessor();
    {
        std::unique_ptr<KavroSynthesizerAudioProcessorEditor> editor (
            static_cast<KavroSynthesizerAudioProcessorEditor*> (processor->createEditor()));
        editor->pitchWheelHeld = true;
        processor->pendingPitchWheel.store (16000);
    }
    EXPECT_EQ (processor->pendingPitchWheel.load(), 8192);
}

// The processor outlives the editor. Once the editor is gone, further blocks must not fill the
// scope or the meter, since nobody is left to read them.
TEST (EditorTeardown, ClosingSwitchesTheFeedsOff)
{
    auto processor = makeProcessor();
    processor->prepareToPlay (44100.0, 512);
    {
        std::unique_ptr<KavroSynthesizerAudioProcessorEditor> editor (
            static_cast<KavroSynthesizerAudioProcessorEditor*> (processor->createEditor()));
        editor->setLowerLeftPage (3);
    }
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // Eight blocks of 512 samples run after closing, to give a feed that was still on the chance
    // to deliver something.
    for (int i = 0; i < 8; ++i)
        processor->processBlock (buffer, midi);
    kavro::ScopeSnapshot snapshot;
    EXPECT_FALSE (processor->fetchScopeSnapshot (snapshot));
    // A level below zero means there is none to take. Plain silence would read as zero and fail
    // here.
    EXPECT_LT (processor->takeMeterLevels().left, 0.0f);
    processor->releaseResources();
}

// Whatever the user left open goes with the editor: no menu, dialog or window stays on the
// desktop (a menu or dialog would outlive the look and feel it draws with), and the next
// editor opens as the first did.
TEST (EditorTeardown, ClosingWithAMenuDialogOrWindowOpenLeavesNothingBehind)
{
    using Editor = KavroSynthesizerAudioProcessorEditor;
    struct Case
    {
        const char* what;
        // Each lambda has a type of its own. std::function gives them a common one so they fit in
        // a single array.
        std::function<void (Editor&)> open;
    };
    // The steps before each pop-up matter: the three browser menus need the browser window open,
    // and the matrix choice needs the MATRIX panel in front. The rename dialog opens without its
    // file existing.
    const Case cases[] = {
        { "MIDI-learn menu", [] (Editor& e) { e.showMidiLearnMenu (e.cutoffKnob); } },
        { "FILTER menu", [] (Editor& e) { e.openPresetBrowserWindow(); e.showPresetMetadataFilterMenu(); } },
        { "BANKS menu", [] (Editor& e) { e.openPresetBrowserWindow(); e.showPresetCollectionMenu(); } },
        { "TOOLS menu", [] (Editor& e) { e.openPresetBrowserWindow(); e.showPresetBrowserToolsMenu(); } },
        { "matrix choice", [] (Editor& e) { e.setLowerPanelPage (true); e.matrixSourceChoices[0].showPopup(); } },
        { "value entry", [] (Editor& e) { e.showKnobValueEntry (e.cutoffKnob); } },
        { "preset browser", [] (Editor& e) { e.openPresetBrowserWindow(); } },
        { "rename dialog", [] (Editor& e) { e.showRenameUserPatchDialog (juce::File ("/nonexistent/Pad.kavropatch"), "Pad"); } },
    };

    auto processor = makeProcessor();
    // Puts the centre of the cutoff knob at screen point (200, 200). At 1044 x 768 that centre is
    // about (514, 288) inside the window, so the window's top left lands near (-314, -88).
    auto openEditor = [&processor]
    {
        std::unique_ptr<Editor> editor (static_cast<Editor*> (processor->createEditor()));
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        // The knob on the small virtual screen, where a menu for it may open.
        editor->setTopLeftPosition (editor->getPosition() - editor->cutoffKnob.getScreenBounds().getCentre()
                                    + juce::Point<int> (200, 200));
        pumpMessages (30);
        return editor;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        {
            // The inner scope destroys the editor while its menu, dialog or window is still open,
            // which is the moment under test.
            auto editor = openEditor();
            c.open (*editor);
            // Closed at once, as a host closes its window: a menu whose program lost the shared
            // display's focus would close itself if the message loop ran first.
            EXPECT_TRUE (juce::Component::getCurrentlyModalComponent() != nullptr || editor->browserWindow->isVisible())
                << "nothing opened";
        }
        // Menus and dialogs finish closing through posted messages, so the loop has to run before
        // the desktop is counted.
        pumpMessages (60);
        EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), 0);
        EXPECT_EQ (juce::ComponentPeer::getNumPeers(), 0);
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);

        // Uses the same processor again, so anything the closed editor left behind in it would
        // show here.
        auto next = openEditor();
        EXPECT_TRUE (next->isShowing());
        // Exactly one: the new editor itself. Its hidden browser window must not be on the desktop
        // yet.
        EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), 1);
        EXPECT_EQ (next->statusTitle.getText(), "READY");
    }
    pumpMessages (20);
}

// Opened and closed many times: timer ticks, a choice's pop-up open at close, and every
// parameter moved from another thread while the message loop runs.
TEST (EditorTeardown, OpensAndClosesCleanlyManyTimes)
{
    // One processor serves all fifty editors, so a listener left registered by a closed editor
    // would be called again in a later round.
    auto processor = makeProcessor();
    auto& params = processor->getParameters();
    for (int round = 0; round < 50; ++round)
    {
        std::unique_ptr<KavroSynthesizerAudioProcessorEditor> editor (
            static_cast<KavroSynthesizerAudioProcessorEditor*> (processor->createEditor()));
        editor->addToDesktop (0);
        editor->setVisible (true);
        editor->timerCallback();
        editor->timerCallback();

        // Adds a step that grows with the round and wraps below 1. In round 0 a value of 0.5
        // becomes 0.87 and 0.9 becomes 0.27; by round 49 the step is 0.86.
        std::thread mover ([&params, round] {
            for (auto* p : params)
                p->setValueNotifyingHost (std::fmod (p->getValue() + 0.37f + 0.01f * (float) round, 1.0f));
        });
        // Joined before the loop is pumped, so whatever the changes posted from that thread is
        // already waiting when messages are delivered.
        mover.join();
        pumpMessages (round % 10 == 0 ? 40 : 5);
        // In ten of the fifty rounds the editor is destroyed with this pop-up open and no pumping
        // in between.
        if (round % 5 == 0)
            editor->unisonChoice.showPopup();
        editor->timerCallback();
    }
    pumpMessages (20);
}

// Each picture is written to a file and read back, so the checks look at the saved image and not
// at the live window.
TEST (EditorScreenshots, TwoSizesAndAHostImposedWidth)
{
    OpenEditor open;
    open->setStatus ("Screenshot", "Kavro Synthesizer");
    for (auto size : { juce::Point<int> (1044, 768), juce::Point<int> (2000, 1471), juce::Point<int> (1600, 768) })
    {
        open->setSize (size.x, size.y);
        // Lets the messages caused by the new size run before the picture is taken.
        pumpMessages (30);
        const auto file = writeScreenshot (*open, "editor-frame-" + juce::String (size.x) + "x" + juce::String (size.y));
        const auto image = juce::ImageFileFormat::loadFrom (file);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), size.x);
        EXPECT_EQ (image.getHeight(), size.y);

        // At this size the height limits the scale to 0.75, so the canvas is 1044 wide and leaves
        // (1600 - 1044) / 2 = 278 pixels on each side. Columns 5 and 1594 lie at equal distances
        // from the edges.
        if (size.x == 1600)
        {
            // The strips beside the centred canvas are the window fill.
            for (int y : { 10, 300, 700 })
            {
                EXPECT_EQ (image.getPixelAt (5, y).getARGB(), 0xff151515u);
                EXPECT_EQ (image.getPixelAt (1594, y).getARGB(), 0xff151515u);
            }
        }
        // Uses the largest size, where the title covers about 221 x 33 pixels. Antialiased edges
        // blend with the background, so only fully covered pixels keep the exact colour, and one
        // is enough.
        if (size.x == 2000)
        {
            // The status title is drawn in its amber.
            const auto pixels = open->getLocalArea (&open->statusTitle, open->statusTitle.getLocalBounds());
            int amber = 0;
            for (int y = pixels.getY(); y < pixels.getBottom(); ++y)
                for (int x = pixels.getX(); x < pixels.getRight(); ++x)
                    amber += image.getPixelAt (x, y).getARGB() == 0xffffc65bu ? 1 : 0;
            EXPECT_GT (amber, 0);
        }
    }
}

TEST (EditorScreenshots, FxPanelAndMatrixAtTwoSizes)
{
    OpenEditor open;
    // Maps a control's centre through its transform to a window pixel. For matrixSourceChoices[1]
    // at 1044 x 768 the design centre (830, 642) lands near (672, 528).
    auto pixelAtCentreOf = [&] (const juce::Image& image, juce::Component& c) {
        const auto centre = open->getLocalArea (&c, c.getLocalBounds()).getCentre();
        return image.getPixelAt (centre.x, centre.y).getARGB();
    };
    for (bool matrix : { false, true })
    {
        open->setLowerPanelPage (matrix);
        for (auto size : { juce::Point<int> (1044, 768), juce::Point<int> (2000, 1471), juce::Point<int> (1600, 768) })
        {
            open->setSize (size.x, size.y);
            pumpMessages (30);
            const auto file = writeScreenshot (*open, juce::String (matrix ? "editor-matrix-" : "editor-fx-")
                                                          + juce::String (size.x) + "x" + juce::String (size.y));
            const auto image = juce::ImageFileFormat::loadFrom (file);
            ASSERT_TRUE (image.isValid());
            // 0xff151515 is the window's fill colour, so any other value means something was
            // painted at that spot.
            EXPECT_NE (pixelAtCentreOf (image, open->triggerChoice), 0xff151515u);
            if (matrix)
                EXPECT_NE (pixelAtCentreOf (image, open->matrixSourceChoices[1]), 0xff151515u);
            else
                EXPECT_NE (pixelAtCentreOf (image, open->fxUnitButtons[0]), 0xff151515u);
            if (size.x == 1600)
                for (int y : { 10, 400, 700 })
                {
                    EXPECT_EQ (image.getPixelAt (2, y).getARGB(), 0xff151515u);
                    EXPECT_EQ (image.getPixelAt (1597, y).getARGB(), 0xff151515u);
                }
        }
    }
}

// Follows one assignment from start to end: idle, armed, then bound by an incoming controller. The
// poll must report each change once and otherwise leave the status alone.
TEST (EditorPoll, MidiLearnProgressReachesTheStatusDisplay)
{
    OpenEditor open;
    auto& learn = open.processor->getMidiLearn();
    // Lets the poll take in the idle state first, so the second tick really has no change to
    // report.
    open.tick();
    open->setStatus ("x", "y");
    open.tick(); // nothing changed: nothing shown
    EXPECT_EQ (open->statusTitle.getText(), "X");

    // A failed arm would make the later checks meaningless, so the test stops here if it returns
    // false.
    ASSERT_TRUE (learn.armLearning ("cutoff"));
    open.tick();
    EXPECT_EQ (open->statusTitle.getText(), "MIDI LEARN");
    EXPECT_EQ (open->statusMessage.getText(), open.processor->getParameterTree().getParameter ("cutoff")->getName (128)
                                                   + " - move controller");

    // Controller 74 on channel 1 through the processor.
    open.processor->prepareToPlay (44100.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    // The arguments are channel 1, controller 74 and value 100. The event sits at sample 0 and is
    // handled by the single block that follows.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, 100), 0);
    open.processor->processBlock (buffer, midi);
    open.tick();
    EXPECT_EQ (open->statusTitle.getText(), "MIDI ASSIGNED");
    // Only the ending is fixed. The full message is printed on failure to show what came before
    // it.
    EXPECT_TRUE (open->statusMessage.getText().endsWith ("CC 74 / CH 1")) << open->statusMessage.getText();
    open.processor->releaseResources();
}
