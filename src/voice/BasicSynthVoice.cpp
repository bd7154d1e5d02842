/*
 * Holds the control side of one synthesiser voice: pushed settings are clamped, stored, and turned
 * into ramp targets, envelope times, filter coefficients, unison gain and pan, and declick fades.
 * prepareVoice gives the ramps their lengths and rebuilds whatever depends on the sample rate. The
 * setters share one settings cache, and the analog amount, drawn from fixed per-voice deviations,
 * feeds the pan, envelope times and filter. A voice that leads a unison group hands its new state
 * to the members through syncUnisonGroup, and the envelope getters read from the voice that stands
 * for the whole stack.
 */
#include "voice/BasicSynthVoice.h"

#include "engine/BasicSynthSound.h"
#include "voice/VoiceFilters.h"
#include "voice/VoicePitch.h"

#include <algorithm>
#include <cmath>

using namespace kavro;

namespace
{
// Ramp times, seconds.
constexpr double kCutoffRampSeconds = 0.02;
constexpr double kResonanceRampSeconds = 0.02;
constexpr double kFilterEnvAmountRampSeconds = 0.01;
constexpr double kVelocitySensitivityRampSeconds = 0.01;
constexpr double kFilterBypassRampSeconds = 0.005;
constexpr double kSourceSwitchRampSeconds = 0.005;
constexpr double kSourceLevelRampSeconds = 0.01; // as the mixer gain, which moves with the levels
constexpr double kMixerGainRampSeconds = 0.01;
constexpr double kMixDensityRampSeconds = 0.01;
constexpr double kDriveAmountRampSeconds = 0.015;
constexpr double kDriveGainRampSeconds = 0.015;
constexpr double kLadderInputScaleRampSeconds = 0.012;
constexpr double kOutputShapeRampSeconds = 0.015;
constexpr double kUnisonRampSeconds = 0.015;
constexpr double kOutputLevelRampSeconds = 0.012;
constexpr double kSemitoneRampSeconds = 0.0015;
constexpr double kPulseWidthRampSeconds = 0.01;
constexpr double kWavetableRampSeconds = 0.02;
constexpr double kAccentVelocityRampSeconds = 0.002;

// Fixed accent envelope.
constexpr float kAccentAttackSeconds = 0.002f;
constexpr float kAccentDecaySeconds = 0.125f;

// Declick fades.
constexpr double kDeclickSeconds = 0.0015;
constexpr double kLevelDeclickBaseSeconds = 0.002;
// At level 0.25 the fade lasts 2 + 5 * 0.5 = 4.5 ms, at full level 7 ms.
constexpr double kLevelDeclickLevelSeconds = 0.005; // times sqrt(level)
constexpr float kFadeInAttackLimitSeconds = 0.003f;

constexpr float kCleanSineLadderInputScale = 0.0625f; // 1/16

// Shortens the filter envelope's attack and decay against the set times, but not its release: a 1
// s attack runs 0.9 s before analog scaling.
constexpr float kFilterEnvelopeTimeFactor = 0.9f;

// The negated test sends NaN to lo, as every comparison with NaN is false. Both bounds are checked
// before the cast because converting an out-of-range float to int is undefined. Fractions are cut
// toward zero, so 2.9 gives 2.
inline int clampInt (float v, int lo, int hi) noexcept
{
    if (! (v >= (float) lo))
        return lo;
    if (v > (float) hi)
        return hi;
    return (int) v;
}

// Switches travel as floats in the settings array, 0 or 1, so the midpoint separates them; NaN
// reads as off.
inline bool switchOn (float v) noexcept { return v >= 0.5f; }

inline float boolValue (bool b) noexcept { return b ? 1.0f : 0.0f; }
} // namespace

//==============================================================================
BasicSynthVoice::BasicSynthVoice (int index, VoiceDiagnosticLogger* diagnosticsLogger)
    : voiceIndex (index),
      logger (diagnosticsLogger),
      detuneRandom (VoiceRandom::freshSeed (index))
{
    // Derived from the index alone, so preparing the voice again leaves its character as it is;
    // only the scaling by the analog amount changes later.
    deviations = analogDeviationsForVoice (voiceIndex);

    const auto drift = driftSeedsForVoice (voiceIndex);
    driftRates = drift.ratesHz;
    // Each phasor is stored as a { sine, cosine } pair, the same order that the rotation uses.
    for (size_t k = 0; k < 2; ++k)
        driftPhasors[k] = { std::sin (drift.startAngles[k]), std::cos (drift.startAngles[k]) };
    // Sine 0 and cosine 1 is a rotation by nothing. The real step needs a sample rate, which
    // arrives in prepareVoice.
    driftRotation = { { { 0.0, 1.0 }, { 0.0, 1.0 } } };

    noiseState = analog::noiseSeedForVoice (voiceIndex);

    // Oscillator 2 starts a quarter turn ahead of oscillator 1, while the secondary phase and the
    // sub start exactly with it. Oscillator 1 must therefore be set first.
    osc1.phase = osc1StartPhaseForVoice (voiceIndex);
    osc2.phase = osc2StartPhaseFrom (osc1.phase);
    osc1SecondaryPhase = osc1.phase;
    subPhase = osc1.phase;

    // Ramps start at the initial settings; their lengths come with preparation.
    cutoffSmoothed.setCurrentAndTarget (cutoff);
    resonanceSmoothed.setCurrentAndTarget (resonance);
    filterEnvAmountSmoothed.setCurrentAndTarget (filterEnvAmount);
    ampVelocitySmoothed.setCurrentAndTarget (ampVelocitySensitivity);
    filterVelocitySmoothed.setCurrentAndTarget (filterVelocitySensitivity);
    pulseWidthSmoothed.setCurrentAndTarget (pulseWidth);
    for (auto* ramp : { &osc1SwitchSmoothed, &osc2SwitchSmoothed, &subSwitchSmoothed, &noiseSwitchSmoothed,
                        &unisonGain, &panLeft, &panRight })
        ramp->setCurrentAndTarget (1.0f);
    filterBypassSmoothed.setCurrentAndTarget (0.0f);
    ladderInputScaleSmoothed.setCurrentAndTarget (0.0f);
    // Setting targets and snapping are separate steps, and the order counts: snapping first would
    // freeze the ramps on values from before the targets moved. The mixer gain below follows the
    // same pattern.
    setSourceLevelTargets();
    snapSourceLevels();

    computeMixerGain();
    snapMixerRamps();

    applyFilterModel();
}

BasicSynthVoice::~BasicSynthVoice() = default;

// A repeated call keeps the existing group. prepareVoice prepares only a group that already
// exists, so the group has to be created before it.
void BasicSynthVoice::createUnisonGroup()
{
    if (unisonGroup == nullptr)
        unisonGroup = std::make_unique<PerformanceUnisonGroup::Owner> (std::max (voiceIndex, 0));
}

bool BasicSynthVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    // A null sound gives false here, because dynamic_cast of a null pointer yields null.
    return dynamic_cast<BasicSynthSound*> (sound) != nullptr;
}

void renderAllVoices (juce::OwnedArray<juce::SynthesiserVoice>& voices, juce::AudioBuffer<float>& output,
                      int startSample, int numSamples)
{
    for (auto* voice : voices)
        voice->renderNextBlock (output, startSample, numSamples);
}

