/*
 * Builds the preset browser's menus as plain data and carries out the choices made in them. Each
 * make method returns the entries and, where a choice depends on them, the lists or preset values
 * behind the ids; the matching apply method must get that same menu, because ids are a base number
 * plus a position in its lists. Choices change the filter fields, the ratings, the key lists or
 * the patch files, and filter changes then rebuild the visible list and send a short report. Texts
 * are mostly matched without regard to case.
 */
#include "presets/PresetBrowserModel.h"

#include <algorithm>

namespace kavro
{
namespace
{
bool containsIgnoringCase (const juce::StringArray& list, const juce::String& text)
{
    for (const auto& s : list)
        if (s.equalsIgnoreCase (text))
            return true;
    return false;
}

// Gives the first match or -1. The counting loops use it to merge spellings that differ only in
// case, so the spelling met first is the one shown.
int indexIgnoringCase (const CountedTexts& list, const juce::String& text)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].first.equalsIgnoreCase (text))
            return (int) i;
    return -1;
}

void sortIgnoringCase (juce::StringArray& list)
{
    // Stable, because addOnce keeps "Lead" and "LEAD" as two texts that compare equal here; they
    // stay in the order they were found.
    std::stable_sort (list.begin(), list.end(), [] (const juce::String& a, const juce::String& b) { return a.compareIgnoreCase (b) < 0; });
}

void sortIgnoringCase (CountedTexts& list)
{
    std::stable_sort (list.begin(), list.end(), [] (const auto& a, const auto& b) { return a.first.compareIgnoreCase (b.first) < 0; });
}

// The comparison is case-sensitive, unlike the one in indexIgnoringCase, and empty texts are
// dropped.
void addOnce (juce::StringArray& list, const juce::String& text)
{
    if (text.isNotEmpty() && ! list.contains (text))
        list.add (text);
}

template <typename List>
void keepFirst (List& list, int count)
{
    if ((int) list.size() > count)
        list.resize ((size_t) count);
}

// The compiler prefers this overload to the template for a StringArray, which has no resize.
void keepFirst (juce::StringArray& list, int count)
{
    if (list.size() > count)
        list.removeRange (count, list.size() - count);
}

juce::String counted (const juce::String& text, int count)
{
    return text + " (" + juce::String (count) + ")";
}

// The suffix follows the noun: 1 with " or More" gives "1 Star or More", and 3 with an empty
// suffix gives "3 Stars".
juce::String starsText (int n, const char* suffix)
{
    return juce::String (n) + (n == 1 ? " Star" : " Stars") + suffix;
}

// The words a tag piece may not be: every entry of a bank carries them.
bool isReservedTag (const juce::String& tag)
{
    // Expects upper case; makeFilterMenu converts each piece before it asks.
    return tag == "FACTORY" || tag == "USER" || tag == "KAVRO";
}
} // namespace

// onResult may run before this function returns: with no opener found or no program started it
// gets false at once, and the result is null. Otherwise it is called with the program's exit
// status, where 0 counts as opened.
std::unique_ptr<ProgramExitWatch> revealInFileBrowser (const juce::File& folder, std::function<void (bool opened)> onResult)
{
    const auto opener = findProgramOnPath ("xdg-open");
    auto watch = opener.existsAsFile()
                     ? startWatchedProgram ({ opener.getFullPathName(), folder.getFullPathName() },
                                            [onResult] (int exitStatus) { onResult (exitStatus == 0); })
                     : nullptr;
    if (watch == nullptr)
        onResult (false);
    return watch;
}

