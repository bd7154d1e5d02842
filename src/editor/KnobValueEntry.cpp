/*
 * Lets the user type a knob's value in a modal panel and hands the text to a callback that accepts
 * or refuses it. The field limits what is inserted, textChanged() keeps the message line up to
 * date, and apply() decides whether the panel closes. These three share rejectState and
 * rejectedText, which record the last refusal and the field content it belongs to, so a message
 * stays until the text really changes. Apply and Return lead to apply(), while Cancel, Escape and
 * a click outside lead to dismissKnobValueEntry().
 */
#include "editor/KnobValueEntry.h"

#include "editor/ParameterTexts.h"

namespace kavro::ui
{
namespace
{
// The limit is written out in the sentence, so it has to be changed together with kMaxCharacters.
constexpr const char* kTooLongMessage = "Use at most 80 characters. Edit the value and try again.";
constexpr juce::uint32 kPanelFill = 0xff252728, kPanelOutline = 0xffffc91c, kFieldFill = 0xff151515,
                       kLabelText = 0xffdddddd, kMessageText = 0xffffaaa0;
} // namespace

// The parameter is kept by reference for the title and must outlive the panel.
KnobValueEntry::KnobValueEntry (const juce::RangedAudioParameter& p, bool ensembleMode, const KnobValueFormat& format,
                                double currentValue, ApplyCallback callback)
    : onApply (std::move (callback)), parameter (p)
{
    setComponentID ("kavroNumericValueEntry");
    setName ("Enter value");

    titleLabel.setFont (juce::Font (14.0f, juce::Font::bold));
    titleLabel.setColour (juce::Label::textColourId, juce::Colour (kPanelOutline));
    titleLabel.setJustificationType (juce::Justification::centred);
    setEnsembleMode (ensembleMode);

    valueEditor.setComponentID ("kavroNumericInput");
    valueEditor.setMultiLine (false);
    valueEditor.setFont (juce::Font (18.0f));
    valueEditor.setSelectAllWhenFocused (true);
    valueEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (kFieldFill));
    valueEditor.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    // The starting text is kept so that apply() can tell an untouched value from a typed one. It
    // is set without a change message, so it does not count as an edit.
    initialText = formatForEditing (format, currentValue);
    valueEditor.setText (initialText, false);
    valueEditor.onTextChange = [this] { textChanged(); };

    unitLabel.setText (format.unit, juce::dontSendNotification);
    unitLabel.setJustificationType (juce::Justification::centred);
    rangeLabel.setText (describeRange (format), juce::dontSendNotification);
    rangeLabel.setFont (juce::Font (11.0f));
    messageLabel.setColour (juce::Label::textColourId, juce::Colour (kMessageText));
    messageLabel.setFont (juce::Font (11.0f));
    for (auto* label : { &unitLabel, &rangeLabel })
        label->setColour (juce::Label::textColourId, juce::Colour (kLabelText));

    for (auto* c : std::initializer_list<juce::Component*> { &titleLabel, &valueEditor, &unitLabel, &rangeLabel,
                                                             &messageLabel, &applyButton, &cancelButton })
        addAndMakeVisible (c);

    applyButton.onClick = [this] { apply(); };
    valueEditor.onReturnKey = [this] { apply(); };
    cancelButton.onClick = [this] { dismissKnobValueEntry (*this); };
    valueEditor.onEscapeKey = [this] { dismissKnobValueEntry (*this); };

    // Comes last because it triggers resized(), which lays out the children added above.
    setSize (kWidth, kHeight);
}

void KnobValueEntry::paint (juce::Graphics& g)
{
    const auto r = getLocalBounds().toFloat().reduced (0.75f);
    g.setColour (juce::Colour (kPanelFill));
    g.fillRoundedRectangle (r, 6.0f);
    g.setColour (juce::Colour (kPanelOutline));
    g.drawRoundedRectangle (r, 6.0f, 1.5f);
}

// Catches Escape while a button or the panel itself has the focus; the text field reports its own
// Escape through onEscapeKey.
bool KnobValueEntry::keyPressed (const juce::KeyPress& key)
{
    if (key != juce::KeyPress::escapeKey)
        return false;
    dismissKnobValueEntry (*this);
    return true;
}

// Of the height of 190, 166 remain inside the margins. The rows and gaps take 134, which leaves 32
// for buttons of 28. In a smaller panel the buttons shrink to what is left.
void KnobValueEntry::resized()
{
    auto area = getLocalBounds().reduced (12);
    titleLabel.setBounds (area.removeFromTop (24));
    area.removeFromTop (4);
    auto row = area.removeFromTop (32);
    unitLabel.setBounds (row.removeFromRight (62));
    valueEditor.setBounds (row);
    area.removeFromTop (4);
    rangeLabel.setBounds (area.removeFromTop (38));
    messageLabel.setBounds (area.removeFromTop (32));
    auto buttons = area.removeFromBottom (juce::jmin (area.getHeight(), 28));
    cancelButton.setBounds (buttons.removeFromLeft (104));
    applyButton.setBounds (buttons.removeFromRight (104));
}

