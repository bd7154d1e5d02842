#pragma once

// Panels and widgets the editor owns besides its controls. Several are plain stand-ins
// until their drawing and behaviour are built: the meter keeps its levels, the scope its
// zeroed snapshot, the arpeggiator panel and the hover bubble show nothing yet.

#include "engine/OutputAnalysis.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class KavroSynthesizerAudioProcessor;

namespace kavro::ui
{
class OutputVuMeter : public juce::Component
{
public:
    OutputVuMeter();
    // Levels of -1 mean no new measurement since the last tick.
    void setLevels (float left, float right);
    void paint (juce::Graphics&) override;

    float getLeftLevel() const noexcept { return leftLevel; }
    float getRightLevel() const noexcept { return rightLevel; }

private:
    float leftLevel = 0.0f, rightLevel = 0.0f;
};

class OutputScope : public juce::Component
{
public:
    OutputScope();
    void clearSnapshot() noexcept { snapshot = {}; }
    void paint (juce::Graphics&) override;

    kavro::ScopeSnapshot snapshot {};
};

class ArpeggiatorPanel : public juce::Component
{
public:
    ArpeggiatorPanel (KavroSynthesizerAudioProcessor& processor, std::function<void()> beforeChange);
    // Takes the processor's arpeggiator state into the panel's controls.
    void refreshFromProcessor() {}

private:
    KavroSynthesizerAudioProcessor& processor;
    std::function<void()> beforeChange;
};

class KnobHoverPopup : public juce::Component
{
public:
    KnobHoverPopup();
    void setTexts (const juce::String& newTitle, const juce::String& newValue);
    void paint (juce::Graphics&) override;

    juce::String title, value;
};
} // namespace kavro::ui
