/*
 * Drives and inspects a BasicSynthVoice from outside, through static functions that take the voice
 * as an argument. One group renders directly through the pipeline with the full path fixed, so its
 * output can serve as a reference. A second group asks the pipeline's own decision functions which
 * form, stage layout or entry a call would get, and renders nothing. The rest hands out references
 * to members, sets up particular conditions, or flattens the voice into a list of names and bits,
 * so that two voices rendered in different ways can be compared exactly.
 */
#pragma once

// What the render tests need of a voice: the generic sample loop without its
// steady hand-over (the reference the render entry is compared with), the
// frame's decisions, and the voice state as named bit patterns.

#include "voice/BasicSynthVoice.h"
#include "voice/render/RenderPipeline.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// Functions that take a const V& only inspect the voice. Those that take a plain V& run it, change
// it, or return a reference through which the caller can change it.
struct BasicSynthVoiceRenderAccess
{
    using V = BasicSynthVoice;
    using P = V::RenderPipeline;

    // What renderNextBlock does before it chooses a render: a note's first render
    // takes the settings that came after its start.
    static void finishNoteStart (V& v)
    {
        // Both reference renders below call this first, so that they start from the same settings
        // as the real entry. Without a pending start it leaves the voice alone.
        if (v.noteStart.pending)
            v.finishNoteStart();
    }

    // renderGeneric's frame and loop, every sample on the full path.
    static void renderGenericWithoutHandOver (V& v, juce::AudioBuffer<float>& out, int start, int n)
    {
        // Comes before the activity test and before the render reads any setting; the other way
        // round, a fresh note would render its first block from the settings it started with.
        finishNoteStart (v);
        if (! v.isVoiceActive())
            return;
        // The template arguments settle the path at compile time. Since steadinessFor is never
        // asked, even a voice whose values have all come to rest stays on the full path.
        P::render<P::Sources::generic, P::FilterStage::anyModel, P::Steadiness::full> (v, out, start, n);
    }

    // The same reference for a voice that takes its source from busInput. With no bus attached, or
    // with an idle voice, the output buffer is left untouched, but a pending note start is still
    // finished.
    static void renderBusWithoutHandOver (V& v, juce::AudioBuffer<float>& out, int start, int n)
    {
        finishNoteStart (v);
        if (v.busInput == nullptr || ! v.isVoiceActive())
            return;
        P::render<P::Sources::bus, P::FilterStage::anyModel, P::Steadiness::full> (v, out, start, n);
    }

    using Path = kavro::render::Steadiness;

    // A steady call of a specialised entry that runs stage by stage rather than
    // in the one loop (the generic render always keeps the one loop).
    static bool runsByStages (const V& v, int numSamples)
    {
        // BlockValues is built from the voice as it stands now, so ask before rendering the block
        // in question: a render moves the state that the answer depends on. The steadiness test
        // comes first, and on a full path the block values aren't built at all.
        return P::steadinessFor (v, numSamples) != Path::full && P::BlockValues (v).settledForStages;
    }

    // The smaller of the output saturation's two thresholds: beyond it the knee bends the output.
    static float outputKneeThreshold (const V& v)
    {
        // The shape is copied out because the BlockValues object is a temporary that is gone after
        // this line. With thresholds of 0.8 and 0.6 the function returns 0.6, the level that keeps
        // both polarities below their knee.
        const auto shape = P::BlockValues (v).outputShape;
        return std::min (shape.thresholdPositive, shape.thresholdNegative);
    }

    // The form renderNextBlock's entry takes for this call (the bus render
    // has no role test).
    static Path pathFor (const V& v, int numSamples, bool bus = false)
    {
        // The ordinary render gets its answer whole from steadinessFor. For the bus, the same
        // three-way answer is put together below from its two parts: whether the call is steady at
        // all, then whether the amplifier still moves.
        if (! bus)
            return P::steadinessFor (v, numSamples);
        if (! P::takesSteadyPath (v, numSamples))
            return Path::full;
        return P::amplifierMoves (v) ? Path::steadyRamped : Path::steady;
    }

