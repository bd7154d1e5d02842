#pragma once

// How the program tests play a factory program: keys that suit its tags, held
// long enough for its attack and for the arpeggiator's steps.

#include "programs/FactoryPrograms.h"

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kavro::test
{
inline bool hasTag (int program, const char* word)
{
    juce::StringArray words;
    words.addTokens (kavro::getFactoryProgramTags (program), ",", "");
    return words.contains (word);
}

struct Performance
{
    std::vector<std::vector<int>> phrases; // played one after the other, each held for `holdSeconds`
    double holdSeconds = 1.0;
};

inline Performance performanceFor (int program, float attackSeconds)
{
    Performance p;
    const bool bass = hasTag (program, "BASS");
    if (hasTag (program, "ARP"))
        p.phrases = { bass ? std::vector<int> { 36, 43, 48 } : std::vector<int> { 48, 55, 60 } };
    else if (bass)
        p.phrases = { { 36 }, { 43 } }; // low C, then G
    else if (hasTag (program, "LEAD"))
        p.phrases = { { 72 }, { 76 } };
    else
        p.phrases = { { 60, 64, 67 } }; // a held chord for pads, keys, plucks, FX and polyphonic sounds

    // Two seconds hold sixteen 1/16 steps at 120 BPM; a pluck is held long enough
    // for its echoes to fade too; slow attacks get time to arrive.
    const double base = hasTag (program, "ARP") ? 2.0 : hasTag (program, "PLUCK") ? 2.5 : p.phrases.size() > 1 ? 0.8 : 1.5;
    p.holdSeconds = std::min (3.0, std::max (base, attackSeconds * 1.5 + 0.5));
    return p;
}

// "12_Name" for a test parameter that is a program index.
inline std::string programLabel (const ::testing::TestParamInfo<int>& info)
{
    auto name = kavro::getFactoryProgramName (info.param).retainCharacters ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    return std::to_string (info.param) + "_" + name.toStdString();
}
} // namespace kavro::test
