/*
 * Turns the matrix slots into smoothed totals and then into settings for each voice.
 * evaluateModulationMatrix resolves the slots, adds those without a voice source into
 * modulationTotals and lists the voice-driven ones in perVoiceSlots. pushPerVoiceSettings starts
 * each voice from a copy of those totals, adds the listed slots with that voice's own source
 * values and pushes the result. The evaluation therefore has to come first, because the push reads
 * matrixSlots, perVoiceSlots and modulationTotals as it left them. On request, the push also
 * chooses which voice's value each ring shows.
 */
#include "engine/ModulationMatrix.h"

#include "processor/PluginProcessor.h"
#include "voice/BasicSynthVoice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace
{
using kavro::ModulationDestination;
using D = ModulationDestination;

constexpr float kExactZeroSnap = 1.0e-7f; // an effect mix or envelope total this close to a 0 target is 0

// A plain range test, so the envelope destinations must stay together in the enum; one inserted
// between them would be treated as an envelope too.
bool isEnvelopeDestination (int d) noexcept
{
    return d >= (int) D::ampAttack && d <= (int) D::filterRelease;
}

// Effect mixes and envelope times: these totals settle to exactly 0, so an
// effect at mix 0 becomes inactive and the envelopes take their plain times.
bool snapsToExactZero (int d) noexcept
{
    return isEnvelopeDestination (d) || (d >= (int) D::phaserMix && d <= (int) D::reverbMix);
}

// A voice's own totals stay inside the matrix's limits, except where the
// effects or the envelopes limit them themselves.
void reclampVoiceTotals (kavro::DestinationValues& totals) noexcept
{
    // Adding a voice's slots can push an already limited total over the edge again: 5 octaves of
    // cutoff plus 4 from a voice slot make 9, cut back here to 6.
    for (int d = 0; d < kavro::kNumModulationDestinations; ++d)
        if (! kavro::isEffectMixDestination (d) && ! isEnvelopeDestination (d))
            totals[(size_t) d] = std::clamp (totals[(size_t) d], kavro::kDestinationScaling[d].lowest,
                                             kavro::kDestinationScaling[d].highest);
}

// The unmodulated setting of each destination, from which the rings measure a voice's deviation.
kavro::DestinationValues baseDestinationValues (const kavro::VoicePushInputs& in, const kavro::EffectMixes& mixes) noexcept
{
    auto base = kavro::unmodulatedDestinationValues (in);
    using kavro::at;
    // The knob that counts depends on the waveform, so the base is the setting in play; otherwise
    // a ring would measure its deviation from an unused control.
    at (base, D::osc1Character) = in.effectiveOsc1Waveform == kavro::waveformSync ? in.osc1SyncShape
                                : in.effectiveOsc1Waveform == kavro::waveformWavetable ? in.osc1WavetablePosition
                                : in.osc1Character;
    at (base, D::osc2Puls) = in.effectiveOsc2Waveform == kavro::waveformWavetable ? in.osc2WavetablePosition
                           : in.effectiveOsc2Waveform == kavro::waveformSync ? in.osc2SyncShape
                           : in.osc2PulseWidth;
    // The envelope entries hold the settings themselves, not the octaves of time in which the
    // matrix counts their modulation.
    at (base, D::ampAttack) = in.attack;
    at (base, D::ampDecay) = in.decay;
    at (base, D::ampSustain) = in.sustain;
    at (base, D::ampRelease) = in.release;
    at (base, D::filterAttack) = in.filterAttack;
    at (base, D::filterDecay) = in.filterDecay;
    at (base, D::filterSustain) = in.filterSustain;
    at (base, D::filterRelease) = in.filterRelease;
    at (base, D::phaserMix) = mixes.phaser;
    at (base, D::chorusMix) = mixes.chorus;
    at (base, D::delayMix) = mixes.delay;
    at (base, D::reverbMix) = mixes.reverb;
    return base;
}

// Which voice each ring shows at a block's first sub-block: the newest note
// for note-following destinations, otherwise the voice farthest from the setting.
struct RingPublisher
{
    // Refers to the caller's array, which already holds the global values; they stay wherever no
    // voice takes the ring.
    kavro::DestinationValues& values;
    kavro::DestinationValues base;
    kavro::DestinationValues largestDeviation;
    std::array<bool, kavro::kNumModulationDestinations> noteFollowing {};
    // The highest serial taken so far among held and among releasing notes; 0 means none yet.
    std::array<std::uint64_t, kavro::kNumModulationDestinations> heldSerial {}, releasingSerial {};

    RingPublisher (kavro::DestinationValues& globalValues, const kavro::DestinationValues& baseValues,
                   const kavro::MatrixSlotSnapshot& slots) noexcept
        : values (globalValues), base (baseValues)
    {
        // The global value sets the mark to beat. With base 0.5 and global 0.6, a voice at 0.55
        // changes nothing, while one at 0.8 takes the ring.
        for (size_t d = 0; d < values.size(); ++d)
            largestDeviation[d] = std::abs (values[d] - base[d]);
        // One note-following slot is enough to switch its destination to newest-note order,
        // whatever other slots aim there.
        for (const auto& slot : slots)
            if (kavro::isNoteFollowingSlot (slot))
                noteFollowing[(size_t) slot.destination] = true;
    }

    // Offers one voice to each ring. The order of the calls matters only for ties: equal serials
    // go to the later voice, equal deviations to the earlier one. A held note 7 beats a releasing
    // note 9, whichever is offered first.
    void contribute (const kavro::DestinationValues& voiceValues, std::uint64_t serial, bool releasing) noexcept
    {
        for (size_t d = 0; d < values.size(); ++d)
        {
            const float deviation = std::abs (voiceValues[d] - base[d]);
            bool take = false;
            if (! noteFollowing[d])
            {
                take = deviation > largestDeviation[d];
            }
            else if (! releasing)
            {
                take = serial >= heldSerial[d];
                if (take)
                    heldSerial[d] = serial;
            }
            else
            {
                // A releasing note shows only while no held note has claimed the ring.
                take = heldSerial[d] == 0 && serial >= releasingSerial[d];
                if (take)
                    releasingSerial[d] = serial;
            }

            if (take)
            {
                largestDeviation[d] = deviation;
                values[d] = voiceValues[d];
            }
        }
    }
};
} // namespace

