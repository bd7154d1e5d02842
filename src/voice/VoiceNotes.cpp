// How a voice starts, restarts, slides, bends and stops a note, and the pitch
// operations behind it. Everything here runs on the audio thread: nothing
// allocates, locks or throws.

#include "voice/BasicSynthVoice.h"

#include "voice/VoicePitch.h"

#include <algorithm>
#include <cmath>

using namespace kavro;

namespace
{
constexpr double kVelocityRampSeconds = 0.005;  // a note that keeps its levels ramps its velocity
constexpr float kSlideGlideSeconds = 0.06f;      // an arpeggiator slide glides at least this long
constexpr float kHeldSustainLevel = 0.15f;       // a held note with no sustain holds here
constexpr double kOsc2RepairPhase = 1.5707963267948966; // π/2: a quarter turn after OSC1
} // namespace

std::atomic<std::uint64_t> BasicSynthVoice::noteOnCounter { 0 };

static_assert (std::atomic<std::uint64_t>::is_always_lock_free, "the note counter is used on the audio thread");

//==============================================================================
void BasicSynthVoice::startNote (int note, float newVelocity, juce::SynthesiserSound*, int wheel)
{
    // startVoiceNote consumes both; a group note needs them afterwards.
    const bool hold = pendingHold;
    const float accent = pendingAccent;

    startVoiceNote (note, newVelocity, wheel, false, false);

    stackLeader = pendingStackLeader;
    groupSize = unisonGroup != nullptr ? pendingGroupSize : 0;

    if (stackLeader != nullptr)
    {
        // A full stack ignores a ninth member.
        for (auto& slot : stackLeader->stackMembers)
        {
            if (slot == nullptr)
            {
                slot = this;
                break;
            }
        }
    }
    else if (groupSize >= kMinGroupSize)
    {
        unisonGroup->startGroupNote (*this, groupSize, note, newVelocity, wheel, hold, accent);
    }
}

void BasicSynthVoice::restartVoiceNote (int note, float newVelocity) noexcept
{
    startVoiceNote (note, newVelocity, pitchWheel, true, false);
}

void BasicSynthVoice::restartVoiceNoteFromLevel (int note, float newVelocity) noexcept
{
    startVoiceNote (note, newVelocity, pitchWheel, true, true);
}

