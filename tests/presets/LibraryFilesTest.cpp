/*
 * Checks the file layer under the preset library: where it lives, how it is locked, replaced,
 * read, copied and renamed, and which XML it accepts. Most tests run on the fixture's scratch
 * library and make their own files there. Faults come from a hook asked at a FileStep: returning
 * true makes that step fail, returning false lets it go on, so a hook can also just look at the
 * folder midway. The last test forks a second process and compares what both reported as saved
 * with what the files hold.
 */
#include "LibraryFixture.h"

#include "presets/PresetKeys.h"
#include "presets/PresetRatings.h"
#include "processor/StateTree.h"

#include <cstdlib>
#include <sys/stat.h>

namespace kavro::test
{
namespace
{
using LibraryFiles = ScratchLibrary;

// The name's own 64-bit product, for a path long enough to wrap.
juce::String expectedLockName (const juce::String& path)
{
    // Unsigned on purpose: the product has to wrap modulo 2^64, and in a signed type that overflow
    // would be undefined. A plain ASCII path starting with "/" wraps from its tenth character on.
    std::uint64_t h = 0;
    for (const auto c : path)
        h = h * 101 + (std::uint64_t) c;
    return "Kavro-PresetRatings-" + juce::String (juce::String::toHexString ((juce::int64) h));
}

int countTemporaryFiles (const juce::File& folder)
{
    int count = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        if (entry.getFile().getFileName().contains (".tmp"))
            ++count;
    return count;
}
} // namespace

TEST (LibraryFolder, LivesInTheUserConfigFolder)
{
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kavro-home");
    // Copied into a String before setenv runs, because the pointer from getenv may no longer be
    // valid once the variable changes.
    const juce::String oldHome (std::getenv ("HOME"));
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::unsetenv ("XDG_CONFIG_HOME");
    // An EXPECT, not an ASSERT, so that HOME is put back even when the comparison fails.
    EXPECT_EQ (getLibraryFolder(), home.getChildFile (".config/Kavro Synthesizer"));
    ::setenv ("HOME", oldHome.toRawUTF8(), 1);
}

TEST (LibraryLockName, HashOfTheRatingsPath)
{
    // Worked by hand: "/" is 47 and "a" is 97, so 47 * 101 + 97 = 4844, which is 12ec in hex. The
    // digits are not padded with zeros.
    EXPECT_EQ (libraryLockName (juce::File ("/a")), "Kavro-PresetRatings-12ec");

    const juce::String longPath ("/home/someone/.config/Kavro Synthesizer/PresetBrowser-Ratings.xml");
    const auto name = libraryLockName (juce::File (longPath));
    EXPECT_EQ (name, expectedLockName (longPath));
    EXPECT_EQ (name.length(), juce::String ("Kavro-PresetRatings-").length() + 16) << "the product wrapped";
}

// Covers both kinds of rival: a second lock object in this process and a lock held by a forked
// one. POSIX record locks belong to a whole process, so a lock resting on them alone would pass
// the second half and fail the first.
TEST_F (LibraryFiles, LockCreatesTheFolderAndExcludesWithinAndAcrossProcesses)
{
    const auto ratings = library.getChildFile ("deeper/" + juce::String (libraryfiles::ratingsFile));
    {
        const LibraryLock first (ratings);
        ASSERT_TRUE (first.isEntered());
        EXPECT_TRUE (ratings.getParentDirectory().isDirectory());

        const LibraryLock second (ratings, 50); // a second instance in this process
        EXPECT_FALSE (second.isEntered());
    }
    // The temporary lives until the end of this statement, so the lock is free again before the
    // other process asks for it.
    EXPECT_TRUE (LibraryLock (ratings, 0).isEntered()) << "released with the object";

    // Returns once the child has reported through its pipe, so the lock is already held when the
    // clock starts. The 800 ms have to be clearly longer than the default wait of LibraryLock, or
    // the next lock would succeed.
    const LockHeldElsewhere other (ratings, 800);
    ASSERT_TRUE (other.entered);
    const auto start = juce::Time::getMillisecondCounter();
    EXPECT_FALSE (LibraryLock (ratings).isEntered());
    // The difference is unsigned, so it stays right when the millisecond counter wraps to zero. At
    // least 450 ms shows that the default call keeps trying instead of giving up at once.
    EXPECT_GE (juce::Time::getMillisecondCounter() - start, 450u);
}

TEST_F (LibraryFiles, LockFailsClosed)
{
    // A file where the library folder should be, and a link in place of the lock file.
    writeBytes (root.getChildFile ("blocked"), "x");
    EXPECT_FALSE (LibraryLock (root.getChildFile ("blocked/" + juce::String (libraryfiles::ratingsFile))).isEntered());

    ASSERT_TRUE (library.createDirectory());
    const auto lockFile = LibraryLock::lockFileFor (ratingsFile());
    ASSERT_EQ (::symlink (root.getChildFile ("elsewhere").getFullPathName().toRawUTF8(),
                          lockFile.getFullPathName().toRawUTF8()), 0);
    EXPECT_FALSE (LibraryLock (ratingsFile()).isEntered());
    // Opening the lock path with creation through the dangling link would have made this file, so
    // its absence shows that the link was not followed.
    EXPECT_FALSE (root.getChildFile ("elsewhere").exists());
    EXPECT_FALSE (LibraryLock (juce::File()).isEntered());
}

// Fails one step per round and expects the same result each time: false, the old bytes and no
// temporary file. The target is written once, so damage in one round would show in the following
// ones as well.
TEST_F (LibraryFiles, SafeReplaceFailureAtAnyStepKeepsTheOldFile)
{
    const auto target = library.getChildFile ("Pad.kavropatch");
    writeBytes (target, "old content");

    for (const auto step : { FileStep::createTemporary, FileStep::writeTemporary, FileStep::flushTemporary,
                             FileStep::checkTemporarySize, FileStep::replaceTarget })
    {
        setFileFaultHook ([step] (FileStep at, const juce::File&) { return at == step; });
        EXPECT_FALSE (replaceFileSafely (target, "new", 3, TemporaryName::hidden)) << (int) step;
        EXPECT_EQ (readBytes (target), "old content") << (int) step;
        EXPECT_EQ (countTemporaryFiles (library), 0) << (int) step;
    }

    // Without this the hook of the last round would still fail replaceTarget and the good case
    // could not pass.
    setFileFaultHook (nullptr);
    ASSERT_TRUE (replaceFileSafely (target, "new", 3, TemporaryName::hidden));
    EXPECT_EQ (readBytes (target), "new");
    EXPECT_EQ (countTemporaryFiles (library), 0);
}

TEST_F (LibraryFiles, SafeReplaceReplacesALinkAndNeverWritesThroughIt)
{
    const auto outside = root.getChildFile ("outside.txt");
    writeBytes (outside, "outside");
    ASSERT_TRUE (library.createDirectory());
    const auto target = library.getChildFile ("list.txt");
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()), 0);

    // A write that opened the target by name would follow the link and change the outside file.
    // Putting a finished temporary file in the place of the name removes the link itself.
    ASSERT_TRUE (replaceFileSafely (target, "inside", 6, TemporaryName::visible));
    EXPECT_EQ (readBytes (outside), "outside");
    EXPECT_FALSE (target.isSymbolicLink());
    EXPECT_EQ (readBytes (target), "inside");

    // A folder in the target's place stays, and no temporary file is left.
    const auto folder = library.getChildFile ("folder.txt");
    ASSERT_TRUE (folder.createDirectory());
    EXPECT_FALSE (replaceFileSafely (folder, "x", 1, TemporaryName::visible));
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (countTemporaryFiles (library), 0);
}

