// The status display's value texts, as tables of the synthesizer's own examples; once more
// with a decimal-comma locale installed, as a host may do.

#include "editor/ParameterTexts.h"
#include "engine/TempoDivisions.h"

#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <locale>

using namespace kavro::ui;

namespace
{
// Runs the value formatters over one table of calls and expected texts, first in the process's own
// locale and then under German number rules. The table is built by cases(), and expectAll() makes
// each call and compares the result, so both tests apply the same expectations. The second test
// changes process-wide locale state and must put it back before it ends. Two further tests stand
// apart from the table: one checks how values map to tempo-division indices, the other which
// parameter names change in ensemble mode.
struct Case
{
    // Holds the call rather than its result, so the formatter runs when expectAll() reaches the
    // row, under the locale in force then.
    std::function<juce::String()> text;
    const char* expected;
};

// Two UTF-8 bytes but one character, so dropping one character from a text removes the whole sign.
// The explicit pointer type is needed because juce::String expects plain ASCII from an ordinary
// char pointer.
const juce::String degree (juce::CharPointer_UTF8 ("\xc2\xb0"));

// Rows cover out-of-range input as well as ordinary values: 1.3 stays at 100 %, a negative time
// reads 0.0 ms, and NaN gives the first division.
std::vector<Case> cases()
{
    // Some expectations worked out: 12.5 becomes 12 and 13.5 becomes 14, so ties go to the even
    // number. A curve of 0.75 lies halfway from the neutral 0.5 to 1, hence +50%. Pulse width runs
    // from 15% at 0 to 85% at 1.
    return {
        { [] { return formatPercent (-0.2f); }, "0 %" },
        { [] { return formatPercent (1.3f); }, "100 %" },
        { [] { return formatPercent (0.125f); }, "12 %" },
        { [] { return formatPercent (0.135f); }, "14 %" },
        { [] { return formatTimeSeconds (0.05f); }, "50.0 ms" },
        { [] { return formatTimeSeconds (0.25f); }, "250 ms" },
        { [] { return formatTimeSeconds (1.5f); }, "1.500 s" },
        { [] { return formatTimeSeconds (-1.0f); }, "0.0 ms" },
        { [] { return formatGlide (0.0f, false); }, "OFF" },
        { [] { return formatGlide (0.25f, false); }, "250 ms" },
        { [] { return formatGlide (-0.4f, true); }, "LOG 40%" },
        { [] { return formatGlide (0.01f, true); }, "LINEAR" },
        { [] { return formatGlide (0.015f, true); }, "EXP 2%" },
        { [] { return formatHertz (12000.0f); }, "12000 Hz" },
        { [] { return formatFixed (1.0, 2) + "x"; }, "1.00x" },
        { [] { return formatCents (0.0); }, "0.0 ct" },
        { [] { return formatCents (-0.04); }, "0.0 ct" }, // no "-0.0"
        { [] { return formatSemitones (2.0); }, "2 st" },
        { [] { return formatOctaves (-1.0); }, "-1 oct" },
        { [] { return formatEnvelopeCurve (0.02f); }, "2%  LINEAR" },
        { [] { return formatEnvelopeCurve (0.03f); }, "3%  SOFT" },
        { [] { return formatEnvelopeCurve (-0.03f); }, "-3%  SNAPPY" },
        { [] { return formatSignedPercent (0.5); }, "50%" },
        { [] { return formatSignedPercent (-1.0); }, "-100%" },
        { [] { return formatSignedPercent (0.125); }, "12.5%" },
        { [] { return lfoWaveName (0.5); }, "Saw Down" },
        { [] { return lfoWaveName (0.99); }, "Sample & Hold" },
        { [] { return lfoWaveName (-0.1); }, "Sine" },
        { [] { return formatLfoShape (0.0, 0.5); }, "Neutral" },
        { [] { return formatLfoShape (0.0, 0.75); }, "+50% Curve" },
        { [] { return formatLfoShape (0.0, 0.0); }, "-100% Curve" },
        { [] { return formatLfoShape (4.0 / 6.0, 0.0); }, "Pulse 15%" },
        { [] { return formatLfoShape (4.0 / 6.0, 1.0); }, "Pulse 85%" },
        { [] { return formatLfoShape (5.0 / 6.0, 0.3); }, "Smooth 30%" },
        { [] { return formatLfoPhase (0.25); }, "90" },
        { [] { return formatLfoPhase (1.2); }, "360" },
        { [] { return formatLfoRate (0, 2.5); }, "2.50 Hz" },
        { [] { return formatLfoRate (1, 0.01); }, "TEMPO - 4 Bars" },
        { [] { return formatLfoRate (2, 20.0); }, "BEAT - 1/32" },
        { [] { return formatLfoRate (2, 10.0); }, "BEAT - 1/2" },
        { [] { return fxSyncDivisionName (0.01, FxSyncKind::rate); }, "1/1" },
        { [] { return fxSyncDivisionName (10.0, FxSyncKind::rate); }, "1/32" },
        { [] { return fxSyncDivisionName (0.02, FxSyncKind::delay); }, "1/1" },
        { [] { return fxSyncDivisionName (2.0, FxSyncKind::delay); }, "1/32" },
        { [] { return fxSyncDivisionName (std::nan (""), FxSyncKind::delay); }, "1/1" },
        { [] { return formatTimeMilliseconds (7.5f); }, "7.5 ms" },
        { [] { return formatTimeMilliseconds (350.0f); }, "350 ms" },
        { [] { return formatFixed (0.5, 2) + " Hz"; }, "0.50 Hz" },
        { [] { return formatDefault (-0.0); }, "0" },
    };
}

void expectAll()
{
    const auto all = cases();
    for (size_t i = 0; i < all.size(); ++i)
    {
        auto text = all[i].text();
        // The phase texts end in a degree sign.
        if (text.endsWith (degree))
            text = text.dropLastCharacters (1);
        // The zero-based row index identifies a failing row, and the remaining rows still run.
        EXPECT_EQ (text, juce::String (all[i].expected)) << i;
    }
}
} // namespace

