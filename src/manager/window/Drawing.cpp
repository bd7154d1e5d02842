/*
 * Draws the manager's page with JUCE. FrameRenderer::frame reuses its back buffer, or copies the
 * cached background and lets MainView paint on the copy through a JuceCanvas; frameWithFaces adds
 * the button faces on another copy, and writePng stores that as a file. Texts on the canvas and on
 * buttons pass through fitText, so one set of rules decides their font, size and cut. The back
 * buffer is matched by pixel size alone, so a change in the view shows only after discard().
 * Painters work in DIPs, and a transform with the view's scale turns these into pixels.
 */
#include "manager/window/Drawing.h"

#include "manager/SafeFiles.h"
#include "manager/view/ButtonFace.h"
#include "manager/view/Texts.h"

#include <KavroManagerArtwork.h>

#include <cmath>
#include <optional>

namespace kavro::manager::ui
{
namespace
{
// The font list is read at the first call and kept for the life of the process, so a font
// installed later is not noticed. The comparison is case-sensitive.
bool familyInstalled(const juce::String& family)
{
    static const juce::StringArray installed = juce::Font::findAllTypefaceNames();
    return installed.contains(family);
}

// GDI+ arcs start at 3 o'clock, JUCE's at 12: add 90 degrees.
void addArc(juce::Path& path, float x, float y, float w, float h, float startDegrees, float sweepDegrees)
{
    // The account icon's shoulders start at 190 and sweep 160, which gives 280 to 440 degrees
    // clockwise from 12 o'clock: an arch from just above the left end over the top to just above
    // the right. JUCE wants a centre and radii, hence the halves of the box. The final true starts
    // a new sub-path, so no line joins the arc to what was drawn before.
    const float from = juce::degreesToRadians(startDegrees + 90.0f);
    path.addCentredArc(x + w / 2, y + h / 2, w / 2, h / 2, 0.0f, from, from + juce::degreesToRadians(sweepDegrees), true);
}

void addLine(juce::Path& path, float x1, float y1, float x2, float y2)
{
    path.startNewSubPath(x1, y1);
    path.lineTo(x2, y2);
}

// Needs at least one point, because the first is read unconditionally. The path stays open: a
// closed shape has to repeat its first point, as the warning triangle does.
void addPolyline(juce::Path& path, std::initializer_list<juce::Point<float>> points)
{
    auto point = points.begin();
    path.startNewSubPath(*point);
    for (++point; point != points.end(); ++point)
        path.lineTo(*point);
}

juce::Image loadArtwork(const char* data, int size)
{
    // Data that cannot be decoded gives an invalid image, which the drawing code tests for. The
    // size check matters because frame() divides by the picture's width and height.
    auto image = juce::ImageFileFormat::loadFrom(data, static_cast<size_t>(size));
    return image.isValid() && image.getWidth() > 0 && image.getHeight() > 0 ? image : juce::Image {};
}

constexpr float kLabelSpacing = 1.2f;        // DIPs between the label face's glyphs
constexpr float kSmallestFitShare = 0.75f;   // of a text's size
constexpr float kFitStep = 0.25f;            // px
constexpr float kFitTolerance = 0.01f;       // DIPs

// One line from x = 0 on the baseline y = 0. The label face spaces its glyphs
// evenly by their own advances: "Consolas" is fixed-pitch, the face that
// stands in for it need not be.
juce::GlyphArrangement lineOfText(const juce::String& text, const juce::Font& font, bool letterSpaced)
{
    // Glyph i moves by i times the spacing, so the third one shifts by 2.4 DIPs. A line of n
    // glyphs grows by n - 1 gaps, with none after the last glyph.
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font, text, 0, 0);
    if (letterSpaced)
        for (int i = 1; i < glyphs.getNumGlyphs(); ++i)
            glyphs.moveRangeOfGlyphs(i, 1, kLabelSpacing * static_cast<float>(i), 0);
    return glyphs;
}

// Bounds of the outlines themselves, not of the advance boxes: slanted or overhanging glyphs can
// reach outside their advances, and only the outlines reveal that.
juce::Rectangle<float> inkBounds(const juce::GlyphArrangement& glyphs)
{
    juce::Path outlines;
    glyphs.createPath(outlines);
    return outlines.getBounds();
}

// The text at this size placed in its box, or nothing when it does not fit.
std::optional<juce::GlyphArrangement> layOut(const juce::String& text, juce::Rectangle<float> box, const TextStyle& style,
                                             float size)
{
    const auto font = managerFont(style.letterSpaced, size, style.bold);
    // The label face stays on one line even when the style asks for wrapping, since its spacing is
    // computed along a single line.
    const bool wrapped = style.wrap && !style.letterSpaced;
    juce::GlyphArrangement glyphs;
    if (wrapped)
        glyphs.addJustifiedText(font, text, box.getX(), 0, box.getWidth(),
                                style.centred ? juce::Justification::horizontallyCentred : juce::Justification::left);
    else
        glyphs = lineOfText(text, font, style.letterSpaced);
    // Measures all the glyphs but leaves whitespace out, so trailing blanks neither widen the text
    // nor shift its centre. A single word wider than the box fails the width test below even when
    // wrapping is on.
    const auto bounds = glyphs.getBoundingBox(0, -1, false);
    if (bounds.getWidth() > box.getWidth() + kFitTolerance)
        return std::nullopt;
    // The lines' boxes centred vertically, as always; wrapped lines are already placed across.
    const float left = style.centred ? box.getX() + (box.getWidth() - bounds.getWidth()) / 2 : box.getX();
    // Both offsets subtract the bounds' own origin, because the glyphs were laid out around the
    // baseline y = 0. With a box at y = 10 of height 40 and bounds from -12 with height 16, the
    // shift is 10 + 12 + 12 = 34: the text then spans 22 to 38, with 12 DIPs free above and below.
    glyphs.moveRangeOfGlyphs(0, -1, wrapped ? 0.0f : left - bounds.getX(),
                             box.getY() + (box.getHeight() - bounds.getHeight()) / 2 - bounds.getY());
    // A font's line box may be taller than the text's box by design; what is drawn must not be.
    if (!box.expanded(kFitTolerance).contains(inkBounds(glyphs)))
        return std::nullopt;
    return glyphs;
}

void drawTextIn(juce::Graphics& g, const std::string& text, juce::Rectangle<float> area, const TextStyle& style,
                bool clip)
{
    // An empty text or a box without area comes back without glyphs, and nothing is drawn.
    const auto fitted = fitText(text, area, style);
    if (fitted.glyphs.getNumGlyphs() == 0)
        return;
    g.setColour(argb(style.colour));
    if (!clip)
    {
        fitted.glyphs.draw(g);
        return;
    }
    // The clip is undone when this object goes out of scope. The box is clipped as a path so that
    // its fractional edges are kept instead of being rounded to whole units.
    juce::Graphics::ScopedSaveState saved(g);
    juce::Path box;
    box.addRectangle(area);
    g.reduceClipRegion(box);
    fitted.glyphs.draw(g);
}
} // namespace

