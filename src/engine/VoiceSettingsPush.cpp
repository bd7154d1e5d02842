/*
 * Turns parameter values and modulation totals into the settings the voices play and the values
 * the editor's rings show. Parameters are first read into a VoicePushInputs, whose derived
 * waveform fields are settled before anything else uses it; the totals are then worked in to give
 * limited VoiceTargets. The targets are packed into a flat snapshot that can be compared with an
 * earlier one to tell how much has changed. One snapshot serves every voice while no matrix slot
 * has a per-voice source; otherwise the per-voice push starts from the same inputs. At block start
 * the same targets also yield the published values, stored in atomics once the push is done. A
 * separately smoothed voice activity enters the snapshot as a factor on the analog amount.
 */
#include "engine/VoiceSettingsPush.h"

#include "processor/PluginProcessor.h"
#include "voice/BasicSynthVoice.h"

#include <algorithm>
#include <cmath>

// The snapshot's value list is filled by position, so these checks tie its length and its cutoff
// and resonance positions to the voice setting enumeration. Two other settings swapped on one side
// alone would still pass, so their order has to be matched by hand.
static_assert (kavro::kNumVoiceParameterValues == kavro::numVoiceSettings);
static_assert (kavro::kCutoffValueIndex == kavro::settingCutoff);
static_assert (kavro::kResonanceValueIndex == kavro::settingResonance);

