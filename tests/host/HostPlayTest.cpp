/*
 * Renders notes offline through the hosted plug-in and judges the samples that come out. render
 * turns a list of events with absolute positions into consecutive blocks; estimatePitch, peakOf
 * and isDenormal then measure the result. The cases check pitch and release, the output at many
 * rates and block sizes, and parameter writes from other threads during processing. In the last
 * case, buffers belong to the audio thread, while the threads share only atomics, the plug-in and
 * a parameter list that no longer changes.
 */
#include "HostedPlugin.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

// Plays the built VST3 bundle through JUCE's own VST3 hosting: notes in, audio out.
namespace
{
using HostedPlay = HostedPluginTest;

// Renders numSamples in blocks of blockSize, with each event at its absolute sample.
struct TimedEvent
{
    juce::MidiMessage message;
    // Counted from the start of the whole rendering, not of a block; render subtracts the block's
    // start.
    int sample;
};

// Returns the left channel and appends the right one to the vector passed, if there is one. The
// events need no order by time, because every block searches the whole list; an event at or beyond
// numSamples is never sent.
std::vector<float> render (juce::AudioPluginInstance& plugin, int numSamples, int blockSize,
                           const std::vector<TimedEvent>& events, std::vector<float>* right = nullptr)
{
    std::vector<float> left;
    left.reserve ((size_t) numSamples);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < numSamples; start += blockSize)
    {
        // The last block may be shorter: 120000 samples in blocks of 512 give 234 full blocks and
        // one of 192.
        const int n = std::min (blockSize, numSamples - start);
        // The last argument lets the buffer keep its memory when it shrinks for that final block.
        buffer.setSize (2, n, false, false, true);
        buffer.clear();
        midi.clear();
        // The half-open range gives each event to exactly one block. With blocks of 512, an event
        // at sample 24000 falls into the block starting at 23552 and is sent at offset 448.
        for (const auto& e : events)
            if (e.sample >= start && e.sample < start + n)
                midi.addEvent (e.message, e.sample - start);

        plugin.processBlock (buffer, midi);
        for (int i = 0; i < n; ++i)
        {
            left.push_back (buffer.getSample (0, i));
            if (right != nullptr)
                right->push_back (buffer.getSample (1, i));
        }
    }
    return left;
}

// Fundamental by normalised autocorrelation over 50..2000 Hz, refined by a parabola.
double estimatePitch (const std::vector<float>& x, size_t from, size_t count, double sampleRate)
{
    // At 48000 Hz the lags run from 24 to 960. The sums below read up to lag maxLag + 1, so x must
    // hold at least from + count + maxLag + 1 samples.
    const int minLag = (int) (sampleRate / 2000.0), maxLag = (int) (sampleRate / 50.0);
    std::vector<double> score ((size_t) maxLag + 2, 0.0);
    for (int lag = minLag; lag <= maxLag + 1; ++lag)
    {
        double sum = 0.0, energyA = 0.0, energyB = 0.0;
        for (size_t i = from; i < from + count; ++i)
        {
            sum += (double) x[i] * x[i + (size_t) lag];
            energyA += (double) x[i] * x[i];
            energyB += (double) x[i + (size_t) lag] * x[i + (size_t) lag];
        }
        // Dividing by the energy of both windows makes the score independent of loudness; the tiny
        // constant turns silence into a score of 0 rather than 0 / 0.
        score[(size_t) lag] = sum / std::sqrt (energyA * energyB + 1.0e-30);
    }

    // The first lag that comes close to the best one: the period, not a multiple of it.
    const double best = *std::max_element (score.begin() + minLag, score.begin() + maxLag + 1);
    int lag = minLag;
    // A periodic signal scores about as well at twice its period. 440 Hz at 48000 Hz repeats after
    // 109.09 samples, so lags near 109 and 218 both come close to the best, and stopping at the
    // first local peak avoids reporting 220 Hz.
    for (int l = minLag + 1; l < maxLag; ++l)
        if (score[(size_t) l] >= 0.9 * best && score[(size_t) l] >= score[(size_t) l - 1] && score[(size_t) l] >= score[(size_t) l + 1])
        {
            lag = l;
            break;
        }

    const double a = score[(size_t) lag - 1], b = score[(size_t) lag], c = score[(size_t) lag + 1];
    const double denominator = a - 2.0 * b + c;
    // The vertex of the parabola through the three scores lies at this fraction of a sample from
    // lag. Whole lags are coarse: 48000 / 109 is 440.37 Hz, and an offset of 0.09 brings it to
    // 440. Three scores on a straight line have no vertex, so the lag is kept as it is.
    const double offset = denominator != 0.0 ? 0.5 * (a - c) / denominator : 0.0;
    return sampleRate / ((double) lag + offset);
}

// A range that is empty or lies beyond the end gives 0, so a check for silence also needs the
// range to lie inside x.
float peakOf (const std::vector<float>& x, size_t from, size_t to)
{
    float peak = 0.0f;
    for (size_t i = from; i < to && i < x.size(); ++i)
        peak = std::max (peak, std::abs (x[i]));
    return peak;
}

// Zero is excluded because it is also below FLT_MIN, yet costs the processor nothing extra.
bool isDenormal (float x) { return x != 0.0f && std::abs (x) < FLT_MIN; }

