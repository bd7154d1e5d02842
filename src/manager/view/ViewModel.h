#pragma once

// The manager window's model: what the view shows, its control slots, the
// palette and the icon ids. Plain values, shared by the painters, the layout
// and the controller.

#include <array>
#include <cstdint>
#include <string>

namespace kavro::manager
{
enum class ScreenKind : std::int32_t
{
    Welcome = 0,
    Connecting = 1,
    Products = 2,
};

enum class ButtonStyle : std::int32_t
{
    Secondary = 0,
    Primary = 1,
    Quiet = 2,
};

struct ViewState
{
    ScreenKind screen = ScreenKind::Connecting;
    bool busy = false;
    bool signingIn = false;
    bool savedCheckFailed = false;
    bool signedIn = false;
    bool hasProduct = false;
    bool registered = false;
    bool installationChecked = false;
    bool vst3Present = false;
    bool standalonePresent = false;
    bool installerVerified = false;
    std::uint32_t majorVersion = 1;
    std::uint32_t installedBuild = 0;
    std::string installedVersion;   // UTF-8 throughout on Linux
    std::string message;
    std::string overlayTitle;       // not empty: the overlay is open
    std::string overlayBody;
    std::string overlayConfirmLabel;
    bool messageIsSuccess = false;
};

// One owner-drawn button; rectangles in DIPs, page coordinates.
struct ControlSlot
{
    float x = 0, y = 0, width = 0, height = 0;
    std::string label;
    int icon = 0;
    ButtonStyle style = ButtonStyle::Secondary;
    bool enabled = false;
    bool visible = false;
    bool scrollsWithContent = false;
    bool iconOnly = false;
    bool visibleBeforeOverlay = false;
};

namespace control
{
constexpr int signIn = 101, signOut = 102, refresh = 103, install = 105, remove = 106, cancelSignIn = 107,
              tryAgain = 108, exportDiagnostics = 109, dismissMessage = 110, overlayCancel = 112,
              overlayConfirm = 113;
constexpr int first = 101;
constexpr int count = 13;   // ids 101..113, slot = id - 101
constexpr std::array<int, 11> tabOrder { 108, 101, 107, 103, 109, 102, 110, 105, 106, 112, 113 };
} // namespace control

namespace icon
{
constexpr int none = 0, account = 1, refresh = 2, diagnostics = 3, signOut = 4, waveform = 5, install = 6,
              remove = 8, check = 9, absent = 11, package = 13, close = 17, warning = 18, spinner = 19;
} // namespace icon

namespace colour
{
constexpr std::uint32_t whiteText = 0xFFF6F5F5;
constexpr std::uint32_t lightText = 0xFFDCDCDC;
constexpr std::uint32_t greyText = 0xFF9E9D9B;
constexpr std::uint32_t gold = 0xFFEDC478;
constexpr std::uint32_t amber = 0xFFFFC400;
constexpr std::uint32_t orange = 0xFFFFA23E;
constexpr std::uint32_t green = 0xFF33CD56;
constexpr std::uint32_t productCard = 0xFF0C0C0D;
constexpr std::uint32_t welcomeCard = 0xFF27231E;
constexpr std::uint32_t goldHairline = 0x3DEDC478;
constexpr std::uint32_t panelFill = 0x38000000;
constexpr std::uint32_t panelBorder = 0x17FFFFFF;
constexpr std::uint32_t scrollDim = 0x52000000;
constexpr std::uint32_t backdrop = 0x9A000000;
constexpr std::uint32_t background = 0xFF1B1916;
} // namespace colour
} // namespace kavro::manager
