// The editor's command handlers, through the editor in a window; their pure rules as tables.

#include "EditorTestSupport.h"

#include "editor/EditorCommands.h"
#include "support/SoftwareManagerLocation.h"

#include <limits>

using namespace kavro::test;

namespace
{
const juce::String kTempoRefused = "USE UP TO 6 CHARS, E.G. 120.5";

// Edits a label as a user does: a click opens it, the text goes in, Return ends the edit.
// The text is put in whole: a label closes its editor at a typed key when the window lacks
// the display's focus, which test processes running side by side take from each other.
void typeIntoLabel (juce::Label& label, const juce::String& text, bool pressReturn = true)
{
    const auto centre = label.getLocalBounds().getCentre().toFloat();
    sendMouse (label, Mouse::down, centre, juce::ModifierKeys::leftButtonModifier, centre);
    sendMouse (label, Mouse::up, centre, juce::ModifierKeys::leftButtonModifier, centre);
    auto* editor = label.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    editor->setText (text, false);
    if (pressReturn)
    {
        editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        pumpMessages (20);
    }
}

std::uint32_t tempoTenths (KavroSynthesizerAudioProcessor& p) { return p.arpTempoWord.load() & kavro::kArpTempoMask; }
bool followsHost (KavroSynthesizerAudioProcessor& p) { return (p.arpTempoWord.load() & kavro::kArpUseHostTempoBit) != 0; }

// A drag on a vertical wheel from its centre to a point a fraction of its height up (+) or down (-).
void pressWheel (juce::Slider& wheel, float fractionUp)
{
    const auto b = wheel.getLocalBounds().toFloat();
    const auto centre = b.getCentre();
    sendMouse (wheel, Mouse::down, centre, juce::ModifierKeys::leftButtonModifier, centre);
    sendMouse (wheel, Mouse::drag, centre.translated (0.0f, -fractionUp * b.getHeight()), juce::ModifierKeys::leftButtonModifier,
               centre);
}

void releaseWheel (juce::Slider& wheel)
{
    const auto centre = wheel.getLocalBounds().toFloat().getCentre();
    sendMouse (wheel, Mouse::up, centre, juce::ModifierKeys::leftButtonModifier, centre);
}
} // namespace

