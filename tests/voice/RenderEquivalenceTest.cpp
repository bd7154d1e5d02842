// The render entry against the generic sample loop.
//
// Two voices are set up identically; one renders through renderNextBlock (the
// dispatch, which reaches the steady-sustain renders and, once they have
// bodies of their own, the specialised renders), the other through the
// generic loop with every sample on the full path. Samples, channels, the
// buffer's clear flag and the voice state must agree bit for bit, and so must
// what both voices render afterwards (which covers the ladder and oversampler
// state no field shows).
//
// The table is oscillator pairs × voice situations × filter models. Every run
// also checks which entry and which of its forms the dispatch takes, against
// the oscillator case the row is meant to reach, and the table as a whole must
// reach every specialised entry in all three forms.

#include "RenderTestAccess.h"
#include "VoiceTestHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace kavro;
using Access = BasicSynthVoiceRenderAccess;
using Path = Access::Path;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kVoiceIndex = 3; // a voice with non-trivial analog deviations
constexpr int kStartSample = 3;
constexpr int kPreRollBlock = 64;
constexpr int kComparedSamples = 256;
constexpr int kContinuationSamples = 128;

using Settings = VoiceSettingsArray;
using Tweak = std::function<void (Settings&)>;
using Poke = std::function<void (BasicSynthVoice&, Settings)>;

// A note that reaches a settled sustain within a few milliseconds.
Settings heldNoteSettings()
{
    auto s = voicetest::defaultSettings();
    s[settingAmpAttack] = 0.004f;
    s[settingAmpDecay] = 0.006f;
    s[settingAmpSustain] = 0.7f;
    s[settingAmpRelease] = 0.05f;
    s[settingAmpVelocity] = 0.6f;
    s[settingFilterAttack] = 0.003f;
    s[settingFilterDecay] = 0.008f;
    s[settingFilterSustain] = 0.4f;
    s[settingFilterRelease] = 0.05f;
    s[settingFilterVelocity] = 0.4f;
    s[settingCutoff] = 3000.0f;
    s[settingResonance] = 0.4f;
    s[settingKeyTracking] = 0.3f;
    return s;
}

struct FilterCase
{
    const char* name;
    int model;
    int response;
};

constexpr FilterCase kFilters[] = {
    { "Ladder24", 0, 0 }, { "Ladder12", 1, 0 },   { "Ota24", 2, 0 },
    { "State12LP", 3, 0 }, { "State12BP", 3, 1 }, { "State12HP", 3, 2 },
};

// The oscillator case a row is meant to reach, by the entry's name.
enum class Case
{
    generic,
    squarePair,
    squarePairPwRamp,
    sinePair,
    harmonicSine,
    anyPair
};

std::string familyName (int model)
{
    return model == 2 ? "Ota24" : model == 3 ? "State12" : "Ladder";
}

std::string expectedEntry (Case c, int model)
{
    switch (c)
    {
        case Case::generic: return "renderGeneric";
        case Case::squarePair: return "render" + familyName (model) + "SquarePair";
        case Case::squarePairPwRamp: return "render" + familyName (model) + "SquarePairPwRamp";
        case Case::sinePair: return "render" + familyName (model) + "SinePair";
        case Case::harmonicSine: return "render" + familyName (model) + "HarmonicSine";
        case Case::anyPair: return "render" + familyName (model) + "AnyPair";
    }
    return {};
}

std::string formName (Path path)
{
    return path == Path::steady ? "Steady" : path == Path::steadyRamped ? "SteadyRamped" : "";
}

// Oscillator pairs: one per row of the render selection, the edges its
// kernels branch on, and the waveforms that only the generic render carries.
struct OscillatorPair
{
    const char* name;
    Case reaches;
    Tweak settings;
    std::function<void (BasicSynthVoice&)> beforeNote = {};
    int note = 60;
};

void harmonicSine (Settings& s)
{
    s[settingOsc1Waveform] = 0.0f;
    s[settingOsc1Character] = 0.6f;
}

const OscillatorPair kPairs[] = {
    { "SawPair", Case::anyPair, [] (Settings&) {} },
    { "SquarePair", Case::squarePair,
      [] (Settings& s) { s[settingOsc1Waveform] = 2.0f; s[settingOsc2Waveform] = 2.0f; } },
    { "SinePair", Case::sinePair,
      [] (Settings& s) {
          s[settingOsc1Waveform] = 0.0f;
          s[settingOsc1Character] = 0.0f;
          s[settingOsc2Waveform] = 0.0f;
      } },
    { "HarmonicSineAndSquare", Case::harmonicSine,
      [] (Settings& s) {
          harmonicSine (s);
          s[settingOsc2Waveform] = 2.0f;
      } },
    { "CleanSine", Case::anyPair, // the ladder input runs at 1/16
      [] (Settings& s) {
          s[settingOsc1Waveform] = 0.0f;
          s[settingOsc1Character] = 0.0f;
          s[settingOsc2Off] = 1.0f;
      } },
    // Saws above the table range, and in the plain-ramp regime.
    { "SawPairAtNote96", Case::anyPair, [] (Settings&) {}, {}, 96 },
    { "SawPairAtNote127", Case::anyPair, [] (Settings&) {}, {}, 127 },
    // The second harmonic inside its fade (about 0.22 cycles), and gone.
    { "HarmonicSinePairAtNote124", Case::harmonicSine,
      [] (Settings& s) {
          harmonicSine (s);
          s[settingOsc2Waveform] = 0.0f;
      },
      {}, 124 },
    { "HarmonicSineAndSaw", Case::harmonicSine, harmonicSine },
    { "HarmonicSineAndSawAtNote127", Case::harmonicSine, harmonicSine, {}, 127 },
    // A switched-off Sync waveform keeps its slave running.
    { "HarmonicSineBesideSilentSync", Case::harmonicSine,
      [] (Settings& s) {
          harmonicSine (s);
          s[settingOsc2Waveform] = 6.0f;
          s[settingOsc2Off] = 1.0f;
      },
      [] (BasicSynthVoice& v) { v.setSyncOscillators (0.3f, 0.5f, 1, 2); } },
    { "SawBesideSilentSync", Case::anyPair,
      [] (Settings& s) {
          s[settingOsc2Waveform] = 6.0f;
          s[settingOsc2Off] = 1.0f;
      },
      [] (BasicSynthVoice& v) { v.setSyncOscillators (0.3f, 0.5f, 1, 2); } },
    { "TriangleMorphAndSync", Case::anyPair,
      [] (Settings& s) {
          s[settingOsc1Waveform] = 3.0f;
          s[settingOsc1Character] = 0.4f;
          s[settingOsc2Waveform] = 6.0f;
      },
      [] (BasicSynthVoice& v) { v.setSyncOscillators (0.3f, 0.5f, 1, 2); } },
    { "WavetablesWithFormantLock", Case::anyPair,
      [] (Settings& s) { s[settingOsc1Waveform] = 7.0f; s[settingOsc2Waveform] = 7.0f; },
      [] (BasicSynthVoice& v) {
          v.setWavetablePositions (0.3f, 0.7f);
          v.setFormantLock (true);
      } },
    { "DualSawSubNoiseDriveAnalog", Case::anyPair,
      [] (Settings& s) {
          s[settingOsc1Waveform] = 4.0f;
          s[settingOsc1Character] = 0.5f;
          s[settingSubLevel] = 0.5f;
          s[settingSubSquare] = 1.0f;
          s[settingNoiseLevel] = 0.3f;
          s[settingNoiseColour] = 1.0f;
          s[settingDrive] = 4.0f;
          s[settingAnalogAmount] = 1.0f;
          s[settingAnalogActivity] = 0.5f;
      } },
    { "OctaveSawBypassed", Case::anyPair,
      [] (Settings& s) {
          s[settingOsc1Waveform] = 5.0f;
          s[settingOsc1Character] = 0.8f;
          s[settingFilterBypass] = 1.0f;
          s[settingSubLevel] = 0.4f;
          s[settingSubOctave] = -2.0f;
      } },
};

