/*
 * Turns an entry name into three out-of-line BasicSynthVoice methods, each passing its arguments
 * unchanged to the matching form of a generic render, so an entry can be linked before it has a
 * loop of its own.
 */
#pragma once

// Bodies for render entries that have no specialised loop yet: each forwards
// to a generic render and its steady forms, which render the same samples.

#include "voice/BasicSynthVoice.h"

// Both names are pasted with ##, so each must be a bare method name whose Steady and SteadyRamped
// forms BasicSynthVoice also declares. The plain form tests no steadiness itself.
#define KAVRO_FORWARD_RENDER_ENTRY(entry, generic)                                                       \
    void BasicSynthVoice::entry (juce::AudioBuffer<float>& output, int startSample, int numSamples) noexcept \
    {                                                                                                    \
        generic (output, startSample, numSamples);                                                       \
    }                                                                                                    \
    void BasicSynthVoice::entry##Steady (juce::AudioBuffer<float>& output, int startSample,              \
                                         int numSamples) noexcept                                        \
    {                                                                                                    \
        generic##Steady (output, startSample, numSamples);                                               \
    }                                                                                                    \
    void BasicSynthVoice::entry##SteadyRamped (juce::AudioBuffer<float>& output, int startSample,        \
                                               int numSamples) noexcept                                  \
    {                                                                                                    \
        generic##SteadyRamped (output, startSample, numSamples);                                         \
    }

// Takes a whole list row but drops sources and filter: renderGroupBusOta24Steady just calls
// renderGenericBusSteady. An entry expanded here must not also get bodies from a pipeline macro,
// or it is defined twice.
#define KAVRO_FORWARD_TO_GENERIC_BUS(entry, sources, filter) KAVRO_FORWARD_RENDER_ENTRY (entry, renderGenericBus)
