/*
 * Works out from IHDR how many bytes a picture's rows take once inflated, filter bytes included,
 * and tests whether the IDAT stream yields more than a given count. The two are used as a pair:
 * the computed size is the limit for the test, with 0 standing for a header that gives no size.
 */
#include "common/image/png_image_data.h"

#include <zlib.h>

#include <array>

#include "common/image/png_chunks.h"

namespace {

// Samples a pixel by colour type, and whether the bit depth is one that type allows.
int samples_of(int colour_type, int depth) {
    const bool any = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    switch (colour_type) {
        case 0:
            return any ? 1 : 0;  // grey
        case 3:
            return any && depth <= 8 ? 1 : 0;  // palette
        case 2:
            return depth == 8 || depth == 16 ? 3 : 0;  // RGB
        case 4:
            return depth == 8 || depth == 16 ? 2 : 0;  // grey and alpha
        case 6:
            return depth == 8 || depth == 16 ? 4 : 0;  // RGBA
        default:
            return 0;
    }
}

// One filter byte a row, then the pixels packed and rounded up to whole bytes: 10 pixels of 1 bit
// take 1 + 2 = 3 bytes. An empty Adam7 pass has no rows, so no filter bytes either.
std::uint64_t rows_size(std::uint64_t width, std::uint64_t height, int bits_per_pixel) {
    if (width == 0 || height == 0) {
        return 0;
    }
    return height * (1 + (width * std::uint64_t(bits_per_pixel) + 7) / 8);
}

}  // namespace

std::uint64_t png_image_data_size(std::string_view ihdr) {
    const std::uint64_t width = be32(ihdr, 0);
    const std::uint64_t height = be32(ihdr, 4);
    const int depth = std::uint8_t(ihdr[8]);
    const int samples = samples_of(std::uint8_t(ihdr[9]), depth);
    const int interlace = std::uint8_t(ihdr[12]);
    if (samples == 0 || interlace > 1) {
        return 0;
    }
    const int bits = samples * depth;
    if (interlace == 0) {
        return rows_size(width, height, bits);
    }
    // Adam7: each pass's first column and row, and its steps.
    struct Pass {
        std::uint64_t x, y, dx, dy;
    };
    constexpr std::array<Pass, 7> passes{{{0, 0, 8, 8},
                                          {4, 0, 8, 8},
                                          {0, 4, 4, 8},
                                          {2, 0, 4, 4},
                                          {0, 2, 2, 4},
                                          {1, 0, 2, 2},
                                          {0, 1, 1, 2}}};
    std::uint64_t total = 0;
    for (const Pass& p : passes) {
        // Rounded up, and guarded so that the unsigned subtraction cannot wrap: width 5 gives the
        // second pass (5 - 4 + 7) / 8 = 1 column, width 4 gives it none.
        const std::uint64_t columns = width > p.x ? (width - p.x + p.dx - 1) / p.dx : 0;
        const std::uint64_t rows = height > p.y ? (height - p.y + p.dy - 1) / p.dy : 0;
        total += rows_size(columns, rows, bits);
    }
    return total;
}

// The IDAT pieces form one zlib stream, so one inflate state runs across them. The output is only
// counted, each round overwriting the same 64 KiB buffer, and the work stops at the first count
// past `limit`, so a huge stream costs little more than the limit itself.
bool inflates_past(const std::vector<std::string_view>& idat, std::uint64_t limit) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return false;
    }
    std::array<unsigned char, 64 * 1024> scratch{};
    std::uint64_t produced = 0;
    bool past = false;
    bool ended = false;
    for (auto piece = idat.begin(); piece != idat.end() && !past && !ended; ++piece) {
        // Chunk data is at most 2^31 - 1 bytes, within uInt.
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece->data()));
        stream.avail_in = uInt(piece->size());
        while (stream.avail_in > 0 && !past && !ended) {
            stream.next_out = scratch.data();
            stream.avail_out = uInt(scratch.size());
            const int result = inflate(&stream, Z_NO_FLUSH);
            produced += scratch.size() - stream.avail_out;
            past = produced > limit;
            ended = result != Z_OK;  // the stream's end, or damage the decoder will report
        }
    }
    inflateEnd(&stream);
    return past;
}