// One pair per oscillator case (the pulse-width ramp comes from the situations).
const std::vector<const OscillatorPair*> kOnePairPerCase { &kPairs[0], &kPairs[1], &kPairs[2], &kPairs[3] };

// Voice situations: how far the note has come and what still moves when the
// compared blocks start, with the path renderGeneric then takes.
struct Situation
{
    const char* name;
    Tweak settings;
    int preRollSamples;
    Poke poke;
    Path path;
    std::function<void (BasicSynthVoice&)> beforeNote = {};
    std::function<Case (Case)> changesCase = {};
    // The row is there for the stage-by-stage steady call driven over the output
    // knee: every specialised run of it is staged, and some run passes the knee.
    bool overTheOutputKneeByStages = false;
};

void cutoffAndResonance (Settings& s, float cutoffHz, float resonance)
{
    s[settingCutoff] = cutoffHz;
    s[settingResonance] = resonance;
}

void overTheOutputKnee (Settings& s)
{
    s[settingDrive] = 8.0f;
    s[settingAmpSustain] = 1.0f;
    s[settingOutputLevel] = 1.0f;
    s[settingAmpVelocity] = 0.0f;
    s[settingOsc1Level] = 1.0f;
}

// Both Square while OSC 2's pulse width moves: the ramp's own case.
Case squaresRamping (Case c)
{
    return c == Case::squarePair ? Case::squarePairPwRamp : c;
}

// A new OSC 2 pulse width with `stepsLeft` steps of its ramp to go.
void startPulseWidthRamp (BasicSynthVoice& v, Settings s, int stepsLeft)
{
    s[settingPulseWidth] = 0.3f;
    v.setVoiceParameters (s);
    auto& ramp = Access::pulseWidthSmoothed (v);
    ramp.countdown = stepsLeft;
    if (stepsLeft == 0)
        ramp.current = ramp.target;
}

