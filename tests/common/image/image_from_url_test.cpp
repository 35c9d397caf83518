/*
 * Checks the way from a URL to a resized picture against a test HTTPS server: download, header
 * checks, decoding, resizing and the line printed on failure. The fixture puts the pictures on the
 * server once, before the first test, and the tests only read them, so their order does not
 * matter. load_image_from_url is judged by what it returns and what it writes to standard output,
 * fetch_image by the picture or failure text it hands back. Where output is checked, the capture
 * starts before the call and is compared after it.
 */
#include "common/image/image_from_url.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <functional>

#include "tests/support/https_suite.h"
#include "tests/support/png_header.h"
#include "tests/support/stdout_capture.h"

namespace {

// The format is a parameter because the fixture also needs a picture that is valid but not a PNG.
std::string encode(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes.toStdString();
}

// 300x120: opaque blue on the left, fully transparent on the right.
QImage half_transparent_logo() {
    QImage image(300, 120, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so the right half must be filled for its alpha to be 0.
    image.fill(Qt::transparent);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < 150; ++x) {
            image.setPixel(x, y, qRgba(20, 40, 220, 255));
        }
    }
    return image;
}

// Long thin pictures within the pixel count, up to libpng's million pixels on a side.
const QSize shapes[] = {{4096, 2}, {20000, 20}, {20, 20000}, {1000000, 16}, {16, 1000000}};

// Used both to store a picture and to ask for it, so the two paths cannot drift apart.
std::string shape_path(QSize size) {
    return "/" + std::to_string(size.width()) + "x" + std::to_string(size.height()) + ".png";
}

class ImageFromUrlTest : public HttpsSuite {
  protected:
    static void SetUpTestSuite() {
        // The base set-up has to run first, as the lines after it already use the server.
        HttpsSuite::SetUpTestSuite();
        server->put("/logo.png", encode(half_transparent_logo(), "PNG"));
        server->put("/logo.bmp",
                    encode(half_transparent_logo().convertToFormat(QImage::Format_RGB32), "BMP"));
        // The name ends in .png but the body is text, so a loader that went by the name would be
        // caught.
        server->put("/text.png", "this is not an image, whatever its name says");
        // 33 times 1000000 is 33000000 pixels, about twice the bound, while the longer side is
        // still within libpng's limit. The refusal can therefore only be for the pixel count.
        server->put("/tall.png", png_declaring(33, 1000000));
        server->put("/wide.png", png_declaring(1000000, 33));
        // The largest width and height PNG allows. Their product needs 62 bits, so a count kept in
        // 32 bits would overflow and could slip under the bound.
        server->put("/huge.png", png_declaring(0x7fffffff, 0x7fffffff));
        // One pixel over the count, in a header with nothing after it: refused before decoding.
        server->put("/4097x4096.png", png_declaring(4097, 4096));
        for (const QSize size : shapes) {
            QImage picture(size, QImage::Format_ARGB32);
            picture.fill(Qt::transparent);
            server->put(shape_path(size), encode(picture, "PNG"));
        }
        // The logo behind text chunks that would expand to 64 MiB.
        std::string text;
        const QByteArray deflated = qCompress(QByteArray(4 << 20, 'a')).mid(4);
        for (int i = 0; i < 16; ++i) {
            text +=
                png_bytes::chunk("zTXt", std::string("Comment\0\0", 9) + deflated.toStdString());
        }
        const std::string logo = encode(half_transparent_logo(), "PNG");
        // The text goes in after byte 33, the end of the 8-byte signature and the 25-byte IHDR
        // chunk, which must stay first.
        server->put("/text-chunks.png", logo.substr(0, 33) + text + logo.substr(33));
    }
};