//==============================================================================
void BasicSynthVoice::prepareVoice (double newSampleRate, int maxBlockSize, int numOutputChannels)
{
    needsStateReset = true;

    // Preparation resets several ramps (bypass, output level, ladder input
    // scale); the next push must reach them even when its values are unchanged.
    settingsCacheValid = false;

    // The group goes first, so its voices are prepared for the new rate before this voice drops
    // its own stack links.
    if (unisonGroup != nullptr)
        unisonGroup->prepareGroup (newSampleRate, maxBlockSize);

    // Cuts the stack in both directions: this voice forgets its leader, and its own members are
    // released and stopped without a tail.
    groupSize = 0;
    stackLeader = nullptr;
    detachUnisonMembers();

    sampleRate = newSampleRate;
    // The JUCE base class keeps a rate of its own, which has to agree with the sampleRate member.
    setCurrentPlaybackSampleRate (newSampleRate);
    shelfCoefficients = makeOscillatorShelfCoefficients (sampleRate);
    osc1.shelfState.reset();
    osc2.shelfState.reset();

    for (size_t k = 0; k < 2; ++k)
    {
        // The angle turned in one sample: a drift of 0.1 Hz at 48000 Hz gives about 1.3e-5
        // radians. It depends on the rate, so the pair is rebuilt at each preparation, while the
        // phasors keep their position.
        const double angle = kTwoPi * driftRates[k] / sampleRate;
        driftRotation[k] = { std::sin (angle), std::cos (angle) };
    }
    driftRenormCounter = 0;

    for (auto* envelope : { &ampEnvelope, &filterEnvelope, &accentEnvelope })
        envelope->setSampleRate (sampleRate);

    accentVelocity.setRampLength (sampleRate, kAccentVelocityRampSeconds);
    // Sustain and release are both zero, so an accent is a 2 ms rise followed by a 125 ms fall to
    // silence, whatever the amp envelope's settings are.
    accentEnvelope.setTimes (kAccentAttackSeconds, kAccentDecaySeconds, 0.0f, 0.0f);
    accentEnvelope.resetToIdle();
    // Applied without a comparison, because refreshEnvelopeSettings would skip a sounding envelope
    // and times that have not changed, and a new sample rate must reach both.
    applyEnvelopeSettings();

    svfStageA.prepare (sampleRate);
    svfStageB.prepare (sampleRate);
    // The minimum of 1 also protects the cast: a negative size would turn into a huge unsigned
    // one.
    ladder.prepare ({ sampleRate, (juce::uint32) std::max (maxBlockSize, 1),
                      (juce::uint32) std::max (numOutputChannels, 1) });
    ladder.reset();
    // Filling with -1 discards the cached coefficients. The same fill follows a change of filter
    // model or analog amount, where the old entries no longer apply.
    coefficientCache.fill (-1.0f);

    // Each of these ramps gets its length and is then set straight to its current setting, so the
    // first note after preparation does not glide in from an older value.
    cutoffSmoothed.setRampLength (sampleRate, kCutoffRampSeconds);
    cutoffSmoothed.setCurrentAndTarget (clampToRange (cutoff, filter::kMinCutoffHz, filter::kMaxCutoffHz));
    resonanceSmoothed.setRampLength (sampleRate, kResonanceRampSeconds);
    resonanceSmoothed.setCurrentAndTarget (clampToRange (resonance, filter::kMinResonance, 1.0f));
    filterEnvAmountSmoothed.setRampLength (sampleRate, kFilterEnvAmountRampSeconds);
    filterEnvAmountSmoothed.setCurrentAndTarget (clampToRange (filterEnvAmount, -1.0f, 1.0f));
    ampVelocitySmoothed.setRampLength (sampleRate, kVelocitySensitivityRampSeconds);
    ampVelocitySmoothed.setCurrentAndTarget (clampToRange (ampVelocitySensitivity, 0.0f, 1.0f));
    filterVelocitySmoothed.setRampLength (sampleRate, kVelocitySensitivityRampSeconds);
    filterVelocitySmoothed.setCurrentAndTarget (clampToRange (filterVelocitySensitivity, 0.0f, 1.0f));
    filterBypassSmoothed.setRampLength (sampleRate, kFilterBypassRampSeconds);
    filterBypassSmoothed.setCurrentAndTarget (0.0f);

    osc1SwitchSmoothed.setRampLength (sampleRate, kSourceSwitchRampSeconds);
    osc1SwitchSmoothed.setCurrentAndTarget (osc1Off ? 0.0f : 1.0f);
    osc2SwitchSmoothed.setRampLength (sampleRate, kSourceSwitchRampSeconds);
    osc2SwitchSmoothed.setCurrentAndTarget (osc2Off ? 0.0f : 1.0f);
    subSwitchSmoothed.setRampLength (sampleRate, kSourceSwitchRampSeconds);
    subSwitchSmoothed.setCurrentAndTarget (subOff ? 0.0f : 1.0f);
    noiseSwitchSmoothed.setRampLength (sampleRate, kSourceSwitchRampSeconds);
    noiseSwitchSmoothed.setCurrentAndTarget (noiseOff ? 0.0f : 1.0f);
    for (auto* ramp : { &osc1LevelSmoothed, &osc2LevelSmoothed, &subLevelSmoothed, &noiseLevelSmoothed })
        ramp->setRampLength (sampleRate, kSourceLevelRampSeconds);

    // These five mixer and drive ramps get only their lengths here. Their targets come from
    // computeMixerGain further down, and snapMixerRamps then jumps to them.
    mixerGainSmoothed.setRampLength (sampleRate, kMixerGainRampSeconds);
    mixDensitySmoothed.setRampLength (sampleRate, kMixDensityRampSeconds);
    driveAmountSmoothed.setRampLength (sampleRate, kDriveAmountRampSeconds);
    driveGainSmoothed.setRampLength (sampleRate, kDriveGainRampSeconds);
    outputShapeSmoothed.setRampLength (sampleRate, kOutputShapeRampSeconds);
    ladderInputScaleSmoothed.setRampLength (sampleRate, kLadderInputScaleRampSeconds);
    ladderInputScaleSmoothed.setCurrentAndTarget (1.0f);

    unisonGain.setRampLength (sampleRate, kUnisonRampSeconds);
    panLeft.setRampLength (sampleRate, kUnisonRampSeconds);
    panRight.setRampLength (sampleRate, kUnisonRampSeconds);
    outputLevelSmoothed.setRampLength (sampleRate, kOutputLevelRampSeconds);
    outputLevelSmoothed.setCurrentAndTarget (1.0f);

    osc1SemitoneSmoothed.setRampLength (sampleRate, kSemitoneRampSeconds);
    osc1SemitoneSmoothed.setCurrentAndTarget (osc1.semitoneTarget);
    osc2SemitoneSmoothed.setRampLength (sampleRate, kSemitoneRampSeconds);
    osc2SemitoneSmoothed.setCurrentAndTarget (osc2.semitoneTarget);
    pulseWidthSmoothed.setRampLength (sampleRate, kPulseWidthRampSeconds);

    wavetablePosition1.setRampLength (sampleRate, kWavetableRampSeconds);
    wavetablePosition2.setRampLength (sampleRate, kWavetableRampSeconds);
    formantLock.setRampLength (sampleRate, kWavetableRampSeconds);
    wavetablePosition1Value = wavetablePosition1.getTarget();
    wavetablePosition2Value = wavetablePosition2.getTarget();

    // The order matters: updateOscillatorDetune adds the offset that updateUnisonDetune has just
    // computed. Gain and pan are set at once here, as nothing should fade in from the previous
    // preparation.
    updateUnisonDetune();
    updateUnisonGain (true);
    updateOscillatorDetune();
    updateUnisonPan (true);

    // About 25 MB of tables and many FFTs: built once per process, here and
    // never on the audio thread.
    ensureOscillatorBanksBuilt();

    formantLockValue = formantLock.getTarget();
    formantLockReadState.reset();

    // A bus voice renders no oscillators, so its sync units need no oversamplers; the
    // oscillator units never ring-modulate (their ring level stays 0).
    using Sections = kavro::SyncOscillatorUnit::Sections;
    const bool rendersOscillators = role != VoiceRole::GroupBus;
    crossModUnit.prepare (sampleRate, rendersOscillators ? Sections::syncAndRing : Sections::none);
    for (auto* unit : { &osc1SyncUnit, &osc2SyncUnit })
    {
        // Hard sync on, ring amount 0 and phase 0, with the arguments in the same order as in
        // setHardSyncRingMod. The units stay enabled from here on, and the waveform selects
        // whether they are wanted.
        unit->setEnabled (true, 0.0f, 0.0);
        unit->prepare (sampleRate, rendersOscillators ? Sections::syncOnly : Sections::none);
        unit->prepareRatioRamp (sampleRate);
    }

    // A fade-in gain of 1 is neutral and a fade-out gain of 0 adds nothing, so no fade from before
    // the preparation can leak into the next note.
    clearFadeIn();
    fadeOutStart = { 0.0f, 0.0f };
    fadeOutGain = 0.0f;
    fadeOutStep = 0.0f;
    fadeOutSteps = 0;
    fadingOut = false;
    levelFadeArmed = false;
    levelFadeSeconds = 0.0;
    noiseFilterState.reset();

    // The model is applied first, because it selects the filter responses and discards the cache.
    // computeMixerGain also refreshes the key tracking, so both run before the coefficients are
    // computed below.
    applyFilterModel();
    computeMixerGain();
    snapMixerRamps();
    // Coefficients for the new rate at once, so no filter holds values from
    // the old one (a cutoff above the new half rate would be unstable).
    coefficientCountdown = 0;
    updateFilterCoefficients (0.0f, true, true, cutoffSmoothed.getTarget(), resonanceSmoothed.getTarget(),
                              filterEnvAmountSmoothed.getTarget(), 0.0f);
}

