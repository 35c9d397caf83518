#pragma once

// PNG files made byte by byte, for pictures that declare more than they hold.

#include <QByteArray>
#include <algorithm>
#include <cstdint>
#include <string>

namespace png_bytes {

// Big-endian 32-bit number, as PNG writes lengths and sizes.
inline std::string be32(std::uint32_t value) {
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

inline std::uint32_t crc32_of(const std::string& bytes) {
    std::uint32_t crc = 0xffffffffu;
    for (const char byte : bytes) {
        crc ^= std::uint8_t(byte);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

inline std::string chunk(const std::string& type, const std::string& data) {
    return be32(std::uint32_t(data.size())) + type + data + be32(crc32_of(type + data));
}

// A valid PNG header declaring `width` by `height` grey pixels, followed by the compressed
// start of the first row only: a few hundred bytes that would need width * height bytes and more,
// decoded.
inline std::string png_declaring(std::uint32_t width, std::uint32_t height) {
    const std::string ihdr = be32(width) + be32(height) + std::string{8, 0, 0, 0, 0};
    // The start of the first row only (its filter byte and a few pixels): enough for a valid
    // stream, and small whatever the width.
    const QByteArray first_row(qsizetype(std::min<std::uint32_t>(width, 63)) + 1, '\0');
    const QByteArray zlib = qCompress(first_row).mid(4);  // qCompress puts a length first
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) +
           chunk("IDAT", zlib.toStdString()) + chunk("IEND", "");
}

}  // namespace png_bytes

using png_bytes::png_declaring;
