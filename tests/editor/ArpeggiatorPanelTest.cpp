// The ARP page's step editor: on its own in a window of its design size, with a counting
// undo hook, and inside the editor for UNDO and the screenshots.

#include "EditorTestSupport.h"

using namespace kavro::test;
using kavro::ArpSettings;

namespace
{
// The members are destroyed in reverse order of declaration, so the panel goes before the window
// that holds it, and before the processor and the look-and-feel it uses. Keep the panel last: its
// constructor takes the processor by reference, and its hook counts into this fixture.
class ArpPanel : public testing::Test
{
protected:
    void SetUp() override
    {
        // Setting the look-and-feel on the parent is enough, because JUCE components without their
        // own look-and-feel take it from their parent.
        window.setLookAndFeel (&lookAndFeel);
        // The panel fills the window from (0, 0), so window and panel coordinates are the same.
        window.setSize (450, 156);
        panel.setBounds (0, 0, 450, 156);
        window.addAndMakeVisible (panel);
        // The window gets a native peer and is made visible, since JUCE counts a component as
        // showing only if it sits in a visible window on the desktop.
        window.addToDesktop (0);
        window.setVisible (true);
        pumpMessages (20);
    }

    void TearDown() override
    {
        window.removeFromDesktop();
        // The window lets go of the look-and-feel while both still exist, as JUCE expects no
        // component to be using one when it is destroyed.
        window.setLookAndFeel (nullptr);
    }

    // Decodes the processor's word afresh on each call, so tests compare what was stored and not
    // what the panel displays.
    ArpSettings settings() const { return kavro::unpackArpSettings (processor->arpSettingsWord.load()); }

    // Changes the processor behind the panel's back, as a host would: it decodes the word, lets
    // the function edit it and stores the whole result. The undo hook is not run, and the controls
    // keep their old state until something refreshes them. The parameter is a plain function
    // pointer, so the lambdas passed in cannot capture.
    void store (void (*change) (ArpSettings&))
    {
        auto s = settings();
        change (s);
        processor->setArpSettings (s);
    }

    // Picks an item as the choice's pop-up menu does.
    void choose (juce::ComboBox& choice, int itemId) { choice.setSelectedId (itemId, juce::sendNotification); }

    // Gives a step's accent in percent, with steps counted from 0. The accent bit decides first,
    // so a step without it reads 0 whatever its level bits hold.
    int accentLevel (int step) const
    {
        if ((settings().accents & (1u << step)) == 0)
            return 0;
        // Each step has two level bits that count down from full: 0 is 100, 1 is 75, 2 is 50 and 3
        // is 25. Step 5 uses bits 10 and 11, so a 3 there gives 100 - 75 = 25.
        return 100 - 25 * (int) ((processor->arpAccentLevels.load() >> (2 * step)) & 3u);
    }

    std::unique_ptr<KavroSynthesizerAudioProcessor> processor = makeProcessor();
    kavro::ui::SynthLookAndFeel lookAndFeel { 0 };
    int snapshots = 0;
    juce::Component window;
    kavro::ui::ArpeggiatorPanel panel { *processor, [this] { ++snapshots; } };
};

// The playing-step frame's yellow, blended as its 1.6-wide stroke lands across pixels.
bool isFrameYellow (juce::Colour c)
{
    // Greys and white have nearly equal channels and fail the red minus blue test, while a pure
    // red fails the green one.
    return c.getRed() > 140 && c.getGreen() > 100 && c.getRed() - c.getBlue() > 60;
}

// The pixel of an image (in the editor's or the panel's coordinates) under the middle of
// the left side of a step's frame.
juce::Point<int> frameSideIn (juce::Component& imageOf, kavro::ui::ArpeggiatorPanel& panel, int step)
{
    const auto b = panel.getStepBounds (step);
    // The point lies one unit left of the step, outside its bounds. Letting JUCE convert it takes
    // in the editor's scaling, so the same function serves the panel's own snapshot and editor
    // images of different sizes.
    const auto p = imageOf.getLocalPoint (&panel, juce::Point<float> ((float) b.getX() - 1.0f, (float) b.getCentreY()));
    return p.roundToInt();
}

// Counts exact ARGB matches, so blended edge pixels are left out and a result above 0 means some
// pixels carry the pure colour.
int countColour (const juce::Image& image, juce::Rectangle<int> area, juce::uint32 argb)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += image.getPixelAt (x, y).getARGB() == argb ? 1 : 0;
    return n;
}
} // namespace

