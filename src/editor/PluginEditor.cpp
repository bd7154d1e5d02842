/*
 * Builds the synthesizer's editor, connects its controls to parameters and commands, and takes it
 * apart again. The constructor works in a fixed order: look up parameter values, create and style
 * the controls, bind them, install callbacks, select the first pages and finally start the timer.
 * The destructor stops whatever can still call in, then drops attachments before callbacks and the
 * look and feel. Controls are laid out in a fixed design space that applyContentTransform() scales
 * to the window, while the value entry, the resize corner and the tooltip stay in window pixels.
 * Small helpers for geometry, wheel positions and patch file names stand at the top.
 */
#include "editor/PluginEditor.h"

#include "editor/EditorTexts.h"
#include "processor/PluginProcessor.h"

#include <cmath>

using namespace kavro;
namespace props = kavro::ui::props;
namespace colours = kavro::ui::colours;

namespace kavro::ui
{
// Picks the smaller of the two scales so the whole canvas fits, and splits the remaining space
// evenly on both sides. The factor 0.0009765625 is 1/1024, so a height of 512 allows a scale of
// 0.5. The origin offset is scaled too, because it is measured in design units.
juce::AffineTransform contentTransformFor (float w, float h) noexcept
{
    const float s = juce::jmin (h * 0.0009765625f, w / (float) layout::kCanvasWidth);
    const float tx = (w - (float) layout::kCanvasWidth * s) * 0.5f + (float) layout::kCanvasOriginX * s;
    const float ty = (h - (float) layout::kCanvasHeight * s) * 0.5f + (float) layout::kCanvasOriginY * s;
    return juce::AffineTransform::scale (s).translated (tx, ty);
}

// Keeps a box 8 pixels inside the editor and shrinks it when it is too large. In a 300 x 200
// editor a box of 336 x 190 at (100, 50) moves to (8, 8) and becomes 284 x 184, since neither side
// leaves any room to shift.
juce::Rectangle<int> clampEntryBounds (juce::Rectangle<int> b, int editorWidth, int editorHeight) noexcept
{
    const int aw = juce::jmax (editorWidth - 16, 0), ah = juce::jmax (editorHeight - 16, 0);
    const int cw = b.getWidth(), ch = b.getHeight();
    // The upper bound uses the size before shrinking.
    const int x = b.getX() < 8 ? 8 : juce::jmin (b.getX(), 8 + juce::jmax (aw - cw, 0));
    const int y = b.getY() < 8 ? 8 : juce::jmin (b.getY(), 8 + juce::jmax (ah - ch, 0));
    return { x, y, juce::jmin (cw, aw), juce::jmin (ch, ah) };
}

// Raises small captions to a readable height: 12 and more stay as they are, 11 becomes 12, and
// 10.5 or less ends at 11.5.
float captionFontHeight (float size) noexcept
{
    return size >= 12.0f ? size : juce::jmax (11.5f, juce::jmin (size + 1.0f, 12.0f));
}

// The 14-bit range has 8192 steps below the centre and 8191 above it, so each half has its own
// divisor. That way 0 gives exactly -1, 8192 gives 0 and 16383 gives exactly 1.
double pitchWheelPosition (int v) noexcept
{
    return v < 8192 ? (double) (v - 8192) / 8192.0 : (double) (v - 8192) / 8191.0;
}

// Maps a 7-bit controller value to 0..1, the range of the modulation wheel.
double modWheelPosition (int v) noexcept
{
    return (double) v / 127.0;
}

// Returns an empty File when the name cannot be used, so callers have to check the result before
// reading or writing.
juce::File userPatchFileFor (const juce::File& folder, const juce::String& storedName)
{
    // One name inside the folder, never a path: "~" or "~Pad" stay names there.
    if (storedName.isEmpty() || storedName == "." || storedName == ".." || storedName.containsAnyOf ("/\\")
        || storedName.containsChar (0))
        return {};
    // A second check on the finished path: whatever the name was turned into, the file must lie
    // directly in the folder.
    const auto candidate = kavro::childOf (folder, storedName);
    return candidate.getParentDirectory() == folder ? candidate : juce::File();
}

// In a radio group a click switches one button on and another off. The toggle test runs the action
// only for a button that is on. The callback holds a reference to the button, which works because
// the button itself owns the callback.
void onTurnedOn (juce::Button& button, std::function<void()> action)
{
    button.onClick = [&button, action = std::move (action)] {
        if (button.getToggleState())
            action();
    };
}
} // namespace kavro::ui

namespace
{
// The second index of matrixSlotValues follows this order, so code that reads the cache by number
// depends on it.
constexpr const char* kMatrixSlotFields[5] = { "Source", "Depth", "Destination", "Modifier", "MacroSource" };

// Sets the text colour of the off state only; a button that can be on keeps its own colour for
// that state.
void setTextColours (juce::Button& b, juce::uint32 background, juce::uint32 text)
{
    b.setColour (juce::TextButton::buttonColourId, juce::Colour (background));
    b.setColour (juce::TextButton::textColourOffId, juce::Colour (text));
}

void setButtonSize (juce::Component& c, const char* size) { c.getProperties().set (props::buttonSize, size); }
void setButtonFont (juce::Component& c, double size) { c.getProperties().set (props::buttonFontSize, size); }

// A radio button must also toggle on a click, otherwise the group would have no state to switch.
// The group number has to be unique among buttons with the same parent.
void makeRadio (juce::Button& b, int group)
{
    b.setClickingTogglesState (true);
    b.setRadioGroupId (group, juce::sendNotification);
}

// A page button: one of a radio group.
void makePageButton (juce::Button& b, const juce::String& text, int group, const char* size = "standard")
{
    b.setButtonText (text);
    makeRadio (b, group);
    setButtonSize (b, size);
}

} // namespace

// The caller takes ownership of the new editor.
juce::AudioProcessorEditor* KavroSynthesizerAudioProcessor::createEditor()
{
    return new KavroSynthesizerAudioProcessorEditor (*this);
}