// --- source, filters and ratings -------------------------------------------------------------
void PresetBrowserModel::setPresetBrowserSource (int source)
{
    // Clamped, because the value is later used as an index into the source texts.
    presetBrowserSource = juce::jlimit ((int) sourceFactory, (int) sourceRecent, source);

    if (presetBrowserSource == sourceRecent)
    {
        // The minimum rating and the search text are not cleared here, so they go on narrowing the
        // recent presets.
        browserQuickCategory = 0;
        bankFilter.clear();
        authorFilter.clear();
        tagFilters.clear();
    }
    else
    {
        // Only filters that still find something in the new source survive.
        const auto lookup = makeLookup();
        // An unset filter counts as found from the start, so the clean-up below leaves it alone.
        bool bankFound = bankFilter.isEmpty(), authorFound = authorFilter.isEmpty();
        std::vector<bool> tagFound ((size_t) tagFilters.size(), false);
        for (const auto& entry : presetEntries)
        {
            // Only the source is tested, not the other filters. Each filter is judged by itself,
            // so those that survive may still find nothing together.
            if (! passesSource (sortKeyFor (entry, lookup)))
                continue;
            bankFound = bankFound || entry.bank.equalsIgnoreCase (bankFilter);
            authorFound = authorFound || entry.author.equalsIgnoreCase (authorFilter);
            // The blank keeps the last tag and the category apart; joined directly they could form
            // a word that neither holds.
            const auto tagText = entry.tags + " " + entry.category;
            for (int i = 0; i < tagFilters.size(); ++i)
                if (! tagFound[(size_t) i] && tagText.containsIgnoreCase (tagFilters[i]))
                    tagFound[(size_t) i] = true;
        }
        if (! bankFound)
            bankFilter.clear();
        if (! authorFound)
            authorFilter.clear();
        // Runs backwards so that tagFound keeps matching: removing filter 2 of 0 to 2 leaves 0 and
        // 1 in place, while a forward loop would shift the later ones.
        for (int i = tagFilters.size(); --i >= 0;)
            if (! tagFound[(size_t) i])
                tagFilters.remove (i);
    }

    refreshPresetList();
    refreshPresetBrowserHeader();
    report ("PRESET SOURCE", kPresetSourceTexts[(size_t) presetBrowserSource]);
}

// The search text is not counted, so menus whose clear item also empties the search test it
// separately.
bool PresetBrowserModel::anyBrowserFilter() const
{
    return browserQuickCategory != 0 || minimumRating != 0 || bankFilter.isNotEmpty() || authorFilter.isNotEmpty()
        || ! tagFilters.isEmpty();
}

// The source stays as it is. The quick filter menu passes false to keep the typed search; the
// collection and tools menus pass true.
void PresetBrowserModel::clearPresetFilters (bool clearSearch)
{
    if (clearSearch)
        view.searchText.clear();
    browserQuickCategory = 0;
    minimumRating = 0;
    bankFilter.clear();
    authorFilter.clear();
    tagFilters.clear();
    refreshPresetList();
    report ("PRESET FILTER", "CLEARED");
}

void PresetBrowserModel::ratePreset (const juce::String& key, int stars)
{
    // The checks run from left to right, so storePresetRating is not called with an invalid key or
    // a number outside 0 to 5. On failure the list is not refreshed.
    if (! isValidPresetKey (key) || stars < 0 || stars > 5 || ! storePresetRating (presetRatings, key, stars))
    {
        report ("RATING ERROR", "COULD NOT SAVE");
        return;
    }
    refreshPresetList();
    report ("RATING", stars == 0 ? juce::String ("UNRATED") : juce::String (stars) + " / 5");
}

