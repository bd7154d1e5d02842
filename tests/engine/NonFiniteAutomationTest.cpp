#include <gtest/gtest.h>

#include "support/MakeProcessor.h"

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

// A host's automation reaches the parameters without passing any loader, so it
// can send NaN or an infinity at any time. While a NaN stands the synth plays as
// it did before it, and once the host sends a finite value again it plays that:
// no smoothed total, LFO phase, ramp or filter may keep the NaN. The master
// stage turns non-finite samples into silence, so "the output stays finite"
// proves nothing: each case plays against a second instance that gets the same
// notes and blocks and only sane values, and the two levels are compared.
namespace
{
constexpr double kSampleRate = 44100.0;
constexpr int kBlockSize = 256;
constexpr int kLeadInBlocks = 2;  // the chord sounds before the host's value arrives
constexpr int kValueBlocks = 3;   // the host's value stands for these
constexpr int kSettleBlocks = 3;  // after the sane value, before the level is read again
constexpr int kMeasuredBlocks = 3;
constexpr double kAudibleRms = 1.0e-3; // -60 dBFS
constexpr double kLevelToleranceDb = 1.0;

struct Setting
{
    const char* id;
    float plain;
};

struct Program
{
    const char* name; // the test's name
    int index;
    std::vector<Setting> extra; // on top of the factory program
};

void PrintTo (const Program& program, std::ostream* out) { *out << program.name; }

// Motion FX: LFO 1 on the cutoff, LFO 2 on every effect mix. Poly Square: LFO 2
// on the cutoff and velocity on Amp Level, given here an oscillator level slot
// moved by an LFO (summed with the global totals) and one moved by the mod
// envelope (evaluated per voice).
const Program kPrograms[] = {
    { "MotionFx", 13, {} },
    { "PolySquareWithLevelSlots", 26,
      { { "matrix4Source", 4.0f }, { "matrix4Depth", 0.4f }, { "matrix4Destination", 4.0f },
        { "matrix5Source", 8.0f }, { "matrix5Depth", -0.5f }, { "matrix5Destination", 5.0f } } },
};

// One plug-in instance as a host drives it.
struct Instance
{
    std::unique_ptr<KavroSynthesizerAudioProcessor> processor = kavro::test::makeProcessor();
    juce::AudioBuffer<float> buffer { 2, kBlockSize };

    // The RMS level of the blocks; a chord is struck at the first when asked.
    double render (int blocks, bool strike = false)
    {
        double sum = 0.0;
        for (int b = 0; b < blocks; ++b)
        {
            juce::MidiBuffer midi;
            if (strike && b == 0)
                for (int note : { 48, 55, 60, 64 })
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
            buffer.clear();
            processor->processBlock (buffer, midi);
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < kBlockSize; ++i)
                    sum += (double) buffer.getSample (ch, i) * buffer.getSample (ch, i);
        }
        return std::sqrt (sum / (2.0 * kBlockSize * blocks));
    }

    // A fresh start on the program: no voice, tail or LFO phase of the case before.
    void startCase (const juce::MemoryBlock& state)
    {
        processor->prepareToPlay (kSampleRate, kBlockSize);
        processor->setStateInformation (state.getData(), (int) state.getSize());
    }
};

double levelDifferenceDb (double a, double b)
{
    return 20.0 * std::log10 (std::max (a, 1.0e-12) / std::max (b, 1.0e-12));
}

struct CaseLevels
{
    double whileStanding = 0, referenceWhileStanding = 0;
    double after = 0, referenceAfter = 0;
};

class NonFiniteAutomation : public ::testing::TestWithParam<Program>
{
protected:
    // Both instances take the same road to the program: state that outlives a
    // prepare (the oscillators' free-running phases, the analog drift) stays alike.
    void SetUp() override
    {
        for (auto* instance : { &probe, &reference })
        {
            auto& p = *instance->processor;
            p.setCurrentProgram (GetParam().index);
            for (const auto& s : GetParam().extra)
                p.setParameterPlain (s.id, s.plain);
        }
        probe.processor->getStateInformation (programState);

        // Two instances play the same samples only without the clock-seeded
        // random sources: random pitch and the random LFO waves.
        auto& tree = probe.processor->getParameterTree();
        ASSERT_EQ (tree.getRawParameterValue ("randomPitch")->load(), 0.0f);
        for (const char* wave : { "lfo1Wave", "lfo2Wave", "lfo3Wave" })
            ASSERT_LT (tree.getRawParameterValue (wave)->load(), 4.5f / 6.0f) << wave;
    }

