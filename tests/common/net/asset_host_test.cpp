// The development asset host (tools/asset-host.py) serves the committed assets at the paths
// both programs fetch, to a client that trusts the CA it made.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/net/asset_config.h"
#include "common/net/asset_urls.h"
#include "common/net/http_get.h"
#include "tests/support/child_process.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps line endings as they are, so the result can be compared with a response body
// byte for byte.
std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string after(const std::string& line, const std::string& prefix) {
    EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
    // The check above does not stop the test, so a line shorter than the prefix still gets here;
    // substr() would throw on it, and an empty string is returned instead.
    return line.size() >= prefix.size() ? line.substr(prefix.size()) : std::string();
}

// The host, started on a free port with its state in `state_dir`.
struct AssetHost {
    ChildProcess process;
    std::string ca_file;
    std::string base_url;

    explicit AssetHost(const fs::path& state_dir)
        : process({PEER_PYTHON, std::string(SOURCE_DIR) + "/tools/asset-host.py", "--port", "0",
                   "--state-dir", state_dir.string()}) {
        // The host prints the CA line first and the serving line second, and the reads must keep
        // that order. With port 0 the address is known only from that second line.
        ca_file = after(process.read_line(), "CA file: ");
        const std::string serving = process.read_line();
        // Takes what follows the last " at ", which is four characters long.
        base_url = serving.substr(serving.rfind(" at ") + 4);
    }
};

class AssetHostTest : public ::testing::Test {
  protected:
    fs::path state_dir;

    void SetUp() override {
        // mkdtemp() replaces the X characters in place, so it needs a writable string, which then
        // holds the real directory name.
        std::string pattern = (fs::temp_directory_path() / "asset-host-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        state_dir = pattern;
    }
    void TearDown() override { fs::remove_all(state_dir); }
};

TEST_F(AssetHostTest, ServesTheLogoAndTheSoundAtTheirPaths) {
    AssetHost host(state_dir);
    EXPECT_EQ(host.ca_file, (state_dir / "ca.pem").string());
    EXPECT_EQ(host.base_url.rfind("https://127.0.0.1:", 0), 0u) << host.base_url;
    HttpOptions options;
    options.ca_file = host.ca_file;

    const fs::path assets = fs::path(SOURCE_DIR) / "assets";
    for (const std::string_view path : {asset_config::logo_path, asset_config::sound_path}) {
        SCOPED_TRACE(path);
        const HttpResponse response = http_get(join_asset_url(host.base_url, path), options);
        ASSERT_TRUE(response.ok()) << response.error;
        EXPECT_EQ(response.status, 200);
        // The URL path starts with a slash, and joining an absolute path to assets would discard
        // the left side; relative_path() removes the slash first.
        EXPECT_EQ(response.body, file_bytes(assets / fs::path(path).relative_path()));
    }
}

TEST_F(AssetHostTest, ServesNothingButFilesUnderAssets) {
    AssetHost host(state_dir);
    HttpOptions options;
    options.ca_file = host.ca_file;
    // Two of these are directories and one is a missing file. The rest are percent-encoded: %2e%2e
    // stands for .. and %2f for a slash, so once decoded they point outside assets.
    const char* paths[] = {
        "/",
        "/Pernwick/Morvishware-Logo/main/",
        "/Pernwick/Morvishware-Logo/main/nothing.png",
        "/%2e%2e/tools/asset-host.py",
        "/Pernwick/%2e%2e/%2e%2e/README.md",
        "/%2fetc%2fhostname",
    };
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        const HttpResponse response = http_get(join_asset_url(host.base_url, path), options);
        // ok() means that an answer arrived, whatever its status, so a 404 passes here and is
        // checked separately.
        ASSERT_TRUE(response.ok()) << response.error;
        EXPECT_EQ(response.status, 404);
    }
}

TEST_F(AssetHostTest, KeepsItsCaAcrossRestarts) {
    std::string first_ca;
    {
        AssetHost host(state_dir);
        // The contents are kept rather than the path, since both runs share a state directory. The
        // inner scope ends the first host object before the second starts.
        first_ca = file_bytes(host.ca_file);
    }
    AssetHost again(state_dir);
    EXPECT_EQ(file_bytes(again.ca_file), first_ca);
    HttpOptions options;
    options.ca_file = again.ca_file;
    const HttpResponse response =
        http_get(join_asset_url(again.base_url, asset_config::logo_path), options);
    EXPECT_TRUE(response.ok()) << response.error;
    EXPECT_EQ(response.status, 200);
}

}  // namespace