//==============================================================================
KavroSynthesizerAudioProcessorEditor::KavroSynthesizerAudioProcessorEditor (KavroSynthesizerAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      arpeggiatorPanel (p, [this] { takeUndoSnapshot(); }),
      processor (p),
      keyboard (p.keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard)
{
    // 1. Parameter caches.
    auto& tree = processor.getParameterTree();
    // Caches 16 x 5 pointers to the live parameter values, from "matrix1Source" to
    // "matrix16MacroSource", so later reads need no lookup by string.
    for (int slot = 0; slot < 16; ++slot)
        for (int f = 0; f < 5; ++f)
            matrixSlotValues[(size_t) slot][(size_t) f]
                = tree.getRawParameterValue ("matrix" + juce::String (slot + 1) + kMatrixSlotFields[f]);
    // Some destinations have no parameter ID; they keep a null pointer, which has to be tested
    // before use.
    for (size_t d = 0; d < modulationDestinationParameters.size(); ++d)
        modulationDestinationParameters[d] = ui::kModulationDestinationIds[d] == nullptr
                                                 ? nullptr
                                                 : tree.getParameter (ui::kModulationDestinationIds[d]);
    ampEnvelopeModeValue = tree.getRawParameterValue ("ampEnvelopeMode");
    filterEnvelopeModeValue = tree.getRawParameterValue ("filterEnvelopeMode");
    subOctaveValue = tree.getRawParameterValue ("subOctave");
    voiceMonoValue = tree.getRawParameterValue ("voiceMono");
    unisonPerformanceValue = tree.getRawParameterValue ("unisonPerformance");
    unisonVoicesValue = tree.getRawParameterValue ("unisonVoices");

    // 2. Pictures; what is missing is drawn in its vector form.
    loadBackgroundPictures();

    // 3. Frame.
    setLookAndFeel (&lookAndFeel);
    // Needed for keyPressed() and keyStateChanged(), which follow the Shift key.
    setWantsKeyboardFocus (true);
    textFieldFocus.watchClicksIn (*this); // PATCH NAME, the ARP BPM field and the typed value entry
    addAndMakeVisible (vuMeter);
    setSize (layout::kInitialWidth, layout::kInitialHeight);
    setResizable (true, true);
    setResizeLimits (layout::kMinWidth, layout::kMinHeight, layout::kMaxWidth, layout::kMaxHeight);
    getConstrainer()->setFixedAspectRatio (layout::kAspectRatio);

    // The steps add children as they go, and a child added later lies in front of earlier ones, so
    // their order is also the drawing order.
    buildHeaderAndVoice();   // 4.
    buildPresetArea();       // 5., 6.
    buildLowerLeftArea();    // 7., 8.
    buildSoundSections();    // 9.
    buildCaptionsAndMatrix(); // 10.
    buildPresetBrowserWindow(); // 11.

    // 12. Matrix rows slot by slot, then the keyboard.
    for (int s = 0; s < 4; ++s)
    {
        addAndMakeVisible (matrixSlotLabels[(size_t) s]);
        addAndMakeVisible (matrixSourceChoices[(size_t) s]);
        addAndMakeVisible (matrixOffsetSliders[(size_t) s]);
        addAndMakeVisible (matrixModifierChoices[(size_t) s]);
        addAndMakeVisible (matrixDepthSliders[(size_t) s]);
        addAndMakeVisible (matrixDestinationChoices[(size_t) s]);
    }
    // The keyboard is added after the other controls of the main panel and so lies in front where
    // they overlap.
    keyboard.setColour (juce::MidiKeyboardComponent::whiteNoteColourId, juce::Colour (0xffd8d8d8));
    keyboard.setColour (juce::MidiKeyboardComponent::blackNoteColourId, juce::Colour (0xff191919));
    keyboard.setColour (juce::MidiKeyboardComponent::keySeparatorLineColourId, juce::Colour (0xff444444));
    keyboard.setColour (juce::MidiKeyboardComponent::keyDownOverlayColourId, juce::Colour (colours::red).withAlpha (0.82f));
    addAndMakeVisible (keyboard);

    // Binding waits until ranges and menu items exist, because an attachment puts the parameter's
    // current value into its control straight away.
    bindFixedParameters(); // 13.

    // 14.
    refreshMatrixAttachments();
    installParameterDisplayCallbacks();
    // These buttons get no attachment in bindFixedParameters(), so their parameter ID is stored by
    // hand; getMidiParameterId() reads it for the MIDI-learn menu.
    monoButton.getProperties().set (props::midiParameter, "voiceMono");
    fullButton.getProperties().set (props::midiParameter, "unisonPerformance");
    subOctaveButton.getProperties().set (props::midiParameter, "subOctave");
    // All model buttons stand for one parameter, so a right-click on any of them offers the same
    // assignment. The state mode buttons below work the same way.
    for (auto& b : filterModelButtons)
        b.getProperties().set (props::midiParameter, "filterType");
    for (auto& b : stateModeButtons)
        b.getProperties().set (props::midiParameter, "filterStateMode");
    installCommandHandlers();
    bindPresetControls();
    wirePresetBrowser();

    // 15. Pages and state.
    setMatrixPage (0);
    setFxSubPage (0);
    setLowerPanelPage (false);
    refreshShiftLabels();
    patchNameField.setText (processor.getProgramName (processor.getCurrentProgram()), juce::dontSendNotification);
    pollCurrentPatch();
    setOscillatorPage (0);
    setEnvelopePage (0);
    setLfoPage (0);
    setFxUnitPage (0);
    refreshVoiceModeButtons();
    refreshFilterButtons();
    // Last, so that what the first page bindings reported gives way to the greeting.
    setStatus (ui::readyStatus);

    // 16.
    shiftLatch = juce::ModifierKeys::getCurrentModifiersRealtime().isShiftDown();

    // 17.
    processor.setMeterEnabled (true);
    // Started last, so the first tick finds a complete editor. At 30 Hz a tick comes about every
    // 33 ms.
    startTimerHz (30);
}

// Takes the editor apart in the reverse direction of use: first popups, timer and processor
// switches, then windows and models, then attachments, callbacks and finally the look and feel.
// Changing the order can leave one part calling into another that is already gone.
KavroSynthesizerAudioProcessorEditor::~KavroSynthesizerAudioProcessorEditor()
{
    closeKnobValueEntry();
    closeOwnMenusAndDialogs();
    // No tick may arrive once the members it reads start to disappear.
    stopTimer();
    processor.setMeterEnabled (false);
    processor.setScopeEnabled (false);

    // The window goes before its content, because it holds a plain pointer to the content without
    // owning it.
    browserWindow.reset();
    browserContent.reset();

    // The list forgets the model before the model is deleted, since it keeps only a raw pointer.
    presetList.setModel (nullptr);
    presetListModel.reset();

    // If the editor closes while the wheel is being dragged, its release will not arrive here any
    // more. Handing the centre position to the processor keeps the pitch from staying bent.
    if (pitchWheelHeld)
        processor.pendingPitchWheel.store (kavro::kCentrePitchWheel);

    // Cleared early so that nothing below can send a wheel movement to the processor.
    for (auto* wheel : { &pitchWheel, &modWheel })
    {
        wheel->onValueChange = nullptr;
        wheel->onDragStart = nullptr;
        wheel->onDragEnd = nullptr;
    }

    // Every attachment goes before any control it listens to.
    triggerAttachment.reset();
    unisonAttachment.reset();
    for (auto* a : { &glideAttachment, &detuneAttachment, &spreadAttachment, &widthAttachment, &cutoffAttachment,
                     &resonanceAttachment, &keyFollowAttachment, &driveAttachment, &ringModAttachment,
                     &oscKnob1Attachment, &syncWaveAttachment })
        a->reset();
    for (auto* group : { &mainAttachments, &macroAttachments })
        for (auto& a : *group)
            a.reset();
    for (auto& a : oscKnobAttachments) a.reset();
    for (auto& a : envelopeAttachments) a.reset();
    for (auto& a : lfoAttachments) a.reset();
    for (auto& a : fxAttachments) a.reset();
    for (auto& a : matrixOffsetAttachments) a.reset();
    for (auto& a : matrixDepthAttachments) a.reset();
    for (auto* a : { &formantLockAttachment, &hardSyncAttachment, &filterBypassAttachment, &fxSyncAttachment,
                     &bipolarAttachment })
        a->reset();
    for (auto& a : sourceBypassAttachments) a.reset();
    for (auto& a : fxBypassAttachments) a.reset();
    for (auto* a : { &fxModeAttachment, &lfoSyncAttachment, &lfoRetrigAttachment, &waveAttachment,
                     &oscSyncAttachment, &oscWavetableAttachment })
        a->reset();

    // Runs after the attachments are gone; from here on no control can reach this editor through a
    // stored lambda.
    clearAllCallbacks();
    // Closes an open tempo field and discards what was typed, so no change is reported during the
    // teardown.
    bpmValue.hideEditor (true);
    // Undoes the addKeyListener() of buildPresetArea(); the field would otherwise keep a pointer
    // to this editor while the members are destroyed.
    searchField.removeKeyListener (this);

    // The callback is cleared before the popup is hidden, so closing it cannot count as a
    // selection.
    for (auto* group : { &matrixSourceChoices, &matrixModifierChoices, &matrixDestinationChoices })
        for (auto& choice : *group)
        {
            choice.selection().onSelect = nullptr;
            choice.hidePopup();
            choice.setLookAndFeel (nullptr);
        }

    // The look and feel is a member and is about to be destroyed; no component may still refer to
    // it at that point.
    setLookAndFeel (nullptr);
}

//==============================================================================
// Construction steps.

void KavroSynthesizerAudioProcessorEditor::buildHeaderAndVoice()
{
    // styleCaptionLabel() sets the standard caption colour, so the amber has to be set after it.
    styleCaptionLabel (productName, "Kavro Synthesizer V1", 24.0f);
    productName.setColour (juce::Label::textColourId, juce::Colour (colours::amber));
    productName.setTooltip (ui::kVersionText);

    midiResetButton.setButtonText ("MIDI RESET");
    midiResetButton.setTooltip ("Stop all sounding notes and release held sustain");
    managerButton.setButtonText ("MANAGER");
    managerButton.setTooltip ("Open Kavro Software Manager");
    // On and off colours are the same because these buttons are plain commands without a lasting
    // state.
    for (auto* b : { &midiResetButton, &managerButton })
    {
        b->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff292929));
        b->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff292929));
        b->setColour (juce::TextButton::textColourOffId, juce::Colour (colours::amber));
        b->setColour (juce::TextButton::textColourOnId, juce::Colour (colours::amber));
        addAndMakeVisible (*b);
    }

    // MONO and FULL are only configured here. buildSoundSections() adds them to the editor with
    // the other section buttons, which fixes their place in the order.
    monoButton.setButtonText ("MONO");
    monoButton.setClickingTogglesState (true);
    setButtonSize (monoButton, "standard");
    fullButton.setButtonText ("FULL");
    fullButton.setClickingTogglesState (true);
    setButtonSize (fullButton, "standard");
    setButtonFont (fullButton, 11.0);
    fullButton.setTitle ("Unison Full / Performance");
}

