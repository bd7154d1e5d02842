/*
 * Draws the output level meter and the stereo scope, with free functions for their geometry and
 * scaling. For the meter, setLevels stores or decays the levels, turns them into segment counts
 * and asks for a repaint when a count changes; paint reads just those counts. For the scope,
 * pullSnapshot copies a capture into the component, and paint works out the layout, trigger and
 * scale from that copy each time. Nothing derived is cached, so a changed size or snapshot needs
 * only a repaint.
 */
#include "editor/EditorWidgets.h"

#include "editor/ParameterTexts.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace kavro::ui
{
// Splits the bounds into a header, a label column, a plot and two equal bands. The sizes are
// clamped so that very small bounds yield zero widths and heights instead of negative ones.
ScopeLayout scopeLayout (juce::Rectangle<int> b) noexcept
{
    ScopeLayout l;
    const int e = std::max (b.getHeight() - 12, 0);
    const int hh = std::min (e, 17);
    const int tw = std::max (b.getWidth() - 20, 0);
    l.header = { b.getX() + 10, b.getY() + 6, tw, hh };
    const int lw = std::min (tw, 16);
    l.labelX = b.getX() + 10;
    l.labelWidth = lw;
    l.plotX = b.getX() + 10 + lw;
    l.plotWidth = tw - lw;
    int t0 = b.getY() + hh + 6, rh = e - hh;
    const int half = rh / 2;
    // For bounds of 200 by 100 at the origin, 71 pixels remain below the header, so half is 35.
    // The bands get tops 26 and 61 and a height of 29 each, and the odd pixel stays unused at the
    // bottom.
    for (auto& band : l.bands)
    {
        const int bh = std::min (rh, half);
        band.top = t0 + 3;
        band.height = std::max (bh - 6, 0);
        band.centre = (float) band.top + (float) band.height / 2.0f;
        t0 += bh;
        rh -= bh;
    }
    return l;
}

// Returns the index of the first sample above zero whose predecessor is not. The result is at most
// 256, and the plot reads 768 points from there, so the snapshot must hold at least 1024 samples
// per channel.
int scopeTrigger (const kavro::ScopeSnapshot& s) noexcept
{
    for (int n = 1; n <= 256; ++n)
        if (s.left[(size_t) n - 1] <= 0.0f && s.left[(size_t) n] > 0.0f)
            return n;
    return 0;
}

float scopeScale (const kavro::ScopeSnapshot& s, int trigger) noexcept
{
    // The floor keeps near-silence from being blown up to full height and makes the later division
    // by this scale possible for an all-zero snapshot.
    float r = 0.125f;
    for (int m = 0; m < kScopePlotPoints; ++m)
        r = std::max ({ r, std::abs (s.left[(size_t) (trigger + m)]), std::abs (s.right[(size_t) (trigger + m)]) });
    return r;
}

juce::String scopeWindowText (double secondsPerPoint)
{
    // Written as a negated comparison so that NaN is rejected along with zero and negative values.
    if (! (secondsPerPoint > 0.0))
        return {};
    // 768 points span 767 intervals: at 1/48000 second per point that is about 15.98 ms, shown as
    // 16.0 ms.
    return formatFixed (secondsPerPoint * (kScopePlotPoints - 1) * 1000.0, 1) + " ms";
}

int meterSegmentCount (float level) noexcept
{
    // The test keeps zero and negative levels away from the logarithm. A level of 0.5 is about -6
    // dB, which gives 42 dB above the floor and 21 segments.
    const float d = level > 0.0f ? std::max (20.0f * std::log10 (level), -48.0f) + 48.0f : 0.0f;
    return juce::jlimit (0, 24, juce::roundToInt (d / 48.0f * 24.0f));
}

OutputVuMeter::OutputVuMeter()
{
    setComponentID ("kavroOutputVuMeter");
    setTitle ("Stereo output VU meter");
    setDescription ("Left and right output RMS in dBFS, after the main volume control");
    setInterceptsMouseClicks (false, false);
}

void OutputVuMeter::setLevels (float left, float right)
{
    setLevels (left, right, juce::Time::getMillisecondCounter());
}

void OutputVuMeter::setLevels (float left, float right, juce::uint32 now)
{
    // Only the sign of the left level is tested; with a negative left level the right one is
    // ignored.
    if (left >= 0.0f)
    {
        levels = { left, right };
        lastLevelTime = now;
    }
    else if (now - lastLevelTime > kHoldMilliseconds) // unsigned: right across the counter's wrap
    {
        // lastLevelTime stays as it is here, so after the hold every further call lowers the level
        // by a fifth: 0.5, 0.4, 0.32. The speed of the fall thus depends on how often this is
        // called.
        levels[0] *= kFallFactor;
        levels[1] *= kFallFactor;
    }
    const std::array<int, 2> counts { meterSegmentCount (levels[0]), meterSegmentCount (levels[1]) };
    // Compares counts, not levels, so changes too small to move a segment cost no repaint.
    if (counts != segments)
    {
        segments = counts;
        ++repaintRequests;
        repaint();
    }
}

void OutputVuMeter::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds();
    g.setFont (juce::Font (10.0f));
    int rowY = b.getY(), remaining = b.getHeight();
    for (size_t row = 0; row < 2; ++row)
    {
        const int rowH = std::min (remaining, 10);
        const int labelW = std::min (b.getWidth(), 13);
        g.setColour (juce::Colour (0xffecc15b));
        g.drawText (row == 0 ? "L" : "R", juce::Rectangle<int> (b.getX(), rowY, labelW, rowH), juce::Justification::centredLeft, true);

        const float bx = (float) (b.getX() + labelW), bw = (float) (b.getWidth() - labelW);
        const float by = (float) rowY + 0.5f, bh = std::max ((float) rowH - 1.0f, 0.0f);
        g.setColour (juce::Colour (0x940b0907));
        g.fillRect (bx, by, std::max (bw, 0.0f), bh);
        g.setColour (juce::Colour (0xc5000000));
        g.fillRect (bx, by, std::max (bw, 0.0f), 1.0f);
        g.setColour (juce::Colour (0x707f6d51));
        g.fillRect (bx, by + bh - 1.0f, std::max (bw, 0.0f), 1.0f);

        // Width of one segment including its gap. A component 113 wide leaves 100 beside the
        // label, so p is 4 and the lit part, less 0.65 on either side, is 2.7.
        const float p = std::max (bw - 4.0f, 0.0f) / 24.0f;
        for (int i = 0; i < 24; ++i)
        {
            const juce::Rectangle<float> segment (bx + 2.0f + (float) i * p + 0.65f, by + 1.5f, std::max (p - 1.3f, 0.0f),
                                                  std::max (bh - 3.0f, 0.0f));
            // At 2 dB per segment the first colour reaches up to -12 dB, the second to -4 dB and
            // the last covers the top two segments.
            const juce::Colour colour (i < 18 ? 0xffecc15b : i < 22 ? 0xffffac37 : 0xffea6e47);
            if (i < segments[row])
            {
                g.setColour (colour);
                g.fillRect (segment);
                g.setColour (colour.brighter (0.2f));
                g.fillRect (segment.withHeight (1.0f));
            }
            else
            {
                g.setColour (juce::Colour (0x706c6356));
                g.fillRect (segment);
            }
        }
        rowY += rowH;
        remaining -= rowH;
    }
}

