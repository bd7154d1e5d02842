// The first click into a text field after a menu or the browser window took the display's focus:
// the field must get the keys typed next, in the editor's own window and inside a host's window.
// Each case runs in a process of its own on a display of its own, driven by the display's own
// mouse and keyboard (XTest), so no other test takes the window's focus while it runs.

#include "EditorTestSupport.h"

#include "processor/PluginProcessor.h"

#include "support/XServerView.h" // after the framework: Xlib defines short macro names

#include <algorithm>
#include <cmath>
#include <string>

using namespace kavro::test;

namespace
{
// The display's own mouse and keyboard, on the display this process's windows are on.
struct DisplayInput
{
    Display* x = XOpenDisplay (nullptr);
    juce::Point<int> pointer;

    ~DisplayInput()
    {
        if (x != nullptr)
            XCloseDisplay (x);
    }

    // Lets the program answer for a while. The framework can take input into its queue while it
    // waits for a reply of the display, and then sleep until the display sends more; a person's
    // hand never holds the mouse quite still, so here too the pointer trembles by a pixel.
    void settle (int milliseconds)
    {
        for (int waited = 0; waited < milliseconds; waited += 50)
        {
            pumpMessages (std::min (50, milliseconds - waited));
            XTestFakeMotionEvent (x, -1, pointer.x + 1, pointer.y, CurrentTime);
            XTestFakeMotionEvent (x, -1, pointer.x, pointer.y, CurrentTime);
            XFlush (x);
        }
        pumpMessages (10);
    }

    void moveTo (juce::Point<int> screen)
    {
        pointer = screen;
        XTestFakeMotionEvent (x, -1, screen.x, screen.y, CurrentTime);
        XFlush (x);
        settle (60);
    }

    // Press and release sent together, as a quick click arrives: the program reads both at once.
    void click (juce::Point<int> screen, int times = 1)
    {
        moveTo (screen);
        for (int i = 0; i < times; ++i)
        {
            XTestFakeButtonEvent (x, 1, True, CurrentTime);
            XTestFakeButtonEvent (x, 1, False, CurrentTime);
        }
        XFlush (x);
        settle (400);
    }

    void click (juce::Component& c, int times = 1) { click (c.localPointToGlobal (c.getLocalBounds().getCentre()), times); }

    void key (KeySym symbol, bool press)
    {
        XTestFakeKeyEvent (x, XKeysymToKeycode (x, symbol), press ? True : False, CurrentTime);
        XFlush (x);
        settle (20);
    }

    // Types a text as a person does, capitals with Shift held.
    void type (const std::string& text)
    {
        for (const char c : text)
        {
            const bool capital = c >= 'A' && c <= 'Z';
            const char name[2] = { (char) (capital ? c - 'A' + 'a' : c), 0 };
            const KeySym symbol = c == '.' ? XK_period : c == ' ' ? XK_space : c == '\n' ? XK_Return : XStringToKeysym (name);
            if (capital)
                key (XK_Shift_L, true);
            key (symbol, true);
            key (symbol, false);
            if (capital)
                key (XK_Shift_L, false);
        }
        settle (200);
    }

    // Lets the program run on until the condition holds, for at most the time given.
    bool waitFor (const std::function<bool()>& condition, int milliseconds = 3000)
    {
        for (int waited = 0; ! condition(); waited += 50)
        {
            if (waited >= milliseconds)
                return false;
            settle (50);
        }
        return true;
    }

    // The display itself no longer shows the window (the program may hold its unmapping back for
    // a while): a click before that lands on the window that is going.
    bool isUnmapped (Window w)
    {
        XWindowAttributes a;
        return XGetWindowAttributes (x, w, &a) == 0 || a.map_state != IsViewable;
    }