TEST (EditorCommandRules, TypedArpTempo)
{
    struct Case { const char* text; std::optional<std::int32_t> tenths; };
    const Case cases[] = {
        { "120,5", 1205 }, { "120.05", 1201 }, { "  99.9 ", 999 }, { "1000", 4000 }, { "5", 200 }, { "5.", 200 },
        { ".5", 200 }, { "400", 4000 }, { "20", 200 },
        { "1e3", std::nullopt }, { "12.0.1", std::nullopt }, { "1234567", std::nullopt }, { ".", std::nullopt },
        { "", std::nullopt }, { "-120", std::nullopt }, { "+120", std::nullopt }, { "12,0.1", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ (kavro::ui::parseArpTempoText (c.text), c.tenths) << "'" << c.text << "'";
}

TEST (EditorCommandRules, WheelValuesAndPercentTexts)
{
    struct Wheel { double position; int pitch; int mod; };
    const Wheel wheels[] = { { -1.0, 0, 0 }, { -0.5, 4096, 0 }, { 0.0, 8192, 0 }, { 0.5, 12288, 64 },
                             { 1.0, 16383, 127 }, { 2.0, 16383, 127 }, { -2.0, 0, 0 } };
    for (const auto& w : wheels)
    {
        EXPECT_EQ (kavro::ui::pitchWheelValueFor (w.position), w.pitch) << w.position;
        EXPECT_EQ (kavro::ui::modWheelValueFor (w.position), w.mod) << w.position;
    }
    EXPECT_EQ (kavro::ui::percentStatusText (0.5), "50 %");
    EXPECT_EQ (kavro::ui::percentStatusText (-0.254), "-25 %");
    EXPECT_EQ (kavro::ui::percentStatusText (-0.001), "0 %");
    EXPECT_EQ (kavro::ui::ringModText (0.35), "35%");
    EXPECT_DOUBLE_EQ (kavro::ui::ringModValueFromText ("35%"), 0.35);
    EXPECT_DOUBLE_EQ (kavro::ui::ringModValueFromText ("35"), 0.35);
    EXPECT_EQ (kavro::ui::ringModValueFromText ("1e4294967296"), std::numeric_limits<double>::infinity());
}

TEST (EditorCommands, ArpTempoLabelAndHostButton)
{
    OpenEditor open;
    auto& e = *open;
    auto& p = *open.processor;
    click (e.lowerLeftPageButtons[1]);
    ASSERT_TRUE (e.bpmValue.isShowing());

    // The default follows the host; the standalone program has no host tempo: manual shown.
    ASSERT_TRUE (followsHost (p));
    EXPECT_EQ (e.bpmValue.getText(), "120.0");
    EXPECT_TRUE (e.hostTempoButton.getToggleState());
    EXPECT_TRUE (e.hostTempoButton.getTooltip().startsWith ("HOST: follow DAW tempo when available."));

    // A comma is a decimal point; a typed tempo switches host following off with a snapshot.
    e.undoAvailable = false;
    typeIntoLabel (e.bpmValue, "120,5");
    EXPECT_EQ (tempoTenths (p), 1205u);
    EXPECT_FALSE (followsHost (p));
    EXPECT_TRUE (e.undoAvailable);
    EXPECT_EQ (e.bpmValue.getText(), "120.5");
    EXPECT_FALSE (e.hostTempoButton.getToggleState());

    // Refused texts leave the processor alone and give way to the tempo in force.
    for (const char* text : { "1e3", "12.0.1", "1234567", "." })
    {
        e.undoAvailable = false;
        typeIntoLabel (e.bpmValue, text);
        EXPECT_EQ (e.statusTitle.getText(), "ARP BPM") << text;
        EXPECT_EQ (e.statusMessage.getText(), kTempoRefused) << text;
        EXPECT_EQ (e.bpmValue.getText(), "120.5") << text;
        EXPECT_EQ (tempoTenths (p), 1205u) << text;
        EXPECT_FALSE (e.undoAvailable) << text;
    }
    typeIntoLabel (e.bpmValue, "1000");
    EXPECT_EQ (e.bpmValue.getText(), "400.0");
    typeIntoLabel (e.bpmValue, "5");
    EXPECT_EQ (e.bpmValue.getText(), "20.0");
    typeIntoLabel (e.bpmValue, "120.5");

    // HOST on again; then the tempo in force, typed, still switches it off and takes a snapshot.
    e.undoAvailable = false;
    click (e.hostTempoButton);
    EXPECT_TRUE (followsHost (p));
    EXPECT_EQ (tempoTenths (p), 1205u);
    EXPECT_TRUE (e.undoAvailable);
    e.undoAvailable = false;
    typeIntoLabel (e.bpmValue, "120.50");
    EXPECT_FALSE (followsHost (p));
    EXPECT_EQ (tempoTenths (p), 1205u);
    EXPECT_TRUE (e.undoAvailable);

    // With a host tempo and HOST on, the host's tempo shows, with the first tooltip.
    click (e.hostTempoButton);
    p.displayedHostBpm.store (98.6);
    open.tick();
    EXPECT_EQ (e.bpmValue.getText(), "98.6");
    EXPECT_TRUE (e.hostTempoButton.getTooltip().startsWith ("HOST: follow DAW tempo. Switch off"));

    // A label being edited keeps what is typed through the refreshes.
    typeIntoLabel (e.bpmValue, "13", false);
    p.displayedHostBpm.store (140.0);
    open.tick();
    ASSERT_TRUE (e.bpmValue.isBeingEdited());
    EXPECT_EQ (e.bpmValue.getCurrentTextEditor()->getText(), "13");
    e.bpmValue.hideEditor (true);
    open.tick();
    EXPECT_EQ (e.bpmValue.getText(), "140.0");
}

TEST (EditorCommands, PitchWheelSpringsBackModWheelStays)
{
    OpenEditor open;
    auto& e = *open;
    auto& p = *open.processor;

    pressWheel (e.pitchWheel, 0.6f); // past the top
    EXPECT_TRUE (e.pitchWheelHeld);
    EXPECT_EQ (p.pendingPitchWheel.load(), 16383);
    EXPECT_EQ (e.statusTitle.getText(), "PITCH BEND");
    EXPECT_EQ (e.statusMessage.getText(), "100 %");
    open.tick(); // a held wheel is not moved by the processor's value
    EXPECT_DOUBLE_EQ (e.pitchWheel.getValue(), 1.0);
    const auto centre = e.pitchWheel.getLocalBounds().toFloat().getCentre();
    sendMouse (e.pitchWheel, Mouse::drag, centre.translated (0.0f, e.pitchWheel.getHeight() * 0.6f),
               juce::ModifierKeys::leftButtonModifier, centre);
    EXPECT_EQ (p.pendingPitchWheel.load(), 0);
    releaseWheel (e.pitchWheel);
    EXPECT_FALSE (e.pitchWheelHeld);
    EXPECT_DOUBLE_EQ (e.pitchWheel.getValue(), 0.0);
    EXPECT_EQ (p.pendingPitchWheel.load(), 8192);
    EXPECT_EQ (e.statusMessage.getText(), "0 %");

    pressWheel (e.modWheel, 0.0f); // the middle of a 0..1 wheel
    releaseWheel (e.modWheel);
    EXPECT_FALSE (e.modWheelHeld);
    EXPECT_NEAR (e.modWheel.getValue(), 0.5, 0.05);
    EXPECT_EQ (p.pendingModWheel.load(), kavro::ui::modWheelValueFor (e.modWheel.getValue()));
    EXPECT_EQ (e.statusTitle.getText(), "MOD WHEEL");
    EXPECT_EQ (e.statusMessage.getText(), kavro::ui::percentStatusText (e.modWheel.getValue()));
}

TEST (EditorCommands, FullUnisonOnlyWhereUnisonMayChange)
{
    struct Case { float mono; float voicesIndex; bool changes; };
    const Case cases[] = { { 0.0f, 2.0f, true }, { 1.0f, 2.0f, false }, { 0.0f, 1.0f, false }, { 0.0f, 0.0f, false } };
    for (const auto& c : cases)
    {
        OpenEditor open;
        auto& e = *open;
        // The button is enabled from the last tick; the host changes the voice mode just before the click.
        open.setFromHost ("voiceMono", 0.0f);
        open.setFromHost ("unisonVoices", 4.0f);
        open.tick();
        ASSERT_TRUE (e.fullButton.isEnabled());
        open.setFromHost ("voiceMono", c.mono);
        open.setFromHost ("unisonVoices", c.voicesIndex);
        e.setStatus ("x", "y");
        click (e.fullButton);
        EXPECT_EQ (open.plain ("unisonPerformance") >= 0.5f, c.changes) << c.mono << " " << c.voicesIndex;
        EXPECT_EQ (e.fullButton.getToggleState(), c.changes);
        EXPECT_EQ (e.statusTitle.getText(), c.changes ? "UNISON" : "X");
        if (c.changes)
        {
            EXPECT_EQ (e.statusMessage.getText(), "PERFORMANCE");
            click (e.fullButton);
            EXPECT_LT (open.plain ("unisonPerformance"), 0.5f);
            EXPECT_EQ (e.statusMessage.getText(), "FULL");
        }
    }
}

TEST (EditorCommands, SubOctaveEnvelopeModeFilterAndOscillatorSwitches)
{
    OpenEditor open;
    auto& e = *open;
    e.setOscillatorPage (2);
    open.setFromHost ("subOctave", -2.0f);
    click (e.subOctaveButton);
    EXPECT_FLOAT_EQ (open.plain ("subOctave"), -1.0f);
    EXPECT_EQ (e.statusTitle.getText(), "SUB OCTAVE");
    EXPECT_EQ (e.statusMessage.getText(), "-1 OCT");
    click (e.subOctaveButton);
    EXPECT_FLOAT_EQ (open.plain ("subOctave"), -2.0f);
    EXPECT_EQ (e.statusMessage.getText(), "-2 OCT");
    EXPECT_EQ (e.subOctaveButton.getButtonText(), "-2 OCT");

    // CLASSIC writes the shown page's envelope mode.
    for (int page : { 0, 1 })
    {
        e.setEnvelopePage (page);
        const char* id = page == 1 ? "filterEnvelopeMode" : "ampEnvelopeMode";
        const bool before = open.plain (id) >= 0.5f;
        click (e.classicButton);
        EXPECT_NE (open.plain (id) >= 0.5f, before) << id;
        EXPECT_EQ (e.statusTitle.getText(), page == 1 ? "CUT ENVELOPE MODE" : "AMP ENVELOPE MODE");
        EXPECT_EQ (e.statusMessage.getText(), before ? "CLASSIC" : "ANALOG");
    }

    // The attachments write the switches; the handlers only report them.
    struct Case { juce::Button* button; const char* id; const char* title; const char* on; const char* off; };
    const Case cases[] = {
        { &e.filterBypassButton, "filterBypass", "FILTER", "OFF (BYPASS)", "ON" },
        { &e.hardSyncButton, "hardSync", "OSC HARD SYNC", "ON", "OFF" },
        { &e.formantLockButton, "osc2FormantLock", "OSC 2 FORMANT LOCK", "LOCKED", "TRACKING" },
    };
    for (const auto& c : cases)
        for (int round = 0; round < 2; ++round)
        {
            click (*c.button);
            const bool on = open.plain (c.id) >= 0.5f;
            EXPECT_EQ (on, c.button->getToggleState()) << c.id;
            EXPECT_EQ (e.statusTitle.getText(), c.title);
            EXPECT_EQ (e.statusMessage.getText(), on ? c.on : c.off);
        }
}

TEST (EditorCommands, MacroStatusOnlyOnTheMacrosPageAndRingModPercent)
{
    OpenEditor open;
    auto& e = *open;
    e.setStatus ("x", "y");
    open.setFromHost ("macro3", 0.5f); // the LOGO page: a move by the host or MIDI shows nothing
    EXPECT_EQ (e.statusTitle.getText(), "X");
    click (e.lowerLeftPageButtons[2]);
    dragUp (e.macroKnobs[2], 40.0f);
    EXPECT_EQ (e.statusTitle.getText(), "MACRO 3");
    EXPECT_EQ (e.statusMessage.getText(), kavro::ui::percentStatusText (open.plain ("macro3")));
    open.setFromHost ("macro3", 0.5f);
    EXPECT_EQ (e.statusMessage.getText(), "50 %");

    // RING MOD: typed as a percent into its box, with or without the sign.
    EXPECT_EQ (e.ringModSlider.getTextFromValue (0.35), "35%");
    for (const char* typed : { "35", "42%" })
    {
        e.ringModSlider.showTextBox();
        juce::Label* box = nullptr;
        for (auto* child : e.ringModSlider.getChildren())
            if (auto* l = dynamic_cast<juce::Label*> (child))
                box = l;
        ASSERT_NE (box, nullptr);
        auto* editor = box->getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        editor->setText (typed, false); // whole, as for the tempo label
        editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        pumpMessages (20);
        const double expected = juce::String (typed).getDoubleValue() / 100.0;
        EXPECT_NEAR (open.plain ("ringModMix"), expected, 1e-6) << typed;
        EXPECT_EQ (e.statusTitle.getText(), "RING MOD MIX");
        EXPECT_EQ (e.statusMessage.getText(), juce::String (juce::roundToInt (expected * 100)) + " %");
    }
}

TEST (EditorCommands, CategoryAndSortBoxes)
{
    OpenEditor open;
    auto& e = *open;
    const int allItems = e.presetBox.getNumItems();
    e.categoryBox.setSelectedId (3, juce::sendNotificationSync); // LEAD
    EXPECT_EQ (e.presets.comboQuickCategory, 2);
    EXPECT_GT (e.presetBox.getNumItems(), 0);
    EXPECT_LT (e.presetBox.getNumItems(), allItems); // the preset box lists the category only
    EXPECT_EQ (e.statusTitle.getText(), "CATEGORY");
    EXPECT_EQ (e.statusMessage.getText(), "LEAD");

    // OPEN BROWSER... opens the browser and leaves the box on the category it showed.
    e.setStatus ("x", "y");
    e.categoryBox.setSelectedId (99, juce::sendNotificationSync);
    EXPECT_EQ (e.categoryBox.getSelectedId(), 3);
    EXPECT_EQ (e.categoryBox.getText(), "LEAD");
    EXPECT_EQ (e.presets.comboQuickCategory, 2);
    EXPECT_EQ (e.statusTitle.getText(), "X");
    ASSERT_NE (e.browserWindow, nullptr);
    EXPECT_TRUE (e.browserWindow->isVisible());
    e.browserWindow->setVisible (false);

    e.sortBox.setSelectedId (8, juce::sendNotificationSync);
    EXPECT_EQ (e.presets.presetSortMode, 7);
    EXPECT_EQ (e.statusTitle.getText(), "SORT");
    EXPECT_EQ (e.statusMessage.getText(), "RATING HIGH-LOW");
}

TEST (EditorCommands, MidiResetEndsNotesAndClearsTheKeys)
{
    OpenEditor open;
    auto& p = *open.processor;
    playNote (p, 4);
    p.keyboardState.noteOn (1, 64, 1.0f);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    ASSERT_GT (p.countActiveVoices(), 0);

    click (open->midiResetButton);
    midi.clear(); // the block's buffer carries the keyboard's events out
    p.processBlock (buffer, midi);
    EXPECT_EQ (p.countActiveVoices(), 0);
    EXPECT_FALSE (p.keyboardState.isNoteOnForChannels (0xffff, 64));
    EXPECT_TRUE (p.keyboardRepaintRequested.load());
    open.tick();
    EXPECT_FALSE (p.keyboardRepaintRequested.load());
    p.releaseResources();
}

TEST (EditorCommands, ManagerReportsAMissingOrUnstartableProgram)
{
    struct Case { ManagerProgram program; const char* title; const char* message; };
    const Case cases[] = {
        { ManagerProgram::absent, "MANAGER", "Kavro Software Manager is not installed" },
        { ManagerProgram::notExecutable, "MANAGER", "Kavro Software Manager could not be started" },
        { ManagerProgram::startable, "X", "y" }, // started: nothing shown
    };
    const juce::TemporaryFile folder;
    OpenEditor open;
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        SoftwareManagerLocation::set (*open.processor, makeManagerProgram (folder.getFile().getChildFile (juce::String ((int) i)),
                                                                           cases[i].program));
        open->setStatus ("x", "y");
        click (open->managerButton);
        EXPECT_EQ (open->statusTitle.getText(), cases[i].title) << i;
        EXPECT_EQ (open->statusMessage.getText(), cases[i].message) << i;
    }
    folder.getFile().deleteRecursively();
}
