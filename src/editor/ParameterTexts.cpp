/*
 * Turns parameter values into the short texts the editor shows, along with names, captions and
 * tooltips. Number texts with decimals go through formatFixed() or formatSignificant(), which use
 * std::to_chars and so do not depend on the locale. The formatters above them choose unit,
 * precision and words. Stepped values such as LFO waves and tempo divisions are first turned into
 * an index and then looked up in a name table, so each index has to stay inside its table. The
 * functions keep no state.
 */
#include "editor/ParameterTexts.h"

#include "engine/TempoDivisions.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace kavro::ui
{
namespace
{
constexpr std::array<const char*, 3> kLfoSyncNames { "OFF", "TEMPO", "BEAT" };
constexpr std::array<const char*, 3> kLfoRetrigNames { "OFF", "FIRST", "EACH" };

// Keeps a state inside the three-entry name tables: -1 reads as 0 and 5 reads as 2.
int clampState (int s) noexcept { return juce::jlimit (0, 2, s); }
} // namespace

// Infinity and NaN take the early return, so the digit handling below only sees real numbers.
// -0.04 with one decimal comes out as "-0.0"; stripping minus, zeros and point leaves nothing, so
// the sign is dropped and "0.0" remains.
juce::String formatFixed (double v, int places)
{
    if (! std::isfinite (v))
        return juce::String (v);
    char buffer[64];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), v, std::chars_format::fixed, places);
    juce::String text (buffer, (size_t) (result.ptr - buffer));
    // A value that rounds to zero is shown without its sign.
    if (text.startsWithChar ('-') && text.removeCharacters ("-0.").isEmpty())
        text = text.substring (1);
    return text;
}

// Large values switch to an exponent: 1234567 with six digits gives "1.23457e+06". Only an exact
// "-0" loses its sign; a tiny negative number keeps its own.
juce::String formatSignificant (double v, int digits)
{
    if (! std::isfinite (v))
        return juce::String (v);
    char buffer[64];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), v, std::chars_format::general, digits);
    juce::String text (buffer, (size_t) (result.ptr - buffer));
    return text == "-0" ? juce::String ("0") : text;
}

juce::String formatDefault (double v) { return formatSignificant (v, 6); }

namespace
{
// In the default rounding mode ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
float roundEven (float v) noexcept { return std::nearbyint (v); }
} // namespace

// Clamps to 0..1 before scaling. 0.125 becomes 12.5, a tie, and reads "12 %".
juce::String formatPercent (float v)
{
    const float p = v < 0.0f ? 0.0f : std::min (v, 1.0f) * 100.0f;
    return juce::String ((int) roundEven (p)) + " %";
}

// Negative times count as zero. Below 0.1 s the text has one decimal in milliseconds, from there
// to 1 s up to six significant digits, and above that three decimals in seconds.
juce::String formatTimeSeconds (float v)
{
    const float x = std::max (v, 0.0f);
    if (x < 1.0f)
    {
        const float ms = x * 1000.0f;
        return (x < 0.1f ? formatFixed (ms, 1) : formatDefault (ms)) + " ms";
    }
    return formatFixed (x, 3) + " s";
}

juce::String formatTimeMilliseconds (float v)
{
    const float x = std::max (v, 0.0f);
    return (v < 10.0f ? formatFixed (x, 1) : formatDefault (x)) + " ms";
}

juce::String formatHertz (float v)
{
    return juce::String ((int) roundEven (std::max (v, 0.0f))) + " Hz";
}

juce::String formatCents (double v) { return formatFixed (v, 1) + " ct"; }
// The cast drops the fraction toward zero, so 2.9 would read "2 st"; the value is expected to be
// whole.
juce::String formatSemitones (double v) { return juce::String ((int) v) + " st"; }
juce::String formatOctaves (double v) { return juce::String ((int) v) + " oct"; }

// The same knob has two readings: a time, with values up to 0.0001 shown as OFF, or a signed
// curve. A curve that rounds to less than 2 percent either way counts as straight: 0.014 gives 1
// and reads LINEAR.
juce::String formatGlide (float v, bool curve)
{
    if (! curve)
        return v <= 0.0001f ? juce::String ("OFF") : formatTimeSeconds (v);
    const int d = (int) roundEven (std::abs (v) * 100.0f);
    if (d < 2)
        return "LINEAR";
    return juce::String (v < 0.0f ? "LOG " : "EXP ") + juce::String (d) + "%";
}

// The word follows the rounded percentage, so number and word always agree: -0.026 rounds to -3
// and reads SNAPPY, while -2 to 2 read LINEAR.
juce::String formatEnvelopeCurve (float v)
{
    const int e = (int) roundEven (v * 100.0f);
    const char* word = e >= 3 ? "SOFT" : e >= -2 ? "LINEAR" : "SNAPPY";
    return juce::String (e) + "%  " + word;
}

juce::String formatSignedPercent (double v) { return formatDefault (v * 100.0) + "%"; }

// Spreads 0..1 over seven waves by rounding: 0.5 gives 3, Saw Down. Ties go to the even index, so
// 0.25 (1.5) gives 2 and 0.75 (4.5) gives 4.
int lfoWaveIndex (double v)
{
    const float x = (float) (std::clamp (v, 0.0, 1.0) * 6.0);
    return std::clamp ((int) roundEven (x), 0, 6);
}