// Tries sizes from the style's own downwards and takes the first that layOut accepts, so the
// result is the largest fitting size on the quarter-pixel steps. Only when all of them fail is the
// text cut.
FittedText fitText(const std::string& text, juce::Rectangle<float> box, const TextStyle& style)
{
    FittedText fitted;
    // The result then has no glyphs, size 0 and cut false, so callers look at the glyph count
    // before they draw.
    if (box.getWidth() <= 0 || box.getHeight() <= 0 || text.empty())
        return fitted;
    const auto string = juce::String::fromUTF8(text.c_str());
    const float smallest = style.size * kSmallestFitShare;
    // A 16 px text is tried at 16, 15.75 and so on down to 12, which makes 17 sizes at most. The
    // tolerance keeps rounding in the subtraction from dropping the last step.
    for (float size = style.size; size >= smallest - kFitTolerance; size -= kFitStep)
    {
        if (auto glyphs = layOut(string, box, style, size))
        {
            fitted.glyphs = std::move(*glyphs);
            fitted.size = size;
            return fitted;
        }
    }
    // Too long for any size: cut, at the smallest.
    fitted.cut = true;
    fitted.size = smallest;
    const auto font = managerFont(style.letterSpaced, smallest, style.bold);
    const auto justification = style.centred ? juce::Justification::centred : juce::Justification::centredLeft;
    if (style.wrap)
    {
        // As many whole lines as the box holds, for instance 3 for a height of 50 and a line of
        // 16. At least one is kept, so a box lower than a line still shows something. The last
        // argument, 1.0, forbids squeezing the glyphs horizontally.
        const int lines = std::max(1, static_cast<int>(box.getHeight() / font.getHeight()));
        fitted.glyphs.addFittedText(font, string, box.getX(), box.getY(), box.getWidth(), box.getHeight(),
                                    justification, lines, 1.0f);
    }
    else
    {
        // The line is first cut to the width at the origin, with an ellipsis at its end, and only
        // then moved into the box: curtailing handles the width alone, justifying handles the
        // position.
        fitted.glyphs.addCurtailedLineOfText(font, string, 0, 0, box.getWidth(), true);
        fitted.glyphs.justifyGlyphs(0, fitted.glyphs.getNumGlyphs(), box.getX(), box.getY(), box.getWidth(),
                                    box.getHeight(), justification);
    }
    return fitted;
}