void BasicSynthVoice::startVoiceNote (int note, float newVelocity, int wheel, bool legatoRestart,
                                      bool keepLevels) noexcept
{
    // After a state or program load the next fresh note starts from clean state.
    const bool fullReset = needsStateReset && ! legatoRestart && ! keepLevels;

    const bool hold = pendingHold;
    pendingHold = false;
    accentEnvelope.resetToIdle();
    if (pendingAccent > 0.0f)
    {
        accentVelocity.setCurrentAndTarget (pendingAccent);
        accentEnvelope.trigger();
    }
    pendingAccent = 0.0f;

    currentNote = note;
    noteOnSerial = noteOnCounter.fetch_add (1, std::memory_order_relaxed) + 1;
    updateOscillatorDetune();
    updateKeyTracking();

    pitchWheel = wheel;
    updatePitchBend();

    // A mono legato note that finds the voice still sounding carries on from
    // where it is: only the pitch moves.
    const bool continuation = legatoRestart && monoMode && triggerLegato && hasPlayed
                           && ampEnvelope.stage != EnvelopeStage::Idle;

    if (! continuation)
    {
        if (keepLevels)
        {
            const int n = fadeLengthSamples (kVelocityRampSeconds, sampleRate);
            velocityRamp.target = newVelocity;
            velocityRamp.step = (newVelocity - velocity) / (float) n;
            velocityRamp.stepsLeft = n;
        }
        else
        {
            velocity = newVelocity;
            velocityRamp = { newVelocity, 0.0f, 0 };
        }
    }

    drawRandomDetune();
    setGlideTarget (noteFrequency (note), legatoRestart && monoMode ? glideTime : 0.0f);

    if (! continuation)
    {
        if (! std::isfinite (osc1.phase))
            osc1.phase = 0.0;
        if (! std::isfinite (osc2.phase))
            osc2.phase = kOsc2RepairPhase;

        if (! keepLevels)
        {
            crossModUnit.rearm (osc2.phase);
            osc1SyncUnit.rearm (osc1.phase);
            osc2SyncUnit.rearm (osc2.phase);
        }

        if (! std::isfinite (osc1SecondaryPhase))
            osc1SecondaryPhase = 0.0;
        if (! std::isfinite (subPhase))
            subPhase = 0.0;

        if (! keepLevels)
        {
            noiseFilterState.reset();
            svfStageA.reset();
            svfStageB.reset();
            if (! fullReset)
                ladder.reset(); // a full reset clears it once the coefficients are set
        }

        // With keepLevels the envelopes restart from their present level.
        if (! keepLevels)
        {
            ampEnvelope.resetToIdle();
            filterEnvelope.resetToIdle();
        }
        applyEnvelopeSettings();
    }

    // A held note (arpeggiator tie) with no sustain would die before its
    // release; it holds at a low level instead, until the envelope is next
    // idle and takes the settings again.
    if (hold && ampApplied.sustain <= envelope::kSilentLevel)
    {
        ampApplied.sustain = kHeldSustainLevel;
        ampEnvelope.setTimes (ampApplied.attack, ampApplied.decay, ampApplied.sustain, ampApplied.release);
    }

    if (! continuation)
    {
        ampEnvelope.trigger();
        filterEnvelope.trigger();

        if (keepLevels)
            clearFadeIn();
        else
            startFadeIn();
    }

    hasPlayed = true;

    // The new note's filter starts from its own coefficients, not the old note's.
    const float filterEnvelopeInput = (keepLevels || continuation) ? std::clamp (filterEnvelope.level, 0.0f, 1.0f)
                                                                   : 0.0f;
    noteStart = { true, false, fullReset, ! keepLevels && ! continuation, filterEnvelopeInput };
    takeNoteStartSettings();

    if (fullReset)
        needsStateReset = false;
}

void BasicSynthVoice::takeNoteStartSettings() noexcept
{
    osc1SemitoneSmoothed.snapToTarget();
    osc2SemitoneSmoothed.snapToTarget();
    osc1.semitoneTotal = osc1SemitoneSmoothed.getCurrent();
    osc2.semitoneTotal = osc2SemitoneSmoothed.getCurrent();
    updateOscillatorIncrements();

    // A note that starts from silence sounds its sources at their levels from
    // the first sample; a restart or a legato note lets a level glide on.
    if (noteStart.fromSilence)
        snapSourceLevels();

    if (noteStart.fullReset)
    {
        for (auto* ramp : { &resonanceSmoothed, &filterEnvAmountSmoothed, &osc1SwitchSmoothed, &osc2SwitchSmoothed,
                            &subSwitchSmoothed, &noiseSwitchSmoothed, &outputLevelSmoothed, &pulseWidthSmoothed,
                            &ampVelocitySmoothed, &filterVelocitySmoothed, &filterBypassSmoothed,
                            &ladderInputScaleSmoothed })
            ramp->snapToTarget();
        cutoffSmoothed.snapToTarget();
        snapMixerRamps();
    }

    coefficientCountdown = 0;
    updateFilterCoefficients (noteStart.filterEnvelopeInput, true, true, cutoffSmoothed.getCurrent(),
                              resonanceSmoothed.getCurrent(), filterEnvAmountSmoothed.getCurrent(),
                              accentEnvelope.output() * accentVelocity.getCurrent());

    if (noteStart.fullReset)
        ladder.reset(); // cleared once the coefficients are set
}

void BasicSynthVoice::finishNoteStart() noexcept
{
    // Settings that came between the note's start and its first sample are the
    // note's own: it starts from them as it would have from settings before it.
    if (noteStart.settingsArrived)
        takeNoteStartSettings();
    noteStart = {};
}

