// The matrix pages and the page and bypass buttons' reports, through the editor.

#include "EditorTestSupport.h"

using namespace kavro::test;

namespace
{
// Items, ids and headings of a choice's menu, in order ("#" marks a heading).
juce::StringArray menuOf (juce::ComboBox& box)
{
    juce::StringArray out;
    // The iterator starts before the first entry, so next() has to run before getItem() is read.
    // Headings are kept as entries of their own, which makes this list longer than the box's item
    // count.
    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
    {
        const auto& item = it.getItem();
        // Text and id are joined so that one comparison checks both: item 1 with the text "Off"
        // becomes "Off 1". A heading is recognised by its custom component, so its text is not
        // compared.
        out.add (item.customComponent != nullptr ? "#" : item.text + " " + juce::String (item.itemID));
    }
    return out;
}
} // namespace

TEST (MatrixPages, MenusAreGroupedAndCountOnlyTheirItems)
{
    OpenEditor open;
    auto& e = *open;
    auto& source = e.matrixSourceChoices[0];
    // The count has to match the highest id, 19, although the menu also holds at least one
    // heading. A heading that took an id or entered the count would break this.
    EXPECT_EQ (source.getNumItems(), 19);
    EXPECT_EQ (e.matrixModifierChoices[0].getNumItems(), 11);
    EXPECT_EQ (e.matrixDestinationChoices[0].getNumItems(), 30);
    const auto items = menuOf (source);
    EXPECT_EQ (items[0], "Off 1");
    EXPECT_EQ (items[1], "#");
    EXPECT_EQ (items[2], "Mod Wheel 2");
    // The index comes from items.size(), not from 19, because the headings shift the entries after
    // them.
    EXPECT_EQ (items[items.size() - 1], "Macro 8 19");
    EXPECT_TRUE (menuOf (e.matrixDestinationChoices[2]).contains ("OSC 2 Puls 30"));
    EXPECT_EQ (menuOf (e.matrixModifierChoices[0])[0], "None 1");
}

TEST (MatrixPages, RowsFollowTheSlotsOfThePage)
{
    OpenEditor open;
    auto& e = *open;
    e.setLowerPanelPage (true);
    // Set before the page is shown, so setMatrixPage itself must load the row without a tick. Page
    // 1, row 0 is slot 1 * 4 + 0 + 1 = 5, and value 5 is item 6 because ids are the value plus
    // one.
    open.setFromHost ("matrix5Source", 5.0f); // LFO 2
    e.setMatrixPage (1);
    EXPECT_EQ (e.matrixSourceChoices[0].selection().id, 6);
    EXPECT_EQ (e.matrixSourceChoices[0].getText(), "LFO 2");
    // The source parameter still holds 5, so the macro has to win the display. Macro n is item 11
    // + n, here 11 + 8 = 19. The page is already open, so the change arrives with the tick.
    open.setFromHost ("matrix5MacroSource", 8.0f);
    open.tick();
    EXPECT_EQ (e.matrixSourceChoices[0].selection().id, 19);

    e.setMatrixPage (3);
    for (int r = 0; r < 4; ++r)
    {
        EXPECT_EQ (e.matrixSlotLabels[(size_t) r].getText(), juce::String (13 + r));
        // The property has to move with the page as the label does, or the slider would go on
        // naming a slot of an earlier page.
        EXPECT_EQ (e.matrixDepthSliders[(size_t) r].getProperties()[kavro::ui::props::midiParameter].toString(),
                   "matrix" + juce::String (13 + r) + "Depth");
    }
}

TEST (MatrixPages, ChoicesWriteOnceWithOneSnapshot)
{
    OpenEditor open;
    auto& e = *open;
    e.setLowerPanelPage (true);
    // Attached before the choice is made, so that the gesture it begins is counted. Item 29 then
    // has to store 29 - 1 = 28.
    GestureRecorder destination (*open.processor->getParameterTree().getParameter ("matrix2Destination"));
    e.matrixDestinationChoices[1].setSelectedId (29); // Reverb Mix
    EXPECT_FLOAT_EQ (open.plain ("matrix2Destination"), 28.0f);
    EXPECT_EQ (destination.count ("begin"), 1);
    EXPECT_TRUE (e.undoAvailable);
    EXPECT_EQ (e.statusTitle.getText(), "MATRIX 2 DESTINATION");
    EXPECT_EQ (e.statusMessage.getText(), "Reverb Mix");
    // The callback is called directly with the item already chosen. The value does not change, so
    // the gesture count must stay at 1.
    e.matrixDestinationChoices[1].selection().onSelect (29); // the same item again
    EXPECT_EQ (destination.count ("begin"), 1);

    // A macro leaves the source alone; "Off" clears the macro with one snapshot.
    const float source = open.plain ("matrix1Source");
    // Item 14 is a macro: 14 - 11 = 3.
    e.matrixSourceChoices[0].setSelectedId (14);
    EXPECT_FLOAT_EQ (open.plain ("matrix1MacroSource"), 3.0f);
    EXPECT_FLOAT_EQ (open.plain ("matrix1Source"), source);
    // The earlier choices left this flag true. Without the reset, the last check would pass even
    // if "Off" took no snapshot.
    e.undoAvailable = false;
    e.matrixSourceChoices[0].setSelectedId (1);
    EXPECT_FLOAT_EQ (open.plain ("matrix1MacroSource"), 0.0f);
    EXPECT_FLOAT_EQ (open.plain ("matrix1Source"), 0.0f);
    EXPECT_TRUE (e.undoAvailable);
}

