/*
 * Renders short sine notes through the synthesizer and checks what its four effects do to the
 * samples: levels, echo times, tails, fades and clicks. Tests start from a processor with a very
 * short note and the effects bypassed, switch on what they measure, call prepareToPlay, and then
 * render with one note or with silence. Runs to be compared get a processor of their own, so they
 * start from the same state and can be compared sample by sample. Tests of fades and rests instead
 * go on rendering with the same processor, since its ramps and delay lines carry over from one
 * render to the next.
 */
#include <gtest/gtest.h>

#include "engine/EffectsChain.h"
#include "engine/MasterStage.h"
#include "engine/ModulationTestSupport.h"
#include "support/ClickMeasure.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
using namespace kavro::test;
using kavro::EffectIndex;
using S = kavro::ModulationSource;
using D = kavro::ModulationDestination;

// Indexed by EffectIndex cast to int, so the order has to follow that enum. The names also become
// part of the parameter IDs in setEffect, so their spelling matters.
const char* const kEffectNames[] = { "Phaser", "Chorus", "Delay", "Reverb" };

// The parameter is a bypass, so its value is the reverse of `on`: delay, true, 0.5 sets
// fxDelayBypass to 0 and fxDelayMix to 0.5. Both are set each time, so a caller that only wants to
// switch must pass the old mix again.
void setEffect (KavroSynthesizerAudioProcessor& p, EffectIndex effect, bool on, float mix)
{
    const std::string name = kEffectNames[(int) effect];
    p.setParameterPlain ("fx" + name + "Bypass", on ? 0.0f : 1.0f);
    p.setParameterPlain ("fx" + name + "Mix", mix);
}

// Counts up to kNumEffects, so kEffectNames needs a name for each effect counted there.
void setAllEffects (KavroSynthesizerAudioProcessor& p, bool on, float mix)
{
    for (int k = 0; k < kavro::kNumEffects; ++k)
        setEffect (p, (EffectIndex) k, on, mix);
}

// A quiet, short, low blip: the impulse of these tests.
std::unique_ptr<KavroSynthesizerAudioProcessor> makeBlipProcessor()
{
    auto p = makeModProcessor();
    makePlainSine (*p);
    p->setParameterPlain ("oscLevel", 0.1f);
    p->setParameterPlain ("attack", 0.001f);
    p->setParameterPlain ("decay", 0.005f);
    // With no sustain the voice ends by itself after about 6 ms of attack and decay, so renderBlip
    // needs no note-off. A test that wants a held note sets sustain back to 1.
    p->setParameterPlain ("sustain", 0.0f);
    p->setParameterPlain ("release", 0.005f);
    p->setParameterPlain ("master", 0.5f);
    // Effects start bypassed so that a test hears just the ones it switches on.
    setAllEffects (*p, false, 0.0f);
    return p;
}

// Takes the length from the processor's current sample rate, so prepareToPlay has to come first.
// The note-on goes into the block that starts at 0, and no note-off follows: with sustain at 1 the
// note would sound to the end.
Stereo renderBlip (KavroSynthesizerAudioProcessor& p, double seconds, int blockSize = 512, int note = 33)
{
    return renderStereo (p, (int) (seconds * p.getCurrentSampleRate()), blockSize,
                         [note] (int start) { return start == 0 ? noteOnMidi (note, 100) : juce::MidiBuffer(); });
}

// Carries on from the state the processor is in, without preparing it again, so what comes out is
// the tail or the ramp left by earlier renders.
Stereo renderSilence (KavroSynthesizerAudioProcessor& p, int numSamples, int blockSize = 512)
{
    return renderStereo (p, numSamples, blockSize, [] (int) { return juce::MidiBuffer(); });
}

// Peak of the part that starts `at` seconds, within a window shorter than any gap between echoes.
float peakAt (const std::vector<float>& x, double at, double sampleRate = kModRate, double window = 0.03)
{
    // The window opens 5 ms early so that an echo slightly ahead of its time is still caught. For
    // at = 0.1 at 48 kHz it runs from sample 4560 to 6000, that is, from 5 ms before to 25 ms
    // after. Near the start it is held at 0, as a negative value must not be cast to size_t.
    const auto from = (size_t) std::max (0.0, (at - 0.005) * sampleRate);
    return (float) peakOf (x, from, from + (size_t) (window * sampleRate));
}

//==============================================================================
TEST (EffectsChain, AtMixZeroEveryEffectLeavesTheVoicesBitForBit)
{
    auto reference = makeBlipProcessor();
    reference->prepareToPlay (kModRate, 512);
    const auto bypassed = renderBlip (*reference, 0.3, 512, 57);

    auto p = makeBlipProcessor();
    setAllEffects (*p, true, 0.0f);
    p->prepareToPlay (kModRate, 512);
    const auto atMixZero = renderBlip (*p, 0.3, 512, 57);
    // Comparing the vectors demands equal samples, with no tolerance: even a gain of nearly 1 on
    // the dry path would fail.
    EXPECT_EQ (atMixZero.left, bypassed.left);
    EXPECT_EQ (atMixZero.right, bypassed.right);
    // Two silent renders would be equal as well, so the reference has to contain a sound.
    EXPECT_GT (peakOf (bypassed.left, 0, bypassed.left.size()), 0.01f);
}

TEST (EffectsChain, WidthToneSpreadAndDampingChangeNothing)
{
    // Both runs use all four effects at mix 0.5, so a parameter that reached the sound would show
    // up in the comparison. The parameters are moved before prepareToPlay, so no ramp between old
    // and new values is involved.
    auto render = [] (bool moved)
    {
        auto p = makeBlipProcessor();
        setAllEffects (*p, true, 0.5f);
        if (moved)
        {
            p->setParameterPlain ("fxChorusWidth", 0.1f);
            p->setParameterPlain ("fxDelayTone", 0.05f);
            p->setParameterPlain ("fxDelaySpread", 0.9f);
            p->setParameterPlain ("fxReverbDamping", 0.95f);
        }
        p->prepareToPlay (kModRate, 512);
        // Chorus and phaser sweep from their first sample, so both runs start alike.
        return renderBlip (*p, 0.5, 512, 57);
    };
    const auto plain = render (false), moved = render (true);
    EXPECT_EQ (plain.left, moved.left);
    EXPECT_EQ (plain.right, moved.right);
}

