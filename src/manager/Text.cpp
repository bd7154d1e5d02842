/*
 * Supplies the manager's error throwing, random tokens, strict conversion between UTF-8 and
 * UTF-16, the clock and the wiping of secrets. The two conversions mirror each other and either
 * convert the whole text or throw, so a caller does not see a partial result. randomToken prepares
 * libsodium itself, draws raw bytes and passes them through base64UrlEncode. Strings returned from
 * here belong to the caller, who has to wipe those that hold secrets.
 */
#include "manager/Text.h"

#include <sodium.h>

#include <array>
#include <chrono>
#include <stdexcept>

namespace kavro::manager
{
void throwRuntimeError(const std::string& message)
{
    throw std::runtime_error(message);
}

void throwInvalidResponse()
{
    throwRuntimeError("Ungültige oder unerwartete Antwort.");
}

std::string base64UrlEncode(std::string_view bytes)
{
    if (bytes.empty())
        return {};
    constexpr int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
    // The length macro counts the closing zero that sodium_bin2base64 writes: 32 bytes need 44.
    // The resize below cuts at that zero and leaves 43 characters.
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), variant), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), variant);
    out.resize(out.find('\0'));
    return out;
}

std::string randomToken()
{
    if (sodium_init() < 0)
        throwInvalidResponse();
    std::array<unsigned char, 32> bytes {};
    randombytes_buf(bytes.data(), bytes.size());
    auto token = base64UrlEncode({ reinterpret_cast<const char*>(bytes.data()), bytes.size() });
    // The raw bytes are as secret as the token made from them, and an array on the stack is not
    // cleared on return.
    sodium_memzero(bytes.data(), bytes.size());
    return token;
}

namespace
{
[[noreturn]] void throwInvalidText()
{
    throwRuntimeError("Ungültiger Text.");
}

bool isContinuation(unsigned char byte)
{
    // Continuation bytes have the form 10xxxxxx, so only the top two bits matter.
    return (byte & 0xC0) == 0x80;
}
} // namespace

std::u16string utf8ToWide(std::string_view utf8)
{
    std::u16string out;
    // UTF-16 needs no more units than UTF-8 has bytes (four bytes become two units), so this
    // buffer does not regrow.
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();)
    {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        std::size_t length = 0;
        char32_t point = 0;
        // The least code point that needs this many bytes. C0 80 decodes to 0, which is below
        // 0x80, and is refused as overlong.
        char32_t smallest = 0;
        if (lead < 0x80)
            length = 1, point = lead;
        else if ((lead & 0xE0) == 0xC0)
            length = 2, point = lead & 0x1F, smallest = 0x80;
        else if ((lead & 0xF0) == 0xE0)
            length = 3, point = lead & 0x0F, smallest = 0x800;
        else if ((lead & 0xF8) == 0xF0)
            length = 4, point = lead & 0x07, smallest = 0x10000;
        else
            throwInvalidText();
        // Checked before the continuation bytes are read, as a lead byte at the end of the text
        // would otherwise take the loop past it.
        if (i + length > utf8.size())
            throwInvalidText();
        for (std::size_t k = 1; k < length; ++k)
        {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            if (!isContinuation(next))
                throwInvalidText();
            // Each continuation byte adds six bits. E2 82 AC starts with 2, becomes 0x82 and ends
            // as 0x20AC, the euro sign.
            point = (point << 6) | (next & 0x3F);
        }
        // Overlong forms, encoded surrogates and points past U+10FFFF are not UTF-8.
        if (point < smallest || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF)
            throwInvalidText();
        if (point >= 0x10000)
        {
            // U+1F600 leaves 0xF600: its upper ten bits 0x3D give D83D, its lower ten 0x200 give
            // DE00.
            point -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (point >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (point & 0x3FF)));
        }
        else
        {
            out.push_back(static_cast<char16_t>(point));
        }
        i += length;
    }
    return out;
}

std::string wideToUtf8(std::u16string_view wide)
{
    std::string out;
    out.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i)
    {
        char32_t point = wide[i];
        // The low half of a valid pair is consumed together with its high half below, so one met
        // here stands alone.
        if (point >= 0xDC00 && point <= 0xDFFF)
            throwInvalidText();
        if (point >= 0xD800 && point <= 0xDBFF)
        {
            if (i + 1 >= wide.size() || wide[i + 1] < 0xDC00 || wide[i + 1] > 0xDFFF)
                throwInvalidText();
            // The reverse of the split in utf8ToWide: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600. The ++i steps over the second unit.
            point = 0x10000 + ((point - 0xD800) << 10) + (wide[++i] - 0xDC00);
        }
        if (point < 0x80)
        {
            out.push_back(static_cast<char>(point));
        }
        else if (point < 0x800)
        {
            // U+00E9 becomes C3 A9: 0xE9 >> 6 is 3, and the low six bits are 0x29.
            out.push_back(static_cast<char>(0xC0 | (point >> 6)));
            out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
        }
        else if (point < 0x10000)
        {
            out.push_back(static_cast<char>(0xE0 | (point >> 12)));
            out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
        }
        else
        {
            out.push_back(static_cast<char>(0xF0 | (point >> 18)));
            out.push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
        }
    }
    return out;
}

std::int64_t nowSeconds()
{
    using namespace std::chrono;
    // The system clock can be set back, so a later call may return a smaller value.
    // parseCallbackUrl allows for this by refusing a negative age.
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

void wipe(std::string& secret)
{
    // sodium_memzero is not optimised away as a plain fill could be. It must run before clear,
    // which sets the size to 0.
    if (!secret.empty())
        sodium_memzero(secret.data(), secret.size());
    secret.clear();
}

void wipe(std::u16string& secret)
{
    // size counts 16-bit units, while sodium_memzero expects bytes.
    if (!secret.empty())
        sodium_memzero(secret.data(), secret.size() * sizeof(char16_t));
    secret.clear();
}
} // namespace kavro::manager
