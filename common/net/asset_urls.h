#pragma once

#include <string>
#include <string_view>

#include "common/net/http_get.h"

// The base URL with `path` appended; a trailing '/' of the base is not doubled.
std::string join_asset_url(std::string_view base_url, std::string_view path);

// Full URLs of the logo and the click sound on the configured asset host.
std::string logo_url();
std::string sound_url();

// Fetch options for the asset host: its CA file, the standard time and size limits.
HttpOptions asset_http_options();
