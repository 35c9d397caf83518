/*
 * Checks the Lanczos code from the inside out: first the kernel values, then the weight lists made
 * from them, then whole resized images. Two independent models, reference_kernel and
 * reference_resize, recompute results slowly from the formula, and the second is built on the
 * first. The other image tests rely instead on properties with a known answer, such as a flat
 * colour staying flat or an unchanged size giving the input back. Source images are made by small
 * generator functions, and the tests share no state, so they can run in any order.
 */
#include "common/image/lanczos.h"

#include <gtest/gtest.h>

#include <QColor>
#include <cmath>
#include <numbers>
#include <numeric>
#include <stdexcept>

namespace {

// Straight from the definition, independent of the code under test.
double reference_kernel(double x) {
    // At t = 0 the quotient would be 0/0, a NaN that spreads through every sum it enters; the
    // limit there is 1.
    const auto sinc = [](double t) {
        return t == 0.0 ? 1.0 : std::sin(std::numbers::pi * t) / (std::numbers::pi * t);
    };
    return std::abs(x) < 3.0 ? sinc(x) * sinc(x / 3.0) : 0.0;
}

TEST(LanczosKernel, MatchesKnownValues) {
    struct Case {
        double x;
        double value;
    };
    // For x = 0.5, sinc(0.5) = 0.63662 and sinc(0.5 / 3) = 0.95493, whose product is 0.60793. The
    // values have seven decimals, hence the looser tolerance than in the sweep below.
    const Case cases[] = {
        {0.0, 1.0},         {1.0, 0.0},        {2.0, 0.0},       {3.0, 0.0},
        {0.5, 0.6079271},   {1.5, -0.1350949}, {2.5, 0.0243170}, {-0.5, 0.6079271},
        {-1.5, -0.1350949}, {4.0, 0.0},        {-3.5, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(lanczos::kernel(c.x), c.value, 1e-6) << "x = " << c.x;
    }
    // Starts and ends beyond 3 so that both cut-offs are crossed.
    for (double x = -3.2; x <= 3.2; x += 0.01) {
        EXPECT_NEAR(lanczos::kernel(x), reference_kernel(x), 1e-12) << "x = " << x;
    }
}

TEST(LanczosTaps, AreNormalisedAndInsideTheSource) {
    const std::pair<int, int> sizes[] = {{1, 85},    {3, 85}, {85, 85}, {500, 85},
                                         {1000, 85}, {85, 1}, {7, 3},   {2, 9}};
    for (const auto& [from, to] : sizes) {
        SCOPED_TRACE(std::to_string(from) + " -> " + std::to_string(to));
        const std::vector<lanczos::Taps> all = lanczos::taps(from, to);
        ASSERT_EQ(all.size(), std::size_t(to));
        for (const lanczos::Taps& t : all) {
            ASSERT_FALSE(t.weights.empty());
            EXPECT_GE(t.first, 0);
            // first + size is one past the last source index read, so it may equal from but not
            // exceed it.
            EXPECT_LE(t.first + int(t.weights.size()), from);
            EXPECT_NEAR(std::accumulate(t.weights.begin(), t.weights.end(), 0.0), 1.0, 1e-12);
        }
    }
}

TEST(LanczosTaps, SameSizeIsTheIdentity) {
    const std::vector<lanczos::Taps> all = lanczos::taps(20, 20);
    for (int d = 0; d < 20; ++d) {
        const lanczos::Taps& t = all[std::size_t(d)];
        for (std::size_t i = 0; i < t.weights.size(); ++i) {
            // With equal sizes the pixel centres coincide and the kernel is sampled at whole
            // numbers, where it is 1 at zero and 0 elsewhere. The tolerance is needed because
            // sin(pi * k) is not exactly 0 in floating point.
            EXPECT_NEAR(t.weights[i], t.first + int(i) == d ? 1.0 : 0.0, 1e-12);
        }
    }
}

QImage pattern(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(
                x, y,
                qRgba((x * 37 + y * 11) % 256, (x * x + 3 * y) % 256, (x * 5 + y * y) % 256, 255));
        }
    }
    return image;
}

TEST(LanczosResize, AnySizeAndShapeComesOutAtTheAskedSize) {
    const QSize sources[] = {{1, 1}, {1, 500}, {500, 3}, {85, 85}, {1000, 1000}, {2, 2}};
    for (const QSize& from : sources) {
        SCOPED_TRACE(std::to_string(from.width()) + "x" + std::to_string(from.height()));
        const QImage out = lanczos::resize(pattern(from.width(), from.height()), 85, 85);
        EXPECT_EQ(out.size(), QSize(85, 85));
        EXPECT_EQ(out.format(), QImage::Format_ARGB32_Premultiplied);
    }
    // One axis grows while the other shrinks, and the unequal sides would show a swapped width and
    // height.
    EXPECT_EQ(lanczos::resize(pattern(40, 40), 120, 7).size(), QSize(120, 7));
}

