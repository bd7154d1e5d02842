/*
 * Presents presets as a sortable, ratable list in a desktop window of its own. The list model
 * stores no rows: each paint or click asks its callbacks, and an empty callback yields a neutral
 * value. Positions from the category column onwards come from PresetColumns::forWidth, which row
 * painting, star hit tests, header painting and header clicks each call afresh with the width they
 * have. A header click becomes a sort mode, goes out through onSortColumnClicked and is read back
 * through getSortMode when the header repaints. Closing only hides the window, so open() can show
 * the same one again.
 */
#include "editor/PresetBrowserWindow.h"

namespace kavro::ui
{
namespace
{
constexpr juce::uint32 kBrowserFill = 0xff171b1c;
constexpr juce::uint32 kAmber = 0xffffc91c;
constexpr juce::uint32 kCurrentBar = 0xffc82d31;

juce::Path starPath (float centreX, float centreY)
{
    juce::Path star;
    star.addStar ({ centreX, centreY }, 5, kStarInnerRadius, kStarOuterRadius); // first point straight up
    return star;
}
} // namespace

PresetColumns PresetColumns::forWidth (int w) noexcept
{
    // A list 684 wide gets a bank column of 684 / 5 = 136.
    const int b = w < 500 ? 100 : juce::jmin (w / 5, 170);
    // At width 684 the name end is 684 - 136 - 152 = 396, which puts the stars at 578 to 668, 16
    // short of the right edge. The floor of 298 keeps the name column 92 wide; in a narrow list
    // the columns then run on past the right edge instead of shrinking further.
    return { b, juce::jmax (w - b - 152, 298) };
}

std::array<juce::String, 6> presetHeaderTexts (int m)
{
    auto arrow = [m] (int up, int down) { return m == up ? "  ^" : m == down ? "  v" : ""; };
    // Mode 0 is the ID order and has no descending partner. The other columns own two modes each,
    // and these pairs must match the ones sortModeForHeaderClick hands out, or the arrow lands on
    // the wrong column.
    return { juce::String (m == 0 ? "ID  ^" : "ID"),
             juce::String ("PRESET") + arrow (1, 2),
             juce::String ("CATEGORY") + arrow (3, 4),
             juce::String ("BANK / COLLECTION") + arrow (5, 6),
             juce::String ("AUTHOR") + arrow (9, 10),
             juce::String ("RATING") + arrow (8, 7) }; // the first rating click sorts high to low
}

int sortModeForHeaderClick (int x, int listWidth, int m) noexcept
{
    if (x < kPresetNameColumnX)
        return 0;
    const auto c = PresetColumns::forWidth (listWidth);
    const int g = c.nameEnd, b = c.bankWidth, xx = x - 10;
    // A click picks the column's first mode, and a click while that mode is active picks the
    // second; a third click returns to the first. For category this runs 3, 4, 3.
    auto column = [m] (int first) { return m == first ? first + 1 : first; };
    // With the 10 taken off x, these limits equal categoryX(), bankX(), authorX() and ratingX(),
    // so they must move together with PresetColumns. At width 684, x = 300 gives xx = 290, which
    // is past 252 but below 340: category.
    if (xx < g - 144) return column (1);
    if (xx < g - 56) return column (3);
    if (xx < g + b - 56) return column (5);
    if (xx < g + b + 36) return column (9);
    return column (7);
}

juce::PopupMenu makePopupMenu (const MenuEntries& entries)
{
    juce::PopupMenu menu;
    for (const auto& e : entries)
    {
        switch (e.kind)
        {
            case MenuEntry::Kind::item: menu.addItem (e.id, e.text, e.enabled, e.ticked); break;
            case MenuEntry::Kind::header: menu.addSectionHeader (e.text); break;
            case MenuEntry::Kind::separator: menu.addSeparator(); break;
            // Nested entries are built by recursion, so a submenu may hold submenus of its own.
            case MenuEntry::Kind::subMenu: menu.addSubMenu (e.text, makePopupMenu (e.children), e.enabled); break;
        }
    }
    return menu;
}

//==============================================================================
PresetBrowserListModel::PresetBrowserListModel (PresetListCallbacks c) : callbacks (std::move (c)) {}

int PresetBrowserListModel::getNumRows()
{
    return callbacks.getRowCount ? callbacks.getRowCount() : 0;
}

void PresetBrowserListModel::paintListBoxItem (int row, juce::Graphics& g, int w, int h, bool selected)
{
    const auto c = PresetColumns::forWidth (w);
    const bool current = callbacks.isCurrentRow && callbacks.isCurrentRow (row);

    if (selected || current)
    {
        // Selection decides the fill when a row is both selected and current; the bar at the left
        // edge and the amber text still mark it as current.
        if (selected)
            g.fillAll (juce::Colour (0xff343b3d));
        else
            g.fillAll (juce::Colour (kCurrentBar).withAlpha (0.18f));
        if (current)
        {
            g.setColour (juce::Colour (kCurrentBar));
            g.fillRect (0, 2, 3, juce::jmax (h - 4, 0));
        }
    }

    g.setFont (juce::Font (12.5f, current ? juce::Font::bold : juce::Font::plain));
    auto cell = [&] (const juce::String& s, juce::uint32 colour, int x, int width)
    {
        g.setColour (juce::Colour (colour));
        g.drawText (s, x, 0, width, h, juce::Justification::centredLeft, true);
    };
    cell (text (callbacks.getIdText, row), current ? kAmber : 0xff8f999b, kPresetIdColumnX, 46);
    cell (text (callbacks.getName, row), current ? kAmber : 0xffd0d3d4, kPresetNameColumnX, c.nameWidth());
    cell (text (callbacks.getCategory, row), 0xffb7bfc1, c.categoryX(), 80);
    cell (text (callbacks.getBank, row), 0xff90999b, c.bankX(), juce::jmax (c.bankWidth, 8) - 8);
    cell (callbacks.getAuthor ? callbacks.getAuthor (row) : juce::String ("-"), 0xff90999b, c.authorX(), 84);

    const int s = stars (row);
    for (int i = 0; i < 5; ++i)
    {
        // Each star is centred in an 18 wide cell, the same cells that starAt() divides by. The
        // third star sits at ratingX() + 45, and 45 / 18 + 1 gives 3.
        const auto star = starPath ((float) (c.ratingX() + 9 + 18 * i), (float) h / 2.0f);
        if (s > i)
        {
            g.setColour (juce::Colour (kAmber));
            g.fillPath (star);
        }
        else
        {
            g.setColour (juce::Colour (0xff657073));
            g.strokePath (star, juce::PathStrokeType (1.0f));
        }
    }

    g.setColour (juce::Colour (0xff303739));
    // Clamping the height to 8 keeps the bottom from rising above the top at 4 in a very low row.
    const float top = 4.0f, bottom = (float) (juce::jmax (h, 8) - 4);
    for (const int x : { kPresetNameColumnX, c.categoryX(), c.authorX(), c.ratingX(), c.bankX() })
        g.drawVerticalLine (x, top, bottom);
    g.setColour (juce::Colour (0xff3e4547));
    g.drawHorizontalLine (h - 1, 4.0f, (float) (juce::jmax (w, 8) - 4));
}

void PresetBrowserListModel::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    if (row >= getNumRows())
        return;
    if (e.mods.isRightButtonDown())
    {
        if (callbacks.showRowMenu)
            callbacks.showRowMenu (row);
        return;
    }

