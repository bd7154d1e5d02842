// The fixed controls as built: bindings, texts, tooltips, radio groups and properties.

#include "EditorTestSupport.h"

using namespace kavro::test;
namespace props = kavro::ui::props;

namespace
{
juce::String boundTo (const juce::Component& c)
{
    // This reads the property on the component, not the attachment, so a match shows which
    // parameter the control names and not that moving it writes that parameter. A control without
    // the property gives an empty string.
    return c.getProperties()[props::midiParameter].toString();
}
} // namespace

// Compares each listed control's parameter property with a fixed id. Where several buttons choose
// one value, as with filterType, they all carry the same id.
TEST (EditorControls, FixedBindings)
{
    OpenEditor open;
    auto& e = *open;
    struct Case { juce::Component* control; const char* parameterId; };
    std::vector<Case> cases {
        { &e.glideKnob, "glide" }, { &e.detuneKnob, "unisonDetune" }, { &e.spreadKnob, "unisonSpread" },
        { &e.widthKnob, "unisonWidth" }, { &e.triggerChoice, "triggerMode" }, { &e.unisonChoice, "unisonVoices" },
        { &e.mainKnobs[0], "mainOctave" }, { &e.mainKnobs[1], "mainKeyFollow" }, { &e.mainKnobs[2], "randomPitch" },
        { &e.mainKnobs[3], "analogAmount" }, { &e.mainKnobs[4], "pitchBendDown" }, { &e.mainKnobs[5], "pitchBendUp" },
        { &e.mainKnobs[6], "tune" }, { &e.mainKnobs[7], "master" }, { &e.cutoffKnob, "cutoff" },
        { &e.filterKnobs[0], "resonance" }, { &e.filterKnobs[1], "keyFollow" }, { &e.filterKnobs[2], "filterDrive" },
        { &e.filterBypassButton, "filterBypass" }, { &e.hardSyncButton, "hardSync" },
        { &e.formantLockButton, "osc2FormantLock" }, { &e.ringModSlider, "ringModMix" },
        { &e.sourceBypassButtons[0], "osc1Bypass" }, { &e.sourceBypassButtons[1], "osc2Bypass" },
        { &e.sourceBypassButtons[2], "subBypass" }, { &e.sourceBypassButtons[3], "noiseBypass" },
        { &e.fxBypassButtons[0], "fxPhaserBypass" }, { &e.fxBypassButtons[1], "fxChorusBypass" },
        { &e.fxBypassButtons[2], "fxDelayBypass" }, { &e.fxBypassButtons[3], "fxReverbBypass" },
        // Property only: no attachment behind these.
        { &e.monoButton, "voiceMono" }, { &e.fullButton, "unisonPerformance" }, { &e.subOctaveButton, "subOctave" },
        { &e.filterModelButtons[0], "filterType" }, { &e.filterModelButtons[3], "filterType" },
        { &e.stateModeButtons[0], "filterStateMode" }, { &e.stateModeButtons[2], "filterStateMode" },
    };
    // The macro rows have a null id because their names are built in the loop below, and a const
    // char* into a temporary string would not outlive it. They must stay the last eight rows,
    // since the number comes from the position.
    for (int n = 1; n <= 8; ++n)
        cases.push_back ({ &e.macroKnobs[(size_t) n - 1], nullptr });
    for (size_t i = 0; i < cases.size(); ++i)
    {
        // With 37 rows before them there are 45 in all: the first macro is at index 37, and 37 -
        // 45 + 9 = 1. The last, at 44, gives 8.
        const auto expected = cases[i].parameterId != nullptr ? juce::String (cases[i].parameterId)
                                                              : "macro" + juce::String ((int) i - (int) cases.size() + 9);
        EXPECT_EQ (boundTo (*cases[i].control), expected) << i;
    }
}

