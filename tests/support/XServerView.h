#pragma once

// What the X server itself says about windows, for tests that must see the program as a desktop
// sees it (which windows are mapped, where they are, what they show), on a virtual display of
// the test's own. Include after any framework header: Xlib defines short macro names.

#include "VirtualDisplay.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace kavro::test
{
// A virtual display started for one test, with no window manager and no atom made for it. Xvfb
// chooses a free display number itself, so tests beside other displays on the machine never collide.
class OwnDisplay
{
public:
    explicit OwnDisplay (const char* screen = "1280x1024x24")
    {
        int fds[2];
        if (pipe (fds) != 0)
            return;
        const auto fd = std::to_string (fds[1]);
        const char* argv[] = { "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp", nullptr };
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

struct WindowBounds
{
    int x = 0, y = 0, width = 0, height = 0;
    int right() const { return x + width; }
    int bottom() const { return y + height; }
};

inline std::vector<Window> mappedTopLevelWindows (Display* x)
{
    XSync (x, False);
    std::vector<Window> mapped;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (x, DefaultRootWindow (x), &root, &parent, &children, &count) == 0)
        return mapped;
    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes;
        if (XGetWindowAttributes (x, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
            mapped.push_back (children[i]);
    }
    if (children != nullptr)
        XFree (children);
    return mapped;
}

inline std::string windowName (Display* x, Window w)
{
    // The framework sets WM_NAME as UTF-8 text, which XFetchName does not read.
    XTextProperty name {};
    std::string result;
    if (XGetWMName (x, w, &name) != 0 && name.value != nullptr)
    {
        result.assign (reinterpret_cast<const char*> (name.value), name.nitems);
        XFree (name.value);
    }
    return result;
}

inline WindowBounds screenBounds (Display* x, Window w)
{
    XWindowAttributes a;
    if (XGetWindowAttributes (x, w, &a) == 0)
        return {};
    Window unused = 0;
    int sx = 0, sy = 0;
    XTranslateCoordinates (x, w, DefaultRootWindow (x), 0, 0, &sx, &sy, &unused);
    return { sx, sy, a.width, a.height };
}

inline std::string describe (Display* x, const std::vector<Window>& windows)
{
    std::string text;
    for (auto w : windows)
    {
        const auto b = screenBounds (x, w);
        text += (text.empty() ? "\"" : ", \"") + windowName (x, w) + "\" " + std::to_string (b.x) + " " + std::to_string (b.y)
              + " " + std::to_string (b.width) + " x " + std::to_string (b.height);
    }
    return text.empty() ? "none" : text;
}

// Mouse input as the display's own devices make it: a move to a screen point, then the left
// button pressed or released there; wait runs after each step, so the program can answer it.
inline void buttonAt (Display* x, int sx, int sy, bool press, const std::function<void()>& wait)
{
    XTestFakeMotionEvent (x, -1, sx, sy, CurrentTime);
    XFlush (x);
    wait();
    XTestFakeButtonEvent (x, 1, press ? True : False, CurrentTime);
    XFlush (x);
    wait();
}

// What a window manager gives a display when it starts.
inline void createDesktopAtoms (Display* x)
{
    for (const char* name : kDesktopAtoms)
        XInternAtom (x, name, False);
    XSync (x, False);
}
} // namespace kavro::test
