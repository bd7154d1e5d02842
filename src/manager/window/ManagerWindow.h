/*
 * Declares the component that joins view, renderer and controller, and the top-level window that
 * owns it. The component implements both interfaces, so the view and the controller reach JUCE
 * only through it. The window fills in onRaise, which the component calls when another instance
 * connects.
 */
#pragma once

// The manager's window on JUCE: one component that is the view's host and the
// controller's platform, a button per control slot, the scroll bar, and the
// hand-off listener of the first instance.

#include "manager/platform/SingleInstance.h"
#include "manager/view/App.h"
#include "manager/window/Drawing.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <map>
#include <memory>

namespace kavro::manager::ui
{
class SlotButton;

class ManagerComponent final : public juce::Component,
                               public ViewHost,
                               public AppPlatform,
                               private juce::ScrollBar::Listener,
                               private juce::Timer
{
public:
    using RoutingCheckFunction = std::function<void(const ManagerSettings&)>;
    // settings is stored by reference and must outlive the component. Passing another routing
    // function replaces the default check.
    ManagerComponent(const ManagerSettings& settings, AuthSession& session, PreviewMode mode, unsigned dpiOverride,
                     RoutingCheckFunction routing = defaultRoutingCheck());
    static RoutingCheckFunction defaultRoutingCheck();
    ~ManagerComponent() override;

    App& app() { return controller; }
    MainView& view() { return mainView; }
    FrameRenderer& renderer() { return frameRenderer; }
    // Null until the id has been placed for the first time.
    juce::Button* button(int id);
    std::function<void()> onRaise;   // bring the window to the front

    // ViewHost
    int clientPixelWidth() override;
    int clientPixelHeight() override;
    float displayScale() override;
    void showScrollBar(bool shown) override;
    void setScrollRange(int maximum, int page, int position) override;
    std::optional<int> scrollTrackPosition() override;
    void placeControl(int id, const ControlSlot& slot, const PixelRect& pixels) override;
    void hideControl(int id) override;
    void offerFocus(int id) override;
    void contentChanged() override;

    // AppPlatform
    void routingCheck() override;
    void openBrowser(const std::string& url, std::function<void(int)> finished) override;
    void openInstalledAppsSettings() override;
    InstallState detectInstallation() override;
    bool verifyInstaller() override;
    int launchInstaller() override;
    void chooseDiagnosticsFile(std::function<void(std::optional<std::filesystem::path>)> chosen) override;
    bool postToUiThread(std::function<void()> function) override;
    void focusControl(int id) override;

    // Serves the hand-off socket of the first instance through the event loop.
    bool listenForHandOff(const std::filesystem::path& socket);

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed(const juce::KeyPress& key) override;

private:
    void scrollBarMoved(juce::ScrollBar* bar, double newRangeStart) override;
    void timerCallback() override;
    void acceptHandOff();
    void dropConnection(int fd);

    const ManagerSettings& settings;
    RoutingCheckFunction routing;
    // Shared with the functions queued by postToUiThread, which may run after the component is
    // destroyed; the destructor sets it to false.
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
    // Order matters from here on: members are destroyed in reverse, so the buttons go before the
    // view they refer to, and the controller and the renderer go before it too.
    MainView mainView;
    FrameRenderer frameRenderer;
    App controller;
    juce::ScrollBar scrollBar { true };
    // Filled on demand by placeControl; hidden buttons stay in it.
    std::map<int, std::unique_ptr<SlotButton>> buttons;
    std::vector<std::pair<pid_t, std::function<void(int)>>> browsers;   // each with its sign-in's handler
    // Keeps the asynchronous save dialog alive; the next dialog replaces it.
    std::unique_ptr<juce::FileChooser> chooser;
    platform::HandOffServer handOff;
    // One accepted peer: the bytes read so far and the time of acceptance, from which its expiry
    // is counted.
    struct Connection
    {
        platform::HandOffReader reader;
        juce::uint32 openedAt = 0;
    };
    // Keyed by descriptor. An entry exists exactly as long as its descriptor is open and
    // registered.
    std::map<int, Connection> connections;
    bool scrollBarShown = false;
    // Wheel units not yet sent, between -1 and 1 after each event.
    float wheelFraction = 0;
};

// The frame around the component: title bar, size limits, icon and closing.
class ManagerWindow final : public juce::DocumentWindow
{
public:
    ManagerWindow(std::unique_ptr<ManagerComponent> content, bool narrow);
    void closeButtonPressed() override;
    bool keyPressed(const juce::KeyPress& key) override;
    void raise();
    ManagerComponent& content() { return *component; }
    // Every new peer gets the program's icon.
    void parentHierarchyChanged() override;

private:
    // Not owning; the window holds the component as its content.
    ManagerComponent* component;
    juce::Image icon;
};
} // namespace kavro::manager::ui