// Measures at the full style size without fitting. The text can turn out narrower when it is
// drawn, because fitText may shrink it to its box.
float textWidth(const std::string& text, const TextStyle& style)
{
    const auto font = managerFont(style.letterSpaced, style.size, style.bold);
    return lineOfText(juce::String::fromUTF8(text.c_str()), font, style.letterSpaced).getBoundingBox(0, -1, false).getWidth();
}

juce::Colour argb(std::uint32_t value)
{
    // The top byte is alpha: 0x3DEDC478 is the gold EDC478 at 61 of 255, about 24 percent opaque.
    return juce::Colour(static_cast<juce::uint32>(value));
}

juce::Font managerFont(bool labelFace, float pixelSize, bool bold)
{
    const juce::String wanted = labelFace ? "Consolas" : "Segoe UI";
    const auto family = familyInstalled(wanted) ? wanted : juce::Font::getDefaultSansSerifFontName();
    // The constructor takes the size as ascent plus descent, while withPointHeight sets the em
    // size. The latter comes last and decides, so a line box is usually taller than pixelSize;
    // layOut allows for that by testing the ink instead of the line box.
    return juce::Font(family, pixelSize, bold ? juce::Font::bold : juce::Font::plain).withPointHeight(pixelSize);
}

// The shapes are given on a 16 by 16 grid and scaled to the wanted size at the end. Each icon
// sorts its parts into three paths: strokes and filled take the caller's colour, dark is drawn
// over them. An id without a case draws nothing.
void drawIcon(juce::Graphics& g, int id, float x, float y, float size, juce::Colour colour)
{
    if (id == icon::none)
        return;
    juce::Path strokes, filled, dark;
    float width = 1.25f;
    switch (id)
    {
        case icon::account:
            strokes.addEllipse(1.5f, 1.5f, 13, 13);
            strokes.addEllipse(6, 4, 4, 4);
            addArc(strokes, 4, 9, 8, 5, 190, 160);
            break;
        case icon::refresh:
            addArc(strokes, 2.2f, 2.7f, 11.6f, 11.6f, 32, 280);
            addPolyline(strokes, { { 12, 1 }, { 12, 5 }, { 8, 5 } });
            break;
        case icon::diagnostics:
            addPolyline(strokes, { { 5, 9 }, { 5, 2 }, { 10, 2 }, { 14, 6 }, { 14, 14 }, { 8, 14 } });
            addPolyline(strokes, { { 10, 2 }, { 10, 6 }, { 14, 6 } });
            strokes.addEllipse(2, 10, 5, 5);
            break;
        case icon::signOut:
            addPolyline(strokes, { { 10, 4 }, { 10, 2 }, { 2, 2 }, { 2, 14 }, { 10, 14 }, { 10, 12 } });
            addLine(strokes, 6, 8, 15, 8);
            addPolyline(strokes, { { 12, 5 }, { 15, 8 }, { 12, 11 } });
            break;
        case icon::waveform:
            width = 1.15f;
            addLine(strokes, 1, 7, 1, 9);
            addLine(strokes, 3.8f, 4, 3.8f, 12);
            addLine(strokes, 6.6f, 1, 6.6f, 15);
            addLine(strokes, 9.4f, 5, 9.4f, 11);
            addLine(strokes, 12.2f, 2.5f, 12.2f, 13.5f);
            addLine(strokes, 15, 6, 15, 10);
            break;
        case icon::install:
            strokes.addEllipse(1.5f, 1.5f, 13, 13);
            addLine(strokes, 8, 4, 8, 11);
            addPolyline(strokes, { { 5, 8 }, { 8, 11 }, { 11, 8 } });
            break;
        case icon::remove:
            addPolyline(strokes, { { 4, 5 }, { 5, 14 }, { 11, 14 }, { 12, 5 } });
            addLine(strokes, 3, 4, 13, 4);
            addPolyline(strokes, { { 6, 4 }, { 6, 2 }, { 10, 2 }, { 10, 4 } });
            addLine(strokes, 7, 6, 7, 12);
            addLine(strokes, 9, 6, 9, 12);
            break;
        case icon::check:
            filled.addEllipse(1, 1, 14, 14);
            // The tick lies on the filled disc, so it goes into the dark path; in the disc's own
            // colour it would vanish.
            addPolyline(dark, { { 4.6f, 8 }, { 7, 10.4f }, { 11.5f, 5.8f } });
            break;
        case icon::absent:
            strokes.addEllipse(1.5f, 1.5f, 13, 13);
            addLine(strokes, 5, 8, 11, 8);
            break;
        case icon::package:
            // One stroke draws the outline and then runs on from the closing corner at (1, 4)
            // through the middle (8, 7) to (15, 4), which gives the box its front upper edges.
            addPolyline(strokes, { { 1, 4 }, { 8, 1 }, { 15, 4 }, { 15, 12 }, { 8, 15 }, { 1, 12 }, { 1, 4 }, { 8, 7 }, { 15, 4 } });
            addLine(strokes, 8, 7, 8, 15);
            addLine(strokes, 4.5f, 2.5f, 11.5f, 5.5f);
            break;
        case icon::close:
            addLine(strokes, 4, 4, 12, 12);
            addLine(strokes, 12, 4, 4, 12);
            break;
        case icon::warning:
            addPolyline(strokes, { { 8, 1 }, { 15, 14 }, { 1, 14 }, { 8, 1 } });
            addLine(strokes, 8, 5, 8, 9);
            // A stroke only 0.2 long: its rounded ends turn it into the dot of the exclamation
            // mark.
            addLine(strokes, 8, 11, 8, 11.2f);
            break;
        case icon::spinner: addArc(strokes, 2, 2, 12, 12, 20, 270); break;
        default: return;
    }
    // Scaling comes before moving, so x and y are not scaled themselves. At size 32 and x = 10,
    // grid column 8 lands at 26.
    const auto toPlace = juce::AffineTransform::scale(size / 16.0f).translated(x, y);
    const juce::PathStrokeType pen(width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    g.setColour(colour);
    if (!filled.isEmpty())
        g.fillPath(filled, toPlace);
    if (!strokes.isEmpty())
        g.strokePath(strokes, pen, toPlace);
    if (!dark.isEmpty())
    {
        // The product card's colour makes the tick look cut out of the disc on such a card. It
        // must be stroked after the disc is filled.
        g.setColour(argb(colour::productCard));
        g.strokePath(dark, pen, toPlace);
    }
}

// Works in two passes: the label is fitted once at x = 0 just to learn its size and width, then
// icon and label are placed as a group and the label is laid out again in its final box.
FaceLayout faceLayout(juce::Rectangle<float> area, const ControlSlot& slot)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    FaceLayout layout;
    if (slot.iconOnly)
    {
        // The label keeps no glyphs here, which is how drawButtonFace knows to stop after the
        // icon.
        layout.iconLeft = face::groupLeft(x, w, true, slot.icon, 0);
        return layout;
    }
    // The label shrinks to the space the face leaves it, then the group is centred.
    const TextStyle style { face::fontSize(slot.style, h) };
    // A button narrower than its icon gap and slack gets no room instead of a negative width.
    const float room = std::max(0.0f, w - face::iconGap(slot.icon) - face::kLabelSlack);
    const auto fitted = fitText(slot.label, { 0, y, room, h }, style);
    // A cut label counts as filling the whole room; otherwise its measured advance width decides
    // where the group sits.
    const float measured = fitted.cut ? room : fitted.glyphs.getBoundingBox(0, -1, false).getWidth();
    const float t = face::labelWidth(measured, w, slot.icon);
    layout.iconLeft = face::groupLeft(x, w, false, slot.icon, t);
    TextStyle placed = style;
    // The second fit starts from the size the first one settled on, so the final layout does not
    // begin again at the full size.
    placed.size = fitted.size;
    layout.labelBox = { layout.iconLeft + face::iconGap(slot.icon), y, t + 1, h };
    layout.label = fitText(slot.label, layout.labelBox, placed);
    return layout;
}