juce::String lfoWaveName (double v)
{
    return kLfoWaveNames[(size_t) lfoWaveIndex (v)];
}

// The meaning of the shape depends on the wave. Sample & Hold shows it as slew and Random as
// smoothing. Square maps it to a pulse width of 15 to 85 percent, so 0.6 gives 57. The other waves
// show a bend around the middle: 0.75 reads "+50% Curve", and anything within 1 percent reads
// "Neutral".
juce::String formatLfoShape (double wave, double shape)
{
    const int w = lfoWaveIndex (wave);
    const double s = std::clamp (shape, 0.0, 1.0);
    if (w == 6)
        return "Slew " + juce::String ((int) std::nearbyint (s * 100.0)) + "%";
    if (w == 5)
        return "Smooth " + juce::String ((int) std::nearbyint (s * 100.0)) + "%";
    if (w == 4)
    {
        const double p = (s - 0.5) * 0.7 + 0.5;
        const int q = p < 0.15 ? 15 : (int) std::nearbyint (std::min (p, 0.85) * 100.0);
        return "Pulse " + juce::String (q) + "%";
    }
    const int g = (int) std::nearbyint ((s - 0.5) * 200.0);
    if (std::abs (g) <= 1)
        return "Neutral";
    return (g > 0 ? "+" : "") + juce::String (g) + "% Curve";
}

juce::String formatLfoPhase (double v)
{
    const int degrees = v < 0.0 ? 0 : (int) std::nearbyint (std::min (v, 1.0) * 360.0);
    // The degree sign is given as UTF-8 bytes and needs the explicit conversion, since a plain
    // char literal is taken as ASCII.
    return juce::String (degrees) + juce::String (juce::CharPointer_UTF8 ("\xc2\xb0"));
}

// Rates and delay times have separate index functions but share one table of eight names, so both
// must return 0 to 7.
juce::String fxSyncDivisionName (double value, FxSyncKind kind)
{
    const float x = (float) value;
    const int index = kind == FxSyncKind::rate ? kavro::effectRateDivisionIndex (x) : kavro::delayTimeDivisionIndex (x);
    return kFxDivisionNames[(size_t) index];
}

juce::String lfoDivisionName (double rate)
{
    const float x = (float) rate;
    // The test for a finite number comes first, so NaN and infinity never reach the index function
    // and read as the first division.
    const int index = (! std::isfinite (x) || x < 0.01f) ? 0 : kavro::lfoDivisionIndex (x);
    return kLfoDivisionNames[(size_t) index];
}

juce::String parameterDisplayName (const juce::RangedAudioParameter& parameter, bool ensembleMode)
{
    const auto name = parameter.getName (128);
    if (ensembleMode && parameter.getParameterID().startsWith ("fxChorus"))
        return name.replace ("Chorus", "Ensemble");
    return name;
}

juce::String describeMidiAssignment (const kavro::MidiLearn::Mapping& mapping)
{
    if (! mapping.isValid())
        return "Not assigned";
    return "CC " + juce::String (mapping.controller) + " / CH " + juce::String (mapping.channel);
}

// A negative index means the parameter is not in the assignment list; a default mapping then
// stands in for it.
juce::String describeMidiAssignment (const kavro::MidiLearn& learn, const juce::String& parameterId)
{
    const int index = learn.findAssignmentIndex (parameterId);
    return describeMidiAssignment (index >= 0 ? learn.getMapping (index) : kavro::MidiLearn::Mapping {});
}

// Without sync the rate is a frequency: 1.5 reads "1.50 Hz". With sync the same number selects a
// division, and any mode other than 0 and 2 reads as TEMPO.
juce::String formatLfoRate (int syncMode, double rate)
{
    if (syncMode == 0)
        return formatFixed (rate, 2) + " Hz";
    return juce::String (syncMode == 2 ? "BEAT - " : "TEMPO - ") + lfoDivisionName (rate);
}

juce::String lfoRetrigName (int state) { return kLfoRetrigNames[(size_t) clampState (state)]; }

juce::String lfoSyncCaption (int state) { return juce::String ("SYNC ") + kLfoSyncNames[(size_t) clampState (state)]; }
juce::String lfoRetrigCaption (int state) { return "RETR " + lfoRetrigName (state); }

juce::String lfoSyncTooltip (int lfo, int state)
{
    return "LFO " + juce::String (lfo) + " Sync: " + kLfoSyncNames[(size_t) clampState (state)]
           + " (click to select OFF, TEMPO or BEAT)";
}

juce::String lfoRetrigTooltip (int lfo, int state)
{
    return "LFO " + juce::String (lfo) + " Retrigger: " + lfoRetrigName (state) + " (click to select OFF, FIRST or EACH)";
}

juce::String lfoRangeTooltip (int lfo, bool unipolar)
{
    return "LFO " + juce::String (lfo) + " output range: " + (unipolar ? "0 to +1 (unipolar)" : "-1 to +1 (bipolar)");
}
} // namespace kavro::ui
