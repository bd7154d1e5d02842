#pragma once

// The manager's only road to the network and its strict reading of replies.

#include "manager/platform/HttpsTransport.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kavro::manager
{
using Json = nlohmann::json;

constexpr std::size_t kMaxRequestBytes = 1048576;
constexpr std::size_t kMaxResponseBytes = 1048576;
constexpr int kMaxJsonDepth = 16;

// One HTTPS request to port 443; the status is not judged here.
ServiceResponse ServiceRequest(platform::HttpsTransport& transport, std::string_view url, std::string_view method,
                               std::string_view body, std::string_view bearerToken, bool formBody);

// The reply's JSON for a success status (null for 204 or an empty body), else the status's message.
Json checkServiceStatus(const ServiceResponse& response);

// JSON that also refuses nesting past 16, repeated keys and floating-point numbers.
Json parseStrict(std::string_view text, std::size_t maxBytes);

// The value of an integer of 0 or more, whether the document was parsed or built; nothing otherwise.
std::optional<std::uint64_t> unsignedIntegerValue(const Json& value);

// Wipes every string value in the document, at any depth (a token reply once read).
void wipeStrings(Json& document);

// A required string member of 1 to maxBytes bytes without control characters.
std::string boundedStringField(const Json& object, const std::string& key, std::size_t maxBytes);
} // namespace kavro::manager
