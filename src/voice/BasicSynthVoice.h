#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace kavro { class VoiceDiagnosticLogger; }

// One voice of the synthesiser.
class BasicSynthVoice final : public juce::SynthesiserVoice
{
public:
    BasicSynthVoice (int voiceIndex, kavro::VoiceDiagnosticLogger* logger);

    void createUnisonGroup();
    void prepareVoice (double sampleRate, int maxBlockSize, int numOutputChannels);

    bool canPlaySound (juce::SynthesiserSound*) override;
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int currentPitchWheelPosition) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int) override {}
    void controllerMoved (int, int) override {}
    void renderNextBlock (juce::AudioBuffer<float>&, int startSample, int numSamples) override;

    int getVoiceIndex() const noexcept { return index; }

private:
    int index;
};
