// The hover bubble: the knob under the mouse shows its name and value next to it, the same two
// lines it writes to the status display, and follows the value and what its text depends on.

#include "editor/PluginEditor.h"

#include "processor/PluginProcessor.h"

#include <cmath>

namespace kavro::ui
{
namespace
{
// A bubble is 128 wide at least and 184 at most: 164 for the text plus 20 for both side margins.
// Text wider than that is shortened when painted.
constexpr int kMinimumWidth = 128, kTextPadding = 20, kWidestText = 164; // design units
constexpr int kAreaLeft = 18, kAreaRight = 1242, kAreaTop = 18, kLowestTop = 836, kTopBand = 70;

juce::Font titleFont() { return juce::Font (11.0f, juce::Font::bold); }
juce::Font valueFont() { return juce::Font (14.0f, juce::Font::bold); }

// Rounds up, because rounding down could leave the text a fraction of a pixel short of room and
// make it end in an ellipsis.
int textWidth (const juce::Font& font, const juce::String& text)
{
    return (int) std::ceil (font.getStringWidthFloat (text));
}
} // namespace

// The title is measured in upper case because paint() draws it that way. A widest line of 90 gives
// the minimum of 128, 150 gives 170, and 300 is capped at 164 and gives 184. Both branches give
// 128 at a text width of 108, so the width grows without a jump.
int knobHoverPopupWidth (const juce::String& title, const juce::String& value)
{
    const int w = juce::jmax (textWidth (valueFont(), value), textWidth (titleFont(), title.toUpperCase()));
    return w < kMinimumWidth - kTextPadding ? kMinimumWidth : juce::jmin (w, kWidestText) + kTextPadding;
}

// Centres the bubble on the knob, then pushes it back into the allowed area. A knob at x 100 with
// width 60 and a bubble of 128 give 100 + 30 - 64 = 66.
juce::Rectangle<int> knobHoverPopupBounds (juce::Rectangle<int> knob, int width) noexcept
{
    int x = knob.getX() + knob.getWidth() / 2 - width / 2;
    // Knobs whose top lies in the top 70 units have no room above them, so their bubble opens
    // below instead.
    int y = knob.getY() >= kTopBand ? knob.getY() - 52 : knob.getBottom() + 6;
    x = x < kAreaLeft ? kAreaLeft : juce::jmin (x, kAreaRight - width);
    y = juce::jmax (juce::jmin (y, kLowestTop), kAreaTop);
    return { x, y, width, KnobHoverPopup::kHeight };
}

KnobHoverPopup::KnobHoverPopup()
{
    // The bubble must not take the mouse: lying over a knob it would end that knob's hover, hide
    // itself and start the cycle again.
    setInterceptsMouseClicks (false, false);
    setAccessible (false);
}

void KnobHoverPopup::setTexts (const juce::String& newTitle, const juce::String& newValue)
{
    if (newTitle == title && newValue == value)
        return;
    title = newTitle;
    value = newValue;
    repaint();
}

void KnobHoverPopup::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    // The size is kept from going negative while the component has no bounds yet.
    const juce::Rectangle<float> r (0.75f, 0.75f, juce::jmax (w - 1.5f, 0.0f), juce::jmax (h - 1.5f, 0.0f));
    const int lineWidth = juce::jmax (getWidth() - 10, 0);

    g.setColour (juce::Colours::black.withAlpha (0.48f));
    g.fillRoundedRectangle (r.translated (1.0f, 1.5f), 4.0f);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff303233), r.getY(), juce::Colour (0xff151718),
                                                       r.getBottom()));
    g.fillRoundedRectangle (r, 4.0f);
    g.setColour (juce::Colour (0xffc82d31).withAlpha (0.92f));
    g.drawRoundedRectangle (r, 4.0f, 1.0f);

    // The divider: a light line above a dark one.
    g.setColour (juce::Colours::black.withAlpha (0.58f));
    g.fillRect (5, 22, lineWidth, 1);
    g.setColour (juce::Colour (0xffffc91c).withAlpha (0.38f));
    g.fillRect (5, 21, lineWidth, 1);

    g.setColour (juce::Colour (0xffc9c9c9));
    g.setFont (titleFont());
    g.drawText (title.toUpperCase(), juce::Rectangle<int> (8, 3, getWidth() - 16, 16), juce::Justification::centred, true);
    g.setColour (juce::Colour (0xffffd36c));
    g.setFont (valueFont());
    g.drawText (value, juce::Rectangle<int> (8, 25, getWidth() - 16, getHeight() - 27), juce::Justification::centred, true);
}
} // namespace kavro::ui

