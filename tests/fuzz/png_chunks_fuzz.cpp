// The PNG chunk walk on any bytes: it refuses with ImageError or gives a PNG of its own kept
// chunks alone, each taken whole from the input in its order, no larger than the input, within
// the pixel count, and which walks again to the very same bytes.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/image/image_decode.h"
#include "common/image/png_chunks.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

void check_drawn(std::string_view input, const DrawnPng& drawn) {
    const std::string_view out = drawn.bytes;
    fuzz_check(out.size() <= input.size(), "the kept chunks are larger than the input");
    fuzz_check(out.substr(0, 8) == input.substr(0, 8), "the signature was not kept");
    fuzz_check(std::int64_t(drawn.width) * drawn.height <= max_image_pixels && drawn.width > 0 &&
                   drawn.height > 0,
               "a size outside the bound was let through");
    std::size_t searched = 8;
    std::string last_type;
    for (std::size_t at = 8; at < out.size();) {
        fuzz_check(out.size() - at >= 12, "a kept chunk is cut short");
        const std::size_t whole = std::size_t(be32(out, at)) + 12;
        fuzz_check(whole <= out.size() - at, "a kept chunk runs past the end");
        const std::string_view chunk = out.substr(at, whole);
        const std::string type(chunk.substr(4, 4));
        fuzz_check(
            type == "IHDR" || type == "PLTE" || type == "tRNS" || type == "IDAT" || type == "IEND",
            "a chunk that draws nothing was kept");
        fuzz_check((at == 8) == (type == "IHDR"), "IHDR is not the one first chunk");
        const std::size_t found = input.find(chunk, searched);
        fuzz_check(found != std::string_view::npos, "a kept chunk is not the input's, in order");
        searched = found + whole;
        last_type = type;
        at += whole;
    }
    fuzz_check(last_type == "IEND", "the kept chunks do not end with IEND");
    const DrawnPng again = drawn_png(out);
    fuzz_check(
        again.bytes == drawn.bytes && again.width == drawn.width && again.height == drawn.height,
        "the kept chunks walk to something else");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    DrawnPng drawn;
    try {
        drawn = drawn_png(input);
    } catch (const ImageError&) {
        return 0;
    }
    check_drawn(input, drawn);
    return 0;
}
