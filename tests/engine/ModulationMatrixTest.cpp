/*
 * Checks how modulation slots turn sources into one smoothed total per destination, and what the
 * rest of the synth does with those totals. A typical test builds a processor, fills slots with
 * setSlot, calls prepareToPlay, renders blocks and reads modulationTotals. The expected numbers
 * come from source plus offset, times modifier, depth and the destination's scale, summed over the
 * slots and then clamped. Most sources are macros or a mod wheel at rest, which keeps the inputs
 * constant, so the totals settle or follow a glide that coefficient can predict.
 */
#include <gtest/gtest.h>

#include "engine/ModulationMatrix.h"
#include "engine/ModulationTestSupport.h"
#include "voice/BasicSynthVoice.h"

#include <cmath>

namespace
{
using namespace kavro::test;
using kavro::ModulationDestination;
using S = kavro::ModulationSource;
using D = ModulationDestination;

float total (const KavroSynthesizerAudioProcessor& p, D d) { return p.modulationTotals[(size_t) d]; }

// The blocks carry no MIDI: totals move without a sounding note. The default of 16 samples is a
// single sub-block, so one block makes one smoothing step.
void runBlocks (KavroSynthesizerAudioProcessor& p, int blocks, int blockSize = 16)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int i = 0; i < blocks; ++i)
    {
        juce::MidiBuffer none;
        p.processBlock (buffer, none);
    }
}

// The share of the remaining distance covered in k samples of a 4 ms exponential glide. At 48 kHz
// the time constant is 192 samples, so 16 samples cover about 0.08.
float coefficient (int k) { return 1.0f - std::exp (-(float) k / (float) (0.004 * kModRate)); }

TEST (ModulationMatrix, CutoffTotalsSmoothOverFourMillisecondsAndClampAtSix)
{
    auto p = makeModProcessor();
    setSlot (*p, 1, (int) S::modWheel, (int) D::filterCutoff, 1.0f, 1.0f); // wheel at 0, offset 1
    p->prepareToPlay (kModRate, 20);

    // A 20-sample block is one sub-block of 16 and one of 4.
    runBlocks (*p, 1, 20);
    // The target is 4 octaves. The first step reaches about 0.320, and the second covers 0.0206 of
    // the remaining 3.680, giving about 0.396. That equals one 20-sample step, so the split leaves
    // the glide's speed unchanged.
    const float afterOneBlock = 4.0f * coefficient (16);
    EXPECT_FLOAT_EQ (total (*p, D::filterCutoff), afterOneBlock + (4.0f - afterOneBlock) * coefficient (4));

    runBlocks (*p, 200, 20);
    EXPECT_NEAR (total (*p, D::filterCutoff), 4.0f, 1.0e-5f);

    // The voices take the cutoff four octaves up.
    p->setParameterPlain ("cutoff", 500.0f);
    runBlocks (*p, 1, 20);
    // 500 Hz raised by four octaves is 500 * 16 = 8000 Hz.
    EXPECT_NEAR (p->getVoice (0)->getSettingsCache()[kavro::settingCutoff], 8000.0f, 0.05f);

    // Two slots of 4 octaves add up to 8, which the clamp holds at 6.
    setSlot (*p, 2, (int) S::modWheel, (int) D::filterCutoff, 1.0f, 1.0f);
    runBlocks (*p, 200, 20);
    EXPECT_NEAR (total (*p, D::filterCutoff), 6.0f, 1.0e-5f);
}