// Sets up the preset bar and the controls of the preset browser, fills the preset list, and then
// prepares the choice boxes of the voice and oscillator sections. Callbacks follow later in
// installCommandHandlers().
void KavroSynthesizerAudioProcessorEditor::buildPresetArea()
{
    categoryBox.setTooltip ("Quick category filter; choose OPEN BROWSER... for the extended preset browser");
    // Item IDs are the index plus one, because a combo box uses 0 for "nothing selected".
    for (int i = 0; i < (int) ui::kQuickCategories.size(); ++i)
        categoryBox.addItem (ui::kQuickCategories[(size_t) i], i + 1);
    categoryBox.addSeparator();
    // The ID 99 keeps this command apart from the categories, which are numbered from 1; the list
    // must stay shorter than that.
    categoryBox.addItem ("OPEN BROWSER...", 99);
    for (auto* box : { &categoryBox, &presetBox })
    {
        box->setJustificationType (juce::Justification::centred);
        box->getProperties().set (props::centreSelectedText, true);
    }
    // Selected silently, as nothing is ready yet to react to a change.
    categoryBox.setSelectedId (1, juce::dontSendNotification);

    for (auto* b : { &previousPresetButton, &nextPresetButton, &saveButton, &renameButton, &undoButton })
    {
        setButtonSize (*b, "standard");
        setTextColours (*b, 0xff303030, colours::amber);
    }
    previousPresetButton.setButtonText ("<");
    previousPresetButton.setTooltip ("Previous visible preset");
    nextPresetButton.setButtonText (">");
    nextPresetButton.setTooltip ("Next visible preset");
    saveButton.setButtonText ("SAVE");
    renameButton.setButtonText ("RENAME");
    undoButton.setButtonText ("UNDO");
    shiftButton.setButtonText ("SHIFT");
    shiftButton.setClickingTogglesState (true);
    setButtonSize (shiftButton, "standard");
    shiftButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (colours::red).withAlpha (0.92f));
    shiftButton.setColour (juce::TextButton::textColourOffId, juce::Colour (colours::amber));
    shiftButton.setColour (juce::TextButton::textColourOnId, juce::Colour (0xffffffff));

    patchNameField.setJustification (juce::Justification::centred);
    patchNameField.setTextToShowWhenEmpty ("New Patch", juce::Colour (colours::grey));
    patchNameField.setAlpha (0.8f);
    patchNameField.setSelectAllWhenFocused (true);
    patchNameField.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    // Outline and background are transparent so that only the text shows over the panel until the
    // field gets the focus, when the red outline appears.
    patchNameField.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    patchNameField.setColour (juce::TextEditor::textColourId, juce::Colour (colours::statusTitle));
    patchNameField.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (colours::red).withAlpha (0.8f));
    patchNameField.setColour (juce::TextEditor::highlightColourId, juce::Colour (colours::red).withAlpha (0.55f));

    // Browser controls: owned here, shown by the browser window's content.
    for (size_t i = 0; i < browserSourceButtons.size(); ++i)
        makePageButton (browserSourceButtons[i], ui::kBrowserSources[i], 6101);
    // Switched on without a message; the browser is still being built.
    browserSourceButtons[0].setToggleState (true, juce::dontSendNotification);
    for (const auto& row : ui::kBrowserCommandButtons)
    {
        // The table's index selects the button: 0 to 3 as listed, and any other number means the
        // clear button. Text and tooltip come from the same row.
        Button* b = row.index == 0 ? &favouriteButton : row.index == 1 ? &tagButton : row.index == 2 ? &banksButton
                  : row.index == 3 ? &toolsButton : &clearSearchButton;
        b->setButtonText (row.text);
        b->setTooltip (row.tooltip);
        setButtonSize (*b, "standard");
    }
    searchField.setJustification (juce::Justification::centredLeft);
    searchField.setTextToShowWhenEmpty ("Search presets...", juce::Colour (colours::grey));
    searchField.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff1b1b1b));
    searchField.setColour (juce::TextEditor::textColourId, juce::Colour (colours::statusTitle));
    searchField.setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff515151));
    searchField.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (colours::red).withAlpha (0.8f));
    searchField.setColour (juce::TextEditor::highlightColourId, juce::Colour (colours::red).withAlpha (0.55f));
    // The field reports Escape and Return as unhandled, so they can travel on to other key
    // handlers.
    searchField.setEscapeAndReturnKeysConsumed (false);
    searchField.setTooltip ("Search presets | Up/Down: step | Page Up/Down: jump 8 | Home/End: first/last | Esc: clear");
    // Lets this editor see the keys typed in the field. The destructor removes the listener again.
    searchField.addKeyListener (this);

    for (int i = 0; i < (int) ui::kSortModes.size(); ++i)
        sortBox.addItem (ui::kSortModes[(size_t) i], i + 1);
    sortBox.setJustificationType (juce::Justification::centred);
    sortBox.setSelectedId (1, juce::dontSendNotification);

    // The list keeps a raw pointer to the model, so the model is a member and has to be detached
    // before it is released.
    presetListModel = std::make_unique<ui::PresetBrowserListModel> (makePresetListCallbacks());
    presetList.setModel (presetListModel.get());
    presetList.setRowHeight (26);
    presetList.setWantsKeyboardFocus (true);
    presetList.setColour (juce::ListBox::backgroundColourId, juce::Colour (0xff1a1e1f));
    presetList.setColour (juce::ListBox::outlineColourId, juce::Colour (0xff51595b));
    presetList.setTooltip ("Preset table: click to select; double-click or Enter to load; Arrow/Page/Home/End to "
                           "navigate; right-click for preset actions; click stars to rate (same rating clears)");

    // The entries have to exist before the list can filter and show them.
    rebuildPresetEntries (false);
    refreshPresetList();

    // 6. Choice items, then the five combo-type controls.
    for (int i = 0; i < (int) ui::kOscillatorWaves.size(); ++i)
        waveChoice.addItem (ui::kOscillatorWaves[(size_t) i], i + 1);
    waveChoice.setJustificationType (juce::Justification::centred);
    waveChoice.getProperties().set (props::centreSelectedText, true);
    triggerChoice.addItem ("Normal", 1);
    triggerChoice.addItem ("Legato", 2);
    // IDs again start at 1, in the order of the table; VoiceChoiceAttachment is bound to this box
    // later, once its items are in.
    for (int i = 0; i < (int) ui::kUnisonVoiceItems.size(); ++i)
        unisonChoice.addItem (ui::kUnisonVoiceItems[(size_t) i], i + 1);
    for (auto* c : { &triggerChoice, &unisonChoice })
        c->setJustificationType (juce::Justification::centred);
    // The boxes are of different classes, and a braced list needs one common type, hence the casts
    // to Component.
    for (juce::Component* c : { (juce::Component*) &categoryBox, (juce::Component*) &presetBox,
                                (juce::Component*) &waveChoice, (juce::Component*) &triggerChoice,
                                (juce::Component*) &unisonChoice })
        addAndMakeVisible (c);
}

