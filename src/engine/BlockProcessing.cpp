#include "engine/BlockProcessing.h"

#include "engine/ArpeggiatorEngine.h"
#include "engine/MasterStage.h"
#include "processor/PluginProcessor.h"
#include "voice/BasicSynthVoice.h"

#include <algorithm>
#include <cmath>

namespace kavro
{
namespace
{
// Channel and system messages of 1 to 3 bytes. The framework makes a message of
// every event it reads, and one longer than 8 bytes goes on the heap, so
// longer ones (system exclusive) are kept from whatever reads them that way.
bool isShortMessage (const juce::MidiMessageMetadata& event) noexcept
{
    return event.numBytes <= 3;
}

bool isNoteNumberOutOfRange (const juce::MidiMessageMetadata& event) noexcept
{
    const auto message = event.getMessage();
    return message.isNoteOnOrOff() && message.getNoteNumber() > 127;
}

// The run mode whose direction changes need to see the host's loop wrap.
constexpr int kLoopFollowingRunMode = 2;
} // namespace

SubBlockPlanner::SubBlockPlanner (const juce::MidiBuffer& finalMidi, const ArpStepEvent* stepEvents,
                                  int numStepEvents, int blockLength) noexcept
    : current (finalMidi.cbegin()),
      end (finalMidi.cend()),
      steps (stepEvents),
      numSteps (stepEvents != nullptr ? std::max (0, numStepEvents) : 0),
      numSamples (blockLength)
{
}

SubBlock SubBlockPlanner::next (juce::MidiBuffer& events) noexcept
{
    SubBlock block;
    block.start = total;
    events.clear();

    while (current != end && (*current).samplePosition < total)
        ++current;

    for (; current != end && (*current).samplePosition == total; ++current)
    {
        const auto event = *current;
        if (! isShortMessage (event) || isNoteNumberOutOfRange (event))
            continue;
        block.noteOnAtStart = block.noteOnAtStart || event.getMessage().isNoteOn();
        events.addEvent (event.data, event.numBytes, event.samplePosition);
    }

    int blockEnd = std::min (total + kMaxSubBlockSamples, numSamples);
    if (current != end)
        blockEnd = std::min (blockEnd, (*current).samplePosition);

    // A step behind the current position can no longer start a sub-block.
    while (stepCursor < numSteps && steps[stepCursor].samplePosition < total)
        ++stepCursor;
    if (stepCursor < numSteps && steps[stepCursor].samplePosition == total)
        block.stepEvent = &steps[stepCursor++];
    if (stepCursor < numSteps)
        blockEnd = std::min (blockEnd, (int) steps[stepCursor].samplePosition);

    block.length = std::max (1, blockEnd - total);
    total += block.length;
    return block;
}

BlockArpSettings readBlockArpSettings (std::uint64_t settingsWord, std::uint32_t tempoWord) noexcept
{
    const auto a = readArpSettings (settingsWord);
    BlockArpSettings s;
    s.steps = a.steps;
    s.enabled = a.enabled;
    s.rate = a.rate;
    s.gate = a.gate;
    s.order = (int) a.order;
    s.octaves = a.octaves;
    s.runMode = (int) a.runMode;
    s.slides = a.slides;
    s.accents = a.accents;
    s.manualTempoTenths = std::clamp ((int) (tempoWord & kArpTempoMask), kMinArpTempoTenths, kMaxArpTempoTenths);
    s.useHostTempo = (tempoWord & kArpUseHostTempoBit) != 0;
    return s;
}

LoopAnalysis analyseHostLoop (const HostLoopInput& in, double storedLoopStart, ArpTransportState& state) noexcept
{
    const double quartersPerSample = in.bpm / (in.sampleRate * 60.0);
    const double margin = 2.0 * quartersPerSample; // two samples, against rounding in the host's positions
    const double p = in.ppqPosition;

    LoopAnalysis result;
    result.atWrap = state.expectedLoopPosition >= p && storedLoopStart == in.loopStart && in.loopStart - margin <= p;

    const double over = (double) in.numSamples * quartersPerSample + p - in.loopEnd; // block end past the loop end

    if (! in.useHostTempo || in.runMode != kLoopFollowingRunMode)
    {
        result.loop = { 0, -1 };
    }
    else if (result.atWrap)
    {
        result.loop = { 1, 0 };
    }
    else
    {
        const double stepLength = kArpQuartersPerStep[std::clamp (in.rate, 0, 3)];
        result.loop.loopFlag = (p <= in.loopEnd + margin && over >= -(stepLength + margin)) ? 1 : 0;
        result.loop.wrapOffset = -1;
        if (in.loopEnd >= p && over >= -margin)
            result.loop.wrapOffset = (std::int32_t) std::lround (std::min ((double) in.numSamples,
                                                                           (in.loopEnd - p) / quartersPerSample));
    }

    if (p <= in.loopEnd + margin && over >= -margin)
    {
        state.lastLoopStart = in.loopStart;
        state.expectedLoopPosition = in.loopStart + std::max (over, 0.0) + margin;
    }
    return result;
}
} // namespace kavro

