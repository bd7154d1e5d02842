/*
 * Checks the export of a patch library into one XML file and its import back, on the real files of
 * a scratch library. A test typically builds a library file as text, imports it and compares byte
 * snapshots from before and after, so an unexpected change shows. An import that passes its checks
 * makes a backup, then writes patches, favourites and ratings in that order, and undoes them when
 * a step fails; fault hooks stop it at single steps. Error texts are compared literally, so
 * changing one means changing it here too.
 */
#include "LibraryFixture.h"

#include "presets/LibraryTransfer.h"
#include "presets/PatchFile.h"
#include "presets/PresetKeys.h"
#include "presets/PresetRatings.h"

#include <sys/stat.h>

namespace kavro::test
{
namespace
{
// The name goes into the attribute unescaped, so it must not hold quotes, "<" or "&". extra brings
// its own leading blank; adding an attribute there gives other bytes under the same name, which is
// how the tests make conflicts.
std::string patchBytes (const std::string& name, const std::string& extra = "")
{
    return "<KAVROPATCH name=\"" + name + "\"" + extra + "><PARAMETERS/></KAVROPATCH>\r\n";
}

std::string base64 (const std::string& bytes)
{
    return juce::Base64::toBase64 (bytes.data(), bytes.size()).toStdString();
}

// Filled by position in braces, so the order of the fields matters: { {}, "", "", "2" } changes
// just the version. Favourites and ratings are raw XML, so that a test can also write elements the
// import has to refuse.
struct LibraryFileParts
{
    std::vector<std::pair<std::string, std::string>> patches; // file, bytes
    std::string favourites;                                   // raw elements
    std::string ratings;                                      // raw elements
    std::string version = "1";
};

// Puts the text together by hand instead of through the exporter, so the import is tested against
// the format itself and against damaged input.
std::string libraryText (const LibraryFileParts& parts)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KavroPatchLibrary version=\"" + parts.version + "\"><Patches>";
    for (const auto& [file, bytes] : parts.patches)
        text += "<Patch file=\"" + file + "\">" + base64 (bytes) + "</Patch>";
    return text + "</Patches><Favourites>" + parts.favourites + "</Favourites><Ratings>" + parts.ratings + "</Ratings></KavroPatchLibrary>";
}

// Starts with an empty "User Patches" folder. Files meant to lie beside the library go through
// outside(), because an export into the library is refused and a library snapshot must not see
// them.
class Transfer : public ScratchLibrary
{
protected:
    void SetUp() override
    {
        ScratchLibrary::SetUp();
        ASSERT_TRUE (patches().createDirectory());
    }

    juce::File patches() const { return library.getChildFile (libraryfiles::userPatchFolder); }
    juce::File backups() const { return library.getChildFile (libraryfiles::backupsFolder); }
    juce::File outside (const char* name) const { return root.getChildFile (name); }

    // Each call overwrites the same file, which lies beside the library and so does not appear in
    // snapshots of it.
    LibraryTransferResult importText (const std::string& text)
    {
        writeBytes (outside ("in.kavrolibrary"), text);
        return importPatchLibrary (library, outside ("in.kavrolibrary"));
    }

    // The library as the user sees it: patches, key lists and ratings, without backups.
    FolderSnapshot libraryState() const
    {
        // Backups are taken out because a failed import may leave one behind, which is no change
        // to the user's data.
        auto state = snapshotFolder (library);
        // erase returns the next entry, so the header does not advance. rfind from position 0 can
        // match only at the start and so is a test for the prefix.
        for (auto it = state.begin(); it != state.end();)
            it = it->first.rfind (libraryfiles::backupsFolder, 0) == 0 ? state.erase (it) : std::next (it);
        return state;
    }

    int temporaryFiles() const
    {
        int count = 0;
        for (const auto& [path, bytes] : snapshotFolder (library))
            count += path.find (".tmp") != std::string::npos ? 1 : 0;
        return count;
    }
};
} // namespace

TEST_F (Transfer, EmptyLibraryExport)
{
    const auto result = exportPatchLibrary (library, outside ("Lib.kavrolibrary"));
    ASSERT_TRUE (result.outcome.wasOk()) << result.outcome.getErrorMessage();
    // Pins the whole file byte for byte: CR LF line ends, a blank line after the XML header, and
    // all three sections written even when empty, since an import refuses a file that lacks one.
    EXPECT_EQ (readBytes (outside ("Lib.kavrolibrary")),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<KavroPatchLibrary version=\"1\">\r\n"
               "  <Patches/>\r\n  <Favourites/>\r\n  <Ratings/>\r\n</KavroPatchLibrary>\r\n");
    EXPECT_EQ (describeLibraryTransfer (result, true), "0 User Patches exported with favourites and ratings.");
}

TEST_F (Transfer, ExportNamesKeysAndBase64)
{
    const auto pad = patchBytes ("Pad", " tags=\"x\"");
    writeBytes (patches().getChildFile ("Pad.KAVROPATCH"), pad);
    // Both spellings of the pad key become the one key U:Pad.KAVROPATCH, as the file is spelled on
    // disk. U:Gone has no patch and is dropped, as are F:0 and F: without a number, while F:07
    // stays as written.
    writeBytes (file (libraryfiles::favouritesFile), "U:pad.kavropatch\r\nU:Pad.kavropatch\r\nU:Gone.kavropatch\r\nF:0\r\nF:\r\nF:07\r\n");
    writeBytes (file (libraryfiles::ratingsFile), "<PresetRatings version=\"1\"><Rating key=\"U:PAD.kavropatch\" stars=\"4\"/>"
                                                  "<Rating key=\"U:Gone.kavropatch\" stars=\"2\"/></PresetRatings>");

    const auto result = exportPatchLibrary (library, outside ("Lib.kavrolibrary"));
    ASSERT_TRUE (result.outcome.wasOk()) << result.outcome.getErrorMessage();
    EXPECT_EQ (result.patchCount, 1);
    const auto text = readBytes (outside ("Lib.kavrolibrary"));
    EXPECT_NE (text.find ("<Patch file=\"Pad.KAVROPATCH\">" + base64 (pad) + "</Patch>"), std::string::npos) << text;
    EXPECT_NE (text.find ("<Favourites>\r\n    <Preset key=\"U:Pad.KAVROPATCH\"/>\r\n    <Preset key=\"F:07\"/>\r\n  </Favourites>"),
               std::string::npos) << text;
    EXPECT_NE (text.find ("<Rating key=\"U:Pad.KAVROPATCH\" stars=\"4\"/>"), std::string::npos) << text;
    EXPECT_EQ (text.find ("Gone"), std::string::npos);
}

