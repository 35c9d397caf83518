// Decoding reads PNG alone, and of a PNG only the chunks that draw: text, profiles, Exif and
// animation frames made here in sizes no logo needs never reach the decoder; pictures that
// are not PNGs, or whose chunks lie, are refused before it. Decoding and resampling stop when
// told.
#include "common/image/image_decode.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColorSpace>
#include <QImage>
#include <cstdint>
#include <functional>
#include <string>

#include "common/image/lanczos.h"
#include "tests/support/png_header.h"
#include "tests/support/table_rows.h"

namespace {

using png_bytes::be32;
using png_bytes::chunk;

// Saves through a buffer in memory, which has to be open for writing before save can use it. A
// failed save is reported but does not end the test, so the caller still gets whatever bytes were
// written.
std::string encode_png(const QImage& picture) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(picture.save(&buffer, "PNG"));
    return png.toStdString();
}

// 64 by 64, opaque and transparent pixels in a pattern.
QImage small_picture() {
    QImage picture(64, 64, QImage::Format_ARGB32);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // With x and y at most 63, the products reach 252 and stay within a byte.
            picture.setPixel(x, y, qRgba(x * 4, y * 4, 200, (x + y) % 3 == 0 ? 0 : 255));
        }
    }
    return picture;
}

// zlib data, as PNG's compressed chunks hold it.
std::string deflated(const std::string& bytes) {
    // qCompress puts the uncompressed length in four bytes before the zlib stream. PNG chunks hold
    // the bare stream, so those four are cut off.
    return qCompress(QByteArray::fromStdString(bytes)).mid(4).toStdString();
}

// The signature takes 8 bytes and the IHDR chunk 25: 4 of length, 4 of type, 13 of data and 4 of
// checksum.
constexpr std::size_t signature_and_header = 8 + 25;

// IHDR has to stay the first chunk, so the earliest place for anything else is right behind it.
// The bytes go in as they are, so `chunks` must already carry lengths and checksums.
std::string after_header(const std::string& png, const std::string& chunks) {
    return png.substr(0, signature_and_header) + chunks + png.substr(signature_and_header);
}

std::string repeated(int times, const std::string& piece) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

// 64 MiB of text, were it expanded: sixteen chunks of 4 MiB, each a few kilobytes compressed.
std::string text_chunks() {
    // The explicit length keeps the zero bytes, at which a plain C string would end. The 9 bytes
    // are the keyword of 7, its terminator and compression method 0.
    const std::string z =
        chunk("zTXt", std::string("Comment\0\0", 9) + deflated(std::string(4 << 20, 'a')));
    // The 10 bytes are the keyword of 5 and its terminator, compression flag 1, method 0, then an
    // empty language tag and an empty translated keyword, each just a terminator.
    const std::string i =
        chunk("iTXt", std::string("Title\0\1\0\0\0", 10) + deflated(std::string(4 << 20, 'b')));
    return repeated(8, z) + repeated(8, i) + chunk("tEXt", std::string("Author\0someone", 14));
}

// The profile is a real one, so a decoder that was given the chunk could take it up. The 6 bytes
// before the zlib data are the profile name of 4, its terminator and compression method 0.
std::string profile_chunk() {
    const QByteArray icc = QColorSpace(QColorSpace::SRgb).iccProfile();
    return chunk("iCCP", std::string("sRGB\0\0", 6) + deflated(icc.toStdString()));
}

// An animation whose second frame is larger than the picture: only the first image is drawn.
std::string animation_chunks() {
    const std::string frame = be32(4096) + be32(4096) + be32(0) + be32(0) + std::string(4, '\0');
    // acTL announces two frames, and its play count of 0 means endless. fcTL and fdAT are numbered
    // in one common sequence, which is why they carry 0 and 1.
    return chunk("acTL", be32(2) + be32(0)) + chunk("fcTL", be32(0) + frame) +
           chunk("fdAT", be32(1) + deflated(std::string(1 << 20, '\0')));
}

// `make` gets the PNG of small_picture and returns the bytes to decode. PrintTo lets GoogleTest
// show the row's name instead of a dump of the object.
struct DrawnRow {
    const char* name;
    std::function<std::string(const std::string& png)> make;
    friend void PrintTo(const DrawnRow& row, std::ostream* out) { *out << row.name; }
};

class DrawsOnlyThePicture : public ::testing::TestWithParam<DrawnRow> {};

TEST_P(DrawsOnlyThePicture, Case) {
    const std::string clean = encode_png(small_picture());
    // The expected picture comes from decoding the untouched PNG, not from small_picture itself,
    // so the comparison does not depend on which pixel format or colour space the decoder settles
    // on.
    const QImage want = decode_image(clean);
    const QImage got = decode_image(GetParam().make(clean));
    EXPECT_EQ(got, want);
    EXPECT_TRUE(got.textKeys().isEmpty()) << "text reached the decoder";
    EXPECT_EQ(got.colorSpace(), want.colorSpace()) << "a profile reached the decoder";
}

