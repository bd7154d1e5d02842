#pragma once

// The ARP page's sixteen-step editor. It keeps no settings of its own: every edit goes
// straight to the processor's arpeggiator setters, and every refresh reads the processor's
// words once, rewriting the controls only when one of them changed. Message thread only.

#include "editor/controls/LearnableControls.h"
#include "engine/ArpSettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>

class KavroSynthesizerAudioProcessor;

namespace kavro::ui
{
// The step pitch choice's menu: "0", then four sub-menus of twelve semitones each.
inline constexpr int kArpPitchIdOffset = 25; // item ID = semitones + 25

class ArpeggiatorPanel : public juce::Component
{
public:
    // beforeChange runs just before each change the panel makes (the editor takes its undo snapshot).
    ArpeggiatorPanel (KavroSynthesizerAudioProcessor& processor, std::function<void()> beforeChange);
    ~ArpeggiatorPanel() override;

    // Brings every control in line with the processor; cheap while nothing changed.
    void refreshFromProcessor();
    // The step's pitch choice in PITCH mode, else its button.
    juce::Rectangle<int> getStepBounds (int step) const;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    // The ArpSettings fields the choices edit.
    enum class Field { rate, gate, order, octaves, runMode };

    KavroSynthesizerAudioProcessor& processor;
    juce::TextButton powerButton { "OFF" }, slideModeButton { "SLIDE" }, pitchModeButton { "PITCH" },
        accentModeButton { "ACCENT" };
    // A plain slider but for passing modifier changes on, so Shift over it reaches the editor;
    // it has no parameter, so a right click stays the slider's own.
    MidiControl<juce::Slider> accentAmountSlider;
    int accentDragState = 0; // 0 no drag, 1 drag without its snapshot yet, 2 snapshot taken
    std::array<ImmediateChoice, 4> settingChoices; // RATE, GATE, ORDER, OCTAVES
    ImmediateChoice runModeChoice;
    std::array<juce::TextButton, kNumArpSteps> stepButtons;
    std::array<ImmediateChoice, kNumArpSteps> stepPitchChoices;

    std::uint32_t cachedAccentLevels = 0;
    std::uint64_t cachedSettingsWord = 0;
    bool cacheValid = false;
    std::array<std::int32_t, kNumArpSteps> cachedStepPitches {};
    int shownPlayingStep = -1;

private:
    void configureModeButton (juce::TextButton& button, const char* componentId, const char* tooltip);
    void bindSettingChoice (ImmediateChoice& choice, Field field, int idOffset);
    void modeButtonClicked (juce::TextButton& button);
    void settingSelected (ImmediateChoice& choice, Field field, int idOffset, int itemId);
    void accentAmountChanged();
    void stepClicked (int step);
    void stepPitchSelected (int step, int itemId);
    ArpSettings readSettings() const;
    void restoreFromProcessor(); // after an event that did not match the panel's state

    bool pitchMode() const { return pitchModeButton.getToggleState(); }
    bool slideMode() const { return slideModeButton.getToggleState(); }
    bool accentMode() const { return accentModeButton.getToggleState(); }

    std::function<void()> beforeChange;

    JUCE_DECLARE_NON_COPYABLE (ArpeggiatorPanel)
};
} // namespace kavro::ui