TEST_F (Transfer, ExportRefusalsWriteNothing)
{
    writeBytes (patches().getChildFile ("Pad.kavropatch"), patchBytes ("Pad"));
    // setUp runs right before its case, and the cases build on each other: the link made for one
    // is removed by the next, which would otherwise have two reasons to be refused.
    struct Case { const char* name; std::function<void()> setUp; juce::File target; const char* message; };
    const Case cases[] {
        { "extension", [] {}, outside ("Library.txt"), "Please export with the .kavrolibrary file extension." },
        { "inside the library", [] {}, patches().getChildFile ("Lib.kavrolibrary"), "Choose an export location outside the User Library folder." },
        { "the library itself", [] {}, library.getChildFile ("x.kavrolibrary"), "Choose an export location outside the User Library folder." },
        { "link", [this] { ::symlink (patches().getChildFile ("Pad.kavropatch").getFullPathName().toRawUTF8(),
                                      patches().getChildFile ("Link.kavropatch").getFullPathName().toRawUTF8()); },
          outside ("Lib.kavrolibrary"), "Cannot export patch: Link.kavropatch" },
        { "damaged ratings", [this] { patches().getChildFile ("Link.kavropatch").deleteFile(); writeBytes (file (libraryfiles::ratingsFile), "<x/>"); },
          outside ("Lib.kavrolibrary"), "Ratings are damaged or from a newer version. Import/export cancelled." },
    };
    for (const auto& c : cases)
    {
        c.setUp();
        // Taken after setUp and over the whole root, so it covers both the library and the place
        // the export would be written to.
        const auto before = snapshotFolder (root);
        const auto result = exportPatchLibrary (library, c.target);
        EXPECT_EQ (result.outcome.getErrorMessage(), c.message) << c.name;
        EXPECT_EQ (snapshotFolder (root), before) << c.name;
    }
    EXPECT_FALSE (hasLibraryFileExtension (outside ("Library.txt")));
    EXPECT_TRUE (hasLibraryFileExtension (outside ("Library.KAVROLIBRARY")));
}

TEST_F (Transfer, ExportOfMoreThanTenThousandPatchesFails)
{
    // P0 to P10000 are 10001 files, one over the limit. They can stay empty, since the count alone
    // has to refuse the export.
    for (int i = 0; i <= kMaxLibraryPatches; ++i)
        ASSERT_TRUE (patches().getChildFile ("P" + juce::String (i) + ".kavropatch").create().wasOk());
    EXPECT_EQ (exportPatchLibrary (library, outside ("Lib.kavrolibrary")).outcome.getErrorMessage(), "Library exceeds 10000 User Patches.");
    EXPECT_FALSE (outside ("Lib.kavrolibrary").exists());
}

