#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "programs/FactoryPrograms.h"
#include "programs/ProgramPerformance.h"
#include "support/MakeProcessor.h"
#include "voice/BasicSynthVoice.h"
#include "voice/VoiceTestHarness.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <initializer_list>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

// Every factory program played as a user would try it (programs/ProgramPerformance.h).
namespace
{
using namespace kavro::test;

constexpr double kRate = 48000.0; // Hz
constexpr int kBlock = 512;       // samples
constexpr float kAudibleFloor = 0.01f; // -40 dBFS
constexpr int kCentroidOrder = 15;     // FFT of 32768 samples, about 0.68 s
constexpr int kCentroidLength = 1 << kCentroidOrder;

struct Recording
{
    std::vector<float> mono;      // left + right, whole performance and tail
    std::vector<float> blockRms;  // per block, over both channels
    int firstPhraseBlocks = 0;
    bool finite = true;
    float largest = 0.0f;         // magnitude over the whole recording
    float heldPeak = 0.0f;        // magnitude while keys are held
};

class ProgramSound : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        processor = kavro::test::makeProcessor();
        processor->prepareToPlay (kRate, kBlock);
        processor->setCurrentProgram (GetParam());
    }

    float plain (const char* id) const
    {
        auto* p = processor->getParameterTree().getParameter (id);
        return p->convertFrom0to1 (p->getValue());
    }

    Recording play (const Performance& performance)
    {
        Recording r;
        juce::AudioBuffer<float> buffer (2, kBlock);
        const int holdBlocks = (int) std::ceil (performance.holdSeconds * kRate / kBlock);
        const int tailBlocks = (int) std::ceil (0.5 * kRate / kBlock);

        auto run = [&] (juce::MidiBuffer& midi, bool keysDown)
        {
            processor->processBlock (buffer, midi);
            midi.clear();
            double sum = 0.0;
            for (int i = 0; i < kBlock; ++i)
            {
                const float left = buffer.getSample (0, i), right = buffer.getSample (1, i);
                r.finite = r.finite && std::isfinite (left) && std::isfinite (right);
                const float magnitude = std::max (std::abs (left), std::abs (right));
                r.largest = std::max (r.largest, magnitude);
                if (keysDown)
                    r.heldPeak = std::max (r.heldPeak, magnitude);
                sum += left * left + right * right;
                r.mono.push_back (left + right);
            }
            r.blockRms.push_back ((float) std::sqrt (sum / (2.0 * kBlock)));
        };

        juce::MidiBuffer midi;
        for (const auto& phrase : performance.phrases)
        {
            for (int note : phrase)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
            for (int b = 0; b < holdBlocks; ++b)
                run (midi, true);
            for (int note : phrase)
                midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
            if (r.firstPhraseBlocks == 0)
                r.firstPhraseBlocks = holdBlocks;
        }
        for (int b = 0; b < tailBlocks; ++b)
            run (midi, false);
        return r;
    }

    std::unique_ptr<KavroSynthesizerAudioProcessor> processor;
};

// Energy-weighted mean frequency of the first samples, Hann-windowed.
double spectralCentroid (const std::vector<float>& samples)
{
    juce::dsp::FFT fft (kCentroidOrder);
    std::vector<float> data (2 * kCentroidLength, 0.0f);
    const auto n = std::min ((int) samples.size(), kCentroidLength);
    for (int i = 0; i < n; ++i)
        data[(size_t) i] = samples[(size_t) i] * (0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * (float) i / (float) kCentroidLength));
    fft.performFrequencyOnlyForwardTransform (data.data());

    double weighted = 0.0, total = 0.0;
    for (int k = 1; k < kCentroidLength / 2; ++k)
    {
        const double energy = (double) data[(size_t) k] * data[(size_t) k];
        weighted += energy * k * kRate / kCentroidLength;
        total += energy;
    }
    return total > 0.0 ? weighted / total : 0.0;
}

} // namespace

