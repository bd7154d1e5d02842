/*
 * Supplies the values of the modulation sources: controllers, LFOs, macros and a voice's envelopes
 * and note. The functions in kavro hold the maths, while the processor's methods keep the state.
 * prepareModulation has to run first, as it seeds the random waves and fills the smoothing table
 * the matrix uses. After that, handleModulationControllers takes in MIDI and may restart LFOs,
 * advanceLfos moves the phases on by one sub-block, and getLfoValue works out a wave only when a
 * source asks for it.
 */
#include "engine/ModulationSources.h"

#include "engine/TempoDivisions.h"

#include "engine/VoiceSettingsPush.h"
#include "processor/PluginProcessor.h"
#include "voice/BasicSynthVoice.h"
#include "voice/Oscillators.h"

#include <algorithm>
#include <cmath>

namespace kavro
{
namespace
{
// Slowest first. The smallest entry equals the 0.125 floor that advanceLfos applies before
// dividing by the beats per cycle.
constexpr double kLfoBeatsPerCycle[] = { 16.0, 8.0, 4.0, 2.0, 1.0, 0.5, 0.25, 0.125 };
// In beats, for both effect rates and delay times: with a quarter-note beat, 0.75 is a dotted
// eighth and a third is a triplet eighth.
constexpr float kEffectBeatDivisions[] = { 4.0f, 2.0f, 1.0f, 0.75f, 0.5f, 0.3333333f, 0.25f, 0.125f };

constexpr float kMinEffectRate = 0.01f, kMaxEffectRate = 20.0f; // Hz
constexpr double kMinSyncBpm = 20.0;      // the effects never lock slower than this
constexpr float kShapeNeutralTolerance = 1.0e-7f;
constexpr float kHeldGlideFloor = 0.001f; // below this shape Sample & Hold jumps

float clamp01 (float x) noexcept { return std::clamp (x, 0.0f, 1.0f); }

// Goes from 0 to 1 with no slope at either end, so glides start and stop softly; expects u in
// 0..1.
float smoothstep (float u) noexcept { return (3.0f - 2.0f * u) * u * u; }
} // namespace

int lfoWaveformIndex (float rawWave) noexcept
{
    // Spreads the knob's 0..1 over the indices 0..6: 0.5 gives 3 and 1 gives 6.
    return std::clamp (roundedSelection (clamp01 (rawWave) * 6.0f), 0, (int) LfoWaveform::sampleAndHold);
}

double lfoBeatsPerCycle (float rate) noexcept
{
    // The index is not checked here, so lfoDivisionIndex must stay within 0..7.
    return kLfoBeatsPerCycle[lfoDivisionIndex (rate)];
}

float nextRandomValue (std::uint32_t& state, int lfoIndex) noexcept
{
    // The shifts and XORs below turn 0 into 0 again, so a zero state would repeat one value for
    // good; the fallback seed breaks that.
    std::uint32_t s = state != 0 ? state : fallbackLfoSeed (lfoIndex);
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    state = s;
    // Uses the low 24 bits, which a float holds exactly: 0 gives -1 and 16777215 gives 1.
    return (float) (s & 0xFFFFFFu) / 16777215.0f * 2.0f - 1.0f;
}

void lfoSeedsFromTicks (std::uint64_t ticks, std::uint32_t (&seeds)[3]) noexcept
{
    // Takes three different slices of one tick count, each mixed with its own constant, so that
    // the LFOs do not share a random sequence.
    seeds[0] = (std::uint32_t) ticks ^ 2654435769u;
    seeds[1] = (std::uint32_t) (ticks >> 11) ^ 1013904242u;
    seeds[2] = (std::uint32_t) (ticks >> 22) ^ 3668340011u;
    for (int i = 0; i < 3; ++i)
        if (seeds[i] == 0)
            seeds[i] = fallbackLfoSeed (i);
}

double lfoCyclePosition (double phase) noexcept
{
    const double c = phase / kTwoPi;
    // Covers phases below two turns without calling floor. The sum of knob offset, running phase
    // and half a step can go a little beyond, as 2.05 turns, which the last path brings to 0.05.
    if (c >= 0.0 && c < 1.0)
        return c;
    if (c >= 1.0 && c < 2.0)
        return c - 1.0;
    const double reduced = c - std::floor (c);
    // A tiny negative c minus its floor of -1 can round to exactly 1, outside the range; that case
    // and non-finite input both return 0.
    return std::isfinite (reduced) && reduced < 1.0 ? reduced : 0.0;
}

// Only the sine reads phase; the other shapes need cyclePosition in 0..1. shapeExponent must
// belong to shapeAmount; advanceLfos stores the pair so the exponent is not recomputed for each
// read.
float lfoWaveformValue (double phase, double cyclePosition, int waveform, float shapeAmount, float shapeExponent,
                        const LfoSegment& segment) noexcept
{
    const float c = (float) cyclePosition;
    const float d = clamp01 (shapeAmount);
    const float s = (d - 0.5f) * 2.0f;

    float h = 0.0f;
    switch ((LfoWaveform) waveform)
    {
        case LfoWaveform::sine:     h = (float) std::sin (phase); break;
        // Starts at -1, peaks at 1 in mid-cycle and returns, so unlike the sine it does not begin
        // at 0.
        case LfoWaveform::triangle: h = 1.0f - 4.0f * std::abs (c - 0.5f); break;
        case LfoWaveform::sawUp:    h = 2.0f * c - 1.0f; break;
        case LfoWaveform::sawDown:  h = 1.0f - 2.0f * c; break;

        case LfoWaveform::square:
        {
            // The part of the cycle spent high: 0.15 at shape 0, half at 0.5 and 0.85 at shape 1,
            // so the wave still has both levels at either extreme.
            const float width = std::clamp (0.5f + 0.35f * s, 0.15f, 0.85f);
            return width > c ? 1.0f : -1.0f;
        }

        case LfoWaveform::random:
        {
            const float q = smoothstep (c);
            // Shape 0 glides in a straight line and shape 1 follows a twice-smoothed curve: a
            // quarter into the cycle, u drops from 0.25 to about 0.066. Both run from 0 to 1, so
            // consecutive segments still join.
            const float u = c + (smoothstep (q) - c) * d;
            return std::clamp (segment.randomStart + (segment.randomTarget - segment.randomStart) * u, -1.0f, 1.0f);
        }

        case LfoWaveform::sampleAndHold:
        {
            if (d <= kHeldGlideFloor)
                return std::clamp (segment.heldValue, -1.0f, 1.0f);
            // The glide takes half the shape as its share of the cycle: shape 0.5 arrives after a
            // quarter, shape 1 after half, and the value then holds.
            const float u = std::clamp (c / std::max (0.5f * d, kHeldGlideFloor), 0.0f, 1.0f);
            const float v = segment.previousHeldValue + (segment.heldValue - segment.previousHeldValue) * smoothstep (u);
            return std::clamp (v, -1.0f, 1.0f);
        }
    }

    // Reached only by sine, triangle and the saws, as the other waves have already used the shape.
    // Bending the magnitude keeps the sign and leaves 0 and the peaks in place: with exponent 0.4,
    // a height of 0.5 becomes about 0.76.
    if (std::abs (s) > kShapeNeutralTolerance)
    {
        const float bent = std::pow (std::min (std::abs (h), 1.0f), shapeExponent);
        h = h < 0.0f ? -bent : (h > 0.0f ? bent : 0.0f);
    }
    return std::clamp (h, -1.0f, 1.0f);
}

float tempoSyncedRate (float rateHz, double hostBpm) noexcept
{
    const int k = effectRateDivisionIndex (rateHz);
    const float beatsPerSecond = (float) (std::max (hostBpm, kMinSyncBpm) / 60.0);
    // The free rate only picks the division. At 120 BPM, or 2 beats per second, a half-beat
    // division gives 4 Hz; at 180 BPM the shortest one would give 24 Hz and is held at 20.
    return std::clamp (beatsPerSecond / kEffectBeatDivisions[k], kMinEffectRate, kMaxEffectRate);
}

float tempoSyncedTime (float seconds, double hostBpm) noexcept
{
    const int k = delayTimeDivisionIndex (seconds);
    const float secondsPerBeat = (float) (60.0 / std::max (hostBpm, kMinSyncBpm));
    // At 120 BPM a beat lasts 0.5 s, so the 0.75 division gives 0.375 s. There is no upper clamp:
    // four beats at the 20 BPM floor last 12 s.
    return secondsPerBeat * kEffectBeatDivisions[k];
}
} // namespace kavro

