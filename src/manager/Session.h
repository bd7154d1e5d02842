#pragma once

// The sign-in that outlives the program: tokens in memory, and the refresh
// token sealed on disk in "session.dpapi". The access token is never written.

#include "manager/ManagerSettings.h"
#include "manager/ServiceClient.h"
#include "manager/SignIn.h"
#include "manager/Text.h"
#include "manager/platform/HttpsTransport.h"
#include "manager/platform/SessionSealer.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace kavro::manager
{
constexpr std::int64_t kRefreshMarginSeconds = 60;
constexpr std::size_t kMaxSessionFileBytes = 65536;

bool pathExists(const std::filesystem::path& path);

class SessionStore
{
public:
    explicit SessionStore(platform::SessionSealer& sealer);

    // knownFolderPath / "Kavro Audio" / "Manager Windows Test" / "session.dpapi".
    static std::filesystem::path path();

    std::optional<std::string> load() const;
    void save(const std::string& refreshToken) const;
    void remove() const;
    std::string protect(std::string_view bytes, bool seal) const;

private:
    platform::SessionSealer& sealer;
};

// Runs only on a job's worker thread, one job at a time.
class AuthSession
{
public:
    using Clock = std::function<std::int64_t()>;

    AuthSession(const ManagerSettings& settings, platform::HttpsTransport& transport, SessionStore& store,
                Clock clock = nowSeconds);
    ~AuthSession();
    AuthSession(const AuthSession&) = delete;
    AuthSession& operator=(const AuthSession&) = delete;

    bool restore();
    std::string refresh();
    Json callService(const std::string& path, const std::string& method, const Json& body);
    void signOut();
    void applyTokenResponse(const Json& reply, bool requireRefreshToken);
    void exchangeAuthorizationCode(const PendingSignIn& pending, std::string_view callbackUrl);

    bool signedIn() const { return !tokens.refreshToken.empty(); }
    const TokenResponse& currentTokens() const { return tokens; }

private:
    ServiceResponse postTokenRequest(const Json& form);
    void clear();

    const ManagerSettings& settings;
    platform::HttpsTransport& transport;
    SessionStore& store;
    Clock clock;
    TokenResponse tokens;
};
} // namespace kavro::manager
