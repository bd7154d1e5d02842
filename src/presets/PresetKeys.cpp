/*
 * Builds and checks preset keys, reads and writes key list files, and edits the favourites and
 * recent lists. Each edit is a callback handed to changeList, which applies it to a copy of the
 * freshly read list and adopts that copy in memory only once it is on disk. The refresh callbacks
 * run after changeList has returned, so the lock is no longer held by then, and they run whether
 * or not the save worked.
 */
#include "presets/PresetKeys.h"

namespace kavro
{
namespace
{
bool isFactoryNumber (const juce::String& digits)
{
    // Program numbers start at 1, so "00" is refused while "07" passes; no upper limit is checked
    // here.
    return digits.isNotEmpty() && digits.containsOnly ("0123456789") && digits.containsAnyOf ("123456789");
}

int indexIgnoringCase (const juce::StringArray& keys, const juce::String& key)
{
    return keys.indexOf (key, true);
}
} // namespace

juce::String factoryPresetKey (int programIndex)
{
    return "F:" + juce::String (programIndex + 1);
}

juce::String userPresetKey (const juce::File& patchFile)
{
    return "U:" + patchFile.getFileName();
}

bool isValidPresetKey (const juce::String& key)
{
    // The prefix test is case-sensitive, so "u:x" is refused although list comparisons ignore
    // case.
    if (key.startsWith ("U:"))
        return key.length() > 2;
    if (key.startsWith ("F:"))
        return isFactoryNumber (key.substring (2));
    return false;
}

juce::String parsePresetKey (const juce::String& key, const PatchNameMap& names)
{
    if (key.startsWith ("F:"))
        return isFactoryNumber (key.substring (2)) ? key : juce::String();

    // The lookup folds only the name after the prefix; a name absent from the map falls through to
    // the empty result.
    if (key.startsWith ("U:"))
        if (const auto found = names.find (key.substring (2).toLowerCase()); found != names.end())
            return "U:" + found->second;

    return {};
}

std::string hashedKey (const juce::String& key, KeyMatch match)
{
    return (match == KeyMatch::exact ? key : key.toUpperCase()).toStdString();
}

PresetKeySet::PresetKeySet (const juce::StringArray& list, KeyMatch how) : match (how)
{
    keys.reserve ((std::size_t) list.size());
    for (const auto& key : list)
        add (key);
}

std::optional<juce::MemoryBlock> keyListFileBytes (const juce::StringArray& keys)
{
    juce::MemoryOutputStream bytes;
    for (const auto& key : keys)
    {
        if (key.containsAnyOf ("\r\n"))
            return std::nullopt;
        bytes << key << "\r\n";
        // Checked after every key, so an oversized list stops early; a size exactly at the limit
        // still passes.
        if (bytes.getDataSize() > kMaxLibraryFileBytes)
            return std::nullopt;
    }
    return bytes.getMemoryBlock();
}

bool readPresetKeyList (const juce::File& file, int maxCount, juce::StringArray& target)
{
    juce::MemoryBlock bytes;
    const auto outcome = readFileBounded (file, kMaxLibraryFileBytes, bytes);
    if (outcome == ReadOutcome::missing)
    {
        target.clear();
        return true;
    }
    // Must not be treated as an empty list: changeList would then write its edit over the keys it
    // failed to read.
    if (outcome != ReadOutcome::ok)
        return false;

    juce::StringArray lines;
    lines.addLines (decodeText (bytes)); // CR LF, LF and a lone CR

    juce::StringArray keys;
    PresetKeySet seen (KeyMatch::ignoringCase);
    for (const auto& line : lines)
    {
        const auto key = line.trim();
        // The first spelling wins: "U:Pad" followed by "U:PAD" keeps only "U:Pad".
        if (key.isNotEmpty() && seen.add (key))
            keys.add (key);
        // Counts kept keys rather than lines, so blanks and duplicates don't use up the limit.
        if (maxCount > 0 && keys.size() == maxCount)
            break;
    }

    target = keys;
    return true;
}

PresetKeyLists::PresetKeyLists (juce::File folder, StatusSink sink)
    : libraryFolder (std::move (folder)), status (std::move (sink))
{
}

juce::File PresetKeyLists::getFavouritesFile() const
{
    createFolder (libraryFolder);
    return childOf (libraryFolder, libraryfiles::favouritesFile);
}

juce::File PresetKeyLists::getRecentFile() const
{
    createFolder (libraryFolder);
    return childOf (libraryFolder, libraryfiles::recentFile);
}

juce::File PresetKeyLists::getRatingsFile() const
{
    return childOf (libraryFolder, libraryfiles::ratingsFile);
}

bool PresetKeyLists::loadFavouritesList()
{
    return readPresetKeyList (getFavouritesFile(), 0, favouriteKeys);
}

bool PresetKeyLists::loadRecentList()
{
    return readPresetKeyList (getRecentFile(), kMaxRecentKeys, recentKeys);
}

bool PresetKeyLists::changeList (const juce::File& file, int maxCount, juce::StringArray& member,
                                 const ListChange& change)
{
    // Held until return, so the read, the edit and the write form one step; both lists share this
    // lock.
    const LibraryLock lock (getRatingsFile());
    if (! lock.isEntered())
        return false;

    // Reads straight into the member, so after a failed save it still shows what the file holds.
    if (! readPresetKeyList (file, maxCount, member))
        return false;

    auto changed = member;
    change (changed);
    // An edit without effect counts as success and leaves the file untouched.
    if (changed == member)
        return true;

    const auto bytes = keyListFileBytes (changed);
    if (! bytes.has_value() || ! replaceFileSafely (file, *bytes, TemporaryName::hidden))
        return false;

    member = changed;
    return true;
}

void PresetKeyLists::report (const juce::String& title, const juce::String& message) const
{
    if (status != nullptr)
        status (title, message);
}

void PresetKeyLists::toggleFavourite (const juce::String& key, bool add)
{
    const bool saved = changeList (getFavouritesFile(), 0, favouriteKeys, [&] (juce::StringArray& keys)
    {
        if (add)
        {
            if (indexIgnoringCase (keys, key) < 0)
                keys.add (key);
        }
        else
        {
            keys.removeString (key, true);
        }
    });

    // Needed after a failed save too, since the re-read may have brought in another instance's
    // changes.
    if (refreshPresetList != nullptr)
        refreshPresetList();
    if (! saved)
        report ("FAVORITES ERROR", "COULD NOT SAVE");
}

void PresetKeyLists::clearRecentPresets()
{
    const bool saved = changeList (getRecentFile(), kMaxRecentKeys, recentKeys,
                                   [] (juce::StringArray& keys) { keys.clear(); });

    if (refreshPresetList != nullptr)
        refreshPresetList();
    if (saved)
        report ("RECENT", "CLEARED");
    else
        report ("RECENT ERROR", "COULD NOT SAVE");
}

bool PresetKeyLists::addRecentPreset (const juce::String& key)
{
    // Nothing to record counts as success, and onRecentAdded is not called.
    if (key.isEmpty())
        return true;

    const bool saved = changeList (getRecentFile(), kMaxRecentKeys, recentKeys, [&] (juce::StringArray& keys)
    {
        // Exact comparison: a key differing only in case goes on and replaces the old spelling.
        if (! keys.isEmpty() && keys[0] == key)
            return;
        keys.removeString (key, true);
        keys.insert (0, key);
        // The list was read with at most 16 keys, so the insertion makes 17 at most and dropping
        // index 16, the oldest, is enough.
        if (keys.size() > kMaxRecentKeys)
            keys.remove (kMaxRecentKeys);
    });

    if (onRecentAdded != nullptr)
        onRecentAdded();
    return saved;
}

// The two lists are saved separately, so false can also mean that one of them was already changed.
bool PresetKeyLists::renamePresetKeyInLists (const juce::String& oldKey, const juce::String& newKey)
{
    const bool favouritesSaved = changeList (getFavouritesFile(), 0, favouriteKeys, [&] (juce::StringArray& keys)
    {
        if (indexIgnoringCase (keys, oldKey) < 0)
            return;
        keys.removeString (oldKey, true);
        // Tested after the removal, so a rename that only changes case still adds the new
        // spelling. The renamed favourite moves to the end.
        if (newKey.isNotEmpty() && indexIgnoringCase (keys, newKey) < 0)
            keys.add (newKey);
    });

    const bool recentSaved = changeList (getRecentFile(), kMaxRecentKeys, recentKeys, [&] (juce::StringArray& keys)
    {
        const int position = indexIgnoringCase (keys, oldKey);
        if (position < 0)
            return;

        if (newKey.isEmpty())
        {
            // Reading dropped duplicates, so the old key occurs only once.
            keys.remove (position);
            return;
        }

        // The new key takes over the old one's place in the order. If it was already listed, the
        // newest occurrence stays: renaming C to A in [A, B, C] gives [A, B, A], then [A, B].
        // Going backwards keeps removals from shifting entries still to be checked.
        keys.set (position, newKey);
        const int first = indexIgnoringCase (keys, newKey);
        for (int i = keys.size(); --i > first;)
            if (keys[i].equalsIgnoreCase (newKey))
                keys.remove (i);
    });

    return favouritesSaved && recentSaved;
}

bool PresetKeyLists::isFavouritePreset (const juce::String& key) const
{
    // Looks only at the list in memory, as the last load or change left it.
    return indexIgnoringCase (favouriteKeys, key) >= 0;
}

int PresetKeyLists::recentPresetIndex (const juce::String& key) const
{
    return indexIgnoringCase (recentKeys, key);
}
} // namespace kavro