TEST (EditorControls, BypassButtonsDescribeTheirState)
{
    OpenEditor open;
    // Built unbound, a bypass switch reads ON before any attachment exists.
    juce::TextButton fresh;
    // This call sets the text at once and installs an onStateChange handler that keeps text and
    // description in step with the toggle.
    open->configureBypassButton (fresh);
    EXPECT_EQ (fresh.getButtonText(), "ON");
    EXPECT_EQ (fresh.getDescription(), "Sound on: bypass disengaged");
    // The sense is inverted: toggled on means the bypass is engaged, so the button reads OFF. The
    // synchronous notification has the handler run before the next line.
    fresh.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (fresh.getButtonText(), "OFF");
    EXPECT_EQ (fresh.getDescription(), "Sound off: bypass engaged");
    // Detaches the handler before the local button is destroyed, which happens ahead of the editor
    // because it was declared later.
    fresh.onStateChange = nullptr;

    auto& osc1 = open->sourceBypassButtons[0];
    EXPECT_EQ (osc1.getTooltip(), "OSC 1 bypass: ON enables sound; OFF bypasses this module");
    EXPECT_EQ (osc1.getTitle(), "OSC 1 bypass");
    // For a bound button the change starts at the parameter. The message pump lets queued updates
    // arrive before the text is read.
    open.setFromHost ("osc1Bypass", 1.0f);
    pumpMessages();
    EXPECT_EQ (osc1.getButtonText(), "OFF");
    open.setFromHost ("osc1Bypass", 0.0f);
    pumpMessages();
    EXPECT_EQ (osc1.getButtonText(), "ON");

    // Page buttons carry no bypass property: the plain name is their tooltip.
    EXPECT_EQ (open->fxSubPageButtons[0].getTooltip(), "FX page 1");
    // Array indices start at 0 and the names at 1, so index 3 is page 4.
    EXPECT_EQ (open->matrixPageButtons[3].getTooltip(), "Matrix page 4");
}

