#pragma once

// A scratch library folder per test, byte snapshots of it, and a second
// process that holds the library lock or changes the library meanwhile.

#include <gtest/gtest.h>

#include "presets/LibraryFiles.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kavro::test
{
// Every file under a folder (hidden ones too) by relative path, with its bytes.
using FolderSnapshot = std::map<std::string, std::string>;

inline FolderSnapshot snapshotFolder (const juce::File& folder)
{
    FolderSnapshot snapshot;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
    {
        const auto file = entry.getFile();
        if (file == LibraryLock::lockFileFor (folder.getChildFile (libraryfiles::ratingsFile)))
            continue; // the lock's own file carries no library data
        const auto path = file.getRelativePathFrom (folder).toStdString();
        if (file.isDirectory())
            snapshot[path + "/"] = "";
        else
        {
            juce::MemoryBlock bytes;
            file.loadFileAsData (bytes);
            snapshot[path] = std::string (static_cast<const char*> (bytes.getData()), bytes.getSize());
        }
    }
    return snapshot;
}

inline std::string readBytes (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return std::string (static_cast<const char*> (bytes.getData()), bytes.getSize());
}

inline void writeBytes (const juce::File& file, const std::string& bytes)
{
    file.getParentDirectory().createDirectory();
    if (bytes.empty()) // the framework deletes a file replaced with no data
        ASSERT_TRUE (file.deleteFile() && file.create().wasOk());
    else
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
}

// A fresh folder for the library (not yet created) inside a temporary folder.
class ScratchLibrary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("kavro-presets-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
        ASSERT_TRUE (root.createDirectory());
        library = root.getChildFile ("Kavro Synthesizer");
    }

    void TearDown() override
    {
        setFileFaultHook (nullptr);
        root.deleteRecursively();
    }

    juce::File file (const char* name) const { return library.getChildFile (name); }
    juce::File ratingsFile() const { return library.getChildFile (libraryfiles::ratingsFile); }

    juce::File root, library;
};

// Points the working folder and HOME at empty scratch folders for its lifetime, so a
// path that escaped the library (a name starting with "~" read as a home folder, or a
// relative path) lands where the test sees it.
class OutsideTheLibrary
{
public:
    explicit OutsideTheLibrary (const juce::File& root)
        : home (root.getChildFile ("home")), workingFolder (root.getChildFile ("working")),
          previousHome (std::getenv ("HOME")), previousWorkingFolder (juce::File::getCurrentWorkingDirectory())
    {
        home.createDirectory();
        workingFolder.createDirectory();
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        workingFolder.setAsCurrentWorkingDirectory();
    }

    ~OutsideTheLibrary()
    {
        ::setenv ("HOME", previousHome.toRawUTF8(), 1);
        previousWorkingFolder.setAsCurrentWorkingDirectory();
    }

    bool untouched() const { return snapshotFolder (home).empty() && snapshotFolder (workingFolder).empty(); }

private:
    juce::File home, workingFolder;
    juce::String previousHome;
    juce::File previousWorkingFolder;
};

// A socket bound at a path, as a program listening in the library folder leaves one;
// removed again with the object (the framework would take it for a folder).
class BoundSocket
{
public:
    explicit BoundSocket (const juce::File& file) : path (file.getFullPathName())
    {
        fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy (address.sun_path, path.toRawUTF8(), sizeof (address.sun_path) - 1);
        bound = fd >= 0 && path.getNumBytesAsUTF8() < sizeof (address.sun_path)
             && ::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0;
    }

    ~BoundSocket()
    {
        if (fd >= 0)
            ::close (fd);
        if (bound)
            ::unlink (path.toRawUTF8());
    }

    bool bound = false;

private:
    juce::String path;
    int fd = -1;
};

// Runs the body in a forked process; its return value becomes the exit code.
inline pid_t startChildProcess (const std::function<int()>& body)
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit (body());
    return pid;
}

inline int waitForChild (pid_t pid)
{
    int status = 0;
    ::waitpid (pid, &status, 0);
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}

// Another process holds the library lock from construction for holdMs.
class LockHeldElsewhere
{
public:
    LockHeldElsewhere (const juce::File& ratingsFile, int holdMs)
    {
        int fds[2];
        if (::pipe (fds) != 0)
            return;
        pid = startChildProcess ([&]
        {
            ::close (fds[0]);
            const LibraryLock lock (ratingsFile, 0);
            const char held = lock.isEntered() ? 1 : 0;
            [[maybe_unused]] const auto written = ::write (fds[1], &held, 1);
            ::usleep ((useconds_t) holdMs * 1000);
            return 0;
        });
        ::close (fds[1]);
        char held = 0;
        entered = ::read (fds[0], &held, 1) == 1 && held == 1;
        ::close (fds[0]);
    }

    ~LockHeldElsewhere()
    {
        if (pid > 0)
            waitForChild (pid);
    }

    bool entered = false;

private:
    pid_t pid = -1;
};
} // namespace kavro::test
