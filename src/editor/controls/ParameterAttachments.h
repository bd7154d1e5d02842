#pragma once

// Attachments that keep one editor control and one parameter in step both ways. Each marks
// its control with "kavroMidiParameter" and keeps the editor's one-level undo snapshot before
// it changes the parameter for the user. Message thread only.

#include "editor/controls/LearnableControls.h"

#include <juce_audio_processors/juce_audio_processors.h>

class KavroSynthesizerAudioProcessorEditor;

namespace kavro::ui
{
// Equality as the attachments compare normalised values: absolute tolerance the smallest
// normal float, relative the float epsilon of the larger magnitude.
bool valuesMatch (float a, float b) noexcept;

class SliderAttachment : private juce::Slider::Listener
{
public:
    SliderAttachment (KavroSynthesizerAudioProcessorEditor& editor, const juce::String& parameterId, juce::Slider& slider);
    ~SliderAttachment() override;

    juce::RangedAudioParameter* getParameter() const noexcept { return parameter; }
    bool isGestureOpen() const noexcept { return gestureOpen; }

private:
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    KavroSynthesizerAudioProcessorEditor& editor;
    juce::Slider& slider;
    juce::RangedAudioParameter* parameter;
    bool ignoreCallbacks = false;
    bool gestureOpen = false;
    bool snapshotTaken = false;
    juce::ParameterAttachment attachment;
};

class UndoableButtonAttachment : private juce::Button::Listener
{
public:
    UndoableButtonAttachment (KavroSynthesizerAudioProcessorEditor& editor, const juce::String& parameterId, juce::Button& button);
    ~UndoableButtonAttachment() override;

    juce::RangedAudioParameter* getParameter() const noexcept { return parameter; }

private:
    void buttonClicked (juce::Button*) override;

    KavroSynthesizerAudioProcessorEditor& editor;
    juce::Button& button;
    juce::RangedAudioParameter* parameter;
    bool ignoreCallbacks = false;
    juce::ParameterAttachment attachment;
};

// The two voice-section choices: unison voices and trigger mode.
class VoiceChoiceAttachment
{
public:
    VoiceChoiceAttachment (KavroSynthesizerAudioProcessorEditor& editor, const char* parameterId, ImmediateChoice& choice);
    ~VoiceChoiceAttachment();

    juce::RangedAudioParameter* getParameter() const noexcept { return parameter; }

private:
    void showParameterValue (float denormalisedValue);
    void choiceSelected (int itemId);
    void showStatusFor (int index);
    bool isTriggerMode() const noexcept;

    KavroSynthesizerAudioProcessorEditor& editor;
    ImmediateChoice& choice;
    juce::RangedAudioParameter* parameter;
    juce::ParameterAttachment attachment;
};

// The status texts of the unison voice counts 1, 2, 4, 6, 8.
extern const std::array<const char*, 5> kUnisonVoiceTexts;
} // namespace kavro::ui
