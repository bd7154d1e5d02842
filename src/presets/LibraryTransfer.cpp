/*
 * Packs a user's patches, favourites and star ratings into one XML library file, and merges such a
 * file back into a library folder. Export checks each patch, embeds it as base64 and writes the
 * document only once everything has been gathered. Import validates the entire source before it
 * takes the library lock, then plans final names, backs up, stages the new favourites and ratings,
 * writes patches and finally moves the two staged files into place. That order matters: a failure
 * before the commit leaves patches and metadata as they were, and a failure during it goes through
 * ImportCommit, which undoes the recorded steps. Keys of the form "U:" plus file name tie
 * favourites and ratings to patches, so a renamed patch needs its keys translated.
 */
#include "presets/LibraryTransfer.h"

#include "presets/PatchFile.h"
#include "presets/PresetKeys.h"
#include "presets/PresetRatings.h"

#include <map>
#include <vector>

namespace kavro
{
namespace
{
constexpr const char* kLibraryRootTag = "KavroPatchLibrary";
constexpr int kMaxImportedStemLength = 100; // characters kept in front of " (Imported n)"

// One patch out of the library file, already decoded and checked. Import plans keep pointers to
// data, so the vector holding these must not change once planning has begun.
struct LibraryPatch
{
    juce::String fileName;
    juce::MemoryBlock data;
};

// What a checked library file holds.
struct LibraryContent
{
    std::vector<LibraryPatch> patches;
    // Serves two purposes: it reveals names that differ only in case, and parsePresetKey gets it
    // to judge the keys of favourites and ratings. It must therefore be filled before those
    // sections are read.
    PatchNameMap names; // lower-case file name -> file name as written
    juce::StringArray favourites;
    PresetRatingPairs ratings;
};

// Text counts as a child element in the framework, so stray text inside a Preset or Rating is
// refused just like a nested tag.
bool hasNoContent (const juce::XmlElement& element)
{
    return element.getFirstChildElement() == nullptr;
}

// A missing attribute gives an empty string, which the length test in checkLibraryFile then
// refuses.
juce::String stars (const juce::XmlElement& rating)
{
    return rating.getStringAttribute ("stars");
}

// Steps 1 to 4 of the import: the library file alone, without the lock.
juce::Result checkLibraryFile (const juce::File& source, LibraryContent& content)
{
    std::unique_ptr<juce::XmlElement> root;
    {
        juce::MemoryBlock bytes;
        if (readFileBounded (source, kMaxLibraryTransferBytes, bytes) != ReadOutcome::ok)
            return juce::Result::fail ("Library is missing or exceeds 128 MB.");

        // The bytes, the text and the document are held one after another, never all three.
        const auto text = decodeText (std::move (bytes));
        root = parseGuardedXml (text);
    }

    if (root == nullptr || ! root->hasTagName (kLibraryRootTag) || ! isLibraryVersionOne (root->getStringAttribute ("version")))
        return juce::Result::fail ("Unsupported or damaged patch library.");

    // The three arrays share one index: 0 patches, 1 favourites, 2 ratings. Children with other
    // tags are passed over, while each of the three sections must occur exactly once; the order in
    // which they stand in the file does not matter.
    const juce::XmlElement* sections[3] {};
    int counts[3] {};
    const char* sectionTags[3] { "Patches", "Favourites", "Ratings" };
    for (const auto* child = root->getFirstChildElement(); child != nullptr; child = child->getNextElement())
        for (int s = 0; s < 3; ++s)
            if (! child->isTextElement() && child->hasTagName (sectionTags[s]))
            {
                sections[s] = child;
                ++counts[s];
            }

    for (int s = 0; s < 3; ++s)
        if (counts[s] == 0)
            return juce::Result::fail ("Incomplete patch library.");
    for (int s = 0; s < 3; ++s)
        if (counts[s] > 1)
            return juce::Result::fail ("Duplicate section in patch library.");

    // Bytes decoded so far. Each patch may use at most what is left of the total, so the
    // subtraction below cannot go under zero. With 1 MB left, for example, a patch is capped at 1
    // MB instead of the 4 MB allowed for a single file.
    std::size_t decodedTotal = 0;
    for (const auto* patch = sections[0]->getFirstChildElement(); patch != nullptr; patch = patch->getNextElement())
    {
        const auto fileName = patch->isTextElement() ? juce::String() : patch->getStringAttribute ("file");
        const auto invalid = juce::Result::fail ("Invalid patch in library: " + fileName);
        // Names are compared in lower case, so "Bass" and "bass" in one library are a duplicate
        // and refuse the whole file. The count is tested before decoding, so a patch beyond the
        // limit costs no decoding work.
        if (patch->isTextElement() || ! patch->hasTagName ("Patch") || ! isValidPatchFileName (fileName)
            || content.names.count (fileName.toLowerCase()) > 0 || (int) content.patches.size() >= kMaxLibraryPatches)
            return invalid;

        LibraryPatch decoded { fileName, {} };
        if (! decodeBase64Strict (*patch, decoded.data, std::min (kMaxLibraryFileBytes, kMaxLibraryPatchBytes - decodedTotal))
            || ! isValidPatchData (decoded.data))
            return invalid;

        decodedTotal += decoded.data.getSize();
        content.names.emplace (fileName.toLowerCase(), fileName);
        content.patches.push_back (std::move (decoded));
    }

    PresetKeySet favourites (KeyMatch::exact);
    for (const auto* preset = sections[1]->getFirstChildElement(); preset != nullptr; preset = preset->getNextElement())
    {
        const auto key = preset->isTextElement() ? juce::String() : parsePresetKey (preset->getStringAttribute ("key"), content.names);
        if (preset->isTextElement() || ! preset->hasTagName ("Preset") || ! hasNoContent (*preset) || key.isEmpty())
            return juce::Result::fail ("Invalid favourite in library.");
        // A repeated favourite is dropped quietly because it says nothing new. A repeated rating
        // further down is an error instead, since the two could disagree about the stars.
        if (favourites.add (key))
            content.favourites.add (key);
    }

    for (const auto* rating = sections[2]->getFirstChildElement(); rating != nullptr; rating = rating->getNextElement())
    {
        const auto key = rating->isTextElement() ? juce::String() : parsePresetKey (rating->getStringAttribute ("key"), content.names);
        const auto count = rating->isTextElement() ? juce::String() : stars (*rating);
        // Exactly one digit from 1 to 5: "6" fails on the character and "12" on the length. The
        // length test is also what refuses an empty value, because containsOnly accepts an empty
        // string.
        if (rating->isTextElement() || ! rating->hasTagName ("Rating") || ! hasNoContent (*rating) || key.isEmpty()
            || count.length() != 1 || ! count.containsOnly ("12345") || content.ratings.containsKey (key))
            return juce::Result::fail ("Invalid rating in library.");
        content.ratings.set (key, count);
    }

    return juce::Result::ok();
}

bool isSymbolicLinkPath (const juce::File& file)
{
    return file.isSymbolicLink();
}

// Everything directly inside a folder (files and folders, hidden ones too) by lower-case name.
std::map<juce::String, juce::File> listFolder (const juce::File& folder)
{
    std::map<juce::String, juce::File> entries;
    // emplace keeps the first of two entries whose names differ only in case. For the callers it
    // is enough that the lower-case name counts as taken.
    for (const auto& entry : FolderLookup (folder).entries())
        entries.emplace (entry.name.toLowerCase(), childOf (folder, entry.name));
    return entries;
}

// Copies a folder's files, links to files (as what they point to) and real
// sub-folders. A pipe, a socket, a dangling link or a link to a folder holds no
// patch and is left out.
bool copyFolder (const juce::File& source, const juce::File& target)
{
    if (! createFolder (target))
        return false;
    for (const auto& entry : juce::RangedDirectoryIterator (source, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto file = entry.getFile();
        const auto copy = childOf (target, file.getFileName());
        // isRealFolder is false for a link to a folder, so the recursion cannot follow a link out
        // of the tree or round in a circle. Such a link goes to copyFileChecked, whose leftOut
        // answer does not stop the backup.
        if (isRealFolder (file))
        {
            if (! copyFolder (file, copy))
                return false;
        }
        else if (copyFileChecked (file, copy) == CopyOutcome::failed)
        {
            return false;
        }
    }
    return true;
}

// The candidate " (Imported n)" name, shortened by whole characters until the library accepts it.
juce::String importedName (const juce::String& fileName, int attempt)
{
    // Only the original name is ever passed in, never an earlier candidate, so numbers do not pile
    // up: "Bass" gives "Bass (Imported 1)", then "Bass (Imported 2)". The extension is cut by its
    // length, which relies on the name having passed isValidPatchFileName.
    auto stem = fileName.dropLastCharacters ((int) std::strlen (kPatchExtension)).substring (0, kMaxImportedStemLength);
    for (;;)
    {
        const auto candidate = stem + " (Imported " + juce::String (attempt) + ")" + kPatchExtension;
        // Each round takes one character off the stem, so the loop ends at a stem of one character
        // at the latest.
        if (isValidPatchFileName (candidate) || stem.length() <= 1)
            return candidate;
        stem = stem.dropLastCharacters (1);
    }
}

bool sameBytes (const juce::MemoryBlock& a, const juce::File& file)
{
    juce::MemoryBlock bytes;
    // The sizes are compared first, so a file of another length is never read. A file that cannot
    // be read counts as different, which makes the import choose a new name instead of relying on
    // it.
    return (juce::int64) a.getSize() == file.getSize()
        && readFileBounded (file, kMaxLibraryFileBytes, bytes) == ReadOutcome::ok && bytes == a;
}

// The identity is taken as the file is written, so that an undo can tell this import's file from
// one that has since taken its name.
struct WrittenPatch
{
    juce::File file;
    FileIdentity identity;
};

// The commit of an import and its undo.
struct ImportCommit
{
    juce::File libraryFolder, userPatches, backupFolder, favouritesFile;
    bool userPatchesExisted = true;
    bool favouritesReplaced = false;
    std::vector<WrittenPatch> writtenPatches;
    juce::File stagedFavourites, stagedRatings;

    // An empty path means the file was never staged or has already been moved to its target.
    // Clearing the path after a move is what keeps the cleanup away from it.
    void removeStaged()
    {
        for (auto* staged : { &stagedFavourites, &stagedRatings })
            if (*staged != juce::File())
                deleteFile (*staged);
    }

    // Runs while the import still holds the library lock. It goes on after a failed step, so as
    // much as possible is restored, and one failure is enough to change the message to a request
    // to restore from the backup. Ratings need no undo because replacing them is the last step of
    // the commit.
    LibraryTransferResult rollBack (const juce::String& message, LibraryTransferResult result)
    {
        removeStaged();
        bool restored = true;
        // Patches are saved without the lock: a name that another instance has saved over
        // meanwhile leads to its file now, which stays.
        for (const auto& written : writtenPatches)
            if (const auto now = identityOf (written.file, false); now.has_value() && now->sameFile (written.identity))
                restored = deleteFile (written.file) && restored;
        if (! userPatchesExisted)
            restored = userPatches.deleteFile() && restored; // only when empty

        if (favouritesReplaced)
        {
            // The backup has a favourites file only if the library had one. Without it, the file
            // now in place was created by this import, and undoing means deleting it.
            const auto saved = childOf (backupFolder, libraryfiles::favouritesFile);
            juce::MemoryBlock bytes;
            if (saved.existsAsFile())
                restored = readFileBounded (saved, kMaxLibraryFileBytes, bytes) == ReadOutcome::ok
                        && replaceFileSafely (favouritesFile, bytes, TemporaryName::visible) && restored;
            else
                restored = deleteFile (favouritesFile) && restored;
        }

        result.outcome = juce::Result::fail (message + (restored ? " Changes rolled back." : " Restore the library from backup:")
                                             + "\n" + backupFolder.getFullPathName());
        return result;
    }
};
} // namespace

bool isLibraryVersionOne (const juce::String& text)
{
    return parseRatingStars (text) == 1; // the same reading as the ratings file's version
}

// Gathers the text of the element and decodes it, accepting only padded base64 whose decoded size
// matches its length. out is assigned at the very end, so a refusal leaves it unchanged.
bool decodeBase64Strict (const juce::XmlElement& patch, juce::MemoryBlock& out, std::size_t cap)
{
    juce::String text;
    for (const auto* child = patch.getFirstChildElement(); child != nullptr; child = child->getNextElement())
    {
        if (! child->isTextElement())
            return false;
        text += child->getText();
    }

    // Base64 comes in groups of four characters, so another length is refused at once. Empty text
    // is refused too, which means a patch cannot be empty.
    const auto n = text.getNumBytesAsUTF8();
    if (n == 0 || n % 4 != 0)
        return false;
    // Each group of four gives three bytes, less one for each padding sign: "QUJD" gives 3, "QUI="
    // gives 2 and "QQ==" gives 1. Knowing the size beforehand lets the cap refuse a patch before
    // memory is set aside for it.
    const auto expected = n / 4 * 3 - (text.endsWith ("==") ? 2 : text.endsWith ("=") ? 1 : 0);
    if (expected > cap)
        return false;

    juce::MemoryOutputStream decoded (expected);
    if (! juce::Base64::convertFromBase64 (decoded, text) || decoded.getDataSize() != expected)
        return false;
    out = decoded.getMemoryBlock();
    return true;
}

// Adds the library's own favourites and ratings to the two collections passed in; export and
// import both start from empty ones. A file that does not exist is not an error. One that cannot
// be read is, because an import would otherwise replace it with a list that lacks the old entries.
juce::Result readLibraryMetadata (const juce::File& libraryFolder, juce::StringArray& favourites,
                                  PresetRatingPairs& ratings)
{
    const auto favouritesFile = childOf (libraryFolder, libraryfiles::favouritesFile);
    const auto ratingsFile = childOf (libraryFolder, libraryfiles::ratingsFile);
    // Links are refused because the import replaces these files by renaming, which would swap the
    // link for a plain file and leave what it points to out of date.
    if (isSymbolicLinkPath (favouritesFile) || isSymbolicLinkPath (ratingsFile))
        return juce::Result::fail ("Library metadata must be regular files.");

    juce::MemoryBlock bytes;
    const auto favouritesRead = readFileBounded (favouritesFile, kMaxLibraryFileBytes, bytes);
    if (favouritesRead != ReadOutcome::ok && favouritesRead != ReadOutcome::missing)
        return juce::Result::fail ("Cannot read favourites.");

    juce::StringArray lines;
    lines.addLines (decodeText (bytes));
    // Starts with the keys already in favourites, so only new ones are added and the order of the
    // lines is kept. Keys that differ only in case stay separate here.
    PresetKeySet held (favourites, KeyMatch::exact);
    for (const auto& line : lines)
        if (const auto key = line.trim(); key.isNotEmpty() && held.add (key))
            favourites.add (key);

    // The bytes of this read are not used: loadPresetRatings takes the file itself. Reading it
    // here gives an unreadable file a message of its own, apart from a damaged one.
    const auto ratingsRead = readFileBounded (ratingsFile, kMaxLibraryFileBytes, bytes);
    if (ratingsRead != ReadOutcome::ok && ratingsRead != ReadOutcome::missing)
        return juce::Result::fail ("Cannot read ratings.");
    if (! loadPresetRatings (ratingsFile, ratings))
        return juce::Result::fail ("Ratings are damaged or from a newer version. Import/export cancelled.");

    return juce::Result::ok();
}

bool hasLibraryFileExtension (const juce::File& file)
{
    return file.getFileName().endsWithIgnoreCase (kLibraryFileExtension);
}

// All or nothing: one patch that fails its checks ends the export with that patch's name, and the
// target is not touched before the document is complete. The library folder is only read.
LibraryTransferResult exportPatchLibrary (const juce::File& libraryFolder, const juce::File& target)
{
    if (! hasLibraryFileExtension (target))
        return LibraryTransferResult::failure ("Please export with the .kavrolibrary file extension.");

    juce::XmlElement document (kLibraryRootTag);
    document.setAttribute ("version", 1);
    auto* patches = document.createNewChildElement ("Patches");

    juce::Array<juce::File> files;
    for (const auto& entry : juce::RangedDirectoryIterator (childOf (libraryFolder, libraryfiles::userPatchFolder),
                                                            false, "*", juce::File::findFiles))
        if (entry.getFile().getFileName().endsWithIgnoreCase (kPatchExtension))
            files.add (entry.getFile());

    if (files.size() > kMaxLibraryPatches)
        return LibraryTransferResult::failure ("Library exceeds 10000 User Patches.");

    // A directory listing has no fixed order; sorting by path, ignoring case, gives the patches a
    // settled order in the file.
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
    {
        return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0;
    });

