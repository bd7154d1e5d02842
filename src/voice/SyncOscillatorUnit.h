#pragma once

// SyncOscillatorUnit: a hard-synced slave oscillator and a ring modulator, both run
// at four times the sample rate through JUCE's polyphase IIR oversamplers, with
// click-free switching. A voice holds three: the cross-modulation unit (OSC 2 synced
// to and ring-modulated by OSC 1) and one per main oscillator for its Sync waveform,
// whose slave runs at a ramped ratio of that oscillator's frequency.
//
// Construction, destruction and prepare() run off the audio thread (they allocate);
// everything else runs on the audio thread and allocates nothing. The oversamplers,
// whose filter design is most of a voice's construction cost, are built at the first
// preparation that needs them: a unit that is never prepared, or one of a unison
// group's bus voice (which renders no oscillators), holds none.

#include "voice/Oscillators.h"
#include "voice/SmoothedRamp.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>

namespace kavro
{
// One sample of a slave wave: 0 sine, 1 saw, 2 pulse of the given width, anything else triangle.
inline float syncWaveShape (double phase, double increment, int wave, double pulseWidth) noexcept
{
    switch (wave)
    {
        case 0: return plainSineSample (phase);
        case 1: return static_cast<float> (bandLimitedSaw (phase / kTwoPi, cyclesPerSample (increment)));
        case 2: return squareSample (phase, increment, pulseWidth);
        default: return triangleSample (phase, increment);
    }
}

class SyncOscillatorUnit
{
public:
    SyncOscillatorUnit();
    ~SyncOscillatorUnit();

    SyncOscillatorUnit (const SyncOscillatorUnit&) = delete;
    SyncOscillatorUnit& operator= (const SyncOscillatorUnit&) = delete;

    // The sections a unit renders, and so the oversamplers it needs.
    enum class Sections
    {
        none,         // a bus voice's units: switches and ramps only, a + b passes through
        syncOnly,     // the oscillator units: their ring level stays 0
        syncAndRing,  // the cross-modulation unit
    };

    // Preparation thread. Builds the oversamplers its sections need that are still missing,
    // readies them for one-sample blocks and snaps the ramps. A unit without the sync
    // section's oversampler passes a + b through, as before its first preparation.
    void prepare (double sampleRate, Sections sections = Sections::syncAndRing);

    // Oscillator units, preparation thread: the ratio ramp's 10 ms length; snaps it to its target.
    void prepareRatioRamp (double sampleRate) noexcept;

    // Switches the sync section and sets the ring level (0..1); phase starts the slave when the
    // unit was fully off. Returns whether the switch or the level changed.
    bool setEnabled (bool shouldBeEnabled, float newLevel, double phase) noexcept;

    // Oscillator units: sync shape 0..1, the slave ratio 2^(4 shape), moved geometrically over 10 ms.
    void setShape (float shape) noexcept;

    // Oscillator units: slave wave 0..3 (clamped).
    void setSyncWave (int wave) noexcept { syncWave = std::clamp (wave, 0, 3); }

    // Snaps both ramps (and the ratio ramp), restarts the slave at the given phase and clears
    // the oversamplers: used when an oscillator switches to Sync and at a fresh note start.
    void rearm (double slavePhaseToStart) noexcept;

    // One output sample: a + b with b crossfaded to the gained synced slave while the sync
    // section sounds, plus the ring product 2ab at the ring level. Before prepare(): a + b.
    float process (float a, float b, double masterPhase, double masterIncrement, double slaveIncrement,
                   int wave, double pulseWidth, float gain) noexcept;

    // Oscillator units: one sample of the Sync waveform of the oscillator at masterPhase.
    // Steps the ratio ramp once; the caller advances the oscillator's phase.
    float processOscillatorSync (double masterPhase, double masterIncrement) noexcept;

    // Oscillator units: one step of the ratio ramp; returns the ratio to use for this sample.
    double stepRatioRamp() noexcept;

    //==============================================================================
    bool isPrepared() const noexcept { return prepared; }
    bool isEnabled() const noexcept { return enabled; }
    float getLevel() const noexcept { return level; }
    float getEnableRampValue() const noexcept { return enableRamp.current; }
    float getLevelRampValue() const noexcept { return levelRamp.current; }
    bool isEnableRampRunning() const noexcept { return enableRamp.isSmoothing(); }
    bool isLevelRampRunning() const noexcept { return levelRamp.isSmoothing(); }
    double getSlavePhase() const noexcept { return slavePhase; }
    int getSyncWave() const noexcept { return syncWave; }
    float getSyncShape() const noexcept { return syncShape; }
    double getSyncRatio() const noexcept { return syncRatio; }
    double getRatioRampValue() const noexcept { return ratioRamp.current; }
    bool isRatioRampRunning() const noexcept { return ratioRamp.isSmoothing(); }

    // True while hard sync or ring modulation is on or still fading (a NaN ramp counts as sounding).
    bool isActiveOrFading() const noexcept
    {
        return enabled || enableRamp.current != 0.0f || level > 0.0f || levelRamp.current != 0.0f;
    }

private:
    void resetOversamplers() noexcept;

    bool prepared = false;
    bool enabled = false;
    float level = 0.0f;
    double slavePhase = 0.0;
    float carry = 0.0f; // edge correction owed to the next sub-sample
    LinearRamp<float> enableRamp;  // 0..1, 5 ms: the sync section's crossfade
    LinearRamp<float> levelRamp;   // 0..1, 20 ms: the ring product's level

    juce::AudioBuffer<float> monoBuffer { 1, 1 };
    juce::AudioBuffer<float> stereoBuffer { 2, 1 };
    juce::dsp::AudioBlock<float> monoBlock, stereoBlock, stereoChannel0Block;
    juce::dsp::AudioBlock<float> subSampleBlock; // the mono oversampler's 4-sample upsampled block

    std::unique_ptr<juce::dsp::Oversampling<float>> monoOversampler;
    std::unique_ptr<juce::dsp::Oversampling<float>> stereoOversampler;

    MultiplicativeRamp<double> ratioRamp; // 10 ms, oscillator units only; stepped by their render
    int syncWave = 1;
    float syncShape = 0.0f;
    double syncRatio = 1.0;
};

} // namespace kavro