namespace kavro
{
namespace
{
using D = ModulationDestination;

constexpr float kMinCutoffHz = 40.0f;
constexpr float kMaxCutoffHz = 20000.0f;
constexpr float kMaxPitchSemitones = 36.0f;
constexpr float kPulsTotalUndo = 2.5f; // undoes the matrix's 0.4 scaling of "OSC 2 Puls"
// Six octaves either way is a factor of 64: a time of 1 s can shift to about 16 ms or to 64 s
// before the limits in seconds apply.
constexpr float kMaxEnvelopeShiftOctaves = 6.0f;
constexpr float kMinEnvelopeSeconds = 0.001f;
constexpr float kMaxAttackDecaySeconds = 8.0f;
constexpr float kMaxReleaseSeconds = 12.0f;
constexpr float kSelectionLimit = 1.0e9f; // keeps every selection inside int

// NaN (a host's automation can send one) takes lo: the voices turn these targets
// into oscillator increments, gains and filter settings, whose state a NaN would
// keep until the voice is reset.
float clampTo (float x, float lo, float hi) noexcept { return clampOrNaNTo (x, lo, hi, lo); }
float flag (bool on) noexcept { return on ? 1.0f : 0.0f; }

// A time as the rings show it: unchanged without modulation, else shifted by
// the total in octaves of time.
float modulatedSeconds (float seconds, float total, float maxSeconds) noexcept
{
    // An exact zero returns the parameter without the limits below: 0 s stays 0 s here, while any
    // other total would lift it to 1 ms.
    if (total == 0.0f)
        return seconds;
    const float shift = clampTo (total, -kMaxEnvelopeShiftOctaves, kMaxEnvelopeShiftOctaves);
    // Each whole octave doubles or halves the time: 0.5 s with a total of 2 gives 2 s, and with -1
    // gives 0.25 s. An attack of 3 s with a total of 2 would be 12 s and stops at 8 s.
    return clampTo (seconds * std::exp2 (shift), kMinEnvelopeSeconds, maxSeconds);
}

// Whichever control of an oscillator its waveform uses.
float activeControl (int effectiveWaveform, float plain, float syncShape, float wavetablePosition) noexcept
{
    // One matrix destination moves all three controls, so the callers pass all three and the
    // effective waveform decides which one is reported.
    if (effectiveWaveform == waveformWavetable)
        return wavetablePosition;
    if (effectiveWaveform == waveformSync)
        return syncShape;
    return plain;
}
} // namespace

// The cast drops the fraction toward zero, so 2.9 selects 2 and -0.5 selects 0. The finite test
// and the limit must come before the cast, because converting NaN or a float outside int's range
// is undefined behaviour.
int truncatedSelection (float raw) noexcept
{
    return std::isfinite (raw) ? (int) std::clamp (raw, -kSelectionLimit, kSelectionLimit) : 0;
}

// Ties go to the even neighbour in the default rounding mode: 1.5 and 2.5 both select 2, where
// truncatedSelection would give 1 and 2.
int roundedSelection (float raw) noexcept
{
    return std::isfinite (raw) ? (int) std::nearbyint (std::clamp (raw, -kSelectionLimit, kSelectionLimit)) : 0;
}

int unisonCountFor (float unisonVoicesRaw) noexcept
{
    // The raw value is an index into the table, not a voice count. An index past either end takes
    // the nearest entry, and NaN takes the first.
    const int index = std::clamp (roundedSelection (unisonVoicesRaw), 0, (int) std::size (kUnisonVoicesPerNote) - 1);
    return kUnisonVoicesPerNote[index];
}

void deriveVoicePushInputs (VoicePushInputs& in) noexcept
{
    // Wavetable wins over sync when both switches are on, and the plain waveform counts only when
    // both are off.
    auto effective = [] (bool wavetable, bool sync, int plain)
    { return wavetable ? waveformWavetable : (sync ? waveformSync : plain); };

    in.effectiveOsc1Waveform = effective (in.osc1Wavetable, in.osc1Sync, in.waveform);
    in.effectiveOsc2Waveform = effective (in.osc2Wavetable, in.osc2Sync, in.waveform2);
    // Must follow the two effective waveforms, which it reads. Hard sync holds only while both lie
    // below waveformSync, so one oscillator in sync mode is enough to suspend it; in.hardSync
    // itself keeps the switch's state.
    in.hardSyncOn = in.hardSync && in.effectiveOsc1Waveform < waveformSync && in.effectiveOsc2Waveform < waveformSync;
}

// Each target is base value plus total, limited to its range, except the cutoff, which is
// multiplied, and the amp gain, whose base is 1. The controls of all oscillator modes are computed
// whatever the waveform is, so the result does not depend on the effective waveforms.
VoiceTargets computeVoiceTargets (const VoicePushInputs& in, const DestinationValues& totals,
                                  PowerOfTwoMemo& memo) noexcept
{
    auto t = [&totals] (D d) { return at (totals, d); };
    // The pulse width takes the scaled total as it is, while sync shape and wavetable position
    // need the full one. A total of 0.2 moves the width by 0.2 and the other two by 0.5.
    const float puls = kPulsTotalUndo * t (D::osc2Puls);

    VoiceTargets v;
    // The factor comes from the memo the caller keeps between calls, and the limit is applied
    // after the multiplication, so the modulated cutoff stays within 40 Hz to 20 kHz.
    v.cutoff = clampTo (in.cutoff * memo (t (D::filterCutoff)), kMinCutoffHz, kMaxCutoffHz);
    v.resonance = clampTo (in.resonance + t (D::filterResonance), 0.05f, 1.0f);
    // All terms are in semitones; the fine tune was converted from cents when it was read. A pitch
    // of 12 with 25 cents and a total of 0.5 gives 12.75, and a sum of 40 stops at 36.
    v.osc1Pitch = clampTo (in.pitch + in.osc1FineTune + t (D::osc1Pitch) + t (D::osc1FinePitch),
                           -kMaxPitchSemitones, kMaxPitchSemitones);
    v.osc2Pitch = clampTo (in.pitch2 + in.osc2FineTune + t (D::osc2Pitch) + t (D::osc2FinePitch),
                           -kMaxPitchSemitones, kMaxPitchSemitones);
    v.osc1Level = clampTo (in.oscLevel + t (D::osc1Level), 0.0f, 1.0f);
    v.osc2Level = clampTo (in.oscLevel2 + t (D::osc2Level), 0.0f, 1.0f);
    v.subLevel = clampTo (in.subLevel + t (D::subLevel), 0.0f, 1.0f);
    v.noiseLevel = clampTo (in.noiseLevel + t (D::noiseLevel), 0.0f, 1.0f);
    // Without modulation the gain is 1. A total of -1 or less silences the voice, and 1 or more
    // doubles it.
    v.ampGain = clampTo (1.0f + t (D::ampLevel), 0.0f, 2.0f);
    v.osc1Character = clampTo (in.osc1Character + t (D::osc1Character), 0.0f, 1.0f);
    v.osc2PulseWidth = clampTo (in.osc2PulseWidth + t (D::osc2Puls), 0.1f, 0.9f);
    v.osc1SyncShape = clampTo (in.osc1SyncShape + t (D::osc1Character), 0.0f, 1.0f);
    v.osc2SyncShape = clampTo (in.osc2SyncShape + puls, 0.0f, 1.0f);
    v.osc1WavetablePosition = clampTo (in.osc1WavetablePosition + t (D::osc1Character), 0.0f, 1.0f);
    v.osc2WavetablePosition = clampTo (in.osc2WavetablePosition + puls, 0.0f, 1.0f);
    v.filterDrive = clampTo (in.filterDrive + t (D::filterDrive), 1.0f, 10.0f);
    v.filterEnvAmount = clampTo (in.filterEnvAmount + t (D::filterEnvAmount), -1.0f, 1.0f);
    v.keyFollow = clampTo (in.keyFollow + t (D::filterKeyFollow), 0.0f, 1.0f);
    v.analog = clampTo (in.analogAmount + t (D::analogVoice), 0.0f, 1.0f);
    return v;
}

// Values are compared exactly, with no tolerance. A NaN in either value array makes a snapshot
// differ even from itself, so it counts as changed each time.
bool snapshotsEqual (const VoiceSettingsSnapshot& a, const VoiceSettingsSnapshot& b) noexcept
{
    return std::equal (a.unitValues.begin(), a.unitValues.end(), b.unitValues.begin())
        && std::equal (a.voiceParameters.begin(), a.voiceParameters.end(), b.voiceParameters.begin())
        && envelopeShapesEqual (a.ampShape, b.ampShape) && envelopeShapesEqual (a.filterShape, b.filterShape);
}

// Sorts a change by how little has to be updated. Two equal snapshots also come out as cutoffOnly,
// so equality has to be settled with snapshotsEqual, not here.
SnapshotChange classifyChange (const VoiceSettingsSnapshot& next, const VoiceSettingsSnapshot& last) noexcept
{
    if (! std::equal (next.unitValues.begin(), next.unitValues.end(), last.unitValues.begin())
        || ! envelopeShapesEqual (next.ampShape, last.ampShape)
        || ! envelopeShapesEqual (next.filterShape, last.filterShape))
        return SnapshotChange::other;

    // Cutoff and resonance are skipped here because they alone may differ without the change
    // becoming "other".
    for (int i = 0; i < kNumVoiceParameterValues; ++i)
        if (i != kCutoffValueIndex && i != kResonanceValueIndex
            && ! (next.voiceParameters[(size_t) i] == last.voiceParameters[(size_t) i]))
            return SnapshotChange::other;

    // Only resonance needs testing now, since everything else has been found equal. When it has
    // moved, the cutoff may have moved as well, and the result does not say which.
    const bool resonanceMoved = ! (next.voiceParameters[kResonanceValueIndex] == last.voiceParameters[kResonanceValueIndex]);
    return resonanceMoved ? SnapshotChange::resonanceAndMaybeCutoff : SnapshotChange::cutoffOnly;
}

// Flattens inputs and targets into floats, with switches as 0 or 1 and selections cast, so that
// two snapshots can be compared value by value.
VoiceSettingsSnapshot makeVoiceSettingsSnapshot (const VoicePushInputs& in, const VoiceTargets& v,
                                                 const DestinationValues& totals, float voiceActivity) noexcept
{
    using U = VoiceSettingsSnapshot;
    VoiceSettingsSnapshot s;

    auto& u = s.unitValues;
    u[U::formantLock] = flag (in.osc2FormantLock);
    u[U::osc1WavetablePosition] = v.osc1WavetablePosition;
    u[U::osc2WavetablePosition] = v.osc2WavetablePosition;
    u[U::osc1SyncShape] = v.osc1SyncShape;
    u[U::osc2SyncShape] = v.osc2SyncShape;
    u[U::osc1SyncWave] = (float) in.osc1SyncWave;
    u[U::osc2SyncWave] = (float) in.osc2SyncWave;
    u[U::hardSync] = flag (in.hardSyncOn);
    u[U::ringModMix] = in.ringModMix;

    // Matched to the voice settings by position alone: counting from zero, cutoff is entry 19 and
    // resonance entry 20. The analog amount appears twice, plain and scaled by voice activity, so
    // while the amount is above zero a moving activity changes the snapshot and classifies as
    // "other".
    s.voiceParameters = {
        (float) in.effectiveOsc1Waveform, in.octave, v.osc1Pitch, v.osc1Level, v.osc1Character,
        (float) in.effectiveOsc2Waveform, in.octave2, v.osc2Pitch, v.osc2Level, v.osc2PulseWidth,
        (float) in.subWaveform, (float) in.subOctave, v.subLevel, v.noiseLevel, (float) in.noiseType,
        flag (in.osc1Bypass), flag (in.osc2Bypass), flag (in.subBypass), flag (in.noiseBypass),
        v.cutoff, v.resonance, v.keyFollow, (float) in.filterType, (float) in.filterStateMode,
        v.filterDrive, v.filterEnvAmount, flag (in.filterBypass),
        in.attack, in.decay, in.sustain, in.release, in.ampCurve, in.ampVelocity, (float) in.ampEnvelopeMode,
        in.filterAttack, in.filterDecay, in.filterSustain, in.filterRelease, in.filterCurve, in.filterVelocity,
        (float) in.filterEnvelopeMode,
        flag (in.voiceMono), in.glide, in.glideCurve, (float) in.triggerMode,
        in.unisonDetune, in.unisonSpread, in.unisonWidth,
        in.mainOctave, in.mainKeyFollow, in.randomPitch,
        v.analog, v.analog * voiceActivity,
        in.tune, in.pitchBendDown, in.pitchBendUp,
        v.ampGain
    };

    auto t = [&totals] (D d) { return at (totals, d); };
    // Envelope modulation travels apart from the envelope settings: the list above carries the
    // unmodulated times and sustain levels, and these are the totals to apply to them.
    s.ampShape = { t (D::ampAttack), t (D::ampDecay), t (D::ampSustain), t (D::ampRelease) };
    s.filterShape = { t (D::filterAttack), t (D::filterDecay), t (D::filterSustain), t (D::filterRelease) };
    return s;
}

// Reuses the limited targets wherever the display matches the sound. Pitch, envelope and effect
// mix values are worked out here, since the targets hold no such values in the form shown.
DestinationValues publishedDestinationValues (const VoicePushInputs& in, const VoiceTargets& v,
                                              const DestinationValues& totals, const EffectMixes& mixes) noexcept
{
    auto t = [&totals] (D d) { return at (totals, d); };
    // Fine tune is not part of the pitch the rings show.
    const float osc1Pitch = clampTo (in.pitch + t (D::osc1Pitch) + t (D::osc1FinePitch), -kMaxPitchSemitones, kMaxPitchSemitones);
    // With a pitch of 2 and 25 cents of fine tune the voice plays 2.25, while this value stays at
    // 2.
    const float osc2Pitch = clampTo (in.pitch2 + t (D::osc2Pitch) + t (D::osc2FinePitch), -kMaxPitchSemitones, kMaxPitchSemitones);
    const float allMixes = t (D::allFxMixes);
    // The shared total and the effect's own are added before the limit, so they can cancel out:
    // 0.8 with 0.5 and -0.4 gives 0.9, where limiting after each step would give 0.6.
    auto mix = [&] (float m, D d) { return clampTo (m + allMixes + t (d), 0.0f, 1.0f); };

    DestinationValues p {};
    at (p, D::filterCutoff) = v.cutoff;
    at (p, D::filterResonance) = v.resonance;
    at (p, D::osc1Pitch) = osc1Pitch;
    at (p, D::osc2Pitch) = osc2Pitch;
    at (p, D::osc1Level) = v.osc1Level;
    at (p, D::osc2Level) = v.osc2Level;
    at (p, D::ampLevel) = v.ampGain;
    at (p, D::allFxMixes) = allMixes;
    // The ring follows the control in use: in wavetable mode this entry is the table position, in
    // sync mode the sync shape.
    at (p, D::osc1Character) = activeControl (in.effectiveOsc1Waveform, v.osc1Character, v.osc1SyncShape, v.osc1WavetablePosition);
    at (p, D::filterDrive) = v.filterDrive;
    at (p, D::filterEnvAmount) = v.filterEnvAmount;
    // Coarse and fine pitch are separate destinations of one pitch, so both entries report the
    // same sum.
    at (p, D::osc1FinePitch) = osc1Pitch;
    at (p, D::osc2FinePitch) = osc2Pitch;
    at (p, D::subLevel) = v.subLevel;
    at (p, D::noiseLevel) = v.noiseLevel;
    at (p, D::filterKeyFollow) = v.keyFollow;
    at (p, D::analogVoice) = v.analog;
    // Passes the total as an octave shift of the time. The sustain entries are levels, so there
    // the total is simply added.
    at (p, D::ampAttack) = modulatedSeconds (in.attack, t (D::ampAttack), kMaxAttackDecaySeconds);
    at (p, D::ampDecay) = modulatedSeconds (in.decay, t (D::ampDecay), kMaxAttackDecaySeconds);
    at (p, D::ampSustain) = clampTo (in.sustain + t (D::ampSustain), 0.0f, 1.0f);
    at (p, D::ampRelease) = modulatedSeconds (in.release, t (D::ampRelease), kMaxReleaseSeconds);
    at (p, D::filterAttack) = modulatedSeconds (in.filterAttack, t (D::filterAttack), kMaxAttackDecaySeconds);
    at (p, D::filterDecay) = modulatedSeconds (in.filterDecay, t (D::filterDecay), kMaxAttackDecaySeconds);
    at (p, D::filterSustain) = clampTo (in.filterSustain + t (D::filterSustain), 0.0f, 1.0f);
    at (p, D::filterRelease) = modulatedSeconds (in.filterRelease, t (D::filterRelease), kMaxReleaseSeconds);
    at (p, D::phaserMix) = mix (mixes.phaser, D::phaserMix);
    at (p, D::chorusMix) = mix (mixes.chorus, D::chorusMix);
    at (p, D::delayMix) = mix (mixes.delay, D::delayMix);
    at (p, D::reverbMix) = mix (mixes.reverb, D::reverbMix);
    at (p, D::osc2Puls) = activeControl (in.effectiveOsc2Waveform, v.osc2PulseWidth, v.osc2SyncShape, v.osc2WavetablePosition);
    return p;
}

// Copies the inputs without totals or limits. The oscillator control entries take the plain
// character and pulse width whatever the waveform, and destinations not assigned here stay 0.
DestinationValues unmodulatedDestinationValues (const VoicePushInputs& in) noexcept
{
    DestinationValues p {};
    at (p, D::filterCutoff) = in.cutoff;
    at (p, D::filterResonance) = in.resonance;
    at (p, D::osc1Pitch) = in.pitch;
    at (p, D::osc2Pitch) = in.pitch2;
    at (p, D::osc1Level) = in.oscLevel;
    at (p, D::osc2Level) = in.oscLevel2;
    // Amp level has no parameter among the inputs; 1 is the gain computeVoiceTargets gives for a
    // total of 0.
    at (p, D::ampLevel) = 1.0f;
    at (p, D::osc1Character) = in.osc1Character;
    at (p, D::filterDrive) = in.filterDrive;
    at (p, D::filterEnvAmount) = in.filterEnvAmount;
    at (p, D::osc1FinePitch) = in.pitch;
    at (p, D::osc2FinePitch) = in.pitch2;
    at (p, D::subLevel) = in.subLevel;
    at (p, D::noiseLevel) = in.noiseLevel;
    at (p, D::filterKeyFollow) = in.keyFollow;
    at (p, D::analogVoice) = in.analogAmount;
    at (p, D::osc2Puls) = in.osc2PulseWidth;
    return p;
}
} // namespace kavro

