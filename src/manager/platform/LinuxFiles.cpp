/*
 * Finds the user's data and configuration folders from the environment and the program's folder
 * from /proc, and passes the FileCalls methods straight on to the system calls. Each folder is
 * worked out anew on every call, and one that cannot be determined raises an error. The descriptor
 * calls add no retry of their own, so EINTR, short writes and errno reach the caller as the kernel
 * left them.
 */
#include "manager/platform/LinuxFiles.h"

#include "manager/Text.h"

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace kavro::manager::platform
{
namespace
{
std::filesystem::path xdgFolder(const char* variable, const char* fallbackBelowHome)
{
    // An empty or relative value counts as unset: XDG_DATA_HOME=data with HOME=/home/a gives
    // /home/a/.local/share.
    if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/')
        return value;
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/')
        throwRuntimeError("Windows-Benutzerverzeichnis ist nicht verfügbar.");
    return std::filesystem::path(home) / fallbackBelowHome;
}
} // namespace

std::filesystem::path userDataFolder()
{
    return xdgFolder("XDG_DATA_HOME", ".local/share");
}

std::filesystem::path userConfigFolder()
{
    return xdgFolder("XDG_CONFIG_HOME", ".config");
}

std::filesystem::path programFolder()
{
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || program.empty() || !program.is_absolute())
        throwRuntimeError("Programmpfad ist nicht verfügbar.");
    return program.parent_path();
}

int FileCalls::openAt(int folder, const char* name, int flags, mode_t mode)
{
    return ::openat(folder, name, flags, mode);
}

ssize_t FileCalls::write(int file, const void* bytes, size_t count)
{
    return ::write(file, bytes, count);
}

int FileCalls::sync(int file)
{
    return ::fsync(file);
}

int FileCalls::statAt(int folder, const char* name, struct stat* out)
{
    return ::fstatat(folder, name, out, AT_SYMLINK_NOFOLLOW);
}

int FileCalls::stat(int file, struct stat* out)
{
    return ::fstat(file, out);
}

int FileCalls::renameAt(int folder, const char* from, const char* to)
{
    return ::renameat(folder, from, folder, to);
}

// With flags 0 a directory is refused, and a symbolic link is removed itself, not its target.
int FileCalls::unlinkAt(int folder, const char* name)
{
    return ::unlinkat(folder, name, 0);
}

FileCalls& systemFileCalls()
{
    static FileCalls calls;
    return calls;
}
} // namespace kavro::manager::platform