TEST (EditorControls, RadioGroupsFocusAndRanges)
{
    OpenEditor open;
    auto& e = *open;
    struct Group { std::vector<juce::Button*> members; int id; };
    // Each row samples two members of a group. The ids must differ between groups: these buttons
    // share parents, and JUCE switches off every sibling with the same id when one is turned on.
    std::vector<Group> groups {
        { { &e.sourcePageButtons[0], &e.sourcePageButtons[3] }, 1001 },
        { { &e.filterModelButtons[0], &e.filterModelButtons[3] }, 2001 },
        { { &e.stateModeButtons[0], &e.stateModeButtons[2] }, 2002 },
        { { &e.ampPageButton, &e.cutPageButton }, 3001 },
        { { &e.lfoPageButtons[0], &e.lfoPageButtons[2] }, 4001 },
        { { &e.fxUnitButtons[0], &e.fxUnitButtons[3] }, 5001 },
        { { &e.lowerPanelFxButton, &e.lowerPanelMatrixButton }, 9001 },
        { { &e.fxSubPageButtons[0], &e.fxSubPageButtons[1] }, 9010 },
        { { &e.matrixPageButtons[0], &e.matrixPageButtons[3] }, 9002 },
        { { &e.browserSourceButtons[0], &e.browserSourceButtons[3] }, 6101 },
    };
    for (const auto& g : groups)
        for (auto* b : g.members)
        {
            EXPECT_EQ (b->getRadioGroupId(), g.id) << b->getButtonText();
            // A radio button needs this as well as its group id. Without it a click would not
            // change the toggle state, and the others in the group would stay as they are.
            EXPECT_TRUE (b->getClickingTogglesState()) << b->getButtonText();
        }

    // H-SYNC is the only button that does not want the keyboard focus (a disabled one never does).
    int withoutFocus = 0;
    // Everything is enabled before the count starts, so a button disabled by the current settings
    // is not counted by mistake. The checks further down do not read the enabled state.
    for (auto* child : e.getChildren())
        child->setEnabled (true);
    for (auto* child : e.getChildren())
        if (auto* b = dynamic_cast<juce::Button*> (child))
            if (! b->getWantsKeyboardFocus())
            {
                ++withoutFocus;
                // This names the one exception, and the count after the loop makes sure it was
                // found. Without the count, a loop that met no such button would pass.
                EXPECT_EQ (b, &e.hardSyncButton) << b->getButtonText();
            }
    EXPECT_EQ (withoutFocus, 1);

    EXPECT_EQ (e.syncWaveKnob.getMinimum(), 0.0);
    EXPECT_EQ (e.syncWaveKnob.getMaximum(), 3.0);
    // A step of 1 over 0..3 leaves four positions, so the value can serve as a wave index.
    EXPECT_EQ (e.syncWaveKnob.getInterval(), 1.0);

    EXPECT_EQ (e.ringModSlider.getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ (e.ringModSlider.getTextBoxPosition(), juce::Slider::TextBoxRight);
    EXPECT_EQ (e.ringModSlider.getTextBoxWidth(), 42);
    EXPECT_EQ (e.ringModSlider.getTextBoxHeight(), 18);
    // The box has to be editable, since the mix can be typed in as a percent.
    EXPECT_FALSE (e.ringModSlider.isTextBoxEditable() == false);

    EXPECT_EQ (e.categoryBox.getText(), "ALL");
    EXPECT_EQ (e.sortBox.getText(), "LIBRARY");
    // The whole text is compared, with its line break, version, build date and platform, so a
    // change to any of these has to be made here too.
    EXPECT_EQ (e.productName.getTooltip(), "Kavro Synthesizer V1.0.94 / win-v94-mac-parity-prep1\nBuild: 2026-11-29 | Linux x64");

    // Only the matrix selectors use the compact menus.
    for (auto* group : { &e.matrixSourceChoices, &e.matrixModifierChoices, &e.matrixDestinationChoices })
        for (auto& c : *group)
            EXPECT_EQ (&c.getLookAndFeel(), &e.compactMenuLookAndFeel);
    // Looks are compared by address. A component without one of its own returns that of its
    // nearest parent that has one, so this also holds if the choice merely inherits the editor's.
    EXPECT_EQ (&e.triggerChoice.getLookAndFeel(), &e.lookAndFeel);
}

TEST (EditorControls, ShowingBatches)
{
    OpenEditor open;
    // Only direct children of the editor are counted. The casts below are independent tests, so a
    // class derived from two of these types would count twice.
    int knobs = 0, sectionButtons = 0, labels = 0;
    for (auto* child : open->getChildren())
    {
        // Only the knobs are filtered by visibility, and isVisible is the child's own flag,
        // whether or not the window is on screen. Buttons and labels count even when hidden.
        if (dynamic_cast<kavro::ui::HoverSlider*> (child) != nullptr && child->isVisible())
            ++knobs;
        if (dynamic_cast<KavroSynthesizerAudioProcessorEditor::Button*> (child) != nullptr)
            ++sectionButtons;
        if (dynamic_cast<juce::Label*> (child) != nullptr)
            ++labels;
    }
    // The macro knobs are added hidden; SYNC WAVE is hidden by the oscillator page; the two
    // header buttons and LOCK are learnable buttons outside the 52.
    EXPECT_EQ (knobs, 44 - 1);
    // 55 in all: the 52 section buttons plus the two header buttons and LOCK.
    EXPECT_EQ (sectionButtons, 52 + 3);
    // 80 in all. A label added to the editor must be added to this sum.
    EXPECT_EQ (labels, 65 + 8 + 2 + 1 + 4); // macro captions, BPM caption and value, RING MOD, slot numbers

    // Later batches lie above earlier ones: the keyboard is last, the meter first.
    EXPECT_EQ (open->getIndexOfChildComponent (&open->vuMeter), 0);
    // A higher index is drawn later and gets the mouse first where children overlap. One control
    // stands for each batch here, so the order of adding knobs, then buttons, then labels has to
    // be kept.
    EXPECT_LT (open->getIndexOfChildComponent (&open->glideKnob), open->getIndexOfChildComponent (&open->monoButton));
    EXPECT_LT (open->getIndexOfChildComponent (&open->monoButton), open->getIndexOfChildComponent (&open->statusTitle));

    // The browser controls are never the editor's children.
    for (juce::Component* c : { (juce::Component*) &open->searchField, (juce::Component*) &open->presetList,
                                (juce::Component*) &open->favouriteButton, (juce::Component*) &open->countLabel })
        EXPECT_NE (c->getParentComponent(), open.editor.get());
}
