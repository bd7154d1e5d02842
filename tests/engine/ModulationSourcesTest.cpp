/*
 * Checks LFOs, MIDI controllers and tempo sync, partly on rendered sound and partly on values read
 * straight from the processor. The rate tests mostly let a square LFO switch the level of a held
 * note, then turn the sound into windowed levels, the levels into times of rising edges, and the
 * edges into a period. The wave and retrigger tests run the processor in blocks of 16 or 64
 * samples and read the LFO's value between blocks. Tests that set parameters do so before
 * prepareToPlay. The rest compare helper functions or controller state with tables of expected
 * values.
 */
#include <gtest/gtest.h>

#include "engine/ModulationSources.h"
#include "engine/ModulationTestSupport.h"
#include "voice/Oscillators.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using namespace kavro::test;
using kavro::ModulationDestination;
using kavro::ModulationSource;
using kavro::LfoWaveform;

constexpr int kAmpLevel = (int) ModulationDestination::ampLevel;
constexpr int kCutoff = (int) ModulationDestination::filterCutoff;
constexpr int kLevelWindow = 240; // samples, 5 ms
// How late risingEdges sees a step of the LFO: the matrix's smoothing, the
// voice's level ramp and the window.
constexpr double kLevelLag = 0.0124; // s

// Times (s) at which a square LFO on "Amp Level" lifts the level of a held tone.
std::vector<double> risingEdges (const std::vector<float>& sound)
{
    const auto level = windowedLevel (sound, kLevelWindow);
    // The first four windows, 20 ms, are left out so that the note's attack does not set the
    // minimum. The sound must therefore be longer than four windows.
    const auto [lo, hi] = std::minmax_element (level.begin() + 4, level.end());
    const double threshold = 0.5 * (*lo + *hi);

    std::vector<double> edges;
    // The square switches the level about ninefold, so a ratio below two means that it never
    // switched. Without this exit, ripple around the halfway threshold could count as edges, and
    // the stopped transport expects none.
    if (*hi < 2.0 * *lo)
        return edges; // a steady level: only ripple
    for (size_t w = 5; w < level.size(); ++w)
        if (level[w - 1] < threshold && level[w] >= threshold)
        {
            // Interpolates between window centres: window w is centred at (w + 0.5) * 240 samples,
            // the one before it at (w - 0.5) * 240. With w = 10 and a fraction of 0.5 the edge is
            // at 10 * 240 / 48000 = 0.05 s. The divisor cannot be zero, since the two levels lie
            // on different sides of the threshold.
            const double fraction = (threshold - level[w - 1]) / (level[w] - level[w - 1]);
            edges.push_back (((double) w - 0.5 + fraction) * kLevelWindow / kModRate);
        }
    return edges;
}

double meanPeriod (const std::vector<double>& edges, double after = 0.0)
{
    std::vector<double> used;
    for (double e : edges)
        if (e > after)
            used.push_back (e);
    if (used.size() < 2)
        return 0.0;
    return (used.back() - used.front()) / (double) (used.size() - 1);
}

// A held high sine whose level a square LFO 1 switches between 1.8 and 0.2.
std::unique_ptr<KavroSynthesizerAudioProcessor> makeSquareOnLevel (float rate, int sync)
{
    auto p = makeModProcessor();
    makePlainSine (*p);
    p->setParameterPlain ("oscLevel", 0.2f);
    setLfo (*p, 1, waveValue ((int) LfoWaveform::square), rate, sync);
    setSlot (*p, 1, (int) ModulationSource::lfo1, kAmpLevel, 1.0f);
    p->prepareToPlay (kModRate, 256);
    return p;
}

std::vector<float> renderHeld (KavroSynthesizerAudioProcessor& p, double seconds, TestPlayHead* playHead,
                               bool startNote = true)
{
    // Note 93 is 1760 Hz, so a level window holds 8.8 cycles and ripples little. render counts
    // from 0 in each call, so a call that continues a tone passes startNote = false to avoid a
    // second note-on.
    return render (p, (int) (seconds * kModRate), 256,
                   [startNote] (int start) { return start == 0 && startNote ? noteOnMidi (93) : juce::MidiBuffer(); },
                   playHead);
}