TEST (ModulationMatrix, ScalesAndClampsOfTheDestinations)
{
    // Slots of offset 1 (the wheel at 0) and the given depth.
    struct Case { D destination; int slots; float depth; float expected; };
    // Single-slot rows show the scale, multi-slot rows mostly the clamp: three pitch slots ask for
    // 36 semitones and get 24. Limits need not be symmetric: drive stops at 8 upwards but at -4
    // downwards.
    const Case cases[] = {
        { D::osc1Pitch, 1, 1.0f, 12.0f },     { D::osc1Pitch, 3, 1.0f, 24.0f },
        { D::osc2Pitch, 3, -1.0f, -24.0f },   { D::filterResonance, 3, 1.0f, 0.9f },
        { D::filterDrive, 1, 1.0f, 4.0f },    { D::filterDrive, 3, 1.0f, 8.0f },
        { D::filterDrive, 2, -1.0f, -4.0f },  { D::osc2Puls, 1, 1.0f, 0.4f },
        { D::osc2Puls, 3, -1.0f, -0.8f },     { D::ampAttack, 1, 1.0f, 4.0f },
        { D::filterRelease, 2, -1.0f, -6.0f }, { D::ampSustain, 1, 0.5f, 0.5f },
        { D::filterSustain, 2, 1.0f, 1.0f },  { D::ampLevel, 1, 1.0f, 0.8f },
        { D::reverbMix, 2, 1.0f, 1.0f },      { D::osc1FinePitch, 1, 0.5f, 0.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (kavro::kMatrixDestinations[(int) c.destination]);
        auto p = makeModProcessor();
        for (int slot = 1; slot <= c.slots; ++slot)
            setSlot (*p, slot, (int) S::modWheel, (int) c.destination, c.depth, 1.0f);
        p->prepareToPlay (kModRate, 16);
        // 4800 samples are 25 time constants, so what is left of the glide lies far below the
        // tolerance.
        runBlocks (*p, 300);
        EXPECT_NEAR (total (*p, c.destination), c.expected, 1.0e-6f * 24.0f);
    }
}

TEST (ModulationMatrix, SourcesModifiersAndOffsets)
{
    struct Case
    {
        const char* what;
        // A macroSource of 0 means no macro, otherwise it is the macro's number; a modifier of 0
        // is None.
        int source, macroSource, modifier;
        float offset, depth;
        // Cutoff has a scale of 4, so Macro 3 at 0.5 with full depth gives 2. With Macro 1 and
        // offset 0.5 the sum of 1.5 is cut to 1 before scaling, giving 4 and not 6.
        float expectedCutoffTotal;
    };
    // Macro 1 at 1, Macro 3 at 0.5, the mod wheel at 0.
    const Case cases[] = {
        { "Off without a macro is inactive", (int) S::off, 0, 0, 1.0f, 1.0f, 0.0f },
        { "a macro source wins over Off", (int) S::off, 3, 0, 0.0f, 1.0f, 2.0f },
        { "a macro source wins over a chosen source", (int) S::modWheel, 3, 0, 0.0f, 1.0f, 2.0f },
        { "modifier None counts as 1", (int) S::off, 1, 0, 0.0f, 1.0f, 4.0f },
        { "a modifier at 0 silences the slot", (int) S::off, 1, (int) S::modWheel, 0.0f, 1.0f, 0.0f },
        { "negative depth inverts", (int) S::off, 3, 0, 0.0f, -1.0f, -2.0f },
        { "offset -1 with a source at 1 gives 0", (int) S::off, 1, 0, -1.0f, 1.0f, 0.0f },
        { "source plus offset is limited to 1", (int) S::off, 1, 0, 0.5f, 1.0f, 4.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto p = makeModProcessor();
        p->setParameterPlain ("macro1", 1.0f);
        p->setParameterPlain ("macro3", 0.5f);
        setSlot (*p, 1, c.source, (int) D::filterCutoff, c.depth, c.offset, c.modifier, c.macroSource);
        p->prepareToPlay (kModRate, 16);
        runBlocks (*p, 300);
        EXPECT_NEAR (total (*p, D::filterCutoff), c.expectedCutoffTotal, 1.0e-5f);
    }
}

TEST (ModulationMatrix, VelocityIsOneValueForEveryVoice)
{
    auto p = makeModProcessor();
    makePlainSine (*p);
    setSlot (*p, 1, (int) S::velocity, (int) D::ampLevel, 1.0f);
    p->prepareToPlay (kModRate, 256);

    // 96 blocks of 256, so a block starts exactly here; otherwise the second note-on would never
    // be sent.
    const int half = 24576;
    const auto sound = render (*p, 2 * half, 256, [half] (int start)
    {
        if (start == 0)
            return noteOnMidi (69, 127);
        return start == half ? noteOnMidi (76, 20) : juce::MidiBuffer();
    });

    // The first note's own tone drops when the softer second note arrives.
    const double before = toneAmplitude (sound, 440.0, half - 9600, 9600);
    const double after = toneAmplitude (sound, 440.0, 2 * half - 9600, 9600);
    // The level gain is 1 plus the total. Velocity 127 gives 1.8 and velocity 20 gives about
    // 1.126, so the held first note falls to about 0.626 of its level.
    const double expected = (1.0 + 0.8 * 20.0 / 127.0) / 1.8;
    EXPECT_NEAR (after / before, expected, 0.02);
}

TEST (ModulationMatrix, AmpLevelStartsAtItsTargetAfterPrepareOrLoad)
{
    struct Case { const char* what; bool viaLoad; };
    for (const auto& c : { Case { "after prepare", false }, Case { "after a load", true } })
    {
        SCOPED_TRACE (c.what);
        auto p = makeModProcessor();
        p->setParameterPlain ("macro1", 1.0f);
        p->prepareToPlay (kModRate, 16);
        // Uses up the snap of the first prepare while no slot is set. The totals now rest at 0,
        // and only the reload or second prepare below can make the level jump.
        runBlocks (*p, 2);

        setSlot (*p, 1, (int) S::off, (int) D::ampLevel, 1.0f, 0.0f, 0, 1);
        setSlot (*p, 2, (int) S::off, (int) D::filterCutoff, 1.0f, 0.0f, 0, 1);
        if (c.viaLoad)
            p->loadResetRequested = true;
        else
            p->prepareToPlay (kModRate, 16);

        runBlocks (*p, 1);
        // Compared exactly, because the level must land on its target and not merely come near it.
        // Cutoff has made a single glide step, to about 0.32.
        EXPECT_EQ (total (*p, D::ampLevel), 0.8f);
        EXPECT_FLOAT_EQ (total (*p, D::filterCutoff), 4.0f * coefficient (16)) << "other totals still glide";

        // Only the first evaluation snaps.
        setSlot (*p, 1, (int) S::off, (int) D::ampLevel, 0.5f, 0.0f, 0, 1);
        runBlocks (*p, 1);
        // Back to gliding: from 0.8 towards 0.4, one step ends near 0.768.
        EXPECT_FLOAT_EQ (total (*p, D::ampLevel), 0.8f + (0.4f - 0.8f) * coefficient (16));
    }
}

TEST (ModulationMatrix, EffectMixAndEnvelopeTotalsReachExactlyZero)
{
    auto p = makeModProcessor();
    p->setParameterPlain ("macro1", 1.0f);
    const D snapping[] = { D::phaserMix, D::chorusMix, D::delayMix, D::reverbMix, D::ampAttack, D::filterSustain };
    int slot = 1;
    for (auto d : snapping)
        setSlot (*p, slot++, (int) S::off, (int) d, 0.7f, 0.0f, 0, 1);
    p->prepareToPlay (kModRate, 16);
    runBlocks (*p, 300);
    for (auto d : snapping)
        ASSERT_NE (total (*p, d), 0.0f);

    // With source Off and no macro a slot is inactive, so the targets drop to 0.
    for (int s = 1; s < slot; ++s)
        setSlot (*p, s, (int) S::off, 0, 0.0f);
    // An exponential glide only shrinks its remainder, so the exact comparison below requires the
    // totals to settle on 0 itself.
    runBlocks (*p, 3000); // 1 s
    for (auto d : snapping)
        EXPECT_EQ (total (*p, d), 0.0f) << kavro::kMatrixDestinations[(int) d];
}

TEST (ModulationMatrix, RingsReadThePublishedValuesWithTheIndexClamped)
{
    auto p = makeModProcessor();
    p->setParameterPlain ("cutoff", 1000.0f);
    p->setParameterPlain ("macro1", 1.0f);
    setSlot (*p, 1, (int) S::off, (int) D::filterCutoff, 0.25f, 0.0f, 0, 1); // one octave
    setSlot (*p, 2, (int) S::off, (int) D::osc2Puls, 0.5f, 0.0f, 0, 1);
    p->prepareToPlay (kModRate, 16);
    runBlocks (*p, 400);

    // -5 is clamped to the first destination, the cutoff, and 99 to the last, the osc2Puls slot
    // with 0.5 * 0.4 = 0.2 added. A new destination at either end would change what these two
    // calls return.
    EXPECT_NEAR (p->getModulatedDestinationValue (-5), 2000.0f, 0.5f);
    EXPECT_NEAR (p->getModulatedDestinationValue ((int) D::filterCutoff), 2000.0f, 0.5f);
    EXPECT_NEAR (p->getModulatedDestinationValue (99), p->osc2PulseWidthParam->plain->load() + 0.2f, 1.0e-4f);
}
} // namespace