const Situation kSituations[] = {
    { "Attack", [] (Settings& s) { s[settingAmpAttack] = 0.2f; }, 0, {}, Path::full },
    { "Decay", [] (Settings&) {}, 300, {}, Path::full },
    { "HeldNote", [] (Settings&) {}, 2400, {}, Path::steady },
    { "HeldNotePulseWidthMoving", [] (Settings&) {}, 2400,
      [] (BasicSynthVoice& v, Settings s) {
          s[settingPulseWidth] = 0.3f;
          v.setVoiceParameters (s);
      },
      Path::steady, {}, squaresRamping },
    { "PulseWidthRampWithOneStepLeft", [] (Settings&) {}, 2400,
      [] (BasicSynthVoice& v, Settings s) { startPulseWidthRamp (v, s, 1); }, Path::steady, {}, squaresRamping },
    { "PulseWidthRampJustEnded", [] (Settings&) {}, 2400,
      [] (BasicSynthVoice& v, Settings s) { startPulseWidthRamp (v, s, 0); }, Path::steady },
    { "AttackWithPulseWidthRampEndingInsideACall", [] (Settings& s) { s[settingAmpAttack] = 0.2f; }, 0,
      [] (BasicSynthVoice& v, Settings s) { startPulseWidthRamp (v, s, 7); }, Path::full, {}, squaresRamping },
    { "HeldNotePulseWidthAndVelocityMoving", [] (Settings&) {}, 2400,
      [] (BasicSynthVoice& v, Settings s) {
          startPulseWidthRamp (v, s, 200);
          Access::startVelocityRamp (v, 0.5f, 240);
      },
      Path::steadyRamped, {}, squaresRamping },
    // The sub and noise levels glide (from 0 in most pairs), so the held note
    // takes its ramped form.
    { "SourcesSwitchedMidNote", [] (Settings&) {}, 2400,
      [] (BasicSynthVoice& v, Settings s) {
          s[settingOsc2Off] = 1.0f;
          s[settingSubLevel] = 0.55f;
          s[settingNoiseLevel] = 0.25f;
          v.setVoiceParameters (s);
      },
      Path::steadyRamped },
    // OSC 2 glides down to a silent 0, where it only keeps its phase.
    { "HeldNoteLevelsFalling", [] (Settings&) {}, 2400,
      [] (BasicSynthVoice& v, Settings s) {
          s[settingOsc1Level] = 0.3f;
          s[settingOsc2Level] = 0.0f;
          v.setVoiceParameters (s);
      },
      Path::steadyRamped },
    // Loud enough that the mixer's gain and density sit at their limits: only
    // the level glides, and a steady call could run stage by stage.
    { "LevelGlideUnderASettledMixer",
      [] (Settings& s) {
          s[settingOsc1Level] = 1.0f;
          s[settingOsc2Level] = 1.0f;
          s[settingSubLevel] = 0.5f;
      },
      2400,
      [] (BasicSynthVoice& v, Settings s) {
          s[settingOsc1Level] = 0.9f;
          v.setVoiceParameters (s);
      },
      Path::steadyRamped },
    { "LevelRampsEndingInsideACall", [] (Settings&) {}, 2400,
      [] (BasicSynthVoice& v, Settings s) {
          s[settingOsc1Level] = 0.4f;
          s[settingSubLevel] = 0.3f;
          v.setVoiceParameters (s);
          Access::osc1LevelSmoothed (v).countdown = 7;
          Access::subLevelSmoothed (v).countdown = 20;
      },
      Path::steadyRamped },
    { "GlideEndingInsideACall", [] (Settings& s) { s[settingGlideTime] = 0.0009f; }, 2400,
      [] (BasicSynthVoice& v, Settings) { v.changeNoteLegato (64, 0.0f); }, Path::steady },
    { "PhasesOutsideOneCycle", [] (Settings&) {}, 2400,
      [] (BasicSynthVoice& v, Settings) {
          Access::osc1 (v).phase += 3.0 * kTwoPi;
          Access::osc2 (v).phase -= kTwoPi + 0.25;
      },
      Path::steady },
    { "HeldNoteFilterAndDriveMoving", [] (Settings&) {}, 2400,
      [] (BasicSynthVoice& v, Settings s) {
          s[settingDrive] = 3.0f;
          v.setVoiceParameters (s);
          v.setFilterCutoffAndResonance (900.0f, 0.8f);
      },
      Path::steady },
    { "HeldNoteAccentedSlide", [] (Settings&) {}, 2400,
      [] (BasicSynthVoice& v, Settings) { v.changeNoteLegato (67, 0.9f); }, Path::steady },
    { "HeldUnisonVoicePanMoving", [] (Settings&) {}, 2400,
      [] (BasicSynthVoice& v, Settings s) {
          s[settingUnisonWidth] = 0.2f;
          v.setVoiceParameters (s);
      },
      Path::steady, [] (BasicSynthVoice& v) { v.setUnisonPosition (0.6f, 4); } },
    { "HeldNoteVelocityRamp", [] (Settings&) {}, 2400,
      [] (BasicSynthVoice& v, Settings) { Access::startVelocityRamp (v, 0.5f, 240); }, Path::steadyRamped },
    { "HeldNoteDeclick", [] (Settings&) {}, 2400, [] (BasicSynthVoice& v, Settings) { v.startDeclickFade(); },
      Path::steadyRamped },
    { "HeldNoteOutputLevelMoving", [] (Settings&) {}, 2400,
      [] (BasicSynthVoice& v, Settings s) {
          s[settingOutputLevel] = 0.6f;
          s[settingAmpVelocity] = 0.2f;
          v.setVoiceParameters (s);
      },
      Path::steadyRamped },
    { "SustainFromTheFirstSampleWithFadeIn",
      [] (Settings& s) {
          s[settingAmpAttack] = 0.0f;
          s[settingAmpDecay] = 0.0f;
          s[settingFilterAttack] = 0.0f;
          s[settingFilterDecay] = 0.0f;
      },
      0, {}, Path::steadyRamped },
    { "SustainOffsetGliding", [] (Settings&) {}, 2400,
      [] (BasicSynthVoice& v, Settings) {
          v.setEnvelopeShapes ({ 0.0f, 0.0f, -0.2f, 0.0f }, { 0.0f, 0.0f, 0.1f, 0.0f });
      },
      Path::full },
    { "HardSyncAndRing", [] (Settings&) {}, 2400,
      [] (BasicSynthVoice& v, Settings) { v.setHardSyncRingMod (true, 0.6f); }, Path::steady, {},
      [] (Case) { return Case::generic; } },
    { "ReleaseToTheEnd", [] (Settings& s) { s[settingAmpRelease] = 0.002f; }, 2400,
      [] (BasicSynthVoice& v, Settings) { v.stopNote (0.0f, true); }, Path::full },
    { "SilentSustainEndsTheNote",
      [] (Settings& s) {
          s[settingAmpAttack] = 0.001f;
          s[settingAmpDecay] = 0.002f;
          s[settingAmpSustain] = 0.0f;
      },
      0, {}, Path::full },
    { "GroupMemberInSustain", [] (Settings&) {}, 2400,
      [] (BasicSynthVoice& v, Settings) { v.setRole (VoiceRole::GroupMember); }, Path::full },
    { "GroupMemberLevelsMoving", [] (Settings&) {}, 2400,
      [] (BasicSynthVoice& v, Settings s) {
          v.setRole (VoiceRole::GroupMember);
          s[settingOsc1Level] = 0.3f;
          s[settingNoiseLevel] = 0.2f;
          v.setVoiceParameters (s);
      },
      Path::full },
    { "GroupMemberDuringAWidthGlide", [] (Settings&) {}, 2400,
      [] (BasicSynthVoice& v, Settings s) {
          v.setRole (VoiceRole::GroupMember);
          startPulseWidthRamp (v, s, 200);
      },
      Path::full, {}, squaresRamping },

    // The filter stages' edges. The voices above run without drive (d = 0).
    { "LadderTrimRamping", [] (Settings&) {}, 2400, // the clean sine's OSC 2 comes in
      [] (BasicSynthVoice& v, Settings s) {
          s[settingOsc2Off] = 0.0f;
          v.setVoiceParameters (s);
      },
      Path::steady },
    { "DriveJustAboveItsMinimum", [] (Settings& s) { s[settingDrive] = 1.00005f; }, 2400, {}, Path::steady },
    { "FullDriveAtLowestResonance",
      [] (Settings& s) {
          s[settingDrive] = 8.0f;
          s[settingResonance] = 0.05f;
      },
      2400, {}, Path::steady },
    { "FullDriveWithAnalogAsymmetry",
      [] (Settings& s) {
          s[settingDrive] = 8.0f;
          s[settingAnalogAmount] = 1.0f;
      },
      2400, {}, Path::steady },
    { "Cutoff19000AtResonance005", [] (Settings& s) { cutoffAndResonance (s, 19000.0f, 0.05f); }, 2400, {},
      Path::steady },
    { "Cutoff20000AtResonance005", [] (Settings& s) { cutoffAndResonance (s, 20000.0f, 0.05f); }, 2400, {},
      Path::steady },
    { "Cutoff19000AtResonance03", [] (Settings& s) { cutoffAndResonance (s, 19000.0f, 0.3f); }, 2400, {},
      Path::steady },
    { "Cutoff20000AtResonance03", [] (Settings& s) { cutoffAndResonance (s, 20000.0f, 0.3f); }, 2400, {},
      Path::steady },
    // Everything held still at full level: the steady calls run stage by stage and
    // saturate the output there.
    { "OverTheOutputKnee", overTheOutputKnee, 2400, {}, Path::steady, {}, {}, true },
    { "OverTheOutputKneeVelocityRamp", overTheOutputKnee, 2400,
      [] (BasicSynthVoice& v, Settings) { Access::startVelocityRamp (v, 0.5f, 240); }, Path::steadyRamped, {}, {},
      true },
    { "ResonanceChangedCutoffKept", [] (Settings&) {}, 2400,
      [] (BasicSynthVoice& v, Settings s) {
          s[settingResonance] = 0.75f;
          v.setVoiceParameters (s);
      },
      Path::steady },
};

//==============================================================================
// Two voices built, set and played identically.
struct TwinVoices
{
    explicit TwinVoices (double rate = kRate) : a (rate, kVoiceIndex), b (rate, kVoiceIndex)
    {
        for (auto* v : { a.voice, b.voice })
            Access::detuneRandom (*v).setSeed (1);
    }

    template <typename Fn>
    void forBoth (Fn&& fn)
    {
        fn (a);
        fn (b);
    }

    voicetest::PreparedVoice a;
    voicetest::PreparedVoice b;
};

void preRoll (BasicSynthVoice& v, int numSamples)
{
    juce::AudioBuffer<float> scratch (2, kPreRollBlock);
    for (int done = 0; done < numSamples; done += kPreRollBlock)
        Access::renderGenericWithoutHandOver (v, scratch, 0, std::min (kPreRollBlock, numSamples - done));
}

// Cleared buffers keep their clear flag until something writes; the others
// hold a pattern that the voices must add to.
void fillBuffer (juce::AudioBuffer<float>& buffer, bool cleared)
{
    buffer.clear();
    if (cleared)
        return;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, 0.01f * (float) ((i * 7 + ch * 3) % 11) - 0.05f);
}