//==============================================================================
namespace
{
// Positions within each LFO's entry in lfoParams, so the order here must match the order in which
// that table is filled.
enum LfoParameter { lfoWave = 0, lfoShape, lfoPhase, lfoRate, lfoSync, lfoRetrig };

// The middle of the wheel's 14-bit range, 0..16383.
constexpr int kPitchWheelCentre = 8192;
constexpr int kResetAllControllers = 121;
} // namespace

void KavroSynthesizerAudioProcessor::resetControllerSources() noexcept
{
    modWheelValue = 0.0f;
    // MIDI channels count from 1, so 0 means that no channel owns the value and no controller
    // reset will match it.
    modWheelChannel = 0;
    aftertouchValue = 0.0f;
    aftertouchChannel = 0;
    lastNoteOnVelocity = 0.0f;
    pitchWheelValue.store (kPitchWheelCentre, std::memory_order_relaxed);
    modWheelRawValue.store (0, std::memory_order_relaxed);
}

void KavroSynthesizerAudioProcessor::prepareModulation()
{
    resetControllerSources();
    modulationTotals.fill (0.0f);
    snapAmpLevelTotal = true;
    matrixSlots = {};
    perVoiceSlots = {};

    for (int i = 0; i < kavro::kNumLfos; ++i)
    {
        lfoStates[(size_t) i] = {};
        lfoPhaseRadians[(size_t) i] = 0.0;
        lfoEvalPhase[(size_t) i] = 0.0;
        lfoValue[(size_t) i] = 0.0f;
        lfoValueCached[(size_t) i] = false;
        lfoReadsSegmentStart[(size_t) i] = false;
    }

    // currentSampleRate must be set before this. At 48 kHz this is 192 samples, so entry k is 1 -
    // exp(-k / 192); longer sub-blocks take larger steps, and the fade lasts equally long however
    // a block is divided.
    const float smoothingSamples = (float) (0.004 * currentSampleRate); // 4 ms
    smoothingCoefficients[0] = 0.0f;
    for (int k = 1; k <= kavro::kMaxSubBlockSamples; ++k)
        smoothingCoefficients[(size_t) k] = 1.0f - std::exp (-(float) k / smoothingSamples);

    // Each preparation starts the random waves somewhere new.
    std::uint32_t seeds[3];
    kavro::lfoSeedsFromTicks ((std::uint64_t) juce::Time::getHighResolutionTicks(), seeds);
    for (int i = 0; i < kavro::kNumLfos; ++i)
    {
        // The seed must be in place before the draws below, which advance this state.
        lfoRandomState[(size_t) i] = seeds[i];
        auto& segment = lfoSegments[(size_t) i];
        segment.randomStart = nextLfoRandomValue (i);
        segment.randomTarget = nextLfoRandomValue (i);
        // Equal held values mean Sample & Hold has nothing to glide from until its first new
        // segment.
        segment.heldValue = segment.previousHeldValue = nextLfoRandomValue (i);
    }
}