// The enabled state is a parameter of its own instead of being read from the slot, so frame() can
// grey every face under the overlay whatever the slot says.
void drawButtonFace(juce::Graphics& g, juce::Rectangle<float> area, const ControlSlot& slot, bool enabled, bool focused,
                    bool pressed, bool hot, bool clipText)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const auto colours = face::colours(slot.style, enabled, pressed, hot);
    // A fill with zero alpha is skipped, so such a style shows only its icon and label.
    if ((colours.fill >> 24) != 0)
    {
        g.setColour(argb(colours.fill));
        g.fillRoundedRectangle(area, face::radius(slot.style, h));
    }
    if (focused)
    {
        g.setColour(argb(colour::whiteText));
        // The focus ring sits one DIP inside the face, with a fixed corner radius of 5 that does
        // not follow the style's radius.
        g.drawRoundedRectangle(x + 1, y + 1, w - 2, h - 2, 5, 1);
    }
    const auto layout = faceLayout(area, slot);
    const auto content = argb(colours.content);
    // Drawn before the check for an empty label, because icon-only buttons return there.
    drawIcon(g, slot.icon, layout.iconLeft, y + (h - face::kIconSize) / 2, face::kIconSize, content);
    if (layout.label.glyphs.getNumGlyphs() == 0)
        return;
    g.setColour(content);
    juce::Graphics::ScopedSaveState saved(g);
    if (clipText)
    {
        juce::Path box;
        box.addRectangle(layout.labelBox);
        g.reduceClipRegion(box);
    }
    layout.label.glyphs.draw(g);
}