TEST (ParameterTexts, ValueFormats)
{
    expectAll();
    // expectAll() strips the degree sign if it is there and accepts a text without it, so its
    // presence has to be checked here.
    EXPECT_TRUE (formatLfoPhase (0.25).endsWith (degree));
}

TEST (ParameterTexts, ValueFormatsUnderADecimalCommaLocale)
{
    // A default-constructed std::locale is a copy of the current global one, so this must come
    // before the change.
    const std::locale previous;
    try
    {
        std::locale::global (std::locale ("de_DE.UTF-8"));
    }
    catch (const std::runtime_error&)
    {
        // The constructor throws before the global locale is touched, so skipping here leaves
        // nothing to restore.
        GTEST_SKIP() << "de_DE.UTF-8 is not installed (Debian's locales-all)";
    }
    // C library functions such as printf take their decimal separator from this setting.
    std::setlocale (LC_ALL, "de_DE.UTF-8");
    expectAll();
    std::locale::global (previous);
    // Both locales are process-wide; left in place, the comma would reach the tests that run
    // afterwards.
    std::setlocale (LC_ALL, "C");
}

TEST (TempoDivisions, IndexRules)
{
    // The value, then the index expected from each of the three mappings.
    struct Row { float value; int lfo, rate, delay; };
    // The rows fit a linear spread over indices 0 to 7 with a different top for each mapping: 5.0
    // is a quarter of the LFO's 20 (1.75, so 2), about half of the effect rate's 10 (just under
    // 3.5, so 3) and beyond the delay's 2 (7).
    const Row rows[] = {
        { 0.01f, 0, 0, 0 }, { 20.0f, 7, 7, 7 }, { 10.0f, 3, 7, 7 }, { 0.5f, 0, 0, 2 }, { 5.0f, 2, 3, 7 },
        { -3.0f, 0, 0, 0 },
    };
    for (const auto& r : rows)
    {
        EXPECT_EQ (kavro::lfoDivisionIndex (r.value), r.lfo) << r.value;
        EXPECT_EQ (kavro::effectRateDivisionIndex (r.value), r.rate) << r.value;
        EXPECT_EQ (kavro::delayTimeDivisionIndex (r.value), r.delay) << r.value;
    }
    // Infinity falls back to the first division, unlike a large finite value such as 20, which
    // gives the last.
    EXPECT_EQ (kavro::lfoDivisionIndex (std::numeric_limits<float>::infinity()), 0);
}

TEST (ParameterTexts, EnsembleRenamesOnlyChorusParameters)
{
    juce::AudioParameterFloat chorusRate (juce::ParameterID { "fxChorusRate", 1 }, "Chorus Rate", 0.01f, 10.0f, 0.35f);
    // This name and ID also contain "Chorus", so a plain word replacement would wrongly turn it
    // into an ensemble parameter.
    juce::AudioParameterFloat reverbRate (juce::ParameterID { "fxReverbChorusRate", 1 }, "Reverb Chorus Rate", 0.01f, 1.0f, 0.1f);
    EXPECT_EQ (parameterDisplayName (chorusRate, true), "Ensemble Rate");
    EXPECT_EQ (parameterDisplayName (chorusRate, false), "Chorus Rate");
    EXPECT_EQ (parameterDisplayName (reverbRate, true), "Reverb Chorus Rate");
}
