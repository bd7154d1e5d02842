/*
 * Exercises the preset browser's model without its menus: how rows are filtered, sorted, numbered
 * and selected, and what saving, loading, renaming, duplicating, deleting and editing metadata do
 * to the files, the favourite and recent lists, the ratings and the status. Tests usually write
 * their patch files before the first call of model(), because files added later may need a rescan
 * to be listed. Source, sort and filter fields are set by hand and reach the rows with the next
 * refreshPresetList(). Factory presets have ids from 1 and keys such as F:4; user patches have
 * 1000 plus their index in the scanned file list and keys made of U: and the file name.
 */
#include "BrowserFixture.h"

#include <sys/stat.h>

namespace kavro::test
{
TEST_F (Browser, FactoryRowsCountAndDetails)
{
    auto& m = model();
    ASSERT_EQ (m.presetRowIds.size(), 51);
    // The label is the id with three digits, and row 0 holds id 1, so row 50 is F051.
    EXPECT_EQ (m.presetRowIdTexts[0], "F001");
    EXPECT_EQ (m.presetRowIdTexts[50], "F051");
    EXPECT_EQ (m.view.countText, "51/51");
    EXPECT_EQ (m.view.selectedRow, 0) << "the current program's row";
    EXPECT_EQ (m.presetRowAuthors[0], "KAVRO");
    EXPECT_EQ (m.presetRowBanks[0], "FACTORY");

    // Changing a favourite updates the row labels without a refresh call from here. The star is
    // put in front of the label and does not move the row.
    m.keyLists.toggleFavourite ("F:7", true);
    EXPECT_EQ (m.presetRowIdTexts[6], "*F007");
    EXPECT_EQ (m.presetRowIds[6], 7) << "a favourite keeps its place";

    // The details follow the loaded preset: bank, label, author, category and a star for a
    // favourite.
    m.loadPresetById (4);
    m.keyLists.toggleFavourite ("F:4", true);
    EXPECT_EQ (m.view.detailText, "FACTORY | F004 | KAVRO | BASS | *");
    EXPECT_EQ (m.view.favouriteButtonText, "*");
    EXPECT_EQ (m.view.comboItems[3].text, "F004  Deep Sub Bass");
    EXPECT_EQ (m.view.comboSelectedIndex, 3);

    m.minimumRating = 4;
    // A preset must carry all chosen tags. F:3 has five stars but no BASS, so of the four rated
    // presets F:2, F:4 and F:5 remain.
    m.tagFilters = juce::StringArray { "BASS", "MONO" };
    ASSERT_TRUE (storePresetRating (m.presetRatings, "F:2", 4));
    ASSERT_TRUE (storePresetRating (m.presetRatings, "F:4", 5));
    ASSERT_TRUE (storePresetRating (m.presetRatings, "F:5", 4));
    ASSERT_TRUE (storePresetRating (m.presetRatings, "F:3", 5)); // LEAD,MONO: no BASS
    m.refreshPresetList();
    // Reads as 3 rows of 51, at least four stars, two tags.
    EXPECT_EQ (m.view.countText, "3/51 | 4+* | T2");
    EXPECT_EQ (m.view.filterButtonText, "FILTER*");
    EXPECT_EQ (m.view.detailText, "FACTORY | F004 | KAVRO | BASS | * | TAGS:2");
    // In another case than the bank's own FACTORY. A bank filter marks the bank button, apart from
    // the filter button.
    m.bankFilter = "factory";
    m.refreshPresetList();
    EXPECT_EQ (m.view.banksButtonText, "BANK*");
}

TEST_F (Browser, NoCurrentPreset)
{
    auto& m = model();
    m.hasUserPatch = true;
    m.currentUserPatchFile = patch ("Gone");
    // A refresh keeps a selection that is still visible, so the row selected at the start is
    // cleared first. Otherwise it would still be selected at the end.
    m.view.selectedRow = -1;
    m.refreshPresetList();
    // The patch in use has no entry in the list, and 0 is the id that stands for none, since
    // factory ids start at 1.
    EXPECT_EQ (m.currentPresetId(), 0);
    EXPECT_EQ (m.view.detailText, "NO PRESET SELECTED");
    EXPECT_EQ (m.view.favouriteButtonText, "+");
    EXPECT_FALSE (m.view.favouriteButtonEnabled);
    EXPECT_EQ (m.view.selectedRow, -1);
    EXPECT_EQ (m.view.filterButtonText, "FILTER");
}

TEST_F (Browser, UserRowsNumberInDisplayOrder)
{
    writePatch ("b", " category=\"PAD\"");
    writePatch ("A", " category=\"LEAD\"");
    writePatch ("c", " category=\"BASS\"");
    // The ending is matched ignoring case, and the content need not be XML for the file to be
    // listed. notes.txt is left out by its ending.
    writeBytes (patchFolder().getChildFile ("D.KAVROPATCH"), "VC2!");
    writeBytes (patchFolder().getChildFile ("notes.txt"), "x");
    auto& m = model();
    m.presetBrowserSource = sourceUser;
    m.refreshPresetList();

    EXPECT_EQ (rows (m.presetRowNames), "A,b,c,D");
    EXPECT_EQ (rows (m.presetRowIdTexts), "U001,U002,U003,U004");
    EXPECT_EQ (m.view.countText, "4/4");
    EXPECT_EQ (m.presetRowIds[0], 1000);

    m.presetSortMode = 4; // category Z-A
    m.refreshPresetList();
    // By category from the end of the alphabet: b is PAD, D has none to read and counts as OTHER,
    // A is LEAD and c is BASS. The labels U001 to U004 are given out afresh in this order, while b
    // keeps the id 1001 from its second place in the scan.
    EXPECT_EQ (rows (m.presetRowNames), "b,D,A,c");
    EXPECT_EQ (rows (m.presetRowIdTexts), "U001,U002,U003,U004");
    EXPECT_EQ (m.presetRowIds[0], 1001) << "the id stays 1000 + scan index";
}

TEST_F (Browser, CategoriesQuickCategoriesAndSearch)
{
    struct Case { const char* tags; const char* category; };
    // A category is found inside words too, so Bassline gives BASS and SFX gives FX, whereas
    // Keyboard and Effects contain none. With several matches the order of the words does not
    // decide: "pad bass" is BASS.
    for (const auto& c : { Case { "Fat Bass Lead", "BASS" }, Case { "Keyboard", "OTHER" }, Case { "Effects", "OTHER" },
                           Case { "SFX", "FX" }, Case { "Bassline", "BASS" }, Case { "pad bass", "BASS" }, Case { "", "OTHER" } })
        EXPECT_EQ (normalisePresetCategory (c.tags), juce::String (c.category)) << c.tags;

    writePatch ("Warm Lead", " category=\"LEAD\" tags=\"Pad\"");
    writePatch ("Cold", " category=\"OTHER\" tags=\"warm\"");
    writePatch ("Pad Warm", " category=\"PAD\" tags=\"soft\"");
    auto& m = model();
    m.presetBrowserSource = sourceUser;

    struct Filter { int quick; const char* search; const char* names; };
    // Quick category 3 is PAD and accepts a tag as well as the category, which brings in Warm
    // Lead; 9 is OTHER. In a search all words must occur, in any order, across name, tags and
    // category. Blanks alone filter nothing, and quotes are ordinary characters, so a quoted
    // phrase finds nothing here.
    for (const auto& f : { Filter { 3, "", "Pad Warm,Warm Lead" }, Filter { 9, "", "Cold" },
                           Filter { 0, "warm pad", "Pad Warm,Warm Lead" }, Filter { 0, "PAD   WARM", "Pad Warm,Warm Lead" },
                           Filter { 0, "   ", "Cold,Pad Warm,Warm Lead" }, Filter { 0, "\"pad warm\"", "" },
                           Filter { 0, "warm user other", "Cold" } })
    {
        m.browserQuickCategory = f.quick;
        m.view.searchText = f.search;
        m.refreshPresetList();
        EXPECT_EQ (rows (m.presetRowNames), f.names) << f.quick << " '" << f.search << "'";
    }
}

TEST_F (Browser, SortModes)
{
    writePatch ("beta", " bank=\"Y\" author=\"ann\" category=\"PAD\"");
    writePatch ("Alpha", " bank=\"x\" author=\"Bob\" category=\"LEAD\"");
    writePatch ("alpha", " bank=\"Z\" author=\"\" category=\"PAD\""); // author "USER"
    writePatch ("Gamma", " bank=\"x\" author=\"ann\" category=\"BASS\"");
    auto& m = model();
    ASSERT_TRUE (storePresetRating (m.presetRatings, "U:beta.kavropatch", 5));
    ASSERT_TRUE (storePresetRating (m.presetRatings, "U:Gamma.kavropatch", 5));
    ASSERT_TRUE (storePresetRating (m.presetRatings, "U:Alpha.kavropatch", 2));
    m.presetBrowserSource = sourceUser;

    // Scan order (ids 1000..): Alpha, alpha, beta, Gamma (full path ignoring case, then exactly).
    struct Case { int mode; const char* names; };
    // Mode 0 is the scan order; after it come pairs for name, category, bank, rating and author.
    // The rating pair begins with the highest, the others with A. Equal values keep the scan order
    // in both directions, which is why Alpha stays ahead of alpha in mode 2.
    for (const auto& c : { Case { 0, "Alpha,alpha,beta,Gamma" },
                           Case { 1, "Alpha,alpha,beta,Gamma" }, Case { 2, "Gamma,beta,Alpha,alpha" },
                           Case { 3, "Gamma,Alpha,alpha,beta" }, Case { 4, "alpha,beta,Alpha,Gamma" },
                           Case { 5, "Alpha,Gamma,beta,alpha" }, Case { 6, "alpha,beta,Alpha,Gamma" },
                           Case { 7, "beta,Gamma,Alpha,alpha" }, Case { 8, "Alpha,alpha,beta,Gamma" }, // keys ignore case: both alphas hold 2
                           Case { 9, "beta,Gamma,Alpha,alpha" }, Case { 10, "alpha,Alpha,beta,Gamma" } })
    {
        m.presetSortMode = c.mode;
        m.refreshPresetList();
        EXPECT_EQ (rows (m.presetRowNames), c.names) << kPresetSortModeTexts[(std::size_t) c.mode];
    }
}

TEST_F (Browser, RecentOrderAndSelectionKeptByKey)
{
    auto& m = model();
    // The recent list puts the newest first, so loading 5, 2 and 9 gives the rows 9, 2, 5.
    m.loadPresetById (5);
    m.loadPresetById (2);
    m.loadPresetById (9);
    m.presetBrowserSource = sourceRecent;
    m.refreshPresetList();
    EXPECT_EQ (rows (m.presetRowIdTexts), "F009,F002,F005");

    // The selection is held as a row number, but a refresh carries it over by key, so it follows
    // F:5 to its new row.
    m.view.selectedRow = 2; // F005
    m.presetSortMode = 1;
    m.refreshPresetList();
    EXPECT_EQ (rows (m.presetRowNames), "Acid Mono,Bass,Tight Pluck");
    EXPECT_EQ (m.presetRowKeys[m.view.selectedRow], "F:5");

    m.view.searchText = "pluck";
    m.refreshPresetList();
    // The search hides F:5, so the selection falls back to the preset loaded last, F:9.
    EXPECT_EQ (m.view.selectedRow, 0) << "the current preset's row when the selection went";
    m.view.searchText = "bass";
    m.refreshPresetList();
    // The selection is F:9 by now, and so is the current preset. F:5 was given up in the step
    // before and does not return, although it carries the BASS tag.
    EXPECT_EQ (m.view.selectedRow, -1) << "neither visible";
}

TEST_F (Browser, SaveAndLoadStatuses)
{
    auto& m = model();
    // Colon and slash cannot stay in the file name and each becomes a dash, giving "Bass- Deep-1".
    m.view.patchNameText = "Bass: Deep/1";
    m.saveUserPatch();
    EXPECT_EQ (status(), "PATCH SAVED / USER / Bass- Deep-1");
    EXPECT_TRUE (patch ("Bass- Deep-1").existsAsFile());
    // Saving switches the browser to the user source, so the new patch is in view.
    EXPECT_EQ (m.presetBrowserSource, sourceUser);
    EXPECT_EQ (rows (m.presetRowNames), "Bass- Deep-1");
    EXPECT_EQ (processor->getUserPatchInfo().second, "Bass- Deep-1.kavropatch");
    EXPECT_EQ (undoSnapshots, 0) << "save takes no snapshot";
    EXPECT_TRUE (m.keyLists.recentKeys.isEmpty()) << "save adds nothing to the recent list";

    m.saveUserPatch();
    EXPECT_EQ (status(), "PATCH SAVED / USER / Bass- Deep-1") << "overwritten without a question";

    // A name in another case writes over the existing file under its own name.
    m.view.patchNameText = "bass- deep-1";
    m.saveUserPatch();
    EXPECT_EQ (m.userPatchFiles.size(), 1);
    EXPECT_EQ (processor->getUserPatchInfo().second, "Bass- Deep-1.kavropatch");

    int nameFieldFocused = 0;
    m.focusPatchNameField = [&nameFieldFocused] { ++nameFieldFocused; };
    for (const auto* blank : { "", "   " })
    {
        m.view.patchNameText = blank;
        m.saveUserPatch();
        EXPECT_EQ (status(), "SAVE / ENTER PATCH NAME");
    }
    EXPECT_EQ (nameFieldFocused, 2) << "a blank name hands the name field the focus";
    // A leading dot and the device names that Windows reserves are refused whatever the platform,
    // and ignoring case, as com1 shows.
    for (const auto* refused : { ".hidden", "CON", "com1" })
    {
        m.view.patchNameText = refused;
        m.saveUserPatch();
        EXPECT_EQ (status(), "SAVE ERROR / Patch not saved") << refused;
    }
    // None of the blank or refused names has left a file behind.
    EXPECT_EQ (m.userPatchFiles.size(), 1);
}

TEST_F (Browser, LoadsAndRecent)
{
    writePatch ("Pad", {}, "500");
    writeBytes (patch ("Broken"), "<KAVROPATCH><PARAMETERS>");
    auto& m = model();
    // The id is worked out from the file's place in the scanned list, as Broken sorts before Pad.
    // A file not in the list would give 999, which loads nothing.
    m.loadPresetById (1000 + m.userPatchFiles.indexOf (patch ("Pad")));
    EXPECT_EQ (status(), "PATCH LOADED / USER / Pad");
    EXPECT_FLOAT_EQ (cutoff(), 500.0f);
    EXPECT_EQ (undoSnapshots, 1);
    EXPECT_EQ (m.keyLists.recentKeys[0], "U:Pad.kavropatch");
    EXPECT_EQ (m.view.patchNameText, "Pad");

    // A broken file changes nothing and takes no snapshot.
    m.loadPresetById (1000 + m.userPatchFiles.indexOf (patch ("Broken")));
    // The file has to be read successfully before the undo snapshot is taken, so the sound, the
    // count and the current file all stay as they were.
    EXPECT_EQ (status(), "LOAD ERROR / Patch unreadable");
    EXPECT_FLOAT_EQ (cutoff(), 500.0f);
    EXPECT_EQ (undoSnapshots, 1);
    EXPECT_EQ (m.currentUserPatchFile, patch ("Pad"));

    // A file removed from outside loads nothing and reports nothing.
    ASSERT_TRUE (patch ("Pad").deleteFile());
    // Empties both parts of the status first, so that " / " proves that no new one was sent. The
    // list is not scanned again, so the id still leads to the deleted file.
    title = message = {};
    m.loadPresetById (1000 + m.userPatchFiles.indexOf (patch ("Pad")));
    EXPECT_EQ (status(), " / ");

    m.loadPresetById (4);
    EXPECT_EQ (status(), "PRESET / Deep Sub Bass");
    EXPECT_EQ (undoSnapshots, 2);
    EXPECT_EQ (m.keyLists.recentKeys[0], "F:4");

    // The recent list cannot be written: the load stays, the status says so.
    ASSERT_TRUE (file (libraryfiles::recentFile).deleteFile());
    // A folder in place of the list file makes the write fail.
    ASSERT_TRUE (file (libraryfiles::recentFile).createDirectory());
    m.loadPresetById (6);
    EXPECT_EQ (status(), "PRESET LOADED / RECENT NOT SAVED");
    EXPECT_EQ (processor->getCurrentProgram(), 5);
    // Written after the scan, so the list has to be rebuilt with a rescan before the patch has an
    // index.
    writePatch ("Lead", {}, "700");
    m.rebuildPresetEntries (true);
    m.loadPresetById (1000 + m.userPatchFiles.indexOf (patch ("Lead")));
    EXPECT_EQ (status(), "PATCH LOADED / RECENT NOT SAVED");
    EXPECT_FLOAT_EQ (cutoff(), 700.0f);

    // Ids outside both ranges: zero, a negative number, and two between the last factory id and
    // 1000. The cutoff of the last loaded patch shows that nothing was loaded.
    for (const int ignored : { 900, 0, -3, 999 })
    {
        m.loadPresetById (ignored);
        EXPECT_FLOAT_EQ (cutoff(), 700.0f) << ignored;
    }
}

TEST_F (Browser, SteppingAndReload)
{
    auto& m = model();
    // -1 means that nothing is selected in the combo box: stepping back then goes to the last
    // item, and stepping forward to the first.
    m.view.comboSelectedIndex = -1;
    m.stepPreset (-1);
    EXPECT_EQ (processor->getCurrentProgram(), 50) << "previous without a selection loads the last item";
    m.stepPreset (+1);
    EXPECT_EQ (processor->getCurrentProgram(), 0) << "next from the last wraps to the first";
    m.view.comboSelectedIndex = -1;
    m.stepPreset (+1);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    m.stepPreset (+1);
    EXPECT_EQ (processor->getCurrentProgram(), 1);

    // The combo box has a quick category of its own, apart from the browser's. The current
    // program, Bass, is not among the pads, so no item is selected, but its name stays as the
    // text.
    m.comboQuickCategory = 3; // PAD
    m.refreshPresetCombo();
    EXPECT_EQ (m.view.comboItems.front().text, "F011  Cinematic Pad");
    EXPECT_EQ (m.view.comboSelectedIndex, -1);
    EXPECT_EQ (m.view.comboText, "Bass");

    // With no user patch loaded, a reload takes the factory program again.
    m.reloadUserPatch();
    EXPECT_EQ (status(), "PATCH RELOADED / Bass");

    m.hasUserPatch = true;
    m.currentUserPatchFile = patch ("Gone");
    m.view.patchNameText = "Gone";
    m.reloadUserPatch();
    // Neither the remembered file nor one with the name in the name field exists.
    EXPECT_EQ (status(), "LOAD / NO USER PATCH");
    writePatch ("GONE", {}, "321");
    // A copy from before the reload, to compare with afterwards.
    const auto recent = m.keyLists.recentKeys;
    m.reloadUserPatch();
    EXPECT_EQ (status(), "PATCH LOADED / USER / GONE") << "the name field's patch, found ignoring case";
    EXPECT_EQ (m.keyLists.recentKeys, recent) << "a reload touches no recent list";
}

TEST_F (Browser, RenameKeepsListsAndRatingInStep)
{
    writePatch ("Pad");
    writePatch ("Lead");
    // Both list files are written before the model is made, so it starts with Pad as a favourite
    // and in the middle of the recent list.
    writeBytes (file (libraryfiles::favouritesFile), "U:Pad.kavropatch\r\nF:1\r\n");
    writeBytes (file (libraryfiles::recentFile), "F:2\r\nU:Pad.kavropatch\r\nF:3\r\n");
    auto& m = model();
    ASSERT_TRUE (storePresetRating (m.presetRatings, "U:Pad.kavropatch", 3));

    struct Refusal { const char* name; const char* status; };
    // Names are compared ignoring case: "pad" is the patch itself and "LEAD" is its neighbour. The
    // one with a leading dot gets further and fails when the new file is to be written. In all
    // four cases Pad stays where it is.
    for (const auto& r : { Refusal { "pad", "RENAME / NAME UNCHANGED" }, Refusal { "LEAD", "RENAME / NAME ALREADY EXISTS" },
                           Refusal { "  ", "RENAME / ENTER NEW NAME" }, Refusal { ".Pad", "RENAME ERROR / New file not written" } })
    {
        m.renameUserPatch (patch ("Pad"), r.name);
        EXPECT_EQ (status(), r.status) << r.name;
        EXPECT_TRUE (patch ("Pad").existsAsFile());
    }
    m.renameUserPatch (patch ("Missing"), "X");
    EXPECT_EQ (status(), "RENAME / SELECT USER PATCH");

    m.renameUserPatch (patch ("Pad"), "Warm");
    EXPECT_EQ (status(), "PATCH RENAMED / Warm");
    EXPECT_FALSE (patch ("Pad").exists());
    EXPECT_EQ (juce::parseXML (patch ("Warm"))->getStringAttribute ("name"), "Warm");
    EXPECT_EQ (readBytes (file (libraryfiles::favouritesFile)), "F:1\r\nU:Warm.kavropatch\r\n");
    // The recent list holds an order in time, so the new key takes the old one's place between F:2
    // and F:3. In the favourites it ends up after F:1.
    EXPECT_EQ (readBytes (file (libraryfiles::recentFile)), "F:2\r\nU:Warm.kavropatch\r\nF:3\r\n");
    EXPECT_EQ (m.starsFor ("U:Warm.kavropatch"), 3);
    EXPECT_EQ (m.starsFor ("U:Pad.kavropatch"), 0);
    EXPECT_EQ (m.presetBrowserSource, sourceUser);

    // The lists cannot be saved: the file is renamed all the same.
    {
        // The braces end the lock before the next step. While it is held the ratings cannot be
        // written, yet the file itself is renamed first and stays renamed.
        const LockHeldElsewhere other (ratingsFile(), 2500);
        ASSERT_TRUE (other.entered);
        m.renameUserPatch (patch ("Warm"), "Cold");
        EXPECT_EQ (status(), "PATCH RENAMED / LISTS AND RATING NOT SAVED");
        EXPECT_TRUE (patch ("Cold").existsAsFile());
    }

    // The old file cannot be removed.
    setFileFaultHook ([] (FileStep step, const juce::File&) { return step == FileStep::deleteFile; });
    m.renameUserPatch (patch ("Cold"), "Frost");
    EXPECT_EQ (status(), "RENAME ERROR / New file saved; old file not removed");
    EXPECT_TRUE (patch ("Cold").existsAsFile());
    EXPECT_TRUE (patch ("Frost").existsAsFile());
}

TEST_F (Browser, RenameOfTheCurrentPatch)
{
    writePatch ("Pad");
    auto& m = model();
    m.loadPresetById (1000);
    m.view.patchNameText = "Bright: Pad";
    // An empty file stands for the current patch, and an empty name for the text in the name
    // field.
    m.renameUserPatch ({}, {});
    EXPECT_EQ (status(), "PATCH RENAMED / Bright- Pad");
    EXPECT_EQ (processor->getUserPatchInfo().first, "Bright- Pad");
    EXPECT_EQ (processor->getUserPatchInfo().second, "Bright- Pad.kavropatch");
    EXPECT_EQ (m.currentUserPatchFile, patch ("Bright- Pad"));
    // The entry that loading the patch made in the recent list has moved to the new name.
    EXPECT_EQ (m.keyLists.recentKeys[0], "U:Bright- Pad.kavropatch");
}

TEST_F (Browser, DuplicateNames)
{
    writePatch ("Pad");
    // Exactly 48 characters, which is the full length a name may have in the check further down.
    const juce::String long48 ("123456789012345678901234567890123456789012345678");
    writePatch (long48);
    juce::MemoryBlock legacy;
    processor->getStateInformation (legacy);
    // The processor's raw state serves as a patch in the older format. The size is passed along
    // because binary data may contain zero bytes, at which a plain C string would end.
    writeBytes (patch ("Old"), std::string (static_cast<const char*> (legacy.getData()), legacy.getSize()));
    auto& m = model();

    // The first free name is taken: " Copy", then " Copy 2", then " Copy 3". Copying a copy adds
    // another " Copy" and does not count on.
    for (const auto* expected : { "Pad Copy", "Pad Copy 2", "Pad Copy 3" })
    {
        m.duplicateUserPatch (patch ("Pad"));
        EXPECT_EQ (status(), "PATCH DUPLICATED / " + juce::String (expected));
        EXPECT_TRUE (patch (expected).existsAsFile());
    }
    m.duplicateUserPatch (patch ("Pad Copy"));
    EXPECT_EQ (status(), "PATCH DUPLICATED / Pad Copy Copy");

    m.duplicateUserPatch (patch (long48));
    // The suffix must fit within 48 characters, so the name is cut to 43 and the five of " Copy"
    // follow.
    EXPECT_EQ (message, long48.substring (0, 43) + " Copy");
    EXPECT_EQ (message.length(), 48);

    m.duplicateUserPatch (patch ("Old"));
    EXPECT_EQ (readBytes (patch ("Old Copy")), readBytes (patch ("Old"))) << "a legacy patch is copied byte for byte";
    EXPECT_FALSE (m.editUserPatchMetadata ("B", "A", "PAD", "t", patch ("Old")));
    EXPECT_EQ (status(), "METADATA / LEGACY PATCH READ-ONLY");

    // A name the library file would refuse is skipped like a taken one.
    writePatch ("CON", " name=\"\"");
    // Replaces the XML just written with bytes that are not XML, so the patch has no name
    // attribute to go by.
    writeBytes (patch ("CON"), "VC2!");
    m.rebuildPresetEntries (true);
    m.duplicateUserPatch (patch ("CON"));
    EXPECT_EQ (status(), "PATCH DUPLICATED / CON Copy");

    m.duplicateUserPatch (patch ("Nothing"));
    EXPECT_EQ (status(), "DUPLICATE / SELECT USER PATCH");
}

TEST_F (Browser, DeleteKeepsTheSound)
{
    writePatch ("Pad", {}, "640");
    writeBytes (file (libraryfiles::favouritesFile), "U:Pad.kavropatch\r\n");
    auto& m = model();
    ASSERT_TRUE (storePresetRating (m.presetRatings, "U:Pad.kavropatch", 4));
    m.loadPresetById (1000);
    // The name field is changed after loading, so the name that stays can be told from the file's
    // own.
    m.view.patchNameText = "Pad (edited)";

    m.deleteUserPatch ({});
    EXPECT_EQ (status(), "PATCH DELETED / Pad");
    EXPECT_FALSE (patch ("Pad").exists());
    EXPECT_FLOAT_EQ (cutoff(), 640.0f);
    EXPECT_EQ (m.view.patchNameText, "Pad (edited)");
    // The sound goes on under the text of the name field and no longer belongs to a file, hence
    // the empty file name.
    EXPECT_EQ (processor->getUserPatchInfo().first, "Pad (edited)");
    EXPECT_EQ (processor->getUserPatchInfo().second, "");
    EXPECT_FALSE (m.hasUserPatch);
    EXPECT_EQ (readBytes (file (libraryfiles::favouritesFile)), "");
    EXPECT_TRUE (m.keyLists.recentKeys.isEmpty());
    EXPECT_EQ (m.starsFor ("U:Pad.kavropatch"), 0);

    // The first deletion left no current patch, so an empty file now points to nothing.
    m.deleteUserPatch ({});
    EXPECT_EQ (status(), "DELETE / SELECT USER PATCH");
}

TEST_F (Browser, MetadataRewrite)
{
    // savedAt is a value that a real save would replace, so it shows later whether the file was
    // rewritten.
    writePatch ("Pad", " bank=\"Mine\" author=\"Ann\" category=\"PAD\" tags=\"warm pad\" savedAt=\"1\"");
    auto& m = model();
    const auto before = readBytes (patch ("Pad"));

    EXPECT_TRUE (m.editUserPatchMetadata ("Mine", "Ann", "PAD", "warm pad", patch ("Pad")));
    // The status is reported even though nothing had to be written, with the bank in capitals.
    EXPECT_EQ (status(), "PRESET METADATA / MINE / PAD");
    EXPECT_EQ (readBytes (patch ("Pad")), before) << "unchanged values write nothing";

    m.bankFilter = "Mine";
    // Each value is tidied before it is stored: the tab becomes a space, the empty author becomes
    // USER, the unknown category "strings" becomes OTHER, and the category is added to the tags,
    // giving "bright OTHER".
    EXPECT_TRUE (m.editUserPatchMetadata ("A\tB", "", "strings", "bright", patch ("Pad")));
    EXPECT_EQ (status(), "PRESET METADATA / A B / OTHER");
    const auto xml = juce::parseXML (patch ("Pad"));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("bank"), "A B");
    EXPECT_EQ (xml->getStringAttribute ("author"), "USER");
    EXPECT_EQ (xml->getStringAttribute ("category"), "OTHER");
    EXPECT_EQ (xml->getStringAttribute ("tags"), "bright OTHER");
    EXPECT_EQ (xml->getStringAttribute ("name"), "Pad") << "other attributes stay";
    EXPECT_NE (xml->getStringAttribute ("savedAt"), "1");
    ASSERT_NE (xml->getChildByName ("PARAMETERS"), nullptr);
    // No entry has the bank Mine any longer, so the filter that would hide everything is dropped.
    EXPECT_TRUE (m.bankFilter.isEmpty());

