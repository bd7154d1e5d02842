// The preset browser as a user meets it: the real editor on a processor, its browser window
// opened, rows clicked, the header clicked, menus read and chosen, dialogs typed into.

#include "EditorTestSupport.h"

#include "editor/PresetMetadataEditor.h"
#include "presets/PresetKeys.h"
#include "presets/PresetRatings.h"
#include "processor/PluginProcessor.h"

#include <vector>

namespace kavro::test
{
namespace
{
// Each test starts from an empty library (the test process has a scratch home folder).
struct EmptyLibrary
{
    // Clearing happens at the start of a test rather than at its end, so files left by a failed or
    // aborted run cannot leak into the next one.
    EmptyLibrary() { getLibraryFolder().deleteRecursively(); }
};

// A flat copy of one menu item. It owns its text, so the lines stay usable after the menu they
// were read from is destroyed, as happens when a menu is prepared and read in one expression.
struct MenuLine
{
    int id;
    juce::String text;
    bool enabled, ticked;
    // 0 for the menu itself, one more for each level of sub-menu.
    int depth;
};

// Every item of a menu and its sub-menus, depth first, as the framework holds them.
void readMenu (const juce::PopupMenu& menu, std::vector<MenuLine>& lines, int depth = 0)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // Separators get the text "--" so that their position shows up in the joined strings the
        // tests compare. A parent is added before its sub-menu's items, an order children()
        // depends on.
        lines.push_back ({ item.itemID, item.isSeparator ? juce::String ("--") : item.text, item.isEnabled, item.isTicked, depth });
        if (item.subMenu != nullptr)
            readMenu (*item.subMenu, lines, depth + 1);
    }
}

std::vector<MenuLine> readMenu (const juce::PopupMenu& menu)
{
    std::vector<MenuLine> lines;
    readMenu (menu, lines);
    return lines;
}

// Finds the first item with exactly this text at any depth, or null. The pointer refers into the
// vector passed in, so it is invalid once that vector is reassigned.
const MenuLine* line (const std::vector<MenuLine>& lines, const juce::String& text)
{
    for (const auto& l : lines)
        if (l.text == text)
            return &l;
    return nullptr;
}

// Joins the outermost items with "|", so one comparison checks their wording, order and separators
// together.
juce::String topLevel (const std::vector<MenuLine>& lines)
{
    juce::StringArray texts;
    for (const auto& l : lines)
        if (l.depth == 0)
            texts.add (l.text);
    return texts.joinIntoString ("|");
}

// Joins the direct items of one top-level sub-menu; an unknown name gives an empty string.
juce::String children (const std::vector<MenuLine>& lines, const juce::String& subMenu)
{
    juce::StringArray texts;
    bool inside = false;
    for (const auto& l : lines)
    {
        // Each outermost line opens or closes the section, and the lines after it belong to it
        // until the next outermost line. Items nested deeper than one level are passed over.
        if (l.depth == 0)
            inside = l.text == subMenu;
        else if (inside && l.depth == 1)
            texts.add (l.text);
    }
    return texts.joinIntoString ("|");
}

// A key as the dialog receives it once its text field has let it pass.
void pressKey (juce::Component& c, int keyCode)
{
    c.keyPressed (juce::KeyPress (keyCode));
}

// Returns the colour as a plain ARGB number so it can be compared with a hexadecimal literal.
juce::uint32 pixel (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getARGB();
}

// Gives each test a fresh editor and stands in for the user's hands: it writes patch files, opens
// the window and sends clicks to rows and header. The browser window starts closed, so a test that
// touches rows calls openBrowser() first.
class PresetBrowser : public ::testing::Test
{
protected:
    // Declared before the editor because members are constructed in order: the library has to be
    // empty by the time the editor opens.
    EmptyLibrary emptyLibrary;
    OpenEditor e;

    KavroSynthesizerAudioProcessor& processor() { return *e.processor; }
    PresetBrowserModel& model() { return e->presets; }
    ui::PresetBrowserWindowContent& content() { return *e->browserContent; }

    juce::String status() { return e->statusTitle.getText() + " / " + e->statusMessage.getText(); }

    void openBrowser()
    {
        e->openPresetBrowserWindow();
        pumpMessages (40);
    }

    juce::File patchFile (const juce::String& name) { return e->getUserPatchFolder().getChildFile (name + ".kavropatch"); }

    // Writes a minimal patch straight to disk, behind the editor's back; rescan() is needed before
    // it appears in the list. The attributes go into the opening tag unchanged, so they must start
    // with a space and be valid XML.
    void writePatch (const juce::String& name, const juce::String& attributes = {})
    {
        const auto text = "<KAVROPATCH formatVersion=\"4\" name=\"" + name + "\"" + attributes
                        + "><PARAMETERS><PARAM id=\"cutoff\" value=\"900\"/></PARAMETERS></KAVROPATCH>\r\n";
        ASSERT_TRUE (patchFile (name).replaceWithText (text));
    }