void BasicSynthVoice::snapMixerRamps() noexcept
{
    for (auto* ramp : { &mixerGainSmoothed, &mixDensitySmoothed, &driveAmountSmoothed, &driveGainSmoothed,
                        &outputShapeSmoothed })
        ramp->snapToTarget();
}

// The raw levels go in even for a source that is switched off. Muting has its own ramps, the
// switch ramps, so turning a source back on finds its level already in place.
void BasicSynthVoice::setSourceLevelTargets() noexcept
{
    osc1LevelSmoothed.setTarget (osc1.level);
    osc2LevelSmoothed.setTarget (osc2.level);
    subLevelSmoothed.setTarget (subLevel);
    noiseLevelSmoothed.setTarget (noiseLevel);
}

void BasicSynthVoice::snapSourceLevels() noexcept
{
    for (auto* ramp : { &osc1LevelSmoothed, &osc2LevelSmoothed, &subLevelSmoothed, &noiseLevelSmoothed })
        ramp->snapToTarget();
}

// Releases every stack member. The leader link is cleared before stopNote, so the member stops as
// an independent voice, and the slot is emptied last because the loop reference still needs it. A
// second call finds only empty slots.
void BasicSynthVoice::detachUnisonMembers() noexcept
{
    for (auto& member : stackMembers)
    {
        if (member != nullptr)
        {
            member->stackLeader = nullptr;
            member->stopNote (0.0f, false);
            member = nullptr;
        }
    }
}

//==============================================================================
void BasicSynthVoice::setVoiceParameters (int osc1WaveformIn, float osc1OctaveIn, float osc1SemitonesIn,
                                          float osc1LevelIn, float osc1CharacterIn, int osc2WaveformIn,
                                          float osc2OctaveIn, float osc2SemitonesIn, float osc2LevelIn,
                                          float pulseWidthIn, int subSquareIn, int subOctaveIn, float subLevelIn,
                                          float noiseLevelIn, int noiseColourIn, bool osc1OffIn, bool osc2OffIn,
                                          bool subOffIn, bool noiseOffIn, float cutoffIn, float resonanceIn,
                                          float keyTrackingIn, int filterModelIn, int svfResponseIn, float driveIn,
                                          float filterEnvAmountIn, bool filterBypassIn, float ampAttackIn,
                                          float ampDecayIn, float ampSustainIn, float ampReleaseIn, float ampCurveIn,
                                          float ampVelocityIn, int ampEnvelopeModeIn, float filterAttackIn,
                                          float filterDecayIn, float filterSustainIn, float filterReleaseIn,
                                          float filterCurveIn, float filterVelocityIn, int filterEnvelopeModeIn,
                                          bool monoModeIn, float glideTimeIn, float glideCurveIn,
                                          int triggerLegatoIn, float unisonDetuneIn, float unisonDetuneCurveIn,
                                          float unisonWidthIn, float transposeIn, float keyPitchScaleIn,
                                          float randomDetuneIn, float analogAmountIn, float analogActivityIn,
                                          float fineTuneIn, float bendRangeDownIn, float bendRangeUpIn,
                                          float outputLevelIn) noexcept
{
    // The position in this list is the setting's index, so the order must match the setting
    // constants exactly. Two swapped entries would still compile, since everything here is a
    // float. Small integers and the 0 or 1 of a switch convert without loss.
    const VoiceSettingsArray values {
        (float) osc1WaveformIn,  osc1OctaveIn,        osc1SemitonesIn,      osc1LevelIn,
        osc1CharacterIn,         (float) osc2WaveformIn, osc2OctaveIn,      osc2SemitonesIn,
        osc2LevelIn,             pulseWidthIn,        (float) subSquareIn,  (float) subOctaveIn,
        subLevelIn,              noiseLevelIn,        (float) noiseColourIn, boolValue (osc1OffIn),
        boolValue (osc2OffIn),   boolValue (subOffIn), boolValue (noiseOffIn), cutoffIn,
        resonanceIn,             keyTrackingIn,       (float) filterModelIn, (float) svfResponseIn,
        driveIn,                 filterEnvAmountIn,   boolValue (filterBypassIn), ampAttackIn,
        ampDecayIn,              ampSustainIn,        ampReleaseIn,         ampCurveIn,
        ampVelocityIn,           (float) ampEnvelopeModeIn, filterAttackIn, filterDecayIn,
        filterSustainIn,         filterReleaseIn,     filterCurveIn,        filterVelocityIn,
        (float) filterEnvelopeModeIn, boolValue (monoModeIn), glideTimeIn,  glideCurveIn,
        (float) triggerLegatoIn, unisonDetuneIn,      unisonDetuneCurveIn,  unisonWidthIn,
        transposeIn,             keyPitchScaleIn,     randomDetuneIn,       analogAmountIn,
        analogActivityIn,        fineTuneIn,          bendRangeDownIn,      bendRangeUpIn,
        outputLevelIn
    };

    setVoiceParameters (values);
}

