// The right-click MIDI-learn menu: its items read back from the menu, its results fed in
// as the menu would, and the right click on a real knob.

#include "EditorTestSupport.h"

using namespace kavro::test;

namespace
{
// A copy of the menu item fields under test, with equality, so that a whole menu can be compared
// in one EXPECT_EQ and read after the menu itself is gone.
struct Item
{
    juce::String text;
    int id = 0;
    bool enabled = false, header = false, separator = false;
    bool operator== (const Item& o) const
    {
        return text == o.text && id == o.id && enabled == o.enabled && header == o.header && separator == o.separator;
    }
};

// GoogleTest finds this operator through Item's namespace and prints mismatches with it, so it has
// to stay beside Item.
std::ostream& operator<< (std::ostream& out, const Item& i)
{
    return out << "{" << i.text << ", " << i.id << (i.enabled ? ", on" : ", off") << (i.header ? ", header" : "")
               << (i.separator ? ", separator" : "") << "}";
}

std::vector<Item> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<Item> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& i = it.getItem();
        // Ticks are checked here because Item does not carry them: a ticked entry fails whichever
        // test reads the menu.
        EXPECT_FALSE (i.isTicked) << i.text;
        items.push_back ({ i.text, i.itemID, i.isEnabled, i.isSectionHeader, i.isSeparator });
    }
    return items;
}

// Headers and separators have id 0 and still count as enabled, which is JUCE's default for an
// item. The expected values have to say so or the comparison fails.
Item header (const juce::String& text) { return { text, 0, true, true, false }; }
Item separator() { return { {}, 0, true, false, true }; }
Item item (int id, const juce::String& text, bool enabled) { return { text, id, enabled, false, false }; }

const juce::String kNote = "Saved with this project; presets keep assignments";

juce::String nameOf (OpenEditor& open, const char* id)
{
    return open.processor->getParameterTree().getParameter (id)->getName (128);
}

// Controller 74 on channel 1 through the processor, as a host delivers it.
void sendController74 (KavroSynthesizerAudioProcessor& p)
{
    // Prepared on the first call and left prepared for later ones, so a test that uses this helper
    // ends with releaseResources().
    if (! p.isPrepared())
        p.prepareToPlay (44100.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, 100), 0);
    // An armed parameter takes its controller inside processBlock, so the assignment exists as
    // soon as this returns.
    p.processBlock (buffer, midi);
}
} // namespace

TEST (MidiLearnMenu, ItemsFollowTheAssignments)
{
    OpenEditor open;
    auto& e = *open;
    const auto cutoff = nameOf (open, "cutoff");

    // With nothing armed and nothing assigned, items 2, 3 and 4 are present but disabled. The
    // layout stays the same and just the enabled flags and the text of item 3 change later.
    EXPECT_EQ (itemsOf (e.buildMidiLearnMenu ("cutoff")),
               (std::vector<Item> { header (cutoff), item (1, "MIDI Learn (absolute CC)", true),
                                    item (2, "Cancel MIDI Learn", false), separator(),
                                    item (3, "Remove: Not assigned", false), item (4, "Clear all MIDI assignments", false),
                                    separator(), item (6, kNote, false) }));

    // Learned on controller 74, channel 1; another parameter armed.
    e.performMidiLearnMenuItem ("cutoff", 1);
    // The controller uses up the learn armed for the cutoff. Arming the resonance afterwards gives
    // both states at once: Cancel is enabled by the armed learn, Remove and Clear by the cutoff's
    // assignment.
    sendController74 (*open.processor);
    e.performMidiLearnMenuItem ("resonance", 1);
    EXPECT_EQ (itemsOf (e.buildMidiLearnMenu ("cutoff")),
               (std::vector<Item> { header (cutoff), item (1, "MIDI Learn (absolute CC)", true),
                                    item (2, "Cancel MIDI Learn", true), separator(),
                                    item (3, "Remove: CC 74 / CH 1", true), item (4, "Clear all MIDI assignments", true),
                                    separator(), item (6, kNote, false) }));

    // Only the two WAVE choices offer the oscillator switches, between item 4 and the note.
    for (const char* id : { "waveform", "waveform2" })
    {
        const auto items = itemsOf (e.buildMidiLearnMenu (id));
        // Two more than the eight entries of the cutoff menu. This is an ASSERT because the lines
        // below index up to 8.
        ASSERT_EQ (items.size(), 10u) << id;
        // Enabled although the wave choices have no assignment of their own: the cutoff's is
        // enough for "Clear all".
        EXPECT_EQ (items[5], item (4, "Clear all MIDI assignments", true));
        EXPECT_EQ (items[6], item (5, "MIDI Learn: Sync on/off", true));
        EXPECT_EQ (items[7], item (7, "MIDI Learn: Wavetable on/off", true));
        EXPECT_EQ (items[8], separator());
    }
    EXPECT_EQ (itemsOf (e.buildMidiLearnMenu ("osc1Sync")).size(), 8u);
    open.processor->releaseResources();
}

