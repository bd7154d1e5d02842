/*
 * Measures the output level and records a scope picture on the audio thread, and hands both to the
 * editor without locks. The meter smooths the mean square per block and publishes both channels in
 * one atomic word, which the reader swaps for a "nothing new" mark. The scope fills its snapshot
 * across blocks until it is complete, then raises a ready flag that passes ownership to the editor
 * until the editor lowers it. A request number, changed by every switch and every prepare, lets
 * either side recognise a picture that belongs to an earlier request.
 */
#include "engine/OutputAnalysis.h"

#include "processor/PluginProcessor.h"
#include "voice/BasicSynthVoice.h"

#include <cmath>
#include <cstring>

namespace kavro
{
namespace
{
// After a step in level, the smoothed mean square covers about 63 percent of the distance in this
// time.
constexpr double kMeterTimeConstantSeconds = 0.12;

// Mean square of one channel as the square of its RMS, so it matches what a level reading shows.
float meanSquare (const juce::AudioBuffer<float>& buffer, int channel, int numSamples) noexcept
{
    // A buffer flagged as cleared is known to be silent, so its samples need no scan.
    if (channel >= buffer.getNumChannels() || buffer.hasBeenCleared())
        return 0.0f;

    const float rms = buffer.getRMSLevel (channel, 0, numSamples);
    return rms * rms;
}
} // namespace

std::uint64_t OutputAnalysis::packLevels (StereoLevels levels) noexcept
{
    // Copying the bits keeps each float exact, the -1 mark included, and avoids the undefined
    // behaviour of a pointer cast.
    std::uint32_t left = 0, right = 0;
    std::memcpy (&left, &levels.left, sizeof (left));
    std::memcpy (&right, &levels.right, sizeof (right));
    return (std::uint64_t { right } << 32) | left;
}

StereoLevels OutputAnalysis::unpackLevels (std::uint64_t word) noexcept
{
    const auto left = (std::uint32_t) (word & 0xFFFFFFFFu);
    const auto right = (std::uint32_t) (word >> 32);
    StereoLevels levels;
    std::memcpy (&levels.left, &left, sizeof (left));
    std::memcpy (&levels.right, &right, sizeof (right));
    return levels;
}

void OutputAnalysis::clearMeterSmoothing() noexcept { smoothedMeanSquare = {}; }

void OutputAnalysis::prepare() noexcept
{
    release();
    // Keeps the wish in the low bit; the new generation refuses anything captured before.
    scopeRequest.fetch_add (2, std::memory_order_acq_rel);
}

void OutputAnalysis::release() noexcept
{
    clearMeterSmoothing();
    // Zero is a real level, unlike -1, so the next take returns silence and not "no new value".
    meterLevels.store (packLevels ({ 0.0f, 0.0f }));
}

void OutputAnalysis::updateOutputMeter (const juce::AudioBuffer<float>& output, double sampleRate) noexcept
{
    if (! meterEnabled.load (std::memory_order_relaxed))
    {
        clearMeterSmoothing(); // the meter restarts from silence when turned on again
        return;
    }

    const int numSamples = output.getNumSamples();
    if (numSamples < 1)
        return;

    if (numSamples != meterCoefficientBlockLength || sampleRate != meterCoefficientSampleRate)
    {
        // Tying the coefficient to the block's duration keeps the meter's speed the same at any
        // block size. 480 samples at 48000 Hz last 0.01 s, giving 1 - exp(-0.01 / 0.12), about
        // 0.08. It is cached because the exponential is needed only when length or rate changes.
        meterCoefficient = (float) (1.0 - std::exp (-(double) numSamples / (kMeterTimeConstantSeconds * sampleRate)));
        meterCoefficientBlockLength = numSamples;
        meterCoefficientSampleRate = sampleRate;
    }

    auto smoothChannel = [this, &output, numSamples] (int channel, float& smoothed)
    {
        const float ms = meanSquare (output, channel, numSamples);
        // Smoothing works on squares and the root is taken last, so the published value is an RMS
        // level.
        smoothed += (ms - smoothed) * meterCoefficient;
        return std::sqrt (juce::jmax (smoothed, 0.0f));
    };

    StereoLevels levels;
    levels.left = smoothChannel (0, smoothedMeanSquare[0]);
    levels.right = output.getNumChannels() >= 2 ? smoothChannel (1, smoothedMeanSquare[1]) : levels.left;
    meterLevels.store (packLevels (levels), std::memory_order_release);
}

void OutputAnalysis::captureScopeBlock (const juce::AudioBuffer<float>& output, double sampleRate,
                                        int scopeStride) noexcept
{
    // An even request means no capture is wanted. While the ready flag is up the snapshot belongs
    // to the editor and must not be written.
    const int request = scopeRequest.load (std::memory_order_acquire);
    if ((request & 1) == 0 || scopeReady.load (std::memory_order_acquire))
        return;

    const int numSamples = output.getNumSamples();
    if (output.getNumChannels() < 1 || numSamples < 1)
        return;

    const int stride = juce::jmax (1, scopeStride); // a zero stride would never leave the block

    // A changed request drops a half-filled picture and starts again at point 0.
    if (scopeGeneration.load (std::memory_order_relaxed) != request)
    {
        scopeGeneration.store (request, std::memory_order_relaxed);
        scopeWriteIndex = 0;
        scopeReadOffset = 0;
        snapshot.secondsPerPoint = (double) stride / sampleRate;
    }

    const float* left = output.getReadPointer (0);
    const float* right = output.getReadPointer (output.getNumChannels() >= 2 ? 1 : 0);

    int i = scopeReadOffset;
    while (i < numSamples)
    {
        snapshot.left[(size_t) scopeWriteIndex] = left[i];
        snapshot.right[(size_t) scopeWriteIndex] = right[i];

        if (++scopeWriteIndex == kScopePoints)
        {
            // The next capture starts at the next block's first sample.
            scopeWriteIndex = 0;
            scopeReadOffset = 0;
            // The release order makes all points and the generation visible to the editor before
            // it sees the flag.
            scopeReady.store (true, std::memory_order_release);
            return;
        }

        i += stride;
    }

    // Carries the spacing over the block edge. With 10 samples and a stride of 4, points fall on
    // 0, 4 and 8, i ends at 12 and the next block starts at sample 2. A stride longer than the
    // block can leave an offset that skips whole blocks.
    scopeReadOffset = i - numSamples;
}

void OutputAnalysis::setMeterEnabled (bool on) noexcept
{
    // Discards the level published before the switch, so it is not taken as a new one.
    meterLevels.store (packLevels ({ -1.0f, -1.0f }));
    meterEnabled.store (on);
}

StereoLevels OutputAnalysis::takeMeterLevels() noexcept
{
    // One exchange both reads the level and marks it taken, so a block published in between cannot
    // be lost.
    return unpackLevels (meterLevels.exchange (packLevels ({ -1.0f, -1.0f }), std::memory_order_acq_rel));
}

// Switching off and on moves a request of 5 to 6 and then 7, so a picture begun under 5 is no
// longer accepted.
void OutputAnalysis::setScopeEnabled (bool on) noexcept
{
    // Only the editor changes the low bit, so a load then an add cannot lose a wish;
    // the add itself is atomic because a prepare may add 2 at the same time.
    if (((scopeRequest.load() & 1) != 0) != on)
        scopeRequest.fetch_add (1, std::memory_order_acq_rel);
}

bool OutputAnalysis::fetchScopeSnapshot (ScopeSnapshot& destination) noexcept
{
    if (! scopeReady.load (std::memory_order_acquire))
        return false;

    // A snapshot started for an older request is refused; the next block starts a fresh one.
    const bool current = scopeRequest.load (std::memory_order_acquire) == scopeGeneration.load (std::memory_order_relaxed);
    if (current)
        destination = snapshot;

    // Lowered even when the picture is refused, or capturing would stay blocked. It must come
    // after the copy, since the audio thread may write the snapshot from here on.
    scopeReady.store (false, std::memory_order_release);
    return current;
}
} // namespace kavro