//==============================================================================
kavro::VoicePushInputs KavroSynthesizerAudioProcessor::readVoicePushInputs() const noexcept
{
    using kavro::rawValue;
    auto raw = [] (kavro::RawParameter* p) noexcept { return rawValue (p); };
    // Truncation and rounding are not interchangeable: a raw value of 1.6 selects 1 through this
    // reader and 2 through the next.
    auto truncated = [] (kavro::RawParameter* p) noexcept { return kavro::truncatedSelection (rawValue (p)); };
    auto rounded = [] (kavro::RawParameter* p) noexcept { return kavro::roundedSelection (rawValue (p)); };
    auto on = [] (kavro::RawParameter* p) noexcept { return kavro::switchOn (rawValue (p)); };

    kavro::VoicePushInputs in;
    in.octave = raw (octaveParam);
    in.octave2 = raw (octave2Param);
    in.pitch = raw (pitchParam);
    in.pitch2 = raw (pitch2Param);
    in.oscLevel = raw (oscLevelParam);
    in.oscLevel2 = raw (oscLevel2Param);
    in.osc2PulseWidth = raw (osc2PulseWidthParam);
    in.osc1Character = raw (osc1CharacterParam);
    in.osc1WavetablePosition = raw (osc1WavetablePositionParam);
    in.osc2WavetablePosition = raw (osc2WavetablePositionParam);
    in.osc1SyncShape = raw (osc1SyncShapeParam);
    in.osc2SyncShape = raw (osc2SyncShapeParam);
    in.ringModMix = raw (ringModMixParam);
    in.subLevel = raw (subLevelParam);
    in.noiseLevel = raw (noiseLevelParam);
    in.cutoff = raw (cutoffParam);
    in.resonance = raw (resonanceParam);
    in.keyFollow = raw (keyFollowParam);
    in.filterDrive = raw (filterDriveParam);
    in.filterEnvAmount = raw (filterEnvAmountParam);
    in.attack = raw (attackParam);
    in.decay = raw (decayParam);
    in.sustain = raw (sustainParam);
    in.release = raw (releaseParam);
    in.ampCurve = raw (ampCurveParam);
    in.ampVelocity = raw (ampVelocityParam);
    in.filterAttack = raw (filterAttackParam);
    in.filterDecay = raw (filterDecayParam);
    in.filterSustain = raw (filterSustainParam);
    in.filterRelease = raw (filterReleaseParam);
    in.filterCurve = raw (filterCurveParam);
    in.filterVelocity = raw (filterVelocityParam);
    in.glide = raw (glideParam);
    in.glideCurve = raw (glideCurveParam);
    in.unisonDetune = raw (unisonDetuneParam);
    in.unisonSpread = raw (unisonSpreadParam);
    in.unisonWidth = raw (unisonWidthParam);
    in.mainOctave = raw (mainOctaveParam);
    in.mainKeyFollow = raw (mainKeyFollowParam);
    in.randomPitch = raw (randomPitchParam);
    in.analogAmount = raw (analogAmountParam);
    in.tune = raw (tuneParam);
    in.pitchBendDown = raw (pitchBendDownParam);
    in.pitchBendUp = raw (pitchBendUpParam);

    constexpr float kCentsPerSemitone = 100.0f;
    // Cents become semitones here, 25 becoming 0.25, so that the fine tune can be added directly
    // to pitch and totals.
    in.osc1FineTune = raw (osc1FineTuneParam) / kCentsPerSemitone;
    in.osc2FineTune = raw (osc2FineTuneParam) / kCentsPerSemitone;

    in.waveform = truncated (waveformParam);
    in.waveform2 = truncated (waveform2Param);
    in.subWaveform = truncated (subWaveformParam);
    in.subOctave = truncated (subOctaveParam);
    in.noiseType = truncated (noiseTypeParam);
    in.filterType = truncated (filterTypeParam);
    in.filterStateMode = truncated (filterStateModeParam);
    in.triggerMode = truncated (triggerModeParam);

    in.unisonCount = kavro::unisonCountFor (raw (unisonVoicesParam));
    // Rounded first, then held to the four choices 0 to 3; a non-finite value becomes 0.
    in.osc1SyncWave = std::clamp (rounded (osc1SyncWaveParam), 0, 3);
    in.osc2SyncWave = std::clamp (rounded (osc2SyncWaveParam), 0, 3);
    // Reduced to two modes: whatever rounds to 1 or more is 1. Exactly 0.5 rounds to the even 0
    // and stays in mode 0.
    in.ampEnvelopeMode = rounded (ampEnvelopeModeParam) > 0 ? 1 : 0;
    in.filterEnvelopeMode = rounded (filterEnvelopeModeParam) > 0 ? 1 : 0;

    in.osc1Wavetable = on (osc1WavetableParam);
    in.osc1Sync = on (osc1SyncParam);
    in.osc2Wavetable = on (osc2WavetableParam);
    in.osc2Sync = on (osc2SyncParam);
    in.hardSync = on (hardSyncParam);
    in.osc2FormantLock = on (osc2FormantLockParam);
    in.osc1Bypass = on (osc1BypassParam);
    in.osc2Bypass = on (osc2BypassParam);
    in.subBypass = on (subBypassParam);
    in.noiseBypass = on (noiseBypassParam);
    in.filterBypass = on (filterBypassParam);
    in.voiceMono = on (voiceMonoParam);
    in.unisonPerformance = on (unisonPerformanceParam);

    // Comes last because it reads the waveform selections and the wavetable, sync and hard sync
    // switches filled in above.
    kavro::deriveVoicePushInputs (in);
    return in;
}

