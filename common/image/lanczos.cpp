/*
 * Resizes an image in two passes, rows to the new width and then columns to the new height, with a
 * plane of floats in between. taps works out which source pixels make up each destination pixel
 * and with what weights; both passes apply them to four premultiplied channels. Values stay
 * unrounded and unclamped until to_image, so overshoot from the first pass reaches the second
 * intact.
 */
#include "common/image/lanczos.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace lanczos {

namespace {

double sinc(double x) {
    // Zero divided by zero would give NaN; the limit is 1. This case is met when a source centre
    // falls exactly on a destination centre, as in a resize to the same size.
    if (x == 0.0) {
        return 1.0;
    }
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

constexpr int channels = 4;  // B, G, R, A as QRgb stores them, premultiplied

// Float pixels of one pass, `channels` per pixel, rows top to bottom.
struct Plane {
    int width = 0;
    int height = 0;
    std::vector<float> values;

    Plane(int w, int h) : width(w), height(h), values(std::size_t(w) * std::size_t(h) * channels) {}
    // Index of the pixel's first channel: x = 2, y = 1 in a plane 10 wide gives (1 * 10 + 2) * 4 =
    // 48. Nothing checks the bounds, so callers must stay inside the plane.
    float* pixel(int x, int y) {
        return values.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * channels;
    }
    const float* pixel(int x, int y) const {
        return values.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * channels;
    }
};

// One source row as premultiplied B, G, R, A values. Rows are converted one at a time, so a
// large picture is never held twice (once as decoded, once converted or as floats).
void read_row(const QImage& image, int y, std::vector<float>& out) {
    const int width = image.width();
    // Declared outside the branch because `row` may point into its pixels until the loop ends.
    QImage converted;
    const QRgb* row = nullptr;
    if (image.format() == QImage::Format_ARGB32_Premultiplied) {
        row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    } else {
        // A one-row view of the picture, converted on its own.
        QImage view(image.constScanLine(y), width, 1, image.bytesPerLine(), image.format());
        // An indexed format stores only table positions in its pixels, so the view needs the table
        // to be converted to colours.
        view.setColorTable(image.colorTable());
        converted = view.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (converted.isNull()) {
            throw std::runtime_error("cannot convert the image to premultiplied ARGB");
        }
        row = reinterpret_cast<const QRgb*>(converted.constScanLine(0));
    }
    out.resize(std::size_t(width) * channels);
    for (int x = 0; x < width; ++x) {
        float* pixel = out.data() + std::size_t(x) * channels;
        pixel[0] = float(qBlue(row[x]));
        pixel[1] = float(qGreen(row[x]));
        pixel[2] = float(qRed(row[x]));
        pixel[3] = float(qAlpha(row[x]));
    }
}

void check(const StopCheck& stop) {
    if (stop && stop()) {
        throw DecodeCancelled();
    }
}

// The horizontal pass. The result keeps the source's height at 16 bytes a pixel: a target width of
// 85 from a source 4096 high takes 85 * 4096 * 16 bytes, about 5.3 MiB.
Plane resize_rows(const QImage& source, int width, const StopCheck& stop) {
    const std::vector<Taps> columns = taps(source.width(), width);
    Plane target(width, source.height());
    std::vector<float> row;
    for (int y = 0; y < source.height(); ++y) {
        check(stop);
        read_row(source, y, row);
        for (int x = 0; x < width; ++x) {
            const Taps& t = columns[std::size_t(x)];
            // Summed in double and narrowed to float only when stored, so rounding errors do not
            // build up over many taps.
            double sum[channels] = {};
            for (std::size_t i = 0; i < t.weights.size(); ++i) {
                const float* in = row.data() + (std::size_t(t.first) + i) * channels;
                for (int c = 0; c < channels; ++c) {
                    sum[c] += t.weights[i] * in[c];
                }
            }
            std::copy(std::begin(sum), std::end(sum), target.pixel(x, y));
        }
    }
    return target;
}

// The vertical pass. One set of taps serves a whole output row, since its pixels all draw on the
// same source rows.
Plane resize_columns(const Plane& source, int height, const StopCheck& stop) {
    const std::vector<Taps> rows = taps(source.height, height);
    Plane target(source.width, height);
    for (int y = 0; y < height; ++y) {
        check(stop);
        const Taps& t = rows[std::size_t(y)];
        for (int x = 0; x < source.width; ++x) {
            double sum[channels] = {};
            for (std::size_t i = 0; i < t.weights.size(); ++i) {
                const float* in = source.pixel(x, t.first + int(i));
                for (int c = 0; c < channels; ++c) {
                    sum[c] += t.weights[i] * in[c];
                }
            }
            std::copy(std::begin(sum), std::end(sum), target.pixel(x, y));
        }
    }
    return target;
}

// Rounds to the nearest integer, then clamps: with a max of 200, 260.2 gives 200 and -3.4 gives 0.
int to_byte(float value, int max) {
    return std::clamp(int(std::lround(value)), 0, max);
}

QImage to_image(const Plane& plane) {
    QImage image(plane.width, plane.height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        throw std::runtime_error("cannot allocate the resized image");
    }
    for (int y = 0; y < plane.height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < plane.width; ++x) {
            const float* in = plane.pixel(x, y);
            // Ringing can push values past the ends; a premultiplied colour may not exceed
            // its alpha.
            const int alpha = to_byte(in[3], 255);
            // qRgba takes red first while the plane stores blue first, hence the indices 2, 1, 0.
            row[x] =
                qRgba(to_byte(in[2], alpha), to_byte(in[1], alpha), to_byte(in[0], alpha), alpha);
        }
    }
    return image;
}

}  // namespace

