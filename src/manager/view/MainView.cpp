/*
 * Lays out and draws the screens with one set of painters that run in two ways. Without a canvas
 * they work out the header, the overflow and the control slots; with one they draw from the same
 * geometry and leave the slots alone. A new state or scroll position goes through layout, which
 * measures, settles the scroll bar and offset, hands the slots to the host as pixel rectangles and
 * reports the change. Content runs before the overlay, which hides the slots the content placed.
 * Positions stay in DIPs until toPixels.
 */
#include "manager/view/MainView.h"

#include "manager/Installation.h"
#include "manager/view/Texts.h"

#include <algorithm>
#include <cmath>

namespace kavro::manager
{
namespace
{
constexpr float kSnapshotWidthPx = 1200, kSnapshotHeightPx = 840;

// Replaces the alpha rather than scaling it: 0xFF102030 with 0x14 gives 0x14102030. Alpha must lie
// within 0 to 255, since higher bits are lost in the shift.
std::uint32_t withAlpha(std::uint32_t argb, std::uint32_t alpha)
{
    return (argb & 0x00FFFFFFu) | (alpha << 24);
}

bool german()
{
    return isGermanUi();
}
} // namespace

MainView::MainView(ViewHost& viewHost, unsigned dpi) : host(viewHost), dpiOverride(dpi) {}

PixelRect MainView::toPixels(const ControlSlot& s, float scale)
{
    // Rounded to nearest, halves away from zero, edge by edge.
    const auto left = std::lround(s.x * scale);
    const auto top = std::lround(s.y * scale);
    // The size comes from the rounded edges, so controls that share an edge in DIPs also share it
    // in pixels. At scale 1.5, x 15 and width 23 give edges 23 and 57, thus 34 px, where rounding
    // 34.5 alone would give 35.
    const auto right = std::lround((s.x + s.width) * scale);
    const auto bottom = std::lround((s.y + s.height) * scale);
    return { static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
             static_cast<int>(bottom - top) };
}

// A scrolling control counts only while it lies wholly between the header and the bottom edge; one
// that is partly covered is hidden, not clipped.
bool MainView::insideViewport(const ControlSlot& s) const
{
    return !s.scrollsWithContent || (s.y >= header && s.y + s.height <= height);
}

bool MainView::slotShown(int id) const
{
    const auto& s = slot(id);
    return s.visible && insideViewport(s);
}

// Meaningful only while an overlay is open: without one, measure leaves the saved flags false.
bool MainView::slotShownBeforeOverlay(int id) const
{
    const auto& s = slot(id);
    return s.visibleBeforeOverlay && insideViewport(s);
}

void MainView::setState(const ViewState& newState)
{
    // A new screen starts at the top. On the same screen the offset is kept, and layout clamps it
    // if the content has become shorter.
    if (newState.screen != current.screen)
        scroll = 0;
    current = newState;
    layout();
}

void MainView::measure()
{
    // An override takes both scale and size from constants, not from the host: 144 gives scale 1.5
    // and a view of 800 x 560 DIPs.
    viewScale = dpiOverride != 0 ? static_cast<float>(dpiOverride) / 96.0f : host.displayScale();
    if (dpiOverride != 0)
    {
        width = kSnapshotWidthPx / viewScale;
        height = kSnapshotHeightPx / viewScale;
    }
    else
    {
        width = static_cast<float>(host.clientPixelWidth()) / viewScale;
        height = static_cast<float>(host.clientPixelHeight()) / viewScale;
    }
    // The painters only ever switch visible on, so a control that this pass does not place must be
    // cleared first or it would linger from the last state.
    for (auto& s : slots)
        s.visible = s.visibleBeforeOverlay = false;
    paintContent(nullptr);
    paintOverlay(nullptr);
}

void MainView::layout()
{
    // Showing the scroll bar resizes the client area, which lays out again from inside.
    if (inLayout)
        return;
    inLayout = true;
    measure();
    // The first measure tells whether the content overflows. Showing or hiding the bar can change
    // the client width, so everything is measured again with the bar settled.
    host.showScrollBar(overflowDips > 0);
    measure();
    // Clamped only now that the overflow is final. The slots were placed with the old offset,
    // hence the third measure.
    scroll = std::min(static_cast<int>(std::ceil(overflowDips)), std::max(0, scroll));
    measure();
    // The furthest position of such a bar is maximum - page + 1. With height 400 and overflow 93,
    // maximum 492 and page 400 let it reach 93, the same end that scrollTo allows.
    if (overflowDips > 0)
        host.setScrollRange(static_cast<int>(std::ceil(overflowDips + height)) - 1, static_cast<int>(height), scroll);

    // The first control in tab order that is both shown and enabled. It is offered after the loop,
    // when every shown control has been placed.
    std::optional<int> focusCandidate;
    for (const int id : control::tabOrder)
    {
        const auto& s = slot(id);
        if (!slotShown(id))
        {
            host.hideControl(id);
            continue;
        }
        host.placeControl(id, s, toPixels(s, viewScale));
        if (s.enabled && !focusCandidate)
            focusCandidate = id;
    }
    if (focusCandidate)
        host.offerFocus(*focusCandidate);
    inLayout = false;
    host.contentChanged();
}

void MainView::scrollTo(long position)
{
    // The upper end matches the clamp in layout. Without overflow the range is 0 to 0, so any
    // request ends at the top.
    const long clamped = std::clamp(position, 0L, static_cast<long>(std::ceil(overflowDips)));
    if (clamped == scroll)
        return;
    scroll = static_cast<int>(clamped);
    layout();
}

void MainView::onVScroll(int code)
{
    // The codes follow the Windows SB_ numbering, where 8 only marks the end of scrolling. An open
    // overlay freezes the content beneath it.
    if (overlayOpen() || code < 0 || code > 7)
        return;
    const long p = scroll;
    // Only the part below the header scrolls. A page step keeps 24 DIPs in view, and the minimum
    // of 52 makes it at least 28, one line. With height 400 and header 185 the step is 191.
    const long page = std::max(52L, static_cast<long>(height - header));
    long next = p;
    switch (code)
    {
        case 0: next = p - kScrollLine; break;
        case 1: next = p + kScrollLine; break;
        case 2: next = p - page + 24; break;
        case 3: next = p + page - 24; break;
        case 4:
        // Without a track position, next stays at the current offset and scrollTo does nothing.
        case 5: next = host.scrollTrackPosition().value_or(static_cast<int>(p)); break;
        case 6: next = 0; break;
        case 7: next = static_cast<long>(std::ceil(overflowDips)); break;
    }
    scrollTo(next);
}

void MainView::onMouseWheel(int delta)
{
    // Fine wheels send less than a notch at a time, so the rest is carried over: three deltas of
    // 50 make one step up and leave 30.
    wheelRemainder += delta;
    while (wheelRemainder >= kWheelNotch)
    {
        wheelRemainder -= kWheelNotch;
        // Notches are used up even under an overlay, so they cannot pile up and make the content
        // jump once it closes.
        if (!overlayOpen())
            scrollTo(static_cast<long>(scroll) - kScrollLine);
    }
    while (wheelRemainder <= -kWheelNotch)
    {
        wheelRemainder += kWheelNotch;
        if (!overlayOpen())
            scrollTo(static_cast<long>(scroll) + kScrollLine);
    }
}

void MainView::place(int id, float x, float y, float w, float h, std::string label, int iconId, ButtonStyle style,
                     bool enabled, bool scrolls, bool iconOnly)
{
    // The id indexes the slot array, so it must lie in the control range. A slot used twice in one
    // pass keeps the last placement.
    auto& s = slots[static_cast<std::size_t>(id - control::first)];
    s.x = x;
    s.y = y;
    s.width = w;
    s.height = h;
    s.label = std::move(label);
    s.icon = iconId;
    s.style = style;
    s.enabled = enabled;
    s.scrollsWithContent = scrolls;
    s.iconOnly = iconOnly;
    s.visible = true;
}

void MainView::paintContent(Canvas* canvas)
{
    // Must be set before the products painter, which positions its content by it. A message adds
    // its 46 DIP strip: 185 + 46 = 231.
    header = current.screen == ScreenKind::Products ? (current.message.empty() ? 185.0f : 231.0f) : 0.0f;
    // Only the product card sets an overflow, so the other screens lose the scroll bar through
    // this reset.
    overflowDips = 0;
    const float W = width, H = height;
    switch (current.screen)
    {
        case ScreenKind::Connecting:
            if (canvas != nullptr)
            {
                canvas->icon(icon::spinner, W / 2 - 12, H / 2 - 30, 24, colour::gold);
                canvas->text(tr(Text::Connecting), 0, H / 2 + 4, W, 24, { 13, colour::greyText, false, true });
            }
            break;
        case ScreenKind::Products: paintProducts(canvas); break;
        default: paintWelcome(canvas); break;
    }
}

void MainView::paintWelcome(Canvas* canvas)
{
    const float W = width, H = height;
    const auto& s = current;
    // Card height. A failed check needs 28 more for its second button and a message 38 more; the
    // message is placed from the card's bottom, the buttons from its top.
    float c = s.savedCheckFailed ? 370.0f : 342.0f;
    if (!s.message.empty())
        c += 38;
    const float x = (W - 510) / 2, y = (H - c) / 2;
    if (canvas != nullptr)
    {
        canvas->roundedRect(x, y, 510, c, 10, colour::welcomeCard, colour::goldHairline);
        paintBrand(canvas, (W - 194) / 2, y + 36, 194);
        canvas->text(tr(s.savedCheckFailed ? Text::CheckYourConnection : Text::Welcome), x + 24, y + 176, 462, 40,
                     { 34, colour::whiteText, true, true });
        const Text body = s.signingIn ? Text::SigningInBody
                                      : (s.savedCheckFailed ? Text::SavedCheckFailedBody : Text::WelcomeBody);
        canvas->text(tr(body), x + 40, y + 220, 430, 42, { 13, colour::greyText, false, true, true });
        if (!s.message.empty())
            canvas->text(s.message, x + 30, y + c - 42, 450, 34, { 12, colour::orange, false, true, true });
        return;
    }
    // A running sign-in wins over a failed check, so the main button then cancels.
    if (s.signingIn)
        place(control::cancelSignIn, (W - 186) / 2, y + 270, 186, 31, tr(Text::CancelSignIn), icon::close,
              ButtonStyle::Primary, true);
    else if (s.savedCheckFailed)
        place(control::tryAgain, (W - 166) / 2, y + 270, 166, 31, tr(Text::TryAgain), icon::refresh,
              ButtonStyle::Primary, true);
    else
        place(control::signIn, (W - 108) / 2, y + 270, 108, 31, tr(Text::SignIn), icon::account, ButtonStyle::Primary,
              true);
    // Uses the signIn slot for a second, quieter button. The chain above leaves that slot free
    // whenever savedCheckFailed is set.
    if (s.savedCheckFailed)
        place(control::signIn, W / 2 - 70, y + 305, 140, 23, tr(Text::SignInAgain), icon::none, ButtonStyle::Secondary,
              true);
    place(control::exportDiagnostics, W / 2 - 118, y + (s.savedCheckFailed ? 334 : 308), 236, 22,
          tr(Text::ExportDiagnostics), icon::none, ButtonStyle::Quiet, true);
}

void MainView::paintProducts(Canvas* canvas)
{
    const float W = width, H = height;
    const auto& s = current;
    const bool idle = !s.busy;
    if (canvas != nullptr)
    {
        paintBrand(canvas, 28, 22, 112);
        canvas->text(tr(Text::MyProducts), 28, 101, W - 320, 40, { 32, colour::lightText, true });
        canvas->text(tr(Text::HeaderSubtitle), 28, 145, W - 64, 20, { 12, colour::greyText });
        canvas->fillRect(0, 184, W, 1, colour::goldHairline);
    }
    else
    {
        // Refresh grows to the left for the longer German label; its right edge stays at W - 134,
        // 12 DIPs before the diagnostics button.
        const float r = german() ? 126.0f : 93.0f;
        place(control::refresh, W - 134 - r, 80, r, 24, tr(Text::Refresh), icon::refresh, ButtonStyle::Secondary, idle);
        place(control::exportDiagnostics, W - 122, 80, 40, 24, tr(Text::ExportDiagnostics), icon::diagnostics,
              ButtonStyle::Secondary, idle, false, true);
        place(control::signOut, W - 70, 80, 42, 24, tr(Text::SignOut), icon::signOut, ButtonStyle::Secondary, idle,
              false, true);
    }

    if (!s.message.empty())
    {
        // Success outranks busy, and busy outranks the warning colour; the icon below follows the
        // same order. While busy, the message gets no dismiss button.
        const std::uint32_t accent = s.messageIsSuccess ? colour::green : (s.busy ? colour::gold : colour::orange);
        if (canvas != nullptr)
        {
            canvas->fillRect(0, 185, W, 46, withAlpha(accent, 0x14));
            canvas->icon(s.messageIsSuccess ? icon::check : (s.busy ? icon::spinner : icon::warning), 14, 200, 16, accent);
            canvas->text(s.message, 40, 188, W - 91, 40, { 13, colour::lightText, false, false, true });
        }
        else if (idle)
        {
            place(control::dismissMessage, W - 41, 196, 27, 24, tr(Text::DismissMessage), icon::close,
                  ButtonStyle::Quiet, true, false, true);
        }
    }

    if (!s.hasProduct)
    {
        // Top of a group 151 DIPs high, from the icon to the button's lower edge, set 78 above the
        // middle of the area below the header.
        const float a = (H - header) / 2 + header - 78;
        if (canvas != nullptr)
        {
            canvas->icon(icon::package, W / 2 - 18, a, 36, colour::greyText);
            canvas->text(tr(s.busy ? Text::LoadingProducts : Text::NoProductsYet), 0, a + 47, W, 24,
                         { 20, colour::whiteText, true, true });
            canvas->text(tr(Text::NoProductsBody), W / 2 - 200, a + 77, 400, 38,
                         { 13, colour::greyText, false, true, true });
        }
        else
        {
            // Reload shares its id with Try Again on the welcome screen, so both reach the host as
            // the same control.
            place(control::tryAgain, W / 2 - 88, a + 126, 176, 25, tr(Text::ReloadLibrary), icon::none,
                  ButtonStyle::Secondary, idle);
        }
        return;
    }

    // The card is at most 1050 wide with margins of at least 24: a width of 1200 gives margins of
    // 75, and 800 gives 24 and a card of 752.
    const float m = std::max(24.0f, (W - 1050) / 2);
    const float cardWidth = W - 2 * m;
    const float t = header + 24 - static_cast<float>(scroll);
    const float L = m + 22, R = m + cardWidth - 22;
    // The card's 260 plus 24 above and below it. With header 231 and height 500 this is 539 - 500
    // = 39.
    overflowDips = std::max(0.0f, header + 48 + 260 - H);
    const auto version = versionStateOf(s.registered, s.installedVersion, s.installedBuild);

    if (canvas != nullptr)
    {
        canvas->fillRect(0, header, W, H - header, colour::scrollDim);
        // Keeps a scrolled card from painting over the header. The height is held at zero for a
        // window shorter than the header, and popClip must run before the return.
        canvas->pushClip(0, header, W, std::max(0.0f, H - header));
        canvas->roundedRect(m, t, cardWidth, 260, 10, colour::productCard, colour::goldHairline);
        canvas->roundedRect(L, t + 22, 54, 54, 6, colour::panelFill, colour::panelBorder);
        canvas->icon(icon::waveform, m + 36, t + 36, 26, colour::gold);
        canvas->text(tr(Text::ProductTitle), m + 90, t + 26, R - 12 - (m + 90), 25, { 17, colour::whiteText, true });
        canvas->text("Version " + std::to_string(s.majorVersion), m + 90, t + 52, R - 12 - (m + 90), 18,
                     { 12, colour::whiteText });
        const float p = t + 96;
        canvas->roundedRect(L, p, R - L, 98, 6, colour::panelFill, colour::panelBorder);
        const TextStyle label { 11, colour::amber, true, false, false, true };
        canvas->text(tr(Text::OnThisPc), m + 36, p + 10, 240, 21, label);
        canvas->text(tr(Text::AvailableRelease), R - 228, p + 10, 214, 21, label);

        const bool anyComponent = s.vst3Present || s.standalonePresent;
        // An unchecked installation hides whatever else is known. Otherwise version 1.0.90 with
        // build 12 reads "Version 1.0.90 · Build 12 installed"; build 0 is left out, and the last
        // part brings its own space.
        std::string installed;
        if (!s.installationChecked)
            installed = tr(Text::StatusNotVerified);
        else if (s.registered && anyComponent)
            installed = "Version " + s.installedVersion
                + (s.installedBuild != 0 ? " · Build " + std::to_string(s.installedBuild) : std::string {})
                + tr(Text::Installed);
        else if (s.registered)
            installed = tr(Text::InstallationIncomplete);
        else
            installed = tr(Text::NotInstalledYet);
        const auto installedColour = s.registered && !anyComponent ? colour::orange : colour::amber;
        canvas->text(installed, m + 36, p + 34, R - 228 - L - 27, 21, { 13, installedColour });

        // Stays unavailable until the installer is verified, whatever is installed. Text::Count
        // marks the plain version number and must not reach tr, as it lies past the end of the
        // table.
        Text release = Text::CurrentlyUnavailable;
        if (s.installerVerified)
        {
            switch (version)
            {
                case VersionState::NeedsReview: release = Text::VersionNeedsReview; break;
                case VersionState::NewerInstalled: release = Text::NewerVersionInstalled; break;
                case VersionState::UpdateAvailable: release = Text::UpdateTo; break;
                default: release = s.registered ? Text::UpToDate : Text::Count; break;
            }
        }
        canvas->text(release == Text::Count ? std::string("1.0.94") : tr(release), R - 228, p + 34, 214, 21,
                     { 13, colour::amber });
        // The returned width places the second chip, so the gap of 6 holds even when the first has
        // grown.
        const float vst3Width = paintInfoRow(canvas, tr(Text::Vst3), s.vst3Present ? icon::check : icon::absent,
                                             s.vst3Present ? colour::green : colour::greyText, m + 36, p + 61, 60, 23);
        paintInfoRow(canvas, tr(Text::Standalone), s.standalonePresent ? icon::check : icon::absent,
                     s.standalonePresent ? colour::green : colour::greyText, m + 36 + vst3Width + 6, p + 61, 94, 23);
        canvas->popClip();
        return;
    }

    const bool de = german();
    Text installLabel = s.registered ? Text::Repair : Text::Install;
    // Widths are fixed by label and language, since this pass has no canvas to measure text with.
    // A longer text needs its width changed here too.
    float w = de ? 113.0f : 86.0f;
    switch (version)
    {
        case VersionState::NewerInstalled: installLabel = Text::NewerVersionInstalled, w = 178; break;
        case VersionState::NeedsReview: installLabel = Text::VersionNeedsReview, w = 178; break;
        case VersionState::UpdateAvailable: installLabel = Text::InstallUpdate, w = de ? 158.0f : 129.0f; break;
        default: break;
    }
    // Install, update and repair are one control and share these conditions. For the two excluded
    // versions the label itself says why the button is disabled.
    const bool installable = idle && s.installationChecked && s.installerVerified
        && version != VersionState::NeedsReview && version != VersionState::NewerInstalled;
    place(control::install, L, t + 214, w, 24, tr(installLabel), icon::install, ButtonStyle::Primary, installable, true);
    const float removeWidth = de ? 106.0f : 96.0f;
    // Removing needs a registered product but no verified installer, so it stays possible while
    // the release is unavailable.
    place(control::remove, R - removeWidth, t + 214, removeWidth, 24, tr(Text::Remove), icon::remove,
          ButtonStyle::Secondary, idle && s.registered, true);
}

void MainView::paintOverlay(Canvas* canvas)
{
    if (!overlayOpen())
        return;
    const float W = width, H = height;
    const float o = (W - 454) / 2, q = (H - 186) / 2;
    if (canvas != nullptr)
    {
        canvas->fillRect(0, 0, W, H, colour::backdrop);
        canvas->roundedRect(o, q, 454, 186, 10, colour::welcomeCard, colour::goldHairline);
        canvas->text(current.overlayTitle, o + 28, q + 17, 398, 32, { 19, colour::whiteText, true, true });
        canvas->text(current.overlayBody, o + 27, q + 53, 400, 66, { 13, colour::greyText, false, true, true });
        return;
    }
    // Saves the content's visibility before hiding it, and the overlay's buttons are placed
    // afterwards so that they stay visible. A second run without a fresh content pass would
    // overwrite the saved flags.
    for (auto& s : slots)
    {
        s.visibleBeforeOverlay = s.visible;
        s.visible = false;
    }
    place(control::overlayCancel, o + 48, q + 135, 160, 29, tr(Text::Cancel), icon::none, ButtonStyle::Secondary, true);
    place(control::overlayConfirm, o + 246, q + 135, 160, 29, current.overlayConfirmLabel, icon::none,
          ButtonStyle::Primary, true);
}

void MainView::paintBrand(Canvas* canvas, float x, float y, float brandWidth)
{
    if (canvas == nullptr)
        return;
    // The logo keeps a 31:20 shape, so a width of 194 gives a height of about 125. The name is
    // drawn only when there is no image.
    if (!canvas->logo(x, y, brandWidth, brandWidth * 20.0f / 31.0f))
        canvas->text(tr(Text::BrandFallback), x, y, brandWidth, 36, { 12, colour::gold, true, true });
}

float MainView::paintInfoRow(Canvas* canvas, const std::string& text, int iconId, std::uint32_t argb, float x, float y,
                             float w, float h)
{
    if (canvas == nullptr)
        return w;
    // The chip grows to its text where the font in use is wider than the design's.
    const TextStyle style { 11, argb };
    // The 30 is the text's inset of 27 plus 3 at the right: a text 50.2 wide needs 51 + 30 = 81,
    // so a 60 wide chip grows. Without a canvas the given width is returned as it is.
    w = std::max(w, std::ceil(canvas->textWidth(text, style)) + 30);
    canvas->roundedRect(x, y, w, h, 6, colour::panelFill, colour::panelBorder);
    canvas->icon(iconId, x + 8, y + (h - 11) / 2, 11, argb);
    canvas->text(text, x + 27, y, w - 30, h, style);
    return w;
}
} // namespace kavro::manager
