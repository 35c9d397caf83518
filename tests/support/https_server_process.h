#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// The Python side of HttpsTestServer, one file per platform.
class HttpsServerProcess {
  public:
    virtual ~HttpsServerProcess() = default;
    // The server's next announcement line ("port N", "ca_file F", ..., "ready"). Throws
    // std::runtime_error when none comes in time.
    virtual std::string read_line() = 0;
};

// Starts https_test_server.py on `state_dir` for the certificate `names`. The server stops
// when the object is destroyed or, at the latest, when `state_dir` is removed.
std::unique_ptr<HttpsServerProcess> start_https_server_process(
    const std::filesystem::path& state_dir, const std::vector<std::string>& names);
