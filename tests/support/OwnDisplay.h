#pragma once

// Virtual displays of a test's own, and programs started on them. No Xlib here: a test that
// only starts a process on its own display can include this beside the framework's headers.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace kavro::test
{
// A virtual display started for one test, with no window manager and no atom made for it. Xvfb
// chooses a free display number itself, so tests beside other displays on the machine never collide.
// It never resets: a server resets when its last client leaves, and a client connecting during
// the reset is refused, so a program that connects after another one left would fail at random.
class OwnDisplay
{
public:
    explicit OwnDisplay (const char* screen = "1280x1024x24")
    {
        int fds[2];
        if (pipe (fds) != 0)
            return;
        const auto fd = std::to_string (fds[1]);
        const char* argv[] = { "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp", "-noreset", nullptr };
        const bool spawned = posix_spawnp (&pid, "Xvfb", nullptr, nullptr, const_cast<char**> (argv), environ) == 0;
        close (fds[1]);
        if (! spawned)
            pid = 0;
        char text[16] = {};
        pollfd waitFor { fds[0], POLLIN, 0 };
        if (spawned && poll (&waitFor, 1, 10000) == 1 && read (fds[0], text, sizeof (text) - 1) > 0)
            name = ":" + std::to_string (std::atoi (text));
        close (fds[0]);
    }

    ~OwnDisplay()
    {
        if (pid > 0)
        {
            kill (pid, SIGTERM);
            waitpid (pid, nullptr, 0);
        }
    }

    // This process's environment, pointed at the display.
    std::vector<std::string> environment (const std::vector<std::string>& replaced = {}) const
    {
        std::vector<std::string> result { "DISPLAY=" + name };
        for (const auto& r : replaced)
            result.push_back (r);
        auto isReplaced = [&] (const char* e)
        {
            for (const auto& r : result)
                if (std::strncmp (e, r.c_str(), r.find ('=') + 1) == 0)
                    return true;
            return std::strncmp (e, "XAUTHORITY=", 11) == 0;
        };
        for (char** e = environ; *e != nullptr; ++e)
            if (! isReplaced (*e))
                result.emplace_back (*e);
        return result;
    }

    std::string name; // empty when the display did not start

private:
    pid_t pid = 0;
};

// Starts a program with an argument list and an environment; its process id, or 0.
inline pid_t startProgram (const std::vector<std::string>& arguments, const std::vector<std::string>& environment)
{
    std::vector<char*> argv, envp;
    for (const auto& a : arguments)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);
    for (const auto& e : environment)
        envp.push_back (const_cast<char*> (e.c_str()));
    envp.push_back (nullptr);
    pid_t pid = 0;
    return posix_spawn (&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) == 0 ? pid : 0;
}

// The exit status, 128 + the signal for a program a signal ended, or -1 when it is still
// running after the time given.
inline int waitForExit (pid_t pid, int milliseconds)
{
    for (int waited = 0; waited <= milliseconds; waited += 50)
    {
        int status = 0;
        if (waitpid (pid, &status, WNOHANG) == pid)
            return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        usleep (50 * 1000);
    }
    return -1;
}

// What one case run in a process of its own reported: its exit status and, from its XML report,
// how many cases ran to completion (a skipped case does not) and how many failures they had.
struct CaseRun
{
    int exitStatus = -1;
    int completed = 0;
    int failures = 0;

    // The one case ran, to its end, and passed: a filter that matches nothing, or a case that
    // skips itself, fails here instead of passing unseen.
    bool passed() const { return exitStatus == 0 && completed == 1 && failures == 0; }
};

inline std::ostream& operator<< (std::ostream& out, const CaseRun& run)
{
    return out << "exit status " << run.exitStatus << ", cases completed " << run.completed << ", failures " << run.failures;
}

inline int countOccurrences (const std::string& text, const std::string& what)
{
    int n = 0;
    for (auto at = text.find (what); at != std::string::npos; at = text.find (what, at + what.size()))
        ++n;
    return n;
}

// Runs one disabled case of this test executable (given as "Suite.DISABLED_Name") in a process
// of its own on a virtual display of its own, where no other test takes the window's focus.
inline CaseRun runOwnDisplayCase (const std::string& caseName, const char* screen = "1280x1024x24",
                                  int timeoutMilliseconds = 180000)
{
    CaseRun run;
    OwnDisplay display (screen);
    char self[4096] = {};
    if (display.name.empty() || readlink ("/proc/self/exe", self, sizeof (self) - 1) <= 0)
        return run;
    char report[] = "/tmp/kavro-case-XXXXXX";
    const int fd = mkstemp (report);
    if (fd < 0)
        return run;
    close (fd);
    const auto child = startProgram ({ self, "--gtest_also_run_disabled_tests", "--gtest_filter=" + caseName,
                                       std::string ("--gtest_output=xml:") + report },
                                     display.environment());
    if (child > 0)
    {
        run.exitStatus = waitForExit (child, timeoutMilliseconds);
        if (run.exitStatus == -1)
        {
            kill (child, SIGKILL);
            waitpid (child, nullptr, 0);
        }
    }
    std::stringstream xml;
    xml << std::ifstream (report).rdbuf();
    std::remove (report);
    run.completed = countOccurrences (xml.str(), "status=\"run\" result=\"completed\"");
    run.failures = countOccurrences (xml.str(), "<failure ");
    return run;
}
} // namespace kavro::test
