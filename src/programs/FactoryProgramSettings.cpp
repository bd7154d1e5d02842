/*
 * Holds the sound data for the factory programs as compile-time tables and hands out one program's
 * record by index. Each array lists parameter ids with a value and the kind of setter to use;
 * settingsOf joins an array to its length and an optional arpeggiator record, and kProgramSettings
 * puts the results in program order. The loader resets every parameter first, then walks the
 * record, so a parameter missing from an array stays at its default. The tables are constexpr, so
 * concurrent readers share no mutable state. A value must match its setter: plain "lfo1Retrig" 2.0
 * and normalised 1.0 both mean the last of three positions.
 */
#include "programs/FactoryPrograms.h"

#include <iterator>

// The settings of the 51 programs, each applied in its order on top of the
// parameter defaults. Programs 1 to 29 give normalised positions, programs 30
// to 50 plain values in each parameter's own units; programs 30 to 50 begin
// with the same thirteen envelope, effect-mix, LFO-sync and volume settings.
namespace kavro
{
namespace
{
// One unsigned comparison rejects negative indexes and those past the end.
bool isProgramIndex (int index) noexcept
{
    // Converting a negative int to unsigned wraps it to a huge value, so it fails the same test as
    // an index that is too large. With 51 programs, 0 and 50 pass and 51 fails, while -1 becomes
    // 4294967295 for a 32-bit int and fails too. Both casts are needed: they keep the two sides
    // the same type, and without the one on index, -1 would count as less than 51 in a signed
    // comparison and reach the table lookup.
    return (unsigned) index < (unsigned) kNumFactoryPrograms;
}

//==============================================================================
// 0 "Init Patch": oscillator 1 alone at its defaults, everything else bypassed
// or silent, and no modulation routed.
constexpr FactorySetting kInitPatchSettings[] = {
    switchSetting ("osc1Bypass", false),
    switchSetting ("osc2Bypass", true),
    switchSetting ("subBypass", true),
    switchSetting ("noiseBypass", true),
    plainSetting ("oscLevel2", 0.0f),
    plainSetting ("subLevel", 0.0f),
    plainSetting ("noiseLevel", 0.0f),
    switchSetting ("filterBypass", true),
    switchSetting ("hardSync", false),
    switchSetting ("osc1Sync", false),
    switchSetting ("osc2Sync", false),
    plainSetting ("ringModMix", 0.0f),
    switchSetting ("fxPhaserBypass", true),
    switchSetting ("fxChorusBypass", true),
    switchSetting ("fxDelayBypass", true),
    switchSetting ("fxReverbBypass", true),
    plainSetting ("fxPhaserMix", 0.0f),
    plainSetting ("fxChorusMix", 0.0f),
    plainSetting ("fxDelayMix", 0.0f),
    plainSetting ("fxReverbMix", 0.0f),
    plainSetting ("matrix1Depth", 0.0f),
    plainSetting ("matrix2Depth", 0.0f),
    plainSetting ("matrix3Depth", 0.0f),
    plainSetting ("matrix4Depth", 0.0f),
    plainSetting ("matrix5Depth", 0.0f),
    plainSetting ("matrix6Depth", 0.0f),
    plainSetting ("matrix7Depth", 0.0f),
    plainSetting ("matrix8Depth", 0.0f),
    plainSetting ("matrix9Depth", 0.0f),
    plainSetting ("matrix10Depth", 0.0f),
    plainSetting ("matrix11Depth", 0.0f),
    plainSetting ("matrix12Depth", 0.0f),
    plainSetting ("matrix13Depth", 0.0f),
    plainSetting ("matrix14Depth", 0.0f),
    plainSetting ("matrix15Depth", 0.0f),
    plainSetting ("matrix16Depth", 0.0f),
};

// 1 "Bass": saw over a square an octave down and a sine sub, driven State 12 filter, legato glide, dry.
constexpr FactorySetting kBassSettings[] = {
    normalisedSetting ("oscLevel", 0.78f), normalisedSetting ("octave2", 0.25f),
    normalisedSetting ("oscLevel2", 0.53999996f), normalisedSetting ("osc2PulseWidth", 0.50625f),
    normalisedSetting ("subLevel", 0.32f), normalisedSetting ("cutoff", 0.26416168f),
    normalisedSetting ("resonance", 0.26315787f), normalisedSetting ("filterType", 1.0f),
    normalisedSetting ("filterDrive", 0.40532172f), normalisedSetting ("filterEnvAmount", 0.80999994f),
    normalisedSetting ("attack", 0.0f), normalisedSetting ("decay", 0.24638124f), normalisedSetting ("sustain", 0.5f),
    normalisedSetting ("release", 0.25056508f), normalisedSetting ("ampCurve", 0.39999998f),
    normalisedSetting ("ampEnvelopeMode", 1.0f), normalisedSetting ("filterAttack", 0.06746667f),
    normalisedSetting ("filterDecay", 0.3397993f), normalisedSetting ("filterSustain", 0.19999999f),
    normalisedSetting ("filterRelease", 0.27332264f), normalisedSetting ("filterEnvelopeMode", 1.0f),
    normalisedSetting ("voiceMono", 1.0f), normalisedSetting ("glide", 0.22819918f),
    normalisedSetting ("triggerMode", 1.0f), normalisedSetting ("analogAmount", 0.2f),
    normalisedSetting ("fxPhaserBypass", 1.0f), normalisedSetting ("fxChorusBypass", 1.0f),
    normalisedSetting ("fxDelayMix", 0.04f), normalisedSetting ("fxDelayBypass", 1.0f),
    normalisedSetting ("fxReverbMix", 0.04f), normalisedSetting ("fxReverbBypass", 1.0f),
};

// 2 "Bright Lead": bright saw lead, legato glide, vibrato on the mod wheel, ping-pong delay.
constexpr FactorySetting kBrightLeadSettings[] = {
    normalisedSetting ("oscLevel", 0.82f), normalisedSetting ("osc1Character", 0.22000001f),
    normalisedSetting ("osc2FineTune", 0.535f), normalisedSetting ("osc2PulseWidth", 0.5f),
    normalisedSetting ("subLevel", 0.16f), normalisedSetting ("cutoff", 0.6228324f),
    normalisedSetting ("resonance", 0.2842105f), normalisedSetting ("keyFollow", 0.5f),
    normalisedSetting ("filterDrive", 0.3380617f), normalisedSetting ("filterEnvAmount", 0.675f),
    normalisedSetting ("attack", 0.093804926f), normalisedSetting ("decay", 0.45953366f),
    normalisedSetting ("sustain", 0.82f), normalisedSetting ("release", 0.3008775f),
    normalisedSetting ("filterAttack", 0.08306121f), normalisedSetting ("filterDecay", 0.41281313f),
    normalisedSetting ("filterSustain", 0.55f), normalisedSetting ("filterRelease", 0.33033746f),
    normalisedSetting ("voiceMono", 1.0f), normalisedSetting ("glide", 0.22122319f),
    normalisedSetting ("triggerMode", 1.0f), normalisedSetting ("analogAmount", 0.18f),
    normalisedSetting ("pitchBendDown", 0.09090909f), normalisedSetting ("pitchBendUp", 0.09090909f),
    normalisedSetting ("master", 0.71999997f), normalisedSetting ("lfo1Wave", 0.0f),
    normalisedSetting ("lfo1Rate", 0.63615924f), normalisedSetting ("lfo1Sync", 0.0f),
    normalisedSetting ("lfo1Retrig", 0.0f), normalisedSetting ("matrix1Source", 0.4f),
    normalisedSetting ("matrix1Modifier", 0.1f), normalisedSetting ("matrix1Depth", 0.515f),
    normalisedSetting ("matrix1Destination", 0.06896552f), normalisedSetting ("fxPhaserMix", 0.0f),
    normalisedSetting ("fxChorusRate", 0.039039038f), normalisedSetting ("fxChorusDepth", 0.39999998f),
    normalisedSetting ("fxChorusMix", 0.16f), normalisedSetting ("fxChorusWidth", 0.79999995f),
    normalisedSetting ("fxDelayTime", 0.5479578f), normalisedSetting ("fxDelayFeedback", 0.35789475f),
    normalisedSetting ("fxDelayMix", 0.22f), normalisedSetting ("fxDelaySpread", 0.5f),
    normalisedSetting ("fxDelayHighCut", 0.64798236f), normalisedSetting ("fxDelayMode", 1.0f),
    normalisedSetting ("fxReverbPredelay", 0.024f), normalisedSetting ("fxReverbSize", 0.45f),
    normalisedSetting ("fxReverbMix", 0.14f),
};

// 3 "Deep Sub Bass": sine and triangle an octave down over a strong sub, dark and dry.
constexpr FactorySetting kDeepSubBassSettings[] = {
    normalisedSetting ("waveform", 0.0f), normalisedSetting ("osc1FineTune", 0.515f),
    normalisedSetting ("oscLevel", 0.85999995f), normalisedSetting ("osc1Character", 0.080000006f),
    normalisedSetting ("waveform2", 1.0f), normalisedSetting ("octave2", 0.25f),
    normalisedSetting ("oscLevel2", 0.29999998f), normalisedSetting ("subWaveform", 0.0f),
    normalisedSetting ("subOctave", 1.0f), normalisedSetting ("subLevel", 0.62f),
    normalisedSetting ("noiseBypass", 1.0f), normalisedSetting ("cutoff", 0.24995859f),
    normalisedSetting ("resonance", 0.07368422f), normalisedSetting ("keyFollow", 0.14999999f),
    normalisedSetting ("filterType", 0.33333334f), normalisedSetting ("filterDrive", 0.23904571f),
    normalisedSetting ("filterEnvAmount", 0.56f), normalisedSetting ("attack", 0.08306121f),
    normalisedSetting ("decay", 0.501018f), normalisedSetting ("sustain", 0.9f),
    normalisedSetting ("release", 0.28321248f), normalisedSetting ("ampCurve", 0.575f),
    normalisedSetting ("ampVelocity", 0.5f), normalisedSetting ("ampEnvelopeMode", 1.0f),
    normalisedSetting ("filterCurve", 0.45f), normalisedSetting ("filterVelocity", 0.29999998f),
    normalisedSetting ("filterEnvelopeMode", 1.0f), normalisedSetting ("voiceMono", 1.0f),
    normalisedSetting ("glide", 0.16194485f), normalisedSetting ("glideCurve", 0.65f),
    normalisedSetting ("triggerMode", 1.0f), normalisedSetting ("analogAmount", 0.120000005f),
    normalisedSetting ("pitchBendDown", 1.0f), normalisedSetting ("master", 0.78f),
    normalisedSetting ("fxPhaserBypass", 1.0f), normalisedSetting ("fxChorusBypass", 1.0f),
    normalisedSetting ("fxDelayMix", 0.02f), normalisedSetting ("fxDelayBypass", 1.0f),
    normalisedSetting ("fxReverbMix", 0.03f), normalisedSetting ("fxReverbBypass", 1.0f),
};

// 4 "Acid Mono": resonant ladder saw with a snappy filter envelope and legato slides.
constexpr FactorySetting kAcidMonoSettings[] = {
    normalisedSetting ("oscLevel", 0.9f), normalisedSetting ("osc1Character", 0.120000005f),
    normalisedSetting ("octave2", 0.5f), normalisedSetting ("oscLevel2", 0.19999999f),
    normalisedSetting ("osc2PulseWidth", 0.50000006f), normalisedSetting ("subLevel", 0.099999994f),
    normalisedSetting ("cutoff", 0.22177938f), normalisedSetting ("resonance", 0.85263157f),
    normalisedSetting ("keyFollow", 0.35f), normalisedSetting ("filterType", 0.0f),
    normalisedSetting ("filterDrive", 0.45f), normalisedSetting ("filterEnvAmount", 0.89f),
    normalisedSetting ("attack", 0.0f), normalisedSetting ("decay", 0.3654017f), normalisedSetting ("sustain", 0.7f),
    normalisedSetting ("release", 0.22158717f), normalisedSetting ("ampCurve", 0.59999996f),
    normalisedSetting ("ampVelocity", 0.79999995f), normalisedSetting ("filterAttack", 0.0f),
    normalisedSetting ("filterDecay", 0.3397993f), normalisedSetting ("filterSustain", 0.049999997f),
    normalisedSetting ("filterRelease", 0.25056508f), normalisedSetting ("filterCurve", 0.65f),
    normalisedSetting ("filterVelocity", 0.45f), normalisedSetting ("voiceMono", 1.0f),
    normalisedSetting ("glide", 0.24771121f), normalisedSetting ("glideCurve", 0.7f),
    normalisedSetting ("triggerMode", 1.0f), normalisedSetting ("pitchBendDown", 1.0f),
    normalisedSetting ("pitchBendUp", 1.0f), normalisedSetting ("master", 0.7f),
    normalisedSetting ("lfo1Phase", 0.25f), normalisedSetting ("lfo1Retrig", 1.0f),
    normalisedSetting ("matrix1Source", 0.4f), normalisedSetting ("matrix1Modifier", 0.1f),
    normalisedSetting ("matrix1Depth", 0.65f), normalisedSetting ("matrix2Source", 0.2f),
    normalisedSetting ("matrix2Depth", 0.59999996f), normalisedSetting ("matrix2Destination", 0.3448276f),
    normalisedSetting ("fxPhaserMix", 0.0f), normalisedSetting ("fxDelayTime", 0.42172122f),
    normalisedSetting ("fxDelayFeedback", 0.44210526f), normalisedSetting ("fxDelayMix", 0.17999999f),
    normalisedSetting ("fxDelayTone", 0.45f), normalisedSetting ("fxDelaySpread", 0.39999998f),
    normalisedSetting ("fxDelayHighCut", 0.5241175f), normalisedSetting ("fxDelaySync", 1.0f),
    normalisedSetting ("fxDelayFeedbackLR", 0.39999998f), normalisedSetting ("fxDelayMode", 1.0f),
    normalisedSetting ("fxReverbPredelay", 0.02f), normalisedSetting ("fxReverbSize", 0.28f),
    normalisedSetting ("fxReverbDamping", 0.59999996f), normalisedSetting ("fxReverbHighCut", 0.68078125f),
    normalisedSetting ("fxReverbMix", 0.08f),
};

// 5 "Wide Poly": detuned DualSaw and saw stack, wide unison and chorus.
constexpr FactorySetting kWidePolySettings[] = {
    normalisedSetting ("waveform", 0.8f), normalisedSetting ("osc1FineTune", 0.53f),
    normalisedSetting ("osc1Character", 0.6f), normalisedSetting ("waveform2", 0.33333334f),
    normalisedSetting ("osc2FineTune", 0.455f), normalisedSetting ("cutoff", 0.6845815f),
    normalisedSetting ("attack", 0.18527152f), normalisedSetting ("decay", 0.56589395f),
    normalisedSetting ("sustain", 0.79999995f), normalisedSetting ("release", 0.45960462f),
    normalisedSetting ("unisonVoices", 0.5f), normalisedSetting ("unisonDetune", 0.35f),
    normalisedSetting ("unisonSpread", 0.79999995f), normalisedSetting ("unisonWidth", 1.0f),
    normalisedSetting ("fxPhaserMix", 0.099999994f), normalisedSetting ("fxChorusDepth", 0.55f),
    normalisedSetting ("fxChorusMix", 0.29999998f), normalisedSetting ("fxChorusWidth", 1.0f),
    normalisedSetting ("fxDelayMix", 0.12f), normalisedSetting ("fxReverbMix", 0.24f),
};

// 6 "Soft Keys": soft triangle and sine keys through the state filter, ensemble chorus.
constexpr FactorySetting kSoftKeysSettings[] = {
    normalisedSetting ("waveform", 0.6f), normalisedSetting ("osc1Character", 0.3f),
    normalisedSetting ("waveform2", 0.0f), normalisedSetting ("octave2", 0.75f),
    normalisedSetting ("oscLevel2", 0.34f), normalisedSetting ("subLevel", 0.12f),
    normalisedSetting ("cutoff", 0.48733523f), normalisedSetting ("resonance", 0.052631572f),
    normalisedSetting ("keyFollow", 0.59999996f), normalisedSetting ("filterType", 1.0f),
    normalisedSetting ("filterEnvAmount", 0.65999997f), normalisedSetting ("attack", 0.1093403f),
    normalisedSetting ("decay", 0.6169413f), normalisedSetting ("sustain", 0.35f),
    normalisedSetting ("release", 0.42618644f), normalisedSetting ("ampCurve", 0.39999998f),
    normalisedSetting ("ampVelocity", 0.7f), normalisedSetting ("filterRelease", 0.42618644f),
    normalisedSetting ("filterVelocity", 0.39999998f), normalisedSetting ("analogAmount", 0.14f),
    normalisedSetting ("pitchBendUp", 0.09090909f), normalisedSetting ("master", 0.55f),
    normalisedSetting ("lfo1Wave", 0.0f), normalisedSetting ("lfo1Rate", 0.24028859f),
    normalisedSetting ("lfo1Sync", 0.0f), normalisedSetting ("lfo1Retrig", 0.0f),
    normalisedSetting ("matrix1Source", 0.4f), normalisedSetting ("matrix1Depth", 0.52f),
    normalisedSetting ("matrix2Source", 0.2f), normalisedSetting ("matrix2Depth", 0.625f),
    normalisedSetting ("matrix2Destination", 0.20689656f), normalisedSetting ("fxPhaserMix", 0.0f),
    normalisedSetting ("fxChorusRate", 0.029029028f), normalisedSetting ("fxChorusDepth", 0.5f),
    normalisedSetting ("fxChorusFeedback", 0.56315786f), normalisedSetting ("fxChorusMix", 0.32f),
    normalisedSetting ("fxChorusWidth", 0.9f), normalisedSetting ("fxDelayTime", 0.5713315f),
    normalisedSetting ("fxDelayFeedback", 0.2631579f), normalisedSetting ("fxDelayMix", 0.08f),
    normalisedSetting ("fxReverbPredelay", 0.036f), normalisedSetting ("fxReverbSize", 0.5f),
    normalisedSetting ("fxReverbDamping", 0.55f), normalisedSetting ("fxReverbWidth", 1.0f),
    normalisedSetting ("fxReverbMix", 0.22f), normalisedSetting ("fxReverbHighTime", 0.325f),
    normalisedSetting ("fxReverbHighFreq", 0.5506467f), normalisedSetting ("fxReverbLowFreq", 0.46848157f),
    normalisedSetting ("fxChorusMode", 1.0f),
};

// 7 "Glass Keys": sine and a fifth-up triangle with a touch of ring modulation, long bell decay.
constexpr FactorySetting kGlassKeysSettings[] = {
    normalisedSetting ("waveform", 0.0f), normalisedSetting ("oscLevel", 0.76f),
    normalisedSetting ("osc1Character", 0.45000002f), normalisedSetting ("waveform2", 1.0f),
    normalisedSetting ("octave2", 0.75f), normalisedSetting ("pitch2", 0.7916667f),
    normalisedSetting ("osc2FineTune", 0.515f), normalisedSetting ("oscLevel2", 0.38f),
    normalisedSetting ("cutoff", 0.7555298f), normalisedSetting ("keyFollow", 0.7f),
    normalisedSetting ("filterType", 1.0f), normalisedSetting ("filterEnvAmount", 0.59999996f),
    normalisedSetting ("attack", 0.06746667f), normalisedSetting ("decay", 0.6788235f),
    normalisedSetting ("sustain", 0.12f), normalisedSetting ("release", 0.5248096f),
    normalisedSetting ("ampVelocity", 0.79999995f), normalisedSetting ("filterAttack", 0.06746667f),
    normalisedSetting ("filterRelease", 0.50107443f), normalisedSetting ("master", 0.7f),
    normalisedSetting ("matrix1Source", 0.2f), normalisedSetting ("matrix1Depth", 0.65f),
    normalisedSetting ("matrix1Destination", 0.27586207f), normalisedSetting ("fxPhaserMix", 0.06f),
    normalisedSetting ("fxChorusDepth", 0.39999998f), normalisedSetting ("fxChorusMix", 0.22f),
    normalisedSetting ("fxDelayTime", 0.60897803f), normalisedSetting ("fxDelayFeedback", 0.4f),
    normalisedSetting ("fxDelayMix", 0.16f), normalisedSetting ("fxDelaySpread", 0.59999996f),
    normalisedSetting ("fxDelayHighCut", 0.73878443f), normalisedSetting ("fxDelayMode", 0.5f),
    normalisedSetting ("fxReverbPredelay", 0.06f), normalisedSetting ("fxReverbSize", 0.62f),
    normalisedSetting ("fxReverbDamping", 0.29999998f), normalisedSetting ("fxReverbHighCut", 0.8792345f),
    normalisedSetting ("fxReverbWidth", 1.0f), normalisedSetting ("fxReverbMix", 0.29999998f),
    normalisedSetting ("fxReverbMainTime", 0.7077801f), normalisedSetting ("fxReverbChorusing", 1.0f),
    normalisedSetting ("fxReverbChorusRate", 0.5412294f), normalisedSetting ("fxReverbChorusDepth", 0.39999998f),
    normalisedSetting ("ringModMix", 0.18f), normalisedSetting ("fxChorusMode", 1.0f),
};

// 8 "Tight Pluck": short square and an octave-up saw through the OTA filter, no sustain.
constexpr FactorySetting kTightPluckSettings[] = {
    normalisedSetting ("waveform", 0.4f), normalisedSetting ("oscLevel", 0.84f),
    normalisedSetting ("osc1Character", 0.2f), normalisedSetting ("waveform2", 0.33333334f),
    normalisedSetting ("pitch2", 1.0f), normalisedSetting ("oscLevel2", 0.5f),
    normalisedSetting ("cutoff", 0.3032384f), normalisedSetting ("resonance", 0.36842105f),
    normalisedSetting ("keyFollow", 0.45f), normalisedSetting ("filterType", 0.6666667f),
    normalisedSetting ("filterEnvAmount", 0.84999996f), normalisedSetting ("attack", 0.0f),
    normalisedSetting ("decay", 0.34882584f), normalisedSetting ("sustain", 0.0f),
    normalisedSetting ("release", 0.27332264f), normalisedSetting ("ampCurve", 0.675f),
    normalisedSetting ("ampVelocity", 0.59999996f), normalisedSetting ("filterAttack", 0.0f),
    normalisedSetting ("filterDecay", 0.30867994f), normalisedSetting ("filterSustain", 0.0f),
    normalisedSetting ("filterRelease", 0.26251912f), normalisedSetting ("filterCurve", 0.625f),
    normalisedSetting ("filterVelocity", 0.5f), normalisedSetting ("randomPitch", 0.04f),
    normalisedSetting ("master", 0.48f), normalisedSetting ("matrix1Source", 0.2f),
    normalisedSetting ("matrix1Depth", 0.59999996f), normalisedSetting ("fxPhaserMix", 0.0f),
    normalisedSetting ("fxChorusRate", 0.059059057f), normalisedSetting ("fxChorusMix", 0.12f),
    normalisedSetting ("fxDelayTime", 0.47073007f), normalisedSetting ("fxDelayMix", 0.12f),
    normalisedSetting ("fxDelayTone", 0.5f), normalisedSetting ("fxDelayHighCut", 0.57963854f),
    normalisedSetting ("fxDelaySync", 1.0f), normalisedSetting ("fxReverbDamping", 0.59999996f),
    normalisedSetting ("fxReverbMix", 0.12f),
};

// 9 "Space Pluck": triangle pluck an octave up into long delay and a large reverb.
constexpr FactorySetting kSpacePluckSettings[] = {
    normalisedSetting ("waveform", 0.6f), normalisedSetting ("waveform2", 0.0f), normalisedSetting ("octave2", 0.75f),
    normalisedSetting ("oscLevel2", 0.45f), normalisedSetting ("cutoff", 0.52460724f),
    normalisedSetting ("attack", 0.0f), normalisedSetting ("decay", 0.43503022f), normalisedSetting ("sustain", 0.0f),
    normalisedSetting ("release", 0.45960462f), normalisedSetting ("filterDecay", 0.37307027f),
    normalisedSetting ("filterSustain", 0.0f), normalisedSetting ("mainOctave", 0.6666667f),
    normalisedSetting ("fxPhaserMix", 0.099999994f), normalisedSetting ("fxDelayTime", 0.5907118f),
    normalisedSetting ("fxDelayFeedback", 0.6105263f), normalisedSetting ("fxDelayMix", 0.42f),
    normalisedSetting ("fxDelayMode", 1.0f), normalisedSetting ("fxReverbSize", 0.84999996f),
    normalisedSetting ("fxReverbMix", 0.45999998f),
};

// 10 "Cinematic Pad": slow DualSaw pad with unison and an octave-down saw, a macro sets the filter sweep.
constexpr FactorySetting kCinematicPadSettings[] = {
    normalisedSetting ("waveform", 0.8f), normalisedSetting ("oscLevel", 0.71999997f),
    normalisedSetting ("osc1Character", 0.70000005f), normalisedSetting ("waveform2", 0.33333334f),
    normalisedSetting ("octave2", 0.25f), normalisedSetting ("osc2FineTune", 0.53f),
    normalisedSetting ("subLevel", 0.19999999f), normalisedSetting ("noiseLevel", 0.03f),
    normalisedSetting ("cutoff", 0.40037534f), normalisedSetting ("keyFollow", 0.29999998f),
    normalisedSetting ("filterType", 0.33333334f), normalisedSetting ("filterDrive", 0.20701966f),
    normalisedSetting ("filterEnvAmount", 0.65f), normalisedSetting ("attack", 0.6391439f),
    normalisedSetting ("decay", 0.7450445f), normalisedSetting ("sustain", 0.84999996f),
    normalisedSetting ("release", 0.7450601f), normalisedSetting ("ampCurve", 0.35f),
    normalisedSetting ("ampEnvelopeMode", 1.0f), normalisedSetting ("filterAttack", 0.7053735f),
    normalisedSetting ("filterDecay", 0.81222194f), normalisedSetting ("filterSustain", 0.59999996f),
    normalisedSetting ("filterRelease", 0.71918714f), normalisedSetting ("unisonVoices", 0.5f),
    normalisedSetting ("unisonDetune", 0.3f), normalisedSetting ("unisonSpread", 0.75f),
    normalisedSetting ("unisonWidth", 0.95f), normalisedSetting ("randomPitch", 0.08f),
    normalisedSetting ("analogAmount", 0.3f), normalisedSetting ("master", 0.42f),
    normalisedSetting ("lfo1Wave", 0.0f), normalisedSetting ("lfo1Rate", 0.16188365f),
    normalisedSetting ("lfo1Sync", 0.0f), normalisedSetting ("lfo1Retrig", 0.0f),
    normalisedSetting ("lfo2Wave", 0.16666667f), normalisedSetting ("lfo2Phase", 0.25f),
    normalisedSetting ("lfo2Rate", 0.13093884f), normalisedSetting ("matrix1Modifier", 0.4f),
    normalisedSetting ("matrix1Depth", 0.56f), normalisedSetting ("matrix2Source", 0.5f),
    normalisedSetting ("matrix2Depth", 0.53999996f), normalisedSetting ("matrix2Destination", 0.27586207f),
    normalisedSetting ("fxPhaserMix", 0.12f), normalisedSetting ("fxChorusMix", 0.26f),
    normalisedSetting ("fxDelayTime", 0.6506793f), normalisedSetting ("fxDelayFeedback", 0.4736842f),
    normalisedSetting ("fxDelayMix", 0.19999999f), normalisedSetting ("fxReverbPredelay", 0.09f),
    normalisedSetting ("fxReverbSize", 0.88f), normalisedSetting ("fxReverbMix", 0.42f),
    normalisedSetting ("fxReverbMainTime", 0.90130866f), normalisedSetting ("fxChorusMode", 1.0f),
    normalisedSetting ("macro1", 0.5f), normalisedSetting ("matrix1MacroSource", 0.125f),
};

// 11 "Dream Pad": OctaveSaw and triangle pad with long swell, chorus, phaser and a large reverb.
constexpr FactorySetting kDreamPadSettings[] = {
    normalisedSetting ("waveform", 1.0f), normalisedSetting ("oscLevel", 0.7f),
    normalisedSetting ("osc1Character", 0.4f), normalisedSetting ("waveform2", 1.0f),
    normalisedSetting ("pitch2", 1.0f), normalisedSetting ("osc2FineTune", 0.475f),
    normalisedSetting ("subLevel", 0.099999994f), normalisedSetting ("cutoff", 0.4592008f),
    normalisedSetting ("keyFollow", 0.35f), normalisedSetting ("filterType", 1.0f),
    normalisedSetting ("filterEnvAmount", 0.59f), normalisedSetting ("attack", 0.6967843f),
    normalisedSetting ("decay", 0.7053735f), normalisedSetting ("sustain", 0.9f),
    normalisedSetting ("release", 0.7689913f), normalisedSetting ("ampEnvelopeMode", 1.0f),
    normalisedSetting ("unisonVoices", 0.25f), normalisedSetting ("unisonDetune", 0.225f),
    normalisedSetting ("unisonWidth", 1.0f), normalisedSetting ("analogAmount", 0.22000001f),
    normalisedSetting ("master", 0.5f), normalisedSetting ("lfo1Shape", 0.59999996f),
    normalisedSetting ("lfo1Rate", 0.19601049f), normalisedSetting ("lfo1Sync", 0.0f),
    normalisedSetting ("lfo1Retrig", 0.0f), normalisedSetting ("matrix1Source", 0.4f),
    normalisedSetting ("matrix1Depth", 0.575f), normalisedSetting ("matrix1Destination", 0.27586207f),
    normalisedSetting ("fxPhaserRate", 0.014014014f), normalisedSetting ("fxPhaserMix", 0.17999999f),
    normalisedSetting ("fxChorusRate", 0.024024025f), normalisedSetting ("fxChorusDepth", 0.59999996f),
    normalisedSetting ("fxChorusFeedback", 0.6052632f), normalisedSetting ("fxChorusMix", 0.34f),
    normalisedSetting ("fxReverbSize", 0.91999996f), normalisedSetting ("fxReverbDamping", 0.45f),
    normalisedSetting ("fxReverbMix", 0.5f), normalisedSetting ("fxReverbMainTime", 0.952218f),
    normalisedSetting ("fxReverbHighFreq", 0.70183265f), normalisedSetting ("fxReverbLowFreq", 0.4280571f),
    normalisedSetting ("fxReverbChorusing", 1.0f), normalisedSetting ("fxReverbChorusRate", 0.43808582f),
    normalisedSetting ("fxReverbChorusDepth", 0.5f), normalisedSetting ("fxChorusMode", 1.0f),
};

// 12 "Sync Lead": hard-synced saw lead with the sync shape swept by LFO 1, legato glide.
constexpr FactorySetting kSyncLeadSettings[] = {
    normalisedSetting ("oscLevel", 0.78f), normalisedSetting ("waveform2", 0.33333334f),
    normalisedSetting ("octave2", 0.25f), normalisedSetting ("oscLevel2", 0.45f),
    normalisedSetting ("cutoff", 0.6626696f), normalisedSetting ("resonance", 0.22105263f),
    normalisedSetting ("keyFollow", 0.5f), normalisedSetting ("filterDrive", 0.4140393f),
    normalisedSetting ("filterEnvAmount", 0.65f), normalisedSetting ("attack", 0.08306121f),
    normalisedSetting ("decay", 0.43503022f), normalisedSetting ("sustain", 0.79999995f),
    normalisedSetting ("release", 0.31269163f), normalisedSetting ("filterAttack", 0.06746667f),
    normalisedSetting ("filterDecay", 0.3907841f), normalisedSetting ("filterSustain", 0.59999996f),
    normalisedSetting ("voiceMono", 1.0f), normalisedSetting ("glide", 0.20639758f),
    normalisedSetting ("triggerMode", 1.0f), normalisedSetting ("analogAmount", 0.120000005f),
    normalisedSetting ("pitchBendDown", 0.54545456f), normalisedSetting ("pitchBendUp", 0.54545456f),
    normalisedSetting ("master", 0.7f), normalisedSetting ("lfo1Wave", 0.16666667f),
    normalisedSetting ("lfo1Rate", 0.32276395f), normalisedSetting ("lfo1Sync", 0.0f),
    normalisedSetting ("lfo1Retrig", 1.0f), normalisedSetting ("matrix1Source", 0.4f),
    normalisedSetting ("matrix1Depth", 0.7f), normalisedSetting ("matrix1Destination", 0.27586207f),
    normalisedSetting ("matrix2Source", 0.1f), normalisedSetting ("matrix2Depth", 0.65f),
    normalisedSetting ("matrix2Destination", 0.0f), normalisedSetting ("fxPhaserMix", 0.0f),
    normalisedSetting ("fxChorusMix", 0.099999994f), normalisedSetting ("fxDelayTime", 0.5225692f),
    normalisedSetting ("fxDelayFeedback", 0.37894735f), normalisedSetting ("fxDelayMix", 0.19999999f),
    normalisedSetting ("fxDelayHighCut", 0.66801953f), normalisedSetting ("fxDelayMode", 1.0f),
    normalisedSetting ("fxReverbSize", 0.39999998f), normalisedSetting ("fxReverbMix", 0.12f),
    normalisedSetting ("hardSync", 1.0f), normalisedSetting ("osc1Sync", 1.0f),
    normalisedSetting ("osc1SyncShape", 0.35000002f), normalisedSetting ("osc2Sync", 1.0f),
    normalisedSetting ("osc2SyncShape", 0.2f), normalisedSetting ("osc1SyncWave", 0.6666667f),
    normalisedSetting ("lfo1Unipolar", 1.0f),
};

// 13 "Motion FX": DualSaw and triangle with noise, LFO 1 on the cutoff and LFO 2 on every effect mix.
constexpr FactorySetting kMotionFXSettings[] = {
    normalisedSetting ("waveform", 0.8f), normalisedSetting ("oscLevel", 0.56f),
    normalisedSetting ("osc1Character", 0.58000004f), normalisedSetting ("waveform2", 1.0f),
    normalisedSetting ("oscLevel2", 0.29999998f), normalisedSetting ("noiseLevel", 0.16f),
    normalisedSetting ("cutoff", 0.40912294f), normalisedSetting ("resonance", 0.4105263f),
    normalisedSetting ("attack", 0.3907841f), normalisedSetting ("decay", 0.56589395f),
    normalisedSetting ("sustain", 0.65999997f), normalisedSetting ("release", 0.61697215f),
    normalisedSetting ("master", 0.64f), normalisedSetting ("lfo1Rate", 0.20299825f),
    normalisedSetting ("lfo1Sync", 0.0f), normalisedSetting ("lfo2Wave", 0.16666667f),
    normalisedSetting ("lfo2Rate", 0.2543528f), normalisedSetting ("matrix1Source", 0.4f),
    normalisedSetting ("matrix1Depth", 0.775f), normalisedSetting ("matrix2Source", 0.5f),
    normalisedSetting ("matrix2Depth", 0.65f), normalisedSetting ("matrix2Destination", 0.2413793f),
    normalisedSetting ("fxPhaserMix", 0.26f), normalisedSetting ("fxChorusMix", 0.17999999f),
    normalisedSetting ("fxDelayMix", 0.28f), normalisedSetting ("fxDelayMode", 1.0f),
    normalisedSetting ("fxReverbMix", 0.29999998f), normalisedSetting ("noiseType", 1.0f),
};

// 14 "Kavro Deep Analog": saw over a square an octave down, driven ladder filter, strong analog drift.
constexpr FactorySetting kKavroDeepAnalogSettings[] = {
    normalisedSetting ("osc1FineTune", 0.485f), normalisedSetting ("oscLevel", 0.84f),
    normalisedSetting ("osc1Character", 0.3f), normalisedSetting ("octave2", 0.25f),
    normalisedSetting ("osc2PulseWidth", 0.5f), normalisedSetting ("subWaveform", 1.0f),
    normalisedSetting ("subLevel", 0.28f), normalisedSetting ("noiseLevel", 0.01f),
    normalisedSetting ("cutoff", 0.2712553f), normalisedSetting ("resonance", 0.2631579f),
    normalisedSetting ("filterType", 0.0f), normalisedSetting ("filterDrive", 0.47809142f),
    normalisedSetting ("attack", 0.06746667f), normalisedSetting ("decay", 0.42146662f),
    normalisedSetting ("sustain", 0.74f), normalisedSetting ("release", 0.26251912f),
    normalisedSetting ("ampCurve", 0.55f), normalisedSetting ("ampVelocity", 0.59999996f),
    normalisedSetting ("ampEnvelopeMode", 1.0f), normalisedSetting ("filterAttack", 0.06746667f),
    normalisedSetting ("filterDecay", 0.38038772f), normalisedSetting ("filterSustain", 0.22f),
    normalisedSetting ("filterRelease", 0.28321248f), normalisedSetting ("filterVelocity", 0.35f),
    normalisedSetting ("filterEnvelopeMode", 1.0f), normalisedSetting ("voiceMono", 1.0f),
    normalisedSetting ("glideCurve", 0.59999996f), normalisedSetting ("triggerMode", 1.0f),
    normalisedSetting ("randomPitch", 0.06f), normalisedSetting ("analogAmount", 0.42000002f),
    normalisedSetting ("pitchBendDown", 0.54545456f), normalisedSetting ("master", 0.76f),
    normalisedSetting ("lfo1Wave", 0.0f), normalisedSetting ("lfo1Phase", 0.5f),
    normalisedSetting ("lfo1Rate", 0.21271077f), normalisedSetting ("lfo1Sync", 0.0f),
    normalisedSetting ("lfo1Retrig", 0.0f), normalisedSetting ("matrix1Source", 0.4f),
    normalisedSetting ("matrix1Depth", 0.525f), normalisedSetting ("matrix2Source", 0.2f),
    normalisedSetting ("matrix2Depth", 0.65f), normalisedSetting ("matrix2Destination", 0.3448276f),
    normalisedSetting ("fxPhaserBypass", 1.0f), normalisedSetting ("fxChorusBypass", 1.0f),
    normalisedSetting ("fxDelayMix", 0.04f), normalisedSetting ("fxReverbDamping", 0.7f),
    normalisedSetting ("fxReverbHighCut", 0.642118f), normalisedSetting ("fxReverbMix", 0.049999997f),
    normalisedSetting ("noiseType", 0.6666667f),
};

// 15 "Kavro Rubber Bass": square bass with a bouncing OTA filter envelope and long glide.
constexpr FactorySetting kKavroRubberBassSettings[] = {
    normalisedSetting ("waveform", 0.4f), normalisedSetting ("osc1Character", 0.25f),
    normalisedSetting ("waveform2", 0.0f), normalisedSetting ("octave2", 0.25f),
    normalisedSetting ("oscLevel2", 0.5f), normalisedSetting ("cutoff", 0.2353674f),
    normalisedSetting ("resonance", 0.43157893f), normalisedSetting ("filterType", 0.6666667f),
    normalisedSetting ("filterDrive", 0.3380617f), normalisedSetting ("filterEnvAmount", 0.83f),
    normalisedSetting ("attack", 0.0f), normalisedSetting ("decay", 0.38038772f),
    normalisedSetting ("sustain", 0.59999996f), normalisedSetting ("release", 0.23710845f),
    normalisedSetting ("ampVelocity", 0.5f), normalisedSetting ("filterAttack", 0.0f),
    normalisedSetting ("filterDecay", 0.33017576f), normalisedSetting ("filterSustain", 0.099999994f),
    normalisedSetting ("filterVelocity", 0.39999998f), normalisedSetting ("filterEnvelopeMode", 1.0f),
    normalisedSetting ("voiceMono", 1.0f), normalisedSetting ("glide", 0.2819474f),
    normalisedSetting ("glideCurve", 0.29999998f), normalisedSetting ("triggerMode", 1.0f),
    normalisedSetting ("pitchBendDown", 1.0f), normalisedSetting ("master", 0.76f),
    normalisedSetting ("matrix1Source", 0.2f), normalisedSetting ("matrix1Depth", 0.625f),
    normalisedSetting ("fxDelayMix", 0.049999997f), normalisedSetting ("fxReverbMix", 0.04f),
};

// 16 "Kavro Acid Bite": driven ladder 12 acid bass with high resonance and tempo wobble on the mod wheel.
constexpr FactorySetting kKavroAcidBiteSettings[] = {
    normalisedSetting ("oscLevel", 0.88f), normalisedSetting ("waveform2", 0.33333334f),
    normalisedSetting ("osc2FineTune", 0.56f), normalisedSetting ("oscLevel2", 0.35f),
    normalisedSetting ("cutoff", 0.24995859f), normalisedSetting ("resonance", 0.768421f),
    normalisedSetting ("filterType", 0.33333334f), normalisedSetting ("filterDrive", 0.70710677f),
    normalisedSetting ("filterEnvAmount", 0.85999995f), normalisedSetting ("attack", 0.0f),
    normalisedSetting ("decay", 0.3397993f), normalisedSetting ("sustain", 0.71999997f),
    normalisedSetting ("release", 0.2127704f), normalisedSetting ("ampCurve", 0.59999996f),
    normalisedSetting ("filterAttack", 0.0f), normalisedSetting ("filterDecay", 0.31984913f),
    normalisedSetting ("filterSustain", 0.08f), normalisedSetting ("filterCurve", 0.675f),
    normalisedSetting ("filterVelocity", 0.59999996f), normalisedSetting ("voiceMono", 1.0f),
    normalisedSetting ("glide", 0.23492381f), normalisedSetting ("triggerMode", 1.0f),
    normalisedSetting ("pitchBendDown", 1.0f), normalisedSetting ("pitchBendUp", 1.0f),
    normalisedSetting ("master", 0.7f), normalisedSetting ("lfo1Rate", 0.743462f),
    normalisedSetting ("lfo1Retrig", 1.0f), normalisedSetting ("matrix1Source", 0.4f),
    normalisedSetting ("matrix1Modifier", 0.1f), normalisedSetting ("matrix1Depth", 0.625f),
    normalisedSetting ("fxDelayTime", 0.35775313f), normalisedSetting ("fxDelayFeedback", 0.31578946f),
    normalisedSetting ("fxDelayMix", 0.14f), normalisedSetting ("fxDelayTone", 0.35f),
    normalisedSetting ("fxDelayHighCut", 0.49171704f), normalisedSetting ("fxDelayMode", 1.0f),
    normalisedSetting ("fxReverbMix", 0.049999997f),
};

// 17 "Kavro Dark Pulse": square and narrow pulse an octave down, pulse width moved by a synced LFO.
constexpr FactorySetting kKavroDarkPulseSettings[] = {
    normalisedSetting ("waveform", 0.4f), normalisedSetting ("oscLevel", 0.7f),
    normalisedSetting ("osc1Character", 0.55f), normalisedSetting ("octave2", 0.25f),
    normalisedSetting ("osc2PulseWidth", 0.25000003f), normalisedSetting ("subLevel", 0.25f),
    normalisedSetting ("cutoff", 0.24041493f), normalisedSetting ("resonance", 0.3263158f),
    normalisedSetting ("filterDrive", 0.37796447f), normalisedSetting ("attack", 0.06746667f),
    normalisedSetting ("decay", 0.51905954f), normalisedSetting ("sustain", 0.79999995f),
    normalisedSetting ("release", 0.27332264f), normalisedSetting ("ampCurve", 0.575f),
    normalisedSetting ("filterAttack", 0.08306121f), normalisedSetting ("filterDecay", 0.43503022f),
    normalisedSetting ("filterSustain", 0.25f), normalisedSetting ("filterRelease", 0.29235625f),
    normalisedSetting ("filterVelocity", 0.29999998f), normalisedSetting ("voiceMono", 1.0f),
    normalisedSetting ("glide", 0.15109187f), normalisedSetting ("triggerMode", 0.0f),
    normalisedSetting ("analogAmount", 0.25f), normalisedSetting ("master", 0.76f),
    normalisedSetting ("lfo1Rate", 0.50634164f), normalisedSetting ("lfo1Retrig", 0.5f),
    normalisedSetting ("lfo2Wave", 0.0f), normalisedSetting ("lfo2Shape", 0.39999998f),
    normalisedSetting ("lfo2Rate", 0.22727665f), normalisedSetting ("lfo2Sync", 0.5f),
    normalisedSetting ("matrix1Source", 0.4f), normalisedSetting ("matrix1Depth", 0.675f),
    normalisedSetting ("matrix1Destination", 1.0f), normalisedSetting ("matrix2Source", 0.5f),
    normalisedSetting ("matrix2Depth", 0.53f), normalisedSetting ("matrix2Destination", 0.0f),
    normalisedSetting ("fxPhaserRate", 0.019019019f), normalisedSetting ("fxPhaserDepth", 0.5f),
    normalisedSetting ("fxPhaserFeedback", 0.65789473f), normalisedSetting ("fxPhaserMix", 0.08f),
    normalisedSetting ("fxPhaserLowCut", 0.43202868f), normalisedSetting ("fxPhaserHighCut", 0.6267232f),
    normalisedSetting ("fxChorusMix", 0.0f), normalisedSetting ("fxDelayMix", 0.06f),
    normalisedSetting ("fxDelayMode", 0.5f), normalisedSetting ("fxReverbDamping", 0.7f),
    normalisedSetting ("fxReverbMix", 0.06f),
};

// 18 "Kavro DualSaw Bass": DualSaw at full character over a saw an octave down, mod wheel opens the character.
constexpr FactorySetting kKavroDualSawBassSettings[] = {
    normalisedSetting ("waveform", 0.8f), normalisedSetting ("oscLevel", 0.85999995f),
    normalisedSetting ("osc1Character", 0.85f), normalisedSetting ("waveform2", 0.33333334f),
    normalisedSetting ("octave2", 0.25f), normalisedSetting ("osc2FineTune", 0.465f),
    normalisedSetting ("oscLevel2", 0.39999998f), normalisedSetting ("subWaveform", 1.0f),
    normalisedSetting ("subLevel", 0.35f), normalisedSetting ("cutoff", 0.29999003f),
    normalisedSetting ("filterDrive", 0.35856858f), normalisedSetting ("attack", 0.06746667f),
    normalisedSetting ("decay", 0.44767308f), normalisedSetting ("sustain", 0.78f),
    normalisedSetting ("release", 0.25056508f), normalisedSetting ("ampVelocity", 0.59999996f),
    normalisedSetting ("filterAttack", 0.06746667f), normalisedSetting ("filterDecay", 0.37307027f),
    normalisedSetting ("filterSustain", 0.29999998f), normalisedSetting ("filterVelocity", 0.29999998f),
    normalisedSetting ("voiceMono", 1.0f), normalisedSetting ("glideCurve", 0.59999996f),
    normalisedSetting ("triggerMode", 1.0f), normalisedSetting ("analogAmount", 0.2f),
    normalisedSetting ("pitchBendDown", 1.0f), normalisedSetting ("master", 0.74f),
    normalisedSetting ("matrix1Source", 0.1f), normalisedSetting ("matrix1Depth", 0.75f),
    normalisedSetting ("matrix1Destination", 0.27586207f), normalisedSetting ("fxChorusRate", 0.029029028f),
    normalisedSetting ("fxChorusDepth", 0.29999998f), normalisedSetting ("fxChorusMix", 0.08f),
    normalisedSetting ("fxDelayMix", 0.04f), normalisedSetting ("fxReverbMix", 0.049999997f),
};

// 19 "Kavro Modern Low": saw, square an octave down and sine sub through a driven OTA filter, two unison voices.
constexpr FactorySetting kKavroModernLowSettings[] = {
    normalisedSetting ("waveform", 0.2f), normalisedSetting ("octave2", 0.25f),
    normalisedSetting ("osc2FineTune", 0.515f), normalisedSetting ("oscLevel2", 0.45f),
    normalisedSetting ("subWaveform", 0.0f), normalisedSetting ("subLevel", 0.45f),
    normalisedSetting ("cutoff", 0.33267355f), normalisedSetting ("keyFollow", 0.39999998f),
    normalisedSetting ("filterType", 0.6666667f), normalisedSetting ("filterDrive", 0.5345225f),
    normalisedSetting ("attack", 0.0f), normalisedSetting ("decay", 0.40680018f),
    normalisedSetting ("sustain", 0.84999996f), normalisedSetting ("release", 0.25056508f),
    normalisedSetting ("ampVelocity", 0.5f), normalisedSetting ("filterAttack", 0.0f),
    normalisedSetting ("filterDecay", 0.35733798f), normalisedSetting ("filterSustain", 0.35f),
    normalisedSetting ("filterVelocity", 0.25f), normalisedSetting ("voiceMono", 1.0f),
    normalisedSetting ("glide", 0.17197429f), normalisedSetting ("glideCurve", 0.65f),
    normalisedSetting ("triggerMode", 1.0f), normalisedSetting ("unisonVoices", 0.25f),
    normalisedSetting ("master", 0.76f), normalisedSetting ("lfo1Wave", 0.5f), normalisedSetting ("lfo1Shape", 0.7f),
    normalisedSetting ("lfo1Phase", 0.5f), normalisedSetting ("lfo1Rate", 0.50634164f),
    normalisedSetting ("lfo1Retrig", 1.0f), normalisedSetting ("matrix1Source", 0.4f),
    normalisedSetting ("matrix1Modifier", 0.1f), normalisedSetting ("matrix1Depth", 0.72499996f),
    normalisedSetting ("fxPhaserMix", 0.0f), normalisedSetting ("fxDelayTime", 0.42172122f),
    normalisedSetting ("fxDelayMix", 0.06f), normalisedSetting ("fxDelayHighCut", 0.57963854f),
    normalisedSetting ("fxDelaySync", 1.0f), normalisedSetting ("fxDelayMode", 1.0f),
    normalisedSetting ("fxReverbDamping", 0.59999996f), normalisedSetting ("fxReverbMix", 0.04f),
};

// 20 "Kavro Crystal Keys": wavetable keys with an octave-up triangle, ping-pong delay and a bright reverb.
constexpr FactorySetting kKavroCrystalKeysSettings[] = {
    normalisedSetting ("octave", 0.75f), normalisedSetting ("waveform2", 1.0f), normalisedSetting ("pitch2", 1.0f),
    normalisedSetting ("oscLevel2", 0.39999998f), normalisedSetting ("cutoff", 0.73119867f),
    normalisedSetting ("filterType", 1.0f), normalisedSetting ("filterEnvAmount", 0.625f),
    normalisedSetting ("attack", 0.06746667f), normalisedSetting ("decay", 0.6391439f),
    normalisedSetting ("sustain", 0.19999999f), normalisedSetting ("release", 0.50107443f),
    normalisedSetting ("ampVelocity", 0.75f), normalisedSetting ("master", 0.6f),
    normalisedSetting ("matrix1Source", 0.2f), normalisedSetting ("matrix1Depth", 0.65f),
    normalisedSetting ("matrix1Destination", 0.27586207f), normalisedSetting ("fxPhaserMix", 0.0f),
    normalisedSetting ("fxChorusMix", 0.19999999f), normalisedSetting ("fxDelayTime", 0.53974026f),
    normalisedSetting ("fxDelayFeedback", 0.50526315f), normalisedSetting ("fxDelayMix", 0.28f),
    normalisedSetting ("fxDelaySpread", 0.7f), normalisedSetting ("fxDelayHighCut", 0.70505106f),
    normalisedSetting ("fxDelayMode", 1.0f), normalisedSetting ("fxReverbPredelay", 0.05f),
    normalisedSetting ("fxReverbSize", 0.7f), normalisedSetting ("fxReverbWidth", 1.0f),
    normalisedSetting ("fxReverbMix", 0.34f), normalisedSetting ("fxReverbChorusing", 1.0f),
    normalisedSetting ("osc1Wavetable", 1.0f), normalisedSetting ("osc1WavetablePosition", 0.62f),
    normalisedSetting ("osc2Wavetable", 1.0f), normalisedSetting ("osc2WavetablePosition", 0.4f),
    normalisedSetting ("osc2FormantLock", 1.0f),
};

// 21 "Analog Brass": two detuned saws with a brassy filter swell, vibrato on the mod wheel.
constexpr FactorySetting kAnalogBrassSettings[] = {
    normalisedSetting ("osc1FineTune", 0.48f), normalisedSetting ("waveform2", 0.33333334f),
    normalisedSetting ("osc2FineTune", 0.54f), normalisedSetting ("subWaveform", 1.0f),
    normalisedSetting ("subLevel", 0.14999999f), normalisedSetting ("noiseLevel", 0.02f),
    normalisedSetting ("cutoff", 0.33267355f), normalisedSetting ("keyFollow", 0.55f),
    normalisedSetting ("filterDrive", 0.29277f), normalisedSetting ("attack", 0.22926876f),
    normalisedSetting ("decay", 0.501018f), normalisedSetting ("sustain", 0.78f),
    normalisedSetting ("release", 0.3460223f), normalisedSetting ("ampCurve", 0.375f),
    normalisedSetting ("ampVelocity", 0.59999996f), normalisedSetting ("ampEnvelopeMode", 1.0f),
    normalisedSetting ("filterAttack", 0.25936195f), normalisedSetting ("filterDecay", 0.48131838f),
    normalisedSetting ("filterSustain", 0.45f), normalisedSetting ("filterRelease", 0.36020383f),
    normalisedSetting ("filterCurve", 0.39999998f), normalisedSetting ("filterVelocity", 0.35f),
    normalisedSetting ("filterEnvelopeMode", 1.0f), normalisedSetting ("unisonVoices", 0.25f),
    normalisedSetting ("unisonDetune", 0.175f), normalisedSetting ("unisonSpread", 0.5f),
    normalisedSetting ("unisonWidth", 0.59999996f), normalisedSetting ("randomPitch", 0.1f),
    normalisedSetting ("analogAmount", 0.35000002f), normalisedSetting ("pitchBendUp", 0.09090909f),
    normalisedSetting ("master", 0.7f), normalisedSetting ("lfo1Wave", 0.0f),
    normalisedSetting ("lfo1Rate", 0.6152487f), normalisedSetting ("lfo1Sync", 0.0f),
    normalisedSetting ("lfo1Retrig", 1.0f), normalisedSetting ("lfo2Wave", 0.16666667f),
    normalisedSetting ("lfo2Rate", 0.1885266f), normalisedSetting ("lfo2Retrig", 0.5f),
    normalisedSetting ("matrix1Source", 0.4f), normalisedSetting ("matrix1Modifier", 0.1f),
    normalisedSetting ("matrix1Depth", 0.51f), normalisedSetting ("matrix1Destination", 0.06896552f),
    normalisedSetting ("matrix2Source", 0.5f), normalisedSetting ("matrix2Depth", 0.525f),
    normalisedSetting ("matrix2Destination", 0.0f), normalisedSetting ("matrix3Source", 0.2f),
    normalisedSetting ("matrix3Depth", 0.65f), normalisedSetting ("matrix3Destination", 0.3448276f),
    normalisedSetting ("fxPhaserMix", 0.0f), normalisedSetting ("fxChorusRate", 0.04904905f),
    normalisedSetting ("fxChorusDepth", 0.35f), normalisedSetting ("fxChorusDelay", 0.27586207f),
    normalisedSetting ("fxChorusMix", 0.19999999f), normalisedSetting ("fxChorusWidth", 0.79999995f),
    normalisedSetting ("fxDelayMix", 0.08f), normalisedSetting ("fxReverbPredelay", 0.04f),
    normalisedSetting ("fxReverbSize", 0.55f), normalisedSetting ("fxReverbDamping", 0.5f),
    normalisedSetting ("fxReverbHighCut", 0.7477984f), normalisedSetting ("fxReverbWidth", 0.9f),
    normalisedSetting ("fxReverbMix", 0.22f), normalisedSetting ("fxReverbMainTime", 0.5432825f),
};

// 22 "Androids Ship": OctaveSaw, low pulse, ring modulation and noise through a band-pass sweep.
constexpr FactorySetting kAndroidsShipSettings[] = {
    normalisedSetting ("waveform", 1.0f), normalisedSetting ("oscLevel", 0.7f),
    normalisedSetting ("osc1Character", 0.5f), normalisedSetting ("pitch2", 0.29166666f),
    normalisedSetting ("oscLevel2", 0.5f), normalisedSetting ("osc2PulseWidth", 0.18750001f),
    normalisedSetting ("noiseLevel", 0.08f), normalisedSetting ("cutoff", 0.40037534f),
    normalisedSetting ("resonance", 0.5578947f), normalisedSetting ("filterType", 1.0f),
    normalisedSetting ("filterStateMode", 0.5f), normalisedSetting ("filterEnvAmount", 0.65f),
    normalisedSetting ("attack", 0.33017576f), normalisedSetting ("decay", 0.6051037f),
    normalisedSetting ("sustain", 0.7f), normalisedSetting ("release", 0.56593406f),
    normalisedSetting ("filterAttack", 0.40680018f), normalisedSetting ("randomPitch", 0.24f),
    normalisedSetting ("analogAmount", 0.4f), normalisedSetting ("master", 0.52f),
    normalisedSetting ("lfo1Wave", 1.0f), normalisedSetting ("lfo1Rate", 0.7f),
    normalisedSetting ("lfo1Sync", 0.0f), normalisedSetting ("lfo1Retrig", 0.0f),
    normalisedSetting ("lfo2Wave", 0.5f), normalisedSetting ("lfo2Rate", 0.20299825f),
    normalisedSetting ("lfo3Wave", 0.16666667f), normalisedSetting ("lfo3Shape", 0.7f),
    normalisedSetting ("lfo3Rate", 0.1448095f), normalisedSetting ("lfo3Retrig", 0.0f),
    normalisedSetting ("matrix1Source", 0.4f), normalisedSetting ("matrix1Depth", 0.675f),
    normalisedSetting ("matrix2Source", 0.5f), normalisedSetting ("matrix2Depth", 0.53999996f),
    normalisedSetting ("matrix2Destination", 0.10344828f), normalisedSetting ("matrix3Source", 0.6f),
    normalisedSetting ("matrix3Depth", 0.65f), normalisedSetting ("matrix3Destination", 0.2413793f),
    normalisedSetting ("fxPhaserRate", 0.029029028f), normalisedSetting ("fxPhaserDepth", 0.7f),
    normalisedSetting ("fxPhaserFeedback", 0.76315784f), normalisedSetting ("fxPhaserMix", 0.25f),
    normalisedSetting ("fxChorusMix", 0.14999999f), normalisedSetting ("fxDelayTime", 0.630469f),
    normalisedSetting ("fxDelayFeedback", 0.57894737f), normalisedSetting ("fxDelayMix", 0.29999998f),
    normalisedSetting ("fxDelayMode", 1.0f), normalisedSetting ("fxReverbSize", 0.79999995f),
    normalisedSetting ("fxReverbMix", 0.35999998f), normalisedSetting ("noiseType", 0.6666667f),
    normalisedSetting ("ringModMix", 0.35f),
};

// 23 "Bass Hooper 1": polyphonic square bass with a saw an octave down and two unison voices, no reverb.
constexpr FactorySetting kBassHooper1Settings[] = {
    normalisedSetting ("waveform", 0.4f), normalisedSetting ("oscLevel", 0.82f),
    normalisedSetting ("osc1Character", 0.3f), normalisedSetting ("waveform2", 0.33333334f),
    normalisedSetting ("octave2", 0.25f), normalisedSetting ("osc2FineTune", 0.47f),
    normalisedSetting ("oscLevel2", 0.52f), normalisedSetting ("osc2PulseWidth", 0.37500003f),
    normalisedSetting ("subWaveform", 1.0f), normalisedSetting ("subLevel", 0.29999998f),
    normalisedSetting ("cutoff", 0.29328966f), normalisedSetting ("resonance", 0.30526316f),
    normalisedSetting ("filterType", 0.33333334f), normalisedSetting ("filterDrive", 0.44721362f),
    normalisedSetting ("attack", 0.0f), normalisedSetting ("decay", 0.3907841f), normalisedSetting ("sustain", 0.55f),
    normalisedSetting ("release", 0.26251912f), normalisedSetting ("ampCurve", 0.59999996f),
    normalisedSetting ("ampVelocity", 0.7f), normalisedSetting ("ampEnvelopeMode", 1.0f),
    normalisedSetting ("filterRelease", 0.27332264f), normalisedSetting ("filterCurve", 0.59999996f),
    normalisedSetting ("filterVelocity", 0.39999998f), normalisedSetting ("filterEnvelopeMode", 1.0f),
    normalisedSetting ("voiceMono", 0.0f), normalisedSetting ("unisonVoices", 0.25f),
    normalisedSetting ("unisonDetune", 0.2f), normalisedSetting ("unisonSpread", 0.39999998f),
    normalisedSetting ("unisonWidth", 0.5f), normalisedSetting ("analogAmount", 0.15f),
    normalisedSetting ("pitchBendDown", 1.0f), normalisedSetting ("master", 0.74f),
    normalisedSetting ("lfo2Wave", 0.0f), normalisedSetting ("lfo2Rate", 0.21271077f),
    normalisedSetting ("matrix1Source", 0.2f), normalisedSetting ("matrix1Depth", 0.61f),
    normalisedSetting ("matrix2Source", 0.1f), normalisedSetting ("matrix2Depth", 0.7f),
    normalisedSetting ("matrix2Destination", 0.03448276f), normalisedSetting ("matrix3Source", 0.5f),
    normalisedSetting ("matrix3Depth", 0.525f), normalisedSetting ("fxPhaserRate", 0.029029028f),
    normalisedSetting ("fxPhaserMix", 0.049999997f), normalisedSetting ("fxChorusRate", 0.039039038f),
    normalisedSetting ("fxChorusDepth", 0.29999998f), normalisedSetting ("fxChorusMix", 0.06f),
    normalisedSetting ("fxDelayTime", 0.47073007f), normalisedSetting ("fxDelayMix", 0.099999994f),
    normalisedSetting ("fxDelayMode", 1.0f), normalisedSetting ("fxReverbBypass", 1.0f),
};

// 24 "Existence Schematic": saw, saw an octave down and a square sub two octaves down, driven ladder.
constexpr FactorySetting kExistenceSchematicSettings[] = {
    normalisedSetting ("osc1FineTune", 0.51f), normalisedSetting ("waveform2", 0.33333334f),
    normalisedSetting ("octave2", 0.25f), normalisedSetting ("osc2FineTune", 0.525f),
    normalisedSetting ("subWaveform", 1.0f), normalisedSetting ("subOctave", 0.0f),
    normalisedSetting ("subLevel", 0.35f), normalisedSetting ("noiseLevel", 0.02f),
    normalisedSetting ("cutoff", 0.26311904f), normalisedSetting ("resonance", 0.34736842f),
    normalisedSetting ("keyFollow", 0.32999998f), normalisedSetting ("filterType", 0.0f),
    normalisedSetting ("filterDrive", 0.50709254f), normalisedSetting ("filterEnvAmount", 0.81f),
    normalisedSetting ("attack", 0.0f), normalisedSetting ("decay", 0.45953366f), normalisedSetting ("sustain", 0.7f),
    normalisedSetting ("release", 0.26804787f), normalisedSetting ("ampCurve", 0.59999996f),
    normalisedSetting ("ampVelocity", 0.39999998f), normalisedSetting ("ampEnvelopeMode", 1.0f),
    normalisedSetting ("filterAttack", 0.0f), normalisedSetting ("filterDecay", 0.40057242f),
    normalisedSetting ("filterSustain", 0.25f), normalisedSetting ("filterRelease", 0.29235625f),
    normalisedSetting ("filterCurve", 0.65f), normalisedSetting ("filterVelocity", 0.19999999f),
    normalisedSetting ("filterEnvelopeMode", 1.0f), normalisedSetting ("glide", 0.20639758f),
    normalisedSetting ("glideCurve", 0.75f), normalisedSetting ("analogAmount", 0.3f),
    normalisedSetting ("pitchBendDown", 0.18181819f), normalisedSetting ("pitchBendUp", 0.18181819f),
    normalisedSetting ("master", 0.74f), normalisedSetting ("lfo1Wave", 0.0f),
    normalisedSetting ("lfo1Rate", 0.22727665f), normalisedSetting ("lfo1Sync", 0.0f),
    normalisedSetting ("lfo1Retrig", 0.0f), normalisedSetting ("matrix1Source", 0.2f),
    normalisedSetting ("matrix1Depth", 0.64f), normalisedSetting ("matrix2Source", 0.4f),
    normalisedSetting ("matrix2Depth", 0.515f), normalisedSetting ("matrix3Source", 0.1f),
    normalisedSetting ("matrix3Depth", 0.7f), normalisedSetting ("fxPhaserBypass", 1.0f),
    normalisedSetting ("fxChorusBypass", 1.0f), normalisedSetting ("fxDelayFeedback", 0.2105263f),
    normalisedSetting ("fxDelayMix", 0.049999997f), normalisedSetting ("fxReverbDamping", 0.59999996f),
    normalisedSetting ("fxReverbHighCut", 0.642118f), normalisedSetting ("fxReverbMix", 0.06f),
    normalisedSetting ("noiseType", 0.33333334f),
};

// 25 "Phunko Basso": square and pulse bass with a quick resonant filter envelope, pulse width on the mod wheel.
constexpr FactorySetting kPhunkoBassoSettings[] = {
    normalisedSetting ("waveform", 0.4f), normalisedSetting ("oscLevel", 0.84f),
    normalisedSetting ("osc1Character", 0.28f), normalisedSetting ("osc2FineTune", 0.53f),
    normalisedSetting ("oscLevel2", 0.42f), normalisedSetting ("osc2PulseWidth", 0.32500005f),
    normalisedSetting ("subLevel", 0.19999999f), normalisedSetting ("cutoff", 0.27896196f),
    normalisedSetting ("resonance", 0.4736842f), normalisedSetting ("keyFollow", 0.39999998f),
    normalisedSetting ("filterType", 0.0f), normalisedSetting ("filterDrive", 0.39641246f),
    normalisedSetting ("filterEnvAmount", 0.84999996f), normalisedSetting ("attack", 0.0f),
    normalisedSetting ("decay", 0.37307027f), normalisedSetting ("sustain", 0.45f),
    normalisedSetting ("release", 0.22965372f), normalisedSetting ("ampCurve", 0.575f),
    normalisedSetting ("ampVelocity", 0.7f), normalisedSetting ("ampEnvelopeMode", 1.0f),
    normalisedSetting ("filterAttack", 0.0f), normalisedSetting ("filterDecay", 0.33506817f),
    normalisedSetting ("filterSustain", 0.099999994f), normalisedSetting ("filterRelease", 0.25056508f),
    normalisedSetting ("filterCurve", 0.625f), normalisedSetting ("filterVelocity", 0.5f),
    normalisedSetting ("filterEnvelopeMode", 1.0f), normalisedSetting ("glide", 0.13919048f),
    normalisedSetting ("glideCurve", 0.65f), normalisedSetting ("analogAmount", 0.16000001f),
    normalisedSetting ("master", 0.74f), normalisedSetting ("lfo1Shape", 0.35f),
    normalisedSetting ("lfo1Rate", 0.644968f), normalisedSetting ("lfo1Retrig", 1.0f),
    normalisedSetting ("matrix1Source", 0.4f), normalisedSetting ("matrix1Modifier", 0.1f),
    normalisedSetting ("matrix1Depth", 0.65f), normalisedSetting ("matrix1Destination", 1.0f),
    normalisedSetting ("matrix2Source", 0.2f), normalisedSetting ("matrix2Depth", 0.625f),
    normalisedSetting ("matrix2Destination", 0.3448276f), normalisedSetting ("fxPhaserRate", 0.034034036f),
    normalisedSetting ("fxPhaserDepth", 0.5f), normalisedSetting ("fxPhaserFeedback", 0.71052635f),
    normalisedSetting ("fxPhaserMix", 0.099999994f), normalisedSetting ("fxPhaserLowCut", 0.3855204f),
    normalisedSetting ("fxChorusMix", 0.0f), normalisedSetting ("fxDelayTime", 0.42172122f),
    normalisedSetting ("fxDelayFeedback", 0.2105263f), normalisedSetting ("fxDelayMix", 0.08f),
    normalisedSetting ("fxDelayHighCut", 0.5531718f), normalisedSetting ("fxDelaySync", 1.0f),
    normalisedSetting ("fxReverbDamping", 0.59999996f), normalisedSetting ("fxReverbMix", 0.06f),
};

// 26 "Poly Square": pulse-width modulated squares with ensemble chorus and a stereo phaser.
constexpr FactorySetting kPolySquareSettings[] = {
    normalisedSetting ("waveform", 0.4f), normalisedSetting ("osc1FineTune", 0.475f),
    normalisedSetting ("oscLevel", 0.79999995f), normalisedSetting ("osc2FineTune", 0.525f),
    normalisedSetting ("oscLevel2", 0.38f), normalisedSetting ("osc2PulseWidth", 0.37500003f),
    normalisedSetting ("subWaveform", 1.0f), normalisedSetting ("cutoff", 0.54695463f),
    normalisedSetting ("keyFollow", 0.5f), normalisedSetting ("filterType", 0.33333334f),
    normalisedSetting ("filterEnvAmount", 0.65f), normalisedSetting ("attack", 0.102260344f),
    normalisedSetting ("decay", 0.51905954f), normalisedSetting ("sustain", 0.7f),
    normalisedSetting ("release", 0.38520032f), normalisedSetting ("ampCurve", 0.45f),
    normalisedSetting ("filterRelease", 0.38520032f), normalisedSetting ("filterVelocity", 0.29999998f),
    normalisedSetting ("unisonVoices", 0.25f), normalisedSetting ("unisonDetune", 0.15f),
    normalisedSetting ("unisonSpread", 0.59999996f), normalisedSetting ("unisonWidth", 0.79999995f),
    normalisedSetting ("pitchBendUp", 0.09090909f), normalisedSetting ("master", 0.7f),
    normalisedSetting ("lfo1Rate", 0.29141623f), normalisedSetting ("lfo1Sync", 0.0f),
    normalisedSetting ("lfo2Wave", 0.0f), normalisedSetting ("lfo2Phase", 0.5f),
    normalisedSetting ("lfo2Rate", 0.26298076f), normalisedSetting ("matrix1Source", 0.4f),
    normalisedSetting ("matrix1Depth", 0.59999996f), normalisedSetting ("matrix1Destination", 1.0f),
    normalisedSetting ("matrix2Source", 0.5f), normalisedSetting ("matrix2Depth", 0.525f),
    normalisedSetting ("matrix3Source", 0.2f), normalisedSetting ("matrix3Depth", 0.59999996f),
    normalisedSetting ("matrix3Destination", 0.20689656f), normalisedSetting ("fxPhaserRate", 0.024024025f),
    normalisedSetting ("fxPhaserDepth", 0.39999998f), normalisedSetting ("fxPhaserMix", 0.08f),
    normalisedSetting ("fxPhaserPhase", 0.5f), normalisedSetting ("fxChorusRate", 0.04904905f),
    normalisedSetting ("fxChorusDepth", 0.5f), normalisedSetting ("fxChorusMix", 0.24f),
    normalisedSetting ("fxChorusPhase", 0.33333334f), normalisedSetting ("fxDelayMix", 0.12f),
    normalisedSetting ("fxReverbSize", 0.45f), normalisedSetting ("fxReverbMix", 0.17999999f),
    normalisedSetting ("fxChorusMode", 1.0f),
};

// 27 "Unterwasser Blasen": saw bubbles through a resonant band-pass, fast sample-and-hold cutoff, random pitch and wet effects.
constexpr FactorySetting kUnterwasserBlasenSettings[] = {
    normalisedSetting ("waveform", 0.2f), normalisedSetting ("oscLevel", 0.79999995f),
    normalisedSetting ("osc1Character", 0.6f), normalisedSetting ("waveform2", 0.0f),
    normalisedSetting ("pitch2", 1.0f), normalisedSetting ("oscLevel2", 0.29999998f),
    normalisedSetting ("noiseLevel", 0.06f), normalisedSetting ("cutoff", 0.36940613f),
    normalisedSetting ("resonance", 0.6f), normalisedSetting ("keyFollow", 0.59999996f),
    normalisedSetting ("filterType", 1.0f), normalisedSetting ("filterStateMode", 0.5f),
    normalisedSetting ("filterDrive", 0.29277f), normalisedSetting ("filterEnvAmount", 0.72499996f),
    normalisedSetting ("attack", 0.093804926f), normalisedSetting ("decay", 0.37307027f),
    normalisedSetting ("sustain", 0.39999998f), normalisedSetting ("release", 0.40689704f),
    normalisedSetting ("ampCurve", 0.65f), normalisedSetting ("filterAttack", 0.06746667f),
    normalisedSetting ("filterDecay", 0.29647884f), normalisedSetting ("filterSustain", 0.19999999f),
    normalisedSetting ("filterRelease", 0.33033746f), normalisedSetting ("analogAmount", 0.2f),
    normalisedSetting ("master", 0.55f), normalisedSetting ("lfo1Wave", 1.0f),
    normalisedSetting ("lfo1Rate", 0.947f), normalisedSetting ("lfo1Sync", 0.5f),
    normalisedSetting ("lfo1Retrig", 0.0f), normalisedSetting ("lfo2Wave", 0.8333333f),
    normalisedSetting ("lfo2Shape", 0.7f), normalisedSetting ("lfo2Rate", 0.6f),
    normalisedSetting ("lfo3Wave", 0.0f), normalisedSetting ("lfo3Rate", 0.16688949f),
    normalisedSetting ("lfo3Sync", 0.5f), normalisedSetting ("matrix1Source", 0.4f),
    normalisedSetting ("matrix1Depth", 0.56f), normalisedSetting ("matrix2Source", 0.5f),
    normalisedSetting ("matrix2Depth", 0.55f), normalisedSetting ("matrix2Destination", 0.06896552f),
    normalisedSetting ("matrix3Source", 0.6f), normalisedSetting ("matrix3Depth", 0.7f),
    normalisedSetting ("matrix3Destination", 0.2413793f), normalisedSetting ("matrix4Source", 0.2f),
    normalisedSetting ("matrix4Depth", 0.65f), normalisedSetting ("matrix4Destination", 0.03448276f),
    normalisedSetting ("fxPhaserRate", 0.011011011f), normalisedSetting ("fxPhaserDepth", 0.79999995f),
    normalisedSetting ("fxPhaserFeedback", 0.81578946f), normalisedSetting ("fxPhaserMix", 0.29999998f),
    normalisedSetting ("fxPhaserShift", 0.5244293f), normalisedSetting ("fxChorusDepth", 0.7f),
    normalisedSetting ("fxChorusMix", 0.25f), normalisedSetting ("fxDelayFeedback", 0.5263158f),
    normalisedSetting ("fxDelayMix", 0.32f), normalisedSetting ("fxDelayMode", 1.0f),
    normalisedSetting ("fxReverbSize", 0.75f), normalisedSetting ("fxReverbDamping", 0.7f),
    normalisedSetting ("fxReverbMix", 0.39999998f), normalisedSetting ("fxReverbMainTime", 0.7217666f),
    normalisedSetting ("noiseType", 1.0f), normalisedSetting ("ringModMix", 0.2f),
    normalisedSetting ("lfo3Unipolar", 1.0f),
};

// 28 "Watching Him Fade Away": square and saw keys with ensemble chorus and long release.
constexpr FactorySetting kWatchingHimFadeAwaySettings[] = {
    normalisedSetting ("waveform", 0.2f), normalisedSetting ("oscLevel", 0.45999998f),
    normalisedSetting ("waveform2", 0.6666667f), normalisedSetting ("oscLevel2", 0.78f),
    normalisedSetting ("subWaveform", 1.0f), normalisedSetting ("subLevel", 0.22f),
    normalisedSetting ("noiseLevel", 0.02f), normalisedSetting ("cutoff", 0.45164514f),
    normalisedSetting ("keyFollow", 0.59999996f), normalisedSetting ("filterType", 1.0f),
    normalisedSetting ("filterEnvAmount", 0.64f), normalisedSetting ("attack", 0.08306121f),
    normalisedSetting ("decay", 0.7053735f), normalisedSetting ("sustain", 0.29999998f),
    normalisedSetting ("release", 0.5462746f), normalisedSetting ("ampVelocity", 0.59999996f),
    normalisedSetting ("filterAttack", 0.08306121f), normalisedSetting ("filterDecay", 0.6169413f),
    normalisedSetting ("filterSustain", 0.25f), normalisedSetting ("filterRelease", 0.50107443f),
    normalisedSetting ("filterVelocity", 0.29999998f), normalisedSetting ("analogAmount", 0.2f),
    normalisedSetting ("pitchBendUp", 0.09090909f), normalisedSetting ("master", 0.59999996f),
    normalisedSetting ("lfo1Rate", 0.26298076f), normalisedSetting ("lfo1Sync", 0.0f),
    normalisedSetting ("lfo1Retrig", 0.0f), normalisedSetting ("matrix1Source", 0.4f),
    normalisedSetting ("matrix1Depth", 0.5f), normalisedSetting ("matrix1Destination", 1.0f),
    normalisedSetting ("matrix2Source", 0.1f), normalisedSetting ("matrix2Depth", 0.515f),
    normalisedSetting ("matrix2Destination", 0.06896552f), normalisedSetting ("fxPhaserMix", 0.0f),
    normalisedSetting ("fxChorusRate", 0.04904905f), normalisedSetting ("fxChorusDepth", 0.55f),
    normalisedSetting ("fxChorusFeedback", 0.55263156f), normalisedSetting ("fxChorusMix", 0.42f),
    normalisedSetting ("fxChorusWidth", 1.0f), normalisedSetting ("fxChorusPhase", 0.5f),
    normalisedSetting ("fxDelayTime", 0.5859778f), normalisedSetting ("fxDelayFeedback", 0.31578946f),
    normalisedSetting ("fxDelayMix", 0.099999994f), normalisedSetting ("fxDelayHighCut", 0.6267232f),
    normalisedSetting ("fxReverbSize", 0.59999996f), normalisedSetting ("fxReverbDamping", 0.5f),
    normalisedSetting ("fxReverbMix", 0.28f), normalisedSetting ("fxReverbHighTime", 0.29999998f),
    normalisedSetting ("fxReverbLowTime", 0.65f), normalisedSetting ("fxChorusMode", 1.0f),
};

// 29 "Squaredance 01": short square pluck with synced delay and phaser.
constexpr FactorySetting kSquaredance01Settings[] = {
    normalisedSetting ("waveform", 0.4f), normalisedSetting ("oscLevel", 0.82f),
    normalisedSetting ("osc1Character", 0.5f), normalisedSetting ("octave2", 0.25f),
    normalisedSetting ("osc2FineTune", 0.525f), normalisedSetting ("oscLevel2", 0.39999998f),
    normalisedSetting ("osc2PulseWidth", 0.25000003f), normalisedSetting ("subWaveform", 1.0f),
    normalisedSetting ("subLevel", 0.19999999f), normalisedSetting ("cutoff", 0.3905552f),
    normalisedSetting ("resonance", 0.3894737f), normalisedSetting ("keyFollow", 0.5f),
    normalisedSetting ("filterType", 0.6666667f), normalisedSetting ("filterDrive", 0.3380617f),
    normalisedSetting ("filterEnvAmount", 0.79999995f), normalisedSetting ("attack", 0.0f),
    normalisedSetting ("decay", 0.35733798f), normalisedSetting ("sustain", 0.099999994f),
    normalisedSetting ("release", 0.29235625f), normalisedSetting ("ampCurve", 0.65f),
    normalisedSetting ("filterAttack", 0.0f), normalisedSetting ("filterDecay", 0.33017576f),
    normalisedSetting ("filterSustain", 0.049999997f), normalisedSetting ("filterRelease", 0.29235625f),
    normalisedSetting ("filterCurve", 0.625f), normalisedSetting ("filterVelocity", 0.39999998f),
    normalisedSetting ("master", 0.71999997f), normalisedSetting ("lfo1Rate", 0.644968f),
    normalisedSetting ("matrix1Source", 0.4f), normalisedSetting ("matrix1Depth", 0.59999996f),
    normalisedSetting ("matrix2Source", 0.2f), normalisedSetting ("matrix2Depth", 0.59999996f),
    normalisedSetting ("fxPhaserMix", 0.12f), normalisedSetting ("fxPhaserSync", 1.0f),
    normalisedSetting ("fxChorusMix", 0.099999994f), normalisedSetting ("fxDelayTime", 0.5479578f),
    normalisedSetting ("fxDelayFeedback", 0.4736842f), normalisedSetting ("fxDelayMix", 0.29999998f),
    normalisedSetting ("fxDelayTone", 0.55f), normalisedSetting ("fxDelayHighCut", 0.6267232f),
    normalisedSetting ("fxDelaySync", 1.0f), normalisedSetting ("fxDelayLR", 0.625f),
    normalisedSetting ("fxDelayMode", 1.0f), normalisedSetting ("fxReverbSize", 0.39999998f),
    normalisedSetting ("fxReverbDamping", 0.55f), normalisedSetting ("fxReverbMix", 0.16f),
};

// 30 "Metro Pulse": pulse bass with a tempo-synced filter wobble.
constexpr FactorySetting kMetroPulseSettings[] = {
    plainSetting ("attack", 0.002f), plainSetting ("decay", 0.32f), plainSetting ("sustain", 0.75f),
    plainSetting ("release", 0.09f), plainSetting ("filterAttack", 0.002f), plainSetting ("filterDecay", 0.18f),
    plainSetting ("filterSustain", 0.2f), plainSetting ("fxPhaserMix", 0.0f), plainSetting ("fxChorusMix", 0.0f),
    plainSetting ("fxDelayMix", 0.08f), plainSetting ("fxReverbMix", 0.03f), plainSetting ("lfo1Sync", 1.0f),
    plainSetting ("master", 0.72f), plainSetting ("waveform", 2.0f), plainSetting ("osc1Character", 0.3f),
    plainSetting ("octave2", -1.0f), plainSetting ("oscLevel2", 0.5f), plainSetting ("osc2PulseWidth", 0.7f),
    plainSetting ("cutoff", 450.0f), plainSetting ("resonance", 0.4f), plainSetting ("filterDrive", 2.4f),
    plainSetting ("filterEnvAmount", 0.6f), plainSetting ("voiceMono", 1.0f), plainSetting ("lfo1Rate", 8.58f),
    plainSetting ("lfo1Retrig", 2.0f), plainSetting ("matrix1Source", 4.0f), plainSetting ("matrix1Depth", 0.3f),
};

// 31 "Rubber Steps": square and saw an octave down, gliding mono voice, stepped by the arpeggiator.
constexpr FactorySetting kRubberStepsSettings[] = {
    plainSetting ("attack", 0.006f), plainSetting ("decay", 0.38f), plainSetting ("sustain", 0.68f),
    plainSetting ("release", 0.08f), plainSetting ("filterAttack", 0.004f), plainSetting ("filterDecay", 0.13f),
    plainSetting ("filterSustain", 0.03f), plainSetting ("fxPhaserMix", 0.0f), plainSetting ("fxChorusMix", 0.0f),
    plainSetting ("fxDelayMix", 0.0f), plainSetting ("fxReverbMix", 0.0f), plainSetting ("lfo1Sync", 0.0f),
    plainSetting ("master", 0.68f), plainSetting ("waveform", 2.0f), plainSetting ("osc1Character", 0.45f),
    plainSetting ("waveform2", 1.0f), plainSetting ("octave2", -1.0f), plainSetting ("oscLevel2", 0.34f),
    plainSetting ("voiceMono", 1.0f), plainSetting ("glide", 0.065f), plainSetting ("cutoff", 580.0f),
    plainSetting ("resonance", 0.58f), plainSetting ("filterDrive", 2.25f), plainSetting ("filterEnvAmount", 0.72f),
};

// 32 "Undertow Reed": square and triangle bass through a resonant OTA filter.
constexpr FactorySetting kUndertowReedSettings[] = {
    plainSetting ("attack", 0.02f), plainSetting ("decay", 0.6f), plainSetting ("sustain", 0.8f),
    plainSetting ("release", 0.14f), plainSetting ("filterAttack", 0.03f), plainSetting ("filterDecay", 0.4f),
    plainSetting ("filterSustain", 0.4f), plainSetting ("fxPhaserMix", 0.0f), plainSetting ("fxChorusMix", 0.0f),
    plainSetting ("fxDelayMix", 0.04f), plainSetting ("fxReverbMix", 0.05f), plainSetting ("lfo1Sync", 0.0f),
    plainSetting ("master", 0.74f), plainSetting ("waveform", 3.0f), plainSetting ("oscLevel", 0.45f),
    plainSetting ("waveform2", 2.0f), plainSetting ("octave2", -1.0f), plainSetting ("oscLevel2", 0.8f),
    plainSetting ("cutoff", 760.0f), plainSetting ("resonance", 0.55f), plainSetting ("filterType", 2.0f),
    plainSetting ("filterDrive", 2.0f), plainSetting ("ampEnvelopeMode", 1.0f), plainSetting ("voiceMono", 1.0f),
    plainSetting ("triggerMode", 1.0f), plainSetting ("analogAmount", 0.25f),
};

// 33 "Carbon Pick": plucked saw bass, played polyphonically.
constexpr FactorySetting kCarbonPickSettings[] = {
    plainSetting ("attack", 0.001f), plainSetting ("decay", 0.3f), plainSetting ("sustain", 0.1f),
    plainSetting ("release", 0.12f), plainSetting ("filterAttack", 0.001f), plainSetting ("filterDecay", 0.15f),
    plainSetting ("filterSustain", 0.05f), plainSetting ("fxPhaserMix", 0.0f), plainSetting ("fxChorusMix", 0.0f),
    plainSetting ("fxDelayMix", 0.05f), plainSetting ("fxReverbMix", 0.06f), plainSetting ("lfo1Sync", 0.0f),
    plainSetting ("master", 0.5f), plainSetting ("waveform", 1.0f), plainSetting ("octave2", -1.0f),
    plainSetting ("oscLevel2", 0.5f), plainSetting ("osc2PulseWidth", 0.35f), plainSetting ("cutoff", 600.0f),
    plainSetting ("resonance", 0.3f), plainSetting ("filterType", 1.0f), plainSetting ("filterEnvAmount", 0.7f),
    plainSetting ("voiceMono", 0.0f),
};

// 34 "Neon Ribbon": smooth saw lead with long glide and mod-wheel vibrato.
constexpr FactorySetting kNeonRibbonSettings[] = {
    plainSetting ("attack", 0.01f), plainSetting ("decay", 0.8f), plainSetting ("sustain", 0.85f),
    plainSetting ("release", 0.3f), plainSetting ("filterAttack", 0.01f), plainSetting ("filterDecay", 0.6f),
    plainSetting ("filterSustain", 0.6f), plainSetting ("fxPhaserMix", 0.0f), plainSetting ("fxChorusMix", 0.15f),
    plainSetting ("fxDelayMix", 0.24f), plainSetting ("fxReverbMix", 0.18f), plainSetting ("lfo1Sync", 0.0f),
    plainSetting ("master", 0.7f), plainSetting ("waveform", 1.0f), plainSetting ("oscLevel", 0.8f),
    plainSetting ("osc1Character", 0.3f), plainSetting ("waveform2", 1.0f), plainSetting ("osc2FineTune", 9.0f),
    plainSetting ("oscLevel2", 0.55f), plainSetting ("cutoff", 4200.0f), plainSetting ("resonance", 0.28f),
    plainSetting ("filterType", 0.0f), plainSetting ("filterDrive", 1.7f), plainSetting ("filterEnvAmount", 0.3f),
    plainSetting ("voiceMono", 1.0f), plainSetting ("glide", 0.14f), plainSetting ("glideCurve", -0.3f),
    plainSetting ("triggerMode", 1.0f), plainSetting ("analogAmount", 0.2f), plainSetting ("pitchBendUp", 7.0f),
    plainSetting ("matrix1Source", 1.0f), plainSetting ("matrix1Depth", 0.04f),
    plainSetting ("matrix1Destination", 2.0f), plainSetting ("fxDelayMode", 2.0f),
};

// 35 "Arc Welder": hard-synced, ring-modulated saw lead with heavy drive.
constexpr FactorySetting kArcWelderSettings[] = {
    plainSetting ("attack", 0.002f), plainSetting ("decay", 0.4f), plainSetting ("sustain", 0.9f),
    plainSetting ("release", 0.2f), plainSetting ("filterAttack", 0.002f), plainSetting ("filterDecay", 0.3f),
    plainSetting ("filterSustain", 0.5f), plainSetting ("fxPhaserMix", 0.14f), plainSetting ("fxChorusMix", 0.0f),
    plainSetting ("fxDelayMix", 0.16f), plainSetting ("fxReverbMix", 0.1f), plainSetting ("lfo1Sync", 0.0f),
    plainSetting ("master", 0.68f), plainSetting ("waveform", 1.0f), plainSetting ("oscLevel2", 0.5f),
    plainSetting ("cutoff", 5200.0f), plainSetting ("filterDrive", 3.5f), plainSetting ("voiceMono", 1.0f),
    plainSetting ("hardSync", 1.0f), plainSetting ("ringModMix", 0.3f), plainSetting ("osc1Sync", 1.0f),
    plainSetting ("osc1SyncShape", 0.7f), plainSetting ("osc1SyncWave", 2.0f),
};

// 36 "Paper Flute": sine and an octave-up triangle with breath noise, soft attack, mod-wheel vibrato.
constexpr FactorySetting kPaperFluteSettings[] = {
    plainSetting ("attack", 0.08f), plainSetting ("decay", 0.5f), plainSetting ("sustain", 0.85f),
    plainSetting ("release", 0.3f), plainSetting ("filterAttack", 0.06f), plainSetting ("filterDecay", 0.4f),
    plainSetting ("filterSustain", 0.7f), plainSetting ("fxPhaserMix", 0.0f), plainSetting ("fxChorusMix", 0.1f),
    plainSetting ("fxDelayMix", 0.14f), plainSetting ("fxReverbMix", 0.22f), plainSetting ("lfo1Sync", 0.0f),
    plainSetting ("master", 0.72f), plainSetting ("waveform", 0.0f), plainSetting ("osc1Character", 0.4f),
    plainSetting ("waveform2", 3.0f), plainSetting ("pitch2", 12.0f), plainSetting ("oscLevel2", 0.2f),
    plainSetting ("noiseLevel", 0.08f), plainSetting ("cutoff", 3400.0f), plainSetting ("resonance", 0.1f),
    plainSetting ("voiceMono", 1.0f), plainSetting ("glide", 0.08f), plainSetting ("matrix1Source", 1.0f),
    plainSetting ("matrix1Depth", 0.03f), plainSetting ("matrix1Destination", 2.0f),
};

// 37 "Prism Fifth": wavetable lead with a fifth above and two unison voices, mod wheel on the wavetable.
constexpr FactorySetting kPrismFifthSettings[] = {
    plainSetting ("attack", 0.006f), plainSetting ("decay", 0.38f), plainSetting ("sustain", 0.68f),
    plainSetting ("release", 0.2f), plainSetting ("filterAttack", 0.004f), plainSetting ("filterDecay", 0.29f),
    plainSetting ("filterSustain", 0.28f), plainSetting ("fxPhaserMix", 0.0f), plainSetting ("fxChorusMix", 0.0f),
    plainSetting ("fxDelayMix", 0.19f), plainSetting ("fxReverbMix", 0.0f), plainSetting ("lfo1Sync", 0.0f),
    plainSetting ("master", 0.68f), plainSetting ("osc1Wavetable", 1.0f),
    plainSetting ("osc1WavetablePosition", 0.36f), plainSetting ("waveform2", 3.0f), plainSetting ("pitch2", 7.0f),
    plainSetting ("oscLevel2", 0.33f), plainSetting ("unisonVoices", 1.0f), plainSetting ("unisonDetune", 4.2f),
    plainSetting ("cutoff", 3900.0f), plainSetting ("matrix1Source", 1.0f), plainSetting ("matrix1Destination", 8.0f),
    plainSetting ("matrix1Depth", 0.79f), plainSetting ("fxDelayMode", 2.0f),
};

// 38 "Velour Choir": DualSaw and triangle choir through the band-pass filter, slow swell.
constexpr FactorySetting kVelourChoirSettings[] = {
    plainSetting ("attack", 1.4f), plainSetting ("decay", 2.0f), plainSetting ("sustain", 0.9f),
    plainSetting ("release", 3.0f), plainSetting ("filterAttack", 1.2f), plainSetting ("filterDecay", 2.0f),
    plainSetting ("filterSustain", 0.6f), plainSetting ("fxPhaserMix", 0.05f), plainSetting ("fxChorusMix", 0.35f),
    plainSetting ("fxDelayMix", 0.1f), plainSetting ("fxReverbMix", 0.42f), plainSetting ("lfo1Sync", 0.0f),
    plainSetting ("master", 0.68f), plainSetting ("waveform", 4.0f), plainSetting ("oscLevel", 0.7f),
    plainSetting ("osc1Character", 0.5f), plainSetting ("waveform2", 3.0f), plainSetting ("oscLevel2", 0.5f),
    plainSetting ("cutoff", 1200.0f), plainSetting ("resonance", 0.5f), plainSetting ("filterType", 3.0f),
    plainSetting ("filterStateMode", 1.0f), plainSetting ("unisonVoices", 1.0f), plainSetting ("unisonDetune", 11.0f),
    plainSetting ("fxReverbSize", 0.8f), plainSetting ("fxChorusMode", 1.0f),
};

// 39 "Copper Strings": two detuned saws with four unison voices, slow string attack.
constexpr FactorySetting kCopperStringsSettings[] = {
    plainSetting ("attack", 0.9f), plainSetting ("decay", 1.5f), plainSetting ("sustain", 0.85f),
    plainSetting ("release", 2.2f), plainSetting ("filterAttack", 0.8f), plainSetting ("filterDecay", 1.6f),
    plainSetting ("filterSustain", 0.55f), plainSetting ("fxPhaserMix", 0.0f), plainSetting ("fxChorusMix", 0.3f),
    plainSetting ("fxDelayMix", 0.1f), plainSetting ("fxReverbMix", 0.36f), plainSetting ("lfo1Sync", 0.0f),
    plainSetting ("master", 0.6f), plainSetting ("waveform", 1.0f), plainSetting ("waveform2", 1.0f),
    plainSetting ("osc2FineTune", -8.0f), plainSetting ("cutoff", 2600.0f), plainSetting ("unisonVoices", 2.0f),
    plainSetting ("unisonDetune", 10.0f), plainSetting ("analogAmount", 0.25f),
    plainSetting ("fxReverbMainTime", 4.0f),
};

// 40 "Tidal Glass": wavetable pad whose position sweeps with a synced LFO.
constexpr FactorySetting kTidalGlassSettings[] = {
    plainSetting ("attack", 1.2f), plainSetting ("decay", 2.5f), plainSetting ("sustain", 0.8f),
    plainSetting ("release", 3.5f), plainSetting ("filterAttack", 1.5f), plainSetting ("filterDecay", 3.0f),
    plainSetting ("filterSustain", 0.5f), plainSetting ("fxPhaserMix", 0.2f), plainSetting ("fxChorusMix", 0.2f),
    plainSetting ("fxDelayMix", 0.2f), plainSetting ("fxReverbMix", 0.45f), plainSetting ("lfo1Sync", 1.0f),
    plainSetting ("master", 0.66f), plainSetting ("waveform2", 0.0f), plainSetting ("oscLevel2", 0.35f),
    plainSetting ("cutoff", 3000.0f), plainSetting ("lfo1Rate", 2.87f), plainSetting ("matrix1Source", 4.0f),
    plainSetting ("matrix1Depth", 0.5f), plainSetting ("matrix1Destination", 8.0f),
    plainSetting ("fxReverbMainTime", 7.0f), plainSetting ("osc1Wavetable", 1.0f),
    plainSetting ("osc1WavetablePosition", 0.2f), plainSetting ("lfo1Unipolar", 1.0f),
};

// 41 "Night Transit": OctaveSaw and low pulse pad with a slow filter drift.
constexpr FactorySetting kNightTransitSettings[] = {
    plainSetting ("attack", 1.6f), plainSetting ("decay", 3.0f), plainSetting ("sustain", 0.75f),
    plainSetting ("release", 4.0f), plainSetting ("filterAttack", 2.0f), plainSetting ("filterDecay", 3.5f),
    plainSetting ("filterSustain", 0.4f), plainSetting ("fxPhaserMix", 0.1f), plainSetting ("fxChorusMix", 0.2f),
    plainSetting ("fxDelayMix", 0.25f), plainSetting ("fxReverbMix", 0.4f), plainSetting ("lfo1Sync", 0.0f),
    plainSetting ("master", 0.55f), plainSetting ("waveform", 5.0f), plainSetting ("osc1Character", 0.55f),
    plainSetting ("waveform2", 2.0f), plainSetting ("octave2", -1.0f), plainSetting ("oscLevel2", 0.5f),
    plainSetting ("osc2PulseWidth", 0.35f), plainSetting ("cutoff", 900.0f), plainSetting ("resonance", 0.3f),
    plainSetting ("filterType", 1.0f), plainSetting ("lfo1Wave", 0.0f), plainSetting ("lfo1Rate", 0.08f),
    plainSetting ("matrix1Source", 4.0f), plainSetting ("matrix1Depth", 0.2f),
};

// 42 "Kiln Bell": sine bell with a fifth and ring modulation, long decay.
constexpr FactorySetting kKilnBellSettings[] = {
    plainSetting ("attack", 0.001f), plainSetting ("decay", 2.8f), plainSetting ("sustain", 0.0f),
    plainSetting ("release", 2.5f), plainSetting ("filterAttack", 0.001f), plainSetting ("filterDecay", 1.5f),
    plainSetting ("filterSustain", 0.0f), plainSetting ("fxPhaserMix", 0.0f), plainSetting ("fxChorusMix", 0.06f),
    plainSetting ("fxDelayMix", 0.12f), plainSetting ("fxReverbMix", 0.32f), plainSetting ("lfo1Sync", 0.0f),
    plainSetting ("master", 0.68f), plainSetting ("waveform", 0.0f), plainSetting ("waveform2", 0.0f),
    plainSetting ("pitch2", 7.0f), plainSetting ("oscLevel2", 0.4f), plainSetting ("cutoff", 12000.0f),
    plainSetting ("filterEnvAmount", 0.2f), plainSetting ("ringModMix", 0.45f),
};

// 43 "Felt Voltage": soft triangle keys through the state filter.
constexpr FactorySetting kFeltVoltageSettings[] = {
    plainSetting ("attack", 0.004f), plainSetting ("decay", 1.4f), plainSetting ("sustain", 0.3f),
    plainSetting ("release", 0.6f), plainSetting ("filterAttack", 0.004f), plainSetting ("filterDecay", 0.8f),
    plainSetting ("filterSustain", 0.2f), plainSetting ("fxPhaserMix", 0.0f), plainSetting ("fxChorusMix", 0.2f),
    plainSetting ("fxDelayMix", 0.06f), plainSetting ("fxReverbMix", 0.16f), plainSetting ("lfo1Sync", 0.0f),
    plainSetting ("master", 0.72f), plainSetting ("waveform", 3.0f), plainSetting ("oscLevel2", 0.3f),
    plainSetting ("cutoff", 1800.0f), plainSetting ("filterType", 3.0f), plainSetting ("filterEnvAmount", 0.4f),
    plainSetting ("ampVelocity", 0.7f), plainSetting ("analogAmount", 0.15f),
};

// 44 "Hollow Tines": sine tines with an octave-up partial, phaser and ensemble chorus.
constexpr FactorySetting kHollowTinesSettings[] = {
    plainSetting ("attack", 0.002f), plainSetting ("decay", 1.8f), plainSetting ("sustain", 0.25f),
    plainSetting ("release", 0.9f), plainSetting ("filterAttack", 0.002f), plainSetting ("filterDecay", 0.5f),
    plainSetting ("filterSustain", 0.15f), plainSetting ("fxPhaserMix", 0.1f), plainSetting ("fxChorusMix", 0.12f),
    plainSetting ("fxDelayMix", 0.08f), plainSetting ("fxReverbMix", 0.2f), plainSetting ("lfo1Sync", 0.0f),
    plainSetting ("master", 0.72f), plainSetting ("waveform", 0.0f), plainSetting ("osc1Character", 0.6f),
    plainSetting ("waveform2", 0.0f), plainSetting ("pitch2", 12.0f), plainSetting ("oscLevel2", 0.3f),
    plainSetting ("cutoff", 5000.0f), plainSetting ("filterEnvAmount", 0.3f), plainSetting ("ampVelocity", 0.8f),
    plainSetting ("fxPhaserRate", 0.4f), plainSetting ("fxChorusMode", 1.0f),
};

// 45 "Raindrop Wire": bright square pluck into ping-pong delay.
constexpr FactorySetting kRaindropWireSettings[] = {
    plainSetting ("attack", 0.001f), plainSetting ("decay", 0.4f), plainSetting ("sustain", 0.0f),
    plainSetting ("release", 0.5f), plainSetting ("filterAttack", 0.001f), plainSetting ("filterDecay", 0.22f),
    plainSetting ("filterSustain", 0.0f), plainSetting ("fxPhaserMix", 0.0f), plainSetting ("fxChorusMix", 0.1f),
    plainSetting ("fxDelayMix", 0.3f), plainSetting ("fxReverbMix", 0.24f), plainSetting ("lfo1Sync", 0.0f),
    plainSetting ("master", 0.7f), plainSetting ("waveform", 2.0f), plainSetting ("osc1Character", 0.15f),
    plainSetting ("waveform2", 1.0f), plainSetting ("oscLevel2", 0.35f), plainSetting ("cutoff", 2400.0f),
    plainSetting ("resonance", 0.35f), plainSetting ("fxDelayTime", 0.3f), plainSetting ("fxDelayFeedback", 0.5f),
    plainSetting ("fxDelayMode", 2.0f),
};

// 46 "Lantern Ladder": saw and triangle an octave up, arpeggiated up and down over two octaves.
constexpr FactorySetting kLanternLadderSettings[] = {
    plainSetting ("attack", 0.006f), plainSetting ("decay", 0.3f), plainSetting ("sustain", 0.22f),
    plainSetting ("release", 0.16f), plainSetting ("filterAttack", 0.004f), plainSetting ("filterDecay", 0.19f),
    plainSetting ("filterSustain", 0.1f), plainSetting ("fxPhaserMix", 0.0f), plainSetting ("fxChorusMix", 0.0f),
    plainSetting ("fxDelayMix", 0.17f), plainSetting ("fxReverbMix", 0.0f), plainSetting ("lfo1Sync", 0.0f),
    plainSetting ("master", 0.68f), plainSetting ("waveform", 1.0f), plainSetting ("waveform2", 3.0f),
    plainSetting ("pitch2", 12.0f), plainSetting ("oscLevel2", 0.22f), plainSetting ("cutoff", 1950.0f),
    plainSetting ("filterEnvAmount", 0.61f),
};

// 47 "Clockwork Dust": square and triangle through the band-pass state filter, arpeggiated down in short steps.
constexpr FactorySetting kClockworkDustSettings[] = {
    plainSetting ("attack", 0.002f), plainSetting ("decay", 0.14f), plainSetting ("sustain", 0.02f),
    plainSetting ("release", 0.1f), plainSetting ("filterAttack", 0.004f), plainSetting ("filterDecay", 0.29f),
    plainSetting ("filterSustain", 0.28f), plainSetting ("fxPhaserMix", 0.0f), plainSetting ("fxChorusMix", 0.0f),
    plainSetting ("fxDelayMix", 0.12f), plainSetting ("fxReverbMix", 0.0f), plainSetting ("lfo1Sync", 0.0f),
    plainSetting ("master", 0.68f), plainSetting ("waveform", 2.0f), plainSetting ("waveform2", 3.0f),
    plainSetting ("osc2FineTune", 9.0f), plainSetting ("noiseLevel", 0.09f), plainSetting ("filterType", 3.0f),
    plainSetting ("filterStateMode", 1.0f), plainSetting ("cutoff", 1560.0f), plainSetting ("resonance", 0.48f),
};

// 48 "Tin Can Rain": ring-modulated square and blue noise through a high-pass, percussive hits.
constexpr FactorySetting kTinCanRainSettings[] = {
    plainSetting ("attack", 0.001f), plainSetting ("decay", 0.2f), plainSetting ("sustain", 0.0f),
    plainSetting ("release", 0.15f), plainSetting ("filterAttack", 0.001f), plainSetting ("filterDecay", 0.08f),
    plainSetting ("filterSustain", 0.0f), plainSetting ("fxPhaserMix", 0.2f), plainSetting ("fxChorusMix", 0.0f),
    plainSetting ("fxDelayMix", 0.24f), plainSetting ("fxReverbMix", 0.2f), plainSetting ("lfo1Sync", 0.0f),
    plainSetting ("master", 1.0f), plainSetting ("waveform", 2.0f), plainSetting ("noiseLevel", 0.6f),
    plainSetting ("cutoff", 2800.0f), plainSetting ("resonance", 0.6f), plainSetting ("filterType", 3.0f),
    plainSetting ("filterStateMode", 2.0f), plainSetting ("randomPitch", 30.0f), plainSetting ("noiseType", 3.0f),
    plainSetting ("ringModMix", 0.6f),
};

// 49 "Shoreline": filtered pink noise swelling like surf, slow LFO on the cutoff.
constexpr FactorySetting kShorelineSettings[] = {
    plainSetting ("attack", 2.0f), plainSetting ("decay", 3.0f), plainSetting ("sustain", 0.8f),
    plainSetting ("release", 4.0f), plainSetting ("filterAttack", 2.5f), plainSetting ("filterDecay", 3.0f),
    plainSetting ("filterSustain", 0.5f), plainSetting ("fxPhaserMix", 0.2f), plainSetting ("fxChorusMix", 0.25f),
    plainSetting ("fxDelayMix", 0.2f), plainSetting ("fxReverbMix", 0.5f), plainSetting ("lfo1Sync", 0.0f),
    plainSetting ("master", 0.66f), plainSetting ("waveform", 0.0f), plainSetting ("oscLevel", 0.3f),
    plainSetting ("oscLevel2", 0.0f), plainSetting ("noiseLevel", 0.7f), plainSetting ("cutoff", 1200.0f),
    plainSetting ("resonance", 0.3f), plainSetting ("filterType", 3.0f), plainSetting ("lfo1Wave", 0.0f),
    plainSetting ("lfo1Rate", 0.07f), plainSetting ("matrix1Source", 4.0f), plainSetting ("matrix1Depth", 0.4f),
    plainSetting ("fxReverbSize", 0.95f), plainSetting ("noiseType", 1.0f),
};

// 50 "Orbital Beacon": triangle and sine a fifth up with a stepped pitch warble and long ping-pong echoes.
constexpr FactorySetting kOrbitalBeaconSettings[] = {
    plainSetting ("attack", 0.002f), plainSetting ("decay", 0.9f), plainSetting ("sustain", 0.2f),
    plainSetting ("release", 0.8f), plainSetting ("filterAttack", 0.002f), plainSetting ("filterDecay", 0.6f),
    plainSetting ("filterSustain", 0.3f), plainSetting ("fxPhaserMix", 0.1f), plainSetting ("fxChorusMix", 0.1f),
    plainSetting ("fxDelayMix", 0.4f), plainSetting ("fxReverbMix", 0.3f), plainSetting ("lfo1Sync", 1.0f),
    plainSetting ("master", 0.68f), plainSetting ("waveform", 3.0f), plainSetting ("waveform2", 0.0f),
    plainSetting ("pitch2", 7.0f), plainSetting ("oscLevel2", 0.3f), plainSetting ("cutoff", 4600.0f),
    plainSetting ("resonance", 0.3f), plainSetting ("lfo1Wave", 1.0f), plainSetting ("lfo1Rate", 14.29f),
    plainSetting ("lfo1Retrig", 2.0f), plainSetting ("matrix1Source", 4.0f), plainSetting ("matrix1Depth", 0.03f),
    plainSetting ("matrix1Destination", 2.0f), plainSetting ("fxDelayFeedback", 0.6f),
    plainSetting ("fxDelayMode", 2.0f),
};

//==============================================================================
// The arpeggiator records of the three ARP programs; step n is bit n - 1 of each mask.
using Order = ArpSettings::Order;
using RunMode = ArpSettings::RunMode;

// steps, enabled, rate, gate %, order, octaves, slides, accents, run mode
constexpr ArpSettings kRubberStepsArp { 0xEFD7, true, 1, 64, Order::Up, 1, 0x0240, 0x1111, RunMode::Forward };
// The step mask 0xFFFF has all sixteen bits set, so no step is left out. The accent mask 0x0101
// has bits 0 and 8 set, which puts accents on steps 1 and 9, the first step of each half of the
// pattern. The slide mask is zero, so no step slides. The fields are positional and several are
// plain numbers, so two swapped values could still compile; check them against the field list
// above when editing.
constexpr ArpSettings kLanternLadderArp { 0xFFFF, true, 0, 43, Order::UpDown, 2, 0x0000, 0x0101, RunMode::Forward };
// The mask 0xB6DB is 1011 0110 1101 1011 in binary. Read from the lowest bit, it sets steps 1, 2,
// 4, 5, 7, 8, 10, 11, 13, 14 and 16 and clears 3, 6, 9, 12 and 15, so the pattern is two steps on
// and one off until it ends on step 16. The accent mask 0x1241 sets bits 0, 6, 9 and 12, which are
// steps 1, 7, 10 and 13. Each of these is also set in the step mask, so keep the two in line when
// changing either.
constexpr ArpSettings kClockworkDustArp { 0xB6DB, true, 1, 34, Order::Down, 1, 0x0000, 0x1241, RunMode::Forward };

// Taking the array by reference keeps its length in the type, so the compiler deduces N and the
// count can't drift when a setting is added or removed; kInitPatchSettings, for example, gives N =
// 36. A plain pointer parameter would lose that length. An arpeggiator record is passed by
// address, and because kProgramSettings is constexpr, that address must belong to an object with
// static storage, as the namespace-scope records here do. Programs without a record of their own
// leave out the second argument and get a null pointer.
template <std::size_t N>
constexpr FactoryProgramSettings settingsOf (const FactorySetting (&settings)[N], const ArpSettings* arp = nullptr) noexcept
{
    // The braces fill the record by position: the settings, their count, then the arpeggiator
    // pointer, so this order has to follow the declaration of FactoryProgramSettings. A null arp
    // is a normal value and not an error. The loader tests for it and then leaves the arpeggiator
    // word at kDefaultArpSettingsWord, which it stored before applying any settings, so a pattern
    // from the program loaded before does not carry over.
    return { settings, N, arp };
}

// Indexed by program.
constexpr FactoryProgramSettings kProgramSettings[] = {
    /*  0 */ settingsOf (kInitPatchSettings),
    /*  1 */ settingsOf (kBassSettings),
    /*  2 */ settingsOf (kBrightLeadSettings),
    /*  3 */ settingsOf (kDeepSubBassSettings),
    /*  4 */ settingsOf (kAcidMonoSettings),
    /*  5 */ settingsOf (kWidePolySettings),
    /*  6 */ settingsOf (kSoftKeysSettings),
    /*  7 */ settingsOf (kGlassKeysSettings),
    /*  8 */ settingsOf (kTightPluckSettings),
    /*  9 */ settingsOf (kSpacePluckSettings),
    /* 10 */ settingsOf (kCinematicPadSettings),
    /* 11 */ settingsOf (kDreamPadSettings),
    /* 12 */ settingsOf (kSyncLeadSettings),
    /* 13 */ settingsOf (kMotionFXSettings),
    /* 14 */ settingsOf (kKavroDeepAnalogSettings),
    /* 15 */ settingsOf (kKavroRubberBassSettings),
    /* 16 */ settingsOf (kKavroAcidBiteSettings),
    /* 17 */ settingsOf (kKavroDarkPulseSettings),
    /* 18 */ settingsOf (kKavroDualSawBassSettings),
    /* 19 */ settingsOf (kKavroModernLowSettings),
    /* 20 */ settingsOf (kKavroCrystalKeysSettings),
    /* 21 */ settingsOf (kAnalogBrassSettings),
    /* 22 */ settingsOf (kAndroidsShipSettings),
    /* 23 */ settingsOf (kBassHooper1Settings),
    /* 24 */ settingsOf (kExistenceSchematicSettings),
    /* 25 */ settingsOf (kPhunkoBassoSettings),
    /* 26 */ settingsOf (kPolySquareSettings),
    /* 27 */ settingsOf (kUnterwasserBlasenSettings),
    /* 28 */ settingsOf (kWatchingHimFadeAwaySettings),
    /* 29 */ settingsOf (kSquaredance01Settings),
    /* 30 */ settingsOf (kMetroPulseSettings),
    /* 31 */ settingsOf (kRubberStepsSettings, &kRubberStepsArp),
    /* 32 */ settingsOf (kUndertowReedSettings),
    /* 33 */ settingsOf (kCarbonPickSettings),
    /* 34 */ settingsOf (kNeonRibbonSettings),
    /* 35 */ settingsOf (kArcWelderSettings),
    /* 36 */ settingsOf (kPaperFluteSettings),
    /* 37 */ settingsOf (kPrismFifthSettings),
    /* 38 */ settingsOf (kVelourChoirSettings),
    /* 39 */ settingsOf (kCopperStringsSettings),
    /* 40 */ settingsOf (kTidalGlassSettings),
    /* 41 */ settingsOf (kNightTransitSettings),
    /* 42 */ settingsOf (kKilnBellSettings),
    /* 43 */ settingsOf (kFeltVoltageSettings),
    /* 44 */ settingsOf (kHollowTinesSettings),
    /* 45 */ settingsOf (kRaindropWireSettings),
    /* 46 */ settingsOf (kLanternLadderSettings, &kLanternLadderArp),
    /* 47 */ settingsOf (kClockworkDustSettings, &kClockworkDustArp),
    /* 48 */ settingsOf (kTinCanRainSettings),
    /* 49 */ settingsOf (kShorelineSettings),
    /* 50 */ settingsOf (kOrbitalBeaconSettings),
};
// The table's size comes from its initialisers, while isProgramIndex checks against
// kNumFactoryPrograms, so the two must agree or an accepted index could read past the end. Adding
// a program therefore means adding a row and raising the constant together, or the build stops
// here. The assertion compares counts only: two swapped rows still compile, and since the loader
// asks for settings, names and tags by the same index, a program would then show one name and play
// another sound. The numbers in the row comments are there to help spot that.
static_assert (std::size (kProgramSettings) == kNumFactoryPrograms, "one entry per program");
} // namespace

// Returns the record by value, but an arpeggiator pointer in it refers to a constant with static
// storage, so the caller can keep the copy for as long as it likes and must not free anything.
// Index 31 gives the kRubberStepsSettings entries with kRubberStepsArp attached, whereas index 30
// gives kMetroPulseSettings with a null arp. An index outside the table, such as -1 or 51, gives a
// value-initialised record instead of failing. The loader clamps its index against
// getNumPrograms() beforehand; the check here is separate and uses the table's own count.
FactoryProgramSettings getFactoryProgramSettings (FactoryProgram program) noexcept
{
    // The conditional operator evaluates just the branch it picks, so the table is not subscripted
    // until the index has passed the check. Testing after the lookup would be too late, since
    // reading outside the array is undefined behaviour. The result is copied out of the constexpr
    // table, which leaves the table itself unchanged whatever the caller does with its copy.
    return isProgramIndex (program) ? kProgramSettings[program] : FactoryProgramSettings {};
}
} // namespace kavro
