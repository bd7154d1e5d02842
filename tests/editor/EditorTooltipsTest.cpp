// Tooltips as the user meets them: the mouse resting on a control of the editor or of the preset
// browser shows that control's tooltip in that window, drawn as the look and feel draws it.

#include "EditorTestSupport.h"

using namespace kavro::test;

namespace
{
// Rests the mouse on a control, the display's pointer included (the tooltip goes where the
// pointer is), until its window's tooltip shows or two seconds pass.
juce::TooltipWindow* restMouseOn (juce::Component& control, juce::TooltipWindow& tooltips)
{
    // Tooltips show only for the application that has the focus, as the window a user works in.
    if (auto* window = control.getTopLevelComponent(); ! juce::Process::isForegroundProcess())
    {
        window->toFront (true);
        for (int i = 0; i < 100 && ! juce::Process::isForegroundProcess(); ++i)
            pumpMessages (10);
    }
    juce::Desktop::setMousePosition (control.getScreenBounds().getCentre());
    moveMouseOver (control);
    const auto end = juce::Time::getMillisecondCounter() + 2000;
    while (! tooltips.isVisible() && juce::Time::getMillisecondCounter() < end)
        pumpMessages (20);
    return tooltips.isVisible() ? &tooltips : nullptr;
}

// What the tooltip window shows, against the look and feel drawing the expected text at its size.
void expectShows (juce::TooltipWindow& tip, const juce::String& text)
{
    const auto shown = tip.createComponentSnapshot (tip.getLocalBounds(), false, 1.0f);
    // An opaque component's snapshot starts from black.
    juce::Image expected (juce::Image::RGB, tip.getWidth(), tip.getHeight(), true);
    {
        juce::Graphics g (expected);
        tip.getLookAndFeel().drawTooltip (g, text, tip.getWidth(), tip.getHeight());
    }
    ASSERT_EQ (shown.getBounds(), expected.getBounds());
    int differing = 0;
    for (int y = 0; y < shown.getHeight(); ++y)
        for (int x = 0; x < shown.getWidth(); ++x)
            differing += shown.getPixelAt (x, y) != expected.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (differing, 0) << text;
}

// Parks the display's pointer where it was, with no tooltip left showing.
struct PointerKeeper
{
    juce::Point<int> where = juce::Desktop::getMousePosition();
    ~PointerKeeper() { juce::Desktop::setMousePosition (where); }
};
} // namespace

TEST (EditorTooltips, HoveringManagerShowsItsTooltipInTheEditorWindow)
{
    PointerKeeper pointer;
    OpenEditor open;
    auto& e = *open;
    auto* tip = restMouseOn (e.managerButton, e.tooltipWindow);
    ASSERT_NE (tip, nullptr) << "no tooltip after two seconds over MANAGER";
    EXPECT_EQ (tip->getParentComponent(), &e);
    EXPECT_TRUE (tip->getTransform().isIdentity());
    EXPECT_EQ (tip->getTipFor (e.managerButton), "Open Kavro Software Manager");
    expectShows (*tip, "Open Kavro Software Manager");
    // Beside the pointer and inside the editor, in window pixels.
    EXPECT_TRUE (e.getLocalBounds().contains (tip->getBounds()));
    EXPECT_FALSE (tip->getBounds().contains (e.getLocalPoint (nullptr, juce::Desktop::getMousePosition())));
    writeScreenshot (e, "tooltip-manager-1044");

    // At another window size the tooltip keeps its pixel size: it is outside the design transform.
    const auto size = tip->getLocalBounds();
    tip->hideTip();
    e.setSize (1500, 1103);
    pumpMessages (50);
    tip = restMouseOn (e.managerButton, e.tooltipWindow);
    ASSERT_NE (tip, nullptr);
    EXPECT_EQ (tip->getLocalBounds(), size);
    writeScreenshot (e, "tooltip-manager-1500");
}

TEST (EditorTooltips, TheBrowserWindowShowsItsOwn)
{
    PointerKeeper pointer;
    OpenEditor open;
    auto& e = *open;
    e.openPresetBrowserWindow();
    // Beside the editor, not under it: without a window manager nothing raises the browser.
    e.setSize (900, 662);
    e.browserWindow->setTopLeftPosition (e.getScreenX(), e.getScreenBounds().getBottom() + 8);
    pumpMessages (100);
    auto& browserTips = *e.browserContent->getChildComponent (e.browserContent->getNumChildComponents() - 1);
    auto* tooltips = dynamic_cast<juce::TooltipWindow*> (&browserTips);
    ASSERT_NE (tooltips, nullptr);
    auto* tip = restMouseOn (e.banksButton, *tooltips);
    ASSERT_NE (tip, nullptr) << "no tooltip after two seconds over BANKS";
    expectShows (*tip, "Open bank / collection overview; slash-separated names create hierarchy");
    EXPECT_FALSE (e.tooltipWindow.isVisible()); // the editor's serves only the editor's window
    writeScreenshot (*e.browserContent, "tooltip-browser-banks");
}
