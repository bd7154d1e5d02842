#pragma once

// Sliced button plates and the per-button raster that stores them. The plate artwork is
// sliced so its rim keeps its proportions at any button size; the sliced result is kept in
// a raster at twice the display's pixel scale and redrawn only when the state image, the
// button's size or size class, or the scale changes.

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace kavro::ui
{
enum class ButtonSizeClass { small, standard, large };
// "small" and "large" exactly; anything else (other case included) is standard.
ButtonSizeClass buttonSizeClassOf (const juce::var& property);

// Whether a w x h button at physical pixel scale s is drawn through a raster, and its size.
struct ButtonRasterPlan
{
    bool cached = false;
    int width = 0, height = 0; // pixels
};
// A raster holds at most 4096 pixels a side and 1,048,576 in all (4 MiB), scale at most 8.
ButtonRasterPlan buttonRasterPlan (int buttonWidth, int buttonHeight, double scale) noexcept;

struct SliceCell
{
    juce::Rectangle<int> source, destination;
};
struct ButtonSlices
{
    std::array<SliceCell, 9> cells {};
    int count = 0;
};

// Cells of an iw x ih plate sliced into a pw x ph raster for a w x h button: the small class
// in three columns that keep the centre square (the lamp) round, the others in nine cells.
ButtonSlices rasterSlices (int imageWidth, int imageHeight, bool small, int buttonWidth, int buttonHeight,
                           int rasterWidth, int rasterHeight) noexcept;
// The same cells in button units, for drawing straight into the button's context.
ButtonSlices directSlices (int imageWidth, int imageHeight, bool small, int buttonWidth, int buttonHeight) noexcept;

// Stretches each cell of the image from its source to its destination.
void drawSlices (juce::Graphics& g, const juce::Image& image, const ButtonSlices& slices);

// One button's raster, held by a var in the button's properties so it lives as long as the button.
class ButtonRasterCache : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ButtonRasterCache>;
    ~ButtonRasterCache() override
    {
        raster = {};
        sourceImage = {};
    }

    bool isStale (const juce::Image& image, int w, int h, bool small, const ButtonRasterPlan& plan) const noexcept
    {
        return sourceImage != image || buttonWidth != w || buttonHeight != h || isSmall != small
               || raster.getWidth() != plan.width || raster.getHeight() != plan.height;
    }

    juce::Image sourceImage;
    juce::Image raster;
    int buttonWidth = 0, buttonHeight = 0;
    bool isSmall = false;
};
} // namespace kavro::ui
