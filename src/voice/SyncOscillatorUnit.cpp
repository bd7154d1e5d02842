/*
 * Computes a slave oscillator that restarts when the master phase wraps, at four sub-samples per
 * output sample, and fades the filtered result in for the second input; a ring product of both
 * inputs can be added on top. The setters give ramps new targets and processing moves them one
 * step per sample. prepare must come first, or process returns the plain sum of its inputs. The
 * slave phase and a leftover correction pass from one call to the next.
 */
#include "voice/SyncOscillatorUnit.h"

#include <limits>

namespace kavro
{
namespace
{
constexpr size_t kOversamplingStages = 2; // 2 x 2 = four times the sample rate
constexpr int kSubSamples = 4;
constexpr double kEnableRampSeconds = 0.005;
constexpr double kLevelRampSeconds = 0.02;
constexpr double kRatioRampSeconds = 0.01;

constexpr auto kFilterType = juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR;

} // namespace

//==============================================================================
SyncOscillatorUnit::SyncOscillatorUnit()
    : monoBlock (monoBuffer),
      stereoBlock (stereoBuffer),
      stereoChannel0Block (stereoBlock.getSingleChannelBlock (0))
{
    monoBuffer.clear();
    stereoBuffer.clear();
    ratioRamp.setCurrentAndTarget (1.0);
}

SyncOscillatorUnit::~SyncOscillatorUnit() = default;

void SyncOscillatorUnit::prepare (double sampleRate, Sections sections)
{
    // Oversamplers are created on first need and kept, so a later call with fewer sections does
    // not free them. Creation allocates memory, so this call does not belong on the audio thread.
    if (sections != Sections::none && monoOversampler == nullptr)
        monoOversampler = std::make_unique<juce::dsp::Oversampling<float>> (1, kOversamplingStages, kFilterType, true, false);
    if (sections == Sections::syncAndRing && stereoOversampler == nullptr)
        stereoOversampler = std::make_unique<juce::dsp::Oversampling<float>> (2, kOversamplingStages, kFilterType, true, false);

    if (monoOversampler != nullptr)
    {
        monoOversampler->initProcessing (1);
        monoBuffer.clear();
        // One silent sample is pushed up just to get a block over the oversampler's internal
        // memory, into which process writes its sub-samples directly. It is fetched again each
        // time, since initProcessing may reallocate that memory.
        subSampleBlock = monoOversampler->processSamplesUp (juce::dsp::AudioBlock<const float> (monoBlock));
        jassert (subSampleBlock.getNumSamples() == (size_t) kSubSamples);
    }
    if (stereoOversampler != nullptr)
        stereoOversampler->initProcessing (1);

    prepared = monoOversampler != nullptr;
    enableRamp.setRampLength (sampleRate, kEnableRampSeconds);
    enableRamp.setCurrentAndTarget (enabled ? 1.0f : 0.0f);
    levelRamp.setRampLength (sampleRate, kLevelRampSeconds);
    levelRamp.setCurrentAndTarget (level);

    slavePhase = wrapPhaseOrZero (slavePhase);
    carry = 0.0f;
    resetOversamplers();
}

void SyncOscillatorUnit::prepareRatioRamp (double sampleRate) noexcept
{
    ratioRamp.setRampLength (sampleRate, kRatioRampSeconds);
}

bool SyncOscillatorUnit::setEnabled (bool shouldBeEnabled, float newLevel, double phase) noexcept
{
    newLevel = std::isfinite (newLevel) ? std::clamp (newLevel, 0.0f, 1.0f) : 0.0f;

    // A unit that was fully off starts its slave in step with the master.
    if (shouldBeEnabled && ! enabled && enableRamp.current == 0.0f)
    {
        // Done only from full silence: during a fade-out the slave is still audible, and moving
        // its phase could click.
        slavePhase = wrapPhaseOrZero (phase);
        carry = 0.0f;
        if (monoOversampler != nullptr)
            monoOversampler->reset();
    }

    // The ring path is skipped while its level rests at 0, so its filters may hold old signal when
    // it starts again.
    if (newLevel > 0.0f && level <= 0.0f && levelRamp.current == 0.0f && stereoOversampler != nullptr)
        stereoOversampler->reset();

    const auto changed = shouldBeEnabled != enabled || newLevel != level;
    enabled = shouldBeEnabled;
    level = newLevel;
    enableRamp.setTarget (enabled ? 1.0f : 0.0f);
    levelRamp.setTarget (level);
    return changed;
}

void SyncOscillatorUnit::setShape (float shape) noexcept
{
    shape = std::isfinite (shape) ? std::clamp (shape, 0.0f, 1.0f) : 0.0f;
    if (shape == syncShape)
        return;

    syncShape = shape;
    syncRatio = std::exp2 (4.0 * double (shape)); // 1..16: 0..48 semitones

    ratioRamp.setTarget (syncRatio);
}

double SyncOscillatorUnit::stepRatioRamp() noexcept
{
    return ratioRamp.nextValue();
}

// Puts the ramps straight on their targets, with no fade from earlier values, and starts the slave
// at the given phase.
void SyncOscillatorUnit::rearm (double slavePhaseToStart) noexcept
{
    enableRamp.setCurrentAndTarget (enabled ? 1.0f : 0.0f);
    levelRamp.setCurrentAndTarget (level);
    slavePhase = wrapPhaseOrZero (slavePhaseToStart);
    resetOversamplers();
    ratioRamp.snapToTarget();
}

void SyncOscillatorUnit::resetOversamplers() noexcept
{
    if (monoOversampler != nullptr)
        monoOversampler->reset();
    if (stereoOversampler != nullptr)
        stereoOversampler->reset();
}

float SyncOscillatorUnit::processOscillatorSync (double masterPhase, double masterIncrement) noexcept
{
    const auto ratio = stepRatioRamp();
    const auto slaveIncrement = clampSlaveIncrement (ratio * masterIncrement);
    return process (0.0f, 0.0f, masterPhase, masterIncrement, slaveIncrement, syncWave, 0.5, 1.0f);
}

float SyncOscillatorUnit::process (float a, float b, double masterPhase, double masterIncrement, double slaveIncrement,
                                   int wave, double pulseWidth, float gain) noexcept
{
    if (! prepared)
        return a + b;

    // Runs on after switching off until the fade ends; the exact test against 0 works because the
    // ramp's last step assigns the target.
    if (enabled || enableRamp.current != 0.0f)
    {
        // Samples until the master wraps; no wrap in this sample when the master stands still.
        const auto masterAt = std::isfinite (masterPhase) ? wrapPhase (masterPhase) : 0.0;
        const auto untilWrap = masterIncrement <= 0.0 ? 2.0 : (kTwoPi - masterAt) / masterIncrement;

        const auto s = slaveIncrement / kSubSamples;
        // If the master wraps in 0.6 of a sample this is 2.4, so d runs 2.4, 1.4, 0.4 and the
        // third sub-step holds the wrap. For a standing master it is 8 and d never falls below 5.
        const auto subStepsUntilWrap = kSubSamples * untilWrap;
        auto* subSamples = subSampleBlock.getChannelPointer (0);

        for (int i = 0; i < kSubSamples; ++i)
        {
            auto v = syncWaveShape (slavePhase, s, wave, pulseWidth) + carry;
            carry = 0.0f;
            const auto d = subStepsUntilWrap - i;

            if (d > 0.0 && d <= 1.0)
            {
                // The master wraps inside this sub-step: reset the slave there and spread the
                // jump over this and the next sub-sample.
                const auto before = wrapPhaseOrZero (slavePhase + d * s);
                const auto jump = double (syncWaveShape (0.0, s, wave, pulseWidth) - syncWaveShape (before, s, wave, pulseWidth));
                // The correction has a quadratic weight on either side of the jump. With d = 0.4
                // and a jump of -1, this sub-sample gets -0.18 and the next one 0.08; after the
                // last sub-step the carry waits for the next call.
                v += static_cast<float> (0.5 * jump * (1.0 - d) * (1.0 - d));
                carry = static_cast<float> (-0.5 * jump * d * d);
                slavePhase = wrapPhaseOrZero ((1.0 - d) * s);
            }
            else
            {
                slavePhase = wrapPhaseOrZero (slavePhase + s);
            }

            subSamples[i] = v;
        }

        monoOversampler->processSamplesDown (monoBlock);
        const auto y = monoBuffer.getSample (0, 0);
        const auto r = enableRamp.nextValue();
        // At r = 0 this leaves b alone, at r = 1 the slave replaces it; a is untouched.
        b = b + (gain * y - b) * r;
    }

    const auto u = a + b;

    if ((level > 0.0f || levelRamp.current != 0.0f) && stereoOversampler != nullptr)
    {
        stereoBuffer.setSample (0, 0, a);
        stereoBuffer.setSample (1, 0, b);
        auto up = stereoOversampler->processSamplesUp (juce::dsp::AudioBlock<const float> (stereoBlock));
        auto* left = up.getChannelPointer (0);
        auto* right = up.getChannelPointer (1);

        for (size_t i = 0; i < up.getNumSamples(); ++i)
        {
            // Multiplying creates sums of the input frequencies, so it is done at the higher rate,
            // where they fold back less. Two unit sines give partials of amplitude 0.5, which the
            // factor 2 brings to 1.
            left[i] = 2.0f * left[i] * right[i];
            right[i] = 0.0f;
        }

        stereoOversampler->processSamplesDown (stereoChannel0Block);
        const auto ringLevel = levelRamp.nextValue();
        return u + ringLevel * stereoBuffer.getSample (0, 0);
    }

    return u;
}

} // namespace kavro