    // Entries are rebuilt before the list is refreshed, since the list shows what the entries
    // hold.
    void rescan()
    {
        e->rebuildPresetEntries (true);
        e->refreshPresetList();
    }

    juce::Component& row (int r)
    {
        // The list's row components fill its viewed component, one row height each.
        auto* rows = e->presetList.getViewport()->getViewedComponent();
        // Looks up the component at the middle of the row: with rows 26 high, row 2 is probed at 2
        // * 26 + 13 = 65. The row must be scrolled into view, as the list has components only for
        // rows on or near the screen.
        auto* c = rows->getComponentAt (8, r * e->presetList.getRowHeight() + 13);
        EXPECT_NE (c, nullptr) << "row " << r << " not on screen";
        return *c;
    }

    // Measured on the first row's actual width, so the list must not be empty or scrolled away
    // from its top.
    ui::PresetColumns columns() { return ui::PresetColumns::forWidth (row (0).getWidth()); }

    // A click as the mouse makes it, at x in the row; the list selects the row itself.
    void clickRow (int r, int x, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        auto& c = row (r);
        const juce::Point<float> at ((float) x, 13.0f);
        sendMouse (c, Mouse::down, at, mods, at);
        sendMouse (c, Mouse::up, at, mods, at);
        pumpMessages (10);
    }

    // Plays the whole sequence of a real double click, including the first single click. On a star
    // that first click therefore acts too, before the double click arrives.
    void doubleClickRow (int r, int x)
    {
        auto& c = row (r);
        const juce::Point<float> at ((float) x, 13.0f);
        clickRow (r, x);
        sendMouse (c, Mouse::down, at, juce::ModifierKeys::leftButtonModifier, at, 2);
        sendMouse (c, Mouse::up, at, juce::ModifierKeys::leftButtonModifier, at, 2);
        sendMouse (c, Mouse::doubleClick, at, juce::ModifierKeys::leftButtonModifier, at, 2);
        pumpMessages (10);
    }

    // Centre of a star, counted from 1; each takes 18 pixels. Star 3 lies at ratingX + 36 + 9.
    int starX (int star) { return columns().ratingX() + 18 * (star - 1) + 9; }

    // The position is relative to the header's left edge. The events go to the content component,
    // so the header's own offset is added: 20 in a header starting at 18 is sent as 38.
    void clickHeader (int xInHeader)
    {
        const auto header = content().presetHeaderRect;
        const juce::Point<float> at ((float) (header.getX() + xInHeader), (float) header.getCentreY());
        sendMouse (content(), Mouse::down, at, juce::ModifierKeys::leftButtonModifier, at);
        sendMouse (content(), Mouse::up, at, juce::ModifierKeys::leftButtonModifier, at);
    }

    // Looks at the frontmost modal component. The result is null when nothing is modal or when it
    // is something other than an alert window.
    juce::AlertWindow* openDialog()
    {
        auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (0);
        return dynamic_cast<juce::AlertWindow*> (modal);
    }

    // The call-out is searched for among the browser content's children, not on the desktop; null
    // means none is open.
    juce::CallOutBox* openCallOut()
    {
        for (auto* child : content().getChildren())
            if (auto* box = dynamic_cast<juce::CallOutBox*> (child))
                return box;
        return nullptr;
    }
};
} // namespace

TEST (PresetColumns, GeometryFollowsTheListWidth)
{
    struct Case
    {
        int width, bank, nameEnd, ratingX;
    };
    // Widths up to 500 share one layout. Above that the bank column fits a fifth of the width, 160
    // at 804, until it stops at 170. The width 804 is the one the list has in the window's initial
    // size.
    for (const auto& c : { Case { 480, 100, 298, 444 }, Case { 499, 100, 298, 444 }, Case { 500, 100, 298, 444 },
                           Case { 804, 160, 492, 698 }, Case { 1200, 170, 878, 1094 } })
    {
        const auto columns = ui::PresetColumns::forWidth (c.width);
        EXPECT_EQ (columns.bankWidth, c.bank) << c.width;
        EXPECT_EQ (columns.nameEnd, c.nameEnd) << c.width;
        EXPECT_EQ (columns.ratingX(), c.ratingX) << c.width;
        // The distance between category and bank stays the same at each tested width, so the
        // header's slot keeps matching the rows.
        EXPECT_EQ (columns.bankX() - columns.categoryX(), 88) << "the header's category slot";
    }
}

