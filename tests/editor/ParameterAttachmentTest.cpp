// Attachments through the real controls and a real processor: gestures as a host sees
// them, one undo snapshot per edit, host changes that move controls without writing back.

#include "EditorTestSupport.h"

#include <thread>

using namespace kavro::test;

namespace
{
juce::RangedAudioParameter& param (OpenEditor& open, const char* id)
{
    return *open.processor->getParameterTree().getParameter (id);
}
} // namespace

TEST (ParameterAttachment, ValueComparisonToleratesOnlyRounding)
{
    using kavro::ui::valuesMatch;
    EXPECT_TRUE (valuesMatch (0.5f, 0.5f));
    EXPECT_TRUE (valuesMatch (0.0f, std::numeric_limits<float>::min() * 0.5f));
    EXPECT_TRUE (valuesMatch (1.0f, std::nextafter (1.0f, 2.0f)));
    EXPECT_FALSE (valuesMatch (0.5f, 0.5001f));
    EXPECT_FALSE (valuesMatch (-0.25f, 0.25f));
}

TEST (ParameterAttachment, KnobDragIsOneGestureWithOneSnapshotAndUndoSwapsBack)
{
    OpenEditor open;
    auto& cutoff = param (open, "cutoff");
    const float before = open.plain ("cutoff");
    open.setFromHost ("cutoff", 2000.0f);
    pumpMessages();
    const float start = open.plain ("cutoff");
    ASSERT_NE (start, before);
    ASSERT_FALSE (open->undoAvailable);

    GestureRecorder recorder (cutoff);
    dragUp (open->cutoffKnob, 150.0f, 10);
    // The recorder sees one gesture around the values.
    ASSERT_GE (recorder.events.size(), 3);
    EXPECT_EQ (recorder.events[0], "begin");
    EXPECT_EQ (recorder.events[recorder.events.size() - 1], "end");
    EXPECT_EQ (recorder.count ("begin"), 1);
    EXPECT_EQ (recorder.count ("end"), 1);
    const float dragged = open.plain ("cutoff");
    EXPECT_GT (dragged, start);
    EXPECT_TRUE (open->undoAvailable);

    // UNDO restores the value before the drag (so no snapshot was kept mid-drag); a second UNDO swaps back.
    // The mouse leaves the knob for the button, as it does for a user: a knob still hovered
    // would write its own status at the next tick.
    sendMouse (open->cutoffKnob, Mouse::exit, {}, juce::ModifierKeys());
    click (open->undoButton);
    pumpMessages();
    EXPECT_FLOAT_EQ (open.plain ("cutoff"), start);
    EXPECT_EQ (open->statusTitle.getText(), "UNDO");
    EXPECT_EQ (open->statusMessage.getText(), "LAST EDIT RESTORED");
    EXPECT_NEAR (open->cutoffKnob.getValue(), start, 0.5);
    click (open->undoButton);
    pumpMessages();
    EXPECT_FLOAT_EQ (open.plain ("cutoff"), dragged);
}

TEST (ParameterAttachment, UndoWithNothingKept)
{
    OpenEditor open;
    open->undoLastPatchLoad();
    EXPECT_EQ (open->statusTitle.getText(), "UNDO");
    EXPECT_EQ (open->statusMessage.getText(), "NOTHING TO UNDO");
}

