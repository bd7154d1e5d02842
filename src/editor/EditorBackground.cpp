// The editor's background: rendered once per size, display scale and lower-left page into
// an image at the window's physical resolution, then copied on every paint; the LFO wave
// icons are drawn over it each time, as they follow the WAVE knob.

#include "editor/PluginEditor.h"
#include "editor/controls/BackgroundDrawing.h"

#include <cmath>
#include <new>

using namespace kavro;

// Draws everything that lies behind the editor's controls. The pictures are loaded into members
// first, which has to happen before the first paint: paintBackground chooses between a picture and
// its drawn substitute by the image's validity, and the outcome is then kept. paint compares the
// window with a stored key, lets paintBackground fill the cache on a mismatch, and calls it
// directly when there is no cache to copy. paintBackground itself works in content coordinates and
// does not know which of the two targets it draws to.
void KavroSynthesizerAudioProcessorEditor::loadBackgroundPictures()
{
    backgroundImage = ui::loadEmbeddedImage ("background.png");
    panelTextureImage = ui::loadEmbeddedImage ("panel_texture.png");
    // The texture gets its generated substitute at once, so the drawing code can pass it on
    // unchecked. The logo, keyboard bed, display and name frame stay invalid instead and are
    // tested where they are drawn.
    if (! panelTextureImage.isValid())
        panelTextureImage = ui::panelTextureTile();
    screwImage = ui::loadEmbeddedImage ("screw.png");
    logoImage = ui::loadEmbeddedImage ("logo.png");
    // The order has to match ui::kSectionPanels, as paintBackground pairs picture i with panel i.
    constexpr const char* kSectionResources[8] = { "section_voice.png", "section_main.png", "section_preset_mix.png",
                                                   "section_osc.png",   "section_filter.png", "section_envelope.png",
                                                   "section_modulation.png", "section_fx_matrix.png" };
    for (size_t i = 0; i < sectionImages.size(); ++i)
        sectionImages[i] = ui::loadEmbeddedImage (kSectionResources[i]);
    keyboardBedImage = ui::loadEmbeddedImage ("keyboard_bed.png");
    displayBackgroundImage = ui::loadEmbeddedImage ("display_background.png");
    patchNameFrameImage = ui::loadEmbeddedImage ("patch_name_frame.png");
}

void KavroSynthesizerAudioProcessorEditor::paint (juce::Graphics& g)
{
    auto& context = g.getInternalContext();
    const float s = context.getPhysicalPixelScaleFactor();
    const int width = getWidth(), height = getHeight();

    // A vector target, such as a printer, gets the drawing itself, since a bitmap would fix its
    // resolution.
    if (context.isVectorDevice() || ! backgroundCacheEnabled)
        paintBackground (g);
    else
    {
        // A NaN scale never equals the stored one, so it never reuses a cache.
        auto& key = backgroundCacheKey;
        // The key holds only size and scale, but paintBackground also reads lowerLeftPage and the
        // patch name field's bounds. A change to those reaches the cached image only once the key
        // is made to differ; emptying the cache alone would lead to a direct draw on every paint.
        if (width != key.width || height != key.height || ! (s == key.scale))
        {
            // Stored before the attempt, so a size that cannot be cached is drawn directly from
            // then on and not tried again at each paint.
            key = { width, height, s };
            backgroundCache = {};
            const auto plan = ui::backgroundCachePlan (width, height, s);
            if (plan.make)
            {
                try
                {
                    juce::Image image (juce::Image::ARGB, plan.width, plan.height, true);
                    if (image.isValid())
                    {
                        juce::Graphics cacheGraphics (image);
                        // At a scale of 1.5, x = 100 lands on image pixel 150; the 1 / s in the
                        // copy below brings it back to 100.
                        cacheGraphics.addTransform (juce::AffineTransform::scale (s));
                        paintBackground (cacheGraphics);
                        // Assigned only after the drawing is complete, so an exception leaves no
                        // half-drawn cache.
                        backgroundCache = image;
                    }
                }
                catch (const std::bad_alloc&)
                {
                    backgroundCache = {};
                }
            }
        }
        if (backgroundCache.isValid())
        {
            juce::Graphics::ScopedSaveState save (g);
            g.setOpacity (1.0f);
            // The 1 / s cancels the display scale, so image pixels meet screen pixels one to one
            // and finer resampling would only cost time.
            g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
            g.drawImageTransformed (backgroundCache, juce::AffineTransform::scale (1.0f / s), false);
        }
        else
            paintBackground (g);
    }

    juce::Graphics::ScopedSaveState save (g);
    g.addTransform (ui::contentTransformFor ((float) width, (float) height));
    ui::drawLfoWaveIcons (g, lfoKnobs[0].getBounds().toFloat(), lfoKnobs[0].getValue());
}