// --- processor operations ---------------------------------------------------------------------

void KavroSynthesizerAudioProcessor::setMeterEnabled (bool on) { outputAnalysis.setMeterEnabled (on); }
kavro::StereoLevels KavroSynthesizerAudioProcessor::takeMeterLevels() { return outputAnalysis.takeMeterLevels(); }
void KavroSynthesizerAudioProcessor::setScopeEnabled (bool on) { outputAnalysis.setScopeEnabled (on); }

bool KavroSynthesizerAudioProcessor::fetchScopeSnapshot (kavro::ScopeSnapshot& destination)
{
    return outputAnalysis.fetchScopeSnapshot (destination);
}

void KavroSynthesizerAudioProcessor::updateOutputMeter (const juce::AudioBuffer<float>& output)
{
    outputAnalysis.updateOutputMeter (output, currentSampleRate);
}

void KavroSynthesizerAudioProcessor::captureScopeBlock (const juce::AudioBuffer<float>& output)
{
    outputAnalysis.captureScopeBlock (output, currentSampleRate, scopeStride);
}

int KavroSynthesizerAudioProcessor::countActiveVoices() const
{
    int count = 0;
    // Empty voice slots are allowed and count as inactive.
    for (const auto* voice : voices)
        if (voice != nullptr && voice->isVoiceActive())
            ++count;
    return count;
}