    EXPECT_TRUE (m.editUserPatchMetadata ("B", "A", "LEAD", "", patch ("Pad")));
    // Empty tags become USER, and the category follows as before.
    EXPECT_EQ (juce::parseXML (patch ("Pad"))->getStringAttribute ("tags"), "USER LEAD");

    // Well-formed XML, but with another root element than a patch has.
    writeBytes (patch ("Bad"), "<OTHER/>");
    EXPECT_FALSE (m.editUserPatchMetadata ("B", "A", "LEAD", "", patch ("Bad")));
    EXPECT_EQ (status(), "METADATA / PATCH METADATA INVALID");
}

TEST_F (Browser, NamesStartingWithATildeStayInTheLibrary)
{
    const OutsideTheLibrary outside (root);
    auto& m = model();
    // Built with childOf because JUCE takes a path that starts with a tilde as one in the home
    // folder, and getChildFile would leave the patch folder.
    auto inFolder = [this] (const juce::String& name) { return childOf (patchFolder(), name + ".kavropatch"); };

    struct Case { const char* typed; const char* name; };
    // A leading tilde is an ordinary character in a name. The slash becomes a dash, so "~/Pad"
    // does not turn into a path.
    for (const auto& c : { Case { "~", "~" }, Case { "~Pad", "~Pad" }, Case { "~/Pad", "~-Pad" } })
    {
        m.view.patchNameText = c.typed;
        m.saveUserPatch();
        EXPECT_EQ (status(), "PATCH SAVED / USER / " + juce::String (c.name)) << c.typed;
        EXPECT_TRUE (inFolder (c.name).existsAsFile()) << c.typed;
    }

    m.renameUserPatch (inFolder ("~Pad"), "~Lead");
    EXPECT_EQ (status(), "PATCH RENAMED / ~Lead");
    m.duplicateUserPatch (inFolder ("~Lead"));
    EXPECT_EQ (status(), "PATCH DUPLICATED / ~Lead Copy");
    m.loadPresetById (kFirstUserPresetId + m.userPatchFiles.indexOf (inFolder ("~Lead Copy")));
    EXPECT_EQ (status(), "PATCH LOADED / USER / ~Lead Copy");

    // Three saved, one of them renamed, and one duplicate: ~, ~Lead, ~-Pad and ~Lead Copy.
    EXPECT_EQ (m.userPatchFiles.size(), 4);
    for (const auto& f : m.userPatchFiles)
        EXPECT_EQ (f.getParentDirectory(), patchFolder()) << f.getFullPathName();
    EXPECT_TRUE (outside.untouched());
}

