#pragma once

// How a typed value is shown, read and checked for one parameter: its unit and scale, its
// listed names (choices, LFO waves, tempo divisions) and its range. Every number is written
// and read with a point, whatever locale a host has installed. Pure functions, any thread.

#include <juce_audio_processors/juce_audio_processors.h>

namespace kavro::ui
{
struct KnobValueFormat
{
    enum Unit { plain, percent, hertz, time, milliseconds, degrees, cents, semitones, octaves, factor };
    enum Sync { noSync, lfoRateSync, effectRateSync, delayTimeSync };

    int unitKind = plain;
    int syncKind = noSync;
    double scale = 1.0;           // shown value = parameter value x scale
    juce::String unit;            // beside the field; "SYNC" or "Position" for lists
    juce::String syncParameterId; // the switch that puts this parameter into tempo sync
    float syncValue = 0.0f;       // that switch's raw value when the format was made
    juce::StringArray names;
    juce::Array<float> values;    // the parameter value of each listed name
    juce::NormalisableRange<float> range;

    bool isList() const noexcept { return ! values.isEmpty(); }
};

KnobValueFormat makeKnobValueFormat (const juce::RangedAudioParameter& parameter,
                                     juce::AudioProcessorValueTreeState& parameters);

// The field's text for a parameter value: a number of up to 7 significant digits, or a name.
juce::String formatForEditing (const KnobValueFormat& format, double value);

// "Range: 1 to 8000 ms   Step: 1", or the numbered names of a list.
juce::String describeRange (const KnobValueFormat& format);

// Reads a typed number with an optional unit, a listed name or a list position. On success
// value is the parameter value; otherwise error says what to mend.
bool parseTypedValue (const KnobValueFormat& format, const juce::String& text, double& value, juce::String& error);
} // namespace kavro::ui
