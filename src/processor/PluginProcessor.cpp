/*
 * Builds, prepares and resets the synthesizer around the host's calls, and keeps the name and file
 * of the loaded user patch. Construction creates the voices, caches a pointer to each parameter's
 * raw value, then loads the first factory program. prepareToPlay must finish before sound is
 * produced: it spreads one checked sample rate and block size to voices, modulation and effects,
 * and raises the prepared flag last. prepareToPlay and releaseResources share one reset of notes,
 * wheels and pending loads. Patch information crosses threads under a lock, with a counter that
 * tells readers when it changed.
 */
#include "processor/PluginProcessor.h"

#include "engine/BasicSynthSound.h"
#include "processor/DetachedPrograms.h"
#include "processor/ParameterLayout.h"
#include "processor/ParameterTable.h"
#include "voice/BasicSynthVoice.h"

#include <cmath>

namespace
{
constexpr double kFallbackSampleRate = 44100.0; // Hz
// A floor, not a limit: a host announcing 512 samples still gets buffers prepared for 32768, while
// a larger announcement is kept as it is.
constexpr int kMinPreparedBlockSize = 32768;    // samples
constexpr double kTailSeconds = 8.0;

// NaN, infinity and rates of 1 Hz or less become 44100 Hz, so later divisions and filter limits
// get a finite positive rate.
double usableSampleRate (double sampleRate)
{
    return (std::isfinite (sampleRate) && sampleRate > 1.0) ? sampleRate : kFallbackSampleRate;
}

// Nearest integer ratio to 48 kHz, halves to even, at least 1.
int scopeStrideFor (double sampleRate)
{
    // 44100 Hz gives 0.92 and so 1, 96 kHz gives 2, and 120 kHz gives 2.5, which rounds to the
    // even 2. At 22050 Hz the quotient rounds to 0, and jmax lifts it to 1.
    return juce::jmax (1, (int) std::nearbyint (sampleRate / 48000.0));
}
} // namespace

KavroSynthesizerAudioProcessor::KavroSynthesizerAudioProcessor()
    : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameterTree (*this, nullptr, "PARAMETERS", kavro::createParameterLayout()),
      midiLearn (*this, parameterTree)
{
    for (int i = 0; i < kavro::kNumVoices; ++i)
    {
        // Voices get no diagnostics logger: the logger is built but never started.
        auto* voice = new BasicSynthVoice (i, nullptr);
        voice->createUnisonGroup();
        // The array keeps plain pointers for direct access by index; the destructor deletes none
        // of them, as ownership goes to the synthesiser with addVoice.
        voices[(size_t) i] = voice;
        synth.addVoice (voice);
    }

    synth.addSound (new BasicSynthSound());
    synth.setNoteStealingEnabled (true);
    // A minimum of one sample lets rendering split exactly where a MIDI event falls.
    synth.setMinimumRenderingSubdivisionSize (1, true);

    // Must come before the program load, which replaces the default values that the cache takes as
    // its first finite ones.
    cacheParameterPointers();
    loadFactoryProgram (0);
    seedModulatedDestinationValues();
}

KavroSynthesizerAudioProcessor::~KavroSynthesizerAudioProcessor() = default;

