/*
 * Adds hover reports, typed value entry and immediate selection to sliders and combo boxes. The
 * slider overrides run the inherited handling first and then the optional callback, while a plain
 * double click on a rotary knob goes to the enclosing ControlHost. The choice makes its combo box
 * use a SelectedId as its value source, so a new id reaches onSelect from inside setValue unless
 * selectMuted has raised the muted flag.
 */
#include "editor/controls/LearnableControls.h"

namespace kavro::ui
{
void HoverSlider::mouseMove (const juce::MouseEvent& e)
{
    juce::Slider::mouseMove (e);
    if (onHover)
        onHover (*this);
}

void HoverSlider::mouseEnter (const juce::MouseEvent& e)
{
    juce::Slider::mouseEnter (e);
    if (onHover)
        onHover (*this);
}

void HoverSlider::mouseExit (const juce::MouseEvent& e)
{
    juce::Slider::mouseExit (e);
    if (onHoverEnd)
        onHoverEnd (*this);
}

void HoverSlider::mouseDown (const juce::MouseEvent& e)
{
    MidiControl<juce::Slider>::mouseDown (e);
    if (onHover)
        onHover (*this);
}

void HoverSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        return;

    if (isEnabled() && getSliderStyle() == juce::Slider::RotaryHorizontalVerticalDrag)
    {
        if (auto* host = findParentComponentOfClass<ControlHost>())
        {
            // Finish the press as a release would before the entry takes over.
            if (midiLearnClick)
                midiLearnClick = false;
            else
                juce::Slider::mouseUp (e);
            host->showKnobValueEntry (*this);
            return;
        }
    }
    juce::Slider::mouseDoubleClick (e);
}

void SelectedId::setValue (const juce::var& newValue)
{
    const int v = (int) newValue;
    if (v == id)
        return;
    id = v;
    // The false queues this message, so onSelect below runs before the value's listeners hear of
    // the change.
    sendChangeMessage (false);
    if (id > 0 && ! muted && onSelect)
        onSelect (id);
}

ImmediateChoice::ImmediateChoice()
    : selectedIdSource (new SelectedId())
{
    getSelectedIdAsValue().referTo (juce::Value (selectedIdSource.get()));
}

ImmediateChoice::~ImmediateChoice()
{
    selectedIdSource->onSelect = nullptr;
}

void ImmediateChoice::selectMuted (int itemId)
{
    auto& s = selection();
    if (s.id == itemId)
        return;
    // The old flag is put back, not cleared, so a nested call leaves an outer one muted.
    const bool wasMuted = s.muted;
    s.muted = true;
    try
    {
        setSelectedId (itemId, juce::dontSendNotification);
    }
    catch (...)
    {
        s.muted = wasMuted;
        throw;
    }
    s.muted = wasMuted;
}
} // namespace kavro::ui