TEST_F (ArpPanel, LaysOutItsDesignRectangles)
{
    struct Case { const char* id; juce::Rectangle<int> bounds; };
    const Case cases[] = {
        { "arpAccentAmount", { 363, 19, 75, 32 } }, { "arpPower", { 12, 23, 50, 24 } },
        { "arpOption1", { 71, 23, 58, 24 } },       { "arpOption2", { 138, 23, 54, 24 } },
        { "arpOption3", { 201, 23, 85, 24 } },      { "arpOption4", { 295, 23, 59, 24 } },
        { "arpSlideEdit", { 12, 130, 64, 19 } },    { "arpPitchEdit", { 84, 130, 64, 19 } },
        { "arpAccentEdit", { 156, 130, 76, 19 } },  { "arpRunMode", { 276, 129, 162, 21 } },
    };
    for (const auto& c : cases)
    {
        auto* child = panel.findChildWithID (c.id);
        // An assertion and not an expectation, because the next line dereferences the child.
        ASSERT_NE (child, nullptr) << c.id;
        EXPECT_EQ (child->getBounds(), c.bounds) << c.id;
    }
    // The sixteen steps form two rows of eight, and the widths repeat every four columns. For i =
    // 9 the column is 1 and the row is the second, which gives (65, 94, 46, 27).
    const int xs[] = { 12, 65, 119, 172, 232, 285, 339, 392 };
    const int widths[] = { 45, 46, 45, 46 };
    for (int i = 0; i < 16; ++i)
    {
        const juce::Rectangle<int> step (xs[i % 8], i < 8 ? 56 : 94, widths[i % 4], 27);
        EXPECT_EQ (panel.findChildWithID ("arpStep" + juce::String (i + 1))->getBounds(), step) << i;
        // A pitch choice shares its step's column and width but starts 10 lower and is 22 high:
        // for the first step, (12, 66, 45, 22).
        EXPECT_EQ (panel.findChildWithID ("arpPitch" + juce::String (i + 1))->getBounds(),
                   step.withY (step.getY() + 10).withHeight (22)) << i;
    }
    EXPECT_EQ (panel.stepButtons[0].getButtonText(), "01");
    EXPECT_EQ (panel.stepButtons[15].getButtonText(), "16");
}

