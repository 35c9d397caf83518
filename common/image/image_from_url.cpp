/*
 * Turns a URL into a resized picture in stages: HTTP GET, status check, PNG decode, Lanczos
 * resize. The inner function throws at whichever stage fails; fetch_image catches that and hands
 * back either a picture or a text, and load_image_from_url prints the text. One stop check, built
 * after the download, is shared by the decoder and the resizer, so a cancel and a spent time
 * budget end both through the same exception.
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

std::string budget_text(std::chrono::milliseconds budget) {
    return "decoding and resizing the image took longer than " + std::to_string(budget.count()) +
           " ms";
}

QImage fetch_and_resize(const std::string& url, int width, int height, const HttpOptions& options,
                        CancelFlag* cancel, std::chrono::milliseconds budget) {
    const HttpResponse response = http_get(url, options, cancel);
    // Asked before the response is looked at, so that a cancelled fetch is reported as cancelled
    // and not as whatever error the response holds.
    if (cancel != nullptr && cancel->cancelled()) {
        throw DecodeCancelled();
    }
    if (!response.ok()) {
        throw LoadError(response.error);
    }
    if (response.status >= 400) {
        throw LoadError("HTTP status " + std::to_string(response.status));
    }
    // The budget starts here, so a slow download uses none of it.
    const auto deadline = std::chrono::steady_clock::now() + budget;
    bool out_of_time = false;
    const StopCheck stop = [cancel, deadline, &out_of_time] {
        if (cancel != nullptr && cancel->cancelled()) {
            return true;
        }
        // Set only by the deadline and kept once true: the catch below reads it to tell a spent
        // budget from a cancel.
        out_of_time = out_of_time || std::chrono::steady_clock::now() >= deadline;
        return out_of_time;
    };
    try {
        return lanczos::resize(decode_image(response.body, stop), width, height, stop);
    } catch (const DecodeCancelled&) {
        // When both have happened, the cancel wins and the exception goes on unchanged.
        if (out_of_time && !(cancel != nullptr && cancel->cancelled())) {
            throw LoadError(budget_text(budget));
        }
        throw;
    }
}

}  // namespace

FetchedImage fetch_image(const std::string& image_url, int width, int height,
                         const HttpOptions& options, CancelFlag* cancel,
                         std::chrono::milliseconds budget) {
    FetchedImage fetched;
    try {
        fetched.image = fetch_and_resize(image_url, width, height, options, cancel, budget);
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
