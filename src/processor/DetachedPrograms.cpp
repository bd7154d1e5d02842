#include "processor/DetachedPrograms.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace kavro
{
namespace
{
// Only async-signal-safe calls happen between fork and exec: everything is prepared before.
// The first child starts a session and forks the second, then exits, so the second belongs to
// the system. The second runs the program, or, when watched, runs it as its own child, waits for
// it and writes its exit status into exitPipe. execPipe carries the exec error, if any, and is
// closed by every other writer, so the caller reads it empty once the program runs.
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
        setsid();
        const pid_t second = fork();
        if (second != 0)
            _exit (second < 0 ? 1 : 0);

        auto runProgram = [&]
        {
            execve (path, argv.data(), environ);
            const int error = errno;
            [[maybe_unused]] const auto written = write (execPipe[1], &error, sizeof (error));
            _exit (127);
        };
        if (! watched)
            runProgram();

        const pid_t program = fork();
        if (program == 0)
            runProgram();
        close (execPipe[1]);
        signal (SIGPIPE, SIG_IGN); // a watcher whose reader has gone just ends
        int status = 0;
        int code = 127;
        if (program > 0)
        {
            while (waitpid (program, &status, 0) < 0 && errno == EINTR)
            {
            }
            code = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        }
        [[maybe_unused]] const auto written = write (exitPipe[1], &code, sizeof (code));
        _exit (0);
    }

    close (execPipe[1]);
    if (watched)
        close (exitPipe[1]);
    bool started = false;
    if (first > 0)
    {
        int status = 0;
        while (waitpid (first, &status, 0) < 0 && errno == EINTR) // it only forks: at once
        {
        }
        int error = 0;
        ssize_t n;
        while ((n = read (execPipe[0], &error, sizeof (error))) < 0 && errno == EINTR)
        {
        }
        started = WIFEXITED (status) && WEXITSTATUS (status) == 0 && n == 0;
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
