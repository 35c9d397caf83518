#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class HttpsServerProcess;

// A real HTTPS server on 127.0.0.1 and a free port, for the tests (https_test_server.py run
// by the system's Python). It makes a fresh CA and a certificate signed by it in a temporary
// folder, removed again at the end. Throws std::runtime_error when it cannot start.
class HttpsTestServer {
  public:
    // Host names and IP addresses the server's certificate is for.
    explicit HttpsTestServer(std::vector<std::string> names = {"127.0.0.1", "localhost"});
    ~HttpsTestServer();
    HttpsTestServer(const HttpsTestServer&) = delete;
    HttpsTestServer& operator=(const HttpsTestServer&) = delete;

    int port() const { return port_; }
    // CA that signed the server's certificate, and one that did not.
    const std::string& ca_file() const { return ca_file_; }
    const std::string& unrelated_ca_file() const { return unrelated_ca_file_; }

    // "https://127.0.0.1:PORT" followed by `path` (which starts with '/').
    std::string url(std::string_view path) const;

    // From now on GET `path` answers 200 with `bytes`.
    void put(std::string_view path, std::string_view bytes);

    // Answers `status` with a short text body.
    std::string status_url(int status) const;
    // 302 to `path` on this server, over https / over plain http.
    std::string redirect_url(std::string_view path) const;
    std::string redirect_to_http_url(std::string_view path) const;
    // Takes the request and never answers.
    std::string stall_url() const;
    // 200 with `count` bytes, announced by Content-Length or (false) delimited by the close.
    std::string bytes_url(std::size_t count, bool with_length) const;
    // Takes the request and answers as `target` (a path of this server, without a query) does,
    // once open_gate(`gate`) has been called; gives answer times to the test.
    std::string gated_url(std::string_view gate, std::string_view target) const;
    void open_gate(std::string_view gate);

  private:
    std::filesystem::path dir_;
    std::unique_ptr<HttpsServerProcess> process_;
    int port_ = 0;
    std::string ca_file_;
    std::string unrelated_ca_file_;
};

// A port on 127.0.0.1 that nothing listens on (it was free a moment ago).
int closed_local_port();
