// The modulation matrix pages: grouped menus, row bindings to the page's slots, choices
// mirrored from the slot parameters and written back, destination names that follow the
// oscillator and chorus modes.

#include "editor/PluginEditor.h"

#include "editor/ParameterTexts.h"
#include "processor/PluginProcessor.h"

namespace
{
// A non-selectable section heading of a compact menu, sized by the look and feel.
class MenuSectionHeading : public juce::PopupMenu::CustomComponent
{
public:
    // Passing false turns off automatic triggering, so a click on the heading does not pick it as
    // an item.
    explicit MenuSectionHeading (juce::String headingText) : juce::PopupMenu::CustomComponent (false), text (std::move (headingText)) {}

    void getIdealSize (int& idealWidth, int& idealHeight) override
    {
        // Only SynthLookAndFeel can measure a heading; under another look and feel a fixed 100 x
        // 26 is used.
        if (auto* laf = dynamic_cast<kavro::ui::SynthLookAndFeel*> (&getLookAndFeel()))
            laf->getIdealPopupMenuSectionHeaderSize (text, 24, idealWidth, idealHeight);
        else
            idealWidth = 100, idealHeight = 26;
    }

    void paint (juce::Graphics& g) override
    {
        getLookAndFeel().drawPopupMenuSectionHeader (g, getLocalBounds(), text);
    }

private:
    juce::String text;
};

struct MenuEntry
{
    const char* text;
    int id; // 0: a heading
};

// Appends the entries in the order given and does not clear the box first, so a second call
// extends the same menu, as the macro block of fillSourceMenu does.
void fillMenu (juce::ComboBox& box, std::initializer_list<MenuEntry> entries)
{
    for (const auto& e : entries)
    {
        if (e.id > 0)
        {
            box.addItem (e.text, e.id);
            continue;
        }
        // Headings carry ID 0, so the box does not count them; a separator item takes a custom component.
        juce::PopupMenu::Item heading;
        heading.isSeparator = true;
        // The item's reference-counted pointer takes ownership of the heading, so nothing here
        // deletes it.
        heading.customComponent = new MenuSectionHeading (e.text);
        box.getRootMenu()->addItem (heading);
    }
}

// IDs, not menu positions, carry the meaning: IDs 1 to 11 are the Source or Modifier value plus 1,
// and 12 to 19 are the macro number plus 11. Entries may move within the menu, but a changed ID
// would select a different source. Modifiers get no macros, as their choice is written to a single
// parameter.
void fillSourceMenu (juce::ComboBox& box, bool modifier)
{
    fillMenu (box, { { modifier ? "None" : "Off", 1 }, { "PERFORMANCE", 0 }, { "Mod Wheel", 2 }, { "Velocity", 3 },
                     { "Aftertouch", 4 }, { "Note", 10 }, { "Key Track", 11 }, { "ENVELOPE", 0 }, { "Amp Env", 8 },
                     { "Mod Env", 9 }, { "LFO", 0 }, { "LFO 1", 5 }, { "LFO 2", 6 }, { "LFO 3", 7 } });
    if (! modifier)
        fillMenu (box, { { "MACROS", 0 }, { "Macro 1", 12 }, { "Macro 2", 13 }, { "Macro 3", 14 }, { "Macro 4", 15 },
                         { "Macro 5", 16 }, { "Macro 6", 17 }, { "Macro 7", 18 }, { "Macro 8", 19 } });
}

// Each ID is the Destination value plus 1, whatever the order shown: "Filter Cutoff" is ID 1,
// value 0. IDs 9, 30 and 27 start with default texts that refreshMatrixDestinationNames replaces
// to suit the current modes.
void fillDestinationMenu (juce::ComboBox& box)
{
    fillMenu (box, { { "OSCILLATORS", 0 }, { "OSC 1 Pitch", 3 }, { "OSC 1 Fine Pitch", 12 }, { "OSC 1 Level", 5 },
                     { "OSC 1 Character", 9 }, { "OSC 2 Pitch", 4 }, { "OSC 2 Fine Pitch", 13 }, { "OSC 2 Level", 6 },
                     { "OSC 2 Puls", 30 }, { "Sub Level", 14 }, { "Noise Level", 15 },
                     { "FILTER", 0 }, { "Filter Cutoff", 1 }, { "Filter Resonance", 2 }, { "Filter Drive", 10 },
                     { "Filter Key Follow", 16 },
                     { "ENVELOPE / AMP", 0 }, { "Filter Env Amount", 11 }, { "Amp Level", 7 },
                     { "AMP ENVELOPE", 0 }, { "Amp Attack", 18 }, { "Amp Decay", 19 }, { "Amp Sustain", 20 },
                     { "Amp Release", 21 },
                     { "FILTER / MOD ENVELOPE", 0 }, { "Filter Attack", 22 }, { "Filter Decay", 23 },
                     { "Filter Sustain", 24 }, { "Filter Release", 25 },
                     { "VOICE", 0 }, { "Analog Voice", 17 },
                     { "FX", 0 }, { "All FX Mixes", 8 }, { "Phaser Mix", 26 }, { "Chorus Mix", 27 }, { "Delay Mix", 28 },
                     { "Reverb Mix", 29 } });
}

// A null pointer reads as 0, which the callers treat as the first choice, or as no macro.
int roundedSlotValue (std::atomic<float>* v) { return v == nullptr ? 0 : juce::roundToInt (v->load()); }
} // namespace