TEST (MidiLearnMenu, ResultsArmCancelRemoveAndReport)
{
    OpenEditor open;
    auto& e = *open;
    auto& learn = open.processor->getMidiLearn();
    // A negative index means that nothing is armed. It becomes an empty string, so both states
    // compare as text.
    auto armedId = [&] { return learn.getArmedIndex() < 0 ? juce::String() : learn.getParameterId (learn.getArmedIndex()); };

    // Dismissed with nothing armed: the status stays.
    e.setStatus ("x", "y");
    // 0 is the result JUCE reports for a menu closed without a choice. The title reads back as "X"
    // because the status shows titles in capitals.
    e.performMidiLearnMenuItem ("cutoff", 0);
    EXPECT_EQ (e.statusTitle.getText(), "X");

    struct Case { const char* id; int result; const char* armed; };
    // The order of the rows matters. The last three send results that arm nothing for the cutoff
    // (5 is for the wave choices, 6 is the note, 42 is no item), so they expect osc2Wavetable to
    // remain armed from the row before.
    const Case arming[] = {
        { "cutoff", 1, "cutoff" },          { "waveform", 5, "osc1Sync" },      { "waveform2", 5, "osc2Sync" },
        { "waveform", 7, "osc1Wavetable" }, { "waveform2", 7, "osc2Wavetable" }, { "cutoff", 5, "osc2Wavetable" },
        { "cutoff", 6, "osc2Wavetable" },   { "cutoff", 42, "osc2Wavetable" },
    };
    for (const auto& c : arming)
    {
        e.performMidiLearnMenuItem (c.id, c.result);
        EXPECT_EQ (armedId(), c.armed) << c.id << " " << c.result;
        EXPECT_EQ (e.statusTitle.getText(), "MIDI LEARN");
        EXPECT_EQ (e.statusMessage.getText(), nameOf (open, c.armed) + " - move controller");
    }

    // A dismissal while something is armed rewrites that learn's status.
    e.setStatus ("x", "y");
    e.performMidiLearnMenuItem ("resonance", 0);
    EXPECT_EQ (e.statusTitle.getText(), "MIDI LEARN");

    e.performMidiLearnMenuItem ("cutoff", 2);
    EXPECT_EQ (armedId(), "");
    EXPECT_EQ (e.statusTitle.getText(), "MIDI");
    EXPECT_EQ (e.statusMessage.getText(), "Not assigned");

    // Learn, then remove; clear all.
    e.performMidiLearnMenuItem ("cutoff", 1);
    sendController74 (*open.processor);
    // Item 6 arms nothing. With no learn pending, it reports the assignment of the parameter it
    // was called for.
    e.performMidiLearnMenuItem ("cutoff", 6);
    EXPECT_EQ (e.statusMessage.getText(), "CC 74 / CH 1");
    e.performMidiLearnMenuItem ("cutoff", 3);
    EXPECT_EQ (e.statusTitle.getText(), "MIDI");
    EXPECT_EQ (e.statusMessage.getText(), "Not assigned");
    EXPECT_FALSE (learn.hasAnyMapping());
    e.performMidiLearnMenuItem ("resonance", 1);
    sendController74 (*open.processor);
    // Called for the cutoff while the assignment belongs to the resonance, which shows that item 4
    // is not limited to the parameter whose menu was opened.
    e.performMidiLearnMenuItem ("cutoff", 4);
    EXPECT_FALSE (learn.hasAnyMapping());
    open.processor->releaseResources();
}

TEST (MidiLearnMenu, MatrixSourceStandsForItsSlotsSourceOrMacroSource)
{
    OpenEditor open;
    auto& e = *open;
    e.setLowerPanelPage (true);
    e.setMatrixPage (1);
    // Row 0 of page 1 is slot 5, hence the matrix5 ids below.
    open.setFromHost ("matrix5Source", 4.0f); // LFO 1
    open.tick();
    EXPECT_EQ (e.getMidiParameterId (e.matrixSourceChoices[0]), "matrix5Source");
    open.setFromHost ("matrix5MacroSource", 3.0f); // Macro 3
    open.tick();
    // Macro items start at 12, and Macro 3 is 11 + 3 = 14. The source parameter still holds 4, so
    // the id returned next has to follow what the row shows.
    EXPECT_GE (e.matrixSourceChoices[0].getSelectedId(), 12);
    EXPECT_EQ (e.getMidiParameterId (e.matrixSourceChoices[0]), "matrix5MacroSource");
    EXPECT_EQ (e.getMidiParameterId (e.matrixModifierChoices[0]), "matrix5Modifier");
    EXPECT_EQ (e.getMidiParameterId (e.lowerLeftPageButtons[0]), ""); // bound to no parameter
}