TEST_F (ArpPanel, StepPitchMenuHoldsZeroThenFourSubMenus)
{
    auto* root = panel.stepPitchChoices[4].getRootMenu();
    std::vector<std::pair<juce::String, int>> top;
    std::vector<std::vector<std::pair<juce::String, int>>> subs;
    // The iterator does not enter sub-menus by default, so each one is walked by a loop of its own
    // and the top level stays a list of five.
    for (juce::PopupMenu::MenuItemIterator it (*root); it.next();)
    {
        const auto& item = it.getItem();
        top.push_back ({ item.text, item.itemID });
        if (item.subMenu != nullptr)
        {
            subs.emplace_back();
            for (juce::PopupMenu::MenuItemIterator s (*item.subMenu); s.next();)
                subs.back().push_back ({ s.getItem().text, s.getItem().itemID });
        }
    }
    ASSERT_EQ (top.size(), 5u);
    // An item's ID is its pitch plus 25, so the range -24 to +24 becomes 1 to 49. That keeps clear
    // of 0, which a JUCE combo box uses for no selection.
    EXPECT_EQ (top[0], std::make_pair (juce::String ("0"), 25));
    const char* names[] = { "-24 to -13 semitones", "-12 to -1 semitones", "1 to 12 semitones", "13 to 24 semitones" };
    const int firsts[] = { -24, -12, 1, 13 };
    ASSERT_EQ (subs.size(), 4u);
    for (size_t k = 0; k < 4; ++k)
    {
        EXPECT_EQ (top[k + 1].first, names[k]);
        ASSERT_EQ (subs[k].size(), 12u);
        for (int j = 0; j < 12; ++j)
        {
            // Each sub-menu counts up from its first pitch, and none contains 0. With k = 2 and j
            // = 6, v is 1 + 6 = 7, shown as "+7" with ID 32; a negative number brings its own
            // sign.
            const int v = firsts[k] + j;
            EXPECT_EQ (subs[k][(size_t) j], std::make_pair ((v > 0 ? "+" : "") + juce::String (v), v + 25));
        }
    }
    EXPECT_EQ (subs[0][0].first, "-24");
    EXPECT_EQ (subs[3][11].first, "+24");
}

TEST_F (ArpPanel, GateOutsideTheItemsShowsAsTextAndAnItemWritesItsPercent)
{
    store ([] (ArpSettings& s) { s.gate = 40; });
    panel.refreshFromProcessor();
    auto& gate = panel.settingChoices[1];
    EXPECT_EQ (gate.getText(), "40%");
    // No item stands for 40 percent, so the box shows free text and its selected ID is 0.
    EXPECT_EQ (gate.getSelectedId(), 0);

    // Gate items use the percentage itself as their ID, unlike RATE, whose IDs are the stored
    // value plus 1.
    choose (gate, 50);
    EXPECT_EQ (settings().gate, 50);
    EXPECT_EQ (snapshots, 1);
    EXPECT_EQ (gate.getText(), "50%");

    // The gate a word holds outside the playable range is read, and written back, clamped.
    store ([] (ArpSettings& s) { s.gate = 120; s.octaves = 4; });
    panel.refreshFromProcessor();
    EXPECT_EQ (gate.getText(), "95%");
    EXPECT_EQ (panel.settingChoices[3].getSelectedId(), 3);
    // Choosing a rate stores the complete word again, so the fields the user did not touch are
    // written back as they were read: gate 120 becomes 95 and octaves 4 becomes 3.
    choose (panel.settingChoices[0], 4); // RATE 1/32
    EXPECT_EQ (settings().rate, 3);
    EXPECT_EQ (settings().gate, 95);
    EXPECT_EQ (settings().octaves, 3);
}

TEST_F (ArpPanel, PowerAndSettingChoicesWriteOneFieldEach)
{
    struct Case { int choice; int itemId; std::int32_t (*field) (const ArpSettings&); std::int32_t value; };
    // RATE, ORDER and the run mode store the item ID minus 1, while octaves store the ID itself.
    // Choice 4 is not an index into the setting choices; it stands for the separate run mode box.
    const Case cases[] = {
        { 0, 1, [] (const ArpSettings& s) { return s.rate; }, 0 },
        { 2, 3, [] (const ArpSettings& s) { return (std::int32_t) s.order; }, 2 },
        { 3, 3, [] (const ArpSettings& s) { return s.octaves; }, 3 },
        { 4, 4, [] (const ArpSettings& s) { return (std::int32_t) s.runMode; }, 3 },
    };
    for (const auto& c : cases)
    {
        auto& choice = c.choice < 4 ? panel.settingChoices[(size_t) c.choice] : panel.runModeChoice;
        const int before = snapshots;
        const auto word = processor->arpSettingsWord.load();
        choose (choice, c.itemId);
        EXPECT_EQ (c.field (settings()), c.value) << c.choice;
        EXPECT_EQ (snapshots, before + 1) << c.choice;
        // The step bits share the word with the changed field, so this shows that repacking it
        // left the pattern alone.
        EXPECT_EQ (settings().steps, kavro::unpackArpSettings (word).steps);
    }

    // OFF, ON, OFF: the text and the toggle follow the processor.
    for (bool on : { true, false })
    {
        click (panel.powerButton);
        EXPECT_EQ (settings().enabled, on);
        EXPECT_EQ (panel.powerButton.getButtonText(), on ? "ON" : "OFF");
        EXPECT_EQ (panel.powerButton.getToggleState(), on);
    }
}

