#pragma once

// The chorus's Ensemble mode: three delay taps per channel, each swept by a
// main sine at the chorus rate plus a faster, fainter one, a third of a cycle
// apart; the right channel's sweep is offset in phase. The taps' mean is
// low-passed, fed back into the line and mixed with the dry signal. Every
// setting glides over 50 ms. Audio thread only, except prepare.

#include "voice/SmoothedRamp.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

namespace kavro
{
class EnsembleChorus
{
public:
    EnsembleChorus() noexcept;

    void prepare (const juce::dsp::ProcessSpec& spec); // message, from prepareToPlay

    // Rate in Hz, depth 0..1, delay in ms, feedback -0.95..0.95, phase in degrees.
    void setParameters (float rateHz, float depth, float delayMs, float feedback, float phaseDegrees) noexcept;
    void setMix (float mix) noexcept;

    // In place over `numSamples` from `startSample` of the first two channels.
    void process (float* const* channels, int numChannels, int startSample, int numSamples) noexcept;

    // Empties the line and the output states and restarts the sweeps.
    void clearState() noexcept;
    // Ends every glide at its target.
    void snapSettings() noexcept;

    // The delay, in samples, that tap 0..2 of a channel reads at the next sample.
    float tapDelaySamples (int channel, int tap) const noexcept;

    double getMainPhase() const noexcept { return mainPhase; }
    double getSecondPhase() const noexcept { return secondPhase; }

private:
    struct Settings
    {
        float rate, depth, delay, feedback, spread, mix;
    };

    bool anySmoothing() const noexcept;
    Settings targets() const noexcept;
    Settings nextSmoothed() noexcept;

    // The sines of the two sweeps at the current phases, and the fixed offsets
    // of each channel's taps: each tap's sweep then takes no sine of its own.
    struct Sweep
    {
        float mainSin, mainCos, secondSin, secondCos;
    };
    struct TapOffsets
    {
        float mainSin[2][3], mainCos[2][3], secondSin[2][3], secondCos[2][3];
        float spread = -1.0f; // the spread these were computed for
    };

    Sweep currentSweep() const noexcept;
    static TapOffsets tapOffsetsFor (float spreadCycles) noexcept;

    template <bool withDepth>
    void processSample (float* const* channels, int numChannels, int index, const Settings& s) noexcept;
    float tapDelay (int channel, int tap, const Settings& s, const Sweep& sweep, const TapOffsets& o) const noexcept;

    void processSmoothing (float* const* channels, int numChannels, int startSample, int numSamples) noexcept;
    void processWithoutDepth (float* const* channels, int numChannels, int startSample, int numSamples) noexcept;
    void processSteady (float* const* channels, int numChannels, int startSample, int numSamples) noexcept;

    juce::AudioBuffer<float> delayLine;
    int lineLength = 0; // N
    double sampleRate = 44100.0;
    double mainPhase = 0.0, secondPhase = 0.0; // cycles, [0, 1)
    int writeIndex = 0;
    float toneCoefficient = 1.0f;
    float toneState[2] {};
    bool lineClear = true;

    LinearRamp<float> rate, depth, delay, feedback, spread, mix;
    TapOffsets offsets; // for the last spread processed
};
} // namespace kavro
