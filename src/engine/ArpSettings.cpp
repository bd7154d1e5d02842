#include "processor/PluginProcessor.h"

#include <algorithm>

// The editor's arpeggiator panel changes the words on the message thread with
// exchange or compare-and-swap; the audio thread only loads them. Every change
// that really alters a word tells the host, so that it marks its project modified.

namespace
{
// The settings word after a step pitch has been set: pitch order, with the gate
// and octave fields brought into the ranges the pitch mode plays.
std::uint64_t withPitchOrder (std::uint64_t word) noexcept
{
    using namespace kavro;
    const auto gate = (std::int32_t) arpword::gate.get (word);
    const auto octaveField = (std::int32_t) arpword::octaves.get (word);

    word = arpword::order.put (word, static_cast<std::uint64_t> (ArpSettings::Order::Pitch));
    word = arpword::gate.put (word, (std::uint64_t) std::clamp (gate, kMinArpGate, kMaxArpGate));
    word = arpword::octaves.put (word, (std::uint64_t) std::min (octaveField, kMaxArpOctaveField));
    return word;
}

bool isPitchOrder (std::uint64_t word) noexcept
{
    return kavro::arpword::order.get (word) == static_cast<std::uint64_t> (kavro::ArpSettings::Order::Pitch);
}
} // namespace

void KavroSynthesizerAudioProcessor::setArpSettings (const kavro::ArpSettings& settings)
{
    const auto word = kavro::packArpSettings (settings);
    if (arpSettingsWord.exchange (word) != word)
        notifyNonParameterStateChanged();
}

void KavroSynthesizerAudioProcessor::setArpTempo (std::int32_t tenthsOfBpm, bool useHostTempo)
{
    const auto tempo = juce::jlimit (kavro::kMinArpTempoTenths, kavro::kMaxArpTempoTenths, tenthsOfBpm);
    const auto word = (useHostTempo ? kavro::kArpUseHostTempoBit : 0u) | static_cast<std::uint32_t> (tempo);
    if (arpTempoWord.exchange (word) != word)
        notifyNonParameterStateChanged();
}

void KavroSynthesizerAudioProcessor::setArpAccentAmount (std::int32_t amount)
{
    const auto clamped = juce::jlimit (kavro::kMinArpAccentAmount, kavro::kMaxArpAccentAmount, amount);
    if (arpAccentAmount.exchange (clamped) != clamped)
        notifyNonParameterStateChanged();
}

void KavroSynthesizerAudioProcessor::setArpStepAccent (unsigned step, unsigned level)
{
    // Only the five levels the panel offers: 0 (off), 25, 50, 75, 100.
    if (step >= (unsigned) kavro::kNumArpSteps || level > 100 || level % 25 != 0)
        return;

    const std::uint32_t code = level > 0 ? (100 - level) / 25 : 0;
    const auto shift = kavro::arpAccentLevelShift (step);

    auto levels = arpAccentLevels.load();
    std::uint32_t newLevels = 0;
    do
        newLevels = (levels & ~(3u << shift)) | (code << shift);
    while (! arpAccentLevels.compare_exchange_weak (levels, newLevels));

    const std::uint64_t accentBit = std::uint64_t { 1 } << (kavro::arpword::accents.shift + step);
    auto word = arpSettingsWord.load();
    std::uint64_t newWord = 0;
    do
        newWord = level > 0 ? (word | accentBit) : (word & ~accentBit);
    while (! arpSettingsWord.compare_exchange_weak (word, newWord));

    if (levels != newLevels || word != newWord)
        notifyNonParameterStateChanged();
}

void KavroSynthesizerAudioProcessor::getArpStepPitches (std::int32_t (&out)[16]) const
{
    const std::uint64_t words[2] = { arpStepPitches[0].load(), arpStepPitches[1].load() };
    for (unsigned step = 0; step < (unsigned) kavro::kNumArpSteps; ++step)
        out[step] = kavro::arpStepPitchOf (words[step / 8], step);
}

void KavroSynthesizerAudioProcessor::setArpStepPitch (unsigned step, std::int32_t semitones)
{
    if (step >= (unsigned) kavro::kNumArpSteps)
        return;

    const auto pitch = juce::jlimit (kavro::kMinArpStepPitch, kavro::kMaxArpStepPitch, semitones);
    const auto field = kavro::arpStepPitchField (step);
    auto& pitchWord = arpStepPitches[step / 8];

    auto word = pitchWord.load();
    std::uint64_t newWord = 0;
    do
        newWord = field.put (word, static_cast<std::uint64_t> (pitch) & 0x3Fu);
    while (! pitchWord.compare_exchange_weak (word, newWord));

    // Setting a step pitch switches the arpeggiator to pitch order.
    auto settings = arpSettingsWord.load();
    while (! isPitchOrder (settings))
    {
        if (arpSettingsWord.compare_exchange_weak (settings, withPitchOrder (settings)))
        {
            notifyNonParameterStateChanged(); // the order changed
            return;
        }
    }

    if (word != newWord)
        notifyNonParameterStateChanged();
}

void KavroSynthesizerAudioProcessor::unpackArpStepPitches (std::int32_t (&out)[16])
{
    // Audio thread: unpacks a pitch word only when it differs from the one cached.
    auto& cache = arpStepPitchCache;
    for (unsigned w = 0; w < 2; ++w)
    {
        const auto word = arpStepPitches[w].load();
        if (cache.valid[w] && cache.words[w] == word)
            continue;

        for (unsigned i = 0; i < 8; ++i)
            cache.values[w * 8 + i] = kavro::arpStepPitchOf (word, i);
        cache.words[w] = word;
        cache.valid[w] = true;
    }

    for (int step = 0; step < kavro::kNumArpSteps; ++step)
        out[step] = cache.values[step];
}