    PatchNameMap names;
    std::size_t total = 0;
    int count = 0;
    XmlChildren patchElements;
    for (const auto& file : files)
    {
        const auto name = file.getFileName();
        juce::MemoryBlock bytes;
        // Applies the limits that checkLibraryFile applies on import, so an exported patch is not
        // refused there for its name, size or content. The cheap tests on the name come first, and
        // the file is read only if they pass.
        const bool ok = isValidPatchFileName (name) && names.count (name.toLowerCase()) == 0 && ! file.isSymbolicLink()
                     && readFileBounded (file, kMaxLibraryFileBytes, bytes) == ReadOutcome::ok
                     && isValidPatchData (bytes) && total + bytes.getSize() <= kMaxLibraryPatchBytes;
        if (! ok)
            return LibraryTransferResult::failure ("Cannot export patch: " + name);

        names.emplace (name.toLowerCase(), name);
        total += bytes.getSize();
        auto& patch = patchElements.add ("Patch");
        patch.setAttribute ("file", name);
        patch.addTextElement (juce::Base64::toBase64 (bytes.getData(), bytes.getSize()));
        ++count;
    }
    patchElements.appendTo (*patches);

    juce::StringArray favourites;
    PresetRatingPairs ratings;
    if (const auto read = readLibraryMetadata (libraryFolder, favourites, ratings); read.failed())
        return LibraryTransferResult::failure (read.getErrorMessage());

