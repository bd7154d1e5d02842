/*
 * Checks on a real file system how the manager judges links in paths, creates data folders,
 * replaces files atomically, reads with a size limit and finds its standard folders. The tests
 * build small trees in a temporary folder, call the functions, then compare results, file modes
 * and German error texts. Whether a link passes depends on who controls the folders along the way,
 * so some trees are handed to another account once they are filled. For the writer's failure
 * branches, a subclass of its system calls passes work on to the real calls, breaks one chosen
 * step and records the temporary file's name and mode.
 */
#include "manager/SafeFiles.h"

#include "support/Expect.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavro::manager
{
namespace
{
namespace fs = std::filesystem;
using test::expectRuntimeError;
using test::readFile;
using test::TemporaryFolder;
using test::writeFile;

mode_t permissionsOf(const fs::path& path)
{
    // The zeroed struct makes a failed lstat come back as mode 0, which matches none of the modes
    // expected here. lstat also reports on a link itself, not on its target.
    struct stat info {};
    ::lstat(path.c_str(), &info);
    // The mask drops the file type but keeps the setuid, setgid and sticky bits, so an unexpected
    // special bit also fails a comparison with 0600 or 0700.
    return info.st_mode & 07777;
}

// Looks at the direct entries of the folder for names starting with the writer's temporary prefix;
// subfolders are not searched.
bool holdsTemporaryFile(const fs::path& folder)
{
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind(".kavro-", 0) == 0)
            return true;
    return false;
}

// Root-owned folders are what the session and CI make as root; the cases
// that need them say so and are left out on other accounts.
TEST(SafePaths, LinksOnlyRootControlsPassAndLinksAnyoneElseCouldPlantAreRefused)
{
    TemporaryFolder folder;
    fs::permissions(folder.path(), fs::perms(0755));
    const auto system = folder / "system";    // root's, writable by nobody else
    const auto user = folder / "user";        // another user's
    fs::create_directories(system / "var" / "home");
    fs::create_directories(user / "real");
    writeFile(system / "var" / "home" / "file", "x");
    writeFile(user / "real" / "file", "x");
    // The relative target is read from the folder holding the link, so system/home leads to
    // system/var/home.
    fs::create_directory_symlink("var/home", system / "home");            // as /home -> var/home
    fs::create_directory_symlink(system / "home", system / "chained");
    fs::create_directory_symlink(user / "real", system / "into-user");
    // Its target's folder is root's, but reached through a user's link.
    fs::create_directory_symlink(user / "to-system" / "home", system / "through-user");
    // Completes the detour: system/through-user goes to user/to-system/home, and from there to
    // system/var/home. Both ends lie under system, yet the middle link sits in the user's folder,
    // which is enough for a refusal.
    fs::create_directory_symlink(system / "var", user / "to-system");
    fs::create_symlink(system / "loop-b", system / "loop-a");
    fs::create_symlink(system / "loop-a", system / "loop-b");
    fs::create_directory_symlink(user / "real", user / "linked");
    fs::create_symlink(user / "real" / "file", user / "real" / "file-link");
    fs::create_symlink(user / "nowhere", user / "dangling");
    for (const char* mode : { "group-writable", "world-writable" })
    {
        fs::create_directory(folder / mode);
        fs::create_directory_symlink(system / "var" / "home", folder / mode / "link");
    }
    // Set explicitly after creation because the umask would strip write bits from a new folder. In
    // 01777 the sticky bit limits who may delete entries, but anyone can still add a link, so that
    // folder must be refused too.
    fs::permissions(folder / "group-writable", fs::perms(0775));
    fs::permissions(folder / "world-writable", fs::perms(01777));
    test::handToAnotherUser(user);
    // The real folder is handed over as well as its parent, because system/into-user leads
    // straight to it.
    test::handToAnotherUser(user / "real");

    struct Case
    {
        const char* what;
        fs::path path;
        bool passes;
        // Set for the cases that pass through a link. Without root, the running account owns the
        // system folder too, so its links do not count as root's; the refusals hold on either
        // account.
        bool needsRootOwnedFolders;
    };
    const Case cases[] = {
        { "a missing path", user / "missing" / "deeper" / "file", true, false },
        { "a plain file", user / "real" / "file", true, false },
        { "below root's link to a root-owned folder", system / "home" / "file", true, true },
        { "root's link itself", system / "home", true, true },
        { "below root's link to root's link", system / "chained" / "file", true, true },
        { "below a missing part under root's link", system / "home" / "missing" / "file", true, true },
        { "a user's link as the last component", user / "linked", false, false },
        { "below a user's link", user / "linked" / "file", false, false },
        { "below a user's link, missing below it", user / "linked" / "missing" / "file", false, false },
        { "a user's link to a file", user / "real" / "file-link", false, false },
        { "a user's dangling link", user / "dangling", false, false },
        { "a link in a root-owned folder its group can write", folder / "group-writable" / "link" / "file", false, false },
        { "a link in a sticky folder anyone can write", folder / "world-writable" / "link" / "file", false, false },
        { "root's link into a folder a user owns", system / "into-user" / "file", false, false },
        { "root's link through a user's link", system / "through-user" / "file", false, false },
        { "a loop of root's links", system / "loop-a", false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.needsRootOwnedFolders && !test::runsAsRoot())
            continue;
        if (c.passes)
            EXPECT_NO_THROW(checkSafePath(c.path));
        else
            expectRuntimeError([&] { checkSafePath(c.path); }, "Verknüpfte Datenpfade sind nicht erlaubt.");
    }
    // Paths compare by spelling, so the result must name the real folders and not merely reach the
    // same file. Here chained becomes system/home, that becomes system/var/home, and file is
    // appended.
    if (test::runsAsRoot())
        EXPECT_EQ(resolveRootControlledLinks(system / "chained" / "file"), system / "var" / "home" / "file");
    expectRuntimeError([&] { resolveRootControlledLinks(user / "linked" / "file"); },
                       "Verknüpfte Datenpfade sind nicht erlaubt.");
}

TEST(DataDirectory, MakesEveryMissingFolderOwnerOnlyAndKeepsExistingOnes)
{
    TemporaryFolder folder;
    // With a mask of 022, folders created with the usual 0777 would end up as 0755, so the 0700
    // check below shows that the mode was restricted on purpose. The mask belongs to the whole
    // process and is therefore put back.
    const auto previousMask = ::umask(022);
    const auto deepest = folder / "a" / "b" / "c";
    createDataDirectory(deepest);
    ::umask(previousMask);
    for (const auto& made : { folder / "a", folder / "a" / "b", deepest })
    {
        EXPECT_TRUE(fs::is_directory(made));
        EXPECT_EQ(permissionsOf(made), 0700u) << made;
    }

    fs::create_directory(folder / "shared");
    fs::permissions(folder / "shared", fs::perms(0755));
    // An existing folder is accepted as it is: its 0755 is not tightened to 0700.
    createDataDirectory(folder / "shared");
    EXPECT_EQ(permissionsOf(folder / "shared"), 0755u);

    writeFile(folder / "file", "x");
    expectRuntimeError([&] { createDataDirectory(folder / "file"); }, "Ungültiges Datenverzeichnis.");
    // A regular file is refused both as the data folder itself and as a parent of it.
    expectRuntimeError([&] { createDataDirectory(folder / "file" / "below"); }, "Ungültiges Datenverzeichnis.");
    fs::create_directory_symlink(folder / "a", folder / "link");
    // Under root, a link in root's own folder could pass as root's link, so the folder changes
    // owner before the refusal is checked.
    test::handToAnotherUser(folder.path());
    expectRuntimeError([&] { createDataDirectory(folder / "link" / "new"); }, "Verknüpfte Datenpfade sind nicht erlaubt.");
}

// The real calls, with one step made to fail and the temporary file observed.
class ObservedFileCalls : public platform::FileCalls
{
public:
    enum class Failure { None, OpenFolder, CreateTemporary, Write, SyncFile, Identity, Rename };
    explicit ObservedFileCalls(Failure step) : failure(step) {}

    int openAt(int folder, const char* name, int flags, mode_t mode) override
    {
        // O_CREAT tells the two uses apart: an open with it makes the temporary file, an open
        // without it counts as opening the folder.
        const bool creating = (flags & O_CREAT) != 0;
        if ((creating && failure == Failure::CreateTemporary) || (!creating && failure == Failure::OpenFolder))
            return errno = EACCES, -1;
        const int fd = FileCalls::openAt(folder, name, flags, mode);
        if (creating && fd >= 0)
        {
            // Recorded after a successful creation, so after several replacements the name and
            // mode describe the latest temporary file. The mode is read from the open descriptor
            // at once and shows what the file had before any later change.
            temporaryName = name;
            struct stat info {};
            ::fstat(fd, &info);
            temporaryMode = info.st_mode & 07777;
        }
        return fd;
    }
    ssize_t write(int file, const void* bytes, size_t count) override
    {
        if (failure == Failure::Write)
            return errno = EIO, -1;
        // One byte at a time: the writer must finish a short write itself.
        return FileCalls::write(file, bytes, count > 0 ? 1 : 0);
    }
    int sync(int file) override
    {
        // Just the first sync fails; later ones reach the real call. The counter moves only in
        // this failure mode, since the left side of the condition is tested first.
        if (failure == Failure::SyncFile && syncs++ == 0)
            return errno = EIO, -1;
        return FileCalls::sync(file);
    }
    int statAt(int folder, const char* name, struct stat* out) override
    {
        const int result = FileCalls::statAt(folder, name, out);
        // The real call runs first, then the inode number is raised by one: inode 100 is reported
        // as 101 and no longer matches the open file.
        if (failure == Failure::Identity)
            ++out->st_ino;   // as if another file had been put under the name
        return result;
    }
    int renameAt(int folder, const char* from, const char* to) override
    {
        // Fails before the real rename, so both the temporary file and the old target are still in
        // place when the writer has to clean up.
        if (failure == Failure::Rename)
            return errno = EBUSY, -1;
        return FileCalls::renameAt(folder, from, to);
    }

    Failure failure;
    int syncs = 0;
    std::string temporaryName;
    mode_t temporaryMode = 0;
};

TEST(AtomicFileWriter, ReplacesTheTargetThroughAnOwnerOnlyTemporaryFile)
{
    TemporaryFolder folder;
    const auto target = folder / "data" / "session.dpapi";
    ObservedFileCalls calls(ObservedFileCalls::Failure::None);
    // The data folder does not exist yet, so the first call also creates it; the second call meets
    // an existing target. As the observed write takes one byte at a time, "second content" needs
    // 14 writes.
    AtomicFileWriter(calls).replace(target, "first");
    AtomicFileWriter(calls).replace(target, "second content");
    EXPECT_EQ(readFile(target), "second content");

    const auto& name = calls.temporaryName;
    // 7 characters of prefix, 43 variable ones and 4 of suffix make 54, so the suffix starts at
    // 50. This must be an ASSERT: on a name shorter than 50, substr(50) would throw.
    ASSERT_EQ(name.size(), 7u + 43u + 4u);
    EXPECT_EQ(name.substr(0, 7), ".kavro-");
    EXPECT_EQ(name.substr(50), ".tmp");
    EXPECT_EQ(name.substr(7, 43).find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    // Checked at creation as well as on the final target, so the content is not readable by others
    // even while it is being written.
    EXPECT_EQ(calls.temporaryMode, 0600u);
    EXPECT_EQ(permissionsOf(target), 0600u);
    EXPECT_EQ(permissionsOf(folder / "data"), 0700u);
    EXPECT_FALSE(holdsTemporaryFile(folder / "data"));

    // Empty content is valid for the writer and leaves a file of zero bytes, although
    // readFileBounded refuses empty files.
    AtomicFileWriter().replace(target, "");
    EXPECT_TRUE(fs::exists(target));
    EXPECT_EQ(fs::file_size(target), 0u);
}

TEST(AtomicFileWriter, AFailureAtAnyStepKeepsTheOldTargetAndLeavesNoTemporaryFile)
{
    using Failure = ObservedFileCalls::Failure;
    struct Case
    {
        Failure step;
        const char* message;
    };
    const Case cases[] = {
        { Failure::OpenFolder, "Temporäre Datei konnte nicht erstellt werden." },
        { Failure::CreateTemporary, "Temporäre Datei konnte nicht erstellt werden." },
        { Failure::Write, "Datei konnte nicht vollständig gespeichert werden." },
        { Failure::SyncFile, "Datei konnte nicht vollständig gespeichert werden." },
        { Failure::Identity, "Temporäre Datei wurde unerwartet verändert." },
        { Failure::Rename, "Vorhandene Datei konnte nicht sicher ersetzt werden. Bitte erneut versuchen." },
    };
    for (const auto& c : cases)
    {
        // A new folder for each case keeps a leftover from one failure from showing up in the
        // next.
        TemporaryFolder folder;
        const auto target = folder / "target";
        writeFile(target, "old");
        ObservedFileCalls calls(c.step);
        expectRuntimeError([&] { AtomicFileWriter(calls).replace(target, "new"); }, c.message);
        EXPECT_EQ(readFile(target), "old") << c.message;
        // The identity case still removes its own file: the real name leads to it.
        EXPECT_FALSE(holdsTemporaryFile(folder.path())) << c.message;
    }
}

TEST(AtomicFileWriter, WritesBelowRootsLinkAsAHomeBehindOne)
{
    if (!test::runsAsRoot())
        GTEST_SKIP() << "needs a folder root owns, to hold root's link as /home -> var/home";
    TemporaryFolder folder;
    fs::permissions(folder.path(), fs::perms(0755));
    fs::create_directories(folder / "var" / "home" / "someone");
    fs::create_directory_symlink("var/home", folder / "home");
    // The .local and share folders are missing, so the writer has to create them behind the link,
    // below var/home/someone.
    const auto target = folder / "home" / "someone" / ".local" / "share" / "session.dpapi";
    AtomicFileWriter().replace(target, "sealed");
    EXPECT_EQ(readFile(folder / "var" / "home" / "someone" / ".local" / "share" / "session.dpapi"), "sealed");
    EXPECT_EQ(readFileBounded(target, 64), "sealed");
}

TEST(AtomicFileWriter, RefusesALinkedTarget)
{
    TemporaryFolder folder;
    writeFile(folder / "elsewhere", "keep");
    fs::create_symlink(folder / "elsewhere", folder / "target");
    // The owner changes after the link is made, so that under root it does not count as a link
    // root controls.
    test::handToAnotherUser(folder.path());
    expectRuntimeError([&] { AtomicFileWriter().replace(folder / "target", "new"); },
                       "Verknüpfte Datenpfade sind nicht erlaubt.");
    // Writing through the link would have changed this file.
    EXPECT_EQ(readFile(folder / "elsewhere"), "keep");
}

TEST(BoundedRead, ReturnsRegularFilesUpToTheLimitOnly)
{
    TemporaryFolder folder;
    constexpr std::size_t limit = 64;
    writeFile(folder / "exact", std::string(limit, 'x'));
    // One byte over the limit, 65 against 64, must raise an error rather than return the first 64
    // bytes.
    writeFile(folder / "over", std::string(limit + 1, 'x'));
    writeFile(folder / "empty", "");
    fs::create_directory(folder / "folder");
    // A plain blocking open of a fifo without a writer waits forever, so a reader that opened it
    // that way would hang this test instead of failing it.
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);

    EXPECT_EQ(readFileBounded(folder / "exact", limit), std::string(limit, 'x'));
    for (const char* name : { "over", "empty", "folder", "fifo" })
        expectRuntimeError([&] { readFileBounded(folder / name, limit); }, "Ungültige Datei.");
    // A missing file gets a message of its own, while entries that exist but are unsuitable share
    // the other one.
    expectRuntimeError([&] { readFileBounded(folder / "missing", limit); }, "Datei konnte nicht gelesen werden.");
}

TEST(ProgramFolders, FollowTheUserDataVariableAndTheRunningProgram)
{
    TemporaryFolder folder;
    {
        test::ScopedEnvironment data("XDG_DATA_HOME", folder.path().string());
        EXPECT_EQ(knownFolderPath(), folder.path());
    }
    {
        // A relative value is not used: the result falls back to .local/share below HOME.
        test::ScopedEnvironment relative("XDG_DATA_HOME", "relative/data");
        test::ScopedEnvironment home("HOME", "/home/someone");
        EXPECT_EQ(knownFolderPath(), fs::path("/home/someone/.local/share"));
    }
    // On Linux this link leads to the running executable, which gives an expected value
    // independent of the working directory.
    const auto program = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(moduleDirectory(), program.parent_path());
    EXPECT_NE(moduleDirectory().string().back(), '/');
}
} // namespace
} // namespace kavro::manager
