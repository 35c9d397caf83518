/*
 * Runs the test server as a child process and deals with it through its announcement lines, its
 * URLs and files in a shared folder. The constructor waits for the announcements, so the port and
 * CA paths are known once it returns. After that, put and open_gate write files below dir_, while
 * the URL methods only build strings and send nothing.
 */
#include "tests/support/https_server.h"

#include <fstream>
#include <stdexcept>

#include "tests/support/https_server_process.h"
#include "tests/support/peer_paths.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Gives what follows the key and one space: "port 8443" with key "port" gives "8443". A different
// key throws.
std::string value_of(const std::string& line, std::string_view key) {
    if (line.size() <= key.size() || line.compare(0, key.size(), key) != 0 ||
        line[key.size()] != ' ') {
        throw std::runtime_error("HTTPS test server said '" + line + "', expected " +
                                 std::string(key));
    }
    return line.substr(key.size() + 1);
}

}  // namespace

HttpsTestServer::HttpsTestServer(std::vector<std::string> names)
    : dir_(make_temp_folder("https-test")) {
    try {
        process_ = start_https_server_process(dir_, names);
        // The lines must come in the order port, ca_file, unrelated_ca_file, ready.
        port_ = std::stoi(value_of(process_->read_line(), "port"));
        ca_file_ = local_path_of_peer(value_of(process_->read_line(), "ca_file")).string();
        unrelated_ca_file_ =
            local_path_of_peer(value_of(process_->read_line(), "unrelated_ca_file")).string();
        if (const std::string line = process_->read_line(); line != "ready") {
            throw std::runtime_error("HTTPS test server said '" + line + "', expected ready");
        }
    } catch (...) {
        // ~HttpsTestServer does not run after a throw here, so the server is stopped and then its
        // folder removed. The error_code overload keeps a failed removal from replacing the
        // exception being rethrown.
        process_.reset();
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
        throw;
    }
}

HttpsTestServer::~HttpsTestServer() {
    process_.reset();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
}

std::string HttpsTestServer::url(std::string_view path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void HttpsTestServer::put(std::string_view path, std::string_view bytes) {
    // relative_path drops the leading '/', since appending an absolute path would replace the
    // folder: "/a/b.png" becomes root/a/b.png.
    const fs::path file = dir_ / "root" / fs::path(path).relative_path();
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

std::string HttpsTestServer::status_url(int status) const {
    return url("/_test/status/" + std::to_string(status));
}

std::string HttpsTestServer::redirect_url(std::string_view path) const {
    return url("/_test/redirect?to=" + std::string(path));
}

std::string HttpsTestServer::redirect_to_http_url(std::string_view path) const {
    return url("/_test/redirect-http?to=" + std::string(path));
}

std::string HttpsTestServer::stall_url() const {
    return url("/_test/stall");
}

std::string HttpsTestServer::gated_url(std::string_view gate, std::string_view target) const {
    return url("/_test/gate?name=" + std::string(gate) + "&to=" + std::string(target));
}

void HttpsTestServer::open_gate(std::string_view gate) {
    // A gate is opened by creating an empty file of its name; the gates folder must already exist.
    const fs::path file = dir_ / "gates" / std::string(gate);
    std::ofstream out(file);
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

std::string HttpsTestServer::bytes_url(std::size_t count, bool with_length) const {
    return url("/_test/bytes?n=" + std::to_string(count) + "&length=" + (with_length ? "1" : "0"));
}
