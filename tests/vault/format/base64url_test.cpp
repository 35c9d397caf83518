/*
 * Checks the URL-safe Base64 encoder and its strict decoder against fixed pairs in both
 * directions, then against texts the decoder must refuse. The local decode() wraps the buffer
 * handling, so a refusal compares as nullopt.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vault/format/base64url.h"

namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

std::optional<std::string> decode(std::string_view text) {
    // Four digits give at most three bytes, so this is the upper bound: "Zg==" gets room for 3 and
    // yields 1.
    std::vector<std::uint8_t> out(text.size() / 4 * 3);
    const auto size = base64url_decode_strict(text, out);
    if (!size) {
        return std::nullopt;
    }
    return std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(*size));
}

// RFC 4648 test vectors, and bytes that use the two URL-safe digits.
TEST(Base64Url, KnownVectorsBothWays) {
    // The last pair runs through the whole alphabet in order: 00 10 83 splits into the six-bit
    // values 0, 1, 2, 3, or "ABCD". Its length of 48 is explicit because the text starts with a
    // NUL.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xfb\xff\xbf", "-_-_"},
        {std::string("\x00\x10\x83\x10\x51\x87\x20\x92\x8b\x30\xd3\x8f\x41\x14\x93\x51\x55\x97"
                     "\x61\x96\x9b\x71\xd7\x9f\x82\x18\xa3\x92\x59\xa7\xa2\x9a\xab\xb2\xdb\xaf"
                     "\xc3\x1c\xb3\xd3\x5d\xb7\xe3\x9e\xbb\xf3\xdf\xbf",
                     48),
         "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"},
    };
    for (const auto& [plain, text] : cases) {
        EXPECT_EQ(base64url_encode(bytes_of(plain)), text);
        EXPECT_EQ(decode(text), plain) << text;
    }
}

TEST(Base64Url, StrictDecodingRefusesEverythingElse) {
    for (const char* text : {"Zg", "Zg=", "Zm9", "Zg===", "Z===", "====", "Zm9v=", "Zg==Zg==",
                             "Zm+v", "Zm/v", "Zm9v\n", " Zm9v", "Zm9v\xC3\xA9", "Z%9v"}) {
        EXPECT_EQ(decode(text), std::nullopt) << text;
    }
}

}  // namespace