TEST_F (ArpPanel, OctavesAreDisabledInPitchOrderAndALateSelectionIsUndone)
{
    // In PITCH order the octave box is disabled, but an item can still be selected by code. That
    // stands for a menu whose answer arrives after the order has changed, so the panel has to
    // check again when the selection comes in.
    store ([] (ArpSettings& s) { s.order = ArpSettings::Order::Pitch; s.octaves = 1; });
    panel.refreshFromProcessor();
    auto& octaves = panel.settingChoices[3];
    EXPECT_FALSE (octaves.isEnabled());
    const auto word = processor->arpSettingsWord.load();
    choose (octaves, 3);
    EXPECT_EQ (processor->arpSettingsWord.load(), word);
    EXPECT_EQ (snapshots, 0);
    // The box returns to the stored octave count; refusing the write alone would leave a 3 on
    // screen that the processor does not hold.
    EXPECT_EQ (octaves.getSelectedId(), 1);

    // A selection that arrives while the panel is hidden is undone too.
    panel.setVisible (false);
    choose (panel.settingChoices[0], 4);
    EXPECT_EQ (processor->arpSettingsWord.load(), word);
    EXPECT_EQ (panel.settingChoices[0].getSelectedId(), settings().rate + 1);
}

TEST_F (ArpPanel, RestsTakeNoSlideOrAccent)
{
    for (auto* mode : { &panel.slideModeButton, &panel.accentModeButton })
    {
        // Both passes start from the same word, with all sixteen steps as notes and no slides or
        // accents.
        store ([] (ArpSettings& s) { s.steps = 0xFFFF; s.slides = 0; s.accents = 0; });
        click (*mode);
        ASSERT_TRUE (mode->getToggleState());
        EXPECT_TRUE (panel.stepButtons[2].isEnabled());

        // The host makes step 3 a rest just before the click reaches it.
        store ([] (ArpSettings& s) { s.steps = (std::uint16_t) ~(1u << 2); });
        // The panel has not been refreshed, so the button still looks enabled and the click gets
        // through. The word and the levels are kept to show that the handler checks the
        // processor's current steps and not the button's state.
        const auto word = processor->arpSettingsWord.load();
        const auto levels = processor->arpAccentLevels.load();
        const int before = snapshots;
        click (panel.stepButtons[2]);
        EXPECT_EQ (processor->arpSettingsWord.load(), word);
        EXPECT_EQ (processor->arpAccentLevels.load(), levels);
        EXPECT_EQ (snapshots, before);
        EXPECT_FALSE (panel.stepButtons[2].isEnabled()); // and from now on it cannot be clicked
        // A second click on the mode button leaves the mode, so the next pass, and the NOTE check
        // after the loop, start with no mode selected.
        click (*mode);
    }
    // In NOTE mode the click makes it a note again.
    click (panel.stepButtons[2]);
    // The stored steps were 0xFFFB, with bit 2 clear for the third step; the click sets that bit
    // again.
    EXPECT_EQ (settings().steps, 0xFFFF);
}