// Each refusal has to come before the first write: the library keeps its bytes and no backup
// folder appears.
TEST_F (Transfer, ImportChecksRefuseBeforeAnyChange)
{
    writeBytes (patches().getChildFile ("Old.kavropatch"), patchBytes ("Old"));
    writeBytes (file (libraryfiles::favouritesFile), "F:1\r\n");
    const auto pad = patchBytes ("Pad");
    const auto padBase64 = base64 (pad);
    // Takes the Base64 text as given, which lets a case damage the encoding itself; libraryText
    // would encode whatever it gets.
    auto withPatchText = [&] (const std::string& content)
    {
        return "<KavroPatchLibrary version=\"1\"><Patches><Patch file=\"Pad.kavropatch\">" + content
             + "</Patch></Patches><Favourites/><Ratings/></KavroPatchLibrary>";
    };
    const std::string invalidPad = "Invalid patch in library: Pad.kavropatch";

    struct Case { const char* name; std::string text; std::string message; };
    // The Base64 must be one unbroken run. "early padding" keeps the length a multiple of four, so
    // a check of the length alone would miss it. Section and patch names count as repeated
    // regardless of case, as <ratings/> and PAD.kavropatch show. Text between patches has no file
    // name, so that message ends after the colon. In "rated twice" the two equal F:3 entries are
    // kept apart by an F:03.
    const Case cases[] {
        { "not XML", "Kavro", "Unsupported or damaged patch library." },
        { "root", "<Other version=\"1\"/>", "Unsupported or damaged patch library." },
        { "version 2", libraryText ({ {}, "", "", "2" }), "Unsupported or damaged patch library." },
        { "version 1.0", libraryText ({ {}, "", "", "1.0" }), "Unsupported or damaged patch library." },
        { "DTD", "<!DOCTYPE x><KavroPatchLibrary version=\"1\"><Patches/><Favourites/><Ratings/></KavroPatchLibrary>", "Unsupported or damaged patch library." },
        { "missing section", "<KavroPatchLibrary version=\"1\"><Patches/><Ratings/></KavroPatchLibrary>", "Incomplete patch library." },
        { "twice", "<KavroPatchLibrary version=\"1\"><Patches/><Favourites/><Ratings/><ratings/></KavroPatchLibrary>", "Duplicate section in patch library." },
        { "line break", withPatchText (padBase64.substr (0, 8) + "\n" + padBase64.substr (8)), invalidPad },
        { "blank", withPatchText (padBase64.substr (0, 8) + " " + padBase64.substr (8)), invalidPad },
        { "length", withPatchText (padBase64 + "A"), invalidPad },
        { "early padding", withPatchText ("QQ==" + padBase64), invalidPad },
        { "not a patch", withPatchText (base64 ("<PARAMETERS/>")), invalidPad },
        { "name rule", libraryText ({ { { ".Pad.kavropatch", pad } } }), "Invalid patch in library: .Pad.kavropatch" },
        { "same name twice", libraryText ({ { { "Pad.kavropatch", pad }, { "PAD.kavropatch", pad } } }), "Invalid patch in library: PAD.kavropatch" },
        { "text between", "<KavroPatchLibrary version=\"1\"><Patches>x</Patches><Favourites/><Ratings/></KavroPatchLibrary>", "Invalid patch in library: " },
        { "favourite", libraryText ({ {}, "<Preset key=\"U:Gone.kavropatch\"/>" }), "Invalid favourite in library." },
        { "favourite content", libraryText ({ {}, "<Preset key=\"F:1\">x</Preset>" }), "Invalid favourite in library." },
        { "stars 04", libraryText ({ {}, "", "<Rating key=\"F:3\" stars=\"04\"/>" }), "Invalid rating in library." },
        { "stars +4", libraryText ({ {}, "", "<Rating key=\"F:3\" stars=\"+4\"/>" }), "Invalid rating in library." },
        { "stars blank", libraryText ({ {}, "", "<Rating key=\"F:3\" stars=\" 4\"/>" }), "Invalid rating in library." },
        { "rated twice", libraryText ({ {}, "", "<Rating key=\"F:3\" stars=\"4\"/><Rating key=\"F:03\" stars=\"4\"/><Rating key=\"F:3\" stars=\"4\"/>" }), "Invalid rating in library." },
    };

    const auto before = snapshotFolder (library);
    for (const auto& c : cases)
    {
        const auto result = importText (c.text);
        EXPECT_EQ (result.outcome.getErrorMessage().toStdString(), c.message) << c.name;
        EXPECT_EQ (snapshotFolder (library), before) << c.name;
    }
    EXPECT_EQ (importPatchLibrary (library, outside ("none.kavrolibrary")).outcome.getErrorMessage(), "Library is missing or exceeds 128 MB.");

    // Now the library's own ratings are the unreadable side. The import refuses rather than
    // replace them.
    writeBytes (file (libraryfiles::ratingsFile), "<PresetRatings version=\"2\"/>");
    const auto damaged = snapshotFolder (library);
    EXPECT_EQ (importText (libraryText ({})).outcome.getErrorMessage(), "Ratings are damaged or from a newer version. Import/export cancelled.");
    EXPECT_EQ (snapshotFolder (library), damaged);
    ASSERT_TRUE (file (libraryfiles::ratingsFile).deleteFile());

    {
        // The holder keeps the lock for 1500 ms, long enough for the import to give up first. Its
        // destructor waits for the child, so the lock is free after this block.
        const LockHeldElsewhere other (ratingsFile(), 1500);
        ASSERT_TRUE (other.entered);
        EXPECT_EQ (importText (libraryText ({})).outcome.getErrorMessage(), "Library is busy. Please try again.");
    }
    EXPECT_FALSE (backups().exists());

    // These spellings of version 1 pass, whereas stars such as "04" or "+4" are refused. The file
    // is imported three times and names F:3 twice each time, yet the key is added once, behind the
    // existing F:1.
    for (const auto* version : { "01", "+1", " 1 " })
        EXPECT_TRUE (importText (libraryText ({ {}, "<Preset key=\"F:3\"/><Preset key=\"F:3\"/>", "", version })).outcome.wasOk()) << version;
    EXPECT_EQ (readBytes (file (libraryfiles::favouritesFile)), "F:1\r\nF:3\r\n") << "two favourites of one key merge once";
}

TEST_F (Transfer, ImportLimitsOfCountAndSize)
{
    // Past the checks the import stops at its backup, so nothing is written.
    setFileFaultHook ([] (FileStep s, const juce::File& f) { return s == FileStep::createFolder && f.getFullPathName().contains (libraryfiles::backupsFolder); });
    // Serves as the sign of success: reaching the backup means that the counts and sizes were
    // accepted.
    const std::string passedTheChecks = "Cannot create library backup.";

    LibraryFileParts many;
    const auto tiny = patchBytes ("t");
    for (int i = 0; i < kMaxLibraryPatches; ++i)
        many.patches.push_back ({ "P" + std::to_string (i) + ".kavropatch", tiny });
    EXPECT_EQ (importText (libraryText (many)).outcome.getErrorMessage().toStdString(), passedTheChecks);
    // 10000 patches pass; this one is number 10001 and is named in the message.
    many.patches.push_back ({ "Last.kavropatch", tiny });
    EXPECT_EQ (importText (libraryText (many)).outcome.getErrorMessage(), "Invalid patch in library: Last.kavropatch");

    // 16 patches of 4 MiB are the 64 MiB total; one byte more fails the last patch.
    auto bigPatch = [] (std::size_t size, int i)
    {
        auto bytes = patchBytes ("B" + std::to_string (i));
        // The comment pads the patch to exactly size bytes: its markers take 4 + 3 = 7, the rest
        // is filled with x. It goes before the root element, where XML allows comments, so the
        // patch stays valid.
        const std::string comment = "<!--" + std::string (size - bytes.size() - 7, 'x') + "-->";
        return bytes.insert (0, comment);
    };
    LibraryFileParts big;
    for (int i = 0; i < 16; ++i)
        big.patches.push_back ({ "B" + std::to_string (i) + ".kavropatch", bigPatch (kMaxLibraryFileBytes, i) });
    ASSERT_EQ (big.patches[0].second.size(), kMaxLibraryFileBytes);
    EXPECT_EQ (importText (libraryText (big)).outcome.getErrorMessage().toStdString(), passedTheChecks);
    // Small enough on its own, so it fails because 16 full patches have used up the total.
    big.patches.push_back ({ "Over.kavropatch", patchBytes ("o") });
    EXPECT_EQ (importText (libraryText (big)).outcome.getErrorMessage(), "Invalid patch in library: Over.kavropatch");
    big.patches.back().second = bigPatch (kMaxLibraryFileBytes + 1, 16);
    EXPECT_EQ (importText (libraryText (big)).outcome.getErrorMessage(), "Invalid patch in library: Over.kavropatch");
    EXPECT_FALSE (backups().exists());
}