::testing::AssertionResult sameBits (const juce::AudioBuffer<float>& x, const juce::AudioBuffer<float>& y)
{
    if (x.hasBeenCleared() != y.hasBeenCleared())
        return ::testing::AssertionFailure() << "clear flags differ";
    for (int ch = 0; ch < x.getNumChannels(); ++ch)
        for (int i = 0; i < x.getNumSamples(); ++i)
            if (std::memcmp (x.getReadPointer (ch) + i, y.getReadPointer (ch) + i, sizeof (float)) != 0)
                return ::testing::AssertionFailure() << "channel " << ch << " sample " << i << ": "
                                                     << x.getSample (ch, i) << " vs " << y.getSample (ch, i);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult sameState (const BasicSynthVoice& x, const BasicSynthVoice& y)
{
    const auto sx = Access::state (x);
    const auto sy = Access::state (y);
    for (size_t k = 0; k < sx.size(); ++k)
        if (sx[k].second != sy[k].second)
            return ::testing::AssertionFailure() << "voice field " << sx[k].first << " differs";
    return ::testing::AssertionSuccess();
}

// What a ladder puts out for a short burst: equal for equal ladder state.
std::vector<float> probeLadder (VoiceLadderFilter& ladder)
{
    std::vector<float> out;
    for (int i = 0; i < 32; ++i)
    {
        ladder.updateSmoothers();
        out.push_back (ladder.processSample (i % 8 < 4 ? 0.5f : -0.5f, 0));
    }
    return out;
}

struct RenderRun
{
    const OscillatorPair& pair;
    const Situation& situation;
    const FilterCase& filter;
    int numChannels;
    int blockLength;
    double rate = kRate;
};

std::string describe (const RenderRun& run)
{
    return std::string (run.pair.name) + " / " + run.situation.name + " / " + run.filter.name + " / "
         + std::to_string (run.numChannels) + " channels / blocks of " + std::to_string (run.blockLength) + " / "
         + std::to_string ((int) run.rate) + " Hz";
}

// Builds, sets and plays a voice up to the compared blocks.
void setUpVoice (const RenderRun& run, voicetest::PreparedVoice& p)
{
    auto settings = heldNoteSettings();
    settings[settingFilterModel] = (float) run.filter.model;
    settings[settingSvfResponse] = (float) run.filter.response;
    run.pair.settings (settings);
    run.situation.settings (settings);

    if (run.pair.beforeNote)
        run.pair.beforeNote (*p.voice);
    if (run.situation.beforeNote)
        run.situation.beforeNote (*p.voice);
    p.voice->setVoiceParameters (settings);
    p.synth.noteOn (1, run.pair.note, 0.8f);
    // The same time into the note at every rate.
    preRoll (*p.voice, (int) std::lround (run.situation.preRollSamples * run.rate / kRate));
    if (run.situation.poke)
        run.situation.poke (*p.voice, settings);
}

// The entry and form the row is meant to reach, e.g. "renderLadderSinePairSteady".
std::string expectedMember (const RenderRun& run)
{
    const auto c = run.situation.changesCase ? run.situation.changesCase (run.pair.reaches) : run.pair.reaches;
    return expectedEntry (c, run.filter.model) + formName (run.situation.path);
}

// What the dispatch takes for the first compared call.
std::string reachedMember (const BasicSynthVoice& v, int blockLength)
{
    return Access::chosenEntry (v) + formName (Access::pathFor (v, blockLength));
}

// Sets both voices up, renders the compared blocks and checks everything;
// returns the member the dispatch took for the first call.
std::string checkRun (const RenderRun& run)
{
    SCOPED_TRACE (describe (run));

    TwinVoices twins (run.rate);
    twins.forBoth ([&] (voicetest::PreparedVoice& p) { setUpVoice (run, p); });

    auto& dispatched = *twins.a.voice;
    auto& reference = *twins.b.voice;

    const auto reached = reachedMember (dispatched, run.blockLength);
    if (run.blockLength > 0)
    {
        EXPECT_EQ (reached, expectedMember (run));
    }
    if (run.situation.overTheOutputKneeByStages && run.blockLength > 0
        && Access::chosenEntry (dispatched) != "renderGeneric")
    {
        EXPECT_TRUE (Access::runsByStages (dispatched, run.blockLength)) << "the staged steady call";
    }

    const int calls = run.blockLength > 0 ? kComparedSamples / run.blockLength : 4;
    for (int call = 0; call < calls; ++call)
    {
        juce::AudioBuffer<float> x (run.numChannels, run.blockLength + 2 * kStartSample);
        juce::AudioBuffer<float> y (run.numChannels, run.blockLength + 2 * kStartSample);
        fillBuffer (x, call % 3 == 0);
        fillBuffer (y, call % 3 == 0);

        dispatched.renderNextBlock (x, kStartSample, run.blockLength);
        Access::renderGenericWithoutHandOver (reference, y, kStartSample, run.blockLength);

        EXPECT_TRUE (sameBits (x, y)) << "call " << call;
        if (::testing::Test::HasFailure())
            return reached;
    }
    EXPECT_TRUE (sameState (dispatched, reference));

    juce::AudioBuffer<float> x (2, kContinuationSamples), y (2, kContinuationSamples);
    fillBuffer (x, true);
    fillBuffer (y, true);
    Access::renderGenericWithoutHandOver (dispatched, x, 0, kContinuationSamples);
    Access::renderGenericWithoutHandOver (reference, y, 0, kContinuationSamples);
    EXPECT_TRUE (sameBits (x, y)) << "after the compared blocks";
    return reached;
}

template <typename Fn>
void forEachTableRun (Fn&& fn)
{
    for (const auto& pair : kPairs)
        for (const auto& situation : kSituations)
            for (const auto& filter : kFilters)
                fn (RenderRun { pair, situation, filter, 2, 16 });
}
} // namespace

//==============================================================================
// Every pair in every situation and model, into stereo in 16-sample calls as
// the synthesiser renders.
TEST (RenderEquivalence, EveryVoiceStateMatchesTheGenericLoop)
{
    forEachTableRun ([] (const RenderRun& run) { checkRun (run); });
}

// Each of the 45 specialised members (15 entries, each with its Steady and
// SteadyRamped form) is the dispatch's choice in at least one run of the table.
TEST (RenderEquivalence, TheTableReachesEverySpecialisedMember)
{
    std::set<std::string> reached;
    forEachTableRun ([&reached] (const RenderRun& run) {
        voicetest::PreparedVoice p (kRate, kVoiceIndex);
        Access::detuneRandom (*p.voice).setSeed (1);
        setUpVoice (run, p);
        reached.insert (reachedMember (*p.voice, run.blockLength));
    });

    for (const auto& entry : Access::specialisedEntries())
        for (const auto* form : { "", "Steady", "SteadyRamped" })
            EXPECT_EQ (reached.count (entry.name + form), 1u) << entry.name + form << " is reached by no run";
}

// The rows for the staged steady call over the output knee get there: in some
// run of each, a staged call's output passes the knee.
TEST (RenderEquivalence, TheKneeRowsSaturateInTheStagedCall)
{
    for (const auto& situation : kSituations)
    {
        if (! situation.overTheOutputKneeByStages)
            continue;
        bool passed = false;
        for (const auto& pair : kPairs)
            for (const auto& filter : kFilters)
            {
                const RenderRun run { pair, situation, filter, 2, 16 };
                voicetest::PreparedVoice p (kRate, kVoiceIndex);
                setUpVoice (run, p);
                if (Access::chosenEntry (*p.voice) == "renderGeneric" || ! Access::runsByStages (*p.voice, 16))
                    continue;
                const float knee = Access::outputKneeThreshold (*p.voice);
                for (int call = 0; call < 32; ++call) // 10 ms
                {
                    juce::AudioBuffer<float> out (2, 16);
                    out.clear();
                    p.voice->renderNextBlock (out, 0, 16);
                    passed = passed || out.getMagnitude (0, 16) > knee;
                }
            }
        EXPECT_TRUE (passed) << situation.name;
    }
}

