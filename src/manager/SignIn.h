#pragma once

// OAuth 2 authorization code with PKCE (S256): the browser URL, the check of
// the callback that comes back through the URL scheme, and the token reply.

#include "manager/ManagerSettings.h"
#include "manager/ServiceClient.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kavro::manager
{
struct PendingSignIn
{
    std::string state;
    std::string codeVerifier;
    std::string authorizeUrl;
    std::int64_t startedAt = 0;
};

struct TokenResponse
{
    std::string accessToken;
    std::string refreshToken;   // empty when the reply carries none
    std::int64_t expiresAt = 0;
};

constexpr std::int64_t kCallbackLifetimeSeconds = 300;
constexpr std::size_t kMaxCallbackBytes = 16384;
constexpr std::size_t kMaxCodeBytes = 4096;
constexpr std::size_t kMinTokenBytes = 16;
constexpr std::size_t kMaxTokenBytes = 16384;
constexpr std::int64_t kMaxExpiresInSeconds = 604800;

// RFC 3986 unreserved characters stay, every other byte becomes %XX; a space is %20.
std::string percentEncode(std::string_view bytes);

// key=value pairs in the object's (ascending) key order, joined by "&".
std::string formEncode(const Json& fields);

// "+" is a space; a bad escape or a control character in the result is refused.
std::string percentDecode(std::string_view text);

// The code challenge for a verifier: SHA-256, URL-safe Base64.
std::string codeChallengeFor(std::string_view verifier);

PendingSignIn buildAuthorizeUrl(const ManagerSettings& settings, std::int64_t now);

// The authorization code of a callback that answers this sign-in.
std::string parseCallbackUrl(const ManagerSettings& settings, const PendingSignIn& pending, std::string_view url,
                             std::int64_t now);

TokenResponse parseTokenResponse(const Json& reply, std::int64_t now);
} // namespace kavro::manager