// Keeps references to the graphics context and the logo, so both must outlive the canvas. In
// frame() it is a local that ends with the paint.
JuceCanvas::JuceCanvas(juce::Graphics& graphics, const juce::Image& logo, bool clip)
    : g(graphics), logoImage(logo), clipTexts(clip)
{
}

void JuceCanvas::fillRect(float x, float y, float width, float height, std::uint32_t colour)
{
    g.setColour(argb(colour));
    g.fillRect(juce::Rectangle<float>(x, y, width, height));
}

void JuceCanvas::roundedRect(float x, float y, float width, float height, float radius, std::uint32_t fill,
                             std::uint32_t border)
{
    // Zero alpha means the part is left out, so a caller can ask for a fill or a border alone by
    // passing 0 for the other.
    if ((fill >> 24) != 0)
    {
        g.setColour(argb(fill));
        g.fillRoundedRectangle(x, y, width, height, radius);
    }
    if ((border >> 24) != 0)
    {
        g.setColour(argb(border));
        g.drawRoundedRectangle(x, y, width, height, radius, 1.0f);
    }
}

void JuceCanvas::text(const std::string& text, float x, float y, float width, float height, const TextStyle& style)
{
    drawTextIn(g, text, { x, y, width, height }, style, clipTexts);
}

float JuceCanvas::textWidth(const std::string& text, const TextStyle& style)
{
    // The qualifier is needed: inside the class the plain name finds this method, which would call
    // itself without end.
    return ui::textWidth(text, style);
}

