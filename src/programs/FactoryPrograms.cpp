#include "programs/FactoryPrograms.h"

#include <iterator>

namespace kavro
{
namespace
{
juce::StringArray makeStringArray (const char* const (&strings)[kNumFactoryPrograms])
{
    juce::StringArray array;
    array.ensureStorageAllocated (kNumFactoryPrograms);
    for (const auto* text : strings)
        array.add (juce::String::fromUTF8 (text));
    return array;
}

// One unsigned comparison rejects negative indexes and those past the end.
bool isProgramIndex (int index) noexcept
{
    return (unsigned) index < (unsigned) kNumFactoryPrograms;
}

//==============================================================================
// "Init Patch": oscillator 1 alone at its defaults, everything else bypassed
// or silent, and no modulation routed.
constexpr FactorySetting kInitPatchSettings[] = {
    switchSetting ("osc1Bypass", false),
    switchSetting ("osc2Bypass", true),
    switchSetting ("subBypass", true),
    switchSetting ("noiseBypass", true),
    plainSetting ("oscLevel2", 0.0f),
    plainSetting ("subLevel", 0.0f),
    plainSetting ("noiseLevel", 0.0f),
    switchSetting ("filterBypass", true),
    switchSetting ("hardSync", false),
    switchSetting ("osc1Sync", false),
    switchSetting ("osc2Sync", false),
    plainSetting ("ringModMix", 0.0f),
    switchSetting ("fxPhaserBypass", true),
    switchSetting ("fxChorusBypass", true),
    switchSetting ("fxDelayBypass", true),
    switchSetting ("fxReverbBypass", true),
    plainSetting ("fxPhaserMix", 0.0f),
    plainSetting ("fxChorusMix", 0.0f),
    plainSetting ("fxDelayMix", 0.0f),
    plainSetting ("fxReverbMix", 0.0f),
    plainSetting ("matrix1Depth", 0.0f),
    plainSetting ("matrix2Depth", 0.0f),
    plainSetting ("matrix3Depth", 0.0f),
    plainSetting ("matrix4Depth", 0.0f),
    plainSetting ("matrix5Depth", 0.0f),
    plainSetting ("matrix6Depth", 0.0f),
    plainSetting ("matrix7Depth", 0.0f),
    plainSetting ("matrix8Depth", 0.0f),
    plainSetting ("matrix9Depth", 0.0f),
    plainSetting ("matrix10Depth", 0.0f),
    plainSetting ("matrix11Depth", 0.0f),
    plainSetting ("matrix12Depth", 0.0f),
    plainSetting ("matrix13Depth", 0.0f),
    plainSetting ("matrix14Depth", 0.0f),
    plainSetting ("matrix15Depth", 0.0f),
    plainSetting ("matrix16Depth", 0.0f),
};

//==============================================================================
// The arpeggiator records of the three ARP programs; step n is bit n - 1 of each mask.
using Order = ArpSettings::Order;
using RunMode = ArpSettings::RunMode;

// steps, enabled, rate, gate %, order, octaves, slides, accents, run mode
constexpr ArpSettings kRubberStepsArp { 0xEFD7, true, 1, 64, Order::Up, 1, 0x0240, 0x1111, RunMode::Forward };
constexpr ArpSettings kLanternLadderArp { 0xFFFF, true, 0, 43, Order::UpDown, 2, 0x0000, 0x0101, RunMode::Forward };
constexpr ArpSettings kClockworkDustArp { 0xB6DB, true, 1, 34, Order::Down, 1, 0x0000, 0x1241, RunMode::Forward };

template <std::size_t N>
constexpr FactoryProgramSettings settingsOf (const FactorySetting (&settings)[N], const ArpSettings* arp = nullptr) noexcept
{
    return { settings, N, arp };
}

// Indexed by program. A program with no settings here sounds as the
// parameter defaults (with its arpeggiator record, if it has one).
constexpr FactoryProgramSettings kProgramSettings[] = {
    /*  0 */ settingsOf (kInitPatchSettings),
    /*  1 */ {}, {}, {}, {}, {}, {}, {}, {}, {},
    /* 10 */ {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    /* 20 */ {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    /* 30 */ {},
    /* 31 */ { nullptr, 0, &kRubberStepsArp },
    /* 32 */ {}, {}, {}, {}, {}, {}, {}, {},
    /* 40 */ {}, {}, {}, {}, {}, {},
    /* 46 */ { nullptr, 0, &kLanternLadderArp },
    /* 47 */ { nullptr, 0, &kClockworkDustArp },
    /* 48 */ {}, {}, {},
};
static_assert (std::size (kProgramSettings) == kNumFactoryPrograms, "one entry per program");
} // namespace

const juce::StringArray& factoryProgramNames()
{
    static const juce::StringArray names = makeStringArray (kFactoryProgramNames);
    return names;
}

const juce::StringArray& factoryProgramTags()
{
    static const juce::StringArray tags = makeStringArray (kFactoryProgramTagStrings);
    return tags;
}

juce::String getFactoryProgramName (int index)
{
    const auto& names = factoryProgramNames();
    return (unsigned) index < (unsigned) names.size() ? names[index] : juce::String();
}

juce::String getFactoryProgramTags (int index)
{
    const auto& tags = factoryProgramTags();
    return (unsigned) index < (unsigned) tags.size() ? tags[index] : juce::String();
}

FactoryProgramSettings getFactoryProgramSettings (FactoryProgram program) noexcept
{
    return isProgramIndex (program) ? kProgramSettings[program] : FactoryProgramSettings {};
}
} // namespace kavro
