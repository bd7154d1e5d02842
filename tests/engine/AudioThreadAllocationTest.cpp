// The audio thread allocates nothing and takes no lock but the synthesiser's.
// This file is its own test executable: it replaces the global allocation
// functions and the mutex entry points, which would disturb any other test
// sharing the binary.

#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "support/MakeProcessor.h"
#include "voice/BasicSynthVoice.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void __libc_free (void*);

namespace
{
// Counting is armed only on the thread that runs processBlock, only around the call.
thread_local bool auditing = false;
std::atomic<int> allocations { 0 };
std::atomic<int> foreignLocks { 0 };

// Locks that may be taken: the synthesiser's, and the on-screen keyboard state's,
// which the framework's merge of its pending keys takes.
struct AllowedRange
{
    const void* begin = nullptr;
    const void* end = nullptr;
    bool contains (const void* p) const noexcept { return p >= begin && p < end; }
};
AllowedRange allowedLocks[2];

void noteAllocation() noexcept
{
    if (auditing)
        allocations.fetch_add (1, std::memory_order_relaxed);
}

void noteLock (const void* mutex) noexcept
{
    if (! auditing)
        return;
    for (const auto& range : allowedLocks)
        if (range.contains (mutex))
            return;
    foreignLocks.fetch_add (1, std::memory_order_relaxed);
}

using MutexFunction = int (*) (pthread_mutex_t*);
MutexFunction realLock = nullptr;
MutexFunction realTryLock = nullptr;

// Resolved before main, while only one thread runs.
__attribute__ ((constructor)) void resolveMutexFunctions()
{
    realLock = reinterpret_cast<MutexFunction> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
    realTryLock = reinterpret_cast<MutexFunction> (dlsym (RTLD_NEXT, "pthread_mutex_trylock"));
}
} // namespace

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    noteLock (mutex);
    return realLock (mutex);
}

extern "C" int pthread_mutex_trylock (pthread_mutex_t* mutex)
{
    noteLock (mutex);
    return realTryLock (mutex);
}

// JUCE's heap blocks call malloc directly; operator new covers the rest.
extern "C" void* malloc (size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

extern "C" void* calloc (size_t count, size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

extern "C" void* realloc (void* block, size_t size)
{
    noteAllocation();
    return __libc_realloc (block, size);
}

extern "C" void free (void* block) { __libc_free (block); }

void* operator new (std::size_t size)
{
    noteAllocation();
    if (void* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (std::size_t size) { return operator new (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept { return operator new (size, tag); }
void* operator new (std::size_t size, std::align_val_t alignment)
{
    noteAllocation();
    const auto a = (std::size_t) alignment;
    if (void* p = aligned_alloc (a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (std::size_t size, std::align_val_t alignment) { return operator new (size, alignment); }
void operator delete (void* p, std::align_val_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { __libc_free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { __libc_free (p); }
void operator delete (void* p) noexcept { __libc_free (p); }
void operator delete[] (void* p) noexcept { __libc_free (p); }
void operator delete (void* p, std::size_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::size_t) noexcept { __libc_free (p); }

namespace
{
constexpr double kRate = 48000.0; // Hz
constexpr int kBlock = 512;       // samples
constexpr int kBlocks = 375;      // 4 s

// The framework keeps the synthesiser's lock protected; a member pointer taken
// in a derived class reaches it without changing the synthesiser.
struct SynthesiserLock : juce::Synthesiser
{
    static const juce::CriticalSection& of (juce::Synthesiser& synth) { return synth.*(&SynthesiserLock::lock); }
};

using kavro::test::makeProcessor;

// A system exclusive message of `size` bytes, F0 .. F7.
std::vector<juce::uint8> sysExOfSize (int size)
{
    std::vector<juce::uint8> bytes ((size_t) size, 0x11);
    bytes.front() = 0xF0;
    bytes.back() = 0xF7;
    return bytes;
}

// Dense MIDI of one block: chords, releases, pedals, wheels, controllers,
// system exclusive messages (long ones go on the heap when the framework makes
// a message of them), malformed notes and events past the block end. Some
// blocks start with a host resending every controller of all 16 channels.
// Built before the audit starts.
void fillBlockMidi (juce::MidiBuffer& midi, juce::Random& random, int block)
{
    static const std::vector<juce::uint8> sysExes[] = { sysExOfSize (9), sysExOfSize (64), sysExOfSize (1024) };

    midi.clear();
    if (block % 100 == 0)
        for (int channel = 1; channel <= 16; ++channel)
            for (int controller = 0; controller < 128; ++controller)
                midi.addEvent (juce::MidiMessage::controllerEvent (channel, controller, 0), 0);
    for (const auto& sysEx : sysExes)
    {
        midi.addEvent (sysEx.data(), (int) sysEx.size(), random.nextInt (kBlock));
        midi.addEvent (sysEx.data(), (int) sysEx.size(), 0);
    }
    for (int i = 0; i < 24; ++i)
    {
        const int position = random.nextInt (kBlock);
        const int channel = 1 + random.nextInt (2);
        const int note = 24 + random.nextInt (84);
        if (random.nextBool())
            midi.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8) (1 + random.nextInt (127))), position);
        else
            midi.addEvent (juce::MidiMessage::noteOff (channel, note), position);
    }
    midi.addEvent (juce::MidiMessage::pitchWheel (1, random.nextInt (16384)), random.nextInt (kBlock));
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, random.nextInt (128)), random.nextInt (kBlock));
    midi.addEvent (juce::MidiMessage::channelPressureChange (1, random.nextInt (128)), random.nextInt (kBlock));
    midi.addEvent (juce::MidiMessage::aftertouchChange (1, 60, random.nextInt (128)), random.nextInt (kBlock));
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, (block / 7) % 2 == 0 ? 127 : 0), random.nextInt (kBlock));
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 66, (block / 11) % 2 == 0 ? 127 : 0), random.nextInt (kBlock));

    const juce::uint8 malformed[] = { 0x90, 200, 100 };
    midi.addEvent (malformed, 3, random.nextInt (kBlock));
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), kBlock + 3);

    if (block % 50 == 49)
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 123, 0), random.nextInt (kBlock));
    if (block % 70 == 69)
        midi.addEvent (juce::MidiMessage::controllerEvent (2, 120, 0), random.nextInt (kBlock));
    if (block % 90 == 89)
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 121, 0), random.nextInt (kBlock));
}

