#include "manager/ServiceClient.h"

#include "support/ConnectProxy.h"
#include "support/Expect.h"
#include "support/TemporaryFolder.h"
#include "support/TlsTestServer.h"

#include <gtest/gtest.h>

namespace kavro::manager
{
namespace
{
using test::expectRuntimeError;
using test::httpReply;
using test::ReceivedRequest;
using test::TlsTestServer;

constexpr char kUrl[] = "https://idp.test/v1/library?x=1";
constexpr char kToken[] = "access-token-0123456789";

TEST(HttpsClient, RefusesAddressesThatAreNotPlainHttpsOnPort443BeforeConnecting)
{
    TlsTestServer server;
    auto transport = server.trustingTransport();
    const char* refused[] = {
        "http://idp.test/v1/library",
        "https://idp.test:8443/v1/library",
        "https://user@idp.test/v1/library",
        "https://user:secret@idp.test/v1/library",
        "/v1/library",
        "",
    };
    for (const char* url : refused)
        expectRuntimeError([&] { ServiceRequest(*transport, url, "GET", {}, {}, false); },
                           "Ungültige sichere Dienstadresse.");
    EXPECT_TRUE(server.received().empty());

    for (const char* url : { "https://idp.test/a", "https://idp.test:443/a" })
        EXPECT_EQ(ServiceRequest(*transport, url, "GET", {}, {}, false).status, 200u) << url;
    EXPECT_EQ(server.received().size(), 2u);
}

TEST(HttpsClient, SendsOnlyTheHeadersTheRequestCallsFor)
{
    TlsTestServer server;
    auto transport = server.trustingTransport();
    ServiceRequest(*transport, kUrl, "GET", {}, {}, false);
    ServiceRequest(*transport, kUrl, "POST", "a=1&b=2", {}, true);
    ServiceRequest(*transport, kUrl, "POST", "{}", kToken, false);

    const auto requests = server.received();
    ASSERT_EQ(requests.size(), 3u);
    using Values = std::vector<std::string>;
    for (const auto& request : requests)
    {
        EXPECT_EQ(request.headerValues("User-Agent"), Values { "KavroSoftwareManager/0.1.4" });
        EXPECT_EQ(request.headerValues("Accept"), Values { "application/json" });
        EXPECT_TRUE(request.headerValues("Expect").empty());
        EXPECT_EQ(request.target, "/v1/library?x=1");
    }
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_TRUE(requests[0].headerValues("Content-Type").empty());
    EXPECT_TRUE(requests[0].headerValues("Authorization").empty());
    EXPECT_TRUE(requests[0].body.empty());

    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].headerValues("Content-Type"), Values { "application/x-www-form-urlencoded" });
    EXPECT_TRUE(requests[1].headerValues("Authorization").empty());
    EXPECT_EQ(requests[1].body, "a=1&b=2");

    EXPECT_EQ(requests[2].headerValues("Content-Type"), Values { "application/json" });
    EXPECT_EQ(requests[2].headerValues("Authorization"), Values { std::string("Bearer ") + kToken });
}

TEST(HttpsClient, ATokenWithALineBreakSendsNothing)
{
    TlsTestServer server;
    auto transport = server.trustingTransport();
    for (const char* token : { "token-0123456789\nX-Injected: 1", "token-0123456789\r" })
        expectRuntimeError([&] { ServiceRequest(*transport, kUrl, "GET", {}, token, false); }, "Ungültige Sitzung.");
    EXPECT_TRUE(server.received().empty());
}

TEST(HttpsClient, BoundsTheReplyAndReportsHowItFailed)
{
    TlsTestServer server;
    auto transport = server.trustingTransport();
    const auto get = [&] { return ServiceRequest(*transport, kUrl, "GET", {}, {}, false); };

    server.reply([](const ReceivedRequest&) { return httpReply(200, std::string(kMaxResponseBytes, 'a')); });
    EXPECT_EQ(get().body.size(), kMaxResponseBytes);

    server.reply([](const ReceivedRequest&) { return httpReply(200, std::string(kMaxResponseBytes + 1, 'a')); });
    expectRuntimeError(get, "Netzwerkantwort ist zu groß.");

    // Headers complete, body cut short by the server closing.
    server.reply([](const ReceivedRequest&) {
        return std::string("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n0123456789");
    });
    expectRuntimeError(get, "Netzwerkantwort ist unvollständig.");

    // Closed before the header block ends.
    server.reply([](const ReceivedRequest&) { return std::string("HTTP/1.1 200 OK\r\nContent-Le"); });
    expectRuntimeError(get, "Netzwerkfehler.");

    expectRuntimeError([&] { ServiceRequest(*transport, kUrl, "POST", std::string(kMaxRequestBytes + 1, 'a'), {}, false); },
                       "Netzwerkfehler.");
}