// Takes a complete snapshot of the settings in unclamped form. Cheap values are overwritten each
// time, while detune, pan, mixer gain, pitch bend and oscillator increments are recomputed only
// when one of their inputs has moved.
void BasicSynthVoice::setVoiceParameters (const VoiceSettingsArray& v) noexcept
{
    if (settingsCacheValid)
    {
        // Exact comparison: NaN always counts as a change.
        bool allEqual = true;
        bool othersEqual = true;
        for (int i = 0; i < numVoiceSettings; ++i)
        {
            if (! (v[(size_t) i] == settingsCache[(size_t) i]))
            {
                allEqual = false;
                // A cutoff difference lets the loop go on, since the remaining settings still
                // decide between the short path and the full one. Any other difference settles it,
                // and the search ends.
                if (i != settingCutoff)
                {
                    othersEqual = false;
                    break;
                }
            }
        }

        if (allEqual)
        {
            // Needed even when nothing changed: new times that arrived while an envelope was
            // sounding were held back, and this push may be the first to find it idle.
            refreshEnvelopeSettings();
            return;
        }
        noteStart.settingsArrived = true;

        if (othersEqual)
        {
            settingsCache = v;
            // A cutoff sweep takes this short path. Nothing else computed in this method depends
            // on the cutoff, so the ramp target is all that has to move.
            cutoff = clampToRange (v[settingCutoff], filter::kMinCutoffHz, filter::kMaxCutoffHz);
            cutoffSmoothed.setTarget (cutoff);
            refreshEnvelopeSettings();
            syncUnisonGroup();
            return;
        }
    }

    settingsCache = v;
    settingsCacheValid = true;
    noteStart.settingsArrived = true;

    // Copies taken before anything is overwritten, because the decisions further down compare old
    // with new. The analog pan belongs here too, although it is derived, since applyAnalogAmount
    // replaces it.
    const auto oldFilterModel = filterModel;
    const int oldSvfResponse = svfResponse;
    const float oldKeyTracking = keyTracking;
    const float oldOsc1Octave = osc1.octave;
    const float oldOsc2Octave = osc2.octave;
    const float oldBendDown = bendRangeDown;
    const float oldBendUp = bendRangeUp;
    const float oldOsc1Level = osc1.level;
    const float oldOsc2Level = osc2.level;
    const float oldSubLevel = subLevel;
    const float oldNoiseLevel = noiseLevel;
    const bool oldOsc1Off = osc1Off;
    const bool oldOsc2Off = osc2Off;
    const bool oldSubOff = subOff;
    const bool oldNoiseOff = noiseOff;
    const float oldDrive = drive;
    const float oldAnalogAmount = analogAmount;
    const float oldAnalogPan = analogValues.analogPan;
    const float oldUnisonDetune = unisonDetuneAmount;
    const float oldUnisonCurve = unisonDetuneCurve;
    const float oldUnisonWidth = unisonWidth;
    const int oldOsc1Waveform = osc1.waveform;
    const int oldOsc2Waveform = osc2.waveform;
    const float oldOsc1Character = osc1Character;

    // Oscillator 1
    osc1.waveform = clampOsc1Waveform (clampInt (v[settingOsc1Waveform], -1, 8));
    if (osc1.waveform != oldOsc1Waveform)
    {
        // Entering sync restarts the sync unit from the oscillator's running phase. The shelf
        // filter is cleared on any waveform change, so its memory of the old waveform does not
        // colour the new one.
        if (osc1.waveform == waveformSync)
            osc1SyncUnit.rearm (osc1.phase);
        osc1.shelfState.reset();
    }

    osc1Character = clampToRange (v[settingOsc1Character], 0.0f, 1.0f);
    // The ratio is kept up to date only while dual saw is selected. Switching to dual saw must
    // therefore recompute it too, as the character may have moved under another waveform.
    if (osc1.waveform == waveformDualSaw && (osc1.waveform != oldOsc1Waveform || osc1Character != oldOsc1Character))
        dualSawRatio = kavro::dualSawRatio (osc1Character);

    osc1.octave = v[settingOsc1Octave];
    osc1Semitones = v[settingOsc1Semitones];
    osc1.level = v[settingOsc1Level];

    // Oscillator 2
    osc2.waveform = clampOsc2Waveform (clampInt (v[settingOsc2Waveform], -1, 8));
    if (osc2.waveform != oldOsc2Waveform)
    {
        if (osc2.waveform == waveformSync)
            osc2SyncUnit.rearm (osc2.phase);
        osc2.shelfState.reset();
    }
    osc2.octave = v[settingOsc2Octave];
    osc2Semitones = v[settingOsc2Semitones];
    osc2.level = v[settingOsc2Level];

    pulseWidth = clampToRange (v[settingPulseWidth], 0.1f, 0.9f);
    pulseWidthSmoothed.setTarget (pulseWidth);

    // Sub, noise and the source switches
    subSquare = v[settingSubSquare] > 0.0f ? 1 : 0;
    // The sub sits one or two octaves down: 0 and above give -1, anything below -2 gives -2.
    subOctave = clampInt (v[settingSubOctave], -2, -1);
    subLevel = clampToRange (v[settingSubLevel], 0.0f, 1.0f);
    noiseLevel = clampToRange (v[settingNoiseLevel], 0.0f, 1.0f);
    noiseColour = clampInt (v[settingNoiseColour], 0, 3);
    osc1Off = switchOn (v[settingOsc1Off]);
    osc2Off = switchOn (v[settingOsc2Off]);
    subOff = switchOn (v[settingSubOff]);
    noiseOff = switchOn (v[settingNoiseOff]);
    osc1SwitchSmoothed.setTarget (osc1Off ? 0.0f : 1.0f);
    osc2SwitchSmoothed.setTarget (osc2Off ? 0.0f : 1.0f);
    subSwitchSmoothed.setTarget (subOff ? 0.0f : 1.0f);
    noiseSwitchSmoothed.setTarget (noiseOff ? 0.0f : 1.0f);
    setSourceLevelTargets();

    // Filter
    cutoff = clampToRange (v[settingCutoff], filter::kMinCutoffHz, filter::kMaxCutoffHz);
    cutoffSmoothed.setTarget (cutoff);
    resonance = clampToRange (v[settingResonance], filter::kMinResonance, 1.0f);
    resonanceSmoothed.setTarget (resonance);
    keyTracking = clampToRange (v[settingKeyTracking], 0.0f, 1.0f);
    filterModel = (FilterModel) clampInt (v[settingFilterModel], 0, 3);
    svfResponse = clampInt (v[settingSvfResponse], 0, 2);

    drive = clampToRange (v[settingDrive], 1.0f, 10.0f);
    filterEnvAmount = clampToRange (v[settingFilterEnvAmount], -1.0f, 1.0f);
    filterEnvAmountSmoothed.setTarget (filterEnvAmount);
    filterBypassSmoothed.setTarget (switchOn (v[settingFilterBypass]) ? 1.0f : 0.0f);

    // Glide and velocity
    monoMode = switchOn (v[settingMonoMode]);
    glideTime = clampToRange (v[settingGlideTime], 0.0f, 2.0f);
    glide.curveSetting = clampToRange (v[settingGlideCurve], -1.0f, 1.0f);
    ampVelocitySensitivity = clampToRange (v[settingAmpVelocity], 0.0f, 1.0f);
    ampVelocitySmoothed.setTarget (ampVelocitySensitivity);
    filterVelocitySensitivity = clampToRange (v[settingFilterVelocity], 0.0f, 1.0f);
    filterVelocitySmoothed.setTarget (filterVelocitySensitivity);
    triggerLegato = v[settingTriggerLegato] > 0.0f;

    // Unison
    unisonDetuneAmount = clampToRange (v[settingUnisonDetune], 0.0f, 40.0f);
    unisonDetuneCurve = clampToRange (v[settingUnisonDetuneCurve], 0.0f, 1.0f);
    unisonWidth = clampToRange (v[settingUnisonWidth], 0.0f, 1.0f);
    if (changedBeyond (unisonDetuneAmount, oldUnisonDetune, 1.0e-6f)
        || changedBeyond (unisonDetuneCurve, oldUnisonCurve, 1.0e-6f))
        updateUnisonDetune();
    // The gain depends on the detune amount but not on its curve, so only the amount is tested. It
    // ramps, as a note may be sounding.
    if (unisonDetuneAmount != oldUnisonDetune)
        updateUnisonGain (false);
    // Runs on every full pass, because the semitone settings read above may have changed even when
    // the unison detune has not.
    updateOscillatorDetune();

    transposeOctaves = clampToRange (v[settingTranspose], -3.0f, 3.0f);
    keyPitchScale = clampToRange (v[settingKeyPitchScale], 0.0f, 2.0f);
    randomDetuneRange = clampToRange (v[settingRandomDetune], 0.0f, 50.0f);

    // Analog character
    applyAnalogAmount (v[settingAnalogAmount], v[settingAnalogActivity]);
    // Uses the analog values just renewed. A new width needs a new pan position; if only the
    // analog offset moved, it is enough to apply it again to the stored position.
    if (changedBeyond (unisonWidth, oldUnisonWidth, 1.0e-6f))
        updateUnisonPan (false);
    else if (changedBeyond (analogValues.analogPan, oldAnalogPan, 1.0e-7f))
        applyUnisonPan (false);

    // A clean sine into a ladder runs the ladder at 1/16 of the level
    // (the render makes it up again).
    float ladderInputScale = 1.0f;
    // All conditions must hold: a ladder model, no drive, no analog character, and a plain sine
    // from oscillator 1 as the only source. Switching on any audible second source brings the
    // scale back to 1 over its ramp.
    const bool cleanSine = isLadderModel (filterModel) && drive <= 1.0001f && analogAmount <= 1.0e-7f
                        && osc1.waveform == waveformSine && osc1Character <= 1.0e-7f && ! osc1Off
                        && (osc2Off || osc2.level <= 1.0e-7f) && (subOff || subLevel <= 1.0e-7f);
    if (cleanSine && (noiseOff || noiseLevel <= 1.0e-7f))
        ladderInputScale = kCleanSineLadderInputScale;
    ladderInputScaleSmoothed.setTarget (ladderInputScale);

    // Pitch
    fineTuneCents = clampToRange (v[settingFineTune], -100.0f, 100.0f);
    bendRangeDown = clampToRange (v[settingBendRangeDown], 1.0f, 12.0f);
    bendRangeUp = clampToRange (v[settingBendRangeUp], 1.0f, 12.0f);
    if (bendRangeDown != oldBendDown || bendRangeUp != oldBendUp)
        updatePitchBend();

    outputLevelSmoothed.setTarget (clampToRange (v[settingOutputLevel], 0.0f, 2.0f));

    // Envelopes
    const float timeScale = analogValues.envTimeScale;
    // Relies on applyAnalogAmount having run, as it sets the time scale. With a scale of 1.02, a 1
    // s filter attack becomes 1 * 1.02 * 0.9 = 0.918 s. The upper bound keeps an overflowing
    // product finite.
    auto scaledTime = [timeScale] (float seconds, float factor) noexcept {
        return clampToRange (seconds * timeScale * factor, 0.0f, std::numeric_limits<float>::max());
    };
    ampSettings.attack = scaledTime (v[settingAmpAttack], 1.0f);
    ampSettings.decay = scaledTime (v[settingAmpDecay], 1.0f);
    ampSettings.sustain = clampToRange (v[settingAmpSustain], 0.0f, 1.0f);
    ampSettings.release = scaledTime (v[settingAmpRelease], 1.0f);
    ampSettings.curve = clampToRange (v[settingAmpCurve], -1.0f, 1.0f);
    ampSettings.mode = v[settingAmpEnvelopeMode] > 0.0f ? 1 : 0;
    filterSettings.attack = scaledTime (v[settingFilterAttack], kFilterEnvelopeTimeFactor);
    filterSettings.decay = scaledTime (v[settingFilterDecay], kFilterEnvelopeTimeFactor);
    filterSettings.sustain = clampToRange (v[settingFilterSustain], 0.0f, 1.0f);
    filterSettings.release = scaledTime (v[settingFilterRelease], 1.0f);
    filterSettings.curve = clampToRange (v[settingFilterCurve], -1.0f, 1.0f);
    filterSettings.mode = v[settingFilterEnvelopeMode] > 0.0f ? 1 : 0;
    refreshEnvelopeSettings();

    if (filterModel != oldFilterModel || svfResponse != oldSvfResponse)
    {
        applyFilterModel();
        // A zero countdown leaves no waiting time before the next coefficient update, so the new
        // model does not run on the old one's coefficients.
        coefficientCountdown = 0;
    }

    // The analog amount scales cutoff and resonance inside the voice, so cached coefficients go
    // stale even though both settings are the same as before.
    if (changedBeyond (analogAmount, oldAnalogAmount, 1.0e-6f))
    {
        coefficientCache.fill (-1.0f);
        coefficientCountdown = 0;
    }

    // Switches count as well as levels, because a source that is off enters the mix as zero. Key
    // tracking is in the list only because computeMixerGain ends by updating it.
    if (changedBeyond (osc1.level, oldOsc1Level, 1.0e-6f) || changedBeyond (osc2.level, oldOsc2Level, 1.0e-6f)
        || changedBeyond (subLevel, oldSubLevel, 1.0e-6f) || changedBeyond (noiseLevel, oldNoiseLevel, 1.0e-6f)
        || osc1Off != oldOsc1Off || osc2Off != oldOsc2Off || subOff != oldSubOff || noiseOff != oldNoiseOff
        || changedBeyond (drive, oldDrive, 1.0e-6f) || changedBeyond (keyTracking, oldKeyTracking, 1.0e-6f))
        computeMixerGain();

    // Runs after updatePitchBend. Semitone changes are not tested here, as they travel through the
    // semitone ramps.
    if (changedBeyond (osc1.octave, oldOsc1Octave, 1.0e-6f) || changedBeyond (osc2.octave, oldOsc2Octave, 1.0e-6f)
        || changedBeyond (bendRangeDown, oldBendDown, 1.0e-6f) || changedBeyond (bendRangeUp, oldBendUp, 1.0e-6f))
        updateOscillatorIncrements();

    // Comes last, so the members take over the finished state and not a half-updated one.
    syncUnisonGroup();
}