TEST (MidiLearnMenu, RightClickOpensTheMenuInTheControlsLookThenLearnsThroughTheProcessor)
{
    OpenEditor open;
    auto& e = *open;
    auto& learn = open.processor->getMidiLearn();
    e.setStatus ("x", "y");
    // Relative to the knob, so the same point stays valid when the editor is moved.
    const auto centre = e.cutoffKnob.getLocalBounds().getCentre().toFloat();

    // Off every display (the virtual screen is small): no menu.
    e.setTopLeftPosition (4000, 4000);
    pumpMessages (40);
    sendMouse (e.cutoffKnob, Mouse::down, centre, juce::ModifierKeys::rightButtonModifier, centre);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    sendMouse (e.cutoffKnob, Mouse::up, centre, juce::ModifierKeys::rightButtonModifier, centre);

    // Moved so that the knob lies on the screen. The menu opens at once, as a modal desktop
    // window of its own in the knob's look and feel. (Read before the message loop runs: a
    // menu whose program lost the display's focus to another test closes itself.)
    e.setTopLeftPosition (e.getPosition() - e.cutoffKnob.getScreenBounds().getCentre() + juce::Point<int> (200, 200));
    pumpMessages (40);
    sendMouse (e.cutoffKnob, Mouse::down, centre, juce::ModifierKeys::rightButtonModifier, centre);
    auto* menuWindow = juce::Component::getCurrentlyModalComponent();
    ASSERT_NE (menuWindow, nullptr);
    EXPECT_NE (menuWindow, open.editor.get());
    EXPECT_TRUE (menuWindow->isOnDesktop());
    // Compared by address: the menu must use the very same look-and-feel object, not an equal one.
    EXPECT_EQ (&menuWindow->getLookAndFeel(), &e.cutoffKnob.getLookAndFeel());
    EXPECT_EQ (&menuWindow->getLookAndFeel(), (juce::LookAndFeel*) &e.lookAndFeel);
    sendMouse (e.cutoffKnob, Mouse::up, centre, juce::ModifierKeys::rightButtonModifier, centre);

    // Dismissed: nothing armed, status unchanged (the press itself showed the knob's value).
    e.setStatus ("x", "y");
    juce::PopupMenu::dismissAllActiveMenus();
    // The dismissal reaches the menu's callback through the message loop, so the checks below mean
    // something only after it has run.
    pumpMessages (40);
    EXPECT_LT (learn.getArmedIndex(), 0);
    EXPECT_EQ (e.statusTitle.getText(), "X");

    // Armed from the menu, learned from controller 74 on channel 1 at the next block.
    e.performMidiLearnMenuItem (e.getMidiParameterId (e.cutoffKnob), 1);
    sendController74 (*open.processor);
    // The assignment was made in the audio block. The editor picks it up and reports it on its
    // next poll.
    open.tick();
    EXPECT_EQ (e.statusTitle.getText(), "MIDI ASSIGNED");
    EXPECT_TRUE (e.statusMessage.getText().contains ("CC 74 / CH 1")) << e.statusMessage.getText();

    // A hidden control gets no menu.
    e.cutoffKnob.setVisible (false);
    // The knob is still where the menu opened before, so its being hidden is what must keep the
    // menu away.
    sendMouse (e.cutoffKnob, Mouse::down, centre, juce::ModifierKeys::rightButtonModifier, centre);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    open.processor->releaseResources();
}

TEST (MidiLearnMenu, AMenuOutlivingTheEditorCallsNothing)
{
    OpenEditor open;
    open->setTopLeftPosition (open->getPosition() - open->cutoffKnob.getScreenBounds().getCentre() + juce::Point<int> (200, 200));
    pumpMessages (40);
    const auto centre = open->cutoffKnob.getLocalBounds().getCentre().toFloat();
    sendMouse (open->cutoffKnob, Mouse::down, centre, juce::ModifierKeys::rightButtonModifier, centre);
    // Without an open menu the rest of the test would prove nothing, so it stops here.
    ASSERT_NE (juce::Component::getCurrentlyModalComponent(), nullptr);
    // The editor goes first, while its menu is still open. The dismissal then delivers the result
    // to a callback whose editor no longer exists, and the processor, which lives on, must show
    // nothing armed.
    open.editor.reset();
    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessages (60);
    EXPECT_LT (open.processor->getMidiLearn().getArmedIndex(), 0);
}
