#pragma once

#include <QImage>
#include <optional>
#include <string>

#include "common/net/asset_urls.h"
#include "common/net/http_get.h"

// Fetches the image at `image_url` (one HTTPS GET), decodes it in any format Qt reads and
// resizes it to exactly `width` by `height` with Lanczos-3, keeping transparency. On any
// failure (no connection, status 400 or above, a body that is not an image, ...) writes
// "Error loading image from URL {image_url}: {reason}" to standard output and gives nothing.
// Never throws.
std::optional<QImage> load_image_from_url(const std::string& image_url, int width = 85,
                                          int height = 85,
                                          const HttpOptions& options = asset_http_options());
