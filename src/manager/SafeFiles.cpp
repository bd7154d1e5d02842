/*
 * Reads, creates and replaces files only after walking their path for links that someone other
 * than root controls. The walk and the link test call each other: a link sends the walk on along
 * its target, and a depth count ends loops. Folder creation, the writer and the reader all go
 * through that walk first. The writer and the reader then work on open descriptors, so type, size
 * and identity come from the file actually opened, not from a second look at its path.
 */
#include "manager/SafeFiles.h"

#include "manager/Text.h"
#include "manager/platform/Descriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace kavro::manager
{
namespace fs = std::filesystem;

std::filesystem::path knownFolderPath()
{
    return platform::userDataFolder();
}

std::filesystem::path moduleDirectory()
{
    return platform::programFolder();
}

namespace
{
// Deeper than any real chain of links; a loop ends here as refused.
constexpr int kMaxLinkDepth = 40;

// stat follows links, so the folder finally reached is judged. Mode 0755 owned by root passes;
// 0775 fails whatever the group, and so does a folder that cannot be examined.
bool folderOnlyRootWrites(const fs::path& folder)
{
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == 0
        && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool linkControlledOnlyByRoot(const fs::path& link, int depth);

// Climbs from the path itself to the root, testing each component that is a link. A component
// lstat cannot find counts as no link, which lets paths pass that are yet to be created.
bool pathHasOnlyRootControlledLinks(const fs::path& path, int depth)
{
    for (auto current = fs::absolute(path); !current.empty();)
    {
        struct stat info {};
        if (::lstat(current.c_str(), &info) == 0 && S_ISLNK(info.st_mode) && !linkControlledOnlyByRoot(current, depth))
            return false;
        // The parent of "/" is "/" again, which ends the climb.
        auto parent = current.parent_path();
        if (parent == current)
            break;
        current = std::move(parent);
    }
    return true;
}

bool linkControlledOnlyByRoot(const fs::path& link, int depth)
{
    if (depth >= kMaxLinkDepth)
        return false;
    std::error_code error;
    const auto target = fs::read_symlink(link, error);
    if (error || target.empty())
        return false;
    const auto folder = link.parent_path();
    // A relative target counts from the link's own folder: /home -> var/home gives /var/home, so
    // "/" and "/var" must both be root's before the walk goes on.
    const auto resolved = target.is_absolute() ? target : folder / target;
    return folderOnlyRootWrites(folder) && folderOnlyRootWrites(resolved.parent_path())
        && pathHasOnlyRootControlledLinks(resolved, depth + 1);
}
} // namespace

void checkSafePath(const fs::path& path)
{
    if (!pathHasOnlyRootControlledLinks(path, 0))
        throwRuntimeError("Verknüpfte Datenpfade sind nicht erlaubt.");
}

fs::path resolveRootControlledLinks(const fs::path& path)
{
    checkSafePath(path);
    // weakly_canonical resolves the part that exists and appends the rest, so a path whose end is
    // still missing gets a result too.
    return fs::weakly_canonical(fs::absolute(path));
}

bool changeableOnlyByUserOrRoot(const struct stat& file)
{
    if ((file.st_uid != ::geteuid() && file.st_uid != 0) || (file.st_mode & S_IWOTH) != 0)
        return false;
    // Without group write, as in 0644, the answer is known here and the account database is not
    // asked.
    if ((file.st_mode & S_IWGRP) == 0)
        return true;
    // User-private-group systems give new files 0664. Such a group is the
    // owner's primary group, bears the owner's name and has no other member.
    std::vector<char> buffer(16384);
    struct passwd user {};
    struct passwd* foundUser = nullptr;
    struct group group {};
    struct group* foundGroup = nullptr;
    // Each lookup gets its own 8192-byte half of the buffer, because user.pw_name points into the
    // first half and is still compared after the second call. A failed lookup counts as not
    // private.
    if (::getpwuid_r(file.st_uid, &user, buffer.data(), buffer.size() / 2, &foundUser) != 0 || foundUser == nullptr
        || user.pw_gid != file.st_gid
        || ::getgrgid_r(file.st_gid, &group, buffer.data() + buffer.size() / 2, buffer.size() / 2, &foundGroup) != 0
        || foundGroup == nullptr || std::string_view(group.gr_name) != user.pw_name)
        return false;
    for (char** member = group.gr_mem; member != nullptr && *member != nullptr; ++member)
        if (std::string_view(*member) != user.pw_name)
            return false;
    return true;
}

// Works from the top down by recursion: an existing folder ends it, a missing one has its parent
// made first. An existing folder keeps the mode it has.
void createDataDirectory(const fs::path& folder)
{
    checkSafePath(folder);
    if (fs::exists(folder))
    {
        std::error_code error;
        const auto status = fs::status(folder, error);
        if (error)
        {
            // The folder was there a moment ago, so these errors mean the path has changed since;
            // other errors keep the system's own reason.
            if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory
                || error == std::errc::filename_too_long)
                throwRuntimeError("Ungültiges Datenverzeichnis.");
            throw fs::filesystem_error("status", folder, error);
        }
        if (!fs::is_directory(status))
            throwRuntimeError("Ungültiges Datenverzeichnis.");
        return;
    }

    const auto absolute = fs::absolute(folder);
    const auto parent = absolute.parent_path();
    // Only the root is its own parent; stopping here keeps the recursion finite.
    if (parent == absolute)
        throwRuntimeError("Datenverzeichnis konnte nicht angelegt werden.");
    createDataDirectory(parent);
    // EEXIST is accepted because another process may have made the folder meanwhile, and because
    // "/a/b/" has "/a/b" as its parent, which the recursion has just created. The check below then
    // covers what stands there now.
    if (::mkdir(absolute.c_str(), 0700) != 0 && errno != EEXIST)
        throwRuntimeError("Datenverzeichnis konnte nicht angelegt werden.");
    checkSafePath(absolute);
}

namespace
{
using platform::Descriptor;

// Inode numbers repeat across file systems, so the device must match as well.
bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
} // namespace

AtomicFileWriter::AtomicFileWriter(platform::FileCalls& fileCalls) : calls(fileCalls) {}

void AtomicFileWriter::replace(const fs::path& target, std::string_view bytes) const
{
    const auto absoluteTarget = fs::absolute(target);
    const auto folder = absoluteTarget.parent_path();
    const auto targetName = absoluteTarget.filename();
    createDataDirectory(folder);
    checkSafePath(absoluteTarget);
    const std::string temporaryName = ".kavro-" + randomToken() + ".tmp";

    // The temporary file and the rename are both named relative to this descriptor, so they stay
    // in one folder even if its path is changed meanwhile.
    Descriptor folderFd { calls.openAt(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0) };
    if (folderFd.fd < 0 || targetName.empty())
        throwRuntimeError("Temporäre Datei konnte nicht erstellt werden.");

    // O_EXCL makes the call fail on a name already taken, so no existing file is written to, and
    // 0600 keeps the content private from the first byte.
    Descriptor file { calls.openAt(folderFd.fd, temporaryName.c_str(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600) };
    if (file.fd < 0)
        throwRuntimeError("Temporäre Datei konnte nicht erstellt werden.");

    // From here on a failure removes the temporary name, but only while it
    // still leads to the file this call wrote.
    try
    {
        // A write may take only part: of 100 bytes it may store 60, and the next round starts at
        // 60. A count of 0 is a failure, as the loop would otherwise never end. Empty content
        // skips the loop and leaves an empty file.
        for (std::size_t written = 0; written < bytes.size();)
        {
            const auto count = calls.write(file.fd, bytes.data() + written, bytes.size() - written);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                throwRuntimeError("Datei konnte nicht vollständig gespeichert werden.");
            written += static_cast<std::size_t>(count);
        }
        // Must come before the rename, or a crash could leave the target's name on content that
        // never reached the disk.
        if (calls.sync(file.fd) != 0)
            throwRuntimeError("Datei konnte nicht vollständig gespeichert werden.");

        struct stat written {}, named {};
        // The rename goes by name, so the name must still lead to the file open here; otherwise
        // something else would become the target.
        if (calls.stat(file.fd, &written) != 0 || calls.statAt(folderFd.fd, temporaryName.c_str(), &named) != 0
            || !S_ISREG(named.st_mode) || !sameFile(written, named))
            throwRuntimeError("Temporäre Datei wurde unerwartet verändert.");

        checkSafePath(absoluteTarget);
        if (calls.renameAt(folderFd.fd, temporaryName.c_str(), targetName.c_str()) != 0)
            throwRuntimeError("Vorhandene Datei konnte nicht sicher ersetzt werden. Bitte erneut versuchen.");
    }
    catch (...)
    {
        struct stat written {}, named {};
        if (::fstat(file.fd, &written) == 0
            && ::fstatat(folderFd.fd, temporaryName.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0
            && sameFile(written, named))
            ::unlinkat(folderFd.fd, temporaryName.c_str(), 0);
        throw;
    }
    // The new content is in place; syncing the folder only makes the rename
    // durable sooner, so its failure is not reported as a failed replace.
    calls.sync(folderFd.fd);
}

std::string readFileBounded(const fs::path& path, std::size_t maxBytes)
{
    checkSafePath(path);
    // O_NONBLOCK: a FIFO planted at the path must not stall the caller.
    Descriptor file { ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC) };
    if (file.fd < 0)
        throwRuntimeError("Datei konnte nicht gelesen werden.");
    struct stat info {};
    // Asked of the open descriptor, so the answer holds for the file read below. Sizes of 0 or
    // less are refused before the cast, which would turn a negative one into a huge number.
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0
        || static_cast<std::uint64_t>(info.st_size) > maxBytes)
        throwRuntimeError("Ungültige Datei.");

    // The length is fixed here: bytes appended later are not read, and a file that shrinks
    // meanwhile ends in a count of 0 and raises.
    std::string content(static_cast<std::size_t>(info.st_size), '\0');
    for (std::size_t done = 0; done < content.size();)
    {
        const auto count = ::read(file.fd, content.data() + done, content.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            throwRuntimeError("Datei ist unvollständig.");
        done += static_cast<std::size_t>(count);
    }
    return content;
}
} // namespace kavro::manager
