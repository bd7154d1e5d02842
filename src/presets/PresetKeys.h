#pragma once

// Preset keys ("F:" + program number, "U:" + patch file name) and the two key
// list files of the library: favourites and recently loaded presets. Every
// change re-reads its file under the library lock and applies only its own
// edit, so instances never lose each other's changes. Message thread only.

#include "presets/LibraryFiles.h"

#include <map>
#include <optional>
#include <string>
#include <unordered_set>

namespace kavro
{
inline constexpr int kMaxRecentKeys = 16;

juce::String factoryPresetKey (int programIndex);
juce::String userPresetKey (const juce::File& patchFile);

// "U:" with a name, or "F:" with decimal digits of which one is not 0.
bool isValidPresetKey (const juce::String& key);

// Lower-case user patch file names to file names as they are on disk.
using PatchNameMap = std::map<juce::String, juce::String>;

// A key as the library file carries it: an "F:" key passing isValidPresetKey
// unchanged, a "U:" key spelt as the map spells its file; empty when refused.
juce::String parsePresetKey (const juce::String& key, const PatchNameMap& names);

// How keys compare where lists, ratings and library files meet: exactly, or
// ignoring case as the framework's comparisons fold it.
enum class KeyMatch { exact, ignoringCase };

// The text a key is hashed by under that comparison.
std::string hashedKey (const juce::String& key, KeyMatch match);

// The keys a list holds, hashed: the readers, the library file's check and the
// import's merge test every key against it, so lists of any length stay linear.
class PresetKeySet
{
public:
    explicit PresetKeySet (KeyMatch how) : match (how) {}
    PresetKeySet (const juce::StringArray& keys, KeyMatch how);

    // True when the key was not held yet.
    bool add (const juce::String& key) { return keys.insert (hashedKey (key, match)).second; }
    bool contains (const juce::String& key) const { return keys.count (hashedKey (key, match)) > 0; }

private:
    KeyMatch match;
    std::unordered_set<std::string> keys;
};

// A key list file's bytes: every key followed by CR LF. Nothing when a key
// holds a line break (it would read back as two keys) or the file would be
// larger than its reader accepts.
std::optional<juce::MemoryBlock> keyListFileBytes (const juce::StringArray& keys);

// Reads a key list file: trimmed lines, empty ones and later duplicates
// (ignoring case) dropped, at most maxCount kept when maxCount > 0. A missing
// file is an empty list; anything unreadable leaves the target as it was.
bool readPresetKeyList (const juce::File& file, int maxCount, juce::StringArray& target);

// The key lists that the editor keeps in memory for the preset browser.
class PresetKeyLists
{
public:
    PresetKeyLists (juce::File libraryFolder, StatusSink status);

    // Each creates the library folder when missing (ignoring a failure) and names the file in it.
    juce::File getFavouritesFile() const;
    juce::File getRecentFile() const;
    // The ratings file, whose path names the library lock.
    juce::File getRatingsFile() const;

    bool loadFavouritesList();
    bool loadRecentList();

    void toggleFavourite (const juce::String& key, bool add);
    void clearRecentPresets();
    bool addRecentPreset (const juce::String& key);
    // After a user patch is renamed (new key) or deleted (empty new key).
    bool renamePresetKeyInLists (const juce::String& oldKey, const juce::String& newKey);

    bool isFavouritePreset (const juce::String& key) const;
    int recentPresetIndex (const juce::String& key) const;

    juce::StringArray favouriteKeys;
    juce::StringArray recentKeys; // newest first, at most kMaxRecentKeys

    std::function<void()> refreshPresetList; // after a favourite toggle and a clear of the recent list
    std::function<void()> onRecentAdded;     // after addRecentPreset; the browser refreshes in RECENT

private:
    using ListChange = std::function<void (juce::StringArray&)>;
    bool changeList (const juce::File& file, int maxCount, juce::StringArray& member, const ListChange& change);
    void report (const juce::String& title, const juce::String& message) const;

    juce::File libraryFolder;
    StatusSink status;
};
} // namespace kavro
