#pragma once

// The sixteen-slot modulation matrix: the destinations' scales and clamps,
// the resolved slots of one evaluation, and the list of slots that modulate
// each voice by its own envelope, note or key-track values. The processor
// evaluates the global slots once per sub-block into its smoothed totals
// (engine/ModulationMatrix.cpp); the voice settings push evaluates the listed
// slots per voice. Audio thread only.

#include "engine/ModulationSources.h"
#include "engine/VoiceSettingsPush.h"
#include "processor/ParameterIds.h"

#include <array>
#include <cmath>
#include <iterator>

namespace kavro
{
// How a slot's amount reaches its destination's total, and how far the summed
// total may go.
struct DestinationScaling
{
    float scale;
    float lowest, highest;
};

// In ModulationDestination order.
inline constexpr DestinationScaling kDestinationScaling[] = {
    { 4.0f, -6.0f, 6.0f },     // Filter Cutoff, octaves
    { 0.45f, -0.9f, 0.9f },    // Filter Resonance
    { 12.0f, -24.0f, 24.0f },  // OSC 1 Pitch, semitones
    { 12.0f, -24.0f, 24.0f },  // OSC 2 Pitch, semitones
    { 0.75f, -1.0f, 1.0f },    // OSC 1 Level
    { 0.75f, -1.0f, 1.0f },    // OSC 2 Level
    { 0.8f, -1.0f, 1.0f },     // Amp Level
    { 0.75f, -1.0f, 1.0f },    // All FX Mixes
    { 1.0f, -1.0f, 1.0f },     // OSC 1 Character
    { 4.0f, -4.0f, 8.0f },     // Filter Drive
    { 1.0f, -1.0f, 1.0f },     // Filter Env Amount
    { 1.0f, -1.0f, 1.0f },     // OSC 1 Fine Pitch, semitones
    { 1.0f, -1.0f, 1.0f },     // OSC 2 Fine Pitch, semitones
    { 0.75f, -1.0f, 1.0f },    // Sub Level
    { 0.75f, -1.0f, 1.0f },    // Noise Level
    { 0.75f, -1.0f, 1.0f },    // Filter Key Follow
    { 0.75f, -1.0f, 1.0f },    // Analog Voice
    { 4.0f, -6.0f, 6.0f },     // Amp Attack, octaves of time
    { 4.0f, -6.0f, 6.0f },     // Amp Decay
    { 1.0f, -1.0f, 1.0f },     // Amp Sustain
    { 4.0f, -6.0f, 6.0f },     // Amp Release
    { 4.0f, -6.0f, 6.0f },     // Filter Attack
    { 4.0f, -6.0f, 6.0f },     // Filter Decay
    { 1.0f, -1.0f, 1.0f },     // Filter Sustain
    { 4.0f, -6.0f, 6.0f },     // Filter Release
    { 0.75f, -1.0f, 1.0f },    // Phaser Mix
    { 0.75f, -1.0f, 1.0f },    // Chorus Mix
    { 0.75f, -1.0f, 1.0f },    // Delay Mix
    { 0.75f, -1.0f, 1.0f },    // Reverb Mix
    { 0.4f, -0.8f, 0.8f },     // OSC 2 Puls
};
static_assert (std::size (kDestinationScaling) == (size_t) kNumModulationDestinations);

// The effects have no voice: per-voice slots never reach these.
inline constexpr bool isEffectMixDestination (int destination) noexcept
{
    return destination == (int) ModulationDestination::allFxMixes
        || (destination >= (int) ModulationDestination::phaserMix && destination <= (int) ModulationDestination::reverbMix);
}

// Adds amount × scale to the destination's total; an index outside 0..29 adds nothing.
inline void addModulationToDestination (DestinationValues& totals, int destination, float amount) noexcept
{
    if (destination >= 0 && destination < kNumModulationDestinations)
        totals[(size_t) destination] += amount * kDestinationScaling[destination].scale;
}

// One slot as the last evaluation resolved it; all zero while inactive.
struct MatrixSlot
{
    int source = 0;      // 0..18
    int modifier = 0;    // 0..10, 0 = "None"
    int destination = 0; // ModulationDestination
    float offset = 0.0f, depth = 0.0f; // -1..1
};

using MatrixSlotSnapshot = std::array<MatrixSlot, kNumMatrixSlots>;

// The slots that modulate each voice on its own, in slot order.
struct PerVoiceSlots
{
    std::array<int, kNumMatrixSlots> slots {};
    int count = 0;

    bool empty() const noexcept { return count == 0; }
    void clear() noexcept { count = 0; }
    void add (int slot) noexcept { slots[(size_t) count++] = slot; }
};

// Whether a slot's modulation moves with the notes, so the rings follow the newest note.
inline bool isNoteFollowingSlot (const MatrixSlot& slot) noexcept
{
    auto notey = [] (int s) { return s == (int) ModulationSource::note || s == (int) ModulationSource::keyTrack; };
    return slot.source != 0 && std::abs (slot.depth) > 0.000001f && (notey (slot.source) || notey (slot.modifier))
        && (slot.destination < (int) ModulationDestination::phaserMix || slot.destination == (int) ModulationDestination::osc2Puls)
        && slot.destination != (int) ModulationDestination::allFxMixes;
}
} // namespace kavro
