/*
 * Listens on a free loopback port so that a client can connect but gets no reply to its TLS
 * handshake. The constructor binds and looks up the port, url names it, and accept_one takes
 * connections that stay open until the destructor. On Windows, the Winsock start-up is paired with
 * a cleanup in the destructor or in the constructor's failure path.
 */
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <stdexcept>
#include <string>
#include <vector>

// A host that takes connections and never says a word, not even its TLS greeting.
class SilentHost {
  public:
#ifdef _WIN32
    using Socket = SOCKET;
    static constexpr Socket no_socket = INVALID_SOCKET;
    using Length = int;
#else
    using Socket = int;
    static constexpr Socket no_socket = -1;
    using Length = socklen_t;
#endif

    SilentHost() {
#ifdef _WIN32
        WSADATA data;
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
            throw std::runtime_error("cannot start Winsock");
        }
#endif
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        Length length = sizeof address;
        // The port in address is still 0, so bind picks a free one and getsockname writes it back
        // for port_.
        if (listener_ == no_socket ||
            bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(listener_, 4) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            close_socket(listener_);
#ifdef _WIN32
            WSACleanup();
#endif
            throw std::runtime_error("cannot listen on 127.0.0.1");
        }
        port_ = ntohs(address.sin_port);
    }
    // A copy would close the same sockets a second time.
    SilentHost(const SilentHost&) = delete;
    SilentHost& operator=(const SilentHost&) = delete;
    ~SilentHost() {
        for (const Socket accepted : accepted_) {
            close_socket(accepted);
        }
        close_socket(listener_);
#ifdef _WIN32
        WSACleanup();
#endif
    }
    int port() const {
        return port_;
    }
    std::string url() const {
        return "https://127.0.0.1:" + std::to_string(port_) + "/logo.png";
    }
    // Whether a client has connected and not yet been taken by accept_one.
    bool connection_waiting() const {
        // A listening socket counts as readable while a connection is queued; the zero timeout
        // makes select return at once.
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(listener_, &readable);
        timeval now{};
        return select(int(listener_) + 1, &readable, nullptr, nullptr, &now) > 0;
    }
    // Blocks until a client has connected: from then on the client waits for an answer.
    void accept_one() {
        // Keeping the socket holds the connection open; closing it would end the client's wait.
        accepted_.push_back(accept(listener_, nullptr, nullptr));
    }

  private:
    static void close_socket(Socket socket) {
        // The listener is still no_socket when socket() itself failed.
        if (socket == no_socket) {
            return;
        }
#ifdef _WIN32
        closesocket(socket);
#else
        close(socket);
#endif
    }

    Socket listener_ = no_socket;
    int port_ = 0;
    std::vector<Socket> accepted_;
};
