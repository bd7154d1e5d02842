/*
 * Loads the manager's settings from a bounded JSON file and checks each value by its own rule. A
 * missing, mistyped or malformed value becomes empty, or unset for the installer size, without
 * stopping the load; a document that is not an object is an error. Code that needs a value
 * therefore has to test for empty, as servicesConfigured does for the four service values.
 */
#include "manager/ManagerSettings.h"

#include "manager/SafeFiles.h"
#include "manager/ServiceClient.h"
#include "manager/Text.h"

#include <algorithm>
#include <cctype>

namespace kavro::manager
{
namespace
{
constexpr std::size_t kMaxSettingsBytes = 65536;

// Plain range comparisons keep these tests independent of the locale.
bool isAsciiLower(char c) { return c >= 'a' && c <= 'z'; }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool isAsciiAlnum(char c) { return isAsciiLower(c) || isAsciiDigit(c) || (c >= 'A' && c <= 'Z'); }

// A DNS name of letters, digits, hyphens and dots, not starting or ending with a dot.
bool isHostName(const std::string& host)
{
    if (host.empty() || host.size() > 253 || host.front() == '.' || host.back() == '.'
        || host.find("..") != std::string::npos)
        return false;
    return std::all_of(host.begin(), host.end(), [](char c) { return isAsciiAlnum(c) || c == '-' || c == '.'; });
}

bool isHttpsHostUrl(const std::string& url)
{
    constexpr std::string_view prefix = "https://";
    // The prefix test runs first because substr would throw on a text shorter than the prefix.
    return url.compare(0, prefix.size(), prefix) == 0 && isHostName(url.substr(prefix.size()));
}

// Needs at least one dot and no empty label. Setting allowUpper admits hyphens as well as
// capitals, so "com.example.my-app" passes only with it.
bool isReverseDomain(const std::string& text, bool allowUpper)
{
    if (text.empty() || text.front() == '.' || text.back() == '.' || text.find('.') == std::string::npos
        || text.find("..") != std::string::npos)
        return false;
    return std::all_of(text.begin(), text.end(), [allowUpper](char c) {
        return isAsciiLower(c) || isAsciiDigit(c) || c == '.' || (allowUpper && (isAsciiAlnum(c) || c == '-'));
    });
}

// A value that is not a string reads as missing, so even the installer size must be written in
// quotes.
std::string member(const Json& document, const char* key)
{
    const auto found = document.find(key);
    return found != document.end() && found->is_string() ? found->get<std::string>() : std::string {};
}

// Takes a plain function pointer, so a lambda passed here cannot capture anything.
std::string validOrEmpty(std::string value, bool (*isValid)(const std::string&))
{
    return isValid(value) ? value : std::string {};
}
} // namespace

bool ManagerSettings::servicesConfigured() const
{
    return !identityProviderUrl.empty() && !clientId.empty() && !callbackScheme.empty() && !productServiceUrl.empty();
}

void requireServiceSettings(const ManagerSettings& settings)
{
    if (!settings.servicesConfigured())
        throwRuntimeError("Ungültige sichere Dienstadresse.");
}

ManagerSettings loadManagerSettings(const std::filesystem::path& file)
{
    const Json document = parseStrict(readFileBounded(file, kMaxSettingsBytes), kMaxSettingsBytes);
    if (!document.is_object())
        throwInvalidResponse();

    ManagerSettings settings;
    settings.identityProviderUrl = validOrEmpty(member(document, "identityProviderUrl"), isHttpsHostUrl);
    settings.productServiceUrl = validOrEmpty(member(document, "productServiceUrl"), isHttpsHostUrl);
    settings.clientId = validOrEmpty(member(document, "clientId"), [](const std::string& id) {
        return id.size() == 32 && std::all_of(id.begin(), id.end(), isAsciiAlnum);
    });
    settings.callbackScheme = validOrEmpty(member(document, "callbackScheme"), [](const std::string& scheme) {
        return isReverseDomain(scheme, false);
    });
    settings.productIdentifier = validOrEmpty(member(document, "productIdentifier"), [](const std::string& id) {
        return id.size() == 24 && isReverseDomain(id, true);
    });
    // A registry key name: printable, no backslash (it would name a deeper key).
    settings.uninstallKeyName = validOrEmpty(member(document, "uninstallKeyName"), [](const std::string& name) {
        // The cast keeps UTF-8 bytes from 0x80 up, which are negative where char is signed, from
        // being taken for control characters.
        return !name.empty() && name.size() <= 255 && std::all_of(name.begin(), name.end(), [](char c) {
            return static_cast<unsigned char>(c) >= 0x20 && c != 0x7F && c != '\\';
        });
    });
    // Capitals are refused because the digest is later compared exactly with lower-case text.
    settings.expectedInstallerDigest = validOrEmpty(member(document, "expectedInstallerDigest"), [](const std::string& d) {
        return d.size() == 64 && std::all_of(d.begin(), d.end(), [](char c) {
            return isAsciiDigit(c) || (c >= 'a' && c <= 'f');
        });
    });
    const auto size = member(document, "expectedInstallerSize");
    // Nineteen digits are at most 9999999999999999999, which fits in 64 bits, so stoull cannot go
    // out of range. Otherwise the size stays unset and no installer matches.
    if (!size.empty() && size.size() <= 19 && std::all_of(size.begin(), size.end(), isAsciiDigit))
        settings.expectedInstallerSize = std::stoull(size);
    return settings;
}
} // namespace kavro::manager
