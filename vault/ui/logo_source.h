#pragma once

#include <string>

#include "common/net/asset_urls.h"
#include "common/net/http_get.h"
#include "common/ui/first_shown.h"

// Where the vault window fetches its logo: the configured asset host unless told otherwise.
// The fetch (and the loading of libcurl with it) begins once the first question is on screen,
// so that it does not slow that question down; the user's answers leave it ample time before
// the window shows.
struct LogoSource {
    std::string url = logo_url();
    HttpOptions options = asset_http_options();
    FetchStart start = FetchStart::once_any_window_exposed;
};