// Away from 48 kHz the coefficient routine keeps the cutoff below half the
// rate (22.05 kHz) and the ramps and fades run longer in samples (96 kHz).
TEST (RenderEquivalence, OtherSampleRates)
{
    for (double rate : { 22050.0, 96000.0 })
        for (const auto* pair : { &kPairs[0], &kPairs[1] })
            for (const auto& situation : kSituations)
                for (const auto& filter : kFilters)
                    checkRun ({ *pair, situation, filter, 2, 16, rate });
}

// Channel counts and call lengths, where the frame differs: no output, mono
// (no pan), a third channel left alone, calls of 0 and 1 samples; for each
// oscillator case (the pulse-width ramp comes from the situations), one filter
// per family.
class EveryChannelCountAndCallLength : public ::testing::TestWithParam<const OscillatorPair*>
{
};

TEST_P (EveryChannelCountAndCallLength, MatchesTheGenericLoop)
{
    for (const auto& situation : kSituations)
        for (const auto* filter : { &kFilters[0], &kFilters[2], &kFilters[3] })
            for (int numChannels : { 0, 1, 2, 3 })
                for (int blockLength : { 0, 1, 16, 64 })
                    checkRun ({ *GetParam(), situation, *filter, numChannels, blockLength });
}

INSTANTIATE_TEST_SUITE_P (RenderEquivalence, EveryChannelCountAndCallLength, ::testing::ValuesIn (kOnePairPerCase),
                          [] (const auto& testInfo) { return std::string (testInfo.param->name); });

//==============================================================================
// A bus voice of a unison group runs envelopes, filter and amplifier over the
// group's summed members. Each bus entry, reached through renderNextBlock's
// model switch, against the same loop with the model read per sample and
// every call on the full path (renderGroupBusAnyModel's own loop).

namespace
{
// A fixed member sum, read 16 samples at a time as the group hands it over.
const std::vector<float>& memberSignal()
{
    static const std::vector<float> signal = [] {
        std::vector<float> x (4096);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = 0.6f * (float) std::sin (0.05 * (double) i) + 0.35f * (float) std::sin (0.31 * (double) i);
        return x;
    }();
    return signal;
}

float* busChunk (int call)
{
    return const_cast<float*> (memberSignal().data()) + (call * 16) % 4000;
}

// Bus filters: the six voice filter cases and two models outside the four.
constexpr FilterCase kBusFilters[] = {
    { "Ladder24", 0, 0 },  { "Ladder12", 1, 0 },  { "Ota24", 2, 0 },        { "State12LP", 3, 0 },
    { "State12BP", 3, 1 }, { "State12HP", 3, 2 }, { "ModelFourHP", 4, 2 }, { "ModelMinusOne", -1, 0 },
};

struct BusSituation
{
    const char* name;
    Tweak settings;
    int preRollSamples;
    Poke poke;
    Path path;
};

const BusSituation kBusSituations[] = {
    { "Attack", [] (Settings& s) { s[settingAmpAttack] = 0.2f; }, 0, {}, Path::full },
    { "HeldNote", [] (Settings&) {}, 2400, {}, Path::steady },
    { "HeldNoteVelocityRamp", [] (Settings&) {}, 2400,
      [] (BasicSynthVoice& v, Settings) { Access::startVelocityRamp (v, 0.4f, 240); }, Path::steadyRamped },
    { "HeldNoteDeclick", [] (Settings&) {}, 2400, [] (BasicSynthVoice& v, Settings) { v.startDeclickFade(); },
      Path::steadyRamped },
    { "HeldNoteOutputLevelMoving", [] (Settings&) {}, 2400,
      [] (BasicSynthVoice& v, Settings s) {
          s[settingOutputLevel] = 0.6f;
          v.setVoiceParameters (s);
      },
      Path::steadyRamped },
    { "SustainFromTheFirstSampleWithFadeIn",
      [] (Settings& s) {
          s[settingAmpAttack] = 0.0f;
          s[settingAmpDecay] = 0.0f;
          s[settingFilterAttack] = 0.0f;
          s[settingFilterDecay] = 0.0f;
      },
      0, {}, Path::steadyRamped },
    { "MixerAndFilterRampsMoving", [] (Settings&) {}, 2400,
      [] (BasicSynthVoice& v, Settings s) {
          s[settingDrive] = 3.0f;
          v.setVoiceParameters (s);
          v.setFilterCutoffAndResonance (900.0f, 0.8f);
      },
      Path::steady },
    // Ramps the bus voice keeps moving without using them; its members'
    // levels shape nothing it renders, so they leave it steady.
    { "GlideWidthGatesAndLevelsMoving", [] (Settings& s) { s[settingGlideTime] = 0.01f; }, 2400,
      [] (BasicSynthVoice& v, Settings s) {
          s[settingPulseWidth] = 0.3f;
          s[settingOsc2Off] = 1.0f;
          s[settingOsc1Level] = 0.3f;
          s[settingNoiseLevel] = 0.2f;
          v.setVoiceParameters (s);
          v.changeNoteLegato (64, 0.0f);
      },
      Path::steady },
    { "AccentRunning", [] (Settings&) {}, 2400,
      [] (BasicSynthVoice& v, Settings) { v.changeNoteLegato (67, 0.9f); }, Path::steady },
    { "ReleaseEndingInsideAChunk", [] (Settings& s) { s[settingAmpRelease] = 0.002f; }, 2400,
      [] (BasicSynthVoice& v, Settings) { v.stopNote (0.0f, true); }, Path::full },
    { "CleanSineLadderTrim", // the members' settings put the ladder input at 1/16
      [] (Settings& s) {
          s[settingOsc1Waveform] = 0.0f;
          s[settingOsc1Character] = 0.0f;
          s[settingOsc2Off] = 1.0f;
      },
      2400, {}, Path::steady },
    { "FullDriveWithAnalogAsymmetry",
      [] (Settings& s) {
          s[settingDrive] = 8.0f;
          s[settingAnalogAmount] = 1.0f;
      },
      2400, {}, Path::steady },
    { "Cutoff20000AtResonance005", [] (Settings& s) { cutoffAndResonance (s, 20000.0f, 0.05f); }, 2400, {},
      Path::steady },
    { "Bypassed", [] (Settings& s) { s[settingFilterBypass] = 1.0f; }, 2400, {}, Path::steady },
};

std::string busFormName (const BasicSynthVoice& v, int numSamples)
{
    return Access::busEntry (v) + formName (Access::pathFor (v, numSamples, true));
}

// Plays a bus voice up to the compared chunks, fed by the member signal.
void setUpBusVoice (const BusSituation& situation, const FilterCase& filter, voicetest::PreparedVoice& p)
{
    auto settings = heldNoteSettings();
    settings[settingFilterModel] = (float) std::clamp (filter.model, 0, 3);
    settings[settingSvfResponse] = (float) filter.response;
    situation.settings (settings);

    auto& v = *p.voice;
    v.setRole (VoiceRole::GroupBus);
    v.setVoiceParameters (settings);
    if (filter.model < 0 || filter.model > 3)
        Access::setFilterModel (v, filter.model);
    p.synth.noteOn (1, 60, 0.8f);

    juce::AudioBuffer<float> scratch (1, 16);
    for (int call = 0; call * 16 < situation.preRollSamples; ++call)
    {
        Access::busInput (v) = busChunk (call);
        Access::renderBusWithoutHandOver (v, scratch, 0, 16);
    }
    if (situation.poke)
        situation.poke (v, settings);
}

// Renders `calls` chunks of `length` samples through the dispatch and the
// reference and compares samples, clear flags and, at the end, every field.
::testing::AssertionResult busChunksMatch (BasicSynthVoice& dispatched, BasicSynthVoice& reference, int calls,
                                           int numChannels = 1, int length = 16, int firstCall = 0)
{
    for (int call = firstCall; call < firstCall + calls; ++call)
    {
        juce::AudioBuffer<float> x (numChannels, 16), y (numChannels, 16);
        fillBuffer (x, call % 3 == 0);
        fillBuffer (y, call % 3 == 0);
        Access::busInput (dispatched) = busChunk (call);
        Access::busInput (reference) = busChunk (call);
        dispatched.renderNextBlock (x, 0, length);
        Access::renderBusWithoutHandOver (reference, y, 0, length);
        if (auto same = sameBits (x, y); ! same)
            return same << " (call " << call << ")";
    }
    return sameState (dispatched, reference);
}

// Runs one row; returns the member the dispatch took for the first chunk.
std::string checkBusRun (const BusSituation& situation, const FilterCase& filter, int numChannels = 1,
                         int length = 16)
{
    SCOPED_TRACE (std::string (situation.name) + " / " + filter.name + " / " + std::to_string (numChannels)
                  + " channels / " + std::to_string (length) + " samples");

    TwinVoices twins;
    twins.forBoth ([&] (voicetest::PreparedVoice& p) { setUpBusVoice (situation, filter, p); });
    auto& dispatched = *twins.a.voice;
    auto& reference = *twins.b.voice;

    const auto reached = busFormName (dispatched, length);
    if (length > 0)
    {
        EXPECT_EQ (Access::pathFor (dispatched, length, true), situation.path);
    }

    EXPECT_TRUE (busChunksMatch (dispatched, reference, 16, numChannels, length));
    // The continuation covers what no field shows (the ladder's own state).
    EXPECT_TRUE (busChunksMatch (dispatched, reference, 8, 1, 16, 100));
    return reached;
}
} // namespace