// A proxy's CONNECT reply and a 1xx reply each end in an empty line of their
// own: neither may make a later failure read as a cut body.
TEST(HttpsClient, FailuresKeepTheirTextsDirectlyAndThroughAProxy)
{
    TlsTestServer server;
    test::ConnectProxy proxy;
    test::ScopedEnvironment proxyVariable("https_proxy", proxy.url());
    test::ScopedEnvironment noProxy("no_proxy", "");
    test::ScopedEnvironment noProxyUpper("NO_PROXY", "");

    struct Case
    {
        const char* what;
        std::string reply;
        const char* message;   // nothing: a 200 reply with body "{}"
    };
    const std::string interim = "HTTP/1.1 103 Early Hints\r\nLink: </a.css>\r\n\r\n";
    const Case cases[] = {
        { "whole reply", httpReply(200, "{}"), nullptr },
        { "interim reply, then the whole reply", interim + httpReply(200, "{}"), nullptr },
        { "closed at once", "", "Netzwerkfehler." },
        { "closed inside the header block", "HTTP/1.1 200 OK\r\nContent-Le", "Netzwerkfehler." },
        { "interim reply, then closed inside the header block", interim + "HTTP/1.1 200 OK\r\nContent-Le",
          "Netzwerkfehler." },
        { "body cut short", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n0123456789",
          "Netzwerkantwort ist unvollständig." },
    };
    const auto direct = server.trustingTransport();
    const auto proxied = server.proxiedTransport();
    for (auto* transport : { direct.get(), proxied.get() })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(c.what) + (transport == proxied.get() ? ", through the proxy" : ", directly"));
            server.reply([reply = c.reply](const ReceivedRequest&) { return reply; });
            const auto get = [&] { return ServiceRequest(*transport, kUrl, "GET", {}, {}, false); };
            if (c.message == nullptr)
            {
                const auto response = get();
                EXPECT_EQ(response.status, 200u);
                EXPECT_EQ(response.body, "{}");
            }
            else
            {
                expectRuntimeError(get, c.message);
            }
        }
    }
    const auto tunnels = proxy.targets();
    EXPECT_EQ(tunnels.size(), std::size(cases));
    for (const auto& target : tunnels)
        EXPECT_EQ(target, "127.0.0.1:" + std::to_string(server.port()));

    test::ConnectProxy refusing(true);
    test::ScopedEnvironment refusingVariable("https_proxy", refusing.url());
    const auto before = server.received().size();
    expectRuntimeError([&] { ServiceRequest(*server.proxiedTransport(), kUrl, "GET", {}, {}, false); },
                       "Netzwerkfehler.");
    EXPECT_EQ(refusing.targets().size(), 1u);
    EXPECT_EQ(server.received().size(), before);
}

TEST(HttpsClient, DoesNotFollowRedirects)
{
    TlsTestServer server;
    auto transport = server.trustingTransport();
    server.reply([](const ReceivedRequest&) { return httpReply(302, {}, "Location: https://idp.test/elsewhere\r\n"); });
    const auto response = ServiceRequest(*transport, kUrl, "GET", {}, {}, false);
    EXPECT_EQ(response.status, 302u);
    EXPECT_EQ(server.received().size(), 1u);
    expectRuntimeError([&] { checkServiceStatus(response); },
                       "Der Dienst ist derzeit nicht verfügbar. Bitte später erneut versuchen.");
}

TEST(HttpsClient, AServerTheSystemDoesNotTrustIsANetworkFailure)
{
    TlsTestServer server;
    auto transport = server.untrustingTransport();
    expectRuntimeError([&] { ServiceRequest(*transport, kUrl, "GET", {}, kToken, false); }, "Netzwerkfehler.");
    EXPECT_TRUE(server.received().empty());
}

TEST(HttpsClient, ACertificateForAnotherHostIsANetworkFailure)
{
    TlsTestServer server;   // its certificate names "idp.test" only
    auto transport = server.trustingTransport("other.test");
    expectRuntimeError([&] { ServiceRequest(*transport, "https://other.test/v1/library", "GET", {}, kToken, false); },
                       "Netzwerkfehler.");
    EXPECT_TRUE(server.received().empty());
}

