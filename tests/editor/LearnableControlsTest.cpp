// Right clicks on bound controls are kept for MIDI learn; choices report at once.

#include "EditorTestSupport.h"

using namespace kavro::test;
using kavro::ui::ControlHost;
using kavro::ui::HoverSlider;
using kavro::ui::ImmediateChoice;
using kavro::ui::MidiControl;

namespace
{
const auto rightButton = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);

// Stands in for the editor as both parent component and ControlHost. It records which controls ask
// for a menu or an entry and opens nothing itself.
struct RecordingHost : juce::Component, ControlHost
{
    void showMidiLearnMenu (juce::Component& c) override { menusFor.add (&c); }
    void showKnobValueEntry (HoverSlider& k) override { entriesFor.add (&k); }
    juce::Array<juce::Component*> menusFor, entriesFor;
};

// The knob is given no pointer to its host; being its child is the only link between them. The
// host is declared first, so the knob is destroyed before its parent.
struct Knob
{
    RecordingHost host;
    HoverSlider knob;
    Knob (bool bound)
    {
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setRange (0.0, 1.0);
        knob.setValue (0.5);
        // The reset value 0.0 differs from the current 0.5, so an unwanted reset by a double click
        // shows up in the value.
        knob.setDoubleClickReturnValue (true, 0.0);
        knob.setBounds (0, 0, 60, 60);
        // This property is the only difference between a bound and an unbound knob in these tests.
        if (bound)
            knob.getProperties().set (kavro::ui::props::midiParameter, "cutoff");
        host.addAndMakeVisible (knob);
    }
};
} // namespace

TEST (LearnableControls, RightClickOnBoundKnobOpensMenuAndMovesNothing)
{
    Knob k (true);
    const juce::Point<float> c (30.0f, 30.0f);
    sendMouse (k.knob, Mouse::down, c, rightButton, c);
    // Moving up 40 px would raise the value with the left button, so an unchanged 0.5 shows that
    // the slider never got the drag.
    sendMouse (k.knob, Mouse::drag, c.translated (0, -40), rightButton, c);
    sendMouse (k.knob, Mouse::up, c.translated (0, -40), rightButton, c);
    EXPECT_EQ (k.host.menusFor.size(), 1);
    EXPECT_EQ (k.host.menusFor[0], &k.knob);
    EXPECT_DOUBLE_EQ (k.knob.getValue(), 0.5);

    // A right double click does not reset it either.
    sendMouse (k.knob, Mouse::doubleClick, c, rightButton, c, 2);
    EXPECT_DOUBLE_EQ (k.knob.getValue(), 0.5);
    EXPECT_TRUE (k.host.entriesFor.isEmpty());

    // A left drag afterwards reaches the slider again.
    dragUp (k.knob, 60.0f);
    // Guards against the right click leaving the knob in a state that swallows later drags.
    EXPECT_GT (k.knob.getValue(), 0.5);
}

TEST (LearnableControls, RightClickOnUnboundKnobIsTheFrameworksOwn)
{
    Knob k (false);
    const juce::Point<float> c (30.0f, 30.0f);
    sendMouse (k.knob, Mouse::down, c, rightButton, c);
    sendMouse (k.knob, Mouse::up, c, rightButton, c);
    EXPECT_TRUE (k.host.menusFor.isEmpty());
    EXPECT_FALSE (k.knob.midiLearnClick);
}