void KavroSynthesizerAudioProcessor::releaseModulation() noexcept
{
    // Phases, slots and random states are left alone here; prepareModulation resets those.
    resetControllerSources();
    modulationTotals.fill (0.0f);
    snapAmpLevelTotal = true;
}

float KavroSynthesizerAudioProcessor::nextLfoRandomValue (int lfo) noexcept
{
    // Each LFO draws from its own state, so one LFO's draws do not shift another's sequence.
    const int i = std::clamp (lfo, 0, kavro::kNumLfos - 1);
    return kavro::nextRandomValue (lfoRandomState[(size_t) i], i);
}

// Draws a value only for the two random waves and does nothing for the others. lfo indexes the
// segments unchecked, so it must be a valid LFO number.
void KavroSynthesizerAudioProcessor::startLfoSegment (int lfo, int waveform, bool restart) noexcept
{
    auto& segment = lfoSegments[(size_t) lfo];
    if (waveform == (int) kavro::LfoWaveform::sampleAndHold)
    {
        // The old value has to be saved before the draw replaces it, as the glide starts from it.
        // A restart makes no difference to this wave.
        segment.previousHeldValue = segment.heldValue;
        segment.heldValue = nextLfoRandomValue (lfo);
    }
    else if (waveform == (int) kavro::LfoWaveform::random)
    {
        // A retriggered glide starts from rest, so every note begins alike; a cycle's
        // end carries on from where the last segment arrived.
        segment.randomStart = restart ? 0.0f : segment.randomTarget;
        segment.randomTarget = nextLfoRandomValue (lfo);
    }
}

