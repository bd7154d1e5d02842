/*
 * Gives voice tests a ready-to-play voice, a full set of starting settings and direct references
 * to the voice's internal state. A test builds a PreparedVoice at some sample rate, and that
 * constructor hands the voice to a synthesiser, sets the rate on both and prepares the voice. The
 * test can then start a note through makeActive and read or overwrite state through VoiceAccess.
 * The accessors return references into the live voice, so what a test writes is what the voice's
 * next call works with. Tests that run once per rate derive from the parameterised fixture and
 * pass its rate to PreparedVoice.
 */
#pragma once

// A prepared voice and the access the voice tests need to its state.

#include "engine/BasicSynthSound.h"
#include "voice/BasicSynthVoice.h"

#include <gtest/gtest.h>

#include <memory>

// Where a member is private to the voice, its accessor compiles only while BasicSynthVoice names
// this struct as a friend, so renaming the struct means changing that declaration too. Tests go
// through these functions, so a renamed voice member needs a new function body here, not an edit
// in each test.
struct BasicSynthVoiceTestAccess
{
    using V = BasicSynthVoice;

    // The auto& return type keeps the member's exact type: an array stays an array with its size,
    // and nothing is copied. A caller that stores the result in plain auto gets a detached copy,
    // so use auto& to write to the voice or to see later changes. The reference is valid only
    // while the voice exists.
    static auto& ampEnvelope (V& v) { return v.ampEnvelope; }
    static auto& filterEnvelope (V& v) { return v.filterEnvelope; }
    static auto& accentEnvelope (V& v) { return v.accentEnvelope; }
    static auto& ampApplied (V& v) { return v.ampApplied; }
    static auto& filterApplied (V& v) { return v.filterApplied; }
    static auto& ampSettings (V& v) { return v.ampSettings; }
    static auto& analogValues (V& v) { return v.analogValues; }
    static auto& deviations (V& v) { return v.deviations; }
    static auto& osc1 (V& v) { return v.osc1; }
    static auto& osc2 (V& v) { return v.osc2; }
    static auto& subOctave (V& v) { return v.subOctave; }
    static auto& noiseState (V& v) { return v.noiseState; }
    static auto& cutoff (V& v) { return v.cutoff; }
    static auto& resonance (V& v) { return v.resonance; }
    static auto& filterModel (V& v) { return v.filterModel; }
    static auto& svfStageA (V& v) { return v.svfStageA; }
    static auto& svfStageB (V& v) { return v.svfStageB; }
    static auto& ladder (V& v) { return v.ladder; }
    static auto& coefficientCache (V& v) { return v.coefficientCache; }
    static auto& coefficientCountdown (V& v) { return v.coefficientCountdown; }
    static auto& cutoffSmoothed (V& v) { return v.cutoffSmoothed; }
    static auto& resonanceSmoothed (V& v) { return v.resonanceSmoothed; }
    static auto& filterBypassSmoothed (V& v) { return v.filterBypassSmoothed; }
    static auto& outputLevelSmoothed (V& v) { return v.outputLevelSmoothed; }
    static auto& ladderInputScaleSmoothed (V& v) { return v.ladderInputScaleSmoothed; }
    static auto& pulseWidthSmoothed (V& v) { return v.pulseWidthSmoothed; }
    static auto& osc1LevelSmoothed (V& v) { return v.osc1LevelSmoothed; }
    static auto& mixerGainSmoothed (V& v) { return v.mixerGainSmoothed; }
    static auto& osc1SemitoneSmoothed (V& v) { return v.osc1SemitoneSmoothed; }
    static auto& unisonGain (V& v) { return v.unisonGain; }
    static auto& panLeft (V& v) { return v.panLeft; }
    static auto& panRight (V& v) { return v.panRight; }
    static auto& unisonPosition (V& v) { return v.unisonPosition; }
    static auto& unisonCount (V& v) { return v.unisonCount; }
    static auto& unisonDetuneSemitones (V& v) { return v.unisonDetuneSemitones; }
    // The pending group size and leader are separate members from groupSize and stackLeader below.
    // A write through one accessor leaves the others as they were, so a test that forces this
    // state must set each member it relies on.
    static auto& pendingGroupSize (V& v) { return v.pendingGroupSize; }
    static auto& pendingStackLeader (V& v) { return v.pendingStackLeader; }
    static auto& stackLeader (V& v) { return v.stackLeader; }
    static auto& stackMembers (V& v) { return v.stackMembers; }
    static auto& groupSize (V& v) { return v.groupSize; }
    static auto& lastOutput (V& v) { return v.lastOutput; }
    static auto& fadeOutStart (V& v) { return v.fadeOutStart; }
    static auto& fadeOutGain (V& v) { return v.fadeOutGain; }
    static auto& fadeOutSteps (V& v) { return v.fadeOutSteps; }
    static auto& fadingOut (V& v) { return v.fadingOut; }
    static auto& levelFadeArmed (V& v) { return v.levelFadeArmed; }
    static auto& levelFadeSeconds (V& v) { return v.levelFadeSeconds; }
    static auto& fadeInGain (V& v) { return v.fadeInGain; }
    static auto& fadeInSteps (V& v) { return v.fadeInSteps; }
    static auto& fadeInStep (V& v) { return v.fadeInStep; }
    static auto& randomDetuneCents (V& v) { return v.randomDetuneCents; }
    static auto& detuneRandom (V& v) { return v.detuneRandom; }
    static auto& shelfCoefficients (V& v) { return v.shelfCoefficients; }
    static auto& osc1SyncUnit (V& v) { return v.osc1SyncUnit; }
    static auto& formantLock (V& v) { return v.formantLock; }
    static auto& wavetablePosition1 (V& v) { return v.wavetablePosition1; }
    static auto& analogAmount (V& v) { return v.analogAmount; }
    static auto& sampleRate (V& v) { return v.sampleRate; }
    static auto& driftRotation (V& v) { return v.driftRotation; }
    static auto& driftPhasors (V& v) { return v.driftPhasors; }
    static auto& driftRates (V& v) { return v.driftRates; }
    static auto& osc1SineCharacterOn (V& v) { return v.osc1SineCharacterOn; }
    static auto& dualSawRatio (V& v) { return v.dualSawRatio; }
    static auto& keyTrackFactor (V& v) { return v.keyTrackFactor; }
    static auto& bendSemitones (V& v) { return v.bendSemitones; }
    static auto& pitchWheel (V& v) { return v.pitchWheel; }
    static auto& ladderCompensationCache (V& v) { return v.ladderCompensationCache; }
    static auto& driveAmountSmoothed (V& v) { return v.driveAmountSmoothed; }
    static auto& glide (V& v) { return v.glide; }
    static auto& velocity (V& v) { return v.velocity; }
    static auto& velocityRamp (V& v) { return v.velocityRamp; }
    static auto& currentNote (V& v) { return v.currentNote; }
    static auto& hasPlayed (V& v) { return v.hasPlayed; }
    static auto& pendingHold (V& v) { return v.pendingHold; }
    static auto& pendingAccent (V& v) { return v.pendingAccent; }
    static auto& accentVelocity (V& v) { return v.accentVelocity; }
    static auto& osc1SecondaryPhase (V& v) { return v.osc1SecondaryPhase; }
    static auto& subPhase (V& v) { return v.subPhase; }
    static auto& noiseFilterState (V& v) { return v.noiseFilterState; }
    static auto& crossModUnit (V& v) { return v.crossModUnit; }
    static auto& osc1DriftRatio (V& v) { return v.osc1DriftRatio; }
    static auto& osc2DriftRatio (V& v) { return v.osc2DriftRatio; }
    static auto& driftRatioCommon (V& v) { return v.driftRatioCommon; }
    static auto& driftRenormCounter (V& v) { return v.driftRenormCounter; }
    static auto& filterEnvAmountSmoothed (V& v) { return v.filterEnvAmountSmoothed; }
};