// A looping host transport, so the tempo and loop bookkeeping run too.
struct LoopingPlayHead final : juce::AudioPlayHead
{
    std::int64_t time = 0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (128.0);
        info.setTimeInSamples (time);
        info.setPpqPosition (std::fmod ((double) time / kRate * 128.0 / 60.0, 8.0));
        info.setIsPlaying (true);
        info.setIsLooping (true);
        info.setLoopPoints (LoopPoints { 0.0, 8.0 });
        return info;
    }
};

// Every slot busy: LFOs of every wave, wheels, macros, and per-voice sources
// (envelopes, note, key track) as sources and modifiers.
void useEveryMatrixSlot (KavroSynthesizerAudioProcessor& p)
{
    for (int lfo = 1; lfo <= 3; ++lfo)
    {
        const auto prefix = "lfo" + juce::String (lfo);
        p.setParameterPlain (prefix + "Wave", (float) (lfo + 3) / 6.0f); // Square, Random, Sample & Hold
        p.setParameterPlain (prefix + "Rate", 3.0f * (float) lfo);
        p.setParameterPlain (prefix + "Sync", (float) (lfo - 1));
        p.setParameterPlain (prefix + "Retrig", (float) (3 - lfo));
    }
    for (int slot = 1; slot <= 16; ++slot)
    {
        const auto prefix = "matrix" + juce::String (slot);
        p.setParameterPlain (prefix + "Source", (float) (1 + (slot - 1) % 10));
        p.setParameterPlain (prefix + "Modifier", (float) ((slot * 3) % 11));
        p.setParameterPlain (prefix + "Destination", (float) ((slot * 7) % 30));
        p.setParameterPlain (prefix + "Depth", slot % 2 == 0 ? 0.3f : -0.2f);
        p.setParameterPlain (prefix + "Offset", 0.1f);
        p.setParameterPlain (prefix + "MacroSource", slot % 5 == 0 ? (float) (slot / 5) : 0.0f);
    }
}

// All four effects on, their mixes moved by LFOs through the matrix, the
// chorus in Ensemble mode and the delay synced.
void useEveryEffect (KavroSynthesizerAudioProcessor& p)
{
    useEveryMatrixSlot (p);
    for (const char* effect : { "Phaser", "Chorus", "Delay", "Reverb" })
    {
        p.setParameterPlain (juce::String ("fx") + effect + "Bypass", 0.0f);
        p.setParameterPlain (juce::String ("fx") + effect + "Mix", 0.3f);
    }
    p.setParameterPlain ("fxChorusMode", 1.0f);
    p.setParameterPlain ("fxDelaySync", 1.0f);
    p.setParameterPlain ("fxDelayMode", 2.0f);
    p.setParameterPlain ("fxReverbChorusing", 1.0f);
    p.setParameterPlain ("matrix1Source", 4.0f);       // LFO 1
    p.setParameterPlain ("matrix1Destination", 7.0f);  // All FX Mixes
    p.setParameterPlain ("matrix2Source", 5.0f);       // LFO 2
    p.setParameterPlain ("matrix2Destination", 27.0f); // Delay Mix
}

