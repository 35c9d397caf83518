#pragma once

#include <QImage>
#include <chrono>
#include <optional>
#include <string>

#include "common/net/asset_urls.h"
#include "common/net/http_get.h"
#include "common/tasks/cancel_flag.h"

// An image fetched and resized, or why not.
struct FetchedImage {
    std::optional<QImage> image;
    std::string failure;  // set when `image` is empty
};

// How long decoding and resizing one picture may take together: a 4096 by 4096 logo takes a
// fraction of a second, so only a picture made to be slow runs into it.
inline constexpr std::chrono::milliseconds draw_time_budget{5000};

// Fetches the image at `image_url` (one HTTPS GET), checks its declared size (see
// decode_image), decodes it as a PNG and resizes it to exactly `width` by `height` with
// Lanczos-3, keeping transparency. Writes nothing, never throws, and may run on any thread
// (QImage only, no pixmaps). Once `cancel` is cancelled the fetch, the decoding and the
// resampling stop soon, and the failure says it was cancelled; once `budget` has passed since
// the decoding began, they stop the same way and the failure says the budget ran out.
FetchedImage fetch_image(const std::string& image_url, int width, int height,
                         const HttpOptions& options, CancelFlag* cancel = nullptr,
                         std::chrono::milliseconds budget = draw_time_budget);

// Loads Qt's image format plugins on the calling thread. Call it on the window thread before
// fetch_image first runs on another: finding the plugins filters file names with regular
// expressions, and the MinGW run-time frees the per-thread state that leaves behind wrongly
// when a thread ends, which crashes Windows builds as the worker thread finishes.
void load_image_plugins();

// The diagnostic line for a failed fetch_image: "Error loading image from URL {url}: {failure}".
std::string image_failure_line(const std::string& image_url, const std::string& failure);

// fetch_image, and on any failure (no connection, status 400 or above, a body that is not an
// image or is too large, ...) writes image_failure_line to standard output and gives nothing.
std::optional<QImage> load_image_from_url(const std::string& image_url, int width = 85,
                                          int height = 85,
                                          const HttpOptions& options = asset_http_options());
