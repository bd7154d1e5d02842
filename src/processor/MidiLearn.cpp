/*
 * Binds MIDI controllers to parameters and plays their values. On the audio thread scanControllers
 * starts each block: it learns or looks up controllers, applies some values at once and queues the
 * rest for applyQueuedControllers, with applyControllerValues for what did not fit. The message
 * thread arms, clears, loads and saves the map, and its timer tells the host what the audio thread
 * changed. Both threads share atomics only: a mapping holds when a parameter's binding word and
 * the slot table name each other, and changes from the message thread first call updateLearnTimer
 * to invalidate work in flight.
 */
#include "processor/MidiLearn.h"

#include "processor/StateTree.h"

#include <cmath>

namespace kavro
{
namespace
{
// The low 12 bits of a binding hold the slot plus one, 0 meaning unbound. Sixteen channels of 128
// controllers need at most 2048, so they fit; the bits above count changes.
constexpr std::uint32_t kSlotBits = 0xFFFu;
constexpr std::uint32_t kSequenceStep = 0x1000u; // one unit of bit 12

bool isLearnableType (juce::AudioProcessorParameter* p) noexcept
{
    return dynamic_cast<juce::AudioParameterFloat*> (p) != nullptr
        || dynamic_cast<juce::AudioParameterInt*> (p) != nullptr
        || dynamic_cast<juce::AudioParameterBool*> (p) != nullptr
        || dynamic_cast<juce::AudioParameterChoice*> (p) != nullptr;
}

// Effects, the master gain and the mono switch are read once per block.
bool appliesAtBlockStart (const juce::String& id)
{
    return id.startsWith ("fx") || id == "master" || id == "voiceMono";
}

// Replaces the slot and advances the count, so the word differs even when the slot stays the same
// and a compare-exchange holding the older word fails. 0x3088 with slot bits 0 becomes 0x4000. The
// count wraps without touching the slot bits.
std::uint32_t withSlot (std::uint32_t binding, std::uint32_t slotBits) noexcept
{
    return slotBits | ((binding & ~kSlotBits) + kSequenceStep);
}

// A whole number within [low, high] read from a saved property; -1 otherwise.
int wholeNumberIn (const juce::var& value, int low, int high) noexcept
{
    const double x = (double) value;
    // The range is checked before the cast, so the conversion to int cannot overflow. 2.5 and
    // infinity both give -1, which is why callers use ranges starting at 0 or above.
    if (! std::isfinite (x) || x != std::floor (x) || x < (double) low || x > (double) high)
        return -1;
    return (int) x;
}
} // namespace

MidiLearn::MidiLearn (juce::AudioProcessor& p, juce::AudioProcessorValueTreeState& params)
    : processor (p), parameters (params)
{
    // Controller values are 0 to 127, so -1 marks a parameter without a value.
    overflowValues.fill (-1);

    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        // Parameters past the capacity or of another type get no assignment and so cannot be
        // learned. The indices given here stay fixed, and the slot table and the queue refer to
        // them.
        if (ranged == nullptr || assignmentCount >= kMaxAssignments || ! isLearnableType (parameter))
            continue;

        auto& a = assignments[(size_t) assignmentCount];
        const auto id = ranged->getParameterID();
        a.parameter = ranged;
        a.rawValue = parameters.getRawParameterValue (id);
        a.immediate = appliesAtBlockStart (id);
        a.isSwitch = dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr;
        parameterIds[(size_t) assignmentCount] = id;
        ++assignmentCount;
    }
}

MidiLearn::~MidiLearn()
{
    stopTimer();
}

//==============================================================================
// Audio thread

void MidiLearn::applyValue (int index, int value) noexcept
{
    // Raised before listening is checked, so the timer does not stop between that check and the
    // pending flags being set below.
    applyInProgress.fetch_add (1, std::memory_order_acq_rel);
    auto& a = assignments[(size_t) index];
    if (a.rawValue != nullptr && listening.load (std::memory_order_relaxed))
    {
        // setValue notifies no one; the tree's plain value is written here and
        // the host hears of the change from the timer. A switch keeps whatever
        // it is given (64 would read 0.504, which the host records), so it gets
        // the value it plays, as a loaded state gives it.
        const float normalised = (float) value / 127.0f;
        a.parameter->setValue (a.isSwitch ? a.parameter->convertTo0to1 (a.parameter->convertFrom0to1 (normalised))
                                          : normalised);
        a.rawValue->store (a.parameter->convertFrom0to1 (a.parameter->getValue()), std::memory_order_relaxed);
        // Stays set until a map is loaded; writeFlaggedValues relies on it.
        a.valueChanged.store (true, std::memory_order_relaxed);
        // The parameter's own flag is set before the common one. The publisher clears the common
        // flag first and then looks at the parameters, so a value arriving meanwhile is found now
        // or at the next tick.
        a.hostUpdatePending.store (true, std::memory_order_release);
        publishPending.store (true, std::memory_order_release);
    }
    applyInProgress.fetch_sub (1, std::memory_order_acq_rel);
}

