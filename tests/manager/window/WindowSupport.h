#pragma once

#include "manager/window/ManagerWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace juce
{
// JUCE's own step of its message loop (juce_events), used to pump events in tests.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

namespace kavro::manager::test
{
// Handles the window system's events for a while, or until the condition holds.
inline bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 5000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline)
    {
        if (done && done())
            return true;
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done ? done() : true;
}

inline void pumpFor(int milliseconds)
{
    pumpUntil(nullptr, milliseconds);
}

// A left click at a point of the component, through its window's peer as the mouse would.
inline void click(juce::Component& target, juce::Point<int> local)
{
    auto* peer = target.getPeer();
    const auto position = peer->getComponent().getLocalPoint(&target, local).toFloat();
    const auto now = juce::Time::getCurrentTime().toMilliseconds();
    const auto source = juce::MouseInputSource::InputSourceType::mouse;
    peer->handleMouseEvent(source, position, juce::ModifierKeys(), juce::MouseInputSource::defaultPressure, 0.0f, now);
    peer->handleMouseEvent(source, position, juce::ModifierKeys::leftButtonModifier,
                           juce::MouseInputSource::defaultPressure, 0.0f, now + 1);
    peer->handleMouseEvent(source, position, juce::ModifierKeys(), juce::MouseInputSource::defaultPressure, 0.0f, now + 2);
    pumpFor(50);
}

inline void pressKey(juce::Component& target, int keyCode)
{
    target.getPeer()->handleKeyPress(juce::KeyPress(keyCode));
    pumpFor(30);
}

// The icon the window system holds for the peer's window (its _NET_WM_ICON),
// or an invalid image when it has none.
juce::Image windowSystemIcon(juce::ComponentPeer& peer);

// Writes the component as the screen shows it into the build tree and prints the path.
inline std::string screenshot(juce::Component& component, const std::string& name)
{
    const auto image = component.createComponentSnapshot(component.getLocalBounds(), true, 1.0f);
    const auto file = juce::File(KAVRO_TEST_BUILD_DIR).getChildFile("manager-screenshots").getChildFile(name + ".png");
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat().writeImageToStream(image, out);
    out.flush();
    std::printf("screenshot: %s\n", file.getFullPathName().toRawUTF8());
    return file.getFullPathName().toStdString();
}
} // namespace kavro::manager::test