TEST (RenderEquivalence, GroupBusVoicesMatchTheRunTimeModelLoop)
{
    std::set<std::string> reached;
    for (const auto& situation : kBusSituations)
        for (const auto& filter : kBusFilters)
            reached.insert (checkBusRun (situation, filter));

    // All five bus entries, each with its Steady and SteadyRamped form.
    for (const auto* entry : { "renderGroupBusLadder24", "renderGroupBusLadder12", "renderGroupBusOta24",
                               "renderGroupBusState12", "renderGroupBusAnyModel" })
        for (const auto* form : { "", "Steady", "SteadyRamped" })
            EXPECT_EQ (reached.count (std::string (entry) + form), 1u) << entry << form << " is reached by no run";
}

TEST (RenderEquivalence, GroupBusVoicesAtEveryChannelCountAndCallLength)
{
    for (const auto* situation : { &kBusSituations[0], &kBusSituations[1], &kBusSituations[3] })
        for (const auto* filter : { &kBusFilters[0], &kBusFilters[2], &kBusFilters[5] })
            for (int numChannels : { 0, 2 })
                for (int length : { 0, 1, 7 })
                    checkBusRun (*situation, *filter, numChannels, length);
}

// Model changes between chunks of one held note: each leg through its own
// entry; OTA 24 and State 12 share their first stage, and neither touches the
// ladder's drive-compensation memo.
TEST (RenderEquivalence, GroupBusModelChangesBetweenChunks)
{
    const std::vector<int> legs[] = { { 2, 3, 2 }, { 0, 2, 3, 0 }, { 1, 3, 2, 1 } };
    for (const auto& models : legs)
    {
        const auto drive = [] (Settings& s) { s[settingDrive] = 4.0f; };
        const BusSituation driven { "Driven", drive, 2400, {}, Path::steady };
        auto settings = heldNoteSettings();
        drive (settings);

        TwinVoices twins;
        twins.forBoth ([&] (voicetest::PreparedVoice& p) {
            setUpBusVoice (driven, { "First", models.front(), 0 }, p);
        });
        auto& dispatched = *twins.a.voice;
        auto& reference = *twins.b.voice;

        int call = 0;
        std::vector<std::uint64_t> memo;
        for (int model : models)
        {
            SCOPED_TRACE ("model " + std::to_string (model) + " at call " + std::to_string (call));
            settings[settingFilterModel] = (float) model;
            dispatched.setVoiceParameters (settings);
            reference.setVoiceParameters (settings);

            if (model >= 2 && ! memo.empty())
            {
                EXPECT_EQ (Access::ladderCompensation (dispatched), memo);
            }
            ASSERT_TRUE (busChunksMatch (dispatched, reference, 6, 1, 16, call));
            call += 6;
            if (model >= 2 && ! memo.empty())
            {
                EXPECT_EQ (Access::ladderCompensation (dispatched), memo) << "the memo moved";
            }
            if (model < 2)
                memo = Access::ladderCompensation (dispatched);
        }
    }
}

// What the bus body computes of its input: the members have saturated and
// faded their sum already, so a bypassed bus voice only amplifies it, by the
// output level, the envelope and the velocity, even while its own fade-in
// still runs and with this voice's output tolerance away from 1.
TEST (GroupBusRender, ABypassedBusVoiceOnlyAmplifiesItsInput)
{
    for (const auto* situation : { &kBusSituations[1], &kBusSituations[5] })
    {
        SCOPED_TRACE (situation->name);
        voicetest::PreparedVoice p (kRate, kVoiceIndex);
        auto bypassed = *situation;
        bypassed.settings = [situation] (Settings& s) {
            situation->settings (s);
            s[settingFilterBypass] = 1.0f;
            s[settingAnalogAmount] = 1.0f; // the output tolerance away from 1
        };
        setUpBusVoice (bypassed, kBusFilters[3], p);
        auto& v = *p.voice;

        juce::AudioBuffer<float> out (1, 16);
        out.clear();
        Access::busInput (v) = busChunk (40);
        v.renderNextBlock (out, 0, 16);

        // Both envelopes hold their sustain: the level stands for the chunk.
        const float gain = Access::outputLevelTarget (v)
                         * (Access::ampEnvelope (v).level
                            * velocityGain (Access::ampVelocityTarget (v), Access::velocity (v)));
        ASSERT_NE (Access::outputScale (v), 1.0f); // the tolerance the members apply
        // The bypass blend z + (x − z) leaves x within rounding.
        for (int i = 0; i < 16; ++i)
        {
            const float expected = busChunk (40)[i] * gain;
            EXPECT_NEAR (out.getSample (0, i), expected, 1.0e-6f * std::abs (expected) + 1.0e-9f) << "sample " << i;
        }
    }
}