TEST (EffectsChain, BypassOrMixZeroFadesOutThenForgetsTheTail)
{
    // The delay's note is held longer than its 16 s line, so every sample of the
    // line holds an old echo when the fade-out ends. Turned to mix 0, an effect
    // first ramps its mix down, then fades out as if bypassed.
    constexpr double kRate44 = 44100.0;
    // heldSeconds of 0 means the plain blip, which ends without a note-off. byMix chooses between
    // turning the mix to 0 with the effect still on and bypassing it with the mix still at 1.
    struct Case { EffectIndex effect; double heldSeconds; bool byMix; };
    for (const auto& c : { Case { EffectIndex::delay, 16.5, false }, Case { EffectIndex::reverb, 0.0, false },
                           Case { EffectIndex::delay, 16.5, true }, Case { EffectIndex::reverb, 0.0, true } })
    {
        SCOPED_TRACE (std::string (kEffectNames[(int) c.effect]) + (c.byMix ? " at mix 0" : " bypassed"));
        auto p = makeBlipProcessor();
        setEffect (*p, c.effect, true, 1.0f);
        p->setParameterPlain ("fxDelayTime", 0.05f); // an echo sounds when the fade starts
        p->setParameterPlain ("fxDelayFeedback", 0.9f);
        p->setParameterPlain ("fxReverbSize", 0.9f);
        p->setParameterPlain ("fxReverbMainTime", 8.0f);
        p->setParameterPlain ("fxReverbPredelay", 0.0f);
        // The blip's sustain of 0 would let the note die at once and leave the line nearly empty,
        // however late the note-off comes.
        if (c.heldSeconds > 0.0)
            p->setParameterPlain ("sustain", 1.0f);
        p->prepareToPlay (kRate44, 512);

        const int held = (int) (c.heldSeconds * kRate44);
        renderStereo (*p, held + (int) (0.3 * kRate44), 512, [held] (int start)
        {
            juce::MidiBuffer midi;
            if (start == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 33, (juce::uint8) 100), 0);
            // Puts the note-off into the one block that contains sample `held`. For 16.5 s that is
            // sample 727650, which lies in the block starting at 727552, at offset 98. The 512
            // here must equal the block size passed to renderStereo.
            if (held > 0 && start <= held && held < start + 512)
                midi.addEvent (juce::MidiMessage::noteOff (1, 33), held - start);
            return midi;
        });
        // From here on the output comes from the effect alone. A voice still sounding would hide
        // the exact zeros expected below and feed the line anew.
        ASSERT_EQ (p->countActiveVoices(), 0);

        // When byMix is set the effect stays on with mix 0; otherwise it goes off and keeps mix 1.
        setEffect (*p, c.effect, c.byMix, c.byMix ? 0.0f : 1.0f);
        const auto fading = renderSilence (*p, 4096);
        // 0.008 × 44100 is 352.8, rounded down to 352. Both ways of switching off have to be
        // exactly silent from that sample on.
        const int fade = (int) std::floor (0.008 * kRate44);
        EXPECT_EQ (fade, 352);
        EXPECT_GT (peakOf (fading.left, 0, 352), 0.0f) << "still fading";
        EXPECT_EQ (peakOf (fading.left, 352, 4096), 0.0f);
        EXPECT_EQ (peakOf (fading.right, 352, 4096), 0.0f);
        // Holds for mix 0 too: the bypass ramp has to reach 0 although the bypass parameter was
        // never set.
        EXPECT_EQ (p->bypassRamps[(size_t) c.effect].getCurrent(), 0.0f) << "off, and skipped from now on";

        setEffect (*p, c.effect, true, 1.0f);
        // One second is twenty times the delay of 0.05 s, so an echo left in the line would be
        // read out well within it.
        const auto again = renderSilence (*p, 44100);
        EXPECT_EQ (peakOf (again.left, 0, again.left.size()), 0.0f) << "no old echo comes back";
        EXPECT_EQ (peakOf (again.right, 0, again.right.size()), 0.0f);
    }
}

//==============================================================================
// Each run starts from a new processor, so every run's blip is the same.
class DelayEchoes : public testing::Test
{
protected:
    using Patch = std::function<void (KavroSynthesizerAudioProcessor&)>;

    // Measured anew before each test, with the delay bypassed. Dividing a peak by it gives the
    // gain of an echo, whatever the oscillator and master levels are.
    void SetUp() override { reference = referenceBlipPeak(); }

    // The patch runs after the defaults, so it can override them, and before prepareToPlay. The
    // processor stays in the fixture, and a test may go on rendering with it afterwards.
    Stereo run (double seconds, const Patch& patch = {}, TestPlayHead* playHead = nullptr)
    {
        p = makeBlipProcessor();
        setEffect (*p, EffectIndex::delay, true, 1.0f);
        p->setParameterPlain ("fxDelayTime", 0.1f);
        p->setParameterPlain ("fxDelayFeedback", 0.5f);
        // Set high so that the filter in the echo path takes as little as possible from the levels
        // that the tests compare with plain powers of the feedback.
        p->setParameterPlain ("fxDelayHighCut", 20000.0f);
        if (patch)
            patch (*p);
        p->setPlayHead (playHead);
        p->prepareToPlay (kModRate, 512);
        auto out = renderBlip (*p, seconds);
        // The play head is a local of the test, while the processor lives on in the fixture. Left
        // attached, it would be a dangling pointer once the test body ends.
        p->setPlayHead (nullptr);
        return out;
    }

