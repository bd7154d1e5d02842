// The right-click MIDI-learn menu of every control bound to a parameter: learn, cancel,
// remove, clear all, and for the two WAVE choices the oscillator's sync and wavetable
// switches. The learning itself runs in the processor's MidiLearn.

#include "editor/ParameterTexts.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

namespace
{
// The numbers start at 1 because a popup menu reports 0 when it is dismissed without a choice.
enum MenuItem
{
    learnItem = 1,
    cancelItem = 2,
    removeItem = 3,
    clearAllItem = 4,
    learnSyncItem = 5,
    noteItem = 6,
    learnWavetableItem = 7
};

// Only these two parameters get the extra sync and wavetable items, both when the menu is built
// and when its result is carried out.
bool isWaveParameter (const juce::String& id) { return id == "waveform" || id == "waveform2"; }

// The oscillator switch a WAVE choice's extra items arm.
juce::String oscillatorSwitchFor (const juce::String& waveId, const char* field)
{
    // For example "waveform2" with "Sync" gives "osc2Sync".
    return (waveId == "waveform" ? "osc1" : "osc2") + juce::String (field);
}

// Gives -1 unless the armed index lies in the assignment list and names a parameter, so callers
// can use the result as an index directly.
int armedIndexOf (const kavro::MidiLearn& learn)
{
    const int armed = learn.getArmedIndex();
    return armed >= 0 && armed < learn.getAssignmentCount() && learn.getParameterId (armed).isNotEmpty() ? armed : -1;
}

bool liesOnADisplay (juce::Point<int> screenPoint)
{
    for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
        if (display.totalArea.contains (screenPoint))
            return true;
    return false;
}
} // namespace

// Returns the ID the menu works on, or an empty string for a control without one. The slot number
// counts across pages: on matrixPage 2 the second row gives 2 * 4 + 1 + 1 = 10, so
// "matrix10MacroSource".
juce::String KavroSynthesizerAudioProcessorEditor::getMidiParameterId (juce::Component& control)
{
    // A matrix SOURCE with a macro chosen stands for its slot's macro source.
    for (size_t r = 0; r < matrixSourceChoices.size(); ++r)
        if (&control == &matrixSourceChoices[r] && matrixSourceChoices[r].getSelectedId() >= 12)
            return "matrix" + juce::String (matrixPage * 4 + (int) r + 1) + "MacroSource";
    return control.getProperties()[kavro::ui::props::midiParameter].toString();
}

// Only reads the learning state, to decide which items are enabled. A parameter that is not in the
// tree is shown by its ID.
juce::PopupMenu KavroSynthesizerAudioProcessorEditor::buildMidiLearnMenu (const juce::String& parameterId)
{
    const auto& learn = processor.getMidiLearn();
    const int index = learn.findAssignmentIndex (parameterId);
    auto* parameter = processor.getParameterTree().getParameter (parameterId);

    juce::PopupMenu menu;
    menu.addSectionHeader (parameter != nullptr ? parameter->getName (128) : parameterId);
    menu.addItem (learnItem, "MIDI Learn (absolute CC)", index >= 0);
    menu.addItem (cancelItem, "Cancel MIDI Learn", armedIndexOf (learn) >= 0);
    menu.addSeparator();
    // The item doubles as a display of the current assignment, so it stays visible but disabled
    // when there is nothing to remove.
    menu.addItem (removeItem, "Remove: " + kavro::ui::describeMidiAssignment (learn, parameterId),
                  index >= 0 && learn.getMapping (index).isValid());
    menu.addItem (clearAllItem, "Clear all MIDI assignments", learn.hasAnyMapping());
    if (isWaveParameter (parameterId))
    {
        menu.addItem (learnSyncItem, "MIDI Learn: Sync on/off");
        menu.addItem (learnWavetableItem, "MIDI Learn: Wavetable on/off");
    }
    menu.addSeparator();
    // Disabled, so it is information only and cannot be chosen.
    menu.addItem (noteItem, "Saved with this project; presets keep assignments", false);
    return menu;
}

// Takes the ID rather than the control, because the control may stand for another parameter by the
// time the menu closes.
void KavroSynthesizerAudioProcessorEditor::performMidiLearnMenuItem (const juce::String& parameterId, int result)
{
    auto& learn = processor.getMidiLearn();
    switch (result)
    {
        case learnItem: learn.armLearning (parameterId); break;
        case cancelItem: learn.updateLearnTimer(); break;
        case removeItem: learn.clearMapping (parameterId); break;
        case clearAllItem: learn.clearAllMappings(); break;
        case learnSyncItem:
            if (isWaveParameter (parameterId))
                learn.armLearning (oscillatorSwitchFor (parameterId, "Sync"));
            break;
        case learnWavetableItem:
            if (isWaveParameter (parameterId))
                learn.armLearning (oscillatorSwitchFor (parameterId, "Wavetable"));
            break;
        default: break; // dismissed, or the note
    }

    // Read after the switch, so the status shows the state the choice led to. While a parameter is
    // armed, the prompt to move a controller appears even if the menu was dismissed; with nothing
    // armed, a dismissed menu leaves the status alone.
    const int armed = armedIndexOf (learn);
    if (armed >= 0)
    {
        auto* parameter = learn.getParameter (armed);
        setStatus ("MIDI LEARN", (parameter != nullptr ? parameter->getName (128) : juce::String()) + " - move controller");
    }
    else if (result != 0)
        setStatus ("MIDI", kavro::ui::describeMidiAssignment (learn, parameterId));
}

void KavroSynthesizerAudioProcessorEditor::showMidiLearnMenu (juce::Component& control)
{
    // No menu opens for a parameter that cannot be learned, for a hidden control, or for one whose
    // centre lies on no display, where the menu would have no sensible place.
    const auto id = getMidiParameterId (control);
    if (processor.getMidiLearn().findAssignmentIndex (id) < 0 || ! control.isShowing()
        || ! liesOnADisplay (control.getScreenBounds().getCentre()))
        return;

    auto menu = buildMidiLearnMenu (id);
    // Without one of its own a menu would take the default look, not the control's.
    menu.setLookAndFeel (&control.getLookAndFeel());
    // The menu answers later, when the editor may already be closed. The safe pointer detects
    // that, and the ID is copied into the callback.
    juce::Component::SafePointer<KavroSynthesizerAudioProcessorEditor> editor (this);
    showEditorMenu (menu, juce::PopupMenu::Options().withTargetComponent (&control), [editor, id] (int result) {
        if (editor != nullptr)
            editor->performMidiLearnMenuItem (id, result);
    });
}
