#pragma once

// Panels and widgets the editor owns besides its controls.

#include "editor/ArpeggiatorPanel.h"
#include "engine/OutputAnalysis.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

class KavroSynthesizerAudioProcessor;

namespace kavro::ui
{
// Lit segments (0..24, 2 dB each from -48 dB) for a linear level.
int meterSegmentCount (float level) noexcept;

// The top strip's two-row level meter, 24 segments per channel.
class OutputVuMeter : public juce::Component
{
public:
    OutputVuMeter();
    // A negative left level means no new measurement: the meter holds for 200 ms, then falls.
    void setLevels (float left, float right);
    // The same with the millisecond clock given (the counter may wrap).
    void setLevels (float left, float right, juce::uint32 nowMilliseconds);
    void paint (juce::Graphics&) override;

    float getLeftLevel() const noexcept { return levels[0]; }
    float getRightLevel() const noexcept { return levels[1]; }
    std::array<int, 2> getSegments() const noexcept { return segments; }
    int getRepaintRequests() const noexcept { return repaintRequests; }

    static constexpr juce::uint32 kHoldMilliseconds = 200;
    static constexpr float kFallFactor = 0.8f; // per tick after the hold

private:
    std::array<float, 2> levels {};
    std::array<int, 2> segments {};
    juce::uint32 lastLevelTime = 0;
    int repaintRequests = 0; // how often a count change asked for a repaint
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

// The hover bubble's width for its two texts: 128 for short texts, at most 184.
int knobHoverPopupWidth (const juce::String& title, const juce::String& value);
// The bubble's design bounds beside a knob's design bounds: above it, or below a knob in the
// top band, and kept inside the used area.
juce::Rectangle<int> knobHoverPopupBounds (juce::Rectangle<int> knob, int width) noexcept;

// The two-line bubble with a knob's name and value. It never takes the mouse from the knob.
class KnobHoverPopup : public juce::Component
{
public:
    static constexpr int kHeight = 46;

    KnobHoverPopup();
    void setTexts (const juce::String& newTitle, const juce::String& newValue);
    void paint (juce::Graphics&) override;

    juce::String title, value;
};
} // namespace kavro::ui
