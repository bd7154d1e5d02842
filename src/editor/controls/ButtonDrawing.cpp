// Text buttons: bypass switches as a small vector plate reading "ON" or "OFF", every other
// button as a sliced plate image (through its raster) or, without the image, a vector plate.

#include "editor/controls/ControlDrawing.h"

#include <new>

namespace kavro::ui
{
namespace
{
// Made on first use and kept for the program's life: every button's cache sits under it.
const juce::Identifier& rasterCacheProperty()
{
    static const juce::Identifier key { "kavroButtonRasterCache" };
    return key;
}

// The image starts cleared, so whatever the slices leave uncovered stays transparent. It is used
// when no makeButtonRaster function is set.
juce::Image makeSoftwareRaster (int width, int height)
{
    return juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
}
} // namespace

// The toggled state means bypassed, so it reads "OFF" in greys, while the untoggled switch reads
// "ON" in yellow. Highlight and press both act on the plate, brightening first and darkening
// after; the text and its label depend on the toggle alone.
BypassSwitchStyle bypassSwitchStyle (bool toggled, bool highlighted, bool down) noexcept
{
    auto plate = juce::Colour (toggled ? 0xff202226 : 0xff30301d);
    if (highlighted)
        plate = plate.brighter (0.12f);
    if (down)
        plate = plate.darker (0.2f);
    return { plate, juce::Colour (toggled ? 0xff62666b : 0xffd9b731), juce::Colour (toggled ? 0xffc2c6cc : 0xffffdf72),
             highlighted ? 1.4f : 1.0f, toggled ? "OFF" : "ON" };
}

// Adds the state to the first role of the class, so the four roles of each class must stay
// consecutive in the enum.
SynthLookAndFeel::ImageRole plateImageRole (ButtonSizeClass sizeClass, bool toggled, bool highlighted, bool down) noexcept
{
    const int first = sizeClass == ButtonSizeClass::small ? SynthLookAndFeel::smallOff
                      : sizeClass == ButtonSizeClass::large ? SynthLookAndFeel::largeOff
                                                            : SynthLookAndFeel::standardOff;
    // Within a class the images run off, on, hover, down.
    const int state = down ? 3 : toggled ? 1 : highlighted ? 2 : 0;
    // Press wins over toggle, and toggle over highlight: a toggled, highlighted standard button
    // gives standardOff + 1, its "on" image.
    return (SynthLookAndFeel::ImageRole) (first + state);
}

// Only the plate reacts to highlight and press; the outline shows the toggle alone.
ReplacementPlateStyle replacementPlateStyle (bool toggled, bool highlighted, bool down) noexcept
{
    auto plate = juce::Colour (toggled ? 0xff71191c : 0xff242321);
    if (highlighted)
        plate = plate.brighter (0.1f);
    if (down)
        plate = plate.darker (0.18f);
    return { plate, juce::Colour (toggled ? 0xffc53235 : 0xff66625b) };
}

// A disabled button returns early with its colour faded to 0.38, so a highlight does not brighten
// it.
juce::Colour artworkButtonTextColour (bool toggled, bool down, bool enabled, bool highlighted) noexcept
{
    auto c = juce::Colour (down ? 0xffffc51f : toggled ? 0xffffd330 : 0xffffd64a);
    if (! enabled)
        return c.withAlpha (0.38f);
    return highlighted ? c.brighter (0.08f) : c;
}

// A stored height is used as it is, without limits. Otherwise it is 0.47 of the button's height,
// kept within 10.5 to 16.5: a height of 30 gives 14.1, 20 gives 10.5 and 40 gives 16.5.
float artworkButtonFontHeight (const juce::var& storedHeight, int buttonHeight) noexcept
{
    if (! storedHeight.isVoid())
        return (float) (double) storedHeight;
    return juce::jmin (juce::jmax (0.47f * (float) buttonHeight, 10.5f), 16.5f);
}

// Takes one of three ways: the bypass switch, the vector plate when the image for this state is
// not valid, or the sliced image through drawPlate(). The jmax calls keep very small buttons from
// giving negative sizes.
void SynthLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                             bool highlighted, bool down)
{
    const auto& p = button.getProperties();
    const bool toggled = button.getToggleState();
    const float bw = (float) button.getWidth(), bh = (float) button.getHeight();

    if ((bool) p.getWithDefault (props::bypassStatus, false))
    {
        const auto style = bypassSwitchStyle (toggled, highlighted, down);
        const juce::Rectangle<float> r (0.75f, 0.75f, juce::jmax (bw - 1.5f, 0.0f), juce::jmax (bh - 1.5f, 0.0f));
        g.setColour (juce::Colours::black.withAlpha (0.7f));
        g.fillRoundedRectangle (r.translated (0.0f, 1.0f), 3.0f);
        g.setColour (style.plate);
        g.fillRoundedRectangle (r, 3.0f);
        g.setColour (style.outline);
        g.drawRoundedRectangle (r, 3.0f, style.outlineThickness);
        return;
    }

    const auto sizeClass = buttonSizeClassOf (p[props::buttonSize]);
    const auto& plate = getImage (plateImageRole (sizeClass, toggled, highlighted, down));
    if (! plate.isValid())
    {
        const auto style = replacementPlateStyle (toggled, highlighted, down);
        const juce::Rectangle<float> r (1.0f, 1.0f, juce::jmax (bw - 2.0f, 0.0f), juce::jmax (bh - 2.0f, 0.0f));
        g.setColour (juce::Colours::black.withAlpha (0.72f));
        g.fillRoundedRectangle (r.translated (1.0f, 2.0f), 4.0f);
        g.setColour (style.plate);
        g.fillRoundedRectangle (r, 4.0f);
        g.setColour (style.outline);
        g.drawRoundedRectangle (r, 4.0f, 1.0f);
        return;
    }

    drawPlate (g, button, plate, sizeClass == ButtonSizeClass::small);

    // A toggled button shows the same image with or without the pointer over it, so this faint red
    // ring is what marks the highlight.
    if (toggled && highlighted && ! down)
    {
        g.setColour (juce::Colour (0xffe1262c).withAlpha (0.12f));
        g.drawRoundedRectangle (3.0f, 2.0f, juce::jmax (bw - 6.0f, 0.0f), juce::jmax (bh - 4.0f, 0.0f), 5.0f, 1.2f);
    }
}

