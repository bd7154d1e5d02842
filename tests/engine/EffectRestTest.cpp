#include <gtest/gtest.h>

#include "engine/EffectsChain.h"
#include "engine/ModulationTestSupport.h"
#include "support/ClickMeasure.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

// An effect left without input falls to digital silence once its tail is below
// hearing, cuts no echo that can still be heard, and sounds again as before for
// the next note.
namespace
{
using namespace kavro::test;
using kavro::EffectIndex;

constexpr int kBlock = 512;
constexpr float kBelowHearing = 1.0e-4f; // -80 dBFS
constexpr float kClearlyHeard = 1.0e-3f; // -60 dBFS

using EffectSetup = std::function<void (KavroSynthesizerAudioProcessor&)>;

// A short quiet sine blip through one effect, every other effect bypassed.
std::unique_ptr<KavroSynthesizerAudioProcessor> makeOneEffect (EffectIndex effect, const EffectSetup& setup, bool rests = true)
{
    auto p = makeModProcessor();
    makePlainSine (*p);
    p->setParameterPlain ("oscLevel", 0.1f);
    p->setParameterPlain ("decay", 0.005f);
    p->setParameterPlain ("sustain", 0.0f);
    p->setParameterPlain ("release", 0.005f);
    const char* const names[] = { "Phaser", "Chorus", "Delay", "Reverb" };
    for (int k = 0; k < kavro::kNumEffects; ++k)
        p->setParameterPlain (juce::String ("fx") + names[k] + "Bypass", k == (int) effect ? 0.0f : 1.0f);
    p->setParameterPlain (juce::String ("fx") + names[(int) effect] + "Mix", 0.5f);
    setup (*p);
    p->effectMayRest[(size_t) effect] = rests;
    p->prepareToPlay (kModRate, kBlock);
    return p;
}

Stereo renderNote (KavroSynthesizerAudioProcessor& p, double seconds, int note = 33)
{
    return renderStereo (p, (int) (seconds * kModRate), kBlock,
                         [note] (int start) { return start == 0 ? noteOnMidi (note) : juce::MidiBuffer(); });
}

// The sample from which both channels stay exactly 0 to the end.
size_t silentFrom (const Stereo& x)
{
    size_t end = x.left.size();
    while (end > 0 && x.left[end - 1] == 0.0f && x.right[end - 1] == 0.0f)
        --end;
    return end;
}

float largestDifference (const Stereo& a, const Stereo& b)
{
    float most = 0.0f;
    for (size_t i = 0; i < a.left.size(); ++i)
        most = std::max ({ most, std::abs (a.left[i] - b.left[i]), std::abs (a.right[i] - b.right[i]) });
    return most;
}
} // namespace

// Tails that, left alone, hold a level near the smallest float forever: the
// delay's high cut stops moving once its steps are flushed to zero, the framework
// phaser's all-passes likewise.
TEST (EffectRest, TailsThatHeldAFaintLevelForeverFallSilentAndWakeForTheNextNote)
{
    struct Case
    {
        const char* what;
        EffectIndex effect;
        EffectSetup setup;
    };
    auto delay = [] (float feedback, float highCut, int mode)
    {
        return [=] (KavroSynthesizerAudioProcessor& p)
        {
            p.setParameterPlain ("fxDelayTime", 0.05f);
            p.setParameterPlain ("fxDelayFeedback", feedback);
            p.setParameterPlain ("fxDelayHighCut", highCut);
            p.setParameterPlain ("fxDelayMode", (float) mode);
        };
    };
    auto phaser = [] (float feedback, float depth)
    {
        return [=] (KavroSynthesizerAudioProcessor& p)
        {
            p.setParameterPlain ("fxPhaserFeedback", feedback);
            p.setParameterPlain ("fxPhaserDepth", depth);
        };
    };
    const Case cases[] = {
        { "delay with a low high cut", EffectIndex::delay, delay (0.5f, 1000.0f, 0) },
        { "delay, long feedback, cross", EffectIndex::delay, delay (0.95f, 3000.0f, 1) },
        { "delay, ping-pong", EffectIndex::delay, delay (0.8f, 10000.0f, 2) },
        { "phaser standing still", EffectIndex::phaser, phaser (-0.9f, 0.0f) },
        { "phaser sweeping", EffectIndex::phaser, phaser (0.2f, 0.45f) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto p = makeOneEffect (c.effect, c.setup);
        auto unrested = makeOneEffect (c.effect, c.setup, false);
        const double seconds = 15.0;
        const auto first = renderNote (*p, seconds);
        const auto without = renderNote (*unrested, seconds);

        EXPECT_LT (silentFrom (first), (size_t) ((seconds - 1.0) * kModRate)) << "exactly 0 from then on";
        EXPECT_EQ (silentFrom (without), without.left.size()) << "without its rest the tail holds a level";
        EXPECT_LT (largestDifference (first, without), kBelowHearing);

        // The next note sounds as loud, moment by moment, as it would have without the
        // rest (the phaser's sweep starts again from its beginning, as after a bypass).
        const auto second = renderNote (*p, 1.0);
        const auto secondWithout = renderNote (*unrested, 1.0);
        const int window = (int) (0.05 * kModRate);
        const auto level = windowedLevel (second.left, window), levelWithout = windowedLevel (secondWithout.left, window);
        for (size_t w = 0; w < level.size(); ++w)
        {
            if (levelWithout[w] > kClearlyHeard)
            {
                EXPECT_NEAR (20.0 * std::log10 (level[w] / levelWithout[w]), 0.0, 0.5) << "window " << w;
            }
        }
    }
}

// A window of one second would fall between two repeats of a longer echo, and
// the silence between them would pass for the end of the tail.
TEST (EffectRest, EchoesLongerThanASecondKeepEveryRepeatThatCanBeHeard)
{
    struct Case
    {
        const char* what;
        float time, spread; // s; "fxDelayLR"
        double repeatSeconds; // of the longer side
    };
    const Case cases[] = {
        { "a 2 s echo", 2.0f, 0.0f, 2.0 },
        { "a 1.5 s echo whose right side the spread lengthens to 2.175 s", 1.5f, 1.0f, 2.175 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto setup = [&c] (KavroSynthesizerAudioProcessor& p)
        {
            p.setParameterPlain ("fxDelayTime", c.time);
            p.setParameterPlain ("fxDelayLR", c.spread);
            p.setParameterPlain ("fxDelayFeedback", 0.35f);
            p.setParameterPlain ("fxDelayHighCut", 20000.0f);
            p.setParameterPlain ("fxDelayMix", 1.0f);
        };
        const double seconds = 40.0;
        const auto rested = renderNote (*makeOneEffect (EffectIndex::delay, setup), seconds);
        const auto unrested = renderNote (*makeOneEffect (EffectIndex::delay, setup, false), seconds);

        EXPECT_LT (silentFrom (rested), (size_t) ((seconds - c.repeatSeconds) * kModRate)) << "exactly 0 from then on";
        int heard = 0;
        for (int k = 1; (k + 1) * c.repeatSeconds < seconds; ++k)
        {
            const auto from = (size_t) ((k * c.repeatSeconds - 0.1) * kModRate);
            const auto to = (size_t) ((k * c.repeatSeconds + 0.2) * kModRate);
            const double level = peakOf (unrested.right, from, to);
            if (level < kClearlyHeard)
                break;
            ++heard;
            EXPECT_EQ (peakOf (rested.right, from, to), level) << "repeat " << k;
        }
        EXPECT_GE (heard, 3);
    }
}