TEST_F (PresetBrowser, WindowOpensFromTheTopBarAndKeepsItsPlace)
{
    // The window object exists as soon as the editor does; opening only makes it visible.
    auto& window = *e->browserWindow;
    EXPECT_FALSE (window.isVisible()) << "hidden until opened";
    EXPECT_EQ (window.getName(), "Kavro Synthesizer - Preset Browser");
    EXPECT_EQ (window.getConstrainer()->getMinimumWidth(), 740);
    EXPECT_EQ (window.getConstrainer()->getMinimumHeight(), 360);
    EXPECT_EQ (window.getConstrainer()->getMaximumWidth(), 1000);
    EXPECT_EQ (window.getConstrainer()->getMaximumHeight(), 760);

    e->categoryBox.setSelectedId (4, juce::sendNotificationSync); // PAD
    // Item 99 is a command inside a category list: it opens the browser, and the combo returns to
    // the category chosen before.
    e->categoryBox.setSelectedId (99, juce::sendNotificationSync);
    pumpMessages (40);
    EXPECT_TRUE (window.isVisible());
    EXPECT_EQ (e->categoryBox.getSelectedId(), 4) << "the choice keeps its category";
    // The quick category counts from 0 while combo ids count from 1, so id 4 is category 3.
    EXPECT_EQ (model().comboQuickCategory, 3);
    EXPECT_EQ (window.getWidth(), 840);
    EXPECT_EQ (window.getHeight(), 470);

    // The header ends at 187 + 24 = 211, exactly where the list begins, and both share the same
    // left edge and width, which keeps the header's columns above the rows' columns.
    EXPECT_EQ (content().presetHeaderRect, juce::Rectangle<int> (18, 187, 804, 24));
    EXPECT_EQ (e->presetList.getBounds(), juce::Rectangle<int> (18, 211, 804, 245));
    EXPECT_EQ (e->presetList.getRowHeight(), 26);
    for (auto* choice : { &e->sortBox, &e->categoryBox })
        EXPECT_TRUE ((bool) choice->getProperties()["kavroCentreSelectedText"]);
    EXPECT_EQ (e->browserSourceButtons[3].getBounds(), juce::Rectangle<int> (390, 42, 116, 30));
    EXPECT_EQ (e->searchField.getBounds(), juce::Rectangle<int> (20, 81, 628, 28));
    EXPECT_EQ (e->toolsButton.getBounds(), juce::Rectangle<int> (494, 118, 92, 30));

    // Another instance changes the library while the window is closed.
    window.closeButtonPressed();
    EXPECT_FALSE (window.isVisible());
    // The new size lies within the window's limits and differs from the initial 840 x 470, so a
    // reset on reopening would be noticed.
    window.setBounds (window.getX() + 30, window.getY() + 20, 900, 600);
    const auto placed = window.getBounds();
    {
        // Separate store objects write to the same library, which leaves the editor's own model
        // out of date. Opening the window has to read the stored state again for the checks below
        // to hold.
        PresetRatingsStore other;
        other.ratingsFile = model().presetRatings.ratingsFile;
        ASSERT_TRUE (storePresetRating (other, "F:1", 4));
        PresetKeyLists lists (getLibraryFolder(), {});
        lists.toggleFavourite ("F:2", true);
        ASSERT_TRUE (lists.addRecentPreset ("F:3"));
    }
    openBrowser();
    EXPECT_EQ (window.getBounds(), placed);
    EXPECT_EQ (e->presetListModel->callbacks.getStars (0), 4);
    // The asterisk in front of the id marks a favourite.
    EXPECT_EQ (e->presetListModel->callbacks.getIdText (1), "*F002");
    EXPECT_EQ (model().keyLists.recentKeys.joinIntoString (","), "F:3");
    // The display's focus arrives as a message, and test processes on one display take it from
    // each other: whenever the window holds it, the search field is what has it.
    for (int i = 0; i < 50 && ! e->searchField.hasKeyboardFocus (true); ++i)
        pumpMessages (20);
    EXPECT_TRUE (e->searchField.hasKeyboardFocus (true) || ! window.getPeer()->isFocused());
}

TEST_F (PresetBrowser, HeaderClicksSortAndShowTheirArrow)
{
    openBrowser();
    // One rated preset is enough to make the rating sort visibly change the order.
    model().ratePreset ("F:9", 5);
    const auto c = ui::PresetColumns::forWidth (e->presetList.getWidth());
    // Texts are worked out anew from the current mode at each call, so the arrow is checked after
    // each click.
    auto headerTexts = [this] { return ui::presetHeaderTexts (model().presetSortMode); };
    EXPECT_EQ (headerTexts()[0], "ID  ^");

    struct Step
    {
        int x;
        int mode;
        const char* label;
        int labelIndex;
    };
    // The steps build on one another, as a second click on the same column reverses it: RATING
    // goes to 7 and then 8, PRESET to 1 and then 2. ID has one direction, so clicking it twice
    // stays at 0. Reordering the steps changes the expected modes.
    for (const auto& s : { Step { c.ratingX() + 20, 7, "RATING  v", 5 }, Step { c.ratingX() + 20, 8, "RATING  ^", 5 },
                           Step { 100, 1, "PRESET  ^", 1 }, Step { 100, 2, "PRESET  v", 1 },
                           Step { c.authorX() + 20, 9, "AUTHOR  ^", 4 }, Step { 20, 0, "ID  ^", 0 }, Step { 20, 0, "ID  ^", 0 } })
    {
        clickHeader (s.x);
        EXPECT_EQ (model().presetSortMode, s.mode) << s.label;
        EXPECT_EQ (headerTexts()[(size_t) s.labelIndex], s.label);
        EXPECT_EQ (e->sortBox.getSelectedId(), s.mode + 1);
        EXPECT_EQ (status(), "SORT / " + e->sortBox.getText());
    }

    clickHeader (c.ratingX() + 20);
    EXPECT_EQ (status(), "SORT / RATING HIGH-LOW");
    // Rated high to low, the single rated preset comes before all the unrated ones.
    EXPECT_EQ (e->presetListModel->callbacks.getIdText (0), "F009") << "the rated preset first";

    e->sortBox.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (model().presetSortMode, 3);
    EXPECT_EQ (status(), "SORT / CATEGORY A-Z");
}