// pushAllVoices widens the push from the sounding voices to all of them. blockStart decides
// whether the values for the display are worked out and stored; other calls leave the stored ones
// as they were.
void KavroSynthesizerAudioProcessor::updateVoiceParameters (bool pushAllVoices, bool blockStart) noexcept
{
    // Read once, so that unison, targets, snapshot and published values of one call all rest on
    // the same parameter values.
    const auto inputs = readVoicePushInputs();

    synth.setUnisonCount (inputs.unisonCount);
    synth.setPerformanceUnison (inputs.unisonPerformance);

    const auto targets = kavro::computeVoiceTargets (inputs, modulationTotals, cutoffPowerMemo);

    kavro::EffectMixes mixes;
    kavro::DestinationValues published {};
    if (blockStart)
    {
        using kavro::rawValue;
        mixes = { rawValue (fxPhaserMixParam), rawValue (fxChorusMixParam), rawValue (fxDelayMixParam),
                  rawValue (fxReverbMixParam) };
        published = kavro::publishedDestinationValues (inputs, targets, modulationTotals, mixes);
    }

    // The shared targets suffice only while every voice has the same totals; a single per-voice
    // source makes them differ from voice to voice.
    if (perVoiceSlots.empty())
    {
        // Every voice takes the same targets while no matrix slot uses a per-voice source.
        const auto snapshot = kavro::makeVoiceSettingsSnapshot (inputs, targets, modulationTotals, voiceActivity);
        kavro::pushVoiceSettings (voicePushRecord, voices, snapshot, pushAllVoices);
    }
    else
    {
        // Gets the inputs instead of the shared targets, since each voice needs its own. The null
        // pointer outside block start means that nothing is to be published.
        pushPerVoiceSettings (inputs, pushAllVoices ? kavro::PushedVoices::all : kavro::PushedVoices::sounding,
                              blockStart ? &published : nullptr, mixes);
    }

    // Stored after the push, because the per-voice path is handed a pointer to these values. Each
    // store is atomic by itself but the set is not: a reader on another thread can meet values
    // from two successive blocks.
    if (blockStart)
        for (size_t i = 0; i < published.size(); ++i)
            modulatedDestinationValues[i].store (published[i], std::memory_order_relaxed);
}

