#pragma once

// The synthesizer's editor: one fixed design of 1392 x 1024 units that scales as a whole
// with the window, its sections and pages, the two-line status display and the 30 Hz poll
// of the processor. Everything here runs on the message thread.

#include "editor/EditorLayout.h"
#include "editor/EditorTexts.h"
#include "editor/EditorWidgets.h"
#include "editor/PresetBrowserWindow.h"
#include "editor/StatusDisplay.h"
#include "editor/TextFieldFocus.h"
#include "editor/controls/LearnableControls.h"
#include "editor/controls/ParameterAttachments.h"
#include "editor/controls/RetinaKeyboard.h"
#include "editor/controls/SynthLookAndFeel.h"
#include "presets/LibraryFiles.h"
#include "presets/PresetBrowserModel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class KavroSynthesizerAudioProcessor;

namespace kavro::ui
{
class KnobValueEntry;
} // namespace kavro::ui

namespace kavro::ui
{
// The design-to-window transform for a window of w x h pixels: the canvas scaled to fit and centred.
juce::AffineTransform contentTransformFor (float width, float height) noexcept;
// Keeps a window-pixel child (the typed value entry) inside an 8-pixel margin of the editor.
juce::Rectangle<int> clampEntryBounds (juce::Rectangle<int> bounds, int editorWidth, int editorHeight) noexcept;
// Caption font height for a requested size: small sizes are raised to stay legible.
float captionFontHeight (float size) noexcept;
// The wheel slider position for a 14-bit pitch value and for a 7-bit modulation value.
double pitchWheelPosition (int value) noexcept;
double modWheelPosition (int value) noexcept;
// The user patch file for a stored name: only a file directly inside the patch folder.
juce::File userPatchFileFor (const juce::File& folder, const juce::String& storedName);
// Sets a radio button's action for its being turned on only: turning one button of a group on
// also sends a click from the partner it turns off.
void onTurnedOn (juce::Button& button, std::function<void()> action);
} // namespace kavro::ui

