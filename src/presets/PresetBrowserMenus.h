#pragma once

// The preset browser's pop-up menus as data: the model builds each from its state, the editor
// turns it into a juce::PopupMenu, and the chosen id comes back to the model together with the
// lists the menu was built from (the library may have changed meanwhile).

#include "processor/DetachedPrograms.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

#include <utility>
#include <vector>

namespace kavro
{
struct MenuEntry
{
    enum class Kind { item, header, separator, subMenu };

    Kind kind = Kind::item;
    int id = 0;
    juce::String text;
    bool enabled = true;
    bool ticked = false;
    std::vector<MenuEntry> children; // a sub-menu's entries

    static MenuEntry item (int id, juce::String text, bool enabled = true, bool ticked = false)
    {
        return { Kind::item, id, std::move (text), enabled, ticked, {} };
    }
    static MenuEntry header (juce::String text) { return { Kind::header, 0, std::move (text), true, false, {} }; }
    static MenuEntry separator() { return { Kind::separator, 0, {}, true, false, {} }; }
    static MenuEntry subMenu (juce::String text, std::vector<MenuEntry> children)
    {
        return { Kind::subMenu, 0, std::move (text), true, false, std::move (children) };
    }
};

using MenuEntries = std::vector<MenuEntry>;
using CountedTexts = std::vector<std::pair<juce::String, int>>; // text, number of entries

// Ids of one list must stay below the next fixed id of their menu, so each list keeps only its
// first entries in sorted order.
inline constexpr int kFilterMenuBankIds = 2000;    // ..2999
inline constexpr int kFilterMenuAuthorIds = 3000;  // ..6998, below "Clear Tag Filters"
inline constexpr int kFilterMenuClearTags = 6999;
inline constexpr int kFilterMenuTagIds = 7000;     // ..8099, below "Any Rating"
inline constexpr int kFilterMenuRatingIds = 8100;  // 8100 + minimum stars
inline constexpr int kMaxFilterMenuBanks = kFilterMenuAuthorIds - kFilterMenuBankIds;
inline constexpr int kMaxFilterMenuAuthors = kFilterMenuClearTags - kFilterMenuAuthorIds;
inline constexpr int kMaxFilterMenuTags = kFilterMenuRatingIds - kFilterMenuTagIds;

inline constexpr int kCollectionMenuAllBanks = 4000;
inline constexpr int kCollectionMenuBankIds = 4100; // ..4899
inline constexpr int kCollectionMenuClearAll = 4900;
inline constexpr int kMaxCollectionMenuBanks = kCollectionMenuClearAll - kCollectionMenuBankIds;

enum ToolsMenuId { toolsRescan = 1, toolsReveal = 2, toolsClearRecent = 3, toolsClearFilters = 4, toolsExport = 5, toolsImport = 6 };

enum RowMenuId { rowRename = 10, rowDuplicate = 11, rowDelete = 12, rowMetadata = 13, rowFavourite = 20, rowRatingIds = 8200 };

struct FilterMenu
{
    MenuEntries entries;
    juce::String category, bank, author; // of the current preset, empty without one
    juce::StringArray banks, authors;
    CountedTexts tags;
};

struct CollectionMenu
{
    MenuEntries entries;
    CountedTexts banks;
};

struct RowMenu
{
    MenuEntries entries;
    juce::String key, name;
    juce::File file;           // empty for a factory entry
    bool addFavourite = false; // the key was not a favourite when the menu opened
};

// Starts the desktop's file browser on a folder: the path is its only argument, no shell. Reports
// on the message thread whether the folder was opened, unless the returned watch is destroyed
// first; null when the opener could not be started (reported at once).
std::unique_ptr<ProgramExitWatch> revealInFileBrowser (const juce::File& folder, std::function<void (bool opened)> onResult);
} // namespace kavro