void KnobValueEntry::inputAttemptWhenModal()
{
    // A click elsewhere in the editor closes the panel without applying.
    dismissKnobValueEntry (*this);
}

void KnobValueEntry::setEnsembleMode (bool ensembleMode)
{
    titleLabel.setText (parameterDisplayName (parameter, ensembleMode), juce::dontSendNotification);
}

// Any edit marks the text as changed for good, even if the user types the old value back in.
void KnobValueEntry::textChanged()
{
    edited = true;
    const auto text = valueEditor.getText();
    if (text.length() > kMaxCharacters)
    {
        messageLabel.setText (kTooLongMessage, juce::dontSendNotification);
        return;
    }
    if (rejectState != notRejected && text == rejectedText)
        return; // the refusal's message stays until the text moves on
    rejectState = notRejected;
    messageLabel.setText ({}, juce::dontSendNotification);
}

void KnobValueEntry::apply()
{
    const auto text = valueEditor.getText();
    // After a refused paste the field still holds the earlier text. Applying that would silently
    // set a value the user did not mean, so it is refused until the text changes.
    if (text.length() > kMaxCharacters || (rejectState == insertionTooLong && text == rejectedText))
    {
        messageLabel.setText (kTooLongMessage, juce::dontSendNotification);
        valueEditor.grabKeyboardFocus();
        return;
    }
    const bool changed = edited || text != initialText;
    juce::String error;
    // Without a callback the text counts as accepted and the panel just closes. On a refusal it
    // stays open with the callback's error and the focus back in the field.
    if (onApply != nullptr && ! onApply (text, error, changed))
    {
        rejectState = applyFailed;
        rejectedText = text;
        messageLabel.setText (error, juce::dontSendNotification);
        valueEditor.grabKeyboardFocus();
        return;
    }
    dismissKnobValueEntry (*this);
}

// Selected characters are replaced, so they count as free room: with 78 characters of which 3 are
// selected, 80 - (78 - 3) = 5 fit. Text that is too long is refused whole rather than cut. An
// empty insertion with a selection is a deletion and passes.
void KnobValueEntry::ValueEditor::insertTextAtCaret (const juce::String& text)
{
    const int selected = getHighlightedRegion().getLength();
    if (text.isEmpty() && selected == 0)
        return;
    const int room = juce::jmax (0, kMaxCharacters - (getTotalNumChars() - selected));
    if (text.length() <= room)
    {
        owner.rejectState = notRejected;
        juce::TextEditor::insertTextAtCaret (text);
        return;
    }
    owner.rejectState = insertionTooLong;
    owner.rejectedText = getTotalNumChars() > kMaxCharacters ? juce::String() : getText();
    owner.messageLabel.setText (kTooLongMessage, juce::dontSendNotification);
}

// The safe pointer turns null if the panel is deleted on leaving the modal state, so the parent is
// only asked to remove a panel that still exists.
void dismissKnobValueEntry (KnobValueEntry& entry)
{
    juce::Component::SafePointer<KnobValueEntry> panel (&entry);
    entry.setVisible (false);
    entry.exitModalState (0);
    if (panel != nullptr)
        if (auto* parent = panel->getParentComponent())
            parent->removeChildComponent (panel.getComponent());
}

// The 198 is the panel height of 190 plus a gap of 8. A knob at (400, 500) of 60 x 60 in a 1000 x
// 800 editor gives width 336, left 400 + 30 - 168 = 262 and top 568, as 560 + 198 still fits above
// 792. In a narrow editor the panel shrinks: at 300 wide it gets 284.
juce::Rectangle<int> knobValueEntryBounds (juce::Rectangle<int> knob, int w, int h) noexcept
{
    const int width = juce::jmax (0, juce::jmin (w, 352) - 16);
    const int height = KnobValueEntry::kHeight;
    int left = knob.getX() + knob.getWidth() / 2 - width / 2;
    int top = knob.getBottom() + 198 <= h - 8 ? knob.getBottom() + 8 : knob.getY() - 198;
    const int availW = juce::jmax (0, w - 16), availH = juce::jmax (0, h - 16);
    left = juce::jmax (8, juce::jmin (left, 8 + juce::jmax (0, availW - width)));
    top = juce::jmax (8, juce::jmin (top, 8 + juce::jmax (0, availH - height)));
    return { left, top, juce::jmin (width, availW), juce::jmin (height, availH) };
}
} // namespace kavro::ui
