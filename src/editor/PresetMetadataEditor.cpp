/*
 * Shows a small form for a patch's bank, author, category and tags, filled from the constructor's
 * arguments. The constructor styles and wires the controls and sets the size last, which runs the
 * layout. From then on the controls themselves hold the edited state, and nothing is copied back
 * until APPLY reads them and calls onApply. Both buttons end in close(), which dismisses the
 * call-out box around the form.
 */
#include "editor/PresetMetadataEditor.h"

#include "editor/controls/SynthLookAndFeel.h"
#include "presets/PresetBrowserModel.h"
#include "presets/PresetEntries.h"

#include <array>
#include <utility>

namespace kavro::ui
{
namespace
{
constexpr juce::uint32 kFieldFill = 0xff171717, kFieldText = 0xffffc91c, kFieldOutline = 0xff4a4a4a;
constexpr juce::uint32 kLabelText = 0xff9a9a9a;

void styleField (juce::TextEditor& field, const juce::String& text, int maxLength, const juce::String& hint)
{
    field.setMultiLine (false);
    // Counted in characters; any character may be typed.
    field.setInputRestrictions (maxLength);
    // The hint is drawn only while the field is empty and is not part of its text: a blank author
    // reaches onApply as an empty string, not as USER.
    field.setTextToShowWhenEmpty (hint, juce::Colour (kLabelText));
    field.setColour (juce::TextEditor::backgroundColourId, juce::Colour (kFieldFill));
    field.setColour (juce::TextEditor::textColourId, juce::Colour (kFieldText));
    field.setColour (juce::TextEditor::outlineColourId, juce::Colour (kFieldOutline));
    field.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (kFieldText).withAlpha (0.75f));
    field.setText (text, juce::dontSendNotification); // after the colours: the text takes them when set
}

void styleButton (juce::TextButton& button, juce::uint32 fill, juce::uint32 text)
{
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (fill));
    button.setColour (juce::TextButton::textColourOffId, juce::Colour (text));
    button.getProperties().set (props::buttonSize, "standard");
}
} // namespace

PresetMetadataEditor::PresetMetadataEditor (const juce::String& bank, const juce::String& author,
                                            const juce::String& category, const juce::String& rawTags)
{
    // The pairs hold pointers, so the loop changes the member labels although each pair is a copy.
    for (auto [label, text] : { std::pair { &bankLabel, "BANK / COLLECTION" }, std::pair { &authorLabel, "AUTHOR" },
                                std::pair { &categoryLabel, "CATEGORY" }, std::pair { &tagsLabel, "TAGS" } })
    {
        label->setText (text, juce::dontSendNotification);
        label->setFont (juce::Font (12.0f, juce::Font::bold));
        label->setColour (juce::Label::textColourId, juce::Colour (kLabelText));
        label->setJustificationType (juce::Justification::centredLeft);
    }

    styleField (bankField, bank, kMaxPatchMetadataLength, "USER or Parent/Child");
    styleField (authorField, author, kMaxPatchMetadataLength, "USER");
    styleField (tagsField, rawTags, kMaxPatchTagsLength, "e.g. WARM ANALOG BASS");

    // Item ids start at 1 because a ComboBox reports 0 when nothing is selected, which the check
    // further down relies on.
    for (size_t i = 0; i < kPatchCategories.size(); ++i)
        categoryChoice.addItem (kPatchCategories[i], (int) i + 1);
    // Only the incoming category is upper-cased, so an entry of kPatchCategories can match only if
    // it is in upper case itself.
    const auto shown = category.isNotEmpty() ? category.toUpperCase() : juce::String (kFallbackCategory);
    for (size_t i = 0; i < kPatchCategories.size(); ++i)
        if (shown == kPatchCategories[i])
            categoryChoice.setSelectedId ((int) i + 1, juce::dontSendNotification);
    // A category outside the list is shown as plain text without becoming an item, so APPLY keeps
    // it: "xyz" is displayed and handed on as XYZ.
    if (categoryChoice.getSelectedId() == 0)
        categoryChoice.setText (shown, juce::dontSendNotification);
    categoryChoice.setColour (juce::ComboBox::backgroundColourId, juce::Colour (kFieldFill));
    categoryChoice.setColour (juce::ComboBox::textColourId, juce::Colour (kFieldText));
    categoryChoice.setColour (juce::ComboBox::outlineColourId, juce::Colour (kFieldOutline));

    styleButton (applyButton, 0xff3c3312, kFieldText);
    styleButton (cancelButton, 0xff252525, kLabelText);
    applyButton.onClick = [this] { apply(); };
    cancelButton.onClick = [this] { close(); };

    for (juce::Component* c : { (juce::Component*) &bankLabel, (juce::Component*) &authorLabel,
                                (juce::Component*) &categoryLabel, (juce::Component*) &tagsLabel,
                                (juce::Component*) &bankField, (juce::Component*) &authorField,
                                (juce::Component*) &tagsField, (juce::Component*) &categoryChoice,
                                (juce::Component*) &applyButton, (juce::Component*) &cancelButton })
        addAndMakeVisible (c);
    // Calls resized() at once, so the controls have their bounds before the form is first shown.
    setSize (kWidth, kHeight);
}