TEST(LanczosResize, SameSizeGivesTheImageBack) {
    const QImage in = pattern(31, 17).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(lanczos::resize(in, 31, 17), in);
}

TEST(LanczosResize, ConstantImageStaysConstant) {
    // fill() with a QRgb stores the raw pixel, so the half-transparent colour has to be
    // premultiplied beforehand: (255, 0, 128) at alpha 77 becomes (77, 0, 39).
    const QRgb colours[] = {qRgba(200, 100, 50, 255), qRgba(0, 0, 0, 0),
                            qPremultiply(qRgba(255, 0, 128, 77))};
    for (const QRgb colour : colours) {
        QImage in(301, 7, QImage::Format_ARGB32_Premultiplied);
        in.fill(colour);
        for (const QSize& to : {QSize(85, 85), QSize(1, 1), QSize(900, 3)}) {
            const QImage out = lanczos::resize(in, to.width(), to.height());
            for (int y = 0; y < out.height(); ++y) {
                for (int x = 0; x < out.width(); ++x) {
                    ASSERT_EQ(out.pixel(x, y), colour) << x << "," << y;
                }
            }
        }
    }
}

TEST(LanczosResize, TransparentAreaLendsNoColour) {
    // Left half opaque red; right half fully transparent but with green in its colour bits,
    // which straight-alpha resampling would smear into the edge.
    QImage in(64, 64, QImage::Format_ARGB32);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            in.setPixel(x, y, x < 32 ? qRgba(255, 0, 0, 255) : qRgba(0, 255, 0, 0));
        }
    }
    // 64 / 17 is about 3.76, so the centre of output column 8 falls at 8.5 * 64 / 17 = 32, right
    // on the colour edge. Going back to straight alpha divides colour by alpha, which would
    // magnify any green that leaked in.
    const QImage out = lanczos::resize(in, 17, 23).convertToFormat(QImage::Format_ARGB32);
    EXPECT_TRUE(out.hasAlphaChannel());
    for (int y = 0; y < out.height(); ++y) {
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = out.pixel(x, y);
            ASSERT_EQ(qGreen(p), 0) << x << "," << y;
            ASSERT_EQ(qBlue(p), 0) << x << "," << y;
        }
        EXPECT_EQ(qAlpha(out.pixel(0, y)), 255);
        EXPECT_EQ(qAlpha(out.pixel(out.width() - 1, y)), 0);  // far from the edge: clear
    }
}

// The same resampling as a plain double loop over every source pixel of the 2-D kernel,
// built here from the definition alone.
QImage reference_resize(const QImage& source, int width, int height) {
    const QImage in = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const double sx = double(in.width()) / width;
    const double sy = double(in.height()) / height;
    // When shrinking, the kernel is stretched by the scale so that it covers the source pixels
    // being merged: 37 to 13 gives about 2.85. When enlarging it keeps width 1, since a narrower
    // one could fall between source pixels.
    const double wx = std::max(1.0, sx);
    const double wy = std::max(1.0, sy);
    QImage out(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int dy = 0; dy < height; ++dy) {
        for (int dx = 0; dx < width; ++dx) {
            double sum[4] = {};
            double total = 0.0;
            for (int y = 0; y < in.height(); ++y) {
                for (int x = 0; x < in.width(); ++x) {
                    // Distances run between pixel centres, hence both halves. For 37 to 13, output
                    // 0 is centred at 0.5 * 2.846 = 1.423, so source pixel 1, centred at 1.5, lies
                    // 0.077 / 2.846 = 0.027 from it.
                    const double w = reference_kernel((x + 0.5 - (dx + 0.5) * sx) / wx) *
                                     reference_kernel((y + 0.5 - (dy + 0.5) * sy) / wy);
                    const QRgb p = in.pixel(x, y);
                    sum[0] += w * qRed(p);
                    sum[1] += w * qGreen(p);
                    sum[2] += w * qBlue(p);
                    sum[3] += w * qAlpha(p);
                    total += w;
                }
            }
            // Dividing by total makes up for the part of the kernel that hangs over the border.
            // The negative lobes can push a sum below 0 or above its maximum, hence the clamp.
            const auto byte = [&](double v, int max) {
                return std::clamp(int(std::lround(v / total)), 0, max);
            };
            // Alpha comes first because it is the upper limit for the colours: a premultiplied
            // channel may not exceed its alpha.
            const int a = byte(sum[3], 255);
            out.setPixel(dx, dy, qRgba(byte(sum[0], a), byte(sum[1], a), byte(sum[2], a), a));
        }
    }
    return out;
}

