/*
 * Converts a parameter value to editable text and typed text back to a parameter value, guided by
 * a KnobValueFormat built from the parameter's ID, range and tempo-sync switch. A format is either
 * a list, with names and values at matching indices, or numeric, with a unit and a scale, and
 * isList() picks the path in the other functions. Parsing tries listed names first, then scans a
 * number, treats the rest as a unit and checks the range. A format is a snapshot: its sync state
 * and its choice between ms and s are those of the moment it was made.
 */
#include "editor/controls/TypedValues.h"

#include "editor/ParameterTexts.h"
#include "engine/TempoDivisions.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace kavro::ui
{
namespace
{
using Format = KnobValueFormat;

juce::String number (double v) { return formatSignificant (v, 7); }

// Spreads the N names evenly over the range, so f.range must be set before the call. Five names
// over 0..1 land on 0, 0.25, 0.5, 0.75 and 1 before snapping. The unit becomes "SYNC"; a caller
// with another kind of list overwrites it afterwards.
template <size_t N>
void setListedNames (Format& f, const std::array<const char*, N>& list)
{
    f.names.clear();
    f.values.clear();
    for (size_t i = 0; i < N; ++i)
    {
        f.names.add (list[i]);
        // A single name sits at the start of the range; without the test, N - 1 would make this 0
        // / 0.
        const float t = N > 1 ? (float) i / (float) (N - 1) : 0.0f;
        f.values.add (f.range.snapToLegalValue (f.range.start + t * (f.range.end - f.range.start)));
    }
    f.unit = "SYNC";
}

// The switch that puts a rate or time into tempo sync, if it has one.
juce::String syncPartnerId (const juce::String& id)
{
    // Swaps the last four characters, so an ID like "lfo1Rate" gives "lfo1Sync".
    if (id.startsWith ("lfo") && id.endsWith ("Rate"))
        return id.dropLastCharacters (4) + "Sync";
    if (id == "fxPhaserRate")
        return "fxPhaserSync";
    if (id == "fxChorusRate")
        return "fxChorusSync";
    if (id == "fxDelayTime")
        return "fxDelaySync";
    return {};
}

bool isOneOf (const juce::String& id, std::initializer_list<const char*> ids)
{
    for (auto* candidate : ids)
        if (id == candidate)
            return true;
    return false;
}

bool endsWithOneOf (const juce::String& id, std::initializer_list<const char*> endings)
{
    for (auto* ending : endings)
        if (id.endsWith (ending))
            return true;
    return false;
}

// The unit is decoded as UTF-8 because the degree sign takes two bytes. The scale must not be 0,
// since unitFactor divides by it.
void setUnit (Format& f, int kind, const char* unit, double scale = 1.0)
{
    f.unitKind = kind;
    f.unit = juce::String (juce::CharPointer_UTF8 (unit));
    f.scale = scale;
}

constexpr const char* kDegreeSign = "\xc2\xb0";
constexpr const char* kUnicodeMinus = "\xe2\x88\x92";

// The number at the start of text: its length, or an error. Accepts "5.", ".5" and "1e-3".
bool scanNumber (const std::string& s, size_t& length, juce::String& error)
{
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    // Counts digits on both sides of the point, so "5." and ".5" pass while "." or a lone sign
    // fails.
    int digits = 0;
    while (i < s.size() && std::isdigit ((unsigned char) s[i]))
        ++i, ++digits;
    if (i < s.size() && s[i] == '.')
    {
        ++i;
        while (i < s.size() && std::isdigit ((unsigned char) s[i]))
            ++i, ++digits;
    }
    if (digits == 0)
    {
        error = "Enter a number or a listed position.";
        return false;
    }
    // An "e" directly after the number is always taken as an exponent, so "5e" is an incomplete
    // number, not 5 with a unit.
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E'))
    {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        int exponentDigits = 0;
        while (i < s.size() && std::isdigit ((unsigned char) s[i]))
            ++i, ++exponentDigits;
        if (exponentDigits == 0)
        {
            error = "Incomplete number.";
            return false;
        }
    }
    // The caller splits the text here: "250ms" gives 3 and leaves "ms" as the unit.
    length = i;
    return true;
}

// Reads the scanned number without any locale; from_chars takes no leading "+".
bool readNumber (const std::string& s, double& result)
{
    const char* first = s.data();
    const char* last = s.data() + s.size();
    if (first != last && *first == '+')
        ++first;
    const auto [ptr, ec] = std::from_chars (first, last, result, std::chars_format::general);
    // The whole text must be used up. A number too large for a double, such as "1e999", fails
    // through ec.
    return ec == std::errc() && ptr == last && std::isfinite (result);
}

// A unit typed for a numeric format: the factor it turns the number into the parameter value
// with, or false when the unit does not belong to this parameter.
bool unitFactor (const Format& f, const juce::String& typed, double& factor)
{
    // Undoes the display scale: a time shown in ms has scale 1000, so a typed 250 becomes 0.25
    // seconds.
    const double byScale = 1.0 / f.scale;
    if (typed.isEmpty() || typed == f.unit.toLowerCase())
    {
        factor = byScale;
        return true;
    }
    // These factors lead to the parameter's own unit, whatever unit is shown: a time parameter
    // shown in ms still takes "2 s" as 2.
    struct Alias { int kind; const char* text; double factor; };
    static const Alias aliases[] = {
        { Format::hertz, "hz", 1.0 },   { Format::hertz, "khz", 1000.0 },     { Format::time, "s", 1.0 },
        { Format::time, "ms", 0.001 },  { Format::milliseconds, "ms", 1.0 },  { Format::milliseconds, "s", 1000.0 },
        { Format::degrees, "deg", 0.0 }, { Format::cents, "cent", 0.0 },      { Format::cents, "cents", 0.0 },
    };
    for (const auto& a : aliases)
        if (a.kind == f.unitKind && typed == a.text)
        {
            factor = a.factor > 0.0 ? a.factor : byScale; // 0: the spoken form of the shown unit
            return true;
        }
    return false;
}
} // namespace

KnobValueFormat makeKnobValueFormat (const juce::RangedAudioParameter& parameter,
                                     juce::AudioProcessorValueTreeState& parameters)
{
    Format f;
    f.range = parameter.getNormalisableRange();
    const auto id = parameter.getParameterID();

    // 1. A rate or time in tempo sync takes the division names.
    if (const auto partner = syncPartnerId (id); partner.isNotEmpty())
    {
        f.syncParameterId = partner;
        // If the switch is not found, syncValue stays 0 and the parameter is treated as unsynced.
        // syncParameterId stays set in both cases.
        if (auto* raw = parameters.getRawParameterValue (partner))
            f.syncValue = raw->load();
        if (f.syncValue > 0.5f)
        {
            const bool lfo = id.startsWith ("lfo");
            f.syncKind = lfo ? Format::lfoRateSync : id == "fxDelayTime" ? Format::delayTimeSync : Format::effectRateSync;
            if (lfo)
                setListedNames (f, kLfoDivisionNames);
            else
                setListedNames (f, kFxDivisionNames);
            return f;
        }
    }

    // 2., 3. Choices and LFO waves are lists of positions.
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
    {
        // A choice parameter's value is the index of its entry, so the values are simply 0, 1, 2
        // and so on.
        f.names = choice->choices;
        for (int i = 0; i < f.names.size(); ++i)
            f.values.add ((float) i);
        f.unit = "Position";
        return f;
    }
    if (id.startsWith ("lfo") && id.endsWith ("Wave"))
    {
        setListedNames (f, kLfoWaveNames);
        f.unit = "Position";
        return f;
    }

    // 4. - 13. Units by parameter.
    if (id == "cutoff" || endsWithOneOf (id, { "LowCut", "HighCut", "HighFreq", "LowFreq" }) || id == "fxPhaserShift"
        || id.endsWith ("Rate"))
        setUnit (f, Format::hertz, "Hz");
    else if (isOneOf (id, { "attack", "decay", "release", "glide", "filterAttack", "filterDecay", "filterRelease",
                            "fxDelayTime", "fxReverbMainTime" }))
    {
        // The current value picks the shown unit: 0.25 s is edited as 250 ms, 1.5 s as 1.5 s. The
        // parameter value itself stays in seconds.
        const float seconds = parameter.convertFrom0to1 (parameter.getValue());
        if (seconds < 1.0f)
            setUnit (f, Format::time, "ms", 1000.0);
        else
            setUnit (f, Format::time, "s");
    }
    else if (isOneOf (id, { "fxChorusDelay", "fxReverbPredelay" }))
        setUnit (f, Format::milliseconds, "ms");
    else if (id.endsWith ("Phase"))
        setUnit (f, Format::degrees, kDegreeSign, id.startsWith ("lfo") ? 360.0 : 1.0);
    else if (isOneOf (id, { "tune", "randomPitch", "unisonDetune" }) || id.endsWith ("FineTune"))
        setUnit (f, Format::cents, "ct");
    else if (isOneOf (id, { "pitch", "pitch2" }) || id.startsWith ("pitchBend"))
        setUnit (f, Format::semitones, "st");
    else if (id.containsIgnoreCase ("octave"))
        setUnit (f, Format::octaves, "oct");
    else if (id == "filterDrive")
        setUnit (f, Format::factor, "x");
    else if (f.range.start >= -1.0f && f.range.end <= 1.0f)
        setUnit (f, Format::percent, "%", 100.0);
    else
        setUnit (f, Format::plain, "");
    // names and values are still empty here, which is what makes isList() false for a numeric
    // format.
    return f;
}

juce::String formatForEditing (const KnobValueFormat& f, double v)
{
    if (! f.isList())
        return number (v * f.scale);

    // Synced formats ask the tempo division functions for the index. Other lists take the nearest
    // value, and a tie keeps the lower index because the comparison is strict.
    int index = 0;
    const float x = (float) v;
    if (f.syncKind == Format::lfoRateSync)
        index = kavro::lfoDivisionIndex (x);
    else if (f.syncKind == Format::effectRateSync)
        index = kavro::effectRateDivisionIndex (x);
    else if (f.syncKind == Format::delayTimeSync)
        index = kavro::delayTimeDivisionIndex (x);
    else
        for (int i = 1; i < f.values.size(); ++i)
            if (std::abs ((double) f.values[i] - v) < std::abs ((double) f.values[index] - v))
                index = i;
    return f.names[juce::jlimit (0, f.names.size() - 1, index)];
}

juce::String describeRange (const KnobValueFormat& f)
{
    if (f.isList())
    {
        juce::StringArray entries;
        // Numbered from 1, matching the positions parseTypedValue accepts.
        for (int i = 0; i < f.names.size(); ++i)
            entries.add (juce::String (i + 1) + ": " + f.names[i]);
        return entries.joinIntoString ("   ");
    }
    auto text = "Range: " + number (f.range.start * f.scale) + " to " + number (f.range.end * f.scale) + " " + f.unit;
    // An interval of 0 means a continuous range, so no step is shown.
    if (f.range.interval > 0.0f)
        text << "   Step: " << number (f.range.interval * f.scale);
    return text;
}

// value is written only on success, so a caller can keep its old value when this returns false.
bool parseTypedValue (const KnobValueFormat& f, const juce::String& input, double& value, juce::String& error)
{
    auto text = input.trim();

    // Names come before numbers, because a name that begins with a digit would otherwise be
    // scanned as a number with a strange unit.
    if (f.isList())
        for (int i = 0; i < f.names.size() && i < f.values.size(); ++i)
            if (text.equalsIgnoreCase (f.names[i]))
            {
                value = f.values[i];
                return true;
            }

    if (text.containsChar (',') && text.containsChar ('.'))
    {
        error = "Use one decimal separator, without thousands separators.";
        return false;
    }
    // A lone comma counts as the decimal point, so "2,5" is 2.5. The typographic minus becomes
    // "-", the only minus scanNumber knows.
    text = text.replaceCharacter (',', '.').replace (juce::CharPointer_UTF8 (kUnicodeMinus), "-");

    const std::string s = text.toStdString();
    size_t length = 0;
    if (! scanNumber (s, length, error))
        return false;
    double typed = 0.0;
    if (! readNumber (s.substr (0, length), typed))
    {
        error = "Enter a finite number.";
        return false;
    }
    // The scanned part is plain ASCII, so the cut never splits a UTF-8 character such as the
    // degree sign.
    const auto unitText = juce::String (juce::CharPointer_UTF8 (s.c_str() + length)).trim().toLowerCase();

    if (f.isList())
    {
        // A position must be whole, in range and without a unit: "3" picks values[2], while "0",
        // "2.5" and "3 ms" are refused.
        if (unitText.isEmpty() && typed == std::floor (typed) && typed >= 1.0 && typed <= (double) f.values.size())
        {
            value = f.values[(int) typed - 1];
            return true;
        }
        error = "Use a listed name or a whole position number.";
        return false;
    }

    double factor = 1.0;
    if (! unitFactor (f, unitText, factor))
    {
        error = "Unit does not match this parameter (" + f.unit + ").";
        return false;
    }
    const double result = typed * factor;
    // Checked before the casts to float below, because converting a double beyond float's range is
    // undefined.
    if (! std::isfinite (result) || std::abs (result) > (double) std::numeric_limits<float>::max())
    {
        error = "Enter a finite value within the allowed range.";
        return false;
    }
    // Compared as float, like the limits. As a double, a typed 0.1 would lie just below a start of
    // 0.1f, which is about 0.1000000015, and be refused.
    if ((float) result < f.range.start || (float) result > f.range.end)
    {
        error = "Value outside the allowed range.";
        return false;
    }
    // The result is not snapped to the range's step here.
    value = result;
    return true;
}
} // namespace kavro::ui
