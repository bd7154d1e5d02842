#pragma once

// The named render entries of a voice, as one list.
//
// Each row is (entry, sources, filter stage): the entry's name, the oscillator
// case it is selected for and the filter stage it carries. Every entry has two
// steady children, named entry##Steady and entry##SteadyRamped, which the
// entry hands a held note to (both envelopes in a settled sustain) without or
// with a running amplifier ramp or fade. BasicSynthVoice declares all of them
// from this list, and the files in voice/render/ define their bodies from it,
// so a specialised body replaces a forwarder and never a declaration.
//
// Sources: anyPair, squarePair, squarePairPwRamp (both Square while the pulse
// width still moves), sinePair, harmonicSine (OSC1 sine with character), bus
// (a unison group's summed member signal instead of oscillators).
// Filter stages: ladder (Ladder 24 or 12, read per block), ota24, state12,
// anyModel (read per sample). The two ladder bus entries share the ladder
// stage, which reads the model once per call.

#define KAVRO_LADDER_RENDER_ENTRIES(X)                           \
    X (renderLadderSquarePair, squarePair, ladder)               \
    X (renderLadderSquarePairPwRamp, squarePairPwRamp, ladder)   \
    X (renderLadderSinePair, sinePair, ladder)                   \
    X (renderLadderHarmonicSine, harmonicSine, ladder)           \
    X (renderLadderAnyPair, anyPair, ladder)

#define KAVRO_STATE12_RENDER_ENTRIES(X)                          \
    X (renderState12SquarePair, squarePair, state12)             \
    X (renderState12SquarePairPwRamp, squarePairPwRamp, state12) \
    X (renderState12SinePair, sinePair, state12)                 \
    X (renderState12HarmonicSine, harmonicSine, state12)         \
    X (renderState12AnyPair, anyPair, state12)

#define KAVRO_OTA24_RENDER_ENTRIES(X)                            \
    X (renderOta24SquarePair, squarePair, ota24)                 \
    X (renderOta24SquarePairPwRamp, squarePairPwRamp, ota24)     \
    X (renderOta24SinePair, sinePair, ota24)                     \
    X (renderOta24HarmonicSine, harmonicSine, ota24)             \
    X (renderOta24AnyPair, anyPair, ota24)

// Reached only by a voice whose dynamic type is not exactly BasicSynthVoice,
// which cannot exist (the class is final); it reads the filter model itself.
#define KAVRO_ANY_MODEL_RENDER_ENTRIES(X) X (renderAnyModelSquarePair, squarePair, anyModel)

// Bus voices of a performance unison group, one entry per filter model.
#define KAVRO_GROUP_BUS_RENDER_ENTRIES(X)       \
    X (renderGroupBusLadder24, bus, ladder)     \
    X (renderGroupBusLadder12, bus, ladder)     \
    X (renderGroupBusOta24, bus, ota24)         \
    X (renderGroupBusState12, bus, state12)     \
    X (renderGroupBusAnyModel, bus, anyModel)

#define KAVRO_RENDER_ENTRIES(X)        \
    KAVRO_LADDER_RENDER_ENTRIES (X)    \
    KAVRO_STATE12_RENDER_ENTRIES (X)   \
    KAVRO_OTA24_RENDER_ENTRIES (X)     \
    KAVRO_ANY_MODEL_RENDER_ENTRIES (X) \
    KAVRO_GROUP_BUS_RENDER_ENTRIES (X)

// All render entries share the signature of the voice's block render.
#define KAVRO_DECLARE_RENDER_ENTRY(entry, sources, filter)                                    \
    void entry (juce::AudioBuffer<float>& output, int startSample, int numSamples) noexcept; \
    void entry##Steady (juce::AudioBuffer<float>& output, int startSample, int numSamples) noexcept; \
    void entry##SteadyRamped (juce::AudioBuffer<float>& output, int startSample, int numSamples) noexcept;
