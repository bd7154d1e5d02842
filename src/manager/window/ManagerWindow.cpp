/*
 * Hosts the manager's page in a JUCE window and passes events between it and the controller.
 * Wheel, key, scroll bar and button input goes to mainView or controller; the view answers by
 * placing buttons, setting the scroll range and calling contentChanged, after which paint fetches
 * a new frame. One 100 ms timer serves both the browser child processes and the hand-off
 * connections, and stops when neither is left. Descriptor callbacks, timer ticks and posted
 * functions run on the message thread, and the component's destructor cuts them off before its
 * members go.
 */
#include "manager/window/ManagerWindow.h"

#include "manager/RoutingCheck.h"
#include "manager/SafeFiles.h"
#include "manager/view/Texts.h"


#include <unistd.h>

namespace kavro::manager::ui
{
namespace
{
constexpr int kScrollBarWidth = 14;              // DIPs
constexpr float kX11WheelNotch = 50.0f / 256.0f;  // JUCE's delta for one notch
// Counted from acceptance and not renewed by data, so a peer that sends half a frame is dropped as
// well.
constexpr juce::uint32 kHandOffMillis = 3000;
// Connections served at once; more are closed at once, so a process that opens
// connections and never writes cannot use up the window's descriptors.
constexpr std::size_t kMaxHandOffConnections = 8;

// Position and size are rounded separately: x 10.4 with width 20.4 becomes x 10 and width 20, so
// the right edge is 30 although 30.8 alone would round to 31.
juce::Rectangle<int> dipBounds(const ControlSlot& slot)
{
    return juce::Rectangle<float>(slot.x, slot.y, slot.width, slot.height).toNearestInt();
}

// The program's icon for the title bar, the task switcher and the dock: the
// gold waveform on the dark card. One size, large enough for HiDPI docks.
juce::Image programIcon(const juce::Image& logo)
{
    constexpr int kIconPixels = 256;
    juce::Image image(juce::Image::ARGB, kIconPixels, kIconPixels, true);
    juce::Graphics g(image);
    const auto card = juce::Rectangle<float>(0.0f, 0.0f, kIconPixels, kIconPixels).reduced(8.0f);
    g.setColour(argb(colour::welcomeCard));
    g.fillRoundedRectangle(card, 44.0f);
    g.setColour(argb(colour::gold).withAlpha(0.45f));
    // A stroke 3 pixels wide on a path 1.5 pixels inside the card, so its outer edge meets the
    // card's edge instead of spilling over it.
    g.drawRoundedRectangle(card.reduced(1.5f), 43.0f, 3.0f);
    g.setOpacity(1.0f);   // an image is drawn at the current colour's opacity
    // Without a valid logo the bare card still serves as the icon. Otherwise the logo is fitted,
    // with its proportions kept, into 184 by 184 pixels: 256 less 2 * 8 for the card, less 2 * 28
    // for the margin.
    if (logo.isValid())
        g.drawImage(logo, card.reduced(28.0f), juce::RectanglePlacement::centred);
    return image;
}
} // namespace

// The button for one control id. It keeps no copy of the slot but asks the view for it at each
// paint, so a changed look needs only a repaint. The view has to outlive it.
class SlotButton final : public juce::Button
{
public:
    SlotButton(MainView& owner, int controlId) : juce::Button({}), view(owner), id(controlId)
    {
        setWantsKeyboardFocus(true);
        // A click leaves the keyboard focus where it was.
        setMouseClickGrabsKeyboardFocus(false);
    }

    void paintButton(juce::Graphics& g, bool hot, bool pressed) override
    {
        // The page behind is the parent's back buffer; only the face is drawn here.
        const auto& slot = view.slot(id);
        drawButtonFace(g, getLocalBounds().toFloat(), slot, isEnabled(), hasKeyboardFocus(false), pressed, hot);
    }

