#pragma once

// The framework's ladder filter, opened up for per-sample use by a voice:
// the voice runs it one sample at a time on channel 0, so it needs the
// smoother update and the single-sample step that the framework keeps
// protected. It also remembers its mode, which the framework does not report.

#include <juce_dsp/juce_dsp.h>

namespace kavro
{
class VoiceLadderFilter : public juce::dsp::LadderFilter<float>
{
public:
    using Mode = juce::dsp::LadderFilterMode;

    VoiceLadderFilter() { setLadderMode (Mode::LPF24); }

    void setLadderMode (Mode newMode) noexcept
    {
        currentMode = newMode;
        setMode (newMode);
    }

    Mode getLadderMode() const noexcept { return currentMode; }

    using juce::dsp::LadderFilter<float>::processSample;
    using juce::dsp::LadderFilter<float>::updateSmoothers;

private:
    Mode currentMode = Mode::LPF24;
};
} // namespace kavro