TEST_F (Browser, NamesWithLineBreaksOrControlCharactersAreNotListed)
{
    writePatch ("Fine");
    // The content is a valid patch, so the name alone keeps these files out. The favourite and
    // recent files hold one key per line, and a line break within a name would split its key in
    // two.
    for (const auto* name : { "Line\nBreak", "Carriage\rReturn", "Tab\tName" })
        writeBytes (childOf (patchFolder(), juce::String (name) + ".kavropatch"), "<KAVROPATCH><PARAMETERS/></KAVROPATCH>");
    auto& m = model();
    m.presetBrowserSource = sourceUser;
    m.refreshPresetList();
    EXPECT_EQ (rows (m.presetRowNames), "Fine");
}

TEST_F (Browser, ScanOfEntriesThatAreNoPatchFilesNeverHangs)
{
    // Lies outside the patch folder and is reached through a link there.
    const auto target = root.getChildFile ("target.kavropatch");
    writeBytes (target, "<KAVROPATCH name=\"Target\"><PARAMETERS/></KAVROPATCH>");
    writePatch ("Pad");
    ::symlink (target.getFullPathName().toRawUTF8(), patch ("File Link").getFullPathName().toRawUTF8());
    ::symlink (root.getFullPathName().toRawUTF8(), patch ("Folder Link").getFullPathName().toRawUTF8());
    ::symlink ("nowhere", patch ("Dangling").getFullPathName().toRawUTF8());
    // Opening a pipe for reading normally blocks until someone writes to it, and nobody does here.
    // A scan that opened it like a plain file would hang.
    ASSERT_EQ (::mkfifo (patch ("Pipe").getFullPathName().toRawUTF8(), 0644), 0);
    ASSERT_TRUE (patch ("Folder").createDirectory());
    const BoundSocket socket (patch ("Socket"));
    ASSERT_TRUE (socket.bound);

    // What is not a folder is listed (links followed); folders and dangling links are not.
    auto& m = model();
    m.presetBrowserSource = sourceUser;
    m.refreshPresetList();
    // The order is that of the file names: File Link, Pad, Pipe, Socket. The link is shown under
    // the name stored in the patch it leads to.
    EXPECT_EQ (rows (m.presetRowNames), "Target,Pad,Pipe,Socket");

    // They are listed, but loading them must end with an error and not wait for data.
    for (const auto* unreadable : { "Pipe", "Socket" })
    {
        m.activatePresetRow (m.presetRowNames.indexOf (unreadable));
        EXPECT_EQ (status(), "LOAD ERROR / Patch unreadable") << unreadable;
    }
    m.activatePresetRow (m.presetRowNames.indexOf ("Target"));
    EXPECT_EQ (status(), "PATCH LOADED / USER / Target");
}

