/*
 * Keeps the user signed in: it stores a sealed refresh token on disk, holds the current tokens in
 * memory and renews the access token when needed. A sign-in starts with exchangeAuthorizationCode,
 * a later start of the program with restore; after either, callService gets its token from
 * refresh. New tokens pass through applyTokenResponse, which saves the refresh token before it
 * changes memory, so a failed save leaves the previous tokens in use.
 */
#include "manager/Session.h"

#include "manager/SafeFiles.h"
#include "manager/Text.h"

#include <cerrno>
#include <unistd.h>

namespace kavro::manager
{
namespace
{
// A token request's form, and its reply as received and as parsed, are
// wiped once used, whatever the outcome.
struct StringsWipe
{
    // A reference, so the guard wipes what the document holds at scope end and must be declared
    // after it.
    Json& document;
    ~StringsWipe() { wipeStrings(document); }
};

struct TokenReplyWipe
{
    ServiceResponse& response;
    Json& document;
    ~TokenReplyWipe()
    {
        wipe(response.body);
        wipeStrings(document);
    }
};
} // namespace

bool pathExists(const std::filesystem::path& path)
{
    // exists() raises on errors other than a missing path, so a folder that cannot be searched is
    // not taken for "no saved session".
    return std::filesystem::exists(path);
}

SessionStore::SessionStore(platform::SessionSealer& sessionSealer) : sealer(sessionSealer) {}

std::filesystem::path SessionStore::path()
{
    return knownFolderPath() / "Kavro Audio" / "Manager Windows Test" / "session.dpapi";
}

// Only a missing file means no session; a file that cannot be read or unsealed, or whose token has
// a length out of range, raises.
std::optional<std::string> SessionStore::load() const
{
    const auto file = path();
    checkSafePath(file);
    if (!pathExists(file))
        return std::nullopt;
    auto token = protect(readFileBounded(file, kMaxSessionFileBytes), false);
    if (token.size() < kMinTokenBytes || token.size() > kMaxTokenBytes)
    {
        wipe(token);
        throwRuntimeError("Ungültige Sitzung.");
    }
    return token;
}

void SessionStore::save(const std::string& refreshToken) const
{
    AtomicFileWriter().replace(path(), protect(refreshToken, true));
}

void SessionStore::remove() const
{
    const auto file = path();
    checkSafePath(file);
    // A file already gone counts as removed, so signing out twice succeeds.
    if (::unlink(file.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR)
        throwRuntimeError("Gespeicherte Sitzung konnte nicht entfernt werden.");
}

std::string SessionStore::protect(std::string_view bytes, bool seal) const
{
    // The limit applies to the input in both directions: the token before sealing, the file's
    // content before unsealing.
    if (bytes.size() > kMaxSessionFileBytes)
        throwRuntimeError("Sitzungsdatei ist zu groß.");
    return seal ? sealer.seal(bytes) : sealer.unseal(bytes);
}

AuthSession::AuthSession(const ManagerSettings& managerSettings, platform::HttpsTransport& httpsTransport,
                         SessionStore& sessionStore, Clock sessionClock)
    : settings(managerSettings), transport(httpsTransport), store(sessionStore), clock(std::move(sessionClock))
{
}

// Clears memory only; the saved session stays on disk for the next restore().
AuthSession::~AuthSession()
{
    clear();
}

void AuthSession::clear()
{
    wipe(tokens.accessToken);
    wipe(tokens.refreshToken);
    // With 0 here refresh() cannot take an old access token for one still valid.
    tokens.expiresAt = 0;
}

bool AuthSession::restore()
{
    auto saved = store.load();
    if (!saved)
        return false;
    wipe(tokens.refreshToken);
    tokens.refreshToken = std::move(*saved);
    // refresh() returns its own copy of the access token; it is not needed here, so it is wiped.
    auto accessToken = refresh();
    wipe(accessToken);
    return true;
}

ServiceResponse AuthSession::postTokenRequest(const Json& form)
{
    requireServiceSettings(settings);
    auto body = formEncode(form);
    try
    {
        auto response = ServiceRequest(transport, settings.identityProviderUrl + "/oauth/token", "POST", body, {}, true);
        wipe(body);
        return response;
    }
    catch (...)
    {
        wipe(body);
        throw;
    }
}

std::string AuthSession::refresh()
{
    // A token that ends within the margin counts as expired already, so it does not run out while
    // a request is under way.
    if (!tokens.accessToken.empty() && clock() + kRefreshMarginSeconds < tokens.expiresAt)
        return tokens.accessToken;
    if (tokens.refreshToken.empty())
        throwRuntimeError("Bitte zuerst anmelden.");

    Json form = {
        { "client_id", settings.clientId },
        { "grant_type", "refresh_token" },
        { "refresh_token", tokens.refreshToken },
    };
    ServiceResponse response;
    {
        // The inner scope wipes the form, refresh token included, as soon as the request ends and
        // before the reply is read.
        const StringsWipe wipeForm { form };
        response = postTokenRequest(form);
    }
    Json reply;
    // Set up while both are still empty, so every way out below, raised errors included, wipes
    // what they hold by then.
    const TokenReplyWipe wipeReply { response, reply };

    if (response.status == 400 || response.status == 401 || response.status == 403)
    {
        const Json refusal = parseStrict(response.body, kMaxResponseBytes);
        // value() raises the library's type error for a reply that is not an object.
        const auto error = refusal.value("error", std::string {});
        // Only this error ends the saved session. Any other refusal, such as 400 with
        // "invalid_request", goes on to checkServiceStatus and leaves the file in place, so a
        // later attempt can succeed.
        if (error == "invalid_grant")
        {
            store.remove();
            clear();
            throwRuntimeError("Die Anmeldung ist abgelaufen. Bitte erneut anmelden.");
        }
    }
    reply = checkServiceStatus(response);
    applyTokenResponse(reply, false);
    return tokens.accessToken;
}

// May send two requests: a token renewal if one is due, then the call itself. The path is appended
// directly to the service address, so it must begin with "/". A null body is sent as no body,
// without a content type.
Json AuthSession::callService(const std::string& path, const std::string& method, const Json& body)
{
    auto token = refresh();
    const std::string text = body.is_null() ? std::string {} : body.dump();
    requireServiceSettings(settings);
    try
    {
        auto response = ServiceRequest(transport, settings.productServiceUrl + path, method, text, token, false);
        wipe(token);
        return checkServiceStatus(response);
    }
    catch (...)
    {
        wipe(token);
        throw;
    }
}

void AuthSession::signOut()
{
    // The file goes first: if its removal fails, the error is raised with the tokens in memory
    // untouched.
    store.remove();
    clear();
}

void AuthSession::applyTokenResponse(const Json& reply, bool requireRefreshToken)
{
    auto fresh = parseTokenResponse(reply, clock());
    try
    {
        if (fresh.refreshToken.empty())
        {
            if (requireRefreshToken)
                throwRuntimeError("Der Anmeldedienst hat keine dauerhafte Sitzung ausgegeben.");
            // A renewal may omit the refresh token, and the present one then stays valid. It is
            // copied, not moved, because the save below can still fail.
            fresh.refreshToken = tokens.refreshToken;
        }
        if (!fresh.refreshToken.empty())
            store.save(fresh.refreshToken);
    }
    catch (...)
    {
        wipe(fresh.accessToken);
        wipe(fresh.refreshToken);
        throw;
    }
    // Wipes the old tokens before the assignment releases or reuses their memory.
    clear();
    tokens = std::move(fresh);
}

void AuthSession::exchangeAuthorizationCode(const PendingSignIn& pending, std::string_view callbackUrl)
{
    Json form = {
        { "client_id", settings.clientId },
        { "code", parseCallbackUrl(settings, pending, callbackUrl, clock()) },
        { "code_verifier", pending.codeVerifier },
        { "grant_type", "authorization_code" },
        { "redirect_uri", settings.redirectUri() },
    };
    ServiceResponse response;
    {
        const StringsWipe wipeForm { form };
        response = postTokenRequest(form);
    }
    Json reply;
    const TokenReplyWipe wipeReply { response, reply };
    reply = checkServiceStatus(response);
    // A first sign-in must bring a refresh token; without one this raises and changes neither file
    // nor memory.
    applyTokenResponse(reply, true);
}
} // namespace kavro::manager
