#include "manager/SignIn.h"

#include "support/Expect.h"
#include "support/ScriptedTransport.h"

#include <gtest/gtest.h>

#include <optional>

namespace kavro::manager
{
namespace
{
using test::expectRuntimeError;

constexpr char kInvalid[] = "Ungültige oder unerwartete Antwort.";

TEST(SignInEncoding, PercentAndFormEncodingAndDecoding)
{
    EXPECT_EQ(percentEncode("aZ09-._~ &=+/\xc3\xa4"), "aZ09-._~%20%26%3D%2B%2F%C3%A4");
    EXPECT_EQ(formEncode(Json { { "b", "x y" }, { "a", "1&2=3" } }), "a=1%262%3D3&b=x%20y");
    EXPECT_EQ(formEncode(Json::object()), "");
    EXPECT_THROW(formEncode(Json { { "a", 1 } }), Json::type_error);

    struct Case
    {
        std::string text;
        std::optional<std::string> decoded;   // nothing: refused
    };
    const Case cases[] = {
        { "a+b", "a b" }, { "a%20b", "a b" }, { "%2B", "+" }, { "%c3%A4", "\xc3\xa4" }, { "", "" },
        { "%0A", std::nullopt }, { "%4", std::nullopt }, { "%", std::nullopt }, { "%g0", std::nullopt },
        { "a\tb", std::nullopt }, { "%7F", std::nullopt },
    };
    for (const auto& c : cases)
    {
        if (c.decoded)
            EXPECT_EQ(percentDecode(c.text), *c.decoded) << c.text;
        else
            expectRuntimeError([&] { percentDecode(c.text); }, kInvalid);
    }
}

TEST(SignInStart, TheChallengeIsTheVerifiersSha256)
{
    // RFC 7636, Appendix B.
    EXPECT_EQ(codeChallengeFor("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(SignInStart, TheAuthorizeUrlListsItsEightParametersInOrder)
{
    const auto settings = test::serviceSettings();
    const auto pending = buildAuthorizeUrl(settings, 1000);
    const auto other = buildAuthorizeUrl(settings, 1000);
    EXPECT_NE(pending.state, other.state);
    EXPECT_NE(pending.codeVerifier, other.codeVerifier);
    EXPECT_NE(pending.state, pending.codeVerifier);
    EXPECT_EQ(pending.state.size(), 43u);
    EXPECT_EQ(pending.codeVerifier.size(), 43u);
    EXPECT_EQ(pending.startedAt, 1000);
    EXPECT_EQ(pending.authorizeUrl,
              "https://idp.test/authorize?audience=https%3A%2F%2Fapi.kavro.test%2F"
              "&client_id=abcdefghijklmnopqrstuvwxyz012345&code_challenge="
                  + codeChallengeFor(pending.codeVerifier)
                  + "&code_challenge_method=S256&redirect_uri=com.kavro.manager%3A%2F%2Fauth%2Fcallback"
                    "&response_type=code&scope=openid%20profile%20offline_access&state="
                  + pending.state);

    for (auto unset : { &ManagerSettings::identityProviderUrl, &ManagerSettings::clientId,
                        &ManagerSettings::callbackScheme, &ManagerSettings::productServiceUrl })
    {
        auto incomplete = settings;
        incomplete.*unset = {};
        expectRuntimeError([&] { buildAuthorizeUrl(incomplete, 1000); }, "Ungültige sichere Dienstadresse.");
    }
}

TEST(SignInCallback, OnlyATimelyExactCallbackForThisSignInGivesItsCode)
{
    const auto settings = test::serviceSettings();
    PendingSignIn pending;
    pending.state = std::string(42, 's') + "1";
    pending.codeVerifier = std::string(43, 'v');
    pending.startedAt = 10000;
    const std::string base = "com.kavro.manager://auth/callback?";
    const std::string state = "state=" + pending.state;
    const std::string wrongState = "state=" + std::string(42, 's') + "2";
    constexpr char kCancelled[] = "Anmeldung wurde abgebrochen oder abgelehnt.";

    struct Case
    {
        std::string url;
        std::int64_t now;
        std::string expected;   // the code, or the message
        bool accepted;
    };
    const Case cases[] = {
        { base + "code=abc&" + state, 10000, "abc", true },
        { base + state + "&code=a%2Bb+c", 10300, "a+b c", true },
        { base + state + "&code=abc&", 10000, "abc", true },
        { base + state + "&code=abc&extra=", 10000, "abc", true },
        { base + state + "&code=" + std::string(4096, 'c'), 10000, std::string(4096, 'c'), true },
        { base + state + "&code=abc", 10301, kInvalid, false },
        { base + state + "&code=abc", 9999, kInvalid, false },
        { base + state + "&code=abc#x", 10000, kInvalid, false },
        { base + state + "&" + state + "&code=abc", 10000, kInvalid, false },
        { base + wrongState + "&code=abc", 10000, kInvalid, false },
        { base + state + "x&code=abc", 10000, kInvalid, false },
        { base + state + "&code=" + std::string(4097, 'c'), 10000, kInvalid, false },
        { base + state + "&code=", 10000, kInvalid, false },
        { base + state, 10000, kInvalid, false },
        { base + state + "&error=access_denied&code=abc", 10000, kCancelled, false },
        { base + wrongState + "&error=access_denied&code=abc", 10000, kInvalid, false },
        { "COM.KAVRO.MANAGER://auth/callback?" + state + "&code=abc", 10000, kInvalid, false },
        { "com.kavro.manager://auth/callback" + state + "&code=abc", 10000, kInvalid, false },
        { base + state + "&&code=abc", 10000, kInvalid, false },
        { base + "&" + state + "&code=abc", 10000, kInvalid, false },
        { base + state + "&code=abc&&", 10000, kInvalid, false },
        { base + state + "&code", 10000, kInvalid, false },
        { base + state + "&code=%0A", 10000, kInvalid, false },
        { base + state + "&code=abc&pad=" + std::string(16384, 'p'), 10000, kInvalid, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.url.substr(0, 120));
        if (c.accepted)
            EXPECT_EQ(parseCallbackUrl(settings, pending, c.url, c.now), c.expected);
        else
            expectRuntimeError([&] { parseCallbackUrl(settings, pending, c.url, c.now); }, c.expected);
    }

    PendingSignIn none;
    expectRuntimeError([&] { parseCallbackUrl(settings, none, base + "state=&code=abc", 0); }, kInvalid);
}

TEST(TokenReply, ChecksTypeExpiryAndTokenLengths)
{
    const std::string access(16, 'a');
    const auto reply = [&](Json changes) {
        Json base = { { "token_type", "Bearer" }, { "expires_in", 3600 }, { "access_token", access } };
        if (!changes.is_null())
            base.update(changes);
        return base;
    };

    const auto accepted = parseTokenResponse(reply({ { "expires_in", 604800 }, { "refresh_token", std::string(16, 'r') } }), 500);
    EXPECT_EQ(accepted.accessToken, access);
    EXPECT_EQ(accepted.refreshToken, std::string(16, 'r'));
    EXPECT_EQ(accepted.expiresAt, 500 + 604800);
    EXPECT_TRUE(parseTokenResponse(reply({}), 0).refreshToken.empty());
    EXPECT_EQ(parseTokenResponse(reply({ { "access_token", std::string(16384, 'a') } }), 0).accessToken.size(), 16384u);

    const Json refused[] = {
        reply({ { "token_type", "bearer" } }),
        reply({ { "expires_in", 0 } }),
        reply({ { "expires_in", 604801 } }),
        reply({ { "expires_in", -5 } }),
        reply({ { "expires_in", "3600" } }),
        reply({ { "access_token", std::string(15, 'a') } }),
        reply({ { "access_token", std::string(16384 + 1, 'a') } }),
        reply({ { "access_token", std::string(15, 'a') + "\n" } }),
        reply({ { "refresh_token", std::string(15, 'r') } }),
        reply({ { "refresh_token", nullptr } }),
    };
    for (const auto& r : refused)
        expectRuntimeError([&] { parseTokenResponse(r, 0); }, kInvalid);

    for (const char* member : { "token_type", "expires_in", "access_token" })
    {
        auto missing = reply({});
        missing.erase(member);
        EXPECT_THROW(parseTokenResponse(missing, 0), Json::out_of_range) << member;
    }
}
} // namespace
} // namespace kavro::manager