// Bends the raw amount slightly, so that 0.5 becomes (0.06 + 0.88) * 0.5 = 0.47 while 0 and 1 stay
// put, and derives the voice's analog values from it. osc1Character must already be current,
// because the sine flag is refreshed here.
void BasicSynthVoice::applyAnalogAmount (float rawAmount, float activityAmount) noexcept
{
    const float r = clampToRange (rawAmount, 0.0f, 1.0f);
    analogAmount = (0.12f * r + 0.88f) * r;
    updateSineCharacterFlag();

    // The activity-weighted amount arrives already multiplied by r.
    const float weighted = clampToRange (activityAmount, 0.0f, 1.0f);
    // Dividing by r recovers the plain activity, which is then applied to the shaped amount: r =
    // 0.5 with a weighted 0.25 gives q = 0.5 and passes on 0.235. The test on r avoids a division
    // by zero.
    const float q = r > 1.0e-6f ? clampToRange (weighted / r, 0.0f, 1.0f) : 0.0f;
    analogValues = deriveAnalogValues (deviations, analogAmount, q * analogAmount);

    // With the character off, the drift ratios return to 1 and the increments to their undrifted
    // base. Otherwise the last drift would stay frozen in the pitch.
    if (! (analogAmount > analog::kActiveThreshold))
    {
        driftRatioCommon = osc1DriftRatio = osc2DriftRatio = 1.0;
        osc1.increment = osc1.baseIncrement;
        osc2.increment = osc2.baseIncrement;
    }
}

