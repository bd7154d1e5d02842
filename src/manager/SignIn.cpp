/*
 * Builds the browser URL that starts a sign-in, checks the callback that answers it and turns the
 * token reply into a TokenResponse. buildAuthorizeUrl returns its fresh state and verifier in a
 * PendingSignIn, which the caller has to keep, because parseCallbackUrl measures the callback
 * against that state and start time. The URL carries only the verifier's hash, so the verifier
 * itself is still needed when the code is exchanged. Nothing is remembered between calls, and the
 * time comes in as an argument that must use the same seconds throughout.
 */
#include "manager/SignIn.h"

#include "manager/Text.h"

#include <sodium.h>

#include <array>
#include <map>

namespace kavro::manager
{
namespace
{
bool isUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}

// Gives -1 for a character that is not a hex digit, which percentDecode tests before it uses the
// value.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string randomSecret()
{
    // sodium_init returns 1 when the library is already set up, so only a negative result is a
    // failure and repeated calls are fine.
    if (sodium_init() < 0)
        throwInvalidResponse();
    return randomToken();
}
} // namespace

namespace
{
// Writes straight into the caller's buffer, so that formEncode needs no temporary string for a
// secret.
void appendPercentEncoded(std::string& out, std::string_view bytes)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    for (const char c : bytes)
    {
        // char may be signed: without the cast, a byte from 0x80 up could turn into a negative
        // index into digits. Byte 0xC3 becomes "%C3", since 0xC3 >> 4 is 12 and 0xC3 & 0x0F is 3.
        const auto byte = static_cast<unsigned char>(c);
        if (isUnreserved(byte))
        {
            out.push_back(c);
            continue;
        }
        out.push_back('%');
        out.push_back(digits[byte >> 4]);
        out.push_back(digits[byte & 0x0F]);
    }
}
} // namespace

std::string percentEncode(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    appendPercentEncoded(out, bytes);
    return out;
}

std::string formEncode(const Json& fields)
{
    // Sized once for the worst case: a form carries secrets, and neither a
    // regrown buffer nor a temporary may keep a copy of them.
    std::size_t most = 0;
    // Each byte grows to three characters at most, and the 2 covers "=" and "&". Key "a" with
    // value "b c" reserves 3 * (1 + 3) + 2 = 14 and uses 7 for "a=b%20c". Values must be JSON
    // strings, as get_ref throws on another type.
    for (const auto& [key, value] : fields.items())
        most += 3 * (key.size() + value.get_ref<const std::string&>().size()) + 2;
    std::string out;
    out.reserve(most);
    for (const auto& [key, value] : fields.items())
    {
        if (!out.empty())
            out.push_back('&');
        appendPercentEncoded(out, key);
        out.push_back('=');
        appendPercentEncoded(out, value.get_ref<const std::string&>());
    }
    return out;
}

std::string percentDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        char c = text[i];
        if (c == '+')
        {
            c = ' ';
        }
        else if (c == '%')
        {
            // Both digits must exist before they are read: in "a%4" the "%" is at 1, and 1 + 2
            // reaches the size 3, so it is refused.
            if (i + 2 >= text.size())
                throwInvalidResponse();
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high < 0 || low < 0)
                throwInvalidResponse();
            // "%41" gives 4 * 16 + 1 = 65, the letter A. The two digits are skipped here and the
            // "%" by the loop's own step.
            c = static_cast<char>(high * 16 + low);
            i += 2;
        }
        const auto byte = static_cast<unsigned char>(c);
        // Tested after decoding, so a raw line feed and "%0A" are refused alike. Bytes from 0x80
        // up pass without a check that they form UTF-8.
        if (byte < 0x20 || byte == 0x7F)
            throwInvalidResponse();
        out.push_back(c);
    }
    return out;
}

std::string codeChallengeFor(std::string_view verifier)
{
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest {};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size());
    // The hash covers the verifier's text, not the random bytes behind it. Its 32 bytes encode to
    // 43 characters.
    return base64UrlEncode({ reinterpret_cast<const char*>(digest.data()), digest.size() });
}

PendingSignIn buildAuthorizeUrl(const ManagerSettings& settings, std::int64_t now)
{
    requireServiceSettings(settings);
    PendingSignIn pending;
    pending.state = randomSecret();
    pending.codeVerifier = randomSecret();
    pending.startedAt = now;

    const auto& verifier = pending.codeVerifier;
    // PKCE allows 43 to 128 unreserved characters. randomToken yields exactly 43, so drawing fewer
    // random bytes there would make every sign-in fail here.
    if (verifier.size() < 43 || verifier.size() > 128)
        throwInvalidResponse();
    for (const char c : verifier)
        if (!isUnreserved(static_cast<unsigned char>(c)))
            throwInvalidResponse();

    // formEncode escapes each value, so the scope goes out as "openid%20profile%20offline_access".
    // The offline_access scope is what asks for a refresh token.
    const Json query = {
        { "audience", settings.serviceAudience() },
        { "client_id", settings.clientId },
        { "code_challenge", codeChallengeFor(verifier) },
        { "code_challenge_method", "S256" },
        { "redirect_uri", settings.redirectUri() },
        { "response_type", "code" },
        { "scope", "openid profile offline_access" },
        { "state", pending.state },
    };
    pending.authorizeUrl = settings.identityProviderUrl + "/authorize?" + formEncode(query);
    return pending;
}