TEST (LearnableControls, LeftDoubleClickOpensTheEntryOnRotaryKnobsAndResetsPlainSliders)
{
    Knob k (true);
    const juce::Point<float> c (30.0f, 30.0f);
    // The knob has a reset value of 0.0 as well, so keeping 0.5 shows that the entry replaces the
    // reset and does not follow it.
    sendMouse (k.knob, Mouse::doubleClick, c, juce::ModifierKeys::leftButtonModifier, c, 2);
    EXPECT_EQ (k.host.entriesFor.size(), 1);
    EXPECT_DOUBLE_EQ (k.knob.getValue(), 0.5);

    // A matrix OFFSET slider: a bound plain learnable slider, through the real editor.
    OpenEditor open;
    auto& slider = open->matrixOffsetSliders[0];
    // Declared after the open editor so that it detaches from the slider before the editor is
    // destroyed.
    KavroSynthesizerAudioProcessorEditor::SliderAttachment attachment (*open, "matrix1Offset", slider);
    open.setFromHost ("matrix1Offset", 0.25f);
    pumpMessages();
    // getDefaultValue is normalised to 0..1, while the slider works in the parameter's own range,
    // so it has to be converted before the two are compared.
    const double defaultValue = open.processor->getParameterTree().getParameter ("matrix1Offset")->convertFrom0to1 (
        open.processor->getParameterTree().getParameter ("matrix1Offset")->getDefaultValue());
    // If 0.25 were the default, the reset below could not be seen, so the test stops here.
    ASSERT_NE (slider.getValue(), defaultValue);
    const auto centre = slider.getLocalBounds().getCentre().toFloat();
    sendMouse (slider, Mouse::doubleClick, centre, rightButton, centre, 2);
    EXPECT_NE (slider.getValue(), defaultValue);
    sendMouse (slider, Mouse::doubleClick, centre, juce::ModifierKeys::leftButtonModifier, centre, 2);
    EXPECT_DOUBLE_EQ (slider.getValue(), defaultValue);
    EXPECT_FLOAT_EQ (open.plain ("matrix1Offset"), (float) defaultValue);
}

TEST (ImmediateChoice, ReportsSelectionsAtOnceUnlessMutedOrUnchanged)
{
    ImmediateChoice choice;
    for (int i = 1; i <= 3; ++i)
        choice.addItem ("Item " + juce::String (i), i);

    struct ValueCount : juce::Value::Listener
    {
        void valueChanged (juce::Value&) override { ++count; }
        int count = 0;
    } valueListener;
    juce::Value value;
    // Both Value objects now share one source, so the listener hears about the choice's changes
    // even when onSelect is not called.
    value.referTo (choice.getSelectedIdAsValue());
    value.addListener (&valueListener);

    juce::Array<int> selected;
    choice.selection().onSelect = [&] (int id) { selected.add (id); };

    choice.setSelectedId (2, juce::dontSendNotification); // even without notification
    EXPECT_EQ (selected, juce::Array<int> { 2 });

    choice.setSelectedId (2, juce::sendNotificationSync); // unchanged: nothing
    EXPECT_EQ (selected.size(), 1);

    choice.setSelectedId (0, juce::dontSendNotification); // nothing selected: value listeners only
    // juce::Value calls its listeners asynchronously and may merge several changes into one call,
    // hence the pump and a count of at least 1.
    pumpMessages (20);
    EXPECT_EQ (selected.size(), 1);
    EXPECT_GE (valueListener.count, 1);

    // The muted selection changes the shown text without a report. The flag must be clear again
    // afterwards, or the next pick would be lost.
    choice.selectMuted (3);
    EXPECT_EQ (selected.size(), 1);
    EXPECT_EQ (choice.getText(), "Item 3");
    EXPECT_FALSE (choice.selection().muted);

    choice.setSelectedId (1, juce::dontSendNotification); // after the mute, reported again
    EXPECT_EQ (selected, (juce::Array<int> { 2, 1 }));
    value.removeListener (&valueListener);
}

TEST (ImmediateChoice, OnSelectRunsBeforeOnChange)
{
    ImmediateChoice choice;
    choice.addItem ("A", 1);
    choice.addItem ("B", 2);
    juce::StringArray order;
    choice.selection().onSelect = [&] (int) { order.add ("select"); };
    choice.onChange = [&] { order.add ("change"); };
    // The default notification is asynchronous, so before the pump only onSelect has run; onChange
    // follows with the posted message.
    choice.setSelectedId (2); // as a user pick: change message asynchronously
    EXPECT_EQ (order, juce::StringArray { "select" });
    pumpMessages (30);
    EXPECT_EQ (order, (juce::StringArray { "select", "change" }));
}
