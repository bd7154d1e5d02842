#pragma once

// The account's products as the product service lists them.

#include "manager/ServiceClient.h"
#include "manager/Session.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kavro::manager
{
struct ProductRecord
{
    std::string licenseId;   // lower-case UUID text, unique within one reply
    std::string productId;
    std::string status;
    std::int32_t majorVersion = 0;   // never 0
};

constexpr std::size_t kMaxLibraryEntries = 1000;

std::vector<ProductRecord> fetchLibrary(AuthSession& session);

// All or nothing: one entry out of form refuses the whole reply.
std::vector<ProductRecord> parseLibrary(const Json& reply);
} // namespace kavro::manager
