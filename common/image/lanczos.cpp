#include "common/image/lanczos.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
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

// `count` source pixels of row `y` from column `first` on, as premultiplied B, G, R, A values.
// Rows are converted a part at a time, so a large picture is never held twice (once as
// decoded, once converted or as floats).
void read_span(const QImage& image, int first, int count, int y, std::vector<float>& out) {
    out.resize(std::size_t(count) * channels);
    const auto put = [&out](int x, QRgb premultiplied) {
        float* pixel = out.data() + std::size_t(x) * channels;
        pixel[0] = float(qBlue(premultiplied));
        pixel[1] = float(qGreen(premultiplied));
        pixel[2] = float(qRed(premultiplied));
        pixel[3] = float(qAlpha(premultiplied));
    };
    const QImage::Format format = image.format();
    if (format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_RGB32 ||
        format == QImage::Format_ARGB32) {
        // What a PNG of 8 bits a channel decodes to: read in place (RGB32's alpha is 0xff).
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y)) + first;
        const bool straight = format == QImage::Format_ARGB32;
        for (int x = 0; x < count; ++x) {
            put(x, straight ? qPremultiply(row[x]) : row[x]);
        }
        return;
    }
    // Any other format: a copy of the part alone, converted on its own; copy() handles formats
    // of less than a byte a pixel.
    const QImage converted =
        image.copy(first, y, count, 1).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (converted.isNull()) {
        throw std::runtime_error("cannot convert the image to premultiplied ARGB");
    }
    const QRgb* row = reinterpret_cast<const QRgb*>(converted.constScanLine(0));
    for (int x = 0; x < count; ++x) {
        put(x, row[x]);
    }
}

void read_row(const QImage& image, int y, std::vector<float>& out) {
    read_span(image, 0, image.width(), y, out);
}

void check(const StopCheck& stop) {
    if (stop && stop()) {
        throw DecodeCancelled();
    }
}

// Rows longer than this have each destination pixel's taps made when it is worked on, not
// all kept at once: kept, they would take some 50 bytes per source pixel of the row.
constexpr int longest_row_with_kept_taps = 65536;

// Adds `weight` times the premultiplied source pixels `row` to `sum`, channel by channel.
void add_weighted(const float* row, double weight, double* sum) {
    for (int c = 0; c < channels; ++c) {
        sum[c] += weight * row[c];
    }
}

// Source rows to `width` destination columns, each row read once.
Plane resize_rows(const QImage& source, int width, const StopCheck& stop) {
    const std::vector<Taps> columns = taps(source.width(), width);
    Plane target(width, source.height());
    std::vector<float> row;
    for (int y = 0; y < source.height(); ++y) {
        check(stop);
        read_row(source, y, row);
        for (int x = 0; x < width; ++x) {
            const Taps& t = columns[std::size_t(x)];
            double sum[channels] = {};
            for (std::size_t i = 0; i < t.weights.size(); ++i) {
                add_weighted(row.data() + (std::size_t(t.first) + i) * channels, t.weights[i], sum);
            }
            std::copy(std::begin(sum), std::end(sum), target.pixel(x, y));
        }
    }
    return target;
}

// resize_rows for very long rows: one destination column at a time, from the part of each row
// under its taps, so that neither all the taps nor a whole row of floats is held.
Plane resize_long_rows(const QImage& source, int width, const StopCheck& stop) {
    Plane target(width, source.height());
    std::vector<float> span;
    for (int x = 0; x < width; ++x) {
        check(stop);
        const Taps t = taps_of(source.width(), width, x);
        for (int y = 0; y < source.height(); ++y) {
            read_span(source, t.first, int(t.weights.size()), y, span);
            double sum[channels] = {};
            for (std::size_t i = 0; i < t.weights.size(); ++i) {
                add_weighted(span.data() + i * channels, t.weights[i], sum);
            }
            std::copy(std::begin(sum), std::end(sum), target.pixel(x, y));
        }
    }
    return target;
}

