// The filter section alone, per model: the coefficient cadence and one filter
// sample, as the renders run them, with settled and with ramping drive.

#include "BenchSupport.h"

#include "voice/VoiceFilters.h"

#include <array>
#include <memory>

namespace
{
using namespace kavro;

kavro::VoiceSettingsArray filterSettings (FilterModel model, float drive)
{
    // Value-initialised, so every setting not assigned below is 0.
    kavro::VoiceSettingsArray v {};
    v[settingOsc1Waveform] = 1.0f;
    v[settingOsc1Level] = 0.8f;
    v[settingOsc2Waveform] = 1.0f;
    v[settingOsc2Level] = 0.8f;
    v[settingPulseWidth] = 0.5f;
    v[settingSubOctave] = -1.0f;
    v[settingCutoff] = 2500.0f;
    v[settingResonance] = 0.4f;
    v[settingFilterModel] = (float) model;
    v[settingDrive] = drive;
    v[settingAmpSustain] = 1.0f;
    v[settingFilterSustain] = 1.0f;
    v[settingKeyPitchScale] = 1.0f;
    v[settingBendRangeDown] = 2.0f;
    v[settingBendRangeUp] = 2.0f;
    v[settingOutputLevel] = 1.0f;
    return v;
}

// range(0): filter model; range(1): 1 when the drive ramps in every block.
void filterSection (benchmark::State& state)
{
    const auto model = (FilterModel) state.range (0);
    const bool driveRamps = state.range (1) != 0;

    auto voice = std::make_unique<BasicSynthVoice> (0, nullptr);
    voice->setVoiceParameters (filterSettings (model, 4.0f));
    voice->prepareVoice (bench::kBenchSampleRate, bench::kBenchBlock, 2);

    std::array<float, bench::kBenchBlock> input {};
    // A fixed seed gives the same noise in every run. The unsigned product wraps modulo 2^32; seed
    // / 2^31 lies in [0, 2), so x lies in [-0.5, 0.5).
    std::uint32_t seed = 0x1234567u;
    for (auto& x : input)
    {
        seed = seed * 1664525u + 1013904223u;
        x = 0.5f * ((float) ((double) seed / 2147483648.0) - 1.0f);
    }

    float sink = 0.0f;
    bool high = false;
    for (auto _ : state)
    {
        if (driveRamps)
        {
            // high starts false, so the first block asks for drive 6, the next for 4, and so on:
            // no block repeats the last target. This call is inside the timed loop, so the ramping
            // figures include the cost of handing over the settings, spread over 256 samples.
            high = ! high;
            voice->setVoiceParameters (filterSettings (model, high ? 6.0f : 4.0f));
        }

        // Fetched once per block and passed to every sample; the coefficients step once before
        // each sample is filtered.
        const auto block = voice->beginFilterBlock();
        for (float x : input)
        {
            voice->stepFilterCoefficients (0.0f, true, 0.0f);
            sink += voice->filterSectionSample (x, driveRamps ? 0.6f : 0.43f, 1.0f, block);
        }
        // Keeps the optimiser from dropping the filter calls, whose results go nowhere else.
        benchmark::DoNotOptimize (sink);
    }

    bench::reportPerSample (state);
}
} // namespace

BENCHMARK (filterSection)
    ->ArgNames ({ "model", "driveRamps" })
    ->ArgsProduct ({ { 0, 1, 2, 3 }, { 0, 1 } });