    XmlChildren presetElements;
    PresetKeySet written (KeyMatch::exact);
    // names now holds exactly the exported patches. A key that parsePresetKey does not accept
    // against it is left out, not reported, so a favourite for a deleted patch does not block the
    // export.
    for (const auto& favourite : favourites)
        if (const auto key = parsePresetKey (favourite, names); key.isNotEmpty() && written.add (key))
            presetElements.add ("Preset").setAttribute ("key", key);
    presetElements.appendTo (*document.createNewChildElement ("Favourites"));

    XmlChildren ratingElements;
    for (int i = 0; i < ratings.size(); ++i)
        if (const auto key = parsePresetKey (ratings.getAllKeys()[i], names); key.isNotEmpty())
        {
            auto& rating = ratingElements.add ("Rating");
            rating.setAttribute ("key", key);
            rating.setAttribute ("stars", ratings.getAllValues()[i]);
        }
    ratingElements.appendTo (*document.createNewChildElement ("Ratings"));

    // isAChildOf covers every depth, so the patch and backup folders are ruled out as well.
    if (target == libraryFolder || target.isAChildOf (libraryFolder))
        return LibraryTransferResult::failure ("Choose an export location outside the User Library folder.");

    if (! replaceFileWithText (target, toLibraryXmlText (document), TemporaryName::visible))
        return LibraryTransferResult::failure ("Could not save " + target.getFileName());

