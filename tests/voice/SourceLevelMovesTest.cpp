// Turning a source's level while a note is held, heard where a listener hears
// it: at the plug-in's output through the processor. The Init Patch plays a
// 220 Hz sine from OSC 1; the moved source sounds beside it, and its level
// changes at a block edge. A level that stepped there would click; a level
// that glides measures as quiet as the engine's own ramps.

#include "support/ClickMeasure.h"
#include "support/MakeProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;           // Hz
constexpr int kNote = 57;                   // A3, 220 Hz
constexpr double kChangeAfterSeconds = 0.5; // both envelopes hold their sustain by then
constexpr double kMeasureBeforeSeconds = 0.02;
constexpr double kMeasureAfterSeconds = 0.06;
constexpr int kPlacements = 4; // consecutive block edges: the sine stands at a different phase at each
constexpr double kQuietestClickDb = -50.0;

enum class Source
{
    osc1,
    osc2,
    sub,
    noise
};

struct LevelMove
{
    const char* parameter;
    Source source;
    float from, to;
};

// The Init Patch with its OSC 1 as a plain sine, and the moved source on at its first level.
void setUpPatch (KavroSynthesizerAudioProcessor& p, const LevelMove& move, float level)
{
    p.loadFactoryProgram (0);
    p.setParameterPlain ("waveform", 0.0f); // Sine
    p.setParameterPlain ("osc1Character", 0.0f);

    switch (move.source)
    {
        case Source::osc1: break;
        case Source::osc2:
            p.setParameterPlain ("osc2Bypass", 0.0f);
            p.setParameterPlain ("waveform2", 0.0f); // Sine
            break;
        case Source::sub:
            p.setParameterPlain ("subBypass", 0.0f);
            p.setParameterPlain ("subWaveform", 0.0f); // Sine, an octave down
            break;
        case Source::noise: // alone, so the output is the noise times its gain
            p.setParameterPlain ("osc1Bypass", 1.0f);
            p.setParameterPlain ("noiseBypass", 0.0f);
            break;
    }
    p.setParameterPlain (move.parameter, level);
}

// The left output of a note held from the first sample; the parameter takes
// `to` just before block `changeBlock` (a negative block: never).
std::vector<float> renderMove (const LevelMove& move, float from, float to, int blockSize, int changeBlock)
{
    auto p = kavro::test::makeProcessor();
    setUpPatch (*p, move, from);
    p->prepareToPlay (kRate, blockSize);

    const int numBlocks = (int) ((kChangeAfterSeconds + 0.15) * kRate) / blockSize + kPlacements;
    juce::AudioBuffer<float> buffer (2, blockSize);
    std::vector<float> out;
    for (int block = 0; block < numBlocks; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, kNote, (juce::uint8) 100), 0);
        if (block == changeBlock)
            p->setParameterPlain (move.parameter, to);
        p->processBlock (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }
    return out;
}

struct Window
{
    std::size_t from, to;
};

Window measuredAround (std::size_t change)
{
    return { change - (std::size_t) (kMeasureBeforeSeconds * kRate),
             change + (std::size_t) (kMeasureAfterSeconds * kRate) };
}

// The signal's level: its peak over 50 ms before the change, or over 50 ms
// from 50 ms after it for a move up from silence.
double levelAround (const std::vector<float>& x, std::size_t change)
{
    const auto span = (std::size_t) (0.05 * kRate);
    return std::max (kavro::test::peakOf (x, change - span, change),
                     kavro::test::peakOf (x, change + span, change + 2 * span));
}

int firstChangeBlock (int blockSize)
{
    return (int) (kChangeAfterSeconds * kRate) / blockSize;
}

