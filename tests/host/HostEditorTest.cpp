// The editor view as a host and the X server see it. Each case runs in a process of its own on
// a virtual display of its own: the framework reads the display's window-manager atoms once per
// process, and a display keeps every atom an earlier client created. So a case can see a bare
// display (as a validator's editor test does) or one with a desktop's atoms, never a mixture.

#include "HostedPlugin.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <atomic>
#include <cstdio>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
void pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// A virtual display started for one case; Xvfb chooses a free display number itself, so runs
// beside other displays on the machine never collide.
class OwnDisplay
{
public:
    OwnDisplay()
    {
        int fds[2];
        if (pipe (fds) != 0)
            return;
        const auto fd = std::to_string (fds[1]);
        const char* argv[] = { "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", nullptr };
        const bool spawned = posix_spawnp (&pid, "Xvfb", nullptr, nullptr, const_cast<char**> (argv), environ) == 0;
        close (fds[1]);
        if (spawned)
        {
            char text[16] = {};
            pollfd waitFor { fds[0], POLLIN, 0 };
            if (poll (&waitFor, 1, 10000) == 1 && read (fds[0], text, sizeof (text) - 1) > 0)
                name = ":" + std::to_string (std::atoi (text));
        }
        else
            pid = 0;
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

    std::string name; // empty when the display did not start

private:
    pid_t pid = 0;
};

// Runs one of the process cases below in this executable, on a display of its own; its exit status.
int runCaseOnOwnDisplay (const char* caseName)
{
    OwnDisplay display;
    if (display.name.empty())
        return -1;

    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
    const auto filter = std::string ("--gtest_filter=HostedEditorProcess.DISABLED_") + caseName;
    const char* argv[] = { self.c_str(), "--gtest_also_run_disabled_tests", filter.c_str(), nullptr };

    std::vector<std::string> environment { "DISPLAY=" + display.name };
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp (*e, "DISPLAY=", 8) != 0 && std::strncmp (*e, "XAUTHORITY=", 11) != 0)
            environment.emplace_back (*e);
    std::vector<char*> envp;
    for (auto& e : environment)
        envp.push_back (e.data());
    envp.push_back (nullptr);

    pid_t child = 0;
    if (posix_spawn (&child, self.c_str(), nullptr, nullptr, const_cast<char**> (argv), envp.data()) != 0)
        return -1;
    int status = 0;
    waitpid (child, &status, 0);
    return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
}

//==============================================================================
// What the X server says, on a connection of the test's own.

std::vector<Window> mappedTopLevelWindows (Display* x)
{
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

juce::String windowName (Display* x, Window w)
{
    // The framework sets WM_NAME as UTF-8 text, which XFetchName does not read.
    XTextProperty name {};
    juce::String result;
    if (XGetWMName (x, w, &name) != 0 && name.value != nullptr)
    {
        result = juce::String::fromUTF8 (reinterpret_cast<const char*> (name.value), (int) name.nitems);
        XFree (name.value);
    }
    return result;
}

juce::Rectangle<int> screenBounds (Display* x, Window w)
{
    XWindowAttributes a;
    if (XGetWindowAttributes (x, w, &a) == 0)
        return {};
    Window unused = 0;
    int sx = 0, sy = 0;
    XTranslateCoordinates (x, w, DefaultRootWindow (x), 0, 0, &sx, &sy, &unused);
    return { sx, sy, a.width, a.height };
}

juce::String describe (Display* x, const std::vector<Window>& windows)
{
    juce::StringArray names;
    for (auto w : windows)
        names.add ("\"" + windowName (x, w) + "\" " + screenBounds (x, w).toString());
    return names.joinIntoString (", ");
}

// A click as the display's own input devices make it.
void clickAt (Display* x, juce::Point<int> screenPoint)
{
    XTestFakeMotionEvent (x, -1, screenPoint.x, screenPoint.y, CurrentTime);
    XFlush (x);
    pump (150);
    XTestFakeButtonEvent (x, 1, True, CurrentTime);
    XFlush (x);
    pump (60);
    XTestFakeButtonEvent (x, 1, False, CurrentTime);
    XFlush (x);
}

// The window-manager atoms a desktop has; a window manager creates them at its start.
void createDesktopAtoms (Display* x)
{
    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                              "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE",
                              "_NET_WM_STATE_HIDDEN" })
        XInternAtom (x, name, False);
    XSync (x, False);
}

std::atomic<int> xErrors { 0 };

