/*
 * Checks preset keys, "F:" with a number or "U:" with a file name, and the favourites and recent
 * lists that keep them in two text files of a library folder. A test seeds a file or starts with
 * none, calls lists made by the fixture, then compares the members, the bytes on disk and the
 * status texts caught by callbacks. Several tests rest on one order of work: a change re-reads its
 * file, is applied to that fresh list, and leaves the members alone when it can't be written.
 * Lookups in the lists ignore case, while the stored spelling is kept.
 */
#include "LibraryFixture.h"

#include "presets/PresetKeys.h"

namespace kavro::test
{
namespace
{
class KeyLists : public ScratchLibrary
{
protected:
    // Both callbacks capture the fixture, so lists must not outlive the test. Two lists made in
    // one test share the same status texts and refresh counter.
    PresetKeyLists makeLists()
    {
        PresetKeyLists lists (library, [this] (const juce::String& title, const juce::String& message)
        {
            statusTitle = title;
            statusMessage = message;
        });
        lists.refreshPresetList = [this] { ++refreshes; };
        return lists;
    }

    juce::String statusTitle, statusMessage;
    int refreshes = 0;
};

// The arrays are compared exactly, so order and letter case both count in each expectation built
// here.
juce::StringArray keysOf (std::initializer_list<const char*> keys)
{
    juce::StringArray array;
    for (const auto* key : keys)
        array.add (key);
    return array;
}
} // namespace

TEST (PresetKey, ValidityAndLibraryParsing)
{
    // Leading zeros pass, but the number must be at least 1 and hold digits only, so F:007 is a
    // key while F:0 and F:+3 are not. The prefix must be upper case.
    struct Case { const char* key; bool valid; };
    for (const auto& c : { Case { "F:007", true }, Case { "F:51", true }, Case { "U:x", true },
                           Case { "F:0", false }, Case { "F:", false }, Case { "f:3", false },
                           Case { "F: 3", false }, Case { "F:+3", false }, Case { "U:", false },
                           Case { "u:Pad.kavropatch", false }, Case { "", false } })
        EXPECT_EQ (isValidPresetKey (c.key), c.valid) << c.key;

    // The map leads from the lower-case name to the spelling in the library. "U:PAD.kavropatch" is
    // therefore found under "pad.kavropatch" and comes back as "U:Pad.kavropatch", while a factory
    // key such as F:07 comes back as written.
    const PatchNameMap names { { "pad.kavropatch", "Pad.kavropatch" } };
    EXPECT_EQ (parsePresetKey ("F:07", names), "F:07");
    EXPECT_EQ (parsePresetKey ("F:0", names), "");
    EXPECT_EQ (parsePresetKey ("U:PAD.kavropatch", names), "U:Pad.kavropatch");
    EXPECT_EQ (parsePresetKey ("U:Lead.kavropatch", names), "");
    EXPECT_EQ (parsePresetKey ("X:1", names), "");

    // The index counts from 0 and the key from 1. A user key takes the file name with its
    // extension and drops the folder.
    EXPECT_EQ (factoryPresetKey (0), "F:1");
    EXPECT_EQ (userPresetKey (juce::File ("/a/Warm Pad.kavropatch")), "U:Warm Pad.kavropatch");
}

TEST_F (KeyLists, FavouritesFileBytes)
{
    auto lists = makeLists();
    ASSERT_TRUE (lists.loadFavouritesList());
    EXPECT_TRUE (lists.favouriteKeys.isEmpty());

    lists.toggleFavourite ("F:3", true);
    // Each key ends in CR LF, the last one too, so a later key can be added without joining two
    // lines.
    EXPECT_EQ (readBytes (file (libraryfiles::favouritesFile)), "F:3\r\n");
    EXPECT_EQ (lists.favouriteKeys, keysOf ({ "F:3" }));
    EXPECT_TRUE (statusTitle.isEmpty());
    EXPECT_EQ (refreshes, 1);

    lists.toggleFavourite ("U:Pad.kavropatch", true);
    EXPECT_EQ (readBytes (file (libraryfiles::favouritesFile)), "F:3\r\nU:Pad.kavropatch\r\n");

    // Present in another case: nothing is written.
    const auto before = file (libraryfiles::favouritesFile).getLastModificationTime();
    // Without the pause a rewrite could land on the same time stamp and go unnoticed.
    juce::Thread::sleep (10);
    lists.toggleFavourite ("U:pad.kavropatch", true);
    EXPECT_EQ (file (libraryfiles::favouritesFile).getLastModificationTime(), before);
    EXPECT_TRUE (lists.isFavouritePreset ("u:PAD.kavropatch"));

    // Removal ignores case as well. With no keys left the list holds no bytes, and that loads as
    // an empty list, not as an error.
    lists.toggleFavourite ("u:pad.KAVROPATCH", false);
    lists.toggleFavourite ("F:3", false);
    EXPECT_EQ (file (libraryfiles::favouritesFile).getSize(), 0);
    ASSERT_TRUE (lists.loadFavouritesList());
    EXPECT_TRUE (lists.favouriteKeys.isEmpty());
}

TEST_F (KeyLists, NoListIsWrittenThatReadsBackOtherwise)
{
    // Six bytes under the read limit: a line of six bytes fills it, one of seven would pass it.
    const std::string longKey = "F:1" + std::string (kMaxLibraryFileBytes - 2 - 3 - 6, '0');
    // The key is 3 + (limit - 11) = limit - 8 bytes long, and CR LF brings the file to limit - 6.
    // "F:123" with its line end needs 7 bytes and is refused; "F:12" needs 6 and fits exactly.
    writeBytes (file (libraryfiles::favouritesFile), longKey + "\r\n");
    auto lists = makeLists();
    ASSERT_TRUE (lists.loadFavouritesList());
    const auto before = readBytes (file (libraryfiles::favouritesFile));

    struct Case { const char* key; };
    // The reader ends a line at a lone CR or LF, so either "U:" key here would come back as two
    // entries, "U:Line" and "Break.kavropatch".
    for (const auto& c : { Case { "F:123" }, Case { "U:Line\nBreak.kavropatch" }, Case { "U:Line\rBreak.kavropatch" } })
    {
        // Clearing the title makes each round raise its own error instead of passing on the one
        // before.
        statusTitle.clear();
        lists.toggleFavourite (c.key, true);
        EXPECT_EQ (statusTitle + " / " + statusMessage, "FAVORITES ERROR / COULD NOT SAVE") << c.key;
        EXPECT_EQ (readBytes (file (libraryfiles::favouritesFile)), before) << c.key;
        EXPECT_FALSE (lists.isFavouritePreset (c.key));
    }
    lists.toggleFavourite ("F:12", true);
    EXPECT_EQ (file (libraryfiles::favouritesFile).getSize(), (juce::int64) kMaxLibraryFileBytes) << "the limit itself is written";
    EXPECT_FALSE (lists.addRecentPreset ("U:Line\nBreak.kavropatch"));
    EXPECT_FALSE (file (libraryfiles::recentFile).exists());
}

TEST_F (KeyLists, ReaderTrimsDropsDuplicatesAndLimits)
{
    // A maxCount of 0 sets no limit.
    struct Case { std::string bytes; int maxCount; juce::StringArray expected; };
    std::string twenty;
    for (int i = 1; i <= 20; ++i)
        twenty += "F:" + std::to_string (i) + "\n";
    juce::StringArray firstSixteen;
    for (int i = 1; i <= 16; ++i)
        firstSixteen.add ("F:" + juce::String (i));

    // The first spelling of a duplicate wins, so "f:2" falls to "F:2", and the reader doesn't
    // check validity, so "not a key" stays. The split literals matter: "\xBF" followed directly by
    // F would read F as another hex digit, and "\0" followed by 5 would become the octal escape
    // \05. The UTF-16 case passes its length, 2 + 4 * 2 = 10 bytes, because a plain C string would
    // end at the first zero byte.
    const Case cases[] {
        { " F:2 \r\n\r\nf:2\r\n", 0, keysOf ({ "F:2" }) },
        { "F:1\rF:2\nF:3\r\n", 0, keysOf ({ "F:1", "F:2", "F:3" }) },
        { "\xEF\xBB\xBF" "F:4\r\nnot a key\r\n", 0, keysOf ({ "F:4", "not a key" }) },
        { std::string ("\xFF\xFE" "F\0:\0" "5\0\n\0", 10), 0, keysOf ({ "F:5" }) }, // UTF-16 with its byte-order mark
        { "", 0, {} },
        { twenty, kMaxRecentKeys, firstSixteen },
    };

    for (const auto& c : cases)
    {
        writeBytes (file ("list.txt"), c.bytes);
        // The old entry shows that reading replaces the array and doesn't append to it.
        juce::StringArray keys { "old" };
        ASSERT_TRUE (readPresetKeyList (file ("list.txt"), c.maxCount, keys));
        EXPECT_EQ (keys, c.expected) << c.bytes;
    }

    // A missing file counts as an empty list, so the read succeeds and clears what was there.
    juce::StringArray keys { "kept" };
    EXPECT_TRUE (readPresetKeyList (file ("missing.txt"), 0, keys));
    EXPECT_TRUE (keys.isEmpty());
}

TEST_F (KeyLists, UnreadableListsFailAndKeepMembers)
{
    // A folder, an oversized file and a dangling link in place of the list.
    ASSERT_TRUE (file (libraryfiles::recentFile).createDirectory());
    writeBytes (file (libraryfiles::favouritesFile), std::string (kMaxLibraryFileBytes + 1, 'F'));
    auto lists = makeLists();
    // These keys match nothing on disk, so a failed load that cleared or replaced the members
    // would show.
    lists.recentKeys = keysOf ({ "F:9" });
    lists.favouriteKeys = keysOf ({ "F:8" });

    EXPECT_FALSE (lists.loadRecentList());
    EXPECT_FALSE (lists.loadFavouritesList());
    EXPECT_EQ (lists.recentKeys, keysOf ({ "F:9" }));
    EXPECT_EQ (lists.favouriteKeys, keysOf ({ "F:8" }));

    lists.clearRecentPresets();
    EXPECT_EQ (statusTitle, "RECENT ERROR");
    EXPECT_EQ (statusMessage, "COULD NOT SAVE");
    EXPECT_FALSE (lists.addRecentPreset ("F:1"));
    EXPECT_EQ (lists.recentKeys, keysOf ({ "F:9" }));

    lists.toggleFavourite ("F:1", true);
    EXPECT_EQ (statusTitle, "FAVORITES ERROR");
    // The size proves that the unreadable file was left in place and not replaced by a short list
    // holding just F:1.
    EXPECT_EQ (file (libraryfiles::favouritesFile).getSize(), (juce::int64) kMaxLibraryFileBytes + 1);

    const auto link = file ("dangling.txt");
    // The link exists but its target doesn't. A check that follows the link would take it for a
    // missing file and report an empty list, as with missing.txt above; it has to fail and leave
    // the array alone.
    ASSERT_EQ (::symlink (file ("nowhere").getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    juce::StringArray keys { "kept" };
    EXPECT_FALSE (readPresetKeyList (link, 0, keys));
    EXPECT_EQ (keys, keysOf ({ "kept" }));
}

TEST_F (KeyLists, RecentListRules)
{
    auto lists = makeLists();
    int recentAdded = 0;
    lists.onRecentAdded = [&] { ++recentAdded; };

    EXPECT_TRUE (lists.addRecentPreset ("F:1"));
    EXPECT_TRUE (lists.addRecentPreset ("F:2"));
    EXPECT_TRUE (lists.addRecentPreset ("F:3"));
    EXPECT_EQ (lists.recentKeys, keysOf ({ "F:3", "F:2", "F:1" }));

    // Already first: no write.
    const auto recent = file (libraryfiles::recentFile);
    const auto bytes = readBytes (recent);
    writeBytes (recent, bytes); // a fresh time stamp to compare with
    const auto stamp = recent.getLastModificationTime();
    juce::Thread::sleep (10);
    EXPECT_TRUE (lists.addRecentPreset ("F:3"));
    EXPECT_EQ (recent.getLastModificationTime(), stamp);

    // Third moves to the front, a case variant replaces the old spelling.
    EXPECT_TRUE (lists.addRecentPreset ("F:1"));
    EXPECT_EQ (lists.recentKeys, keysOf ({ "F:1", "F:3", "F:2" }));
    EXPECT_EQ (readBytes (recent), "F:1\r\nF:3\r\nF:2\r\n");

    // Fourteen new keys on top of three make 17, one more than the list holds. F:1 was moved to
    // the front just before, so F:2 is last and drops out, leaving F:17 to F:4, then F:1 and F:3.
    for (int i = 4; i <= 17; ++i)
        EXPECT_TRUE (lists.addRecentPreset ("F:" + juce::String (i)));
    EXPECT_EQ (lists.recentKeys.size(), kMaxRecentKeys);
    EXPECT_EQ (lists.recentKeys[0], "F:17");
    EXPECT_EQ (lists.recentKeys[kMaxRecentKeys - 1], "F:3"); // F:2, the oldest, dropped
    EXPECT_EQ (lists.recentPresetIndex ("f:17"), 0);
    EXPECT_EQ (lists.recentPresetIndex ("F:2"), -1);

    EXPECT_TRUE (lists.addRecentPreset ("")); // touches nothing
    // Eighteen calls changed the list: three adds, one move and fourteen more adds. The lower
    // bound leaves open whether the repeated F:3 and the empty key also call back.
    EXPECT_GE (recentAdded, 17);

    lists.clearRecentPresets();
    EXPECT_EQ (statusTitle, "RECENT");
    EXPECT_EQ (statusMessage, "CLEARED");
    EXPECT_EQ (recent.getSize(), 0);
}

TEST_F (KeyLists, ChangesMergeWithAnotherInstance)
{
    // Two objects on one folder stand for two running instances. When the last change is made,
    // mine still holds just F:1 in memory; writing from that copy would lose F:2.
    auto mine = makeLists();
    auto theirs = makeLists();
    mine.toggleFavourite ("F:1", true);
    theirs.toggleFavourite ("F:2", true); // re-reads, so F:1 stays
    mine.toggleFavourite ("F:3", true);
    EXPECT_EQ (mine.favouriteKeys, keysOf ({ "F:1", "F:2", "F:3" }));
    EXPECT_EQ (readBytes (file (libraryfiles::favouritesFile)), "F:1\r\nF:2\r\nF:3\r\n");
}

TEST_F (KeyLists, RenameMovesFavouriteToEndAndRecentInPlace)
{
    writeBytes (file (libraryfiles::favouritesFile), "U:A.kavropatch\r\nF:1\r\n");
    writeBytes (file (libraryfiles::recentFile), "F:4\r\nU:B.kavropatch\r\nU:a.kavropatch\r\nF:5\r\n");
    auto lists = makeLists();

    // Nothing is loaded beforehand, so the rename has to read both files itself. In the recent
    // list "U:a" matches the old key despite its case, and since U:B is already there the two
    // collapse into one entry.
    EXPECT_TRUE (lists.renamePresetKeyInLists ("U:A.kavropatch", "U:B.kavropatch"));
    EXPECT_EQ (lists.favouriteKeys, keysOf ({ "F:1", "U:B.kavropatch" }));
    EXPECT_EQ (lists.recentKeys, keysOf ({ "F:4", "U:B.kavropatch", "F:5" }));

    // Here the old key stands before the existing U:B. The new name takes over the first slot and
    // the later duplicate goes, which gives U:B, F:4.
    writeBytes (file (libraryfiles::recentFile), "U:A.kavropatch\r\nF:4\r\nU:B.kavropatch\r\n");
    EXPECT_TRUE (lists.renamePresetKeyInLists ("U:A.kavropatch", "U:B.kavropatch"));
    EXPECT_EQ (lists.recentKeys, keysOf ({ "U:B.kavropatch", "F:4" }));

    // Deleting removes the key from both.
    EXPECT_TRUE (lists.renamePresetKeyInLists ("U:b.kavropatch", ""));
    EXPECT_EQ (lists.favouriteKeys, keysOf ({ "F:1" }));
    EXPECT_EQ (lists.recentKeys, keysOf ({ "F:4" }));
    EXPECT_EQ (readBytes (file (libraryfiles::recentFile)), "F:4\r\n");
}

TEST_F (KeyLists, LockHeldElsewhereFailsWithoutWriting)
{
    writeBytes (file (libraryfiles::favouritesFile), "F:1\r\n");
    auto lists = makeLists();
    const auto before = snapshotFolder (library);

    // The lock is taken for the ratings file, yet it blocks the key lists too: they share one
    // lock. It must be held until the last call has given up, or that call would get in and write.
    const LockHeldElsewhere other (ratingsFile(), 3000); // past the four waits below
    ASSERT_TRUE (other.entered);
    const auto start = juce::Time::getMillisecondCounter();
    lists.toggleFavourite ("F:2", true);
    // The difference is unsigned, so it stays right even if the millisecond counter wraps in
    // between.
    EXPECT_GE (juce::Time::getMillisecondCounter() - start, (juce::uint32) kLibraryLockTimeoutMs);
    EXPECT_EQ (statusTitle, "FAVORITES ERROR");
    EXPECT_EQ (statusMessage, "COULD NOT SAVE");
    EXPECT_FALSE (lists.addRecentPreset ("F:2"));
    EXPECT_FALSE (lists.renamePresetKeyInLists ("F:1", "F:2"));
    EXPECT_EQ (snapshotFolder (library), before);
}
} // namespace kavro::test