    bool keyPressed(const juce::KeyPress& key) override
    {
        // JUCE's own button already reacts to Return; Space is added here. When disabled, the key
        // goes on to the base class.
        if (isEnabled() && key.isKeyCode(juce::KeyPress::spaceKey))
        {
            triggerClick();
            return true;
        }
        return juce::Button::keyPressed(key);
    }

private:
    MainView& view;
    int id;
};

ManagerComponent::RoutingCheckFunction ManagerComponent::defaultRoutingCheck()
{
    return [](const ManagerSettings& settings) { RoutingCheck(settings); };
}

// The settings are kept by reference and have to outlive the component. The view is attached last,
// once the renderer and the scroll bar are set up.
ManagerComponent::ManagerComponent(const ManagerSettings& managerSettings, AuthSession& session, PreviewMode mode,
                                   unsigned dpiOverride, RoutingCheckFunction routingCheck)
    : settings(managerSettings), routing(std::move(routingCheck)), mainView(*this, dpiOverride), frameRenderer(mainView),
      controller(*this, session, managerSettings, mode)
{
    // JUCE paints nothing behind an opaque component, so paint has to cover the whole area itself.
    setOpaque(true);
    setWantsKeyboardFocus(true);
    addChildComponent(scrollBar);
    scrollBar.addListener(this);
    scrollBar.setAutoHide(false);
    controller.attachView(&mainView);
}

// Clears alive first, so functions still queued by postToUiThread do nothing. Each descriptor is
// unregistered before it is closed, because its callback captures this and the system may reuse
// the number. Browser handlers still waiting are discarded uncalled.
ManagerComponent::~ManagerComponent()
{
    *alive = false;
    stopTimer();
    for (const auto& [fd, connection] : connections)
    {
        juce::LinuxEventLoop::unregisterFdCallback(fd);
        ::close(fd);
    }
    if (handOff.descriptor() >= 0)
        juce::LinuxEventLoop::unregisterFdCallback(handOff.descriptor());
}

juce::Button* ManagerComponent::button(int id)
{
    const auto found = buttons.find(id);
    return found != buttons.end() ? found->second.get() : nullptr;
}

int ManagerComponent::clientPixelWidth()
{
    return juce::roundToInt(static_cast<float>(getWidth() - (scrollBarShown ? kScrollBarWidth : 0)) * displayScale());
}

int ManagerComponent::clientPixelHeight()
{
    return juce::roundToInt(static_cast<float>(getHeight()) * displayScale());
}

float ManagerComponent::displayScale()
{
    return static_cast<float>(juce::Component::getApproximateScaleFactorForComponent(this));
}

// Changes what clientPixelWidth reports by 14 DIPs but starts no layout itself.
void ManagerComponent::showScrollBar(bool shown)
{
    scrollBarShown = shown;
    scrollBar.setVisible(shown);
    scrollBar.setBounds(getWidth() - kScrollBarWidth, 0, kScrollBarWidth, getHeight());
}

void ManagerComponent::setScrollRange(int maximum, int page, int position)
{
    // maximum is the last valid position while JUCE's limit lies one past it: maximum 999 with
    // page 400 gives the range 0 to 1000 and a last start of 600. Without notification, a range
    // set by the view does not come back through scrollBarMoved.
    scrollBar.setRangeLimits(0.0, static_cast<double>(maximum + 1), juce::dontSendNotification);
    scrollBar.setCurrentRange(static_cast<double>(position), static_cast<double>(page), juce::dontSendNotification);
}

std::optional<int> ManagerComponent::scrollTrackPosition()
{
    return juce::roundToInt(scrollBar.getCurrentRangeStart());
}

void ManagerComponent::scrollBarMoved(juce::ScrollBar*, double)
{
    mainView.onVScroll(5);
}

// Creates the button on first use and afterwards only updates it, so its focus and click handler
// survive a new layout. Bounds come from the slot's DIPs, not from the pixel rectangle.
void ManagerComponent::placeControl(int id, const ControlSlot& slot, const PixelRect&)
{
    auto& made = buttons[id];
    if (!made)
    {
        made = std::make_unique<SlotButton>(mainView, id);
        made->onClick = [this, id] { controller.command(id); };
        const auto order = std::find(control::tabOrder.begin(), control::tabOrder.end(), id);
        // JUCE reads 0 as "no explicit order", so positions start at 1. An id missing from
        // tabOrder yields end() and is placed after the listed ones.
        made->setExplicitFocusOrder(static_cast<int>(order - control::tabOrder.begin()) + 1);
        addChildComponent(*made);
    }
    made->setButtonText(juce::String::fromUTF8(slot.label.c_str()));
    made->setTitle(made->getButtonText());
    made->setEnabled(slot.enabled);
    made->setBounds(dipBounds(slot));
    made->setVisible(true);
    made->toFront(false);
    made->repaint();
}

// The button stays in the map for the next placeControl; an id that was never placed is ignored.
void ManagerComponent::hideControl(int id)
{
    if (auto* made = button(id))
        made->setVisible(false);
}

// Moves the focus only where that takes it from no usable control: when this component holds it
// itself, or when the window is active and the focus is nowhere or on a child that has been hidden
// or disabled.
void ManagerComponent::offerFocus(int id)
{
    auto* candidate = button(id);
    if (candidate == nullptr || !isShowing())
        return;
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    const bool windowActive = getPeer() != nullptr && getPeer()->isFocused();
    const bool focusLost = focused == nullptr
        || (isParentOf(focused) && (!focused->isVisible() || !focused->isEnabled()));
    if (focused == this || (windowActive && focusLost))
        candidate->grabKeyboardFocus();
}

void ManagerComponent::contentChanged()
{
    // Discarded before the repaint, so that paint cannot reuse the outdated frame.
    frameRenderer.discard();
    repaint();
}

void ManagerComponent::paint(juce::Graphics& g)
{
    // The frame is in device pixels while g works in DIPs, so it is shrunk by the view's scale:
    // 1479 pixels at 1.5 cover 986 DIPs.
    const float scale = mainView.scale();
    const auto& page = frameRenderer.frame(clientPixelWidth(), clientPixelHeight());
    g.fillAll(argb(colour::background));
    if (page.isValid())
        g.drawImageTransformed(page, juce::AffineTransform::scale(1.0f / scale));
}

void ManagerComponent::resized()
{
    if (scrollBarShown)
        scrollBar.setBounds(getWidth() - kScrollBarWidth, 0, kScrollBarWidth, getHeight());
    mainView.layout();
}

void ManagerComponent::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // One X11 notch is 120 wheel units, as one notch is elsewhere.
    wheelFraction += wheel.deltaY / kX11WheelNotch * 120.0f;
    // Whole units are sent and the rest is carried over, so slow touchpad movement adds up. A
    // delta of 0.001 is 0.6144 units: the first event sends nothing, the second reaches 1.2288,
    // sends 1 and keeps 0.2288.
    const int units = static_cast<int>(wheelFraction);
    wheelFraction -= static_cast<float>(units);
    if (units != 0)
        mainView.onMouseWheel(units);
}

