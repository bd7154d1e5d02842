#pragma once

// The editor's static background in design units: the vector case, the section panels with
// their titles, texture and grain, the screws, and the pictures drawn by code where the
// program carries no image. Also the LFO wave icons drawn over it on every paint, and the
// rule for when the background is cached.

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

namespace kavro::ui
{
struct SectionPanel
{
    const char* title;
    int x, y, w, h; // design units
};
// Drawn in this order.
inline constexpr std::array<SectionPanel, 8> kSectionPanels { {
    { "VOICE", 28, 92, 560, 112 },
    { "MAIN", 600, 92, 632, 112 },
    { "PRESET / MIX", 28, 212, 190, 354 },
    { "OSC", 230, 212, 252, 354 },
    { "FILTER", 494, 212, 252, 354 },
    { "ENVELOPE", 758, 212, 474, 132 },
    { "MODULATION", 758, 352, 474, 214 },
    { "FX / MATRIX", 494, 574, 738, 180 },
} };

// The cached background for a w x h editor at physical scale s: made only for a positive,
// finite scale and at most 16,000,000 pixels; otherwise the background is painted directly.
struct BackgroundCachePlan
{
    bool make = false;
    int width = 0, height = 0;
};
BackgroundCachePlan backgroundCachePlan (int width, int height, float scale) noexcept;

// One speckle, scratch or line of the grain texture.
struct GrainMark
{
    bool isLine = false;
    juce::Rectangle<float> ellipse; // a speckle
    juce::Line<float> line;         // a scratch or a horizontal line
    float thickness = 0.0f;
    juce::Colour colour;
    bool operator== (const GrainMark& o) const noexcept
    {
        return isLine == o.isLine && ellipse == o.ellipse && line.getStart() == o.line.getStart()
               && line.getEnd() == o.line.getEnd() && thickness == o.thickness && colour == o.colour;
    }
};
// Deterministic: the same seed and area always give the same marks.
std::vector<GrainMark> grainMarks (juce::Rectangle<float> area, juce::uint32 seed, float amount);
void drawGrain (juce::Graphics&, juce::Rectangle<float> area, juce::uint32 seed, float amount);
// A panel's grain seed: its position and width, never its height.
juce::uint32 sectionGrainSeed (int x, int y, int w) noexcept;

void drawPanelTexture (juce::Graphics&, const juce::Image& tile, juce::Rectangle<float> area, float cornerSize,
                       float opacity, float tileWidth);
void drawCornerOrnament (juce::Graphics&, const juce::Image& screw, juce::Point<float> centre);
// Draws one panel and takes its title strip off the top of the area.
void paintSectionPanel (juce::Graphics&, juce::Rectangle<int>& area, const juce::String& title,
                        const juce::Image& sectionImage, const juce::Image& textureTile);
void drawVectorFrame (juce::Graphics&, const juce::Image& textureTile, const juce::Image& screw);

// The seven LFO wave icons around the WAVE knob (bounds in design units); the one its value
// selects is highlighted.
int selectedLfoWaveIcon (double knobValue) noexcept;
juce::Point<float> lfoWaveIconCentre (juce::Rectangle<float> knobBounds, int icon) noexcept;
void drawLfoWaveIcons (juce::Graphics&, juce::Rectangle<float> knobBounds, double knobValue);

// Pictures of our own, drawn into the rectangle where an image would go.
void drawLogo (juce::Graphics&, juce::Rectangle<float> area);
void drawStatusDisplayBackground (juce::Graphics&, juce::Rectangle<float> area);
void drawPatchNameFrame (juce::Graphics&, juce::Rectangle<float> area);
void drawKeyboardBed (juce::Graphics&, juce::Rectangle<float> area);
// A small texture tile in the proportion 2520 : 1800, drawn by code once per program run.
juce::Image panelTextureTile();
} // namespace kavro::ui
