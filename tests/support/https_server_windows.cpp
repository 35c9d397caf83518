// The test server started as a peer of its own, announcing itself through a file in its
// folder; removing the folder stops it.
#include <winsock2.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "tests/support/https_server.h"
#include "tests/support/https_server_process.h"
#include "tests/support/peer_paths.h"

namespace fs = std::filesystem;

namespace {

// Hands out the announcement one line per call, from a file that the first call waits for and
// reads whole. It holds no handle to the server, so destroying it stops nothing; that is left to
// the removal of the folder.
class AnnouncingServer : public HttpsServerProcess {
  public:
    explicit AnnouncingServer(fs::path announce_file) : file_(std::move(announce_file)) {}

    std::string read_line() override {
        if (!read_) {
            wait_for_announcement();
        }
        // An announcement with too few lines ends in this exception, as the file is not read
        // again.
        if (next_ >= lines_.size()) {
            throw std::runtime_error("the HTTPS test server said nothing more");
        }
        return lines_[next_++];
    }

  private:
    // The server writes the whole announcement under its final name at once.
    void wait_for_announcement() {
        // The limit runs from the first read_line, not from the start of the server.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!fs::exists(file_)) {
            if (std::chrono::steady_clock::now() > deadline) {
                throw std::runtime_error("the HTTPS test server did not start in time");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::ifstream in(file_, std::ios::binary);
        // getline cuts at the line feed only and the file is open in binary mode, so a carriage
        // return would stay in the line and spoil the comparison with "ready".
        for (std::string line; std::getline(in, line);) {
            lines_.push_back(line);
        }
        // Set only once the lines are in, so a call after a timeout waits afresh.
        read_ = true;
    }

    fs::path file_;
    std::vector<std::string> lines_;
    // Index in lines_ of the next line to hand out.
    std::size_t next_ = 0;
    bool read_ = false;
};

}  // namespace

std::unique_ptr<HttpsServerProcess> start_https_server_process(
    const fs::path& state_dir, const std::vector<std::string>& names) {
    const fs::path announce_file = state_dir / "announce.txt";
    // The peer gets its own names for the folder and the file, while the object returned below
    // watches the same file under its local name.
    std::vector<std::string> argv = {PEER_PYTHON, HTTPS_TEST_SERVER_SCRIPT, peer_path(state_dir),
                                     "--announce", peer_path(announce_file)};
    argv.insert(argv.end(), names.begin(), names.end());
    start_detached_peer(argv);
    return std::make_unique<AnnouncingServer>(announce_file);
}

int closed_local_port() {
    WSADATA data;
    // Winsock must be started before the first socket call. Startups are counted, so each way out
    // after this one pairs it with a WSACleanup.
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        throw std::runtime_error("cannot start Winsock");
    }
    const SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket == INVALID_SOCKET) {
        WSACleanup();
        throw std::runtime_error("cannot open a socket");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose; getsockname reads the choice back.
    address.sin_port = 0;
    int length = sizeof address;
    // The outcome is kept in a flag so that the socket and Winsock are released once, before
    // either the throw or the return.
    const bool found = ::bind(socket, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                       ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    closesocket(socket);  // bound but never listening, so now nothing is there
    WSACleanup();
    if (!found) {
        throw std::runtime_error("cannot find a free port");
    }
    return ntohs(address.sin_port);
}