// Brings three patches into a library where each name is taken in a different way, and checks that
// favourites and ratings end up under the name the patch really got.
TEST_F (Transfer, MergeRenamesConflictsAndKeepsKeysWithTheirPatches)
{
    const auto pad = patchBytes ("Pad");
    writeBytes (patches().getChildFile ("Pad.kavropatch"), patchBytes ("Pad", " other=\"1\""));
    // Blocks the first name the import would try, so Pad has to become "Pad (Imported 2)".
    writeBytes (patches().getChildFile ("Pad (Imported 1).kavropatch"), patchBytes ("Pad", " other=\"2\""));
    // Same bytes as the imported Lead under another spelling: no file is written and the keys go
    // to the existing lead.kavropatch.
    writeBytes (patches().getChildFile ("lead.kavropatch"), patchBytes ("Lead"));
    ASSERT_TRUE (patches().getChildFile ("Bass.kavropatch").createDirectory());
    // F:3 is rated on both sides and F:9 only here, to show that an imported rating wins and the
    // others stay.
    writeBytes (file (libraryfiles::ratingsFile), "<PresetRatings version=\"1\"><Rating key=\"F:3\" stars=\"2\"/><Rating key=\"F:9\" stars=\"1\"/></PresetRatings>");
    writeBytes (file (libraryfiles::recentFile), "F:2\r\n");
    const auto recentBefore = readBytes (file (libraryfiles::recentFile));

    const auto result = importText (libraryText ({ { { "Pad.kavropatch", pad }, { "Lead.kavropatch", patchBytes ("Lead") }, { "Bass.kavropatch", patchBytes ("Bass") } },
                                                   "<Preset key=\"U:Pad.kavropatch\"/><Preset key=\"U:Lead.kavropatch\"/>",
                                                   "<Rating key=\"U:pad.kavropatch\" stars=\"3\"/><Rating key=\"F:3\" stars=\"5\"/>" }));
    ASSERT_TRUE (result.outcome.wasOk()) << result.outcome.getErrorMessage();
    EXPECT_EQ (result.patchCount, 3);
    // Lead counts as renamed too, because it goes on under the spelling "lead".
    EXPECT_EQ (result.renamedCount, 3);
    EXPECT_EQ (readBytes (patches().getChildFile ("Pad (Imported 2).kavropatch")), pad);
    EXPECT_TRUE (patches().getChildFile ("Bass (Imported 1).kavropatch").existsAsFile()) << "a folder takes the name";
    EXPECT_FALSE (patches().getChildFile ("Lead.kavropatch").exists()) << "identical bytes: nothing written";
    EXPECT_EQ (readBytes (file (libraryfiles::favouritesFile)), "U:Pad (Imported 2).kavropatch\r\nU:lead.kavropatch\r\n");
    // The imported rating says U:pad in lower case. It is still matched to the Pad of the same
    // library file and then written under that patch's new name.
    EXPECT_EQ (readBytes (file (libraryfiles::ratingsFile)),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PresetRatings version=\"1\">\r\n"
               "  <Rating key=\"F:3\" stars=\"5\"/>\r\n  <Rating key=\"F:9\" stars=\"1\"/>\r\n"
               "  <Rating key=\"U:Pad (Imported 2).kavropatch\" stars=\"3\"/>\r\n</PresetRatings>\r\n");
    // Recent presets have no section in a library file, so the import must leave them alone.
    EXPECT_EQ (readBytes (file (libraryfiles::recentFile)), recentBefore);
    EXPECT_TRUE (result.backupFolder.getChildFile ("User Patches/Pad.kavropatch").existsAsFile());
    EXPECT_TRUE (result.backupFolder.getChildFile (libraryfiles::ratingsFile).existsAsFile());
    EXPECT_EQ (describeLibraryTransfer (result, false),
               "3 User Patches imported. 3 renamed to keep existing patches.\nFavourites were merged; imported star ratings were applied.\nBackup: "
                   + result.backupFolder.getFullPathName());

    // A second import in the same second gets its own backup folder.
    const auto again = importText (libraryText ({}));
    ASSERT_TRUE (again.outcome.wasOk());
    // Checks the suffix only when the names start alike. If the clock moved on to the next second
    // between the imports, the names differ anyway and just the last check applies.
    if (again.backupFolder.getParentDirectory() == result.backupFolder.getParentDirectory()
        && again.backupFolder.getFileName().startsWith (result.backupFolder.getFileName()))
        EXPECT_EQ (again.backupFolder.getFileName(), result.backupFolder.getFileName() + "(2)");
    EXPECT_NE (again.backupFolder, result.backupFolder);
}