// The first four rows put their chunks between the header and the image data. The last puts them
// behind IEND, followed by bytes that form no chunk, which must not turn a good picture into a
// refused one.
INSTANTIATE_TEST_SUITE_P(
    Chunks, DrawsOnlyThePicture,
    ::testing::Values(
        DrawnRow{"text", [](const std::string& png) { return after_header(png, text_chunks()); }},
        DrawnRow{"profile",
                 [](const std::string& png) { return after_header(png, profile_chunk()); }},
        DrawnRow{"exif",
                 [](const std::string& png) {
                     // Exif data starts with a TIFF header: MM for big-endian, then the number 42,
                     // whose low byte is the asterisk. 65536 bytes of filler follow.
                     return after_header(
                         png, chunk("eXIf", std::string("MM\0*", 4) + std::string(1 << 16, 'x')));
                 }},
        DrawnRow{"animation",
                 [](const std::string& png) { return after_header(png, animation_chunks()); }},
        DrawnRow{"bytes after the end",
                 [](const std::string& png) { return png + text_chunks() + "trailing"; }}),
    RowName());

// `reason` is the whole message, so a row passes only when the intended check refuses the data and
// not when another one happens to.
struct RefusedRow {
    const char* name;
    std::function<std::string(const std::string& png)> make;
    std::string reason;
    friend void PrintTo(const RefusedRow& row, std::ostream* out) { *out << row.name; }
};

std::string not_png(const std::string& why) {
    return "cannot decode the response as an image: " + why;
}

// An icon whose directory says 16 by 16 around a PNG of another size.
std::string icon_around(const std::string& png) {
    // The first 6 bytes are the icon header: a reserved zero, type 1 and one entry, as
    // little-endian 16-bit numbers. The entry begins with width and height 16, and ends this line
    // with 1 plane and 32 bits per pixel.
    std::string ico = std::string("\0\0\1\0\1\0", 6) + std::string{16, 16, 0, 0, 1, 0, 32, 0};
    const std::uint32_t size = std::uint32_t(png.size());
    // The entry closes with the PNG's length, low byte first, and its offset. The offset is 22
    // because the header takes 6 bytes and the entry 16. A length of 300 would be written as 44,
    // 1, 0, 0.
    ico += {char(size), char(size >> 8), char(size >> 16), char(size >> 24), 22, 0, 0, 0};
    return ico + png;
}

class RefusedBeforeDecoding : public ::testing::TestWithParam<RefusedRow> {};

TEST_P(RefusedBeforeDecoding, Case) {
    const std::string png = encode_png(small_picture());
    try {
        // The failure below is reached only if nothing was thrown. An exception that is not an
        // ImageError passes the catch, and GoogleTest then fails the case itself.
        decode_image(GetParam().make(png));
        ADD_FAILURE() << "decoded";
    } catch (const ImageError& e) {
        EXPECT_EQ(std::string(e.what()), GetParam().reason);
    }
}

// The sizes cut off are chosen by chunk: an empty IEND takes 12 bytes, so removing 12 leaves whole
// chunks without an end, while removing 20 breaks into the chunk before it. QXYZ counts as
// critical because its first letter is a capital. 4097 by 4096 is 16781312 pixels, just over the
// bound, whereas 1000001 by 1 is far below it and fails on its side alone.
INSTANTIATE_TEST_SUITE_P(
    Pictures, RefusedBeforeDecoding,
    ::testing::Values(
        RefusedRow{"icon", [](const std::string& png) { return icon_around(png); },
                   not_png("not a PNG image")},
        RefusedRow{"gif", [](const std::string&) { return std::string("GIF89a\1\0\1\0"); },
                   not_png("not a PNG image")},
        RefusedRow{"jpeg", [](const std::string&) { return std::string("\xff\xd8\xff\xe0"); },
                   not_png("not a PNG image")},
        RefusedRow{"empty", [](const std::string&) { return std::string(); },
                   not_png("not a PNG image")},
        RefusedRow{"two headers",
                   [](const std::string& png) { return after_header(png, png.substr(8, 25)); },
                   not_png("PNG has more than one IHDR chunk")},
        RefusedRow{"unknown critical chunk",
                   [](const std::string& png) { return after_header(png, chunk("QXYZ", "")); },
                   not_png("PNG has an unknown critical chunk QXYZ")},
        RefusedRow{"header not first",
                   [](const std::string& png) {
                       // The signature stays in front, so the data passes as a PNG and is refused
                       // for the order of its chunks.
                       return png.substr(0, 8) + chunk("tEXt", std::string("a\0b", 3)) +
                              png.substr(8);
                   },
                   not_png("PNG does not begin with an IHDR chunk")},
        RefusedRow{"cut short",
                   [](const std::string& png) { return png.substr(0, png.size() - 20); },
                   not_png("PNG chunk runs past the end of the data")},
        RefusedRow{"no end", [](const std::string& png) { return png.substr(0, png.size() - 12); },
                   not_png("PNG ends before its IEND chunk")},
        RefusedRow{"no width", [](const std::string&) { return png_declaring(0, 5); },
                   not_png("PNG header declares an impossible size")},
        RefusedRow{"one pixel too many",
                   [](const std::string&) { return png_declaring(4097, 4096); },
                   "image of 4097 by 4096 pixels has more than 16777216 pixels"},
        RefusedRow{"past the decoder's side",
                   [](const std::string&) { return png_declaring(1000001, 1); },
                   not_png("PNG of 1000001 by 1 pixels is longer than the PNG decoder's limit of "
                           "1000000 pixels on a side")},
        RefusedRow{"past PNG's bounds",
                   [](const std::string&) { return png_declaring(0x80000000u, 1); },
                   not_png("PNG header declares an impossible size")}),
    RowName());

