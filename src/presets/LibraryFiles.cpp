/*
 * Reads, writes, copies, renames and locks the files of the library so that a failure leaves the
 * target as it was. Writers put the content into a new temporary file beside the target, sync it,
 * check its size and only then rename it into place, either over the target or only if the name is
 * free. Results come back as bool, optional or an outcome value. A process-wide fault hook can
 * make single steps fail. LibraryLock excludes other holders of the lock, but the writing
 * functions do not take it themselves; that is up to the caller.
 */
#include "presets/LibraryFiles.h"

#include "processor/StateTree.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavro
{
namespace
{
// A function-local static, so the hook exists before its first use whatever the order of static
// initialisation.
FileFaultHook& faultHook()
{
    static FileFaultHook hook;
    return hook;
}

// True makes the step count as failed. Callers ask before the real call, so an injected failure
// skips it.
bool injectedFailure (FileStep step, const juce::File& file)
{
    const auto& hook = faultHook();
    return hook != nullptr && hook (step, file);
}

// write may take fewer bytes than offered: of 10000 bytes it may accept 4096, and the next round
// offers the remaining 5904. A result of 0 counts as failure, or the loop could spin forever.
bool writeAll (int fd, const char* data, std::size_t size)
{
    while (size > 0)
    {
        const auto written = ::write (fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= (std::size_t) written;
    }
    return true;
}

// A name beside the target that no scan of the target's extension lists, short
// enough for any file system however long the target's name is.
juce::File temporaryFileFor (const juce::File& target, TemporaryName naming)
{
    // The longest name is 1 + 128 + 4 + 16 = 149 bytes: dot, kept characters, ".tmp" and 16 hex
    // digits. That stays below the usual limit of 255. The same folder is used because rename
    // works only within one file system.
    constexpr int kNameCharactersKept = 32; // at most 128 bytes of UTF-8
    const auto prefix = naming == TemporaryName::hidden ? juce::String (".") : juce::String();
    const auto suffix = ".tmp" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
    return childOf (target.getParentDirectory(), prefix + target.getFileName().substring (0, kNameCharactersKept) + suffix);
}

// 1 s and 500000000 ns give 1500000000. The cast comes before the multiplication so that a 32-bit
// time_t cannot overflow.
std::int64_t nanoseconds (const struct timespec& t)
{
    return (std::int64_t) t.tv_sec * 1000000000 + (std::int64_t) t.tv_nsec;
}

// Device and inode tell which file it is; size and both times tell whether it changed. ctime is
// included because a program can set mtime back to an old value.
FileIdentity identityFrom (const struct stat& info)
{
    return { (std::uint64_t) info.st_dev, (std::uint64_t) info.st_ino, (std::uint64_t) info.st_size,
             nanoseconds (info.st_mtim), nanoseconds (info.st_ctim), S_ISDIR (info.st_mode) };
}

// Creates the file new (never through a link), lets write put the content in,
// then syncs it and compares its size on disk with the bytes written. On any
// failure the file is removed. The fault hook sees faultTarget.
using ContentWriter = std::function<bool (int fd, std::uint64_t& written)>;
bool writeNewFileChecked (const juce::File& file, const juce::File& faultTarget, const ContentWriter& write)
{
    const auto path = file.getFullPathName();
    const int fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    // Returns before the cleanup below, so a file that already had this name is not removed.
    if (fd < 0)
        return false;

    std::uint64_t written = 0;
    // After the first failure the && chain skips the remaining steps. The sync must succeed before
    // callers rename the file into place, or a crash could leave a new name with incomplete
    // content.
    bool ok = ! injectedFailure (FileStep::writeTemporary, faultTarget) && write (fd, written);
    ok = ok && ! injectedFailure (FileStep::flushTemporary, faultTarget) && ::fsync (fd) == 0;

    struct stat info {};
    ok = ok && ! injectedFailure (FileStep::checkTemporarySize, faultTarget)
            && ::fstat (fd, &info) == 0 && (std::uint64_t) info.st_size == written;

    // close stands on the left so that it runs even when ok is already false. Its own error counts
    // too, since it can report a late write failure.
    ok = (::close (fd) == 0) && ok;
    if (! ok)
        ::unlink (path.toRawUTF8());
    return ok;
}
} // namespace

void setFileFaultHook (FileFaultHook hook)
{
    faultHook() = std::move (hook);
}

juce::File getLibraryFolder()
{
    return childOf (juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory),
                    libraryfiles::libraryFolderName);
}

// Appends the name as it stands, without the interpretation getChildFile gives to parts such as
// "..".
juce::File childOf (const juce::File& folder, const juce::String& name)
{
    return juce::File (juce::File::addTrailingSeparator (folder.getFullPathName()) + name);
}

// With followLinks the identity is that of the link's target, otherwise that of the link itself. A
// dangling link therefore has an identity only without followLinks.
std::optional<FileIdentity> identityOf (const juce::File& file, bool followLinks)
{
    const auto path = file.getFullPathName();
    struct stat info {};
    if (path.isEmpty() || (followLinks ? ::stat (path.toRawUTF8(), &info) : ::lstat (path.toRawUTF8(), &info)) != 0)
        return std::nullopt;
    return identityFrom (info);
}

// Keeps the folder open, so later lookups refer to the same folder even if its path is renamed or
// replaced meanwhile. If opening fails, entries is empty and identityOf finds nothing.
FolderLookup::FolderLookup (const juce::File& folder)
    : fd (::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
}

FolderLookup::~FolderLookup()
{
    if (fd >= 0)
        ::close (fd);
}

std::vector<FolderLookup::Entry> FolderLookup::entries() const
{
    std::vector<Entry> found;
    // A fresh descriptor with its own read position, because closedir closes the one it was given
    // and fd must stay open for later calls.
    const int listing = fd >= 0 ? ::openat (fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    DIR* dir = listing >= 0 ? ::fdopendir (listing) : nullptr;
    if (dir == nullptr)
    {
        if (listing >= 0)
            ::close (listing);
        return found;
    }
    while (const auto* entry = ::readdir (dir))
        if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0)
            found.push_back ({ juce::String::fromUTF8 (entry->d_name), entry->d_type == DT_REG });
    ::closedir (dir);
    return found;
}

// The name is resolved relative to the open folder, not through its path.
std::optional<FileIdentity> FolderLookup::identityOf (const juce::String& name, bool followLinks) const
{
    struct stat info {};
    if (fd < 0 || ::fstatat (fd, name.toRawUTF8(), &info, followLinks ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return identityFrom (info);
}

// --- library lock -------------------------------------------------------------------------
juce::String libraryLockName (const juce::File& ratingsFile)
{
    // Derived from the full path, so processes that use the same path string arrive at the same
    // lock.
    return "Kavro-PresetRatings-" + juce::String::toHexString (ratingsFile.getFullPathName().hashCode64());
}

juce::File LibraryLock::lockFileFor (const juce::File& ratingsFile)
{
    return childOf (ratingsFile.getParentDirectory(), "." + libraryLockName (ratingsFile) + ".lock");
}

// fd is set only once the lock is held; on each other way out the opened descriptor is closed.
// flock belongs to the open file, so a second LibraryLock in this process is kept out too, and the
// system frees the lock if the process dies.
LibraryLock::LibraryLock (const juce::File& ratingsFile, int timeoutMs)
{
    if (ratingsFile == juce::File() || ! createFolder (ratingsFile.getParentDirectory()))
        return;

    const auto lockFile = lockFileFor (ratingsFile);
    const int opened = ::open (lockFile.getFullPathName().toRawUTF8(),
                               O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (opened < 0)
        return;

    // A timeout of 0 or less still makes one attempt. Otherwise the lock is polled with pauses of
    // 5 ms, because a blocking flock has no time limit.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);
    for (;;)
    {
        if (::flock (opened, LOCK_EX | LOCK_NB) == 0)
        {
            fd = opened;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            break;
        if (juce::Time::getMillisecondCounter() >= deadline)
            break;
        juce::Thread::sleep (5);
    }
    ::close (opened);
}

// The lock file stays on disk. Were it removed, one process could hold the deleted file while
// another locked a new one of the same name.
LibraryLock::~LibraryLock()
{
    if (fd >= 0)
    {
        ::flock (fd, LOCK_UN);
        ::close (fd);
    }
}

// --- reading ------------------------------------------------------------------------------
ReadOutcome readFileBounded (const juce::File& file, std::size_t maxBytes, juce::MemoryBlock& out)
{
    // lstat comes first so that a dangling link can be told from a missing file: the link itself
    // is found here, and only the open below reports ENOENT. out is changed only on success.
    const auto path = file.getFullPathName();
    struct stat linkInfo {};
    if (path.isEmpty() || ::lstat (path.toRawUTF8(), &linkInfo) != 0)
        return errno == ENOENT || path.isEmpty() ? ReadOutcome::missing : ReadOutcome::failed;

    // Non-blocking, so a pipe put in a patch's place cannot stall the message thread.
    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT ? ReadOutcome::notAFile : ReadOutcome::failed; // a dangling link

    // Checked on the open descriptor, so the answer holds for the very file that is read even if
    // the path changes.
    struct stat info {};
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        return ReadOutcome::notAFile;
    }
    if ((std::uint64_t) info.st_size > maxBytes)
    {
        ::close (fd);
        return ReadOutcome::tooLarge;
    }

    // Up to one byte past the limit, so a file that grew since the size check is caught.
    juce::MemoryOutputStream bytes ((std::size_t) info.st_size + 1);
    char buffer[16384];
    std::size_t total = 0;
    for (;;)
    {
        // With maxBytes 100 at most 101 bytes are requested; a file grown to 150 then gives total
        // 101 and tooLarge. total never exceeds maxBytes here, so wanted is at least 1 and a read
        // of 0 really means the end.
        const auto wanted = std::min (sizeof (buffer), maxBytes + 1 - total);
        const auto got = ::read (fd, buffer, wanted);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            ::close (fd);
            return ReadOutcome::failed;
        }
        if (got == 0)
            break;
        bytes.write (buffer, (std::size_t) got);
        total += (std::size_t) got;
        if (total > maxBytes)
        {
            ::close (fd);
            return ReadOutcome::tooLarge;
        }
    }
    ::close (fd);

    out = bytes.getMemoryBlock();
    return ReadOutcome::ok;
}

// Takes the block by value, so the padding does not touch the caller's data. The original size
// goes to the decoder, which keeps the added zeros out of the text.
juce::String decodeText (juce::MemoryBlock bytes)
{
    // The framework's UTF-8 decoder reads the rest of a multi-byte character even
    // past the end it was given; zero bytes behind the data stop it there.
    const auto size = bytes.getSize();
    bytes.ensureSize (size + 4, true);
    return juce::String::createStringFromData (bytes.getData(), (int) size);
}

// Text that fails the guard never reaches the parser. Null stands for both rejected and malformed
// text.
std::unique_ptr<juce::XmlElement> parseGuardedXml (const juce::String& text)
{
    const auto utf8 = text.toUTF8();
    // sizeInBytes counts the terminating zero: "abc" gives 4, so 3 is passed.
    if (! isGuardedXmlText (utf8.getAddress(), utf8.sizeInBytes() - 1))
        return {};
    return juce::parseXML (text);
}

// --- writing ------------------------------------------------------------------------------
juce::MemoryBlock toLibraryText (const juce::String& text)
{
    juce::MemoryOutputStream out;
    const auto utf8 = text.toUTF8();
    const char* p = utf8.getAddress();
    // previous is the byte from the source, so "a\n\nb" becomes "a\r\n\r\nb" while "a\r\nb" stays
    // as it is. Comparing bytes is enough, since no multi-byte UTF-8 character contains these
    // values.
    for (char previous = 0; *p != 0; previous = *p++)
    {
        if (*p == '\n' && previous != '\r')
            out.writeByte ('\r');
        out.writeByte (*p);
    }
    return out.getMemoryBlock();
}

bool replaceFileWithText (const juce::File& target, const juce::String& text, TemporaryName naming)
{
    // The framework's XML text already ends its lines with CR LF; only other text needs converting.
    const char* utf8 = text.toRawUTF8();
    // The first bare line feed sends the whole text through the conversion. Without one, the
    // string's own bytes are written and no copy is made.
    for (std::size_t i = 0; utf8[i] != 0; ++i)
        if (utf8[i] == '\n' && (i == 0 || utf8[i - 1] != '\r'))
            return replaceFileSafely (target, toLibraryText (text), naming);
    return replaceFileSafely (target, utf8, text.getNumBytesAsUTF8(), naming);
}

// The reference stays valid while more children are added, because the vector moves only the
// pointers.
juce::XmlElement& XmlChildren::add (const juce::String& tag)
{
    elements.push_back (std::make_unique<juce::XmlElement> (tag));
    return *elements.back();
}

void XmlChildren::appendTo (juce::XmlElement& parent)
{
    jassert (parent.getFirstChildElement() == nullptr); // prepending keeps the order only into an empty element
    // A, B, C are prepended as C, then B, then A, which gives A, B, C. Prepending takes constant
    // time, whereas JUCE walks the list for each appended child.
    for (auto it = elements.rbegin(); it != elements.rend(); ++it)
        parent.prependChildElement (it->release());
    elements.clear();
}

juce::String toLibraryXmlText (const juce::XmlElement& document)
{
    return document.toString (juce::XmlElement::TextFormat());
}

bool replaceFileSafely (const juce::File& target, const juce::MemoryBlock& bytes, TemporaryName naming)
{
    return replaceFileSafely (target, bytes.getData(), bytes.getSize(), naming);
}

// The caller has to move or delete the returned file. An empty File means failure, with nothing
// left behind.
juce::File writeTemporaryFile (const juce::File& target, const void* data, std::size_t size, TemporaryName naming)
{
    if (target == juce::File() || injectedFailure (FileStep::createTemporary, target))
        return {};

    const auto temporary = temporaryFileFor (target, naming);
    const bool written = writeNewFileChecked (temporary, target, [&] (int fd, std::uint64_t& count)
    {
        // Set to the full size up front, so the later check compares the file with what was asked
        // for.
        count = size;
        return writeAll (fd, static_cast<const char*> (data), size);
    });
    return written ? temporary : juce::File();
}

// Uses up the temporary file either way: it becomes the target or is deleted. Within one file
// system the rename is atomic, so readers see the old content or the new, never a mixture.
bool moveTemporaryOver (const juce::File& temporary, const juce::File& target)
{
    // rename replaces a link at the target by the file, and never falls back to copying.
    const bool ok = ! injectedFailure (FileStep::replaceTarget, target)
                 && std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
    if (! ok)
        ::unlink (temporary.getFullPathName().toRawUTF8());
    return ok;
}

bool replaceFileSafely (const juce::File& target, const void* data, std::size_t size, TemporaryName naming)
{
    const auto temporary = writeTemporaryFile (target, data, size, naming);
    return temporary != juce::File() && moveTemporaryOver (temporary, target);
}

// Fails when the target name is taken, and then removes the temporary file. written is filled only
// on success and may be null.
bool writeFileNoReplace (const juce::File& target, const void* data, std::size_t size, FileIdentity* written)
{
    const auto temporary = writeTemporaryFile (target, data, size, TemporaryName::hidden);
    if (temporary == juce::File())
        return false;
    // Taken before the rename: the inode moves with it, and no other writer knows the temporary name.
    const auto identity = identityOf (temporary, false);
    if (identity.has_value() && renameFileNoReplace (temporary, target))
    {
        if (written != nullptr)
            *written = *identity;
        return true;
    }
    ::unlink (temporary.getFullPathName().toRawUTF8());
    return false;
}

// leftOut marks entries that hold no copyable content, so a caller can tell them from real errors.
// The target must not exist yet, because it is created as a new file.
CopyOutcome copyFileChecked (const juce::File& source, const juce::File& target)
{
    if (injectedFailure (FileStep::copyFile, source))
        return CopyOutcome::failed;

    // Non-blocking, so a pipe in the folder cannot stall the message thread; a link is followed.
    const int in = ::open (source.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0)
        return errno == ENOENT || errno == ENXIO ? CopyOutcome::leftOut // a dangling link, a socket
                                                 : CopyOutcome::failed;

    struct stat info {};
    if (::fstat (in, &info) != 0)
    {
        ::close (in);
        return CopyOutcome::failed;
    }
    if (! S_ISREG (info.st_mode)) // a pipe, a device, a link to a folder
    {
        ::close (in);
        return CopyOutcome::leftOut;
    }

    const bool copied = writeNewFileChecked (target, target, [in] (int out, std::uint64_t& written)
    {
        char buffer[65536];
        for (;;)
        {
            const auto got = ::read (in, buffer, sizeof (buffer));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return false;
            if (got == 0)
                return true;
            if (! writeAll (out, buffer, (std::size_t) got))
                return false;
            // Counted as bytes arrive, not taken from the size seen at the start, because the
            // source may grow or shrink during the copy.
            written += (std::uint64_t) got;
        }
    });
    ::close (in);
    return copied ? CopyOutcome::copied : CopyOutcome::failed;
}

bool renameFileNoReplace (const juce::File& source, const juce::File& target)
{
    if (injectedFailure (FileStep::renameNoReplace, target))
        return false;

    const auto from = source.getFullPathName().toRawUTF8();
    const auto to = target.getFullPathName().toRawUTF8();
    if (::renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return true;
    // Only these two errors lead to the fallback; others, such as EEXIST for a taken name, are
    // final.
    if (errno != EINVAL && errno != ENOSYS)
        return false;

    // File systems without the flag: a hard link fails when the name is taken.
    if (::link (from, to) != 0)
        return false;
    // For a moment the file has both names. If the old one cannot be removed, the new one is
    // withdrawn, so a failed call leaves only the source.
    if (::unlink (from) != 0)
    {
        ::unlink (to);
        return false;
    }
    return true;
}

// An exact match wins over names that differ in case: with "Lead" and "lead" present, asking for
// "lead" returns "lead". With no match the exact path comes back, so a result does not prove that
// the file exists.
juce::File findChildIgnoringCase (const juce::File& folder, const juce::String& name)
{
    const auto exact = childOf (folder, name);
    struct stat info {};
    if (::lstat (exact.getFullPathName().toRawUTF8(), &info) == 0)
        return exact;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        if (entry.getFile().getFileName().equalsIgnoreCase (name))
            return entry.getFile();

    return exact;
}

// A link to a folder gives false here, while createFolder accepts it as existing.
bool isRealFolder (const juce::File& file)
{
    struct stat info {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode);
}

// An existing folder succeeds before the fault hook is asked, so the hook sees only real
// creations.
bool createFolder (const juce::File& folder)
{
    if (folder.isDirectory())
        return true;
    if (injectedFailure (FileStep::createFolder, folder))
        return false;
    return folder.createDirectory().wasOk() && folder.isDirectory();
}

// A file that is already gone counts as deleted, also when it vanishes between the two calls.
// Folders are refused, and for a link only the link is removed, not its target.
bool deleteFile (const juce::File& file)
{
    if (injectedFailure (FileStep::deleteFile, file))
        return false;
    const auto path = file.getFullPathName().toRawUTF8();
    struct stat info {};
    if (::lstat (path, &info) != 0)
        return errno == ENOENT;
    if (S_ISDIR (info.st_mode))
        return false;
    return ::unlink (path) == 0 || errno == ENOENT;
}
} // namespace kavro