    // The probe's parameter gets the host's normalised value, as automation sends
    // it, for a few blocks, then the value the program had. The framework turns
    // some values into finite ones first (an infinity into an end of the range, a
    // NaN into a choice's first entry); the reference gets the same, and nothing
    // where the probe's raw value is non-finite.
    CaseLevels playCase (int index, float hostValue)
    {
        auto* parameter = static_cast<juce::RangedAudioParameter*> (probe.processor->getParameters()[index]);
        auto* twin = reference.processor->getParameters()[index];
        const auto* plain = probe.processor->getParameterTree().getRawParameterValue (parameter->paramID);
        CaseLevels levels;

        for (auto* instance : { &probe, &reference })
        {
            instance->startCase (programState);
            instance->render (kLeadInBlocks, true);
        }

        const float sane = parameter->getValue();
        parameter->setValueNotifyingHost (hostValue);
        if (std::isfinite (plain->load()))
            twin->setValueNotifyingHost (parameter->convertTo0to1 (plain->load()));
        levels.whileStanding = probe.render (kValueBlocks);
        levels.referenceWhileStanding = reference.render (kValueBlocks);

        parameter->setValueNotifyingHost (sane);
        twin->setValueNotifyingHost (sane);
        probe.render (kSettleBlocks);
        reference.render (kSettleBlocks);
        levels.after = probe.render (kMeasuredBlocks);
        levels.referenceAfter = reference.render (kMeasuredBlocks);
        return levels;
    }

    static void expectSameLevelAfter (const CaseLevels& levels)
    {
        ASSERT_GT (levels.referenceAfter, kAudibleRms) << "the program must sound for the comparison to mean anything";
        EXPECT_GT (levels.after, kAudibleRms);
        EXPECT_NEAR (levelDifferenceDb (levels.after, levels.referenceAfter), 0.0, kLevelToleranceDb);
    }

    juce::String idOf (int index) const
    {
        return static_cast<juce::RangedAudioParameter*> (probe.processor->getParameters()[index])->paramID;
    }

    Instance probe, reference;
    juce::MemoryBlock programState;
};
} // namespace

TEST_P (NonFiniteAutomation, ANaNPlaysAsTheValueBeforeItAndLeavesNothingBehind)
{
    for (int index = 0; index < probe.processor->getParameters().size(); ++index)
    {
        SCOPED_TRACE (idOf (index).toStdString());
        const auto levels = playCase (index, std::numeric_limits<float>::quiet_NaN());

        expectSameLevelAfter (levels);
        if (levels.referenceWhileStanding > kAudibleRms)
        {
            EXPECT_NEAR (levelDifferenceDb (levels.whileStanding, levels.referenceWhileStanding), 0.0, kLevelToleranceDb);
        }
    }
}

// The framework holds an infinity at an end of the range before the engine sees
// it, so one program with the most slots is enough here.
class InfiniteAutomation : public NonFiniteAutomation
{
};

// While an infinity stands, a wave at the end of its range is a random one,
// different in each instance: only the level after it is compared.
TEST_P (InfiniteAutomation, AnInfinityPlaysAsTheEndOfTheRangeAndLeavesNothingBehind)
{
    for (int index = 0; index < probe.processor->getParameters().size(); ++index)
    {
        for (const float infinity : { std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() })
        {
            SCOPED_TRACE (idOf (index).toStdString() + (infinity > 0 ? " = inf" : " = -inf"));
            expectSameLevelAfter (playCase (index, infinity));
        }
    }
}

auto programName = [] (const ::testing::TestParamInfo<Program>& info) { return std::string (info.param.name); };
INSTANTIATE_TEST_SUITE_P (Programs, NonFiniteAutomation, ::testing::ValuesIn (kPrograms), programName);
INSTANTIATE_TEST_SUITE_P (Programs, InfiniteAutomation, ::testing::Values (kPrograms[1]), programName);
