#pragma once

// The editor's value texts. Numbers are always written with a point, whatever locale a
// host has installed.

#include "processor/MidiLearn.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace kavro::ui
{
// The tempo divisions and LFO waves, in the order their index selects them.
inline constexpr std::array<const char*, 8> kLfoDivisionNames { "4 Bars", "2 Bars", "1 Bar", "1/2",
                                                                 "1/4",    "1/8",    "1/16",  "1/32" };
inline constexpr std::array<const char*, 8> kFxDivisionNames { "1/1", "1/2", "1/4", "1/8D", "1/8", "1/8T", "1/16", "1/32" };
inline constexpr std::array<const char*, 7> kLfoWaveNames { "Sine",   "Triangle", "Saw Up",       "Saw Down",
                                                             "Square", "Random",   "Sample & Hold" };

// v with a fixed number of decimals, "-0" written as "0".
juce::String formatFixed (double v, int places);
// v with up to the given number of significant digits, as printf's %g writes it, "-0" as "0".
juce::String formatSignificant (double v, int digits);

// Value formats of the status display (v as the control shows it).
juce::String formatDefault (double v);           // up to six significant digits, no trailing zeros
juce::String formatPercent (float v);            // 0..100 " %", ties to even
juce::String formatTimeSeconds (float seconds);  // "50.0 ms", "250 ms", "1.500 s"
juce::String formatTimeMilliseconds (float ms);  // "7.5 ms", "350 ms"
juce::String formatHertz (float hz);             // "12000 Hz"
juce::String formatCents (double v);             // "0.0 ct"
juce::String formatSemitones (double v);         // "2 st"
juce::String formatOctaves (double v);           // "-1 oct"
juce::String formatGlide (float v, bool curve);  // "OFF", time; or "LINEAR", "LOG 40%", "EXP 2%"
juce::String formatEnvelopeCurve (float v);      // "2%  LINEAR", "3%  SOFT", "-3%  SNAPPY"
juce::String formatSignedPercent (double v);     // "50%", "-100%", "12.5%"

// LFO wave and shape texts.
int lfoWaveIndex (double v);
juce::String lfoWaveName (double v);
juce::String formatLfoShape (double wave, double shape);
juce::String formatLfoPhase (double v);

// Effect sync division for a rate or a delay time.
enum class FxSyncKind { rate, delay };
juce::String fxSyncDivisionName (double value, FxSyncKind kind);
// The division a synced LFO rate selects (a rate below 0.01 selects the first).
juce::String lfoDivisionName (double rate);

// A parameter's name as the editor shows it: "Chorus" reads "Ensemble" on the chorus unit's
// parameters while it runs as an ensemble.
juce::String parameterDisplayName (const juce::RangedAudioParameter& parameter, bool ensembleMode);

// A controller assignment as the editor names it: "CC 74 / CH 1"; "Not assigned" without one.
juce::String describeMidiAssignment (const kavro::MidiLearn::Mapping& mapping);
// The same for a parameter by ID; "Not assigned" also when it is not learnable.
juce::String describeMidiAssignment (const kavro::MidiLearn& learn, const juce::String& parameterId);

// LFO rate text for a sync mode (0 OFF, 1 TEMPO, 2 BEAT).
juce::String formatLfoRate (int syncMode, double rate);
juce::String lfoRetrigName (int state);

// The LFO SYNC, RETR and BIPOLAR buttons: caption and tooltip by state and LFO number.
juce::String lfoSyncCaption (int state);
juce::String lfoRetrigCaption (int state);
juce::String lfoSyncTooltip (int lfo, int state);
juce::String lfoRetrigTooltip (int lfo, int state);
juce::String lfoRangeTooltip (int lfo, bool unipolar);
} // namespace kavro::ui
