// Knobs: ticks, shadow, the knob face (image or vector) with its rotating pointer, and the
// modulation ring and dot. Performance wheels: image wheel with a moving marker, or a vector
// wheel; every other linear slider is the framework's own.

#include "editor/controls/ControlDrawing.h"

namespace kavro::ui
{
// Fits a centred circle into the smaller side of the padded area. At (0, 0, 60, 70) the area is 54
// x 64, so size is 54, diameter 48.6, left 5.7, top 10.7 and the centre (30, 35). The ticks then
// run from radius 20.65 to 25.65, while the face reaches 24.3, so once the face is painted only
// their outer 1.35 shows.
KnobGeometry knobGeometry (int x, int y, int width, int height) noexcept
{
    KnobGeometry k;
    // Clamped at 0, so bounds under 6 wide or high give an empty knob instead of a negative size.
    const float aw = juce::jmax ((float) width - 6.0f, 0.0f), ah = juce::jmax ((float) height - 6.0f, 0.0f);
    k.size = juce::jmin (aw, ah);
    k.diameter = 0.9f * k.size;
    k.left = (float) x + 3.0f + (aw - k.diameter) / 2.0f;
    k.top = (float) y + 3.0f + (ah - k.diameter) / 2.0f;
    k.centre = { k.left + k.diameter / 2.0f, k.top + k.diameter / 2.0f };
    k.tickOuterRadius = 0.475f * k.size;
    k.tickInnerRadius = k.tickOuterRadius - 5.0f;
    return k;
}

// A void var means no position was stored, which is different from a stored 0: the dot then sits
// at the knob's own value.
float modulationDotProportion (const juce::var& storedPosition, float sliderPos) noexcept
{
    const float p = storedPosition.isVoid() ? sliderPos : (float) (double) storedPosition;
    // Keeps the dot on the knob's sweep; a stored 1.3 is drawn at 1.0, the end angle.
    return juce::jlimit (0.0f, 1.0f, p);
}

namespace
{
// The face image stays upright; only the pointer turns. Its paths are built around the origin
// pointing straight up (negative y), and t rotates them and moves them to the knob centre.
void drawImageKnob (juce::Graphics& g, const juce::Image& image, const KnobGeometry& k, const juce::AffineTransform& t)
{
    juce::Graphics::ScopedSaveState save (g);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    const float d = k.diameter;
    g.setOpacity (1.0f); // the shadow's alpha must not fade the face
    g.drawImage (image, { k.left, k.top, d, d }, juce::RectanglePlacement::stretchToFit);

    // Pointer sizes follow the diameter, with a width floor of 1.6 that applies below d = 32. For
    // d = 60, m is 3 and length 15.6, so the pointer spans y -24.3 to -8.7; the dark outline
    // behind it reaches about 1.25 further at both ends and 0.66 further on both sides.
    const float m = juce::jmax (0.05f * d, 1.6f), length = 0.26f * d;
    juce::Path outline, pointer;
    outline.addRoundedRectangle (-0.72f * m, -0.405f * d - 0.08f * length, 1.44f * m, 1.16f * length, 0.62f * m);
    pointer.addRoundedRectangle (-0.5f * m, -0.405f * d, m, length, 0.45f * m);
    g.setColour (juce::Colours::black.withAlpha (0.82f));
    g.fillPath (outline, t);
    g.setColour (juce::Colour (0xffffedba));
    g.fillPath (pointer, t);
    g.setColour (juce::Colours::white.withAlpha (0.52f));
    g.strokePath (pointer, juce::PathStrokeType (0.55f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt), t);
}

// Painted from back to front, so the order of the fills matters: body, two rim lines, inset cap,
// faint highlight, pointer glow, pointer. Like the image knob's pointer, this one is built around
// the origin and placed by t.
void drawVectorKnob (juce::Graphics& g, const KnobGeometry& k, const juce::AffineTransform& t)
{
    const float left = k.left, top = k.top, d = k.diameter;
    juce::ColourGradient face (juce::Colour (0xff8e8b82), left, top, juce::Colour (0xff313131), left + d, top + d, false);
    face.addColour (0.42, juce::Colour (0xff64615b));
    face.addColour (0.72, juce::Colour (0xff242424));
    g.setGradientFill (face);
    g.fillEllipse (left, top, d, d);

    // An inset of 0.8 or 2.0 on both sides takes 1.6 or 4.0 off the diameter; the clamps stop a
    // very small knob from asking for negative ellipses.
    const float rimLight = juce::jmax (d - 1.6f, 0.0f), rimShade = juce::jmax (d - 4.0f, 0.0f);
    g.setColour (juce::Colour (0xffaaa79d).withAlpha (0.54f));
    g.drawEllipse (left + 0.8f, top + 0.8f, rimLight, rimLight, 1.15f);
    g.setColour (juce::Colours::black.withAlpha (0.8f));
    g.drawEllipse (left + 2.0f, top + 2.0f, rimShade, rimShade, 1.1f);

    // The cap is inset by 13.5% on every side, leaving 73% of the diameter: d = 100 gives i = 13.5
    // and cap = 73.
    const float i = 0.135f * d, cap = juce::jmax (d - 2.0f * i, 0.0f);
    juce::ColourGradient capFill (juce::Colour (0xff474640), left + i, top + i, juce::Colour (0xff202020), left + i + cap,
                                  top + i + cap, false);
    capFill.addColour (0.48, juce::Colour (0xff35342f));
    g.setGradientFill (capFill);
    g.fillEllipse (left + i, top + i, cap, cap);

    // The highlight is inset a further 12% of the cap and is only 0.42 as high as wide, so it lies
    // over the cap's upper part.
    const float j = 0.12f * cap, e = juce::jmax (cap - 2.0f * j, 0.0f);
    g.setColour (juce::Colours::white.withAlpha (0.055f));
    g.fillEllipse (left + i + j, top + i + j, e, 0.42f * e);

    juce::Path pointer;
    pointer.addRoundedRectangle (-1.8f, -0.39f * d, 3.6f, 0.23f * d, 1.6f);
    g.setColour (juce::Colour (colours::amber).withAlpha (0.2f));
    // The scaling is applied after t, about the knob centre and along the screen axes. An upright
    // pointer therefore gets a glow 1.45 times as wide, while a sideways one gets a glow 1.45
    // times as long.
    g.fillPath (pointer, t.scaled (1.45f, 1.12f, k.centre.x, k.centre.y));
    g.setColour (juce::Colour (0xffffedba));
    g.fillPath (pointer, t);
}

// Takes an absolute angle, start angle included, and puts the dot at the ticks' outer ends.
// Ellipses are placed by their top left corner, hence the radius subtracted from q.
void drawModulationIndicator (juce::Graphics& g, const KnobGeometry& k, float angle)
{
    const float ring = juce::jmax (k.diameter + 6.8f, 0.0f);
    g.setColour (juce::Colour (0xffe1262c).withAlpha (0.16f));
    g.drawEllipse (k.left - 3.4f, k.top - 3.4f, ring, ring, 1.25f);

    const auto q = k.centre + rotaryDirection (angle) * k.tickOuterRadius;
    g.setColour (juce::Colour (0xffe1262c).withAlpha (0.24f));
    g.fillEllipse (q.x - 5.0f, q.y - 5.0f, 10.0f, 10.0f);
    g.setColour (juce::Colour (0xffff343a));
    g.fillEllipse (q.x - 2.6f, q.y - 2.6f, 5.2f, 5.2f);
    g.setColour (juce::Colours::white.withAlpha (0.58f));
    g.drawEllipse (q.x - 2.6f, q.y - 2.6f, 5.2f, 5.2f, 0.8f);
}

void drawVectorWheel (juce::Graphics& g, int x, int y, int width, int height, float sliderPos)
{
    // Sizes are kept at 0 so a tiny wheel draws nothing negative.
    const float bw = juce::jmax (juce::jmin ((float) width - 6.0f, 22.0f), 0.0f), bh = juce::jmax ((float) height - 4.0f, 0.0f);
    // Centres the body, which is at most 22 wide however wide the slider is.
    const float bx = (float) x + ((float) width - bw) / 2.0f, by = (float) y + ((float) height - bh) / 2.0f;

    g.setColour (juce::Colours::black.withAlpha (0.82f));
    g.fillRoundedRectangle (bx + 1.5f, by + 2.0f, bw, bh, 5.0f);
    juce::ColourGradient body (juce::Colour (0xff090909), bx, by, juce::Colour (0xff292929), bx + bw, by + bh, false);
    body.addColour (0.5, juce::Colour (0xff151515));
    g.setGradientFill (body);
    g.fillRoundedRectangle (bx, by, bw, bh, 5.0f);
    g.setColour (juce::Colour (0xff777000).withAlpha (0.78f));
    g.drawRoundedRectangle (bx, by, bw, bh, 5.0f, 1.0f);

    // The thumb is 31% of the height, capped at 28, which it reaches at a height of about 90.
    const float th = juce::jmin (0.31f * (float) height, 28.0f);
    float ty = sliderPos - th / 2.0f;
    // Keeps the thumb inside the body at both ends of the travel. With y = 0 and height 100 the
    // body spans 2 to 98 and the thumb is 28 high: a sliderPos of 5 would put its top at -9 and
    // gives 2, and one of 95 would put it at 81 and gives 70.
    ty = ty < by ? by : juce::jmin (ty, by + bh - th);
    const float tx = bx + 2.0f, tw = juce::jmax (bw - 4.0f, 0.0f);
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.fillRoundedRectangle (tx + 1.2f, ty + 2.0f, tw, th, 3.5f);
    juce::ColourGradient thumb (juce::Colour (0xff4b4b4b), tx, ty, juce::Colour (0xff151515), tx + tw, ty + th, false);
    thumb.addColour (0.38, juce::Colour (0xff777777));
    thumb.addColour (0.58, juce::Colour (0xff303030));
    g.setGradientFill (thumb);
    g.fillRoundedRectangle (tx, ty, tw, th, 3.5f);
    g.setColour (juce::Colour (0xffaaa232));
    g.drawRoundedRectangle (tx, ty, tw, th, 3.5f, 0.9f);

    g.setColour (juce::Colours::black.withAlpha (0.55f));
    // Grip lines every 5 pixels, stopping 3 short of the lower edge; a thumb 28 high gets four, at
    // 5, 10, 15 and 20 below its top.
    for (float r = ty + 5.0f; r < ty + th - 3.0f; r += 5.0f)
        g.drawHorizontalLine (juce::roundToInt (r), tx + 3.0f, tx + tw - 3.0f);
}
} // namespace

// Here sliderPos is a proportion from 0 to 1, mapped linearly onto startAngle..endAngle. Ticks and
// shadow come first because the face must cover them; the modulation ring and dot come last, on
// top.
void SynthLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                         float startAngle, float endAngle, juce::Slider& slider)
{
    const auto k = knobGeometry (x, y, width, height);
    const auto& p = slider.getProperties();
    const float range = endAngle - startAngle;

    // Thirteen ticks make twelve equal steps with one at each end of the sweep; the last, at the
    // maximum, is red.
    if (! (bool) p.getWithDefault (props::hideRotaryTicks, false))
        for (int i = 0; i <= 12; ++i)
        {
            const auto dir = rotaryDirection (startAngle + (float) i / 12.0f * range);
            g.setColour (i == 12 ? juce::Colour (0xffcf3034) : juce::Colour (0xffb5a047).withAlpha (0.62f));
            g.drawLine ({ k.centre + dir * k.tickInnerRadius, k.centre + dir * k.tickOuterRadius }, 1.25f);
        }

    g.setColour (juce::Colours::black.withAlpha (0.72f));
    g.fillEllipse (k.left + 2.5f, k.top + 4.0f, k.diameter, k.diameter);

    // Rotation comes before translation because the pointer paths are centred on the origin; the
    // other way round they would swing about the component's corner.
    const auto pointerTransform = juce::AffineTransform::rotation (startAngle + sliderPos * range).translated (k.centre);
    if (const auto& knob = getImage (knobImage); knob.isValid())
        drawImageKnob (g, knob, k, pointerTransform);
    else
        drawVectorKnob (g, k, pointerTransform);

    if ((bool) p.getWithDefault (props::modActive, false))
        drawModulationIndicator (g, k, startAngle + modulationDotProportion (p[props::modPosition], sliderPos) * range);
}

void SynthLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                         float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                         juce::Slider& slider)
{
    if (! (bool) slider.getProperties().getWithDefault (props::performanceWheel, false))
    {
        LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }
    const auto& wheel = getImage (wheelImage);
    const auto& marker = getImage (wheelMarkerImage);
    // Both images are needed: if either is missing, the whole wheel is drawn as vectors.
    if (! wheel.isValid() || ! marker.isValid())
    {
        drawVectorWheel (g, x, y, width, height, sliderPos);
        return;
    }
    // The wheel artwork is laid out on a 27 x 83 grid; the marker travels over 59 of its units.
    juce::Graphics::ScopedSaveState save (g);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.setOpacity (1.0f);
    // The image wheel fills the slider's full bounds and works out its position from the slider's
    // value, so x, y, width, height and sliderPos serve only the other two paths.
    const auto b = slider.getLocalBounds().toFloat();
    g.drawImage (wheel, b, juce::RectanglePlacement::stretchToFit);
    const auto top = wheelMarkerTopUnits (slider.valueToProportionOfLength (slider.getValue()));
    // The marker covers units 8 to 19 of 27 across, which centres it, and is 3 units high. On a 54
    // x 166 wheel at the halfway value, its top is 40 units down, so it is drawn at (16, 80), 22 x
    // 6.
    g.drawImage (marker,
                 { b.getX() + 8.0f * b.getWidth() / 27.0f, b.getY() + top * b.getHeight() / 83.0f, 11.0f * b.getWidth() / 27.0f,
                   3.0f * b.getHeight() / 83.0f },
                 juce::RectanglePlacement::stretchToFit);
}
} // namespace kavro::ui
