#include "common/image/image_from_url.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <exception>
#include <mutex>
#include <stdexcept>

#include "common/image/lanczos.h"
#include "common/text/diagnostic_line.h"

namespace {

// Qt refuses to allocate more than this for one decoded image: max_image_side squared at
// 4 bytes a pixel, as a second guard for formats whose header does not tell the size.
constexpr int allocation_limit_mib = max_image_side / 1024 * max_image_side / 1024 * 4;

struct LoadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

QImage decode(const std::string& bytes) {
    QByteArray data = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    // A process-wide setting: set once, so fetches on several threads never race on it.
    static std::once_flag limit_set;
    std::call_once(limit_set, [] { QImageReader::setAllocationLimit(allocation_limit_mib); });
    QImageReader reader(&buffer);  // the format is told by the content, not by the URL
    // Reads the header only; a picture declaring a huge size is refused before decoding.
    const QSize declared = reader.size();
    if (declared.width() > max_image_side || declared.height() > max_image_side) {
        throw LoadError("image of " + std::to_string(declared.width()) + " by " +
                        std::to_string(declared.height()) + " pixels is larger than " +
                        std::to_string(max_image_side) + " by " + std::to_string(max_image_side));
    }
    QImage image = reader.read();
    if (image.isNull()) {
        throw LoadError("cannot decode the response as an image: " +
                        reader.errorString().toStdString());
    }
    return image;
}

QImage fetch_and_resize(const std::string& url, int width, int height, const HttpOptions& options,
                        CancelFlag* cancel) {
    const HttpResponse response = http_get(url, options, cancel);
    if (!response.ok()) {
        throw LoadError(response.error);
    }
    if (response.status >= 400) {
        throw LoadError("HTTP status " + std::to_string(response.status));
    }
    return lanczos::resize(decode(response.body), width, height);
}

}  // namespace

FetchedImage fetch_image(const std::string& image_url, int width, int height,
                         const HttpOptions& options, CancelFlag* cancel) {
    FetchedImage fetched;
    try {
        fetched.image = fetch_and_resize(image_url, width, height, options, cancel);
    } catch (const std::exception& e) {
        fetched.failure = e.what();
    } catch (...) {
        fetched.failure = "unexpected failure";
    }
    return fetched;
}

void load_image_plugins() {
    static const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    (void)formats;
}

std::string image_failure_line(const std::string& image_url, const std::string& failure) {
    return "Error loading image from URL " + image_url + ": " + failure;
}

std::optional<QImage> load_image_from_url(const std::string& image_url, int width, int height,
                                          const HttpOptions& options) {
    FetchedImage fetched = fetch_image(image_url, width, height, options);
    if (!fetched.image) {
        write_diagnostic_line(image_failure_line(image_url, fetched.failure));
    }
    return std::move(fetched.image);
}