    const auto c = PresetColumns::forWidth (e.eventComponent != nullptr ? e.eventComponent->getWidth() : 0);
    // Only the first click of a series rates. Otherwise the second click of a double-click on star
    // 3 would find 3 already set and clear it again.
    if (c.inStars (e.x) && callbacks.rateRow && e.getNumberOfClicks() == 1)
    {
        const int star = c.starAt (e.x);
        callbacks.rateRow (row, stars (row) == star ? 0 : star); // the same count again clears
    }
}

void PresetBrowserListModel::listBoxItemDoubleClicked (int row, const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown() || row >= getNumRows())
        return;
    if (PresetColumns::forWidth (e.eventComponent != nullptr ? e.eventComponent->getWidth() : 0).inStars (e.x))
        return; // rating, never loading
    if (callbacks.loadRow)
        callbacks.loadRow (row);
}

void PresetBrowserListModel::returnKeyPressed (int row)
{
    if (row < getNumRows() && callbacks.loadRow)
        callbacks.loadRow (row);
}

//==============================================================================
PresetBrowserWindowContent::PresetBrowserWindowContent (std::vector<juce::Component*> c) : controls (std::move (c))
{
    // The vector must follow the order of the Control enum, and no pointer may be null, because
    // resized() indexes and dereferences it. With a wrong count resized() places nothing and
    // presetHeaderRect stays empty, which also switches off header painting and header clicks.
    jassert (controls.size() == numControls);
    setSize (720, 430);
    for (auto* control : controls)
        addAndMakeVisible (control);
}

PresetBrowserWindowContent::~PresetBrowserWindowContent()
{
    // JUCE expects no component to refer to a look-and-feel that is being destroyed, so one set
    // here is released first.
    setLookAndFeel (nullptr);
}

