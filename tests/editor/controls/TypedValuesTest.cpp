// Typed values: the format each parameter gets, the field's text, the range line and the
// parser, as tables on the synthesizer's own parameters; every table once more with a
// decimal-comma locale installed, as a host may do.

#include "editor/controls/TypedValues.h"
#include "support/MakeProcessor.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale>

using namespace kavro::ui;
using Format = KnobValueFormat;

namespace
{
// juce::String's plain char constructor is meant for ASCII, so these UTF-8 bytes go through
// CharPointer_UTF8; otherwise the degree sign would not arrive as one character.
const juce::String degree (juce::CharPointer_UTF8 ("\xc2\xb0"));
// The typographic minus U+2212, not the ASCII hyphen; a number written with it has to parse as
// negative too.
const juce::String minus (juce::CharPointer_UTF8 ("\xe2\x88\x92"));

// One parameter to preset before a format is made. The value is in the parameter's own units, not
// the normalised 0 to 1: { "attack", 0.25f } means a quarter of a second.
struct Setting
{
    const char* id;
    float plain;
};

// One processor with helpers that preset parameters and then ask for a format. State carries over
// from call to call: once a row has set fxDelaySync to 1 it stays 1, so a row whose result depends
// on a sync switch or on the current time has to set it itself.
struct Parameters
{
    // Declared before tree, which is initialised through it; with the two swapped, tree would go
    // through a pointer not yet set.
    std::unique_ptr<KavroSynthesizerAudioProcessor> processor = kavro::test::makeProcessor();
    juce::AudioProcessorValueTreeState& tree = processor->getParameterTree();

    // getParameter returns null for an unknown ID and the result is dereferenced at once, so IDs
    // in the tables must match the processor's parameters exactly.
    juce::RangedAudioParameter& parameter (const char* id) { return *tree.getParameter (id); }

    void set (const std::vector<Setting>& settings)
    {
        // setValueNotifyingHost expects a normalised value, so each plain value is first converted
        // with its own parameter's range.
        for (const auto& s : settings)
            parameter (s.id).setValueNotifyingHost (parameter (s.id).convertTo0to1 (s.plain));
    }

