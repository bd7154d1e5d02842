#pragma once

// The manager's drawing on JUCE: fonts, icons, button faces, the painters'
// canvas, and the two cached images behind every frame.

#include "manager/view/MainView.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kavro::manager::ui
{
juce::Colour argb(std::uint32_t value);

// "Segoe UI" or, for the label face, "Consolas"; JUCE's default sans-serif where the family is missing.
juce::Font managerFont(bool labelFace, float pixelSize, bool bold);

// A text laid out in its box as the painters draw it: at its size where that
// fits, else at the largest size down to three quarters of it that does; only
// a text too long even then is cut with an ellipsis. No font ships with the
// program, so this is what keeps texts inside their boxes in the font in use.
struct FittedText
{
    juce::GlyphArrangement glyphs;   // placed in the box: advances across, outlines also down
    float size = 0;                  // px
    bool cut = false;
};
FittedText fitText(const std::string& text, juce::Rectangle<float> box, const TextStyle& style);

// The text's width on one line at the style's size (the label face with its spacing).
float textWidth(const std::string& text, const TextStyle& style);

void drawIcon(juce::Graphics& g, int id, float x, float y, float size, juce::Colour colour);

// A face's icon position and its label, fitted between the icon gap and the slack.
struct FaceLayout
{
    float iconLeft = 0;
    juce::Rectangle<float> labelBox;   // empty for an icon-only face
    FittedText label;
};
FaceLayout faceLayout(juce::Rectangle<float> area, const ControlSlot& slot);

// clipText: every text is held to its box (a check that none is drawn outside it).
void drawButtonFace(juce::Graphics& g, juce::Rectangle<float> area, const ControlSlot& slot, bool enabled, bool focused,
                    bool pressed, bool hot, bool clipText = false);

class JuceCanvas final : public Canvas
{
public:
    JuceCanvas(juce::Graphics& graphics, const juce::Image& logoImage, bool clipTexts = false);
    void fillRect(float x, float y, float width, float height, std::uint32_t colour) override;
    void roundedRect(float x, float y, float width, float height, float radius, std::uint32_t fill,
                     std::uint32_t border) override;
    void text(const std::string& text, float x, float y, float width, float height, const TextStyle& style) override;
    float textWidth(const std::string& text, const TextStyle& style) override;
    void icon(int id, float x, float y, float size, std::uint32_t colour) override;
    bool logo(float x, float y, float width, float height) override;
    void pushClip(float x, float y, float width, float height) override;
    void popClip() override;

private:
    juce::Graphics& g;
    const juce::Image& logoImage;
    bool clipTexts;
};

// The background cache (per frame size) and the back buffer (per layout).
class FrameRenderer
{
public:
    explicit FrameRenderer(MainView& view);

    void discard() { backBuffer = {}; }
    // The current page at this pixel size (1200 x 840 for the preview snapshot).
    const juce::Image& frame(int widthPx, int heightPx);
    // The frame with every shown button's face on it, as a snapshot shows it.
    juce::Image frameWithFaces(int widthPx, int heightPx);
    bool writePng(const juce::File& file);
    int backgroundBuilds() const { return builds; }
    // Holds every text to its box from the next frame on: a frame that then
    // looks the same had no text outside its box.
    void clipTextsToBoxes(bool clipped)
    {
        textsClipped = clipped;
        discard();
    }
    const juce::Image& logo() const { return logoImage; }

private:
    MainView& view;
    juce::Image logoImage, backgroundImage;
    juce::Image background, backBuffer;
    int builds = 0;
    bool textsClipped = false;
};
} // namespace kavro::manager::ui
