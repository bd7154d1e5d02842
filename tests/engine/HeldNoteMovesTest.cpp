#include <gtest/gtest.h>

#include "engine/ModulationTestSupport.h"
#include "support/ClickMeasure.h"

#include <algorithm>
#include <string>
#include <vector>

// Settings moved while a note is held, heard as the plug-in's output: the Init
// Patch's OSC 1 as a 220 Hz sine at velocity 100, 48 kHz. Each move lands on the
// block edge where the sine stands nearest a peak, where a step is loudest.
namespace
{
using namespace kavro::test;

constexpr int kNote = 57; // 220 Hz
constexpr double kSettleSeconds = 0.6;  // past the attack and most of the decay
constexpr double kSearchSeconds = 0.05; // block edges searched for the sine's peak
constexpr double kAfterSeconds = 0.4;   // long enough for the delay's first echo
constexpr double kGoalDb = -50.0;

struct Setting
{
    std::string parameter;
    float value;
};

struct Move
{
    std::string parameter;
    float from, to;
    std::vector<Setting> with; // the rest of the patch, before the note
};

// One effect switched on at a mix; the rest of the Init Patch stays as it loads.
std::vector<Setting> effectOn (const std::string& effect, float mix)
{
    return { { "fx" + effect + "Bypass", 0.0f }, { "fx" + effect + "Mix", mix } };
}

class HeldSine
{
public:
    HeldSine (const Move& move, int blockSize) : block (blockSize)
    {
        p = makeProcessor();
        p->setCurrentProgram (0);
        p->setParameterPlain ("waveform", 0.0f); // sine
        for (const auto& s : move.with)
            p->setParameterPlain (s.parameter, s.value);
        p->setParameterPlain (move.parameter, move.from);
        p->prepareToPlay (kModRate, block);
    }

    // Renders up to `edge` (a block edge), calls `change` there, and renders on for `seconds`.
    template <typename Change>
    void render (int edge, double seconds, Change&& change)
    {
        const int total = edge + (int) (seconds * kModRate);
        juce::AudioBuffer<float> buffer (2, block);
        for (int start = 0; start < total; start += block)
        {
            if (start == edge)
                change (*p);
            juce::MidiBuffer midi;
            if (start == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, kNote, (juce::uint8) 100), 0);
            p->processBlock (buffer, midi);
            for (int i = 0; i < block; ++i)
            {
                left.push_back (buffer.getSample (0, i));
                right.push_back (buffer.getSample (1, i));
            }
        }
    }

    std::unique_ptr<KavroSynthesizerAudioProcessor> p;
    int block;
    std::vector<float> left, right;
};

// The block edge in the search window where the unchanged sound is loudest.
int edgeNearestPeak (const Move& move, int blockSize)
{
    HeldSine still (move, blockSize);
    const int first = ((int) (kSettleSeconds * kModRate) / blockSize + 1) * blockSize;
    still.render (first, kSearchSeconds + 0.01, [] (auto&) {});
    int best = first;
    for (int edge = first; edge < first + (int) (kSearchSeconds * kModRate); edge += blockSize)
        if (std::abs (still.left[(size_t) edge]) > std::abs (still.left[(size_t) best]))
            best = edge;
    return best;
}

// The loudest click of the move, in dB against the sound's peak before it.
double clickOfMove (const Move& move, int blockSize)
{
    const int edge = edgeNearestPeak (move, blockSize);
    HeldSine moved (move, blockSize);
    moved.render (edge, kAfterSeconds, [&move] (auto& q) { q.setParameterPlain (move.parameter, move.to); });

    double worst = -400.0;
    for (const auto* side : { &moved.left, &moved.right })
    {
        const auto from = (size_t) (edge - (int) (0.1 * kModRate));
        const double reference = peakOf (*side, from, (size_t) edge);
        worst = std::max (worst, worstClickDb (*side, kModRate, (size_t) (edge - (int) (0.05 * kModRate)),
                                               side->size(), reference));
    }
    return worst;
}

void expectSmoothMoves (const std::vector<Move>& moves)
{
    for (const int blockSize : { 128, 512 })
        for (const auto& m : moves)
        {
            const double db = clickOfMove (m, blockSize);
            EXPECT_LT (db, kGoalDb) << m.parameter << " " << m.from << " -> " << m.to << " at block " << blockSize;
        }
}

//==============================================================================
TEST (HeldNoteMoves, VolumeAndEffectMixesRampToTheirNewValue)
{
    expectSmoothMoves ({
        { "master", 0.8f, 0.4f, {} },
        { "master", 0.8f, 0.0f, {} },
        { "master", 0.2f, 0.8f, {} },
        // Inside 0.25..0.75 the makeup gain holds; outside it moves with the mix.
        { "fxDelayMix", 0.3f, 0.6f, effectOn ("Delay", 0.3f) },
        { "fxReverbMix", 0.3f, 0.6f, effectOn ("Reverb", 0.3f) },
        { "fxDelayMix", 0.1f, 0.9f, effectOn ("Delay", 0.1f) },
        { "fxReverbMix", 0.9f, 0.1f, effectOn ("Reverb", 0.9f) },
        { "fxPhaserMix", 0.1f, 0.2f, effectOn ("Phaser", 0.1f) },
        { "fxChorusMix", 0.1f, 0.2f, effectOn ("Chorus", 0.1f) },
        // Down to 0, where the effect then rests.
        { "fxDelayMix", 0.5f, 0.0f, effectOn ("Delay", 0.5f) },
        { "fxChorusMix", 0.5f, 0.0f, effectOn ("Chorus", 0.5f) },
        { "fxPhaserMix", 0.5f, 0.0f, effectOn ("Phaser", 0.5f) },
    });
}

TEST (HeldNoteMoves, AnEffectRaisedFromMixZeroStartsAsSmoothlyAsASwitch)
{
    expectSmoothMoves ({
        { "fxPhaserMix", 0.0f, 0.5f, effectOn ("Phaser", 0.0f) },
        { "fxChorusMix", 0.0f, 0.5f, effectOn ("Chorus", 0.0f) },
        { "fxDelayMix", 0.0f, 0.5f, effectOn ("Delay", 0.0f) },
        { "fxReverbMix", 0.0f, 0.5f, effectOn ("Reverb", 0.0f) },
        { "fxPhaserMix", 0.0f, 0.1f, effectOn ("Phaser", 0.0f) },
    });
}

TEST (HeldNoteMoves, AnEffectSwitchedOnLetsItsWetSignalInSmoothly)
{
    expectSmoothMoves ({
        { "fxPhaserBypass", 1.0f, 0.0f, { { "fxPhaserMix", 0.5f } } },
        { "fxChorusBypass", 1.0f, 0.0f, { { "fxChorusMix", 0.5f } } },
        { "fxChorusBypass", 1.0f, 0.0f, { { "fxChorusMix", 0.5f }, { "fxChorusMode", 1.0f } } },
        { "fxDelayBypass", 1.0f, 0.0f, { { "fxDelayMix", 0.5f } } },
        { "fxReverbBypass", 1.0f, 0.0f, { { "fxReverbMix", 0.5f } } },
    });
}
} // namespace