// --- quick filter menu -----------------------------------------------------------------------
FilterMenu PresetBrowserModel::makeFilterMenu() const
{
    FilterMenu menu;
    if (const auto* current = findEntry (currentPresetId()))
    {
        // In upper case because applyFilterMenuResult compares it exactly with the quick
        // categories.
        menu.category = current->category.toUpperCase();
        menu.bank = current->bank;
        menu.author = current->author;
    }

    // The lists come from the current source alone; the other filters do not narrow them.
    const auto lookup = makeLookup();
    for (const auto& entry : presetEntries)
    {
        if (! passesSource (sortKeyFor (entry, lookup)))
            continue;
        addOnce (menu.banks, entry.bank);
        addOnce (menu.authors, entry.author);

        juce::StringArray pieces;
        // Text in double quotes stays one piece. With tags "USER BASS,warm" and category "BASS"
        // the pieces are USER, BASS, warm and BASS; USER is reserved and the second BASS is a
        // repeat, which leaves BASS and WARM.
        pieces.addTokens (entry.tags, " ,;|/#\t\r\n", "\"");
        pieces.add (entry.category.toUpperCase());
        juce::StringArray tags; // this entry's tags, each once
        for (const auto& piece : pieces)
        {
            const auto tag = piece.trim().toUpperCase();
            if (tag.isNotEmpty() && ! isReservedTag (tag) && ! tags.contains (tag))
                tags.add (tag);
        }
        // As an entry's tags are unique by now, each number counts presets, not mentions.
        for (const auto& tag : tags)
        {
            if (const int i = indexIgnoringCase (menu.tags, tag); i >= 0)
                ++menu.tags[(size_t) i].second;
            else
                menu.tags.emplace_back (tag, 1);
        }
    }
    // Sorting comes before the cut, so the lists keep the first names of the alphabet, not the
    // most frequent. Both must be done before the items are built, because the ids are positions
    // in the final lists.
    sortIgnoringCase (menu.banks);
    sortIgnoringCase (menu.authors);
    sortIgnoringCase (menu.tags);
    keepFirst (menu.banks, kMaxFilterMenuBanks);
    keepFirst (menu.authors, kMaxFilterMenuAuthors);
    keepFirst (menu.tags, kMaxFilterMenuTags);

    auto& e = menu.entries;
    e.push_back (MenuEntry::header ("QUICK FILTER"));
    // Without a value the item stays visible but disabled, showing the bare label.
    auto currentItem = [&] (int id, const char* label, const juce::String& value)
    {
        e.push_back (value.isNotEmpty() ? MenuEntry::item (id, juce::String (label) + ": " + value)
                                        : MenuEntry::item (id, label, false));
    };
    currentItem (1001, "Category", menu.category);
    currentItem (1002, "Bank", menu.bank);
    currentItem (1003, "Author", menu.author);
    e.push_back (MenuEntry::item (1004, "Clear Browser Filters", anyBrowserFilter()));

    // The id is the base plus the number of stars, and the base itself stands for no minimum.
    MenuEntries ratings { MenuEntry::item (kFilterMenuRatingIds, "Any Rating", true, minimumRating == 0) };
    for (int n = 1; n <= 5; ++n)
        ratings.push_back (MenuEntry::item (kFilterMenuRatingIds + n, starsText (n, " or More"), true, minimumRating == n));
    e.push_back (MenuEntry::subMenu ("Minimum Rating", std::move (ratings)));

    if (! menu.tags.empty())
    {
        MenuEntries tags { MenuEntry::item (kFilterMenuClearTags, "Clear Tag Filters", ! tagFilters.isEmpty()),
                           MenuEntry::separator() };
        for (size_t i = 0; i < menu.tags.size(); ++i)
            tags.push_back (MenuEntry::item (kFilterMenuTagIds + (int) i, counted (menu.tags[i].first, menu.tags[i].second),
                                             true, containsIgnoringCase (tagFilters, menu.tags[i].first)));
        const juce::String title = tagFilters.isEmpty() ? juce::String ("Tags")
                                                        : "Tags [" + juce::String (tagFilters.size()) + "]";
        e.push_back (MenuEntry::subMenu (title, std::move (tags)));
    }

    auto listMenu = [&] (const char* title, const juce::StringArray& list, int firstId, const juce::String& filter)
    {
        if (list.isEmpty())
            return;
        MenuEntries items;
        // Names that differ only in case have rows of their own here, but are ticked together.
        for (int i = 0; i < list.size(); ++i)
            items.push_back (MenuEntry::item (firstId + i, list[i], true, list[i].equalsIgnoreCase (filter)));
        e.push_back (MenuEntry::subMenu (title, std::move (items)));
    };
    listMenu ("Choose Bank", menu.banks, kFilterMenuBankIds, bankFilter);
    listMenu ("Choose Author", menu.authors, kFilterMenuAuthorIds, authorFilter);
    return menu;
}