TEST_F (PresetBrowser, RowClicksRateSelectLoadAndOpenTheRowMenu)
{
    openBrowser();
    // A reference to the model's own row keys. The clicks below leave the library order alone, so
    // row 1 stays the same preset throughout.
    const auto& rows = model().presetRowKeys;

    clickRow (1, starX (3));
    EXPECT_EQ (model().starsFor (rows[1]), 3);
    EXPECT_EQ (status(), "RATING / 3 / 5");
    clickRow (1, starX (3));
    EXPECT_EQ (model().starsFor (rows[1]), 0) << "the same star again clears";
    EXPECT_EQ (status(), "RATING / UNRATED");
    // A different star replaces the rating instead of clearing it: 3 and then 5 ends at 5.
    clickRow (1, starX (3));
    clickRow (1, starX (5));
    EXPECT_EQ (model().starsFor (rows[1]), 5);

    clickRow (4, starX (2), juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (e->presetList.getSelectedRow(), 4);
    // The call both closes the menu and reports whether one was open, so the following clicks
    // reach the list again.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()) << "the row menu was open";
    EXPECT_EQ (model().starsFor (rows[4]), 0) << "a right click never rates";
    EXPECT_EQ (processor().getCurrentProgram(), 0) << "nor loads";

    doubleClickRow (2, starX (1));
    EXPECT_EQ (processor().getCurrentProgram(), 0) << "a double click on the stars never loads";
    // At 100 pixels the click lands in the name column. In library order row 2 is program 2,
    // counted from 0.
    doubleClickRow (2, 100);
    EXPECT_EQ (processor().getCurrentProgram(), 2);
    EXPECT_EQ (status(), "PRESET / " + processor().getProgramName (2));

    clickRow (6, 100);
    e->presetList.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (processor().getCurrentProgram(), 6) << "Return loads the selected row";
}

TEST_F (PresetBrowser, RowsPaintCurrentSelectedAndRatedAtTwoSizes)
{
    openBrowser();
    // Preset ids count from 1, so id 4 is program 3 and sits in row 3.
    e->loadPresetById (4); // row 3 current
    // The current, the rated and the selected row are three different ones, so each colour can be
    // sampled without another state covering it.
    model().ratePreset ("F:5", 4);
    e->refreshPresetList();
    e->presetList.selectRow (5);
    pumpMessages (20);

    for (const auto& [w, h] : { std::pair { 840, 470 }, std::pair { 1000, 760 } })
    {
        e->browserWindow->setSize (w, h);
        pumpMessages (20);
        // At scale 1.0 an image pixel equals a component coordinate, so the layout rectangles can
        // be used directly to choose sample points.
        const auto shot = content().createComponentSnapshot (content().getLocalBounds(), true, 1.0f);
        writeScreenshot (content(), "preset-browser-" + juce::String (w) + "x" + juce::String (h));

        const auto list = e->presetList.getBounds();
        const auto c = columns();
        // Vertical centre of a row; with the list at 211, row 3 is sampled at 211 + 78 + 13 = 302.
        // This assumes the list is scrolled to its top.
        auto rowY = [&] (int r) { return list.getY() + r * 26 + 13; };
        EXPECT_EQ (pixel (shot, list.getX() + 1, rowY (3)), 0xffc82d31u) << "the current row's bar";
        // Nine pixels in is the centre of the first star, which is filled for a rating of 4.
        EXPECT_EQ (pixel (shot, list.getX() + c.ratingX() + 9, rowY (4)), 0xffffc91cu) << "a filled star";
        EXPECT_EQ (pixel (shot, list.getX() + 6, rowY (5)), 0xff343b3du) << "the selected row";
        EXPECT_EQ (pixel (shot, content().presetHeaderRect.getX() + 4, content().presetHeaderRect.getY() + 4), 0xff202526u);
    }

    // Now the current row is also the selected one, to see which of the two looks wins in each
    // place.
    e->presetList.selectRow (3);
    pumpMessages (20);
    const auto shot = content().createComponentSnapshot (content().getLocalBounds(), true, 1.0f);
    const auto list = e->presetList.getBounds();
    EXPECT_EQ (pixel (shot, list.getX() + 6, list.getY() + 3 * 26 + 13), 0xff343b3du) << "selected replaces the tint";
    EXPECT_EQ (pixel (shot, list.getX() + 1, list.getY() + 3 * 26 + 13), 0xffc82d31u) << "the bar stays";
}

TEST_F (PresetBrowser, SourceButtonsAndTheTopBarCombo)
{
    // The tags are chosen so that one exists in this patch alone and the other among the factory
    // presets too.
    writePatch ("Glass", " bank=\"Synths / Pads\" tags=\"glassy bass\"");
    rescan();
    openBrowser();

    click (e->browserSourceButtons[1]);
    EXPECT_EQ (status(), "PRESET SOURCE / USER");
    EXPECT_EQ (e->presetListModel->callbacks.getName (0), "Glass");
    // Filters are set on the model directly, as if picked while the USER source was showing.
    model().bankFilter = "Synths / Pads";
    model().tagFilters = juce::StringArray { "GLASSY", "BASS" };
    click (e->browserSourceButtons[0]);
    EXPECT_EQ (status(), "PRESET SOURCE / FACTORY");
    EXPECT_TRUE (e->browserSourceButtons[0].getToggleState());
    EXPECT_EQ (model().bankFilter, "");
    // Changing the source drops filter values the new source does not offer: the user bank and
    // GLASSY go, while BASS is kept.
    EXPECT_EQ (model().tagFilters.joinIntoString (","), "BASS");
    click (e->browserSourceButtons[2]);
    EXPECT_EQ (status(), "PRESET SOURCE / FAVORITES");

    // The top-bar combo lists its own quick category only, whatever the browser shows.
    e->categoryBox.setSelectedId (2, juce::sendNotificationSync); // BASS
    EXPECT_EQ (status(), "CATEGORY / BASS");
    for (int i = 0; i < e->presetBox.getNumItems(); ++i)
    {
        const auto* entry = model().findEntry (e->presetBox.getItemId (i));
        ASSERT_NE (entry, nullptr);
        EXPECT_TRUE (PresetBrowserModel::presetEntryInQuickCategory (*entry, 1)) << entry->name;
    }
    // Makes sure the loop above had something to check.
    EXPECT_GT (e->presetBox.getNumItems(), 1);
    // Id 0 means no item is selected, yet the box still shows the loaded program's name.
    EXPECT_EQ (e->presetBox.getSelectedId(), 0) << "program 1 is no bass";
    EXPECT_EQ (e->presetBox.getText(), processor().getProgramName (0));
}

TEST_F (PresetBrowser, FilterBankAndToolsMenus)
{
    openBrowser();
    processor().setUserPatchInfo ("Gone", "Gone.kavropatch", false); // a patch whose file is missing
    // The timer is called by hand so the editor takes over the changed patch information without
    // waiting.
    e->timerCallback();

    // Preparing a menu yields both its items and the function that handles a choice. The tests can
    // read the one and call the other without showing a menu on screen.
    auto filter = e->preparePresetMetadataFilterMenu();
    auto lines = readMenu (filter.menu);
    EXPECT_EQ (topLevel (lines), "QUICK FILTER|Category|Bank|Author|Clear Browser Filters|Minimum Rating|Tags|Choose Bank|Choose Author");
    // These three filter by the current patch's own metadata, which is not available when its file
    // is missing.
    for (const auto* text : { "Category", "Bank", "Author" })
        EXPECT_FALSE (line (lines, text)->enabled) << text;
    // Rating items are numbered 8100 plus the lowest number of stars, so 8100 itself stands for
    // any rating.
    EXPECT_EQ (line (lines, "3 Stars or More")->id, 8103);
    EXPECT_TRUE (line (lines, "Any Rating")->ticked);

    filter.onResult (8103);
    EXPECT_EQ (model().minimumRating, 3);
    EXPECT_EQ (status(), "PRESET FILTER / UPDATED");
    EXPECT_EQ (e->tagButton.getButtonText(), "FILTER*");
    filter.onResult (8100);
    EXPECT_EQ (model().minimumRating, 0);
    EXPECT_EQ (e->tagButton.getButtonText(), "FILTER");

    int bassId = 0, leadId = 0;
    for (const auto& l : lines)
    {
        // Tag items carry a count in brackets, so they are found by prefix and their ids are taken
        // from the menu rather than written down here.
        bassId = l.text.startsWith ("BASS (") ? l.id : bassId;
        leadId = l.text.startsWith ("LEAD (") ? l.id : leadId;
    }
    filter.onResult (bassId);
    filter.onResult (leadId);
    EXPECT_EQ (status(), "PRESET FILTER / TAGS 2");
    // A prepared menu is a snapshot; a new one has to be made to see the two chosen tags.
    lines = readMenu (e->preparePresetMetadataFilterMenu().menu);
    ASSERT_NE (line (lines, "Tags [2]"), nullptr);
    EXPECT_TRUE (line (lines, "Clear Tag Filters")->enabled);
    EXPECT_TRUE (line (lines, "Clear Browser Filters")->enabled);

    filter.onResult (kFilterMenuClearTags);
    auto banks = e->preparePresetCollectionMenu();
    lines = readMenu (banks.menu);
    // With no filter active and the FACTORY source shown, the total and the single bank both equal
    // the number of rows.
    EXPECT_EQ (topLevel (lines), "BANKS / COLLECTIONS | FACTORY|ALL BANKS (" + juce::String (model().presetRowIds.size())
                                     + ")|--|FACTORY (" + juce::String (model().presetRowIds.size()) + ")|--|Clear All Browser Filters");
    banks.onResult (4100);
    EXPECT_EQ (status(), "BANK / COLLECTION / FACTORY");
    EXPECT_EQ (e->banksButton.getButtonText(), "BANK*");
    banks.onResult (4900);
    EXPECT_EQ (status(), "PRESET FILTER / CLEARED");
    EXPECT_EQ (e->banksButton.getButtonText(), "BANKS");

    auto tools = e->preparePresetBrowserToolsMenu();
    lines = readMenu (tools.menu);
    EXPECT_FALSE (line (lines, "Clear Recent Presets")->enabled) << "the recent list is empty";
    // The second argument sends the change notification, so the search takes effect as it would
    // when typed.
    e->searchField.setText ("pad", true);
    lines = readMenu (e->preparePresetBrowserToolsMenu().menu);
    EXPECT_TRUE (line (lines, "Clear Search + Filters")->enabled);
    tools.onResult (4);
    EXPECT_EQ (e->searchField.getText(), "") << "the field itself is cleared";
    EXPECT_EQ (status(), "PRESET FILTER / CLEARED");

    juce::StringArray dialogs;
    // Replaces the launcher with one that records the title, so no file dialog opens during the
    // test.
    e->launchPatchLibraryDialog = [&] (const auto& request, auto) { dialogs.add (request.title); };
    tools.onResult (5);
    tools.onResult (6);
    EXPECT_EQ (dialogs.size(), 2) << "export and import ask for their library file";
}

TEST_F (PresetBrowser, RowMenuRenameMetadataAndDelete)
{
    writePatch ("Pad", " bank=\"Synths\" author=\"Ann\" category=\"PAD\" tags=\"warm pad\"");
    // This content is not an XML patch document, which makes it the read-only legacy case further
    // down.
    ASSERT_TRUE (patchFile ("Old").replaceWithText ("VC2!legacy"));
    rescan();
    openBrowser();
    click (e->browserSourceButtons[1]);
    // Fixes the row numbers used next: Pad is row 1.
    ASSERT_EQ (model().presetRowNames.joinIntoString (","), "Old,Pad");
    // The key is spelled in a different case from the file name, and the menu must still treat the
    // patch as a favourite.
    model().keyLists.toggleFavourite ("u:pad.KAVROPATCH", true);

    auto menu = e->preparePresetBrowserRowMenu (1);
    auto lines = readMenu (menu.menu);
    EXPECT_EQ (topLevel (lines), "Pad|Remove from Favorites|Preset Details|Rating|--|Rename...|Duplicate Preset|Edit Metadata...|"
                                 "Delete User Preset...");
    EXPECT_EQ (children (lines, "Rating"), "Unrated (0)|1 Star|2 Stars|3 Stars|4 Stars|5 Stars");
    EXPECT_TRUE (line (lines, "Unrated (0)")->ticked);
    EXPECT_FALSE (line (lines, "Name: Pad")->enabled);
    EXPECT_EQ (children (lines, "Delete User Preset..."), "Confirm Delete: Pad");
    // A row index one past the end gives an empty menu instead of reading outside the list.
    EXPECT_EQ (topLevel (readMenu (e->preparePresetBrowserRowMenu (model().presetRowIds.size()).menu)), "");

    // Rename: Escape cancels, an empty name is refused, Return renames.
    menu.onResult (10);
    auto* dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Rename User Preset");
    EXPECT_EQ (dialog->getTextEditorContents ("name"), "Pad");
    pressKey (*dialog, juce::KeyPress::escapeKey);
    // The dialog closes through the message loop, so its result can be checked after messages have
    // been handled.
    pumpMessages (40);
    EXPECT_EQ (openDialog(), nullptr);
    EXPECT_TRUE (patchFile ("Pad").existsAsFile());

    menu.onResult (10);
    openDialog()->getTextEditor ("name")->setText ("", false);
    pressKey (*openDialog(), juce::KeyPress::returnKey);
    pumpMessages (40);
    EXPECT_EQ (status(), "RENAME / ENTER NEW NAME");

    menu.onResult (10);
    pumpMessages (20); // the dialog shows its initial text before anyone types
    auto& field = *openDialog()->getTextEditor ("name");
    field.selectAll();
    field.grabKeyboardFocus();
    // Typing goes through the field's key handling one character at a time, unlike the setText
    // used for the empty name.
    for (auto c : juce::String ("Pad Two"))
        field.keyPressed (juce::KeyPress ((int) c, 0, c));
    pressKey (*openDialog(), juce::KeyPress::returnKey);
    pumpMessages (40);
    EXPECT_EQ (status(), "PATCH RENAMED / Pad Two");
    EXPECT_TRUE (patchFile ("Pad Two").existsAsFile());
    EXPECT_FALSE (patchFile ("Pad").existsAsFile());

    // The file of that menu has gone: its file actions do nothing.
    menu.onResult (12);
    // Row 1 now holds Pad Two. The old menu stays bound to the file it was made for, so choosing
    // delete there must not remove whatever has moved into that row.
    EXPECT_TRUE (patchFile ("Pad Two").existsAsFile());

    // Metadata: a legacy patch opens nothing; a document opens the call-out at TOOLS.
    e->preparePresetBrowserRowMenu (model().presetRowNames.indexOf ("Old")).onResult (13);
    pumpMessages (20);
    EXPECT_EQ (status(), "METADATA / LEGACY PATCH READ-ONLY");
    EXPECT_EQ (openCallOut(), nullptr);

    // Keeps the exact file text, so that even a rewrite with equal values but different formatting
    // would be noticed.
    const auto before = patchFile ("Pad Two").loadFileAsString();
    e->preparePresetBrowserRowMenu (model().presetRowNames.indexOf ("Pad Two")).onResult (13);
    pumpMessages (40);
    auto* box = openCallOut();
    ASSERT_NE (box, nullptr);
    auto* metadata = dynamic_cast<ui::PresetMetadataEditor*> (box->getChildComponent (0));
    ASSERT_NE (metadata, nullptr);
    EXPECT_EQ (metadata->tagsField.getText(), "warm pad") << "as stored, not the browser's tags";
    EXPECT_EQ (metadata->bankField.getText(), "Synths");
    const auto tools = e->toolsButton.getBounds();
    EXPECT_TRUE (box->getBounds().getHorizontalRange().contains (tools.getCentreX())) << box->getBounds().toString();
    // The call-out may open above or below the button, so either edge counts if it lies within 8
    // pixels of it.
    EXPECT_TRUE (std::abs (box->getY() - tools.getBottom()) <= 8 || std::abs (box->getBottom() - tools.getY()) <= 8)
        << "its arrow at the button " << box->getBounds().toString() << " " << tools.toString();
    writeScreenshot (*box, "preset-metadata-callout");

    // What the user does while the call-out is open stays: a name typed, another row selected.
    e->patchNameField.setText ("Typed While Open", false);
    const int otherRow = model().presetRowNames.indexOf ("Old");
    e->presetList.selectRow (otherRow);

    click (metadata->applyButton);
    pumpMessages (40);
    EXPECT_EQ (status(), "PRESET METADATA / SYNTHS / PAD");
    EXPECT_EQ (e->patchNameField.getText(), "Typed While Open");
    EXPECT_EQ (e->presetList.getSelectedRow(), otherRow);
    EXPECT_EQ (patchFile ("Pad Two").loadFileAsString(), before) << "unchanged values write nothing";
    // Searched for again, because the earlier pointers to the box and its editor must not be used
    // once it has closed.
    EXPECT_EQ (openCallOut(), nullptr) << "APPLY closes the call-out";

    e->preparePresetBrowserRowMenu (model().presetRowNames.indexOf ("Pad Two")).onResult (12);
    EXPECT_FALSE (patchFile ("Pad Two").exists()) << "the confirmation item deletes without a question";
    EXPECT_EQ (status(), "PATCH DELETED / Pad Two");
}

TEST_F (PresetBrowser, ResultsAfterTheEditorHasGoneDoNothing)
{
    writePatch ("Pad");
    rescan();
    openBrowser();
    click (e->browserSourceButtons[1]);
    // Paths are worked out now because patchFile() asks the editor for its folder, which is
    // impossible once the editor is gone.
    const auto pad = patchFile ("Pad"), renamed = patchFile ("Renamed");

    auto filter = e->preparePresetMetadataFilterMenu();
    // Used once while the editor is still alive, so the same handler is known to have worked
    // before it is called late.
    filter.onResult (kFilterMenuClearTags);
    auto banks = e->preparePresetCollectionMenu();
    auto tools = e->preparePresetBrowserToolsMenu();
    auto rowMenu = e->preparePresetBrowserRowMenu (0);
    rowMenu.onResult (10); // the rename dialog stays open
    ASSERT_NE (openDialog(), nullptr);
    auto* dialog = openDialog();
    dialog->getTextEditor ("name")->setText ("Renamed", false);
    rowMenu.onResult (13); // and so does the call-out
    pumpMessages (30);
    ASSERT_NE (openCallOut(), nullptr);

    // Destroys the editor alone and leaves the handlers behind. From here on nothing in this test
    // may go through the fixture's editor access.
    e.editor.reset();
    pumpMessages (30);
    for (int id : { 8103, 1004, 7000 })
        filter.onResult (id);
    banks.onResult (4100);
    tools.onResult (1);
    tools.onResult (5);
    rowMenu.onResult (12);
    rowMenu.onResult (20);
    // The dialog may or may not have closed with its editor. If it is still there, confirming it
    // must not carry out the rename.
    if (auto* stillOpen = openDialog())
    {
        pressKey (*stillOpen, juce::KeyPress::returnKey);
        pumpMessages (40);
    }
    // The delete choice and the confirmed rename would each have removed this file.
    EXPECT_TRUE (pad.existsAsFile());
    EXPECT_FALSE (renamed.exists());
}

// SAVE and RENAME show the USER list in library order, and every control says so; DUPLICATE and
// DELETE keep the sort the user chose.
TEST_F (PresetBrowser, SaveAndRenameReturnToTheLibraryOrderOnScreen)
{
    writePatch ("Bass");
    writePatch ("Pad");
    rescan();
    openBrowser();
    // Combo ids are the sort mode plus one; the synchronous notification applies the sort before
    // the call returns.
    auto chooseSort = [this] (int mode) { e->sortBox.setSelectedId (mode + 1, juce::sendNotificationSync); };
    // Compares the model, the combo and the header with one expected mode, since a change could
    // reach one and miss another. It distinguishes modes 0 and 2 alone: mode 2 is looked up in the
    // PRESET column, anything else in the ID column.
    auto expectSort = [this] (int mode, const char* sortText, const char* where) {
        EXPECT_EQ (model().presetSortMode, mode) << where;
        EXPECT_EQ (e->sortBox.getText(), sortText) << where;
        EXPECT_EQ (ui::presetHeaderTexts (content().getSortMode())[mode == 2 ? 1 : 0], mode == 2 ? "PRESET  v" : "ID  ^") << where;
    };
    auto typePatchName = [this] (const juce::String& name) { e->patchNameField.setText (name, false); };

    // Starts from a reversed sort on the other source, so SAVE has to change both the order and
    // the list shown.
    chooseSort (2); // NAME Z-A, on the FACTORY list
    typePatchName ("Lead");
    click (e->saveButton);
    expectSort (0, "LIBRARY", "after SAVE");
    EXPECT_TRUE (e->browserSourceButtons[1].getToggleState());
    EXPECT_FALSE (e->browserSourceButtons[0].getToggleState());
    EXPECT_EQ (model().presetRowNames.joinIntoString (","), "Bass,Lead,Pad");

    chooseSort (2);
    const int lead = model().presetRowNames.indexOf ("Lead");
    e->preparePresetBrowserRowMenu (lead).onResult (rowDuplicate);
    pumpMessages (20);
    expectSort (2, "NAME Z-A", "after DUPLICATE");
    // The row is looked up again because the duplicate just added may have shifted it.
    e->preparePresetBrowserRowMenu (model().presetRowNames.indexOf ("Bass")).onResult (rowDelete);
    pumpMessages (20);
    expectSort (2, "NAME Z-A", "after DELETE");

    // RENAME acts on the current user patch even though the list shows FACTORY at this moment.
    click (e->browserSourceButtons[0]);
    typePatchName ("Lead Two");
    click (e->renameButton);
    EXPECT_EQ (status(), "PATCH RENAMED / Lead Two");
    expectSort (0, "LIBRARY", "after RENAME");
    EXPECT_TRUE (e->browserSourceButtons[1].getToggleState());
}

// Opening the browser scrolls the row it selects into view, also when the list had that row
// selected already and was scrolled away from it.
TEST_F (PresetBrowser, OpeningShowsTheSelectedRow)
{
    openBrowser();
    // Far enough down the 51 factory presets that it cannot be visible at the top: the list is 245
    // pixels high, room for about nine rows.
    const int row = 44;
    e->presetList.selectRow (row);
    // True when the row is visible from top to bottom. Row 44 covers 44 * 26 = 1144 up to 1170,
    // and both ends must lie within the viewport.
    auto rowShows = [this, row] {
        auto* viewport = e->presetList.getViewport();
        const int top = row * e->presetList.getRowHeight();
        return top >= viewport->getViewPositionY()
            && top + e->presetList.getRowHeight() <= viewport->getViewPositionY() + viewport->getViewHeight();
    };
    EXPECT_TRUE (rowShows());

    e->presetList.getViewport()->setViewPosition (0, 0); // the user scrolls away, then opens again
    // Confirms the row is really out of view, as the final check would otherwise pass without any
    // scrolling.
    ASSERT_FALSE (rowShows());
    openBrowser();
    EXPECT_EQ (e->presetList.getSelectedRow(), row);
    EXPECT_TRUE (rowShows());
}
} // namespace kavro::test