//==============================================================================
void KavroSynthesizerAudioProcessor::evaluateModulationMatrix (int length) noexcept
{
    using kavro::rawValue;
    using kavro::roundedSelection;

    perVoiceSlots.clear();
    // Holds this evaluation's unsmoothed targets; modulationTotals only move towards them further
    // down.
    kavro::DestinationValues accumulator {};
    bool anySlotActive = false;

    for (int k = 0; k < kavro::kNumMatrixSlots; ++k)
    {
        const auto slotIndex = (size_t) k;
        auto& slot = matrixSlots[slotIndex];

        // A macro choice of 1 or more overrides the slot's listed source. Choice 3 gives macro1 -
        // 1 + 3, the third macro, which relies on the macros being consecutive in the enum.
        const int macro = roundedSelection (rawValue (matrixMacroSourceParams[slotIndex]));
        if (macro >= 1)
        {
            slot.source = (int) kavro::ModulationSource::macro1 - 1 + std::min (macro, kavro::kNumMacros);
        }
        else
        {
            const int source = roundedSelection (rawValue (matrixSourceParams[slotIndex]));
            if (source <= 0)
            {
                // Without clearing, a slot that was turned off would keep its last source and
                // depth, and isNoteFollowingSlot could still let it steer a ring.
                slot = {};
                continue;
            }
            slot.source = std::min (source, kavro::kLastListedSource);
        }

        slot.modifier = std::clamp (roundedSelection (rawValue (matrixModifierParams[slotIndex])), 0, kavro::kLastListedSource);
        slot.destination = std::clamp (roundedSelection (rawValue (matrixDestinationParams[slotIndex])), 0,
                                       kavro::kNumModulationDestinations - 1);
        slot.offset = std::clamp (rawValue (matrixOffsetParams[slotIndex]), -1.0f, 1.0f);
        slot.depth = std::clamp (rawValue (matrixDepthParams[slotIndex]), -1.0f, 1.0f);
        anySlotActive = true;

        if (! kavro::isVoiceModulationSource (slot.source) && ! kavro::isVoiceModulationSource (slot.modifier))
        {
            const float v = getModulationSourceValue (slot.source);
            const float g = slot.modifier == 0 ? 1.0f : getModulationSourceValue (slot.modifier);
            // The offset acts before the clamp, the modifier and depth after it. Source 0.8 with
            // offset 0.5 is held at 1; depth 0.5 and modifier 0.5 make it 0.25, which is one
            // octave on Filter Cutoff with its scale of 4.
            const float amount = slot.depth * std::clamp (slot.offset + v, -1.0f, 1.0f) * g;
            kavro::addModulationToDestination (accumulator, slot.destination, amount);
        }
        else if (! kavro::isEffectMixDestination (slot.destination))
        {
            // Only the index is stored; the push reads the slot itself from matrixSlots. A
            // voice-driven slot aimed at an effect mix is not listed and adds nothing.
            perVoiceSlots.add (k);
        }
    }

    // Skips the smoothing only when there is nothing left to fade. Totals still falling after the
    // last slot was turned off keep the loop below running.
    const bool allZero = std::all_of (modulationTotals.begin(), modulationTotals.end(), [] (float t) { return t == 0.0f; });
    if (allZero && ! anySlotActive)
    {
        // The snap is used up on this path too, so a slot turned on later fades the amp level in
        // rather than jumping.
        snapAmpLevelTotal = false;
        return;
    }

    // The share of the remaining distance covered in this sub-block, from the table
    // prepareModulation fills; the clamp keeps an odd length inside that table.
    const float c = smoothingCoefficients[(size_t) std::clamp (length, 1, kavro::kMaxSubBlockSamples)];
    for (int d = 0; d < kavro::kNumModulationDestinations; ++d)
    {
        const auto& scaling = kavro::kDestinationScaling[d];
        const float target = std::clamp (accumulator[(size_t) d], scaling.lowest, scaling.highest);
        float& total = modulationTotals[(size_t) d];

        // After a prepare or release the amp level goes straight to its target, so the first notes
        // do not begin while it is still gliding from 0.
        if (d == (int) D::ampLevel && snapAmpLevelTotal)
        {
            total = target;
            continue;
        }
        // With c at 0.25, a total going from 0 to 1 reaches 0.25, then 0.4375. Such steps only
        // creep towards 0, which is why the snap follows.
        total += (target - total) * c;
        if (snapsToExactZero (d) && target == 0.0f && std::abs (total) < kExactZeroSnap)
            total = 0.0f;
    }
    snapAmpLevelTotal = false;
}

