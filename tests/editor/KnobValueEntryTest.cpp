// The typed value entry through the editor: a double click opens it on a knob, keys type into
// it, Return applies, a click elsewhere or Escape closes it; and where it opens.

#include "EditorTestSupport.h"

#include "editor/KnobValueEntry.h"

using namespace kavro::test;
using kavro::ui::KnobValueEntry;

namespace
{
using Editor = KavroSynthesizerAudioProcessorEditor;

// Sends the whole sequence down, up, down, double click, with a click count of 2 on the last two,
// so that handlers of the single presses run as well. The pump afterwards lets anything posted by
// the click take effect before the caller looks.
void doubleClick (juce::Component& c, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    const auto centre = c.getLocalBounds().getCentre().toFloat();
    sendMouse (c, Mouse::down, centre, mods, centre);
    sendMouse (c, Mouse::up, centre, mods, centre);
    sendMouse (c, Mouse::down, centre, mods, centre, 2);
    sendMouse (c, Mouse::doubleClick, centre, mods, centre, 2);
    pumpMessages (20);
}

// The reference is good only until the panel closes or another double click replaces it.
KnobValueEntry& openEntry (OpenEditor& open, Editor::HoverSlider& knob)
{
    doubleClick (knob);
    auto* entry = open->findKnobValueEntry();
    // A gtest ASSERT needs a void function, so a missing panel is reported by throwing, which
    // gtest counts as a failure of the running test.
    if (entry == nullptr)
        throw std::runtime_error ("no value entry opened");
    return *entry;
}

// Keys as the text field receives them from the keyboard.
void typeKeys (juce::TextEditor& field, const juce::String& text)
{
    // The keys go straight to the field, so no keyboard focus is needed. A freshly opened entry
    // has its text selected, so the first character replaces all of it. The pump is needed because
    // TextEditor reports text changes through a posted message.
    for (auto c : text)
        field.keyPressed (juce::KeyPress ((int) c, juce::ModifierKeys(), c));
    pumpMessages (20);
}

void pressKey (juce::Component& c, int keyCode)
{
    c.keyPressed (juce::KeyPress (keyCode));
    pumpMessages (30);
}

// A click through the window, as the mouse makes it, so the modal panel sees it.
void clickInWindow (juce::Component& editor, juce::Point<float> pos)
{
    auto* peer = editor.getPeer();
    ASSERT_NE (peer, nullptr);
    // Press and release are 5 ms apart at the same point, which makes them a plain click and not a
    // drag.
    const auto t = juce::Time::currentTimeMillis();
    using Source = juce::MouseInputSource;
    peer->handleMouseEvent (Source::InputSourceType::mouse, pos, juce::ModifierKeys::leftButtonModifier,
                            Source::defaultPressure, Source::defaultOrientation, t);
    peer->handleMouseEvent (Source::InputSourceType::mouse, pos, juce::ModifierKeys(), Source::defaultPressure,
                            Source::defaultOrientation, t + 5);
    pumpMessages (30);
}

// Pumps messages before it looks, so a panel that goes away asynchronously counts as closed.
bool entryClosed (OpenEditor& open)
{
    pumpMessages (30);
    return open->findKnobValueEntry() == nullptr;
}
} // namespace