// Rows count from 0 within the page and slots from 1 across pages, four to a page: row 2 on page 1
// gives 2 + 4 + 1, so "matrix7" and the suffix.
juce::String KavroSynthesizerAudioProcessorEditor::matrixSlotId (int row, const char* suffix) const
{
    return "matrix" + juce::String (row + 4 * matrixPage + 1) + suffix;
}

void KavroSynthesizerAudioProcessorEditor::buildMatrixMenus()
{
    // Refilling brings back the default texts, so the remembered names must be forgotten too;
    // otherwise renameMatrixDestinationItem would find its text unchanged and leave the defaults
    // showing.
    for (auto& name : matrixDestinationItemNames)
        name = {};
    for (size_t r = 0; r < 4; ++r)
        for (auto* choice : { &matrixSourceChoices[r], &matrixModifierChoices[r], &matrixDestinationChoices[r] })
        {
            choice->setJustificationType (juce::Justification::centred);
            choice->setLookAndFeel (&compactMenuLookAndFeel);
            choice->clear (juce::dontSendNotification);
        }
    for (size_t r = 0; r < 4; ++r)
    {
        fillSourceMenu (matrixSourceChoices[r], false);
        fillSourceMenu (matrixModifierChoices[r], true);
        fillDestinationMenu (matrixDestinationChoices[r]);
    }
}

// Rebinds the four visible rows to the slots of matrixPage, so it has to run after that changes.
// All old attachments go first: make_unique builds the new one before the assignment destroys the
// old, and without the resets one slider would briefly be attached to two slots.
void KavroSynthesizerAudioProcessorEditor::refreshMatrixAttachments()
{
    for (auto& a : matrixOffsetAttachments)
        a.reset();
    for (auto& a : matrixDepthAttachments)
        a.reset();
    for (int r = 0; r < 4; ++r)
    {
        const auto i = (size_t) r;
        matrixSourceChoices[i].getProperties().set (kavro::ui::props::midiParameter, matrixSlotId (r, "Source"));
        matrixModifierChoices[i].getProperties().set (kavro::ui::props::midiParameter, matrixSlotId (r, "Modifier"));
        matrixDestinationChoices[i].getProperties().set (kavro::ui::props::midiParameter, matrixSlotId (r, "Destination"));
        matrixSlotLabels[i].setText (juce::String (r + 4 * matrixPage + 1), juce::dontSendNotification);
        matrixOffsetAttachments[i] = std::make_unique<SliderAttachment> (*this, matrixSlotId (r, "Offset"), matrixOffsetSliders[i]);
        matrixDepthAttachments[i] = std::make_unique<SliderAttachment> (*this, matrixSlotId (r, "Depth"), matrixDepthSliders[i]);
    }
    refreshMatrixChoices();
}

// Mirrors the slot values into the menus, adding 1 to turn a value into an ID. A macro above 0
// takes precedence over the plain source: macro 3 shows ID 14, "Macro 3", whatever slot[0] holds,
// while with macro 0 a source value of 4 shows ID 5, "LFO 1".
void KavroSynthesizerAudioProcessorEditor::refreshMatrixChoices()
{
    for (int r = 0; r < 4; ++r)
    {
        const auto& slot = matrixSlotValues[(size_t) (4 * matrixPage + r)];
        const int macro = roundedSlotValue (slot[4]);
        const auto i = (size_t) r;
        matrixSourceChoices[i].selectMuted (macro > 0 ? macro + 11 : roundedSlotValue (slot[0]) + 1);
        matrixModifierChoices[i].selectMuted (roundedSlotValue (slot[3]) + 1);
        matrixDestinationChoices[i].selectMuted (roundedSlotValue (slot[2]) + 1);
    }
}

void KavroSynthesizerAudioProcessorEditor::refreshMatrixDestinationNames (bool ensemble)
{
    static constexpr const char* kOsc1Names[] = { "OSC 1 Harmonic", "OSC 1 Edge",   "OSC 1 Pulse",
                                                  "OSC 1 Morph",    "OSC 1 Detune", "OSC 1 Oct Mix" };
    // Wavetable mode is tested before sync, and the waveform only counts when both are off. The
    // limit keeps the rounded waveform inside the six names.
    const juce::String osc1 = parameterValue ("osc1Wavetable") >= 0.5f ? "OSC 1 Position"
                              : parameterValue ("osc1Sync") >= 0.5f    ? "OSC 1 Shape"
                                  : kOsc1Names[juce::jlimit (0, 5, juce::roundToInt (parameterValue ("waveform")))];
    const juce::String osc2 = parameterValue ("osc2Wavetable") >= 0.5f ? "OSC 2 Position"
                              : parameterValue ("osc2Sync") >= 0.5f    ? "OSC 2 Shape"
                                                                       : "OSC 2 Puls";
    renameMatrixDestinationItem (matrixDestinationItemNames[0], 9, osc1);
    renameMatrixDestinationItem (matrixDestinationItemNames[1], 30, osc2);
    renameMatrixDestinationItem (matrixDestinationItemNames[2], 27, ensemble ? "Ensemble Mix" : "Chorus Mix");
}

