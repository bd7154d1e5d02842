#pragma once

// The global modulation sources: the three LFOs with their waves, random
// generators and tempo synchronisation, and the tables that turn the effects'
// rate and time knobs into tempo-synchronised values. The processor keeps the
// runtime state and walks it once per sub-block (engine/ModulationSources.cpp);
// what is here is the arithmetic, free of the processor, so it can be tested
// on its own. Audio thread only; nothing here allocates.

#include <cstdint>
#include <limits>

namespace kavro
{
// Matrix source indexes: the 11 entries of a slot's source (and modifier) list,
// then the eight macros, which a slot reaches through its macro source.
enum class ModulationSource : int
{
    off = 0, // "None" in the modifier list
    modWheel,
    velocity,
    aftertouch,
    lfo1,
    lfo2,
    lfo3,
    ampEnv,   // per voice
    modEnv,   // per voice
    note,     // per voice
    keyTrack, // per voice
    macro1,
    macro8 = macro1 + 7,
    count
};

inline constexpr int kNumModulationSources = (int) ModulationSource::count;
inline constexpr int kLastListedSource = (int) ModulationSource::keyTrack; // the source and modifier lists end here

inline constexpr bool isVoiceModulationSource (int source) noexcept
{
    return source >= (int) ModulationSource::ampEnv && source <= (int) ModulationSource::keyTrack;
}

enum class LfoWaveform : int { sine = 0, triangle, sawUp, sawDown, square, random, sampleAndHold };
enum class LfoSyncMode : int { off = 0, tempo, beat };
enum class LfoRetrigMode : int { off = 0, first, each };

// Index in the wave list for a raw 0..1 value: nearest of seven positions, ties to even.
int lfoWaveformIndex (float rawWave) noexcept;

// Beats per LFO cycle for a synced rate value (0.01..20 Hz picks one of eight divisions).
double lfoBeatsPerCycle (float rate) noexcept;

// What one LFO's refresh derives from its rate, sync, phase, wave and shape
// values; recomputed only when one of them, or a synced LFO's tempo, changes.
struct LfoState
{
    static constexpr float kUnseen = std::numeric_limits<float>::quiet_NaN();

    float lastRate = kUnseen, lastPhase = kUnseen, lastWave = kUnseen, lastShape = kUnseen;
    int lastSync = -1;
    double lastTempo = std::numeric_limits<double>::quiet_NaN();
    double cyclesPerSecond = 0.0;
    double beatsPerCycle = 1.0;
    double phaseOffset = 0.0; // radians
    float shapeAmount = 0.5f;
    float shapeExponent = 1.0f;
    int waveform = (int) LfoWaveform::sine;
    bool unipolar = false;
    bool initialised = false;
};

// The two segment ends of the Random wave and the two held values of Sample & Hold.
struct LfoSegment
{
    float randomStart = 0.0f, randomTarget = 0.0f;
    float heldValue = 0.0f, previousHeldValue = 0.0f;
};

// One step of an LFO's xorshift generator, a value in -1..1. A zero state is
// replaced by the LFO's own fallback seed first.
float nextRandomValue (std::uint32_t& state, int lfoIndex) noexcept;

// The fallback seed of an LFO whose generator state is 0.
inline constexpr std::uint32_t fallbackLfoSeed (int lfoIndex) noexcept
{
    return 1831565813u + (std::uint32_t) lfoIndex;
}

// The three seeds drawn from one reading of the high-resolution counter.
void lfoSeedsFromTicks (std::uint64_t ticks, std::uint32_t (&seeds)[3]) noexcept;

// Position in the cycle, 0..1, of an unwrapped phase in radians.
double lfoCyclePosition (double phase) noexcept;

// The wave's value, -1..1, at an unwrapped phase (used by Sine) and its cycle
// position c (used by every other wave).
float lfoWaveformValue (double phase, double cyclePosition, int waveform, float shapeAmount, float shapeExponent,
                        const LfoSegment& segment) noexcept;

inline float lfoWaveformValue (double phase, int waveform, float shapeAmount, float shapeExponent,
                               const LfoSegment& segment) noexcept
{
    return lfoWaveformValue (phase, lfoCyclePosition (phase), waveform, shapeAmount, shapeExponent, segment);
}

// The effects' rate (Hz) and time (s) knobs locked to the host tempo.
float tempoSyncedRate (float rateHz, double hostBpm) noexcept;
float tempoSyncedTime (float seconds, double hostBpm) noexcept;
} // namespace kavro