    //==============================================================================
    // The entries renderNextBlock chooses from, by name.

    struct NamedEntry
    {
        // One row of the table: the entry's name, the parent that the selection returns, and the
        // parent's two steady forms.
        std::string name;
        P::Entry parent, steady, steadyRamped;
    };

    // The table is built on the first call and then kept, so the returned reference stays valid
    // for the rest of the program.
    static const std::vector<NamedEntry>& specialisedEntries()
    {
// For an entry called renderX this makes { "renderX", &V::renderX, &V::renderXSteady,
// &V::renderXSteadyRamped }. The sources and filter arguments go unused, and the trailing comma
// lets the three lists run on into one initialiser. An entry added to a list appears here by
// itself, and must have both steady forms or the table won't compile.
#define KAVRO_NAMED_ENTRY(entry, sources, filter) { #entry, &V::entry, &V::entry##Steady, &V::entry##SteadyRamped },
        static const std::vector<NamedEntry> entries { KAVRO_LADDER_RENDER_ENTRIES (KAVRO_NAMED_ENTRY)
                                                           KAVRO_STATE12_RENDER_ENTRIES (KAVRO_NAMED_ENTRY)
                                                               KAVRO_OTA24_RENDER_ENTRIES (KAVRO_NAMED_ENTRY) };
#undef KAVRO_NAMED_ENTRY
        return entries;
    }

    // The name of the entry the selection hands this call to, as the
    // selector of the voice's filter model makes it.
    static std::string chosenEntry (const V& v)
    {
        // Asks the pipeline itself instead of repeating its rules, so the name follows any change
        // in the selection.
        const auto entry = P::choose (v, P::familyFor (v.filterModel));
        if (entry == &V::renderGeneric)
            return "renderGeneric";
        // Only the parent is compared. The generic entry isn't in the table, which is why it is
        // tested first.
        for (const auto& named : specialisedEntries())
            if (entry == named.parent)
                return named.name;
        // Returned as text so that a failed comparison in a test prints something readable.
        return "an entry outside the list";
    }

    // These return references, not copies: a test can read the member or write it in place.
    static auto& osc1 (V& v) { return v.osc1; }
    static auto& osc2 (V& v) { return v.osc2; }
    static auto& pulseWidthSmoothed (V& v) { return v.pulseWidthSmoothed; }
    static auto& osc1LevelSmoothed (V& v) { return v.osc1LevelSmoothed; }
    static auto& subLevelSmoothed (V& v) { return v.subLevelSmoothed; }
    static auto& ladder (V& v) { return v.ladder; }

    // The drive-compensation memo as (value, drive, resonance, valid) bits.
    static std::vector<std::uint64_t> ladderCompensation (const V& v)
    {
        const auto& m = v.ladderCompensationCache;
        // The words start at zero because each memcpy fills only the four bytes of a float; the
        // other four must be equal for equal floats to compare equal.
        std::vector<std::uint64_t> bits (4, 0);
        std::memcpy (&bits[0], &m.value, sizeof (float));
        std::memcpy (&bits[1], &m.driveKey, sizeof (float));
        std::memcpy (&bits[2], &m.resonanceKey, sizeof (float));
        bits[3] = m.valid ? 1 : 0;
        return bits;
    }

    // A reference to the pointer itself, so a test can attach a buffer or detach it with nullptr.
    // Only the pointer is stored: the buffer must stay alive for as long as a render may read it.
    static float*& busInput (V& v) { return v.busInput; }
    // The target is where the ramp is heading, which differs from its current value while it still
    // moves.
    static float outputLevelTarget (const V& v) { return v.outputLevelSmoothed.getTarget(); }
    static float velocity (const V& v) { return v.velocity; }
    static float ampVelocityTarget (const V& v) { return v.ampVelocitySmoothed.getTarget(); }
    static float outputScale (const V& v) { return v.analogValues.outputScale; }

