#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vault/store/content_digest.h"

namespace {

// Bytes 0..199, each (i * 37 + 11) mod 256, so that every length below has its own text.
std::string sample(std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        text.push_back(static_cast<char>((i * 37 + 11) % 256));
    }
    return text;
}

struct Known {
    std::size_t size;
    std::uint64_t digest;
};

// Values from the xxHash library's own XXH64 (libxxhash 0.8.1, seed 0), at each length where
// the algorithm takes another path: the tail's bytes, four and eight at a time, whole stripes.
TEST(ContentDigest, IsXxh64AtEveryKindOfLength) {
    const std::vector<Known> known = {
        {0, 0xef46db3751d8e999u},   {1, 0xf592c0c7639c4cb6u},  {3, 0x22c08528601d4f27u},
        {4, 0xfb1e5cf2f1ae4d95u},   {7, 0x5613ac510496c04eu},  {8, 0x57cb2b7521f3e21au},
        {9, 0xc3f1d09775257b66u},   {15, 0x90a9714eb00e8d29u}, {31, 0xe4a0e629e519a4aeu},
        {32, 0xcc6b8aaada790b2du},  {33, 0x35ec49850475a832u}, {63, 0xbf9f0ba3cf95b28au},
        {64, 0x155ccce4bf32befcu},  {65, 0xda5ee441a595cfb8u}, {100, 0x4826e367566ea023u},
        {199, 0xc2f64bc669817a94u},
    };
    for (const Known& k : known) {
        EXPECT_EQ(content_digest(sample(k.size)), k.digest) << k.size << " bytes";
    }
    EXPECT_EQ(content_digest("abc"), 0x44bc2cf5ad770999u);
}

// However the bytes are cut into pieces, the digest is the same.
TEST(ContentDigest, IsTheSameWhereverThePiecesEnd) {
    const std::string text = sample(199);
    const std::uint64_t whole = content_digest(text);
    for (std::size_t first = 0; first <= text.size(); ++first) {
        for (const std::size_t second : {std::size_t{0}, std::size_t{1}, std::size_t{31},
                                         std::size_t{32}, std::size_t{33}, std::size_t{70}}) {
            const std::string_view view(text);
            const std::size_t middle = std::min(second, text.size() - first);
            ContentDigest digest;
            digest.add(view.substr(0, first));
            digest.add(view.substr(first, middle));
            digest.add(view.substr(first + middle));
            EXPECT_EQ(digest.value(), whole) << first << " + " << middle;
            EXPECT_EQ(digest.size(), text.size());
        }
    }
}

}  // namespace
