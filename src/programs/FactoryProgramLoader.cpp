#include "processor/PluginProcessor.h"

void KavroSynthesizerAudioProcessor::loadFactoryProgram (int) {}
void KavroSynthesizerAudioProcessor::setParameterPlain (const juce::String&, float) {}
void KavroSynthesizerAudioProcessor::setParameterChoice (const juce::String&, bool) {}
void KavroSynthesizerAudioProcessor::setParameterNormalised (const char*, float) {}
const juce::String KavroSynthesizerAudioProcessor::getProgramName (int) { return {}; }
