#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The synthesiser that allocates the voices.
class KavroSmartSynthesiser final : public juce::Synthesiser
{
public:
    // Stops every note and clears the note tables; the caller holds no lock.
    void resetNotesAndTables();

    void setRunningStandalone (bool isStandalone) noexcept { runningStandalone = isStandalone; }
    bool isRunningStandalone() const noexcept { return runningStandalone; }

private:
    bool runningStandalone = false;
};
