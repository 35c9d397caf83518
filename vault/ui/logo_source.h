#pragma once

#include <string>

#include "common/net/asset_urls.h"
#include "common/net/http_get.h"

// Where the vault window fetches its logo: the configured asset host unless told otherwise.
struct LogoSource {
    std::string url = logo_url();
    HttpOptions options = asset_http_options();
};