// Source columns to `height` destination rows, one destination row at a time from the source
// rows under its taps: for a picture taller than wide, whose rows are short.
Plane resize_columns_of(const QImage& source, int height, const StopCheck& stop) {
    Plane target(source.width(), height);
    std::vector<float> row;
    std::vector<double> sums(std::size_t(source.width()) * channels);
    for (int y = 0; y < height; ++y) {
        const Taps t = taps_of(source.height(), height, y);
        std::fill(sums.begin(), sums.end(), 0.0);
        for (std::size_t i = 0; i < t.weights.size(); ++i) {
            check(stop);
            read_row(source, t.first + int(i), row);
            for (int x = 0; x < source.width(); ++x) {
                add_weighted(row.data() + std::size_t(x) * channels, t.weights[i],
                             sums.data() + std::size_t(x) * channels);
            }
        }
        std::copy(sums.begin(), sums.end(), target.pixel(0, y));
    }
    return target;
}

Plane resize_columns(const Plane& source, int height, const StopCheck& stop) {
    const std::vector<Taps> rows = taps(source.height, height);
    Plane target(source.width, height);
    for (int y = 0; y < height; ++y) {
        check(stop);
        const Taps& t = rows[std::size_t(y)];
        for (int x = 0; x < source.width; ++x) {
            double sum[channels] = {};
            for (std::size_t i = 0; i < t.weights.size(); ++i) {
                add_weighted(source.pixel(x, t.first + int(i)), t.weights[i], sum);
            }
            std::copy(std::begin(sum), std::end(sum), target.pixel(x, y));
        }
    }
    return target;
}

Plane resize_rows_of(const Plane& source, int width, const StopCheck& stop) {
    const std::vector<Taps> columns = taps(source.width, width);
    Plane target(width, source.height);
    for (int y = 0; y < source.height; ++y) {
        check(stop);
        for (int x = 0; x < width; ++x) {
            const Taps& t = columns[std::size_t(x)];
            double sum[channels] = {};
            for (std::size_t i = 0; i < t.weights.size(); ++i) {
                add_weighted(source.pixel(t.first + int(i), y), t.weights[i], sum);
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

Taps taps_of(int source_size, int target_size, int d) {
    if (source_size <= 0 || target_size <= 0) {
        throw std::invalid_argument("resampling needs positive sizes");
    }
    const double scale = double(source_size) / double(target_size);
    const double stretch = std::max(1.0, scale);  // widen the kernel when shrinking
    const double support = radius * stretch;
    const double centre = (d + 0.5) * scale;  // in source coordinates, pixel edges at ints
    const int first = std::max(0, int(std::floor(centre - support)));
    const int last = std::min(source_size - 1, int(std::ceil(centre + support)));
    Taps t;
    t.first = first;
    t.weights.reserve(std::size_t(last - first + 1));
    double total = 0.0;
    for (int s = first; s <= last; ++s) {
        const double w = kernel((s + 0.5 - centre) / stretch);
        t.weights.push_back(w);
        total += w;
    }
    // Near the edges part of the kernel falls outside the image; share its weight out so a
    // flat area stays flat.
    for (double& w : t.weights) {
        w /= total;
    }
    return t;
}

std::vector<Taps> taps(int source_size, int target_size) {
    std::vector<Taps> all;
    all.push_back(taps_of(source_size, target_size, 0));  // throws for sizes not positive
    for (int d = 1; d < target_size; ++d) {
        all.push_back(taps_of(source_size, target_size, d));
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
    // The pass that shrinks more goes first, so that the plane between the passes is the
    // smaller of the two: a picture of 20 by 20000 is never held as 85 by 20000 floats.
    const std::int64_t rows_first = std::int64_t(width) * image.height();
    const std::int64_t columns_first = std::int64_t(image.width()) * height;
    if (rows_first <= columns_first) {
        Plane rows = image.width() > longest_row_with_kept_taps
                         ? resize_long_rows(image, width, stop)
                         : resize_rows(image, width, stop);
        return to_image(resize_columns(rows, height, stop));
    }
    return to_image(resize_rows_of(resize_columns_of(image, height, stop), width, stop));
}

}  // namespace lanczos
