// The test server as a child process whose announcements come on its standard output; closing
// its standard input stops it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "tests/support/child_process.h"
#include "tests/support/https_server.h"
#include "tests/support/https_server_process.h"

namespace {

// Adapts ChildProcess to the interface HttpsTestServer reads from. Destroying it destroys child_,
// which closes the server's input, sends SIGTERM and waits, so the server has ended before its
// folder is removed. Each read_line has ChildProcess's default limit of 60 seconds.
class ChildServer : public HttpsServerProcess {
  public:
    explicit ChildServer(const std::vector<std::string>& argv) : child_(argv) {}
    std::string read_line() override { return child_.read_line(); }

  private:
    ChildProcess child_;
};

}  // namespace

std::unique_ptr<HttpsServerProcess> start_https_server_process(
    const std::filesystem::path& state_dir, const std::vector<std::string>& names) {
    std::vector<std::string> argv = {PEER_PYTHON, HTTPS_TEST_SERVER_SCRIPT, state_dir.string()};
    argv.insert(argv.end(), names.begin(), names.end());
    return std::make_unique<ChildServer>(argv);
}

int closed_local_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw std::runtime_error("cannot open a socket");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the system to pick a free port; getsockname then replaces it in address with the
    // one chosen.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    // A failed bind skips getsockname, and either failure closes the socket before the throw.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("cannot find a free port");
    }
    ::close(fd);  // bound but never listening, so now nothing is there
    // The port is held in network byte order.
    return ntohs(address.sin_port);
}
