#pragma once

// A small random generator owned by one voice. Random detune draws from it on
// the audio thread; the process-wide generator is shared across plug-in
// instances and is not safe to use from several audio threads at once.

#include <atomic>
#include <chrono>
#include <cstdint>

namespace kavro
{
class VoiceRandom
{
public:
    explicit VoiceRandom (std::uint64_t seed) noexcept : state (seed) {}

    // A seed that differs between voices, instances and runs.
    static std::uint64_t freshSeed (int voiceIndex) noexcept
    {
        static std::atomic<std::uint64_t> instanceCounter { 0 };
        const auto ticks = (std::uint64_t) std::chrono::steady_clock::now().time_since_epoch().count();
        const auto count = instanceCounter.fetch_add (1, std::memory_order_relaxed);
        return ticks ^ (count * 0x9E3779B97F4A7C15ull) ^ ((std::uint64_t) (std::uint32_t) voiceIndex << 32);
    }

    void setSeed (std::uint64_t seed) noexcept { state = seed; }

    // splitmix64 step.
    std::uint64_t next() noexcept
    {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // Uniform in [0, 1).
    float nextFloat() noexcept { return (float) (next() >> 40) * (1.0f / 16777216.0f); }

private:
    std::uint64_t state;
};
} // namespace kavro