// Adds the knobs to the editor and sets up the lower left area, whose pages share one space. Page
// contents are added hidden, so that selecting a page only has to change visibility.
void KavroSynthesizerAudioProcessorEditor::buildLowerLeftArea()
{
    // 7. The 44 knobs in their showing order.
    std::vector<HoverSlider*> knobs { &glideKnob, &detuneKnob, &spreadKnob, &widthKnob };
    for (auto& k : mainKnobs) knobs.push_back (&k);
    knobs.push_back (&oscKnob1);
    for (auto& k : oscKnobs) knobs.push_back (&k);
    knobs.push_back (&syncWaveKnob);
    knobs.push_back (&ringModSlider);
    knobs.push_back (&cutoffKnob);
    for (auto& k : filterKnobs) knobs.push_back (&k);
    for (auto& k : envelopeKnobs) knobs.push_back (&k);
    for (auto& k : lfoKnobs) knobs.push_back (&k);
    for (auto& k : fxKnobs) knobs.push_back (&k);
    // The count guards against a knob that is forgotten or listed twice: 4 voice, 8 main, 1 + 3
    // oscillator, sync wave, ring mod, cutoff, 3 filter, 6 envelope, 4 LFO and 12 effect knobs
    // make 44. Debug builds stop here if it no longer fits.
    jassert (knobs.size() == 44);
    for (auto* k : knobs)
    {
        // Macro knobs are not in this list; they get the same configuration below but start
        // hidden.
        configureKnob (*k);
        addAndMakeVisible (*k);
    }

    // 8. Page buttons, scope, arpeggiator panel and tempo widgets, macros, hover bubble.
    for (size_t i = 0; i < lowerLeftPageButtons.size(); ++i)
    {
        auto& b = lowerLeftPageButtons[i];
        b.setButtonText (ui::kLowerLeftPages[i].text);
        // A page without a tooltip has a null pointer in the table.
        if (ui::kLowerLeftPages[i].tooltip != nullptr)
            b.setTooltip (ui::kLowerLeftPages[i].tooltip);
        setButtonSize (b, "standard");
        setButtonFont (b, 11.0);
        addAndMakeVisible (b);
    }
    lowerLeftPageButtons[0].setToggleState (true, juce::dontSendNotification);

    outputScope.setComponentID ("outputScope");
    // Opaque is a promise that the scope paints its whole area, so the editor behind it need not
    // be redrawn with each new curve.
    outputScope.setOpaque (true);
    outputScope.setInterceptsMouseClicks (false, false);
    addChildComponent (outputScope);
    arpeggiatorPanel.setComponentID ("arpeggiatorPanel");
    addChildComponent (arpeggiatorPanel);

    styleCaptionLabel (bpmCaption, "BPM", 11.0f);
    bpmCaption.setInterceptsMouseClicks (false, false);
    bpmValue.setComponentID ("arpBpmValue");
    bpmValue.setTitle ("ARP BPM");
    bpmValue.setFont (juce::Font (12.0f, juce::Font::bold));
    bpmValue.setJustificationType (juce::Justification::centred);
    // A single or a double click starts editing. The last argument makes a loss of focus keep the
    // typed value instead of discarding it.
    bpmValue.setEditable (true, true, false);
    bpmValue.setColour (juce::Label::textColourId, juce::Colour (colours::controlText));
    bpmValue.setColour (juce::Label::backgroundColourId, juce::Colour (0xff202020));
    bpmValue.setColour (juce::Label::outlineColourId, juce::Colour (0xff665626));
    bpmValue.setColour (juce::Label::textWhenEditingColourId, juce::Colour (colours::controlText));
    bpmValue.setColour (juce::Label::backgroundWhenEditingColourId, juce::Colour (0xff000000));
    bpmValue.setTooltip ("ARP tempo, 20 to 400 BPM. Change the value to use a manual tempo. HOST follows your DAW "
                         "when available.");
    hostTempoButton.setButtonText ("HOST");
    hostTempoButton.setClickingTogglesState (true);
    hostTempoButton.setComponentID ("arpTempoHost");
    hostTempoButton.setTitle ("Follow host tempo");
    setButtonSize (hostTempoButton, "standard");
    setButtonFont (hostTempoButton, 10.0);
    addChildComponent (bpmCaption);
    addChildComponent (bpmValue);
    addChildComponent (hostTempoButton);
    refreshArpTempoControls();

    // Counts from 1 because the parameter IDs and captions do; the arrays are indexed with n - 1.
    // Macro 1 is "macro1" at index 0.
    for (int n = 1; n <= 8; ++n)
    {
        auto& knob = macroKnobs[(size_t) n - 1];
        configureKnob (knob);
        const juce::String title = "Macro " + juce::String (n);
        knob.setTitle (title);
        knob.setTooltip ("Assign " + title + " to one or more destinations in MATRIX");
        // The macros are bound here already and not in bindFixedParameters(), since they never
        // change their parameter.
        macroAttachments[(size_t) n - 1] = std::make_unique<SliderAttachment> (*this, "macro" + juce::String (n), knob);
        styleCaptionLabel (macroCaptions[(size_t) n - 1], "MACRO " + juce::String (n), 12.0f);
        addChildComponent (knob);
        addChildComponent (macroCaptions[(size_t) n - 1]);
    }
    // Starts hidden. It must be a sibling of the knobs, because showKnobHoverPopup() places it
    // with the knob's bounds and both have to share one coordinate space.
    addChildComponent (knobHoverPopup);
}

