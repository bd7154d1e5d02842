#pragma once

// Text, failure and clock helpers shared by the whole manager service layer.
// Every failure is a std::runtime_error carrying one German UTF-8 sentence.

#include <cstdint>
#include <string>
#include <string_view>

namespace kavro::manager
{
[[noreturn]] void throwRuntimeError(const std::string& message);

// The one message for every reply, token or callback of the wrong form.
[[noreturn]] void throwInvalidResponse();

// RFC 4648 section 5 alphabet, without "=" fill.
std::string base64UrlEncode(std::string_view bytes);

// 43 characters: 32 bytes from the system's secure random source.
std::string randomToken();

// Strict conversions: an invalid sequence or an unpaired surrogate raises "Ungültiger Text.".
std::u16string utf8ToWide(std::string_view utf8);
std::string wideToUtf8(std::u16string_view wide);

// UTC seconds since 1970, truncated.
std::int64_t nowSeconds();

// Overwrites a secret before its memory is given back.
void wipe(std::string& secret);
void wipe(std::u16string& secret);
} // namespace kavro::manager
