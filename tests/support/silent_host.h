#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

// A host that takes connections and never says a word, not even its TLS greeting.
class SilentHost {
  public:
    SilentHost() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(listener_, 4) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("cannot listen on 127.0.0.1");
        }
        port_ = ntohs(address.sin_port);
    }
    SilentHost(const SilentHost&) = delete;
    SilentHost& operator=(const SilentHost&) = delete;
    ~SilentHost() {
        for (const int fd : accepted_) {
            close(fd);
        }
        close(listener_);
    }
    std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/logo.png"; }
    // Blocks until a client has connected: from then on the client waits for an answer.
    void accept_one() { accepted_.push_back(accept(listener_, nullptr, nullptr)); }

  private:
    int listener_ = -1;
    int port_ = 0;
    std::vector<int> accepted_;
};