// Does nothing while a value is being typed, so the bubble cannot cover the entry panel or
// overwrite the status text.
void KavroSynthesizerAudioProcessorEditor::onKnobHover (HoverSlider& knob)
{
    if (isValueEntryOpen())
        return;
    if (&knob != hoveredKnob)
    {
        hoveredKnob = &knob;
        popupShown = false;
    }
    showKnobHoverPopup (knob);
}

// The end of a hover counts only for the current knob. If the next knob has already reported its
// hover, a late leave from the previous one must not close the new bubble.
void KavroSynthesizerAudioProcessorEditor::hideKnobHoverPopup (HoverSlider& knob)
{
    if (&knob == hoveredKnob)
        dismissKnobHoverPopup();
}

void KavroSynthesizerAudioProcessorEditor::dismissKnobHoverPopup()
{
    hoveredKnob = nullptr;
    popupShown = false;
    knobHoverPopup.setVisible (false);
}

// The order matters: the callback refreshes the status labels, the labels give the texts, and the
// texts give the width and so the bounds.
void KavroSynthesizerAudioProcessorEditor::showKnobHoverPopup (HoverSlider& knob)
{
    // The knob's display callback writes the status display, which the bubble repeats.
    if (knob.onValueChange != nullptr)
        knob.onValueChange();
    // Value and dependency are remembered as they were for this text; refreshKnobHoverPopup()
    // compares against them.
    hoveredValue = knob.getValue();
    hoveredDependency = getKnobHoverDependency (knob);
    popupShown = true;

    knobHoverPopup.setTexts (statusTitle.getText(), statusMessage.getText());
    const int width = kavro::ui::knobHoverPopupWidth (knobHoverPopup.title, knobHoverPopup.value);
    knobHoverPopup.setBounds (kavro::ui::knobHoverPopupBounds (knob.getBounds(), width));
    knobHoverPopup.setVisible (true);
    // Raised without taking the keyboard focus.
    knobHoverPopup.toFront (false);
}

// Returns the numbers, apart from the knob's own value, that its text depends on. When they
// change, the text is out of date even though the knob has not moved. Knobs without such a
// dependency give a constant pair.
std::array<double, 2> KavroSynthesizerAudioProcessorEditor::getKnobHoverDependency (const HoverSlider& knob) const
{
    if (&knob == &lfoKnobs[3])
        return { (double) (lfoSyncState + 1), 0.0 };
    if (&knob == &lfoKnobs[1])
        return { lfoKnobs[0].getValue(), 0.0 };
    if (&knob == &oscKnobs[2])
        return { (double) waveChoice.getSelectedId(), 0.0 };
    for (const auto& fx : fxKnobs)
        if (&knob == &fx)
        {
            const bool ensemble = fxUnit == 1 && parameterValue ("fxChorusMode") >= 0.5f;
            const bool synced = &knob == &fxKnobs[1] && fxUnit >= 0 && fxUnit <= 2 && fxSyncButton.getToggleState();
            return { ensemble ? 1.0 : 0.0, synced ? 1.0 : 0.0 };
        }
    return { 0.0, 0.0 };
}

// Cheap to call repeatedly: the texts are rebuilt only when the value, the dependency or the
// visibility has changed. A knob that went off screen, for example through a page change, loses
// its bubble here.
void KavroSynthesizerAudioProcessorEditor::refreshKnobHoverPopup()
{
    if (hoveredKnob == nullptr || ! hoveredKnob->isShowing())
    {
        dismissKnobHoverPopup();
        return;
    }
    auto& knob = *hoveredKnob;
    if (! popupShown || std::abs (knob.getValue() - hoveredValue) > 1e-12
        || getKnobHoverDependency (knob) != hoveredDependency || ! knobHoverPopup.isVisible())
        showKnobHoverPopup (knob);
}