TEST_F (HostedPlay, ANoteSoundsAtItsPitchAndStopsAfterRelease)
{
    struct Case { int note; double hz; };
    for (const auto& c : { Case { 69, 440.0 }, Case { 57, 220.0 }, Case { 76, 659.2551 } })
    {
        SCOPED_TRACE (c.note);
        constexpr double rate = 48000.0;
        auto plugin = createPrepared (rate, 512);
        ASSERT_NE (plugin, nullptr);

        const int noteOff = (int) (0.5 * rate);
        const int total = (int) (2.5 * rate);
        const auto out = render (*plugin, total, 512,
                                 { { juce::MidiMessage::noteOn (1, c.note, (juce::uint8) 100), 0 },
                                   { juce::MidiMessage::noteOff (1, c.note), noteOff } });

        // Measuring starts 0.2 s into the note, past its onset. The 4096 samples and the longest
        // lag end near sample 14657, well before the release at 24000.
        const size_t from = (size_t) (0.2 * rate);
        ASSERT_GT (peakOf (out, from, (size_t) noteOff), 0.05f) << "the note is silent";
        EXPECT_NEAR (estimatePitch (out, from, 4096, rate), c.hz, c.hz * 0.005);

        // Program 0 releases in well under a second and a half; then nothing is left.
        EXPECT_EQ (peakOf (out, (size_t) (total - 4800), (size_t) total), 0.0f);
        plugin->releaseResources();
    }
}

TEST_F (HostedPlay, RendersFiniteOutputWithoutDenormalsAtEveryRateAndBlockSize)
{
    // A VST3 host never exceeds the block size it announced: the framework's wrapper
    // sizes its buffers by it. Blocks beyond the prepared size are tested on the processor.
    struct Case { double rate; int blockSize; };
    std::vector<Case> cases;
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int blockSize : { 1, 7, 64, 512, 4096 })
            cases.push_back ({ rate, blockSize });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, blocks of " + juce::String (c.blockSize));
        auto plugin = createPrepared (c.rate, c.blockSize);
        ASSERT_NE (plugin, nullptr);

        // At least two blocks are rendered whatever the block size. With these figures the 0.3 s
        // decides: two blocks of 4096 are 8192 samples, against about 13230 at 44100 Hz.
        const int total = std::max ((int) (0.3 * c.rate), c.blockSize * 2);
        std::vector<TimedEvent> events;
        // Twelve loud notes from 36 to 91 start one after another, the last at 11/40 of the
        // rendering. The bend to its upper end follows at one third, while all keys are down, and
        // every second key is released from the middle on.
        for (int k = 0; k < 12; ++k)
            events.push_back ({ juce::MidiMessage::noteOn (1, 36 + 5 * k, (juce::uint8) 127), k * total / 40 });
        for (int k = 0; k < 12; k += 2)
            events.push_back ({ juce::MidiMessage::noteOff (1, 36 + 5 * k), total / 2 + k });
        events.push_back ({ juce::MidiMessage::pitchWheel (1, 16383), total / 3 });

        std::vector<float> right;
        const auto left = render (*plugin, total, c.blockSize, events, &right);
        float peak = 0.0f;
        for (size_t i = 0; i < left.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (left[i]) && std::isfinite (right[i])) << "sample " << i;
            ASSERT_FALSE (isDenormal (left[i]) || isDenormal (right[i])) << "sample " << i;
            ASSERT_LE (std::max (std::abs (left[i]), std::abs (right[i])), 1.0f) << "sample " << i;
            peak = std::max (peak, std::abs (left[i]));
        }
        EXPECT_GT (peak, 0.01f) << "the notes must sound";
        plugin->releaseResources();
    }
}

TEST_F (HostedPlay, ParametersSetFromTwoThreadsWhileProcessingDoNotCrash)
{
    auto plugin = createPrepared (48000.0, 256);
    ASSERT_NE (plugin, nullptr);

    std::vector<juce::AudioProcessorParameter*> parameters;
    for (auto* parameter : plugin->getParameters())
    {
        const auto name = parameter->getName (256);
        if (! name.startsWith ("MIDI CC ") && name != "Program" && name != "Bypass")
            parameters.push_back (parameter);
    }
    // Also makes sure that the writers below have something to choose from.
    ASSERT_EQ (parameters.size(), 246u);

    std::atomic<bool> running { true };
    std::atomic<bool> allFinite { true };
    std::atomic<int> blocks { 0 };

    // The audio thread only sets flags and counters; the assertions wait until it has ended.
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        juce::Random random (7);
        while (running)
        {
            buffer.clear();
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, 36 + random.nextInt (60), (juce::uint8) 110), random.nextInt (256));
            // The released note is drawn independently of the started one, so keys often stay down
            // and new notes meet voices that are still busy.
            midi.addEvent (juce::MidiMessage::noteOff (1, 36 + random.nextInt (60)), random.nextInt (256));
            plugin->processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)) || std::abs (buffer.getSample (ch, i)) > 1.0f)
                        allFinite = false;
            ++blocks;
        }
    });

    // Both writers draw from the whole list and can hit the same parameter at once. The seeds fix
    // the sequence of each writer, but not how the threads interleave.
    auto writer = [&] (int seed)
    {
        juce::Random random (seed);
        while (running)
            parameters[(size_t) random.nextInt ((int) parameters.size())]->setValue (random.nextFloat());
    };
    std::thread first (writer, 1), second (writer, 2);

    std::this_thread::sleep_for (std::chrono::milliseconds (1500));
    // All threads must be joined before releaseResources, which may not run beside processBlock,
    // and before the locals they hold by reference go away.
    running = false;
    first.join();
    second.join();
    audio.join();

    // A finite result means little if the audio thread hardly ran.
    EXPECT_GT (blocks.load(), 10);
    EXPECT_TRUE (allFinite.load());
    plugin->releaseResources();
}
} // namespace
