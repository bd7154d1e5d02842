// The editor view as a host and the X server see it. Each case runs in a process of its own on
// a virtual display of its own: the framework reads the display's window-manager atoms once per
// process, and a display keeps every atom an earlier client created. So a case can see a bare
// display (as a validator's editor test does) or one with a desktop's atoms, never a mixture.

#include "HostedPlugin.h"

#include "support/XServerView.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

using namespace kavro::test;

namespace
{
void pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

constexpr const char* kProcessSuite = "HostedEditorProcess";

// Runs one of the process cases below in this executable, on a display of its own; only the
// case's own report of having run that one case to its end passes it.
::testing::AssertionResult runCaseOnOwnDisplay (const char* caseName)
{
    const auto run = runOwnDisplayCase (std::string (kProcessSuite) + ".DISABLED_" + caseName);
    if (run.passed())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << caseName << ": " << run;
}

void clickAt (Display* x, juce::Point<int> p)
{
    const auto wait = [] { pump (100); };
    buttonAt (x, p.x, p.y, true, wait);
    buttonAt (x, p.x, p.y, false, wait);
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
    EXPECT_TRUE (runCaseOnOwnDisplay ("CreateEditorOnABareDisplay"));
}

TEST (HostedEditor, InAHostWindowOnlyTheHostsWindowIsMappedAndNoXErrorOccurs)
{
    EXPECT_TRUE (runCaseOnOwnDisplay ("OpenAndCloseInAHostWindow"));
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
    Display* x = XOpenDisplay (nullptr);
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
            mapped = mappedTopLevelWindowsOnce (x, [] (auto& m) { return m.size() == 2; }, [] { pump (100); });
            ASSERT_EQ (mapped.size(), 2u) << "no menu: " << describe (x, mapped);
            const auto menu = screenBounds (x, mapped[0] == hostWindow ? mapped[1] : mapped[0]);
            clickAt (x, { menu.x + menu.width / 2, menu.bottom() - 9 });
            const auto other = [&] (const std::vector<Window>& m) { return m[0] == hostWindow ? m[1] : m[0]; };
            mapped = mappedTopLevelWindowsOnce (
                x, [&] (auto& m) { return m.size() == 2 && windowName (x, other (m)) == kBrowserTitle; }, [] { pump (100); });
            ASSERT_EQ (mapped.size(), 2u) << describe (x, mapped);
            EXPECT_EQ (windowName (x, other (mapped)), kBrowserTitle);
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