    Window focusWindow() const
    {
        Window focused = 0;
        int revert = 0;
        XGetInputFocus (x, &focused, &revert);
        return focused;
    }
};

Window windowOf (juce::Component& c)
{
    return (Window) (juce::pointer_sized_uint) c.getWindowHandle();
}

// The pop-up menu on the screen, if one is showing.
juce::Component* shownMenu()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c->isShowing() && c->getPeer() != nullptr
                                                && (c->getPeer()->getStyleFlags() & juce::ComponentPeer::windowIsTemporary) != 0
                                                && dynamic_cast<juce::TooltipWindow*> (c) == nullptr)
            return c;
    return nullptr;
}

// The editor in a window as its user meets it: the standalone program's own window, or a
// host's window that the editor's view is placed in as a child window, as a plug-in host does.
// The host's window is made by another toolkit (plain Xlib here), as in any host: a window of
// this framework would share the editor's focus state.
struct EditorInAWindow
{
    enum Kind { ownWindow, insideHost };

    EditorInAWindow (Kind k, int width, DisplayInput& in) : kind (k), input (in)
    {
        editor.reset (static_cast<KavroSynthesizerAudioProcessorEditor*> (processor->createEditor()));
        editor->setSize (width, (int) std::lround (width / kavro::layout::kAspectRatio));
        if (kind == ownWindow)
        {
            window.setTopLeftPosition (20, 20);
            window.setContentNonOwned (editor.get(), true);
            window.addToDesktop();
            window.setVisible (true);
        }
        else
        {
            auto* x = input.x;
            hostsWindow = XCreateSimpleWindow (x, DefaultRootWindow (x), 20, 20, (unsigned) editor->getWidth(),
                                              (unsigned) editor->getHeight(), 0, 0, 0);
            XStoreName (x, hostsWindow, "Host");
            XMapWindow (x, hostsWindow);
            XSync (x, False);
            // The plug-in's view: a component that wants no focus of its own, holding the editor.
            view.setSize (editor->getWidth(), editor->getHeight());
            view.addAndMakeVisible (*editor);
            view.addToDesktop (0, (void*) (juce::pointer_sized_uint) hostsWindow);
            view.setVisible (true);
        }
        pumpMessages (400);
        // The pointer's first entry tells the framework where a child window lies on the screen.
        input.moveTo (editor->getScreenBounds().getCentre());
    }

    ~EditorInAWindow()
    {
        view.removeFromDesktop();
        window.clearContentComponent();
        editor.reset();
        processor.reset();
        if (hostsWindow != 0)
        {
            XDestroyWindow (input.x, hostsWindow);
            XSync (input.x, False);
        }
    }

    // The window the editor's keys arrive through.
    Window editorWindow() { return windowOf (kind == ownWindow ? (juce::Component&) window : view); }

    const char* name() const { return kind == ownWindow ? "own window" : "host window"; }

    Kind kind;
    DisplayInput& input;
    std::unique_ptr<KavroSynthesizerAudioProcessor> processor = makeProcessor();
    std::unique_ptr<KavroSynthesizerAudioProcessorEditor> editor;
    juce::DocumentWindow window { "Kavro Synthesizer", juce::Colours::black, juce::DocumentWindow::closeButton, false };
    juce::Component view;
    Window hostsWindow = 0;
};

// Chooses a program from the PRESET list with the mouse; the menu takes the display's focus.
void choosePresetFromList (EditorInAWindow& w, DisplayInput& input)
{
    auto& e = *w.editor;
    const int before = w.processor->getCurrentProgram();
    input.click (e.presetBox);
    ASSERT_TRUE (input.waitFor ([] { return shownMenu() != nullptr; })) << w.name() << ": the PRESET list did not open";
    auto* menu = shownMenu();
    // The list opens with the current program over the box: take the item two rows below it.
    std::vector<juce::Rectangle<int>> items;
    for (auto* item : menu->getChildren())
        if (item->isVisible() && menu->getScreenBounds().contains (item->getScreenBounds()))
            items.push_back (item->getScreenBounds());
    std::sort (items.begin(), items.end(), [] (auto a, auto b) { return a.getY() < b.getY(); });
    const int boxY = e.presetBox.getScreenBounds().getCentreY();
    const auto current = std::find_if (items.begin(), items.end(), [boxY] (auto r) { return r.getBottom() > boxY; });
    ASSERT_GE (items.end() - current, 3) << w.name() << ": no item below the current one";
    const auto menuWindow = windowOf (*menu);
    input.click (current[2].getCentre());
    ASSERT_TRUE (input.waitFor ([&] { return shownMenu() == nullptr && input.isUnmapped (menuWindow); }))
        << w.name() << ": the PRESET list stayed open";
    ASSERT_NE (w.processor->getCurrentProgram(), before) << w.name() << ": no program was chosen";
    // What the fault needs: the window lost the display's focus to the menu.
    ASSERT_NE (input.focusWindow(), w.editorWindow()) << w.name();
}