// Handles only the events exactly at startSample, so it needs a call for each sample position that
// has events; those in between are passed over. Stopping at the first later event relies on the
// buffer being in time order.
void KavroSynthesizerAudioProcessor::handleModulationControllers (const juce::MidiBuffer& midi, int startSample,
                                                                  bool newPhrase) noexcept
{
    bool noteOnSeen = false;

    for (const auto event : midi)
    {
        if (event.samplePosition < startSample)
            continue;
        if (event.samplePosition > startSample)
            break;
        // Channel messages have at most three bytes; skipping longer ones here avoids copying a
        // long system exclusive message, which may allocate.
        if (event.numBytes > 3)
            continue;

        const auto message = event.getMessage();
        if (message.isNoteOnOrOff() && message.getNoteNumber() > 127)
            continue;

        const int channel = message.getChannel();
        // The pitch wheel is followed on channel 1 only, while mod wheel and pressure are taken
        // from any channel and remember which one moved them last.
        if (message.isPitchWheel() && channel == 1)
            pitchWheelValue.store (message.getPitchWheelValue(), std::memory_order_relaxed);

        if (message.isControllerOfType (1))
        {
            const int value = message.getControllerValue();
            modWheelValue = std::clamp ((float) value / 127.0f, 0.0f, 1.0f);
            modWheelRawValue.store (value, std::memory_order_relaxed);
            modWheelChannel = channel;
        }
        else if (message.isChannelPressure() || message.isAftertouch())
        {
            // Channel and polyphonic pressure feed one shared value, so the latest message wins,
            // whichever note it was for.
            const int pressure = message.isChannelPressure() ? message.getChannelPressureValue()
                                                             : message.getAfterTouchValue();
            aftertouchValue = std::clamp ((float) pressure / 127.0f, 0.0f, 1.0f);
            aftertouchChannel = channel;
        }
        else if (message.isControllerOfType (kResetAllControllers))
        {
            if (channel == 1)
                pitchWheelValue.store (kPitchWheelCentre, std::memory_order_relaxed);
            // Only the channel that last moved the wheel can reset it: a value set on channel 2
            // survives a reset on channel 1. Pressure follows the same rule, and the last velocity
            // is kept.
            if (channel == modWheelChannel)
            {
                modWheelValue = 0.0f;
                modWheelRawValue.store (0, std::memory_order_relaxed);
                modWheelChannel = 0;
            }
            if (channel == aftertouchChannel)
            {
                aftertouchValue = 0.0f;
                aftertouchChannel = 0;
            }
        }

        if (message.isNoteOn()) // velocity above 0
        {
            // Among several notes at one sample, the last one's velocity remains, since this
            // source is shared by all voices.
            lastNoteOnVelocity = std::clamp ((float) message.getVelocity() / 127.0f, 0.0f, 1.0f);
            noteOnSeen = true;
        }
    }

    if (! noteOnSeen && ! newPhrase)
        return;

    for (int i = 0; i < kavro::kNumLfos; ++i)
    {
        const auto& params = lfoParams[(size_t) i];
        const int retrig = std::clamp (kavro::roundedSelection (kavro::rawValue (params[lfoRetrig])), 0, 2);
        // In first mode a note-on alone is not enough; the caller must also report a new phrase.
        // In each mode any note-on at this sample will do, and the remaining mode runs freely.
        const bool restart = (retrig == (int) kavro::LfoRetrigMode::first && newPhrase)
                             || (retrig == (int) kavro::LfoRetrigMode::each && noteOnSeen);
        if (! restart)
            continue;

        // The phase knob still offsets the restarted cycle.
        lfoPhaseRadians[(size_t) i] = 0.0;
        // In beat sync with a valid host position, advanceLfos replaces the zeroed phase, so there
        // a restart shows only as a new random segment.
        startLfoSegment (i, kavro::lfoWaveformIndex (kavro::rawValue (params[lfoWave])), true);
    }
}