    LibraryTransferResult result;
    result.patchCount = count;
    return result;
}

// Merges a library file into the folder: existing patches are never overwritten, favourites are
// added to, and an imported rating replaces the one held for the same key. Until the commit the
// only things created are the backup and the staged files.
LibraryTransferResult importPatchLibrary (const juce::File& libraryFolder, const juce::File& source)
{
    LibraryContent content;
    // Done before locking, so that reading and decoding a large library does not hold up other
    // writers, who wait only a short time for the lock.
    if (const auto checked = checkLibraryFile (source, content); checked.failed())
        return LibraryTransferResult::failure (checked.getErrorMessage());

    const auto ratingsFile = childOf (libraryFolder, libraryfiles::ratingsFile);
    // Held until the function returns, including any rollback. The metadata must be read after
    // this point: a list read earlier could miss another instance's change, and the import would
    // then write over it.
    const LibraryLock lock (ratingsFile);
    if (! lock.isEntered())
        return LibraryTransferResult::failure ("Library is busy. Please try again.");

    juce::StringArray favourites;
    PresetRatingPairs ratings;
    if (const auto read = readLibraryMetadata (libraryFolder, favourites, ratings); read.failed())
        return LibraryTransferResult::failure (read.getErrorMessage());

    const auto userPatches = childOf (libraryFolder, libraryfiles::userPatchFolder);
    if (userPatches.isSymbolicLink() || (userPatches.exists() && ! userPatches.isDirectory()))
        return LibraryTransferResult::failure ("User Patches must be a regular folder.");

    // Taken before the listing: a change from here on shows in the folder's times.
    auto folderSeen = identityOf (userPatches, true);
    auto existing = listFolder (userPatches); // lower-case name -> entry

    // Planning: the final name of every patch, and what has to be written.
    struct PlannedWrite
    {
        juce::String fileName;
        // Points into content.patches, which stays unchanged until the function returns.
        const juce::MemoryBlock* data;
    };
    LibraryTransferResult result;
    std::vector<PlannedWrite> toWrite;
    std::map<juce::String, std::size_t> claimed; // lower-case name -> position in toWrite
    std::map<juce::String, juce::String> keyMap;
    for (const auto& patch : content.patches)
    {
        auto candidate = patch.fileName;
        juce::String finalName;
        // Tries names until one is free or already holds the same bytes. If "Bass" is on disk with
        // other content, "Bass (Imported 1)" is tried next; if that exists with identical bytes,
        // it is adopted. Importing the same library twice therefore adds no further copies.
        for (int attempt = 1; finalName.isEmpty(); ++attempt)
        {
            const auto lower = candidate.toLowerCase();
            if (const auto found = existing.find (lower); found != existing.end())
            {
                // Identical bytes under a name on disk: nothing to write, the name as it stands.
                if (! found->second.isSymbolicLink() && found->second.existsAsFile() && sameBytes (patch.data, found->second))
                    finalName = found->second.getFileName();
            }
            else if (const auto earlier = claimed.find (lower); earlier == claimed.end())
            {
                claimed.emplace (lower, toWrite.size());
                toWrite.push_back ({ candidate, &patch.data });
                finalName = candidate;
            }
            else if (*toWrite[earlier->second].data == patch.data)
            {
                finalName = toWrite[earlier->second].fileName;
            }

            if (finalName.isEmpty())
                candidate = importedName (patch.fileName, attempt);
        }

        keyMap["U:" + patch.fileName] = "U:" + finalName;
        // Counts the patches of the library, not the files written, so patches already present are
        // included. A patch adopted under a different spelling, such as "Bass" for "bass", counts
        // as renamed.
        ++result.patchCount;
        if (finalName != patch.fileName)
            ++result.renamedCount;
    }

    // A key without an entry in keyMap does not belong to an imported patch and passes unchanged.
    auto translated = [&] (const juce::String& key)
    {
        const auto found = keyMap.find (key);
        return found != keyMap.end() ? found->second : key;
    };

    // Ignores case, unlike the exact sets used for reading, so an imported favourite is not added
    // beside one that differs only in case.
    PresetKeySet heldFavourites (favourites, KeyMatch::ignoringCase);
    for (const auto& favourite : content.favourites)
        if (const auto key = translated (favourite); heldFavourites.add (key))
            favourites.add (key);
    for (int i = 0; i < content.ratings.size(); ++i)
        ratings.set (translated (content.ratings.getAllKeys()[i]), content.ratings.getAllValues()[i]);

    // Files their readers would refuse are never written: favourites and ratings would be lost.
    const auto favouritesBytes = favourites.isEmpty() ? std::optional (toLibraryText ("\n")) : keyListFileBytes (favourites);
    const auto ratingsBytes = ratingsFileBytes (ratings);
    if (! favouritesBytes.has_value() || ! ratingsBytes.has_value())
        return LibraryTransferResult::failure ("Library metadata would exceed 4 MB. Import cancelled.");

    // Backup.
    const auto backups = childOf (libraryFolder, libraryfiles::backupsFolder);
    // Two imports within the same second still get separate folders, because the framework adds a
    // number when the name exists.
    const auto backup = backups.getNonexistentChildFile (juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S"), {}, true);
    if (! createFolder (backup))
        return LibraryTransferResult::failure ("Cannot create library backup.");
    result.backupFolder = backup;

    if (userPatches.isDirectory() && ! copyFolder (userPatches, childOf (backup, libraryfiles::userPatchFolder)))
        return LibraryTransferResult::failure ("Cannot back up User Patches. Import cancelled.");

    ImportCommit commit { libraryFolder, userPatches, backup, childOf (libraryFolder, libraryfiles::favouritesFile) };
    // A metadata file that does not exist is skipped, and its absence from the backup later tells
    // rollBack that there was none. One that exists must really be copied, so leftOut also cancels
    // the import.
    for (const auto* name : { libraryfiles::favouritesFile, libraryfiles::ratingsFile })
        if (const auto file = childOf (libraryFolder, name); file.existsAsFile()
            && copyFileChecked (file, childOf (backup, name)) != CopyOutcome::copied)
            return LibraryTransferResult::failure ("Cannot back up library metadata. Import cancelled.");

    // Staging the two metadata files.
    commit.stagedFavourites = writeTemporaryFile (commit.favouritesFile, favouritesBytes->getData(), favouritesBytes->getSize(), TemporaryName::visible);
    commit.stagedRatings = writeTemporaryFile (ratingsFile, ratingsBytes->getData(), ratingsBytes->getSize(), TemporaryName::visible);
    // Both files are complete on disk before the first patch is written, so a full disk shows up
    // here, and all that remains for the metadata is two renames.
    if (commit.stagedFavourites == juce::File() || commit.stagedRatings == juce::File())
    {
        commit.removeStaged();
        auto failed = LibraryTransferResult::failure ("Could not write library metadata.");
        failed.backupFolder = backup;
        return failed;
    }

    // Commit.
    commit.userPatchesExisted = userPatches.isDirectory();
    if (! createFolder (userPatches))
        return commit.rollBack ("Cannot create User Patches folder.", result);

    // Patches are saved without the lock, so a planned name may have been taken since the
    // listing: exactly (looked up for every patch), or ignoring case (the listing, taken again
    // only when the folder changed other than by this import's own writes).
    const auto changed = "Library changed during import. Please try again.";
    for (const auto& planned : toWrite)
    {
        // If the folder did not exist at planning time, folderSeen is empty and the first round
        // takes a new listing. A later listing may include this import's own files; they cause no
        // false clash because planned names are unique ignoring case.
        if (const auto now = identityOf (userPatches, true); now != folderSeen)
            existing = listFolder (userPatches);

        const auto target = childOf (userPatches, planned.fileName);
        // The link itself is looked up, so even a dangling link counts as a taken name.
        if (identityOf (target, false).has_value() || existing.count (planned.fileName.toLowerCase()) > 0)
            return commit.rollBack (changed, result);

        FileIdentity written;
        if (! writeFileNoReplace (target, planned.data->getData(), planned.data->getSize(), &written))
            return commit.rollBack ("Could not save imported patch.", result);
        // Recorded before anything else can fail, so that a rollback from here on removes this
        // file too.
        commit.writtenPatches.push_back ({ target, written });
        // Takes in the change this write made to the folder's times; without it every further
        // patch would cause a new listing.
        folderSeen = identityOf (userPatches, true);
    }

    // A name made while a patch was being written hides behind this import's own change of the
    // folder's times: one listing after the last write finds it.
    if (! toWrite.empty())
    {
        std::map<juce::String, juce::String> writtenNames; // lower-case -> as written
        for (const auto& planned : toWrite)
            writtenNames.emplace (planned.fileName.toLowerCase(), planned.fileName);
        // An entry with the exact planned spelling is this import's own file. The same name in
        // another spelling is a second patch whose key would differ from it only in case.
        for (const auto& entry : FolderLookup (userPatches).entries())
            if (const auto found = writtenNames.find (entry.name.toLowerCase()); found != writtenNames.end() && found->second != entry.name)
                return commit.rollBack (changed, result);
    }

    // Metadata goes last, when every patch it may name is on disk. Favourites come before ratings,
    // and only the favourites step has an undo, so a further step after the ratings would need one
    // for them as well.
    if (! moveTemporaryOver (commit.stagedFavourites, commit.favouritesFile))
        return commit.rollBack ("Could not save " + commit.favouritesFile.getFileName(), result);
    commit.stagedFavourites = juce::File();
    commit.favouritesReplaced = true;

    if (! moveTemporaryOver (commit.stagedRatings, ratingsFile))
        return commit.rollBack ("Could not save " + ratingsFile.getFileName(), result);
    commit.stagedRatings = juce::File();

    return result;
}

// Builds the text shown to the user. A failure message is passed on as it stands, since rollBack
// has already added the outcome of the undo and the backup path.
juce::String describeLibraryTransfer (const LibraryTransferResult& result, bool wasExport)
{
    if (result.outcome.failed())
        return result.outcome.getErrorMessage();
    if (wasExport)
        return juce::String (result.patchCount) + " User Patches exported with favourites and ratings.";
    return juce::String (result.patchCount) + " User Patches imported. " + juce::String (result.renamedCount)
         + " renamed to keep existing patches.\nFavourites were merged; imported star ratings were applied.\nBackup: "
         + result.backupFolder.getFullPathName();
}
} // namespace kavro
