#include <gtest/gtest.h>

#include "support/MakeProcessor.h"

#include <cmath>
#include <limits>
#include <string>

// A host's automation reaches the parameters without passing any loader, so a
// NaN or an infinity it sends must never become an index, a position or a loop
// bound on the audio thread: nothing crashes and the output stays finite.
namespace
{
constexpr double kSampleRate = 44100.0;
constexpr int kBlockSize = 512;
constexpr int kProgram = 5;

struct Levels
{
    bool finite = true;
    float peak = 0.0f;
};

// Blocks with a chord struck at the first, as automation arrives while notes play.
Levels renderChord (KavroSynthesizerAudioProcessor& p, int numBlocks)
{
    Levels levels;
    juce::AudioBuffer<float> buffer (p.getTotalNumOutputChannels(), kBlockSize);
    for (int b = 0; b < numBlocks; ++b)
    {
        juce::MidiBuffer midi;
        if (b == 0)
            for (int note : { 48, 55, 60, 64 })
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
        buffer.clear();
        p.processBlock (buffer, midi);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < kBlockSize; ++i)
            {
                const float x = buffer.getSample (ch, i);
                levels.finite = levels.finite && std::isfinite (x);
                levels.peak = std::max (levels.peak, std::isfinite (x) ? std::abs (x) : 0.0f);
            }
    }
    return levels;
}

// Program 5 with every effect on and audible; its state, loaded before each case,
// resets the voices and effects of the case before.
class NonFiniteAutomation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        p->setCurrentProgram (kProgram);
        for (const std::string name : { "Phaser", "Chorus", "Delay", "Reverb" })
        {
            p->setParameterPlain ("fx" + name + "Bypass", 0.0f);
            p->setParameterPlain ("fx" + name + "Mix", 0.5f);
        }
        p->prepareToPlay (kSampleRate, kBlockSize);
        p->getStateInformation (programState);
    }

    void startCase() { p->setStateInformation (programState.getData(), (int) programState.getSize()); }

    std::unique_ptr<KavroSynthesizerAudioProcessor> p = kavro::test::makeProcessor();
    juce::MemoryBlock programState;
};
} // namespace

TEST_F (NonFiniteAutomation, NoValueAHostSendsBreaksTheOutput)
{
    struct Value { float normalised; const char* name; };
    const Value values[] = { { std::numeric_limits<float>::quiet_NaN(), "nan" },
                             { std::numeric_limits<float>::infinity(), "inf" },
                             { -std::numeric_limits<float>::infinity(), "-inf" } };

    for (auto* parameter : p->getParameters())
    {
        for (const auto& v : values)
        {
            SCOPED_TRACE (static_cast<juce::RangedAudioParameter*> (parameter)->paramID.toStdString() + " = " + v.name);
            startCase();
            renderChord (*p, 1);
            // As a host's automation arrives: the normalised value, straight to the parameter.
            parameter->setValueNotifyingHost (v.normalised);
            EXPECT_TRUE (renderChord (*p, 6).finite);
        }
    }
}

TEST_F (NonFiniteAutomation, AVoiceSoundsAgainOnceItsPitchOrLevelIsSane)
{
    // These reach the oscillators' increments and the filters' state, which a NaN would keep.
    for (const char* id : { "pitch", "pitch2", "octave", "octave2", "osc1FineTune", "osc2FineTune",
                            "oscLevel", "oscLevel2", "cutoff", "resonance", "filterDrive", "mainOctave", "tune",
                            "attack", "decay", "release", "filterAttack", "glide", "lfo1Rate" })
    {
        SCOPED_TRACE (id);
        startCase();
        auto* parameter = p->getParameterTree().getParameter (id);
        const float sane = parameter->getValue();
        parameter->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
        EXPECT_TRUE (renderChord (*p, 4).finite);
        parameter->setValueNotifyingHost (sane);
        const auto after = renderChord (*p, 8);
        EXPECT_TRUE (after.finite);
        EXPECT_GT (after.peak, 1.0e-3f);
    }
}
