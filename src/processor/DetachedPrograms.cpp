#include "processor/DetachedPrograms.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace kavro
{
namespace
{
// Everything from a fork to the exec runs in a copy of a host with many threads: only
// async-signal-safe calls, no allocation, no locks. What it needs is prepared before the fork,
// and the children fork with _Fork, which runs no fork handlers (the allocator's take locks).

// The launcher's own pipe ends a child keeps, in ascending order (-1: none).
struct KeptDescriptors
{
    int fds[2];

    KeptDescriptors (int a, int b) : fds { std::min (a, b), std::max (a, b) } {}
    bool contains (int fd) const { return fd == fds[0] || fd == fds[1]; }
};

// The descriptors a child walks one by one when it can neither close a range nor list its own:
// up to the process's limit, found before the fork.
int highestDescriptorToWalk()
{
    rlimit limit {};
    if (getrlimit (RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > (1u << 20))
        return (1 << 20) - 1;
    return (int) limit.rlim_cur - 1;
}

// The descriptor an entry of /proc/self/fd names; -1 for "." and "..".
int descriptorNamed (const char* name)
{
    if (*name == 0)
        return -1;
    int fd = 0;
    for (; *name != 0; ++name)
    {
        if (*name < '0' || *name > '9' || fd > (1 << 30) / 10)
            return -1;
        fd = fd * 10 + (*name - '0');
    }
    return fd;
}

// Closes every descriptor from `lowest` up but the kept ones: the host's sockets, devices and
// lock files stay with the host, close-on-exec or not. A kernel without close_range (before 5.9)
// gets them closed one by one, as /proc lists them, or up to the limit without /proc.
void closeDescriptorsExcept (int lowest, KeptDescriptors kept, int highestToWalk)
{
    bool ranges = true;
    unsigned from = (unsigned) lowest;
    for (const int fd : kept.fds)
    {
        if (fd < lowest)
            continue;
        if ((unsigned) fd > from && close_range (from, (unsigned) fd - 1, 0) != 0)
        {
            ranges = false;
            break;
        }
        from = (unsigned) fd + 1;
    }
    if (ranges && close_range (from, ~0u, 0) == 0)
        return;

    const int listing = open ("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing >= 0)
    {
        alignas (dirent64) char buffer[4096];
        ssize_t n;
        while ((n = getdents64 (listing, buffer, sizeof (buffer))) > 0)
            for (ssize_t at = 0; at < n;)
            {
                const auto* entry = reinterpret_cast<const dirent64*> (buffer + at);
                at += entry->d_reclen;
                const int fd = descriptorNamed (entry->d_name);
                if (fd >= lowest && fd != listing && ! kept.contains (fd))
                    close (fd);
            }
        close (listing);
        if (n == 0)
            return;
    }
    for (int fd = lowest; fd <= highestToWalk; ++fd)
        if (! kept.contains (fd))
            close (fd);
}

// Exec keeps ignored signals and the mask, and the watcher, which never execs, would run the
// host's handlers (a SIGTERM there would quit the standalone program): every child starts from
// the defaults.
void resetSignals()
{
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    sigemptyset (&defaults.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal)
        sigaction (signal, &defaults, nullptr); // SIGKILL, SIGSTOP and the C library's own refuse
    sigset_t none;
    sigemptyset (&none);
    sigprocmask (SIG_SETMASK, &none, nullptr);
}

[[noreturn]] void reportFailure (int execPipe, int error)
{
    [[maybe_unused]] const auto written = write (execPipe, &error, sizeof (error));
    _exit (127);
}

[[noreturn]] void runProgram (const char* path, char* const* argv, int execPipe)
{
    execve (path, argv, environ);
    reportFailure (execPipe, errno);
}

// The first child starts a session and forks the second, then exits, so the second belongs to
// the system. The second runs the program, or, when watched, runs it as its own child, waits for
// it and writes its exit status into exitPipe. Every failure on the way writes its errno into
// execPipe, which every other writer closes, so the caller reads it empty once the program runs.
bool startOrphan (const juce::StringArray& arguments, int* exitStatusPipe)
{
    if (arguments.isEmpty() || ! juce::File::isAbsolutePath (arguments[0]))
        return false;
    std::vector<std::string> strings;
    for (const auto& a : arguments)
        strings.push_back (a.toStdString());
    std::vector<char*> argv;
    for (auto& s : strings)
        argv.push_back (s.data());
    argv.push_back (nullptr);
    const char* path = argv[0];
    const int highestToWalk = highestDescriptorToWalk();

    int execPipe[2];
    if (pipe2 (execPipe, O_CLOEXEC) != 0)
        return false;
    int exitPipe[2] = { -1, -1 };
    const bool watched = exitStatusPipe != nullptr;
    if (watched && pipe2 (exitPipe, O_CLOEXEC) != 0)
    {
        close (execPipe[0]);
        close (execPipe[1]);
        return false;
    }

    const pid_t first = fork();
    if (first == 0)
    {
        // Of the host, the program keeps stdin, stdout and stderr only.
        resetSignals();
        closeDescriptorsExcept (3, { execPipe[1], exitPipe[1] }, highestToWalk);
        setsid();
        const pid_t second = _Fork();
        if (second < 0)
            reportFailure (execPipe[1], errno);
        if (second > 0)
            _exit (0);
        if (! watched)
            runProgram (path, argv.data(), execPipe[1]);

        const pid_t program = _Fork();
        if (program < 0)
            reportFailure (execPipe[1], errno);
        if (program == 0)
            runProgram (path, argv.data(), execPipe[1]);
        close (execPipe[1]); // the program reports through its own copy
        closeDescriptorsExcept (0, { exitPipe[1], -1 }, highestToWalk); // stdin, stdout, stderr too
        int status = 0;
        pid_t waited;
        while ((waited = waitpid (program, &status, 0)) < 0 && errno == EINTR)
        {
        }
        if (waited != program)
            _exit (1); // the pipe closes empty, which reads as a failure
        const int code = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        // A reader that has gone ends the watcher here, by SIGPIPE.
        [[maybe_unused]] const auto written = write (exitPipe[1], &code, sizeof (code));
        _exit (0);
    }

    close (execPipe[1]);
    if (watched)
        close (exitPipe[1]);
    bool started = false;
    if (first > 0)
    {
        // A host that ignores SIGCHLD or reaps its children itself leaves nothing to wait for;
        // then the pipe alone tells.
        int status = 0;
        pid_t waited;
        while ((waited = waitpid (first, &status, 0)) < 0 && errno == EINTR) // it only forks: at once
        {
        }
        const bool firstFailed = waited == first && ! (WIFEXITED (status) && WEXITSTATUS (status) == 0);
        int error = 0;
        ssize_t n;
        while ((n = read (execPipe[0], &error, sizeof (error))) < 0 && errno == EINTR)
        {
        }
        started = n == 0 && ! firstFailed;
    }
    close (execPipe[0]);

    if (watched)
    {
        if (started)
            *exitStatusPipe = exitPipe[0];
        else
            close (exitPipe[0]);
    }
    return started;
}
} // namespace

bool startDetachedProgram (const juce::StringArray& arguments)
{
    return startOrphan (arguments, nullptr);
}

std::unique_ptr<ProgramExitWatch> startWatchedProgram (const juce::StringArray& arguments,
                                                       std::function<void (int exitStatus)> onExit)
{
    int exitStatusPipe = -1;
    if (! startOrphan (arguments, &exitStatusPipe))
        return nullptr;
    return std::make_unique<ProgramExitWatch> (exitStatusPipe, std::move (onExit));
}

ProgramExitWatch::ProgramExitWatch (int exitStatusPipe, std::function<void (int)> callback)
    : pipe (exitStatusPipe), onExit (std::move (callback))
{
    fcntl (pipe, F_SETFL, fcntl (pipe, F_GETFL) | O_NONBLOCK);
    startTimer (100);
}

ProgramExitWatch::~ProgramExitWatch()
{
    stopTimer();
    if (pipe >= 0)
        close (pipe);
}

void ProgramExitWatch::timerCallback()
{
    int status = -1;
    const auto n = read (pipe, &status, sizeof (status));
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return; // still running
    stopTimer();
    close (pipe);
    pipe = -1;
    if (onExit)
        onExit (n == (ssize_t) sizeof (status) ? status : -1); // a watcher that died reports a failure
}

juce::File findProgramOnPath (const juce::String& name)
{
    for (const auto& folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
    {
        if (! juce::File::isAbsolutePath (folder))
            continue;
        const auto candidate = juce::File (folder).getChildFile (name);
        if (candidate.existsAsFile() && access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
            return candidate;
    }
    return {};
}
} // namespace kavro
