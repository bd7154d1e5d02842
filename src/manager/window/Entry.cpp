/*
 * Takes the program from its arguments to its exit code. runManager parses the command line, loads
 * the settings and then chooses between a repair run, a hand-off to a running instance, a snapshot
 * and the window. The order matters: a repair run ends before the instance lock and the GUI are
 * touched, and a normal start takes the lock before JUCE starts, so a second start passes on its
 * URL and leaves without opening a window. Exceptions from the snapshot and window runs end in a
 * notice and exit code 1.
 */
#include "manager/window/Entry.h"

#include "manager/RoutingCheck.h"
#include "manager/SafeFiles.h"
#include "manager/Text.h"
#include "manager/platform/SingleInstance.h"
#include "manager/view/CommandLine.h"
#include "manager/view/Texts.h"
#include "manager/window/ManagerWindow.h"

namespace kavro::manager::ui
{
namespace
{
ManagerSettings settingsBesideProgram()
{
    try
    {
        // Looked up in the program's own folder, so the working directory has no influence.
        return loadManagerSettings(moduleDirectory() / kManagerSettingsFileName);
    }
    catch (const std::exception&)
    {
        return {};   // no service: sign-in and the installer say so when used
    }
}

int repairRun(const ManagerSettings& settings)
{
    // Any answer but NoneRunning ends the run with code 2, so an unclear probe counts like a
    // running instance.
    if (platform::probeInstance() != platform::InstanceProbe::NoneRunning)
        return 2;
    try
    {
        RoutingCheck(settings);
        return 0;
    }
    catch (const std::exception&)
    {
        return 2;
    }
}

// Shows the notice, runs the loop until it is closed.
void noticeAndWait(const std::string& text, bool isError)
{
    // showNotice returns at once; the loop below keeps the process alive and delivers the click,
    // and the callback then ends that loop.
    showNotice(text, isError, [] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
    juce::MessageManager::getInstance()->runDispatchLoop();
}

int snapshotRun(const ManagerSettings& settings, const std::string& file)
{
    platform::CurlHttpsTransport transport;
    platform::SodiumSessionSealer sealer;
    SessionStore store(sealer);
    AuthSession session(settings, transport, store);
    ManagerComponent component(settings, session, PreviewMode::Snapshot, 144);
    // 800 by 560 at the 144 DPI given above makes the 1200 by 840 pixels that writePng renders.
    component.setSize(800, 560);
    component.app().start();
    // A relative name is resolved against the working directory; an absolute path is taken as it
    // is.
    const auto target = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(file.c_str()));
    return component.renderer().writePng(target) ? 0 : 1;
}

int windowRun(const ManagerSettings& settings, const CommandLine& line, platform::InstanceLock* lock)
{
    // Each object is handed to a later one, so the order of declaration counts: destruction runs
    // backwards, and the window goes before the session, store and transport.
    platform::CurlHttpsTransport transport;
    platform::SodiumSessionSealer sealer;
    SessionStore store(sealer);
    AuthSession session(settings, transport, store);
    auto content = std::make_unique<ManagerComponent>(settings, session, line.mode, 0u);
    // Taken before the move below, which leaves content empty.
    auto* component = content.get();
    ManagerWindow window(std::move(content), line.narrow);
    // Previews never listen; a listener that cannot bind leaves the window working without hand-off.
    if (lock != nullptr)
        component->listenForHandOff(lock->socketPath());
    // Must come before the focus call, because JUCE gives keyboard focus only to a component that
    // is showing.
    window.setVisible(true);
    component->grabKeyboardFocus();   // the layout then hands it to the first enabled button
    component->app().start();
    juce::MessageManager::getInstance()->runDispatchLoop();
    return 0;
}
} // namespace

void markAsStandaloneProgram()
{
    // Never called: the manager has its own main and no JUCEApplication.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
}

void showNotice(const std::string& text, bool isError, std::function<void()> closed)
{
    const auto options = juce::MessageBoxOptions()
                             .withIconType(isError ? juce::MessageBoxIconType::WarningIcon
                                                   : juce::MessageBoxIconType::InfoIcon)
                             .withTitle("Kavro Software Manager")
                             .withMessage(juce::String::fromUTF8(text.c_str()))
                             .withButton("OK");
    // Returns before the box is closed, so a message loop has to run for the callback to arrive.
    // The callback must not be empty, since it is called without a check.
    juce::AlertWindow::showAsync(options, [closed = std::move(closed)](int) { closed(); });
}

int runManager(const std::vector<std::string>& arguments)
{
    const auto line = parseCommandLine(arguments);
    const auto settings = settingsBesideProgram();
    if (line.kind == CommandLine::Kind::Repair)
        return repairRun(settings);

    // Declared at this level so that it lives through the whole window run. It stays empty for
    // previews, and windowRun then gets a null pointer.
    std::optional<platform::InstanceLock> lock;
    if (line.kind == CommandLine::Kind::Normal)
    {
        lock.emplace();
        switch (lock->acquire())
        {
            case platform::InstanceLock::Outcome::Failed: return 1;
            case platform::InstanceLock::Outcome::AnotherRuns:
            {
                // Stays empty when the second start has no URL; the hand-off is sent even then,
                // and its success decides the exit code.
                std::optional<std::string> frame;
                if (line.url)
                    frame = encodeHandOffFrame(utf8ToWide(*line.url));
                return platform::sendHandOff(lock->socketPath(), frame) ? 0 : 1;
            }
            case platform::InstanceLock::Outcome::First: break;
        }
    }

    // Only runs that show something start the GUI.
    markAsStandaloneProgram();
    // Has to outlive every JUCE object below, including the notice shown from the catch block, so
    // the try block lies inside its scope.
    juce::ScopedJuceInitialiser_GUI gui;
    // Only a first instance gets here with a URL, because the switch above has already returned
    // when another one runs.
    if (line.kind == CommandLine::Kind::Normal && line.url)
    {
        // No sign-in was started in this process: the URL cannot be used.
        noticeAndWait(localizedText("Bitte den Manager öffnen und die Anmeldung dort erneut starten.",
                                    "Open the manager and start signing in again."),
                      false);
        return 0;
    }
    try
    {
        if (line.kind == CommandLine::Kind::Snapshot)
            return snapshotRun(settings, line.snapshotFile);
        return windowRun(settings, line, lock ? &*lock : nullptr);
    }
    catch (const std::exception&)
    {
        noticeAndWait(localizedText("Der Manager konnte nicht gestartet werden.", "The manager couldn’t be started."), true);
        return 1;
    }
}
} // namespace kavro::manager::ui