// A stop check that says "stop" from its `after`-th question on, and counts the questions.
struct CountingStop {
    // With 20 here, the first 20 questions are answered no, the 21st and later ones yes.
    int after;
    int asked = 0;
    // The returned function points back at this object, so copies of it share one count, and the
    // object must outlive them.
    StopCheck check() {
        return [this] { return ++asked > after; };
    }
};

// A PNG made byte by byte from the format's definition: rows of a filter byte and packed
// samples, of each of Adam7's passes when interlaced, and `extra` bytes more in the stream.
std::string made_png(std::uint32_t width, std::uint32_t height, int colour, int depth,
                     bool interlaced, std::size_t extra) {
    // Colour type 2 is RGB, 4 grey with alpha and 6 RGBA; grey (0) and palette (3) have one sample
    // per pixel.
    const int samples = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
    const auto rows = [&](std::uint32_t w, std::uint32_t h) {
        // A pass without pixels adds nothing to the stream, not even filter bytes. Small
        // interlaced pictures have such passes.
        if (w == 0 || h == 0) {
            return std::string();
        }
        // Samples are packed and each row is rounded up to whole bytes. 13 pixels of 1 bit give
        // (13 + 7) / 8 = 2 bytes, 3 with the filter byte.
        const std::size_t row = 1 + (std::size_t(w) * samples * depth + 7) / 8;
        std::string out;
        for (std::uint32_t y = 0; y < h; ++y) {
            out += '\0';
            for (std::size_t i = 1; i < row; ++i) {
                // The palette written below has a single entry, so any other index would be out of
                // range.
                out += char(colour == 3 ? 0 : (i * 37 + y * 11) & 0xff);  // palette: entry 0
            }
        }
        return out;
    };
    std::string raw;
    if (!interlaced) {
        raw = rows(width, height);
    } else {
        // For each Adam7 pass, the first column and row it takes and the distance to the next.
        const int start_x[] = {0, 4, 0, 2, 0, 1, 0}, start_y[] = {0, 0, 4, 0, 2, 0, 1};
        const int step_x[] = {8, 8, 4, 4, 2, 2, 1}, step_y[] = {8, 8, 8, 4, 4, 2, 2};
        for (int p = 0; p < 7; ++p) {
            const auto count = [](std::uint32_t size, int first, int step) {
                // Counts the columns or rows a pass takes, rounding up. For 13 columns, first 2
                // and step 4, (13 - 2 + 3) / 4 is 3: columns 2, 6 and 10. The comparison comes
                // first because the unsigned subtraction would wrap when the pass starts past the
                // edge.
                return size > std::uint32_t(first) ? (size - first + step - 1) / step : 0;
            };
            raw += rows(count(width, start_x[p], step_x[p]), count(height, start_y[p], step_y[p]));
        }
    }
    // The surplus is added before compression, so the zlib stream stays well formed and only
    // inflates to more than the header calls for.
    raw += std::string(extra, '\0');
    const std::string header =
        be32(width) + be32(height) + std::string{char(depth), char(colour), 0, 0, char(interlaced)};
    const std::string palette = colour == 3 ? chunk("PLTE", std::string(3, '\x7f')) : "";
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + palette +
           chunk("IDAT", deflated(raw)) + chunk("IEND", "");
}