TEST_F (Transfer, ImportedNamesStayWithinTheNameRule)
{
    const auto cjk = juce::String::fromUTF8 ("\xE9\x9F\xB3");
    // 76 characters of 3 bytes are 228, and the extension adds 11. The suffix " (Imported 1)"
    // would bring the name to 252 bytes, although it has only 100 characters in all.
    const auto longName = (juce::String::repeatedString (cjk, 76) + ".kavropatch").toStdString(); // 239 bytes
    // The stem has 120 letters; the import keeps the first 100 of them and then appends its
    // suffix.
    const auto stem100 = std::string (120, 'a') + ".kavropatch";
    writeBytes (patches().getChildFile (juce::String::fromUTF8 (longName.c_str())), patchBytes ("x", " a=\"1\""));
    writeBytes (patches().getChildFile (stem100), patchBytes ("y", " a=\"1\""));

    const auto result = importText (libraryText ({ { { longName, patchBytes ("x") }, { stem100, patchBytes ("y") } } }));
    ASSERT_TRUE (result.outcome.wasOk()) << result.outcome.getErrorMessage();
    for (const auto& entry : juce::RangedDirectoryIterator (patches(), false, "*", juce::File::findFiles))
        EXPECT_TRUE (isValidPatchFileName (entry.getFile().getFileName())) << entry.getFile().getFileName();
    EXPECT_TRUE (patches().getChildFile (std::string (100, 'a') + " (Imported 1).kavropatch").existsAsFile());
    EXPECT_TRUE (exportPatchLibrary (library, outside ("after.kavrolibrary")).outcome.wasOk());
}

TEST_F (Transfer, RoundTripsBetweenLibraries)
{
    // HOME and the working folder are now empty scratch folders, so a "~" name resolved as a home
    // path would leave a trace that untouched() finds at the end.
    const OutsideTheLibrary outsideFolders (root);
    writeBytes (patches().getChildFile ("Pad.kavropatch"), patchBytes ("Pad"));
    // The framework's binary form of an XML element, a second kind of patch content. It has to
    // travel byte for byte, without being rewritten as text.
    juce::MemoryBlock legacy;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("PARAMETERS"), legacy);
    writeBytes (patches().getChildFile ("Old.kavropatch"), std::string (static_cast<const char*> (legacy.getData()), legacy.getSize()));
    // Names the framework's path joining would read as home folders.
    writeBytes (childOf (patches(), "~.kavropatch"), patchBytes ("~"));
    writeBytes (childOf (patches(), "~Pad.kavropatch"), patchBytes ("~Pad"));
    writeBytes (file (libraryfiles::favouritesFile), "U:Pad.kavropatch\r\nF:4\r\nU:~Pad.kavropatch\r\n");
    writeBytes (file (libraryfiles::ratingsFile), "<PresetRatings version=\"1\"><Rating key=\"U:Old.kavropatch\" stars=\"3\"/></PresetRatings>");
    ASSERT_TRUE (exportPatchLibrary (library, outside ("A.kavrolibrary")).outcome.wasOk());
    // The export target starts with "~" as well: it must land in root, with the same bytes as the
    // first export.
    ASSERT_TRUE (exportPatchLibrary (library, childOf (root, "~Lib.kavrolibrary")).outcome.wasOk());
    EXPECT_EQ (readBytes (childOf (root, "~Lib.kavrolibrary")), readBytes (outside ("A.kavrolibrary"))) << "where chosen";

    // Into the same library: nothing written, lists rewritten with the same entries.
    const auto before = libraryState();
    const auto same = importPatchLibrary (library, outside ("A.kavrolibrary"));
    ASSERT_TRUE (same.outcome.wasOk()) << same.outcome.getErrorMessage();
    // Patches that are already there count as imported, though none is written or renamed, and a
    // backup is made all the same.
    EXPECT_EQ (same.patchCount, 4);
    EXPECT_EQ (same.renamedCount, 0);
    EXPECT_TRUE (same.backupFolder.isDirectory());
    PresetRatingPairs ratings;
    ASSERT_TRUE (readPresetRatingsFile (ratingsFile(), ratings));
    EXPECT_EQ (ratings.getValue ("U:Old.kavropatch", {}), "3");
    auto after = libraryState();
    // The ratings were written by hand above in one line and the import saves them in its own
    // layout, so the bytes differ. Their content was checked by key just before; all else must
    // match exactly.
    after.erase (libraryfiles::ratingsFile);
    auto expected = before;
    expected.erase (libraryfiles::ratingsFile);
    EXPECT_EQ (after, expected);

    // Into an empty library B.
    const auto other = root.getChildFile ("B/Kavro Synthesizer");
    // Neither B nor the folder in it exists yet, so the import has to create the whole library.
    const auto intoB = importPatchLibrary (other, outside ("A.kavrolibrary"));
    ASSERT_TRUE (intoB.outcome.wasOk()) << intoB.outcome.getErrorMessage();
    for (const auto* name : { "Pad.kavropatch", "Old.kavropatch", "~.kavropatch", "~Pad.kavropatch" })
        EXPECT_EQ (readBytes (childOf (other.getChildFile ("User Patches"), name)), readBytes (childOf (patches(), name))) << name;
    EXPECT_EQ (readBytes (other.getChildFile (libraryfiles::favouritesFile)), "U:Pad.kavropatch\r\nF:4\r\nU:~Pad.kavropatch\r\n");
    for (const auto* name : { "~.kavropatch", "~Pad.kavropatch" })
        EXPECT_TRUE (childOf (childOf (same.backupFolder, libraryfiles::userPatchFolder), name).existsAsFile()) << name;
    EXPECT_TRUE (readPresetRatingsFile (other.getChildFile (libraryfiles::ratingsFile), ratings));
    EXPECT_EQ (ratings.getValue ("U:Old.kavropatch", {}), "3");

    // No favourites on either side: the favourites file is a single CR LF.
    const auto empty = root.getChildFile ("C/Kavro Synthesizer");
    ASSERT_TRUE (importPatchLibrary (empty, [&] { writeBytes (outside ("e.kavrolibrary"), libraryText ({})); return outside ("e.kavrolibrary"); }()).outcome.wasOk());
    EXPECT_EQ (readBytes (empty.getChildFile (libraryfiles::favouritesFile)), "\r\n");
    EXPECT_TRUE (outsideFolders.untouched());
}