std::string parseCallbackUrl(const ManagerSettings& settings, const PendingSignIn& pending, std::string_view url,
                             std::int64_t now)
{
    // An empty state means that no sign-in is pending. Without this test a callback with an empty
    // "state=" would match it, both sizes being 0.
    if (pending.state.empty())
        throwInvalidResponse();
    // With startedAt 1000, callbacks from 1000 up to and including 1300 are accepted. A clock set
    // back since the start gives a negative age and is refused.
    const auto age = now - pending.startedAt;
    if (age < 0 || age > kCallbackLifetimeSeconds)
        throwInvalidResponse();
    if (url.size() > kMaxCallbackBytes)
        throwInvalidResponse();
    const std::string prefix = settings.redirectUri() + "?";
    // The prefix ends in "?", so a longer path after the redirect URI does not match. A match also
    // proves that the substr below starts inside the URL or at its end.
    if (settings.callbackScheme.empty() || url.compare(0, prefix.size(), prefix) != 0)
        throwInvalidResponse();
    if (url.find('#') != std::string_view::npos)
        throwInvalidResponse();

    // Declared ahead of the wiping guard: locals are destroyed in reverse order, so the map still
    // exists when the guard runs.
    std::map<std::string, std::string> parameters;
    // The decoded code and state are wiped on every way out.
    const struct ParameterWipe
    {
        std::map<std::string, std::string>& parameters;
        ~ParameterWipe()
        {
            for (auto& entry : parameters)
                wipe(entry.second);
        }
    } wipeParameters { parameters };
    std::string_view query = url.substr(prefix.size());
    // One "&" at the very end only closes the last part.
    if (!query.empty() && query.back() == '&')
        query.remove_suffix(1);
    // "a=1&b=2" has size 7: the parts start at 0 and 4, then start becomes 8 and the loop ends.
    // The "<=" lets an empty query in once, where its empty part is refused.
    for (std::size_t start = 0; start <= query.size();)
    {
        auto end = query.find('&', start);
        if (end == std::string_view::npos)
            end = query.size();
        const auto part = query.substr(start, end - start);
        // Only the first "=" separates, so later ones stay in the value. An empty value is allowed
        // here, but a part without "=" is not.
        const auto equals = part.find('=');
        if (part.empty() || equals == std::string_view::npos)
            throwInvalidResponse();
        auto key = percentDecode(part.substr(0, equals));
        auto value = percentDecode(part.substr(equals + 1));
        if (!parameters.try_emplace(std::move(key), std::move(value)).second)
        {
            wipe(value);   // a repeated key: try_emplace left it here
            throwInvalidResponse();
        }
        start = end + 1;
    }

    const auto state = parameters.find("state");
    // The sizes must agree first, because sodium_memcmp reads that many bytes from both sides. It
    // compares in constant time. The state is checked before "error", so only a callback that
    // answers this sign-in can report a refusal.
    if (state == parameters.end() || state->second.size() != pending.state.size()
        || sodium_memcmp(state->second.data(), pending.state.data(), pending.state.size()) != 0)
        throwInvalidResponse();
    if (parameters.count("error") != 0)
        throwRuntimeError("Anmeldung wurde abgebrochen oder abgelehnt.");
    const auto code = parameters.find("code");
    if (code == parameters.end() || code->second.empty() || code->second.size() > kMaxCodeBytes)
        throwInvalidResponse();
    // The return value is copied before the guard wipes the map, so the caller receives an intact
    // code and owns that copy.
    return code->second;
}

TokenResponse parseTokenResponse(const Json& reply, std::int64_t now)
{
    if (boundedStringField(reply, "token_type", kMaxTokenBytes) != "Bearer")
        throwInvalidResponse();
    const auto expiresIn = unsignedIntegerValue(reply.at("expires_in"));
    // The upper bound keeps the cast and the sum below in range: now 1000 and expires_in 3600 give
    // expiresAt 4600.
    if (!expiresIn || *expiresIn < 1 || *expiresIn > static_cast<std::uint64_t>(kMaxExpiresInSeconds))
        throwInvalidResponse();

    TokenResponse token;
    // The access token is already stored when the refresh token is checked, so a failure there has
    // to wipe both. A reply without a refresh token is no failure and leaves that field empty.
    try
    {
        token.accessToken = boundedStringField(reply, "access_token", kMaxTokenBytes);
        if (token.accessToken.size() < kMinTokenBytes)
            throwInvalidResponse();
        token.expiresAt = now + static_cast<std::int64_t>(*expiresIn);
        if (reply.contains("refresh_token"))
        {
            token.refreshToken = boundedStringField(reply, "refresh_token", kMaxTokenBytes);
            if (token.refreshToken.size() < kMinTokenBytes)
                throwInvalidResponse();
        }
    }
    catch (...)
    {
        wipe(token.accessToken);
        wipe(token.refreshToken);
        throw;
    }
    return token;
}
} // namespace kavro::manager