// Counts every X error of the process (both the host's and the plug-in's connection) and names it.
int countXError (Display* x, XErrorEvent* e)
{
    char text[128] = {};
    XGetErrorText (x, e->error_code, text, sizeof (text));
    std::fprintf (stderr, "X error: %s (request %d, resource 0x%lx)\n", text, (int) e->request_code, e->resourceid);
    ++xErrors;
    return 0;
}

// The editor's category choice, in the editor's pixels at its initial size (design rectangle
// (38, 340, 170, 28) at scale 0.75 with the canvas offset).
constexpr juce::Point<int> kCategoryChoice { 142, 312 };
constexpr const char* kBrowserTitle = "Kavro Synthesizer - Preset Browser";
} // namespace

TEST (HostedEditor, OnABareDisplayCreatingTheEditorMapsNothingAndTheHostLives)
{
    EXPECT_EQ (runCaseOnOwnDisplay ("CreateEditorOnABareDisplay"), 0);
}

TEST (HostedEditor, InAHostWindowOnlyTheHostsWindowIsMappedAndNoXErrorOccurs)
{
    EXPECT_EQ (runCaseOnOwnDisplay ("OpenAndCloseInAHostWindow"), 0);
}

//==============================================================================
// The cases the tests above run, each in its own process on its own display.
using HostedEditorProcess = HostedPluginTest;

TEST_F (HostedEditorProcess, DISABLED_CreateEditorOnABareDisplay)
{
    // No window manager ever ran here and no X error handler is installed: an X error ends the process.
    Display* x = XOpenDisplay (nullptr);
    ASSERT_NE (x, nullptr);
    ASSERT_EQ (XInternAtom (x, "WM_PROTOCOLS", True), (Atom) None) << "the display is not bare";

    auto instance = createPrepared (44100.0, 512);
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());
    for (int round = 0; round < 2; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        pump (300);
        XSync (x, False);
        const auto mapped = mappedTopLevelWindows (x);
        EXPECT_TRUE (mapped.empty()) << describe (x, mapped);
        editor.reset();
        pump (100);
    }
    instance->releaseResources();
    XCloseDisplay (x);
}

TEST_F (HostedEditorProcess, DISABLED_OpenAndCloseInAHostWindow)
{
    Display* x = XOpenDisplay (nullptr); // kept open: a display forgets its atoms when its last client leaves
    ASSERT_NE (x, nullptr);
    createDesktopAtoms (x);
    XSetErrorHandler (countXError);

    auto instance = createPrepared (44100.0, 512);
    ASSERT_NE (instance, nullptr);

    juce::DocumentWindow host ("Host", juce::Colours::black, 0, false);
    host.setUsingNativeTitleBar (true);
    host.setTopLeftPosition (40, 40);
    host.addToDesktop();

    for (int round = 0; round < 10; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        host.setContentNonOwned (editor.get(), true);
        host.setVisible (true);
        pump (400);
        EXPECT_EQ (editor->getWidth(), 1044);
        EXPECT_EQ (editor->getHeight(), 768);

        XSync (x, False);
        const auto hostWindow = (Window) (juce::pointer_sized_uint) host.getWindowHandle();
        auto mapped = mappedTopLevelWindows (x);
        EXPECT_EQ (mapped, std::vector<Window> { hostWindow }) << describe (x, mapped);

        if (round < 2)
        {
            // OPEN BROWSER... in the category choice: the menu's last item.
            clickAt (x, editor->getScreenPosition() + kCategoryChoice);
            pump (500);
            XSync (x, False);
            mapped = mappedTopLevelWindows (x);
            ASSERT_EQ (mapped.size(), 2u) << "no menu: " << describe (x, mapped);
            const auto menu = screenBounds (x, mapped[0] == hostWindow ? mapped[1] : mapped[0]);
            clickAt (x, { menu.getCentreX(), menu.getBottom() - 9 });
            pump (600);
            XSync (x, False);
            mapped = mappedTopLevelWindows (x);
            juce::StringArray names;
            for (auto w : mapped)
                names.add (windowName (x, w));
            EXPECT_EQ (mapped.size(), 2u) << describe (x, mapped);
            EXPECT_TRUE (names.contains (kBrowserTitle)) << describe (x, mapped);
        }

        host.clearContentComponent();
        editor.reset();
        pump (200);
        XSync (x, False);
        mapped = mappedTopLevelWindows (x);
        EXPECT_EQ (mapped, std::vector<Window> { hostWindow }) << "after closing the editor: " << describe (x, mapped);
    }

    host.removeFromDesktop();
    instance->releaseResources();
    pump (100);
    XSync (x, False);
    EXPECT_EQ (xErrors.load(), 0);
    XSetErrorHandler (nullptr);
    XCloseDisplay (x);
}
