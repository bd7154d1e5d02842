#include "engine/KavroSmartSynthesiser.h"

void KavroSmartSynthesiser::resetNotesAndTables()
{
    const juce::ScopedLock sl (lock);
    allNotesOff (0, false);
}