void auditDenseMidiAtFortyVoices (void (*configure) (KavroSynthesizerAudioProcessor&))
{
    auto p = makeProcessor();
    configure (*p);
    p->setParameterPlain ("unisonVoices", 2.0f);  // 4 voices per note keeps all 40 busy
    p->setParameterPlain ("release", 2.0f);       // s, long tails keep voices sounding
    p->setParameterPlain ("osc2Bypass", 0.0f);
    p->setParameterPlain ("oscLevel2", 0.7f);
    p->setParameterPlain ("filterBypass", 0.0f);
    p->prepareToPlay (kRate, kBlock);
    p->setMeterEnabled (true);
    p->setScopeEnabled (true);

    const auto& synthLock = SynthesiserLock::of (p->getSynth());
    allowedLocks[0] = { &synthLock, &synthLock + 1 };
    allowedLocks[1] = { &p->keyboardState, &p->keyboardState + 1 };

    LoopingPlayHead playHead;
    p->setPlayHead (&playHead);

    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    midi.ensureSize (65536); // the host's buffer, with room for the on-screen keyboard's keys
    juce::Random random (20261221);
    kavro::ScopeSnapshot snapshot;
    int mostVoices = 0;

    for (int block = 0; block < kBlocks; ++block)
    {
        fillBlockMidi (midi, random, block);

        // What other threads do between blocks: settings, requests and wheel moves.
        if (block == 120)
            p->setParameterPlain ("voiceMono", 1.0f);
        if (block == 180)
            p->setParameterPlain ("voiceMono", 0.0f);
        if (block % 20 == 5)
            p->setParameterPlain ("cutoff", 200.0f + 100.0f * (float) (block % 80));
        if (block % 60 == 30)
            p->setParameterPlain ("filterType", (float) ((block / 60) % 4));
        if (block % 45 == 20)
        {
            // Bypass fades and the chorus engines' crossfade.
            p->setParameterPlain ("fxReverbBypass", (block / 45) % 2 == 0 ? 1.0f : 0.0f);
            p->setParameterPlain ("fxChorusMode", (block / 45) % 2 == 0 ? 0.0f : 1.0f);
        }
        if (block == 240)
            p->loadResetRequested = true;
        if (block == 300)
            p->allNotesOffRequested = true;
        if (block % 9 == 0)
            p->pendingPitchWheel = random.nextInt (16384);
        if (block % 13 == 0)
            p->pendingModWheel = random.nextInt (128);
        if (block % 40 == 0)
            p->fetchScopeSnapshot (snapshot);
        if (block % 17 == 3)
            p->keyboardState.noteOn (1, 40 + block % 30, 0.8f);
        if (block % 17 == 9)
            p->keyboardState.allNotesOff (1);
        if (block == 200 || block == 260)
            p->arpSettingsWord.store (p->arpSettingsWord.load() ^ kavro::arpword::enabled.mask());
        playHead.time += kBlock;

        auditing = true;
        p->processBlock (buffer, midi);
        auditing = false;

        ASSERT_EQ (allocations.load(), 0) << "allocation in block " << block;
        ASSERT_EQ (foreignLocks.load(), 0) << "foreign lock in block " << block;
        mostVoices = std::max (mostVoices, p->countActiveVoices());
        p->takeMeterLevels();
    }

    p->setPlayHead (nullptr);
    EXPECT_EQ (mostVoices, 40) << "the test must drive every voice";
}

// The locks the audio thread may take: the synthesiser's and the on-screen keyboard's.
void allowProcessorLocks (KavroSynthesizerAudioProcessor& p)
{
    const auto& synthLock = SynthesiserLock::of (p.getSynth());
    allowedLocks[0] = { &synthLock, &synthLock + 1 };
    allowedLocks[1] = { &p.keyboardState, &p.keyboardState + 1 };
}

// One block under the audit.
void auditedBlock (KavroSynthesizerAudioProcessor& p, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    auditing = true;
    p.processBlock (buffer, midi);
    auditing = false;
}

// Blocks of dense MIDI under the audit; `between` does, before each block, what
// other threads would do and may add to the block's MIDI.
template <typename Between>
void runAuditedDenseBlocks (KavroSynthesizerAudioProcessor& p, juce::int64 seed, Between&& between)
{
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    midi.ensureSize (65536);
    juce::Random random (seed);

    for (int block = 0; block < kBlocks; ++block)
    {
        fillBlockMidi (midi, random, block);
        between (block, midi);
        auditedBlock (p, buffer, midi);
        ASSERT_EQ (allocations.load(), 0) << "allocation in block " << block;
        ASSERT_EQ (foreignLocks.load(), 0) << "foreign lock in block " << block;
    }
}