TEST_F (ArpPanel, AccentClicksCycleTheLevelsAndNameThem)
{
    click (panel.accentModeButton);
    EXPECT_EQ (panel.accentModeButton.getButtonText(), "ACCENT ON");
    EXPECT_EQ (panel.stepButtons[5].getTooltip(), "Accent off");
    struct Step { int level; const char* tooltip; };
    // The sixth entry repeats the first, which shows that the cycle goes on after returning to
    // off.
    const Step cycle[] = { { 25, "Light accent" }, { 50, "Medium accent" }, { 75, "Strong accent" },
                           { 100, "Full accent" }, { 0, "Accent off" },     { 25, "Light accent" } };
    for (const auto& c : cycle)
    {
        click (panel.stepButtons[5]);
        EXPECT_EQ (accentLevel (5), c.level);
        EXPECT_EQ (panel.stepButtons[5].getToggleState(), c.level > 0);
        EXPECT_EQ (panel.stepButtons[5].getTooltip(), c.tooltip);
    }
    // Six step clicks give six snapshots. Entering ACCENT mode added none, as it changes the view
    // and not the settings.
    EXPECT_EQ (snapshots, 6);
    // The mode buttons exclude each other.
    click (panel.slideModeButton);
    EXPECT_FALSE (panel.accentModeButton.getToggleState());
    EXPECT_EQ (panel.stepButtons[5].getTooltip(), "Slide to the following step");
}

TEST_F (ArpPanel, PitchChoicesReplaceTheStepsAndSwitchToPitchOrder)
{
    click (panel.pitchModeButton);
    EXPECT_FALSE (panel.stepButtons[1].isVisible());
    EXPECT_TRUE (panel.stepPitchChoices[1].isVisible());
    EXPECT_EQ (panel.stepPitchChoices[1].getSelectedId(), 25);

    choose (panel.stepPitchChoices[1], 25 + 7);
    // The array needs room for all sixteen steps, as the processor fills in the whole pattern.
    std::int32_t pitches[16] {};
    processor->getArpStepPitches (pitches);
    EXPECT_EQ (pitches[1], 7);
    EXPECT_EQ (settings().order, ArpSettings::Order::Pitch);
    EXPECT_EQ (panel.settingChoices[2].getSelectedId(), 4);
    // The pitch and the switch to PITCH order come from one choice and share one snapshot, so a
    // single UNDO takes back both.
    EXPECT_EQ (snapshots, 1);

    // The step's current pitch, chosen while ORDER is not PITCH, still switches ORDER.
    processor->setArpStepPitch (3, -5);
    store ([] (ArpSettings& s) { s.order = ArpSettings::Order::Down; });
    // The panel was not refreshed after the direct pitch change, so the box still shows 25 and
    // selecting 20 is a real change. JUCE sends no notification when the ID stays the same.
    choose (panel.stepPitchChoices[3], 25 - 5);
    EXPECT_EQ (settings().order, ArpSettings::Order::Pitch);
    EXPECT_EQ (snapshots, 2);
    // In PITCH order the same choice changes nothing.
    panel.stepPitchChoices[3].selectMuted (25);
    // The box was put back to 25 without a notification, so this selection does reach the panel.
    // Pitch -5 and PITCH order are already stored, hence no new snapshot.
    choose (panel.stepPitchChoices[3], 25 - 5);
    EXPECT_EQ (snapshots, 2);

    // A rest's pitch choice is dimmed.
    store ([] (ArpSettings& s) { s.steps = (std::uint16_t) ~1u; });
    panel.refreshFromProcessor();
    // JUCE keeps a component's alpha in eight bits, so 0.55 reads back as 140 / 255, about 0.549;
    // the tolerance allows for that.
    EXPECT_NEAR (panel.stepPitchChoices[0].getAlpha(), 0.55f, 0.003f);
    EXPECT_FLOAT_EQ (panel.stepPitchChoices[1].getAlpha(), 1.0f);
}

