// Xlib lives apart from the tests: its macros (None, Success, Status) clash with theirs.
#include "window/WindowSupport.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace kavro::manager::test
{
// The icon as the window system holds it: _NET_WM_ICON of the peer's X window,
// read on a connection of the test's own (the atom must exist already).
juce::Image windowSystemIcon(juce::ComponentPeer& peer)
{
    juce::Image icon;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return icon;
    const Atom property = XInternAtom(display, "_NET_WM_ICON", True);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (property != None
        && XGetWindowProperty(display, reinterpret_cast<Window>(peer.getNativeHandle()), property, 0, 1L << 24, False,
                              XA_CARDINAL, &type, &format, &count, &remaining, &data) == Success
        && data != nullptr && format == 32 && count >= 2)
    {
        // Format 32 arrives as one long per value: width, height, then ARGB rows.
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        const auto width = static_cast<int>(values[0]), height = static_cast<int>(values[1]);
        if (width > 0 && height > 0 && count == 2 + static_cast<unsigned long>(width) * static_cast<unsigned long>(height))
        {
            icon = juce::Image(juce::Image::ARGB, width, height, true);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    icon.setPixelAt(x, y, juce::Colour(static_cast<juce::uint32>(values[2 + y * width + x])));
        }
    }
    if (data != nullptr)
        XFree(data);
    XCloseDisplay(display);
    return icon;
}
} // namespace kavro::manager::test
