#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kavro::manager::ui
{
// The whole program for the arguments after its path; returns the exit code.
int runManager(const std::vector<std::string>& arguments);

// Tells JUCE this process is a program of its own, before its GUI starts: only
// then does it take the display's scale and install its X error handlers.
void markAsStandaloneProgram();

// A message box with one OK button; the callback runs once it is closed.
void showNotice(const std::string& text, bool isError, std::function<void()> closed);
} // namespace kavro::manager::ui