void BasicSynthVoice::setFilterCutoff (float hz) noexcept
{
    // The raw value is cached, because setVoiceParameters compares raw values. A clamped one would
    // differ from an out-of-range push every time and defeat the comparison.
    settingsCache[settingCutoff] = hz;
    cutoff = clampToRange (hz, filter::kMinCutoffHz, filter::kMaxCutoffHz);
    cutoffSmoothed.setTarget (cutoff);
    refreshEnvelopeSettings();
    syncUnisonGroup();
}

// Follows the same cache rule as setFilterCutoff, but moves both values before a single group
// sync.
void BasicSynthVoice::setFilterCutoffAndResonance (float hz, float newResonance) noexcept
{
    settingsCache[settingCutoff] = hz;
    settingsCache[settingResonance] = newResonance;
    cutoff = clampToRange (hz, filter::kMinCutoffHz, filter::kMaxCutoffHz);
    cutoffSmoothed.setTarget (cutoff);
    resonance = clampToRange (newResonance, filter::kMinResonance, 1.0f);
    resonanceSmoothed.setTarget (resonance);
    refreshEnvelopeSettings();
    syncUnisonGroup();
}

//==============================================================================
void BasicSynthVoice::applyEnvelope (VoiceEnvelope& envelope, const EnvelopeSettings& settings,
                                     EnvelopeSettings& applied) noexcept
{
    envelope.setTimes (settings.attack, settings.decay, settings.sustain, settings.release);
    envelope.curve = std::clamp (settings.curve, -1.0f, 1.0f);
    envelope.analogMode = settings.mode > 0 ? 1 : 0;
    // Tests the unclamped curve, so an out-of-range or NaN curve rules out the linear attack. It
    // is allowed only for a practically straight curve in mode 0.
    envelope.linearAttackAllowed = settings.curve >= -1.0f && settings.curve <= 1.0f
                                && std::abs (settings.curve) <= envelope::kCurveThreshold && settings.mode <= 0;
    // Records what the envelope really runs with, which can differ from the latest settings while
    // a note sounds.
    applied = settings;
}

void BasicSynthVoice::refreshEnvelope (VoiceEnvelope& envelope, const EnvelopeSettings& settings,
                                       EnvelopeSettings& applied) noexcept
{
    // A sounding envelope keeps the times it started with.
    if (envelope.stage != EnvelopeStage::Idle)
        return;

    // The comparison is against the applied values, not the previous push, so many tiny steps add
    // up and take effect once their sum passes the threshold.
    constexpr float threshold = 1.0e-6f;
    if (changedBeyond (settings.attack, applied.attack, threshold)
        || changedBeyond (settings.decay, applied.decay, threshold)
        || changedBeyond (settings.sustain, applied.sustain, threshold)
        || changedBeyond (settings.release, applied.release, threshold)
        || changedBeyond (settings.curve, applied.curve, threshold) || settings.mode != applied.mode)
        applyEnvelope (envelope, settings, applied);
}

void BasicSynthVoice::refreshEnvelopeSettings() noexcept
{
    refreshEnvelope (ampEnvelope, ampSettings, ampApplied);
    refreshEnvelope (filterEnvelope, filterSettings, filterApplied);
}

void BasicSynthVoice::applyEnvelopeSettings() noexcept
{
    applyEnvelope (ampEnvelope, ampSettings, ampApplied);
    applyEnvelope (filterEnvelope, filterSettings, filterApplied);
}

// Going idle first ends whatever stage was running; the settings are then applied in full,
// including any that were held back during the note.
void BasicSynthVoice::resetEnvelopes() noexcept
{
    ampEnvelope.resetToIdle();
    filterEnvelope.resetToIdle();
    applyEnvelopeSettings();
}

// Lets a sounding note use the newest release while its other times stay as they were at its
// start. A note begun with decay 0.3 s and release 0.2 s, after the release knob moved to 1 s,
// continues with 0.3 and 1. The applied record follows, so a later refresh compares correctly.
void BasicSynthVoice::applyReleaseTimes() noexcept
{
    ampEnvelope.setTimes (ampApplied.attack, ampApplied.decay, ampApplied.sustain, ampSettings.release);
    ampApplied.release = ampSettings.release;
    filterEnvelope.setTimes (filterApplied.attack, filterApplied.decay, filterApplied.sustain,
                             filterSettings.release);
    filterApplied.release = filterSettings.release;
}

void BasicSynthVoice::setEnvelopeShapes (const EnvelopeShape& amp, const EnvelopeShape& filter) noexcept
{
    // The valid flag makes the first call go through whatever the cache holds. Unlike the times, a
    // new shape is passed on even while an envelope sounds.
    if (envelopeShapeCache.valid && envelopeShapesEqual (amp, envelopeShapeCache.amp)
        && envelopeShapesEqual (filter, envelopeShapeCache.filter))
        return;

    envelopeShapeCache = { amp, filter, true };
    ampEnvelope.setShape (amp);
    filterEnvelope.setShape (filter);
    syncUnisonGroup();
}

//==============================================================================
void BasicSynthVoice::applyFilterModel() noexcept
{
    // Only the State12 model honours the response choice; the other models get low-pass whatever
    // svfResponse says. Stage B is low-pass in every case, and the ladder runs in its 24 dB mode
    // unless Ladder12 is selected.
    auto response = StateVariableResponse::lowPass;
    if (filterModel == FilterModel::State12)
    {
        if (svfResponse == 1)
            response = StateVariableResponse::bandPass;
        else if (svfResponse == 2)
            response = StateVariableResponse::highPass;
    }

    svfStageA.setResponse (response);
    svfStageB.setResponse (StateVariableResponse::lowPass);
    ladder.setLadderMode (filterModel == FilterModel::Ladder12 ? VoiceLadderFilter::Mode::LPF12
                                                               : VoiceLadderFilter::Mode::LPF24);
    coefficientCache.fill (-1.0f);
}