void BasicSynthVoice::changeNoteLegato (int note, float newVelocity) noexcept
{
    // A stacked member follows its leader.
    if (stackLeader != nullptr)
        return;

    const bool sameNote = note == currentNote;
    if (sameNote && newVelocity <= 0.0f)
        return;

    const bool groupNote = leadsUnisonGroup();

    if (newVelocity > 0.0f)
    {
        if (accentEnvelope.stage != EnvelopeStage::Idle)
            accentVelocity.setTarget (newVelocity);
        else
            accentVelocity.setCurrentAndTarget (newVelocity);
        accentEnvelope.trigger();

        if (sameNote)
        {
            if (groupNote)
                unisonGroup->forwardNoteChange (note, newVelocity);
            return;
        }
    }

    currentNote = note;
    noteOnSerial = noteOnCounter.fetch_add (1, std::memory_order_relaxed) + 1;
    updateKeyTracking();
    setGlideTarget (noteFrequency (note), glideTime > glide::kMinSeconds ? glideTime : kSlideGlideSeconds);

    // A glide that could not start jumped: the increments follow at once.
    if (glide.stepsLeft == 0)
        updateIncrementsFromGlide();

    if (groupNote)
        unisonGroup->forwardNoteChange (note, newVelocity);
}

void BasicSynthVoice::stopNote (float, bool allowTailOff)
{
    // A stacked member leaves its tail to the leader; cut off, it cuts the leader.
    if (stackLeader != nullptr)
    {
        if (! allowTailOff)
            stackLeader->stopNote (0.0f, false);
        return;
    }

    if (leadsUnisonGroup())
    {
        unisonGroup->stopGroupNote (allowTailOff);
        if (! allowTailOff)
        {
            groupSize = 0;
            detachUnisonMembers();
        }
    }

    if (allowTailOff)
    {
        if (ampEnvelope.stage == EnvelopeStage::Release)
            return;

        // The note takes the newest release time; the render ends it once the
        // amp envelope is idle.
        applyReleaseTimes();
        ampEnvelope.release (false);
        filterEnvelope.release (true);
        return;
    }

    ampEnvelope.resetToIdle();
    filterEnvelope.resetToIdle();
    noiseFilterState.reset();
    clearFadeIn();

    // Re-using a sounding voice, the synthesiser arms a declick fade and then the
    // framework hard-stops the voice before the new note starts: that fade must
    // survive, or the old note's output is cut with a click.
    if (! restartingSoundingVoice)
    {
        fadingOut = false;
        fadeOutGain = 0.0f;
        fadeOutStep = 0.0f;
        fadeOutSteps = 0;
    }
    clearCurrentNote();
}

void BasicSynthVoice::pitchWheelMoved (int newPitchWheelValue)
{
    if (leadsUnisonGroup())
        unisonGroup->forwardPitchWheel (newPitchWheelValue);

    pitchWheel = newPitchWheelValue;
    updatePitchBend();
    updateOscillatorIncrements();
}

//==============================================================================
double BasicSynthVoice::noteFrequency (int note) const noexcept
{
    return noteFrequencyHz (note, fineTuneCents, randomDetuneCents, transposeOctaves, keyPitchScale);
}

void BasicSynthVoice::setGlideTarget (double hz, float seconds) noexcept
{
    kavro::setGlideTarget (glide, hz, seconds, sampleRate);
}

void BasicSynthVoice::updateKeyTracking() noexcept
{
    keyTrackFactor = keyTrackFactorFor (currentNote, keyTracking);
}

void BasicSynthVoice::updatePitchBend() noexcept
{
    bendSemitones = pitchBendSemitonesFor (pitchWheel, bendRangeDown, bendRangeUp);
}

void BasicSynthVoice::updateOscillatorIncrements() noexcept
{
    updateOscillatorRatio (osc1);
    updateOscillatorRatio (osc2);
}

void BasicSynthVoice::drawRandomDetune() noexcept
{
    const float u = detuneRandom.nextFloat();
    randomDetuneCents = (2.0f * u - 1.0f) * randomDetuneRange;
}