// Must run before the two apply methods in a block. The resets come before the early return, so a
// block without MIDI does not replay the previous one's queue.
void MidiLearn::scanControllers (const juce::MidiBuffer& midi, int numSamples) noexcept
{
    queueSize = 0;
    queueReadPosition = 0;
    overflowUsed = false;
    // Remembered so the apply methods can tell whether the message thread has changed the map
    // since this scan.
    blockGeneration = queueGeneration.load (std::memory_order_acquire);

    if (! listening.load (std::memory_order_relaxed) || midi.isEmpty())
        return;

    for (const auto event : midi)
    {
        if (event.samplePosition < 0 || event.samplePosition >= numSamples || event.numBytes != 3)
            continue;
        const int status = event.data[0];
        const int value = event.data[2];
        // 0xB0 to 0xBF are control changes, with the channel in the low four bits: 0xB1 is channel
        // 2.
        if (status < 0xB0 || status > 0xBF || value >= 128)
            continue;

        // The message that completes a learn also returns its index, so it moves the parameter
        // straight away.
        const int index = findOrLearnMapping ((status & 0x0F) + 1, event.data[1]);
        if (index < 0)
            continue;

        if (assignments[(size_t) index].immediate)
        {
            applyValue (index, value);
        }
        else if (queueSize < (std::uint64_t) kQueueCapacity)
        {
            // MidiBuffer iterates in sample order, so the queue is sorted by position, as
            // applyQueuedControllers needs.
            queue[(size_t) queueSize++] = { event.samplePosition, index, value };
        }
        else
        {
            // Past the queue only the latest value per parameter is kept.
            if (! overflowUsed)
            {
                // Cleared at the first overflow of a block only, which spares ordinary blocks the
                // fill.
                overflowValues.fill (-1);
                overflowUsed = true;
            }
            overflowValues[(size_t) index] = value;
        }
    }
}

// Completes an armed learn with this controller if there is one, then returns the index of the
// parameter it is mapped to, or -1.
int MidiLearn::findOrLearnMapping (int channel, int controller) noexcept
{
    if (controller >= kFirstUnlearnableController || controller < 0 || channel < 1 || channel > 16
        || ! listening.load (std::memory_order_relaxed))
        return -1;

    // Channel 2, controller 7 gives slot 135 and slot bits 136; the added one keeps 0 free for
    // unbound.
    const int slot = (channel - 1) * 128 + controller;
    const auto slotBits = (std::uint32_t) slot + 1u;

    const int armed = armedIndex.load (std::memory_order_acquire);
    if (armed >= 0 && armed < assignmentCount)
    {
        auto& binding = assignments[(size_t) armed].binding;
        // Read before the armed index is taken. A cancel arriving after that swap advances this
        // word, so the second swap fails and the learn does not outlive the cancel.
        auto expectedBinding = binding.load (std::memory_order_acquire);
        auto expectedArmed = armed;
        // Either swap failing means a cancel or another learn came first: the learn is dropped.
        if (armedIndex.compare_exchange_strong (expectedArmed, -1, std::memory_order_acq_rel)
            && binding.compare_exchange_strong (expectedBinding, withSlot (expectedBinding, slotBits),
                                                std::memory_order_acq_rel))
        {
            // From here the slot belongs to this parameter, even while another binding still names
            // it. The slot it had before may keep an old table entry, which no longer matches the
            // binding and so counts as unmapped.
            slotTable[(size_t) slot].store (armed + 1, std::memory_order_release);
            for (int i = 0; i < assignmentCount; ++i)
            {
                if (i == armed)
                    continue;
                auto& other = assignments[(size_t) i].binding;
                auto value = other.load (std::memory_order_acquire);
                // Tried once: a failure means the message thread has just rewritten that word, and
                // its value stands.
                if ((value & kSlotBits) == slotBits)
                    other.compare_exchange_strong (value, withSlot (value, 0), std::memory_order_acq_rel);
            }
            lastLearnedIndex.store (armed, std::memory_order_relaxed);
            mapChanged.store (true, std::memory_order_release);
            changeCounter.fetch_add (1, std::memory_order_acq_rel);
        }
    }

    // The table alone may be out of date, so the binding must name the same slot too.
    const int entry = slotTable[(size_t) slot].load (std::memory_order_acquire);
    if (entry >= 1 && entry <= assignmentCount
        && (assignments[(size_t) entry - 1].binding.load (std::memory_order_acquire) & kSlotBits) == slotBits)
        return entry - 1;
    return -1;
}