// Hard edges, a gradient and some transparency, to bring out ringing.
QImage ringing_pattern(int width, int height) {
    QImage in(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < in.height(); ++y) {
        for (int x = 0; x < in.width(); ++x) {
            // Blocks of 6 by 5 pixels, every third one along a row fully transparent. At y = 0, x
            // = 10 gives block 1 and alpha 70, while x = 18 gives block 3 and alpha 0.
            const int alpha = (x / 6 + y / 5) % 3 == 0 ? 0 : (x * 7) % 256;
            in.setPixel(x, y, qRgba((x / 4) % 2 ? 255 : 0, (y * 8) % 256, (x * y) % 256, alpha));
        }
    }
    return in;
}

// One bit a pixel, in stripes of uneven width: parts of its rows start inside a byte.
QImage long_mono_row(int width, int height) {
    QImage in(width, height, QImage::Format_Mono);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // On a one-bit image setPixel takes a colour table index, so the value must be 0 or 1.
            // Since 997 = 124 * 8 + 5, the first stripe ends five bits into a byte.
            in.setPixel(x, y, (x / 997 + y) % 2);
        }
    }
    return in;
}

TEST(LanczosResize, MatchesAStraightforwardReference) {
    struct Case {
        const char* name;
        QImage in;
        QSize to;
    };
    const QImage wide = ringing_pattern(37, 29);
    const QImage tall = ringing_pattern(29, 37);  // shrunk down its columns first
    const Case cases[] = {
        {"wide 13x11", wide, {13, 11}},
        {"wide 85x85", wide, {85, 85}},
        {"wide 5x40", wide, {5, 40}},
        {"wide 1x1", wide, {1, 1}},
        {"tall 13x11", tall, {13, 11}},
        {"tall 40x5", tall, {40, 5}},
        // Rows too long to keep every pixel's taps.
        {"long row", ringing_pattern(70001, 3), {4, 2}},
        {"long one-bit row", long_mono_row(70001, 2), {3, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage got = lanczos::resize(c.in, c.to.width(), c.to.height());
        const QImage want = reference_resize(c.in, c.to.width(), c.to.height());
        for (int y = 0; y < c.to.height(); ++y) {
            for (int x = 0; x < c.to.width(); ++x) {
                const QRgb g = got.pixel(x, y);
                const QRgb w = want.pixel(x, y);
                // One step of difference is allowed for rounding. A failed ASSERT leaves the whole
                // test, so a mismatch reports its first pixel and the remaining cases do not run.
                ASSERT_LE(std::abs(qRed(g) - qRed(w)), 1) << x << "," << y;
                ASSERT_LE(std::abs(qGreen(g) - qGreen(w)), 1) << x << "," << y;
                ASSERT_LE(std::abs(qBlue(g) - qBlue(w)), 1) << x << "," << y;
                ASSERT_LE(std::abs(qAlpha(g) - qAlpha(w)), 1) << x << "," << y;
            }
        }
    }
}

TEST(LanczosResize, DownscaleOfStripesGivesKnownAverages) {
    // Columns alternating black and white, halved: each output pixel straddles a pair, and
    // the symmetric kernel weights black and white the same away from the edges -> grey 128.
    QImage in(40, 2, QImage::Format_ARGB32_Premultiplied);
    for (int x = 0; x < 40; ++x) {
        for (int y = 0; y < 2; ++y) {
            in.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        }
    }
    const QImage out = lanczos::resize(in, 20, 1);
    // The kernel reaches 3 * 2 = 6 source pixels to each side. Output 3 is centred at 7 and
    // reaches 1 to 13, output 16 at 33 and reaches 27 to 39, both inside the 40 columns. Output 2
    // would reach -1 and output 17 would reach 41, where the cut-off kernel is no longer
    // symmetric.
    for (int x = 3; x < 17; ++x) {
        EXPECT_NEAR(qRed(out.pixel(x, 0)), 127.5, 0.5) << x;
    }
}

TEST(LanczosResize, RefusesEmptyImagesAndSizes) {
    EXPECT_THROW(lanczos::resize(QImage(), 85, 85), std::invalid_argument);
    EXPECT_THROW(lanczos::resize(pattern(4, 4), 0, 85), std::invalid_argument);
    EXPECT_THROW(lanczos::resize(pattern(4, 4), 85, -1), std::invalid_argument);
}

}  // namespace
