#pragma once

// Makes sure a browser's sign-in callback reaches the installed manager: the
// scheme's desktop entry must be the system one the installer wrote, for the
// per-machine program, with nothing per user in front of it. A leftover
// per-user entry for one of our own programs is removed; anything else is
// reported and left alone.

#include "manager/ManagerSettings.h"
#include "manager/platform/RoutingSystem.h"

#include <filesystem>
#include <string>

namespace kavro::manager
{
constexpr char kMachineProgramPath[] = "/opt/Kavro Audio/Kavro Software Manager/Kavro Software Manager";
constexpr char kDisplayName[] = "Kavro Software Manager";

// The per-user installation's program below the user data folder.
std::filesystem::path userProgramPath(const std::filesystem::path& userDataFolder);

// The Exec value that passes the URL to the program as its one argument.
std::string expectedOpenCommand(const std::filesystem::path& program);

bool matchesExpectedRegistration(const platform::EntryFileSnapshot& snapshot, const std::string& callbackScheme,
                                 const std::string& openCommand);

// Returns when ready (possibly after the repair), else raises
// "Callback scope is not ready for the current non-elevated user".
void RoutingCheck(const ManagerSettings& settings, platform::RoutingSystem& system = platform::linuxRoutingSystem());
} // namespace kavro::manager