TEST_F (Transfer, CommitFailuresLeaveTheLibraryAsItWas)
{
    writeBytes (patches().getChildFile ("Keep.kavropatch"), patchBytes ("Keep"));
    writeBytes (file (libraryfiles::favouritesFile), "F:1\r\n");
    writeBytes (file (libraryfiles::ratingsFile), "<PresetRatings version=\"1\"><Rating key=\"F:1\" stars=\"2\"/></PresetRatings>");
    // Three patches give a first, a middle and a last place to fail. The favourite and the rating
    // belong to new patches, so both metadata files have to change and be rolled back.
    const auto text = libraryText ({ { { "A.kavropatch", patchBytes ("A") }, { "B.kavropatch", patchBytes ("B") }, { "C.kavropatch", patchBytes ("C") } },
                                     "<Preset key=\"U:B.kavropatch\"/>", "<Rating key=\"U:C.kavropatch\" stars=\"5\"/>" });

    // The hook is given the final file, not the temporary one, so a step on a temporary file is
    // still matched by the target's name. name is kept as a pointer and has to outlive the hook,
    // which literals and constants do.
    auto at = [] (FileStep step, const char* name) -> FileFaultHook
    {
        return [step, name] (FileStep s, const juce::File& f) { return s == step && f.getFileName() == name; };
    };
    // Matches the whole path, for backup folders whose own names the test does not know
    // beforehand.
    auto inFolder = [] (FileStep step, const char* folder) -> FileFaultHook
    {
        return [step, folder] (FileStep s, const juce::File& f) { return s == step && f.getFullPathName().contains (folder); };
    };

    int patchWrites = 0;
    struct Case { const char* name; FileFaultHook hook; const char* message; };
    // Up to "staging" no patch or list has changed, so those messages speak of no rollback; from
    // the first patch on they do. The staging case compares the full path, because the backup
    // holds a ratings file of the same name that a test on the name alone would match too.
    const Case cases[] {
        { "backup folder", inFolder (FileStep::createFolder, libraryfiles::backupsFolder), "Cannot create library backup." },
        { "backup of a patch", at (FileStep::copyFile, "Keep.kavropatch"), "Cannot back up User Patches. Import cancelled." },
        { "backup of the ratings", at (FileStep::copyFile, libraryfiles::ratingsFile), "Cannot back up library metadata. Import cancelled." },
        { "staging", [this] (FileStep s, const juce::File& f) { return s == FileStep::writeTemporary && f == ratingsFile(); },
          "Could not write library metadata." },
        { "first patch", at (FileStep::writeTemporary, "A.kavropatch"), "Could not save imported patch. Changes rolled back." },
        { "middle patch rename", at (FileStep::renameNoReplace, "B.kavropatch"), "Could not save imported patch. Changes rolled back." },
        { "last patch", at (FileStep::flushTemporary, "C.kavropatch"), "Could not save imported patch. Changes rolled back." },
        { "name taken meanwhile", [this] (FileStep s, const juce::File& f)
          {
              // While A is being written, another file takes the name of B in a different
              // spelling. The hook returns false, so the import has to notice this on its own.
              if (s == FileStep::createTemporary && f.getFileName() == "A.kavropatch")
                  patches().getChildFile ("b.KAVROPATCH").create();
              return false;
          }, "Library changed during import. Please try again. Changes rolled back." },
        { "taken during the backup", [this, &patchWrites] (FileStep s, const juce::File& f)
          {
              // Here the name of A is taken while the backup is still running, before any patch is
              // written.
              if (s == FileStep::copyFile && f.getFileName() == "Keep.kavropatch")
                  patches().getChildFile ("a.KAVROPATCH").create();
              patchWrites += s == FileStep::renameNoReplace ? 1 : 0;
              return false;
          }, "Library changed during import. Please try again. Changes rolled back." },
        { "favourites", at (FileStep::replaceTarget, libraryfiles::favouritesFile), "Could not save PresetBrowser-Favourites.txt Changes rolled back." },
        { "ratings", at (FileStep::replaceTarget, libraryfiles::ratingsFile), "Could not save PresetBrowser-Ratings.xml Changes rolled back." },
        { "saved over meanwhile", [this] (FileStep s, const juce::File& f)
          {
              // Another instance saves its own patch under a name the import has just written.
              if (s != FileStep::replaceTarget || f.getFileName() != libraryfiles::favouritesFile)
                  return false;
              // This call runs through the same hook again. Its target is A.kavropatch, which the
              // condition above lets pass, so there is no endless recursion.
              replaceFileSafely (patches().getChildFile ("A.kavropatch"), "theirs", 6, TemporaryName::hidden);
              // Failing the favourites now forces a rollback, which must tell its own A.kavropatch
              // from the one saved over it.
              return true;
          }, "Could not save PresetBrowser-Favourites.txt Changes rolled back." },
        { "rollback fails too", [] (FileStep s, const juce::File& f)
          {
              // Two faults: the ratings fail, and then the rollback cannot delete A. The message
              // has to send the user to the backup instead of claiming that all was undone.
              return (s == FileStep::replaceTarget && f.getFileName() == libraryfiles::ratingsFile)
                  || (s == FileStep::deleteFile && f.getFileName() == "A.kavropatch");
          }, "Could not save PresetBrowser-Ratings.xml Restore the library from backup:" },
    };

    for (const auto& c : cases)
    {
        const auto before = libraryState();
        setFileFaultHook (c.hook);
        const auto result = importText (text);
        setFileFaultHook (nullptr);
        const auto message = result.outcome.getErrorMessage();
        EXPECT_TRUE (message.startsWith (c.message)) << c.name << ": " << message;
        if (message.contains ("rolled back") || message.contains ("Restore"))
            EXPECT_TRUE (message.endsWith ("\n" + result.backupFolder.getFullPathName())) << c.name;
        EXPECT_EQ (temporaryFiles(), 0) << c.name;

        auto after = libraryState();
        // What another program did during the import is not the rollback's to undo. Such files
        // must still be there; they are taken out of the snapshot here, and off the disk for the
        // next case.
        if (juce::String (c.name) == "name taken meanwhile")
            EXPECT_EQ (after.erase ("User Patches/b.KAVROPATCH"), 1u);
        if (juce::String (c.name) == "taken during the backup")
        {
            EXPECT_EQ (after.erase ("User Patches/a.KAVROPATCH"), 1u);
            EXPECT_EQ (patchWrites, 0) << "seen before any patch was written";
            patches().getChildFile ("a.KAVROPATCH").deleteFile();
        }
        if (juce::String (c.name) == "saved over meanwhile")
        {
            EXPECT_EQ (after["User Patches/A.kavropatch"], "theirs") << "the other instance's patch stays";
            after.erase ("User Patches/A.kavropatch");
            patches().getChildFile ("A.kavropatch").deleteFile();
        }
        if (juce::String (c.name) == "rollback fails too")
        {
            EXPECT_EQ (after.erase ("User Patches/A.kavropatch"), 1u) << "what the rollback could not remove";
            patches().getChildFile ("A.kavropatch").deleteFile();
        }
        EXPECT_EQ (after, before) << c.name;
        patches().getChildFile ("b.KAVROPATCH").deleteFile();
    }

    // Favourites that did not exist before are deleted again.
    ASSERT_TRUE (file (libraryfiles::favouritesFile).deleteFile());
    const auto before = libraryState();
    // Favourites are replaced before the ratings, so at this point a new favourites file is
    // already in place and has to be removed, not restored.
    setFileFaultHook (at (FileStep::replaceTarget, libraryfiles::ratingsFile));
    EXPECT_TRUE (importText (text).outcome.getErrorMessage().startsWith ("Could not save PresetBrowser-Ratings.xml Changes rolled back."));
    setFileFaultHook (nullptr);
    EXPECT_EQ (libraryState(), before);

    // A new "User Patches" folder goes again.
    ASSERT_TRUE (patches().deleteRecursively());
    const auto withoutFolder = libraryState();
    setFileFaultHook (at (FileStep::writeTemporary, "A.kavropatch"));
    EXPECT_TRUE (importText (text).outcome.getErrorMessage().startsWith ("Could not save imported patch. Changes rolled back."));
    setFileFaultHook (nullptr);
    EXPECT_FALSE (patches().exists());
    EXPECT_EQ (libraryState(), withoutFolder);
    // The folder is still absent after the rollback above, so the import has to create it again
    // and meets the fault there.
    setFileFaultHook (inFolder (FileStep::createFolder, libraryfiles::userPatchFolder));
    EXPECT_TRUE (importText (text).outcome.getErrorMessage().startsWith ("Cannot create User Patches folder. Changes rolled back."));
    setFileFaultHook (nullptr);
}

