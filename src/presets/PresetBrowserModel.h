#pragma once

// The preset browser's model: the entries of the 51 factory programs and the
// user patches, the browser's filters and sort, the row tables and texts the
// controls show, and the operations on sounds and patch files (load, save,
// reload, stepping, rename, duplicate, delete, metadata). The editor
// owns one, forwards its members of the same names to it and puts the texts,
// items and selection into its controls. Message thread only.

#include "presets/PatchFile.h"
#include "presets/PresetBrowserMenus.h"
#include "presets/PresetKeys.h"
#include "presets/PresetRatings.h"

#include <array>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class KavroSynthesizerAudioProcessor;

namespace kavro
{
enum PresetBrowserSource { sourceFactory = 0, sourceUser = 1, sourceFavourites = 2, sourceRecent = 3 };

inline constexpr int kNumPresetSortModes = 11;
inline constexpr std::array<const char*, kNumPresetSortModes> kPresetSortModeTexts {
    "LIBRARY", "NAME A-Z", "NAME Z-A", "CATEGORY A-Z", "CATEGORY Z-A", "BANK A-Z", "BANK Z-A",
    "RATING HIGH-LOW", "RATING LOW-HIGH", "AUTHOR A-Z", "AUTHOR Z-A"
};

inline constexpr std::array<const char*, 10> kQuickCategories {
    "ALL", "BASS", "LEAD", "PAD", "KEYS", "PLUCK", "FX", "POLY", "MONO", "OTHER"
};

inline constexpr std::array<const char*, 4> kPresetSourceTexts { "FACTORY", "USER", "FAVORITES", "RECENT" };

inline constexpr int kMaxPatchMetadataLength = 48; // characters, bank and author
inline constexpr int kMaxPatchTagsLength = 160;    // characters

// One item of the top-bar preset combo.
struct PresetComboItem
{
    juce::String text;
    int id = kNoPresetId;
};

// What the browser's and the top bar's controls show; the editor copies it into them.
struct PresetBrowserView
{
    juce::String patchNameText;   // patchNameField
    juce::String searchText;      // presetSearchField
    int selectedRow = -1;         // presetList, -1 for none

    std::vector<PresetComboItem> comboItems; // presetCombo
    int comboSelectedIndex = -1;
    juce::String comboText;       // shown without a selected item

    juce::String countText;       // presetCountLabel
    juce::String detailText;      // presetDetailLabel
    juce::String filterButtonText { "FILTER" };
    juce::String banksButtonText { "BANKS" };
    juce::String favouriteButtonText { "+" };
    bool favouriteButtonEnabled = false;
    bool searchClearEnabled = false;
};

class PresetBrowserModel
{
public:
    PresetBrowserModel (KavroSynthesizerAudioProcessor& processor, juce::File libraryFolder, StatusSink status);

    // --- entries, filters and sorting -------------------------------------------------
    void rebuildPresetEntries (bool rescan);
    void refreshPresetList();
    bool presetEntryPassesFilters (const PresetEntry& entry) const;
    bool passesSource (const PresetEntry& entry) const;
    static bool presetEntryInQuickCategory (const PresetEntry& entry, int quickCategory);
    int currentPresetId() const;
    bool comparePresetEntries (const PresetEntry& a, const PresetEntry& b) const;
    void refreshPresetBrowserHeader();
    void refreshPresetDetails();
    void refreshPresetCombo();

    const PresetEntry* findEntry (int presetId) const;
    int starsFor (const juce::String& key) const { return presetRatings.starsFor (key); }

    // --- loading and saving -------------------------------------------------------------
    juce::File getUserPatchFolder() const;
    void scanUserPatches();
    int userPatchFileIndex (const juce::File& file) const;
    void loadPresetById (int presetId);
    bool loadUserPatchFile (const juce::File& file);
    void saveUserPatch();
    void reloadUserPatch();
    void toggleCurrentPresetFavourite();
    void stepPreset (int step);
    void activatePresetRow (int row);
    void selectCurrentPresetRow();