    // A filter model outside the four, written as the voice engine writes a
    // model change (the stage outputs follow the model).
    static void setFilterModel (V& v, int model)
    {
        // The cast lets through integers that no enumerator names; busEntry answers those with its
        // last line. applyFilterModel must follow the write, or the voice would pair the new model
        // with the outputs of the old one.
        v.filterModel = (kavro::FilterModel) model;
        v.applyFilterModel();
    }

    // The name of the bus entry the model switch hands this voice to.
    static std::string busEntry (const V& v)
    {
        // These names are written by hand, unlike chosenEntry, which asks the pipeline. A change
        // to the bus dispatch has to be repeated here.
        switch (v.filterModel)
        {
            case kavro::FilterModel::Ladder24: return "renderGroupBusLadder24";
            case kavro::FilterModel::Ladder12: return "renderGroupBusLadder12";
            case kavro::FilterModel::Ota24: return "renderGroupBusOta24";
            case kavro::FilterModel::State12: return "renderGroupBusState12";
        }
        // Outside the switch instead of under a default label, so a compiler that warns about
        // unhandled enumerators can point out a new model.
        return "renderGroupBusAnyModel";
    }
    static auto& detuneRandom (V& v) { return v.detuneRandom; }
    static auto& ampEnvelope (V& v) { return v.ampEnvelope; }
    static auto& filterEnvelope (V& v) { return v.filterEnvelope; }
    static auto& accentEnvelope (V& v) { return v.accentEnvelope; }
    static auto& coefficientCountdown (V& v) { return v.coefficientCountdown; }

    // The velocity ramp of a note restarted from its present level, under
    // envelopes that hold their sustain.
    static void startVelocityRamp (V& v, float target, int steps)
    {
        v.velocityRamp.target = target;
        v.velocityRamp.stepsLeft = steps;
        // Starts from the velocity the voice has now, so set that first. From 0.25 to 0.75 in 4
        // steps, each step is 0.125. steps must be above zero because it divides.
        v.velocityRamp.step = (target - v.velocity) / (float) steps;
    }

    //==============================================================================
    using State = std::vector<std::pair<std::string, std::uint64_t>>;