int arpTempoTenths (KavroSynthesizerAudioProcessor& p)
{
    return (int) (p.arpTempoWord.load() & kavro::kArpTempoMask);
}

// The text fields of the editor, each opened with one click (the value entry with a double
// click on its knob), typed into, and what the typing must have done.
struct FieldCase
{
    const char* field;
    std::function<juce::Component& (KavroSynthesizerAudioProcessorEditor&)> target;
    int clicks;
    std::string typed;
    std::function<void (EditorInAWindow&)> check;
};

const std::vector<FieldCase>& fieldCases()
{
    static const std::vector<FieldCase> cases {
        { "PATCH NAME", [] (auto& e) -> juce::Component& { return e.patchNameField; }, 1, "Pad",
          [] (EditorInAWindow& w) {
              EXPECT_EQ (w.editor->patchNameField.getText(), "Pad") << w.name();
              EXPECT_EQ (w.editor->saveButton.getButtonText(), "SAVE") << w.name();
          } },
        { "ARP BPM", [] (auto& e) -> juce::Component& { return e.bpmValue; }, 1, "96.5\n",
          [] (EditorInAWindow& w) {
              EXPECT_EQ (arpTempoTenths (*w.processor), 965) << w.name();
              EXPECT_EQ (w.editor->bpmValue.getText(), "96.5") << w.name();
          } },
        { "value entry", [] (auto& e) -> juce::Component& { return e.cutoffKnob; }, 2, "1000\n",
          [] (EditorInAWindow& w) {
              EXPECT_EQ (w.editor->findKnobValueEntry(), nullptr) << w.name() << ": the entry did not apply";
              EXPECT_FLOAT_EQ (w.processor->getParameterTree().getRawParameterValue ("cutoff")->load(), 1000.0f)
                  << w.name();
          } },
    };
    return cases;
}

void typeIntoEachFieldAfterAMenu (EditorInAWindow& w, DisplayInput& input, const juce::String& screenshotName)
{
    auto& e = *w.editor;
    e.setLowerLeftPage (1); // the ARP page shows the BPM field
    pumpMessages (100);
    for (const auto& c : fieldCases())
    {
        SCOPED_TRACE (c.field);
        choosePresetFromList (w, input);
        input.click (c.target (e), c.clicks);
        // On a display of the test's own the window must get the focus; not getting it is a fault.
        ASSERT_EQ (input.focusWindow(), w.editorWindow()) << w.name() << ": the display did not give the window its focus";
        input.type (c.typed);
        if (c.typed == "Pad")
            writeScreenshot (e, screenshotName);
        c.check (w);
        EXPECT_FALSE (e.isShiftOn()) << w.name() << ": typing toggled SHIFT";

        // What a failed row leaves open would take the next row's first click.
        e.bpmValue.hideEditor (true);
        e.closeKnobValueEntry();
        if (e.isShiftOn())
        {
            e.shiftButton.setToggleState (false, juce::dontSendNotification);
            e.refreshShiftLabels();
        }
        pumpMessages (100);
    }
}

