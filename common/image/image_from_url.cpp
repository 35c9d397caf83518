#include "common/image/image_from_url.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <exception>
#include <stdexcept>

#include "common/image/lanczos.h"
#include "common/text/diagnostic_line.h"

namespace {

struct LoadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

QImage decode(const std::string& bytes) {
    QByteArray data = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);  // the format is told by the content, not by the URL
    QImage image = reader.read();
    if (image.isNull()) {
        throw LoadError("cannot decode the response as an image: " +
                        reader.errorString().toStdString());
    }
    return image;
}

QImage fetch_and_resize(const std::string& url, int width, int height, const HttpOptions& options) {
    const HttpResponse response = http_get(url, options);
    if (!response.ok()) {
        throw LoadError(response.error);
    }
    if (response.status >= 400) {
        throw LoadError("HTTP status " + std::to_string(response.status));
    }
    return lanczos::resize(decode(response.body), width, height);
}

}  // namespace

std::optional<QImage> load_image_from_url(const std::string& image_url, int width, int height,
                                          const HttpOptions& options) {
    std::string reason;
    try {
        return fetch_and_resize(image_url, width, height, options);
    } catch (const std::exception& e) {
        reason = e.what();
    } catch (...) {
        reason = "unexpected failure";
    }
    write_diagnostic_line("Error loading image from URL " + image_url + ": " + reason);
    return std::nullopt;
}