    // Entries are added in a fixed order, so two states can be compared index by index, and the
    // name at the first mismatch tells which member went astray.
    static State state (const V& v)
    {
        State s;
        // Copies raw bits, so the comparison is stricter than ==: 0.0 and -0.0 differ, while a NaN
        // matches itself. Clearing bits first keeps the unused bytes of a narrower value, such as
        // a bool or a float, from varying. Anything wider than eight bytes is refused at compile
        // time.
        auto put = [&s] (std::string name, auto value) {
            std::uint64_t bits = 0;
            static_assert (sizeof (value) <= sizeof (bits));
            std::memcpy (&bits, &value, sizeof (value));
            s.emplace_back (std::move (name), bits);
        };
        // Takes any ramp type with these four fields. Countdown and step are recorded too, because
        // two ramps with equal current and target values can still move differently on the next
        // samples.
        auto putRamp = [&put] (const std::string& name, const auto& ramp) {
            put (name + ".current", ramp.current);
            put (name + ".target", ramp.target);
            put (name + ".countdown", ramp.countdown);
            put (name + ".step", ramp.step);
        };
        // Records the place within the segment as well as the level, so envelopes that agree now
        // but would part later already differ here.
        auto putEnvelope = [&put] (const std::string& name, const kavro::VoiceEnvelope& e) {
            put (name + ".stage", e.stage);
            put (name + ".level", e.level);
            put (name + ".position", e.position);
            put (name + ".usesPosition", e.usesPosition);
            put (name + ".counter", e.counter);
            put (name + ".segmentStart", e.segmentStart);
            put (name + ".segmentEnd", e.segmentEnd);
            put (name + ".segmentSamples", e.segmentSamples);
            put (name + ".segmentLength", e.segmentLength);
            put (name + ".inverseLength", e.inverseLength);
            put (name + ".sustainShiftSmoothed", e.sustainShiftSmoothed);
        };
        // Includes the two memory values of the shelf filter, which carry over from one block to
        // the next just as the phase does.
        auto putOscillator = [&put] (const std::string& name, const kavro::OscillatorState& o) {
            put (name + ".phase", o.phase);
            put (name + ".increment", o.increment);
            put (name + ".baseIncrement", o.baseIncrement);
            put (name + ".pitchRatio", o.pitchRatio);
            put (name + ".semitoneTotal", o.semitoneTotal);
            put (name + ".shelf.s1", o.shelfState.s1);
            put (name + ".shelf.s2", o.shelfState.s2);
        };
        // Of s1 and s2, element 0 is what gets recorded.
        auto putStage = [&put] (const std::string& name, const kavro::StateVariableStage& st) {
            put (name + ".g", st.g);
            put (name + ".h", st.h);
            put (name + ".R2", st.R2);
            put (name + ".s1", st.s1[0]);
            put (name + ".s2", st.s2[0]);
        };

        put ("active", v.isVoiceActive());
        put ("note", v.getCurrentlyPlayingNote());
        putEnvelope ("amp", v.ampEnvelope);
        putEnvelope ("filter", v.filterEnvelope);
        putEnvelope ("accent", v.accentEnvelope);
        putOscillator ("osc1", v.osc1);
        putOscillator ("osc2", v.osc2);
        put ("osc1SecondaryPhase", v.osc1SecondaryPhase);
        put ("subPhase", v.subPhase);
        put ("noiseState", v.noiseState);
        // The names follow the array's size: noiseFilter0, noiseFilter1 and so on.
        for (size_t k = 0; k < v.noiseFilterState.values.size(); ++k)
            put ("noiseFilter" + std::to_string (k), v.noiseFilterState.values[k]);
        put ("glide.currentHz", v.glide.currentHz);
        put ("glide.stepsLeft", v.glide.stepsLeft);
        put ("glide.stepCounter", v.glide.stepCounter);
        // Gives driftPhasor00, 01, 10 and 11, with the outer index as the first digit.
        for (size_t k = 0; k < 2; ++k)
            for (size_t j = 0; j < 2; ++j)
                put ("driftPhasor" + std::to_string (k) + std::to_string (j), v.driftPhasors[k][j]);
        put ("driftRenormCounter", v.driftRenormCounter);
        put ("osc1DriftRatio", v.osc1DriftRatio);
        put ("osc2DriftRatio", v.osc2DriftRatio);
        put ("velocity", v.velocity);
        put ("velocityRamp.stepsLeft", v.velocityRamp.stepsLeft);
        put ("velocityRamp.step", v.velocityRamp.step);
        put ("fadeInGain", v.fadeInGain);
        put ("fadeInSteps", v.fadeInSteps);
        put ("fadeOutStart.left", v.fadeOutStart[0]);
        put ("fadeOutStart.right", v.fadeOutStart[1]);
        put ("fadeOutGain", v.fadeOutGain);
        put ("fadeOutStep", v.fadeOutStep);
        put ("fadeOutSteps", v.fadeOutSteps);
        put ("lastOutput.left", v.lastOutput[0]);
        put ("lastOutput.right", v.lastOutput[1]);

        // Each call adds four entries, for example cutoffSmoothed.current, .target, .countdown and
        // .step.
        putRamp ("cutoffSmoothed", v.cutoffSmoothed);
        putRamp ("resonanceSmoothed", v.resonanceSmoothed);
        putRamp ("filterEnvAmountSmoothed", v.filterEnvAmountSmoothed);
        putRamp ("ampVelocitySmoothed", v.ampVelocitySmoothed);
        putRamp ("filterVelocitySmoothed", v.filterVelocitySmoothed);
        putRamp ("filterBypassSmoothed", v.filterBypassSmoothed);
        putRamp ("outputLevelSmoothed", v.outputLevelSmoothed);
        putRamp ("osc1SemitoneSmoothed", v.osc1SemitoneSmoothed);
        putRamp ("osc2SemitoneSmoothed", v.osc2SemitoneSmoothed);
        putRamp ("osc1SwitchSmoothed", v.osc1SwitchSmoothed);
        putRamp ("osc2SwitchSmoothed", v.osc2SwitchSmoothed);
        putRamp ("subSwitchSmoothed", v.subSwitchSmoothed);
        putRamp ("noiseSwitchSmoothed", v.noiseSwitchSmoothed);
        putRamp ("osc1LevelSmoothed", v.osc1LevelSmoothed);
        putRamp ("osc2LevelSmoothed", v.osc2LevelSmoothed);
        putRamp ("subLevelSmoothed", v.subLevelSmoothed);
        putRamp ("noiseLevelSmoothed", v.noiseLevelSmoothed);
        putRamp ("mixerGainSmoothed", v.mixerGainSmoothed);
        putRamp ("mixDensitySmoothed", v.mixDensitySmoothed);
        putRamp ("driveAmountSmoothed", v.driveAmountSmoothed);
        putRamp ("driveGainSmoothed", v.driveGainSmoothed);
        putRamp ("ladderInputScaleSmoothed", v.ladderInputScaleSmoothed);
        putRamp ("outputShapeSmoothed", v.outputShapeSmoothed);
        putRamp ("pulseWidthSmoothed", v.pulseWidthSmoothed);
        putRamp ("unisonGain", v.unisonGain);
        putRamp ("panLeft", v.panLeft);
        putRamp ("panRight", v.panRight);
        putRamp ("accentVelocity", v.accentVelocity);
        putRamp ("wavetablePosition1", v.wavetablePosition1);
        putRamp ("wavetablePosition2", v.wavetablePosition2);
        putRamp ("formantLock", v.formantLock);
        put ("wavetablePosition1Value", v.wavetablePosition1Value);
        put ("wavetablePosition2Value", v.wavetablePosition2Value);
        put ("formantLockValue", v.formantLockValue);

        // The countdown and the cached coefficients belong to the comparison as well: a render
        // that refreshes them at a different sample shows up here.
        put ("coefficientCountdown", v.coefficientCountdown);
        for (size_t k = 0; k < v.coefficientCache.size(); ++k)
            put ("coefficientCache" + std::to_string (k), v.coefficientCache[k]);
        // The caches are recorded with their keys, so equal values that were worked out for
        // different inputs still count as a difference.
        put ("cutoffPowerCache.exponent", v.cutoffPowerCache.exponent);
        put ("cutoffPowerCache.value", v.cutoffPowerCache.value);
        put ("ladderCompensation.value", v.ladderCompensationCache.value);
        put ("ladderCompensation.driveKey", v.ladderCompensationCache.driveKey);
        put ("ladderCompensation.resonanceKey", v.ladderCompensationCache.resonanceKey);
        put ("ladderCompensation.valid", v.ladderCompensationCache.valid);
        putStage ("svfStageA", v.svfStageA);
        putStage ("svfStageB", v.svfStageB);

        // These units are read through their getters, so what is recorded is the slave phase and
        // the present values of their ramps.
        put ("crossMod.slavePhase", v.crossModUnit.getSlavePhase());
        put ("crossMod.enableRamp", v.crossModUnit.getEnableRampValue());
        put ("crossMod.levelRamp", v.crossModUnit.getLevelRampValue());
        put ("osc1Sync.slavePhase", v.osc1SyncUnit.getSlavePhase());
        put ("osc1Sync.ratio", v.osc1SyncUnit.getRatioRampValue());
        put ("osc2Sync.slavePhase", v.osc2SyncUnit.getSlavePhase());
        put ("osc2Sync.ratio", v.osc2SyncUnit.getRatioRampValue());
        return s;
    }
};