// Sets up the oscillator, filter, envelope, modulation and effect sections, and then adds their
// buttons in one go, so that the order of the list and not the order of the set-up decides what
// lies in front.
void KavroSynthesizerAudioProcessorEditor::buildSoundSections()
{
    // Knob sensitivities and the LFO WAVE knob.
    glideKnob.setMouseDragSensitivity (380);
    // The number is the mouse travel in pixels for the whole range, so a higher one gives finer
    // control. The knobs not named here keep the default.
    detuneKnob.setMouseDragSensitivity (360);
    mainKnobs[3].setMouseDragSensitivity (340);
    cutoffKnob.setMouseDragSensitivity (420);
    filterKnobs[0].setMouseDragSensitivity (340);
    filterKnobs[2].setMouseDragSensitivity (340);
    envelopeKnobs[4].setMouseDragSensitivity (380);
    // Whole steps from 0 to 3, one for each of the four waveforms in the tooltip.
    syncWaveKnob.setRange (0.0, 3.0, 1.0);
    syncWaveKnob.setMouseDragSensitivity (160);
    syncWaveKnob.setTooltip ("Sync waveform: Sine, Saw, Square or Triangle");
    lfoKnobs[0].getProperties().set (props::hideRotaryTicks, true);
    // The angles are radians clockwise from the top: 300 to 570 degrees, a sweep of 270. Spread
    // over the seven waves that is 45 degrees from one to the next. The last argument stops the
    // knob at its ends.
    lfoKnobs[0].setRotaryParameters (5.2359877f, 9.948378f, true);

    addAndMakeVisible (patchNameField);

    // OSC.
    hardSyncButton.setButtonText ("SYNC 1>2");
    hardSyncButton.setButtonText ("H-SYNC");
    hardSyncButton.setClickingTogglesState (true);
    // A click on the button leaves the keyboard focus where it was.
    hardSyncButton.setWantsKeyboardFocus (false);
    hardSyncButton.getProperties().set (props::buttonTextOffsetY, -1);
    setButtonFont (hardSyncButton, 10.0);
    setButtonSize (hardSyncButton, "standard");
    hardSyncButton.setTitle ("OSC Hard Sync");
    hardSyncButton.setTooltip ("OSC 1 resets OSC 2 on every cycle. Tune or modulate OSC 2 for sync sweeps.");
    formantLockButton.setButtonText ("FORMANT LOCK");
    formantLockButton.setButtonText ("LOCK");
    formantLockButton.setClickingTogglesState (true);
    setButtonFont (formantLockButton, 11.0);
    setButtonSize (formantLockButton, "standard");
    formantLockButton.setTitle ("OSC 2 Formant Lock");
    formantLockButton.setTooltip ("Keep OSC 2 vowel resonances at approximately fixed frequencies. OFF preserves the "
                                  "original transposing Vocal table.");
    subOctaveButton.setButtonText ("-1 OCT");
    setButtonSize (subOctaveButton, "standard");
    setTextColours (subOctaveButton, 0xff303030, colours::amber);
    // A unit's page button with its small ON/OFF bypass switch.
    auto setUpUnit = [this] (Button& page, const char* text, int group, Button& bypass, const char* bypassName) {
        makePageButton (page, text, group);
        // Must run before setBypassTooltip(), which looks for the bypass property set here to
        // choose the longer tooltip.
        configureBypassButton (bypass);
        setBypassTooltip (bypass, bypassName);
        setButtonSize (bypass, "small");
    };
    // The group number goes to the page buttons only. Bypass switches toggle on their own, so
    // several units can be bypassed at once.
    for (size_t k = 0; k < 4; ++k)
        setUpUnit (sourcePageButtons[k], ui::kSourcePages[k], 1001, sourceBypassButtons[k], ui::kSourceBypassNames[k]);

    // FILTER.
    filterBypassButton.setButtonText ("BYP");
    configureBypassButton (filterBypassButton);
    setBypassTooltip (filterBypassButton, "Filter bypass");
    for (size_t m = 0; m < 4; ++m)
        makePageButton (filterModelButtons[m], ui::kFilterModelButtons[m], 2001);
    // A group of its own, so choosing a state mode does not switch off the filter model.
    for (size_t m = 0; m < 3; ++m)
        makePageButton (stateModeButtons[m], ui::kStateModeButtons[m], 2002);

    // ENVELOPE.
    classicButton.setButtonText ("CLASSIC");
    classicButton.setClickingTogglesState (true);
    setButtonSize (classicButton, "standard");
    makePageButton (ampPageButton, "AMP", 3001);
    makePageButton (cutPageButton, "CUT", 3001);

    // MODULATION.
    for (size_t k = 0; k < 3; ++k)
        makePageButton (lfoPageButtons[k], "LFO " + juce::String ((int) k + 1), 4001);
    lfoSyncButton.setButtonText ("SYNC");
    lfoRetrigButton.setButtonText ("RETR");
    bipolarButton.setButtonText ("BIPOLAR");
    // Of these three only BIPOLAR toggles. SYNC and RETR have three states, which a toggle could
    // not hold; their captions show the state instead.
    bipolarButton.setClickingTogglesState (true);
    for (auto* b : { &lfoSyncButton, &lfoRetrigButton, &bipolarButton })
    {
        setButtonSize (*b, "standard");
        setButtonFont (*b, 10.0);
    }

    // FX / MATRIX header and FX part.
    makePageButton (lowerPanelFxButton, "FX", 9001);
    makePageButton (lowerPanelMatrixButton, "MATRIX", 9001);
    for (size_t k = 0; k < 2; ++k)
    {
        makePageButton (fxSubPageButtons[k], juce::String ((int) k + 1), 9010, "small");
        // This button has no bypass property, so title and tooltip are just the name. The matrix
        // page buttons below use the helper the same way.
        setBypassTooltip (fxSubPageButtons[k], "FX page " + juce::String ((int) k + 1));
    }
    for (size_t k = 0; k < 4; ++k)
    {
        makePageButton (matrixPageButtons[k], juce::String ((int) k + 1), 9002);
        setBypassTooltip (matrixPageButtons[k], "Matrix page " + juce::String ((int) k + 1));
        setUpUnit (fxUnitButtons[k], ui::kFxUnits[k], 5001, fxBypassButtons[k], ui::kFxBypassNames[k]);
    }
    fxSyncButton.setButtonText ("SYNC");
    fxSyncButton.setClickingTogglesState (true);
    setButtonSize (fxSyncButton, "standard");
    fxModeChoice.setJustificationType (juce::Justification::centred);

    // The 52 section buttons in their showing order, then the mode selector and LOCK.
    std::vector<juce::Component*> buttons { &monoButton, &fullButton, &saveButton, &renameButton, &undoButton,
                                            &shiftButton, &previousPresetButton, &nextPresetButton,
                                            &lowerPanelFxButton, &lowerPanelMatrixButton, &fxSubPageButtons[0],
                                            &fxSubPageButtons[1], &fxSyncButton };
    for (auto& b : matrixPageButtons) buttons.push_back (&b);
    for (auto& b : sourcePageButtons) buttons.push_back (&b);
    buttons.push_back (&subOctaveButton);
    buttons.push_back (&hardSyncButton);
    for (auto& b : sourceBypassButtons) buttons.push_back (&b);
    for (int m : { 0, 1, 2, 3 }) buttons.push_back (&filterModelButtons[(size_t) m]);
    for (auto& b : stateModeButtons) buttons.push_back (&b);
    for (juce::Component* b : { (juce::Component*) &filterBypassButton, (juce::Component*) &ampPageButton,
                                (juce::Component*) &cutPageButton, (juce::Component*) &classicButton })
        buttons.push_back (b);
    for (auto& b : lfoPageButtons) buttons.push_back (&b);
    for (juce::Component* b : { (juce::Component*) &lfoSyncButton, (juce::Component*) &lfoRetrigButton,
                                (juce::Component*) &bipolarButton })
        buttons.push_back (b);
    for (auto& b : fxUnitButtons) buttons.push_back (&b);
    for (auto& b : fxBypassButtons) buttons.push_back (&b);
    // The sum is 13 in the first list, 4 + 4 page buttons, 2 oscillator switches, 4 bypasses, 4 +
    // 3 filter buttons, 4 single ones, 3 + 3 for the LFOs and 4 + 4 for the effects, which makes
    // 52. Adding a button means changing this number too.
    jassert (buttons.size() == 52);
    for (auto* b : buttons)
        addAndMakeVisible (b);
    addAndMakeVisible (fxModeChoice);
    addAndMakeVisible (formantLockButton);

    // RING MOD: set up as a knob, then made a horizontal slider with an editable text box.
    ringModSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    // Replaces the style and the missing text box that configureKnob() gave this slider, so it has
    // to come after buildLowerLeftArea().
    ringModSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 42, 18);
    ringModSlider.setTextBoxIsEditable (true);
    ringModSlider.setTitle ("Ring Mod Mix");
    ringModSlider.setTooltip ("Adds ring modulation of OSC 1 and OSC 2 while retaining both original oscillators: 0% "
                              "original pair, 100% full ring addition. SUB and NOISE stay independent.");
    ringModSlider.setColour (juce::Slider::thumbColourId, juce::Colour (colours::amber));
    ringModSlider.setColour (juce::Slider::trackColourId, juce::Colour (colours::amber));
    styleCaptionLabel (ringModCaption, "RING MOD", 10.0f);
    // Overrides the centring that styleCaptionLabel() has just set.
    ringModCaption.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (ringModCaption);
}