// Call with rising sample positions within a block, as the read position only moves forward. With
// events queued at 10, 10 and 64, a call for 32 applies the first two and leaves the third.
void MidiLearn::applyQueuedControllers (int samplePosition) noexcept
{
    if (blockGeneration != queueGeneration.load (std::memory_order_acquire))
        return;

    while (queueReadPosition < queueSize && queue[(size_t) queueReadPosition].samplePosition <= samplePosition)
    {
        const auto& e = queue[(size_t) queueReadPosition++];
        applyValue (e.assignmentIndex, juce::jlimit (0, 127, (int) e.value));
    }
}

// Applies the values that did not fit the queue. They arrived after the queued ones, so this has
// to follow the last applyQueuedControllers of the block, or older values would overwrite them.
void MidiLearn::applyControllerValues() noexcept
{
    if (! overflowUsed || blockGeneration != queueGeneration.load (std::memory_order_acquire))
        return;

    for (int i = 0; i < assignmentCount; ++i)
        if (overflowValues[(size_t) i] >= 0)
            applyValue (i, std::min ((int) overflowValues[(size_t) i], 127));
    // A second call in the same block then does nothing.
    overflowUsed = false;
}

//==============================================================================
// Message thread

bool MidiLearn::armLearning (const juce::String& parameterId)
{
    const int index = findAssignmentIndex (parameterId);
    // An unknown ID leaves a learn that is already armed as it was.
    if (index < 0)
        return false;

    // Comes first because it clears the armed index and, with nothing mapped, turns listening off;
    // both are set again below.
    updateLearnTimer();
    armedIndex.store (index, std::memory_order_release);
    listening.store (true, std::memory_order_relaxed);
    changeCounter.fetch_add (1, std::memory_order_acq_rel);
    startTimerHz (kTimerHz);
    return true;
}

void MidiLearn::rebind (std::atomic<std::uint32_t>& binding, std::uint32_t slotBits) noexcept
{
    auto value = binding.load (std::memory_order_acquire);
    // A failed exchange reloads the word, so the count goes on from the latest one. Unlike a
    // learn, which gives up, this repeats until its own write stands.
    while (! binding.compare_exchange_weak (value, withSlot (value, slotBits), std::memory_order_acq_rel))
    {
    }
}

void MidiLearn::unbindAll() noexcept
{
    // Touches the bindings only; callers reset the slot table themselves.
    for (int i = 0; i < assignmentCount; ++i)
        rebind (assignments[(size_t) i].binding, 0);
}

// Cancels the armed learn, drops queued controller values and makes a learn in flight fail, then
// sets the timer. Existing mappings keep their slots.
void MidiLearn::updateLearnTimer()
{
    // The rest of this block's queued values are dropped.
    queueGeneration.fetch_add (1, std::memory_order_acq_rel);
    // Has to precede the new sequences below. Otherwise a learn could read an already advanced
    // word, still take the armed index and finish after the cancel.
    armedIndex.store (-1, std::memory_order_release);
    lastLearnedIndex.store (-1, std::memory_order_relaxed);

    // A new sequence on every word makes a learn in flight on the audio thread fail.
    for (int i = 0; i < assignmentCount; ++i)
    {
        auto& binding = assignments[(size_t) i].binding;
        auto value = binding.load (std::memory_order_acquire);
        while (! binding.compare_exchange_weak (value, withSlot (value, value & kSlotBits), std::memory_order_acq_rel))
        {
        }
    }

    changeCounter.fetch_add (1, std::memory_order_acq_rel);
    reevaluateTimer();
}

