// A full repaint of the editor (a snapshot of the whole window with its controls) at
// 1044 x 768, at display scales 1 and 2, with plate, knob and wheel images drawn by code:
// the button rasters and the background cache each warm or switched off. And the editor's
// buttons alone, through their warm rasters or sliced on every paint.
// Run under a display (xvfb-run): the editor is a real component tree.

#include "BenchSupport.h"

#include "editor/GeneratedArtwork.h"
#include "editor/PluginEditor.h"
#include "support/MakeProcessor.h"

#include <memory>

namespace
{
struct BenchEditor
{
    std::unique_ptr<KavroSynthesizerAudioProcessor> processor = kavro::test::makeProcessor();
    std::unique_ptr<KavroSynthesizerAudioProcessorEditor> editor;

    BenchEditor (bool rasterCache, bool backgroundCache)
    {
        editor.reset (static_cast<KavroSynthesizerAudioProcessorEditor*> (processor->createEditor()));
        editor->setSize (1044, 768);
        kavro::test::installGeneratedArtwork (editor->lookAndFeel);
        editor->lookAndFeel.setButtonRasterCacheEnabled (rasterCache);
        editor->backgroundCacheEnabled = backgroundCache;
    }
    ~BenchEditor()
    {
        editor.reset();
        processor.reset();
    }
};

// Args: scale x 100, button rasters on, background cache on.
void BM_EditorFullRepaint (benchmark::State& state)
{
    const float scale = (float) state.range (0) / 100.0f;
    BenchEditor bench (state.range (1) != 0, state.range (2) != 0);
    auto& editor = *bench.editor;
    editor.createComponentSnapshot (editor.getLocalBounds(), true, scale); // warms both caches
    for (auto _ : state)
    {
        auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, scale);
        benchmark::DoNotOptimize (image.getPixelData());
    }
    state.SetLabel ((juce::String ("scale ") + juce::String (scale, 0) + (state.range (1) ? " rasters" : " sliced")
                    + (state.range (2) ? ", background cached" : ", background direct")).toRawUTF8());
}
BENCHMARK (BM_EditorFullRepaint)
    ->ArgsProduct ({ { 100, 200 }, { 1, 0 }, { 1, 0 } })
    ->Unit (benchmark::kMillisecond);

// Every visible button of the editor painted where it sits, nothing else. Args: scale x 100, rasters on.
void BM_EditorButtonsOnly (benchmark::State& state)
{
    const float scale = (float) state.range (0) / 100.0f;
    BenchEditor bench (state.range (1) != 0, true);
    auto& editor = *bench.editor;
    juce::Image image (juce::Image::ARGB, (int) (1044 * scale), (int) (768 * scale), true, juce::SoftwareImageType());
    auto paintButtons = [&] {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        for (auto* child : editor.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->isVisible())
            {
                juce::Graphics::ScopedSaveState save (g);
                g.addTransform (button->getTransform());
                g.setOrigin (button->getPosition());
                button->paintEntireComponent (g, false);
            }
    };
    paintButtons(); // warms the rasters
    for (auto _ : state)
    {
        paintButtons();
        benchmark::DoNotOptimize (image.getPixelData());
    }
    state.SetLabel ((juce::String ("scale ") + juce::String (scale, 0) + (state.range (1) ? " rasters" : " sliced")).toRawUTF8());
}
BENCHMARK (BM_EditorButtonsOnly)->ArgsProduct ({ { 100, 200 }, { 1, 0 } })->Unit (benchmark::kMillisecond);
} // namespace