// Without its input, or once its note has ended, a bus voice writes nothing
// and changes nothing; a release ends the note inside a chunk, leaving the
// rest of the chunk alone and the filter envelope idle.
TEST (GroupBusRender, NothingWithoutInputOrNoteAndTheEndInsideAChunk)
{
    for (const auto& filter : kBusFilters)
    {
        SCOPED_TRACE (filter.name);
        voicetest::PreparedVoice p (kRate, kVoiceIndex);
        setUpBusVoice (kBusSituations[9], filter, p); // released
        auto& v = *p.voice;

        const auto untouchedBy = [&v] (float* input) {
            Access::busInput (v) = input;
            const auto before = Access::state (v);
            juce::AudioBuffer<float> x (1, 16);
            fillBuffer (x, false);
            const juce::AudioBuffer<float> pattern (x);
            v.renderNextBlock (x, 0, 16);
            return sameBits (x, pattern) && Access::state (v) == before;
        };
        EXPECT_TRUE (untouchedBy (nullptr));

        int call = 0;
        juce::AudioBuffer<float> x (1, 16);
        for (; v.isVoiceActive() && call < 200; ++call)
        {
            x.clear();
            x.setSample (0, 0, 0.0f); // zeros, not marked clear: the tail stays visible
            Access::busInput (v) = busChunk (call);
            v.renderNextBlock (x, 0, 16);
        }
        ASSERT_FALSE (v.isVoiceActive());
        EXPECT_EQ (Access::filterEnvelope (v).stage, EnvelopeStage::Idle);

        // A twin rendered a sample at a time tells the sample m of the end:
        // the last chunk stays zero after it.
        voicetest::PreparedVoice q (kRate, kVoiceIndex);
        setUpBusVoice (kBusSituations[9], filter, q);
        juce::AudioBuffer<float> one (1, 1);
        int rendered = 0;
        for (; q.voice->isVoiceActive() && rendered < 200 * 16; ++rendered)
        {
            Access::busInput (*q.voice) = busChunk (rendered / 16) + rendered % 16;
            q.voice->renderNextBlock (one, 0, 1);
        }
        ASSERT_EQ ((rendered - 1) / 16, call - 1);
        for (int i = (rendered - 1) % 16 + 1; i < 16; ++i)
            EXPECT_EQ (x.getSample (0, i), 0.0f) << "sample " << i << " after the end";

        EXPECT_TRUE (untouchedBy (busChunk (call)));
    }
}

// A model outside the four renders the State 12 stage at its low-pass output
// whatever the response, with State 12's make-up and top-end blend and no
// drive compensation: the same samples as State 12 low-pass.
TEST (GroupBusRender, AModelOutsideTheFourRendersState12LowPass)
{
    for (int model : { 4, -1 })
    {
        SCOPED_TRACE (model);
        TwinVoices twins;
        const BusSituation situation { "DrivenAtTheTop",
                                       [] (Settings& s) {
                                           s[settingDrive] = 5.0f;
                                           cutoffAndResonance (s, 20000.0f, 0.05f);
                                       },
                                       2400, {}, Path::steady };
        setUpBusVoice (situation, { "LowPass", 3, 0 }, twins.b);
        setUpBusVoice (situation, { "Outside", model, 2 }, twins.a);
        const auto memo = Access::ladderCompensation (*twins.a.voice);

        for (int call = 0; call < 24; ++call)
        {
            juce::AudioBuffer<float> x (1, 16), y (1, 16);
            x.clear();
            y.clear();
            Access::busInput (*twins.a.voice) = busChunk (call);
            Access::busInput (*twins.b.voice) = busChunk (call);
            twins.a.voice->renderNextBlock (x, 0, 16);
            twins.b.voice->renderNextBlock (y, 0, 16);
            ASSERT_TRUE (sameBits (x, y)) << "call " << call;
        }
        EXPECT_EQ (Access::ladderCompensation (*twins.a.voice), memo);
    }
}

// Filter model and State 12 response changes between calls of one held note:
// each leg renders through its own family against the generic loop, the
// ladder clears only on a change between its two modes, and a family that
// does not use the ladder (or its compensation memo) leaves both as they were.
TEST (RenderEquivalence, FilterChangesWithinANote)
{
    struct Leg
    {
        int model;
        int response = 0;
    };
    struct Sequence
    {
        const char* name;
        std::vector<Leg> legs;
    };
    const Sequence sequences[] = {
        { "Ladder24 to Ladder12", { { 0 }, { 1 } } },
        { "Ladder12 to Ladder24", { { 1 }, { 0 } } },
        { "Ladder24 to State12 and back", { { 0 }, { 3 }, { 0 } } },
        { "State12 low-pass to high-pass", { { 3, 0 }, { 3, 2 } } },
        { "State12 band-pass to OTA24", { { 3, 1 }, { 2 } } },
        { "OTA24 to State12 and back", { { 2 }, { 3 }, { 2 } } },
    };

    for (const auto& sequence : sequences)
    {
        SCOPED_TRACE (sequence.name);
        auto settings = heldNoteSettings();
        settings[settingDrive] = 3.0f; // the ladder memo holds a value

        TwinVoices twins;
        twins.forBoth ([&] (voicetest::PreparedVoice& p) {
            settings[settingFilterModel] = (float) sequence.legs.front().model;
            settings[settingSvfResponse] = (float) sequence.legs.front().response;
            p.voice->setVoiceParameters (settings);
            p.synth.noteOn (1, 60, 0.8f);
            preRoll (*p.voice, 2400);
        });
        auto& dispatched = *twins.a.voice;
        auto& reference = *twins.b.voice;

        for (size_t leg = 0; leg < sequence.legs.size(); ++leg)
        {
            SCOPED_TRACE ("leg " + std::to_string (leg));
            settings[settingFilterModel] = (float) sequence.legs[leg].model;
            settings[settingSvfResponse] = (float) sequence.legs[leg].response;
            for (auto* v : { &dispatched, &reference })
                v->setVoiceParameters (settings);

            const auto memoBefore = Access::ladderCompensation (dispatched);
            EXPECT_EQ (Access::chosenEntry (dispatched), expectedEntry (Case::anyPair, sequence.legs[leg].model));

            for (int call = 0; call < 8; ++call)
            {
                juce::AudioBuffer<float> x (2, 16), y (2, 16);
                fillBuffer (x, true);
                fillBuffer (y, true);
                dispatched.renderNextBlock (x, 0, 16);
                Access::renderGenericWithoutHandOver (reference, y, 0, 16);
                ASSERT_TRUE (sameBits (x, y)) << "call " << call;
            }
            ASSERT_TRUE (sameState (dispatched, reference));

            if (! isLadderModel ((FilterModel) sequence.legs[leg].model))
            {
                EXPECT_EQ (Access::ladderCompensation (dispatched), memoBefore);
            }
        }
    }
}

// While State 12 or OTA 24 renders, the ladder rests: after the calls it
// answers a probe exactly as the ladder of a twin that rendered nothing.
TEST (RenderEquivalence, TheLadderRestsWhileAnotherFamilyRenders)
{
    for (int model : { 2, 3 })
    {
        SCOPED_TRACE (familyName (model));
        auto settings = heldNoteSettings();
        settings[settingDrive] = 3.0f;

        TwinVoices twins;
        twins.forBoth ([&] (voicetest::PreparedVoice& p) {
            p.voice->setVoiceParameters (settings);
            p.synth.noteOn (1, 60, 0.8f);
            preRoll (*p.voice, 2400);
            settings[settingFilterModel] = (float) model;
            p.voice->setVoiceParameters (settings);
            settings[settingFilterModel] = 0.0f;
        });

        juce::AudioBuffer<float> buffer (2, 16);
        for (int call = 0; call < 8; ++call)
            twins.a.voice->renderNextBlock (buffer, 0, 16);

        EXPECT_EQ (probeLadder (Access::ladder (*twins.a.voice)), probeLadder (Access::ladder (*twins.b.voice)));
    }
}

