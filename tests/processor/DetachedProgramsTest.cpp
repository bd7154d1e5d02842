#include <gtest/gtest.h>

#include "processor/DetachedPrograms.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <fcntl.h>
#include <iterator>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace juce
{
// The framework's own one-message dispatch (the shared code is built without modal loops).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
using Descriptors = std::map<int, std::string>; // descriptor -> what it refers to

Descriptors descriptorsIn (const std::string& folder)
{
    Descriptors found;
    const juce::File listing (folder);
    for (const auto& entry : listing.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false))
    {
        char target[4096] = {};
        const auto length = readlink (entry.getFullPathName().toRawUTF8(), target, sizeof (target) - 1);
        found[entry.getFileName().getIntValue()] = length > 0 ? std::string (target, (size_t) length) : "?";
    }
    return found;
}

std::string statusLine (pid_t pid, const std::string& field)
{
    std::istringstream status (juce::File ("/proc/" + juce::String (pid) + "/status").loadFileAsString().toStdString());
    for (std::string line; std::getline (status, line);)
        if (line.rfind (field + ":", 0) == 0)
            return line.substr (field.size() + 1 + line.substr (field.size() + 1).find_first_not_of (" \t"));
    return "missing";
}

// The signals of a /proc status mask, by number, but for the C library's own (from 32 up to
// SIGRTMIN), which it keeps handled in every process and refuses to change.
std::string signalsIn (const std::string& hexMask)
{
    const auto mask = std::stoull (hexMask, nullptr, 16);
    std::string signals;
    for (int signal = 1; signal <= 64; ++signal)
        if ((mask >> (signal - 1) & 1) != 0 && (signal < 32 || signal >= SIGRTMIN))
            signals += std::to_string (signal) + " ";
    return signals;
}

// What a host typically holds when its editor starts a program: a file, a socket and a pipe, only
// the last one close-on-exec; a handler for SIGTERM (the standalone program's quit); SIGPIPE and
// SIGCHLD ignored. Put back as they were when it goes.
class HostLeftovers
{
public:
    HostLeftovers()
    {
        file = open ("/proc/self/exe", O_RDONLY);
        socketpair (AF_UNIX, SOCK_STREAM, 0, sockets);
        pipe2 (closedOnExec, O_CLOEXEC);

        struct sigaction handled {};
        handled.sa_handler = [] (int) {};
        sigaction (SIGTERM, &handled, &savedTerm);
        struct sigaction ignored {};
        ignored.sa_handler = SIG_IGN;
        sigaction (SIGPIPE, &ignored, &savedPipe);
        sigaction (SIGCHLD, &ignored, &savedChild);
    }

    ~HostLeftovers()
    {
        sigaction (SIGTERM, &savedTerm, nullptr);
        sigaction (SIGPIPE, &savedPipe, nullptr);
        sigaction (SIGCHLD, &savedChild, nullptr);
        for (const int fd : { file, sockets[0], sockets[1], closedOnExec[0], closedOnExec[1] })
            close (fd);
    }

private:
    int file = -1, sockets[2] = { -1, -1 }, closedOnExec[2] = { -1, -1 };
    struct sigaction savedTerm {}, savedPipe {}, savedChild {};
};