void KavroSynthesizerAudioProcessor::advanceLfos (int length) noexcept
{
    using kavro::kTwoPi;
    const double sampleRate = std::max (currentSampleRate, 1.0);

    for (int i = 0; i < kavro::kNumLfos; ++i)
    {
        const auto& params = lfoParams[(size_t) i];
        auto& state = lfoStates[(size_t) i];

        const float rate = kavro::rawValue (params[lfoRate]);
        const float phase = kavro::rawValue (params[lfoPhase]);
        const float wave = kavro::rawValue (params[lfoWave]);
        const float shape = kavro::rawValue (params[lfoShape]);
        const int sync = std::clamp (kavro::roundedSelection (kavro::rawValue (params[lfoSync])), 0, 2);
        state.unipolar = kavro::switchOn (kavro::rawValue (lfoUnipolarParams[(size_t) i]));

        const bool sameRate = state.initialised && rate == state.lastRate && sync == state.lastSync;
        // The rate is worked out again only when its inputs change, and a tempo change counts only
        // while synced.
        if (! sameRate || (sync != (int) kavro::LfoSyncMode::off && hostBpm != state.lastTempo))
        {
            if (sync != (int) kavro::LfoSyncMode::off)
            {
                state.beatsPerCycle = kavro::lfoBeatsPerCycle (rate);
                // At 120 BPM with 4 beats per cycle this is 2 / 4, or 0.5 cycles per second.
                state.cyclesPerSecond = std::max (hostBpm, 1.0) / 60.0 / state.beatsPerCycle;
            }
            else
            {
                state.cyclesPerSecond = std::clamp (rate, 0.01f, 20.0f);
                state.beatsPerCycle = 1.0;
            }
            state.lastRate = rate;
            state.lastSync = sync;
            state.lastTempo = hostBpm;
        }

        if (! (phase == state.lastPhase))
        {
            state.phaseOffset = (double) std::clamp (phase, 0.0f, 1.0f) * kTwoPi;
            state.lastPhase = phase;
        }
        if (! (wave == state.lastWave))
        {
            state.waveform = kavro::lfoWaveformIndex (wave);
            state.lastWave = wave;
        }
        if (! (shape == state.lastShape))
        {
            const float a = std::clamp (shape, 0.0f, 1.0f);
            state.shapeAmount = a;
            // This is 2.5 to the power 1 - 2a: shape 0 gives 2.5, the middle 1, and shape 1 gives
            // 0.4.
            state.shapeExponent = std::abs ((a - 0.5f) * 2.0f) > 1.0e-7f ? std::pow (2.5f, -(a - 0.5f) * 2.0f) : 1.0f;
            state.lastShape = shape;
        }
        state.initialised = true;

        double increment = state.cyclesPerSecond * kTwoPi * (double) length / sampleRate;
        double p = lfoPhaseRadians[(size_t) i];
        if (sync == (int) kavro::LfoSyncMode::beat && hostPpqValid)
        {
            // The host's position replaces the running phase: beat 6 at 4 beats per cycle is 1.5
            // cycles, leaving half a turn. fmod keeps the sign, so a position before 0 gives a
            // negative p, which is wrapped later. While the host stands still, so does the LFO.
            p = std::fmod (hostPpqPosition / std::max (state.beatsPerCycle, 0.125) * kTwoPi, kTwoPi);
            if (! hostPlaying)
                increment = 0.0;
        }

        // Includes the knob's offset, so a new random segment begins where the heard wave wraps,
        // not where the running phase does.
        const double t = kavro::wrapPhase (state.phaseOffset + p);
        // One value stands for the whole sub-block, so it is read at the middle. It may stay
        // unwrapped, as the sine repeats and lfoCyclePosition reduces it for the rest.
        const double evalPhase = state.phaseOffset + p + increment * 0.5;
        bool readsSegmentStart = false;

        const bool segmented = state.waveform == (int) kavro::LfoWaveform::random
                               || state.waveform == (int) kavro::LfoWaveform::sampleAndHold;
        // In turns: with t at 0.95 and a step of 0.08 the end is 1.03, so a new segment starts.
        // The middle, 0.99, lies before the wrap and is therefore read as position 0.
        if (segmented && t + increment >= kTwoPi)
        {
            startLfoSegment (i, state.waveform, false);
            // The new segment begins where the old one ended; read at the sub-block's
            // middle, a middle before the wrap would land at the new segment's end.
            readsSegmentStart = t + increment * 0.5 < kTwoPi;
        }

        lfoEvalPhase[(size_t) i] = evalPhase;
        lfoReadsSegmentStart[(size_t) i] = readsSegmentStart;
        // Makes the next getLfoValue compute afresh from the phase and segment just stored.
        lfoValueCached[(size_t) i] = false;
        // Stored without the offset; otherwise the phase knob would be added again on each
        // sub-block.
        lfoPhaseRadians[(size_t) i] = kavro::wrapPhase (p + increment);
    }

    // Carries the host position on to the next sub-block, after the loop so that all LFOs used the
    // same one. At 120 BPM and 48 kHz, 48 samples add 0.002 beats.
    if (hostPpqValid && hostPlaying)
        hostPpqPosition += std::max (hostBpm, 1.0) / 60.0 * (double) length / sampleRate;
}

