#pragma once

// The push of the current sound settings into the voices.
//
// Entry point, a processor member defined in engine/VoiceSettingsPush.cpp:
//
//     void KavroSynthesizerAudioProcessor::updateVoiceParameters (bool pushAllVoices,
//                                                                 bool blockStart) noexcept; // audio
//
// Block processing calls it once per sub-block, after the modulation matrix and
// before the synthesiser renders: always for a block's first sub-block, and for
// a later one when something must render or a note-on starts it. pushAllVoices
// (first sub-block, or a note-on with velocity above 0 in the sub-block) reaches
// every voice, sounding or not, so a voice about to start has the current
// settings; otherwise only sounding voices are called. blockStart (first
// sub-block only) also publishes the modulated destination values.
//
// A push compares everything it would hand out with what the last push handed
// out and calls no voice when nothing changed; a move of the cutoff and/or the
// resonance alone takes one narrow call per voice instead of the six full ones.
// Audio thread only: nothing here allocates, locks or throws.

#include "processor/ParameterTable.h"
#include "voice/PowerOfTwoMemo.h"
#include "voice/VoiceEnvelope.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>

namespace kavro
{
// The modulation destinations, in the order of the matrix's destination list.
enum class ModulationDestination : int
{
    filterCutoff = 0,
    filterResonance,
    osc1Pitch,
    osc2Pitch,
    osc1Level,
    osc2Level,
    ampLevel,
    allFxMixes,
    osc1Character,
    filterDrive,
    filterEnvAmount,
    osc1FinePitch,
    osc2FinePitch,
    subLevel,
    noiseLevel,
    filterKeyFollow,
    analogVoice,
    ampAttack,
    ampDecay,
    ampSustain,
    ampRelease,
    filterAttack,
    filterDecay,
    filterSustain,
    filterRelease,
    phaserMix,
    chorusMix,
    delayMix,
    reverbMix,
    osc2Puls,
    count
};
static_assert ((int) ModulationDestination::count == kNumModulationDestinations);

// One float per modulation destination, in ModulationDestination order: the
// matrix totals (each in its destination's unit) or the published values.
using DestinationValues = std::array<float, kNumModulationDestinations>;

inline float& at (DestinationValues& values, ModulationDestination d) noexcept { return values[(std::size_t) d]; }
inline float at (const DestinationValues& values, ModulationDestination d) noexcept { return values[(std::size_t) d]; }

inline constexpr int kUnisonVoicesPerNote[] = { 1, 2, 4, 6, 8 }; // by "unisonVoices"
inline constexpr int kNumVoiceParameterValues = 57; // values of BasicSynthVoice::setVoiceParameters
inline constexpr int kCutoffValueIndex = 19;        // its cutoff (Hz), 0-based
inline constexpr int kResonanceValueIndex = 20;     // its resonance, 0-based

// The parameter values one push reads, already in the forms the voices take.
struct VoicePushInputs
{
    // raw values
    float octave = 0, octave2 = 0, pitch = 0, pitch2 = 0;
    float oscLevel = 0, oscLevel2 = 0, osc2PulseWidth = 0, osc1Character = 0;
    float osc1WavetablePosition = 0, osc2WavetablePosition = 0, osc1SyncShape = 0, osc2SyncShape = 0;
    float ringModMix = 0, subLevel = 0, noiseLevel = 0;
    float cutoff = 0, resonance = 0, keyFollow = 0, filterDrive = 0, filterEnvAmount = 0;
    float attack = 0, decay = 0, sustain = 0, release = 0, ampCurve = 0, ampVelocity = 0;
    float filterAttack = 0, filterDecay = 0, filterSustain = 0, filterRelease = 0, filterCurve = 0, filterVelocity = 0;
    float glide = 0, glideCurve = 0, unisonDetune = 0, unisonSpread = 0, unisonWidth = 0;
    float mainOctave = 0, mainKeyFollow = 0, randomPitch = 0, analogAmount = 0;
    float tune = 0, pitchBendDown = 0, pitchBendUp = 0;

    float osc1FineTune = 0, osc2FineTune = 0; // semitones (the parameters hold cents)

    // truncated selections
    int waveform = 0, waveform2 = 0, subWaveform = 0, subOctave = 0, noiseType = 0;
    int filterType = 0, filterStateMode = 0, triggerMode = 0;

    // switches
    bool osc1Wavetable = false, osc1Sync = false, osc2Wavetable = false, osc2Sync = false;
    bool hardSync = false, osc2FormantLock = false;
    bool osc1Bypass = false, osc2Bypass = false, subBypass = false, noiseBypass = false, filterBypass = false;
    bool voiceMono = false, unisonPerformance = false;

