#include "editor/EditorWidgets.h"

#include "processor/PluginProcessor.h"

namespace kavro::ui
{
OutputVuMeter::OutputVuMeter()
{
    setComponentID ("kavroOutputVuMeter");
    setInterceptsMouseClicks (false, false);
}

void OutputVuMeter::setLevels (float left, float right)
{
    if (left >= 0.0f)
        leftLevel = left;
    if (right >= 0.0f)
        rightLevel = right;
}

void OutputVuMeter::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff101010));
}

OutputScope::OutputScope() = default;

void OutputScope::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff111415));
}

ArpeggiatorPanel::ArpeggiatorPanel (KavroSynthesizerAudioProcessor& p, std::function<void()> before)
    : processor (p), beforeChange (std::move (before))
{
    juce::ignoreUnused (processor);
}

KnobHoverPopup::KnobHoverPopup()
{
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

void KnobHoverPopup::paint (juce::Graphics&) {}
} // namespace kavro::ui
