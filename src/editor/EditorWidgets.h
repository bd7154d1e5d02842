#pragma once

// Panels and widgets the editor owns besides its controls. Several are plain stand-ins
// until their drawing and behaviour are built: the meter keeps its levels, the scope its
// zeroed snapshot, the arpeggiator panel and the hover bubble show nothing yet.

#include "engine/OutputAnalysis.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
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

inline constexpr int kScopePlotPoints = 768; // points drawn from the trigger on

// Where the scope draws, for its local bounds: header, label column, plot and the two bands.
struct ScopeBand
{
    int top = 0, height = 0;
    float centre = 0.0f;
};
struct ScopeLayout
{
    juce::Rectangle<int> header;
    int labelX = 0, labelWidth = 0, plotX = 0, plotWidth = 0;
    std::array<ScopeBand, 2> bands;
};
ScopeLayout scopeLayout (juce::Rectangle<int> bounds) noexcept;
// The first rising zero crossing of the left channel within its first 257 samples, else 0.
int scopeTrigger (const kavro::ScopeSnapshot& snapshot) noexcept;
// The common scale of both traces: the larger peak of the plotted points, never below 0.125.
float scopeScale (const kavro::ScopeSnapshot& snapshot, int trigger) noexcept;
// The time the plotted points span ("17.4 ms"); empty for a zeroed snapshot.
juce::String scopeWindowText (double secondsPerPoint);

// The SCOPE page's stereo oscilloscope, painted from its own copy of the last capture.
class OutputScope : public juce::Component
{
public:
    OutputScope();
    // Zeroes the copy and repaints (the SCOPE page opens with an empty trace).
    void clear();
    // Copies a new complete capture, if there is one, and repaints only then.
    bool pullSnapshot (KavroSynthesizerAudioProcessor& processor);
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