//==============================================================================
TEST (LfoRate, FreeAndTempoSyncedCyclesAsHeard)
{
    struct Case
    {
        const char* what;
        float rate;
        int sync;
        double bpm, seconds, expectedPeriod;
        double laterBpm; // 0: the tempo stays
    };
    // In the synced cases the knob picks a number of beats and the tempo turns it into seconds: 16
    // beats at 120 BPM last 16 * 0.5 = 8 s. That case renders 17 s because the square rises at 8 s
    // and 16 s, and a period needs two edges.
    const Case cases[] = {
        { "free 2 Hz", 2.0f, 0, 120.0, 3.0, 0.5, 0.0 },
        { "TEMPO slowest: 16 beats", 0.01f, 1, 120.0, 17.0, 8.0, 0.0 },
        { "TEMPO fastest: 1/8 beat", 20.0f, 1, 120.0, 1.0, 0.0625, 0.0 },
        { "TEMPO one beat", 11.43f, 1, 120.0, 3.0, 0.5, 0.0 },
        { "TEMPO one beat, host moves to 90 BPM", 11.43f, 1, 120.0, 5.0, 60.0 / 90.0, 90.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto p = makeSquareOnLevel (c.rate, c.sync);
        TestPlayHead playHead;
        playHead.bpm = c.bpm;
        p->setPlayHead (&playHead);

        std::vector<float> sound;
        double measureAfter = 0.0;
        if (c.laterBpm > 0.0)
        {
            sound = renderHeld (*p, 1.0, &playHead);
            playHead.bpm = c.laterBpm;
            // The first call processes 188 whole blocks, 48128 samples, but returns 48000, so the
            // joined sound lacks 128 samples at the seam. This shifts all later edges alike, and
            // measuring starts one new period after the seam, so the mean is not affected.
            const auto later = renderHeld (*p, c.seconds - 1.0, &playHead, false);
            sound.insert (sound.end(), later.begin(), later.end());
            measureAfter = 1.0 + c.expectedPeriod;
        }
        else
        {
            sound = renderHeld (*p, c.seconds, &playHead);
        }

        const auto edges = risingEdges (sound);
        ASSERT_GE (edges.size(), 2u);
        EXPECT_NEAR (meanPeriod (edges, measureAfter), c.expectedPeriod, 0.002);
        // playHead is declared after p and so is destroyed before it; the processor has to let go
        // of the pointer first.
        p->setPlayHead (nullptr);
    }
}

TEST (LfoRate, FreeSineOnCutoffRepeatsTheSpectrumEveryCycle)
{
    auto p = makeModProcessor();
    p->setParameterPlain ("waveform", 1.0f); // Saw
    p->setParameterPlain ("filterBypass", 0.0f);
    p->setParameterPlain ("filterType", 0.0f); // LADDER 24
    p->setParameterPlain ("cutoff", 800.0f);
    p->setParameterPlain ("filterEnvAmount", 0.0f);
    p->setParameterPlain ("analogAmount", 0.0f);
    p->setParameterPlain ("sustain", 1.0f);
    setLfo (*p, 1, waveValue ((int) LfoWaveform::sine), 2.0f);
    setSlot (*p, 1, (int) ModulationSource::lfo1, kCutoff, 0.5f);
    p->prepareToPlay (kModRate, 256);

    const auto sound = render (*p, (int) (2.0 * kModRate), 256,
                               [] (int start) { return start == 0 ? noteOnMidi (45) : juce::MidiBuffer(); });

    // The level of the fifth harmonic follows the cutoff.
    const size_t window = 2400, cycle = 24000, quarter = 6000;
    // Starts 0.25 s in, past the onset, and moves on by an eighth of a cycle, so all parts of the
    // sweep are compared. The bound keeps the later window inside the 96000 samples; the last
    // start is 69000.
    for (size_t from = 12000; from + cycle + window < sound.size(); from += 3000)
    {
        const double now = toneAmplitude (sound, 5 * 110.0, from, window);
        const double oneCycleLater = toneAmplitude (sound, 5 * 110.0, from + cycle, window);
        EXPECT_NEAR (oneCycleLater / now, 1.0, 0.03) << "at " << from;
    }
    // Centres the window on the extreme: the second cycle peaks at 24000 + 6000 = 30000, so the
    // window covers 28800 to 31200. Without this check a cutoff that stands still would pass the
    // loop above.
    const double top = toneAmplitude (sound, 550.0, cycle + quarter - window / 2, window);        // sine peak
    const double bottom = toneAmplitude (sound, 550.0, cycle + 3 * quarter - window / 2, window); // sine trough
    EXPECT_GT (top / bottom, 1.5) << "the cutoff must move";
}

TEST (LfoRate, BeatModeFollowsTheHostPosition)
{
    // One beat per cycle at 120 BPM: the square rises at every whole beat of the host.
    struct Case { const char* what; bool reportsPosition, playing; double startPpq; std::vector<double> edges; };
    // At 120 BPM a beat lasts 0.5 s, so from beat 0.25 the next whole beat is 0.75 * 0.5 = 0.375 s
    // away. The fourth rise, at 1.875 s, lies past the 1.7 s rendered. In the last case
    // getPosition returns nothing, tempo included, and the cycle is still expected to last 0.5 s.
    const Case cases[] = {
        { "playing from beat 0.25 rises at beats 1, 2 and 3", true, true, 0.25, { 0.375, 0.875, 1.375 } },
        { "a stopped transport holds the phase", true, false, 0.25, {} },
        { "without a position it runs free at the synced rate", false, false, 0.0, { 0.5, 1.0, 1.5 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto p = makeSquareOnLevel (11.43f, 2);
        TestPlayHead playHead;
        playHead.bpm = 120.0;
        playHead.ppq = c.startPpq;
        playHead.playing = c.playing;
        playHead.reportsPosition = c.reportsPosition;
        p->setPlayHead (&playHead);

        const auto edges = risingEdges (renderHeld (*p, 1.7, &playHead));
        ASSERT_EQ (edges.size(), c.edges.size());
        // The level measure lags the LFO by the same few milliseconds at every edge.
        for (size_t i = 0; i < edges.size(); ++i)
            EXPECT_NEAR (edges[i] - c.edges[i], kLevelLag, 0.002);
        p->setPlayHead (nullptr);
    }
}

//==============================================================================
TEST (LfoWave, IndexRoundsToTheNearestOfSevenTiesToEven)
{
    struct Case { float raw; int index; };
    // The expected index is raw * 6, rounded: 0.25 gives 1.5 and goes up to 2, while 0.75 gives
    // 4.5 and goes down to 4. Values outside 0 to 1 end at index 0 or 6.
    for (const auto& c : { Case { 0.0f, 0 }, Case { 1.0f / 12.0f, 0 }, Case { 1.0f / 6.0f, 1 }, Case { 0.25f, 2 },
                           Case { 0.75f, 4 }, Case { 1.0f, 6 }, Case { -3.0f, 0 }, Case { 7.0f, 6 } })
        EXPECT_EQ (kavro::lfoWaveformIndex (c.raw), c.index) << c.raw;
}

TEST (LfoWave, ValuesAndShapesAcrossTheCycle)
{
    // The first two values are the ends of Random's glide, the last two the new and the old value
    // of Sample & Hold. Random at a quarter of the cycle is thus -0.5 + 0.25 * 1.0 = -0.25.
    const kavro::LfoSegment segment { -0.5f, 0.5f, 0.8f, -0.2f };
    struct Case { const char* what; LfoWaveform wave; float shape; double c; float expected; };
    const Case cases[] = {
        { "triangle starts low", LfoWaveform::triangle, 0.5f, 0.0, -1.0f },
        { "triangle peaks mid-cycle", LfoWaveform::triangle, 0.5f, 0.5, 1.0f },
        { "saw up", LfoWaveform::sawUp, 0.5f, 0.75, 0.5f },
        { "saw down", LfoWaveform::sawDown, 0.5f, 0.75, -0.5f },
        { "shape 1 bends outward", LfoWaveform::sawUp, 1.0f, 0.75, std::pow (0.5f, 0.4f) },
        { "shape 0 bends inward", LfoWaveform::sawUp, 0.0f, 0.75, std::pow (0.5f, 2.5f) },
        { "square is high for half a cycle", LfoWaveform::square, 0.5f, 0.49, 1.0f },
        { "square at shape 1 stays high to 0.85", LfoWaveform::square, 1.0f, 0.8, 1.0f },
        { "square at shape 0 falls at 0.15", LfoWaveform::square, 0.0f, 0.2, -1.0f },
        { "random glides linearly at shape 0", LfoWaveform::random, 0.0f, 0.25, -0.25f },
        { "sample & hold at shape 0 holds", LfoWaveform::sampleAndHold, 0.0f, 0.1, 0.8f },
        { "sample & hold at shape 1 arrives at half a cycle", LfoWaveform::sampleAndHold, 1.0f, 0.5, 0.8f },
        { "sample & hold at shape 1 starts from the old value", LfoWaveform::sampleAndHold, 1.0f, 0.0, -0.2f },
    };

    for (const auto& c : cases)
    {
        const float a = c.shape;
        // lfoWaveformValue takes the bending exponent as an argument, so the test works it out
        // from the shape: 0 gives 2.5, 0.5 gives 1, and 1 gives 1 / 2.5 = 0.4.
        const float e = std::abs ((a - 0.5f) * 2.0f) > 1.0e-7f ? std::pow (2.5f, -(a - 0.5f) * 2.0f) : 1.0f;
        EXPECT_NEAR (kavro::lfoWaveformValue (c.c * kavro::kTwoPi, (int) c.wave, a, e, segment), c.expected, 1.0e-5f)
            << c.what;
    }
}

// Blocks of one sub-block each, so every block shows one LFO value.
struct LfoReader
{
    // Takes over the processor and prepares it for the block size that step uses, so the caller
    // has to set the parameters beforehand.
    explicit LfoReader (std::unique_ptr<KavroSynthesizerAudioProcessor> processor) : p (std::move (processor))
    {
        p->prepareToPlay (kModRate, kBlock);
    }

    // Runs one block without MIDI and returns the LFO value that it leaves behind. lfo counts from
    // 0 here, while setLfo counts from 1.
    float step (int lfo = 0)
    {
        juce::MidiBuffer none;
        p->processBlock (buffer, none);
        return p->getLfoValue (lfo);
    }

    static constexpr int kBlock = 16;
    std::unique_ptr<KavroSynthesizerAudioProcessor> p;
    juce::AudioBuffer<float> buffer { 2, kBlock };
};

TEST (LfoWave, UnipolarReadsZeroAtTheTroughAndOneAtThePeak)
{
    auto p = makeModProcessor();
    setLfo (*p, 1, waveValue ((int) LfoWaveform::square), 10.0f);
    p->setParameterPlain ("lfo1Unipolar", 1.0f);
    LfoReader reader (std::move (p));

    std::vector<float> values;
    for (int i = 0; i < 300; ++i) // one cycle of 4800 samples
        values.push_back (reader.step());
    EXPECT_EQ (*std::min_element (values.begin(), values.end()), 0.0f);
    EXPECT_EQ (*std::max_element (values.begin(), values.end()), 1.0f);
}

TEST (LfoWave, SampleAndHoldJumpsOncePerCycleWhereTheCycleEnds)
{
    auto p = makeModProcessor();
    setLfo (*p, 1, waveValue ((int) LfoWaveform::sampleAndHold), 10.0f, 0, 0, 0.0f);
    LfoReader reader (std::move (p));

    const double increment = kavro::kTwoPi * 10.0 * LfoReader::kBlock / kModRate;
    float previous = reader.step();
    int jumps = 0;
    for (int i = 0; i < 5 * 300; ++i)
    {
        const float value = reader.step();
        // 10 Hz takes 300 sub-blocks per cycle, so a phase below one increment means that it
        // wrapped in this very sub-block. The comparison below fails for a jump inside a cycle as
        // well as for a cycle end without one.
        const bool cycleEndedHere = reader.p->lfoPhaseRadians[0] < increment;
        EXPECT_EQ (value != previous, cycleEndedHere) << "sub-block " << i;
        jumps += value != previous ? 1 : 0;
        previous = value;
    }
    EXPECT_EQ (jumps, 5);
}

TEST (LfoWave, SampleAndHoldAtShapeOneGlidesOverTheFirstHalfOnly)
{
    auto p = makeModProcessor();
    setLfo (*p, 1, waveValue ((int) LfoWaveform::sampleAndHold), 10.0f, 0, 0, 1.0f);
    LfoReader reader (std::move (p));

    float previous = reader.step();
    bool previousInSecondHalf = false;
    int glidingSteps = 0;
    for (int i = 0; i < 4 * 300; ++i)
    {
        const float value = reader.step();
        const double c = reader.p->lfoEvalPhase[0] / kavro::kTwoPi;
        const bool secondHalf = c - std::floor (c) >= 0.5;
        // Both steps must lie in the second half, because the first step past the middle can still
        // differ from the last gliding one.
        if (secondHalf && previousInSecondHalf)
        {
            EXPECT_EQ (value, previous) << "sub-block " << i;
        }
        if (! secondHalf && value != previous)
            ++glidingSteps;
        previousInSecondHalf = secondHalf;
        previous = value;
    }
    // Four cycles have 4 * 150 = 600 sub-blocks in their first halves. More than 400 must show a
    // change, so a wave that only jumps once per cycle fails.
    EXPECT_GT (glidingSteps, 4 * 100);
}

TEST (LfoWave, SegmentedWavesNeverSpikeAtTheCycleEnd)
{
    // 2.3 Hz puts the cycle's end at a new place in the sub-block every cycle.
    const float rate = 2.3f;
    const float perSubBlock = (float) (rate * LfoReader::kBlock / kModRate); // cycles
    struct Case { const char* what; LfoWaveform wave; float shape; float largestGlide; };
    // The largest step is the full span from -1 to 1, which is 2, times the steepest slope allowed
    // for the glide, times the cycles per sub-block. At 2.3 * 16 / 48000 = 0.00077 cycles the
    // linear glide moves by up to 0.0015.
    const Case cases[] = {
        { "random, linear glide", LfoWaveform::random, 0.0f, 2.0f * perSubBlock },
        { "random, smooth glide", LfoWaveform::random, 1.0f, 2.0f * 2.25f * perSubBlock },
        { "sample & hold, smooth glide", LfoWaveform::sampleAndHold, 1.0f, 2.0f * 3.0f * perSubBlock },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto p = makeModProcessor();
        setLfo (*p, 1, waveValue ((int) c.wave), rate, 0, 0, c.shape);
        LfoReader reader (std::move (p));

        float previous = reader.step();
        float largest = 0.0f;
        for (int i = 0; i < 20 * 1305; ++i) // about 20 cycles
        {
            const float value = reader.step();
            largest = std::max (largest, std::abs (value - previous));
            previous = value;
        }
        // Even with the margin of three a spike stands out: the widest limit is 3 * 6 * 0.00077,
        // about 0.014, while a jump between two random values can reach 2.
        EXPECT_LE (largest, 3.0f * c.largestGlide);
    }
}

TEST (LfoWave, TwoRandomLfosWithEqualSettingsDiffer)
{
    auto p = makeModProcessor();
    setLfo (*p, 1, waveValue ((int) LfoWaveform::random), 20.0f);
    setLfo (*p, 2, waveValue ((int) LfoWaveform::random), 20.0f);
    LfoReader reader (std::move (p));

    int equal = 0;
    for (int i = 0; i < 600; ++i)
    {
        reader.step();
        equal += reader.p->getLfoValue (0) == reader.p->getLfoValue (1) ? 1 : 0;
    }
    EXPECT_LT (equal, 10);
}

//==============================================================================
TEST (LfoRetrigger, NotesAndPhrasesRestartTheCycle)
{
    // A saw at 1 Hz with the phase knob at a quarter: a restart shows as a
    // value near -0.5 at the start of a block whose first event is a note-on.
    enum Retrig { off = 0, first = 1, each = 2 };
    struct Case { const char* what; int retrig; bool holdEarlierNote; int velocity; bool restarts; };
    const Case cases[] = {
        { "EACH restarts on a note-on", each, true, 100, true },
        { "EACH ignores velocity 0", each, false, 0, false },
        { "FIRST restarts on a new phrase", first, false, 100, true },
        { "FIRST ignores a note inside a phrase", first, true, 100, false },
        { "OFF never restarts", off, false, 100, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto p = makeModProcessor();
        setLfo (*p, 1, waveValue ((int) LfoWaveform::sawUp), 1.0f, 0, c.retrig, 0.5f, 0.25f);
        p->prepareToPlay (kModRate, 64);
        juce::AudioBuffer<float> buffer (2, 64);

        auto play = [&] (juce::MidiBuffer midi) { p->processBlock (buffer, midi); };
        if (c.holdEarlierNote)
            play (noteOnMidi (48));
        // In this time a 1 Hz saw climbs by 0.8, from -0.5 to about 0.3, so a cycle that runs on
        // is far from the restart value.
        for (int i = 0; i < 300; ++i) // 0.4 s
            play ({});
        const float velocityBefore = p->lastNoteOnVelocity;

        play (noteOnMidi (60, c.velocity));
        const float value = p->getLfoValue (0);
        // Read in the middle of the block's last 16-sample sub-block.
        const float restarted = 2.0f * (0.25f + (64.0f - 8.0f) / (float) kModRate) - 1.0f;
        // restarted is 2 * (0.25 + 56 / 48000) - 1, about -0.4977: the end of the 64-sample block
        // less half a sub-block.
        if (c.restarts)
        {
            EXPECT_NEAR (value, restarted, 1.0e-4f);
        }
        else
        {
            EXPECT_GT (std::abs (value - restarted), 0.1f);
        }

        if (c.velocity == 0)
        {
            EXPECT_EQ (p->lastNoteOnVelocity, velocityBefore);
        }
        else
        {
            EXPECT_FLOAT_EQ (p->lastNoteOnVelocity, c.velocity / 127.0f);
        }
    }
}

TEST (LfoRetrigger, RandomWavesRestartWithAFreshSegment)
{
    // A 1 Hz wave with shape 0, read in the middle of the restarting block's last
    // sub-block: a restarted Random glide has barely left 0, whatever the last
    // note's glide reached; a restarted Sample & Hold holds a new value.
    enum Retrig { first = 1, each = 2 };
    struct Case { const char* what; LfoWaveform wave; int retrig; };
    const Case cases[] = {
        { "random, EACH", LfoWaveform::random, each },
        { "random, FIRST", LfoWaveform::random, first },
        { "sample & hold, EACH", LfoWaveform::sampleAndHold, each },
        { "sample & hold, FIRST", LfoWaveform::sampleAndHold, first },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto p = makeModProcessor();
        setLfo (*p, 1, waveValue ((int) c.wave), 1.0f, 0, c.retrig, 0.0f);
        p->prepareToPlay (kModRate, 64);
        p->lfoRandomState[0] = 1; // a known sequence: its first draw is -0.968
        juce::AudioBuffer<float> buffer (2, 64);
        auto play = [&] (juce::MidiBuffer midi = {}) { p->processBlock (buffer, midi); };

        // The first note restarts the wave too; after it, the second note starts a new phrase.
        play (noteOnMidi (48));
        for (int i = 0; i < 300; ++i) // 0.4 s: no cycle ends before the second note
            play();
        // FIRST acts only on a note that begins a phrase, so note 48 has to be released before
        // note 60 arrives, or the second note would not restart the wave.
        juce::MidiBuffer release;
        release.addEvent (juce::MidiMessage::noteOff (1, 48), 0);
        play (release);
        play();
        const float before = p->getLfoValue (0);

        play (noteOnMidi (60));
        const float after = p->getLfoValue (0);

        if (c.wave == LfoWaveform::random)
        {
            // Shows that the old glide was well under way: heading for -0.968, it is near -0.39
            // after 0.4 s. Without this, a small value after the restart would prove nothing.
            EXPECT_GT (std::abs (before), 0.2f);
            EXPECT_LT (std::abs (after), 2.0f * 56.0f / (float) kModRate); // target x cycle position
        }
        else
        {
            EXPECT_NE (after, before);
        }
    }
}

//==============================================================================
TEST (ModulationControllers, WheelsFollowTheirChannels)
{
    using M = juce::MidiMessage;
    struct Case { const char* what; std::vector<M> events; int pitchWheel; int modWheelRaw; };
    // The pitch wheel rests at 8192, the centre of its 14-bit range; controllers 1 and 121 are the
    // mod wheel and Reset All Controllers. The mod wheel has to be kept per channel, or the reset
    // on channel 2 would also wipe channel 1's 100.
    const std::vector<Case> cases = {
        { "channel 1 moves the pitch wheel", { M::pitchWheel (1, 1000) }, 1000, 0 },
        { "channel 2 does not", { M::pitchWheel (2, 1000) }, 8192, 0 },
        { "reset on channel 2 keeps the pitch wheel", { M::pitchWheel (1, 1000), M::controllerEvent (2, 121, 0) }, 1000, 0 },
        { "reset on channel 1 centres it", { M::pitchWheel (1, 1000), M::controllerEvent (1, 121, 0) }, 8192, 0 },
        { "reset on channel 2 keeps channel 1's mod wheel",
          { M::controllerEvent (1, 1, 100), M::controllerEvent (2, 121, 0) }, 8192, 100 },
        { "reset on channel 2 clears channel 2's mod wheel",
          { M::controllerEvent (2, 1, 100), M::controllerEvent (2, 121, 0) }, 8192, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto p = makeModProcessor();
        p->prepareToPlay (kModRate, 128);
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        for (size_t i = 0; i < c.events.size(); ++i)
            midi.addEvent (c.events[i], 10 * (int) i);
        p->processBlock (buffer, midi);

        EXPECT_EQ (p->pitchWheelValue.load(), c.pitchWheel);
        EXPECT_EQ (p->modWheelRawValue.load(), c.modWheelRaw);
        EXPECT_FLOAT_EQ (p->getModulationSourceValue ((int) ModulationSource::modWheel), c.modWheelRaw / 127.0f);
    }
}

TEST (TempoSync, EffectRatesAndTimesLockToTheHostTempo)
{
    struct Case { double bpm; float knob; bool time; float expected; };
    // At 120 BPM a beat is 0.5 s, so 4 beats are 2 s. At 5 BPM the floor of 20 BPM makes a beat 3
    // s and 4 beats 12 s. For rates, 400 BPM is 6.67 beats per second, and 8 cycles per beat would
    // be 53 Hz without the limit.
    const Case cases[] = {
        { 120.0, 0.02f, true, 2.0f },     // 4 beats
        { 120.0, 2.0f, true, 0.0625f },   // 1/8 beat
        { 60.0, 1.01f, true, 0.5f },      // the middle of the knob, half a beat
        { 5.0, 0.02f, true, 12.0f },      // the tempo counts as at least 20 BPM
        { 120.0, 0.01f, false, 0.5f },    // Hz: one cycle per 4 beats
        { 120.0, 10.0f, false, 16.0f },   // 8 cycles per beat
        { 400.0, 10.0f, false, 20.0f },   // limited to 20 Hz
    };
    for (const auto& c : cases)
    {
        const float result = c.time ? kavro::tempoSyncedTime (c.knob, c.bpm) : kavro::tempoSyncedRate (c.knob, c.bpm);
        EXPECT_NEAR (result, c.expected, 1.0e-5f) << c.bpm << " BPM, knob " << c.knob;
    }
}
} // namespace
