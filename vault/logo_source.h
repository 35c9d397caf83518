#pragma once

#include <string>

#include "asset_urls.h"
#include "http_get.h"

// Where the vault window fetches its logo: the configured asset host unless told otherwise.
struct LogoSource {
    std::string url = logo_url();
    HttpOptions options = asset_http_options();
};
