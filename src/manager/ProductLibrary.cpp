/*
 * Fetches the account's library through the session and turns the reply into records. fetchLibrary
 * leaves the access token, transport and status to AuthSession::callService and hands the JSON to
 * parseLibrary, which checks each entry before adding it. An empty product list is valid and gives
 * an empty library.
 */
#include "manager/ProductLibrary.h"

#include "manager/Text.h"

#include <set>

namespace kavro::manager
{
namespace
{
bool isLowerUuid(const std::string& text)
{
    if (text.size() != 36)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        // Groups of 8, 4, 4, 4 and 12 digits put the hyphens at these four indexes.
        const bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphenPlace ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}
} // namespace

std::vector<ProductRecord> fetchLibrary(AuthSession& session)
{
    return parseLibrary(session.callService("/v1/library", "GET", nullptr));
}

std::vector<ProductRecord> parseLibrary(const Json& reply)
{
    const Json& products = reply.at("products");
    if (!products.is_array() || products.size() > kMaxLibraryEntries)
        throwInvalidResponse();

    std::vector<ProductRecord> library;
    std::set<std::string> seenLicenses;
    for (const Json& entry : products)
    {
        ProductRecord record;
        record.licenseId = boundedStringField(entry, "license_id", 36);
        record.productId = boundedStringField(entry, "product_id", 256);
        record.status = boundedStringField(entry, "status", 64);
        if (!isLowerUuid(record.licenseId) || !seenLicenses.insert(record.licenseId).second)
            throwInvalidResponse();
        const auto major = unsignedIntegerValue(entry.at("major_version"));
        if (!major)
            throwInvalidResponse();
        // The low 32 bits, read as a signed number.
        record.majorVersion = static_cast<std::int32_t>(static_cast<std::uint32_t>(*major));
        // Tested after the narrowing: 4294967296 has only zero low bits and is refused, while
        // 4294967295 passes as -1.
        if (record.majorVersion == 0)
            throwInvalidResponse();
        library.push_back(std::move(record));
    }
    return library;
}
} // namespace kavro::manager