class KavroSynthesizerAudioProcessorEditor : public juce::AudioProcessorEditor,
                                             private juce::Timer,
                                             public juce::KeyListener,
                                             public kavro::ui::ControlHost
{
public:
    using Button = kavro::ui::MidiControl<juce::TextButton>;
    using Combo = kavro::ui::MidiControl<juce::ComboBox>;
    using LinearSlider = kavro::ui::MidiControl<juce::Slider>;
    using HoverSlider = kavro::ui::HoverSlider;
    using ImmediateChoice = kavro::ui::ImmediateChoice;
    using SliderAttachment = kavro::ui::SliderAttachment;
    using UndoableButtonAttachment = kavro::ui::UndoableButtonAttachment;
    using VoiceChoiceAttachment = kavro::ui::VoiceChoiceAttachment;
    template <typename T> using Owned = std::unique_ptr<T>;

    explicit KavroSynthesizerAudioProcessorEditor (KavroSynthesizerAudioProcessor&);
    ~KavroSynthesizerAudioProcessorEditor() override;

    // --- frame ----------------------------------------------------------------------------
    juce::AffineTransform getContentTransform() const;
    void applyContentTransform();
    void closeKnobValueEntry();
    kavro::ui::KnobValueEntry* findKnobValueEntry() const;
    void paint (juce::Graphics&) override;
    void resized() override;
    using juce::Component::keyPressed;
    using juce::KeyListener::keyStateChanged;
    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool isKeyDown) override;
    void modifierKeysChanged (const juce::ModifierKeys&) override;
    bool keyPressed (const juce::KeyPress&, juce::Component* originatingComponent) override;

    // --- set-up helpers -------------------------------------------------------------------
    void styleCaptionLabel (juce::Label& label, const juce::String& text, float size);
    void configureBypassButton (juce::Button& button);
    void setBypassTooltip (juce::Button& button, const juce::String& name);
    void configureKnob (HoverSlider& knob);

    // --- status display and poll ----------------------------------------------------------
    void setStatus (const juce::String& title, const juce::String& message);
    void setStatus (kavro::ui::FixedStatus status);
    void timerCallback() override;
    void pollCurrentPatch();
    void refreshVoiceModeButtons();
    void refreshFilterButtons();
    void syncWheelsFromProcessor();
    void pollMidiLearnStatus();

    // --- pages and Shift ------------------------------------------------------------------
    void setLowerLeftPage (int page);
    void setOscillatorPage (int page);
    void setEnvelopePage (int page);
    void setLfoPage (int page);
    void setFxUnitPage (int unit);
    void setFxSubPage (int page);
    void setLowerPanelPage (bool matrix);
    void setMatrixPage (int page);
    void refreshShiftLabels();
    bool updateShiftMode (bool keyDown, bool shiftDown);
    bool isShiftOn() const { return shiftButton.getToggleState(); }

    // --- undo -----------------------------------------------------------------------------
    void takeUndoSnapshot();
    void undoLastPatchLoad();

    // --- page bindings and display (filled by the bindings and drawing work) --------------
    void refreshOscillatorAttachments();
    void refreshOscillatorWaveChoice();
    void refreshOscillatorModeControls();
    void refreshOscillatorPitchAttachment();
    void refreshSubOctaveButton();
    void refreshEnvelopeAttachments();
    void refreshEnvelopeModeButtons();
    void refreshEnvelopeVelocityCurveAttachments();
    void refreshModulationAttachments();
    void bindLfoThreeStateButton (const juce::String& parameterId, bool isSync);
    void refreshLfoSyncRetrigButtons();
    void refreshFxAttachments();
    void bindFxModeChoice (const kavro::ui::FxUnitBinding& unit);
    void refreshFxModeDisplay();
    void refreshFxHeaderButtons();
    void updateLowerPanelVisibility();
    void refreshMatrixAttachments();
    void refreshMatrixChoices();
    void refreshMatrixDestinationNames (bool ensemble);
    void renameMatrixDestinationItem (juce::String& remembered, int itemId, const juce::String& text);
    void setMatrixParameterFromChoice (int row, const char* suffix, int itemId);
    void matrixSourceSelected (int row, int itemId);
    juce::String matrixSlotId (int row, const char* suffix) const;
    void installMatrixDisplayCallbacks();
    void installButtonDisplayCallbacks();
    void buildMatrixMenus();
    void installParameterDisplayCallbacks();
    // One complete gesture after the undo snapshot; an unchanged value writes nothing.
    void setParameterFromEditor (const juce::String& parameterId, float plainValue);
    static void writeCompleteGesture (juce::RangedAudioParameter& parameter, float normalisedValue);
    void refreshHardSyncAvailability();
    void showChorusUnitName (bool ensemble);
    void waveChoiceSelected (int itemId);
    void installKnobDisplayCallbacks();
    void showFxKnobValue (int knobIndex, double value);
    void refreshModulationRings();
    void setModulationRing (juce::Component& knob, bool active, float position);
    void refreshArpTempoControls();

    // --- hover bubble, value entry, MIDI learn (later work) -------------------------------
    void showMidiLearnMenu (juce::Component& control) override;
    juce::String getMidiParameterId (juce::Component& control);
    juce::PopupMenu buildMidiLearnMenu (const juce::String& parameterId);
    void performMidiLearnMenuItem (const juce::String& parameterId, int result);
    void showKnobValueEntry (HoverSlider& knob) override;
    void onKnobHover (HoverSlider& knob);
    void hideKnobHoverPopup (HoverSlider& knob);
    void dismissKnobHoverPopup();
    void showKnobHoverPopup (HoverSlider& knob);
    std::array<double, 2> getKnobHoverDependency (const HoverSlider& knob) const;
    void refreshKnobHoverPopup();

    // --- patch library and preset browser (EditorPresetOperations.cpp) --------------------
    juce::File getUserPatchFolder() const;
    void rebuildPresetEntries (bool rescanUserPatches);
    void refreshPresetList();
    void refreshPresetCombo();
    void setPresetBrowserSource (int source);
    void toggleCurrentPresetFavourite();
    void showPresetMetadataFilterMenu();
    void showPresetCollectionMenu();
    void showPresetBrowserToolsMenu();
    void openPresetBrowserWindow();
    void loadPresetById (int presetId);
    void stepPreset (int step);
    void choosePatchLibraryFile (bool exporting);
    void saveUserPatch();
    void reloadUserPatch();
    void renameUserPatch (const juce::File& file = {}, const juce::String& newName = {});
    void duplicateUserPatch (const juce::File& file = {});
    void deleteUserPatch (const juce::File& file = {});
    bool editUserPatchMetadata (const juce::String& bank, const juce::String& author, const juce::String& category,
                                const juce::String& tags, const juce::File& file = {});
    void activatePresetRow (int row);
    void selectCurrentPresetRow();
    // The browser model behind every operation above; the editor's controls show its view.
    kavro::PresetBrowserModel& getPresetBrowserModel() noexcept { return presets; }
    const kavro::PresetBrowserModel& getPresetBrowserModel() const noexcept { return presets; }
    // Runs one model operation with the controls' texts and selection, then shows the result.
    void runPresetOperation (const std::function<void()>& operation);
    void readPresetViewFromControls();
    void showPresetView();
    kavro::ui::PresetListCallbacks makePresetListCallbacks();

    // --- preset browser window, menus and dialogs (EditorPresetBrowser.cpp) ----------------
    // A menu built apart from being shown: its items, and the handler its result goes to.
    struct PreparedMenu
    {
        juce::PopupMenu menu;
        std::function<void (int)> onResult;
    };
    void wirePresetBrowser();
    void setPresetSortMode (int mode);
    void quickCategoryChosen (int itemId);
    PreparedMenu preparePresetMetadataFilterMenu();
    PreparedMenu preparePresetCollectionMenu();
    PreparedMenu preparePresetBrowserToolsMenu();
    PreparedMenu preparePresetBrowserRowMenu (int row);
    void showPresetBrowserRowMenu (int row);
    void showRenameUserPatchDialog (const juce::File& file, const juce::String& name);
    void showUserPatchMetadataEditor (const juce::File& file = {});

    // --- menus and dialogs the editor opens (EditorMenus.cpp) -------------------------------
    // Every pop-up menu of the editor opens here and counts as open until its result arrives.
    void showEditorMenu (juce::PopupMenu& menu, const juce::PopupMenu::Options& options, std::function<void (int)> onResult);
    void closeOwnMenusAndDialogs(); // by the destructor, before any window or look and feel goes
    int openMenuCount = 0;
    juce::Component::SafePointer<juce::Component> openDialog; // the rename dialog or metadata call-out

    // --- patch library file (EditorLibraryTransfer.cpp) -----------------------------------
    // What the library file dialog is asked for; tests answer it through launchPatchLibraryDialog.
    struct PatchLibraryDialogRequest
    {
        juce::String title;
        juce::File initialFile;
        juce::String pattern;
        int flags = 0;
    };
    using PatchLibraryDialog = std::function<void (const PatchLibraryDialogRequest&, std::function<void (const juce::File&)>)>;
    static std::unique_ptr<juce::FileChooser> makePatchLibraryFileChooser (const juce::String& title,
                                                                           const juce::File& initialFile,
                                                                           const juce::String& pattern);
    void transferPatchLibrary (const juce::File& chosen, bool exporting);

    //==========================================================================
    // Members, in the order their lifetimes need: the controls of groups 1 to 5 outlive the
    // look-and-feel objects, so they never hold one of their own.

    // 1. Output level meter.
    kavro::ui::OutputVuMeter vuMeter;
    // 2. Lower-left page.
    int lowerLeftPage = 0;
    std::array<juce::TextButton, 4> lowerLeftPageButtons;
    // 3., 4. Scope, arpeggiator panel and its tempo widgets.
    kavro::ui::OutputScope outputScope;
    kavro::ui::ArpeggiatorPanel arpeggiatorPanel;
    juce::Label bpmCaption, bpmValue;
    double lastShownArpTempo = -1.0;
    juce::String lastArpTempoText;
    juce::TextButton hostTempoButton;
    // 5. Macros.
    std::array<HoverSlider, 8> macroKnobs;
    std::array<juce::Label, 8> macroCaptions;
    // 6. Processor.
    KavroSynthesizerAudioProcessor& processor;
    // 7. Parameter caches.
    std::array<std::array<std::atomic<float>*, 5>, 16> matrixSlotValues {};
    std::array<juce::RangedAudioParameter*, 30> modulationDestinationParameters {};
    std::atomic<float>* ampEnvelopeModeValue = nullptr;
    std::atomic<float>* filterEnvelopeModeValue = nullptr;
    std::atomic<float>* subOctaveValue = nullptr;
    std::atomic<float>* voiceMonoValue = nullptr;
    std::atomic<float>* unisonPerformanceValue = nullptr;
    std::atomic<float>* unisonVoicesValue = nullptr;
    // 8. Look and feel: menu style 0 for everything, 1 for the matrix choices.
    kavro::ui::SynthLookAndFeel lookAndFeel { 0 };
    kavro::ui::SynthLookAndFeel compactMenuLookAndFeel { 1 };

    // 9. Controls. Header.
    juce::Label productName;
    Button midiResetButton, managerButton;
    // VOICE.
    Button monoButton;
    juce::Label glideCaption, triggerCaption, unisonCaption, detuneCaption, spreadCaption, widthCaption;
    HoverSlider glideKnob, detuneKnob, spreadKnob, widthKnob;
    ImmediateChoice triggerChoice, unisonChoice;
    Button fullButton;
    // MAIN.
    std::array<juce::Label, 8> mainCaptions;
    std::array<HoverSlider, 8> mainKnobs;
    // PRESET / MIX.
    juce::Label statusTitle, statusMessage;
    Combo categoryBox;
    juce::Label presetCaption;
    Combo presetBox;
    Button previousPresetButton, nextPresetButton;
    juce::Label patchNameCaption;
    juce::TextEditor patchNameField;
    Button saveButton, renameButton, undoButton, shiftButton;
    juce::Label bankCaption, spareLabel;
    // Preset browser controls (shown by the browser window's content).
    std::array<Button, 4> browserSourceButtons; // FACTORY, USER, FAV, RECENT
    Button favouriteButton, tagButton, banksButton, toolsButton;
    juce::TextEditor searchField;
    Button clearSearchButton;
    juce::Label sortCaption;
    Combo sortBox;
    juce::Label sourceFilterLabel, countLabel;
    Owned<kavro::ui::PresetBrowserListModel> presetListModel;
    juce::ListBox presetList;
    // OSC.
    Button hardSyncButton;
    juce::Label waveCaption;
    ImmediateChoice waveChoice;
    juce::Label octaveCaption;
    HoverSlider oscKnob1;
    juce::Label syncWaveCaption;
    HoverSlider syncWaveKnob;
    juce::Label syncWaveValue;
    Button formantLockButton, subOctaveButton;
    std::array<juce::Label, 3> oscKnobCaptions; // PITCH, VOLUME, CHARACTER
    std::array<HoverSlider, 3> oscKnobs;        // oscillator knobs 2, 3, 4
    juce::Label ringModCaption;
    HoverSlider ringModSlider;
    juce::Label editSourceCaption;
    std::array<Button, 4> sourcePageButtons;   // OSC 1, OSC 2, SUB, NOISE
    std::array<Button, 4> sourceBypassButtons;
    // FILTER.
    Button filterBypassButton;
    juce::Label cutoffCaption;
    HoverSlider cutoffKnob;
    std::array<juce::Label, 3> filterKnobCaptions; // RESONANCE, KEY FOLLOW, DRIVE
    std::array<HoverSlider, 3> filterKnobs;
    juce::Label filterModelCaption;
    std::array<Button, 4> filterModelButtons; // by model number: LDR24, LDR12, OTA24, STATE
    juce::Label stateModeCaption;
    std::array<Button, 3> stateModeButtons; // LP, BP, HP
    // ENVELOPE.
    Button classicButton, ampPageButton, cutPageButton;
    std::array<juce::Label, 6> envelopeCaptions;
    std::array<HoverSlider, 6> envelopeKnobs; // A, D, S, R, CURVE, AMT
    // MODULATION.
    std::array<Button, 3> lfoPageButtons;
    Button lfoSyncButton, lfoRetrigButton, bipolarButton;
    int lfoSyncState = -1, lfoRetrigState = -1;
    std::array<juce::Label, 4> lfoCaptions;
    std::array<HoverSlider, 4> lfoKnobs; // WAVE, SHAPE, PHASE, RATE
    // FX / MATRIX.
    Button lowerPanelFxButton, lowerPanelMatrixButton;
    std::array<Button, 2> fxSubPageButtons;
    std::array<Button, 4> matrixPageButtons;
    std::array<Button, 4> fxUnitButtons; // PHASER, CHORUS, DELAY, REVERB
    std::array<Button, 4> fxBypassButtons;
    Button fxSyncButton;
    ImmediateChoice fxModeChoice;
    juce::Label activeEffectCaption;
    std::array<juce::Label, 12> fxCaptions;
    std::array<HoverSlider, 12> fxKnobs;
    std::array<juce::Label, 5> matrixRowCaptions;
    std::array<juce::Label, 4> matrixSlotLabels;
    std::array<ImmediateChoice, 4> matrixSourceChoices, matrixModifierChoices, matrixDestinationChoices;
    std::array<LinearSlider, 4> matrixOffsetSliders, matrixDepthSliders;
    // Keyboard strip.
    LinearSlider pitchWheel, modWheel;
    juce::Label pitchWheelCaption, modWheelCaption;
    bool pitchWheelHeld = false, modWheelHeld = false;
    kavro::ui::RetinaKeyboard keyboard;

    // 10. Attachment slots.
    Owned<VoiceChoiceAttachment> triggerAttachment, unisonAttachment;
    Owned<SliderAttachment> glideAttachment, detuneAttachment, spreadAttachment, widthAttachment;
    std::array<Owned<SliderAttachment>, 8> mainAttachments, macroAttachments;
    Owned<SliderAttachment> cutoffAttachment, resonanceAttachment, keyFollowAttachment, driveAttachment, ringModAttachment;
    Owned<UndoableButtonAttachment> formantLockAttachment, hardSyncAttachment, filterBypassAttachment;
    std::array<Owned<UndoableButtonAttachment>, 4> sourceBypassAttachments, fxBypassAttachments;
    Owned<SliderAttachment> oscKnob1Attachment, syncWaveAttachment;
    std::array<Owned<SliderAttachment>, 3> oscKnobAttachments;
    std::array<Owned<SliderAttachment>, 6> envelopeAttachments;
    std::array<Owned<SliderAttachment>, 4> lfoAttachments;
    std::array<Owned<SliderAttachment>, 12> fxAttachments;
    Owned<UndoableButtonAttachment> fxSyncAttachment, bipolarAttachment;
    Owned<juce::ParameterAttachment> fxModeAttachment, lfoSyncAttachment, lfoRetrigAttachment;
    Owned<juce::ParameterAttachment> waveAttachment, oscSyncAttachment, oscWavetableAttachment;
    juce::String boundCharacterParameterId, boundSyncWaveParameterId;
    bool waveChoiceUpdating = false;
    std::array<Owned<SliderAttachment>, 4> matrixOffsetAttachments, matrixDepthAttachments;
    std::array<juce::String, 3> matrixDestinationItemNames; // texts last given to items 9, 30, 27

    // 11. Page indices, then the preset browser's state.
    int oscillatorPage = 0, envelopePage = 0, lfoPage = 0, fxUnit = 0, fxSubPage = 0;
    bool lowerPanel = false;
    int matrixPage = 0;
    kavro::PresetBrowserModel presets { processor, kavro::getLibraryFolder(),
                                        [this] (const juce::String& title, const juce::String& message) {
                                            setStatus (title, message);
                                        } };
    std::vector<kavro::PresetComboItem> shownComboItems; // what presetBox holds
    // 12. Browser window and content, undo snapshot, library file dialog.
    Owned<kavro::ui::PresetBrowserWindowContent> browserContent;
    Owned<kavro::ui::PresetBrowserWindow> browserWindow;
    juce::MemoryBlock undoSnapshot;
    bool undoAvailable = false;
    std::unique_ptr<juce::FileChooser> patchLibraryChooser;
    PatchLibraryDialog launchPatchLibraryDialog; // empty: the native dialog
    // 13. Tooltips, hover state, Shift latch, text-field focus, poll memory.
    juce::TooltipWindow tooltipWindow { this }; // a child: a plug-in has no window of its own to lend
    kavro::ui::KnobHoverPopup knobHoverPopup;
    HoverSlider* hoveredKnob = nullptr;
    double hoveredValue = 0.0;
    std::array<double, 2> hoveredDependency {};
    bool popupShown = false;
    bool shiftLatch = false;
    kavro::ui::TextFieldFocusHold textFieldFocus;
    int lastMidiLearnCounter = 0;
    int lastPatchCounter = -1;
    bool arpSlideActive = false;
    // 14. Background pictures (any may be missing) and the cached background (EditorBackground.cpp).
    juce::Image backgroundImage, panelTextureImage, screwImage, logoImage;
    std::array<juce::Image, 8> sectionImages;
    juce::Image keyboardBedImage, displayBackgroundImage, patchNameFrameImage;
    juce::Image backgroundCache;
    struct CacheKey
    {
        int width = 0, height = 0;
        float scale = 0.0f;
    } backgroundCacheKey;
    // For tests and benchmarks: the cache can be switched off; every background render is counted.
    bool backgroundCacheEnabled = true;
    int backgroundRenderCount = 0;
    void paintBackground (juce::Graphics&);

private:
    void loadBackgroundPictures();
    void buildHeaderAndVoice();
    void buildPresetArea();
    void buildLowerLeftArea();
    void buildSoundSections();
    void buildCaptionsAndMatrix();
    void buildKeyboardStrip();
    void buildPresetBrowserWindow();
    template <typename Menu>
    PreparedMenu prepareModelMenu (Menu menu, void (kavro::PresetBrowserModel::*apply) (const Menu&, int));
    void bindPresetControls();
    void bindFixedParameters();
    void installCommandHandlers();
    void installEditorCommands(); // EditorCommands.cpp
    void showInBatches();
    void clearAllCallbacks();
    bool isPageBound (const juce::Component& levelKnob) const;
    bool isValueEntryOpen() const;
    bool isTypingInTextField() const;
    bool arpeggiatorSlideActive() const;
    float parameterValue (const char* id) const;
    void layOutOscillatorSection();

    bool oscillatorPageBound = false, envelopePageBound = false, lfoPageBound = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KavroSynthesizerAudioProcessorEditor)
};
