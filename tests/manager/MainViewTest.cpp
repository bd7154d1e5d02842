#include "manager/view/MainView.h"

#include "manager/view/Texts.h"

#include "support/TemporaryFolder.h"
#include "support/ViewDoubles.h"

#include <gtest/gtest.h>

namespace kavro::manager
{
namespace
{
using test::RecordingCanvas;
using test::RecordingHost;

ViewState productScreen()
{
    ViewState state;
    state.screen = ScreenKind::Products;
    state.signedIn = state.hasProduct = state.registered = state.installationChecked = true;
    state.vst3Present = state.installerVerified = true;
    state.installedVersion = "1.0.94";
    state.installedBuild = 12;
    return state;
}

class MainViewTest : public ::testing::Test
{
protected:
    test::ScopedEnvironment english { "LANGUAGE", "en" };
};

TEST_F(MainViewTest, HeaderAndCardFollowTheWindowAndTheMessage)
{
    struct Case
    {
        int width;
        bool message;
        float header;
        float cardLeft;
        float cardWidth;
    };
    const Case cases[] = {
        { 800, false, 185, 24, 752 }, { 800, true, 231, 24, 752 },
        { 1050, false, 185, 24, 1002 }, { 1500, false, 185, 225, 1050 },
    };
    for (const auto& c : cases)
    {
        RecordingHost host(c.width, 2000);   // tall: no scroll bar
        MainView view(host, 0);
        auto state = productScreen();
        if (c.message)
            state.message = "Saved.";
        view.setState(state);
        EXPECT_EQ(view.headerHeight(), c.header) << c.width;
        const auto& install = view.slot(control::install);
        const auto& remove = view.slot(control::remove);
        EXPECT_FLOAT_EQ(install.x, c.cardLeft + 22) << c.width;
        EXPECT_FLOAT_EQ(install.y, c.header + 24 + 214) << c.width;
        EXPECT_FLOAT_EQ(remove.x + remove.width, c.cardLeft + c.cardWidth - 22) << c.width;
    }
}

TEST_F(MainViewTest, TheWelcomeCardGrowsForAFailedCheckAndAMessage)
{
    struct Case
    {
        bool failed;
        bool message;
        float cardHeight;
        int primary;
    };
    const Case cases[] = {
        { false, false, 342, control::signIn }, { true, false, 370, control::tryAgain },
        { false, true, 380, control::signIn }, { true, true, 408, control::tryAgain },
    };
    for (const auto& c : cases)
    {
        RecordingHost host(1000, 650);
        MainView view(host, 0);
        ViewState state;
        state.screen = ScreenKind::Welcome;
        state.savedCheckFailed = c.failed;
        state.message = c.message ? "Notice" : "";
        view.setState(state);
        const float cardTop = (650 - c.cardHeight) / 2;
        EXPECT_FLOAT_EQ(view.slot(c.primary).y, cardTop + 270) << c.cardHeight;
        EXPECT_FLOAT_EQ(view.slot(control::exportDiagnostics).y, cardTop + (c.failed ? 334 : 308));
        EXPECT_EQ(view.slotShown(control::signIn), true);
    }
}

TEST_F(MainViewTest, ControlsArePlacedInTabOrderAndInPixels)
{
    RecordingHost host(1000, 2000);
    MainView view(host, 0);
    auto state = productScreen();
    state.message = "Notice";
    view.setState(state);
    EXPECT_EQ(host.lastPassOrder(), (std::vector<int> { 103, 109, 102, 110, 105, 106 }));
    EXPECT_EQ(host.focusOffer, 103);

    ViewState welcome;
    welcome.screen = ScreenKind::Welcome;
    welcome.savedCheckFailed = true;
    view.setState(welcome);
    EXPECT_EQ(host.lastPassOrder(), (std::vector<int> { 108, 101, 109 }));

    ControlSlot slot;
    slot.x = 28;
    slot.width = 112;
    slot.y = 10.25f;
    slot.height = 24;
    const auto pixels = MainView::toPixels(slot, 1.5f);
    EXPECT_EQ(pixels.left, 42);
    EXPECT_EQ(pixels.width, 168);
    EXPECT_EQ(pixels.top, 15);   // 15.375 rounds down, the bottom edge 51.375 too
    EXPECT_EQ(pixels.height, 36);
}

TEST_F(MainViewTest, ScrollingHidesCutButtonsKeepsItsPlaceAndResetsWithTheScreen)
{
    RecordingHost host(1000, 400);   // 185 + 48 + 260 = 493: 93 DIPs of overflow
    MainView view(host, 0);
    view.setState(productScreen());
    EXPECT_FLOAT_EQ(view.overflow(), 93);
    EXPECT_TRUE(host.scrollBarShown);
    EXPECT_EQ(host.scrollMaximum, 492);
    EXPECT_EQ(host.scrollPage, 400);
    EXPECT_FALSE(view.slotShown(control::install));   // below the bottom edge
    EXPECT_EQ(host.shown.count(control::install), 0u);

    view.onVScroll(7);   // to the bottom
    EXPECT_EQ(view.scrollPosition(), 93);
    EXPECT_TRUE(view.slotShown(control::install));
    EXPECT_EQ(host.shown.count(control::install), 1u);

    auto busy = productScreen();
    busy.busy = true;
    view.setState(busy);
    EXPECT_EQ(view.scrollPosition(), 93);   // same screen: kept

    view.onVScroll(0);
    view.onVScroll(0);
    view.onVScroll(0);
    EXPECT_EQ(view.scrollPosition(), 9);
    view.onVScroll(6);
    view.onVScroll(1);
    EXPECT_EQ(view.scrollPosition(), 28);

    ViewState welcome;
    welcome.screen = ScreenKind::Welcome;
    view.setState(welcome);
    EXPECT_EQ(view.scrollPosition(), 0);
    EXPECT_FALSE(host.scrollBarShown);
}

TEST_F(MainViewTest, AScrollingButtonCutByTheHeaderOrTheBottomEdgeHasNoWindow)
{
    // The card's buttons sit at 185 + 24 + 214 - scroll, 24 high.
    struct Case
    {
        int height;
        int scroll;
        bool shown;
    };
    const Case cases[] = {
        { 220, 238, true },    // top at 185: just inside the header edge
        { 220, 239, false },   // one DIP under the header
        { 300, 147, true },    // bottom at 300
        { 300, 146, false },   // one DIP past the bottom edge
    };
    for (const auto& c : cases)
    {
        RecordingHost host(1000, c.height);
        MainView view(host, 0);
        view.setState(productScreen());
        host.trackPosition = c.scroll;
        view.onVScroll(5);
        ASSERT_EQ(view.scrollPosition(), c.scroll);
        EXPECT_EQ(view.slotShown(control::install), c.shown) << c.height << " " << c.scroll;
        EXPECT_EQ(host.shown.count(control::install), c.shown ? 1u : 0u);
    }
}

TEST_F(MainViewTest, WheelNotchesAccumulateAndTheOverlayDropsThem)
{
    RecordingHost host(1000, 400);
    MainView view(host, 0);
    view.setState(productScreen());
    view.onMouseWheel(-60);
    EXPECT_EQ(view.scrollPosition(), 0);
    view.onMouseWheel(-60);
    EXPECT_EQ(view.scrollPosition(), 28);

    auto overlay = productScreen();
    overlay.overlayTitle = "Repair Tovrin?";
    overlay.overlayConfirmLabel = "Open Setup";
    view.setState(overlay);
    host.lastPassOrder();
    view.onMouseWheel(-240);
    view.onVScroll(1);
    EXPECT_EQ(view.scrollPosition(), 28);
    view.setState(overlay);
    EXPECT_EQ(host.lastPassOrder(), (std::vector<int> { 112, 113 }));
    EXPECT_TRUE(view.slot(control::install).visibleBeforeOverlay);

    view.setState(productScreen());   // closed: the dropped notches are not replayed
    EXPECT_EQ(view.scrollPosition(), 28);
}

// A view laid out for the state and painted once, its texts recorded.
struct PaintedView
{
    explicit PaintedView(const ViewState& state)
    {
        view.setState(state);
        view.paintContent(&canvas);
    }
    RecordingHost host { 1000, 2000 };
    MainView view { host, 0 };
    RecordingCanvas canvas;
};

TEST_F(MainViewTest, TheProductCardShowsTheInstallationAndTheRelease)
{
    auto incomplete = productScreen();
    incomplete.vst3Present = false;
    const PaintedView incompleteView(incomplete);
    EXPECT_EQ(incompleteView.canvas.colourOf("Installation Incomplete"), colour::orange);
    EXPECT_TRUE(incompleteView.view.slot(control::remove).enabled);

    auto unavailable = productScreen();
    unavailable.installerVerified = false;
    const PaintedView unavailableView(unavailable);
    EXPECT_TRUE(unavailableView.canvas.colourOf("Currently Unavailable"));
    EXPECT_FALSE(unavailableView.view.slot(control::install).enabled);
    EXPECT_EQ(unavailableView.view.slot(control::install).label, "Repair");

    auto review = productScreen();
    review.installedVersion = "1.0.94-beta";
    const PaintedView reviewView(review);
    EXPECT_TRUE(reviewView.canvas.colourOf("Version Needs Review"));
    EXPECT_EQ(reviewView.view.slot(control::install).label, "Version Needs Review");
    EXPECT_EQ(reviewView.view.slot(control::install).width, 178);
    EXPECT_FALSE(reviewView.view.slot(control::install).enabled);

    struct Case
    {
        bool checked;
        bool registered;
        bool vst3;
        std::uint32_t build;
        const char* line;
    };
    const Case cases[] = {
        { false, true, true, 12, "Status could not be verified" },
        { true, true, true, 12, "Version 1.0.94 · Build 12 installed" },
        { true, true, true, 0, "Version 1.0.94 installed" },
        { true, false, false, 0, "Not Installed Yet" },
    };
    for (const auto& c : cases)
    {
        auto state = productScreen();
        state.installationChecked = c.checked;
        state.registered = c.registered;
        state.vst3Present = c.vst3;
        state.installedBuild = c.build;
        EXPECT_TRUE(PaintedView(state).canvas.colourOf(c.line)) << c.line;
    }
}

TEST_F(MainViewTest, EveryTextExistsInBothLanguages)
{
    for (int i = 0; i < static_cast<int>(Text::Count); ++i)
    {
        const auto& pair = textPair(static_cast<Text>(i));
        EXPECT_GT(std::string(pair.english).size(), 0u) << i;
        EXPECT_GT(std::string(pair.german).size(), 0u) << i;
    }
    EXPECT_EQ(tr(Text::Repair), "Repair");
    {
        test::ScopedEnvironment german("LANGUAGE", "de_DE:en");
        EXPECT_TRUE(isGermanUi());
        EXPECT_EQ(tr(Text::Repair), "Reparieren");
        EXPECT_EQ(tr(Text::AvailableRelease), "VERFÜGBARES RELEASE");
    }
    test::ScopedEnvironment unsetLanguage("LANGUAGE", "");
    test::ScopedEnvironment all("LC_ALL", "de_AT.UTF-8");
    EXPECT_TRUE(isGermanUi());
}
} // namespace
} // namespace kavro::manager
