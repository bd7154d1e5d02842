#pragma once

// Pictures drawn by code at the look and feel's artwork sizes, so tests and benchmarks can
// exercise the image paths (knob with pointer, wheel marker, sliced plates, button rasters)
// though the program ships no artwork. Each state has its own plate colour, so a picture
// tells which image was drawn.

#include "editor/controls/SynthLookAndFeel.h"

#include <algorithm>
#include <functional>

namespace kavro::test
{
inline constexpr juce::uint32 kPlateColours[4] = { 0xff303030, 0xff8a1c20, 0xff4a3a22, 0xff181818 }; // off, on, hover, down
inline constexpr juce::uint32 kPlateRim = 0xff9a9a9a;
inline constexpr juce::uint32 kKnobFace = 0xff5a5a5a, kWheelBody = 0xff202020, kWheelMarker = 0xffffd000;

inline juce::Image drawnPicture (int w, int h, const std::function<void (juce::Graphics&, juce::Rectangle<float>)>& draw)
{
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    draw (g, image.getBounds().toFloat());
    return image;
}

// A plate with a rim; the small plates carry a lamp in their centre square.
inline juce::Image platePicture (int w, int h, int state, bool lamp)
{
    return drawnPicture (w, h, [=] (juce::Graphics& g, juce::Rectangle<float> r) {
        g.setColour (juce::Colour (kPlateRim));
        g.fillRoundedRectangle (r, (float) h * 0.12f);
        g.setColour (juce::Colour (kPlateColours[state]));
        g.fillRoundedRectangle (r.reduced ((float) h * 0.08f), (float) h * 0.1f);
        if (lamp)
        {
            g.setColour (juce::Colour (state == 1 ? 0xffffe040 : 0xff707070));
            g.fillEllipse (r.withSizeKeepingCentre ((float) h * 0.5f, (float) h * 0.5f));
        }
    });
}

inline void installGeneratedArtwork (ui::SynthLookAndFeel& lf)
{
    using L = ui::SynthLookAndFeel;
    for (int state = 0; state < 4; ++state)
    {
        lf.setImage ((L::ImageRole) (L::smallOff + state), platePicture (294, 124, state, true));
        lf.setImage ((L::ImageRole) (L::standardOff + state), platePicture (688, 200, state, false));
        lf.setImage ((L::ImageRole) (L::largeOff + state), platePicture (680, 192, state, false));
    }
    lf.setImage (L::knobImage, drawnPicture (512, 512, [] (juce::Graphics& g, juce::Rectangle<float> r) {
                     g.setColour (juce::Colour (kKnobFace));
                     g.fillEllipse (r);
                 }));
    lf.setImage (L::wheelImage, drawnPicture (108, 332, [] (juce::Graphics& g, juce::Rectangle<float>) {
                     g.fillAll (juce::Colour (kWheelBody));
                 }));
    lf.setImage (L::wheelMarkerImage, drawnPicture (44, 12, [] (juce::Graphics& g, juce::Rectangle<float>) {
                     g.fillAll (juce::Colour (kWheelMarker));
                 }));
}

// Counts the pixels of an area within `tolerance` per channel of a colour.
inline int countNearColour (const juce::Image& image, juce::Rectangle<int> area, juce::uint32 argb, int tolerance = 0)
{
    const juce::Colour c (argb);
    int n = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            n += std::abs (p.getRed() - c.getRed()) <= tolerance && std::abs (p.getGreen() - c.getGreen()) <= tolerance
                         && std::abs (p.getBlue() - c.getBlue()) <= tolerance && std::abs (p.getAlpha() - c.getAlpha()) <= tolerance
                     ? 1
                     : 0;
        }
    return n;
}

inline int maxChannelDifference (const juce::Image& a, const juce::Image& b)
{
    int worst = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            worst = std::max ({ worst, std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha()) });
        }
    return worst;
}
} // namespace kavro::test