//==============================================================================
// The frame

TEST (VoiceRenderFrame, InactiveVoiceAndPlaceholderLeaveEverythingAlone)
{
    voicetest::PreparedVoice inactive (kRate, kVoiceIndex);
    voicetest::PreparedVoice leader (kRate, kVoiceIndex + 1);
    voicetest::PreparedVoice placeholder (kRate, kVoiceIndex);
    placeholder.voice->setVoiceParameters (heldNoteSettings());
    placeholder.synth.noteOn (1, 60, 0.8f);
    VoiceAccess::stackLeader (*placeholder.voice) = leader.voice;

    for (auto* voice : { inactive.voice, placeholder.voice })
    {
        for (bool cleared : { true, false })
        {
            juce::AudioBuffer<float> buffer (2, 64);
            fillBuffer (buffer, cleared);
            const juce::AudioBuffer<float> untouched (buffer);
            const auto before = Access::state (*voice);

            voice->renderNextBlock (buffer, 0, 64);

            EXPECT_TRUE (sameBits (buffer, untouched));
            EXPECT_EQ (buffer.hasBeenCleared(), cleared);
            EXPECT_EQ (Access::state (*voice), before);
        }
    }
}

TEST (VoiceRenderFrame, ZeroSampleCallAdvancesNothingButMarksTheBuffer)
{
    voicetest::PreparedVoice p (kRate, kVoiceIndex);
    p.voice->setVoiceParameters (heldNoteSettings());
    p.synth.noteOn (1, 60, 0.8f);
    preRoll (*p.voice, 2400);

    const auto before = Access::state (*p.voice);
    juce::AudioBuffer<float> buffer (2, 8);
    buffer.clear();
    p.voice->renderNextBlock (buffer, 0, 0);

    EXPECT_FALSE (buffer.hasBeenCleared());
    EXPECT_EQ (Access::state (*p.voice), before);
}

// The sample that makes the amp envelope idle is the note's last; the voice is
// free before the next call, and that call writes nothing.
TEST (VoiceRenderFrame, NoteEndsWhenTheAmpEnvelopeGoesIdle)
{
    voicetest::PreparedVoice p (kRate, kVoiceIndex);
    auto settings = heldNoteSettings();
    settings[settingAmpRelease] = 0.001f; // 48 samples
    p.voice->setVoiceParameters (settings);
    p.synth.noteOn (1, 60, 0.8f);
    preRoll (*p.voice, 2400);
    p.voice->stopNote (0.0f, true);
    ASSERT_EQ (Access::ampEnvelope (*p.voice).stage, EnvelopeStage::Release);

    juce::AudioBuffer<float> buffer (2, 128);
    fillBuffer (buffer, false);
    const juce::AudioBuffer<float> before (buffer);
    p.voice->renderNextBlock (buffer, 0, 128);

    EXPECT_FALSE (p.voice->isVoiceActive());
    EXPECT_EQ (Access::ampEnvelope (*p.voice).stage, EnvelopeStage::Idle);
    EXPECT_EQ (Access::filterEnvelope (*p.voice).stage, EnvelopeStage::Idle);
    EXPECT_EQ (Access::filterEnvelope (*p.voice).level, 0.0f);

    int lastWritten = -1;
    for (int i = 0; i < 128; ++i)
        if (buffer.getSample (0, i) != before.getSample (0, i))
            lastWritten = i;
    EXPECT_GT (lastWritten, 40);
    EXPECT_LT (lastWritten, 60);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = lastWritten + 1; i < 128; ++i)
            EXPECT_EQ (buffer.getSample (ch, i), before.getSample (ch, i));

    juce::AudioBuffer<float> next (2, 64);
    fillBuffer (next, false);
    const juce::AudioBuffer<float> untouched (next);
    p.voice->renderNextBlock (next, 0, 64);
    EXPECT_TRUE (sameBits (next, untouched));
}

// A settled voice keeps its steady path from block to block and only leaves it
// when something moves the envelopes.
TEST (VoiceRenderFrame, HeldNoteMovesBetweenThePathsAtCallBoundaries)
{
    voicetest::PreparedVoice p (kRate, kVoiceIndex);
    auto& v = *p.voice;
    v.setVoiceParameters (heldNoteSettings());
    p.synth.noteOn (1, 60, 0.8f);
    EXPECT_EQ (Access::pathFor (v, 16), Path::full);

    juce::AudioBuffer<float> buffer (2, 16);
    for (int i = 0; i < 150; ++i)
        v.renderNextBlock (buffer, 0, 16);
    EXPECT_EQ (Access::pathFor (v, 16), Path::steady);

    Access::startVelocityRamp (v, 0.3f, 240); // 5 ms
    EXPECT_EQ (Access::pathFor (v, 16), Path::steadyRamped);
    for (int i = 0; i < 16; ++i)
        v.renderNextBlock (buffer, 0, 16);
    EXPECT_EQ (Access::pathFor (v, 16), Path::steady);

    v.stopNote (0.0f, true);
    EXPECT_EQ (Access::pathFor (v, 16), Path::full);
    EXPECT_EQ (Access::pathFor (v, 0), Path::full);
}

// Until the group has voices its bus pair is silent, so a leader renders one
// chunk (carrying its declick) and then leaves the group, free.
TEST (VoiceRenderFrame, GroupLeaderWithASilentBusPairLeavesTheGroupAfterOneChunk)
{
    for (int numChannels : { 1, 2 })
    {
        SCOPED_TRACE (std::to_string (numChannels) + " channels");
        voicetest::PreparedVoice p (kRate, kVoiceIndex, true);
        auto& v = *p.voice;
        v.setVoiceParameters (heldNoteSettings());
        p.synth.noteOn (1, 60, 0.8f);
        preRoll (v, 2400);
        v.startDeclickFade();
        const auto held = VoiceAccess::fadeOutStart (v);
        ASSERT_NE (held[0], 0.0f);
        VoiceAccess::groupSize (v) = 4;

        juce::AudioBuffer<float> buffer (numChannels, 64);
        fillBuffer (buffer, false);
        const juce::AudioBuffer<float> before (buffer);
        v.renderNextBlock (buffer, 0, 64);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            EXPECT_NE (buffer.getSample (ch, 0), before.getSample (ch, 0));
            EXPECT_NE (buffer.getSample (ch, 15), before.getSample (ch, 15));
            for (int i = 16; i < 64; ++i)
                EXPECT_EQ (buffer.getSample (ch, i), before.getSample (ch, i));
        }
        EXPECT_FALSE (v.isVoiceActive());
        EXPECT_EQ (VoiceAccess::groupSize (v), 0);
        EXPECT_EQ (Access::ampEnvelope (v).stage, EnvelopeStage::Idle);
        EXPECT_EQ (Access::filterEnvelope (v).stage, EnvelopeStage::Idle);
    }
}