TEST_F (LibraryFiles, TemporaryNamesNeverCarryThePatchExtension)
{
    ASSERT_TRUE (library.createDirectory());
    const auto target = library.getChildFile ("Pad.kavropatch");
    juce::StringArray seen;
    // The hook only watches here. At replaceTarget the temporary file still has its own name, and
    // as the target did not exist before, it is the one file in the folder.
    setFileFaultHook ([&] (FileStep at, const juce::File&)
    {
        if (at == FileStep::replaceTarget)
            for (const auto& entry : juce::RangedDirectoryIterator (library, false, "*", juce::File::findFiles))
                seen.add (entry.getFile().getFileName());
        return false;
    });
    ASSERT_TRUE (replaceFileSafely (target, "x", 1, TemporaryName::hidden));
    ASSERT_EQ (seen.size(), 1);
    EXPECT_TRUE (seen[0].startsWith (".Pad.kavropatch"));
    EXPECT_FALSE (seen[0].endsWithIgnoreCase (".kavropatch"));
}

TEST_F (LibraryFiles, BoundedReadOutcomes)
{
    ASSERT_TRUE (library.createDirectory());
    writeBytes (file ("limit"), std::string (kMaxLibraryFileBytes, 'a'));
    writeBytes (file ("over"), std::string (kMaxLibraryFileBytes + 1, 'a'));
    writeBytes (file ("empty"), "");
    // Opening a pipe for reading normally blocks until a writer comes, so a reader that ignores
    // the kind of file would hang the test here.
    ASSERT_EQ (::mkfifo (file ("pipe").getFullPathName().toRawUTF8(), 0644), 0);
    // A dangling link is an entry that exists, so it gives notAFile, while a name with no entry
    // gives missing.
    ASSERT_EQ (::symlink ("nowhere", file ("dangling").getFullPathName().toRawUTF8()), 0);

    struct Case { const char* name; ReadOutcome outcome; std::size_t size; };
    for (const auto& c : { Case { "limit", ReadOutcome::ok, kMaxLibraryFileBytes },
                           Case { "over", ReadOutcome::tooLarge, 0 },
                           Case { "empty", ReadOutcome::ok, 0 },
                           Case { "pipe", ReadOutcome::notAFile, 0 },
                           Case { "dangling", ReadOutcome::notAFile, 0 },
                           Case { "missing", ReadOutcome::missing, 0 } })
    {
        juce::MemoryBlock bytes;
        EXPECT_EQ (readFileBounded (file (c.name), kMaxLibraryFileBytes, bytes), c.outcome) << c.name;
        EXPECT_EQ (bytes.getSize(), c.size) << c.name;
    }
    juce::MemoryBlock bytes;
    EXPECT_EQ (readFileBounded (library, kMaxLibraryFileBytes, bytes), ReadOutcome::notAFile);

    // A regular file that yields more than its size says (a proc file says 0) is too large as well.
    EXPECT_EQ (readFileBounded (juce::File ("/proc/self/status"), 16, bytes), ReadOutcome::tooLarge);
    // What was read up to the limit of 16 bytes must not be handed out as if it were the whole
    // file.
    EXPECT_EQ (bytes.getSize(), 0u) << "nothing returned";
}