    // --- user patch management ------------------------------------------------------------
    // An empty file or name means "the current one" / "the name field's".
    void renameUserPatch (const juce::File& file, const juce::String& newName);
    void duplicateUserPatch (const juce::File& file);
    void deleteUserPatch (const juce::File& file);
    bool editUserPatchMetadata (const juce::String& bank, const juce::String& author, const juce::String& category,
                                const juce::String& tags, const juce::File& file);

    // --- browser source, filters, ratings and menus (PresetBrowserMenus.cpp) ------------------
    void setPresetBrowserSource (int source);
    void clearPresetFilters (bool clearSearch);
    bool anyBrowserFilter() const; // the search text does not count
    void ratePreset (const juce::String& key, int stars);

    FilterMenu makeFilterMenu() const;
    void applyFilterMenuResult (const FilterMenu& menu, int id);
    CollectionMenu makeCollectionMenu() const;
    void applyCollectionMenuResult (const CollectionMenu& menu, int id);
    MenuEntries makeToolsMenu() const;
    void applyToolsMenuResult (int id); // export and import belong to the editor
    // Empty entries when the row has no entry.
    RowMenu makeRowMenu (int row) const;
    void applyRowMenuResult (const RowMenu& menu, int id); // rename and metadata open the editor's dialogs
    // The user entry whose metadata can be edited: the given file's, else the current preset's;
    // reports why there is none (no user patch, a legacy file).
    std::optional<PresetEntry> userPatchForMetadata (const juce::File& file) const;

    // Shows a folder in the desktop's file browser; tests replace it.
    std::function<std::unique_ptr<ProgramExitWatch> (const juce::File&, std::function<void (bool opened)>)> revealFolder
        = revealInFileBrowser;
    std::unique_ptr<ProgramExitWatch> revealWatch; // the folder opener still running

    // --- state --------------------------------------------------------------------------------
    std::vector<PresetEntry> presetEntries;
    juce::Array<juce::File> userPatchFiles;
    juce::File currentUserPatchFile;
    bool hasUserPatch = false;

    int presetBrowserSource = sourceFactory;
    int browserQuickCategory = 0;
    int comboQuickCategory = 0;
    int minimumRating = 0;
    int presetSortMode = 0;
    juce::String bankFilter, authorFilter;
    juce::StringArray tagFilters;

    PresetKeyLists keyLists; // favouriteKeys, recentKeys
    PresetRatingsStore presetRatings;

    juce::Array<int> presetRowIds;
    juce::StringArray presetRowKeys, presetRowIdTexts, presetRowNames, presetRowCategories, presetRowBanks, presetRowAuthors;

    PresetBrowserView view;

    // The editor's side: its UNDO snapshot (taken before every accepted load), the
    // voice-mode and filter buttons after a load, the name field's focus, and the
    // list's repaint after its content changed.
    std::function<void()> takeUndoSnapshot;
    std::function<void()> refreshSoundButtons;
    std::function<void()> focusPatchNameField;
    std::function<void()> presetListChanged;

private:
    // What one refresh looks up for every entry, keyed by the lower-case preset key.
    struct Lookup
    {
        juce::StringArray searchTokens;
        std::unordered_map<std::string, int> stars;
        std::unordered_map<std::string, int> recentPositions;
        std::unordered_set<std::string> favourites;
    };

    struct SortKey
    {
        const PresetEntry* entry;
        int stars;
        int recentPosition; // -1 when not in the recent list
        bool favourite;
    };

    Lookup makeLookup() const;
    static std::string lowerKey (const juce::String& key);
    static SortKey sortKeyFor (const PresetEntry& entry, const Lookup& lookup);
    bool passesSource (const SortKey& key) const;
    bool passesFilters (const SortKey& key, const Lookup& lookup, bool applyBankFilter = true) const;
    bool sortsBefore (const SortKey& a, const SortKey& b) const;

    void report (const juce::String& title, const juce::String& message) const;
    juce::File chosenOrCurrentUserFile (const juce::File& given) const;
    juce::File patchFileFor (const juce::String& fileName) const;
    void afterLoad();
    void snapshotForUndo() const;

    KavroSynthesizerAudioProcessor& processor;
    juce::File libraryFolder;
    StatusSink status;
};
} // namespace kavro
