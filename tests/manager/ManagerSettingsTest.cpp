#include "manager/ManagerSettings.h"

#include "support/Expect.h"
#include "support/TemporaryFolder.h"

#include "manager/ServiceClient.h"

#include <gtest/gtest.h>

namespace kavro::manager
{
namespace
{
TEST(ManagerSettings, KeepsValuesOfTheirFormAndLeavesOthersUnset)
{
    test::TemporaryFolder folder;
    const Json good = {
        { "identityProviderUrl", "https://login.kavro.example" },
        { "clientId", "ABCDEFGHIJKLMNOPqrstuvwxyz012345" },
        { "callbackScheme", "com.kavro.manager" },
        { "productServiceUrl", "https://api.kavro.example" },
        { "productIdentifier", "com.kavroaudio.synth.one" },
        { "uninstallKeyName", "{6A1F-Kavro Synthesizer}" },
        { "expectedInstallerSize", "123456" },
        { "expectedInstallerDigest", std::string(64, 'a') },
    };
    test::writeFile(folder / kManagerSettingsFileName, good.dump());
    const auto settings = loadManagerSettings(folder / kManagerSettingsFileName);
    EXPECT_EQ(settings.identityProviderUrl, "https://login.kavro.example");
    EXPECT_EQ(settings.clientId, "ABCDEFGHIJKLMNOPqrstuvwxyz012345");
    EXPECT_EQ(settings.redirectUri(), "com.kavro.manager://auth/callback");
    EXPECT_EQ(settings.serviceAudience(), "https://api.kavro.example/");
    EXPECT_EQ(settings.productIdentifier, "com.kavroaudio.synth.one");
    EXPECT_EQ(settings.uninstallKeyName, "{6A1F-Kavro Synthesizer}");
    EXPECT_EQ(settings.expectedInstallerSize, 123456u);
    EXPECT_EQ(settings.expectedInstallerDigest, std::string(64, 'a'));
    EXPECT_TRUE(settings.servicesConfigured());

    const Json bad = {
        { "identityProviderUrl", "https://login.kavro.example/" },
        { "clientId", "short" },
        { "callbackScheme", "Com.Kavro" },
        { "productServiceUrl", "http://api.kavro.example" },
        { "productIdentifier", "com.kavro" },
        { "uninstallKeyName", "a\\b" },
        { "expectedInstallerSize", "12x" },
        { "expectedInstallerDigest", std::string(64, 'A') },
    };
    test::writeFile(folder / "bad.json", bad.dump());
    const auto unset = loadManagerSettings(folder / "bad.json");
    for (const auto* value : { &unset.identityProviderUrl, &unset.clientId, &unset.callbackScheme,
                               &unset.productServiceUrl, &unset.productIdentifier, &unset.uninstallKeyName,
                               &unset.expectedInstallerDigest })
        EXPECT_TRUE(value->empty()) << *value;
    EXPECT_FALSE(unset.expectedInstallerSize.has_value());
    EXPECT_FALSE(unset.servicesConfigured());
    test::expectRuntimeError([&] { requireServiceSettings(unset); }, "Ungültige sichere Dienstadresse.");
}

TEST(ManagerSettings, TheBuiltFileReadsWithEverySettingUnset)
{
    const auto settings = loadManagerSettings(std::filesystem::path(KAVRO_MANAGER_OUTPUT_DIR) / kManagerSettingsFileName);
    EXPECT_FALSE(settings.servicesConfigured());
    EXPECT_FALSE(settings.expectedInstallerSize.has_value());
}

TEST(ManagerSettings, AnUnreadableFileIsReported)
{
    test::TemporaryFolder folder;
    test::writeFile(folder / "broken.json", "{\"clientId\":");
    EXPECT_THROW(loadManagerSettings(folder / "broken.json"), Json::parse_error);
    test::expectRuntimeError([&] { loadManagerSettings(folder / "missing.json"); }, "Datei konnte nicht gelesen werden.");
}
} // namespace
} // namespace kavro::manager