TEST_F (ArpPanel, AccentAmountTakesOneSnapshotPerDragOrTypedValue)
{
    dragUp (panel.accentAmountSlider, 120.0f, 12);
    const int dragged = processor->arpAccentAmount.load();
    EXPECT_NE (dragged, 100);
    EXPECT_EQ (snapshots, 1);
    // The drag state has to be back at 0 when the drag ends, so that the typed value below counts
    // as a new edit with its own snapshot.
    EXPECT_EQ (panel.accentDragState, 0);

    panel.accentAmountSlider.setValue (150.0, juce::sendNotificationSync); // as the text box types it
    EXPECT_EQ (processor->arpAccentAmount.load(), 150);
    EXPECT_EQ (snapshots, 2);
    const auto centre = panel.accentAmountSlider.getLocalBounds().getCentre().toFloat();
    // A double-click resets the amount to 100 and counts as one more undoable edit.
    sendMouse (panel.accentAmountSlider, Mouse::doubleClick, centre, juce::ModifierKeys::leftButtonModifier, centre, 2);
    EXPECT_EQ (processor->arpAccentAmount.load(), 100);
    EXPECT_EQ (snapshots, 3);
}

TEST_F (ArpPanel, AnUnchangedRefreshWritesNoControl)
{
    panel.refreshFromProcessor();
    // The box now disagrees with the processor on purpose. If the next refresh rewrote the
    // controls although nothing was stored in between, the 4 would be gone.
    panel.settingChoices[0].selectMuted (4); // changed on screen, not in the processor
    panel.refreshFromProcessor();
    EXPECT_EQ (panel.settingChoices[0].getSelectedId(), 4);
    // A mode switch rewrites every control from the processor.
    click (panel.slideModeButton);
    EXPECT_EQ (panel.settingChoices[0].getSelectedId(), settings().rate + 1);
}

TEST_F (ArpPanel, PlayingStepFrameAndMarksAsPainted)
{
    store ([] (ArpSettings& s) { s.enabled = false; s.slides = 1u << 0; s.accents = 0; });
    // Set after the accents were cleared, as this call also turns on the accent for step 1.
    processor->setArpStepAccent (1, 100);
    processor->arpPlayingStep.store (2);
    panel.refreshFromProcessor();
    EXPECT_EQ (panel.shownPlayingStep, -1); // off: no frame, whatever the audio thread reports

    store ([] (ArpSettings& s) { s.enabled = true; });
    panel.refreshFromProcessor();
    EXPECT_EQ (panel.shownPlayingStep, 2);

    // The area reaches 3 pixels past the button so that marks near its edge are counted too.
    auto area = [&] (int step) { return panel.stepButtons[(size_t) step].getBounds().expanded (3); };
    auto image = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
    EXPECT_GT (countColour (image, area (0), 0xff80dfefu), 0); // the slide bar
    EXPECT_GT (countColour (image, area (1), 0xffec4c49u), 0); // the full accent's dot
    // At scale 1 the snapshot's pixels are panel coordinates. The same point is read again at the
    // end, where the missing yellow shows that the frame, and not the background, gave this
    // colour.
    const auto side = frameSideIn (panel, panel, 2);
    EXPECT_TRUE (isFrameYellow (image.getPixelAt (side.x, side.y))) << image.getPixelAt (side.x, side.y).toString();

    // SLIDE mode: no marks, the slides show as toggles.
    click (panel.slideModeButton);
    image = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (countColour (image, area (0), 0xff80dfefu), 0);
    EXPECT_EQ (countColour (image, area (1), 0xffec4c49u), 0);
    EXPECT_TRUE (panel.stepButtons[0].getToggleState());
    // Step 1 has an accent but no slide, so its toggle is off here: the toggles follow the
    // selected mode.
    EXPECT_FALSE (panel.stepButtons[1].getToggleState());

    store ([] (ArpSettings& s) { s.enabled = false; });
    panel.refreshFromProcessor();
    EXPECT_EQ (panel.shownPlayingStep, -1);
    image = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
    EXPECT_FALSE (isFrameYellow (image.getPixelAt (side.x, side.y)));
}