void PresetBrowserModel::applyFilterMenuResult (const FilterMenu& menu, int id)
{
    // JUCE menus return 0 when they are closed without a choice.
    if (id == 0)
        return;
    if (id == 1004)
    {
        clearPresetFilters (false);
        return;
    }

    // The size comes from the menu that was shown, so an id past the end of its list is not used
    // as an index.
    auto inList = [id] (int first, int size) { return id >= first && id < first + size; };
    if (id >= kFilterMenuRatingIds && id <= kFilterMenuRatingIds + 5)
        minimumRating = id - kFilterMenuRatingIds;
    else if (id == 1001 && menu.category.isNotEmpty())
    {
        // A category that is not in the list takes the last position. The position is stored as
        // the filter, and 0 counts as no filter in anyBrowserFilter.
        int position = (int) kQuickCategories.size() - 1; // "OTHER"
        for (size_t i = 0; i < kQuickCategories.size(); ++i)
            if (menu.category == kQuickCategories[i])
                position = (int) i;
        browserQuickCategory = position;
    }
    else if (id == 1002 && menu.bank.isNotEmpty())
        bankFilter = menu.bank;
    else if (id == 1003 && menu.author.isNotEmpty())
        authorFilter = menu.author;
    else if (inList (kFilterMenuBankIds, menu.banks.size()))
        bankFilter = menu.banks[id - kFilterMenuBankIds];
    else if (inList (kFilterMenuAuthorIds, menu.authors.size()))
        authorFilter = menu.authors[id - kFilterMenuAuthorIds];
    else if (id == kFilterMenuClearTags)
        tagFilters.clear();
    else if (inList (kFilterMenuTagIds, (int) menu.tags.size()))
    {
        const auto& tag = menu.tags[(size_t) (id - kFilterMenuTagIds)].first;
        // Choosing a tag again removes it. Case is ignored, in line with the tick shown in the
        // menu.
        if (const int i = tagFilters.indexOf (tag, true); i >= 0)
            tagFilters.remove (i);
        else
            tagFilters.add (tag);
    }

    refreshPresetList();
    // Counts all tags set, whatever was chosen: picking a bank while two tags are active also
    // reports "TAGS 2".
    report ("PRESET FILTER", tagFilters.isEmpty() ? juce::String ("UPDATED") : "TAGS " + juce::String (tagFilters.size()));
}

// --- bank / collection menu --------------------------------------------------------------------
CollectionMenu PresetBrowserModel::makeCollectionMenu() const
{
    CollectionMenu menu;
    int total = 0;
    // Counted past every filter but the bank filter, so all banks stay choosable while one is set.
    const auto lookup = makeLookup();
    for (const auto& entry : presetEntries)
    {
        if (! passesFilters (sortKeyFor (entry, lookup), lookup, false))
            continue;
        // A blank bank is counted under a name that depends on where the entry comes from, so no
        // row is left without text.
        auto bank = entry.bank.trim();
        if (bank.isEmpty())
            bank = entry.isFactory ? "FACTORY" : "USER";
        if (const int i = indexIgnoringCase (menu.banks, bank); i >= 0)
            ++menu.banks[(size_t) i].second;
        else
            menu.banks.emplace_back (bank, 1);
        // Counted before the bank list is cut, so the number beside "ALL BANKS" can be higher than
        // the sum of the banks shown.
        ++total;
    }
    sortIgnoringCase (menu.banks);
    keepFirst (menu.banks, kMaxCollectionMenuBanks);

    auto& e = menu.entries;
    e.push_back (MenuEntry::header ("BANKS / COLLECTIONS | " + juce::String (kPresetSourceTexts[(size_t) presetBrowserSource])));
    e.push_back (MenuEntry::item (kCollectionMenuAllBanks, counted ("ALL BANKS", total), true, bankFilter.isEmpty()));
    if (! menu.banks.empty())
        e.push_back (MenuEntry::separator());

    // Banks with a slash are gathered into groups: "Studio/Bass" with 3 presets and "Studio/Pads"
    // with 2 become a submenu "Studio (5)" holding "Bass (3)" and "Pads (2)". Banks without one go
    // straight into the menu in this first pass.
    juce::StringArray groups;
    for (size_t i = 0; i < menu.banks.size(); ++i)
    {
        const auto& [bank, count] = menu.banks[i];
        if (! bank.containsChar ('/'))
            e.push_back (MenuEntry::item (kCollectionMenuBankIds + (int) i, counted (bank, count), true,
                                          bankFilter.equalsIgnoreCase (bank)));
        else
            addOnce (groups, bank.upToFirstOccurrenceOf ("/", false, false).trim());
    }
    sortIgnoringCase (groups);

    for (const auto& group : groups)
    {
        MenuEntries items;
        int sum = 0;
        for (size_t i = 0; i < menu.banks.size(); ++i)
        {
            const auto& [bank, count] = menu.banks[i];
            if (! bank.containsChar ('/') || ! bank.upToFirstOccurrenceOf ("/", false, false).trim().equalsIgnoreCase (group))
                continue;
            // "Studio/" has nothing behind the slash, so the full name is shown.
            auto child = bank.fromFirstOccurrenceOf ("/", false, false).trim();
            if (child.isEmpty())
                child = bank;
            // The id keeps the position in menu.banks, not the one inside the group, so
            // applyCollectionMenuResult needs to know nothing of the grouping.
            items.push_back (MenuEntry::item (kCollectionMenuBankIds + (int) i, counted (child, count), true,
                                              bankFilter.equalsIgnoreCase (bank)));
            sum += count;
        }
        if (sum > 0)
            e.push_back (MenuEntry::subMenu (counted (group, sum), std::move (items)));
    }

    e.push_back (MenuEntry::separator());
    e.push_back (MenuEntry::item (kCollectionMenuClearAll, "Clear All Browser Filters",
                                  view.searchText.isNotEmpty() || anyBrowserFilter()));
    return menu;
}