void JuceCanvas::icon(int id, float x, float y, float size, std::uint32_t colour)
{
    drawIcon(g, id, x, y, size, argb(colour));
}

bool JuceCanvas::logo(float x, float y, float width, float height)
{
    // False tells the caller that nothing was drawn, so it can put something else in the logo's
    // place.
    if (!logoImage.isValid())
        return false;
    // drawImage uses the opacity of the current colour, so a translucent colour set earlier would
    // fade the logo.
    g.setOpacity(1.0f);
    g.drawImage(logoImage, juce::Rectangle<float>(x, y, width, height), juce::RectanglePlacement::stretchToFit);
    return true;
}

void JuceCanvas::pushClip(float x, float y, float width, float height)
{
    // Each pushClip needs one popClip, since the states form a stack. The restore also brings back
    // the colour and opacity in force before the push. Position and size of the clip are rounded
    // to whole DIPs.
    g.saveState();
    g.reduceClipRegion(juce::Rectangle<float>(x, y, width, height).toNearestInt());
}

void JuceCanvas::popClip()
{
    g.restoreState();
}

// Both pictures are decoded once, here. The view is held by reference and must outlive the
// renderer.
FrameRenderer::FrameRenderer(MainView& mainView)
    : view(mainView),
      logoImage(loadArtwork(KavroManagerArtwork::logo_png, KavroManagerArtwork::logo_pngSize)),
      backgroundImage(loadArtwork(KavroManagerArtwork::background_png, KavroManagerArtwork::background_pngSize))
{
}