// Each value is loaded atomically but without ordering, so two calls may see values from different
// updates. An index out of range reads the nearest end.
float KavroSynthesizerAudioProcessor::getModulatedDestinationValue (int destination) const noexcept
{
    const auto d = (size_t) std::clamp (destination, 0, kavro::kNumModulationDestinations - 1);
    return modulatedDestinationValues[d].load (std::memory_order_relaxed);
}

// startingNotes picks the voices starting a note, all picks every voice present, and any other
// choice picks the active ones. published may be null, which skips the rings; otherwise it must
// already hold the global values, since the rings are compared with them.
void KavroSynthesizerAudioProcessor::pushPerVoiceSettings (const kavro::VoicePushInputs& inputs, kavro::PushedVoices pushed,
                                                           kavro::DestinationValues* published,
                                                           const kavro::EffectMixes& mixes) noexcept
{
    // Every push in this mode is full, and so is the first one after it.
    voicePushRecord.invalidate();

    // Each global source is read once per push, however many voices use it.
    std::array<float, kavro::kNumModulationSources> globalValues {};
    // Needed beside the values because 0 is a valid source value and cannot mark an unread one.
    std::array<bool, kavro::kNumModulationSources> globalRead {};
    auto sourceValue = [&] (const BasicSynthVoice& voice, int source) noexcept
    {
        if (kavro::isVoiceModulationSource (source))
            return getVoiceModulationSourceValue (voice, source);
        const auto s = (size_t) std::clamp (source, 0, kavro::kNumModulationSources - 1);
        if (! globalRead[s])
        {
            globalValues[s] = getModulationSourceValue (source);
            globalRead[s] = true;
        }
        return globalValues[s];
    };

    // Voices with equal totals (a unison stack, equal notes) share one target computation.
    kavro::DestinationValues cachedTotals {};
    kavro::VoiceTargets cachedTargets;
    bool cacheFilled = false;

    std::optional<RingPublisher> rings;
    if (published != nullptr)
        rings.emplace (*published, baseDestinationValues (inputs, mixes), matrixSlots);

    for (auto* voice : voices)
    {
        if (voice == nullptr)
            continue;
        if (pushed == kavro::PushedVoices::startingNotes ? ! voice->isStartingNote()
                                                         : ! (pushed == kavro::PushedVoices::all || voice->isVoiceActive()))
            continue;

        // The global part is already smoothed; the voice's own part is added without smoothing and
        // so follows its envelope or note directly.
        auto totals = modulationTotals;
        for (int n = 0; n < perVoiceSlots.count; ++n)
        {
            const auto& slot = matrixSlots[(size_t) perVoiceSlots.slots[(size_t) n]];
            const float s = sourceValue (*voice, slot.source);
            const float m = slot.modifier == 0 ? 1.0f : sourceValue (*voice, slot.modifier);
            // This has to match the formula for global slots, or a slot would change strength when
            // its source or modifier becomes a voice one.
            const float v = std::clamp (s + slot.offset, -1.0f, 1.0f) * m * slot.depth;
            kavro::addModulationToDestination (totals, slot.destination, v);
        }
        reclampVoiceTotals (totals);

        // Only the last result is kept, so totals in the order A, A, B, A are computed three
        // times. The flag stops a first voice with all-zero totals from matching the still empty
        // cache.
        if (! (cacheFilled && std::memcmp (totals.data(), cachedTotals.data(), sizeof (totals)) == 0))
        {
            cachedTargets = kavro::computeVoiceTargets (inputs, totals, cutoffPowerMemo);
            cachedTotals = totals;
            cacheFilled = true;
        }
        const auto& targets = cachedTargets;

        if (rings.has_value() && voice->isVoiceActive())
        {
            auto values = kavro::publishedDestinationValues (inputs, targets, totals, mixes);
            // A voice's pitch rings include its fine tune; the effect mixes are not the voice's.
            using kavro::at;
            at (values, D::osc1Pitch) = at (values, D::osc1FinePitch) = targets.osc1Pitch;
            at (values, D::osc2Pitch) = at (values, D::osc2FinePitch) = targets.osc2Pitch;
            // Copying the published mixes back makes their deviation equal to the mark already
            // set, so no voice can take these rings.
            for (auto d : { D::phaserMix, D::chorusMix, D::delayMix, D::reverbMix })
                at (values, d) = at (*published, d);
            rings->contribute (values, voice->getNoteOnSerial(), voice->isAmpEnvelopeReleasing());
        }

        kavro::pushFullSettings (*voice, kavro::makeVoiceSettingsSnapshot (inputs, targets, totals, voiceActivity));
    }
}