// Gives the labels their first texts and sizes, sets up the matrix rows and the keyboard strip,
// and then adds the labels together. The sizes pass through ui::captionFontHeight(), so small ones
// come out larger than written.
void KavroSynthesizerAudioProcessorEditor::buildCaptionsAndMatrix()
{
    styleCaptionLabel (glideCaption, "GLIDE", 13.0f);
    styleCaptionLabel (triggerCaption, "TRIGGER", 13.0f);
    styleCaptionLabel (unisonCaption, "UNISON", 13.0f);
    styleCaptionLabel (detuneCaption, "DETUNE", 13.0f);
    styleCaptionLabel (spreadCaption, "SPREAD", 13.0f);
    styleCaptionLabel (widthCaption, "WIDTH", 13.0f);
    for (size_t k = 0; k < 8; ++k)
        styleCaptionLabel (mainCaptions[k], ui::kMainColumns[k].caption, 13.0f);

    // The two status labels only hold these texts until the constructor sets its greeting. Later
    // they are also the source of the hover bubble's lines.
    styleCaptionLabel (statusTitle, "READY", 13.0f);
    statusTitle.setColour (juce::Label::textColourId, juce::Colour (colours::statusTitle));
    styleCaptionLabel (statusMessage, "KAVRO SYNTHESIZER", 16.0f);
    statusMessage.setColour (juce::Label::textColourId, juce::Colour (colours::statusMessage));
    for (auto* l : { &statusTitle, &statusMessage })
    {
        l->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
        l->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    }
    styleCaptionLabel (presetCaption, "PRESET", 10.5f);
    styleCaptionLabel (patchNameCaption, "PATCH NAME", 10.5f);
    styleCaptionLabel (bankCaption, "BANK", 13.0f);
    styleCaptionLabel (spareLabel, "", 11.0f);

    styleCaptionLabel (waveCaption, "WAVE", 13.0f);
    styleCaptionLabel (octaveCaption, "OCTAVE", 13.0f);
    styleCaptionLabel (syncWaveCaption, "SYNC WAVE", 13.0f);
    styleCaptionLabel (syncWaveValue, "SAW", 10.0f);
    for (size_t k = 0; k < 3; ++k)
        styleCaptionLabel (oscKnobCaptions[k], ui::kOscKnobCaptions[k], 13.0f);
    styleCaptionLabel (editSourceCaption, "EDIT SOURCE", 13.0f);

    styleCaptionLabel (cutoffCaption, "CUTOFF", 13.0f);
    for (size_t k = 0; k < 3; ++k)
        styleCaptionLabel (filterKnobCaptions[k], ui::kFilterKnobCaptions[k], 13.0f);
    styleCaptionLabel (filterModelCaption, "FILTER MODEL", 13.0f);
    styleCaptionLabel (stateModeCaption, "STATE MODE", 13.0f);
    for (size_t k = 0; k < 6; ++k)
        styleCaptionLabel (envelopeCaptions[k], ui::kEnvelopeCaptions[k].text, ui::kEnvelopeCaptions[k].size);
    for (size_t k = 0; k < 4; ++k)
        styleCaptionLabel (lfoCaptions[k], ui::kLfoCaptions[k], 13.0f);
    styleCaptionLabel (activeEffectCaption, "ACTIVE EFFECT", 13.0f);
    // Starting texts for the effect captions, shown until an effect page is selected.
    for (size_t k = 0; k < 12; ++k)
        styleCaptionLabel (fxCaptions[k], ui::kInitialFxCaptions[k], 13.0f);
    for (size_t k = 0; k < 5; ++k)
        styleCaptionLabel (matrixRowCaptions[k], ui::kMatrixRowCaptions[k], 10.5f);

    // The menus have to be filled before refreshMatrixAttachments() connects the rows in the
    // constructor.
    buildMatrixMenus();
    // Four rows serve all 16 slots: the visible page decides which four they show. The rows are
    // added to the editor later, one slot after the other.
    for (size_t s = 0; s < 4; ++s)
    {
        styleCaptionLabel (matrixSlotLabels[s], juce::String ((int) s + 1), 11.0f);
        for (auto* slider : { &matrixOffsetSliders[s], &matrixDepthSliders[s] })
        {
            slider->setSliderStyle (juce::Slider::LinearHorizontal);
            slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        }
    }

    // Has to run before the list below, since it styles the two wheel captions that the list adds.
    buildKeyboardStrip();

    // The 65 labels.
    std::vector<juce::Label*> labels { &productName, &glideCaption, &triggerCaption, &unisonCaption,
                                       &detuneCaption, &spreadCaption, &widthCaption };
    for (auto& l : mainCaptions) labels.push_back (&l);
    for (auto* l : { &statusTitle, &statusMessage, &presetCaption, &patchNameCaption, &bankCaption, &spareLabel,
                     &waveCaption, &octaveCaption, &syncWaveCaption, &syncWaveValue })
        labels.push_back (l);
    for (auto& l : oscKnobCaptions) labels.push_back (&l);
    labels.push_back (&editSourceCaption);
    labels.push_back (&cutoffCaption);
    for (auto& l : filterKnobCaptions) labels.push_back (&l);
    labels.push_back (&filterModelCaption);
    labels.push_back (&stateModeCaption);
    for (auto& l : envelopeCaptions) labels.push_back (&l);
    for (auto& l : lfoCaptions) labels.push_back (&l);
    labels.push_back (&activeEffectCaption);
    for (auto& l : fxCaptions) labels.push_back (&l);
    for (auto& l : matrixRowCaptions) labels.push_back (&l);
    labels.push_back (&pitchWheelCaption);
    labels.push_back (&modWheelCaption);
    // The groups add up as 7 + 8 + 10 + 3 + 2 + 3 + 2 + 6 + 4 + 1 + 12 + 5 + 2 = 65, so a label
    // that is left out shows up in a debug build.
    jassert (labels.size() == 65);
    for (auto* l : labels)
        addAndMakeVisible (*l);
}