// Opens the preset browser as its user does: "OPEN BROWSER...", the CATEGORY list's last item.
void openBrowserFromCategoryList (EditorInAWindow& w, DisplayInput& input)
{
    auto& e = *w.editor;
    input.click (e.categoryBox);
    ASSERT_TRUE (input.waitFor ([] { return shownMenu() != nullptr; })) << "the CATEGORY list did not open";
    auto* menu = shownMenu();
    juce::Rectangle<int> last;
    for (auto* item : menu->getChildren())
        if (item->isVisible() && item->getScreenBounds().getY() > last.getY())
            last = item->getScreenBounds();
    const auto menuWindow = windowOf (*menu);
    input.click (last.getCentre());
    ASSERT_TRUE (input.waitFor ([&] { return input.isUnmapped (menuWindow) && e.browserWindow->isShowing(); }))
        << "the browser did not open";
}
} // namespace

TEST (TextFieldFocus, FirstClickAfterAMenuTypesIntoTheFieldInTheEditorsOwnWindow)
{
    const auto run = runOwnDisplayCase ("TextFieldFocusProcess.DISABLED_OwnWindow");
    EXPECT_TRUE (run.passed()) << run;
}

TEST (TextFieldFocus, FirstClickAfterAMenuTypesIntoTheFieldInAHostsWindow)
{
    const auto run = runOwnDisplayCase ("TextFieldFocusProcess.DISABLED_HostWindow");
    EXPECT_TRUE (run.passed()) << run;
}

// The browser's search field has the keys when the browser opens (the first time and again),
// and after working in the browser one click into PATCH NAME gives the editor's field the keys.
TEST (TextFieldFocus, TheBrowserAndTheEditorEachTypeIntoTheFieldClickedOrOpened)
{
    const auto run = runOwnDisplayCase ("TextFieldFocusProcess.DISABLED_BrowserAndEditor");
    EXPECT_TRUE (run.passed()) << run;
}

//==============================================================================
// The cases the tests above run, each in its own process on its own display.

TEST (TextFieldFocusProcess, DISABLED_OwnWindow)
{
    DisplayInput input;
    ASSERT_NE (input.x, nullptr);
    for (const int width : { kavro::layout::kInitialWidth, 1320 })
    {
        SCOPED_TRACE (width);
        EditorInAWindow w (EditorInAWindow::ownWindow, width, input);
        typeIntoEachFieldAfterAMenu (w, input, "text-field-focus-own-window-" + juce::String (width));
    }
}

TEST (TextFieldFocusProcess, DISABLED_HostWindow)
{
    DisplayInput input;
    ASSERT_NE (input.x, nullptr);
    EditorInAWindow w (EditorInAWindow::insideHost, kavro::layout::kInitialWidth, input);
    typeIntoEachFieldAfterAMenu (w, input, "text-field-focus-host-window");
}

TEST (TextFieldFocusProcess, DISABLED_BrowserAndEditor)
{
    DisplayInput input;
    ASSERT_NE (input.x, nullptr);
    EditorInAWindow w (EditorInAWindow::ownWindow, kavro::layout::kInitialWidth, input);
    auto& e = *w.editor;
    auto browserWindow = [&] { return windowOf (*e.browserWindow); };

    for (const int opening : { 1, 2 })
    {
        SCOPED_TRACE ("opening " + std::to_string (opening));
        openBrowserFromCategoryList (w, input);
        ASSERT_EQ (input.focusWindow(), browserWindow()) << "the display did not give the browser its focus";
        e.searchField.clear();
        input.type ("bass");
        EXPECT_EQ (e.searchField.getText(), "bass");

        input.click (e.patchNameField);
        ASSERT_EQ (input.focusWindow(), w.editorWindow()) << "the display did not give the editor's window its focus";
        input.type ("Pad");
        EXPECT_EQ (e.patchNameField.getText(), "Pad");
        EXPECT_FALSE (e.isShiftOn()) << "typing toggled SHIFT";

        // Back in the browser with one click into its search field.
        input.click (e.searchField);
        input.type (" keys");
        EXPECT_EQ (e.searchField.getText(), "bass keys");
        writeScreenshot (*e.browserWindow, "text-field-focus-browser-" + juce::String (opening));
        e.browserWindow->closeButtonPressed();
        input.settle (200);
    }
}
