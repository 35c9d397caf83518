/*
 * Walks a PNG chunk by chunk, copying the ones that draw into a new byte string and refusing
 * malformed input with ImageError. IHDR is checked first, so the size limits apply before later
 * chunks are looked at. Views of the IDAT data are gathered on the way; after IEND they are
 * inflated once, the output thrown away, to test whether the stream holds more than the header's
 * picture needs.
 */
#include "common/image/png_chunks.h"

#include <cstdint>
#include <vector>

#include "common/image/image_decode.h"
#include "common/image/png_image_data.h"

namespace {

constexpr std::string_view signature("\x89PNG\r\n\x1a\n", 8);
constexpr std::uint32_t largest_length = 0x7fffffff;  // PNG's own bound on lengths and sizes
constexpr std::size_t ihdr_length = 13;
// libpng's own bound on a side (its default user limits, which Qt's PNG reader keeps): told
// here in words rather than as libpng's bare read error.
constexpr std::uint32_t libpng_longest_side = 1000000;

bool is_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Critical chunks have an upper-case first letter: a decoder must know them to draw.
bool is_critical(std::string_view type) {
    return type[0] >= 'A' && type[0] <= 'Z';
}

// tRNS is the one ancillary chunk here: it carries transparency, so dropping it would change the
// picture.
bool is_kept(std::string_view type) {
    return type == "IHDR" || type == "PLTE" || type == "IDAT" || type == "IEND" || type == "tRNS";
}

[[noreturn]] void refuse(const std::string& why) {
    throw ImageError("cannot decode the response as an image: " + why);
}

void check_header(std::string_view data, DrawnPng& drawn) {
    const std::uint32_t width = be32(data, 0);
    const std::uint32_t height = be32(data, 4);
    if (width == 0 || height == 0 || width > largest_length || height > largest_length) {
        refuse("PNG header declares an impossible size");
    }
    // Both sides are below 2^31 here, so the 64-bit product cannot overflow.
    if (std::int64_t(width) * std::int64_t(height) > max_image_pixels) {
        throw ImageError("image of " + std::to_string(width) + " by " + std::to_string(height) +
                         " pixels has more than " + std::to_string(max_image_pixels) + " pixels");
    }
    // Needed besides the pixel count: 2000000 by 8 is 16000000 pixels, under the limit of
    // 16777216, yet too long on one side.
    if (width > libpng_longest_side || height > libpng_longest_side) {
        refuse("PNG of " + std::to_string(width) + " by " + std::to_string(height) +
               " pixels is longer than the PNG decoder's limit of " +
               std::to_string(libpng_longest_side) + " pixels on a side");
    }
    drawn.width = int(width);
    drawn.height = int(height);
}

}  // namespace

DrawnPng drawn_png(std::string_view png) {
    // A body shorter than eight bytes gives a shorter substr and is refused here too, so `at`
    // starts within the data.
    if (png.substr(0, signature.size()) != signature) {
        refuse("not a PNG image");
    }
    DrawnPng drawn;
    drawn.bytes.reserve(png.size());
    drawn.bytes.append(signature);
    std::size_t at = signature.size();
    bool header_seen = false;
    std::string_view header;
    std::vector<std::string_view> image_data;
    while (true) {
        // Length, type, data, check sum.
        if (png.size() - at < 12) {
            refuse(header_seen ? "PNG ends before its IEND chunk" : "PNG has no IHDR chunk");
        }
        const std::uint32_t length = be32(png, at);
        const std::string_view type = png.substr(at + 4, 4);
        // Compared with what is left rather than added to `at`, so nothing can wrap: with 20 bytes
        // left, a length of 8 fits and 9 is refused.
        if (length > largest_length || length > png.size() - at - 12) {
            refuse("PNG chunk runs past the end of the data");
        }
        for (const char c : type) {
            if (!is_letter(c)) {
                refuse("PNG chunk with a malformed type");
            }
        }
        const std::size_t whole = std::size_t(length) + 12;
        if (!header_seen) {
            if (type != "IHDR" || length != ihdr_length) {
                refuse("PNG does not begin with an IHDR chunk");
            }
            header = png.substr(at + 8, length);
            check_header(header, drawn);
            header_seen = true;
        } else if (type == "IHDR") {
            refuse("PNG has more than one IHDR chunk");
        } else if (is_critical(type) && !is_kept(type)) {
            refuse("PNG has an unknown critical chunk " + std::string(type));
        }
        if (is_kept(type)) {
            // The check sum is copied as it stands and is not verified here.
            drawn.bytes.append(png.substr(at, whole));
        }
        if (type == "IDAT") {
            // A view into `png`, not a copy, so `png` must stay alive until the inflating below.
            image_data.push_back(png.substr(at + 8, length));
        }
        at += whole;
        if (type == "IEND") {
            break;
        }
    }
    // libpng inflates whatever follows the last row too: a few megabytes of stream can hold
    // gigabytes of it, all inflated for nothing.
    const std::uint64_t needed = png_image_data_size(header);
    // Zero means the header's colour type, depth or interlace method gives no size; judging that
    // is left to the decoder.
    if (needed != 0 && inflates_past(image_data, needed)) {
        refuse("PNG holds more image data than its picture needs");
    }
    return drawn;
}