TEST_F (Browser, RebuildsReadChangedFilesAgainAndShareWhatTheyRead)
{
    writePatch ("Pad", " bank=\"One\"");
    auto& m = model();
    // Looks up the first user patch, which must be in the list, as the pointer is used without a
    // check.
    auto bank = [] (PresetBrowserModel& browser) { return browser.findEntry (kFirstUserPresetId)->bank; };
    ASSERT_EQ (bank (m), "One");

    // Another editor over the same library.
    PresetBrowserModel other (*processor, library, nullptr);
    other.rebuildPresetEntries (true);
    EXPECT_EQ (bank (other), "One");

    // Changed in place at the same size: the same inode, another modification time.
    {
        // "One" and "Two" have the same length, and writing from position 0 overwrites without
        // shortening, so the size stays the same. The inner block closes the stream before the
        // time is set; a later flush would change the time again.
        const auto text = readBytes (patch ("Pad"));
        juce::FileOutputStream out (patch ("Pad"));
        ASSERT_TRUE (out.openedOk());
        out.setPosition (0);
        out.write (juce::String (text).replace ("bank=\"One\"", "bank=\"Two\"").toRawUTF8(), text.size());
    }
    // Five seconds ahead, so that the time differs from the first one even where file times are
    // coarse. With the same inode and size it is the one sign of the change.
    ASSERT_TRUE (patch ("Pad").setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (5)));
    m.rebuildPresetEntries (true);
    EXPECT_EQ (bank (m), "Two");

    // Replaced by a new file, and rebuilt without a rescan (as after a metadata edit).
    writePatch ("Pad", " bank=\"Six\"");
    // false leaves out the scan of the folder. The known files are still checked for changes, so
    // the new bank is read.
    m.rebuildPresetEntries (false);
    EXPECT_EQ (bank (m), "Six");
}
} // namespace kavro::test