const juce::Image& FrameRenderer::frame(int widthPx, int heightPx)
{
    // A hit returns without asking the view to paint. The returned reference is to the member
    // itself, so its content changes with the next rebuild or discard().
    if (backBuffer.isValid() && backBuffer.getWidth() == widthPx && backBuffer.getHeight() == heightPx)
        return backBuffer;
    if (widthPx < 1 || heightPx < 1)
    {
        // A window without area gets an invalid image, which frameWithFaces checks for. The
        // background cache is left alone, so coming back to the old size does not rebuild it.
        backBuffer = {};
        return backBuffer;
    }
    if (!background.isValid() || background.getWidth() != widthPx || background.getHeight() != heightPx)
    {
        ++builds;
        background = juce::Image(juce::Image::ARGB, widthPx, heightPx, true);
        juce::Graphics g(background);
        g.fillAll(argb(colour::background));
        if (backgroundImage.isValid())
        {
            const float w = static_cast<float>(widthPx), h = static_cast<float>(heightPx);
            // The larger ratio makes the picture cover the frame, cropping what hangs over. A 1600
            // by 900 picture in a 1200 by 840 frame gets s = 840 / 900 = 0.933, becomes about 1493
            // wide and starts at x = -147.
            const float s = std::max(h / static_cast<float>(backgroundImage.getHeight()),
                                     w / static_cast<float>(backgroundImage.getWidth()));
            const float iw = static_cast<float>(backgroundImage.getWidth()) * s;
            const float ih = static_cast<float>(backgroundImage.getHeight()) * s;
            g.setOpacity(0.78f);
            g.drawImage(backgroundImage, juce::Rectangle<float>((w - iw) / 2, (h - ih) / 2, iw, ih));
            g.setOpacity(1.0f);
        }
        // Darkens the page from nothing at the top to black at 112 of 255, about 44 percent, at
        // the bottom. It becomes part of the cached background, so it costs nothing on later
        // frames.
        g.setGradientFill(juce::ColourGradient(juce::Colour(0x00000000), 0, 0, argb(0x70000000), 0,
                                               static_cast<float>(heightPx), false));
        g.fillAll();
    }
    // A real copy is needed: assigning a juce::Image shares its pixels, and the page would be
    // painted into the cached background.
    backBuffer = background.createCopy();
    juce::Graphics g(backBuffer);
    // Set only now, because the background was drawn in pixels while the view paints in DIPs. A
    // scale of 1.5 maps an 800 by 560 page to 1200 by 840.
    g.addTransform(juce::AffineTransform::scale(view.scale()));
    JuceCanvas canvas(g, logoImage, textsClipped);
    view.paintContent(&canvas);
    if (view.overlayOpen())
    {
        // The page keeps its buttons under the overlay, greyed.
        for (int id = control::first; id < control::first + control::count; ++id)
        {
            if (!view.slotShownBeforeOverlay(id))
                continue;
            const auto& s = view.slot(id);
            drawButtonFace(g, { s.x, s.y, s.width, s.height }, s, false, false, false, false, textsClipped);
        }
    }
    // Comes last so that the overlay lies over both the page and the greyed faces.
    view.paintOverlay(&canvas);
    return backBuffer;
}

juce::Image FrameRenderer::frameWithFaces(int widthPx, int heightPx)
{
    const auto& page = frame(widthPx, heightPx);
    if (!page.isValid())
        return {};
    // The copy keeps the faces out of the back buffer, which frame() would otherwise hand out
    // again with them on it.
    juce::Image image = page.createCopy();
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(view.scale()));
    for (int id = control::first; id < control::first + control::count; ++id)
    {
        if (!view.slotShown(id))
            continue;
        const auto& s = view.slot(id);
        drawButtonFace(g, { s.x, s.y, s.width, s.height }, s, s.enabled, false, false, false, textsClipped);
    }
    return image;
}

bool FrameRenderer::writePng(const juce::File& file)
{
    if (!view.hasDpiOverride())
        return false;
    // Fixed at the size of an 800 by 560 page at 144 DPI: 144 / 96 = 1.5 times each side. The view
    // has to be laid out to match.
    const auto image = frameWithFaces(1200, 840);
    if (!image.isValid())
        return false;
    juce::MemoryOutputStream encoded;
    // Encoded in memory first, so an encoding failure ends here before any file is touched.
    if (!juce::PNGImageFormat().writeImageToStream(image, encoded))
        return false;
    // Written beside the target and renamed over it, so a failed snapshot
    // leaves the old file. The folder must exist; links on its way are the
    // user's own choice of place and are resolved first.
    try
    {
        const std::filesystem::path target(file.getFullPathName().toStdString());
        // canonical throws when the folder does not exist, and the catch below turns that into
        // false.
        const auto folder = std::filesystem::canonical(target.parent_path());
        AtomicFileWriter().replace(folder / target.filename(),
                                   { static_cast<const char*>(encoded.getData()), encoded.getDataSize() });
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}
} // namespace kavro::manager::ui
