#pragma once

// What the look and feel's knob, wheel and button drawing decide before it draws: geometry,
// colours and the image a state selects. Kept apart from the drawing so each is checked
// on its own.

#include "editor/controls/RasterCache.h"
#include "editor/controls/SynthLookAndFeel.h"

namespace kavro::ui
{
// Direction of a rotary angle (radians clockwise from twelve o'clock) on screen, y down.
inline juce::Point<float> rotaryDirection (float angle) noexcept { return { std::sin (angle), -std::cos (angle) }; }

// A knob drawn into (x, y, width, height): the area is the bounds less 3 on every side.
struct KnobGeometry
{
    float size = 0.0f;     // the area's smaller side
    float diameter = 0.0f; // 0.9 x size
    float left = 0.0f, top = 0.0f;
    juce::Point<float> centre;
    float tickOuterRadius = 0.0f, tickInnerRadius = 0.0f; // the ticks end where the dot sits
};
KnobGeometry knobGeometry (int x, int y, int width, int height) noexcept;

// Where the modulation dot sits, as a proportion: the stored position, else the knob's own.
float modulationDotProportion (const juce::var& storedPosition, float sliderPos) noexcept;

// Top edge of a wheel's marker, in units of the 27 x 83 wheel artwork, for a proportion p.
inline float wheelMarkerTopUnits (double proportion) noexcept { return (float) ((1.0 - proportion) * 59.0 + 10.5); }

struct BypassSwitchStyle
{
    juce::Colour plate, outline, text;
    float outlineThickness;
    const char* label;
};
BypassSwitchStyle bypassSwitchStyle (bool toggled, bool highlighted, bool down) noexcept;

// The plate image a state selects: down, then toggled, then highlighted, else off.
SynthLookAndFeel::ImageRole plateImageRole (ButtonSizeClass sizeClass, bool toggled, bool highlighted, bool down) noexcept;

struct ReplacementPlateStyle
{
    juce::Colour plate, outline;
};
ReplacementPlateStyle replacementPlateStyle (bool toggled, bool highlighted, bool down) noexcept;

juce::Colour artworkButtonTextColour (bool toggled, bool down, bool enabled, bool highlighted) noexcept;
// The stored text height, else 0.47 x height kept within 10.5..16.5.
float artworkButtonFontHeight (const juce::var& storedHeight, int buttonHeight) noexcept;
} // namespace kavro::ui
