// The saved state: the parameter tree's XML with the arpeggiator, program,
// user patch and MIDI-learn data, and the load that migrates older states.
// All of it runs on the message thread or a host thread, never the audio thread.

#include "processor/PluginProcessor.h"

#include "processor/StateTree.h"

namespace
{
kavro::ArpStateWords loadArpWords (const KavroSynthesizerAudioProcessor& p)
{
    kavro::ArpStateWords words;
    words.settings = p.arpSettingsWord.load (std::memory_order_acquire);
    words.tempo = p.arpTempoWord.load (std::memory_order_acquire);
    words.stepPitches = { p.arpStepPitches[0].load (std::memory_order_acquire),
                          p.arpStepPitches[1].load (std::memory_order_acquire) };
    words.accentLevels = p.arpAccentLevels.load (std::memory_order_acquire);
    words.accentAmount = p.arpAccentAmount.load (std::memory_order_acquire);
    return words;
}

// The parameter tree skips a stored value equal to its own plain value, while a
// switch keeps whatever raw value a host last sent (0.47 reads as off): after a
// load every parameter gets exactly its record's value, so what the host reads
// back is what the state says (0 or 1 for a switch). The records are sanitised,
// so every value handed on here is finite and the parameter's own.
void matchParametersToState (juce::AudioProcessorValueTreeState& tree)
{
    const juce::Identifier recordType (kavro::statekeys::paramType), idKey (kavro::statekeys::id),
        valueKey (kavro::statekeys::value);
    for (const auto& child : tree.state)
    {
        auto* parameter = child.hasType (recordType) ? tree.getParameter (child.getProperty (idKey).toString()) : nullptr;
        if (parameter == nullptr)
            continue;

        const float normalised = parameter->convertTo0to1 ((float) child.getProperty (valueKey));
        if (parameter->getValue() != normalised)
            parameter->setValueNotifyingHost (normalised);
    }
}
} // namespace

void KavroSynthesizerAudioProcessor::replaceParameterState (juce::ValueTree state)
{
    kavro::sanitiseParameterRecords (state, parameterTree);
    parameterTree.replaceState (state);
    matchParametersToState (parameterTree);
}

juce::ValueTree KavroSynthesizerAudioProcessor::copyStateWithArp()
{
    auto state = parameterTree.copyState();
    kavro::writeMissingParamValues (state, parameterTree);

    // A loaded state's blob-only properties stay in the parameter tree; a copy never carries them.
    for (const auto* name : kavro::kBlobOnlyProperties)
        state.removeProperty (name, nullptr);

    kavro::writeArpProperties (state, loadArpWords (*this));

    for (auto map = state.getChildWithName (kavro::MidiLearn::kTreeType); map.isValid();
         map = state.getChildWithName (kavro::MidiLearn::kTreeType))
        state.removeChild (map, nullptr);

    midiLearn.writeFlaggedValues (state);
    return state;
}

void KavroSynthesizerAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = copyStateWithArp();

    if (auto map = midiLearn.toValueTree(); map.getNumChildren() > 0)
        state.appendChild (map, nullptr);

    state.setProperty (kavro::statekeys::currentProgram, currentProgramIndex.load(), nullptr);

    const auto [patchName, patchFile] = getUserPatchInfo();
    state.setProperty (kavro::statekeys::userPatchName, patchName, nullptr);
    state.setProperty (kavro::statekeys::userPatchFile, patchFile, nullptr);
    state.setProperty (kavro::statekeys::stateSchema, kavro::kStateSchema, nullptr);
    state.setProperty (kavro::statekeys::pluginVersion, kavro::kPluginVersionText, nullptr);

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void KavroSynthesizerAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = kavro::parseStateBlob (data, sizeInBytes);
    // The framework's tag test ignores case; a state's type must match exactly.
    if (xml == nullptr || xml->getTagName() != kavro::statekeys::stateType)
        return;

    auto state = juce::ValueTree::fromXml (*xml);
    // The steps below read the records that the sanitiser keeps.
    kavro::removeStrayParameterRecords (state, parameterTree);

    // Older states, oldest additions first; each step only fills in what is absent
    // or rewrites what an older version meant differently. All of them look records
    // up through one index.
    const kavro::StateRecords records (state);
    kavro::migrateMacroMatrixState (records);
    kavro::migrateUnipolarAndWavetableState (records);
    kavro::migrateLegacyParamProperties (records, parameterTree);
    kavro::migrateLfoSyncState (records);
    kavro::migrateOscSyncState (records);

    // Only recorded: the parameters already hold the program's sound.
    currentProgramIndex.store (kavro::programIndexFromState (state, getNumPrograms()));

    kavro::applyStateFillDefaults (records);
    kavro::migrateLegacyLfoWaves (records);
    kavro::migrateLegacyFilterModel (records);
    // Values the steps above had to store as root properties become records too.
    kavro::migrateLegacyParamProperties (records, parameterTree);

    auto map = state.getChildWithName (kavro::MidiLearn::kTreeType);
    if (map.isValid())
        state.removeChild (map, nullptr);

    replaceParameterState (state);
    readArpFromState (state);
    midiLearn.fromValueTree (map);

    // Raised last, so the audio thread's reset sees the parameters, words and map in place.
    loadResetRequested.store (true, std::memory_order_release);

    // Passes the file through the bare-name rule, so a crafted state cannot name a path
    // outside the patch folder.
    setUserPatchInfo (state.getProperty (kavro::statekeys::userPatchName).toString(),
                      state.getProperty (kavro::statekeys::userPatchFile).toString(),
                      false);
}

void KavroSynthesizerAudioProcessor::readArpFromState (const juce::ValueTree& state)
{
    // Whole-word stores without notification: the host is loading this state itself.
    const auto words = kavro::readArpProperties (state);
    arpTempoWord.store (words.tempo, std::memory_order_release);
    arpSettingsWord.store (words.settings, std::memory_order_release);
    arpStepPitches[0].store (words.stepPitches[0], std::memory_order_release);
    arpStepPitches[1].store (words.stepPitches[1], std::memory_order_release);
    arpAccentLevels.store (words.accentLevels, std::memory_order_release);
    arpAccentAmount.store (words.accentAmount, std::memory_order_release);
}

void KavroSynthesizerAudioProcessor::loadStateKeepingMidiLearn (const void* data, int sizeInBytes)
{
    const auto map = midiLearn.toValueTree();
    setStateInformation (data, sizeInBytes);
    midiLearn.fromValueTree (map);
}
