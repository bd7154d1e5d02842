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
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

bool holdsTemporaryFile(const fs::path& folder)
{
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind(".kavro-", 0) == 0)
            return true;
    return false;
}

TEST(SafePaths, MissingPathsPassAndLinksAnywhereUpToTheRootAreRefused)
{
    TemporaryFolder folder;
    fs::create_directory(folder / "real");
    fs::create_directory_symlink(folder / "real", folder / "linked");
    writeFile(folder / "real" / "file", "x");
    fs::create_symlink(folder / "real" / "file", folder / "real" / "file-link");
    fs::create_symlink(folder / "nowhere", folder / "dangling");

    EXPECT_NO_THROW(checkSafePath(folder / "missing" / "deeper" / "file"));
    EXPECT_NO_THROW(checkSafePath(folder / "real" / "file"));
    const fs::path linked[] = {
        folder / "linked",                          // the last component
        folder / "linked" / "file",                 // an ancestor
        folder / "linked" / "missing" / "file",     // an ancestor of a missing path
        folder / "real" / "file-link",              // a link to a file
        folder / "dangling",                        // a link to nothing
    };
    for (const auto& path : linked)
        expectRuntimeError([&] { checkSafePath(path); }, "Verknüpfte Datenpfade sind nicht erlaubt.");
}

TEST(DataDirectory, MakesEveryMissingFolderOwnerOnlyAndKeepsExistingOnes)
{
    TemporaryFolder folder;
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
    createDataDirectory(folder / "shared");
    EXPECT_EQ(permissionsOf(folder / "shared"), 0755u);

    writeFile(folder / "file", "x");
    expectRuntimeError([&] { createDataDirectory(folder / "file"); }, "Ungültiges Datenverzeichnis.");
    expectRuntimeError([&] { createDataDirectory(folder / "file" / "below"); }, "Ungültiges Datenverzeichnis.");
    fs::create_directory_symlink(folder / "a", folder / "link");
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
        const bool creating = (flags & O_CREAT) != 0;
        if ((creating && failure == Failure::CreateTemporary) || (!creating && failure == Failure::OpenFolder))
            return errno = EACCES, -1;
        const int fd = FileCalls::openAt(folder, name, flags, mode);
        if (creating && fd >= 0)
        {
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
        if (failure == Failure::SyncFile && syncs++ == 0)
            return errno = EIO, -1;
        return FileCalls::sync(file);
    }
    int statAt(int folder, const char* name, struct stat* out) override
    {
        const int result = FileCalls::statAt(folder, name, out);
        if (failure == Failure::Identity)
            ++out->st_ino;   // as if another file had been put under the name
        return result;
    }
    int renameAt(int folder, const char* from, const char* to) override
    {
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
    AtomicFileWriter(calls).replace(target, "first");
    AtomicFileWriter(calls).replace(target, "second content");
    EXPECT_EQ(readFile(target), "second content");

    const auto& name = calls.temporaryName;
    ASSERT_EQ(name.size(), 7u + 43u + 4u);
    EXPECT_EQ(name.substr(0, 7), ".kavro-");
    EXPECT_EQ(name.substr(50), ".tmp");
    EXPECT_EQ(name.substr(7, 43).find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    EXPECT_EQ(calls.temporaryMode, 0600u);
    EXPECT_EQ(permissionsOf(target), 0600u);
    EXPECT_EQ(permissionsOf(folder / "data"), 0700u);
    EXPECT_FALSE(holdsTemporaryFile(folder / "data"));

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

TEST(AtomicFileWriter, RefusesALinkedTarget)
{
    TemporaryFolder folder;
    writeFile(folder / "elsewhere", "keep");
    fs::create_symlink(folder / "elsewhere", folder / "target");
    expectRuntimeError([&] { AtomicFileWriter().replace(folder / "target", "new"); },
                       "Verknüpfte Datenpfade sind nicht erlaubt.");
    EXPECT_EQ(readFile(folder / "elsewhere"), "keep");
}

TEST(BoundedRead, ReturnsRegularFilesUpToTheLimitOnly)
{
    TemporaryFolder folder;
    constexpr std::size_t limit = 64;
    writeFile(folder / "exact", std::string(limit, 'x'));
    writeFile(folder / "over", std::string(limit + 1, 'x'));
    writeFile(folder / "empty", "");
    fs::create_directory(folder / "folder");
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);

    EXPECT_EQ(readFileBounded(folder / "exact", limit), std::string(limit, 'x'));
    for (const char* name : { "over", "empty", "folder", "fifo" })
        expectRuntimeError([&] { readFileBounded(folder / name, limit); }, "Ungültige Datei.");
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
        test::ScopedEnvironment relative("XDG_DATA_HOME", "relative/data");
        test::ScopedEnvironment home("HOME", "/home/someone");
        EXPECT_EQ(knownFolderPath(), fs::path("/home/someone/.local/share"));
    }
    const auto program = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(moduleDirectory(), program.parent_path());
    EXPECT_NE(moduleDirectory().string().back(), '/');
}
} // namespace
} // namespace kavro::manager
