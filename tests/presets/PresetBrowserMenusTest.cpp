/*
 * Exercises the preset browser's menus by building a menu from the model, finding items by text or
 * id, handing an id back to the matching apply call and then checking the model's fields and the
 * status. A filter, collection or row menu carries the lists or key its ids refer to, so a result
 * is applied together with the menu it came from, and labels, ticks and enabled states are those
 * of the moment it was built. Several tests push entries straight into the model's list, others
 * write patch files first. The last test runs the folder opener against a scripted one and
 * dispatches messages until it reports.
 */
#include "BrowserFixture.h"
#include "support/DefunctChildren.h"

#include <cstdlib>
#include <functional>
#include <optional>
#include <set>

namespace kavro::test
{
namespace
{
// Browser tests over entries put in directly: menus read the entry list, not the folder.
class BrowserMenus : public Browser
{
protected:
    // The id counts on from the present length of the list, so an added entry gets an id of its
    // own as long as nothing is removed. The file is a path that is not created, which is enough
    // for tests that never touch it. The returned reference points into the list, and a further
    // addition can move the element, so use it before the next call.
    PresetEntry& addUserEntry (const juce::String& name, const juce::String& bank = "USER", const juce::String& author = "USER",
                               const juce::String& tags = "USER", const juce::String& category = "OTHER")
    {
        auto& m = model();
        PresetEntry entry;
        entry.id = kFirstUserPresetId + (int) m.presetEntries.size();
        entry.name = name;
        entry.bank = bank;
        entry.author = author;
        entry.tags = tags;
        entry.category = category;
        entry.file = patch (name);
        entry.key = "U:" + name + ".kavropatch";
        m.presetEntries.push_back (entry);
        return m.presetEntries.back();
    }

    // Depth-first walk of a menu: every item and sub-menu title with its place.
    static const MenuEntry* find (const MenuEntries& entries, const juce::String& text)
    {
        // The text must match exactly, and a parent is tested before its children, so the first
        // match in reading order wins. The pointer leads into the list passed in and dies with it,
        // for example when a menu variable is assigned a new menu.
        for (const auto& e : entries)
        {
            if (e.text == text)
                return &e;
            if (const auto* inner = find (e.children, text))
                return inner;
        }
        return nullptr;
    }

    // Separators, headings and sub-menu titles are passed over, because an id matters for items
    // alone. Null means no such item, so callers that use the result directly must know the item
    // exists.
    static const MenuEntry* findId (const MenuEntries& entries, int id)
    {
        for (const auto& e : entries)
        {
            if (e.kind == MenuEntry::Kind::item && e.id == id)
                return &e;
            if (const auto* inner = findId (e.children, id))
                return inner;
        }
        return nullptr;
    }

    // Flattens one level into a string such as "Clear Tag Filters|--|ANALOG (2)", so that order,
    // separators and labels are compared in one check. Children are left out and need a call of
    // their own.
    static juce::String texts (const MenuEntries& entries)
    {
        juce::StringArray list;
        for (const auto& e : entries)
            list.add (e.kind == MenuEntry::Kind::separator ? juce::String ("--") : e.text);
        return list.joinIntoString ("|");
    }

