#pragma once

// Seals the saved sign-in for the current user. On Linux this is authenticated
// encryption under a per-user key file that only the user can read.

#include <filesystem>
#include <string>
#include <string_view>

namespace kavro::manager::platform
{
class SessionSealer
{
public:
    virtual ~SessionSealer() = default;
    // Both raise "Die geschützte Sitzung konnte nicht gelesen oder gespeichert werden."
    virtual std::string seal(std::string_view plain) = 0;
    virtual std::string unseal(std::string_view sealed) = 0;
};

// XChaCha20-Poly1305 (IETF) with a random nonce per seal and the description
// "Kavro Software Manager Windows Test" as associated data. The 32-byte key
// lives in "session.key" in its own owner-only folder, apart from the sealed file.
class SodiumSessionSealer final : public SessionSealer
{
public:
    explicit SodiumSessionSealer(std::filesystem::path keyFolder = defaultKeyFolder());
    std::string seal(std::string_view plain) override;
    std::string unseal(std::string_view sealed) override;

    // $XDG_CONFIG_HOME (or ~/.config) / "Kavro Audio" / "Manager Windows Test".
    static std::filesystem::path defaultKeyFolder();

private:
    std::filesystem::path keyFolder;
};
} // namespace kavro::manager::platform
