#include "manager/Session.h"

#include "manager/SafeFiles.h"

#include "support/Expect.h"
#include "support/ScriptedTransport.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace kavro::manager
{
namespace
{
namespace fs = std::filesystem;
using test::expectRuntimeError;
using test::readFile;
using test::writeFile;

constexpr std::int64_t kNow = 1'800'000'000;
const std::string kRefreshToken = "refresh-token-first-0123456789";
const std::string kRotatedToken = "refresh-token-rotated-987654321";
const std::string kAccessToken = "access-token-abcdefghijklmnop";

std::string tokenReply(const std::string& access, const std::string& refresh = {})
{
    Json reply = { { "token_type", "Bearer" }, { "expires_in", 3600 }, { "access_token", access } };
    if (!refresh.empty())
        reply["refresh_token"] = refresh;
    return reply.dump();
}

class SessionTest : public ::testing::Test
{
protected:
    test::TemporaryFolder home;
    test::ScopedEnvironment data { "XDG_DATA_HOME", (home / "data").string() };
    test::ScopedEnvironment config { "XDG_CONFIG_HOME", (home / "config").string() };
    ManagerSettings settings = test::serviceSettings();
    test::ScriptedTransport transport;
    platform::SodiumSessionSealer sealer;
    SessionStore store { sealer };
    std::int64_t now = kNow;
    AuthSession session { settings, transport, store, [this] { return now; } };

    fs::path sessionFile() const { return home / "data" / "Kavro Audio" / "Manager Windows Test" / "session.dpapi"; }
    fs::path keyFile() const { return home / "config" / "Kavro Audio" / "Manager Windows Test" / "session.key"; }

    void signInWithRefreshToken(const std::string& refresh)
    {
        store.save(refresh);
        transport.replies.push_back({ 200, tokenReply(kAccessToken) });
        ASSERT_TRUE(session.restore());
        ASSERT_TRUE(transport.replies.empty());
        transport.sent.clear();
    }
};

TEST_F(SessionTest, WithoutASavedFileRestoreReportsNoSessionAndSendsNothing)
{
    EXPECT_EQ(SessionStore::path(), sessionFile());
    EXPECT_FALSE(session.restore());
    EXPECT_TRUE(transport.sent.empty());
    EXPECT_FALSE(session.signedIn());
}

TEST_F(SessionTest, ASignInSealsTheRefreshTokenAndALaterRunRestoresIt)
{
    PendingSignIn pending = buildAuthorizeUrl(settings, now);
    transport.replies.push_back({ 200, tokenReply(kAccessToken, kRefreshToken) });
    session.exchangeAuthorizationCode(pending,
                                      "com.kavro.manager://auth/callback?code=the%20code&state=" + pending.state);

    ASSERT_EQ(transport.sent.size(), 1u);
    EXPECT_EQ(transport.sent[0].url, "https://idp.test/oauth/token");
    EXPECT_EQ(transport.sent[0].method, "POST");
    EXPECT_EQ(transport.sent[0].body, "client_id=abcdefghijklmnopqrstuvwxyz012345&code=the%20code&code_verifier="
                                          + pending.codeVerifier
                                          + "&grant_type=authorization_code"
                                            "&redirect_uri=com.kavro.manager%3A%2F%2Fauth%2Fcallback");
    EXPECT_EQ(session.currentTokens().accessToken, kAccessToken);
    EXPECT_EQ(session.currentTokens().expiresAt, kNow + 3600);

    const auto sealed = readFile(sessionFile());
    EXPECT_EQ(sealed.find(kRefreshToken), std::string::npos);
    EXPECT_EQ(readFile(keyFile()).size(), 32u);
    struct stat info {};
    ASSERT_EQ(::stat(keyFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(sessionFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A new run: the saved token is refreshed.
    test::ScriptedTransport nextTransport;
    AuthSession next(settings, nextTransport, store, [this] { return now; });
    nextTransport.replies.push_back({ 200, tokenReply(kAccessToken) });
    EXPECT_TRUE(next.restore());
    ASSERT_EQ(nextTransport.sent.size(), 1u);
    EXPECT_EQ(nextTransport.sent[0].body,
              "client_id=abcdefghijklmnopqrstuvwxyz012345&grant_type=refresh_token&refresh_token=" + kRefreshToken);
    EXPECT_EQ(next.currentTokens().refreshToken, kRefreshToken);
}

TEST_F(SessionTest, ACodeReplyWithoutARefreshTokenChangesNothing)
{
    PendingSignIn pending = buildAuthorizeUrl(settings, now);
    transport.replies.push_back({ 200, tokenReply(kAccessToken) });
    expectRuntimeError(
        [&] { session.exchangeAuthorizationCode(pending, "com.kavro.manager://auth/callback?code=c&state=" + pending.state); },
        "Der Anmeldedienst hat keine dauerhafte Sitzung ausgegeben.");
    EXPECT_FALSE(fs::exists(sessionFile()));
    EXPECT_TRUE(session.currentTokens().accessToken.empty());
    EXPECT_FALSE(session.signedIn());
}

TEST_F(SessionTest, TheAccessTokenIsRefreshedOnlyWithinSixtySecondsOfItsExpiry)
{
    signInWithRefreshToken(kRefreshToken);   // expires at kNow + 3600
    transport.replies.push_back({ 200, R"({"products":[]})" });
    now = kNow + 3600 - 61;
    session.callService("/v1/library", "GET", nullptr);
    ASSERT_EQ(transport.sent.size(), 1u);
    EXPECT_EQ(transport.sent[0].url, "https://api.kavro.test/v1/library");

    transport.sent.clear();
    now = kNow + 3600 - 60;
    transport.replies.push_back({ 200, tokenReply("access-token-second-0123456") });
    transport.replies.push_back({ 200, R"({"products":[]})" });
    session.callService("/v1/library", "GET", nullptr);
    ASSERT_EQ(transport.sent.size(), 2u);
    EXPECT_EQ(transport.sent[0].url, "https://idp.test/oauth/token");
    EXPECT_EQ(transport.sent[1].headers.back(), "Authorization: Bearer access-token-second-0123456");
}

TEST_F(SessionTest, OnlyInvalidGrantForgetsTheSavedSession)
{
    struct Case
    {
        std::uint32_t status;
        std::string body;
        const char* message;
        bool forgets;
    };
    const Case cases[] = {
        { 400, R"({"error":"invalid_grant"})", "Die Anmeldung ist abgelaufen. Bitte erneut anmelden.", true },
        { 403, R"({"error":"invalid_grant"})", "Die Anmeldung ist abgelaufen. Bitte erneut anmelden.", true },
        { 400, R"({"error":"invalid_request"})", "Der Dienst ist derzeit nicht verfügbar. Bitte später erneut versuchen.", false },
        { 401, "", "Ungültige oder unerwartete Antwort.", false },
        { 401, R"({"message":"no"})", "Bitte erneut anmelden.", false },
        { 500, R"({"error":"invalid_grant"})", "Der Dienst ist derzeit nicht verfügbar. Bitte später erneut versuchen.", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.body);
        signInWithRefreshToken(kRefreshToken);
        now += 3600;   // the access token is due
        transport.replies.push_back({ c.status, c.body });
        expectRuntimeError([&] { session.refresh(); }, c.message);
        EXPECT_EQ(fs::exists(sessionFile()), !c.forgets);
        EXPECT_EQ(session.signedIn(), !c.forgets);
        if (c.forgets)
            EXPECT_TRUE(session.currentTokens().accessToken.empty());
    }

    // A network failure keeps everything too.
    signInWithRefreshToken(kRefreshToken);
    now += 3600;
    expectRuntimeError([&] { session.refresh(); }, "Netzwerkfehler.");
    EXPECT_TRUE(fs::exists(sessionFile()));
    EXPECT_TRUE(session.signedIn());
}

TEST_F(SessionTest, ARefreshKeepsOrRotatesTheSavedToken)
{
    signInWithRefreshToken(kRefreshToken);
    const auto before = readFile(sessionFile());

    now += 3600;
    transport.replies.push_back({ 200, tokenReply(kAccessToken) });
    session.refresh();
    const auto rewritten = readFile(sessionFile());
    EXPECT_NE(rewritten, before);   // written again, under a new nonce
    EXPECT_EQ(store.load(), kRefreshToken);

    now += 3600;
    transport.replies.push_back({ 200, tokenReply(kAccessToken, kRotatedToken) });
    session.refresh();
    EXPECT_EQ(store.load(), kRotatedToken);
    EXPECT_EQ(session.currentTokens().refreshToken, kRotatedToken);
}

TEST_F(SessionTest, SigningOutForgetsTheFileAndTheTokensAndSucceedsTwice)
{
    signInWithRefreshToken(kRefreshToken);
    session.signOut();
    EXPECT_FALSE(fs::exists(sessionFile()));
    EXPECT_FALSE(session.signedIn());
    EXPECT_NO_THROW(session.signOut());
    expectRuntimeError([&] { session.refresh(); }, "Bitte zuerst anmelden.");
    EXPECT_TRUE(transport.sent.empty());
}

TEST_F(SessionTest, SavedTokensOutsideTheirLengthsAreRefused)
{
    struct Case
    {
        std::size_t length;
        bool loads;
    };
    for (const auto& c : { Case { 15, false }, Case { 16, true }, Case { 16384, true }, Case { 16385, false } })
    {
        const std::string token(c.length, 't');
        AtomicFileWriter().replace(sessionFile(), sealer.seal(token));
        if (c.loads)
            EXPECT_EQ(store.load(), token);
        else
            expectRuntimeError([&] { store.load(); }, "Ungültige Sitzung.");
    }
    writeFile(sessionFile(), "");
    expectRuntimeError([&] { store.load(); }, "Ungültige Datei.");
    expectRuntimeError([&] { store.protect(std::string(65537, 'x'), true); }, "Sitzungsdatei ist zu groß.");
}

TEST_F(SessionTest, AFileSealedUnderAnotherKeyOrDamagedCannotBeRead)
{
    constexpr char kUnreadable[] = "Die geschützte Sitzung konnte nicht gelesen oder gespeichert werden.";
    platform::SodiumSessionSealer otherUser(home / "other-user-keys");
    AtomicFileWriter().replace(sessionFile(), otherUser.seal(kRefreshToken));
    store.save(kRotatedToken);   // makes this user's key
    AtomicFileWriter().replace(sessionFile(), otherUser.seal(kRefreshToken));
    expectRuntimeError([&] { store.load(); }, kUnreadable);

    auto damaged = sealer.seal(kRefreshToken);
    damaged.back() ^= 1;
    expectRuntimeError([&] { sealer.unseal(damaged); }, kUnreadable);
    expectRuntimeError([&] { sealer.unseal("short"); }, kUnreadable);
    EXPECT_TRUE(fs::exists(sessionFile()));   // reported, never deleted
}

TEST_F(SessionTest, AKeyThatIsNotPrivateIsNeverUsedNorReplaced)
{
    constexpr char kUnreadable[] = "Die geschützte Sitzung konnte nicht gelesen oder gespeichert werden.";
    const auto sealed = sealer.seal(kRefreshToken);
    const auto key = readFile(keyFile());
    const auto folder = keyFile().parent_path();

    struct Change
    {
        const char* what;
        std::function<void()> apply;
    };
    const Change changes[] = {
        { "readable by others", [&] { fs::permissions(keyFile(), fs::perms(0644)); } },
        { "readable by the group", [&] { fs::permissions(keyFile(), fs::perms(0640)); } },
        { "31 bytes", [&] { writeFile(keyFile(), key.substr(0, 31)); } },
        { "a link to the key", [&] {
              writeFile(home / "key-copy", key);
              fs::permissions(home / "key-copy", fs::perms(0600));
              fs::remove(keyFile());
              fs::create_symlink(home / "key-copy", keyFile());
          } },
        { "an open folder", [&] { fs::permissions(folder, fs::perms(0755)); } },
        { "missing", [&] { fs::remove(keyFile()); } },
    };
    for (const auto& change : changes)
    {
        SCOPED_TRACE(change.what);
        fs::remove(keyFile());
        writeFile(keyFile(), key);
        fs::permissions(keyFile(), fs::perms(0600));
        fs::permissions(folder, fs::perms(0700));
        ASSERT_EQ(sealer.unseal(sealed), kRefreshToken);

        change.apply();
        const bool keyStays = fs::is_symlink(keyFile()) || fs::exists(keyFile());
        expectRuntimeError([&] { sealer.unseal(sealed); }, kUnreadable);
        if (std::string(change.what) != "missing")
        {
            expectRuntimeError([&] { sealer.seal(kRefreshToken); }, kUnreadable);
            EXPECT_EQ(keyStays, fs::is_symlink(keyFile()) || fs::exists(keyFile()));
        }
    }

    if (::geteuid() == 0)
    {
        fs::remove(keyFile());
        writeFile(keyFile(), key);
        fs::permissions(keyFile(), fs::perms(0600));
        fs::permissions(folder, fs::perms(0700));
        ASSERT_EQ(::chown(keyFile().c_str(), 65534, 65534), 0);   // nobody's key
        expectRuntimeError([&] { sealer.unseal(sealed); }, kUnreadable);
        expectRuntimeError([&] { sealer.seal(kRefreshToken); }, kUnreadable);
    }
}
} // namespace
} // namespace kavro::manager
