#pragma once

// What the modulation tests share: a play head with settable tempo, position
// and transport, matrix slot set-up, rendering a processor into one channel,
// and simple measures of pitch and level on the rendered sound.

#include "processor/PluginProcessor.h"
#include "support/MakeProcessor.h"

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kavro::test
{
inline constexpr double kModRate = 48000.0; // Hz

struct TestPlayHead final : juce::AudioPlayHead
{
    std::optional<double> bpm;
    std::optional<double> ppq; // quarter notes at the next block's start
    bool playing = false;
    bool reportsPosition = true;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! reportsPosition)
            return {};
        PositionInfo info;
        if (bpm)
            info.setBpm (*bpm);
        if (ppq)
            info.setPpqPosition (*ppq);
        info.setIsPlaying (playing);
        return info;
    }

    // Moves the position on by one block, as a playing host does.
    void advance (int numSamples, double sampleRate = kModRate)
    {
        if (ppq && playing)
            *ppq += (double) numSamples / sampleRate * bpm.value_or (120.0) / 60.0;
    }
};

inline void setSlot (KavroSynthesizerAudioProcessor& p, int slot, int source, int destination, float depth,
                     float offset = 0.0f, int modifier = 0, int macroSource = 0)
{
    const auto prefix = "matrix" + std::to_string (slot);
    p.setParameterPlain (prefix + "Source", (float) source);
    p.setParameterPlain (prefix + "Destination", (float) destination);
    p.setParameterPlain (prefix + "Depth", depth);
    p.setParameterPlain (prefix + "Offset", offset);
    p.setParameterPlain (prefix + "Modifier", (float) modifier);
    p.setParameterPlain (prefix + "MacroSource", (float) macroSource);
}

inline void setLfo (KavroSynthesizerAudioProcessor& p, int lfo, float wave, float rate, int sync = 0, int retrig = 0,
                    float shape = 0.5f, float phase = 0.0f)
{
    const auto prefix = "lfo" + std::to_string (lfo);
    p.setParameterPlain (prefix + "Wave", wave);
    p.setParameterPlain (prefix + "Rate", rate);
    p.setParameterPlain (prefix + "Sync", (float) sync);
    p.setParameterPlain (prefix + "Retrig", (float) retrig);
    p.setParameterPlain (prefix + "Shape", shape);
    p.setParameterPlain (prefix + "Phase", phase);
}

inline float waveValue (int index) { return (float) index / 6.0f; }

// One plain oscillator, no filter, no drift: pitch and level are easy to read.
inline void makePlainSine (KavroSynthesizerAudioProcessor& p)
{
    p.setParameterPlain ("waveform", 0.0f);
    p.setParameterPlain ("oscLevel", 0.3f);
    p.setParameterPlain ("osc2Bypass", 1.0f);
    p.setParameterPlain ("subBypass", 1.0f);
    p.setParameterPlain ("noiseBypass", 1.0f);
    p.setParameterPlain ("filterBypass", 1.0f);
    p.setParameterPlain ("analogAmount", 0.0f);
    p.setParameterPlain ("randomPitch", 0.0f);
    p.setParameterPlain ("attack", 0.001f);
    p.setParameterPlain ("sustain", 1.0f);
    p.setParameterPlain ("release", 2.0f);
    p.setParameterPlain ("ampVelocity", 0.0f);
}

inline std::unique_ptr<KavroSynthesizerAudioProcessor> makeModProcessor()
{
    auto p = makeProcessor();
    for (int slot = 1; slot <= kNumMatrixSlots; ++slot)
        setSlot (*p, slot, 0, 0, 0.0f);
    for (int lfo = 1; lfo <= kNumLfos; ++lfo)
        setLfo (*p, lfo, 0.0f, 1.0f);
    return p;
}

// Renders `numSamples` in blocks of `blockSize`; `midiAt` gives the events of
// the block starting at a sample. Returns the left channel.
template <typename MidiAt>
std::vector<float> render (KavroSynthesizerAudioProcessor& p, int numSamples, int blockSize, MidiAt&& midiAt,
                           TestPlayHead* playHead = nullptr)
{
    std::vector<float> out;
    out.reserve ((size_t) numSamples);
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int start = 0; start < numSamples; start += blockSize)
    {
        juce::MidiBuffer midi = midiAt (start);
        p.processBlock (buffer, midi);
        for (int i = 0; i < blockSize; ++i)
            out.push_back (buffer.getSample (0, i));
        if (playHead != nullptr)
            playHead->advance (blockSize);
    }
    out.resize ((size_t) numSamples);
    return out;
}

inline std::vector<float> render (KavroSynthesizerAudioProcessor& p, int numSamples, int blockSize = 256,
                                  TestPlayHead* playHead = nullptr)
{
    return render (p, numSamples, blockSize, [] (int) { return juce::MidiBuffer(); }, playHead);
}

inline juce::MidiBuffer noteOnMidi (int note, int velocity = 100, int channel = 1, int position = 0)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity), position);
    return midi;
}

inline double noteHz (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }

// Amplitude of the component at `hz` in samples [from, from + length).
inline double toneAmplitude (const std::vector<float>& x, double hz, size_t from, size_t length,
                             double sampleRate = kModRate)
{
    double re = 0.0, im = 0.0;
    for (size_t n = 0; n < length; ++n)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * (double) n / (double) length);
        const double phase = 2.0 * juce::MathConstants<double>::pi * hz * (double) n / sampleRate;
        re += w * x[from + n] * std::cos (phase);
        im += w * x[from + n] * std::sin (phase);
    }
    return 4.0 * std::sqrt (re * re + im * im) / (double) length;
}

// Root-mean-square level over windows of `window` samples, one value per window.
inline std::vector<double> windowedLevel (const std::vector<float>& x, int window)
{
    std::vector<double> level;
    for (size_t start = 0; start + (size_t) window <= x.size(); start += (size_t) window)
    {
        double sum = 0.0;
        for (size_t i = start; i < start + (size_t) window; ++i)
            sum += (double) x[i] * x[i];
        level.push_back (std::sqrt (sum / window));
    }
    return level;
}

// Both output channels of a render in blocks, with the MIDI that midiAt (block start) gives.
struct Stereo
{
    std::vector<float> left, right;
};

template <typename MidiAt>
Stereo renderStereo (KavroSynthesizerAudioProcessor& p, int numSamples, int blockSize, MidiAt&& midiAt)
{
    Stereo out;
    juce::AudioBuffer<float> buffer (p.getTotalNumOutputChannels(), blockSize);
    for (int start = 0; start < numSamples; start += blockSize)
    {
        juce::MidiBuffer midi = midiAt (start);
        p.processBlock (buffer, midi);
        for (int i = 0; i < blockSize; ++i)
        {
            out.left.push_back (buffer.getSample (0, i));
            out.right.push_back (buffer.getSample (buffer.getNumChannels() - 1, i));
        }
    }
    out.left.resize ((size_t) numSamples);
    out.right.resize ((size_t) numSamples);
    return out;
}

} // namespace kavro::test