void MidiLearn::reevaluateTimer()
{
    // With a mapping in place, controllers can arrive at any time, so both listening and the timer
    // stay on.
    if (hasAnyMapping())
    {
        listening.store (true, std::memory_order_relaxed);
        startTimerHz (kTimerHz);
        return;
    }

    const bool armed = armedIndex.load (std::memory_order_acquire) >= 0;
    listening.store (armed, std::memory_order_relaxed);
    // Without a mapping the timer still runs while a learn is armed or a change has yet to reach
    // the host.
    if (armed || publishPending.load() || mapChanged.load() || applyInProgress.load() != 0)
        startTimerHz (kTimerHz);
    else
        stopTimer();
}

void MidiLearn::publishPendingChanges()
{
    // The flag is cleared before the parameters are scanned, so one raised during the scan
    // survives for the next call.
    if (publishPending.exchange (false, std::memory_order_acq_rel))
    {
        for (int i = 0; i < assignmentCount; ++i)
        {
            auto& a = assignments[(size_t) i];
            if (! a.hostUpdatePending.exchange (false, std::memory_order_acq_rel))
                continue;
            a.parameter->beginChangeGesture();
            // The value is already set, so only the listeners are told. The gesture around it lets
            // a host record it as a complete edit.
            a.parameter->sendValueChangedMessageToListeners (a.parameter->getValue());
            a.parameter->endChangeGesture();
        }
    }

    if (mapChanged.exchange (false, std::memory_order_acq_rel))
        processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));
}

void MidiLearn::timerCallback()
{
    // Publishes before looking at the flags, so the last change goes out before the timer stops.
    publishPendingChanges();

    if (! listening.load (std::memory_order_relaxed) && ! publishPending.load() && ! mapChanged.load()
        && applyInProgress.load() == 0)
        stopTimer();
}

void MidiLearn::clearMapping (const juce::String& parameterId)
{
    // Cancels an armed learn as well, even when the ID turns out to be unknown.
    updateLearnTimer();

    if (const int index = findAssignmentIndex (parameterId); index >= 0)
    {
        rebind (assignments[(size_t) index].binding, 0);
        // Earlier learns may have left several entries naming this parameter, so the whole table
        // is searched. The exchange spares entries of other parameters, and expected is set anew
        // each round because a failed exchange overwrites it.
        for (auto& entry : slotTable)
        {
            auto expected = index + 1;
            entry.compare_exchange_strong (expected, 0, std::memory_order_acq_rel);
        }
        mapChanged.store (true, std::memory_order_release);
        changeCounter.fetch_add (1, std::memory_order_acq_rel);
    }

    reevaluateTimer();
    // Tells the host now instead of at the next tick.
    publishPendingChanges();
}

void MidiLearn::clearAllMappings()
{
    updateLearnTimer();
    unbindAll();
    for (auto& entry : slotTable)
        entry.store (0, std::memory_order_release);
    mapChanged.store (true, std::memory_order_release);
    changeCounter.fetch_add (1, std::memory_order_acq_rel);
    reevaluateTimer();
    publishPendingChanges();
}

//==============================================================================
// Saved state

juce::ValueTree MidiLearn::toValueTree() const
{
    juce::ValueTree tree (kTreeType);
    tree.setProperty ("version", kTreeVersion, nullptr);

    for (int i = 0; i < assignmentCount; ++i)
    {
        // Only mappings on which binding and table agree are saved; leftovers of earlier learns
        // are skipped.
        const int slot = validSlot (i);
        if (slot < 0)
            continue;
        juce::ValueTree child ("CC");
        child.setProperty ("parameter", parameterIds[(size_t) i], nullptr);
        // The reverse of the slot formula: 135 gives channel 2 and controller 7.
        child.setProperty ("channel", slot / 128 + 1, nullptr);
        child.setProperty ("controller", slot % 128, nullptr);
        tree.appendChild (child, nullptr);
    }
    return tree;
}