    // The dry blip's peak, from the same patch with the delay bypassed.
    static float referenceBlipPeak (const Patch& patch = {})
    {
        auto dry = makeBlipProcessor();
        if (patch)
            patch (*dry);
        dry->prepareToPlay (kModRate, 512);
        // 50 ms is ample for a note of about 6 ms. The left peak serves as the reference for both
        // sides.
        const auto blip = renderBlip (*dry, 0.05);
        return (float) peakOf (blip.left, 0, blip.left.size());
    }

    // Null until run is called, and replaced by each further call, so a pointer or reference into
    // the old processor does not survive a second run.
    std::unique_ptr<KavroSynthesizerAudioProcessor> p;
    float reference = 0.0f;
};

TEST_F (DelayEchoes, StereoEchoesAtMultiplesOfTheTimeWithFallingLevels)
{
    const auto out = run (0.75);
    // The first echo is due at sample 4800, so the first 4000 samples would hold nothing but dry
    // sound, if there were any.
    EXPECT_LT (peakOf (out.left, 0, 4000), 1.0e-6f) << "mix 1 passes only the echoes";
    // The first echo has not been through the feedback yet, so echo k has the level 0.5 to the
    // power k - 1: 1, 0.5, 0.25, down to 0.0625 for the fifth. The tolerance shrinks with it and
    // stays at 3 % of the expected level.
    for (int k = 1; k <= 5; ++k)
        for (const auto* side : { &out.left, &out.right })
            EXPECT_NEAR (peakAt (*side, 0.1 * k) / reference, std::pow (0.5, k - 1), 0.03 * std::pow (0.5, k - 1))
                << "echo " << k;
    EXPECT_EQ (p->countActiveVoices(), 0) << "the echoes went on without a voice";
}

