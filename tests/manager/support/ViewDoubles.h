/*
 * Test doubles for the two interfaces the view works against. RecordingHost gives the layout a
 * fixed window size and notes what it does with controls, scroll bar, focus and repaints.
 * RecordingCanvas ignores shapes and keeps the drawn texts with their colours. Tests read the
 * public fields directly after a layout or paint.
 */
#pragma once

#include "manager/view/MainView.h"

#include <map>
#include <vector>

namespace kavro::manager::test
{
// A window of a fixed pixel size; records what the layout does to the buttons.
class RecordingHost : public ViewHost
{
public:
    RecordingHost(int widthPx, int heightPx, float displayScale = 1.0f)
        : width(widthPx), height(heightPx), scaleFactor(displayScale) {}

    // A shown scroll bar takes its width from the client area: a 1000 pixel window reports 984.
    // The layout thus sees the effect of its own showScrollBar call.
    int clientPixelWidth() override { return width - (scrollBarShown ? kScrollBarPx : 0); }
    int clientPixelHeight() override { return height; }
    float displayScale() override { return scaleFactor; }
    void showScrollBar(bool shown) override { scrollBarShown = shown; }
    void setScrollRange(int maximum, int page, int position) override
    {
        scrollMaximum = maximum;
        scrollPage = page;
        scrollPosition = position;
    }
    std::optional<int> scrollTrackPosition() override { return trackPosition; }
    // The order list grows with each call, while the map keeps just the latest rectangle for an
    // id.
    void placeControl(int id, const ControlSlot&, const PixelRect& pixels) override
    {
        placedOrder.push_back(id);
        shown[id] = pixels;
    }
    // Removes the rectangle but leaves the placement order as recorded.
    void hideControl(int id) override { shown.erase(id); }
    void offerFocus(int id) override { focusOffer = id; }
    void contentChanged() override { ++repaints; }

    // Placement order of the last layout pass.
    std::vector<int> lastPassOrder()
    {
        // Hands over the log and empties it. Call it after each pass, or the placements of several
        // passes run together.
        auto order = placedOrder;
        placedOrder.clear();
        return order;
    }

    static constexpr int kScrollBarPx = 16;
    int width, height;
    float scaleFactor;
    bool scrollBarShown = false;
    int scrollMaximum = 0, scrollPage = 0, scrollPosition = 0;
    std::optional<int> trackPosition;
    std::vector<int> placedOrder;
    std::map<int, PixelRect> shown;
    int focusOffer = 0;
    int repaints = 0;
};

// Keeps every text the painters draw, with its colour.
class RecordingCanvas : public Canvas
{
public:
    struct DrawnText
    {
        std::string text;
        std::uint32_t colour;
    };
    void fillRect(float, float, float, float, std::uint32_t) override {}
    void roundedRect(float, float, float, float, float, std::uint32_t, std::uint32_t) override {}
    void text(const std::string& text, float, float, float, float, const TextStyle& style) override
    {
        texts.push_back({ text, style.colour });
    }
    // Zero for any text, so positions derived from a measured width are not realistic here.
    float textWidth(const std::string&, const TextStyle&) override { return 0; }
    void icon(int, float, float, float, std::uint32_t) override {}
    bool logo(float, float, float, float) override { return false; }
    void pushClip(float, float, float, float) override {}
    void popClip() override {}

    // Needs the exact whole text. The first match wins when a text was drawn more than once, and
    // nullopt means it was not drawn.
    std::optional<std::uint32_t> colourOf(const std::string& text) const
    {
        for (const auto& drawn : texts)
            if (drawn.text == text)
                return drawn.colour;
        return std::nullopt;
    }
    std::vector<DrawnText> texts;
};
} // namespace kavro::manager::test