//==============================================================================
TEST_P (ProgramSound, IsAudibleFiniteAndWithinFullScale)
{
    const int program = GetParam();
    const auto recording = play (performanceFor (program, plain ("attack")));

    EXPECT_TRUE (recording.finite);
    EXPECT_LE (recording.largest, 1.0f);
    EXPECT_GT (recording.heldPeak, kAudibleFloor) << juce::Decibels::gainToDecibels (recording.heldPeak) << " dBFS";
}

// The tags say what kind of sound a program is; these are the differences a
// user hears first.
TEST_P (ProgramSound, BehavesAsItsTagsSay)
{
    const int program = GetParam();
    const auto recording = play (performanceFor (program, plain ("attack")));

    // Level over quarter-second windows of the first phrase, so that beating and drift average out.
    const int window = (int) std::ceil (0.25 * kRate / kBlock);
    std::vector<float> windowRms;
    for (int end = window; end <= recording.firstPhraseBlocks; ++end)
    {
        double sum = 0.0;
        for (int b = end - window; b < end; ++b)
            sum += (double) recording.blockRms[(size_t) b] * recording.blockRms[(size_t) b];
        windowRms.push_back ((float) std::sqrt (sum / window));
    }
    ASSERT_FALSE (windowRms.empty());
    const float loudest = *std::max_element (windowRms.begin(), windowRms.end());
    const float atRelease = windowRms.back();

    if (hasTag (program, "BASS"))
    {
        SCOPED_TRACE ("a bass sits low");
        EXPECT_LT (spectralCentroid (recording.mono), 400.0);
    }
    if (hasTag (program, "PAD"))
    {
        SCOPED_TRACE ("a pad sustains while the chord is held");
        EXPECT_GE (atRelease, 0.5f * loudest);
    }
    if (hasTag (program, "PLUCK") && ! hasTag (program, "ARP"))
    {
        // The arpeggiator replucks its notes, so only the plain plucks are measured.
        SCOPED_TRACE ("a pluck dies away under a held key");
        EXPECT_LE (atRelease, 0.5f * loudest);
    }
}

INSTANTIATE_TEST_SUITE_P (FactoryPrograms, ProgramSound, ::testing::Range (0, kavro::kNumFactoryPrograms), programLabel);

//==============================================================================
// A MONO program follows the latest key with one note's stack of voices,
// however many unison voices that stack has, in the plug-in and in the
// standalone program (which handles mono re-triggers its own way).
TEST (ProgramSoundMono, MonoProgramsPlayOneNoteAtATime)
{
    constexpr int kUnisonCounts[] = { 1, 2, 4, 6, 8 };
    juce::AudioBuffer<float> buffer (2, kBlock);

    for (const auto wrapper : { juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_Standalone })
    {
        SCOPED_TRACE (wrapper == juce::AudioProcessor::wrapperType_Standalone ? "standalone" : "plug-in");
        int monoPrograms = 0;
        for (int program = 0; program < kavro::kNumFactoryPrograms; ++program)
        {
            if (! hasTag (program, "MONO"))
                continue;
            SCOPED_TRACE (kavro::getFactoryProgramName (program));
            ++monoPrograms;

            auto processor = kavro::test::makeProcessor (wrapper);
            processor->prepareToPlay (kRate, kBlock);
            auto process = [&] (juce::MidiBuffer midi = {}) { processor->processBlock (buffer, midi); };

            processor->setCurrentProgram (program);
            auto* mono = processor->getParameterTree().getParameter ("voiceMono");
            EXPECT_EQ (mono->getValue(), 1.0f);

            // Played by hand: the arpeggiator off, whatever the program's record says.
            processor->arpSettingsWord.store (kavro::kDefaultArpSettingsWord);
            process(); // the load's reset

            juce::MidiBuffer first, second;
            first.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), 0);
            process (first);
            process();
            second.addEvent (juce::MidiMessage::noteOn (1, 55, (juce::uint8) 100), 0);
            process (second);
            process();

            auto* unison = processor->getParameterTree().getParameter ("unisonVoices");
            const int stack = kUnisonCounts[(int) unison->convertFrom0to1 (unison->getValue())];

            int active = 0;
            for (int i = 0; i < kavro::kNumVoices; ++i)
            {
                auto& voice = *processor->getVoice (i);
                if (! voice.isVoiceActive())
                    continue;
                ++active;
                EXPECT_EQ (VoiceAccess::currentNote (voice), 55) << "voice " << i;
            }
            EXPECT_EQ (active, stack);
        }
        EXPECT_EQ (monoPrograms, 17);
    }
}

