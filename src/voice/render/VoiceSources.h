#pragma once

// One sample of each of the voice's four sources: the two main oscillators by
// their waveform, the sub oscillator and the noise. These dispatch to the
// kernels of voice/Oscillators.h, voice/SyncOscillatorUnit.h and voice/Noise.h
// and add nothing to them, so any render that produces a waveform with those
// kernels itself matches these samples exactly. Audio thread only.

#include "voice/BasicSynthVoice.h"

inline float BasicSynthVoice::renderOscillatorSample (kavro::OscillatorState& osc) noexcept
{
    using namespace kavro;

    // OSC2 has no character: every generator takes 0 for it.
    const bool first = &osc == &osc1;
    const float character = first ? osc1Character : 0.0f;
    float y = 0.0f;

    switch (osc.waveform)
    {
        case waveformSine:
            y = first && osc1SineCharacterOn != 0 ? characterSineSample (osc.phase, osc.increment, osc1Character)
                                                  : plainSineSample (osc.phase);
            break;

        case waveformSaw:
            y = sawSample (osc.phase, osc.increment, character, shelfCoefficients, osc.shelfState);
            break;

        case waveformSquare:
            y = squareSample (osc.phase, osc.increment,
                              first ? osc1PulseWidth (osc1Character) : (double) pulseWidthSmoothed.getCurrent());
            break;

        case waveformTriangle:
            y = triangleFamilySample (osc.phase, osc.increment, character);
            break;

        case waveformDualSaw:
            y = dualSawSample (osc.phase, osc1SecondaryPhase, osc.increment, dualSawRatio, osc1Character);
            osc1SecondaryPhase = advanceSecondaryPhase (osc1SecondaryPhase, osc.increment, dualSawRatio);
            break;

        case waveformOctaveSaw:
            y = octaveSawSample (osc.phase, osc1SecondaryPhase, osc.increment, osc1Character);
            osc1SecondaryPhase = advanceSecondaryPhase (osc1SecondaryPhase, osc.increment, 2.0);
            break;

        case waveformSync:
            y = (first ? osc1SyncUnit : osc2SyncUnit).processOscillatorSync (osc.phase, osc.increment);
            break;

        case waveformWavetable:
            y = first ? osc1WavetableSample (osc.phase, osc.increment, wavetablePosition1Value)
                      : osc2WavetableSample (osc.phase, osc.increment, sampleRate, wavetablePosition2Value,
                                             formantLockValue, formantLockReadState);
            break;

        default:
            break; // an index the settings never produce: silence, the phase still runs
    }

    osc.phase = wrapPhase (osc.phase + osc.increment);
    return y;
}

inline void BasicSynthVoice::advanceOscillatorPhase (kavro::OscillatorState& osc) noexcept
{
    using namespace kavro;

    const bool first = &osc == &osc1;

    // A silent Sync waveform keeps its slave running, so it resumes in time.
    if (osc.waveform == waveformSync)
        (first ? osc1SyncUnit : osc2SyncUnit).processOscillatorSync (osc.phase, osc.increment);

    osc.phase = wrapPhaseOnce (osc.phase + osc.increment);

    if (first)
        if (const double ratio = secondaryPhaseRatio (osc.waveform, dualSawRatio); ratio != 0.0)
            osc1SecondaryPhase = advanceSilentSecondaryPhase (osc1SecondaryPhase, osc.increment, ratio);
}

inline float BasicSynthVoice::renderSubOscillatorSample() noexcept
{
    return kavro::renderSubOscillator (subPhase, osc1.increment, subOctave, subSquare != 0);
}

inline float BasicSynthVoice::renderNoiseSample() noexcept
{
    return kavro::noiseSample (noiseState, noiseColour, noiseFilterState);
}
