/*
 * Exercises the preset metadata dialog in one pass: its layout and starting texts, then the length
 * limits of its text fields, then the values handed to the apply callback. All steps share one
 * dialog, so their order matters. What the limit checks leave in the fields is what the callback
 * receives at the end.
 */
#include "EditorTestSupport.h"

#include "editor/PresetMetadataEditor.h"

namespace kavro::test
{
namespace
{
// Sends each character through the field's own key handling, so a length limit applies as it does
// to real typing.
void type (juce::TextEditor& field, const juce::String& text)
{
    field.grabKeyboardFocus();
    for (auto c : text)
        field.keyPressed (juce::KeyPress ((int) c, 0, c));
}
} // namespace

TEST (PresetMetadataEditor, LayoutFieldsAndLimits)
{
    ui::PresetMetadataEditor dialog ("Synths", "", "pad", "warm pad");
    // A component can take keyboard focus only while it is showing, and the typing and pasting
    // below ask for focus.
    dialog.addToDesktop (0);
    dialog.setVisible (true);

    struct Case
    {
        juce::Component* component;
        juce::Rectangle<int> bounds;
    };
    // Labels are taller than fields but share their centre line: 38 + 36 / 2 and 42 + 28 / 2 are
    // both 56.
    for (const auto& c : { Case { &dialog.bankLabel, { 14, 38, 112, 36 } }, Case { &dialog.tagsLabel, { 14, 155, 112, 36 } },
                           Case { &dialog.bankField, { 128, 42, 246, 28 } }, Case { &dialog.authorField, { 128, 81, 246, 28 } },
                           Case { &dialog.categoryChoice, { 128, 120, 246, 28 } }, Case { &dialog.tagsField, { 128, 159, 246, 28 } },
                           Case { &dialog.applyButton, { 184, 200, 92, 30 } }, Case { &dialog.cancelButton, { 284, 200, 92, 30 } } })
        EXPECT_EQ (c.component->getBounds(), c.bounds) << c.component->getBounds().toString();
    EXPECT_EQ (dialog.getWidth(), 390);
    EXPECT_EQ (dialog.getHeight(), 248);

    EXPECT_EQ (dialog.tagsField.getText(), "warm pad") << "the tags as stored";
    EXPECT_EQ (dialog.categoryChoice.getText(), "PAD");
    EXPECT_EQ (dialog.categoryChoice.getNumItems(), 9);
    EXPECT_EQ (dialog.authorField.getTextToShowWhenEmpty(), "USER");
    EXPECT_EQ (dialog.applyButton.getProperties()["kavroButtonSize"].toString(), "standard");
    EXPECT_EQ (ui::PresetMetadataEditor ("", "", "", "").categoryChoice.getText(), "OTHER");

    // Bank and author hold 48 characters, typed or pasted; tags 160.
    dialog.bankField.setText (juce::String::repeatedString ("b", 47), false);
    // Typing inserts at the caret, so it must stand after the 47 letters for "x" to become the
    // 48th.
    dialog.bankField.moveCaretToEnd();
    type (dialog.bankField, "xy");
    EXPECT_EQ (dialog.bankField.getText(), juce::String::repeatedString ("b", 47) + "x") << "a 49th character does nothing";

    dialog.authorField.clear();
    juce::SystemClipboard::copyTextToClipboard (juce::String::repeatedString ("0123456789", 6));
    dialog.authorField.grabKeyboardFocus();
    dialog.authorField.paste();
    // A paste that is too long is cut, not refused: of 60 digits the first 48 stay, ending in 7.
    EXPECT_EQ (dialog.authorField.getText(), juce::String::repeatedString ("0123456789", 5).substring (0, 48));

    dialog.tagsField.clear();
    juce::SystemClipboard::copyTextToClipboard (juce::String::repeatedString ("w", 200));
    dialog.tagsField.grabKeyboardFocus();
    dialog.tagsField.paste();
    EXPECT_EQ (dialog.tagsField.getText().length(), 160);

    juce::StringArray applied;
    dialog.onApply = [&] (const juce::String& b, const juce::String& a, const juce::String& c, const juce::String& t)
    {
        // Prefixes keep the expected string short, as the fields now hold 48 and 160 characters.
        applied = { b.substring (0, 3), a.substring (0, 3), c, t.substring (0, 1) };
    };
    // Replaces the initial PAD, so the callback must report the current choice.
    dialog.categoryChoice.setSelectedId (1);
    click (dialog.applyButton);
    EXPECT_EQ (applied.joinIntoString ("|"), "bbb|012|BASS|w") << "passed on as typed";

    const auto shot = writeScreenshot (dialog, "preset-metadata-editor");
    EXPECT_TRUE (shot.existsAsFile());
}
} // namespace kavro::test
