// The standalone program: the framework's standalone window and plug-in holder around the shared
// processor and editor, with two things the framework's own application leaves out on Linux:
// the sound in use is kept when the program is ended by a signal (logout, kill, Ctrl+C), and the
// window never grows past the display's user area.

#include "standalone/WindowFit.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <cerrno>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace kavro::standalone
{
namespace
{
// Signals that end the program. Each becomes a normal quit on the message thread, which saves
// the sound's state as the close button does; the handler itself only writes to a pipe.
constexpr int kQuitSignals[] = { SIGTERM, SIGHUP, SIGINT };
int quitSignalPipe[2] = { -1, -1 };

extern "C" void onQuitSignal (int)
{
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = write (quitSignalPipe[1], &byte, 1);
    errno = savedErrno;
}

class Window : public juce::StandaloneFilterWindow
{
public:
    Window (const juce::String& title, juce::PropertySet* settings)
        : juce::StandaloneFilterWindow (title,
                                        juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                        settings, false)
    {
        fitIntoUserArea (true);
    }

    void resized() override
    {
        juce::StandaloneFilterWindow::resized();
        fitIntoUserArea (true);
    }

    void moved() override
    {
        juce::StandaloneFilterWindow::moved();
        fitIntoUserArea (false); // another display may have another user area; where the user puts it stays
    }

private:
    // Caps the editor's size so that the whole window fits the user area of its display, and
    // moves a window that grew across the area's edge back inside.
    void fitIntoUserArea (bool keepInside)
    {
        auto* processor = getAudioProcessor();
        auto* editor = processor != nullptr ? processor->getActiveEditor() : nullptr;
        auto* limits = editor != nullptr ? editor->getConstrainer() : nullptr;
        const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds());
        if (limits == nullptr || display == nullptr || fitting)
            return;
        const juce::ScopedValueSetter<bool> guard (fitting, true);

        if (editor != fittedEditor)
        {
            fittedEditor = editor;
            editorMaximum = { limits->getMaximumWidth(), limits->getMaximumHeight() };
        }

        const auto frame = [this]
        {
            if (auto* peer = getPeer())
                if (const auto native = peer->getFrameSizeIfPresent())
                    return *native;
            return juce::BorderSize<int>();
        }();
        const auto area = display->userArea;
        const auto editorBounds = editor->getScreenBounds();
        const int frameWidth = frame.getLeftAndRight() + getWidth() - editorBounds.getWidth();
        const int frameHeight = frame.getTopAndBottom() + getHeight() - editorBounds.getHeight();
        const auto largest = largestFittingEditor (area.getWidth(), area.getHeight(), frameWidth, frameHeight,
                                                   { limits->getMinimumWidth(), limits->getMinimumHeight() },
                                                   editorMaximum, limits->getFixedAspectRatio());
        if (largest.width != limits->getMaximumWidth() || largest.height != limits->getMaximumHeight())
            editor->setResizeLimits (limits->getMinimumWidth(), limits->getMinimumHeight(), largest.width, largest.height);

        if (! keepInside)
            return;
        const auto outer = frame.addedTo (getScreenBounds());
        const auto inside = outer.constrainedWithin (area);
        if (inside.getPosition() != outer.getPosition())
            setTopLeftPosition (getPosition() + (inside.getPosition() - outer.getPosition()));
    }

    bool fitting = false;
    juce::Component* fittedEditor = nullptr;
    EditorSize editorMaximum {};
};

class Application : public juce::JUCEApplication
{
public:
    Application()
    {
        // Where the framework's own standalone application keeps them, so earlier settings are found.
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.folderName = "~/.config";
        properties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        window = std::make_unique<Window> (getApplicationName(), properties.getUserSettings());
        window->setVisible (true);
        quitOnSignals();
    }

    void shutdown() override
    {
        if (quitSignalPipe[0] >= 0)
            juce::LinuxEventLoop::unregisterFdCallback (quitSignalPipe[0]);
        window = nullptr;
        properties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->pluginHolder->savePluginState();

        // A modal dialog first closes; the quit is asked again once it has.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
            juce::Timer::callAfterDelay (100, [] {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        else
            quit();
    }

private:
    void quitOnSignals()
    {
        if (pipe2 (quitSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        juce::LinuxEventLoop::registerFdCallback (quitSignalPipe[0], [this] (int fd) {
            char bytes[16];
            while (read (fd, bytes, sizeof (bytes)) > 0)
            {
            }
            systemRequestedQuit();
        });

        // Replaces the framework's Ctrl+C handler, which quits without saving.
        struct sigaction action = {};
        action.sa_handler = onQuitSignal;
        sigemptyset (&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (const int signal : kQuitSignals)
            sigaction (signal, &action, nullptr);
    }

    juce::ApplicationProperties properties;
    std::unique_ptr<Window> window;
};
} // namespace
} // namespace kavro::standalone

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new kavro::standalone::Application();
}
