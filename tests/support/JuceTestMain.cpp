#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include "VirtualDisplay.h"

// The processor's parameter tree and timers need JUCE's message manager, so
// every test binary runs on an initialised message thread.
int main (int argc, char** argv)
{
#if ! defined(KAVRO_TEST_SEES_BARE_DISPLAY)
    kavro::test::prepareVirtualDisplay();
#endif
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
