#pragma once

#include <QImage>
#include <vector>

#include "common/image/image_decode.h"

// Lanczos-3 resampling, separable, on premultiplied alpha so that fully transparent pixels
// carry no colour into their neighbours.
namespace lanczos {

inline constexpr double radius = 3.0;

// sinc(x) * sinc(x / 3) for |x| < 3, else 0, with sinc(x) = sin(pi x) / (pi x).
double kernel(double x);

// The source pixels that make up one destination pixel along one axis.
struct Taps {
    int first = 0;                // index of the first source pixel
    std::vector<double> weights;  // one per source pixel from `first` on; they sum to 1
};

// Taps for every destination pixel when `source_size` pixels become `target_size`. Pixel
// centres are matched (destination centre d + 0.5 sits at source (d + 0.5) * scale), and when
// shrinking the kernel is widened by the scale so every source pixel contributes.
std::vector<Taps> taps(int source_size, int target_size);
// The taps of destination pixel `d` alone.
Taps taps_of(int source_size, int target_size, int d);

// `image` resized to exactly `width` by `height` (the aspect ratio is not kept), in
// QImage::Format_ARGB32_Premultiplied. Throws std::invalid_argument for a null image or a
// size that is not positive. The source is read a row or a part of a row at a time, and the
// pass that shrinks more goes first, so the work holds little beside the source itself, for
// any shape; `stop` is asked between rows (or columns) of each pass, and DecodeCancelled
// thrown when it says so.
QImage resize(const QImage& image, int width, int height, const StopCheck& stop = {});

}  // namespace lanczos
