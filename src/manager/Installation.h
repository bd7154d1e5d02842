#pragma once

// Which synthesizer is installed, how it compares with the release in the
// Payload folder, and starting that installer only as the very bytes checked.

#include "manager/ManagerSettings.h"
#include "manager/platform/InstallationSystem.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace kavro::manager
{
struct InstallState
{
    bool installationChecked = false;
    bool registered = false;
    bool vst3Present = false;
    bool standalonePresent = false;
    std::string installedVersion;   // UTF-8
    std::uint32_t installedBuild = 0;
};

enum class VersionState
{
    NotInstalled = 0,
    NeedsReview = 1,
    UpdateAvailable = 2,
    UpToDate = 3,
    NewerInstalled = 4,
};

using VersionTriple = std::array<std::uint16_t, 3>;

constexpr VersionTriple kPayloadVersion { 1, 0, 94 };
constexpr std::uint32_t kPayloadBuild = 12;
constexpr char kPayloadInstallerName[] = "Kavro-Synthesizer-1.0.94-Windows-x64-Setup.exe";
constexpr char kUninstallKeyPrefix[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

InstallState detectInstallation(const ManagerSettings& settings,
                                platform::InstallationSystem& system = platform::linuxInstallationSystem());

std::optional<VersionTriple> parseVersionTriple(const std::string& text);
VersionState versionStateOf(bool registered, const std::string& installedVersion, std::uint32_t installedBuild);

// "Payload" / the installer's name beside the program.
std::filesystem::path payloadInstallerPath(const std::filesystem::path& programFolder);

// 64 lower-case hexadecimal characters.
std::string hashInstallerFile(const std::filesystem::path& path);
bool matchesExpectedInstallerDigest(const ManagerSettings& settings, std::uint64_t size, const std::string& digest);
bool verifyPayloadInstaller(const ManagerSettings& settings, const std::filesystem::path& path);

// The installer's exit code.
int launchInstaller(const ManagerSettings& settings, const std::filesystem::path& path,
                    platform::InstallationSystem& system = platform::linuxInstallationSystem());

// The started xdg-open, for the caller to reap.
pid_t openInBrowser(const std::string& url);

// Linux has no settings page of installed apps: nothing to open.
void openInstalledAppsSettings();
} // namespace kavro::manager
