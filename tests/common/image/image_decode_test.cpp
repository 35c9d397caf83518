// Decoding stops when told: a progressive JPEG of many scans, made here, costs far more work
// than its size suggests; the decoder asks before each small piece it reads, and gives up as
// soon as the answer is yes. The resampling stops the same way between rows.
#include "common/image/image_decode.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <cstdint>
#include <string>

#include "common/image/lanczos.h"

namespace {

constexpr int side = 4096;
constexpr int scans = 2000;

// Bits packed into bytes, most significant first, with a 0x00 stuffed after every 0xFF as
// entropy-coded JPEG data needs; the last byte is filled with ones.
class BitWriter {
  public:
    void put(std::uint32_t bits, int count) {
        for (int i = count - 1; i >= 0; --i) {
            byte_ = std::uint8_t((byte_ << 1) | ((bits >> i) & 1));
            if (++filled_ == 8) {
                flush_byte();
            }
        }
    }
    std::string finish() {
        while (filled_ != 0) {
            put(1, 1);
        }
        return std::move(out_);
    }

  private:
    void flush_byte() {
        out_.push_back(char(byte_));
        if (byte_ == 0xFF) {
            out_.push_back('\0');
        }
        byte_ = 0;
        filled_ = 0;
    }
    std::string out_;
    std::uint8_t byte_ = 0;
    int filled_ = 0;
};

void marker(std::string& out, std::uint8_t code, const std::string& body) {
    out += char(0xFF);
    out += char(code);
    const std::size_t length = body.size() + 2;
    out += char(length >> 8);
    out += char(length & 0xFF);
    out += body;
}

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (const int v : values) {
        out += char(v);
    }
    return out;
}

// A grey progressive JPEG of side by side pixels: one DC scan, then `scans` full AC scans, each a
// few runs of "no more coefficients" that cover every block, so each scan is a few dozen bytes but
// walks all 262,144 blocks.
std::string slow_progressive_jpeg() {
    std::string out = bytes({0xFF, 0xD8});
    marker(out, 0xDB, bytes({0x00}) + std::string(64, char(1)));
    marker(out, 0xC2, bytes({8, side >> 8, side & 0xFF, side >> 8, side & 0xFF, 1, 1, 0x11, 0}));
    // DC table 0: one code "0" for difference category 0; AC table 0: one code "0" for an
    // end-of-band run of 2^14 plus 14 more bits.
    std::string tables = bytes({0x00, 1}) + std::string(15, '\0') + bytes({0x00});
    tables += bytes({0x10, 1}) + std::string(15, '\0') + bytes({0xE0});
    marker(out, 0xC4, tables);

    const int blocks = (side / 8) * (side / 8);
    marker(out, 0xDA, bytes({1, 1, 0x00, 0, 0, 0x00}));
    out += std::string(std::size_t(blocks / 8), '\0');  // one 0 bit per block
    for (int scan = 0; scan < scans; ++scan) {
        marker(out, 0xDA, bytes({1, 1, 0x00, 1, 63, 0x00}));
        BitWriter bits;
        for (int covered = 0; covered < blocks; covered += 32767) {
            bits.put(0, 1);        // the run's code
            bits.put(0x3FFF, 14);  // 2^14 + 16383 = 32767 blocks
        }
        out += bits.finish();
    }
    out += bytes({0xFF, 0xD9});
    return out;
}

// A stop check that says "stop" from its `after`-th question on, and counts the questions.
struct CountingStop {
    int after;
    int asked = 0;
    StopCheck check() {
        return [this] { return ++asked > after; };
    }
};

TEST(ImageDecodeTest, ASlowPictureStopsSoonAfterItIsCancelled) {
    if (!QImageReader::supportedImageFormats().contains("jpeg")) {
        GTEST_SKIP() << "this Qt reads no JPEG (the Windows build leaves JPEG out)";
    }
    const std::string jpeg = slow_progressive_jpeg();
    ASSERT_LT(jpeg.size(), 200u * 1024u) << "small on the wire";
    // Cancelled part way through the scans, well before the end of the input.
    CountingStop stop{200};
    EXPECT_THROW(decode_image(jpeg, stop.check()), DecodeCancelled);
    EXPECT_LE(stop.asked, 200 + 2) << "nothing more was read once told to stop";
    EXPECT_LT(std::size_t(stop.asked) * 64, jpeg.size());
}

TEST(ImageDecodeTest, ResamplingStopsBetweenRows) {
    QImage picture(2000, 2000, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    CountingStop stop{10};
    EXPECT_THROW(lanczos::resize(picture, 85, 85, stop.check()), DecodeCancelled);
    EXPECT_EQ(stop.asked, 11);
}

QByteArray png_of(QSize size) {
    QImage picture(size, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(picture.save(&buffer, "PNG"));
    return png;
}

TEST(ImageDecodeTest, TheBoundIsOnThePixelCountWhateverTheShape) {
    for (const QSize size :
         {QSize(5000, 20), QSize(20, 5000), QSize(4096, 4096 / 64), QSize(max_image_side, 1)}) {
        SCOPED_TRACE(size.width());
        EXPECT_EQ(decode_image(png_of(size).toStdString()).size(), size);
    }
}

// A sliver within the pixel count but longer than any side drawn: its resize would cost far
// more than its pixels.
TEST(ImageDecodeTest, ASideLongerThanTheLimitIsRefusedFromTheHeader) {
    for (const QSize size : {QSize(max_image_side + 1, 1), QSize(2, 20000)}) {
        SCOPED_TRACE(size.height());
        EXPECT_THROW(decode_image(png_of(size).toStdString()), ImageError);
    }
}

}  // namespace
