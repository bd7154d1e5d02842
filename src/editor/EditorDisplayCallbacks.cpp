// What the controls report on the status display, and the writes of the controls that have
// no attachment (WAVE choice, MONO, filter model and state-mode buttons).

#include "editor/PluginEditor.h"

#include "editor/ParameterTexts.h"
#include "processor/PluginProcessor.h"

using namespace kavro::ui;

namespace
{
constexpr std::array<const char*, 4> kWaveTitles { "OSC 1 Wave", "OSC 2 Wave", "Sub Wave", "Noise Type" };
constexpr std::array<const char*, 4> kFilterModelNames { "KAVRO LADDER 24", "KAVRO LADDER 12", "Kavro OTA 24", "KAVRO STATE 12" };
} // namespace

void KavroSynthesizerAudioProcessorEditor::setParameterFromEditor (const juce::String& parameterId, float plainValue)
{
    auto* parameter = processor.getParameterTree().getParameter (parameterId);
    if (parameter == nullptr)
        return;
    const float target = parameter->convertTo0to1 (plainValue);
    if (parameter->getValue() == target)
        return;
    takeUndoSnapshot();
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (target);
    parameter->endChangeGesture();
}

void KavroSynthesizerAudioProcessorEditor::waveChoiceSelected (int id)
{
    const int page = oscillatorPage;
    if (! waveChoiceUpdating)
    {
        const juce::ScopedValueSetter<bool> updating (waveChoiceUpdating, true);
        bool snapshotTaken = false;
        // A selection writes up to three parameters but keeps one snapshot.
        auto apply = [this, &snapshotTaken] (const char* parameterId, float value) {
            auto* parameter = processor.getParameterTree().getParameter (parameterId);
            const float target = parameter->convertTo0to1 (value);
            if (parameter->getValue() == target)
                return;
            if (! snapshotTaken)
            {
                takeUndoSnapshot();
                snapshotTaken = true;
            }
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (target);
            parameter->endChangeGesture();
        };
        if (page == 2)
            apply ("subWaveform", (float) (id - 1));
        else if (page == 3)
            apply ("noiseType", (float) (id - 1));
        else
        {
            const bool one = page == 0;
            const int limit = one ? 7 : 5;
            if (id < limit)
                apply (one ? "waveform" : "waveform2", (float) (id - 1));
            apply (one ? "osc1Sync" : "osc2Sync", id == limit ? 1.0f : 0.0f);
            apply (one ? "osc1Wavetable" : "osc2Wavetable", id == limit + 1 ? 1.0f : 0.0f);
            refreshOscillatorWaveChoice();
        }
    }
    setStatus (kWaveTitles[(size_t) juce::jlimit (0, 3, page)], waveChoice.getText());
}

void KavroSynthesizerAudioProcessorEditor::installParameterDisplayCallbacks()
{
    waveChoice.selection().onSelect = [this] (int id) { waveChoiceSelected (id); };

    monoButton.onClick = [this] {
        const bool mono = monoButton.getToggleState();
        setParameterFromEditor ("voiceMono", mono ? 1.0f : 0.0f);
        refreshVoiceModeButtons();
        setStatus ("Voice Mode", ! mono ? "POLY" : parameterValue ("triggerMode") >= 0.5f ? "MONO / LEGATO" : "MONO");
    };

    for (int m = 0; m < 4; ++m)
        filterModelButtons[(size_t) m].onClick = [this, m] {
            if (! filterModelButtons[(size_t) m].getToggleState())
                return;
            setParameterFromEditor ("filterType", (float) m);
            setStatus ("Filter Model", kFilterModelNames[(size_t) m]);
            refreshFilterButtons();
        };
    for (int m = 0; m < 3; ++m)
        stateModeButtons[(size_t) m].onClick = [this, m] {
            if (! stateModeButtons[(size_t) m].getToggleState())
                return;
            if ((int) (parameterValue ("filterType") + 0.5f) != 3)
            {
                refreshFilterButtons();
                return;
            }
            setParameterFromEditor ("filterStateMode", (float) m);
            setStatus ("State Mode", kStateModeButtons[(size_t) m]);
        };
}