TEST (AudioThread, ArpeggiatorAtItsFastestNeitherAllocatesNorLocks)
{
    auto p = makeProcessor();
    p->setParameterPlain ("release", 1.0f); // s
    p->prepareToPlay (kRate, kBlock);
    allowProcessorLocks (*p);

    kavro::ArpSettings arp;
    arp.enabled = true;
    arp.rate = 3; // "1/32"
    arp.gate = 95;
    arp.octaves = 3;
    arp.runMode = kavro::ArpSettings::RunMode::Random;
    arp.slides = 0x5A5A;
    arp.accents = 0x3C3C;
    p->setArpSettings (arp);
    p->setArpTempo (4000, false); // 400 BPM

    runAuditedDenseBlocks (*p, 20261226, [&p] (int block, juce::MidiBuffer& midi)
    {
        if (block % 25 == 24)
        {
            // A flood past the engine's limit fails the block and resets it.
            for (int i = 0; i < 4200; ++i)
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 2, i % 128), i % kBlock);
        }
        if (block == 150)
            p->setParameterPlain ("voiceMono", 1.0f);
        if (block == 220)
            p->setParameterPlain ("voiceMono", 0.0f);
    });
}

TEST (AudioThread, LearnedControllersPastTheQueueNeitherAllocateNorLock)
{
    auto p = makeProcessor();
    p->prepareToPlay (kRate, kBlock);
    allowProcessorLocks (*p);

    // One block-start and two sample-accurate parameters, learned on the audio thread.
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    midi.ensureSize (65536);
    const std::pair<const char*, int> learned[] = { { "cutoff", 20 }, { "resonance", 21 }, { "fxDelayMix", 22 } };
    for (const auto& [id, controller] : learned)
    {
        ASSERT_TRUE (p->getMidiLearn().armLearning (id));
        midi.clear();
        midi.addEvent (juce::MidiMessage::controllerEvent (1, controller, 64), 0);
        auditedBlock (*p, buffer, midi);
    }

    juce::Random random (20261227);
    for (int block = 0; block < 40; ++block)
    {
        midi.clear();
        for (int i = 0; i < 4500; ++i)
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 20 + random.nextInt (3), random.nextInt (128)),
                           random.nextInt (kBlock));
        midi.addEvent (juce::MidiMessage::noteOn (1, 48 + block % 24, (juce::uint8) 100), block % kBlock);
        if (block % 10 == 5)
            p->getMidiLearn().updateLearnTimer(); // the editor cancels between blocks
        auditedBlock (*p, buffer, midi);
        ASSERT_EQ (allocations.load(), 0) << "allocation in block " << block;
        ASSERT_EQ (foreignLocks.load(), 0) << "foreign lock in block " << block;
    }
    EXPECT_TRUE (p->getMidiLearn().getMapping (p->getMidiLearn().findAssignmentIndex ("cutoff")).isValid());
}

TEST (AudioThread, PerformanceUnisonGroupsNeitherAllocateNorLock)
{
    auto p = makeProcessor();
    p->setParameterPlain ("unisonVoices", 4.0f); // 8 voices per note
    p->setParameterChoice ("unisonPerformance", true);
    p->setParameterChoice ("filterBypass", false);
    p->setParameterPlain ("release", 0.3f); // s
    p->prepareToPlay (kRate, kBlock);
    allowProcessorLocks (*p);

    kavro::ArpSettings arp;
    arp.enabled = true;
    arp.rate = 3;
    arp.slides = 0x00FF;
    arp.accents = 0x0F0F;

    runAuditedDenseBlocks (*p, 20261228, [&p, &arp] (int block, juce::MidiBuffer&)
    {
        if (block % 60 == 30)
            p->setParameterPlain ("filterType", (float) ((block / 60) % 4));
        if (block == 200)
            p->setArpSettings (arp); // slides and accents through the groups
        if (block == 300)
            p->setArpSettings ({});
    });
}

TEST (AudioThread, DenseMidiAtFortyVoicesNeitherAllocatesNorLocks)
{
    auditDenseMidiAtFortyVoices ([] (KavroSynthesizerAudioProcessor&) {});
}

TEST (AudioThread, EveryMatrixSlotInUseNeitherAllocatesNorLocks)
{
    auditDenseMidiAtFortyVoices (useEveryMatrixSlot);
}

TEST (AudioThread, EveryEffectWithModulatedMixesNeitherAllocatesNorLocks)
{
    auditDenseMidiAtFortyVoices (useEveryEffect);
}

TEST (AudioThread, TheAuditSeesAllocationsAndLocks)
{
    // The hooks themselves must work, or the test above proves nothing.
    static int* volatile sink = nullptr;
    juce::CriticalSection someLock;
    auditing = true;
    sink = new int[16];
    {
        const juce::ScopedLock sl (someLock);
    }
    auditing = false;
    delete[] sink;
    EXPECT_GE (allocations.exchange (0), 1);
    EXPECT_GE (foreignLocks.exchange (0), 1);
}
} // namespace
