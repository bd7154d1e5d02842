/*
 * Ties sliders, buttons and choices to the processor's parameters in both directions. A parameter
 * change reaches its control through the attachment's callback, with ignoreCallbacks or a muted
 * selection keeping it from being written back. A user's change is first compared with the
 * parameter, then an undo snapshot is taken, and only then is the parameter written, so the
 * snapshot precedes the new value. Sliders spread this over a gesture with one snapshot; buttons
 * and choices write a complete gesture at once.
 */
#include "editor/controls/ParameterAttachments.h"

#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <limits>

namespace kavro::ui
{
// Indexed by the parameter's value, not by the voice count: index 2 is "4 VOICES".
const std::array<const char*, 5> kUnisonVoiceTexts { "1 VOICE", "2 VOICES", "4 VOICES", "6 VOICES", "8 VOICES" };

// The tolerance grows with the larger value: near 0.5 it is about 6e-8, roughly one float step, so
// only rounding noise counts as equal. The first test covers differences too small for a normal
// float.
bool valuesMatch (float a, float b) noexcept
{
    const float diff = std::abs (a - b);
    return diff <= std::numeric_limits<float>::min()
           || diff <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
}

namespace
{
juce::RangedAudioParameter& lookUp (KavroSynthesizerAudioProcessorEditor& editor, const juce::String& id)
{
    auto* p = editor.processor.getParameterTree().getParameter (id);
    // Every ID the editor binds is one of the processor's parameters.
    jassert (p != nullptr);
    return *p;
}

// A double range that follows the parameter's own float range, skew and snapping included.
juce::NormalisableRange<double> doubleRangeOf (const juce::RangedAudioParameter& p)
{
    // The lambdas hold their own copy of the range, so they don't depend on the parameter. Each
    // call copies it again because the captured one is const and the caller's start and end must
    // replace its own.
    const auto floatRange = p.getNormalisableRange();
    return { (double) floatRange.start, (double) floatRange.end,
             [floatRange] (double start, double end, double v) {
                 auto r = floatRange;
                 r.start = (float) start;
                 r.end = (float) end;
                 return (double) r.convertFrom0to1 ((float) v);
             },
             [floatRange] (double start, double end, double v) {
                 auto r = floatRange;
                 r.start = (float) start;
                 r.end = (float) end;
                 return (double) r.convertTo0to1 ((float) v);
             },
             [floatRange] (double start, double end, double v) {
                 auto r = floatRange;
                 r.start = (float) start;
                 r.end = (float) end;
                 return (double) r.snapToLegalValue ((float) v);
             } };
}
} // namespace

//==============================================================================
SliderAttachment::SliderAttachment (KavroSynthesizerAudioProcessorEditor& e, const juce::String& id, juce::Slider& s)
    : editor (e),
      slider (s),
      parameter (&lookUp (e, id)),
      attachment (*parameter, [this] (float v) {
          // The synchronous notification comes straight back to sliderValueChanged, where the flag
          // stops it. Restoring the previous state instead of false keeps an outer update
          // protected when calls nest.
          const bool previous = ignoreCallbacks;
          ignoreCallbacks = true;
          slider.setValue (v, juce::sendNotificationSync);
          ignoreCallbacks = previous;
      })
{
    // The text functions stay on the slider after this attachment is gone, so they capture the
    // parameter and not this.
    auto* p = parameter;
    slider.valueFromTextFunction = [p] (const juce::String& text) {
        return (double) p->convertFrom0to1 (p->getValueForText (text));
    };
    slider.textFromValueFunction = [p] (double value) { return p->getText (p->convertTo0to1 ((float) value), 0); };
    // The default value is stored normalised and must be converted to slider units. The modifier
    // makes an Alt click a reset as well.
    slider.setDoubleClickReturnValue (true, (double) p->convertFrom0to1 (p->getDefaultValue()), juce::ModifierKeys::altModifier);

    auto range = doubleRangeOf (*p);
    // A range built from functions starts with default interval and skew, so the parameter's own
    // are copied over.
    range.interval = (double) p->getNormalisableRange().interval;
    range.skew = (double) p->getNormalisableRange().skew;
    range.symmetricSkew = p->getNormalisableRange().symmetricSkew;
    slider.setNormalisableRange (range);

    // The range has to be in place before the first value arrives, or the slider would limit it to
    // its old range. The listener is added last, so none of this setup reaches sliderValueChanged.
    attachment.sendInitialUpdate();
    slider.valueChanged();
    slider.getProperties().set (props::midiParameter, id);
    slider.addListener (this);
}

SliderAttachment::~SliderAttachment()
{
    slider.removeListener (this);
    // A slider destroyed in mid-drag gets no drag end, so the open gesture is closed here to match
    // its begin.
    if (gestureOpen)
        attachment.endGesture();
}

void SliderAttachment::sliderValueChanged (juce::Slider*)
{
    if (ignoreCallbacks)
        return;
    const float value = (float) slider.getValue();
    // True until the open gesture has its snapshot. A drag with 30 changes thus takes one
    // snapshot, and its later changes skip the comparison, so dragging back to the starting value
    // is still written.
    if (! (gestureOpen && snapshotTaken))
    {
        if (valuesMatch (parameter->getValue(), parameter->convertTo0to1 (value)))
            return;
        // A change can arrive with a thumb held but no gesture open; it then opens one, and
        // sliderDragStarted won't begin a second.
        if (! gestureOpen && slider.getThumbBeingDragged() >= 0)
        {
            gestureOpen = true;
            snapshotTaken = false;
            attachment.beginGesture();
        }
        // Outside a gesture this stays false, so each such change takes its own snapshot.
        snapshotTaken = gestureOpen;
        editor.takeUndoSnapshot();
    }
    attachment.setValueAsPartOfGesture (value);
}

void SliderAttachment::sliderDragStarted (juce::Slider*)
{
    if (gestureOpen)
        return;
    gestureOpen = true;
    snapshotTaken = false;
    attachment.beginGesture();
}

void SliderAttachment::sliderDragEnded (juce::Slider*)
{
    if (! gestureOpen)
        return;
    gestureOpen = false;
    attachment.endGesture();
}

//==============================================================================
UndoableButtonAttachment::UndoableButtonAttachment (KavroSynthesizerAudioProcessorEditor& e, const juce::String& id,
                                                    juce::Button& b)
    : editor (e),
      button (b),
      parameter (&lookUp (e, id)),
      attachment (*parameter, [this] (float v) {
          // Setting the toggle state with a synchronous notification also calls buttonClicked, so
          // the flag is needed here too.
          const bool previous = ignoreCallbacks;
          ignoreCallbacks = true;
          button.setToggleState (v >= 0.5f, juce::sendNotificationSync);
          ignoreCallbacks = previous;
      })
{
    attachment.sendInitialUpdate();
    button.getProperties().set (props::midiParameter, id);
    button.addListener (this);
}

UndoableButtonAttachment::~UndoableButtonAttachment()
{
    button.removeListener (this);
}

void UndoableButtonAttachment::buttonClicked (juce::Button*)
{
    const bool on = button.getToggleState();
    if (ignoreCallbacks)
        return;
    // The parameter counts as on from 0.5 upwards, as in the callback above; a click that leaves
    // both sides agreeing takes no snapshot.
    if (on == (parameter->getValue() >= 0.5f))
        return;
    editor.takeUndoSnapshot();
    attachment.setValueAsCompleteGesture (on ? 1.0f : 0.0f);
}

//==============================================================================
VoiceChoiceAttachment::VoiceChoiceAttachment (KavroSynthesizerAudioProcessorEditor& e, const char* id, ImmediateChoice& c)
    : editor (e),
      choice (c),
      parameter (&lookUp (e, id)),
      attachment (*parameter, [this] (float v) { showParameterValue (v); })
{
    choice.getProperties().set (props::midiParameter, juce::String (id));
    attachment.sendInitialUpdate();
    choice.selection().onSelect = [this] (int itemId) { choiceSelected (itemId); };
}

VoiceChoiceAttachment::~VoiceChoiceAttachment()
{
    choice.selection().onSelect = nullptr;
}

// This ID alone brings in the mono rule and its own status text; any other ID is treated as the
// unison voice choice.
bool VoiceChoiceAttachment::isTriggerMode() const noexcept
{
    return parameter->getParameterID() == "triggerMode";
}

void VoiceChoiceAttachment::showParameterValue (float v)
{
    const int index = juce::roundToInt (v);
    // Item ids are one above the parameter's index, as 0 means no selection: value 2 shows item 3.
    // When choiceSelected has just written the parameter, the id already matches and the update
    // ends here.
    if (choice.selection().id == index + 1)
        return;
    choice.selectMuted (index + 1);
    showStatusFor (index);
}

// Accepts an item only if the choice is enabled and the id is within its item count; trigger mode
// also needs voiceMono at 0.5 or above. An accepted item that the parameter already holds only
// updates the status.
void VoiceChoiceAttachment::choiceSelected (int itemId)
{
    bool accepted = choice.isEnabled() && itemId <= choice.getNumItems();
    if (isTriggerMode())
    {
        auto* mono = editor.processor.getParameterTree().getRawParameterValue ("voiceMono");
        accepted = accepted && mono != nullptr && mono->load() >= 0.5f;
    }

    if (accepted)
    {
        const int index = itemId - 1;
        if (parameter->convertTo0to1 ((float) index) != parameter->getValue())
        {
            editor.takeUndoSnapshot();
            attachment.setValueAsCompleteGesture ((float) index);
        }
        showStatusFor (index);
        return;
    }

    // Refused: the choice goes back to the parameter at once.
    const int current = juce::roundToInt (parameter->convertFrom0to1 (parameter->getValue())) + 1;
    // Muted, so putting the old item back doesn't run choiceSelected again.
    if (current != choice.selection().id)
        choice.selectMuted (current);
    editor.refreshVoiceModeButtons();
}

void VoiceChoiceAttachment::showStatusFor (int index)
{
    if (isTriggerMode())
    {
        editor.setStatus ("Trigger Mode", choice.getText());
        return;
    }
    // Guards the lookup in the five-entry text table.
    if (index < 0 || index > 4)
        return;
    editor.setStatus ("Unison Voices", kUnisonVoiceTexts[(size_t) index]);
}
} // namespace kavro::ui