OutputScope::OutputScope() = default;

void OutputScope::clear()
{
    snapshot = {};
    repaint();
}

bool OutputScope::pullSnapshot (KavroSynthesizerAudioProcessor& processor)
{
    // Without a new capture the last trace stays on screen and no repaint is requested.
    if (! processor.fetchScopeSnapshot (snapshot))
        return false;
    repaint();
    return true;
}

void OutputScope::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds();
    g.fillAll (juce::Colour (0xff111415));
    g.setColour (juce::Colour (0xff73602c));
    g.drawRoundedRectangle ((float) b.getX() + 0.75f, (float) b.getY() + 0.75f, std::max ((float) b.getWidth() - 1.5f, 0.0f),
                            std::max ((float) b.getHeight() - 1.5f, 0.0f), 4.0f, 1.5f);

    const auto l = scopeLayout (b);
    const juce::Font font (11.0f, juce::Font::bold);
    g.setFont (font);
    g.setColour (juce::Colour (0xffbdb391));
    g.drawText ("STEREO OUTPUT", l.header, juce::Justification::centredLeft, true);
    if (const auto window = scopeWindowText (snapshot.secondsPerPoint); window.isNotEmpty())
        g.drawText (window, l.header, juce::Justification::centredRight, true);

    const int n = scopeTrigger (snapshot);
    // Needs the trigger first, because the scale is measured over exactly the points that will be
    // drawn.
    const float r = scopeScale (snapshot, n);
    const float px = (float) l.plotX, pw = (float) l.plotWidth;
    static constexpr juce::uint32 kChannelColours[] = { 0xffffcf55, 0xff92dca0 };
    for (size_t c = 0; c < 2; ++c)
    {
        const auto& band = l.bands[c];
        const float top = (float) band.top, d = (float) band.height;
        g.setColour (juce::Colour (0xff32362e));
        for (int k = 0; k <= 8; ++k)
        {
            // Rounding puts the nine grid lines on whole pixel positions, so they do not shimmer
            // between widths.
            const float x = (float) juce::roundToInt (px + pw * (float) k / 8.0f);
            g.drawLine (x, top, x, top + d);
        }
        const float ym = (float) juce::roundToInt (band.centre);
        g.drawLine (px, ym, px + pw, ym);

        const auto& samples = c == 0 ? snapshot.left : snapshot.right;
        // A sample at the scale's peak lands 0.44 of the band height from the centre, leaving a 6
        // percent margin at top and bottom. Both channels use the same r, so their relative
        // loudness stays visible.
        const float k = d * 0.44f / r;
        juce::Path trace;
        trace.preallocateSpace (3 * kScopePlotPoints);
        for (int m = 0; m < kScopePlotPoints; ++m)
        {
            // Dividing by 767 puts the last point on the plot's right edge. The sample is
            // subtracted because y grows downwards.
            const juce::Point<float> p (px + (float) m * pw / (float) (kScopePlotPoints - 1),
                                        band.centre - samples[(size_t) (n + m)] * k);
            if (m == 0)
                trace.startNewSubPath (p);
            else
                trace.lineTo (p);
        }
        g.setColour (juce::Colour (kChannelColours[c]));
        g.drawText (c == 0 ? "L" : "R", juce::Rectangle<int> (l.labelX, band.top, l.labelWidth, band.height),
                    juce::Justification::centredLeft, true);
        g.strokePath (trace, juce::PathStrokeType (1.25f));
    }
}

} // namespace kavro::ui