void BasicSynthVoice::updateSineCharacterFlag() noexcept
{
    // An exact test against zero: the smallest character above 0 already turns the flag on.
    osc1SineCharacterOn = osc1Character == 0.0f ? 0 : 2;
}

// Derives the mix gain, density and drive values from the audible levels. Oscillators are combined
// as a root of summed squares, as for unrelated signals, so two at level 1 count as 1.41 and not
// 2.
void BasicSynthVoice::computeMixerGain() noexcept
{
    const float a1 = osc1Off ? 0.0f : osc1.level;
    const float a2 = osc2Off ? 0.0f : osc2.level;
    const float s = subOff ? 0.0f : subLevel;
    const float n = noiseOff ? 0.0f : noiseLevel;

    const float o = std::sqrt (a1 * a1 + a2 * a2);
    const float t = std::sqrt (o * o + s * s + n * n);
    const float e = 1.0f + 0.7f * (s * s) + 0.45f * (n * n);

    // One oscillator at 1 gives 0.54; two give 0.38, raised to 0.48. A sub at full level makes e =
    // 1.7 and lowers 0.54 to about 0.41. The floor of 0.25 avoids dividing by zero when both
    // oscillators are silent, where the gain settles at 0.68.
    mixerGain = std::clamp (0.54f / std::max (o, 0.25f), 0.48f, 0.68f) / std::sqrt (e);
    // The density is 0 up to a total level of 0.55 and reaches 1 at 1.4; a single oscillator at 1
    // gives about 0.53.
    mixDensity = std::clamp ((t - 0.55f) / 0.85f, 0.0f, 1.0f);
    // The drive amount is full at a drive of 8, so settings from 8 to 10 give the same result.
    driveAmount = std::clamp ((drive - 1.0f) / 7.0f, 0.0f, 1.0f);
    // Runs from 1 to 8. The exponent holds back the lower half: a drive of 4.5 is amount 0.5 and
    // gives a gain of about 3.75, not 4.5.
    driveGain = std::pow (driveAmount, 1.35f) * 7.0f + 1.0f;
    // Density adds only above 0.35. With density and drive both full the result is 0.65 * 0.65 +
    // 0.35, about 0.77.
    saturationMix = std::clamp (std::max (mixDensity - 0.35f, 0.0f) * 0.65f + driveAmount * 0.35f, 0.0f, 1.0f);

    mixerGainSmoothed.setTarget (mixerGain);
    mixDensitySmoothed.setTarget (mixDensity);
    driveAmountSmoothed.setTarget (driveAmount);
    driveGainSmoothed.setTarget (driveGain);
    outputShapeSmoothed.setTarget (saturationMix);

    updateKeyTracking();
}

//==============================================================================
void BasicSynthVoice::setUnisonPosition (float position, int count) noexcept
{
    // A position given directly replaces a group assignment that was still waiting, so that one
    // cannot take effect later.
    pendingGroupSize = 0;
    pendingStackLeader = nullptr;
    unisonPosition = clampToRange (position, -1.0f, 1.0f);
    // A count of zero or less means a single voice, which keeps the gain and pan formulas on their
    // neutral branches.
    unisonCount = count <= 0 ? 1 : std::min (count, kMaxUnisonCount);
    updateUnisonDetune();
    updateUnisonGain (true);
    updateOscillatorDetune();
    updateUnisonPan (true);
}

// Turns the position in the stack into a detune offset. The centre voice and a lone voice stay in
// tune, and the outermost ones at -1 and 1 get the full amount whatever the curve.
void BasicSynthVoice::updateUnisonDetune() noexcept
{
    const float p = unisonPosition;
    const float d = unisonDetuneAmount;
    if (unisonCount >= 2 && std::abs (p) > 1.0e-6f && d > 1.0e-6f)
    {
        // The exponent falls from 2.5 at curve 0 to 0.75 at curve 1. At position 0.5 and 20 cents
        // that gives about 3.5 cents or 11.9 cents. The power works on the magnitude, so the sign
        // is put back afterwards; 0.01 converts cents to semitones.
        const float shape = std::pow (std::abs (p), 2.5f - 1.75f * unisonDetuneCurve);
        unisonDetuneSemitones = 0.01f * d * (p > 0.0f ? 1.0f : -1.0f) * shape;
    }
    else
    {
        unisonDetuneSemitones = 0.0f;
    }
}

// Voices in tune add up in amplitude, detuned ones roughly in power. The exponent therefore moves
// from -1 at no detune to -0.5 at 12 cents and above: four voices get 0.25 each in the first case
// and 0.5 in the second.
void BasicSynthVoice::updateUnisonGain (bool immediate) noexcept
{
    float g = 1.0f;
    if (unisonCount >= 2)
        g = std::pow ((float) unisonCount, -(1.0f - 0.5f * std::clamp (unisonDetuneAmount / 12.0f, 0.0f, 1.0f)));

    if (immediate)
        unisonGain.setCurrentAndTarget (g);
    else
        unisonGain.setTarget (g);
}

void BasicSynthVoice::updateOscillatorDetune() noexcept
{
    osc1.semitoneTarget = osc1Semitones + unisonDetuneSemitones;
    osc2.semitoneTarget = osc2Semitones + unisonDetuneSemitones;
    osc1SemitoneSmoothed.setTarget (osc1.semitoneTarget);
    osc2SemitoneSmoothed.setTarget (osc2.semitoneTarget);
}

void BasicSynthVoice::updateUnisonPan (bool immediate) noexcept
{
    if (unisonCount >= 2 && unisonWidth > 1.0e-6f)
    {
        constexpr float quarterPi = 0.78539816339744830962f;
        // Maps -1..1 to an angle of 0..90 degrees for a constant-power pan. The factor of root 2
        // makes the centre exactly 1 on both sides; fully right gives 0 and 1.41.
        const float theta = (std::clamp (unisonWidth * unisonPosition, -1.0f, 1.0f) + 1.0f) * quarterPi;
        panTarget = { std::cos (theta) * juce::MathConstants<float>::sqrt2,
                      std::sin (theta) * juce::MathConstants<float>::sqrt2 };
    }
    else
    {
        panTarget = { 1.0f, 1.0f };
    }

    applyUnisonPan (immediate);
}

// Adds the small analog offset to the stored pan position. panTarget itself is not changed, so
// repeated calls do not accumulate the offset.
void BasicSynthVoice::applyUnisonPan (bool immediate) noexcept
{
    float left = panTarget[0];
    float right = panTarget[1];
    const float o = analogValues.analogPan;
    if (std::abs (o) > 1.0e-7f)
    {
        // The shift is scaled by the quieter side: at the centre an offset of 0.005 gives 1.005
        // and 0.995, while a voice panned hard to one side has a minimum of 0 and stays there.
        const float m = std::min (left, right);
        left = left + o * m;
        right = right - o * m;
    }

    if (immediate)
    {
        panLeft.setCurrentAndTarget (left);
        panRight.setCurrentAndTarget (right);
    }
    else
    {
        panLeft.setTarget (left);
        panRight.setTarget (right);
    }
}

