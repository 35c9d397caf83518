#pragma once

#include <QImage>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

// The largest picture decoded, as a pixel count: as many pixels as 4096 by 4096, in any shape
// (20000 by 20 is drawn). A larger declared size is refused from the image's header, before any
// pixel is decoded or any memory is taken for it.
inline constexpr std::int64_t max_image_pixels = std::int64_t(4096) * 4096;

// Asked between pieces of work; true means stop.
using StopCheck = std::function<bool()>;

// Why a decode or a resize stopped early: its owner no longer wants the result.
struct DecodeCancelled : std::runtime_error {
    DecodeCancelled() : std::runtime_error("cancelled because the window was closed") {}
};

// A picture that cannot be drawn: not an image, damaged, or too large.
struct ImageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Decodes `bytes` as a PNG, the one format read, so that every build reads the same pictures
// and the size checked is the size decoded. Only the chunks that draw reach the decoder
// (drawn_png); IHDR's pixel count is checked against max_image_pixels first. The decoder reads
// its input in pieces of at most a few kilobytes and `stop` is asked before each, so a decode
// ends soon after `stop` turns true. Throws ImageError or DecodeCancelled.
QImage decode_image(const std::string& bytes, const StopCheck& stop = {});