TEST_F (DelayEchoes, TimeSpreadFeedbackBalanceAndModes)
{
    struct Echo { double at; bool left; double level; };
    struct Case { const char* what; float lr, feedbackLr; int mode; std::vector<Echo> echoes; };
    // The balance takes from the left what it gives to the right: 0.35 × 0.6 = 0.21, so the
    // feedback of 0.5 becomes 0.395 on the left and 0.605 on the right. The first echo is not
    // affected; the second has this gain and the third its square.
    const double fl = 0.5 * (1.0 - 0.35 * 0.6), fr = 0.5 * (1.0 + 0.35 * 0.6);
    // The spread moves the two times apart by 0.45 × lr: at 0.5, the 0.1 s become 0.1 × 0.775 =
    // 0.0775 s on the left and 0.1 × 1.225 = 0.1225 s on the right. In cross mode an echo passes
    // through both lines in turn, so both second echoes meet at 0.0775 + 0.1225 = 0.2 s. Levels of
    // 0 state that a side has to be quiet at that time.
    const std::vector<Case> cases = {
        { "L/R spread", 0.5f, 0.0f, 0,
          { { 0.0775, true, 1.0 }, { 0.155, true, 0.5 }, { 0.1225, false, 1.0 }, { 0.245, false, 0.5 } } },
        { "feedback balance", 0.0f, 0.6f, 0,
          { { 0.2, true, fl }, { 0.3, true, fl * fl }, { 0.2, false, fr }, { 0.3, false, fr * fr } } },
        { "cross: the second echo at the sum of both times", 0.5f, 0.0f, 1,
          { { 0.0775, true, 1.0 }, { 0.1225, false, 1.0 }, { 0.2, true, 0.5 }, { 0.2, false, 0.5 } } },
        { "ping-pong: left, then right", 0.0f, 0.0f, 2,
          { { 0.1, true, 1.0 }, { 0.1, false, 0.0 }, { 0.2, false, 0.5 }, { 0.2, true, 0.0 }, { 0.3, true, 0.25 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto out = run (0.5, [&c] (KavroSynthesizerAudioProcessor& q)
        {
            q.setParameterPlain ("fxDelayLR", c.lr);
            q.setParameterPlain ("fxDelayFeedbackLR", c.feedbackLr);
            q.setParameterPlain ("fxDelayMode", (float) c.mode);
        });
        // The tolerance is absolute here, unlike in the test above, because some of the expected
        // levels are 0.
        for (const auto& e : c.echoes)
            EXPECT_NEAR (peakAt (e.left ? out.left : out.right, e.at, kModRate, 0.02) / reference, e.level, 0.03)
                << (e.left ? "left at " : "right at ") << e.at;
    }
}

TEST_F (DelayEchoes, FeedbackAboveUnityStaysBoundedByTheSaturation)
{
    // The balance of 1 makes the feedback 0.95 × 1.35 = 1.2825 on the right and 0.95 × 0.65 =
    // 0.6175 on the left. Six seconds hold about 60 passes of 0.1 s; a linear loop would raise the
    // right side more than a million times by then.
    const auto out = run (6.0, [] (KavroSynthesizerAudioProcessor& q)
    {
        q.setParameterPlain ("fxDelayFeedback", 0.95f);
        q.setParameterPlain ("fxDelayFeedbackLR", 1.0f);
        q.setParameterPlain ("master", 0.1f); // keeps the master knee out of the way
    });
    const float master = 0.1f;
    // The bound of 1 / 0.18, about 5.56, applies to the level before the master gain, so the gain
    // is divided out again.
    EXPECT_LT (peakOf (out.right, 0, out.right.size()) / master, 1.0f / 0.18f);
    // The last second is compared with the first echo. Both contain the same master gain, so it
    // need not be divided out here.
    EXPECT_GT (peakOf (out.right, out.right.size() - 48000, out.right.size()), peakAt (out.right, 0.1))
        << "the right side grows";
    EXPECT_LT (peakOf (out.left, out.left.size() - 48000, out.left.size()), 1.0e-3f) << "the left side dies away";
}

TEST_F (DelayEchoes, SyncedTimesAndTheTimeGlide)
{
    TestPlayHead playHead;
    playHead.bpm = 120.0;

    struct Case { float time; double echoAt; };
    // With sync on, the time parameter selects a note length, and the smaller value gives the
    // longer one. At 120 BPM a beat lasts 0.5 s, so 2 s are four beats and 0.0625 s an eighth of a
    // beat.
    for (const auto& c : { Case { 0.02f, 2.0 }, Case { 2.0f, 0.0625 } })
    {
        const auto out = run (c.echoAt + 0.1, [&c] (KavroSynthesizerAudioProcessor& q)
        {
            q.setParameterPlain ("fxDelaySync", 1.0f);
            q.setParameterPlain ("fxDelayTime", c.time);
        }, &playHead);
        // At mix 1 the first sound is the first echo. If none comes, the search ends at the end of
        // the render, 0.1 s past the expected time, and the comparison fails.
        const auto onset = std::find_if (out.left.begin(), out.left.end(), [] (float x) { return std::abs (x) > 1.0e-4f; });
        EXPECT_NEAR ((double) (onset - out.left.begin()) / kModRate, c.echoAt, 0.003) << c.time;
    }

    // A new time glides over 30 ms.
    p->setParameterPlain ("fxDelaySync", 0.0f);
    p->setParameterPlain ("fxDelayTime", 0.2f);
    renderSilence (*p, 512);
    EXPECT_TRUE (p->delayTimeSmoother.isSmoothing());
    // 512 + 928 = 1440 samples, which is 30 ms at 48 kHz. The smoother has to be moving after the
    // first part and to have arrived exactly at the end of the second.
    renderSilence (*p, (int) std::floor (0.03 * kModRate) - 512);
    EXPECT_FALSE (p->delayTimeSmoother.isSmoothing());
    // The smoother holds the time in samples: 0.2 s is 9600.
    EXPECT_FLOAT_EQ (p->delayTimeSmoother.getCurrent(), 0.2f * (float) kModRate);
}

TEST_F (DelayEchoes, HalfMixRaisesTheDryPartByTheMakeupGain)
{
    auto quieter = [] (KavroSynthesizerAudioProcessor& q) { q.setParameterPlain ("master", 0.2f); };
    // 0.09 s ends before the first echo at 0.1 s, so the output contains the dry part and nothing
    // else.
    const auto out = run (0.09, [&] (KavroSynthesizerAudioProcessor& q)
    {
        quieter (q);
        // Overrides the mix of 1 that run has set before calling the patch.
        setEffect (q, EffectIndex::delay, true, 0.5f);
    });

    auto dry = makeBlipProcessor();
    quieter (*dry);
    dry->prepareToPlay (kModRate, 512);
    const auto plain = renderBlip (*dry, 0.09);
    ASSERT_GT (peakOf (plain.left, 0, plain.left.size()), 0.001f);
    // The dry gain is 0.5 × 1.2589254, about 0.63; the factor 1.2589254 is +2 dB.
    for (size_t i = 0; i < plain.left.size(); ++i)
        ASSERT_NEAR (out.left[i], plain.left[i] * 0.5f * 1.2589254f, 1.0e-6f) << i;
}

//==============================================================================
// Time for the response to fall 60 dB below its peak.
double tailSeconds (const std::vector<float>& x)
{
    // Windows of 480 samples last 10 ms at kModRate, hence the factor 0.01 below. The function is
    // right for that rate only.
    const auto level = windowedLevel (x, 480);
    const auto top = std::max_element (level.begin(), level.end());
    // Keeps the last window above the limit instead of stopping at the first one below it, so a
    // dip between two reflections does not end the tail. With the peak in window 5 and the last
    // loud window at 205, the result is 2 s. A tail that outlasts the render is measured only up
    // to its end.
    auto end = top;
    for (auto it = top; it != level.end(); ++it)
        if (*it > *top * 1.0e-3)
            end = it;
    return (double) (end - top) * 0.01;
}

TEST (ReverbPath, TailGrowsWithSizeAndMainTime)
{
    auto tail = [] (float size, float mainTime)
    {
        auto p = makeBlipProcessor();
        setEffect (*p, EffectIndex::reverb, true, 1.0f);
        p->setParameterPlain ("fxReverbSize", size);
        p->setParameterPlain ("fxReverbMainTime", mainTime);
        p->prepareToPlay (kModRate, 512);
        // The 8 s limit can only shorten the longer tail of a pair, which makes the comparison
        // stricter.
        return tailSeconds (renderBlip (*p, 8.0).left);
    };
    EXPECT_GT (tail (0.8f, 3.0f), 1.3 * tail (0.2f, 3.0f));
    EXPECT_GT (tail (0.5f, 9.0f), 1.3 * tail (0.5f, 1.0f));
}

TEST (ReverbPath, PredelayMovesTheOnset)
{
    // Returns the first left sample that is not exactly 0. This relies on the line giving pure
    // zeros until the blip arrives, and on mix 1 keeping the dry sound out.
    auto onset = [] (float ms)
    {
        auto p = makeBlipProcessor();
        setEffect (*p, EffectIndex::reverb, true, 1.0f);
        p->setParameterPlain ("fxReverbPredelay", ms);
        p->prepareToPlay (kModRate, 512);
        const auto out = renderBlip (*p, 0.7);
        return (long) (std::find_if (out.left.begin(), out.left.end(), [] (float x) { return x != 0.0f; }) - out.left.begin());
    };
    // The onset without pre-delay contains the reverb's own delay; subtracting it leaves the
    // pre-delay alone. 100 ms are 4800 samples at 48 kHz, and for 500 ms the expected shift is
    // 23999.
    const long direct = onset (0.0f);
    EXPECT_EQ (onset (100.0f) - direct, 4800);
    EXPECT_EQ (onset (500.0f) - direct, 23999);
}

TEST (ReverbPath, TiltLeavesTheSignalAloneAtZeroAndLiftsTheTopAtHighTimeOne)
{
    auto p = makeBlipProcessor();
    p->setParameterPlain ("fxReverbHighFreq", 1000.0f);
    p->setParameterPlain ("fxReverbLowFreq", 80.0f);
    p->setParameterPlain ("fxReverbLowTime", 0.0f);
    p->prepareToPlay (kModRate, 512);

    // Calls the shaping stage directly, without reverb or mix around it, so its gain can be read
    // off a plain sine. The stage works in place, so the input is kept in a vector of its own.
    auto shaped = [&] (float highTime, double hz)
    {
        p->setParameterPlain ("fxReverbHighTime", highTime);
        // Both calls of this lambda share one processor, so the reset stands between the new
        // parameter value and the next signal.
        p->resetReverb();
        juce::AudioBuffer<float> wet (2, 9600);
        std::vector<float> in;
        for (int i = 0; i < wet.getNumSamples(); ++i)
        {
            const float x = (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / kModRate);
            wet.setSample (0, i, x);
            wet.setSample (1, i, x);
            in.push_back (x);
        }
        p->processReverbDecayShaping (wet, 0, wet.getNumSamples());
        std::vector<float> out (wet.getReadPointer (0), wet.getReadPointer (0) + wet.getNumSamples());
        return std::make_pair (in, out);
    };

    const auto [in, flat] = shaped (0.0f, 3000.0);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR (flat[i], in[i], 1.0e-6f);

    const auto [x, lifted] = shaped (1.0f, 16000.0);
    // Measures only the second half of the 9600 samples, after the filter has settled. 16 kHz lies
    // four octaves above the 1000 Hz set as the high frequency, where the full lift of 1.45 has to
    // be reached.
    EXPECT_NEAR (toneAmplitude (lifted, 16000.0, 4800, 4800) / toneAmplitude (x, 16000.0, 4800, 4800), 1.45, 0.03);
}

TEST (ReverbPath, HighTimeLengthensTheTrebleTailAndLeavesTheBass)
{
    // Level of a blip's reverb 1.5 s after its peak, at high time -1 and +1.
    auto tailAt = [] (int note, float highTime)
    {
        auto p = makeBlipProcessor();
        setEffect (*p, EffectIndex::reverb, true, 1.0f);
        p->setParameterPlain ("fxReverbSize", 0.8f);
        p->setParameterPlain ("fxReverbMainTime", 6.0f);
        p->setParameterPlain ("fxReverbPredelay", 0.0f);
        p->setParameterPlain ("fxReverbHighCut", 20000.0f);
        p->setParameterPlain ("fxReverbHighTime", highTime);
        p->prepareToPlay (kModRate, 512);
        const auto out = renderBlip (*p, 2.5, 512, note);
        const auto level = windowedLevel (out.left, 480); // 10 ms
        const auto top = (size_t) (std::max_element (level.begin(), level.end()) - level.begin());
        // Windows top + 145 to top + 155 of 10 ms each cover 1.45 s to 1.55 s after the peak.
        // These 4800 samples form a single window, hence the index 0. The peak has to come within
        // the first 0.95 s of the 2.5 s render, or the range would run past its end.
        return 20.0 * std::log10 (windowedLevel (std::vector<float> (out.left.begin() + (long) ((top + 145) * 480),
                                                                     out.left.begin() + (long) ((top + 155) * 480)),
                                                 4800)[0]);
    };

    struct Case { const char* what; int note; double lowest, highest; }; // dB, +1 against -1
    // The upper limit of 1000 dB for the treble is no real limit: only the rise of at least 6 dB
    // is tested there.
    const Case cases[] = {
        { "a 2.6 kHz blip rings clearly longer", 100, 6.0, 1000.0 },
        { "a 110 Hz blip changes little", 45, -3.0, 3.0 },
    };
    for (const auto& c : cases)
    {
        const double change = tailAt (c.note, 1.0f) - tailAt (c.note, -1.0f);
        EXPECT_GT (change, c.lowest) << c.what;
        EXPECT_LT (change, c.highest) << c.what;
    }
}

TEST (ReverbPath, ALongTailEndsInDigitalSilenceAndTheNextNoteSoundsAsTheFirst)
{
    // The largest room: left alone, the framework reverb would hum on at about -106 dBFS.
    constexpr double kRate44 = 44100.0;
    auto p = makeBlipProcessor();
    p->setParameterPlain ("sustain", 1.0f);
    setEffect (*p, EffectIndex::reverb, true, 1.0f);
    p->setParameterPlain ("fxReverbSize", 1.0f);
    p->setParameterPlain ("fxReverbMainTime", 10.0f);
    p->prepareToPlay (kRate44, 512);

    // 2205 samples, so the note-off falls into the block starting at 2048, at offset 157.
    const int noteLength = (int) (0.05 * kRate44);
    auto note = [noteLength] (int start)
    {
        juce::MidiBuffer midi;
        if (start == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0);
        if (start <= noteLength && noteLength < start + 512)
            midi.addEvent (juce::MidiMessage::noteOff (1, 57), noteLength - start);
        return midi;
    };
    const int tailLength = (int) (20.0 * kRate44);
    const auto first = renderStereo (*p, tailLength, 512, note);

    // Walks back from the end while both channels are 0, and stops one past the last sample that
    // is not. If the tail never ends, it stays at the full size and the assertion below fails.
    size_t silentFrom = first.left.size();
    while (silentFrom > 0 && first.left[silentFrom - 1] == 0.0f && first.right[silentFrom - 1] == 0.0f)
        --silentFrom;
    ASSERT_LT (silentFrom, first.left.size()) << "exactly 0 within 20 s";
    EXPECT_GT (silentFrom, (size_t) (5.0 * kRate44)) << "a long tail, not cut short";
    // Only what had been below -96 dBFS for a second is gone.
    const std::vector<float> lastSecond (first.left.begin() + (long) (silentFrom - (size_t) kRate44),
                                         first.left.begin() + (long) silentFrom);
    EXPECT_LT (windowedLevel (lastSecond, (int) kRate44)[0], kavro::kEffectRestLevel);
    EXPECT_GT (peakOf (first.left, (size_t) kRate44, (size_t) (1.1 * kRate44)), 1.0e-3f) << "the tail rings at 1 s";

    // A note after the rest fills the room as the first one did.
    const int again = (int) (2.0 * kRate44);
    // Same processor, not prepared again, so the reverb has to wake from its rest. The note lambda
    // can be used again because the block starts count from 0 in each render.
    const auto second = renderStereo (*p, again, 512, note);
    const auto before = windowedLevel (std::vector<float> (first.left.begin(), first.left.begin() + again), 4410);
    const auto after = windowedLevel (second.left, 4410);
    // Twenty windows of 100 ms, compared in dB. The tolerance of 0.5 dB leaves room for small
    // differences between the runs but not for a late or weaker start.
    for (size_t w = 0; w < before.size(); ++w)
        EXPECT_NEAR (20.0 * std::log10 (after[w] / before[w]), 0.0, 0.5) << "window " << w;
}

TEST (ReverbPath, ChorusingWithoutDepthAppliesNoChorus)
{
    auto render = [] (bool chorusing)
    {
        auto p = makeBlipProcessor();
        setEffect (*p, EffectIndex::reverb, true, 0.6f);
        p->setParameterPlain ("fxReverbChorusing", chorusing ? 1.0f : 0.0f);
        p->setParameterPlain ("fxReverbChorusDepth", 0.0f);
        p->prepareToPlay (kModRate, 512);
        return renderBlip (*p, 0.5);
    };
    // Equal bit for bit, so a chorus stage that merely stood still, with its own delay or gain,
    // would not pass.
    EXPECT_EQ (render (true).left, render (false).left);
}

//==============================================================================
TEST (EffectsChain, SwitchedOnWhileItsInputFadesInTheDrySoundGoesStraightToItsNewLevel)
{
    // Before the wet arrives, the output is the dry sound, moving from its level
    // without the effect to its level at mix 0.5 with the makeup gain, never below.
    struct Case { EffectIndex effect; const char* what; };
    for (const auto& c : { Case { EffectIndex::delay, "delay" }, Case { EffectIndex::chorus, "chorus" } })
    {
        SCOPED_TRACE (c.what);
        // 28 × 512. It has to be a multiple of the block size, or `start == kSwitch` would never
        // be true and the effect would stay off.
        constexpr int kSwitch = 14336; // a block edge, well into the held note
        auto render = [&c] (bool switched)
        {
            auto p = makeBlipProcessor();
            p->setParameterPlain ("sustain", 1.0f);
            setEffect (*p, c.effect, false, 0.5f);
            p->setParameterPlain ("fxDelayTime", 0.28f);
            // 30 ms are 1440 samples, past the last window checked, which ends 1248 after the
            // switch. The delay's 0.28 s, or 13440 samples, lie beyond the end of the render.
            p->setParameterPlain ("fxChorusDelay", 30.0f); // the wet arrives after the switch's ramp
            p->setParameterPlain ("fxChorusDepth", 0.0f);
            p->prepareToPlay (kModRate, 512);
            return renderStereo (*p, kSwitch + 2400, 512, [&] (int start)
            {
                if (switched && start == kSwitch)
                    setEffect (*p, c.effect, true, 0.5f);
                return start == 0 ? noteOnMidi (57) : juce::MidiBuffer();
            });
        };
        const auto plain = render (false), switched = render (true);

        constexpr int kWindow = 48;
        // Both runs play the same note in phase, so the ratio of their levels over the same 1 ms
        // is the gain the switched effect gives the dry sound at that moment.
        auto ratioAt = [&] (int from)
        {
            const std::vector<float> a (switched.left.begin() + from, switched.left.begin() + from + kWindow);
            const std::vector<float> b (plain.left.begin() + from, plain.left.begin() + from + kWindow);
            return windowedLevel (a, kWindow)[0] / windowedLevel (b, kWindow)[0];
        };
        const double after = 0.5 * 1.2589254;
        EXPECT_NEAR (ratioAt (kSwitch + 1200), after, 1.0e-3) << "settled at the new level";
        // 25 windows of 1 ms. Each has to lie between the final gain of about 0.63 and 1, so a dip
        // on the way down fails as surely as a bump.
        for (int from = kSwitch; from < kSwitch + 1200; from += kWindow)
        {
            EXPECT_GT (ratioAt (from), after - 2.0e-3) << "at " << from - kSwitch;
            EXPECT_LT (ratioAt (from), 1.0 + 1.0e-3) << "at " << from - kSwitch;
        }
    }
}

TEST (EffectsChain, EnsembleModeSwitchCrossfadesTheTwoEngines)
{
    auto p = makeBlipProcessor();
    setEffect (*p, EffectIndex::chorus, true, 0.5f);
    p->setParameterPlain ("sustain", 1.0f);
    p->prepareToPlay (44100.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi = noteOnMidi (57);
    p->processBlock (buffer, midi);

    p->setParameterPlain ("fxChorusMode", 1.0f);
    int crossfade = 0;
    for (int block = 0; block < 8; ++block)
    {
        juce::MidiBuffer none;
        p->processBlock (buffer, none);
        // Counts a block when the ramp is still moving at its end. The ramp of 882 samples is
        // unfinished after 256, 512 and 768 samples and finished within the fourth block, which
        // gives 3 × 256 = 768.
        crossfade += p->chorusModeRamp.isSmoothing() ? 256 : 0;
    }
    EXPECT_EQ (p->chorusModeRamp.getCurrent(), 1.0f);
    EXPECT_EQ (crossfade, 768) << "882 samples: three whole blocks and part of a fourth";
    EXPECT_EQ (p->chorusModeRamp.length, (int) std::floor (0.02 * 44100.0));
}

TEST (EffectsChain, AnLfoOnAllMixesBringsTheEffectsInAndOutWithinABlock)
{
    auto make = [] (bool modulated)
    {
        // The delay and reverb give exactly the dry sound at mix 0.
        auto p = makeBlipProcessor();
        p->setParameterPlain ("sustain", 1.0f);
        setEffect (*p, EffectIndex::delay, true, 0.0f);
        setEffect (*p, EffectIndex::reverb, true, 0.0f);
        if (modulated)
        {
            // A half period at 10 Hz lasts 50 ms, or 2400 samples, so each block of 4096 contains
            // at least one step of the mix. A mix read once per block could not follow it.
            setLfo (*p, 1, waveValue ((int) kavro::LfoWaveform::square), 10.0f);
            setSlot (*p, 1, (int) S::lfo1, (int) D::allFxMixes, 1.0f);
        }
        p->prepareToPlay (kModRate, 4096);
        return renderStereo (*p, 4 * 4096, 4096, [] (int start) { return start == 0 ? noteOnMidi (57) : juce::MidiBuffer(); });
    };
    const auto dry = make (false), wet = make (true);

    // Within each block there are stretches at the dry sound and stretches far from it.
    for (int block = 1; block < 4; ++block)
    {
        int atDry = 0, changed = 0;
        // 17 windows of 5 ms per block; the last 16 samples are not looked at.
        for (int w = 0; w < 4096 / 240; ++w)
        {
            const size_t from = (size_t) (block * 4096 + w * 240);
            float most = 0.0f;
            for (size_t i = from; i < from + 240; ++i)
                most = std::max (most, std::abs (wet.left[i] - dry.left[i]));
            // Counts only windows equal to the dry run in each left sample. Windows that differ a
            // little, as during a ramp, count for neither side.
            atDry += most == 0.0f ? 1 : 0;
            changed += most > 0.01f ? 1 : 0;
        }
        EXPECT_GT (atDry, 2) << "block " << block;
        EXPECT_GT (changed, 2) << "block " << block;
    }
}

TEST (EffectsChain, AModulatedMixReturnsFromZeroAsSmoothlyAsFromAnyOtherMix)
{
    // A square LFO steps the mix. From a base at 0 (or one the swing takes below 0)
    // the mix rests at 0 for whole blocks, and the makeup gain moves with it; the same
    // step inside 0.25..0.75 leaves the gain alone, and must sound alike. The phaser's
    // and chorus's own mixes glide over 50 ms inside that range, far smoother than any
    // step of the gain: theirs are held to the goal of every other ramp instead.
    constexpr float kNoReference = -1.0f;
    constexpr double kGoalDb = -50.0;
    struct Case
    {
        const char* what;
        std::vector<EffectIndex> effects;
        D destination;
        bool unipolar;          // adds 0 or 0.75 × depth; else ±0.75 × depth
        float depth;
        float fromZero, inside; // the two bases
    };
    const std::vector<EffectIndex> all { EffectIndex::phaser, EffectIndex::chorus, EffectIndex::delay, EffectIndex::reverb };
    // Unipolar with depth 0.5 adds 0 or 0.375: the mix steps between 0 and 0.375 from base 0, and
    // between 0.3 and 0.675 from base 0.3. Depth 1/3 gives ±0.25, so 0 to 0.5 against 0.25 to
    // 0.75. In the last case 0.3 - 0.375 falls below 0 and the mix rests at 0.
    const Case cases[] = {
        { "Delay Mix", { EffectIndex::delay }, D::delayMix, true, 0.5f, 0.0f, 0.3f },
        { "All FX Mixes with the reverb", { EffectIndex::reverb }, D::allFxMixes, true, 0.5f, 0.0f, 0.3f },
        { "All FX Mixes with all four, 0.25 ± 0.25", all, D::allFxMixes, false, 1.0f / 3.0f, 0.25f, 0.5f },
        { "Phaser Mix", { EffectIndex::phaser }, D::phaserMix, true, 0.5f, 0.0f, kNoReference },
        { "Chorus Mix", { EffectIndex::chorus }, D::chorusMix, true, 0.5f, 0.0f, kNoReference },
        { "All FX Mixes with the phaser and chorus", { EffectIndex::phaser, EffectIndex::chorus }, D::allFxMixes, true,
          0.5f, 0.0f, kNoReference },
        { "All FX Mixes with all four, 0.3 ± 0.375", all, D::allFxMixes, false, 0.5f, 0.3f, kNoReference },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto render = [&c] (float base, int blockSize)
        {
            auto p = makeBlipProcessor();
            p->setParameterPlain ("sustain", 1.0f);
            for (auto effect : c.effects)
                setEffect (*p, effect, true, base);
            p->setParameterPlain ("fxDelayTime", 0.05f);
            p->setParameterPlain ("fxDelayFeedback", 0.3f);
            p->setParameterPlain ("fxDelayHighCut", 20000.0f);
            // A half period lasts 8000 samples at 48 kHz, or 62.5 blocks of 128 and about 15.6 of
            // 512, so steps also fall inside blocks.
            setLfo (*p, 1, waveValue ((int) kavro::LfoWaveform::square), 3.0f);
            p->setParameterPlain ("lfo1Unipolar", c.unipolar ? 1.0f : 0.0f);
            setSlot (*p, 1, (int) S::lfo1, (int) c.destination, c.depth);
            p->prepareToPlay (kModRate, blockSize);
            return renderStereo (*p, (int) (2.0 * kModRate), blockSize,
                                 [] (int start) { return start == 0 ? noteOnMidi (45) : juce::MidiBuffer(); });
        };

        std::vector<Stereo> fromZeroAt;
        for (const int blockSize : { 128, 512 })
        {
            // The reference is used within this pass only; the next emplace_back may move the
            // elements.
            const auto& fromZero = fromZeroAt.emplace_back (render (c.fromZero, blockSize));
            const auto inside = c.inside == kNoReference ? Stereo {} : render (c.inside, blockSize);
            for (auto side : { &Stereo::left, &Stereo::right })
            {
                // After the note's onset, against the sound's level.
                const auto from = (size_t) (0.3 * kModRate);
                const auto& x = fromZero.*side;
                // The level of the first render is the scale for both click measures, so they
                // differ only by the clicks and not by how loud each render is.
                const double level = peakOf (x, from, x.size());
                const double worst = worstClickDb (x, kModRate, from, x.size(), level);
                if (c.inside == kNoReference)
                {
                    EXPECT_LT (worst, kGoalDb) << "block " << blockSize;
                    continue;
                }
                const auto& y = inside.*side;
                EXPECT_LT (worst, worstClickDb (y, kModRate, from, y.size(), level) + 3.0) << "block " << blockSize;
            }
        }

        // The host's block size changes nothing.
        const auto& smallBlocks = fromZeroAt[0];
        const auto& largerBlocks = fromZeroAt[1];
        // The energy of the difference against the energy of the signal, over both channels and
        // the whole render. The small floor keeps the logarithm finite when the renders are equal,
        // and silent renders would fail, as the signal would then be 0.
        double difference = 0.0, signal = 0.0;
        for (size_t i = 0; i < smallBlocks.left.size(); ++i)
        {
            difference += std::pow ((double) smallBlocks.left[i] - largerBlocks.left[i], 2.0)
                          + std::pow ((double) smallBlocks.right[i] - largerBlocks.right[i], 2.0);
            signal += std::pow ((double) smallBlocks.left[i], 2.0) + std::pow ((double) smallBlocks.right[i], 2.0);
        }
        EXPECT_LT (10.0 * std::log10 (std::max (difference, 1.0e-300) / signal), -90.0);
    }
}

//==============================================================================
TEST (EffectsChain, HighCutsStayBelowNyquistAtLowRates)
{
    auto p = makeBlipProcessor();
    setAllEffects (*p, true, 0.5f);
    p->setParameterPlain ("fxPhaserHighCut", 20000.0f);
    p->setParameterPlain ("fxReverbHighCut", 20000.0f);
    p->prepareToPlay (22050.0, 512);
    // Half of 22050 is 11025, so the 20000 Hz asked for cannot be used; the filters have to stand
    // at 0.49 × 22050 = 10804.5 Hz.
    EXPECT_FLOAT_EQ (p->phaserHighCut.getCutoffFrequency(), 0.49f * 22050.0f);
    EXPECT_FLOAT_EQ (p->reverbHighCut.getCutoffFrequency(), 0.49f * 22050.0f);

    const auto out = renderBlip (*p, 1.0, 512, 93);
    for (float x : out.left)
        ASSERT_TRUE (std::isfinite (x));
    EXPECT_GT (peakOf (out.left, 0, out.left.size()), 0.001f);
}

TEST (EffectsChain, AMonoOutputRunsEveryEffect)
{
    auto p = makeBlipProcessor();
    setAllEffects (*p, true, 0.5f);
    p->setParameterPlain ("fxDelayTime", 0.1f);
    p->setParameterPlain ("fxDelayFeedback", 0.5f);
    juce::AudioProcessor::BusesLayout mono;
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    // The layout is changed before prepareToPlay, so the processor is prepared for one channel.
    ASSERT_TRUE (p->setBusesLayout (mono));
    p->prepareToPlay (kModRate, 512);

    const auto out = renderBlip (*p, 1.0);
    for (float x : out.left)
        ASSERT_TRUE (std::isfinite (x));
    // The blip itself is over long before 0.3 s, so what sounds there comes from the effects.
    EXPECT_GT (peakAt (out.left, 0.3), 1.0e-4f) << "echoes and reverb ring on";
}

TEST (EffectsChain, RunawayWithoutVoicesSilencesTheBlockAndClearsOnlyTheReverb)
{
    auto p = makeBlipProcessor();
    setEffect (*p, EffectIndex::delay, true, 0.5f);
    setEffect (*p, EffectIndex::reverb, true, 0.5f);
    // With an echo time of 1 s the blip is still waiting in the delay line when the test ends, at
    // most about 0.41 s in. This is what the last check looks for.
    p->setParameterPlain ("fxDelayTime", 1.0f);
    p->prepareToPlay (kModRate, 512);
    renderBlip (*p, 0.2);
    ASSERT_EQ (p->countActiveVoices(), 0);

    // A runaway planted in the pre-delay line reaches the reverb's output within a few blocks.
    for (int ch = 0; ch < p->predelayBuffer.getNumChannels(); ++ch)
        juce::FloatVectorOperations::fill (p->predelayBuffer.getWritePointer (ch), 1000.0f, p->predelayBuffer.getNumSamples());
    bool guarded = false;
    for (int block = 0; block < 20 && ! guarded; ++block)
    {
        const auto out = renderSilence (*p, 512);
        // A line full of exact zeros is the sign that the guard has cleared it. Writing silence
        // could not do this: 20 blocks are 10240 samples, while a line for a pre-delay of 500 ms
        // is more than twice as long.
        guarded = p->predelayBuffer.getMagnitude (0, p->predelayBuffer.getNumSamples()) == 0.0f;
        if (guarded)
        {
            // The very block in which the guard acts must already be silent, not just the one
            // after it.
            EXPECT_EQ (peakOf (out.left, 0, 512), 0.0f);
            EXPECT_EQ (peakOf (out.right, 0, 512), 0.0f);
        }
    }
    EXPECT_TRUE (guarded);
    EXPECT_GT (p->delayBuffer.getMagnitude (0, p->delayBuffer.getNumSamples()), 0.0f) << "the delay keeps its echoes";
}
} // namespace
