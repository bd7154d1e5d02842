#pragma once

// What the screen painters draw with, in DIPs. The window's renderer
// implements it; without a canvas the painters only lay out.

#include <cstdint>
#include <string>

namespace kavro::manager
{
struct TextStyle
{
    float size = 13;   // px (DIPs)
    std::uint32_t colour = 0;
    bool bold = false;
    bool centred = false;
    bool wrap = false;
    bool letterSpaced = false;   // the "Consolas" label face, its glyphs spaced apart
};

class Canvas
{
public:
    virtual ~Canvas() = default;
    virtual void fillRect(float x, float y, float width, float height, std::uint32_t argb) = 0;
    virtual void roundedRect(float x, float y, float width, float height, float radius, std::uint32_t fill,
                             std::uint32_t border) = 0;
    // Drawn at the style's size, or smaller where that is what makes it fit its box.
    virtual void text(const std::string& text, float x, float y, float width, float height, const TextStyle& style) = 0;
    // The text's width on one line at the style's size, in DIPs.
    virtual float textWidth(const std::string& text, const TextStyle& style) = 0;
    virtual void icon(int id, float x, float y, float size, std::uint32_t argb) = 0;
    // False when there is no logo image to draw.
    virtual bool logo(float x, float y, float width, float height) = 0;
    virtual void pushClip(float x, float y, float width, float height) = 0;
    virtual void popClip() = 0;
};
} // namespace kavro::manager
