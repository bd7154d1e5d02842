#pragma once

// What the X server itself says about windows, for tests that must see the program as a desktop
// sees it (which windows are mapped, where they are, what they show), on a virtual display of
// the test's own. Include after any framework header: Xlib defines short macro names.

#include "OwnDisplay.h"
#include "VirtualDisplay.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace kavro::test
{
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

// The mapped top-level windows once they are as expected, or as they are after the program had
// about five seconds (wait runs between looks) to map or unmap them: a loaded machine can take
// longer than any fixed pause.
inline std::vector<Window> mappedTopLevelWindowsOnce (Display* x, const std::function<bool (const std::vector<Window>&)>& expected,
                                                      const std::function<void()>& wait)
{
    auto mapped = mappedTopLevelWindows (x);
    for (int look = 0; look < 50 && ! expected (mapped); ++look)
    {
        wait();
        mapped = mappedTopLevelWindows (x);
    }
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
