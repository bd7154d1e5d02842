#include "manager/window/Entry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

// The window tests share one JUCE GUI for the whole run.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    kavro::manager::ui::markAsStandaloneProgram();
    juce::ScopedJuceInitialiser_GUI gui;
    return RUN_ALL_TESTS();
}
