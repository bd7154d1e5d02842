#include "manager/ProductLibrary.h"

#include "support/Expect.h"
#include "support/ScriptedTransport.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace kavro::manager
{
namespace
{
using test::expectRuntimeError;

constexpr char kLicense[] = "0123abcd-4567-89ef-0123-456789abcdef";

Json entry(Json changes = Json::object())
{
    Json base = { { "license_id", kLicense }, { "product_id", "com.kavro.synthesizer" },
                  { "status", "active" }, { "major_version", 1 }, { "extra", { { "ignored", true } } } };
    base.update(changes);
    return base;
}

Json replyWith(Json entries)
{
    return Json { { "products", std::move(entries) } };
}

std::string licenseNumber(int n)
{
    char text[37];
    std::snprintf(text, sizeof(text), "00000000-0000-0000-0000-%012d", n);
    return text;
}

TEST(ProductLibrary, ReadsEveryEntryInOrder)
{
    const auto library = parseLibrary(replyWith({ entry(), entry({ { "license_id", licenseNumber(7) },
                                                                   { "product_id", "other" },
                                                                   { "major_version", 2 } }) }));
    ASSERT_EQ(library.size(), 2u);
    EXPECT_EQ(library[0].licenseId, kLicense);
    EXPECT_EQ(library[0].productId, "com.kavro.synthesizer");
    EXPECT_EQ(library[0].status, "active");
    EXPECT_EQ(library[0].majorVersion, 1);
    EXPECT_EQ(library[1].productId, "other");
    EXPECT_EQ(library[1].majorVersion, 2);
    EXPECT_TRUE(parseLibrary(replyWith(Json::array())).empty());
    // The low 32 bits, read as signed.
    EXPECT_EQ(parseLibrary(replyWith({ entry({ { "major_version", 4294967295ull } }) }))[0].majorVersion, -1);
}

TEST(ProductLibrary, OneEntryOutOfFormRefusesTheWholeReply)
{
    Json thousand = Json::array();
    for (int i = 0; i < 1000; ++i)
        thousand.push_back(entry({ { "license_id", licenseNumber(i) } }));
    EXPECT_EQ(parseLibrary(replyWith(thousand)).size(), 1000u);
    Json tooMany = thousand;
    tooMany.push_back(entry({ { "license_id", licenseNumber(1000) } }));

    const Json refused[] = {
        replyWith(tooMany),
        replyWith(Json::object()),
        replyWith("none"),
        replyWith({ entry({ { "license_id", "0123ABCD-4567-89ef-0123-456789abcdef" } }) }),
        replyWith({ entry({ { "license_id", "0123abcd456789ef0123456789abcdef" } }) }),
        replyWith({ entry({ { "license_id", "0123abcd-4567-89ef-0123-456789abcde" } }) }),
        replyWith({ entry({ { "license_id", "0123abcd-4567-89ef-0123-456789abcdef0" } }) }),
        replyWith({ entry({ { "license_id", "0123abcd-4567-89ef-0123_456789abcdef" } }) }),
        replyWith({ entry(), entry({ { "product_id", "different" }, { "major_version", 3 } }) }),
        replyWith({ entry({ { "major_version", 0 } }) }),
        replyWith({ entry({ { "major_version", -1 } }) }),
        replyWith({ entry({ { "major_version", "1" } }) }),
        replyWith({ entry({ { "major_version", 4294967296ull } }) }),   // low 32 bits are 0
        replyWith({ entry({ { "status", std::string(65, 's') } }) }),
        replyWith({ entry({ { "status", "" } }) }),
        replyWith({ entry({ { "product_id", std::string(257, 'p') } }) }),
        replyWith({ entry({ { "product_id", "a\x01" } }) }),
    };
    for (const auto& reply : refused)
        expectRuntimeError([&] { parseLibrary(reply); }, "Ungültige oder unerwartete Antwort.");

    EXPECT_EQ(parseLibrary(replyWith({ entry({ { "status", std::string(64, 's') },
                                               { "product_id", std::string(256, 'p') } }) })).size(), 1u);

    // Missing members and entries or replies that are not objects fail with the library's own error.
    auto withoutMajor = entry();
    withoutMajor.erase("major_version");
    EXPECT_THROW(parseLibrary(replyWith({ withoutMajor })), Json::out_of_range);
    EXPECT_THROW(parseLibrary(Json::object()), Json::out_of_range);
    EXPECT_THROW(parseLibrary(replyWith({ 5 })), Json::type_error);
    EXPECT_THROW(parseLibrary(nullptr), Json::type_error);
}

TEST(ProductLibrary, FetchesWithTheBearerTokenAndTreatsAnEmptyReplyAsAnError)
{
    test::TemporaryFolder home;
    test::ScopedEnvironment data("XDG_DATA_HOME", (home / "data").string());
    test::ScopedEnvironment config("XDG_CONFIG_HOME", (home / "config").string());
    const auto settings = test::serviceSettings();
    test::ScriptedTransport transport;
    platform::SodiumSessionSealer sealer;
    SessionStore store(sealer);
    AuthSession session(settings, transport, store, [] { return std::int64_t { 1000 }; });
    store.save("refresh-token-0123456789");
    transport.replies.push_back({ 200, R"({"token_type":"Bearer","expires_in":3600,"access_token":"access-token-0123456789"})" });
    ASSERT_TRUE(session.restore());

    transport.replies.push_back({ 200, replyWith({ entry() }).dump() });
    EXPECT_EQ(fetchLibrary(session).size(), 1u);
    const auto& sent = transport.sent.back();
    EXPECT_EQ(sent.url, "https://api.kavro.test/v1/library");
    EXPECT_EQ(sent.method, "GET");
    EXPECT_TRUE(sent.body.empty());
    EXPECT_EQ(sent.headers, (std::vector<std::string> { "Accept: application/json",
                                                         "Authorization: Bearer access-token-0123456789" }));

    transport.replies.push_back({ 204, {} });
    EXPECT_THROW(fetchLibrary(session), Json::type_error);

    // Unset settings stop the token request before anything is sent.
    const auto sentBefore = transport.sent.size();
    auto unset = settings;
    unset.productServiceUrl.clear();
    AuthSession unconfigured(unset, transport, store, [] { return std::int64_t { 1000 }; });
    expectRuntimeError([&] { unconfigured.restore(); }, "Ungültige sichere Dienstadresse.");
    EXPECT_EQ(transport.sent.size(), sentBefore);
}
} // namespace
} // namespace kavro::manager