TEST_F(ImageFromUrlTest, ImageComesOutAtTheAskedSizeWithTransparencyAndNoOutput) {
    struct Case {
        std::string url;
        int width, height;
        bool transparent_right;
    };
    // The last case changes the proportions, from 300 by 120 to 10 by 200: the picture is
    // stretched to the asked size, not fitted into it.
    const Case cases[] = {
        {server->url("/logo.png"), 85, 85, true},
        {server->redirect_url("/logo.png"), 85, 85, true},
        {server->url("/text-chunks.png"), 85, 85, true},
        {server->url("/logo.png"), 10, 200, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        StdoutCapture out;
        const std::optional<QImage> image =
            load_image_from_url(c.url, c.width, c.height, trusted());
        // Has to be an ASSERT, because the lines below dereference the optional.
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->size(), QSize(c.width, c.height));
        EXPECT_TRUE(image->hasAlphaChannel());
        // #1428dc is 20, 40, 220 in hexadecimal, the blue of the left half. The outermost columns
        // are read because they lie farthest from the middle, where resampling mixes both halves.
        EXPECT_EQ(QColor::fromRgba(image->pixel(0, c.height / 2)).name(), "#1428dc");
        EXPECT_EQ(qAlpha(image->pixel(c.width - 1, c.height / 2)), c.transparent_right ? 0 : 255);
        EXPECT_EQ(out.text(), "");
    }
}

