/*
 * Builds the asset URLs and fetch options from the constants in asset_config.
 */
#include "common/net/asset_urls.h"

#include "common/net/asset_config.h"

std::string join_asset_url(std::string_view base_url, std::string_view path) {
    // Strips every trailing slash: "base//" with "a.png" or "/a.png" gives "base/a.png", and with
    // an empty path "base".
    while (!base_url.empty() && base_url.back() == '/') {
        base_url.remove_suffix(1);
    }
    std::string url(base_url);
    if (!path.empty() && path.front() != '/') {
        url += '/';
    }
    url += path;
    return url;
}

std::string logo_url() {
    return join_asset_url(asset_config::base_url, asset_config::logo_path);
}

std::string sound_url() {
    return join_asset_url(asset_config::base_url, asset_config::sound_path);
}

HttpOptions asset_http_options() {
    HttpOptions options;
    options.ca_file = std::string(asset_config::ca_file);
    return options;
}
