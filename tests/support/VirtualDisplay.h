#pragma once

// Gives a bare virtual display what a desktop has, for every program that opens windows
// under xvfb-run (the tests and the editor benchmarks). Call before JUCE connects.

#include <cstdlib>
#include <dlfcn.h>

namespace kavro::test
{
// The window-manager atoms a desktop has; a window manager creates them when it starts.
inline constexpr const char* kDesktopAtoms[] = { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                                 "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE",
                                                 "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" };

// Tests run in parallel on one virtual display, so a window of another test process can
// vanish while the framework asks about it; as in a desktop application, such an error is
// ignored instead of ending the process.
inline int ignoreXError (void*, void*) { return 0; }

// A bare virtual display has no window manager, so the window-manager atoms the framework
// only looks up (never creates) are missing and its first window fails with BadAtom.
// Creating them before the framework connects gives the display what a desktop has.
inline void prepareVirtualDisplay()
{
    if (std::getenv ("DISPLAY") == nullptr)
        return;
    void* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (x11 == nullptr)
        return;
    using OpenDisplay = void* (*) (const char*);
    using InternAtom = unsigned long (*) (void*, const char*, int);
    using ErrorHandler = int (*) (void*, void*);
    using SetErrorHandler = ErrorHandler (*) (ErrorHandler);
    if (auto setErrorHandler = reinterpret_cast<SetErrorHandler> (dlsym (x11, "XSetErrorHandler")))
        setErrorHandler (ignoreXError);
    auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
    auto internAtom = reinterpret_cast<InternAtom> (dlsym (x11, "XInternAtom"));
    if (openDisplay == nullptr || internAtom == nullptr)
        return;
    // Kept open for the whole run: a virtual display forgets its atoms when its last client leaves.
    void* display = openDisplay (nullptr);
    if (display == nullptr)
        return;
    for (const char* name : kDesktopAtoms)
        internAtom (display, name, 0);
}
} // namespace kavro::test
