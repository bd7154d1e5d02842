/*
 * Checks the text helpers: unpadded URL-safe base64, random tokens, and strict conversion between
 * UTF-8 and UTF-16. Valid samples must survive the round trip, and malformed input must raise one
 * fixed error in either direction.
 */
#include "manager/Text.h"

#include "support/Expect.h"

#include <gtest/gtest.h>

namespace kavro::manager
{
namespace
{
// Empty text passes as well, so the token test checks the length separately.
bool isUrlSafe(const std::string& text)
{
    return text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_")
        == std::string::npos;
}

TEST(RandomTokens, EncodingHasNoFillAndTheUrlSafeAlphabet)
{
    struct Case
    {
        std::string bytes;
        std::string expected;
    };
    // Bytes fb ff split into the six-bit values 62, 63 and 60, giving "-_8". 32 bytes are 256
    // bits, which need 43 characters.
    const Case cases[] = {
        { "", "" },
        { "abc", "YWJj" },
        { "\xfb\xff", "-_8" },   // 62 and 63 of the alphabet, no "="
        { std::string(32, '\0'), std::string(43, 'A') },
    };
    for (const auto& c : cases)
        EXPECT_EQ(base64UrlEncode(c.bytes), c.expected);
}

TEST(RandomTokens, TwoTokensDifferAndEachIs43UrlSafeCharacters)
{
    const auto first = randomToken();
    const auto second = randomToken();
    EXPECT_NE(first, second);
    for (const auto& token : { first, second })
    {
        EXPECT_EQ(token.size(), 43u);
        EXPECT_TRUE(isUrlSafe(token)) << token;
    }
}

TEST(TextConversion, RoundTripsValidText)
{
    const std::string samples[] = { "", "plain", "Ungültig \xe2\x80\x99", "\xf0\x9f\x8e\xb9" };
    for (const auto& utf8 : samples)
        EXPECT_EQ(wideToUtf8(utf8ToWide(utf8)), utf8);
    // U+1F3B9 less 0x10000 is 0xF3B9; its upper bits 0x3C and lower ten 0x3B9 give the pair D83C
    // DFB9.
    EXPECT_EQ(utf8ToWide("\xf0\x9f\x8e\xb9"), (std::u16string { 0xD83C, 0xDFB9 }));
}

TEST(TextConversion, InvalidSequencesAreRefused)
{
    const std::string badUtf8[] = {
        "\xc3",               // truncated two-byte sequence
        "ab\xe2\x80",         // truncated three-byte sequence
        "\xc0\xaf",           // overlong "/"
        "\xed\xa0\x80",       // an encoded surrogate
        "\xf4\x90\x80\x80",   // past U+10FFFF
        "\x80",               // a lone continuation byte
    };
    for (const auto& text : badUtf8)
        test::expectRuntimeError([&] { utf8ToWide(text); }, "Ungültiger Text.");

    // Unpaired surrogates: a high one at the end, a low one first, and a high one before a letter.
    const std::u16string badUtf16[] = { { 0xD800 }, { 0xDC00, u'a' }, { u'a', 0xD83C, u'b' } };
    for (const auto& text : badUtf16)
        test::expectRuntimeError([&] { wideToUtf8(text); }, "Ungültiger Text.");
}
} // namespace
} // namespace kavro::manager