void MidiLearn::fromValueTree (const juce::ValueTree& tree)
{
    updateLearnTimer();

    // The old map goes before the tree is checked, so a tree of another type or version leaves no
    // mappings.
    unbindAll();
    for (int i = 0; i < assignmentCount; ++i)
    {
        // Controller moves from before the load are then neither written by writeFlaggedValues nor
        // reported to the host.
        assignments[(size_t) i].valueChanged.store (false, std::memory_order_relaxed);
        assignments[(size_t) i].hostUpdatePending.store (false, std::memory_order_relaxed);
    }
    publishPending.store (false, std::memory_order_release);
    for (auto& entry : slotTable)
        entry.store (0, std::memory_order_release);

    if (tree.hasType (kTreeType) && stateValueToDouble (tree.getProperty ("version", 0)) == (double) kTreeVersion)
    {
        const int numChildren = std::min (tree.getNumChildren(), kMaxLoadedMappings);
        for (int c = 0; c < numChildren; ++c)
        {
            const auto child = tree.getChild (c);
            const int index = findAssignmentIndex (child.getProperty ("parameter").toString());
            // The defaults lie outside the accepted ranges, so a child lacking either number is
            // skipped. For the controller that takes -1, since 0 is a valid number.
            const int channel = wholeNumberIn (child.getProperty ("channel", 0), 1, 16);
            const int controller = wholeNumberIn (child.getProperty ("controller", -1), 0,
                                                  kFirstUnlearnableController - 1);
            if (! child.hasType ("CC") || index < 0 || channel < 0 || controller < 0)
                continue;

            // A later child wins the pair; for one parameter the later pair stands.
            const int slot = (channel - 1) * 128 + controller;
            const auto slotBits = (std::uint32_t) slot + 1u;
            // Frees the slot first, so that no two bindings name it.
            for (int i = 0; i < assignmentCount; ++i)
                if ((assignments[(size_t) i].binding.load (std::memory_order_acquire) & kSlotBits) == slotBits)
                    rebind (assignments[(size_t) i].binding, 0);
            rebind (assignments[(size_t) index].binding, slotBits);
            slotTable[(size_t) slot].store (index + 1, std::memory_order_release);
        }
    }

    changeCounter.fetch_add (1, std::memory_order_acq_rel);
    mapChanged.store (false, std::memory_order_release); // loading a map does not tell the host
    reevaluateTimer();
}

// Puts the current values of controller-moved parameters into a state being saved, in each
// parameter's own range rather than 0 to 1. Others are left as the state has them.
void MidiLearn::writeFlaggedValues (juce::ValueTree& state) const
{
    for (int i = 0; i < assignmentCount; ++i)
    {
        const auto& a = assignments[(size_t) i];
        if (a.valueChanged.load (std::memory_order_relaxed))
            setStateParamValue (state, parameterIds[(size_t) i],
                                (double) a.parameter->convertFrom0to1 (a.parameter->getValue()));
    }
}

//==============================================================================
// What the editor reads

int MidiLearn::validSlot (int index) const noexcept
{
    // Returns the slot of a parameter, or -1 unless the table names it in return.
    if (index < 0 || index >= assignmentCount)
        return -1;
    const int slotBits = (int) (assignments[(size_t) index].binding.load (std::memory_order_acquire) & kSlotBits);
    if (slotBits < 1 || slotBits > kNumSlots)
        return -1;
    // If parameter 3 held slot 135 and parameter 5 learns it, the entry becomes 6 and parameter 3
    // reads as unmapped even before its binding is cleared.
    return slotTable[(size_t) slotBits - 1].load (std::memory_order_acquire) == index + 1 ? slotBits - 1 : -1;
}

bool MidiLearn::hasAnyMapping() const noexcept
{
    for (int i = 0; i < assignmentCount; ++i)
        if (validSlot (i) >= 0)
            return true;
    return false;
}

MidiLearn::Mapping MidiLearn::getMapping (int index) const noexcept
{
    const int slot = validSlot (index);
    if (slot < 0)
        return {};
    return { slot / 128 + 1, slot % 128 };
}

const juce::String& MidiLearn::getParameterId (int index) const noexcept
{
    // The method returns a reference, so the empty ID for an index out of range must outlive the
    // call.
    static const juce::String none;
    return index >= 0 && index < assignmentCount ? parameterIds[(size_t) index] : none;
}

juce::RangedAudioParameter* MidiLearn::getParameter (int index) const noexcept
{
    return index >= 0 && index < assignmentCount ? assignments[(size_t) index].parameter : nullptr;
}

int MidiLearn::findAssignmentIndex (const juce::String& parameterId) const noexcept
{
    for (int i = 0; i < assignmentCount; ++i)
        if (parameterIds[(size_t) i] == parameterId)
            return i;
    return -1;
}
} // namespace kavro
