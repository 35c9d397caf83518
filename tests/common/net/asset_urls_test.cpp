/*
 * Pins how asset addresses and fetch options are formed: join_asset_url() merges a base and a
 * path, logo_url() and sound_url() give fixed paths on the configured host, and
 * asset_http_options() adds the configured CA file to the default limits. Nothing is fetched.
 */
#include "common/net/asset_urls.h"

#include <gtest/gtest.h>

#include "common/net/asset_config.h"

namespace {

TEST(AssetUrls, JoinPutsExactlyOneSlashBetweenBaseAndPath) {
    struct Case {
        const char* base;
        const char* path;
        const char* url;
    };
    // Covers a base with no, one and two trailing slashes, a base with its own path, and a path
    // without a leading slash.
    const Case cases[] = {
        {"https://127.0.0.1:8443", "/a/b.png", "https://127.0.0.1:8443/a/b.png"},
        {"https://127.0.0.1:8443/", "/a/b.png", "https://127.0.0.1:8443/a/b.png"},
        {"https://host.example//", "/a", "https://host.example/a"},
        {"https://host.example/prefix", "/a", "https://host.example/prefix/a"},
        {"https://host.example", "a", "https://host.example/a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(join_asset_url(c.base, c.path), c.url);
    }
}

TEST(AssetUrls, LogoAndSoundAreTheFixedPathsOnTheConfiguredHost) {
    // Joining an empty path yields the base as the function normalises it, so the expected
    // addresses follow whatever host is configured.
    const std::string base = join_asset_url(asset_config::base_url, "");
    EXPECT_EQ(logo_url(), base + "/Pernwick/Morvishware-Logo/main/MorvishwareLogo.png");
    EXPECT_EQ(sound_url(), base + "/Pernwick/Morvishware-Logo/main/button_click.mp3");
    EXPECT_EQ(logo_url().rfind("https://", 0), 0u);
}

TEST(AssetUrls, FetchOptionsUseTheConfiguredCaAndStandardLimits) {
    const HttpOptions options = asset_http_options();
    EXPECT_EQ(options.ca_file, asset_config::ca_file);
    // Compared with a default HttpOptions rather than with numbers, so a change of the defaults
    // needs no change here.
    EXPECT_EQ(options.total_timeout, HttpOptions{}.total_timeout);
    EXPECT_EQ(options.connect_timeout, HttpOptions{}.connect_timeout);
    EXPECT_EQ(options.max_body_bytes, HttpOptions{}.max_body_bytes);
}

}  // namespace