// One remembered text stands for the item in all four menus, so an unchanged name costs a single
// comparison. This holds only while the menus are renamed together and the memory is cleared when
// they are refilled.
void KavroSynthesizerAudioProcessorEditor::renameMatrixDestinationItem (juce::String& remembered, int itemId,
                                                                        const juce::String& text)
{
    if (remembered == text)
        return;
    remembered = text;
    for (auto& choice : matrixDestinationChoices)
    {
        // Read before the text changes, so the test below uses the selection as it was.
        const int selected = choice.selection().id;
        choice.changeItemText (itemId, text);
        if (selected == itemId)
        {
            // Shown again under the new text; JUCE only relabels when asked to select it.
            auto& s = choice.selection();
            // The earlier state is put back rather than simply cleared, so a rename made while the
            // box is already muted does not unmute it.
            const bool wasMuted = s.muted;
            s.muted = true;
            choice.setSelectedId (itemId, juce::dontSendNotification);
            s.muted = wasMuted;
        }
    }
}

// ID 0 means that the box has no selection; writing it would give the value -1.
void KavroSynthesizerAudioProcessorEditor::setMatrixParameterFromChoice (int row, const char* suffix, int id)
{
    if (id <= 0)
        return;
    setParameterFromEditor (matrixSlotId (row, suffix), (float) (id - 1));
}

// The one menu writes to two parameters. ID 13 sets MacroSource to 13 - 11 = 2 and leaves Source
// alone; ID 5 sets Source to 4 and returns MacroSource to 0, since a leftover macro would still
// win in refreshMatrixChoices.
void KavroSynthesizerAudioProcessorEditor::matrixSourceSelected (int row, int id)
{
    auto& tree = processor.getParameterTree();
    auto* macro = tree.getParameter (matrixSlotId (row, "MacroSource"));
    auto* target = id > 11 ? macro : tree.getParameter (matrixSlotId (row, "Source"));
    const float value = (float) (id > 11 ? id - 11 : id - 1);
    const bool resetMacro = id <= 11 && macro->getValue() != 0.0f;
    const float normalised = target->convertTo0to1 (value);
    // Compared in normalised form, as getValue returns it, so choosing the current entry again
    // writes nothing and takes no snapshot.
    const bool changed = target->getValue() != normalised;
    // Taken once and before either write, so the snapshot holds the old source and the old macro
    // together. Going from a macro back to the source value still stored changes only the macro,
    // hence the second condition.
    if (changed || resetMacro)
        takeUndoSnapshot();
    if (changed)
        writeCompleteGesture (*target, normalised);
    if (resetMacro)
        writeCompleteGesture (*macro, 0.0f);
    setStatus ("Matrix " + juce::String (row + 4 * matrixPage + 1) + " Source", matrixSourceChoices[(size_t) row].getText());
}

// The callbacks capture the row, not the slot, and work out the slot number from matrixPage when
// they run. They therefore stay right after a page change without being installed again.
void KavroSynthesizerAudioProcessorEditor::installMatrixDisplayCallbacks()
{
    for (int r = 0; r < 4; ++r)
    {
        const auto i = (size_t) r;
        auto title = [this, r] (const char* what) { return "Matrix " + juce::String (r + 4 * matrixPage + 1) + " " + what; };
        matrixSourceChoices[i].selection().onSelect = [this, r] (int id) { matrixSourceSelected (r, id); };
        matrixOffsetSliders[i].onValueChange = [this, i, title] {
            setStatus (title ("Offset"), kavro::ui::formatFixed (matrixOffsetSliders[i].getValue(), 2));
        };
        matrixModifierChoices[i].selection().onSelect = [this, r, i, title] (int id) {
            setMatrixParameterFromChoice (r, "Modifier", id);
            setStatus (title ("Modifier"), matrixModifierChoices[i].getText());
        };
        matrixDepthSliders[i].onValueChange = [this, i, title] {
            setStatus (title ("Depth"), kavro::ui::formatFixed (matrixDepthSliders[i].getValue(), 2));
        };
        // The status takes the menu's own text, so a renamed destination is reported under its
        // current name.
        matrixDestinationChoices[i].selection().onSelect = [this, r, i, title] (int id) {
            setMatrixParameterFromChoice (r, "Destination", id);
            setStatus (title ("Destination"), matrixDestinationChoices[i].getText());
        };
    }
}