float KavroSynthesizerAudioProcessor::getLfoValue (int lfo) noexcept
{
    const auto i = (size_t) std::clamp (lfo, 0, kavro::kNumLfos - 1);
    // Several slots using one LFO share a single computation until advanceLfos clears the flag.
    if (! lfoValueCached[i])
    {
        const auto& state = lfoStates[i];
        const double phase = lfoEvalPhase[i];
        const double c = lfoReadsSegmentStart[i] ? 0.0 : kavro::lfoCyclePosition (phase);
        lfoValue[i] = kavro::lfoWaveformValue (phase, c, state.waveform, state.shapeAmount, state.shapeExponent,
                                               lfoSegments[i]);
        lfoValueCached[i] = true;
    }
    // The cache keeps the -1..1 value and converts on the way out: -1 becomes 0, and 0 becomes
    // 0.5.
    return lfoStates[i].unipolar ? (lfoValue[i] + 1.0f) * 0.5f : lfoValue[i];
}

// Anything not listed gives 0, including the voice sources, so callers must sort those out first
// with isVoiceModulationSource. The LFO and macro ranges rely on consecutive enum values.
float KavroSynthesizerAudioProcessor::getModulationSourceValue (int source) noexcept
{
    using S = kavro::ModulationSource;
    if (source == (int) S::modWheel)
        return modWheelValue;
    if (source == (int) S::velocity)
        return lastNoteOnVelocity;
    if (source == (int) S::aftertouch)
        return aftertouchValue;
    if (source >= (int) S::lfo1 && source <= (int) S::lfo3)
        return getLfoValue (source - (int) S::lfo1);
    if (source >= (int) S::macro1 && source <= (int) S::macro8)
        return kavro::rawValue (macroParams[(size_t) (source - (int) S::macro1)]);
    return 0.0f;
}

float KavroSynthesizerAudioProcessor::getVoiceModulationSourceValue (const BasicSynthVoice& voice, int source) noexcept
{
    using S = kavro::ModulationSource;
    if (source == (int) S::ampEnv)
        return voice.getAmpEnvelopeLevel();
    if (source == (int) S::modEnv)
        return voice.getFilterEnvelopeLevel();
    if (source == (int) S::note)
        return std::clamp ((float) (voice.getCurrentNote() - 60) / 48.0f, -1.0f, 1.0f);
    if (source == (int) S::keyTrack)
        return std::clamp ((float) voice.getCurrentNote() / 127.0f, 0.0f, 1.0f);
    // Sources that belong to no voice have the same value for every voice.
    return getModulationSourceValue (source);
}

float KavroSynthesizerAudioProcessor::tempoSyncedRate (float rateHz) const noexcept
{
    // Uses the tempo held at the time of the call, so the result must be asked for again after a
    // tempo change.
    return kavro::tempoSyncedRate (rateHz, hostBpm);
}

float KavroSynthesizerAudioProcessor::tempoSyncedTime (float seconds) const noexcept
{
    return kavro::tempoSyncedTime (seconds, hostBpm);
}