TEST (ParameterAttachment, OnlyEffectiveChangesTakeSnapshots)
{
    OpenEditor open;
    auto& knob = open->detuneKnob;
    GestureRecorder recorder (param (open, "unisonDetune"));

    knob.setValue (knob.getValue(), juce::sendNotificationSync); // the value it has: nothing
    EXPECT_FALSE (open->undoAvailable);
    EXPECT_TRUE (recorder.events.isEmpty());

    // Two changes outside a drag: two snapshots; UNDO goes back only before the second.
    knob.setValue (20.0, juce::sendNotificationSync);
    knob.setValue (30.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (open.plain ("unisonDetune"), 30.0f);
    open->undoLastPatchLoad();
    pumpMessages();
    EXPECT_FLOAT_EQ (open.plain ("unisonDetune"), 20.0f);
}

TEST (ParameterAttachment, HostChangesMoveControlsWithoutWritingBack)
{
    OpenEditor open;
    GestureRecorder recorder (param (open, "resonance"));
    std::thread host ([&] { param (open, "resonance").setValueNotifyingHost (0.8f); });
    host.join();
    recorder.events.clear();
    pumpMessages();
    EXPECT_NEAR (open->filterKnobs[0].getValue(), param (open, "resonance").convertFrom0to1 (0.8f), 1e-6);
    EXPECT_TRUE (recorder.events.isEmpty()); // no gesture, no write-back
    EXPECT_FALSE (open->undoAvailable);

    // A bound button's onClick runs on a host change.
    int clicks = 0;
    open->hardSyncButton.onClick = [&] { ++clicks; };
    open.setFromHost ("hardSync", 1.0f);
    pumpMessages();
    EXPECT_TRUE (open->hardSyncButton.getToggleState());
    EXPECT_EQ (clicks, 1);
    EXPECT_FALSE (open->undoAvailable);
}

TEST (ParameterAttachment, ButtonClicksWriteOneGestureWithASnapshot)
{
    OpenEditor open;
    GestureRecorder recorder (param (open, "hardSync"));
    click (open->hardSyncButton);
    pumpMessages();
    EXPECT_FLOAT_EQ (open.plain ("hardSync"), 1.0f);
    EXPECT_EQ (recorder.count ("begin"), 1);
    EXPECT_EQ (recorder.count ("end"), 1);
    EXPECT_TRUE (open->undoAvailable);
}

TEST (ParameterAttachment, VoiceChoices)
{
    OpenEditor open;
    ASSERT_LT (open.plain ("voiceMono"), 0.5f);

    // TRIGGER while not mono snaps back, writes nothing, keeps no snapshot.
    const float trigger = open.plain ("triggerMode");
    open->triggerChoice.setEnabled (true); // as a stale enabled state would allow
    open->triggerChoice.setSelectedId (2);
    EXPECT_EQ (open->triggerChoice.selection().id, (int) trigger + 1);
    EXPECT_FLOAT_EQ (open.plain ("triggerMode"), trigger);
    EXPECT_FALSE (open->undoAvailable);
    EXPECT_FALSE (open->triggerChoice.isEnabled()); // refreshed from the voice mode

    // Unison voices from the host: the item and the status.
    open->setStatus ("x", "y");
    open.setFromHost ("unisonVoices", 2.0f);
    pumpMessages();
    EXPECT_EQ (open->unisonChoice.getText(), "4");
    EXPECT_EQ (open->statusTitle.getText(), "UNISON VOICES");
    EXPECT_EQ (open->statusMessage.getText(), "4 VOICES");
    open->setStatus ("x", "y");
    open.setFromHost ("unisonVoices", 2.0f);
    pumpMessages();
    EXPECT_EQ (open->statusTitle.getText(), "X");

    // A user pick: one snapshot and the value; in mono the trigger choice takes Legato.
    open->unisonChoice.setSelectedId (5);
    EXPECT_FLOAT_EQ (open.plain ("unisonVoices"), 4.0f);
    EXPECT_TRUE (open->undoAvailable);
    open.setFromHost ("voiceMono", 1.0f);
    open.tick();
    open->triggerChoice.setSelectedId (2);
    EXPECT_FLOAT_EQ (open.plain ("triggerMode"), 1.0f);
    EXPECT_EQ (open->statusTitle.getText(), "TRIGGER MODE");
    EXPECT_EQ (open->statusMessage.getText(), "Legato");
}

TEST (ParameterAttachment, DoubleClickValueIsTheParametersDefault)
{
    OpenEditor open;
    EXPECT_TRUE (open->cutoffKnob.isDoubleClickReturnEnabled());
    EXPECT_DOUBLE_EQ (open->cutoffKnob.getDoubleClickReturnValue(), 12000.0);
    // Skew and interval of the parameter carry over to the knob.
    EXPECT_NEAR (open->cutoffKnob.valueToProportionOfLength (12000.0), param (open, "cutoff").convertTo0to1 (12000.0f), 1e-6);
}