//==============================================================================
namespace
{
using Processor = KavroSynthesizerAudioProcessor;
using kavro::BlockArpSettings;

// A position beyond this many quarter notes is no usable song position.
constexpr double kMaxUsablePpq = 2.8088955232223683e306;

//------------------------------------------------------------------------------
// Steps whose owners are still to come. Each keeps its place in the block so
// that the order of the block stays the one the sound depends on.

// MIDI learn: notes learned controllers in the block's MIDI before anything rewrites it.
void scanLearnedControllers (Processor& p, const juce::MidiBuffer& midi, int numSamples) noexcept
{
    p.midiLearn.scanControllers (midi, numSamples);
}
// MIDI learn: hands on the queued learned values up to a sample position.
void applyQueuedLearnedControllers (Processor& p, int samplePosition) noexcept
{
    p.midiLearn.applyQueuedControllers (samplePosition);
}
// MIDI learn: applies the learned values that did not fit the sub-block queue.
void applyLearnedControllerValues (Processor& p) noexcept { p.midiLearn.applyControllerValues(); }

// The per-sample effect-mix modulation starts each block empty.
void resetEffectMixModulation (Processor& p, int numSamples) noexcept { p.resetEffectMixModulation (numSamples); }
// Ramps the effect mixes across a sub-block, from the mix totals before the
// matrix evaluation to those after it.
void rampEffectMixModulation (Processor& p, const kavro::DestinationValues& before, int start, int length) noexcept
{
    p.rampEffectMixModulation (before, start, length);
}

//------------------------------------------------------------------------------
// Modulation, once per sub-block (engine/ModulationSources.cpp, engine/ModulationMatrix.cpp).

// Learned controllers due at this sample first, then the wheels, aftertouch,
// velocity and the LFO restarts.
void handleModulationControllers (Processor& p, const juce::MidiBuffer& events, int start, bool newPhrase) noexcept
{
    applyQueuedLearnedControllers (p, start);
    p.handleModulationControllers (events, start, newPhrase);
}

void advanceLfos (Processor& p, int length) noexcept { p.advanceLfos (length); }

void evaluateModulationMatrix (Processor& p, int start, int length) noexcept
{
    const auto before = p.modulationTotals;
    p.evaluateModulationMatrix (length);
    rampEffectMixModulation (p, before, start, length);
}

// The effects chain: phaser, chorus, delay and reverb behind their bypass ramps
// (engine/EffectsChain.cpp). Returns whether an effect was active.
bool runEffectsChain (Processor& p, juce::AudioBuffer<float>& buffer, bool renderNeeded) noexcept
{
    return p.runEffectsChain (buffer, renderNeeded);
}
// Clears every effect's state.
void resetEffects (Processor& p) noexcept { p.resetEffects(); }
// Sets the delay-time smoother to the current delay time without a ramp.
void snapDelayTimeSmoother (Processor& p) noexcept { p.snapDelayTimeSmoother(); }

// What the arpeggiator makes of one block.
struct ArpeggiatorOutput
{
    const juce::MidiBuffer* midi = nullptr; // the notes to play
    const kavro::ArpStepEvent* steps = nullptr;
    int numSteps = 0;
    int playingStep = -1; // -1 while it holds no note
    bool failed = false;
};

// The arpeggiator engine over the block's working MIDI.
ArpeggiatorOutput processArpeggiator (Processor& p, const juce::MidiBuffer& input, int numSamples, double sampleRate,
                                      double tempo, const BlockArpSettings& settings, bool restart,
                                      const std::int32_t (&stepPitches)[16], kavro::HostLoopInfo loop) noexcept
{
    auto& engine = p.arpEngine;
    ArpeggiatorOutput output;
    output.failed = ! kavro::processArpeggiator (engine, input, numSamples, sampleRate, tempo, settings, restart,
                                                 stepPitches, loop);
    output.midi = &engine.arpMidi;
    output.steps = engine.stepEvents.data();
    output.numSteps = (int) engine.stepEventCount;
    output.playingStep = engine.heldCount > 0 ? engine.currentStep : -1;
    return output;
}
// Returns the arpeggiator's state to its initial values and empties its output.
void resetArpeggiator (Processor& p) noexcept { p.arpEngine.reset(); }
// A note of the previous step is held over into the next.
bool arpeggiatorTieActive (const Processor& p) noexcept { return p.arpEngine.tieActive; }

//------------------------------------------------------------------------------
// Resets, each a fixed list of steps run at block start.

// Stop-all from the editor, and the arpeggiator switched on or off.
void allNotesOffReset (Processor& p, bool fromStopAllControl)
{
    p.synth.stopAllNotesAndClearTables();
    p.resetMonoTables();
    resetArpeggiator (p);
    p.arpPlayingStep.store (-1, std::memory_order_relaxed);

    if (fromStopAllControl)
    {
        p.keyboardState.reset();
        p.keyboardRepaintRequested.store (true);
    }
}

// A saved state, factory program or user patch was loaded.
void loadReset (Processor& p, bool mono)
{
    if (p.countActiveVoices() == 0)
        p.snapAmpLevelTotal = true;

    for (auto* voice : p.voices)
        voice->requestStateReset();

    resetArpeggiator (p);
    p.arpPlayingStep.store (-1, std::memory_order_relaxed);
    p.resetMonoTables();
    p.synth.releaseAllAndClearGroups();
    resetEffects (p);
    p.voiceActivity = 0.0f;
    if (p.getCurrentSampleRate() > 0.0)
        snapDelayTimeSmoother (p);
    p.previousMono = ! mono;
}

// "voiceMono" changed: every sounding voice is released before the allocation changes.
void monoChangeReset (Processor& p, bool mono, const BlockArpSettings& arp)
{
    p.resetMonoTables();

    if (p.synth.isMonoEnabled() != mono)
    {
        p.synth.releaseAllAndClearGroups();
        p.synth.setMonoEnabled (mono);
    }

    if (arp.enabled && (arp.slides != 0 || arpeggiatorTieActive (p)))
        resetArpeggiator (p);
}

void arpeggiatorFailureReset (Processor& p, int numSamples)
{
    resetArpeggiator (p);
    p.synth.stopAllNotesAndClearTables();
    p.resetMonoTables();
    applyQueuedLearnedControllers (p, numSamples - 1);
}

//------------------------------------------------------------------------------
// Host transport

struct BlockTransport
{
    bool tempoValid = false;
    bool transportRunning = false;
    juce::Optional<std::int64_t> timeInSamples;
    kavro::LoopAnalysis loop;
};

BlockTransport followHostTransport (Processor& p, const BlockArpSettings& arp, int numSamples)
{
    BlockTransport t;
    p.hostPpqValid = false;
    p.hostPlaying = false;

    auto* playHead = p.getPlayHead();
    const auto position = playHead != nullptr ? playHead->getPosition()
                                              : juce::Optional<juce::AudioPlayHead::PositionInfo>();
    if (! position.hasValue())
    {
        p.displayedHostBpm.store (0.0, std::memory_order_relaxed);
        return t;
    }

    const auto bpm = position->getBpm();
    t.tempoValid = bpm.hasValue() && std::isfinite (*bpm) && *bpm > 0.0;
    if (t.tempoValid)
        p.hostBpm = std::clamp (*bpm, kavro::kMinHostBpm, kavro::kMaxHostBpm);
    p.displayedHostBpm.store (t.tempoValid ? p.hostBpm : 0.0, std::memory_order_relaxed);

    if (const auto ppq = position->getPpqPosition())
    {
        p.hostPpqValid = std::isfinite (*ppq) && std::abs (*ppq) <= kMaxUsablePpq;
        if (p.hostPpqValid)
            p.hostPpqPosition = *ppq;
    }

    p.hostPlaying = position->getIsPlaying();
    t.timeInSamples = position->getTimeInSamples();
    t.transportRunning = arp.enabled && p.hostPlaying && t.timeInSamples.hasValue();

    const double storedLoopStart = p.arpTransportState.lastLoopStart;
    p.arpTransportState.lastLoopStart = std::numeric_limits<double>::quiet_NaN();

    const auto loopPoints = position->getLoopPoints();
    if (t.transportRunning && position->getIsLooping() && loopPoints.hasValue() && p.hostPpqValid
        && std::isfinite (loopPoints->ppqStart) && std::isfinite (loopPoints->ppqEnd)
        && loopPoints->ppqEnd > loopPoints->ppqStart)
    {
        kavro::HostLoopInput in;
        in.ppqPosition = p.hostPpqPosition;
        in.loopStart = loopPoints->ppqStart;
        in.loopEnd = loopPoints->ppqEnd;
        in.bpm = p.hostBpm;
        in.sampleRate = p.getCurrentSampleRate();
        in.numSamples = numSamples;
        in.rate = arp.rate;
        in.useHostTempo = arp.useHostTempo;
        in.runMode = arp.runMode;
        t.loop = kavro::analyseHostLoop (in, storedLoopStart, p.arpTransportState);
    }
    return t;
}

// Whether the arpeggiator starts its pattern again because the host jumped or stopped.
bool arpeggiatorRestart (Processor& p, const BlockTransport& t, int numSamples)
{
    auto& state = p.arpTransportState;
    bool restart = false;

    if (p.previousArpEnabled && state.previousPlaying)
    {
        if (! t.transportRunning)
            restart = ! p.hostPlaying;
        else
            restart = state.expectedTimeValid && state.expectedTimeInSamples != *t.timeInSamples
                      && (*t.timeInSamples >= state.expectedTimeInSamples || ! t.loop.atWrap);
    }

    state.previousPlaying = p.hostPlaying;
    state.expectedTimeValid = false;
    if (t.transportRunning && *t.timeInSamples <= std::numeric_limits<std::int64_t>::max() - numSamples)
    {
        state.expectedTimeInSamples = *t.timeInSamples + numSamples;
        state.expectedTimeValid = true;
    }
    return restart;
}

//------------------------------------------------------------------------------

// The on-screen keyboard follows the block's notes and adds its own pending keys
// to the block, each after the block's events at its position. When the block
// holds system exclusive, the keyboard scans a copy without it, and the keys
// it added there are handed on to the block.
void mergeOnScreenKeyboard (Processor& p, juce::MidiBuffer& midi, int numSamples)
{
    if (std::all_of (midi.cbegin(), midi.cend(), kavro::isShortMessage))
    {
        p.keyboardState.processNextMidiBuffer (midi, 0, numSamples, true);
        return;
    }

    auto& scanned = p.keyboardScanMidi;
    scanned.clear();
    for (const auto event : midi)
        if (kavro::isShortMessage (event))
            scanned.addEvent (event.data, event.numBytes, event.samplePosition);
    p.keyboardState.processNextMidiBuffer (scanned, 0, numSamples, true);

    // At each position the copy holds the block's own short events first, then the keys.
    auto& keys = p.keyboardKeysMidi;
    keys.clear();
    auto own = midi.cbegin();
    for (const auto event : scanned)
    {
        while (own != midi.cend() && ! kavro::isShortMessage (*own))
            ++own;
        if (own != midi.cend() && (*own).samplePosition == event.samplePosition)
            ++own;
        else
            keys.addEvent (event.data, event.numBytes, event.samplePosition);
    }
    midi.addEvents (keys, 0, -1, 0);
}

// The on-screen wheels' pending values join the block's MIDI on channel 1 at sample 0.
const juce::MidiBuffer& mergeOnScreenWheels (Processor& p, const juce::MidiBuffer& midi)
{
    const int pitchWheel = p.pendingPitchWheel.exchange (-1);
    const int modWheel = p.pendingModWheel.exchange (-1);
    if (pitchWheel < 0 && modWheel < 0)
        return midi;

    p.scratchMidi.clear();
    for (const auto event : midi)
        p.scratchMidi.addEvent (event.data, event.numBytes, event.samplePosition);
    if (pitchWheel >= 0)
        p.scratchMidi.addEvent (juce::MidiMessage::pitchWheel (1, std::min (pitchWheel, 16383)), 0);
    if (modWheel >= 0)
        p.scratchMidi.addEvent (juce::MidiMessage::controllerEvent (1, 1, std::min (modWheel, 127)), 0);
    return p.scratchMidi;
}

// The accent level that goes with a step: its two-bit level code scales the accent amount.
float stepAccent (const kavro::ArpStepEvent& step, std::uint32_t accentLevels, float accentAmount) noexcept
{
    if (step.accent == 0)
        return 0.0f;
    const auto code = (accentLevels >> kavro::arpAccentLevelShift (step.stepIndex & 15u)) & 3u;
    return (100.0f - 25.0f * (float) code) / 100.0f * accentAmount;
}
} // namespace