void KavroSynthesizerAudioProcessorEditor::paintBackground (juce::Graphics& g)
{
    ++backgroundRenderCount;
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // Filled before the content transform is added, so it also covers window margins outside the
    // content.
    g.fillAll (juce::Colour (ui::colours::windowFill));

    juce::Graphics::ScopedSaveState save (g);
    g.addTransform (ui::contentTransformFor ((float) getWidth(), (float) getHeight()));
    const bool vectorLook = ! backgroundImage.isValid();
    if (! vectorLook)
        g.drawImage (backgroundImage, { -66.0f, -62.0f, 1392.0f, 1024.0f }, juce::RectanglePlacement::stretchToFit);
    else
    {
        ui::drawVectorFrame (g, panelTextureImage, screwImage);
        for (size_t i = 0; i < ui::kSectionPanels.size(); ++i)
        {
            const auto& section = ui::kSectionPanels[i];
            juce::Rectangle<int> area (section.x, section.y, section.w, section.h);
            ui::paintSectionPanel (g, area, section.title, sectionImages[i], panelTextureImage);
        }
    }

    if (lowerLeftPage == 0)
    {
        const juce::Rectangle<float> logoArea (44.0f, 590.0f, 422.0f, 148.0f);
        juce::Graphics::ScopedSaveState logoState (g);
        g.setOpacity (1.0f);
        if (logoImage.isValid())
            g.drawImage (logoImage, logoArea, juce::RectanglePlacement::centred);
        else
            ui::drawLogo (g, logoArea);
    }
    else if (lowerLeftPage == 2)
    {
        const auto lowerLeft = layout::kLowerLeftArea.toJuce().toFloat();
        // The half-unit inset keeps the outline inside the area: from x = 10 and width 100, the
        // rectangle runs from 10.5 to 109.5 and its 1-unit stroke from 10 to 110.
        const juce::Rectangle<float> r (lowerLeft.getX() + 0.5f, lowerLeft.getY() + 0.5f,
                                        juce::jmax (lowerLeft.getWidth() - 1.0f, 0.0f),
                                        juce::jmax (lowerLeft.getHeight() - 1.0f, 0.0f));
        g.setColour (juce::Colours::black.withAlpha (0.32f));
        g.fillRoundedRectangle (r, 4.0f);
        g.setColour (juce::Colour (0xff665626));
        g.drawRoundedRectangle (r, 4.0f, 1.0f);
    }

    if (vectorLook)
    {
        const juce::Rectangle<float> bed (28.0f, 764.0f, 1204.0f, 108.0f);
        juce::Graphics::ScopedSaveState bedState (g);
        g.setOpacity (0.75f);
        if (keyboardBedImage.isValid())
            g.drawImage (keyboardBedImage, bed, juce::RectanglePlacement::stretchToFit);
        else
            ui::drawKeyboardBed (g, bed);
    }

    const auto display = layout::kStatusDisplayArea.toJuce().toFloat();
    g.setOpacity (1.0f); // images are drawn at the current colour's opacity
    if (displayBackgroundImage.isValid())
        g.drawImage (displayBackgroundImage, display, juce::RectanglePlacement::stretchToFit);
    else
        ui::drawStatusDisplayBackground (g, display);

    const auto frame = layout::patchNameFrame (layout::fromJuce (patchNameField.getBounds())).toJuce().toFloat();
    if (frame.getWidth() > 0.0f && frame.getHeight() > 0.0f)
    {
        if (patchNameFrameImage.isValid())
            g.drawImage (patchNameFrameImage, frame, juce::RectanglePlacement::stretchToFit);
        else
            ui::drawPatchNameFrame (g, frame);
    }

    if (vectorLook)
    {
        g.setColour (juce::Colour (ui::colours::red).withAlpha (0.78f));
        g.fillRect (28.0f, 756.0f, 1204.0f, 2.0f);
    }
}
