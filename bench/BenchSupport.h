#pragma once

// Helpers shared by the benchmarks: every benchmark renders blocks of kBenchBlock
// samples and reports the time per sample as the counter "per_sample".

#include <benchmark/benchmark.h>

namespace kavro::bench
{
constexpr int kBenchBlock = 256;
constexpr double kBenchSampleRate = 48000.0;

// Call after the timing loop: reports seconds per sample (shown in ns).
inline void reportPerSample (benchmark::State& state, int samplesPerIteration = kBenchBlock)
{
    state.SetItemsProcessed (state.iterations() * samplesPerIteration);
    state.counters["per_sample"] = benchmark::Counter (double (samplesPerIteration),
                                                       benchmark::Counter::kIsIterationInvariantRate
                                                           | benchmark::Counter::kInvert);
}
} // namespace kavro::bench