void PresetBrowserModel::applyCollectionMenuResult (const CollectionMenu& menu, int id)
{
    if (id == kCollectionMenuAllBanks)
    {
        bankFilter.clear();
        refreshPresetList();
        report ("BANK / COLLECTION", "ALL");
    }
    else if (id >= kCollectionMenuBankIds && id < kCollectionMenuBankIds + (int) menu.banks.size())
    {
        // The filter takes the full name, such as "Studio/Bass", although the menu showed only
        // "Bass". Upper case is used for the report alone.
        bankFilter = menu.banks[(size_t) (id - kCollectionMenuBankIds)].first;
        refreshPresetList();
        report ("BANK / COLLECTION", bankFilter.toUpperCase());
    }
    else if (id == kCollectionMenuClearAll)
        clearPresetFilters (true);
}

// --- library tools menu ------------------------------------------------------------------------
MenuEntries PresetBrowserModel::makeToolsMenu() const
{
    return { MenuEntry::header ("LIBRARY TOOLS"),
             MenuEntry::item (toolsExport, "Export Patch Library..."),
             MenuEntry::item (toolsImport, "Import Patch Library..."),
             MenuEntry::separator(),
             MenuEntry::item (toolsRescan, "Rescan User Presets"),
             MenuEntry::item (toolsReveal, "Reveal User Preset Folder"),
             MenuEntry::item (toolsClearRecent, "Clear Recent Presets", ! keyLists.recentKeys.isEmpty()),
             MenuEntry::item (toolsClearFilters, "Clear Search + Filters", view.searchText.isNotEmpty() || anyBrowserFilter()) };
}

void PresetBrowserModel::applyToolsMenuResult (int id)
{
    switch (id)
    {
        case toolsRescan:
            // The entries must be rebuilt before the list, which is made from them.
            rebuildPresetEntries (true);
            refreshPresetList();
            report ("USER LIBRARY", "RESCANNED");
            break;
        case toolsReveal:
        {
            // The opener's exit status says whether the folder was shown; a new request replaces
            // the watch of an earlier one.
            const auto folder = getUserPatchFolder(); // created when missing
            auto onResult = [this] (bool opened) { report ("USER LIBRARY", opened ? "FOLDER" : "OPEN FAILED"); };
            // The callback can run inside this call, before the watch is stored. Without a
            // revealFolder function the old watch is dropped and nothing is reported.
            revealWatch = revealFolder != nullptr ? revealFolder (folder, onResult) : nullptr;
            break;
        }
        case toolsClearRecent: keyLists.clearRecentPresets(); break;
        case toolsClearFilters: clearPresetFilters (true); break;
        // toolsExport and toolsImport also end here, so this method does nothing for them.
        default: break;
    }
}

