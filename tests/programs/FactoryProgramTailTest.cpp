#include <gtest/gtest.h>

#include "engine/EffectsChain.h"
#include "processor/PluginProcessor.h"
#include "programs/FactoryPrograms.h"
#include "programs/ProgramPerformance.h"
#include "support/MakeProcessor.h"
#include "voice/BasicSynthVoice.h"
#include "voice/VoiceTestHarness.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

// After its keys are released every factory program falls to digital silence,
// which hosts take as the end of a track and which a musician's meters show.
// The effects that would otherwise hold a faint level forever come to rest; up
// to that point a tail is the one it has always been, and what a rest removes
// lies below hearing.
namespace
{
using namespace kavro::test;
using kavro::EffectIndex;

constexpr double kRate = 48000.0;             // Hz
constexpr int kBlock = 512;                   // samples
constexpr double kSilenceWithinSeconds = 30.0; // after the last release
constexpr double kTailSeconds = 31.0;         // rendered after the last release
constexpr float kBelowHearing = 1.0e-4f;      // -80 dBFS: the most a rest may change a sample
constexpr size_t kNever = std::numeric_limits<size_t>::max();

constexpr int kTinCanRain = 48;

struct Tails
{
    std::vector<float> rested, unrested; // left and right interleaved
    size_t releaseEnd = 0;               // samples up to the last release
    size_t firstRest = kNever;           // start of the block in which the phaser or the delay first rested
};

// Renders the performance twice in step: as the plug-in plays it, and with the
// phaser's and the delay's rests turned off, which is how those effects played
// before they had one. Both share one random detune and one set of random LFO waves.
Tails renderTails (int program, const Performance& performance, std::uint64_t seed)
{
    auto rested = makeProcessor(), unrested = makeProcessor();
    for (auto* p : { rested.get(), unrested.get() })
    {
        p->prepareToPlay (kRate, kBlock);
        p->setCurrentProgram (program);
        for (int i = 0; i < kavro::kNumVoices; ++i)
            VoiceAccess::detuneRandom (*p->getVoice (i)).setSeed (seed * 1000 + (std::uint64_t) i);
    }
    unrested->lfoRandomState = rested->lfoRandomState;
    unrested->lfoSegments = rested->lfoSegments;
    unrested->effectMayRest[(size_t) EffectIndex::phaser] = false;
    unrested->effectMayRest[(size_t) EffectIndex::delay] = false;

    Tails tails;
    juce::AudioBuffer<float> buffers[2] { { 2, kBlock }, { 2, kBlock } };
    juce::MidiBuffer events;
    auto run = [&]
    {
        const bool wasResting = rested->phaserRest.resting || rested->delayRest.resting;
        for (int k = 0; k < 2; ++k)
        {
            auto midi = events;
            (k == 0 ? rested : unrested)->processBlock (buffers[k], midi);
        }
        events.clear();
        const bool resting = rested->phaserRest.resting || rested->delayRest.resting;
        if (resting && ! wasResting && tails.firstRest == kNever)
            tails.firstRest = tails.rested.size() / 2;
        for (int i = 0; i < kBlock; ++i)
            for (int ch = 0; ch < 2; ++ch)
            {
                tails.rested.push_back (buffers[0].getSample (ch, i));
                tails.unrested.push_back (buffers[1].getSample (ch, i));
            }
    };

    run(); // the load's reset
    const int holdBlocks = (int) std::ceil (performance.holdSeconds * kRate / kBlock);
    for (const auto& phrase : performance.phrases)
    {
        for (int note : phrase)
            events.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
        for (int b = 0; b < holdBlocks; ++b)
            run();
        for (int note : phrase)
            events.addEvent (juce::MidiMessage::noteOff (1, note), 0);
    }
    tails.releaseEnd = tails.rested.size() / 2;
    for (int b = 0; b < (int) std::ceil (kTailSeconds * kRate / kBlock); ++b)
        run();
    return tails;
}

// Seconds from the last release until the output stays exactly 0 to the end of the render.
double silentAfter (const std::vector<float>& interleaved, size_t releaseEnd)
{
    size_t end = interleaved.size();
    while (end > 0 && interleaved[end - 1] == 0.0f)
        --end;
    const size_t frames = (end + 1) / 2;
    return frames <= releaseEnd ? 0.0 : (double) (frames - releaseEnd) / kRate;
}

// The tails fall silent in time, match sample for sample until the first rest,
// and differ afterwards by no more than what lies below hearing.
void expectRestfulTails (const Tails& tails)
{
    const double silence = silentAfter (tails.rested, tails.releaseEnd);
    EXPECT_LT (silence, kSilenceWithinSeconds) << "seconds after the release until the output stays exactly 0";
    ::testing::Test::RecordProperty ("silentAfterReleaseSeconds", juce::String (silence, 3).toStdString());

    const size_t identical = tails.firstRest == kNever ? tails.rested.size() : tails.firstRest * 2;
    size_t firstDifference = kNever;
    float largestDifference = 0.0f;
    for (size_t i = 0; i < tails.rested.size(); ++i)
    {
        const float difference = std::abs (tails.rested[i] - tails.unrested[i]);
        if (tails.rested[i] != tails.unrested[i] && firstDifference == kNever)
            firstDifference = i;
        largestDifference = std::max (largestDifference, difference);
    }
    if (firstDifference != kNever)
    {
        EXPECT_GE (firstDifference, identical) << "the tails part at " << (double) (firstDifference / 2) / kRate
                                               << " s, before any effect came to rest";
    }
    EXPECT_LT (largestDifference, kBelowHearing) << "the largest change a rest made to one sample";
}

class ProgramTail : public ::testing::TestWithParam<int>
{
};
} // namespace

TEST_P (ProgramTail, FallsToDigitalSilenceAfterItsRelease)
{
    const int program = GetParam();
    auto probe = makeProcessor();
    probe->setCurrentProgram (program);
    auto* attack = probe->getParameterTree().getParameter ("attack");
    const auto performance = performanceFor (program, attack->convertFrom0to1 (attack->getValue()));

    expectRestfulTails (renderTails (program, performance, 1));
}

INSTANTIATE_TEST_SUITE_P (FactoryPrograms, ProgramTail, ::testing::Range (0, kavro::kNumFactoryPrograms), programLabel);

// Short hits whose phaser held a level near 1e-37 forever: the delay after it kept
// that level in its line and the reverb, never fed exact silence, never rested.
TEST (ProgramTailTinCanRain, HitsThatHeldAFaintLevelForeverFallSilent)
{
    struct Case
    {
        std::vector<int> keys;
        std::uint64_t seed; // of the voices' random detune
    };
    const Case cases[] = {
        { { 48 }, 24 }, { { 60 }, 5 }, { { 72 }, 33 }, { { 84 }, 1 },
        { { 60, 64, 67 }, 3 }, { { 60, 64, 67 }, 11 }, { { 72, 76, 79 }, 10 },
    };

    int heldForever = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("keys from " + std::to_string (c.keys.front()) + ", seed " + std::to_string (c.seed));
        const auto tails = renderTails (kTinCanRain, { { c.keys }, 0.3 }, c.seed);
        expectRestfulTails (tails);
        if (tails.unrested.back() != 0.0f)
            ++heldForever;
    }
    EXPECT_GT (heldForever, 0) << "without the rests none of these hits holds a level any more: find new seeds";
}