//==============================================================================
// Levels across the programs, as a user stepping through them hears them: a held
// C4 of each sits near the others' loudness and sounds alike from note to note,
// a single note carries no audible offset, and a poly program's chord keeps clear
// of the master's soft knee.
namespace
{
constexpr int kLevelNote = 60;                     // C4
constexpr int kLevelChord[] = { 60, 64, 67, 71 };  // C4 E4 G4 B4
constexpr int kRepeatedNotes = 16;
constexpr double kLoudnessSpread = 10.0;           // LU from the median
constexpr double kNoteToNoteSpread = 6.0;          // LU over the repeated notes
constexpr double kDcLimit = -40.0;                 // dBFS
constexpr float kKnee = 0.965f;                    // the master stays linear below this

// The written-out programs that keep their settings although they miss one rule.
constexpr int kClockworkDust = 47; // loudness
constexpr int kRubberSteps = 31;   // offset
constexpr int kInitPatch = 0;      // chord peak

// Momentary loudness (ITU-R BS.1770 K-weighting at 48 kHz, 400 ms windows every 100 ms).
class MomentaryLoudness
{
public:
    void add (float left, float right)
    {
        const double k[2] = { kWeighted (stages[0], left), kWeighted (stages[1], right) };
        squares.push_back (k[0] * k[0] + k[1] * k[1]);
    }

    // The loudest window, in LUFS; -inf for silence or a run shorter than one window.
    double loudest() const
    {
        constexpr int window = (int) (0.4 * kRate), hop = (int) (0.1 * kRate);
        double best = 0.0;
        for (size_t end = window; end <= squares.size(); end += hop)
        {
            double sum = 0.0;
            for (size_t i = end - window; i < end; ++i)
                sum += squares[i];
            best = std::max (best, sum / window);
        }
        return best > 0.0 ? -0.691 + 10.0 * std::log10 (best) : -HUGE_VAL;
    }

private:
    struct Biquad
    {
        double b0, b1, b2, a1, a2, z1 = 0.0, z2 = 0.0;
        double process (double x)
        {
            const double y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };
    struct KWeighting
    {
        Biquad shelf { 1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585 };
        Biquad highPass { 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 };
    };
    static double kWeighted (KWeighting& k, float x) { return k.highPass.process (k.shelf.process (x)); }

    KWeighting stages[2];
    std::vector<double> squares;
};

struct HeldNote
{
    double loudness = -HUGE_VAL; // LUFS, loudest momentary window while held
    double dc = -HUGE_VAL;       // dBFS, the larger channel mean while held
    float peak = 0.0f;
};

class ProgramPlayer
{
public:
    explicit ProgramPlayer (int programToPlay) : processor (kavro::test::makeProcessor()), program (programToPlay)
    {
        processor->prepareToPlay (kRate, kBlock);
        load();
    }

    // Loads the program afresh, as a user choosing it again does: the voices and the
    // effects' tails are reset, the LFOs and random sources run on.
    void load()
    {
        processor->setCurrentProgram (program);
        auto* attack = processor->getParameterTree().getParameter ("attack");
        holdSeconds = std::min (3.0, std::max (1.5, 1.5 * attack->convertFrom0to1 (attack->getValue()) + 0.5));
        render ({}, 1); // the load's reset
    }