TEST_F (Transfer, EntriesThatAreNoPatchFilesNeitherHangNorBreakATransfer)
{
    // What can stand in "User Patches" besides patch files, named like one.
    const auto target = outside ("target.kavropatch");
    writeBytes (target, patchBytes ("Target"));
    // Declared outside the loop because the socket has to exist through export and import; the end
    // of each round removes it, before the next one deletes the folder.
    std::unique_ptr<BoundSocket> socket;
    struct Kind { const char* name; std::function<void (const juce::File&)> make; const char* exportMessage; bool backedUp; };
    // exportMessage is empty where the export succeeds. Export refuses a file link, a dangling
    // link or a pipe named like a patch but passes over entries listed as folders. An import goes
    // on with each of these kinds and backs up what it can copy: the bytes behind a file link and
    // the contents of a real sub-folder.
    const Kind kinds[] {
        { "link to a file", [&] (const juce::File& f) { ::symlink (target.getFullPathName().toRawUTF8(), f.getFullPathName().toRawUTF8()); },
          "Cannot export patch: Odd.kavropatch", true },
        { "link to a folder", [&] (const juce::File& f) { ::symlink (root.getFullPathName().toRawUTF8(), f.getFullPathName().toRawUTF8()); },
          "", false },
        { "dangling link", [] (const juce::File& f) { ::symlink ("nowhere", f.getFullPathName().toRawUTF8()); },
          "Cannot export patch: Odd.kavropatch", false },
        { "pipe", [] (const juce::File& f) { ::mkfifo (f.getFullPathName().toRawUTF8(), 0644); },
          "Cannot export patch: Odd.kavropatch", false },
        { "socket", [&] (const juce::File& f) { socket = std::make_unique<BoundSocket> (f); },
          "", false }, // the framework lists a socket as a folder
        { "sub-folder", [] (const juce::File& f) { writeBytes (f.getChildFile ("Inner.kavropatch"), patchBytes ("Inner")); },
          "", true },
    };

    for (const auto& kind : kinds)
    {
        ASSERT_TRUE (patches().deleteRecursively() && patches().createDirectory());
        writeBytes (patches().getChildFile ("Pad.kavropatch"), patchBytes ("Pad"));
        const auto odd = patches().getChildFile ("Odd.kavropatch");
        kind.make (odd);
        // Makes sure that the entry was really made. A dangling link does not count as existing,
        // hence the first test.
        ASSERT_TRUE (odd.isSymbolicLink() || odd.exists()) << kind.name;

        const auto exported = exportPatchLibrary (library, outside ("Lib.kavrolibrary"));
        EXPECT_EQ (exported.outcome.getErrorMessage(), kind.exportMessage) << kind.name;

        const auto imported = importText (libraryText ({ { { "New.kavropatch", patchBytes ("New") } } }));
        ASSERT_TRUE (imported.outcome.wasOk()) << kind.name << ": " << imported.outcome.getErrorMessage();
        const auto backedUp = childOf (imported.backupFolder, libraryfiles::userPatchFolder);
        EXPECT_TRUE (backedUp.getChildFile ("Pad.kavropatch").existsAsFile()) << kind.name;
        EXPECT_EQ (backedUp.getChildFile ("Odd.kavropatch").exists(), kind.backedUp) << kind.name;
        EXPECT_FALSE (backedUp.getChildFile ("Odd.kavropatch").isSymbolicLink()) << kind.name;
        if (juce::String (kind.name) == "link to a file")
            EXPECT_EQ (readBytes (backedUp.getChildFile ("Odd.kavropatch")), patchBytes ("Target"));
        if (juce::String (kind.name) == "sub-folder")
            EXPECT_EQ (readBytes (backedUp.getChildFile ("Odd.kavropatch/Inner.kavropatch")), patchBytes ("Inner"));
        socket.reset();
    }
}

