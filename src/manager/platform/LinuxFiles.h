#pragma once

// The manager's view of the Linux file system: the folders it starts from and
// the few descriptor calls the atomic replace makes, behind one interface so a
// test can fail any one of them.

#include <filesystem>

#include <sys/stat.h>
#include <sys/types.h>

namespace kavro::manager::platform
{
// $XDG_DATA_HOME when absolute, else $HOME/.local/share.
std::filesystem::path userDataFolder();

// $XDG_CONFIG_HOME when absolute, else $HOME/.config.
std::filesystem::path userConfigFolder();

// The folder of the running program, from /proc/self/exe.
std::filesystem::path programFolder();

// Descriptor calls of the atomic replace; each returns what the system call returns.
class FileCalls
{
public:
    virtual ~FileCalls() = default;
    virtual int openAt(int folder, const char* name, int flags, mode_t mode);
    virtual ssize_t write(int file, const void* bytes, size_t count);
    virtual int sync(int file);
    virtual int statAt(int folder, const char* name, struct stat* out);   // never follows a link
    virtual int stat(int file, struct stat* out);
    virtual int renameAt(int folder, const char* from, const char* to);
    virtual int unlinkAt(int folder, const char* name);
};

FileCalls& systemFileCalls();
} // namespace kavro::manager::platform
