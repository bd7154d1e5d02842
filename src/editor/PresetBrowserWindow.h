#pragma once

// The preset browser's window, its content and the list model. The editor creates them and
// owns them; what the browser lists and does belongs to the patch library.

#include "editor/TextFieldFocus.h"
#include "presets/PresetBrowserMenus.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <vector>

namespace kavro::ui
{
// The list's columns for a width (the row's when painting rows, the list's for the header):
// the bank column widens with the window, the name column takes what is left.
struct PresetColumns
{
    int bankWidth; // b
    int nameEnd;   // g

    static PresetColumns forWidth (int width) noexcept;

    int categoryX() const noexcept { return nameEnd - 134; }
    int bankX() const noexcept { return nameEnd - 46; }
    int authorX() const noexcept { return nameEnd + bankWidth - 46; }
    int ratingX() const noexcept { return nameEnd + bankWidth + 46; } // five stars 18 apart, 90 wide
    int nameWidth() const noexcept { return nameEnd - 206; }
    bool inStars (int x) const noexcept { return x >= ratingX() && x < ratingX() + 90; }
    int starAt (int x) const noexcept { return (x - ratingX()) / 18 + 1; } // 1..5 inside the stars
};

inline constexpr int kPresetIdColumnX = 10, kPresetNameColumnX = 64;
inline constexpr float kStarOuterRadius = 7.0f, kStarInnerRadius = 3.1f;

// The header's six labels for a sort mode, with the arrow of its column.
std::array<juce::String, 6> presetHeaderTexts (int sortMode);
// The sort mode a header click at x (from the header's left) chooses.
int sortModeForHeaderClick (int x, int listWidth, int currentMode) noexcept;

// A menu built from its data; shown by the caller.
juce::PopupMenu makePopupMenu (const MenuEntries& entries);

// The eleven callbacks the list model reads its rows through; an empty one answers neutrally.
struct PresetListCallbacks
{
    std::function<int()> getRowCount;
    std::function<juce::String (int)> getIdText, getName, getCategory, getBank;
    std::function<bool (int)> isCurrentRow;
    std::function<void (int)> loadRow, showRowMenu;
    std::function<int (int)> getStars;
    std::function<void (int, int)> rateRow;
    std::function<juce::String (int)> getAuthor;
};

class PresetBrowserListModel : public juce::ListBoxModel
{
public:
    explicit PresetBrowserListModel (PresetListCallbacks callbacks);
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void returnKeyPressed (int lastRowSelected) override;

    PresetListCallbacks callbacks;

private:
    juce::String text (const std::function<juce::String (int)>& f, int row) const { return f ? f (row) : juce::String(); }
    int stars (int row) const { return callbacks.getStars ? callbacks.getStars (row) : 0; }
};

class PresetBrowserWindowContent : public juce::Component
{
public:
    // The fifteen controls in their order: FACTORY, USER, FAV, RECENT, search field, clear-search
    // button, count, SORT label, sort choice, favourite, FILTER, BANKS, TOOLS, detail line, list.
    enum Control { factory, user, favourites, recent, search, clearSearch, count, sortLabel, sortChoice,
                   favourite, filter, banks, tools, detail, list, numControls };

    explicit PresetBrowserWindowContent (std::vector<juce::Component*> controls);
    ~PresetBrowserWindowContent() override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    std::vector<juce::Component*> controls;
    juce::Rectangle<int> presetHeaderRect;
    std::function<void (int)> onSortColumnClicked;
    std::function<int()> getSortMode;

private:
    int listWidth() const { return controls.size() > list ? controls[list]->getWidth() : 0; }

    // The editor's tooltip window serves only the editor's own window.
    juce::TooltipWindow tooltipWindow { this };
};

class PresetBrowserWindow : public juce::DocumentWindow
{
public:
    // Built off the desktop, so that nothing of it shows before it is first opened.
    PresetBrowserWindow();
    ~PresetBrowserWindow() override = default;
    void open(); // puts it on the desktop the first time, shows it and brings it to the front
    void closeButtonPressed() override { setVisible (false); }

    // Gives a field the keyboard focus now and keeps it there through the window's focus event:
    // the display may grant a window its focus some time after it was asked to.
    void focusWhenActive (juce::TextEditor& field);

    static constexpr const char* kTitle = "Kavro Synthesizer - Preset Browser";

private:
    TextFieldFocusHold fieldFocus;
};
} // namespace kavro::ui