// --- row menu ------------------------------------------------------------------------------------
RowMenu PresetBrowserModel::makeRowMenu (int row) const
{
    RowMenu menu;
    // A row outside the list, or one whose id has no entry, gives a menu without items.
    if (row < 0 || row >= presetRowIds.size())
        return menu;
    const auto* entry = findEntry (presetRowIds[row]);
    if (entry == nullptr)
        return menu;

    // applyRowMenuResult works from these values and not from the row number, so a list that is
    // sorted anew while the menu is open does not redirect the choice to another preset.
    menu.key = entry->key;
    menu.name = entry->name;
    menu.file = entry->file;
    menu.addFavourite = ! keyLists.isFavouritePreset (entry->key);

    auto& e = menu.entries;
    e.push_back (MenuEntry::header (entry->name));
    e.push_back (MenuEntry::item (rowFavourite, menu.addFavourite ? "Add to Favorites" : "Remove from Favorites"));
    // These rows are disabled and only show text, so their ids need no handling.
    e.push_back (MenuEntry::subMenu ("Preset Details", { MenuEntry::item (6001, "Name: " + entry->name, false),
                                                         MenuEntry::item (6002, "Bank: " + entry->bank, false),
                                                         MenuEntry::item (6003, "Author: " + entry->author, false),
                                                         MenuEntry::item (6004, "Category: " + entry->category, false),
                                                         MenuEntry::item (6005, "Tags: " + entry->tags, false) }));
    const int stars = starsFor (entry->key);
    MenuEntries ratings { MenuEntry::item (rowRatingIds, "Unrated (0)", true, stars == 0) };
    for (int n = 1; n <= 5; ++n)
        ratings.push_back (MenuEntry::item (rowRatingIds + n, starsText (n, ""), true, stars == n));
    e.push_back (MenuEntry::subMenu ("Rating", std::move (ratings)));

    // The file is looked up on disk each time the menu is built; factory presets and entries whose
    // file has gone get no file commands.
    if (! entry->isFactory && entry->file.existsAsFile())
    {
        e.push_back (MenuEntry::separator());
        e.push_back (MenuEntry::item (rowRename, "Rename..."));
        e.push_back (MenuEntry::item (rowDuplicate, "Duplicate Preset"));
        e.push_back (MenuEntry::item (rowMetadata, "Edit Metadata..."));
        e.push_back (MenuEntry::subMenu ("Delete User Preset...", { MenuEntry::item (rowDelete, "Confirm Delete: " + entry->name) }));
    }
    return menu;
}

void PresetBrowserModel::applyRowMenuResult (const RowMenu& menu, int id)
{
    // Rating and favourite need only the key, so they come before the file test and work for
    // presets without a file.
    if (id >= rowRatingIds && id <= rowRatingIds + 5)
        ratePreset (menu.key, id - rowRatingIds);
    else if (id == rowFavourite)
        keyLists.toggleFavourite (menu.key, menu.addFavourite);
    else if (menu.file != juce::File() && menu.file.existsAsFile())
    {
        // Choosing the confirmation item is the confirmation: no further question.
        if (id == rowDuplicate)
            duplicateUserPatch (menu.file);
        else if (id == rowDelete)
            deleteUserPatch (menu.file);
    }
}

// --- metadata editor -------------------------------------------------------------------------------
std::optional<PresetEntry> PresetBrowserModel::userPatchForMetadata (const juce::File& file) const
{
    // Points into presetEntries, so it is valid only while that list is unchanged; the caller gets
    // a copy of the entry instead.
    const PresetEntry* chosen = nullptr;
    // An empty file means the current preset. A given one is compared by full path without regard
    // to case.
    if (file != juce::File())
    {
        for (const auto& entry : presetEntries)
            if (! entry.isFactory && entry.file.getFullPathName().equalsIgnoreCase (file.getFullPathName()))
                chosen = &entry; // the last one
    }
    else
        chosen = findEntry (currentPresetId());

    if (chosen == nullptr || chosen->isFactory || ! chosen->file.existsAsFile())
    {
        report ("METADATA", "SELECT USER PATCH");
        return std::nullopt;
    }

    // Only the document form carries metadata; the values shown come from the entry.
    juce::MemoryBlock bytes;
    if (readFileBounded (chosen->file, kMaxLibraryFileBytes, bytes) != ReadOutcome::ok
        || ! decodeText (bytes).trimStart().startsWithChar ('<'))
    {
        report ("METADATA", "LEGACY PATCH READ-ONLY");
        return std::nullopt;
    }
    return *chosen;
}
} // namespace kavro
