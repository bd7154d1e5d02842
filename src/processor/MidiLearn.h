#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace kavro
{
// One learned controller value waiting for the sub-block of its sample.
struct QueuedControllerEvent
{
    std::int32_t samplePosition = 0;
    std::int32_t assignmentIndex = 0;
    std::int32_t value = 0; // 0..127
};

// A parameter that can be learned, with the pair it is bound to.
struct MidiLearnAssignment
{
    juce::RangedAudioParameter* parameter = nullptr;
    std::atomic<float>* rawValue = nullptr; // the tree's plain value; null: never moved by a controller
    // Bits 0-11: slot + 1 (0 unbound); above: a sequence raised by every change,
    // so that a compare-and-swap on a stale copy fails.
    std::atomic<std::uint32_t> binding { 0 };
    std::atomic<bool> valueChanged { false };      // a learned value was applied since the last map load
    std::atomic<bool> hostUpdatePending { false }; // the host has not been told that value yet
    bool immediate = false;                        // applied at block start, not at its sample
    bool isSwitch = false;                         // an on/off parameter: takes exactly 0 or 1
};

// MIDI-learn assignments: a MIDI controller (channel 1..16, controller 0..119)
// bound to a parameter moves it sample-accurately on the audio thread; a
// 100 Hz timer on the message thread tells the host. No lock anywhere: the
// binding words change only by compare-and-swap, and every reader confirms a
// slot-table entry against the binding word.
class MidiLearn : public juce::Timer
{
public:
    static constexpr int kMaxAssignments = 256;
    static constexpr int kNumSlots = 16 * 128; // (channel - 1) x 128 + controller
    static constexpr int kQueueCapacity = 4096;
    static constexpr int kMaxLoadedMappings = 1024;
    static constexpr int kFirstUnlearnableController = 120; // channel-mode messages
    static constexpr int kTimerHz = 100;

    static constexpr const char* kTreeType = "KAVRO_MIDI_LEARN";
    static constexpr int kTreeVersion = 1;

    MidiLearn (juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& parameters); // message
    ~MidiLearn() override;                                                                    // message

    // --- audio thread -------------------------------------------------------------------
    // Once per block, before anything rewrites the block's MIDI: learns an armed
    // parameter's controller and queues (or applies, for immediate parameters) learned values.
    void scanControllers (const juce::MidiBuffer& midi, int numSamples) noexcept;
    // Applies the queued values up to and including a sample position.
    void applyQueuedControllers (int samplePosition) noexcept;
    // At the block's end: the latest values that did not fit the queue.
    void applyControllerValues() noexcept;
    // The assignment bound to a pair, learning it first when a parameter is armed; -1 none.
    int findOrLearnMapping (int channel, int controller) noexcept;

    // --- message thread -----------------------------------------------------------------
    // Arms a parameter: the next controller that arrives is learned for it.
    // Returns false when the ID is not learnable.
    bool armLearning (const juce::String& parameterId);
    // Cancels an armed learn and drops this block's queued values; restarts or stops the timer.
    void updateLearnTimer();
    void clearMapping (const juce::String& parameterId);
    void clearAllMappings();

    // The map as a "KAVRO_MIDI_LEARN" tree (no "CC" children when empty). Message or host thread.
    juce::ValueTree toValueTree() const;
    // Replaces the map; any tree that is not a map of this version leaves it empty.
    void fromValueTree (const juce::ValueTree& tree);
    // Writes the current values of parameters moved by a controller into a state tree.
    void writeFlaggedValues (juce::ValueTree& state) const;

    // --- what the editor reads (message thread) -----------------------------------------
    struct Mapping
    {
        int channel = 0;     // 1..16; 0 = none
        int controller = -1; // 0..119
        bool isValid() const noexcept { return channel > 0; }
    };

    int getAssignmentCount() const noexcept { return assignmentCount; }
    const juce::String& getParameterId (int index) const noexcept;
    juce::RangedAudioParameter* getParameter (int index) const noexcept;
    int findAssignmentIndex (const juce::String& parameterId) const noexcept; // -1 when not learnable
    Mapping getMapping (int index) const noexcept;
    bool hasAnyMapping() const noexcept;
    int getArmedIndex() const noexcept { return armedIndex.load (std::memory_order_acquire); }
    int getLastLearnedIndex() const noexcept { return lastLearnedIndex.load (std::memory_order_relaxed); }
    int getChangeCounter() const noexcept { return changeCounter.load (std::memory_order_acquire); }
    bool isListening() const noexcept { return listening.load (std::memory_order_relaxed); }

    void timerCallback() override; // message

private:
    void applyValue (int index, int value) noexcept;
    // The slot a valid mapping of assignment i holds, or -1.
    int validSlot (int index) const noexcept;
    // Gives a binding word a new slot bits value (0 = unbound) with a sequence raise.
    static void rebind (std::atomic<std::uint32_t>& binding, std::uint32_t slotBits) noexcept;
    void unbindAll() noexcept;
    void reevaluateTimer();
    void publishPendingChanges();

    // Audio thread only.
    std::array<QueuedControllerEvent, kQueueCapacity> queue {};
    std::array<std::int32_t, kMaxAssignments> overflowValues {};
    std::uint64_t queueSize = 0;
    std::uint64_t queueReadPosition = 0;
    bool overflowUsed = false;
    std::int32_t blockGeneration = 0;

    std::atomic<std::int32_t> queueGeneration { 0 };

    juce::AudioProcessor& processor;
    juce::AudioProcessorValueTreeState& parameters;

    std::array<std::atomic<std::int32_t>, kNumSlots> slotTable {}; // assignment index + 1, 0 none; advisory
    std::array<MidiLearnAssignment, kMaxAssignments> assignments;
    std::array<juce::String, kMaxAssignments> parameterIds;
    int assignmentCount = 0; // fixed after construction

    std::atomic<std::int32_t> armedIndex { -1 };
    std::atomic<std::int32_t> lastLearnedIndex { -1 };
    std::atomic<std::int32_t> applyInProgress { 0 };
    std::atomic<bool> listening { false };
    std::atomic<bool> publishPending { false };
    std::atomic<bool> mapChanged { false };
    std::atomic<std::int32_t> changeCounter { 0 };

    JUCE_DECLARE_NON_COPYABLE (MidiLearn)
};
} // namespace kavro
