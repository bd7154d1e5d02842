#pragma once

// The patch library's folder and the file mechanisms every library file goes
// through: the inter-process library lock, the bounded read, the guarded XML
// parse, the safe replace, the rename that never replaces, and the lookup of
// a folder entry ignoring case. Message thread only.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kavro
{
// Reports an outcome on the editor's two-line status display (title, message).
using StatusSink = std::function<void (const juce::String& title, const juce::String& message)>;

namespace libraryfiles
{
inline constexpr const char* libraryFolderName = "Kavro Synthesizer";
inline constexpr const char* userPatchFolder = "User Patches";
inline constexpr const char* favouritesFile = "PresetBrowser-Favourites.txt";
inline constexpr const char* recentFile = "PresetBrowser-Recent.txt";
inline constexpr const char* ratingsFile = "PresetBrowser-Ratings.xml";
inline constexpr const char* backupsFolder = "Patch Library Backups";
} // namespace libraryfiles

// Largest patch, key list or ratings file that is read at all (bytes).
inline constexpr std::size_t kMaxLibraryFileBytes = 4194304;

// Time a writer waits for the library lock (ms).
inline constexpr int kLibraryLockTimeoutMs = 500;

// The per-user library folder; nothing is created.
juce::File getLibraryFolder();

// The entry of that name inside the folder, joined as text. The framework's
// getChildFile reads a name that starts with "~" as a home folder, so every
// path of the library is built here. The name is one path component.
juce::File childOf (const juce::File& folder, const juce::String& name);

// What tells one file on disk from another: device and inode, and of its
// content the size and the times of the last change (ns since 1970).
struct FileIdentity
{
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t modifiedNs = 0, changedNs = 0;
    bool folder = false;

    bool sameFile (const FileIdentity& other) const noexcept { return device == other.device && inode == other.inode; }
    bool operator== (const FileIdentity& other) const noexcept
    {
        return sameFile (other) && size == other.size && modifiedNs == other.modifiedNs && changedNs == other.changedNs;
    }
    bool operator!= (const FileIdentity& other) const noexcept { return ! operator== (other); }
};

// The identity of what the path names (the link itself when followLinks is
// false); nothing when the path names nothing.
std::optional<FileIdentity> identityOf (const juce::File& file, bool followLinks);

// The entries of one folder, looked up by name relative to the folder, so a
// scan of thousands of files walks no long path for each.
class FolderLookup
{
public:
    explicit FolderLookup (const juce::File& folder);
    ~FolderLookup();

    struct Entry
    {
        juce::String name;
        bool regularFile; // a file itself, not a link, as the listing says without a lookup
    };

    // Every entry in the folder, hidden ones too; none when the folder cannot be read.
    std::vector<Entry> entries() const;
    std::optional<FileIdentity> identityOf (const juce::String& name, bool followLinks) const;

private:
    int fd = -1;

    JUCE_DECLARE_NON_COPYABLE (FolderLookup)
};

// --- library lock -------------------------------------------------------------------------
// "Kavro-PresetRatings-" + the 64-bit hash of the ratings file's path in lower-case hex.
juce::String libraryLockName (const juce::File& ratingsFile);

// Serialises the writers of all instances, in this process and in others: an
// exclusive flock on a lock file in the library folder. Anything that goes
// wrong (no folder, no lock file, the time-out) means not entered; the lock
// is released when the object goes away.
class LibraryLock
{
public:
    explicit LibraryLock (const juce::File& ratingsFile, int timeoutMs = kLibraryLockTimeoutMs);
    ~LibraryLock();

    bool isEntered() const noexcept { return fd >= 0; }

    // The file that carries the lock for this ratings file.
    static juce::File lockFileFor (const juce::File& ratingsFile);

private:
    int fd = -1;

    JUCE_DECLARE_NON_COPYABLE (LibraryLock)
};

// --- reading ------------------------------------------------------------------------------
enum class ReadOutcome
{
    ok,
    missing,   // no entry of that name (a dangling link is not missing)
    notAFile,  // a folder, a dangling link, a device or a pipe
    tooLarge,  // more than the limit
    failed     // could not be opened or read
};

// Reads a whole regular file of at most maxBytes. Never blocks on a pipe and
// never reads more than maxBytes + 1 bytes, however large the file has grown.
ReadOutcome readFileBounded (const juce::File& file, std::size_t maxBytes, juce::MemoryBlock& out);

// The framework's decoding of a file's bytes: UTF-8, or UTF-16 after its byte-order mark.
// Taken by value: a caller that needs the bytes no longer moves them in.
juce::String decodeText (juce::MemoryBlock bytes);

// Parses text from outside as XML, refusing what isGuardedXmlText refuses.
std::unique_ptr<juce::XmlElement> parseGuardedXml (const juce::String& text);

// --- writing ------------------------------------------------------------------------------
// Text as a library file holds it: UTF-8 without byte-order mark, every lone LF as CR LF.
juce::MemoryBlock toLibraryText (const juce::String& text);

// The framework's default XML layout (declaration, two-space indent, wrap at 60, CR LF).
juce::String toLibraryXmlText (const juce::XmlElement& document);

// Children made in order, then handed to an element that holds none yet, in
// linear time: the framework's own append walks every earlier child.
class XmlChildren
{
public:
    juce::XmlElement& add (const juce::String& tag);
    void appendTo (juce::XmlElement& parent);

private:
    std::vector<std::unique_ptr<juce::XmlElement>> elements;
};

enum class TemporaryName { hidden, visible };

// Writes the bytes to a new temporary file beside the target (never ending in
// the target's extension), flushes it, checks its size and renames it over the
// target; a link at the target is replaced, never written through. On any
// failure the target keeps its old content and the temporary file is removed.
bool replaceFileSafely (const juce::File& target, const void* data, std::size_t size, TemporaryName naming);
bool replaceFileSafely (const juce::File& target, const juce::MemoryBlock& bytes, TemporaryName naming);
// The text as toLibraryText gives it, without a second copy when its line ends already are CR LF.
bool replaceFileWithText (const juce::File& target, const juce::String& text, TemporaryName naming);

// The first half of the safe replace: a new, complete temporary file beside the
// target (none on failure), which moveTemporaryOver then moves over the target
// (removing it when that fails).
juce::File writeTemporaryFile (const juce::File& target, const void* data, std::size_t size, TemporaryName naming);
bool moveTemporaryOver (const juce::File& temporary, const juce::File& target);

enum class CopyOutcome
{
    copied,
    leftOut, // not a regular file or a link to one: a pipe, a socket, a device, a dangling link
    failed
};

// Copies a regular file's content (through a link) to a new file, in chunks of
// any total size, never blocking on what it opens; the copy is synced and its
// size compared with what was read. A failed copy leaves no file behind.
CopyOutcome copyFileChecked (const juce::File& source, const juce::File& target);

// The same write, but the file is moved to the target only when nothing of that
// name exists. written, when given, receives the new file's identity.
bool writeFileNoReplace (const juce::File& target, const void* data, std::size_t size,
                         FileIdentity* written = nullptr);

// Moves a file to a new name, failing without change when anything of that name exists.
bool renameFileNoReplace (const juce::File& source, const juce::File& target);

// The entry of the folder whose name equals the name ignoring case (the exact
// name first when it exists); a non-existent child of that name when none does.
juce::File findChildIgnoringCase (const juce::File& folder, const juce::String& name);

// A folder itself, not a link to one (the framework's isDirectory also says so of a socket).
bool isRealFolder (const juce::File& file);

// Creates a folder with any missing parents.
bool createFolder (const juce::File& folder);

// Removes a file (not a folder); false when it still exists afterwards.
bool deleteFile (const juce::File& file);

// --- failure injection --------------------------------------------------------------------
// Steps of the file layer at which a test can make the operation fail as a
// full disk or a lost permission would.
enum class FileStep
{
    createTemporary,
    writeTemporary,
    flushTemporary,
    checkTemporarySize,
    replaceTarget,
    renameNoReplace,
    createFolder,
    deleteFile,
    copyFile
};

// Returns true to make the step fail for that file. Tests only.
using FileFaultHook = std::function<bool (FileStep, const juce::File&)>;
void setFileFaultHook (FileFaultHook hook);
} // namespace kavro