// Draws the plate from a raster kept with the button, which is rebuilt only when it is stale, or
// slices the plate straight into the context when the plan is not cached or no raster can be made.
void SynthLookAndFeel::drawPlate (juce::Graphics& g, juce::Button& button, const juce::Image& plate, bool small)
{
    const int w = button.getWidth(), h = button.getHeight();
    // The scale is that of the context being painted, so the raster is planned in physical pixels
    // and not in the button's own units.
    const auto plan = buttonRasterCacheEnabled
                          ? buttonRasterPlan (w, h, (double) g.getInternalContext().getPhysicalPixelScaleFactor())
                          : ButtonRasterPlan {};
    auto drawDirectly = [&] {
        juce::Graphics::ScopedSaveState save (g);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.setOpacity (1.0f);
        drawSlices (g, plate, directSlices (plate.getWidth(), plate.getHeight(), small, w, h));
    };
    if (! plan.cached)
    {
        drawDirectly();
        return;
    }

    auto& properties = button.getProperties();
    // The cache lives in the button's properties as a reference-counted object. The var holds the
    // reference, so the plain pointer is good only while that property stays in place.
    auto* cache = dynamic_cast<ButtonRasterCache*> (properties[rasterCacheProperty()].getObject());
    if (cache == nullptr)
    {
        cache = new ButtonRasterCache();
        properties.set (rasterCacheProperty(), juce::var (cache));
    }

    if (cache->isStale (plate, w, h, small, plan))
    {
        juce::Image raster;
        try
        {
            raster = makeButtonRaster ? makeButtonRaster (plan.width, plan.height) : makeSoftwareRaster (plan.width, plan.height);
        }
        catch (const std::bad_alloc&)
        {
            // A failed allocation is turned into an invalid image, so it takes the same path as a
            // raster function that returns one.
            raster = {};
        }
        if (! raster.isValid())
        {
            // This paint goes without; the old raster stays for a later paint.
            drawDirectly();
            return;
        }
        {
            // The inner block ends this context before the raster is stored and drawn.
            juce::Graphics rg (raster);
            rg.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            drawSlices (rg, plate, rasterSlices (plate.getWidth(), plate.getHeight(), small, w, h, plan.width, plan.height));
        }
        // The source, size and class are recorded only after the raster is complete. A failed
        // build leaves them as they were, so the stale check can ask for a new try at the next
        // paint.
        cache->sourceImage = plate;
        cache->raster = raster;
        cache->buttonWidth = w;
        cache->buttonHeight = h;
        cache->isSmall = small;
        ++buttonRasterBuilds;
    }

    juce::Graphics::ScopedSaveState save (g);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.setOpacity (1.0f);
    // Stretching to the local bounds brings the physical-pixel raster back to the button's own
    // units.
    g.drawImage (cache->raster, button.getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

void SynthLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down)
{
    const auto& p = button.getProperties();
    const bool toggled = button.getToggleState();
    const int bw = button.getWidth(), bh = button.getHeight();

    if ((bool) p.getWithDefault (props::bypassStatus, false))
    {
        // Highlight and press are passed as false because only the text colour and label are used
        // here, and neither depends on them.
        const auto style = bypassSwitchStyle (toggled, false, false);
        g.setColour (style.text);
        g.setFont (juce::Font (11.0f, juce::Font::bold));
        g.drawFittedText (style.label, { 2, 1, juce::jmax (bw - 4, 0), juce::jmax (bh - 2, 0) },
                          juce::Justification::centred, 1, 1.0f);
        return;
    }

    const auto colour = artworkButtonTextColour (toggled, down, button.isEnabled(), highlighted);
    g.setFont (juce::Font (artworkButtonFontHeight (p[props::buttonFontSize], bh), juce::Font::bold));
    // The stored offset moves the text down when positive, without changing the size of its box.
    const juce::Rectangle<int> area (4, 2 + (int) p.getWithDefault (props::buttonTextOffsetY, 0), juce::jmax (bw - 8, 0),
                                     juce::jmax (bh - 4, 0));
    const auto text = button.getButtonText();
    g.setColour (juce::Colours::black.withAlpha (0.62f));
    // The dark copy one unit lower has to be drawn first to act as a shadow. Both copies use the
    // same box size and squeeze limit, so they are fitted alike.
    g.drawFittedText (text, area.translated (0, 1), juce::Justification::centred, 1, 0.92f);
    g.setColour (colour);
    g.drawFittedText (text, area, juce::Justification::centred, 1, 0.92f);
}
} // namespace kavro::ui
