#pragma once

// The deployment's fixed values, read once at start from "manager-settings.json"
// beside the program. A value missing or not of its form stays unset.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace kavro::manager
{
struct ManagerSettings
{
    std::string identityProviderUrl;   // "https://" + host only
    std::string clientId;              // 32 ASCII letters and digits
    std::string callbackScheme;        // lower-case reverse-domain name
    std::string productServiceUrl;     // "https://" + host only
    std::string productIdentifier;     // reverse-domain text of 24 characters
    std::string uninstallKeyName;
    std::optional<std::uint64_t> expectedInstallerSize;
    std::string expectedInstallerDigest;   // 64 lower-case hex characters

    std::string redirectUri() const { return callbackScheme + "://auth/callback"; }
    std::string serviceAudience() const { return productServiceUrl + "/"; }

    // True when sign-in and the product service can be reached at all.
    bool servicesConfigured() const;
};

constexpr char kManagerSettingsFileName[] = "manager-settings.json";

// Raises the file's read or parse failure; a bad value only leaves that setting unset.
ManagerSettings loadManagerSettings(const std::filesystem::path& file);

// Raises "Ungültige sichere Dienstadresse." unless servicesConfigured().
void requireServiceSettings(const ManagerSettings& settings);
} // namespace kavro::manager