PresetMetadataEditor::~PresetMetadataEditor() = default;

void PresetMetadataEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff202020));
    g.setColour (juce::Colour (kFieldText));
    g.setFont (juce::Font (14.0f, juce::Font::bold));
    g.drawText ("USER PRESET METADATA", 14, 8, getWidth() - 28, 22, juce::Justification::centredLeft, true);
}

void PresetMetadataEditor::resized()
{
    auto area = getLocalBounds().reduced (14);
    const int w = area.getWidth();
    area.removeFromTop (24); // title

    // The order here is the order on screen. The second pointer is a plain Component because the
    // category row holds a combo box, not a text field.
    const std::array<std::pair<juce::Label*, juce::Component*>, 4> rows { {
        { &bankLabel, &bankField }, { &authorLabel, &authorField },
        { &categoryLabel, &categoryChoice }, { &tagsLabel, &tagsField } } };
    for (size_t i = 0; i < rows.size(); ++i)
    {
        if (i > 0)
            area.removeFromTop (3);
        const auto row = area.removeFromTop (36);
        const int labelWidth = juce::jmin (w, 112);
        rows[i].first->setBounds (row.withWidth (labelWidth));
        // At the width of 390 the inner area is 362 wide, so a field starts at x 128 and is 246
        // wide. The clamps keep the size from going negative when the form is narrower than its
        // labels.
        rows[i].second->setBounds (row.getX() + labelWidth + 2, row.getY() + 4, juce::jmax (0, w - labelWidth - 4),
                                   juce::jmax (0, row.getHeight() - 8));
    }

    area.removeFromTop (3);
    area.removeFromTop (6);
    auto buttons = area.removeFromTop (30);
    // Buttons are cut from the right, CANCEL first, so APPLY ends up to its left: 284 to 376 and
    // 184 to 276 at the design width.
    cancelButton.setBounds (buttons.removeFromRight (juce::jmin (buttons.getWidth(), 92)));
    buttons.removeFromRight (8);
    applyButton.setBounds (buttons.removeFromRight (juce::jmin (buttons.getWidth(), 92)));
}

void PresetMetadataEditor::apply()
{
    // Runs before close() and on this object, so the callback must not delete the editor.
    if (onApply)
        onApply (bankField.getText(), authorField.getText(), categoryChoice.getText(), tagsField.getText());
    close(); // whatever the write's outcome: it shows on the editor's status display
}

void PresetMetadataEditor::close()
{
    // Without an enclosing CallOutBox this does nothing, and the form stays until its owner
    // removes it.
    if (auto* box = findParentComponentOfClass<juce::CallOutBox>())
        box->dismiss();
}
} // namespace kavro::ui