//==============================================================================
void BasicSynthVoice::setFormantLock (bool on) noexcept
{
    const float target = on ? 1.0f : 0.0f;
    // Compared before the target moves; afterwards the two would be equal and the group would miss
    // the change.
    const bool changed = target != formantLock.getTarget();

    if (isVoiceActive())
    {
        formantLock.setTarget (target);
    }
    else
    {
        // With no note sounding there is nothing to click, so the ramp and its plain copy jump
        // together and the next note starts on the new value.
        formantLock.setCurrentAndTarget (target);
        formantLockValue = target;
    }

    if (changed)
        syncUnisonGroup();
}

void BasicSynthVoice::setWavetablePositions (float osc1Position, float osc2Position) noexcept
{
    // NaN and both infinities become 0. std::clamp alone would let NaN through.
    auto sanitise = [] (float p) noexcept { return std::isfinite (p) ? std::clamp (p, 0.0f, 1.0f) : 0.0f; };
    const float p1 = sanitise (osc1Position);
    const float p2 = sanitise (osc2Position);
    const bool changed = p1 != wavetablePosition1.getTarget() || p2 != wavetablePosition2.getTarget();

    if (isVoiceActive())
    {
        wavetablePosition1.setTarget (p1);
        wavetablePosition2.setTarget (p2);
    }
    else
    {
        wavetablePosition1.setCurrentAndTarget (p1);
        wavetablePosition2.setCurrentAndTarget (p2);
        wavetablePosition1Value = p1;
        wavetablePosition2Value = p2;
    }

    if (changed)
        syncUnisonGroup();
}

void BasicSynthVoice::setSyncOscillators (float osc1Shape, float osc2Shape, int osc1SyncWave,
                                          int osc2SyncWave) noexcept
{
    const int oldWave1 = osc1SyncUnit.getSyncWave();
    const int oldWave2 = osc2SyncUnit.getSyncWave();
    const float oldShape1 = osc1SyncUnit.getSyncShape();
    const float oldShape2 = osc2SyncUnit.getSyncShape();

    osc1SyncUnit.setSyncWave (osc1SyncWave);
    osc2SyncUnit.setSyncWave (osc2SyncWave);
    osc1SyncUnit.setShape (osc1Shape);
    osc2SyncUnit.setShape (osc2Shape);

    // Compares what the units hold afterwards, not the arguments, so a call that leaves their
    // state as it was does not trigger a group sync.
    const bool changed = osc1SyncUnit.getSyncWave() != oldWave1 || osc2SyncUnit.getSyncWave() != oldWave2
                      || osc1SyncUnit.getSyncShape() != oldShape1 || osc2SyncUnit.getSyncShape() != oldShape2;
    if (changed)
        syncUnisonGroup();
}

void BasicSynthVoice::setHardSyncRingMod (bool hardSync, float ringAmount) noexcept
{
    if (crossModUnit.setEnabled (hardSync, ringAmount, osc2.phase))
        syncUnisonGroup();
}

// Does nothing for a voice that leads no group, so the setters can call it without asking first.
void BasicSynthVoice::syncUnisonGroup() noexcept
{
    if (leadsUnisonGroup())
        unisonGroup->syncMembersFromLeader (*this);
}

//==============================================================================
void BasicSynthVoice::startFadeOut (int numSteps) noexcept
{
    // The fade starts from the last output frame, not from a voice that keeps running, so the
    // voice is free for a new note while the old level dies away. numSteps must be at least 1
    // because the step is its reciprocal.
    fadeOutStart = lastOutput;
    fadeOutGain = 1.0f;
    fadeOutSteps = numSteps;
    fadeOutStep = 1.0f / (float) numSteps;
    fadingOut = true;
}

void BasicSynthVoice::startDeclickFade() noexcept
{
    if (! isVoiceActive())
        return;

    // About 72 samples at 48000 Hz. Disarming the level fade afterwards keeps a following fade-in
    // at the standard length.
    startFadeOut (fadeLengthSamples (kDeclickSeconds, sampleRate));
    levelFadeArmed = false;
    levelFadeSeconds = 0.0;
}

void BasicSynthVoice::startLevelDeclickFade() noexcept
{
    if (! isVoiceActive())
        return;

    // Louder notes fade longer, so the cut stays inaudible.
    const double l = (double) std::clamp (ampEnvelope.level, 0.0f, 1.0f);
    const double t = kLevelDeclickBaseSeconds + kLevelDeclickLevelSeconds * std::sqrt (l);
    startFadeOut (fadeLengthSamples (t, sampleRate));
    // Hands the length to the next startFadeIn, which then rises as slowly as the old note falls.
    levelFadeArmed = true;
    levelFadeSeconds = t;
}

void BasicSynthVoice::startFadeIn() noexcept
{
    // After a level fade from 0.25 this is 4.5 ms, otherwise 1.5 ms. startLevelDeclickFade
    // therefore has to come before this call.
    const double d = levelFadeArmed ? std::max (levelFadeSeconds, kDeclickSeconds) : kDeclickSeconds;

    // Only a fast attack can click; a slower one fades in by itself.
    if (ampSettings.attack < kFadeInAttackLimitSeconds)
    {
        const int n = fadeLengthSamples (d, sampleRate);
        fadeInGain = 0.0f;
        fadeInStep = 1.0f / (float) n;
        fadeInSteps = n;
    }
    else
    {
        clearFadeIn();
    }

    // The stored length serves one note only. It is cleared even when a slow attack made the
    // fade-in unnecessary.
    levelFadeArmed = false;
    levelFadeSeconds = 0.0;
}

void BasicSynthVoice::clearFadeIn() noexcept
{
    fadeInGain = 1.0f;
    fadeInStep = 0.0f;
    fadeInSteps = 0;
}

// Only raises flags here and on each voice of the group; nothing is reset within this call.
void BasicSynthVoice::requestStateReset() noexcept
{
    needsStateReset = true;

    if (unisonGroup != nullptr)
        for (int i = 0; i < unisonGroup->getNumGroupVoices(); ++i)
            if (auto* voice = unisonGroup->getGroupVoice (i))
                voice->needsStateReset = true;
}

//==============================================================================
const BasicSynthVoice& BasicSynthVoice::soundingVoice() const noexcept
{
    const BasicSynthVoice* voice = this;
    // Stacks are one level deep; the bound only guards against a broken link.
    for (int depth = 0; depth < 16 && voice->stackLeader != nullptr; ++depth)
        voice = voice->stackLeader;

    // The top of the stack may lead a group, whose envelopes run on the active bus voice. If that
    // slot is empty, the leader's own envelopes are used.
    if (voice->leadsUnisonGroup())
        if (const auto* bus = voice->unisonGroup->getGroupVoice (voice->activeBusSlot()))
            return *bus;

    return *voice;
}

float BasicSynthVoice::getAmpEnvelopeLevel() const noexcept
{
    // A stack member thus reports its leader's level, or that of the leader's bus, instead of its
    // own envelope. The clamp keeps any overshoot out of the reading.
    return std::clamp (soundingVoice().ampEnvelope.level, 0.0f, 1.0f);
}

float BasicSynthVoice::getFilterEnvelopeLevel() const noexcept
{
    return std::clamp (soundingVoice().filterEnvelope.level, 0.0f, 1.0f);
}

bool BasicSynthVoice::isAmpEnvelopeReleasing() const noexcept
{
    return soundingVoice().ampEnvelope.stage == EnvelopeStage::Release;
}
