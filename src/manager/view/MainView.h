#pragma once

// The window's single view: its state, the control slots, the layout pass,
// scrolling and the screen painters. The window system sits behind ViewHost,
// so the whole layout runs headless.

#include "manager/view/Canvas.h"
#include "manager/view/ViewModel.h"

#include <array>
#include <optional>

namespace kavro::manager
{
struct PixelRect
{
    int left = 0, top = 0, width = 0, height = 0;
};

class ViewHost
{
public:
    virtual ~ViewHost() = default;
    // The client area in pixels, less the scroll bar while it shows.
    virtual int clientPixelWidth() = 0;
    virtual int clientPixelHeight() = 0;
    virtual float displayScale() = 0;
    virtual void showScrollBar(bool shown) = 0;
    virtual void setScrollRange(int maximum, int page, int position) = 0;
    virtual std::optional<int> scrollTrackPosition() = 0;
    // Shows the control's button (made on first show), labelled, enabled and placed.
    virtual void placeControl(int id, const ControlSlot& slot, const PixelRect& pixels) = 0;
    virtual void hideControl(int id) = 0;
    // Moves the focus to the candidate when the window rules allow it.
    virtual void offerFocus(int id) = 0;
    virtual void contentChanged() = 0;   // discard the back buffer and repaint
};

constexpr int kScrollLine = 28;   // DIPs per line and per wheel notch
constexpr int kWheelNotch = 120;  // wheel units

class MainView
{
public:
    MainView(ViewHost& host, unsigned dpiOverride);

    void setState(const ViewState& newState);
    void layout();
    void onVScroll(int code);
    void onMouseWheel(int delta);

    // Without a canvas these only lay out (metrics and slots).
    void paintContent(Canvas* canvas);
    void paintOverlay(Canvas* canvas);

    const ViewState& state() const { return current; }
    const ControlSlot& slot(int id) const { return slots[static_cast<std::size_t>(id - control::first)]; }
    // Visible and, for scrolling controls, wholly inside the viewport.
    bool slotShown(int id) const;
    bool slotShownBeforeOverlay(int id) const;
    float scale() const { return viewScale; }
    float viewWidth() const { return width; }
    float viewHeight() const { return height; }
    float headerHeight() const { return header; }
    float overflow() const { return overflowDips; }
    int scrollPosition() const { return scroll; }
    bool hasDpiOverride() const { return dpiOverride != 0; }
    bool overlayOpen() const { return !current.overlayTitle.empty(); }

    static PixelRect toPixels(const ControlSlot& slot, float scale);

private:
    void measure();
    void place(int id, float x, float y, float w, float h, std::string label, int iconId, ButtonStyle style,
               bool enabled, bool scrolls = false, bool iconOnly = false);
    void paintWelcome(Canvas* canvas);
    void paintProducts(Canvas* canvas);
    void paintBrand(Canvas* canvas, float x, float y, float brandWidth);
    // Returns the chip's width: at least w, and as wide as its text needs.
    float paintInfoRow(Canvas* canvas, const std::string& text, int iconId, std::uint32_t argb, float x, float y,
                       float w, float h);
    void scrollTo(long position);
    bool insideViewport(const ControlSlot& s) const;

    ViewHost& host;
    unsigned dpiOverride;
    ViewState current;
    std::array<ControlSlot, control::count> slots {};
    float viewScale = 1.0f;
    float width = 0, height = 0;
    float header = 0;
    float overflowDips = 0;
    int scroll = 0;
    int wheelRemainder = 0;
    bool inLayout = false;
};
} // namespace kavro::manager