bool ManagerComponent::keyPressed(const juce::KeyPress& key)
{
    if (key.isKeyCode(juce::KeyPress::escapeKey) && mainView.overlayOpen())
    {
        controller.closeOverlay(false);
        return true;
    }
    if (key.isKeyCode(juce::KeyPress::pageUpKey) || key.isKeyCode(juce::KeyPress::pageDownKey))
    {
        mainView.onVScroll(key.isKeyCode(juce::KeyPress::pageUpKey) ? 2 : 3);
        return true;
    }
    return false;
}

void ManagerComponent::routingCheck()
{
    routing(settings);
}

void ManagerComponent::openBrowser(const std::string& url, std::function<void(int)> finished)
{
    // Returns without waiting; timerCallback later passes the child's exit status to the handler.
    browsers.emplace_back(openInBrowser(url), std::move(finished));
    startTimer(100);
}

void ManagerComponent::openInstalledAppsSettings()
{
    // The qualifier is needed: inside the class the bare name means this method, which would then
    // call itself without end.
    manager::openInstalledAppsSettings();
}

InstallState ManagerComponent::detectInstallation()
{
    return manager::detectInstallation(settings);
}

bool ManagerComponent::verifyInstaller()
{
    return verifyPayloadInstaller(settings, payloadInstallerPath(moduleDirectory()));
}

int ManagerComponent::launchInstaller()
{
    return manager::launchInstaller(settings, payloadInstallerPath(moduleDirectory()));
}

void ManagerComponent::chooseDiagnosticsFile(std::function<void(std::optional<std::filesystem::path>)> chosen)
{
    // Held in a member because launchAsync returns at once and the dialog needs the object until
    // it closes.
    chooser = std::make_unique<juce::FileChooser>(
        juce::String::fromUTF8(localizedText("Support-Diagnose speichern", "Save Support Diagnostics").c_str()),
        juce::File::getSpecialLocation(juce::File::userDocumentsDirectory).getChildFile("Kavro-Software-Manager-Diagnose.txt"),
        "*.txt", false);
    const int flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
        | juce::FileBrowserComponent::warnAboutOverwriting;
    chooser->launchAsync(flags, [chosen = std::move(chosen)](const juce::FileChooser& dialog) {
        const auto file = dialog.getResult();
        // A cancelled dialog yields an empty File.
        if (file == juce::File())
            chosen(std::nullopt);
        else
            chosen(std::filesystem::path(file.getFullPathName().toStdString()));
    });
}

// True means queued, not yet run. The lambda owns a share of the flag and can therefore still read
// it after the component is gone.
bool ManagerComponent::postToUiThread(std::function<void()> function)
{
    return juce::MessageManager::callAsync([flag = alive, function = std::move(function)] {
        if (*flag)
            function();
    });
}

// Unlike offerFocus, this takes the focus even from another usable control.
void ManagerComponent::focusControl(int id)
{
    if (auto* made = button(id); made != nullptr && made->isShowing())
        made->grabKeyboardFocus();
}