TEST (ArpPanelInEditor, UndoRestoresEachEdit)
{
    OpenEditor open;
    auto& e = *open;
    auto& p = *open.processor;
    auto& panel = e.arpeggiatorPanel;
    click (e.lowerLeftPageButtons[1]);
    // The panel sits on the second of the lower left pages, which must be in front before its
    // controls are clicked.
    ASSERT_TRUE (panel.isShowing());

    struct Case { const char* name; std::function<void()> edit; };
    const Case cases[] = {
        { "power", [&] { click (panel.powerButton); } },
        { "rate", [&] { panel.settingChoices[0].setSelectedId (4, juce::sendNotification); } },
        { "step", [&] { click (panel.stepButtons[6]); } },
        { "accent amount", [&] { panel.accentAmountSlider.setValue (30.0, juce::sendNotificationSync); } },
        { "pitch", [&] { click (panel.pitchModeButton); panel.stepPitchChoices[2].setSelectedId (30, juce::sendNotification); click (panel.pitchModeButton); } },
    };
    for (const auto& c : cases)
    {
        juce::MemoryBlock before;
        p.getStateInformation (before);
        const auto word = p.arpSettingsWord.load();
        const auto amount = p.arpAccentAmount.load();
        const auto pitches = p.arpStepPitches[0].load();
        c.edit();
        // Without a real change, the comparisons after UNDO would pass even if UNDO did nothing.
        // One of the three values changing is enough, as each edit touches different ones.
        EXPECT_TRUE (p.arpSettingsWord.load() != word || p.arpAccentAmount.load() != amount
                     || p.arpStepPitches[0].load() != pitches)
            << c.name;
        click (e.undoButton);
        EXPECT_EQ (e.statusMessage.getText(), "LAST EDIT RESTORED") << c.name;
        EXPECT_EQ (p.arpSettingsWord.load(), word) << c.name;
        EXPECT_EQ (p.arpAccentAmount.load(), amount) << c.name;
        EXPECT_EQ (p.arpStepPitches[0].load(), pitches) << c.name;
        // The processor's values are compared straight after the click, but the panel is given a
        // tick to pick them up before its button is read.
        open.tick();
        EXPECT_EQ (panel.powerButton.getToggleState(), kavro::unpackArpSettings (word).enabled) << c.name;
    }
}

TEST (ArpPanelInEditor, ScreenshotsOfTheArpPage)
{
    OpenEditor open;
    auto& p = *open.processor;
    auto s = kavro::unpackArpSettings (p.arpSettingsWord.load());
    s.enabled = true;
    // Bits 5 and 11 are clear, so the sixth and twelfth steps show as rests. The slides, accents
    // and the playing step below all sit on steps that sound.
    s.steps = 0xF7DF;
    s.slides = (1u << 2) | (1u << 9);
    p.setArpSettings (s);
    p.setArpStepAccent (0, 100);
    p.setArpStepAccent (4, 50);
    p.setArpStepAccent (8, 25);
    p.arpPlayingStep.store (6);
    click (open->lowerLeftPageButtons[1]);
    open.tick();
    for (auto size : { juce::Point<int> (1044, 768), juce::Point<int> (2000, 1471) })
    {
        open->setSize (size.x, size.y);
        pumpMessages (30);
        const auto file = writeScreenshot (*open, "editor-arp-" + juce::String (size.x) + "x" + juce::String (size.y));
        // The pixel is checked in the image loaded back from the file, so the test covers what was
        // written and not just what was painted.
        const auto image = juce::ImageFileFormat::loadFrom (file);
        ASSERT_TRUE (image.isValid());
        const auto side = frameSideIn (*open, open->arpeggiatorPanel, 6);
        EXPECT_TRUE (isFrameYellow (image.getPixelAt (side.x, side.y))) << image.getPixelAt (side.x, side.y).toString();
    }
    // The PITCH mode as well, at the larger size.
    click (open->arpeggiatorPanel.pitchModeButton);
    pumpMessages (30);
    writeScreenshot (*open, "editor-arp-pitch-2000x1471");
}