struct LayoutRow {
    const char* name;
    std::uint32_t width, height;
    int colour, depth;
    bool interlaced;
    friend void PrintTo(const LayoutRow& row, std::ostream* out) { *out << row.name; }
};

class ImageDataOfEachLayout : public ::testing::TestWithParam<LayoutRow> {};

// Exactly what the picture needs is drawn; one byte more in the stream is refused, before
// libpng would inflate any amount of it.
TEST_P(ImageDataOfEachLayout, IsMeasuredToTheByte) {
    const LayoutRow& row = GetParam();
    const std::string exact =
        made_png(row.width, row.height, row.colour, row.depth, row.interlaced, 0);
    EXPECT_EQ(decode_image(exact).size(), QSize(int(row.width), int(row.height)));
    const std::string more =
        made_png(row.width, row.height, row.colour, row.depth, row.interlaced, 1);
    try {
        decode_image(more);
        ADD_FAILURE() << "decoded";
    } catch (const ImageError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "cannot decode the response as an image: PNG holds more image data than its "
                  "picture needs");
    }
}

// The rows cover PNG's five colour types and its depths from 1 to 16 bits. Odd widths leave part
// of a byte unused at the low depths. The 1 by 1 picture has pixels in the first pass alone, so
// its exact stream is 5 bytes: a filter byte and four samples.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ImageDataOfEachLayout,
    ::testing::Values(LayoutRow{"grey 1 bit", 13, 5, 0, 1, false},
                      LayoutRow{"grey 4 bits interlaced", 13, 11, 0, 4, true},
                      LayoutRow{"palette 2 bits", 7, 3, 3, 2, false},
                      LayoutRow{"palette 8 bits interlaced", 3, 2, 3, 8, true},
                      LayoutRow{"rgb 8 bits", 10, 4, 2, 8, false},
                      LayoutRow{"grey and alpha 16 bits interlaced", 9, 17, 4, 16, true},
                      LayoutRow{"rgba 16 bits", 5, 5, 6, 16, false},
                      LayoutRow{"rgba 8 bits one pixel interlaced", 1, 1, 6, 8, true}),
    RowName());

// A stream holding 64 MiB past its 64 by 64 picture, in some 64 KB.
TEST(ImageDecodeTest, ImageDataFarPastThePictureIsNotInflated) {
    const std::string bomb = made_png(64, 64, 0, 8, false, std::size_t(64) << 20);
    // Guards the test's own premise: the data must be small as sent for its inflated size to
    // matter.
    ASSERT_LT(bomb.size(), 128u << 10);
    EXPECT_THROW(decode_image(bomb), ImageError);
}

// Noise, which does not compress: a PNG of some 4 MB, read in pieces of at most 8 KiB.
QImage noise(int side) {
    QImage picture(side, side, QImage::Format_ARGB32);
    std::uint32_t state = 12345;
    for (int y = 0; y < side; ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < side; ++x) {
            // The arithmetic wraps at 32 bits by design, and the fixed seed gives the same picture
            // on each run.
            state = state * 1664525u + 1013904223u;
            row[x] = state;
        }
    }
    return picture;
}

TEST(ImageDecodeTest, DecodingStopsSoonAfterItIsCancelled) {
    const std::string png = encode_png(noise(1024));
    CountingStop stop{20};
    EXPECT_THROW(decode_image(png, stop.check()), DecodeCancelled);
    // The 21st question is the first answered with stop; the bound leaves room for one more.
    EXPECT_LE(stop.asked, 20 + 2) << "nothing more was read once told to stop";
    // 22 pieces of 8192 bytes are 180224, far less than the file, so the decode cannot have ended
    // by reaching its end.
    EXPECT_LT(std::size_t(stop.asked) * 8192, png.size());
}

TEST(ImageDecodeTest, ResamplingStopsBetweenRows) {
    QImage picture(2000, 2000, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    CountingStop stop{10};
    EXPECT_THROW(lanczos::resize(picture, 85, 85, stop.check()), DecodeCancelled);
    // Ten questions are answered no and the eleventh yes. An exact count shows that none follows
    // it.
    EXPECT_EQ(stop.asked, 11);
}

std::string png_of(QSize size) {
    QImage picture(size, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    return encode_png(picture);
}

// Any shape within the pixel count, up to libpng's own limit of a million pixels on a side.
TEST(ImageDecodeTest, TheBoundIsOnThePixelCountWhateverTheShape) {
    // 1000000 by 16 is 16000000 pixels, under the bound of 16777216; a seventeenth row would pass
    // it.
    for (const QSize size : {QSize(20000, 20), QSize(20, 20000), QSize(4096, 4096 / 64),
                             QSize(1000000, 16), QSize(1, 1000000)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        EXPECT_EQ(decode_image(png_of(size)).size(), size);
    }
}

}  // namespace
