#pragma once

// Shared by the oscillator, table and sync-unit tests: the sample rates every
// case runs at, a windowed spectrum that tells harmonic from aliased energy, and
// a one-oscillator rig that feeds the kernels the way a voice does.

#include "voice/Noise.h"
#include "voice/OscillatorTables.h"
#include "voice/Oscillators.h"
#include "voice/SyncOscillatorUnit.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <memory>
#include <vector>

namespace kavro::test
{
inline constexpr double kTestSampleRates[] = { 44100.0, 48000.0, 96000.0 };

inline double incrementForHz (double hz, double sampleRate) { return kTwoPi * hz / sampleRate; }

//==============================================================================
// Power spectrum of a signal under a 4-term Blackman-Harris window (side lobes below
// -92 dB), so energy a few bins away from a partial is really somewhere else.
class PowerSpectrum
{
public:
    static constexpr int order = 14;
    static constexpr int size = 1 << order;

    PowerSpectrum (const std::vector<float>& signal, double sampleRateToUse)
        : sampleRate (sampleRateToUse), power ((size_t) size / 2 + 1)
    {
        juce::dsp::FFT fft (order);
        std::vector<float> data ((size_t) size * 2, 0.0f);
        const auto offset = signal.size() > (size_t) size ? signal.size() - (size_t) size : 0;

        for (int n = 0; n < size && (size_t) n + offset < signal.size(); ++n)
        {
            const auto x = 2.0 * juce::MathConstants<double>::pi * n / (size - 1);
            const auto w = 0.35875 - 0.48829 * std::cos (x) + 0.14128 * std::cos (2 * x) - 0.01168 * std::cos (3 * x);
            data[(size_t) n] = float (signal[(size_t) n + offset] * w);
        }

        fft.performFrequencyOnlyForwardTransform (data.data(), true);
        for (size_t k = 0; k < power.size(); ++k)
            power[k] = double (data[k]) * double (data[k]);
    }

    double binHz() const { return sampleRate / size; }

    double totalPower (double fromHz = 0.0) const
    {
        double sum = 0.0;
        for (size_t k = (size_t) std::ceil (fromHz / binHz()); k < power.size(); ++k)
            sum += power[k];
        return sum;
    }

    // Energy within `widthBins` of the frequency (Hz).
    double powerNear (double hz, int widthBins = 6) const
    {
        const auto centre = (int) std::lround (hz / binHz());
        double sum = 0.0;
        for (int k = std::max (0, centre - widthBins); k <= std::min ((int) power.size() - 1, centre + widthBins); ++k)
            sum += power[(size_t) k];
        return sum;
    }

    // Share (dB) of the energy that is neither DC nor within a few bins of a harmonic of
    // one of the fundamentals: for a periodic waveform, that is aliasing.
    double aliasingDb (std::initializer_list<double> fundamentalsHz, int widthBins = 6) const
    {
        std::vector<bool> harmonic (power.size(), false);
        for (int k = 0; k <= widthBins; ++k)
            harmonic[(size_t) k] = true;

        for (auto f0 : fundamentalsHz)
            for (double f = f0; f < sampleRate / 2 + f0; f += f0)
            {
                const auto centre = (int) std::lround (f / binHz());
                for (int k = centre - widthBins; k <= centre + widthBins; ++k)
                    if (k >= 0 && k < (int) power.size())
                        harmonic[(size_t) k] = true;
            }

        double aliased = 0.0, total = 0.0;
        for (size_t k = 0; k < power.size(); ++k)
        {
            total += power[k];
            if (! harmonic[k])
                aliased += power[k];
        }
        return 10.0 * std::log10 (std::max (aliased, 1.0e-30) / std::max (total, 1.0e-30));
    }

private:
    double sampleRate;
    std::vector<double> power;
};

//==============================================================================
// One main oscillator with the state a voice keeps for it, fed to the kernels exactly as
// the voice's oscillator dispatch feeds them. OSC 2 reads no character and has its own
// pulse width.
struct TestOscillator
{
    TestOscillator (bool isOsc1, double sampleRateToUse)
        : osc1 (isOsc1), sampleRate (sampleRateToUse),
          shelf (makeOscillatorShelfCoefficients (sampleRateToUse)),
          syncUnit (std::make_unique<SyncOscillatorUnit>())
    {
        syncUnit->setEnabled (true, 0.0f, 0.0);
        syncUnit->prepare (sampleRate);
        syncUnit->prepareRatioRamp (sampleRate);
    }

    float render (int waveform)
    {
        const auto c = osc1 ? character : 0.0f;
        const auto inc = increment;
        auto y = 0.0f;

        switch (waveform)
        {
            case waveformSine: y = (osc1 && c != 0.0f) ? characterSineSample (phase, inc, c) : plainSineSample (phase); break;
            case waveformSaw: y = sawSample (phase, inc, c, shelf, shelfState); break;
            case waveformSquare: y = squareSample (phase, inc, osc1 ? osc1PulseWidth (c) : pulseWidth); break;
            case waveformTriangle: y = triangleFamilySample (phase, inc, c); break;
            case waveformDualSaw:
                y = dualSawSample (phase, secondaryPhase, inc, dualSawRatio (c), c);
                secondaryPhase = advanceSecondaryPhase (secondaryPhase, inc, dualSawRatio (c));
                break;
            case waveformOctaveSaw:
                y = octaveSawSample (phase, secondaryPhase, inc, c);
                secondaryPhase = advanceSecondaryPhase (secondaryPhase, inc, 2.0);
                break;
            case waveformSync: y = syncUnit->processOscillatorSync (phase, inc); break;
            case waveformWavetable:
                y = osc1 ? osc1WavetableSample (phase, inc, wavetablePosition)
                         : osc2WavetableSample (phase, inc, sampleRate, wavetablePosition, formantLock, formantState);
                break;
            default: break;
        }

        phase = wrapPhase (phase + inc);
        return y;
    }

    // What a silent oscillator does instead of render().
    void advance (int waveform)
    {
        if (waveform == waveformSync)
            syncUnit->processOscillatorSync (phase, increment);
        phase = wrapPhaseOnce (phase + increment);
        if (const auto ratio = secondaryPhaseRatio (waveform, dualSawRatio (character)); osc1 && ratio != 0.0)
            secondaryPhase = advanceSilentSecondaryPhase (secondaryPhase, increment, ratio);
    }

    std::vector<float> renderBlock (int waveform, int numSamples)
    {
        std::vector<float> out ((size_t) numSamples);
        for (auto& x : out)
            x = render (waveform);
        return out;
    }

    bool osc1;
    double sampleRate;
    double phase = 0.0, increment = 0.0, secondaryPhase = 0.0;
    float character = 0.0f;
    double pulseWidth = 0.5;
    float wavetablePosition = 0.0f, formantLock = 0.0f;
    OscillatorShelfCoefficients shelf;
    OscillatorShelfState shelfState;
    FormantLockReadState formantState;
    std::unique_ptr<SyncOscillatorUnit> syncUnit;
};

inline float peakOf (const std::vector<float>& x)
{
    float peak = 0.0f;
    for (auto v : x)
        peak = std::max (peak, std::abs (v));
    return peak;
}

inline bool allFinite (const std::vector<float>& x)
{
    for (auto v : x)
        if (! std::isfinite (v))
            return false;
    return true;
}

} // namespace kavro::test
