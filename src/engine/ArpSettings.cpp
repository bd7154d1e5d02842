#include "processor/PluginProcessor.h"

void KavroSynthesizerAudioProcessor::setArpSettings (const kavro::ArpSettings&) {}
void KavroSynthesizerAudioProcessor::setArpTempo (std::int32_t, bool) {}
void KavroSynthesizerAudioProcessor::setArpAccentAmount (std::int32_t) {}
void KavroSynthesizerAudioProcessor::setArpStepAccent (unsigned, unsigned) {}
void KavroSynthesizerAudioProcessor::setArpStepPitch (unsigned, std::int32_t) {}
void KavroSynthesizerAudioProcessor::getArpStepPitches (std::int32_t (&out)[16]) const { for (auto& o : out) o = 0; }
void KavroSynthesizerAudioProcessor::unpackArpStepPitches (std::int32_t (&out)[16]) { for (auto& o : out) o = 0; }