TEST(ServiceStatus, MapsEachStatusToItsDocumentOrMessage)
{
    EXPECT_TRUE(checkServiceStatus({ 204, "{}" }).is_null());
    EXPECT_TRUE(checkServiceStatus({ 200, "" }).is_null());
    EXPECT_EQ(checkServiceStatus({ 201, R"({"a":1})" }), (Json { { "a", 1 } }));
    EXPECT_EQ(checkServiceStatus({ 299, "[1]" }), Json::array({ 1 }));

    struct Case
    {
        std::uint32_t status;
        const char* message;
    };
    const Case cases[] = {
        { 100, "Der Dienst ist derzeit nicht verfügbar. Bitte später erneut versuchen." },
        { 302, "Der Dienst ist derzeit nicht verfügbar. Bitte später erneut versuchen." },
        { 400, "Der Dienst ist derzeit nicht verfügbar. Bitte später erneut versuchen." },
        { 401, "Bitte erneut anmelden." },
        { 403, "Diese Aktion ist für das Konto nicht freigegeben." },
        { 429, "Zu viele Anfragen. Bitte später erneut versuchen." },
        { 500, "Der Dienst ist derzeit nicht verfügbar. Bitte später erneut versuchen." },
    };
    for (const auto& c : cases)
        expectRuntimeError([&] { checkServiceStatus({ c.status, "{}" }); }, c.message);
}

std::string nestedArrays(int depth)
{
    return std::string(static_cast<std::size_t>(depth), '[') + "1" + std::string(static_cast<std::size_t>(depth), ']');
}

TEST(StrictJson, AcceptsAndRefusesTheFormsThatMatter)
{
    enum class Outcome { Parses, Invalid, LibraryError };
    struct Case
    {
        std::string text;
        Outcome outcome;
    };
    const Case cases[] = {
        { "", Outcome::Invalid },
        { R"({"a":1,"a":2})", Outcome::Invalid },
        { R"({"a":1,"\u0061":2})", Outcome::Invalid },   // the same key once escapes are resolved
        { R"({"a":{"b":1},"c":{"b":1}})", Outcome::Parses },
        { R"({"a":1.0})", Outcome::Invalid },
        { R"({"a":1e3})", Outcome::Invalid },
        { "18446744073709551616", Outcome::Invalid },    // one above the largest unsigned 64-bit
        { "18446744073709551615", Outcome::Parses },
        { "-9223372036854775808", Outcome::Parses },
        { "7", Outcome::Parses },
        { nestedArrays(16), Outcome::Parses },
        { nestedArrays(17), Outcome::Invalid },
        { R"({"a":)" + nestedArrays(15) + "}", Outcome::Parses },
        { R"({"a":)" + nestedArrays(16) + "}", Outcome::Invalid },
        { "{\"a\":1} x", Outcome::LibraryError },
        { "{\"a\":1 /* c */}", Outcome::LibraryError },
        { "\"\xff\"", Outcome::LibraryError },
        { "{\"a\" 1}", Outcome::LibraryError },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        switch (c.outcome)
        {
            case Outcome::Parses: EXPECT_NO_THROW(parseStrict(c.text, 1024)); break;
            case Outcome::Invalid:
                expectRuntimeError([&] { parseStrict(c.text, 1024); }, "Ungültige oder unerwartete Antwort.");
                break;
            case Outcome::LibraryError: EXPECT_THROW(parseStrict(c.text, 1024), Json::parse_error); break;
        }
    }
    EXPECT_EQ(parseStrict("[1]  ", 5), Json::array({ 1 }));
    expectRuntimeError([] { parseStrict("[1]   ", 5); }, "Ungültige oder unerwartete Antwort.");
}

TEST(StrictJson, BoundedStringFieldsRefuseEmptyLongAndControlText)
{
    const Json object = {
        { "empty", "" }, { "tab", "a\tb" }, { "del", "a\x7f" }, { "number", 3 },
        { "umlauts", "\xc3\xa4\xc3\xb6" }, { "four", "abcd" },
    };
    EXPECT_EQ(boundedStringField(object, "umlauts", 4), "\xc3\xa4\xc3\xb6");
    EXPECT_EQ(boundedStringField(object, "four", 4), "abcd");
    for (const auto& [key, limit] : { std::pair { "empty", 4 }, { "tab", 4 }, { "del", 4 }, { "number", 4 },
                                      { "umlauts", 3 }, { "four", 3 } })
        expectRuntimeError([&] { boundedStringField(object, key, limit); }, "Ungültige oder unerwartete Antwort.");
    EXPECT_THROW(boundedStringField(object, "missing", 4), Json::out_of_range);
    EXPECT_THROW(boundedStringField(Json::array(), "four", 4), Json::type_error);
}
TEST(StrictJson, WipingAReplyEmptiesEveryStringAtAnyDepth)
{
    Json reply = parseStrict(R"({"access_token":"a-token","nested":{"refresh_token":"r-token"},"list":["x",7]})", 1024);
    wipeStrings(reply);
    EXPECT_EQ(reply, (Json { { "access_token", "" }, { "nested", { { "refresh_token", "" } } }, { "list", { "", 7 } } }));
}
} // namespace
} // namespace kavro::manager