TEST (KnobValueEntry, LeftDoubleClickOpensTheEntryRightDoesNothing)
{
    OpenEditor open;
    // The parameter holds seconds and the entry shows milliseconds, so 0.25 must open as 250.
    open.setFromHost ("attack", 0.25f);
    auto& knob = open->envelopeKnobs[0];

    // The right double click goes first, while no panel exists, so the null check cannot be
    // confused by an earlier one.
    doubleClick (knob, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (open->findKnobValueEntry(), nullptr);
    EXPECT_FLOAT_EQ (open.plain ("attack"), 0.25f);

    auto& entry = openEntry (open, knob);
    EXPECT_FLOAT_EQ (open.plain ("attack"), 0.25f) << "a double click must not reset the knob";
    EXPECT_TRUE (entry.isVisible());
    EXPECT_TRUE (entry.isCurrentlyModal());
    EXPECT_EQ (entry.getParentComponent(), open.editor.get());
    EXPECT_EQ (entry.getComponentID(), "kavroNumericValueEntry");
    EXPECT_EQ (entry.valueEditor.getComponentID(), "kavroNumericInput");
    EXPECT_EQ (entry.titleLabel.getText(), "Amp Attack");
    EXPECT_EQ (entry.valueEditor.getText(), "250");
    EXPECT_EQ (entry.valueEditor.getHighlightedRegion().getLength(), 3) << "the text opens selected";
    EXPECT_EQ (entry.unitLabel.getText(), "ms");
    EXPECT_EQ (entry.rangeLabel.getText(), "Range: 1 to 8000 ms   Step: 1");
    EXPECT_TRUE (entry.getTransform().isIdentity()) << "the panel lives in window pixels";

    // The layout of the full-size panel.
    EXPECT_EQ (entry.getWidth(), 336);
    EXPECT_EQ (entry.getHeight(), 190);
    // A 12 px margin runs all round. The field and unit share one row, 250 + 62 = 312 = 336 - 24.
    // Apply ends at 220 + 104 = 324, which is 336 - 12, and the buttons end at 150 + 28 = 178,
    // which is 190 - 12.
    const std::pair<juce::Component*, juce::Rectangle<int>> places[] = {
        { &entry.titleLabel, { 12, 12, 312, 24 } },    { &entry.valueEditor, { 12, 40, 250, 32 } },
        { &entry.unitLabel, { 262, 40, 62, 32 } },     { &entry.rangeLabel, { 12, 76, 312, 38 } },
        { &entry.messageLabel, { 12, 114, 312, 32 } }, { &entry.cancelButton, { 12, 150, 104, 28 } },
        { &entry.applyButton, { 220, 150, 104, 28 } },
    };
    for (const auto& [c, bounds] : places)
        EXPECT_EQ (c->getBounds(), bounds) << c->getName() << c->getComponentID();

    // A second double click replaces the panel; Escape closes it without a change.
    auto& second = openEntry (open, open->envelopeKnobs[1]);
    // From here on only the second panel may be used; the reference to the first one belongs to a
    // panel that has been replaced.
    EXPECT_EQ (second.titleLabel.getText(), "Amp Decay");
    int panels = 0;
    for (auto* child : open->getChildren())
        panels += child->getComponentID() == "kavroNumericValueEntry" ? 1 : 0;
    EXPECT_EQ (panels, 1) << "one panel at a time";
    pressKey (second.valueEditor, juce::KeyPress::escapeKey);
    EXPECT_TRUE (entryClosed (open));
    EXPECT_FLOAT_EQ (open.plain ("decay"), 0.25f);
}

TEST (KnobValueEntry, ReturnWritesOnlyAChangeAsOneGesture)
{
    struct Case
    {
        const char* typed; // null: Return on the text as opened
        float expected;
        bool snapshot;
        const char* title; // status afterwards
        const char* message;
    };
    // The rows separate three outcomes. Return on untouched text closes the panel and leaves even
    // the status alone. Typing the same value, 250 ms for 0.25 s, reports it but writes nothing. A
    // different value is written: "0.3 s" overrides the default unit and gives 300 ms, and "1,5 s"
    // shows that a decimal comma is accepted.
    const Case cases[] = {
        { nullptr, 0.25f, false, "BEFORE", "untouched" },
        { "250", 0.25f, false, "AMP ATTACK", "250 ms" },
        { "0.3 s", 0.3f, true, "AMP ATTACK", "300 ms" },
        { "1,5 s", 1.5f, true, "AMP ATTACK", "1500 ms" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed != nullptr ? c.typed : "(unedited)");
        OpenEditor open;
        open.setFromHost ("attack", 0.25f);
        auto& entry = openEntry (open, open->envelopeKnobs[0]);
        // The marker status is set after the panel has opened, so whatever the double click showed
        // cannot hide a status written by Return.
        open->setStatus ("before", "untouched");
        // The recorder starts after the host's write and the opening, so it sees just the gestures
        // made by Return.
        GestureRecorder gestures (*open.processor->getParameterTree().getParameter ("attack"));

        if (c.typed != nullptr)
            typeKeys (entry.valueEditor, c.typed);
        pressKey (entry.valueEditor, juce::KeyPress::returnKey);

        EXPECT_TRUE (entryClosed (open));
        EXPECT_NEAR (open.plain ("attack"), c.expected, 1e-6);
        EXPECT_EQ (open->undoAvailable, c.snapshot);
        // One begin and one end mean that the host gets the edit as a single move. An unchanged
        // value must produce neither, and no undo step.
        EXPECT_EQ (gestures.count ("begin"), c.snapshot ? 1 : 0);
        EXPECT_EQ (gestures.count ("end"), c.snapshot ? 1 : 0);
        EXPECT_EQ (open->statusTitle.getText(), c.title);
        EXPECT_EQ (open->statusMessage.getText(), c.message);
        EXPECT_NEAR (open->envelopeKnobs[0].getValue(), c.expected, 1e-6) << "the knob follows its parameter";
    }
}

TEST (KnobValueEntry, RefusalsKeepThePanelOpenAndWriteNothing)
{
    struct Case
    {
        const char* name;
        std::function<Editor::HoverSlider& (OpenEditor&)> prepare; // picks and readies the knob
        std::function<void (OpenEditor&)> meanwhile;                // what happens while the panel is open
        const char* typed;
        const char* message;
        // This is the parameter the panel was opened for, even if the knob has since been bound to
        // another one.
        const char* id;
    };
    const Case cases[] = {
        { "parse error", [] (OpenEditor& o) -> auto& { return o->envelopeKnobs[0]; }, [] (OpenEditor&) {}, "abc",
          "Enter a number or a listed position.", "attack" },
        { "sync switched by the host",
          [] (OpenEditor& o) -> auto& {
              // Sync has to be on, and seen by the editor's tick, before the panel opens. The host
              // then switches it off without a tick, so the refusal must come from a check made on
              // Return and not from the poll.
              o.setFromHost ("lfo1Sync", 1.0f);
              o.tick();
              return o->lfoKnobs[3];
          },
          [] (OpenEditor& o) { o.setFromHost ("lfo1Sync", 0.0f); }, "3", "Sync mode changed. Open the input again.",
          "lfo1Rate" },
        { "knob rebound by a page", [] (OpenEditor& o) -> auto& { return o->fxKnobs[0]; },
          [] (OpenEditor& o) { o->setFxUnitPage (1); }, "50", "Parameter changed. Close and open the input again.",
          "fxPhaserMix" },
        { "knob hidden", [] (OpenEditor& o) -> auto& { return o->fxKnobs[0]; },
          [] (OpenEditor& o) { o->setLowerPanelPage (true); }, "50", "Parameter changed. Close and open the input again.",
          "fxPhaserMix" },
        { "knob disabled",
          [] (OpenEditor& o) -> auto& {
              // Glide is usable only in mono mode, so the knob must be enabled by this switch and
              // a tick before it can be double clicked. The later switch back is ticked too,
              // because the refusal depends on the knob's enabled state.
              o.setFromHost ("voiceMono", 1.0f);
              o.tick();
              return o->glideKnob;
          },
          [] (OpenEditor& o) {
              o.setFromHost ("voiceMono", 0.0f);
              o.tick();
          },
          "100", "Control is disabled. Close or re-enable it before applying.", "glide" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OpenEditor open;
        auto& entry = openEntry (open, c.prepare (open));
        c.meanwhile (open);
        // The value is read after the interruption, so a change made by the interruption itself is
        // not mistaken for a write by the entry.
        const float before = open.plain (c.id);

        typeKeys (entry.valueEditor, c.typed);
        pressKey (entry.valueEditor, juce::KeyPress::returnKey);

        // Stops the test if the panel has closed or been replaced, because the lines below go on
        // using this reference.
        ASSERT_EQ (open->findKnobValueEntry(), &entry);
        EXPECT_TRUE (entry.isVisible());
        EXPECT_EQ (entry.messageLabel.getText(), c.message);
        EXPECT_EQ (open.plain (c.id), before);
        EXPECT_FALSE (open->undoAvailable);

        // The message goes with the next edit.
        typeKeys (entry.valueEditor, "1");
        EXPECT_TRUE (entry.messageLabel.getText().isEmpty());
    }
}

TEST (KnobValueEntry, LongPasteInsertsNothingAndItsMessageStays)
{
    OpenEditor open;
    auto& entry = openEntry (open, open->cutoffKnob);
    typeKeys (entry.valueEditor, "1200");

    // The four typed characters plus 77 make 81, one over the cap. The paste is refused as a whole
    // and not cut to fit.
    juce::SystemClipboard::copyTextToClipboard (juce::String::repeatedString ("9", 77));
    // With the caret at the end and nothing selected the paste can only append; a selection would
    // be replaced and would make room.
    entry.valueEditor.moveCaretToEnd();
    // JUCE's command modifier is Ctrl on Windows and Linux and Cmd on macOS, so this is the paste
    // shortcut on each of them.
    entry.valueEditor.keyPressed (juce::KeyPress ('v', juce::ModifierKeys::commandModifier, 0));
    pumpMessages (20);
    EXPECT_EQ (entry.valueEditor.getText(), "1200") << "77 more characters would pass the 80-character cap";
    const juce::String tooLong = "Use at most 80 characters. Edit the value and try again.";
    EXPECT_EQ (entry.messageLabel.getText(), tooLong);

    // Return does not apply the refused text; the message stays.
    pressKey (entry.valueEditor, juce::KeyPress::returnKey);
    // The visible text, 1200, would be a valid cutoff, yet Return must not apply it while the
    // refusal stands.
    EXPECT_EQ (open->findKnobValueEntry(), &entry);
    EXPECT_EQ (entry.messageLabel.getText(), tooLong);
    EXPECT_FLOAT_EQ (open.plain ("cutoff"), 12000.0f);

    // Exactly up to the cap is accepted, and the message clears.
    juce::SystemClipboard::copyTextToClipboard (juce::String::repeatedString ("0", 76));
    entry.valueEditor.keyPressed (juce::KeyPress ('v', juce::ModifierKeys::commandModifier, 0));
    pumpMessages (20);
    // 4 + 76 = 80, so the cap itself is still allowed.
    EXPECT_EQ (entry.valueEditor.getTotalNumChars(), 80);
    EXPECT_TRUE (entry.messageLabel.getText().isEmpty());
}

TEST (KnobValueEntry, ClickOutsideClosesWithoutApplying)
{
    OpenEditor open;
    auto& entry = openEntry (open, open->cutoffKnob);
    typeKeys (entry.valueEditor, "500");
    // The placement keeps the panel at least 8 px inside the editor, so (4, 4) is outside it
    // wherever the knob sits. The next check guards this in case the margin shrinks.
    const auto outside = juce::Point<float> (4.0f, 4.0f);
    ASSERT_FALSE (entry.getBounds().toFloat().contains (outside));

    clickInWindow (*open, outside);
    EXPECT_TRUE (entryClosed (open));
    EXPECT_FLOAT_EQ (open.plain ("cutoff"), 12000.0f);
    EXPECT_FALSE (open->undoAvailable);
}

TEST (KnobValueEntry, ChorusEntryFollowsTheEnsembleMode)
{
    OpenEditor open;
    open->setFxUnitPage (1);
    auto& entry = openEntry (open, open->fxKnobs[1]);
    EXPECT_EQ (entry.titleLabel.getText(), "Chorus Rate");

    // The mode changes the title but not the parameter behind the knob, so unlike a page switch it
    // must not make the later Return refuse.
    open.setFromHost ("fxChorusMode", 1.0f);
    pumpMessages (30);
    EXPECT_EQ (entry.titleLabel.getText(), "Ensemble Rate");

    typeKeys (entry.valueEditor, "2");
    pressKey (entry.valueEditor, juce::KeyPress::returnKey);
    EXPECT_TRUE (entryClosed (open));
    EXPECT_FLOAT_EQ (open.plain ("fxChorusRate"), 2.0f);
    EXPECT_EQ (open->statusTitle.getText(), "ENSEMBLE RATE");
    EXPECT_EQ (open->statusMessage.getText(), "2 Hz");
}

TEST (KnobValueEntry, EditorClosedWhileOpenLeavesAPanelThatOnlyCloses)
{
    OpenEditor open;
    // The safe pointer turns null once the panel is deleted, which lets the test tell a detached
    // panel from a destroyed one.
    juce::Component::SafePointer<KnobValueEntry> entry (&openEntry (open, open->cutoffKnob));
    typeKeys (entry->valueEditor, "500");
    // Destroys the editor while its panel is still modal. The processor lives on, so the cutoff
    // can still be read at the end.
    open.editor.reset();

    ASSERT_NE (entry, nullptr) << "the modal manager deletes it later";
    EXPECT_EQ (entry->getParentComponent(), nullptr);
    EXPECT_FALSE (entry->isVisible());
    entry->apply(); // the apply callback finds the editor gone and writes nothing
    pumpMessages (40);
    EXPECT_EQ (entry, nullptr);
    EXPECT_FLOAT_EQ (open.plain ("cutoff"), 12000.0f);
}

TEST (KnobValueEntry, PlacementBelowOrAboveAndInsideTheEditor)
{
    struct Case
    {
        juce::Rectangle<int> knob;
        int width, height;
        juce::Rectangle<int> expected;
    };
    // The gap to the knob and the margin to the editor are both 8. In the first row x is 420 - 168
    // = 252 and y is 140 + 8 = 148. Starting at 570 the panel ends at 760 = 768 - 8 and just fits;
    // one pixel lower it moves above. At the right edge x stops at 1044 - 8 - 336 = 700. In the
    // short editor neither side has room, so y is clamped to 8 and the height to 150 - 16 = 134.
    const Case cases[] = {
        { { 400, 100, 40, 40 }, 1044, 768, { 252, 148, 336, 190 } },  // below, centred
        { { 400, 522, 40, 40 }, 1044, 768, { 252, 570, 336, 190 } },  // fits exactly below
        { { 400, 523, 40, 40 }, 1044, 768, { 252, 325, 336, 190 } },  // one more: above, 523 - 198
        { { 400, 700, 40, 40 }, 1044, 768, { 252, 502, 336, 190 } },  // near the bottom: above
        { { 0, 100, 20, 20 }, 1044, 768, { 8, 128, 336, 190 } },      // left edge
        { { 1030, 100, 14, 14 }, 1044, 768, { 700, 122, 336, 190 } }, // right edge
        { { 50, 100, 40, 40 }, 300, 768, { 8, 148, 284, 190 } },      // narrow editor: W - 16, 8 inside
        { { 50, 50, 40, 40 }, 300, 150, { 8, 8, 284, 134 } },         // short editor: both bounds shrink
    };
    for (const auto& c : cases)
        EXPECT_EQ (kavro::ui::knobValueEntryBounds (c.knob, c.width, c.height), c.expected) << c.knob.toString();

    // Through the editor: an FX knob near the bottom of a small window opens the panel above it.
    OpenEditor open;
    open->setSize (1044, 768);
    auto& knob = open->fxKnobs[0];
    auto& entry = openEntry (open, knob);
    // The knob's area is converted to editor coordinates first, because the panel is placed in
    // window pixels and the knob may be drawn scaled.
    const auto knobArea = open->getLocalArea (&knob, knob.getLocalBounds());
    EXPECT_EQ (entry.getBounds(), kavro::ui::knobValueEntryBounds (knobArea, 1044, 768));
    EXPECT_LT (entry.getBottom(), knobArea.getY());
}

TEST (KnobValueEntry, Screenshots)
{
    for (const auto size : { juce::Point<int> (1044, 768), juce::Point<int> (2000, 1471) })
    {
        OpenEditor open;
        open->setSize (size.x, size.y);
        pumpMessages (30);
        open.setFromHost ("attack", 0.25f);
        auto& entry = openEntry (open, open->envelopeKnobs[0]);
        // The text is meant to be refused, so the screenshot shows the panel with a message in it.
        typeKeys (entry.valueEditor, "2 s5");
        pressKey (entry.valueEditor, juce::KeyPress::returnKey);
        ASSERT_EQ (entry.messageLabel.getText(), "Unit does not match this parameter (ms).");

        const auto file = writeScreenshot (*open, "value-entry-" + juce::String (size.x) + "x" + juce::String (size.y));
        const auto image = juce::ImageFileFormat::loadFrom (file);
        ASSERT_TRUE (image.isValid());
        // The panel's fill, between its title and field.
        const auto probe = entry.getBounds().getTopLeft() + juce::Point<int> (6, 38);
        // The probe at (6, 38) is left of the 12 px margin and between the title's bottom at 36
        // and the field's top at 40, so no child covers it. The colour is read from the saved
        // file, so the writing is tested too.
        EXPECT_EQ (image.getPixelAt (probe.x, probe.y).getARGB(), 0xff252728u);
    }
}