void KavroSynthesizerAudioProcessorEditor::buildKeyboardStrip()
{
    for (auto* wheel : { &pitchWheel, &modWheel })
    {
        wheel->setSliderStyle (juce::Slider::LinearVertical);
        wheel->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        // Scrolling the page or a trackpad over a wheel must not bend the pitch or add modulation
        // by accident.
        wheel->setScrollWheelEnabled (false);
        wheel->getProperties().set (props::performanceWheel, true);
    }
    // An interval of 0 means no steps. The range matches the result of ui::pitchWheelPosition(),
    // with rest in the middle.
    pitchWheel.setRange (-1.0, 1.0, 0.0);
    pitchWheel.setValue (0.0, juce::dontSendNotification);
    pitchWheel.setDoubleClickReturnValue (true, 0.0);
    pitchWheel.setTitle ("Pitch Bend");
    pitchWheel.setDescription ("Spring-loaded pitch bend wheel");
    // Rests at the bottom, and the range matches ui::modWheelPosition().
    modWheel.setRange (0.0, 1.0, 0.0);
    modWheel.setValue (0.0, juce::dontSendNotification);
    modWheel.setDoubleClickReturnValue (true, 0.0);
    modWheel.setTitle ("Modulation Wheel");
    modWheel.setDescription ("MIDI CC1 modulation wheel");
    styleCaptionLabel (pitchWheelCaption, "PITCH", 9.0f);
    styleCaptionLabel (modWheelCaption, "MOD", 9.0f);
    addAndMakeVisible (pitchWheel);
    addAndMakeVisible (modWheel);
    // Comes after the ranges are set, so that the positions taken from the processor are not cut
    // to a slider's default range.
    syncWheelsFromProcessor();
}

// Puts the browser controls into a separate window. The editor still owns the controls; the
// content component receives only pointers to them, and the window only a pointer to the content.
void KavroSynthesizerAudioProcessorEditor::buildPresetBrowserWindow()
{
    styleCaptionLabel (sortCaption, "SORT", 9.5f);
    styleCaptionLabel (sourceFilterLabel, "FACTORY | ALL", 9.0f);
    sourceFilterLabel.setColour (juce::Label::textColourId, juce::Colour (colours::grey));
    // Long filter texts are squeezed to 70 percent of their width before they are shortened.
    sourceFilterLabel.setMinimumHorizontalScale (0.7f);
    styleCaptionLabel (countLabel, "0/0", 9.0f);
    countLabel.setColour (juce::Label::textColourId, juce::Colour (colours::grey));
    countLabel.setJustificationType (juce::Justification::centredRight);

    std::vector<juce::Component*> controls;
    for (auto& b : browserSourceButtons) controls.push_back (&b);
    for (juce::Component* c : { (juce::Component*) &searchField, (juce::Component*) &clearSearchButton,
                                (juce::Component*) &countLabel, (juce::Component*) &sortCaption,
                                (juce::Component*) &sortBox, (juce::Component*) &favouriteButton,
                                (juce::Component*) &tagButton, (juce::Component*) &banksButton,
                                (juce::Component*) &toolsButton, (juce::Component*) &sourceFilterLabel,
                                (juce::Component*) &presetList })
        controls.push_back (c);
    // Four source buttons and the eleven controls listed above.
    jassert (controls.size() == 15);

    browserContent = std::make_unique<ui::PresetBrowserWindowContent> (std::move (controls));
    // The window is not a child of the editor, so its content would not inherit the editor's look
    // and feel.
    browserContent->setLookAndFeel (&lookAndFeel);
    browserContent->setSize (720, 430);

    // Title bar and resize corner are set while the window is off the desktop; it goes there
    // when first opened.
    auto window = std::make_unique<ui::PresetBrowserWindow>();
    window->setUsingNativeTitleBar (true);
    // The window does not delete the content, which stays a member of the editor. The second
    // argument makes the window follow the content's size.
    window->setContentNonOwned (browserContent.get(), true);
    window->setResizable (true, true);
    window->setResizeLimits (740, 360, 1000, 760);
    // Centring needs a display to work with; without one only the size is set.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
        window->centreWithSize (840, 470);
    else
        window->setSize (840, 470);
    browserWindow = std::move (window);
}

// Connects the controls that keep the same parameter for the life of the editor. Knobs whose
// parameter depends on a page are bound when their page is selected.
void KavroSynthesizerAudioProcessorEditor::bindFixedParameters()
{
    // The helper builds the new attachment completely before it is moved into its slot, so a slot
    // never holds a half-made one.
    auto bindSlider = [this] (Owned<SliderAttachment>& slot, const char* id, juce::Slider& s) {
        auto a = std::make_unique<SliderAttachment> (*this, id, s);
        slot = std::move (a);
    };
    auto bindButton = [this] (Owned<UndoableButtonAttachment>& slot, const char* id, juce::Button& b) {
        auto a = std::make_unique<UndoableButtonAttachment> (*this, id, b);
        slot = std::move (a);
    };

    {
        auto a = std::make_unique<VoiceChoiceAttachment> (*this, "triggerMode", triggerChoice);
        triggerAttachment = std::move (a);
        auto u = std::make_unique<VoiceChoiceAttachment> (*this, "unisonVoices", unisonChoice);
        unisonAttachment = std::move (u);
    }
    bindSlider (glideAttachment, "glide", glideKnob);
    bindSlider (detuneAttachment, "unisonDetune", detuneKnob);
    bindSlider (spreadAttachment, "unisonSpread", spreadKnob);
    bindSlider (widthAttachment, "unisonWidth", widthKnob);
    // Knob, caption and parameter of a main column share one index into the same table, so they
    // cannot drift apart.
    for (size_t k = 0; k < 8; ++k)
        bindSlider (mainAttachments[k], ui::kMainColumns[k].parameterId, mainKnobs[k]);
    bindSlider (cutoffAttachment, "cutoff", cutoffKnob);
    bindButton (formantLockAttachment, "osc2FormantLock", formantLockButton);
    bindButton (hardSyncAttachment, "hardSync", hardSyncButton);
    bindSlider (ringModAttachment, "ringModMix", ringModSlider);
    for (size_t k = 0; k < 4; ++k)
        bindButton (sourceBypassAttachments[k], ui::kSourceBypassIds[k], sourceBypassButtons[k]);
    bindButton (filterBypassAttachment, "filterBypass", filterBypassButton);
    bindSlider (resonanceAttachment, "resonance", filterKnobs[0]);
    bindSlider (keyFollowAttachment, "keyFollow", filterKnobs[1]);
    bindSlider (driveAttachment, "filterDrive", filterKnobs[2]);
    for (size_t k = 0; k < 4; ++k)
        bindButton (fxBypassAttachments[k], ui::kFxBypassIds[k], fxBypassButtons[k]);
}

// Connects the buttons and text fields with the editor's commands. It is called after the controls
// are built, and each lambda holds this editor, which is why the destructor has to clear them
// again.
void KavroSynthesizerAudioProcessorEditor::installCommandHandlers()
{
    // The index is copied into the lambda; a reference to the loop variable would be stale by the
    // time of a click.
    for (int i = 0; i < 4; ++i)
        lowerLeftPageButtons[(size_t) i].onClick = [this, i] { setLowerLeftPage (i); };
    for (int i = 0; i < 2; ++i)
        ui::onTurnedOn (fxSubPageButtons[(size_t) i], [this, i] { setFxSubPage (i); });
    ui::onTurnedOn (lowerPanelFxButton, [this] { setLowerPanelPage (false); });
    ui::onTurnedOn (lowerPanelMatrixButton, [this] { setLowerPanelPage (true); });
    for (int i = 0; i < 4; ++i)
        ui::onTurnedOn (matrixPageButtons[(size_t) i], [this, i] { setMatrixPage (i); });
    shiftButton.onClick = [this] { refreshShiftLabels(); };
    undoButton.onClick = [this] { undoLastPatchLoad(); };
    // SHIFT is read at the moment of the click, so one button either saves the patch or reloads
    // the stored one.
    saveButton.onClick = [this] { isShiftOn() ? reloadUserPatch() : saveUserPatch(); };
    renameButton.onClick = [this] { renameUserPatch(); };
    // Return always saves, whether SHIFT is on or not.
    patchNameField.onReturnKey = [this] { saveUserPatch(); };
    for (int i = 0; i < 4; ++i)
        ui::onTurnedOn (browserSourceButtons[(size_t) i], [this, i] { setPresetBrowserSource (i); });
    favouriteButton.onClick = [this] { toggleCurrentPresetFavourite(); };
    tagButton.onClick = [this] { showPresetMetadataFilterMenu(); };
    banksButton.onClick = [this] { showPresetCollectionMenu(); };
    toolsButton.onClick = [this] { showPresetBrowserToolsMenu(); };
    // The list is refreshed at once, and the focus goes back to the field so the user can type the
    // next search.
    clearSearchButton.onClick = [this] { searchField.clear(); refreshPresetList(); searchField.grabKeyboardFocus(); };
    searchField.onTextChange = [this] { refreshPresetList(); };
    installEditorCommands();
}

