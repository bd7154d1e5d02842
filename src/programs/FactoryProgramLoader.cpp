#include "processor/PluginProcessor.h"

#include "programs/FactoryPrograms.h"

// Runs on whichever thread asks for the program (constructor, host, editor).
// A load always starts from the defaults, so a program is exactly its own
// settings whatever sound came before it.
void KavroSynthesizerAudioProcessor::loadFactoryProgram (int index)
{
    const int program = juce::jlimit (0, getNumPrograms() - 1, index);
    currentProgramIndex.store (program);

    // Plain stores, not the arpeggiator setters: a load notifies the host once, at its end.
    arpStepPitches[0].store (0, std::memory_order_relaxed);
    arpStepPitches[1].store (0, std::memory_order_relaxed);
    arpAccentLevels.store (0, std::memory_order_relaxed);
    arpAccentAmount.store (kavro::kDefaultArpAccentAmount, std::memory_order_relaxed);
    arpSettingsWord.store (kavro::kDefaultArpSettingsWord, std::memory_order_relaxed);
    arpTempoWord.store (kavro::kDefaultArpTempoWord, std::memory_order_relaxed);

    for (auto* parameter : getParameters())
        if (parameter != nullptr)
            parameter->setValueNotifyingHost (parameter->getDefaultValue());

    const auto settings = kavro::getFactoryProgramSettings (program);
    for (const auto& setting : settings)
    {
        switch (setting.setter)
        {
            case kavro::FactorySetter::choice:     setParameterChoice (setting.parameterId, setting.value >= 0.5f); break;
            case kavro::FactorySetter::plain:      setParameterPlain (setting.parameterId, setting.value); break;
            case kavro::FactorySetter::normalised: setParameterNormalised (setting.parameterId, setting.value); break;
        }
    }

    if (settings.arp != nullptr)
        arpSettingsWord.store (kavro::packArpSettings (*settings.arp), std::memory_order_relaxed);

    // Raised only once every setting is in place, so the audio thread's next
    // block after the load sees the whole program when it resets.
    loadResetRequested.store (true, std::memory_order_release);
    setUserPatchInfo ({}, {}, false);
    updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

void KavroSynthesizerAudioProcessor::setParameterPlain (const juce::String& id, float plainValue)
{
    if (auto* parameter = parameterTree.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue)); // snaps to range and step
}

void KavroSynthesizerAudioProcessor::setParameterChoice (const juce::String& id, bool on)
{
    auto* parameter = parameterTree.getParameter (id);
    if (parameter == nullptr)
        return;

    // The LFO sync and retrigger choices have three positions; "on" means
    // TEMPO (1) and EACH (2) there, not their last position.
    constexpr float kLfoSyncTempo = 1.0f;
    constexpr float kLfoRetrigEach = 2.0f;

    float value = on ? 1.0f : 0.0f;
    if (id.startsWith ("lfo") && id.endsWith ("Sync"))
        value = parameter->convertTo0to1 (on ? kLfoSyncTempo : 0.0f);
    else if (id.startsWith ("lfo") && id.endsWith ("Retrig"))
        value = parameter->convertTo0to1 (on ? kLfoRetrigEach : 0.0f);

    parameter->setValueNotifyingHost (value);
}

void KavroSynthesizerAudioProcessor::setParameterNormalised (const char* id, float normalisedValue)
{
    if (id == nullptr)
        return;

    if (auto* parameter = parameterTree.getParameter (id))
        parameter->setValueNotifyingHost (normalisedValue);
}

const juce::String KavroSynthesizerAudioProcessor::getProgramName (int index)
{
    return kavro::getFactoryProgramName (index);
}

juce::String KavroSynthesizerAudioProcessor::getFactoryProgramTags (int index) const
{
    return kavro::getFactoryProgramTags (index);
}