// Makes close_range fail on the calling thread and everything it forks, as on a kernel before 5.9.
bool refuseCloseRangeOnThisThread()
{
    sock_filter filter[] = {
        BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (seccomp_data, nr)),
        BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, __NR_close_range, 0, 1),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program { (unsigned short) std::size (filter), filter };
    if (prctl (PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl (PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        return false;
    return close_range (1u << 30, 1u << 30, 0) != 0 && errno == ENOSYS;
}

std::optional<int> waitForExit (pid_t child)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    int status = 0;
    while (waitpid (child, &status, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            kill (child, SIGKILL);
            waitpid (child, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return WIFEXITED (status) ? std::optional<int> (WEXITSTATUS (status)) : std::nullopt;
}

// The program, and the watcher that waits for it, hold nothing of the host but stdin, stdout and
// stderr, and none of its signal state; the watcher still reports the program's exit status when
// the host ignores SIGCHLD. Both with close_range and, as older kernels have it, without.
TEST (DetachedPrograms, StartedProgramsAndTheirWatcherHoldNothingOfTheHost)
{
    struct Case { bool closeRange; bool watched; };
    for (const auto c : { Case { true, true }, Case { true, false }, Case { false, true }, Case { false, false } })
    {
        SCOPED_TRACE (juce::String (c.closeRange ? "with" : "without") + " close_range, " + (c.watched ? "watched" : "detached"));
        const juce::TemporaryFile scratch;
        const auto folder = scratch.getFile();
        ASSERT_TRUE (folder.createDirectory());
        const auto listingFile = folder.getChildFile ("listing"), fifo = folder.getChildFile ("go");
        ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

        const HostLeftovers leftovers;
        std::set<std::string> ours; // what the test process holds before the start
        for (const auto& [fd, target] : descriptorsIn ("/proc/self/fd"))
            ours.insert (target);

        std::optional<int> exitStatus;
        std::unique_ptr<kavro::ProgramExitWatch> watch;
        bool started = false, refused = true;
        std::thread ([&] {
            if (! c.closeRange)
                refused = refuseCloseRangeOnThisThread();
            sigset_t usr1;
            sigemptyset (&usr1);
            sigaddset (&usr1, SIGUSR1);
            pthread_sigmask (SIG_BLOCK, &usr1, nullptr);
            const juce::StringArray arguments { KAVRO_DESCRIPTOR_PROBE, listingFile.getFullPathName(), fifo.getFullPathName(), "3" };
            if (c.watched)
                started = (watch = kavro::startWatchedProgram (arguments, [&] (int status) { exitStatus = status; })) != nullptr;
            else
                started = kavro::startDetachedProgram (arguments);
        }).join();
        ASSERT_TRUE (refused) << "close_range could not be refused";
        ASSERT_TRUE (started);

        // The probe has written its listing once it has the fifo open for reading.
        int go = -1;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        while ((go = open (fifo.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK)) < 0 && errno == ENXIO
               && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        ASSERT_GE (go, 0) << "the probe did not start";

        std::map<std::string, std::string> facts;
        Descriptors probeHolds;
        std::istringstream listing (listingFile.loadFileAsString().toStdString());
        for (std::string line; std::getline (listing, line);)
        {
            const auto space = line.find (' ');
            const auto key = line.substr (0, space), value = line.substr (space + 1); // targets may hold spaces
            if (std::isdigit ((unsigned char) key[0]))
                probeHolds[std::stoi (key)] = value;
            else
                facts[key] = value;
        }
        const pid_t probe = std::stoi (facts["pid"]), parent = std::stoi (facts["parent"]);

        for (const auto& [fd, target] : probeHolds)
            EXPECT_TRUE (fd <= 2 || std::to_string (fd) == facts["listing"]) << "the program holds " << fd << " " << target;
        EXPECT_EQ (signalsIn (statusLine (probe, "SigIgn")), "");
        EXPECT_EQ (signalsIn (statusLine (probe, "SigBlk")), "");

        if (c.watched)
        {
            ASSERT_NE (parent, getpid());
            ASSERT_NE (parent, 1);
            const auto watcherHolds = descriptorsIn ("/proc/" + std::to_string (parent) + "/fd");
            EXPECT_FALSE (watcherHolds.empty());
            for (const auto& [fd, target] : watcherHolds) // stdin, stdout and stderr included
                EXPECT_TRUE (target.rfind ("pipe:", 0) == 0 && ours.count (target) == 0) << "the watcher holds " << fd << " " << target;
            for (const auto* field : { "SigCgt", "SigIgn", "SigBlk" })
                EXPECT_EQ (signalsIn (statusLine (parent, field)), "") << "the watcher's " << field;
        }

        close (go); // the probe ends
        if (c.watched)
        {
            for (int i = 0; i < 5000 && ! exitStatus.has_value(); ++i)
                if (! juce::dispatchNextMessageOnSystemQueue (true))
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
            EXPECT_EQ (exitStatus, 3);
        }
        scratch.getFile().deleteRecursively();
    }
}

// A host that ignores SIGCHLD leaves the launcher no exit status to read: a fork that fails on
// the way, like a program that cannot be run, must still read as not started. Each case runs in
// a fork as a user of its own, unused by any other process (an ended program not yet reaped
// still counts), so that a process limit of 2 lets the launcher fork once, but not twice.
TEST (DetachedPrograms, AFailedForkReadsAsNotStartedWhenTheHostIgnoresChildren)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "an exact process limit takes a user of its own, which only root can become";
    static uid_t runs = 0;

    struct Case { const char* program; rlim_t processes; bool started; }; // processes 0: the usual limit
    for (const auto& c : { Case { "/bin/true", 0, true },
                           Case { "/bin/true", 2, false },
                           Case { "/dev/null", 0, false } })
    {
        SCOPED_TRACE (juce::String (c.program) + ", process limit " + juce::String ((int) c.processes));
        const uid_t user = 0x70000000u + (uid_t) getpid() * 64u + runs++ % 64u;
        const pid_t child = fork();
        if (child == 0)
        {
            signal (SIGCHLD, SIG_IGN);
            const rlimit limit { c.processes, c.processes };
            if ((c.processes != 0 && setrlimit (RLIMIT_NPROC, &limit) != 0) || setgid (user) != 0 || setuid (user) != 0)
                _exit (10);
            _exit (kavro::startDetachedProgram ({ c.program }) ? 1 : 0);
        }
        ASSERT_GT (child, 0);
        EXPECT_EQ (waitForExit (child), c.started ? 1 : 0);
    }
}
} // namespace