TEST (MatrixPages, DestinationNamesFollowTheModes)
{
    OpenEditor open;
    auto& e = *open;
    e.setLowerPanelPage (true);
    open.setFromHost ("matrix1Destination", 8.0f); // item 9, OSC 1 Character
    open.tick();
    // Attached after the destination was set, so any event recorded from here on would come from
    // the renaming.
    GestureRecorder destination (*open.processor->getParameterTree().getParameter ("matrix1Destination"));
    open.setFromHost ("osc1Sync", 1.0f);
    pumpMessages();
    open.tick();
    // The new name is due in the menus of all rows, not just in row 0, which has the item
    // selected.
    for (auto& choice : e.matrixDestinationChoices)
        EXPECT_EQ (choice.getItemText (choice.indexOfItemId (9)), "OSC 1 Shape");
    EXPECT_EQ (e.matrixDestinationChoices[0].getText(), "OSC 1 Shape");
    // Changing an item's text must not write the parameter back to the host.
    EXPECT_TRUE (destination.events.isEmpty());

    open.setFromHost ("osc1Sync", 0.0f);
    open.setFromHost ("waveform", 3.0f);
    open.setFromHost ("fxChorusMode", 1.0f);
    pumpMessages();
    open.tick();
    // This row's destination was never set here, so its names cannot depend on the selection. Ids
    // 9 and 27 stand for the values 8 and 26.
    auto& d = e.matrixDestinationChoices[3];
    EXPECT_EQ (d.getItemText (d.indexOfItemId (9)), "OSC 1 Morph");
    EXPECT_EQ (d.getItemText (d.indexOfItemId (27)), "Ensemble Mix");
}

TEST (PageButtons, ReportTheirPagesAndBypasses)
{
    OpenEditor open;
    auto& e = *open;
    click (e.sourcePageButtons[3]);
    EXPECT_EQ (e.oscillatorPage, 3);
    EXPECT_EQ (e.statusTitle.getText(), "ACTIVE SOURCE");
    // The expected text is built from the wave choice itself, so the check holds whichever wave is
    // selected.
    EXPECT_EQ (e.statusMessage.getText(), "NOISE / " + e.waveChoice.getText().toUpperCase());

    click (e.cutPageButton);
    EXPECT_EQ (e.statusTitle.getText(), "ENVELOPE");
    EXPECT_EQ (e.statusMessage.getText(), "CUT");

    open.setFromHost ("fxChorusMode", 1.0f);
    click (e.fxUnitButtons[1]);
    EXPECT_EQ (e.statusTitle.getText(), "ACTIVE EFFECT");
    EXPECT_EQ (e.statusMessage.getText(), "ENSEMBLE");

    struct Case { const char* id; float value; const char* title; const char* message; };
    // The bypass value is inverted in the message: 0 reads "ON" and 1 reads "OFF (BYPASS)". The
    // title "ENSEMBLE" depends on fxChorusMode having been set to 1 above.
    const Case cases[] = { { "fxChorusBypass", 0.0f, "ENSEMBLE", "ON" }, { "fxChorusBypass", 1.0f, "ENSEMBLE", "OFF (BYPASS)" },
                           { "osc2Bypass", 0.0f, "OSC 2", "ON" },        { "osc2Bypass", 1.0f, "OSC 2", "OFF (BYPASS)" } };
    for (const auto& c : cases)
    {
        open.setFromHost (c.id, c.value);
        pumpMessages();
        EXPECT_EQ (e.statusTitle.getText(), c.title) << c.id << " " << c.value;
        EXPECT_EQ (e.statusMessage.getText(), c.message) << c.id << " " << c.value;
    }
}