TEST_F(ImageFromUrlTest, EachFailureWritesOneLineNamingTheUrlAndTheReason) {
    struct Case {
        const char* name;
        // A function, so that the address is made when its case runs. The closed port, for one, is
        // picked just before the attempt to connect.
        std::function<std::string()> url;
        std::function<void(HttpOptions&)> adjust;
        // Each case fills either this or `part`; an empty `reason` selects the looser check.
        std::string reason;  // the whole reason, or
        std::string part;    // a part of curl's own text
    };
    const auto keep = [](HttpOptions&) {};
    // "onnect" leaves out the first letter so that it matches with a capital or without. The too
    // large body is 10485761 bytes, one more than the limit.
    const Case cases[] = {
        {"404", [] { return server->url("/missing.png"); }, keep, "HTTP status 404", ""},
        {"500", [] { return server->status_url(500); }, keep, "HTTP status 500", ""},
        {"not an image", [] { return server->url("/text.png"); }, keep,
         "cannot decode the response as an image: not a PNG image", ""},
        {"empty body", [] { return server->bytes_url(0, true); }, keep,
         "cannot decode the response as an image: not a PNG image", ""},
        // Every build reads the same pictures: PNG alone.
        {"not a PNG", [] { return server->url("/logo.bmp"); }, keep,
         "cannot decode the response as an image: not a PNG image", ""},
        {"no connection",
         [] { return "https://127.0.0.1:" + std::to_string(closed_local_port()) + "/logo.png"; },
         keep, "", "onnect"},
        {"untrusted certificate", [] { return server->url("/logo.png"); },
         [](HttpOptions& o) { o.ca_file = server->unrelated_ca_file(); }, "", "certificate"},
        {"redirect to http", [] { return server->redirect_to_http_url("/logo.png"); }, keep, "",
         "http"},
        {"stalled server", [] { return server->stall_url(); },
         [](HttpOptions& o) { o.total_timeout = std::chrono::milliseconds(300); }, "", "timed out"},
        {"too large", [] { return server->bytes_url(10 * 1024 * 1024 + 1, false); }, keep,
         "response body larger than 10485760 bytes", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case adjusts its own options, so the 300 ms timeout or the unrelated certificate
        // file does not carry over to the next.
        HttpOptions options = trusted();
        c.adjust(options);
        // Called once and kept, since the expected line must hold the very URL that was loaded.
        const std::string url = c.url();
        StdoutCapture out;
        EXPECT_FALSE(load_image_from_url(url, 85, 85, options).has_value());
        const std::string text = out.text();
        const std::string prefix = "Error loading image from URL " + url + ": ";
        if (!c.reason.empty()) {
            EXPECT_EQ(text, prefix + c.reason + "\n");
        } else {
            // Searching backwards from position 0 can match only at the start. Stopping here on a
            // mismatch also keeps the size() - 1 below from wrapping on empty output.
            ASSERT_EQ(text.rfind(prefix, 0), 0u) << text;
            EXPECT_EQ(text.find('\n'), text.size() - 1) << text;  // one line
            // The search starts behind the prefix because the URL in it already contains "http",
            // which is one of the parts looked for.
            EXPECT_NE(text.find(c.part, prefix.size()), std::string::npos) << text;
        }
    }
}

TEST_F(ImageFromUrlTest, PicturesLargerThanTheBoundAreRefusedFromTheirHeader) {
    struct Case {
        const char* path;
        const char* reason;
    };
    const Case cases[] = {
        {"/tall.png", "image of 33 by 1000000 pixels has more than 16777216 pixels"},
        {"/wide.png", "image of 1000000 by 33 pixels has more than 16777216 pixels"},
        {"/huge.png", "image of 2147483647 by 2147483647 pixels has more than 16777216 pixels"},
        {"/4097x4096.png", "image of 4097 by 4096 pixels has more than 16777216 pixels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string url = server->url(c.path);
        // The same URL is loaded through both functions: fetch_image returns the bare reason and
        // prints nothing itself that is checked here, while load_image_from_url must print that
        // reason behind the URL.
        const FetchedImage fetched = fetch_image(url, 85, 85, trusted());
        EXPECT_FALSE(fetched.image.has_value());
        EXPECT_EQ(fetched.failure, c.reason);

        StdoutCapture out;
        EXPECT_FALSE(load_image_from_url(url, 85, 85, trusted()).has_value());
        EXPECT_EQ(out.text(), "Error loading image from URL " + url + ": " + c.reason + "\n");
    }
}

// The bound is on the pixel count: a long thin picture is drawn whatever its longest side.
TEST_F(ImageFromUrlTest, PicturesOfAnyShapeWithinTheCountAreDecoded) {
    for (const QSize size : shapes) {
        SCOPED_TRACE(shape_path(size));
        // The budget is another test's: slivers of a million pixels take a few seconds under the
        // sanitizers.
        const FetchedImage fetched = fetch_image(server->url(shape_path(size)), 85, 85, trusted(),
                                                 nullptr, std::chrono::minutes(2));
        ASSERT_TRUE(fetched.image.has_value()) << fetched.failure;
        // The size asked for holds even here, where 1000000 by 16 is shrunk one way and enlarged
        // the other.
        EXPECT_EQ(fetched.image->size(), QSize(85, 85));
    }
}

// Past its budget a decode stops and says why; a budget of nothing runs out at the first
// piece read.
TEST_F(ImageFromUrlTest, ADecodePastItsBudgetFails) {
    const FetchedImage fetched = fetch_image(server->url("/logo.png"), 85, 85, trusted(), nullptr,
                                             std::chrono::milliseconds(0));
    EXPECT_FALSE(fetched.image.has_value());
    EXPECT_EQ(fetched.failure, "decoding and resizing the image took longer than 0 ms");
    // image_failure_line builds the text without a line break.
    EXPECT_EQ(image_failure_line(server->url("/logo.png"), fetched.failure),
              "Error loading image from URL " + server->url("/logo.png") +
                  ": decoding and resizing the image took longer than 0 ms");
}

TEST_F(ImageFromUrlTest, BadSizeIsAFailureLineNotAnException) {
    StdoutCapture out;
    // The picture itself is good, so the width of 0 is what fails. The resizer's complaint must
    // come back as an empty result and a printed line; an exception would end the test.
    EXPECT_FALSE(load_image_from_url(server->url("/logo.png"), 0, 85, trusted()).has_value());
    EXPECT_EQ(out.text(), "Error loading image from URL " + server->url("/logo.png") +
                              ": resize target must be at least 1 by 1 pixels\n");
}

}  // namespace