    // derived
    int effectiveOsc1Waveform = 0, effectiveOsc2Waveform = 0; // 6 Sync, 7 Wavetable
    bool hardSyncOn = false;                                  // only between two plain waveforms
    int osc1SyncWave = 0, osc2SyncWave = 0;                   // 0..3
    int ampEnvelopeMode = 0, filterEnvelopeMode = 0;          // 1 Analog, 0 Classic
    int unisonCount = 1;
};

// Forms of reading a raw parameter value. Non-finite values select 0, so no
// conversion to int is ever undefined.
int truncatedSelection (float raw) noexcept;
int roundedSelection (float raw) noexcept; // nearest, ties to even
inline bool switchOn (float raw) noexcept { return raw >= 0.5f; }
// A value limited to lo..hi, where NaN (std::clamp passes it on) takes
// nanValue: for values that become a position, an index or a bound, whatever
// they were computed from.
inline float clampOrNaNTo (float raw, float lo, float hi, float nanValue) noexcept
{
    return std::isnan (raw) ? nanValue : std::clamp (raw, lo, hi);
}

// A parameter as the audio path reads it: the tree's atomic plain value, and
// the last finite value read from it (the default until the first read). The
// processor owns one per parameter, allocated with it.
struct RawParameter
{
    const std::atomic<float>* plain = nullptr;
    float lastFinite = 0.0f; // written only by rawValue: audio thread, or while no block runs
};

// A parameter's plain value. A host's automation can send NaN or an infinity,
// which no loader sees; it reads as the last finite value, so it never reaches
// a smoothed total, an LFO phase, a ramp, an index or a loop bound, where it
// would stay until the next prepare.
inline float rawValue (RawParameter* parameter) noexcept
{
    const float value = parameter->plain->load (std::memory_order_relaxed);
    if (! std::isfinite (value))
        return parameter->lastFinite;
    parameter->lastFinite = value;
    return value;
}

int unisonCountFor (float unisonVoicesRaw) noexcept;

// Fills the derived fields from the read ones.
void deriveVoicePushInputs (VoicePushInputs& inputs) noexcept;

// The modulated values handed to the voices.
struct VoiceTargets
{
    float cutoff = 0;        // Hz
    float resonance = 0;
    float osc1Pitch = 0;     // semitones
    float osc2Pitch = 0;     // semitones
    float osc1Level = 0, osc2Level = 0, subLevel = 0, noiseLevel = 0;
    float ampGain = 0;
    float osc1Character = 0;
    float osc2PulseWidth = 0;
    float osc1SyncShape = 0, osc2SyncShape = 0;
    float osc1WavetablePosition = 0, osc2WavetablePosition = 0;
    float filterDrive = 0, filterEnvAmount = 0, keyFollow = 0;
    float analog = 0;
};

// 2^total for the cutoff, remembered for the last total: the total changes far
// less often than the push runs.
VoiceTargets computeVoiceTargets (const VoicePushInputs& inputs, const DestinationValues& totals,
                                  PowerOfTwoMemo& memo) noexcept;

// Everything the six per-voice calls hand out, plus the envelope totals. A
// push that builds an equal snapshot has nothing to tell the voices.
struct VoiceSettingsSnapshot
{
    enum UnitValue : int
    {
        formantLock = 0,
        osc1WavetablePosition,
        osc2WavetablePosition,
        osc1SyncShape,
        osc2SyncShape,
        osc1SyncWave,
        osc2SyncWave,
        hardSync,
        ringModMix,
        numUnitValues
    };