    // Counts ticks on one level and does not go down into sub-menus.
    static int tickedCount (const MenuEntries& entries)
    {
        int n = 0;
        for (const auto& e : entries)
            n += e.ticked ? 1 : 0;
        return n;
    }
};
} // namespace

TEST_F (BrowserMenus, SourceSwitchKeepsOnlyFiltersThatStillFindSomething)
{
    auto& m = model();
    addUserEntry ("Glass", "Synths / Pads", "Ann", "USER GLASSY BASS", "BASS");
    m.setPresetBrowserSource (sourceUser);
    // The filters are set by hand after the switch to the user source, so the next switch is the
    // one that judges them against other entries.
    m.bankFilter = "synths / pads";
    m.authorFilter = "ann";
    m.tagFilters = juce::StringArray { "bass", "glassy" };
    m.minimumRating = 2;
    m.browserQuickCategory = 1;
    m.view.searchText = "deep";

    m.setPresetBrowserSource (sourceFactory);
    EXPECT_EQ (status(), "PRESET SOURCE / FACTORY");
    EXPECT_EQ (m.bankFilter, "") << "only a user patch has that bank";
    EXPECT_EQ (m.authorFilter, "");
    // The lower-case "bass" survives as it was written, so tags are matched ignoring case.
    // "glassy" goes because the added user entry alone carries it.
    EXPECT_EQ (m.tagFilters.joinIntoString (","), "bass") << "factory programs share BASS";
    EXPECT_EQ (m.minimumRating, 2);
    EXPECT_EQ (m.browserQuickCategory, 1);

    m.bankFilter = "FACTORY";
    m.setPresetBrowserSource (sourceFavourites);
    EXPECT_EQ (status(), "PRESET SOURCE / FAVORITES");
    EXPECT_EQ (m.bankFilter, "") << "no favourites at all";

    // F:4 is a FACTORY / KAVRO / BASS preset, so the three filters below would all find it in the
    // recent list. They are dropped all the same: this source clears them without looking for
    // matches.
    m.keyLists.addRecentPreset ("F:4");
    m.tagFilters = juce::StringArray { "BASS" };
    m.bankFilter = "FACTORY";
    m.authorFilter = "KAVRO";
    m.setPresetBrowserSource (sourceRecent);
    EXPECT_EQ (status(), "PRESET SOURCE / RECENT");
    EXPECT_TRUE (m.bankFilter.isEmpty() && m.authorFilter.isEmpty() && m.tagFilters.isEmpty());
    EXPECT_EQ (m.browserQuickCategory, 0);
    EXPECT_EQ (m.minimumRating, 2) << "rating and search stay";
    EXPECT_EQ (m.view.searchText, "deep");
}

TEST_F (BrowserMenus, FilterMenuWithoutAndWithACurrentPreset)
{
    auto& m = model();
    m.hasUserPatch = true; // a patch whose file has gone: no current entry
    m.currentUserPatchFile = patch ("Gone");
    auto menu = m.makeFilterMenu();
    // The comparison stops before "|Minimum", which leaves the rest of the top level to other
    // tests.
    EXPECT_EQ (texts (menu.entries).upToFirstOccurrenceOf ("|Minimum", false, false),
               "QUICK FILTER|Category|Bank|Author|Clear Browser Filters");
    // 1001 to 1003 take the category, bank and author of the current preset and 1004 clears the
    // filters. With no current entry and no filter set, none of them has anything to work on.
    for (int id : { 1001, 1002, 1003, 1004 })
        EXPECT_FALSE (findId (menu.entries, id)->enabled) << id;
    // A disabled item is applied on purpose: the apply call has to cope with it by itself and not
    // rely on the menu being greyed out.
    m.applyFilterMenuResult (menu, 1001);
    EXPECT_EQ (m.browserQuickCategory, 0) << "nothing to take";

    m.loadPresetById (4); // Deep Sub Bass
    // The labels are fixed when a menu is built, so the newly loaded preset shows up only in a new
    // menu.
    menu = m.makeFilterMenu();
    EXPECT_EQ (findId (menu.entries, 1001)->text, "Category: BASS");
    EXPECT_EQ (findId (menu.entries, 1002)->text, "Bank: FACTORY");
    EXPECT_EQ (findId (menu.entries, 1003)->text, "Author: KAVRO");
    m.applyFilterMenuResult (menu, 1001);
    EXPECT_EQ (m.browserQuickCategory, 1);
    // One menu may serve several results in a row, since applying one does not change the lists it
    // carries.
    m.applyFilterMenuResult (menu, 1002);
    m.applyFilterMenuResult (menu, 1003);
    EXPECT_EQ (m.bankFilter + "/" + m.authorFilter, "FACTORY/KAVRO");
    EXPECT_EQ (status(), "PRESET FILTER / UPDATED");

    menu = m.makeFilterMenu();
    EXPECT_TRUE (findId (menu.entries, 1004)->enabled);
    EXPECT_TRUE (findId (menu.entries, 2000)->ticked) << "Choose Bank ticks the filter";
    m.applyFilterMenuResult (menu, 1004);
    EXPECT_EQ (status(), "PRESET FILTER / CLEARED");
    EXPECT_FALSE (m.anyBrowserFilter());
}

TEST_F (BrowserMenus, MinimumRatingAndTagToggles)
{
    auto& m = model();
    auto menu = m.makeFilterMenu();
    const auto* ratings = find (menu.entries, "Minimum Rating");
    ASSERT_NE (ratings, nullptr);
    EXPECT_EQ (texts (ratings->children),
               "Any Rating|1 Star or More|2 Stars or More|3 Stars or More|4 Stars or More|5 Stars or More");
    EXPECT_TRUE (ratings->children[0].ticked);

    // The rating ids are 8100 plus the number of stars, so 8103 asks for three or more and 8100
    // for any rating.
    m.applyFilterMenuResult (menu, 8103);
    EXPECT_EQ (m.minimumRating, 3);
    EXPECT_EQ (status(), "PRESET FILTER / UPDATED");
    EXPECT_EQ (tickedCount (find (m.makeFilterMenu().entries, "Minimum Rating")->children), 1);
    m.applyFilterMenuResult (menu, 8100);
    EXPECT_EQ (m.minimumRating, 0);
    // Going back to any rating counts as an update, even though no filter is left; CLEARED belongs
    // to the item that clears them all.
    EXPECT_EQ (status(), "PRESET FILTER / UPDATED");

    menu = m.makeFilterMenu();
    const auto* tags = find (menu.entries, "Tags");
    ASSERT_NE (tags, nullptr);
    EXPECT_FALSE (tags->children[0].enabled) << "Clear Tag Filters without tag filters";
    int bassId = 0, leadId = 0;
    // A tag's id is kFilterMenuTagIds plus its index in menu.tags: the tag at index 2 has
    // kFilterMenuTagIds + 2. The position depends on which tags are present, so the test looks it
    // up, and 0 stands for not found.
    for (size_t i = 0; i < menu.tags.size(); ++i)
    {
        bassId = menu.tags[i].first == "BASS" ? kFilterMenuTagIds + (int) i : bassId;
        leadId = menu.tags[i].first == "LEAD" ? kFilterMenuTagIds + (int) i : leadId;
    }
    ASSERT_TRUE (bassId > 0 && leadId > 0);
    m.applyFilterMenuResult (menu, bassId);
    m.applyFilterMenuResult (menu, leadId);
    EXPECT_EQ (status(), "PRESET FILTER / TAGS 2");
    EXPECT_EQ (m.view.filterButtonText, "FILTER*");
    // The sub-menu's title now holds the number of chosen tags, so it must be found under its new
    // text. Assigning the menu also ends the life of the entries that the pointer tags led to.
    menu = m.makeFilterMenu();
    ASSERT_NE (find (menu.entries, "Tags [2]"), nullptr);
    EXPECT_EQ (tickedCount (find (menu.entries, "Tags [2]")->children), 2);
    m.applyFilterMenuResult (menu, bassId);
    EXPECT_EQ (m.tagFilters.joinIntoString (","), "LEAD") << "a ticked tag chosen again goes";
    m.applyFilterMenuResult (menu, kFilterMenuClearTags);
    EXPECT_TRUE (m.tagFilters.isEmpty());
    EXPECT_EQ (status(), "PRESET FILTER / UPDATED");
}

TEST_F (BrowserMenus, TagCountsSplitPiecesOncePerEntry)
{
    auto& m = model();
    // Spaces, commas and slashes all split tags, and WARM appears twice here but counts once,
    // since a count is the number of entries with that tag.
    addUserEntry ("One", "USER", "USER", "USER WARM, PAD / ANALOG warm", "PAD");
    // Semicolon, hash and bar split as well. USER, KAVRO and FACTORY are left out of the list, and
    // LEAD comes from the category, as the tags do not name it.
    addUserEntry ("Two", "USER", "USER", "USER analog;#kavro|factory", "LEAD");
    m.setPresetBrowserSource (sourceUser);

    const auto menu = m.makeFilterMenu();
    juce::StringArray counts;
    for (const auto& [tag, n] : menu.tags)
        counts.add (tag + "=" + juce::String (n));
    EXPECT_EQ (counts.joinIntoString (" "), "ANALOG=2 LEAD=1 PAD=1 WARM=1");
    EXPECT_EQ (texts (find (menu.entries, "Tags")->children), "Clear Tag Filters|--|ANALOG (2)|LEAD (1)|PAD (1)|WARM (1)");
}

TEST_F (BrowserMenus, ListsKeepOnlyWhatTheirIdRangeHolds)
{
    // kept is the number of names that the menu should hold, and lastKept the label of the last
    // one that still fits.
    struct Case
    {
        const char* what;
        int entries, kept;
        const char* lastKept;
    };
    // A longer list would give its last items the ids of other items.
    for (const auto& c : { Case { "tags", 1101, kMaxFilterMenuTags, "T1098 (1)" }, Case { "banks", 1001, kMaxFilterMenuBanks, "B0999" },
                           Case { "authors", 4000, kMaxFilterMenuAuthors, "A3998" },
                           Case { "collection", 801, kMaxCollectionMenuBanks, "B0799 (1)" } })
    {
        // Drops the previous case's model, so that its entries do not count towards the next
        // limit.
        browser.reset();
        auto& m = model();
        const juce::String what (c.what);
        for (int i = 0; i < c.entries; ++i)
        {
            // Four digits make alphabetical order the same as numerical order. Without the zeros
            // B1000 would sort before B999, and the last name kept would be another one.
            const auto n = juce::String (i).paddedLeft ('0', 4);
            // One field varies per case while the others stay USER, so a single list grows past
            // its limit. Banks B0000 to B1000 are 1001 names, of which B0999 is the 1000th. For
            // tags the category MONO counts too and sorts first, so T1098 is the 1100th.
            addUserEntry ("P" + n, what == "banks" || what == "collection" ? "B" + n : juce::String ("USER"),
                          what == "authors" ? "A" + n : juce::String ("USER"), what == "tags" ? "USER T" + n : juce::String ("USER"),
                          "MONO");
        }
        m.setPresetBrowserSource (sourceUser);

        const auto filterMenu = m.makeFilterMenu();
        const auto collectionMenu = m.makeCollectionMenu();
        const auto& entries = what == "collection" ? collectionMenu.entries : filterMenu.entries;
        const int kept = what == "tags" ? (int) filterMenu.tags.size() : what == "banks" ? filterMenu.banks.size()
                       : what == "authors" ? filterMenu.authors.size() : (int) collectionMenu.banks.size();
        EXPECT_EQ (kept, c.kept) << c.what;
        EXPECT_NE (find (entries, c.lastKept), nullptr) << c.what;

        std::set<int> ids;
        // A std::function, because the walk has to call itself by name for the sub-menus. An
        // insert that reports false means that the id was already taken by another item, so
        // choosing one would act as the other.
        std::function<void (const MenuEntries&)> collect = [&] (const MenuEntries& list)
        {
            for (const auto& e : list)
            {
                if (e.kind == MenuEntry::Kind::item)
                    EXPECT_TRUE (ids.insert (e.id).second) << c.what << ": id " << e.id << " twice";
                collect (e.children);
            }
        };
        collect (entries);
    }
}

TEST_F (BrowserMenus, CollectionMenuGroupsAndCounts)
{
    auto& m = model();
    addUserEntry ("A", "Synths / Pads");
    addUserEntry ("B", "Synths/Leads", "Ann");
    addUserEntry ("C", "synths/leads");
    addUserEntry ("D", "Drums", "Ann");
    addUserEntry ("E", " ");
    m.setPresetBrowserSource (sourceUser);

    auto menu = m.makeCollectionMenu();
    // A bank name splits at the slash into group and child, ignoring case and the spaces around
    // it: B and C share Leads, and with Pads the group holds 1 + 2 = 3. The blank bank of E counts
    // as USER. Banks without a slash come before the groups.
    EXPECT_EQ (texts (menu.entries), "BANKS / COLLECTIONS | USER|ALL BANKS (5)|--|Drums (1)|USER (1)|Synths (3)|--|Clear All Browser Filters");
    EXPECT_EQ (texts (find (menu.entries, "Synths (3)")->children), "Pads (1)|Leads (2)");
    EXPECT_TRUE (find (menu.entries, "ALL BANKS (5)")->ticked);
    EXPECT_FALSE (find (menu.entries, "Clear All Browser Filters")->enabled);

    // The child shows just "Pads", but its id leads back to the full bank name as the entry spells
    // it. The apply call also refreshes the rows.
    m.applyCollectionMenuResult (menu, find (menu.entries, "Pads (1)")->id);
    EXPECT_EQ (m.bankFilter, "Synths / Pads");
    EXPECT_EQ (status(), "BANK / COLLECTION / SYNTHS / PADS");
    EXPECT_EQ (m.presetRowNames.joinIntoString (","), "A");

    m.authorFilter = "ann";
    // A filter field set by hand takes effect on the rows at the next refresh. No row is left,
    // since the entry in Synths / Pads has the author USER.
    m.refreshPresetList();
    EXPECT_EQ (m.presetRowIds.size(), 0);
    menu = m.makeCollectionMenu();
    // Ann has B and D, one in Synths and one in Drums, which gives 2 in all. Counting through the
    // bank filter as well would leave no other bank to change to.
    EXPECT_EQ (texts (menu.entries), "BANKS / COLLECTIONS | USER|ALL BANKS (2)|--|Drums (1)|Synths (1)|--|Clear All Browser Filters")
        << "counted past the author filter, not the bank filter";
    EXPECT_FALSE (find (menu.entries, "ALL BANKS (2)")->ticked);
    EXPECT_TRUE (find (menu.entries, "Clear All Browser Filters")->enabled);

    m.applyCollectionMenuResult (menu, kCollectionMenuAllBanks);
    EXPECT_EQ (status(), "BANK / COLLECTION / ALL");
    m.bankFilter = "Drums";
    m.view.searchText = "x";
    m.applyCollectionMenuResult (menu, kCollectionMenuClearAll);
    EXPECT_TRUE (m.bankFilter.isEmpty() && m.view.searchText.isEmpty());
    EXPECT_EQ (status(), "PRESET FILTER / CLEARED");
    // The menu lists far fewer than 50 banks, so this id has no bank behind it. The status left
    // over from the previous step shows that nothing was done.
    m.applyCollectionMenuResult (menu, kCollectionMenuBankIds + 50);
    EXPECT_EQ (status(), "PRESET FILTER / CLEARED") << "past the list: nothing";
}

TEST_F (BrowserMenus, ToolsMenu)
{
    auto& m = model();
    juce::Array<juce::File> revealed;
    bool opens = true;
    // Stands in for the desktop's opener: it notes the folder, reports at once and returns an
    // empty watch, as there is no process to follow. opens is captured by reference, so changing
    // it later changes the next report.
    m.revealFolder = [&] (const juce::File& f, std::function<void (bool)> onResult) {
        revealed.add (f);
        onResult (opens);
        return std::unique_ptr<kavro::ProgramExitWatch>();
    };

    auto menu = m.makeToolsMenu();
    EXPECT_EQ (texts (menu), "LIBRARY TOOLS|Export Patch Library...|Import Patch Library...|--|Rescan User Presets|"
                             "Reveal User Preset Folder|Clear Recent Presets|Clear Search + Filters");
    EXPECT_FALSE (findId (menu, toolsClearRecent)->enabled);
    EXPECT_FALSE (findId (menu, toolsClearFilters)->enabled);

    // Written after the model has read the folder, so it takes the rescan to find it. As the one
    // patch there it gets the first user id.
    writePatch ("Late");
    m.applyToolsMenuResult (toolsRescan);
    EXPECT_EQ (status(), "USER LIBRARY / RESCANNED");
    EXPECT_NE (m.findEntry (kFirstUserPresetId), nullptr);

    // With the folder gone, revealing it has to create it first, or there would be nothing to
    // show.
    patchFolder().deleteRecursively();
    m.applyToolsMenuResult (toolsReveal);
    EXPECT_EQ (status(), "USER LIBRARY / FOLDER");
    ASSERT_EQ (revealed.size(), 1);
    EXPECT_EQ (revealed[0], patchFolder());
    EXPECT_TRUE (patchFolder().isDirectory()) << "created before it is shown";
    opens = false;
    m.applyToolsMenuResult (toolsReveal);
    EXPECT_EQ (status(), "USER LIBRARY / OPEN FAILED");

    // Loading a preset adds it to the recent list, which is what enables Clear Recent Presets.
    m.loadPresetById (3);
    m.view.searchText = "x";
    menu = m.makeToolsMenu();
    EXPECT_TRUE (findId (menu, toolsClearRecent)->enabled);
    EXPECT_TRUE (findId (menu, toolsClearFilters)->enabled) << "the search text counts here";
    m.applyToolsMenuResult (toolsClearRecent);
    EXPECT_TRUE (m.keyLists.recentKeys.isEmpty());
    m.applyToolsMenuResult (toolsClearFilters);
    EXPECT_TRUE (m.view.searchText.isEmpty());
}

TEST_F (BrowserMenus, RatingStatuses)
{
    auto& m = model();
    struct Case
    {
        const char* key;
        int stars;
        const char* status;
        int stored;
    };
    // The cases run in order on one model. F:2 goes to 4 and back to 0, and then six stars, the
    // prefix X and the factory number 0 are refused. stored is what F:2 holds afterwards,
    // whichever key the case rated.
    for (const auto& c : { Case { "F:2", 4, "RATING / 4 / 5", 4 }, Case { "F:2", 0, "RATING / UNRATED", 0 },
                           Case { "F:2", 6, "RATING ERROR / COULD NOT SAVE", 0 }, Case { "X:2", 3, "RATING ERROR / COULD NOT SAVE", 0 },
                           Case { "F:0", 3, "RATING ERROR / COULD NOT SAVE", 0 } })
    {
        m.ratePreset (c.key, c.stars);
        EXPECT_EQ (status(), c.status) << c.key << " " << c.stars;
        EXPECT_EQ (m.starsFor ("F:2"), c.stored);
    }

    m.ratePreset ("F:2", 2);
    const LockHeldElsewhere other (ratingsFile(), 1500);
    // Without the lock the next rating would be saved and the check would show nothing, so the
    // test stops here if it was not obtained. It stays held to the end of the test.
    ASSERT_TRUE (other.entered);
    m.ratePreset ("F:2", 5);
    EXPECT_EQ (status(), "RATING ERROR / COULD NOT SAVE");
    EXPECT_EQ (m.starsFor ("F:2"), 2) << "the old rating stays on screen";
}

TEST_F (BrowserMenus, RowMenuForFactoryAndUserRows)
{
    writePatch ("Pad", " bank=\"Synths\" author=\"Ann\" category=\"PAD\" tags=\"warm\"");
    writePatch ("Vanishing");
    auto& m = model();
    // The key differs from the file's name in case and still marks the row as a favourite, as the
    // menu text below shows.
    m.keyLists.toggleFavourite ("u:pad.KAVROPATCH", true);
    storePresetRating (m.presetRatings, "U:Pad.kavropatch", 3);
    m.setPresetBrowserSource (sourceUser);
    ASSERT_EQ (m.presetRowNames.joinIntoString (","), "Pad,Vanishing");

    auto menu = m.makeRowMenu (0);
    // The part after the separator works on the patch's file and is missing for factory rows and
    // for user rows whose file has gone.
    EXPECT_EQ (texts (menu.entries), "Pad|Remove from Favorites|Preset Details|Rating|--|Rename...|Duplicate Preset|"
                                     "Edit Metadata...|Delete User Preset...");
    // The tags are shown in capitals with USER in front and the category added at the end: "warm"
    // becomes USER WARM PAD.
    EXPECT_EQ (texts (find (menu.entries, "Preset Details")->children),
               "Name: Pad|Bank: Synths|Author: Ann|Category: PAD|Tags: USER WARM PAD");
    const auto& ratings = find (menu.entries, "Rating")->children;
    EXPECT_EQ (texts (ratings), "Unrated (0)|1 Star|2 Stars|3 Stars|4 Stars|5 Stars");
    EXPECT_EQ (tickedCount (ratings), 1);
    // Index 0 is Unrated, so a child's index equals its number of stars.
    EXPECT_TRUE (ratings[3].ticked);
    EXPECT_EQ (texts (find (menu.entries, "Delete User Preset...")->children), "Confirm Delete: Pad");

    m.applyRowMenuResult (menu, rowRatingIds + 3);
    EXPECT_EQ (m.starsFor (menu.key), 3) << "the ticked item again stores the same rating";
    m.applyRowMenuResult (menu, rowFavourite);
    EXPECT_FALSE (m.keyLists.isFavouritePreset (menu.key));
    m.applyRowMenuResult (menu, rowDuplicate);
    EXPECT_EQ (status(), "PATCH DUPLICATED / Pad Copy");

    // The copy has added a row, so rows are looked up by name from here on. This menu is built
    // while the file still exists and therefore offers the file actions; the one built after the
    // deletion does not.
    auto vanishing = m.makeRowMenu (m.presetRowNames.indexOf ("Vanishing"));
    ASSERT_TRUE (patch ("Vanishing").deleteFile());
    const auto stale = m.makeRowMenu (m.presetRowNames.indexOf ("Vanishing"));
    EXPECT_EQ (texts (stale.entries), "Vanishing|Add to Favorites|Preset Details|Rating") << "its file has gone";
    m.applyRowMenuResult (vanishing, rowDelete);
    EXPECT_EQ (status(), "PATCH DUPLICATED / Pad Copy") << "a file action on a vanished file does nothing";

    const auto copy = m.makeRowMenu (m.presetRowNames.indexOf ("Pad Copy"));
    m.applyRowMenuResult (copy, rowDelete);
    EXPECT_EQ (status(), "PATCH DELETED / Pad Copy");
    EXPECT_FALSE (patch ("Pad Copy").exists());

    m.setPresetBrowserSource (sourceFactory);
    EXPECT_EQ (texts (m.makeRowMenu (0).entries), juce::String (processor->getProgramName (0)) + "|Add to Favorites|Preset Details|Rating");
    // A row index one past the end yields an empty menu.
    EXPECT_TRUE (m.makeRowMenu (m.presetRowIds.size()).entries.empty());
}
} // namespace kavro::test