    Format format (const char* id, const std::vector<Setting>& settings = {})
    {
        // Presets come first because the format depends on the current state: attack at 0.25 s is
        // shown in ms and at 2 s in s, and lfo1Rate becomes a list of divisions once lfo1Sync is
        // on.
        set (settings);
        return makeKnobValueFormat (parameter (id), tree);
    }
};

// One expected format. For example, lfo1Phase has scale 360, so the parameter value 0.25 is edited
// as 90.
struct FormatRow
{
    const char* id;
    std::vector<Setting> settings;
    // Plain ints, as a row may hold a Format enumerator or a bare 0. A syncKind of 0 means no
    // tempo divisions, which is also the case for other lists such as lfo1Wave.
    int unitKind, syncKind;
    juce::String unit;
    double scale;
    double shown;          // a parameter value ...
    juce::String editText; // ... and the field's text for it
    juce::String range;    // the range line; empty: not checked
};

void expectFormats()
{
    // Built anew in each call, so under DecimalCommaLocale the processor itself is also created
    // with the comma locale active.
    Parameters p;
    // filterEnvAmount passes -0.0, which must read "0" and not "-0". The last rows are lists:
    // there the text is a name, and the range line numbers the names from 1.
    const std::vector<FormatRow> rows {
        { "lfo1Phase", {}, Format::degrees, 0, degree, 360.0, 0.25, "90", "Range: 0 to 360 " + degree + "   Step: 0.36" },
        { "fxPhaserPhase", {}, Format::degrees, 0, degree, 1.0, 45.0, "45", "Range: 0 to 180 " + degree + "   Step: 1" },
        { "attack", { { "attack", 0.25f } }, Format::time, 0, "ms", 1000.0, 0.25, "250", "Range: 1 to 8000 ms   Step: 1" },
        { "release", { { "release", 1.5f } }, Format::time, 0, "s", 1.0, 1.5, "1.5", "Range: 0.001 to 12 s   Step: 0.001" },
        { "fxDelayTime", { { "fxDelaySync", 0.0f }, { "fxDelayTime", 0.5f } }, Format::time, 0, "ms", 1000.0, 0.5, "500", "" },
        { "cutoff", {}, Format::hertz, 0, "Hz", 1.0, 1200.0, "1200", "Range: 40 to 20000 Hz   Step: 1" },
        { "fxPhaserShift", {}, Format::hertz, 0, "Hz", 1.0, 80.0, "80", "" },
        { "fxReverbHighFreq", {}, Format::hertz, 0, "Hz", 1.0, 3600.0, "3600", "" },
        { "fxReverbChorusRate", {}, Format::hertz, 0, "Hz", 1.0, 0.25, "0.25", "" },
        { "lfo2Rate", { { "lfo2Sync", 0.0f } }, Format::hertz, 0, "Hz", 1.0, 1.25, "1.25", "" },
        { "fxChorusDelay", {}, Format::milliseconds, 0, "ms", 1.0, 8.0, "8", "Range: 1 to 30 ms   Step: 0.01" },
        { "fxReverbPredelay", {}, Format::milliseconds, 0, "ms", 1.0, 24.5, "24.5", "" },
        { "tune", {}, Format::cents, 0, "ct", 1.0, -12.5, "-12.5", "Range: -100 to 100 ct   Step: 0.1" },
        { "osc2FineTune", {}, Format::cents, 0, "ct", 1.0, 3.0, "3", "" },
        { "unisonDetune", {}, Format::cents, 0, "ct", 1.0, 10.0, "10", "" },
        { "pitch2", {}, Format::semitones, 0, "st", 1.0, -7.0, "-7", "" },
        { "pitchBendUp", {}, Format::semitones, 0, "st", 1.0, 2.0, "2", "Range: 1 to 12 st   Step: 1" },
        { "subOctave", {}, Format::octaves, 0, "oct", 1.0, -1.0, "-1", "" },
        { "mainOctave", {}, Format::octaves, 0, "oct", 1.0, 0.0, "0", "" },
        { "filterDrive", {}, Format::factor, 0, "x", 1.0, 2.5, "2.5", "Range: 1 to 8 x   Step: 0.01" },
        { "filterEnvAmount", {}, Format::percent, 0, "%", 100.0, -0.0, "0", "Range: -100 to 100 %   Step: 1" },
        { "fxPhaserMix", {}, Format::percent, 0, "%", 100.0, 0.123, "12.3", "" },
        { "mainKeyFollow", {}, Format::plain, 0, "", 1.0, 1.0, "1", "" },
        { "macro3", {}, Format::percent, 0, "%", 100.0, 0.5, "50", "" },
        { "lfo1Rate", { { "lfo1Sync", 1.0f } }, Format::plain, Format::lfoRateSync, "SYNC", 1.0, 11.43, "1/4",
          "1: 4 Bars   2: 2 Bars   3: 1 Bar   4: 1/2   5: 1/4   6: 1/8   7: 1/16   8: 1/32" },
        { "lfo3Rate", { { "lfo3Sync", 2.0f } }, Format::plain, Format::lfoRateSync, "SYNC", 1.0, 0.001, "4 Bars", "" },
        { "fxPhaserRate", { { "fxPhaserSync", 1.0f } }, Format::plain, Format::effectRateSync, "SYNC", 1.0, 10.0, "1/32",
          "1: 1/1   2: 1/2   3: 1/4   4: 1/8D   5: 1/8   6: 1/8T   7: 1/16   8: 1/32" },
        { "fxChorusRate", { { "fxChorusSync", 1.0f } }, Format::plain, Format::effectRateSync, "SYNC", 1.0, 0.01, "1/1", "" },
        { "fxDelayTime", { { "fxDelaySync", 1.0f } }, Format::plain, Format::delayTimeSync, "SYNC", 1.0, 0.02, "1/1", "" },
        { "lfo1Wave", {}, Format::plain, 0, "Position", 1.0, 1.0 / 6.0, "Triangle",
          "1: Sine   2: Triangle   3: Saw Up   4: Saw Down   5: Square   6: Random   7: Sample & Hold" },
        { "filterType", {}, Format::plain, 0, "Position", 1.0, 2.0, "Kavro OTA 24",
          "1: Kavro Ladder 24   2: Kavro Ladder 12   3: Kavro OTA 24   4: Kavro State 12" },
    };
    for (const auto& r : rows)
    {
        const auto f = p.format (r.id, r.settings);
        SCOPED_TRACE (r.id);
        EXPECT_EQ (f.unitKind, r.unitKind);
        EXPECT_EQ (f.syncKind, r.syncKind);
        EXPECT_EQ (f.unit, r.unit);
        EXPECT_EQ (f.scale, r.scale);
        EXPECT_EQ (formatForEditing (f, r.shown), r.editText);
        if (r.range.isNotEmpty())
            EXPECT_EQ (describeRange (f), r.range);
    }

    // A sync partner is remembered with the raw value it had, on or off.
    const auto unsynced = p.format ("lfo2Rate", { { "lfo2Sync", 0.0f } });
    EXPECT_EQ (unsynced.syncParameterId, "lfo2Sync");
    EXPECT_EQ (unsynced.syncValue, 0.0f);
    // The sync switch has more than one "on" value, so the format has to keep the plain 2 and not
    // just a yes or no.
    const auto beat = p.format ("lfo2Rate", { { "lfo2Sync", 2.0f } });
    EXPECT_EQ (beat.syncValue, 2.0f);
    EXPECT_TRUE (p.format ("cutoff").syncParameterId.isEmpty());

    // Every listed value reads back as its own name, so the field opens on what sounds.
    for (const auto* id : { "lfo1Rate", "fxPhaserRate", "fxDelayTime", "lfo1Wave", "triggerMode" })
    {
        const auto f = p.format (id, { { "lfo1Sync", 1.0f }, { "fxPhaserSync", 1.0f }, { "fxDelaySync", 1.0f } });
        // Without this check, a format with an empty list would run the loop below zero times and
        // pass unnoticed.
        ASSERT_TRUE (f.isList()) << id;
        for (int i = 0; i < f.values.size(); ++i)
            EXPECT_EQ (formatForEditing (f, f.values[i]), f.names[i]) << id << " " << i;
    }
}

// One typed text and the parser's expected answer. The presets matter because a bare number takes
// the unit on display: "300" with attack at 0.25 s means 300 ms, or 0.3, while "3" with attack at
// 2 s means 3 s. A typed unit overrides the displayed one.
struct ParseRow
{
    const char* id;
    std::vector<Setting> settings;
    juce::String text;
    double value;      // expected when error is empty
    const char* error; // empty: accepted
};

void expectParses()
{
    Parameters p;
    // For text with no number at its start, such as "e5", "-" or nothing, and for an unknown name
    // in a list, such as "quarter".
    const char* notNumber = "Enter a number or a listed position.";
    // The exponent was begun but has no digits: "1e" must not quietly count as 1.
    const char* incomplete = "Incomplete number.";
    // Positions run from 1 to the number of names, so with eight divisions "0", "9" and "5.5" all
    // fail. "1/4" starts with a digit too, yet has to match as a name and not as position 1.
    const char* notListed = "Use a listed name or a whole position number.";
    // Takes a zero-based index while typed positions start at 1, so "5" expects lfoDivision (4).
    // Reading the value from the format avoids copying division values into the table.
    const auto lfoDivision = [&] (int i) { return (double) p.format ("lfo1Rate", { { "lfo1Sync", 1.0f } }).values[i]; };
    // A lone comma is a decimal separator, so "1,5" is 1.5. Large numbers fail in three distinct
    // ways: 1e999 exceeds a double, 1e300 fits a double but not a float, and 13 is merely past the
    // pitch limit.
    const std::vector<ParseRow> rows {
        // Numbers as people type them.
        { "filterDrive", {}, "1,5", 1.5, "" },
        { "filterDrive", {}, "1,000.5", 0, "Use one decimal separator, without thousands separators." },
        { "pitch", {}, minus + "3", -3.0, "" },
        { "pitch", {}, "+3", 3.0, "" },
        { "pitch", {}, "  5. ", 5.0, "" },
        { "pitch", {}, ".5", 0.5, "" },
        { "pitch", {}, "e5", 0, notNumber },
        { "pitch", {}, "-", 0, notNumber },
        { "pitch", {}, "", 0, notNumber },
        { "pitch", {}, "1e", 0, incomplete },
        { "pitch", {}, "1e+", 0, incomplete },
        { "pitch", {}, "1e999", 0, "Enter a finite number." },
        { "pitch", {}, "1e300", 0, "Enter a finite value within the allowed range." },
        { "pitch", {}, "13", 0, "Value outside the allowed range." },
        { "pitch", {}, "1.2e1", 12.0, "" },
        // Units, by the parameter's kind.
        { "attack", { { "attack", 0.25f } }, "300", 0.3, "" },
        { "attack", { { "attack", 0.25f } }, "2 s", 2.0, "" },
        { "attack", { { "attack", 0.25f } }, "300 ms", 0.3, "" },
        { "attack", { { "attack", 0.25f } }, "300MS", 0.3, "" },
        { "attack", { { "attack", 2.0f } }, "3", 3.0, "" },
        { "attack", { { "attack", 2.0f } }, "300 ms", 0.3, "" },
        { "attack", { { "attack", 0.25f } }, "300 Hz", 0, "Unit does not match this parameter (ms)." },
        { "cutoff", {}, "1.2 kHz", 1200.0, "" },
        { "cutoff", {}, "440 hz", 440.0, "" },
        { "cutoff", {}, "1.2 k", 0, "Unit does not match this parameter (Hz)." },
        { "cutoff", {}, "30", 0, "Value outside the allowed range." },
        { "fxChorusDelay", {}, "0.01 s", 10.0, "" },
        { "fxChorusDelay", {}, "10 ms", 10.0, "" },
        { "lfo1Phase", {}, "90", 0.25, "" },
        { "lfo1Phase", {}, "90 deg", 0.25, "" },
        { "lfo1Phase", {}, "90" + degree, 0.25, "" },
        { "tune", {}, "5 cents", 5.0, "" },
        { "tune", {}, "5 cent", 5.0, "" },
        { "tune", {}, "5 ct", 5.0, "" },
        { "fxPhaserMix", {}, "50 %", 0.5, "" },
        { "mainKeyFollow", {}, "1.5", 1.5, "" },
        { "mainKeyFollow", {}, "1.5 x", 0, "Unit does not match this parameter ()." },
        // Lists: a name in any letter case or a whole position.
        { "lfo1Rate", { { "lfo1Sync", 1.0f } }, "1/4", lfoDivision (4), "" },
        { "lfo1Rate", { { "lfo1Sync", 1.0f } }, "5", lfoDivision (4), "" },
        { "lfo1Rate", { { "lfo1Sync", 1.0f } }, "4 bars", lfoDivision (0), "" },
        { "lfo1Rate", { { "lfo1Sync", 1.0f } }, "5.5", 0, notListed },
        { "lfo1Rate", { { "lfo1Sync", 1.0f } }, "0", 0, notListed },
        { "lfo1Rate", { { "lfo1Sync", 1.0f } }, "9", 0, notListed },
        { "lfo1Rate", { { "lfo1Sync", 1.0f } }, "5 x", 0, notListed },
        { "lfo1Rate", { { "lfo1Sync", 1.0f } }, "quarter", 0, notNumber },
        { "filterType", {}, "4", 3.0, "" },
        { "filterType", {}, "kavro ota 24", 2.0, "" },
        { "filterType", {}, "5", 0, notListed },
        { "lfo1Wave", {}, "sample & hold", 1.0, "" },
    };
    for (const auto& r : rows)
    {
        const auto f = p.format (r.id, r.settings);
        // A value no row expects, so a parser that reports success without writing its result
        // still fails.
        double value = -12345.0;
        juce::String error;
        const bool ok = parseTypedValue (f, r.text, value, error);
        SCOPED_TRACE (juce::String (r.id) + " \"" + r.text + "\"");
        if (juce::String (r.error).isEmpty())
        {
            EXPECT_TRUE (ok) << error;
            // The tolerance allows for rounding in unit conversions such as 300 ms to 0.3 s.
            EXPECT_NEAR (value, r.value, 1e-9);
        }
        else
        {
            EXPECT_FALSE (ok);
            EXPECT_EQ (error, r.error);
        }
    }
}

// Installs a decimal-comma locale for C and C++ while it lives.
struct DecimalCommaLocale
{
    // A default-constructed std::locale copies the current global one, and members are initialised
    // before the constructor body replaces it.
    std::locale previous;
    bool installed = false;

    DecimalCommaLocale()
    {
        try
        {
            // Throws if the system lacks this locale, before anything has changed; installed then
            // stays false and the test can skip.
            std::locale::global (std::locale ("de_DE.UTF-8"));
            // With this locale C's strtod stops at the point in "1.5" and printf writes "1,5",
            // which is what the tables must not be affected by.
            std::setlocale (LC_ALL, "de_DE.UTF-8");
            installed = true;
        }
        catch (const std::runtime_error&)
        {
        }
    }

    // Also runs when the installation failed. The C side returns to "C", the locale every C
    // program starts in.
    ~DecimalCommaLocale()
    {
        std::locale::global (previous);
        std::setlocale (LC_ALL, "C");
    }
};
} // namespace

TEST (TypedValues, FormatsByParameter) { expectFormats(); }
TEST (TypedValues, ParsesNumbersUnitsAndNames) { expectParses(); }

TEST (TypedValues, SameUnderADecimalCommaLocale)
{
    // Has to outlive both calls below, since its destructor puts the old locale back.
    DecimalCommaLocale locale;
    if (! locale.installed)
        GTEST_SKIP() << "de_DE.UTF-8 is not installed (Debian's locales-all)";
    expectFormats();
    expectParses();
}