using VoiceAccess = BasicSynthVoiceTestAccess;

namespace voicetest
{
// A plain array, so it can be given to testing::ValuesIn when a VoiceAtRate suite is instantiated.
constexpr double kSampleRates[] = { 44100.0, 48000.0, 96000.0 };
// Passed to prepareVoice below. Counted in samples, 512 lasts about 11.6 ms at 44100 Hz but 5.3 ms
// at 96000 Hz, so a test that needs a fixed time must work out its block count from the rate.
constexpr int kBlockSize = 512;

// The values of a push that match the voice's initial settings.
inline kavro::VoiceSettingsArray defaultSettings()
{
    using namespace kavro;
    // The empty braces zero the array first, so a setting not assigned below is 0. Nothing here
    // reads the voice's own initial values, so a change to those must be repeated here by hand.
    // The array is returned by value, so a test can alter one entry without affecting other tests.
    VoiceSettingsArray v {};
    v[settingOsc1Waveform] = 1.0f;
    v[settingOsc1Level] = 0.8f;
    v[settingOsc1Character] = 0.35f;
    v[settingOsc2Waveform] = 1.0f;
    v[settingOsc2Level] = 0.8f;
    v[settingPulseWidth] = 0.5f;
    v[settingSubOctave] = -1.0f;
    v[settingCutoff] = 12000.0f;
    v[settingResonance] = 0.2f;
    v[settingDrive] = 1.0f;
    v[settingFilterEnvAmount] = 0.5f;
    v[settingAmpAttack] = 0.1f;
    v[settingAmpDecay] = 0.1f;
    v[settingAmpSustain] = 1.0f;
    v[settingAmpRelease] = 0.1f;
    v[settingAmpVelocity] = 1.0f;
    v[settingFilterAttack] = 0.1f;
    v[settingFilterDecay] = 0.1f;
    v[settingFilterSustain] = 1.0f;
    v[settingFilterRelease] = 0.1f;
    v[settingUnisonDetune] = 10.0f;
    v[settingUnisonDetuneCurve] = 0.65f;
    v[settingUnisonWidth] = 0.75f;
    v[settingKeyPitchScale] = 1.0f;
    // The downward range is entered as a positive number, like the upward one.
    v[settingBendRangeDown] = 2.0f;
    v[settingBendRangeUp] = 2.0f;
    v[settingOutputLevel] = 1.0f;
    return v;
}

// One voice, built and prepared as the processor does it. The synthesiser
// lets a test make the voice active (it assigns the note before the voice's
// own note start runs).
struct PreparedVoice
{
    // A processor's voices own a unison group; its 14 voices make a voice many times
    // dearer to build and prepare, so only the tests that use it ask for it.
    explicit PreparedVoice (double sampleRate, int voiceIndex = 0, bool withUnisonGroup = false)
    {
        voice = new BasicSynthVoice (voiceIndex, nullptr);
        // The group is created before prepareVoice runs, so it already exists when the voice is
        // prepared.
        if (withUnisonGroup)
            voice->createUnisonGroup();
        // The synthesiser takes ownership here and deletes the voice in its own destructor. The
        // raw pointer is kept for access and must not be deleted by a test.
        synth.addVoice (voice);
        // JUCE's noteOn starts a voice only for a sound that accepts the note and channel, so
        // without a sound makeActive would do nothing.
        synth.addSound (new BasicSynthSound());
        // JUCE forwards the rate to voices already added, so this follows addVoice. The same rate
        // goes to prepareVoice, which keeps synthesiser and voice in step.
        synth.setCurrentPlaybackSampleRate (sampleRate);
        voice->prepareVoice (sampleRate, kBlockSize, 2);
    }

    // Plays note 60 on channel 1 at full velocity. The constructor adds a single voice, so the
    // note goes to that one; a test that adds more voices can't count on this.
    void makeActive() { synth.noteOn (1, 60, 1.0f); }

    juce::Synthesiser synth;
    BasicSynthVoice* voice = nullptr; // owned by synth
};

// Test fixture run at every supported sample rate.
class VoiceAtRate : public ::testing::TestWithParam<double>
{
protected:
    // GetParam has a value only inside a parameterised test, so use TEST_P with this fixture and
    // instantiate the suite with the rates to run.
    double rate() const { return GetParam(); }
};
} // namespace voicetest
