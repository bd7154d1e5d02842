#include "voice/BasicSynthVoice.h"

#include "engine/BasicSynthSound.h"

BasicSynthVoice::BasicSynthVoice (int voiceIndex, kavro::VoiceDiagnosticLogger*) : index (voiceIndex) {}

void BasicSynthVoice::createUnisonGroup() {}

void BasicSynthVoice::prepareVoice (double sampleRate, int maxBlockSize, int)
{
    setCurrentPlaybackSampleRate (sampleRate);
    juce::ignoreUnused (maxBlockSize);
}

bool BasicSynthVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<BasicSynthSound*> (sound) != nullptr;
}

void BasicSynthVoice::startNote (int, float, juce::SynthesiserSound*, int) {}

void BasicSynthVoice::stopNote (float, bool) { clearCurrentNote(); }

void BasicSynthVoice::renderNextBlock (juce::AudioBuffer<float>&, int, int) {}
