/*
 * Fetches a picture over HTTP, decodes it, resizes it and turns failures into text.
 * fetch_and_resize does the work and throws on trouble; fetch_image catches whatever is thrown and
 * returns an image or a reason; load_image_from_url adds the diagnostic line. One cancel flag
 * serves all stages: http_get takes it directly, the decoder and the resampler ask it through a
 * StopCheck.
 */
#include "common/image/image_from_url.h"

#include <QImageReader>
#include <exception>
#include <stdexcept>

#include "common/image/image_decode.h"
#include "common/image/lanczos.h"
#include "common/text/diagnostic_line.h"

namespace {

struct LoadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

QImage fetch_and_resize(const std::string& url, int width, int height, const HttpOptions& options,
                        CancelFlag* cancel) {
    const HttpResponse response = http_get(url, options, cancel);
    const StopCheck stop = [cancel] { return cancel != nullptr && cancel->cancelled(); };
    // Asked before the response is judged, so that a cancelled fetch is reported as cancelled and
    // not as an HTTP or transfer error.
    if (stop()) {
        throw DecodeCancelled();
    }
    if (!response.ok()) {
        throw LoadError(response.error);
    }
    if (response.status >= 400) {
        throw LoadError("HTTP status " + std::to_string(response.status));
    }
    return lanczos::resize(decode_image(response.body, stop), width, height, stop);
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
    // Listing the formats makes Qt load its plugins; the static limits this to the first call.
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
    // A member of a local is not moved implicitly on return; without the move the optional would
    // be copied.
    return std::move(fetched.image);
}