void PresetBrowserWindowContent::resized()
{
    if (controls.size() != numControls)
        return;
    auto place = [this] (Control c, juce::Rectangle<int> r) { controls[(size_t) c]->setBounds (r); };

    auto area = getLocalBounds().reduced (18, 14);
    area.removeFromTop (28); // title, painted

    auto row1 = area.removeFromTop (30);
    for (const auto c : { factory, user, favourites, recent })
    {
        place (c, row1.removeFromLeft (116));
        row1.removeFromLeft (8);
    }

    area.removeFromTop (8);
    auto row2 = area.removeFromTop (30);
    // The right-hand controls are cut off first, so the search field absorbs any change in width.
    place (clearSearch, row2.removeFromRight (52));
    row2.removeFromRight (8);
    place (count, row2.removeFromRight (112).reduced (2, 0));
    place (search, row2.reduced (2, 1));

    area.removeFromTop (8);
    auto row3 = area.removeFromTop (30);
    place (sortLabel, row3.removeFromLeft (42));
    place (sortChoice, row3.removeFromLeft (142).reduced (2, 1));
    row3.removeFromLeft (12);
    place (favourite, row3.removeFromLeft (72));
    for (const auto c : { filter, banks, tools })
    {
        row3.removeFromLeft (8);
        place (c, row3.removeFromLeft (92));
    }

    area.removeFromTop (9);
    place (detail, area.removeFromTop (24));
    area.removeFromTop (6);
    // Header and list are cut from the same remaining area, so they share left edge and width and
    // their columns line up. At 720 by 430 the header spans y 187 to 211 and the list follows down
    // to 416.
    presetHeaderRect = area.removeFromTop (24);
    place (list, area);
}

void PresetBrowserWindowContent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (kBrowserFill));

    auto panel = getLocalBounds().toFloat();
    panel = panel.reduced (juce::jmin (8.0f, panel.getWidth() / 2.0f), juce::jmin (8.0f, panel.getHeight() / 2.0f));
    g.setColour (juce::Colour (0xff242a2b));
    g.fillRoundedRectangle (panel, 8.0f);
    g.setColour (juce::Colour (0xff555d5f));
    g.drawRoundedRectangle (panel, 8.0f, 1.0f);

    g.setColour (juce::Colour (kAmber));
    g.setFont (juce::Font (14.0f, juce::Font::bold));
    g.drawText ("PRESET BROWSER", 18, 10, getWidth() - 36, 22, juce::Justification::centredLeft, true);

    if (presetHeaderRect.getWidth() <= 0 || presetHeaderRect.getHeight() <= 0)
        return;
    g.setColour (juce::Colour (0xff202526));
    g.fillRect (presetHeaderRect);
    g.setColour (juce::Colour (0xff555d5f));
    g.drawRect (presetHeaderRect, 1);

    const auto c = PresetColumns::forWidth (listWidth());
    const auto texts = presetHeaderTexts (getSortMode ? getSortMode() : 0);
    // Slot widths are the distances between column starts, so the running x meets the row columns.
    // At width 684 it goes 10, 64, 262, 350, 486, 578.
    const std::array<int, 6> slots { 54, c.nameEnd - 198, 88, c.bankWidth, 92, 98 };
    g.setColour (juce::Colour (0xffaeb5b7));
    g.setFont (juce::Font (11.5f, juce::Font::bold));
    int x = presetHeaderRect.getX() + 10;
    for (size_t i = 0; i < slots.size(); ++i)
    {
        g.drawText (texts[i], x, presetHeaderRect.getY(), slots[i] - 8, presetHeaderRect.getHeight(),
                    juce::Justification::centredLeft, true);
        x += slots[i];
    }
}

void PresetBrowserWindowContent::mouseUp (const juce::MouseEvent& e)
{
    if (! presetHeaderRect.contains (e.getPosition()) || ! onSortColumnClicked)
        return;
    // The callback has to store the new mode where getSortMode finds it: repaint() only queues the
    // painting, which then reads the mode back for the arrow.
    onSortColumnClicked (sortModeForHeaderClick (e.x - presetHeaderRect.getX(), listWidth(), getSortMode ? getSortMode() : 0));
    repaint (presetHeaderRect);
}

//==============================================================================
PresetBrowserWindow::PresetBrowserWindow()
    : juce::DocumentWindow (kTitle, juce::Colour (kBrowserFill), juce::DocumentWindow::closeButton, false)
{
    fieldFocus.watchClicksIn (*this);
}

void PresetBrowserWindow::open()
{
    // Only here does the window reach the desktop: a window with a peer is mapped whenever the
    // framework re-creates it or brings it to the front, visible or not.
    if (! isOnDesktop())
        addToDesktop();
    setVisible (true);
    toFront (true);
}

void PresetBrowserWindow::focusWhenActive (juce::TextEditor& field)
{
    // Call this once the window is open, since JUCE gives the focus only to a component that is
    // showing.
    field.grabKeyboardFocus();
    fieldFocus.hold (field);
}
} // namespace kavro::ui
