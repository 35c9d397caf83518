#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A PNG cut down to what draws: its signature and its IHDR, PLTE, tRNS, IDAT and IEND chunks,
// byte for byte and in their order. Everything else is dropped unread, so that nothing the
// picture does not show is ever expanded: text (tEXt, zTXt, iTXt), colour profiles (iCCP),
// Exif, animation frames (acTL, fcTL, fdAT: only the first image is drawn), and the rest.
struct DrawnPng {
    std::string bytes;
    int width = 0;  // from IHDR, the size libpng will decode
    int height = 0;
};

// Walks the chunks of `png`. Throws ImageError when it is not a PNG (no signature), when its
// first chunk is not a well-formed IHDR, when IHDR declares more than max_image_pixels pixels
// or a side longer than libpng reads (1,000,000 pixels), when a chunk runs past the end, when
// IHDR comes twice or a critical chunk is one no decoder knows, or when IEND is missing. Bytes
// after IEND are ignored.
DrawnPng drawn_png(std::string_view png);

// The big-endian 32-bit number at `at` in `bytes` (a chunk's length, IHDR's sizes); the caller
// has checked that four bytes are there.
inline std::uint32_t be32(std::string_view bytes, std::size_t at) {
    return std::uint32_t(std::uint8_t(bytes[at])) << 24 |
           std::uint32_t(std::uint8_t(bytes[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(bytes[at + 2])) << 8 |
           std::uint32_t(std::uint8_t(bytes[at + 3]));
}
