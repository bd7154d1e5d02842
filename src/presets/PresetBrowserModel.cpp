/*
 * Keeps the state behind the preset browser: factory programs and user patch files become one
 * list, which is filtered and sorted into rows, and patches are loaded, saved, renamed,
 * duplicated, deleted and given metadata. rebuildPresetEntries fills presetEntries, then
 * refreshPresetList derives the combo items and the parallel row arrays from it and tells the
 * owner through a callback. An id is a position and may shift after a rescan, while ratings,
 * favourites and recents hang on a preset's key. File operations therefore settle ratings and key
 * lists first, then rebuild the entries, then refresh the rows.
 */
#include "presets/PresetBrowserModel.h"

#include "processor/PluginProcessor.h"

#include <algorithm>
#include <tuple>

namespace kavro
{
namespace
{
constexpr const char* kCopySuffix = " Copy";
// Number 1 stands for the bare suffix, so the names tried run from "X Copy" and "X Copy 2" up to
// "X Copy 999".
constexpr int kMaxCopyNumber = 999;

// Pads but does not cut: 7 gives "007", while 1000 stays "1000".
juce::String threeDigits (int number)
{
    return juce::String (number).paddedLeft ('0', 3);
}

// Search tokens: split at spaces and tabs, a quoted stretch kept whole with its quotes.
juce::StringArray searchTokens (const juce::String& search)
{
    juce::StringArray tokens;
    tokens.addTokens (search.trim(), " \t", "\"");
    tokens.removeEmptyStrings (true);
    return tokens;
}

// Line breaks and tabs each become one space, so a CR LF pair leaves two. The second trim is
// needed because the cut at maxLength can end just after a space.
juce::String singleLine (const juce::String& text, int maxLength)
{
    return text.trim().replaceCharacters ("\r\n\t", "   ").substring (0, maxLength).trim();
}
} // namespace

// keyLists reads folder and sink before they are moved into libraryFolder and status. Members are
// initialised in the order of their declaration, so keyLists must stay declared ahead of those
// two.
PresetBrowserModel::PresetBrowserModel (KavroSynthesizerAudioProcessor& p, juce::File folder, StatusSink sink)
    : keyLists (folder, sink), processor (p), libraryFolder (std::move (folder)), status (std::move (sink))
{
    // Both callbacks hold this model's address, so the model must not be copied or moved to
    // another place while keyLists can call them.
    keyLists.refreshPresetList = [this] { refreshPresetList(); };
    keyLists.onRecentAdded = [this]
    {
        // A new recent entry changes which rows are visible only while the recent list is the
        // source; for the other sources the refresh is spared.
        if (presetBrowserSource == sourceRecent)
            refreshPresetList();
    };

    // The entries and the ratings come with the owner's first rebuild.
    presetRatings.ratingsFile = keyLists.getRatingsFile();
    keyLists.loadFavouritesList();
    keyLists.loadRecentList();
}

// The sink may be empty, in which case reports are dropped. Only the title is upper-cased here;
// the message goes out as given.
void PresetBrowserModel::report (const juce::String& title, const juce::String& message) const
{
    if (status != nullptr)
        status (title.toUpperCase(), message);
}

// --- entries, filters and sorting ------------------------------------------------------------
void PresetBrowserModel::rebuildPresetEntries (bool rescan)
{
    // The ratings are read from their file again on every rebuild, so a changed rating has to be
    // stored before this is called or it is replaced by what the file holds.
    loadPresetRatings (presetRatings.ratingsFile, presetRatings.ratings);
    presetEntries.clear();

    for (int i = 0; i < processor.getNumPrograms(); ++i)
    {
        PresetEntry entry;
        // Factory ids are the program index plus one, which keeps 0 out of use: program 0 has id
        // 1. loadPresetById subtracts the one again.
        entry.id = i + 1;
        entry.programIndex = i;
        entry.isFactory = true;
        entry.name = processor.getProgramName (i);
        entry.tags = processor.getFactoryProgramTags (i);
        entry.category = normalisePresetCategory (entry.tags);
        entry.bank = "FACTORY";
        entry.author = "KAVRO";
        entry.key = factoryPresetKey (i);
        presetEntries.push_back (entry);
    }

    // Without a rescan the known file list is reused and only the entries are made anew. An empty
    // list is scanned in any case, since it may simply never have been filled.
    if (rescan || userPatchFiles.isEmpty())
        scanUserPatches();

    // The vector gets its full size first, so the metadata of all user entries can be read in one
    // call once their files and names are set.
    std::vector<PresetEntry> userEntries ((std::size_t) userPatchFiles.size());
    for (int j = 0; j < userPatchFiles.size(); ++j)
    {
        auto& entry = userEntries[(std::size_t) j];
        // The id is the file's position in userPatchFiles, the same position userPatchFileIndex
        // returns. A patch added or removed earlier in the order therefore shifts the ids after
        // it.
        entry.id = kFirstUserPresetId + j;
        entry.file = userPatchFiles[j];
        entry.name = entry.file.getFileNameWithoutExtension();
        entry.key = userPresetKey (entry.file);
    }
    readPatchEntriesMetadata (getUserPatchFolder(), userEntries);
    presetEntries.insert (presetEntries.end(), std::make_move_iterator (userEntries.begin()),
                          std::make_move_iterator (userEntries.end()));
}

// Gathers ratings, favourites, recent positions and search words into containers for fast finding,
// so a pass over the whole list need not search the key lists for each entry. The result is a
// snapshot: a rating or favourite changed later needs a new lookup.
PresetBrowserModel::Lookup PresetBrowserModel::makeLookup() const
{
    Lookup lookup;
    lookup.searchTokens = searchTokens (view.searchText);
    const auto& keys = presetRatings.ratings.getAllKeys();
    const auto& values = presetRatings.ratings.getAllValues();
    for (int i = 0; i < keys.size(); ++i)
        lookup.stars.emplace (lowerKey (keys[i]), values[i].getIntValue());
    for (const auto& key : keyLists.favouriteKeys)
        lookup.favourites.insert (lowerKey (key));
    for (int i = keyLists.recentKeys.size(); --i >= 0;)
        lookup.recentPositions[lowerKey (keyLists.recentKeys[i])] = i; // the first position wins
    return lookup;
}

// Keys are lower-cased both when the lookup is filled and when it is asked, so two spellings of a
// key that differ in case meet.
std::string PresetBrowserModel::lowerKey (const juce::String& key)
{
    return key.toLowerCase().toStdString();
}

// The SortKey points at the entry instead of copying it, so presetEntries must not be changed
// while the key is in use. An entry without a rating has 0 stars, and one that is not among the
// recents has position -1.
PresetBrowserModel::SortKey PresetBrowserModel::sortKeyFor (const PresetEntry& entry, const Lookup& lookup)
{
    const auto key = lowerKey (entry.key);
    const auto stars = lookup.stars.find (key);
    const auto recent = lookup.recentPositions.find (key);
    return { &entry, stars != lookup.stars.end() ? stars->second : 0,
             recent != lookup.recentPositions.end() ? recent->second : -1,
             lookup.favourites.count (key) > 0 };
}

bool PresetBrowserModel::passesSource (const SortKey& key) const
{
    switch (presetBrowserSource)
    {
        case sourceFactory: return key.entry->isFactory;
        case sourceUser: return ! key.entry->isFactory;
        case sourceFavourites: return key.favourite;
        case sourceRecent: return key.recentPosition >= 0;
        // An unknown source shows no rows rather than all of them.
        default: return false;
    }
}

// Builds a whole lookup for one answer. Loops over many entries should make one lookup and use the
// SortKey overload, as refreshPresetList does.
bool PresetBrowserModel::passesSource (const PresetEntry& entry) const
{
    return passesSource (sortKeyFor (entry, makeLookup()));
}

// An index outside 0 to 9 is clamped to the nearest end. An ordinary word matches the category or
// any part of the tags, whereas the fallback word must be the category itself, so its appearance
// among the tags does not count.
bool PresetBrowserModel::presetEntryInQuickCategory (const PresetEntry& entry, int quickCategory)
{
    const juce::String word (kQuickCategories[(std::size_t) juce::jlimit (0, 9, quickCategory)]);
    if (word == "ALL")
        return true;
    if (word == kFallbackCategory)
        return entry.category.equalsIgnoreCase (word);
    return entry.category.equalsIgnoreCase (word) || entry.tags.containsIgnoreCase (word);
}

// The filters are joined by AND: the first one that fails hides the entry, and an empty filter
// lets everything through. With applyBankFilter false the answer is what would be visible if no
// bank were chosen.
bool PresetBrowserModel::passesFilters (const SortKey& key, const Lookup& lookup, bool applyBankFilter) const
{
    const auto& entry = *key.entry;
    if (! passesSource (key))
        return false;
    if (key.stars < minimumRating)
        return false;
    if (applyBankFilter && bankFilter.isNotEmpty() && ! bankFilter.equalsIgnoreCase (entry.bank))
        return false;
    if (authorFilter.isNotEmpty() && ! authorFilter.equalsIgnoreCase (entry.author))
        return false;

    if (! tagFilters.isEmpty())
    {
        // The space keeps the last tag and the category apart, so tags "WARM" and category "PAD"
        // do not match a filter "WARMPAD".
        const auto tagText = entry.tags + " " + entry.category;
        for (const auto& tag : tagFilters)
            if (! tagText.containsIgnoreCase (tag))
                return false;
    }

    if (! lookup.searchTokens.isEmpty())
    {
        // Each search word may be found in a different field, but every word has to be found
        // somewhere. A word matches inside longer words too.
        const auto searchable = entry.name + " " + entry.tags + " " + entry.category + " " + entry.bank + " " + entry.author;
        for (const auto& token : lookup.searchTokens)
            if (! searchable.containsIgnoreCase (token))
                return false;
    }

    return presetEntryInQuickCategory (entry, browserQuickCategory);
}

// Answers for a single entry with a lookup of its own, bank filter included.
bool PresetBrowserModel::presetEntryPassesFilters (const PresetEntry& entry) const
{
    const auto lookup = makeLookup();
    return passesFilters (sortKeyFor (entry, lookup), lookup);
}

// Orders two entries by presetSortMode: 0 by id or recency, 1 and 2 by name, 3 and 4 by category,
// 5 and 6 by bank, 7 and 8 by stars, 9 and 10 by author. Ties end at the id, which differs between
// entries, so std::stable_sort gets a consistent order.
bool PresetBrowserModel::sortsBefore (const SortKey& ka, const SortKey& kb) const
{
    const auto& a = *ka.entry;
    const auto& b = *kb.entry;
    // Text order ignoring case: characters compared after upper-casing.
    auto byNameThenId = [&]
    {
        if (const int c = a.name.compareIgnoreCase (b.name); c != 0)
            return c < 0;
        return a.id < b.id;
    };
    // Only the main text is reversed when descending. Entries with equal text still follow by name
    // from A to Z and then by id.
    auto byText = [&] (const juce::String& ta, const juce::String& tb, bool ascending)
    {
        if (const int c = ta.compareIgnoreCase (tb); c != 0)
            return ascending ? c < 0 : c > 0;
        return byNameThenId();
    };
    auto bankOf = [] (const PresetEntry& e)
    {
        return e.bank.isNotEmpty() ? e.bank : juce::String (e.isFactory ? "KAVRO" : "USER");
    };
    auto categoryOf = [] (const PresetEntry& e)
    {
        return e.category.isNotEmpty() ? e.category : juce::String (kFallbackCategory);
    };

    switch (presetSortMode)
    {
        case 0:
            // Position 0 is the head of the recent list and comes first. In the other sources mode
            // 0 means the library order given by the ids.
            if (presetBrowserSource == sourceRecent && ka.recentPosition != kb.recentPosition)
                return ka.recentPosition < kb.recentPosition;
            return a.id < b.id;
        case 1:
        case 2:
            if (const int c = a.name.compareIgnoreCase (b.name); c != 0)
                return presetSortMode == 1 ? c < 0 : c > 0;
            return a.id < b.id;
        case 3: return byText (categoryOf (a), categoryOf (b), true);
        case 4: return byText (categoryOf (a), categoryOf (b), false);
        case 5: return byText (bankOf (a), bankOf (b), true);
        case 6: return byText (bankOf (a), bankOf (b), false);
        case 7:
        case 8:
            // Mode 7 puts the highest rating on top and mode 8 the lowest, where unrated entries
            // count as 0.
            if (ka.stars != kb.stars)
                return presetSortMode == 7 ? ka.stars > kb.stars : ka.stars < kb.stars;
            return byNameThenId();
        case 9: return byText (a.author, b.author, true);
        case 10: return byText (a.author, b.author, false);
        default: return a.id < b.id;
    }
}

bool PresetBrowserModel::comparePresetEntries (const PresetEntry& a, const PresetEntry& b) const
{
    const auto lookup = makeLookup();
    return sortsBefore (sortKeyFor (a, lookup), sortKeyFor (b, lookup));
}

// Rebuilds the rows from presetEntries without reading the patch folder; after a change on disk
// rebuildPresetEntries must run first. The selected row is remembered by key, since both row
// numbers and ids can change, and it is read before the row arrays are cleared.
void PresetBrowserModel::refreshPresetList()
{
    const auto rememberedKey = (view.selectedRow >= 0 && view.selectedRow < presetRowKeys.size())
                                 ? presetRowKeys[view.selectedRow] : juce::String();

    refreshPresetCombo();

    presetRowIds.clearQuick();
    for (auto* table : { &presetRowKeys, &presetRowIdTexts, &presetRowNames, &presetRowCategories, &presetRowBanks, &presetRowAuthors })
        table->clearQuick();

    // One lookup of ratings, favourites, recent positions and search tokens for the whole pass.
    const auto lookup = makeLookup();
    // The total counts what the source offers before rating, bank, author, tags, search and quick
    // category narrow it down.
    int total = 0;
    std::vector<SortKey> visible;
    for (const auto& entry : presetEntries)
    {
        const auto key = sortKeyFor (entry, lookup);
        if (passesSource (key))
            ++total;
        if (passesFilters (key, lookup))
            visible.push_back (key);
    }

    // With 12 of 128 entries visible, a minimum of 3 stars and two tag filters the text reads
    // "12/128 | 3+* | T2".
    auto count = juce::String ((int) visible.size()) + "/" + juce::String (total);
    if (minimumRating > 0)
        count << " | " << minimumRating << "+*";
    if (! tagFilters.isEmpty())
        count << " | T" << tagFilters.size();
    view.countText = count;

    // presetEntries is built in id order, so mode 0 needs sorting only for the recent list, where
    // recency goes before the id.
    if (presetSortMode != 0 || presetBrowserSource == sourceRecent)
        std::stable_sort (visible.begin(), visible.end(),
                          [this] (const SortKey& a, const SortKey& b) { return sortsBefore (a, b); });

    // User rows are numbered as they come out of the filter and the sort, so "U003" is the third
    // visible user patch and not a fixed name. A factory number belongs to its program: index 4 is
    // "F005" in any order.
    int userRow = 0;
    for (const auto& key : visible)
    {
        const auto* entry = key.entry;
        const juce::String marker (key.favourite ? "*" : "");
        presetRowIdTexts.add (entry->isFactory ? marker + "F" + threeDigits (entry->programIndex + 1)
                                               : marker + "U" + threeDigits (++userRow));
        presetRowNames.add (entry->name);
        presetRowCategories.add (entry->category.isNotEmpty() ? entry->category : juce::String (kFallbackCategory));
        presetRowBanks.add (entry->bank.isNotEmpty() ? entry->bank : juce::String (entry->isFactory ? "KAVRO" : "USER"));
        presetRowAuthors.add (entry->author.isNotEmpty() ? entry->author : juce::String ("-"));
        // Each row adds one element to every row array, so one row index fits them all. An entry
        // skipped in just one array would shift the later rows against each other.
        presetRowIds.add (entry->id);
        presetRowKeys.add (entry->key);
    }

    // A remembered preset that is now filtered out gives -1, and the selection then falls to the
    // current preset's row if that is visible.
    view.selectedRow = rememberedKey.isNotEmpty() ? presetRowKeys.indexOf (rememberedKey) : -1;
    refreshPresetBrowserHeader();
    if (view.selectedRow < 0)
        view.selectedRow = presetRowIds.indexOf (currentPresetId());

    if (presetListChanged != nullptr)
        presetListChanged();
}

// Gives the id of the loaded preset. With a user patch it is kNoPresetId when the file is gone or
// when the last scan did not list it, so a newly written patch needs a rescan before it has an id.
int PresetBrowserModel::currentPresetId() const
{
    if (! hasUserPatch)
        return processor.getCurrentProgram() + 1;
    if (! currentUserPatchFile.existsAsFile())
        return kNoPresetId;
    const int index = userPatchFileIndex (currentUserPatchFile);
    return index >= 0 ? kFirstUserPresetId + index : kNoPresetId;
}

// The pointer leads into presetEntries and dangles after the next rebuild, so use it at once or
// copy what is needed.
const PresetEntry* PresetBrowserModel::findEntry (int presetId) const
{
    for (const auto& entry : presetEntries)
        if (entry.id == presetId)
            return &entry;
    return nullptr;
}

// Brings the favourite button, the search clear button and the detail line up to date. Without a
// current entry the favourite button is disabled, because there is no key to mark.
void PresetBrowserModel::refreshPresetBrowserHeader()
{
    const auto* current = findEntry (currentPresetId());
    view.favouriteButtonText = current != nullptr && keyLists.isFavouritePreset (current->key) ? "*" : "+";
    view.favouriteButtonEnabled = current != nullptr;
    view.searchClearEnabled = view.searchText.isNotEmpty();
    refreshPresetDetails();
}

void PresetBrowserModel::refreshPresetDetails()
{
    // The search text and the source are not counted as filters here; an active search shows
    // through the search clear button.
    const bool anyFilter = browserQuickCategory != 0 || minimumRating != 0 || bankFilter.isNotEmpty()
                        || authorFilter.isNotEmpty() || ! tagFilters.isEmpty();
    view.filterButtonText = anyFilter ? "FILTER*" : "FILTER";
    view.banksButtonText = bankFilter.isNotEmpty() ? "BANK*" : "BANKS";

    const auto* current = findEntry (currentPresetId());
    if (current == nullptr)
    {
        view.detailText = "NO PRESET SELECTED";
        return;
    }

    juce::String detail = current->isFactory ? "FACTORY | F" + threeDigits (current->programIndex + 1) : juce::String ("USER");
    // A bank that merely repeats the leading word is left out, so a factory preset does not read
    // "FACTORY | F005 | FACTORY".
    if (current->bank.isNotEmpty() && ! current->bank.equalsIgnoreCase (current->isFactory ? "FACTORY" : "USER"))
        detail << " | " << current->bank;
    if (current->author.isNotEmpty())
        detail << " | " << current->author;
    if (current->category.isNotEmpty())
        detail << " | " << current->category;
    if (keyLists.isFavouritePreset (current->key))
        detail << " | *";
    if (bankFilter.isNotEmpty())
        detail << " | BANK:" << bankFilter;
    if (authorFilter.isNotEmpty())
        detail << " | BY:" << authorFilter;
    if (! tagFilters.isEmpty())
        detail << " | TAGS:" << tagFilters.size();
    view.detailText = detail.toUpperCase();
}

// The combo box follows comboQuickCategory alone, not the browser's source, filters or sorting.
// stepPreset walks these items, so stepping keeps to the same selection.
void PresetBrowserModel::refreshPresetCombo()
{
    view.comboItems.clear();
    view.comboSelectedIndex = -1;
    const int current = currentPresetId();

    for (const auto& entry : presetEntries)
    {
        if (! presetEntryInQuickCategory (entry, comboQuickCategory))
            continue;
        if (entry.id == current)
            view.comboSelectedIndex = (int) view.comboItems.size();
        view.comboItems.push_back ({ entry.isFactory ? "F" + threeDigits (entry.programIndex + 1) + "  " + entry.name
                                                     : "USER  " + entry.name,
                                     entry.id });
    }

    // The current preset may lie outside the combo's category or have no id at all; its name is
    // then shown although no item is selected.
    if (view.comboSelectedIndex >= 0)
        view.comboText = view.comboItems[(std::size_t) view.comboSelectedIndex].text;
    else
        view.comboText = hasUserPatch ? processor.getUserPatchInfo().first
                                      : processor.getProgramName (processor.getCurrentProgram());
}

// --- loading and saving ----------------------------------------------------------------------
juce::File PresetBrowserModel::getUserPatchFolder() const
{
    // createFolder is called on each request, so callers can list or write right after without
    // preparing the folder themselves.
    const auto folder = childOf (libraryFolder, libraryfiles::userPatchFolder);
    createFolder (folder);
    return folder;
}

// Replaces userPatchFiles with the patches now in the folder. User ids are positions in that list,
// so presetEntries has to be rebuilt straight afterwards, as rebuildPresetEntries does.
void PresetBrowserModel::scanUserPatches()
{
    // Sorted by full path ignoring case, and names that differ only in case exactly, so they keep
    // one order on every scan. All lie in one folder, so the names decide: upper-cased once, their
    // UTF-8 bytes compare as the characters do.
    struct Listed
    {
        std::string upper, exact;
        juce::File file;
    };
    std::vector<Listed> listed;

    // The extension matched ignoring case, as on the systems whose file names do. A name with a
    // line break or another control character comes only from outside the program; its key
    // could not be listed, so the patch is not either. Links are followed; a dangling link
    // leads to no file. Only what the listing does not tell as a plain file is looked up.
    const auto folder = getUserPatchFolder();
    const FolderLookup lookup (folder);
    for (const auto& [name, regularFile] : lookup.entries())
        if (name.endsWithIgnoreCase (kPatchExtension) && ! hasControlCharacter (name))
            if (const auto identity = regularFile ? std::nullopt : lookup.identityOf (name, true);
                regularFile || (identity.has_value() && ! identity->folder))
                listed.push_back ({ name.toUpperCase().toStdString(), name.toStdString(), childOf (folder, name) });

    std::sort (listed.begin(), listed.end(), [] (const Listed& a, const Listed& b)
    {
        return std::tie (a.upper, a.exact) < std::tie (b.upper, b.exact);
    });

    userPatchFiles.clearQuick();
    userPatchFiles.ensureStorageAllocated ((int) listed.size());
    for (auto& l : listed)
        userPatchFiles.add (std::move (l.file));
}

int PresetBrowserModel::userPatchFileIndex (const juce::File& file) const
{
    // A file that no longer exists has no index even if the last scan still lists it.
    if (! file.existsAsFile())
        return -1;
    for (int i = 0; i < userPatchFiles.size(); ++i)
        if (userPatchFiles[i].getFullPathName().equalsIgnoreCase (file.getFullPathName()))
            return i;
    return -1;
}

juce::File PresetBrowserModel::patchFileFor (const juce::String& fileName) const
{
    return findChildIgnoringCase (getUserPatchFolder(), fileName);
}

void PresetBrowserModel::snapshotForUndo() const
{
    if (takeUndoSnapshot != nullptr)
        takeUndoSnapshot();
}

// Brings the view in line with a newly loaded preset without building the rows again, which
// suffices because loading changes neither the entries nor the filters.
void PresetBrowserModel::afterLoad()
{
    refreshPresetCombo();
    refreshPresetBrowserHeader();
    selectCurrentPresetRow();
}

// Ids from 1 to the number of programs are factory presets and those from kFirstUserPresetId on
// are user patches. Zero, negative and reserved ids and those in the gap between the ranges are
// ignored without a report.
void PresetBrowserModel::loadPresetById (int presetId)
{
    if (presetId == kReservedPresetId || presetId <= 0)
        return;

    if (presetId <= processor.getNumPrograms())
    {
        // The snapshot has to come before the program change, or undo would bring back the new
        // sound instead of the old one.
        snapshotForUndo();
        processor.setCurrentProgram (presetId - 1);
        // Dropping the user patch makes currentPresetId answer with the processor's program again;
        // otherwise the refresh below would still mark the old patch.
        currentUserPatchFile = juce::File();
        hasUserPatch = false;
        const auto name = processor.getProgramName (presetId - 1);
        view.patchNameText = name;
        if (refreshSoundButtons != nullptr)
            refreshSoundButtons();
        const bool recentSaved = keyLists.addRecentPreset ("F:" + juce::String (presetId));
        afterLoad();
        if (recentSaved)
            report ("PRESET", name);
        else
            report ("PRESET LOADED", "RECENT NOT SAVED");
        return;
    }

    if (presetId < kFirstUserPresetId)
        return;

    const auto* entry = findEntry (presetId);
    if (entry == nullptr || ! entry->file.existsAsFile())
        return;

    // The file is copied because entry points into presetEntries, and a rebuild set off by a
    // callback during loading would leave that pointer dangling.
    const auto file = entry->file;
    // Only a patch that loaded is added to the recents. A failed load has already been reported by
    // loadUserPatchFile, and the view is refreshed either way.
    if (loadUserPatchFile (file) && ! keyLists.addRecentPreset (userPresetKey (file)))
        report ("PATCH LOADED", "RECENT NOT SAVED");
    afterLoad();
}

// Loads one patch file and makes it the current one. The current file, the flag and the displayed
// name change only after the file was read, so a missing or unreadable patch leaves them as they
// were. Combo, header and recents are left to the caller.
bool PresetBrowserModel::loadUserPatchFile (const juce::File& file)
{
    if (! file.existsAsFile())
    {
        report ("LOAD", "Patch not found");
        return false;
    }

    juce::String name;
    // The undo snapshot is handed over as a callback instead of being taken here, so the reader
    // controls when it happens. The name comes back from the reader and may differ from the file's
    // own name.
    if (! readPatchFile (processor, file, &name, [this] { snapshotForUndo(); }))
    {
        report ("LOAD ERROR", "Patch unreadable");
        return false;
    }

    currentUserPatchFile = file;
    hasUserPatch = true;
    processor.setUserPatchInfo (name, file.getFileName(), true);
    view.patchNameText = name;
    if (refreshSoundButtons != nullptr)
        refreshSoundButtons();
    report ("PATCH LOADED", "USER / " + name);
    return true;
}

// Writes the current sound under the name in the patch name field and makes that file current. An
// empty result from makePatchFileName stops the save and sends the user to the field.
void PresetBrowserModel::saveUserPatch()
{
    const auto name = makePatchFileName (view.patchNameText);
    if (name.isEmpty())
    {
        report ("SAVE", "ENTER PATCH NAME");
        if (focusPatchNameField != nullptr)
            focusPatchNameField();
        return;
    }

    // A name taken in another case is written over under its existing name, keeping its key.
    const auto file = patchFileFor (name + kPatchExtension);
    // The name is checked first, so an invalid one never reaches the writer. The entry passed
    // along is the preset that was current before this save, since currentUserPatchFile changes
    // only below; it is null when there was none.
    if (! isValidPatchFileName (file.getFileName())
        || ! writePatchFile (processor, file, name, findEntry (currentPresetId())))
    {
        report ("SAVE ERROR", "Patch not saved");
        return;
    }

    currentUserPatchFile = file;
    hasUserPatch = true;
    processor.setUserPatchInfo (name, file.getFileName(), true);
    view.patchNameText = name;
    // The list switches to user patches in library order, though filters and search stay and may
    // still hide the new row.
    presetBrowserSource = sourceUser;
    presetSortMode = 0;
    // The rescan gives a new file its place in userPatchFiles; until then currentPresetId would
    // find no id for it.
    rebuildPresetEntries (true);
    refreshPresetList();
    report ("PATCH SAVED", "USER / " + name);
}

// Goes back to the stored state of the current preset without adding it to the recents. It tries
// the factory program, the listed user patch, the current file even if the list does not know it,
// and last a file named after the patch name field.
void PresetBrowserModel::reloadUserPatch()
{
    const int id = currentPresetId();
    if (id > 0 && id <= processor.getNumPrograms())
    {
        snapshotForUndo();
        processor.setCurrentProgram (id - 1);
        view.patchNameText = processor.getProgramName (id - 1);
        if (refreshSoundButtons != nullptr)
            refreshSoundButtons();
        refreshPresetBrowserHeader();
        report ("PATCH RELOADED", view.comboText);
        return;
    }

    if (id >= kFirstUserPresetId)
        if (const auto* entry = findEntry (id); entry != nullptr && entry->file.existsAsFile())
        {
            loadUserPatchFile (entry->file);
            return;
        }

    if (currentUserPatchFile.existsAsFile())
    {
        loadUserPatchFile (currentUserPatchFile);
        return;
    }

    if (const auto name = makePatchFileName (view.patchNameText); name.isNotEmpty())
        if (const auto file = patchFileFor (name + kPatchExtension); file.existsAsFile())
        {
            loadUserPatchFile (file);
            return;
        }

    report ("LOAD", "NO USER PATCH");
}

void PresetBrowserModel::toggleCurrentPresetFavourite()
{
    // The wanted state is passed on, the opposite of the present one. Nothing happens without a
    // current entry.
    if (const auto* entry = findEntry (currentPresetId()))
        keyLists.toggleFavourite (entry->key, ! keyLists.isFavouritePreset (entry->key));
}

// Moves through the combo items and wraps at both ends. With nothing selected, a step of 1 starts
// at the first item and a step of -1 at the last.
void PresetBrowserModel::stepPreset (int step)
{
    const int n = (int) view.comboItems.size();
    if (n <= 0 || step == 0)
        return;

    const int c = view.comboSelectedIndex;
    int index = (c >= 0 && c < n) ? c + step : (step > 0 ? step - 1 : step);
    // The remainder of a negative number is negative in C++, so n is added before the second one.
    // With 5 items, index 5 becomes 0, and index -1 becomes -1 + 5 = 4.
    index = ((index % n) + n) % n;

    const int id = view.comboItems[(std::size_t) index].id;
    if (id != kReservedPresetId)
        loadPresetById (id);
}

void PresetBrowserModel::activatePresetRow (int row)
{
    if (row < 0 || row >= presetRowIds.size())
        return;
    const int id = presetRowIds[row];
    if (id != kReservedPresetId && id > 0)
    {
        loadPresetById (id);
        // loadPresetById can return early, for example when the file has gone, without telling the
        // owner; this call makes sure the table is redrawn anyway.
        if (presetListChanged != nullptr)
            presetListChanged();
    }
}

// An existing selection is kept even when it is another preset's row; the current preset is picked
// only when nothing is selected.
void PresetBrowserModel::selectCurrentPresetRow()
{
    if (view.selectedRow < 0)
        view.selectedRow = presetRowIds.indexOf (currentPresetId());
    if (presetListChanged != nullptr)
        presetListChanged();
}

// --- user patch management -------------------------------------------------------------------
juce::File PresetBrowserModel::chosenOrCurrentUserFile (const juce::File& given) const
{
    // A given file is returned without checking it, and the last fallback may be an empty file, so
    // callers must test existsAsFile themselves.
    if (given != juce::File())
        return given;
    if (const auto* entry = findEntry (currentPresetId()); entry != nullptr && ! entry->isFactory && entry->file.existsAsFile())
        return entry->file;
    return currentUserPatchFile;
}

// Works in two ways: with a file, that patch gets givenName; with an empty file, the current patch
// gets the name in the patch name field. The new file is written before the old one is removed, so
// a failure between the two steps loses no patch.
void PresetBrowserModel::renameUserPatch (const juce::File& file, const juce::String& givenName)
{
    const auto source = file != juce::File() ? file : currentUserPatchFile;
    // Decided now, because currentUserPatchFile is pointed at the new file further down.
    const bool isCurrent = hasUserPatch && source.getFullPathName().equalsIgnoreCase (currentUserPatchFile.getFullPathName());

    if (! source.existsAsFile())
    {
        report ("RENAME", "SELECT USER PATCH");
        return;
    }

    const auto newName = makePatchFileName (file != juce::File() ? givenName : view.patchNameText);
    if (newName.isEmpty())
    {
        report ("RENAME", "ENTER NEW NAME");
        if (focusPatchNameField != nullptr)
            focusPatchNameField();
        return;
    }

    const auto folder = getUserPatchFolder();
    const auto target = childOf (folder, newName + kPatchExtension);
    // A change of case alone, such as "Lead" to "LEAD", counts as the same name. Going on would
    // write to the source's own path on file systems that ignore case and then delete it.
    if (target.getFullPathName().equalsIgnoreCase (source.getFullPathName()))
    {
        report ("RENAME", "NAME UNCHANGED");
        return;
    }
    // A dangling link does not count as existing, so links are asked about separately to keep the
    // name from being taken for free.
    if (findChildIgnoringCase (folder, target.getFileName()).exists() || target.isSymbolicLink())
    {
        report ("RENAME", "NAME ALREADY EXISTS");
        return;
    }

    PatchFileCopy copy;
    if (! isValidPatchFileName (target.getFileName()) || ! copy.load (source) || ! copy.writeAs (target, newName))
    {
        report ("RENAME ERROR", "New file not written");
        return;
    }

    if (! deleteFile (source))
    {
        report ("RENAME ERROR", "New file saved; old file not removed");
        return;
    }

    const auto oldKey = userPresetKey (source), newKey = userPresetKey (target);
    // The rating has to move before the rebuild below, which reads the ratings from their file
    // again.
    const bool ratingMoved = renamePresetRatingKey (presetRatings, oldKey, newKey);

    if (isCurrent)
    {
        currentUserPatchFile = target;
        processor.setUserPatchInfo (newName, target.getFileName(), true);
        view.patchNameText = newName;
    }

    const bool listsSaved = keyLists.renamePresetKeyInLists (oldKey, newKey);

    presetBrowserSource = sourceUser;
    presetSortMode = 0;
    rebuildPresetEntries (true);
    refreshPresetList();

    // The patch itself has been renamed by now; the message tells only whether its rating and the
    // favourites and recents could be saved under the new key as well.
    if (listsSaved)
        report (ratingMoved ? "PATCH RENAMED" : "RATING SAVE ERROR", newName);
    else
        report ("PATCH RENAMED", ratingMoved ? "BROWSER LISTS NOT SAVED" : "LISTS AND RATING NOT SAVED");
}

// Copies a patch file under the first free "Copy" name. The loaded preset stays current, and
// source, sorting and filters are left alone, so the copy may not be visible at once.
void PresetBrowserModel::duplicateUserPatch (const juce::File& file)
{
    const auto source = chosenOrCurrentUserFile (file);
    if (! source.existsAsFile())
    {
        report ("DUPLICATE", "SELECT USER PATCH");
        return;
    }

    PatchFileCopy copy;
    if (! copy.load (source))
    {
        report ("DUPLICATE ERROR", "FILE NOT WRITTEN");
        return;
    }

    const auto storedName = copy.document.getProperty ("name").toString().trim();
    const auto base = makePatchFileName (storedName.isNotEmpty() ? storedName : source.getFileNameWithoutExtension());

    const auto folder = getUserPatchFolder();
    juce::String candidate;
    juce::File target;
    for (int i = 1; i <= kMaxCopyNumber && target == juce::File(); ++i)
    {
        const auto suffix = i == 1 ? juce::String (kCopySuffix) : kCopySuffix + juce::String (" ") + juce::String (i);
        // The base is shortened to make room for the suffix, so the number is never cut off: "
        // Copy 12" takes 8 characters from the limit. trimEnd avoids two spaces before the suffix,
        // and trimStart turns an empty base into plain "Copy".
        const auto name = (base.substring (0, kMaxPatchNameLength - suffix.length()).trimEnd() + suffix).trimStart();
        const auto file = childOf (folder, name + kPatchExtension);
        // A name the library file would refuse counts as taken.
        if (isValidPatchFileName (file.getFileName()) && ! findChildIgnoringCase (folder, file.getFileName()).exists()
            && ! file.isSymbolicLink())
        {
            candidate = name;
            target = file;
        }
    }

    if (target == juce::File())
    {
        report ("DUPLICATE ERROR", "NO FREE NAME");
        return;
    }

    if (! copy.writeAs (target, candidate))
    {
        report ("DUPLICATE ERROR", "FILE NOT WRITTEN");
        return;
    }

    // An earlier patch of this name may have left a rating under the same key; storing 0 keeps the
    // copy from inheriting it. This too must come before the rebuild reloads the ratings.
    const auto key = userPresetKey (target);
    const bool ratingCleared = isValidPresetKey (key) && storePresetRating (presetRatings, key, 0);

    rebuildPresetEntries (true);
    refreshPresetList();
    refreshPresetBrowserHeader();
    report (ratingCleared ? "PATCH DUPLICATED" : "RATING SAVE ERROR", candidate);
}

// Removes a patch file together with its rating and its places in the favourites and recents.
// Nothing else is touched when the file cannot be deleted.
void PresetBrowserModel::deleteUserPatch (const juce::File& file)
{
    const auto target = chosenOrCurrentUserFile (file);
    if (! target.existsAsFile())
    {
        report ("DELETE", "SELECT USER PATCH");
        return;
    }

    const auto key = userPresetKey (target);
    const auto name = target.getFileNameWithoutExtension();
    // Must be worked out before the deletion: afterwards existsAsFile would be false for the
    // current patch, and it would not be recognised.
    const bool isCurrent = currentUserPatchFile.existsAsFile()
                        && currentUserPatchFile.getFullPathName().equalsIgnoreCase (target.getFullPathName());

    if (! deleteFile (target))
    {
        report ("DELETE ERROR", "FILE NOT REMOVED");
        return;
    }

    const bool ratingRemoved = isValidPresetKey (key) && storePresetRating (presetRatings, key, 0);
    // The empty new key takes the old one out of the lists instead of renaming it. Rating and
    // lists are handled separately, so one failing does not stop the other.
    const bool listsSaved = keyLists.renamePresetKeyInLists (key, {});

    // No other preset is loaded in place of the deleted one. The name stays on display but no
    // longer has a file, and currentPresetId falls back to the processor's program.
    if (isCurrent)
    {
        currentUserPatchFile = juce::File();
        hasUserPatch = false;
        processor.setUserPatchInfo (view.patchNameText, {}, true);
    }

    presetBrowserSource = sourceUser;
    rebuildPresetEntries (true);
    refreshPresetList();
    refreshPresetBrowserHeader();

    if (listsSaved)
        report (ratingRemoved ? "PATCH DELETED" : "RATING SAVE ERROR", name);
    else
        report ("PATCH DELETED", ratingRemoved ? "BROWSER LISTS NOT SAVED" : "LISTS AND RATING NOT SAVED");
}

// Changes bank, author, category and tags inside an existing patch file and leaves the rest of the
// document as parsed. Returns true also when nothing had to be written, and false after each
// reported failure.
bool PresetBrowserModel::editUserPatchMetadata (const juce::String& bank, const juce::String& author,
                                                const juce::String& category, const juce::String& tags,
                                                const juce::File& file)
{
    const auto target = chosenOrCurrentUserFile (file);
    if (! target.existsAsFile())
    {
        report ("METADATA", "SELECT USER PATCH");
        return false;
    }

    juce::MemoryBlock bytes;
    // Any outcome but ok gives an empty text, which the next check turns away, so a file that
    // could not be read completely is never written back.
    const auto text = readFileBounded (target, kMaxLibraryFileBytes, bytes) == ReadOutcome::ok ? decodeText (bytes)
                                                                                               : juce::String();
    if (! text.trimStart().startsWithChar ('<'))
    {
        report ("METADATA", "LEGACY PATCH READ-ONLY");
        return false;
    }
    auto document = parseGuardedXml (text);
    if (document == nullptr || ! document->hasTagName (kPatchRootTag))
    {
        report ("METADATA", "PATCH METADATA INVALID");
        return false;
    }

    // Blank bank and author fields get the default instead of being stored empty, and a category
    // that is not on the list becomes the fallback.
    auto newBank = singleLine (bank, kMaxPatchMetadataLength);
    if (newBank.isEmpty())
        newBank = kDefaultBankOrAuthor;
    auto newAuthor = singleLine (author, kMaxPatchMetadataLength);
    if (newAuthor.isEmpty())
        newAuthor = kDefaultBankOrAuthor;
    auto newCategory = category.trim().toUpperCase();
    if (! isPatchCategory (newCategory))
        newCategory = kFallbackCategory;

    juce::String newTags;
    // When neither tags nor category were edited, the stored tags are kept to the letter; cleaning
    // them up could shorten or extend them and make an untouched patch look changed.
    if (tags == document->getStringAttribute ("tags")
        && document->getStringAttribute ("category").equalsIgnoreCase (newCategory))
    {
        newTags = document->getStringAttribute ("tags");
    }
    else
    {
        // Edited tags always end up containing the category: empty tags become "USER" plus the
        // category, and others get it appended if missing. The test minds case, so a lower-case
        // spelling does not count as present.
        newTags = singleLine (tags, kMaxPatchTagsLength);
        if (newTags.isEmpty())
            newTags = "USER " + newCategory;
        else if (! newTags.contains (newCategory))
            newTags << " " << newCategory;
    }

    // Unchanged metadata leaves the file and its savedAt time alone. The category is compared
    // exactly here, so a stored lower-case one is rewritten in capitals.
    const bool unchanged = document->getStringAttribute ("bank") == newBank
                        && document->getStringAttribute ("author") == newAuthor
                        && document->getStringAttribute ("category") == newCategory
                        && document->getStringAttribute ("tags") == newTags;
    if (! unchanged)
    {
        document->setAttribute ("bank", newBank);
        document->setAttribute ("author", newAuthor);
        document->setAttribute ("category", newCategory);
        document->setAttribute ("tags", newTags);
        document->setAttribute ("savedAt", juce::String (juce::Time::currentTimeMillis()));
        if (! writePatchXml (target, *document))
        {
            report ("METADATA ERROR", "NOT WRITTEN");
            return false;
        }
    }

    // Bank and author may just have changed, and an active filter on the old value would hide the
    // edited patch.
    bankFilter.clear();
    authorFilter.clear();
    // The set of files is the same, so the folder need not be scanned; the rebuild still reads the
    // metadata of the listed files again.
    rebuildPresetEntries (false);
    refreshPresetList();
    refreshPresetBrowserHeader();
    refreshPresetDetails();
    report ("PRESET METADATA", newBank.toUpperCase() + " / " + newCategory);
    return true;
}
} // namespace kavro