// Fills rawParameters front to back and points the named members into it. The order of the lookups
// below is therefore the order of the store, and their number must equal kNumParameters.
void KavroSynthesizerAudioProcessor::cacheParameterPointers()
{
    // The tree still holds every default here, so each last finite value starts at it.
    size_t next = 0;
    auto lookUp = [this, &next] (const juce::String& id)
    {
        jassert (next < rawParameters.size());
        auto& parameter = rawParameters[next++];
        parameter.plain = parameterTree.getRawParameterValue (id);
        jassert (parameter.plain != nullptr);
        parameter.lastFinite = parameter.plain->load();
        return &parameter;
    };

// One list entry serves as both member name and parameter ID: an entry abc sets abcParam from the
// ID "abc", so the two cannot drift apart.
#define KAVRO_LOOK_UP_PARAM_POINTER(id) id##Param = lookUp (#id);
    KAVRO_FIXED_PARAMETER_IDS (KAVRO_LOOK_UP_PARAM_POINTER)

    for (int lfo = 0; lfo < kavro::kNumLfos; ++lfo)
    {
        const auto prefix = "lfo" + juce::String (lfo + 1);
        for (int k = 0; k < kavro::kLfoParamsPerLfo; ++k)
            lfoParams[(size_t) lfo][(size_t) k] = lookUp (prefix + kavro::kLfoParameters[k].id);
    }
    for (int lfo = 0; lfo < kavro::kNumLfos; ++lfo)
        lfoUnipolarParams[(size_t) lfo] = lookUp ("lfo" + juce::String (lfo + 1) + "Unipolar");

    // IDs count from 1 while the arrays count from 0: slot 0 with "Source" reads "matrix1Source".
    auto slotId = [] (int slot, const char* suffix) { return "matrix" + juce::String (slot + 1) + suffix; };
    for (int s = 0; s < kavro::kNumMatrixSlots; ++s)
        matrixSourceParams[(size_t) s] = lookUp (slotId (s, "Source"));
    for (int s = 0; s < kavro::kNumMatrixSlots; ++s)
        matrixMacroSourceParams[(size_t) s] = lookUp (slotId (s, "MacroSource"));
    for (int m = 0; m < kavro::kNumMacros; ++m)
        macroParams[(size_t) m] = lookUp ("macro" + juce::String (m + 1));
    for (int s = 0; s < kavro::kNumMatrixSlots; ++s)
    {
        matrixOffsetParams[(size_t) s] = lookUp (slotId (s, "Offset"));
        matrixModifierParams[(size_t) s] = lookUp (slotId (s, "Modifier"));
        matrixDepthParams[(size_t) s] = lookUp (slotId (s, "Depth"));
        matrixDestinationParams[(size_t) s] = lookUp (slotId (s, "Destination"));
    }

    KAVRO_EFFECT_PARAMETER_IDS (KAVRO_LOOK_UP_PARAM_POINTER)
#undef KAVRO_LOOK_UP_PARAM_POINTER
    jassert (next == rawParameters.size());
}

const juce::String KavroSynthesizerAudioProcessor::getName() const { return "Kavro Synthesizer V1"; }
double KavroSynthesizerAudioProcessor::getTailLengthSeconds() const { return kTailSeconds; }
bool KavroSynthesizerAudioProcessor::acceptsMidi() const { return true; }
bool KavroSynthesizerAudioProcessor::producesMidi() const { return false; }
bool KavroSynthesizerAudioProcessor::hasEditor() const { return true; }

// createEditor lives with the editor (editor/PluginEditor.cpp): the processor knows no GUI code.

bool KavroSynthesizerAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Refused first, so a layout without outputs never reaches the main bus check.
    if (layouts.outputBuses.isEmpty())
        return false;

    const auto main = layouts.getMainOutputChannelSet();
    return main == juce::AudioChannelSet::mono() || main == juce::AudioChannelSet::stereo();
}

int KavroSynthesizerAudioProcessor::getNumPrograms() { return kavro::kNumFactoryPrograms; }
int KavroSynthesizerAudioProcessor::getCurrentProgram() { return currentProgramIndex.load (std::memory_order_relaxed); }
void KavroSynthesizerAudioProcessor::setCurrentProgram (int index) { loadFactoryProgram (index); }
void KavroSynthesizerAudioProcessor::changeProgramName (int, const juce::String&) {}

void KavroSynthesizerAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const double sr = usableSampleRate (sampleRate);
    scopeStride = scopeStrideFor (sr);
    maxBlockSize = juce::jmax (samplesPerBlock, kMinPreparedBlockSize);
    // Lowered before anything changes and raised only at the end, so a block arriving in between
    // stays silent.
    prepared = false;

    outputAnalysis.prepare();
    resetPlaybackState();
    // The first push after a prepare is a full one to every voice.
    voicePushRecord.invalidate();
    voiceActivity = 0.0f;
    synth.setRunningStandalone (wrapperType == wrapperType_Standalone);

    currentSampleRate = sr;
    // At 48 kHz these are 24000 and 23520 Hz.
    nyquistLimits = { (float) (0.5 * sr), (float) (0.49 * sr) };
    synth.setCurrentPlaybackSampleRate (sr);

    const int outputChannels = getTotalNumOutputChannels();
    for (auto* voice : voices)
        voice->prepareVoice (sr, maxBlockSize, outputChannels);

    prepareModulation();
    // The effects are given at least one channel even when the output count is zero.
    prepareEffects ({ sr, (juce::uint32) maxBlockSize, (juce::uint32) juce::jmax (1, outputChannels) });
    prepareBlockProcessing();
    prepared = true;
}

void KavroSynthesizerAudioProcessor::releaseResources()
{
    outputAnalysis.release();
    resetPlaybackState();
    releaseModulation();
    releaseBlockProcessing();
    // Effects are reset only after a completed prepare; a second release in a row skips this.
    if (prepared)
        resetEffects();
    prepared = false;
}

void KavroSynthesizerAudioProcessor::resetPlaybackState()
{
    voiceActivityCoefficientBlockLength = -1;
    modulationTotals.fill (0.0f);
    resetMonoTables();
    previousMono = false;
    synth.resetNotesAndTables();
    keyboardState.reset();
    // Drops wheel moves still waiting from the editor, so they don't reach the first block after
    // the reset.
    pendingPitchWheel.store (-1);
    pendingModWheel.store (-1);
    pitchWheelValue.store (kavro::kCentrePitchWheel);
    modWheelRawValue.store (0);
    // A load reset still pending is dropped too, since playback state has just been cleared.
    loadResetRequested.store (false);
}

void KavroSynthesizerAudioProcessor::resetMonoTables() noexcept
{
    heldNoteTables.resetMonoNoteTables();
    heldNoteBits.clear();
}

void KavroSynthesizerAudioProcessor::setUserPatchInfo (const juce::String& name, const juce::String& file, bool notifyHost)
{
    {
        const juce::ScopedLock sl (patchInfoLock);
        // Keeps only what follows the last separator of either kind: "a/b\c.x" becomes "c.x", and
        // a name without separators passes unchanged.
        auto bare = file.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);
        // A state from outside must never name a path that leaves the patch folder.
        if (bare == "." || bare == "..")
            bare = {};
        userPatchName = name;
        userPatchFile = bare;
    }
    // Raised after both strings are stored, so a reader that sees the new count finds the new
    // pair. The lock is already released here, so the host is not called while it is held.
    userPatchChangeCounter.fetch_add (1, std::memory_order_acq_rel);

    if (notifyHost)
        notifyNonParameterStateChanged();
}

std::pair<juce::String, juce::String> KavroSynthesizerAudioProcessor::getUserPatchInfo() const
{
    const juce::ScopedLock sl (patchInfoLock);
    // Both strings are copied under one lock, so a name is never paired with another patch's file.
    return { userPatchName, userPatchFile };
}

void KavroSynthesizerAudioProcessor::notifyNonParameterStateChanged()
{
    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}

KavroSynthesizerAudioProcessor::ManagerLaunch KavroSynthesizerAudioProcessor::launchSoftwareManager()
{
    const auto& manager = softwareManagerProgram;
    // Tested first to tell a missing program from one that fails to start; a folder at this path
    // also counts as not installed.
    if (! manager.existsAsFile())
        return ManagerLaunch::notInstalled;

    // Run directly, with no shell; a file that cannot be executed is reported, and the manager
    // keeps running when the host closes.
    return kavro::startDetachedProgram ({ manager.getFullPathName() }) ? ManagerLaunch::started : ManagerLaunch::couldNotStart;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The caller takes ownership of the new processor.
    return new KavroSynthesizerAudioProcessor();
}