    std::array<float, numUnitValues> unitValues {};                 // the four small setters
    std::array<float, kNumVoiceParameterValues> voiceParameters {}; // setVoiceParameters, in call order
    EnvelopeShape ampShape, filterShape;                            // setEnvelopeShapes
};

inline constexpr int kSnapshotValueCount = VoiceSettingsSnapshot::numUnitValues + kNumVoiceParameterValues + 8;
static_assert (kSnapshotValueCount == 74);

// Exact float comparison: a NaN anywhere makes the snapshots differ.
bool snapshotsEqual (const VoiceSettingsSnapshot& a, const VoiceSettingsSnapshot& b) noexcept;

// How a changed snapshot differs from the last one.
enum class SnapshotChange
{
    cutoffOnly,              // one setFilterCutoff per voice
    resonanceAndMaybeCutoff, // one setFilterCutoffAndResonance per voice
    other                    // the full push
};

SnapshotChange classifyChange (const VoiceSettingsSnapshot& next, const VoiceSettingsSnapshot& last) noexcept;

VoiceSettingsSnapshot makeVoiceSettingsSnapshot (const VoicePushInputs& inputs, const VoiceTargets& targets,
                                                 const DestinationValues& totals, float voiceActivity) noexcept;

// The voices a push reaches: the sounding ones, every one, or (in per-voice mode,
// after the notes of a sub-block have started) those starting a note.
enum class PushedVoices { sounding, all, startingNotes };

// The values the editor's modulation rings show, from the global totals.
struct EffectMixes
{
    float phaser = 0, chorus = 0, delay = 0, reverb = 0;
};

DestinationValues publishedDestinationValues (const VoicePushInputs& inputs, const VoiceTargets& targets,
                                              const DestinationValues& totals, const EffectMixes& mixes) noexcept;

// What the rings show before the first block: the unmodulated values.
DestinationValues unmodulatedDestinationValues (const VoicePushInputs& inputs) noexcept;

// What the last stored push handed out and to whom.
struct VoicePushRecord
{
    VoiceSettingsSnapshot lastVoiceSnapshot {};
    bool voiceSnapshotValid = false;       // lastVoiceSnapshot holds a stored push
    bool lastPushReachedAllVoices = false; // that push went to all voices

    void invalidate() noexcept { voiceSnapshotValid = lastPushReachedAllVoices = false; }
};

enum class VoicePushWay
{
    skip,
    narrow,
    full
};

// The six setting calls on one voice, in their fixed order.
template <typename Voice>
void pushFullSettings (Voice& voice, const VoiceSettingsSnapshot& s) noexcept
{
    using U = VoiceSettingsSnapshot;
    const auto& u = s.unitValues;
    voice.setFormantLock (u[U::formantLock] != 0.0f);
    voice.setWavetablePositions (u[U::osc1WavetablePosition], u[U::osc2WavetablePosition]);
    voice.setSyncOscillators (u[U::osc1SyncShape], u[U::osc2SyncShape], (int) u[U::osc1SyncWave],
                              (int) u[U::osc2SyncWave]);
    voice.setHardSyncRingMod (u[U::hardSync] != 0.0f, u[U::ringModMix]);
    voice.setVoiceParameters (s.voiceParameters);
    voice.setEnvelopeShapes (s.ampShape, s.filterShape);
}

// Hands `next` to the voices by the cheapest way that keeps every chosen voice
// up to date, and records what was handed out. Voices are chosen when
// pushAllVoices is set or they sound; empty entries are skipped.
template <typename Voice, std::size_t numVoices>
VoicePushWay pushVoiceSettings (VoicePushRecord& record, const std::array<Voice*, numVoices>& voices,
                                const VoiceSettingsSnapshot& next, bool pushAllVoices) noexcept
{
    const bool changed = ! (record.voiceSnapshotValid && snapshotsEqual (next, record.lastVoiceSnapshot));
    // A voice that was left out while silent must be caught up by the next push to all.
    const bool noVoiceBehind = ! pushAllVoices || record.lastPushReachedAllVoices;

    if (! changed && noVoiceBehind)
        return VoicePushWay::skip;

    auto forEachChosenVoice = [&] (auto&& call) noexcept
    {
        for (auto* voice : voices)
            if (voice != nullptr && (pushAllVoices || voice->isVoiceActive()))
                call (*voice);
    };

    if (record.voiceSnapshotValid && noVoiceBehind)
    {
        const auto change = classifyChange (next, record.lastVoiceSnapshot);
        if (change != SnapshotChange::other)
        {
            const float hz = next.voiceParameters[kCutoffValueIndex];
            const float resonance = next.voiceParameters[kResonanceValueIndex];

            if (change == SnapshotChange::cutoffOnly)
                forEachChosenVoice ([hz] (Voice& v) noexcept { v.setFilterCutoff (hz); });
            else
                forEachChosenVoice ([hz, resonance] (Voice& v) noexcept { v.setFilterCutoffAndResonance (hz, resonance); });

            record.lastVoiceSnapshot = next;
            record.lastPushReachedAllVoices = pushAllVoices;
            return VoicePushWay::narrow;
        }
    }

    forEachChosenVoice ([&next] (Voice& v) noexcept { pushFullSettings (v, next); });

    record.lastVoiceSnapshot = next;
    record.voiceSnapshotValid = true;
    if (pushAllVoices || changed)
        record.lastPushReachedAllVoices = pushAllVoices;
    return VoicePushWay::full;
}
} // namespace kavro
