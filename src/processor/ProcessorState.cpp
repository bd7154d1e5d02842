#include "processor/PluginProcessor.h"

void KavroSynthesizerAudioProcessor::getStateInformation (juce::MemoryBlock&) {}
void KavroSynthesizerAudioProcessor::setStateInformation (const void*, int) {}
juce::ValueTree KavroSynthesizerAudioProcessor::copyStateWithArp() { return {}; }
void KavroSynthesizerAudioProcessor::readArpFromState (const juce::ValueTree&) {}
void KavroSynthesizerAudioProcessor::loadStateKeepingMidiLearn (const void*, int) {}
