/*
 * Checks the star ratings kept as XML beside the presets, and the store that pairs the file's path
 * with a copy of the ratings in memory. Tests write raw XML, change a rating or rename its key
 * through the store, then read the file again and compare it as short text. A change starts from
 * the file, not from the memory copy, and a file that can't be read in full blocks it. When a
 * change is refused, both the file and the memory copy stay as they were.
 */
#include "LibraryFixture.h"

#include "presets/PresetRatings.h"

namespace kavro::test
{
namespace
{
class Ratings : public ScratchLibrary
{
protected:
    // The store gets just its path here. Its ratings start empty, so a test that writes a file
    // sees them in memory only after a load or a change.
    void SetUp() override
    {
        ScratchLibrary::SetUp();
        store.ratingsFile = ratingsFile();
    }

    // Children go in unescaped, so a case can supply stray text or wrong tags. The lines end in
    // LF, while the store writes CR LF, so even a rewrite with equal ratings would alter the
    // bytes.
    void writeRatings (const std::string& children, const std::string& version = "1")
    {
        writeBytes (ratingsFile(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PresetRatings version=\""
                                       + version + "\">" + children + "</PresetRatings>\n");
    }

    // Pairs are listed in stored order, for example "F:3=4 F:1=5", so a comparison covers order
    // and spelling as well as counts.
    juce::String ratingsText (const PresetRatingPairs& pairs) const
    {
        juce::String text;
        for (int i = 0; i < pairs.size(); ++i)
            text << pairs.getAllKeys()[i] << "=" << pairs.getAllValues()[i] << " ";
        return text.trimEnd();
    }

    PresetRatingsStore store;
};

std::string rating (const char* key, const char* stars)
{
    return std::string ("<Rating key=\"") + key + "\" stars=\"" + stars + "\"/>";
}
} // namespace

TEST_F (Ratings, FirstRatingWritesTheFileByteForByte)
{
    // With no file written yet, loading succeeds and gives no ratings; a first rating needs no
    // file prepared for it.
    ASSERT_TRUE (loadPresetRatings (store.ratingsFile, store.ratings));
    EXPECT_EQ (store.ratings.size(), 0);

    ASSERT_TRUE (storePresetRating (store, "F:3", 4));
    // The exact bytes pin the layout: CR LF line ends, a blank line after the declaration and a
    // two-space indent.
    EXPECT_EQ (readBytes (ratingsFile()),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
               "<PresetRatings version=\"1\">\r\n"
               "  <Rating key=\"F:3\" stars=\"4\"/>\r\n"
               "</PresetRatings>\r\n");
    EXPECT_EQ (store.starsFor ("F:3"), 4);

    // Removing the last rating leaves an empty root.
    ASSERT_TRUE (storePresetRating (store, "F:3", 0));
    EXPECT_EQ (readBytes (ratingsFile()),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PresetRatings version=\"1\"/>\r\n");
}

TEST_F (Ratings, NoChangeWritesAFileItsReaderRefuses)
{
    // Keys have no upper length: a rating that would take the file past the read limit is refused.
    const juce::String longKey = "F:1" + juce::String::repeatedString ("0", (int) kMaxLibraryFileBytes);
    EXPECT_FALSE (storePresetRating (store, longKey, 3));
    EXPECT_FALSE (ratingsFile().exists());
    EXPECT_EQ (store.starsFor (longKey), 0);
    ASSERT_TRUE (storePresetRating (store, "F:1", 3));
    EXPECT_EQ (store.starsFor ("F:1"), 3);
}

TEST_F (Ratings, StarCountRule)
{
    // The rule takes one digit after optional spaces, a single plus and leading zeros, so "+005"
    // gives 5. A result of 0 means either a zero or no valid count. 9 passes here because the
    // upper bound of 5 belongs to the file reader, which refuses 6.
    struct Case { const char* text; int stars; };
    for (const auto& c : { Case { "1", 1 }, Case { "+1", 1 }, Case { "01", 1 }, Case { " 1 ", 1 },
                           Case { "+005", 5 }, Case { "9", 9 }, Case { "0", 0 }, Case { "10", 0 },
                           Case { "1.0", 0 }, Case { "++1", 0 }, Case { "-1", 0 }, Case { "", 0 } })
        EXPECT_EQ (parseRatingStars (c.text), c.stars) << c.text;
}

TEST_F (Ratings, ReaderAcceptsOrRefusesTheWholeFile)
{
    struct Case { std::string version; std::string children; bool accepted; const char* expected; };
    // The version follows the same number rule as the stars, so "+1" and " 1 " pass and "1.0"
    // doesn't. One bad entry refuses the whole file, even after a good one. Repeated keys are
    // accepted if their parsed counts agree: "3", "+03" and the case variant fold into one entry
    // with the first spelling, whereas 3 against 4 is a conflict.
    const Case cases[] {
        { "1", rating ("F:3", "4"), true, "F:3=4" },
        { "+1", rating ("F:3", "+05"), true, "F:3=5" },
        { "01", "", true, "" },
        { " 1 ", "<!-- a comment -->" + rating ("U:A.kavropatch", "3") + rating ("U:A.kavropatch", "+03") + rating ("U:a.KAVROPATCH", "3"), true, "U:A.kavropatch=3" },
        { "2", rating ("F:3", "4"), false, "" },
        { "1.0", rating ("F:3", "4"), false, "" },
        { "1", rating ("F:3", "0"), false, "" },
        { "1", rating ("F:3", "6"), false, "" },
        { "1", rating ("F:3", "3.5"), false, "" },
        { "1", rating ("F:3", ""), false, "" },
        { "1", rating ("F:0", "3"), false, "" },
        { "1", rating ("F:1", "2") + "<Rating key=\"F:3\" stars=\"3\">text</Rating>", false, "" },
        { "1", "<Rating key=\"F:3\" stars=\"3\"><Rating key=\"F:4\" stars=\"3\"/></Rating>", false, "" },
        { "1", rating ("F:1", "2") + "text", false, "" },
        { "1", "<Other key=\"F:3\" stars=\"3\"/>", false, "" },
        { "1", rating ("U:A.kavropatch", "3") + rating ("U:A.kavropatch", "4"), false, "" },
    };

    for (const auto& c : cases)
    {
        writeRatings (c.children, c.version);
        PresetRatingPairs pairs;
        EXPECT_EQ (readPresetRatingsFile (ratingsFile(), pairs), c.accepted) << c.version << " " << c.children;
        if (c.accepted)
            EXPECT_EQ (ratingsText (pairs), c.expected) << c.children;
    }

    writeBytes (ratingsFile(), "<PresetRatings/>");
    PresetRatingPairs pairs;
    EXPECT_FALSE (readPresetRatingsFile (ratingsFile(), pairs)) << "no version";
    writeBytes (ratingsFile(), "<presetratings version=\"1\"><rating key=\"F:2\" stars=\"2\"/></presetratings>");
    EXPECT_TRUE (readPresetRatingsFile (ratingsFile(), pairs)) << "tags ignore case";
    // A default File has no path at all, and that is refused.
    EXPECT_FALSE (readPresetRatingsFile (juce::File(), pairs));
}

TEST_F (Ratings, DamagedFileBlocksEveryChangeAndStaysIdentical)
{
    // The samples cover text that isn't XML, an unknown version, content that comes from an
    // entity, and a file one byte over the read limit.
    for (const std::string damaged : std::vector<std::string> { "not xml at all",
                                       "<PresetRatings version=\"2\"/>",
                                       "<!DOCTYPE r [<!ENTITY a \"aaaa\">]><PresetRatings version=\"1\">&a;</PresetRatings>",
                                       std::string (kMaxLibraryFileBytes + 1, ' ') })
    {
        writeBytes (ratingsFile(), damaged);
        // F:9 is in memory but not on disk. A failed call that cleared or reloaded the copy would
        // show, and the rename of F:9 must fail even though memory knows the key.
        store.ratings.set ("F:9", "2");
        const auto before = snapshotFolder (library);

        EXPECT_FALSE (loadPresetRatings (store.ratingsFile, store.ratings));
        EXPECT_FALSE (storePresetRating (store, "F:3", 4));
        EXPECT_FALSE (storePresetRatingRename (store, "F:9", "F:10"));
        EXPECT_EQ (ratingsText (store.ratings), "F:9=2");
        EXPECT_EQ (snapshotFolder (library), before);
    }

    ASSERT_TRUE (ratingsFile().deleteFile());
    // A folder in the file's place must be refused too, not taken for a missing file that may be
    // created.
    ASSERT_TRUE (ratingsFile().createDirectory());
    EXPECT_FALSE (storePresetRating (store, "F:3", 4));
}

TEST_F (Ratings, ChangesInPlaceWithoutNeedlessWrites)
{
    writeRatings (rating ("U:Pad.kavropatch", "2") + rating ("F:1", "5"));
    const auto before = readBytes (ratingsFile());

    // The store hasn't loaded anything yet. Both calls ask for what the file already says, F:1 at
    // 5 and F:2 unrated, so they succeed without writing but still fill the memory copy.
    EXPECT_TRUE (storePresetRating (store, "F:1", 5));
    EXPECT_TRUE (storePresetRating (store, "F:2", 0));
    EXPECT_EQ (readBytes (ratingsFile()), before) << "unchanged counts write nothing";
    EXPECT_EQ (ratingsText (store.ratings), "U:Pad.kavropatch=2 F:1=5") << "the memory copy caught up";

    // A case variant changes the existing entry and keeps its spelling and place; a new key goes
    // to the end.
    EXPECT_TRUE (storePresetRating (store, "U:pad.kavropatch", 4));
    EXPECT_EQ (ratingsText (store.ratings), "U:Pad.kavropatch=4 F:1=5");
    EXPECT_TRUE (storePresetRating (store, "F:7", 1));
    EXPECT_EQ (ratingsText (store.ratings), "U:Pad.kavropatch=4 F:1=5 F:7=1");

    PresetRatingPairs reread;
    ASSERT_TRUE (readPresetRatingsFile (ratingsFile(), reread));
    EXPECT_EQ (ratingsText (reread), "U:Pad.kavropatch=4 F:1=5 F:7=1");
}

TEST_F (Ratings, RenameMovesTheRating)
{
    struct Case { std::string children; const char* from; const char* to; bool result; const char* expected; };
    // In the first case A's 2 stars replace B's 5 and the entry moves to the end. In the second A
    // has no rating, so B's old one is removed: the renamed preset must not inherit stars given to
    // another. Renaming a key to itself succeeds, and an invalid key on either side is refused.
    const Case cases[] {
        { rating ("U:A.kavropatch", "2") + rating ("F:1", "3") + rating ("U:B.kavropatch", "5"),
          "U:A.kavropatch", "U:B.kavropatch", true, "F:1=3 U:B.kavropatch=2" },
        { rating ("U:B.kavropatch", "5") + rating ("F:1", "3"),
          "U:A.kavropatch", "U:B.kavropatch", true, "F:1=3" },
        { rating ("U:A.kavropatch", "2"), "U:A.kavropatch", "U:A.kavropatch", true, "U:A.kavropatch=2" },
        { rating ("U:A.kavropatch", "2"), "U:A.kavropatch", "U:", false, "U:A.kavropatch=2" },
        { rating ("F:2", "2"), "F:0", "F:2", false, "F:2=2" },
    };

    for (const auto& c : cases)
    {
        writeRatings (c.children);
        ASSERT_TRUE (loadPresetRatings (store.ratingsFile, store.ratings));
        const auto before = readBytes (ratingsFile());
        EXPECT_EQ (renamePresetRatingKey (store, c.from, c.to), c.result) << c.children;
        PresetRatingPairs reread;
        ASSERT_TRUE (readPresetRatingsFile (ratingsFile(), reread));
        EXPECT_EQ (ratingsText (reread), c.expected) << c.children;
        // A rename to the same key and a refused one must leave the very same bytes, not just
        // equal ratings.
        if (juce::String (c.from) == c.to || ! c.result)
            EXPECT_EQ (readBytes (ratingsFile()), before);
    }
}

TEST_F (Ratings, LockHeldElsewhereRefusesTheChange)
{
    writeRatings (rating ("F:1", "3"));
    const auto before = snapshotFolder (library);
    // One call waits here, so a shorter hold is enough than in the key list test, but it still has
    // to outlast that wait.
    const LockHeldElsewhere other (ratingsFile(), 1500);
    ASSERT_TRUE (other.entered);
    EXPECT_FALSE (storePresetRating (store, "F:2", 4));
    EXPECT_EQ (snapshotFolder (library), before);
}
} // namespace kavro::test
