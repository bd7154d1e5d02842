#pragma once

// The typed value entry: a small modal panel over the editor in which a knob's value is typed
// as a number with an optional unit, a listed name or a list position. The panel lives in the
// editor's window pixels, not in the scaled design space. Message thread only.

#include "editor/controls/TypedValues.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kavro::ui
{
class KnobValueEntry : public juce::Component
{
public:
    // (typed text, error to fill, whether the user changed the text): true closes the panel.
    using ApplyCallback = std::function<bool (const juce::String&, juce::String&, bool)>;

    static constexpr int kMaxCharacters = 80;
    static constexpr int kWidth = 336, kHeight = 190;

    KnobValueEntry (const juce::RangedAudioParameter& parameter, bool ensembleMode, const KnobValueFormat& format,
                    double currentValue, ApplyCallback onApply);

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void inputAttemptWhenModal() override;

    // Follows the chorus unit's mode in the title.
    void setEnsembleMode (bool ensembleMode);
    void apply();

    // The text field: every typed character and every paste passes the length cap here.
    class ValueEditor : public juce::TextEditor
    {
    public:
        explicit ValueEditor (KnobValueEntry& o) : owner (o) {}
        void insertTextAtCaret (const juce::String& text) override;

    private:
        KnobValueEntry& owner;
    };

    ValueEditor valueEditor { *this };
    enum RejectState { notRejected, insertionTooLong, applyFailed };
    int rejectState = notRejected;
    juce::String rejectedText;
    ApplyCallback onApply;
    const juce::RangedAudioParameter& parameter;
    juce::String initialText;
    bool edited = false;
    juce::Label titleLabel, unitLabel, rangeLabel, messageLabel;
    juce::TextButton applyButton { "Apply" }, cancelButton { "Cancel" };

private:
    void textChanged();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobValueEntry)
};

// Closes a panel: hidden, out of its modal state (which deletes it later) and out of its parent.
void dismissKnobValueEntry (KnobValueEntry& entry);

// Where the panel opens for a knob (its bounds in the editor's pixels) in a W x H editor:
// below the knob when there is room, else above it, always 8 pixels inside the edges.
juce::Rectangle<int> knobValueEntryBounds (juce::Rectangle<int> knob, int editorWidth, int editorHeight) noexcept;
} // namespace kavro::ui