TEST_F (Transfer, BackupOnAFullDiskCancelsTheImport)
{
    writeBytes (patches().getChildFile ("Keep.kavropatch"), patchBytes ("Keep"));
    writeBytes (file (libraryfiles::favouritesFile), "F:1\r\n");
    const auto text = libraryText ({ { { "A.kavropatch", patchBytes ("A") } } });
    struct Case { const char* name; FileStep step; const char* message; };
    // Writing, flushing and the size check are the steps where a full disk can show itself. A
    // failed copy of a patch or of the metadata has to cancel the import.
    for (const auto& c : { Case { "Keep.kavropatch", FileStep::writeTemporary, "Cannot back up User Patches. Import cancelled." },
                           Case { "Keep.kavropatch", FileStep::flushTemporary, "Cannot back up User Patches. Import cancelled." },
                           Case { libraryfiles::favouritesFile, FileStep::checkTemporarySize, "Cannot back up library metadata. Import cancelled." } })
    {
        const auto before = libraryState();
        setFileFaultHook ([&c] (FileStep s, const juce::File& f)
        {
            // The path test limits the fault to the copy in the backup; the file of the same name
            // in the library itself stays unaffected.
            return s == c.step && f.getFileName() == c.name && f.getFullPathName().contains (libraryfiles::backupsFolder);
        });
        EXPECT_EQ (importText (text).outcome.getErrorMessage(), c.message) << c.name << " " << (int) c.step;
        setFileFaultHook (nullptr);
        EXPECT_EQ (libraryState(), before);
    }
}

TEST_F (Transfer, MetadataPastTheReadLimitIsNeverWritten)
{
    // Favourites of factory keys with a thousand digits: each line is key + CR LF.
    auto favourites = [] (int count, int lineBytes)
    {
        std::string elements;
        for (int i = 0; i < count; ++i)
        {
            const auto number = std::to_string (100000 + i);
            // A line is "F:" + digits + CR LF, so the digits fill lineBytes - 4. With 1024 that is
            // the six-digit number and 1014 zeros, and 4096 such lines make 4194304 bytes, exactly
            // 4 MiB.
            elements += "<Preset key=\"F:" + number + std::string ((std::size_t) lineBytes - 4 - number.size(), '0') + "\"/>";
        }
        return elements;
    };
    auto ratings = [] (int count)
    {
        std::string elements;
        // 1006 digits in each of 4200 keys are 4225200 bytes, over 4 MiB even before the XML
        // around them.
        for (int i = 0; i < count; ++i)
            elements += "<Rating key=\"F:" + std::to_string (100000 + i) + std::string (1000, '0') + "\" stars=\"3\"/>";
        return elements;
    };
    const std::string refused = "Library metadata would exceed 4 MB. Import cancelled.";

    writeBytes (file (libraryfiles::favouritesFile), "F:1\r\n"); // 5 bytes already there
    const auto before = snapshotFolder (library);
    // The imported keys alone would just fit; the 5 bytes already in the file push the merged list
    // to 4194309. So the limit has to be checked on the merged result.
    EXPECT_EQ (importText (libraryText ({ {}, favourites (4096, 1024) })).outcome.getErrorMessage().toStdString(), refused);
    EXPECT_EQ (importText (libraryText ({ {}, "", ratings (4200) })).outcome.getErrorMessage().toStdString(), refused);
    EXPECT_EQ (snapshotFolder (library), before) << "nothing changed";
    EXPECT_FALSE (backups().exists()) << "no backup made";

    // Exactly the read limit is written, and reads back.
    writeBytes (file (libraryfiles::favouritesFile), "");
    // With the old favourites emptied, the same import reaches the limit exactly and passes.
    const auto atTheLimit = importText (libraryText ({ {}, favourites (4096, 1024) }));
    ASSERT_TRUE (atTheLimit.outcome.wasOk()) << atTheLimit.outcome.getErrorMessage();
    EXPECT_EQ (file (libraryfiles::favouritesFile).getSize(), (juce::int64) kMaxLibraryFileBytes);
    juce::StringArray keys;
    ASSERT_TRUE (readPresetKeyList (file (libraryfiles::favouritesFile), 0, keys));
    EXPECT_EQ (keys.size(), 4096);
}
} // namespace kavro::test