// Takes the per-voice path without looking at perVoiceSlots, and reads the parameters afresh
// instead of keeping the inputs of the earlier push.
void KavroSynthesizerAudioProcessor::updateStartingVoiceParameters() noexcept
{
    // The push before the note-on gave the starting voices targets of their previous
    // note ("Note", "Key Track", envelope levels); these are the new note's own.
    // It publishes nothing, so the effect mixes go unread.
    pushPerVoiceSettings (readVoicePushInputs(), kavro::PushedVoices::startingNotes, nullptr, {});
}

// Gives the display plain parameter values without running a voice push; the next
// updateVoiceParameters call with blockStart set overwrites them.
void KavroSynthesizerAudioProcessor::seedModulatedDestinationValues() noexcept
{
    const auto seeded = kavro::unmodulatedDestinationValues (readVoicePushInputs());
    for (size_t i = 0; i < seeded.size(); ++i)
        modulatedDestinationValues[i].store (seeded[i], std::memory_order_relaxed);
}

void KavroSynthesizerAudioProcessor::updateVoiceActivity (int activeVoiceCount, int numSamples) noexcept
{
    // Keeps the time constant above zero, so the division below stays defined even when the sample
    // rate is 0.
    const double sampleRate = std::max (currentSampleRate, 1.0);
    // The exponential is recomputed only when block length or sample rate changes. The coefficient
    // depends on both, so both have to be part of the test.
    if (numSamples != voiceActivityCoefficientBlockLength || sampleRate != voiceActivityCoefficientSampleRate)
    {
        const float timeConstantSamples = 0.03f * (float) sampleRate; // 30 ms
        // At 48 kHz the time constant is 1440 samples, so a block of 480 gives 1 - exp(-1/3),
        // about 0.28. Because the block length is in the exponent, the smoothing takes the same
        // time however the audio is divided into blocks.
        voiceActivityCoefficient = 1.0f - std::exp (-(float) numSamples / timeConstantSamples);
        voiceActivityCoefficientBlockLength = numSamples;
        voiceActivityCoefficientSampleRate = sampleRate;
    }

    // One sounding voice is no crowd; the full share is reached at 16.
    const float target = activeVoiceCount < 2 ? 0.0f : std::min (1.0f, (float) (activeVoiceCount - 1) / 15.0f);
    // Moves by a fixed share of the remaining distance, so it cannot overshoot. Eight voices give
    // a target of 7/15, about 0.47, and with a coefficient of 0.28 the first step from 0 reaches
    // about 0.13.
    voiceActivity += (target - voiceActivity) * voiceActivityCoefficient;
    // The decay alone would linger through ever smaller values, each altering the snapshot's
    // scaled analog amount. Cutting to an exact 0 lets successive snapshots compare equal again.
    if (std::abs (voiceActivity) < 1.0e-7f)
        voiceActivity = 0.0f;
}
