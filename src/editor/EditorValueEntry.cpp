// Opening, closing and applying the typed value entry of a knob.

#include "editor/PluginEditor.h"

#include "editor/KnobValueEntry.h"
#include "editor/ParameterTexts.h"
#include "processor/PluginProcessor.h"

namespace props = kavro::ui::props;

// Searches the direct children instead of keeping a pointer, because the modal manager deletes the
// panel and a stored pointer could outlive it. Returns null when no entry is open.
kavro::ui::KnobValueEntry* KavroSynthesizerAudioProcessorEditor::findKnobValueEntry() const
{
    for (auto* child : getChildren())
        if (child->getComponentID() == "kavroNumericValueEntry")
            if (auto* entry = dynamic_cast<kavro::ui::KnobValueEntry*> (child))
                return entry;
    return nullptr;
}

void KavroSynthesizerAudioProcessorEditor::closeKnobValueEntry()
{
    if (auto* entry = findKnobValueEntry())
        kavro::ui::dismissKnobValueEntry (*entry);
}

// Does nothing for a knob that is disabled or has no known parameter. Parameter and format are
// fixed at opening time, so the apply callback checks again that they still fit the knob.
void KavroSynthesizerAudioProcessorEditor::showKnobValueEntry (HoverSlider& knob)
{
    auto& parameters = processor.getParameterTree();
    const juce::String parameterId = knob.getProperties()[props::midiParameter].toString();
    auto* parameter = parameterId.isNotEmpty() ? parameters.getParameter (parameterId) : nullptr;
    if (parameter == nullptr || ! knob.isEnabled())
        return;

    // Comes after the checks, so a refused request leaves an entry that is already open alone.
    closeKnobValueEntry();
    dismissKnobHoverPopup();

    const auto format = kavro::ui::makeKnobValueFormat (*parameter, parameters);
    const double current = parameter->convertFrom0to1 (parameter->getValue());
    const std::atomic<float>* chorusMode = parameterId.startsWith ("fxChorus") ? parameters.getRawParameterValue ("fxChorusMode")
                                                                              : nullptr;
    // Reads the mode at each call, so the name in the status line follows a mode switch made while
    // the panel is open. Values from 0.5 up mean Ensemble.
    auto isEnsemble = [chorusMode] { return chorusMode != nullptr && chorusMode->load() >= 0.5f; };

    // The panel can outlive the knob or the editor, hence the safe pointers. True means there is
    // nothing left to correct; false comes with an error text.
    auto apply = [editor = juce::Component::SafePointer<KavroSynthesizerAudioProcessorEditor> (this),
                  control = juce::Component::SafePointer<HoverSlider> (&knob), parameter, format,
                  isEnsemble] (const juce::String& text, juce::String& error, bool changed) {
        if (editor == nullptr || control == nullptr || ! changed)
            return true;
        // A knob can be given another parameter while the panel is open. Without this comparison
        // the typed value would go to a parameter the knob no longer shows.
        if (control->getProperties()[props::midiParameter].toString() != parameter->getParameterID()
            || ! control->isVisible())
        {
            error = "Parameter changed. Close and open the input again.";
            return false;
        }
        if (! control->isEnabled())
        {
            error = "Control is disabled. Close or re-enable it before applying.";
            return false;
        }
        if (format.syncParameterId.isNotEmpty()
            && editor->parameterValue (format.syncParameterId.toRawUTF8()) != format.syncValue)
        {
            error = "Sync mode changed. Open the input again.";
            return false;
        }
        double value = 0.0;
        if (! kavro::ui::parseTypedValue (format, text, value, error))
            return false;

        const float normalised = parameter->convertTo0to1 ((float) value);
        // Text that leaves the value unchanged adds no undo step. The snapshot has to precede the
        // write to hold the old value.
        if (normalised != parameter->getValue())
        {
            editor->takeUndoSnapshot();
            KavroSynthesizerAudioProcessorEditor::writeCompleteGesture (*parameter, normalised);
        }
        // Reads the parameter back instead of echoing the text, so the status shows the value it
        // really holds.
        auto message = kavro::ui::formatForEditing (format, parameter->convertFrom0to1 (parameter->getValue()));
        if (! format.isList() && format.unit.isNotEmpty())
            message << " " << format.unit;
        editor->setStatus (kavro::ui::parameterDisplayName (*parameter, isEnsemble()), message);
        return true;
    };

    auto* entry = new kavro::ui::KnobValueEntry (*parameter, isEnsemble(), format, current, std::move (apply));
    addAndMakeVisible (entry);
    entry->setBounds (kavro::ui::knobValueEntryBounds (getLocalArea (&knob, knob.getLocalBounds()), getWidth(), getHeight()));
    entry->toFront (false);
    // The modal manager owns the panel from here and deletes it once it is dismissed.
    entry->enterModalState (true, nullptr, true);
    // Focus comes last because JUCE gives it only to a component that is already showing.
    entry->valueEditor.grabKeyboardFocus();
    entry->valueEditor.selectAll();
}