void ManagerComponent::timerCallback()
{
    // The browser starter's exit, reaped without blocking.
    for (auto it = browsers.begin(); it != browsers.end();)
    {
        if (const auto status = platform::finishedChildStatus(it->first))
        {
            auto finished = std::move(it->second);
            it = browsers.erase(it);
            finished(*status);
        }
        else
        {
            ++it;
        }
    }
    // A silent peer is dropped after its time.
    const auto now = juce::Time::getMillisecondCounter();
    // Collected first, because dropConnection erases from the map this loop walks.
    std::vector<int> expired;
    // Unsigned subtraction survives the wrap of the millisecond counter: opened at 4294967000 and
    // checked at 3000, the age is 3296, and the connection expires.
    for (const auto& [fd, connection] : connections)
        if (now - connection.openedAt > kHandOffMillis)
            expired.push_back(fd);
    for (const int fd : expired)
        dropConnection(fd);
    if (browsers.empty() && connections.empty())
        stopTimer();
}

bool ManagerComponent::listenForHandOff(const std::filesystem::path& socket)
{
    if (!handOff.listen(socket))
        return false;
    juce::LinuxEventLoop::registerFdCallback(handOff.descriptor(), [this](int) { acceptHandOff(); });
    return true;
}

void ManagerComponent::acceptHandOff()
{
    const int fd = handOff.acceptSameUser();
    if (fd < 0)
        return;
    if (connections.size() >= kMaxHandOffConnections)
    {
        ::close(fd);
        return;
    }
    // The window comes up as soon as a connection is accepted, whether or not a valid URL follows.
    if (onRaise)
        onRaise();
    // dropConnection erases the entry, so a reused descriptor number starts with a fresh reader.
    connections[fd].openedAt = juce::Time::getMillisecondCounter();
    startTimer(100);
    juce::LinuxEventLoop::registerFdCallback(fd, [this](int ready) {
        auto found = connections.find(ready);
        if (found == connections.end())
            return;
        const auto status = found->second.reader.feed(ready);
        if (status == platform::HandOffReader::Status::NeedMore)
            return;
        // Kept outside the map entry, since dropConnection destroys the reader before the
        // controller gets the URL. A status other than Complete leaves it empty, and the
        // connection just ends.
        std::optional<std::u16string> url;
        if (status == platform::HandOffReader::Status::Complete)
            url = decodeHandOffFrame(found->second.reader.tag, found->second.reader.data);
        // Has to precede the drop, which frees the buffer.
        wipe(found->second.reader.data);   // the callback URL, with its code
        dropConnection(ready);
        if (url)
        {
            controller.callback(*url);
            wipe(*url);
        }
    });
}

// Unregisters before closing, so the event loop never polls a closed or reused number. Erasing
// also invalidates references into the entry.
void ManagerComponent::dropConnection(int fd)
{
    juce::LinuxEventLoop::unregisterFdCallback(fd);
    ::close(fd);
    connections.erase(fd);
}

// component and icon are both taken from content before release hands it to the window, which owns
// it from then on. The narrow start size equals the minimum size.
ManagerWindow::ManagerWindow(std::unique_ptr<ManagerComponent> content, bool narrow)
    : juce::DocumentWindow("Kavro Software Manager", argb(colour::background), juce::DocumentWindow::allButtons),
      component(content.get()), icon(programIcon(content->renderer().logo()))
{
    setUsingNativeTitleBar(true);
    setResizable(true, false);
    setResizeLimits(800, 560, 16384, 16384);
    component->onRaise = [this] { raise(); };
    setContentOwned(content.release(), false);
    centreWithSize(narrow ? 800 : 1000, narrow ? 560 : 650);
}

void ManagerWindow::parentHierarchyChanged()
{
    juce::DocumentWindow::parentHierarchyChanged();
    if (auto* peer = getPeer(); peer != nullptr && icon.isValid())
        peer->setIcon(icon);
}

// The controller may refuse to close; the message loop, and with it the program's run, ends only
// when it agrees.
void ManagerWindow::closeButtonPressed()
{
    if (component->app().requestClose())
        juce::MessageManager::getInstance()->stopDispatchLoop();
}

bool ManagerWindow::keyPressed(const juce::KeyPress& key)
{
    // Keys that reach the frame (nothing inside has the focus) still scroll and close the overlay.
    return component->keyPressed(key) || juce::DocumentWindow::keyPressed(key);
}

// Restores a minimised window first, then brings it to the front with the focus.
void ManagerWindow::raise()
{
    setMinimised(false);
    setVisible(true);
    toFront(true);
}
} // namespace kavro::manager::ui