// Clears the callbacks that the set-up steps stored in the controls. Direct children are found by
// their class; the others have to be named one by one.
void KavroSynthesizerAudioProcessorEditor::clearAllCallbacks()
{
    for (auto* child : getChildren())
    {
        // The bypass switches also carry an onStateChange, so both button callbacks are cleared.
        if (auto* b = dynamic_cast<juce::Button*> (child))
        {
            b->onClick = nullptr;
            b->onStateChange = nullptr;
        }
        else if (auto* c = dynamic_cast<juce::ComboBox*> (child))
            c->onChange = nullptr;
        else if (auto* s = dynamic_cast<juce::Slider*> (child))
        {
            s->onValueChange = nullptr;
            s->onDragStart = nullptr;
            s->onDragEnd = nullptr;
            s->textFromValueFunction = nullptr;
            s->valueFromTextFunction = nullptr;
        }
    }
    // The browser controls were handed to the browser window's content, so the loop over this
    // editor's children does not count on finding them.
    for (auto& b : browserSourceButtons)
        b.onClick = nullptr;
    for (auto* b : { &favouriteButton, &tagButton, &banksButton, &toolsButton, &clearSearchButton })
        b->onClick = nullptr;
    sortBox.onChange = nullptr;
    for (auto& s : macroKnobs)
        s.onValueChange = nullptr;
    // onHover and onHoverEnd belong to HoverSlider and cannot be reached through the Slider cast
    // above.
    for (auto* s : { &glideKnob, &detuneKnob, &spreadKnob, &widthKnob, &oscKnob1, &syncWaveKnob, &cutoffKnob,
                     &ringModSlider })
        s->onHover = s->onHoverEnd = nullptr;
    for (auto* group : { &mainKnobs, &macroKnobs })
        for (auto& s : *group)
            s.onHover = s.onHoverEnd = nullptr;
    bpmValue.onTextChange = nullptr;
    patchNameField.onReturnKey = nullptr;
    patchNameField.onTextChange = nullptr;
    searchField.onTextChange = nullptr;
    searchField.onReturnKey = nullptr;
}

//==============================================================================
// Frame.

juce::AffineTransform KavroSynthesizerAudioProcessorEditor::getContentTransform() const
{
    return ui::contentTransformFor ((float) getWidth(), (float) getHeight());
}

// Applies the current scale to the children. Children added later have no transform until this
// runs again.
void KavroSynthesizerAudioProcessorEditor::applyContentTransform()
{
    const auto transform = getContentTransform();
    for (auto* child : getChildren())
    {
        // The panel is recognised by the ID that KnobValueEntry sets in its constructor; the two
        // strings must stay equal. It is clamped again here, because the editor may have become
        // smaller while it was open.
        if (child->getComponentID() == "kavroNumericValueEntry")
        {
            child->setTransform ({});
            child->setBounds (ui::clampEntryBounds (child->getBounds(), getWidth(), getHeight()));
        }
        else if (dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr || child == &tooltipWindow)
            child->setTransform ({}); // placed in window pixels
        else
            child->setTransform (transform);
    }
}

// Only watches the modifiers: returning false lets the key travel on to whoever handles it.
bool KavroSynthesizerAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    updateShiftMode (true, key.getModifiers().isShiftDown());
    return false;
}

// This callback carries no key, so the Shift state is read from the system directly. The result is
// false for the same reason as in keyPressed().
bool KavroSynthesizerAudioProcessorEditor::keyStateChanged (bool isKeyDown)
{
    updateShiftMode (isKeyDown, juce::ModifierKeys::getCurrentModifiersRealtime().isShiftDown());
    return false;
}

// A lone Shift press reaches a window on X11 only as a modifier change, never as a key. It goes
// to the control under the mouse and up to here; a text field with the keyboard focus (here or
// in the preset browser) takes it for typing, as it takes the keys.
void KavroSynthesizerAudioProcessorEditor::modifierKeysChanged (const juce::ModifierKeys& modifiers)
{
    const bool shift = modifiers.isShiftDown();
    // While the user types in a text field, Shift belongs to the text: the first argument is then
    // false, but the real state is still passed on.
    updateShiftMode (shift && ! isTypingInTextField(), shift);
}

bool KavroSynthesizerAudioProcessorEditor::isTypingInTextField() const
{
    // Without a focused component the cast gets null and the result is false. The field that opens
    // while a label is edited is a TextEditor too and counts.
    return dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr;
}

//==============================================================================
// Set-up helpers.

void KavroSynthesizerAudioProcessorEditor::styleCaptionLabel (juce::Label& label, const juce::String& text, float size)
{
    // Sets text, centring, font and colour together, so a label that differs in any of them has to
    // be changed after this call.
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), ui::captionFontHeight (size), juce::Font::bold));
    label.setColour (juce::Label::textColourId, juce::Colour (colours::caption));
}

// A button that is switched on means bypassed, so its text reads OFF: the text describes the sound
// and not the button.
void KavroSynthesizerAudioProcessorEditor::configureBypassButton (juce::Button& button)
{
    button.setClickingTogglesState (true);
    button.getProperties().set (props::bypassStatus, true);
    button.getProperties().set (props::buttonFontSize, 11.0);
    auto* b = &button;
    button.onStateChange = [b] {
        const bool bypassed = b->getToggleState();
        b->setButtonText (bypassed ? "OFF" : "ON");
        b->setDescription (bypassed ? "Sound off: bypass engaged" : "Sound on: bypass disengaged");
    };
    // Called once by hand, because no state change has happened yet that would set the first text.
    button.onStateChange();
}

// Expects the bypass property to be set already if the button has one; without it the button is
// described by its name alone.
void KavroSynthesizerAudioProcessorEditor::setBypassTooltip (juce::Button& button, const juce::String& name)
{
    button.setTitle (name);
    const bool bypass = (bool) button.getProperties().getWithDefault (props::bypassStatus, false);
    button.setTooltip (bypass ? name + ": ON enables sound; OFF bypasses this module" : name);
}

// Gives a knob the common style without a text box and connects its hover events with the bubble.
// RING MOD and the macros pass through here as well.
void KavroSynthesizerAudioProcessorEditor::configureKnob (HoverSlider& knob)
{
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.onHover = [this] (HoverSlider& k) { onKnobHover (k); };
    knob.onHoverEnd = [this] (HoverSlider& k) { hideKnobHoverPopup (k); };
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
}

// An unknown ID reads as 0 instead of failing, so a misspelled one shows up only as a value that
// never changes.
float KavroSynthesizerAudioProcessorEditor::parameterValue (const char* id) const
{
    if (auto* v = processor.getParameterTree().getRawParameterValue (id))
        return v->load();
    return 0.0f;
}