// The loudest click of the move over the placements, in dB against the signal's level.
double worstToneClickDb (const LevelMove& move, int blockSize)
{
    double worst = -400.0;
    for (int k = 0; k < kPlacements; ++k)
    {
        const int changeBlock = firstChangeBlock (blockSize) + k;
        const auto change = (std::size_t) (changeBlock * blockSize);
        const auto x = renderMove (move, move.from, move.to, blockSize, changeBlock);
        const auto window = measuredAround (change);
        worst = std::max (worst, kavro::test::worstClickDb (x, kRate, window.from, window.to, levelAround (x, change)));
    }
    return worst;
}

// Noise brings its own energy above 3 kHz, which would hide the edge of a
// step. But the generator runs alike in every render, so the gain the noise
// undergoes can be read off the output against the same noise held at the
// louder level (the patch stays below every saturation threshold, so each
// output sample is the held one times that gain). That gain, put on a 220 Hz
// sine standing at its peak at the change (so one placement is the worst),
// clicks as the tone rows do.
double noiseGainClickDb (const LevelMove& move, int blockSize)
{
    const float louder = std::max (move.from, move.to);
    const int changeBlock = firstChangeBlock (blockSize);
    const auto change = (std::size_t) (changeBlock * blockSize);
    const auto moved = renderMove (move, move.from, move.to, blockSize, changeBlock);
    const auto held = renderMove (move, louder, louder, blockSize, -1);

    const double smallest = 1.0e-3 * kavro::test::peakOf (held, 0, held.size());
    std::vector<float> carried (moved.size());
    double gain = 0.0;
    for (std::size_t i = 0; i < moved.size(); ++i)
    {
        if (std::abs (held[i]) >= smallest) // near the noise's zero crossings the last gain stands
            gain = (double) moved[i] / (double) held[i];
        const double phase = 2.0 * M_PI * 220.0 * ((double) i - (double) change) / kRate;
        carried[i] = (float) (gain * std::cos (phase));
    }

    const auto window = measuredAround (change);
    return kavro::test::worstClickDb (carried, kRate, window.from, window.to, levelAround (carried, change));
}

std::string describe (const LevelMove& move, int blockSize)
{
    return std::string (move.parameter) + " " + std::to_string (move.from) + " -> " + std::to_string (move.to)
         + ", blocks of " + std::to_string (blockSize);
}
} // namespace

TEST (SourceLevelMoves, TurningALevelDuringAHeldNoteDoesNotClick)
{
    const LevelMove moves[] = {
        { "oscLevel", Source::osc1, 0.8f, 0.4f },  { "oscLevel", Source::osc1, 0.8f, 0.2f },
        { "oscLevel", Source::osc1, 0.8f, 0.0f },  { "oscLevel", Source::osc1, 0.0f, 0.8f },
        { "oscLevel2", Source::osc2, 0.8f, 0.2f }, { "oscLevel2", Source::osc2, 0.0f, 0.8f },
        { "subLevel", Source::sub, 0.8f, 0.2f },   { "subLevel", Source::sub, 0.0f, 0.8f },
    };

    for (int blockSize : { 128, 512 })
        for (const auto& move : moves)
        {
            const double db = worstToneClickDb (move, blockSize);
            EXPECT_LE (db, kQuietestClickDb) << describe (move, blockSize);
            std::cout << describe (move, blockSize) << ": " << db << " dB\n";
        }
}

TEST (SourceLevelMoves, TurningTheNoiseLevelMovesItsGainSmoothly)
{
    // Levels of 0.55 or less keep the mixer out of its saturation. A move up
    // from 0 is left out: the generator rests at level 0, so no held render
    // runs alike.
    const LevelMove moves[] = {
        { "noiseLevel", Source::noise, 0.5f, 0.1f },
        { "noiseLevel", Source::noise, 0.1f, 0.5f },
        { "noiseLevel", Source::noise, 0.5f, 0.0f },
    };

    for (int blockSize : { 128, 512 })
        for (const auto& move : moves)
        {
            const double db = noiseGainClickDb (move, blockSize);
            std::cout << describe (move, blockSize) << ": " << db << " dB\n";
            EXPECT_LE (db, kQuietestClickDb) << describe (move, blockSize);
        }
}
