#pragma once

// Points a processor's software manager launch at a program of the test's own, and makes
// the three programs a launch can meet: absent, present but not startable, startable.

#include "processor/PluginProcessor.h"

struct SoftwareManagerLocation
{
    static void set (KavroSynthesizerAudioProcessor& processor, const juce::File& program)
    {
        processor.softwareManagerProgram = program;
    }
    static juce::File get (const KavroSynthesizerAudioProcessor& processor) { return processor.softwareManagerProgram; }
};

namespace kavro::test
{
enum class ManagerProgram { absent, notExecutable, notAProgram, startable, runsForAWhile };

// Makes the program kind in a fresh folder and returns its path (absent: a path with nothing there).
inline juce::File makeManagerProgram (const juce::File& folder, ManagerProgram kind)
{
    folder.createDirectory();
    const auto program = folder.getChildFile ("Kavro Software Manager");
    switch (kind)
    {
        case ManagerProgram::absent: break;
        case ManagerProgram::notExecutable:
            juce::File ("/bin/true").copyFileTo (program);
            program.setExecutePermission (false);
            break;
        case ManagerProgram::notAProgram:
            program.replaceWithText ("not a program\n");
            program.setExecutePermission (true);
            break;
        case ManagerProgram::startable:
            juce::File ("/bin/true").copyFileTo (program);
            program.setExecutePermission (true);
            break;
        case ManagerProgram::runsForAWhile: // leaves "started" beside itself at once, "ended" after a second
            program.replaceWithText ("#!/bin/sh\ncd \"$(dirname \"$0\")\"\ntouch started\nsleep 1\ntouch ended\n", false, false, "\n");
            program.setExecutePermission (true);
            break;
    }
    return program;
}
} // namespace kavro::test
