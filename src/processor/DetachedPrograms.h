#pragma once

// Starting other programs (the software manager, the desktop's folder opener). Each is started
// with an argument list, never through a shell, in a session of its own, and is never a child of
// this process: a middle process that exits at once leaves it to the system, which reaps it, so
// neither the standalone program nor a host is left with defunct children, and nothing blocks
// while it runs. It holds nothing of this process but stdin, stdout and stderr, and starts with
// the default signal dispositions and an empty signal mask.

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace kavro
{
// Starts arguments[0] (a path) with the other arguments; whether the program itself was run
// (a file that cannot be executed counts as not started). Message thread.
bool startDetachedProgram (const juce::StringArray& arguments);

// Reports, on the message thread, the exit status of a program started by startWatchedProgram;
// destroyed first, it reports nothing.
class ProgramExitWatch : private juce::Timer
{
public:
    ProgramExitWatch (int exitStatusPipe, std::function<void (int exitStatus)> onExit);
    ~ProgramExitWatch() override;

private:
    void timerCallback() override;

    int pipe;
    std::function<void (int)> onExit;
};

// As startDetachedProgram, and watches the program until it exits; null when it was not started.
std::unique_ptr<ProgramExitWatch> startWatchedProgram (const juce::StringArray& arguments,
                                                       std::function<void (int exitStatus)> onExit);

// The executable file of that name in one of the folders of PATH, or none.
juce::File findProgramOnPath (const juce::String& name);
} // namespace kavro