namespace juce
{
// The framework's own one-message dispatch (the shared code is built without modal loops).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

// The desktop's folder opener as it is found and run: what it says decides the report, the
// folder is its one argument, and no ended opener stays behind as a defunct child.
TEST (RevealInFileBrowser, ReportsWhatTheOpenerSaysAndLeavesNoChildBehind)
{
    // Only a unique path is taken from this helper; the test makes a folder of it.
    const juce::TemporaryFile scratch;
    const auto bin = scratch.getFile().getChildFile ("bin");
    // A shell would split this name at the space and the semicolon and run the part in brackets.
    // Arriving whole proves that the path is passed as one plain argument.
    const auto shown = scratch.getFile().getChildFile ("User Patches; $(no shell)");
    bin.createDirectory();
    shown.createDirectory();
    const auto savedPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    // The scratch folder becomes the whole search path, so a real opener on the machine cannot be
    // found and the last case truly has none.
    setenv ("PATH", bin.getFullPathName().toRawUTF8(), 1);

    struct Case { const char* exit; bool opened; }; // exit null: no opener on PATH
    for (const auto& c : { Case { "exit 0", true }, Case { "exit 4", false }, Case { nullptr, false } })
    {
        SCOPED_TRACE (c.exit != nullptr ? c.exit : "no opener");
        const auto opener = bin.getChildFile ("xdg-open"), argument = bin.getChildFile ("argument");
        // Clears what the previous round left, or the case without an opener would find the old
        // script.
        opener.deleteFile();
        argument.deleteFile();
        if (c.exit != nullptr)
        {
            opener.replaceWithText (juce::String ("#!/bin/sh\nprintf '%s' \"$1\" > \"${0%/*}/argument\"\n") + c.exit + "\n", false, false, "\n");
            opener.setExecutePermission (true);
        }

        // Stays empty until the report comes, which tells no report from a report of failure.
        std::optional<bool> opened;
        const auto watch = kavro::revealInFileBrowser (shown, [&] (bool result) { opened = result; });
        // The test dispatches messages itself while it waits for the callback. It sleeps a
        // millisecond when the queue is empty, so the wait is bounded at 2000 rounds, about two
        // seconds when idle.
        for (int i = 0; i < 2000 && ! opened.has_value(); ++i)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
        ASSERT_TRUE (opened.has_value()) << "no report";
        EXPECT_EQ (*opened, c.opened);
        if (c.exit != nullptr)
            EXPECT_EQ (argument.loadFileAsString(), shown.getFullPathName());
        // Counted right after the report, so the ended opener must already have been waited for by
        // then.
        EXPECT_EQ (kavro::test::countDefunctChildren(), 0);
    }
    setenv ("PATH", savedPath.toRawUTF8(), 1);
    // The path was used as a folder with contents, which deleting it like a single file would not
    // remove.
    scratch.getFile().deleteRecursively();
}