// Negative for |x| between 1 and 2: kernel(1.5) is about -0.212 * 0.637 = -0.135. Such weights are
// what lets a result overshoot the source's range.
double kernel(double x) {
    if (std::abs(x) >= radius) {
        return 0.0;
    }
    return sinc(x) * sinc(x / radius);
}

std::vector<Taps> taps(int source_size, int target_size) {
    if (source_size <= 0 || target_size <= 0) {
        throw std::invalid_argument("resampling needs positive sizes");
    }
    const double scale = double(source_size) / double(target_size);
    const double stretch = std::max(1.0, scale);  // widen the kernel when shrinking
    // When enlarging, stretch stays 1 and the reach is 3 source pixels. From 100 to 50 pixels the
    // scale is 2 and the reach 6: destination 10 has its centre at 21 and takes source pixels 15
    // to 27.
    const double support = radius * stretch;

    std::vector<Taps> all(static_cast<std::size_t>(target_size));
    for (int d = 0; d < target_size; ++d) {
        const double centre = (d + 0.5) * scale;  // in source coordinates, pixel edges at ints
        const int first = std::max(0, int(std::floor(centre - support)));
        const int last = std::min(source_size - 1, int(std::ceil(centre + support)));
        Taps& t = all[std::size_t(d)];
        t.first = first;
        double total = 0.0;
        for (int s = first; s <= last; ++s) {
            // Distance between pixel centres, in kernel units. Rounding the range outwards can
            // include pixels beyond the reach, which get weight 0: in a halving, pixel 27 against
            // centre 21 gives 6.5 / 2 = 3.25.
            const double w = kernel((s + 0.5 - centre) / stretch);
            t.weights.push_back(w);
            total += w;
        }
        // Near the edges part of the kernel falls outside the image; share its weight out
        // so a flat area stays flat.
        for (double& w : t.weights) {
            w /= total;
        }
    }
    return all;
}

QImage resize(const QImage& image, int width, int height, const StopCheck& stop) {
    if (image.isNull()) {
        throw std::invalid_argument("cannot resize an empty image");
    }
    if (width <= 0 || height <= 0) {
        throw std::invalid_argument("resize target must be at least 1 by 1 pixels");
    }
    // Both float planes are temporaries that live until the statement ends, so they exist together
    // while the output image is filled.
    return to_image(resize_columns(resize_rows(image, width, stop), height, stop));
}

}  // namespace lanczos