TEST_F (LibraryFiles, NamesStartingWithATildeStayInsideTheFolder)
{
    ASSERT_TRUE (library.createDirectory());
    for (const auto* name : { "~", "~Pad.kavropatch", "Pad~.kavropatch" })
    {
        // getChildFile takes a name starting with "~" for an absolute path; childOf has to join it
        // as a plain name.
        const auto child = childOf (library, name);
        EXPECT_EQ (child.getParentDirectory(), library) << name;
        EXPECT_EQ (child.getFileName(), juce::String (name));
        ASSERT_TRUE (replaceFileSafely (child, "x", 1, TemporaryName::visible)) << name;
        EXPECT_EQ (readBytes (child), "x") << name;
        EXPECT_EQ (findChildIgnoringCase (library, juce::String (name).toUpperCase()), child) << name;
    }
}

TEST_F (LibraryFiles, CheckedCopyOfEachKindOfEntry)
{
    ASSERT_TRUE (library.createDirectory());
    const auto copies = root.getChildFile ("copies");
    ASSERT_TRUE (copies.createDirectory());
    const std::string big (kMaxLibraryFileBytes + 70000, 'b'); // no read limit, several chunks
    writeBytes (file ("plain"), big);
    writeBytes (file ("empty"), "");
    ASSERT_EQ (::symlink (file ("plain").getFullPathName().toRawUTF8(), file ("link").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink (root.getFullPathName().toRawUTF8(), file ("folderLink").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("nowhere", file ("dangling").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::mkfifo (file ("pipe").getFullPathName().toRawUTF8(), 0644), 0);
    // Has to outlive the copies below. bound stays false when the path does not fit into a socket
    // address.
    const BoundSocket socket (file ("socket"));
    ASSERT_TRUE (socket.bound);

    struct Case { const char* name; CopyOutcome outcome; std::string copy; };
    for (const auto& c : { Case { "plain", CopyOutcome::copied, big }, Case { "empty", CopyOutcome::copied, "" },
                           Case { "link", CopyOutcome::copied, big }, Case { "folderLink", CopyOutcome::leftOut, {} },
                           Case { "dangling", CopyOutcome::leftOut, {} }, Case { "pipe", CopyOutcome::leftOut, {} },
                           Case { "socket", CopyOutcome::leftOut, {} }, Case { "missing", CopyOutcome::leftOut, {} } })
    {
        const auto target = copies.getChildFile (c.name);
        EXPECT_EQ (copyFileChecked (file (c.name), target), c.outcome) << c.name;
        EXPECT_EQ (target.existsAsFile(), c.outcome == CopyOutcome::copied) << c.name;
        if (c.outcome == CopyOutcome::copied)
            EXPECT_EQ (readBytes (target), c.copy) << c.name;
    }

    // A short or unsynced write is a failed copy, and leaves nothing behind.
    for (const auto step : { FileStep::writeTemporary, FileStep::flushTemporary, FileStep::checkTemporarySize })
    {
        setFileFaultHook ([step] (FileStep at, const juce::File&) { return at == step; });
        EXPECT_EQ (copyFileChecked (file ("plain"), copies.getChildFile ("again")), CopyOutcome::failed) << (int) step;
        EXPECT_FALSE (copies.getChildFile ("again").exists()) << (int) step;
    }
    setFileFaultHook (nullptr);
    // The first loop left a copy under this name, so this one must fail although its source is
    // good.
    EXPECT_EQ (copyFileChecked (file ("plain"), copies.getChildFile ("plain")), CopyOutcome::failed) << "never over a file";
}

TEST_F (LibraryFiles, RenameNeverReplacesAndLookupIgnoresCase)
{
    writeBytes (file ("a.kavropatch"), "a");
    writeBytes (file ("B.kavropatch"), "b");

    // The POSIX rename call would silently replace the second file; here an existing target means
    // false and both files stay.
    EXPECT_FALSE (renameFileNoReplace (file ("a.kavropatch"), file ("B.kavropatch")));
    EXPECT_EQ (readBytes (file ("B.kavropatch")), "b");
    EXPECT_TRUE (renameFileNoReplace (file ("a.kavropatch"), file ("C.kavropatch")));
    EXPECT_FALSE (file ("a.kavropatch").exists());
    EXPECT_EQ (readBytes (file ("C.kavropatch")), "a");

    EXPECT_EQ (findChildIgnoringCase (library, "b.KAVROPATCH"), file ("B.kavropatch"));
    EXPECT_EQ (findChildIgnoringCase (library, "C.kavropatch"), file ("C.kavropatch"));
    // With no match the path comes back as asked for, so callers have to test exists() to tell a
    // hit from a miss.
    EXPECT_EQ (findChildIgnoringCase (library, "none.kavropatch"), file ("none.kavropatch"));
    EXPECT_FALSE (findChildIgnoringCase (library, "none.kavropatch").exists());
}

TEST (LibraryXmlGuard, RefusesDtdsAndDeepNestingAcceptsWellFormedText)
{
    // nested (2) gives "<e><e></e></e>", so depth counts the elements open at the deepest point.
    auto nested = [] (int depth)
    {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += "<e>";
        for (int i = 0; i < depth; ++i)
            text += "</e>";
        return text;
    };

    struct Case { std::string text; bool accepted; };
    // A processing instruction may stand after the root but not inside it. Duplicate attributes
    // are found per element and by whole name: "x" beside "xx", or "x" again in a child, is fine,
    // while the second "y" is refused even with "z" between the two.
    const Case cases[] {
        { "<?xml version=\"1.0\"?>\n<!-- saved --><A x='1' y=\"&amp;&#65;&#x42;\">text <![CDATA[<raw>]]><!-- c --><B/></A>\n<!-- end --><?pi?>", true },
        { "<A>t<?pi?> u</A>", false },
        { "<A><?pi?></A>", false },
        { "\xEF\xBB\xBF<A/>", true },
        { "<A name=\"\xC3\xA9t\xC3\xA9\"><\xC3\xA9l/></A>", true },
        { nested (kMaxStateXmlDepth), true },
        { nested (kMaxStateXmlDepth + 1), false },
        { "<!DOCTYPE A [<!ENTITY x \"y\">]><A>&x;</A>", false },
        { "<A><!DOCTYPE A></A>", false },
        { "<A>&x;</A>", false },
        { "<A>&amp</A>", false },
        { "<A b=\"<\"/>", false },
        { "<A></B>", false },
        { "<A/><B/>", false },
        { "<A x='1' x=\"2\"/>", false },
        { "<A><B x='1' y='2' z='3' y='4'>t</B></A>", false },
        { "<A x='1' xx='2'><B x='3'/></A>", true },
        { "<A>", false },
        { "text<A/>", false },
        { "<A><!-- open", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isGuardedXmlText (c.text.data(), c.text.size()), c.accepted) << c.text;

    EXPECT_EQ (parseGuardedXml ("<!DOCTYPE A SYSTEM \"/etc/passwd\"><A/>"), nullptr);
    // Text after a processing instruction inside an element hangs the framework's parser.
    EXPECT_EQ (parseGuardedXml ("<PresetRatings version=\"1\">x<?x ?>\r\n\" y<Rating key=\"F:1\" stars=\"3\"/></PresetRatings>"), nullptr);
    ASSERT_NE (parseGuardedXml ("<A><!-- c --><B/></A>"), nullptr);
}

TEST_F (LibraryFiles, TwoProcessesChangeOneLibraryWithoutLosingChanges)
{
    constexpr int perProcess = 12;
    const auto childResults = root.getChildFile ("child-saved.txt");

    // Each process adds its own favourites and ratings and records which ones reported saved.
    auto work = [this] (const juce::String& prefix, juce::StringArray& saved)
    {
        PresetKeyLists lists (library, [] (const juce::String&, const juce::String&) {});
        bool lastFailed = false;
        lists.refreshPresetList = [] {};
        PresetRatingsStore store;
        store.ratingsFile = ratingsFile();
        for (int i = 1; i <= perProcess; ++i)
        {
            // The prefix keeps the keys of the two processes apart. No key holds a blank, because
            // the records are split at blanks further down.
            const auto key = "U:" + prefix + juce::String (i) + ".kavropatch";
            lists.toggleFavourite (key, true);
            lastFailed = ! lists.isFavouritePreset (key);
            if (! lastFailed)
                saved.add ("fav " + key);
            // Stars stay within 1 to 5: i = 4 gives 5, i = 5 starts again at 1.
            if (storePresetRating (store, key, 1 + i % 5))
                saved.add ("star " + key + " " + juce::String (1 + i % 5));
        }
    };

    // The child has its own copy of the memory, so its records come back through a file and only
    // success through the exit code. Forking before the parent's own work lets both change the
    // library at the same time.
    const auto pid = startChildProcess ([&]
    {
        juce::StringArray saved;
        work ("child", saved);
        return childResults.replaceWithText (saved.joinIntoString ("\n")) ? 0 : 1;
    });
    juce::StringArray savedHere;
    work ("parent", savedHere);
    ASSERT_EQ (waitForChild (pid), 0);

    juce::StringArray saved (savedHere);
    saved.addLines (childResults.loadFileAsString());
    // One process can record at most 12 * 2 = 24 changes, so more than 24 means that both of them
    // got some through.
    EXPECT_GT (saved.size(), perProcess * 2);

    juce::StringArray favourites;
    ASSERT_TRUE (readPresetKeyList (file (libraryfiles::favouritesFile), 0, favourites));
    PresetRatingPairs ratings;
    ASSERT_TRUE (readPresetRatingsFile (ratingsFile(), ratings));
    for (const auto& entry : saved)
    {
        const auto parts = juce::StringArray::fromTokens (entry, " ", "");
        if (parts[0] == "fav")
            EXPECT_TRUE (favourites.contains (parts[1])) << entry;
        else
            EXPECT_EQ (ratings.getValue (parts[1], {}), parts[2]) << entry;
    }
}
} // namespace kavro::test
