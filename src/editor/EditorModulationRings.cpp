// The modulation rings: once per poll, which knobs an active matrix slot modulates and where
// the modulated value of their destination currently is, stored on each knob as properties
// that the knob drawing reads.

#include "editor/PluginEditor.h"

#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
namespace props = kavro::ui::props;

// Matrix destinations the rings read (their order is the matrix destination choice's).
enum Destination
{
    filterCutoff = 0, filterResonance = 1, osc1Pitch = 2, osc2Pitch = 3, osc1Level = 4, osc2Level = 5,
    allFxMixes = 7, osc1Character = 8, filterDrive = 9, filterEnvAmount = 10, osc1FinePitch = 11,
    osc2FinePitch = 12, subLevel = 13, noiseLevel = 14, filterKeyFollow = 15, analogVoice = 16,
    ampAttack = 17, filterAttack = 21, phaserMix = 25, osc2Pulse = 29
};
constexpr int kNumDestinations = 30;

// Depths this close to 0 leave a slot off (they would not move the knob visibly).
constexpr float kActiveDepth = 0.0005f;
// A smaller move of the dot is not worth a repaint.
constexpr double kRepaintStep = 0.0015;
} // namespace

void KavroSynthesizerAudioProcessorEditor::refreshModulationRings()
{
    std::array<bool, kNumDestinations> active {};
    for (const auto& slot : matrixSlotValues)
    {
        auto* source = slot[0];
        auto* depth = slot[1];
        auto* destination = slot[2];
        auto* macroSource = slot[4];
        if (source == nullptr || depth == nullptr || destination == nullptr)
            continue;
        const bool hasSource = juce::roundToInt (source->load()) != 0
                               || (macroSource != nullptr && macroSource->load() > 0.0f);
        if (hasSource && std::abs (depth->load()) > kActiveDepth)
            active[(size_t) juce::jlimit (0, kNumDestinations - 1, juce::roundToInt (destination->load()))] = true;
    }

    auto position = [this] (int d) {
        const float v = processor.getModulatedDestinationValue (d);
        auto* parameter = modulationDestinationParameters[(size_t) d];
        return parameter != nullptr ? juce::jlimit (0.0f, 1.0f, parameter->convertTo0to1 (v)) : 0.0f;
    };
    auto ring = [&] (juce::Component& knob, int d) { setModulationRing (knob, active[(size_t) d], position (d)); };

    // 1. Envelope A, D, S, R of the page shown.
    const int envelopeBase = envelopePage == 0 ? ampAttack : filterAttack;
    for (int k = 0; k < 4; ++k)
        ring (envelopeKnobs[(size_t) k], envelopeBase + k);

    // 2. FX MIX: the shown unit's mix, also lit by a slot on every mix.
    const int fxMix = phaserMix + juce::jlimit (0, 3, fxUnit);
    setModulationRing (fxKnobs[0], active[(size_t) allFxMixes] || active[(size_t) fxMix], position (fxMix));

    // 3. CUTOFF follows its second function, key tracking, under SHIFT.
    ring (cutoffKnob, isShiftOn() ? filterKeyFollow : filterCutoff);

    // 4.
    ring (filterKnobs[0], filterResonance);
    ring (filterKnobs[2], filterDrive);
    ring (filterKnobs[1], filterKeyFollow);
    ring (mainKnobs[3], analogVoice);
    ring (envelopeKnobs[5], filterEnvAmount);

    // 5. Oscillator knobs by page; the PITCH knob's ring also shows fine-pitch activity.
    auto& pitch = oscKnobs[0];
    auto& level = oscKnobs[1];
    auto& character = oscKnobs[2];
    auto characterRing = [&] (int d) {
        // A Sync shape destination is published as the 0..1 shape itself.
        const float p = waveChoice.getText() == "Sync"
                            ? juce::jlimit (0.0f, 1.0f, processor.getModulatedDestinationValue (d))
                            : position (d);
        setModulationRing (character, active[(size_t) d], p);
    };
    if (oscillatorPage == 0 || oscillatorPage == 1)
    {
        const bool one = oscillatorPage == 0;
        const int pitchDestination = one ? osc1Pitch : osc2Pitch;
        setModulationRing (pitch, active[(size_t) pitchDestination] || active[(size_t) (one ? osc1FinePitch : osc2FinePitch)],
                           position (pitchDestination));
        ring (level, one ? osc1Level : osc2Level);
        characterRing (one ? osc1Character : osc2Pulse);
    }
    else
    {
        setModulationRing (pitch, false, 0.0f);
        ring (level, oscillatorPage == 2 ? subLevel : noiseLevel);
        setModulationRing (character, false, 0.0f);
    }
}

void KavroSynthesizerAudioProcessorEditor::setModulationRing (juce::Component& knob, bool active, float position)
{
    const double p = juce::jlimit (0.0, 1.0, (double) position);
    auto& knobProperties = knob.getProperties();
    const bool wasActive = (bool) knobProperties.getWithDefault (props::modActive, false);
    const double stored = (double) knobProperties.getWithDefault (props::modPosition, p);
    if (wasActive == active && std::abs (stored - p) <= kRepaintStep)
        return;

    knobProperties.set (props::modActive, active);
    knobProperties.set (props::modPosition, p);
    knob.repaint();
}