//==============================================================================
void KavroSynthesizerAudioProcessor::prepareBlockProcessing()
{
    hostBpm = 120.0;
    displayedHostBpm.store (0.0);
    hostPpqPosition = 0.0;
    hostPpqValid = false;
    hostPlaying = false;
    snapAmpLevelTotal = true;

    // A sub-block holds the events of one sample position: at worst a host
    // resending every controller of all 16 channels at once, with a block's
    // worth of arpeggiator events besides.
    constexpr int kShortEventBytes = (int) (sizeof (std::int32_t) + sizeof (std::uint16_t)) + 3; // position, size, message
    constexpr int kSubBlockMidiBytes = (16 * 128 + kavro::kArpMaxEventsPerBlock) * kShortEventBytes;
    constexpr int kWorkMidiBytes = 65536;
    subBlockMidi.clear();
    subBlockMidi.ensureSize (kSubBlockMidiBytes);
    for (auto* work : { &monoMidi, &scratchMidi, &keyboardScanMidi, &keyboardKeysMidi })
    {
        work->clear();
        work->ensureSize (kWorkMidiBytes);
    }

    arpEngine.prepare();
    arpPlayingStep.store (-1);
    previousArpEnabled = false;
    arpTransportState.reset();
}

void KavroSynthesizerAudioProcessor::releaseBlockProcessing() noexcept
{
    arpEngine.reset();
    arpPlayingStep.store (-1);
    snapAmpLevelTotal = true;
}

void KavroSynthesizerAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    const int numSamples = buffer.getNumSamples();

    if (numSamples < 1 || ! prepared || buffer.getNumChannels() < 1)
    {
        buffer.clear();
        midi.clear();
        return;
    }

    // One consistent set of cross-thread inputs for the whole block.
    const auto arp = kavro::readBlockArpSettings (arpSettingsWord.load(), arpTempoWord.load());
    buffer.clear();

    if (allNotesOffRequested.exchange (false))
        allNotesOffReset (*this, true);
    else if (arp.enabled != previousArpEnabled)
        allNotesOffReset (*this, false);

    mergeOnScreenKeyboard (*this, midi, numSamples);
    const juce::MidiBuffer* working = &mergeOnScreenWheels (*this, midi);

    const auto transport = followHostTransport (*this, arp, numSamples);

    scanLearnedControllers (*this, *working, numSamples);

    const bool mono = kavro::switchOn (kavro::rawValue (voiceMonoParam));
    if (loadResetRequested.exchange (false))
    {
        loadReset (*this, mono);
        monoChangeReset (*this, mono, arp);
    }
    else if (mono != previousMono)
    {
        monoChangeReset (*this, mono, arp);
    }

    // The arpeggiator, when on, replaces the notes with its own.
    const kavro::ArpStepEvent* stepEvents = nullptr;
    int numStepEvents = 0;
    float accentAmount = 0.0f;
    if (arp.enabled)
    {
        const bool restart = arpeggiatorRestart (*this, transport, numSamples);
        const double tempo = (arp.useHostTempo && transport.tempoValid) ? hostBpm : arp.manualTempoTenths / 10.0;

        std::int32_t stepPitches[kavro::kNumArpSteps] {};
        if (arp.order == (int) kavro::ArpSettings::Order::Pitch)
            unpackArpStepPitches (stepPitches);

        const auto output = processArpeggiator (*this, *working, numSamples, currentSampleRate, tempo, arp,
                                                restart, stepPitches, transport.loop.loop);
        if (output.failed)
        {
            arpeggiatorFailureReset (*this, numSamples);
        }
        else
        {
            stepEvents = output.steps;
            numStepEvents = output.numSteps;
        }
        // The failure reset has emptied the engine: nothing is held any more.
        arpPlayingStep.store (output.failed ? -1 : output.playingStep, std::memory_order_relaxed);
        working = output.midi;
        accentAmount = (float) arpAccentAmount.load (std::memory_order_relaxed) / 100.0f;
    }
    previousArpEnabled = arp.enabled;

    // Mono mode plays the last note; the held-key tracking still follows the notes as they came.
    const juce::MidiBuffer* finalMidi = working;
    const bool standalone = wrapperType == wrapperType_Standalone;
    if (mono)
    {
        heldNoteTables.processMonoNotePriority (*working, monoMidi, standalone);
        finalMidi = &monoMidi;
    }
    previousMono = mono;

    const int activeVoices = countActiveVoices();
    updateVoiceActivity (activeVoices, numSamples);

    ::resetEffectMixModulation (*this, numSamples);

    const bool renderNeeded = ! finalMidi->isEmpty() || activeVoices > 0 || numStepEvents > 0;
    const auto accentLevels = arp.accents != 0 ? arpAccentLevels.load (std::memory_order_relaxed) : 0u;

    kavro::HeldNoteCursor heldNotes (*working, heldNoteBits, standalone && mono);
    kavro::SubBlockPlanner planner (*finalMidi, stepEvents, numStepEvents, numSamples);

    while (planner.hasMore())
    {
        const auto block = planner.next (subBlockMidi);
        const bool newPhrase = heldNotes.advanceHeldNoteTracking (block.start);
        if (! subBlockMidi.isEmpty())
            ::handleModulationControllers (*this, subBlockMidi, block.start, newPhrase);

        ::advanceLfos (*this, block.length);
        ::evaluateModulationMatrix (*this, block.start, block.length);

        const bool blockStart = block.start == 0;
        if (blockStart || renderNeeded || block.noteOnAtStart)
            updateVoiceParameters (blockStart || block.noteOnAtStart, blockStart);

        if (renderNeeded)
        {
            if (block.stepEvent != nullptr)
                synth.setPendingArpStep (block.stepEvent, stepAccent (*block.stepEvent, accentLevels, accentAmount));

            if (block.noteOnAtStart && ! perVoiceSlots.empty())
            {
                // Per-voice targets follow each voice's own note: a starting voice
                // takes those of its new note before its first sample.
                synth.handleEventsWithoutRendering (buffer, subBlockMidi, block.start);
                updateStartingVoiceParameters();
                synth.renderNextBlock (buffer, juce::MidiBuffer(), block.start, block.length);
            }
            else
            {
                synth.renderNextBlock (buffer, subBlockMidi, block.start, block.length);
            }
        }
    }
    heldNotes.advanceHeldNoteTracking (numSamples - 1);

    // The tail: headroom on the voice sum, the effects, then the master gain and soft knee.
    if (renderNeeded)
        buffer.applyGain (kavro::kVoiceSumGain);

    const bool effectActive = ::runEffectsChain (*this, buffer, renderNeeded);
    // A moved Volume knob ramps from the gain it had at the block start.
    masterRamp.setTarget (kavro::rawValue (masterParam));
    kavro::applyMasterStage (buffer, masterRamp, renderNeeded && ! effectActive);

    updateOutputMeter (buffer);
    captureScopeBlock (buffer);

    applyLearnedControllerValues (*this);
}
