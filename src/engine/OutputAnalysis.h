#pragma once

// The output level meter and the scope capture that the editor reads. The audio
// thread feeds both at the end of every block; the editor's timer takes them on
// the message thread. No locks: the meter is one atomic 64-bit word, the scope a
// snapshot handed over through a ready flag and tied to the request that started it.

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace kavro
{
inline constexpr int kScopePoints = 1024;

// One complete scope picture, copied as a whole.
struct ScopeSnapshot
{
    std::array<float, kScopePoints> left {};  // oldest first
    std::array<float, kScopePoints> right {}; // the left points again for a one-channel output
    double secondsPerPoint = 0.0;             // stride / sample rate
};
static_assert (sizeof (ScopeSnapshot) == 8200, "the editor copies exactly the points and the spacing");

// Linear RMS levels; a negative level means no new value since the last take.
struct StereoLevels
{
    float left = -1.0f;
    float right = -1.0f;
};

class OutputAnalysis
{
public:
    // --- prepare / release (wrapper thread, no block running) ---------------------------------
    void prepare() noexcept; // also makes any capture in progress stale
    void release() noexcept;

    // --- audio --------------------------------------------------------------------------------
    void updateOutputMeter (const juce::AudioBuffer<float>& output, double sampleRate) noexcept;
    void captureScopeBlock (const juce::AudioBuffer<float>& output, double sampleRate, int scopeStride) noexcept;

    // --- message ------------------------------------------------------------------------------
    void setMeterEnabled (bool on) noexcept;
    StereoLevels takeMeterLevels() noexcept;
    void setScopeEnabled (bool on) noexcept;
    bool fetchScopeSnapshot (ScopeSnapshot& destination) noexcept;

private:
    static std::uint64_t packLevels (StereoLevels levels) noexcept;
    static StereoLevels unpackLevels (std::uint64_t word) noexcept;
    void clearMeterSmoothing() noexcept;

    // Left level in the low half, right in the high half, so a reader never mixes two blocks.
    std::atomic<std::uint64_t> meterLevels { packLevels ({ -1.0f, -1.0f }) };
    std::atomic<bool> meterEnabled { false };

    // Audio thread only.
    std::array<float, 2> smoothedMeanSquare {};
    float meterCoefficient = 0.0f;
    int meterCoefficientBlockLength = -1; // -1: not computed yet
    double meterCoefficientSampleRate = 0.0;

    // Low bit: the editor wants a capture. +1 per change of wish, +2 per prepare.
    std::atomic<int> scopeRequest { 0 };
    // Set by the audio thread (release) after the last point; cleared by the editor after copying.
    std::atomic<bool> scopeReady { false };
    // The request value the snapshot being filled was started with; written only while not ready.
    std::atomic<int> scopeGeneration { 0 };

    ScopeSnapshot snapshot; // audio thread while not ready, editor while ready
    int scopeWriteIndex = 0; // next point, 0..1023
    int scopeReadOffset = 0; // sample of the next block at which the next point is taken
};
} // namespace kavro
