#include "editor/StatusDisplay.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace kavro::ui
{
namespace
{
// A label's default inner border, which its drawing subtracts from its bounds.
const juce::BorderSize<int> kLabelBorder { 1, 5, 1, 5 };

// How much of the clearest pixel row between dot and stem the two may cover: brightened, such a
// row still draws at about half the ink's strength.
constexpr float kClearRowCoverage = 0.3f;
constexpr int kSnapStepsPerRange = 32;

// The lowercase i's stem top and dot bottom, above the baseline, per unit of font height.
struct DotGap
{
    float stemTop, dotBottom;
};

std::optional<DotGap> dotGapOf (const juce::Font& font)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font.withHeight (1.0f), "i", 0.0f, 0.0f);
    if (glyphs.getNumGlyphs() != 1)
        return {};
    juce::Path outline;
    glyphs.getGlyph (0).createPath (outline);

    // The vertical extent of each closed outline, from the curves themselves (not their control points).
    struct Extent
    {
        float top, bottom;
    };
    std::vector<Extent> parts;
    for (juce::PathFlatteningIterator it (outline, {}, 0.001f); it.next();)
    {
        if (it.subPathIndex == 0) // the first line of the next outline
            parts.push_back ({ it.y1, it.y1 });
        auto& part = parts.back();
        part = { juce::jmin (part.top, it.y1, it.y2), juce::jmax (part.bottom, it.y1, it.y2) };
    }
    if (parts.size() < 2)
        return {};

    // The stem reaches down to the baseline; the dot is the part nearest above the stem's top.
    const auto stem = *std::max_element (parts.begin(), parts.end(), [] (auto a, auto b) { return a.bottom < b.bottom; });
    std::optional<float> dotBottom;
    for (const auto& part : parts)
        if (part.bottom < stem.top && (! dotBottom || part.bottom > *dotBottom))
            dotBottom = part.bottom;
    if (! dotBottom)
        return {};
    return DotGap { -stem.top, -*dotBottom };
}

// The least that one pixel row between stem and dot is covered by the two, at a glyph height of
// `pixels` on a baseline at a pixel edge (rows counted upwards from it).
float clearestRowCoverage (DotGap gap, float pixels)
{
    const float stemTop = gap.stemTop * pixels, dotBottom = gap.dotBottom * pixels;
    float clearest = 2.0f;
    for (int row = (int) std::floor (stemTop); row < (int) std::ceil (dotBottom); ++row)
        clearest = juce::jmin (clearest, juce::jlimit (0.0f, 1.0f, stemTop - (float) row)
                                             + juce::jlimit (0.0f, 1.0f, (float) (row + 1) - dotBottom));
    return clearest;
}
} // namespace

float heightKeepingDotsApart (const juce::Font& font, float height, float pixelsPerUnit)
{
    const auto gap = dotGapOf (font);
    if (! gap || pixelsPerUnit <= 0.0f)
        return height;

    // Nearest first, the smaller of two equally near (it fits wherever the larger does). Small
    // sizes, whose gap is well under a pixel, may have no clear row: then the clearest one.
    float clearest = height, clearestCoverage = 3.0f;
    for (int i = 0; i <= 2 * kSnapStepsPerRange; ++i)
    {
        const int step = (i + 1) / 2 * (i % 2 == 1 ? -1 : 1);
        const float candidate = height + kStatusHeightSnapRange * (float) step / (float) kSnapStepsPerRange;
        const float coverage = clearestRowCoverage (*gap, candidate * pixelsPerUnit);
        if (coverage <= kClearRowCoverage)
            return candidate;
        if (coverage < clearestCoverage)
        {
            clearest = candidate;
            clearestCoverage = coverage;
        }
    }
    return clearest;
}

juce::GlyphArrangement layOutAsLabel (const juce::String& text, const juce::Font& font, juce::Rectangle<int> bounds,
                                      juce::BorderSize<int> border, float minimumHorizontalScale)
{
    // The same layout as a label's drawing (LookAndFeel_V2::drawLabel).
    const auto area = border.subtractedFrom (juce::Rectangle<int> (bounds.getWidth(), bounds.getHeight())).toFloat();
    const int lines = juce::jmax (1, (int) (area.getHeight() / font.getHeight()));
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (font, text, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                          juce::Justification::centred, lines, minimumHorizontalScale);
    return glyphs;
}

bool labelDrawsWholeText (const juce::String& text, const juce::Font& font, juce::Rectangle<int> bounds,
                          juce::BorderSize<int> border, float minimumHorizontalScale)
{
    const auto area = border.subtractedFrom (juce::Rectangle<int> (bounds.getWidth(), bounds.getHeight())).toFloat();
    auto glyphs = layOutAsLabel (text, font, bounds, border, minimumHorizontalScale);

    juce::String drawn;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
    {
        const auto& g = glyphs.getGlyph (i);
        if (! g.isWhitespace())
        {
            drawn += juce::String::charToString (g.getCharacter());
            if (g.getLeft() < area.getX() - 0.5f || g.getRight() > area.getRight() + 0.5f)
                return false;
        }
    }
    return drawn == text.removeCharacters (" \t");
}

StatusLineFit fitStatusLine (const juce::String& text, const juce::Font& font, const StatusLineDesign& design,
                             float pixelsPerUnit)
{
    const layout::Rect roomWide { design.room.x, design.line.y, design.room.w, design.line.h };
    const auto legible = [&] (float height) {
        return design.lowercase ? heightKeepingDotsApart (font, height, pixelsPerUnit) : height;
    };
    const auto fits = [&] (layout::Rect r, float height, float scale) {
        return labelDrawsWholeText (text, font.withHeight (height), r.toJuce(), kLabelBorder, scale);
    };

    const auto designHeight = legible (design.fontHeight);
    if (fits (design.line, designHeight, 1.0f))
        return { design.line, designHeight, 1.0f, true };
    if (fits (roomWide, designHeight, kStatusMinimumHorizontalScale))
        return { roomWide, designHeight, kStatusMinimumHorizontalScale, true };
    for (float height = design.fontHeight; height >= kStatusSmallestFontHeight; height -= 1.0f)
        if (const auto h = legible (height); fits (design.room, h, kStatusMinimumHorizontalScale))
            return { design.room, h, kStatusMinimumHorizontalScale, true };
    return { design.room, legible (kStatusSmallestFontHeight), kStatusMinimumHorizontalScale, false };
}

void showStatusLine (juce::Label& label, const juce::String& text, const StatusLineDesign& design)
{
    // Device pixels per unit of the label's own coordinates: the editor's scale and the screen's.
    auto pixelsPerUnit = juce::Component::getApproximateScaleFactorForComponent (&label)
                         * juce::Desktop::getInstance().getGlobalScaleFactor();
    if (auto* peer = label.getPeer())
        pixelsPerUnit *= (float) peer->getPlatformScaleFactor();

    label.setText (text, juce::dontSendNotification);
    const auto fit = fitStatusLine (text, label.getFont(), design, pixelsPerUnit);
    label.setBorderSize (kLabelBorder);
    label.setFont (label.getFont().withHeight (fit.fontHeight));
    label.setMinimumHorizontalScale (fit.minimumHorizontalScale);
    label.setBounds (fit.bounds.toJuce());
}
} // namespace kavro::ui