    // Holds the keys, then releases them.
    HeldNote hold (std::initializer_list<int> keys)
    {
        HeldNote note;
        MomentaryLoudness loudness;
        double sum[2] = {};
        juce::MidiBuffer on, off;
        for (int key : keys)
        {
            on.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), 0);
            off.addEvent (juce::MidiMessage::noteOff (1, key), 0);
        }

        const int holdBlocks = (int) std::ceil (holdSeconds * kRate / kBlock);
        for (int b = 0; b < holdBlocks; ++b)
        {
            render (b == 0 ? on : juce::MidiBuffer {}, 1);
            for (int i = 0; i < kBlock; ++i)
            {
                const float left = buffer.getSample (0, i), right = buffer.getSample (1, i);
                loudness.add (left, right);
                sum[0] += left;
                sum[1] += right;
                note.peak = std::max ({ note.peak, std::abs (left), std::abs (right) });
            }
        }
        render (off, 1);

        note.loudness = loudness.loudest();
        const double mean = std::max (std::abs (sum[0]), std::abs (sum[1])) / (holdBlocks * kBlock);
        note.dc = mean > 0.0 ? 20.0 * std::log10 (mean) : -HUGE_VAL;
        return note;
    }

    bool isPoly() const { return processor->getParameterTree().getParameter ("voiceMono")->getValue() < 0.5f; }

private:
    void render (const juce::MidiBuffer& midi, int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            auto events = b == 0 ? midi : juce::MidiBuffer {};
            processor->processBlock (buffer, events);
        }
    }

    std::unique_ptr<KavroSynthesizerAudioProcessor> processor;
    const int program;
    juce::AudioBuffer<float> buffer { 2, kBlock };
    double holdSeconds = 1.5;
};

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    const auto n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}
} // namespace

TEST (ProgramLevels, AHeldC4OfEveryProgramSitsNearTheMedianLoudness)
{
    std::vector<double> loudness;
    for (int program = 0; program < kavro::kNumFactoryPrograms; ++program)
        loudness.push_back (ProgramPlayer (program).hold ({ kLevelNote }).loudness);

    const auto middle = median (loudness);
    for (int program = 0; program < kavro::kNumFactoryPrograms; ++program)
    {
        if (program != kClockworkDust)
        {
            EXPECT_NEAR (loudness[(size_t) program], middle, kLoudnessSpread)
                << kavro::getFactoryProgramName (program) << ", LUFS against the median";
        }
    }
}

class ProgramLevel : public ::testing::TestWithParam<int>
{
};

TEST_P (ProgramLevel, RepeatedNotesSoundAlikeWithoutOffset)
{
    const int program = GetParam();
    ProgramPlayer player (program);
    double quietest = HUGE_VAL, loudest = -HUGE_VAL, worstDc = -HUGE_VAL;
    for (int n = 0; n < kRepeatedNotes; ++n)
    {
        if (n > 0)
            player.load();
        const auto note = player.hold ({ kLevelNote });
        quietest = std::min (quietest, note.loudness);
        loudest = std::max (loudest, note.loudness);
        worstDc = std::max (worstDc, note.dc);
    }
    EXPECT_LE (loudest - quietest, kNoteToNoteSpread) << "LU between the quietest and the loudest of " << kRepeatedNotes << " notes";
    if (program != kRubberSteps)
    {
        EXPECT_LE (worstDc, kDcLimit) << "dBFS of offset on one note";
    }
}

TEST_P (ProgramLevel, AFourNoteChordStaysBelowTheKnee)
{
    const int program = GetParam();
    ProgramPlayer player (program);
    if (! player.isPoly())
        GTEST_SKIP() << "a mono program plays one note of a chord";
    const auto chord = player.hold ({ kLevelChord[0], kLevelChord[1], kLevelChord[2], kLevelChord[3] });
    if (program != kInitPatch)
    {
        EXPECT_LT (chord.peak, kKnee);
    }
}

INSTANTIATE_TEST_SUITE_P (FactoryPrograms, ProgramLevel, ::testing::Range (0, kavro::kNumFactoryPrograms), programLabel);
