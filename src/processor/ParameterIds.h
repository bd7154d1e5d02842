/*
 * Fixes the parameter names and sizes that the rest of the plug-in counts on. The two list macros
 * take a macro X and apply it to one ID after another, so a single list can produce declarations
 * and lookups that stay in step. Their order is not the layout order: osc1Sync is entry 11 here,
 * counted from 0, but parameter 207 in the layout. The LFO, matrix and macro parameters are in
 * neither list, because their IDs are built from a prefix and a number.
 */
#pragma once

// The parameters that have a fixed ID, in the order in which the processor
// caches their raw-value pointers. Each expands to a member `<id>Param`.
#define KAVRO_FIXED_PARAMETER_IDS(X) \
    X(waveform) X(octave) X(pitch) X(osc1FineTune) X(oscLevel) \
    X(waveform2) X(octave2) X(pitch2) X(osc2FineTune) X(oscLevel2) \
    X(osc2PulseWidth) X(osc1Sync) X(osc2Sync) X(osc1SyncWave) X(osc2SyncWave) \
    X(osc1SyncShape) X(osc1Wavetable) X(osc2Wavetable) X(osc1WavetablePosition) X(osc2WavetablePosition) \
    X(osc2FormantLock) X(osc2SyncShape) X(hardSync) X(ringModMix) X(oscMix) \
    X(osc1Character) X(subWaveform) X(subOctave) X(subLevel) X(noiseLevel) \
    X(noiseType) X(osc1Bypass) X(osc2Bypass) X(subBypass) X(noiseBypass) \
    X(cutoff) X(resonance) X(keyFollow) X(filterType) X(filterSlope) \
    X(filterStateMode) X(filterDrive) X(filterEnvAmount) X(filterBypass) X(attack) \
    X(decay) X(sustain) X(release) X(ampCurve) X(ampVelocity) \
    X(ampEnvelopeMode) X(filterAttack) X(filterDecay) X(filterSustain) X(filterRelease) \
    X(filterCurve) X(filterVelocity) X(filterEnvelopeMode) X(voiceMono) X(glide) \
    X(glideCurve) X(triggerMode) X(unisonVoices) X(unisonPerformance) X(unisonDetune) \
    X(unisonSpread) X(unisonWidth) X(mainOctave) X(mainKeyFollow) X(randomPitch) \
    X(analogAmount) X(pitchBendDown) X(pitchBendUp) X(tune) X(master)

// The effect parameters, cached after the voice push state.
#define KAVRO_EFFECT_PARAMETER_IDS(X) \
    X(fxPhaserRate) X(fxPhaserDepth) X(fxPhaserFeedback) X(fxPhaserMix) X(fxPhaserLowCut) \
    X(fxPhaserHighCut) X(fxPhaserSync) X(fxPhaserPhase) X(fxPhaserShift) X(fxPhaserBypass) \
    X(fxChorusMode) X(fxChorusRate) X(fxChorusDepth) X(fxChorusDelay) X(fxChorusFeedback) \
    X(fxChorusMix) X(fxChorusWidth) X(fxChorusSync) X(fxChorusPhase) X(fxChorusBypass) \
    X(fxDelayTime) X(fxDelayFeedback) X(fxDelayMix) X(fxDelayTone) X(fxDelaySpread) \
    X(fxDelayHighCut) X(fxDelaySync) X(fxDelayLR) X(fxDelayFeedbackLR) X(fxDelayMode) \
    X(fxDelayBypass) X(fxReverbPredelay) X(fxReverbSize) X(fxReverbDamping) X(fxReverbHighCut) \
    X(fxReverbWidth) X(fxReverbMix) X(fxReverbMainTime) X(fxReverbHighTime) X(fxReverbHighFreq) \
    X(fxReverbLowTime) X(fxReverbLowFreq) X(fxReverbChorusing) X(fxReverbChorusRate) X(fxReverbChorusDepth) \
    X(fxReverbBypass)

namespace kavro
{
// Also the number of rows in kLfoDefaults; a row left out there would be filled with zeros.
inline constexpr int kNumLfos = 3;
// Unipolar is not counted: it sits in a separate group at the end of the layout.
inline constexpr int kLfoParamsPerLfo = 6; // Wave, Shape, Phase, Rate, Sync, Retrig
inline constexpr int kNumMacros = 8;
inline constexpr int kNumMatrixSlots = 16;
// The lists above name 75 + 46 = 121 parameters; the numbered families add 21 for the LFOs, 96 for
// the matrix and 8 for the macros. A static_assert in ParameterTable.h ties this number to the
// tables.
inline constexpr int kNumParameters = 246;
inline constexpr int kNumFactoryPrograms = 51;
inline constexpr int kNumVoices = 40;
} // namespace kavro
