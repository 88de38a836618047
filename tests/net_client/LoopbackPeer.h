#pragma once
// A small server on loopback for the connector's TCP transport: it listens on 127.0.0.1 (a port
// the system picks), accepts one connection on a thread of its own and runs a script on it with
// blocking calls, each bounded in time. Results a script writes are read after Join.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "sdk/VesperWire.h"

namespace loopback {

constexpr int kWaitMs = 3000;

// Waits until fd is readable; false on time-out.
inline bool Readable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    int r;
    do r = ::poll(&p, 1, timeoutMs);
    while (r < 0 && errno == EINTR);
    return r > 0;
}

inline bool ReadExact(int fd, void* buffer, size_t n, int timeoutMs = kWaitMs) {
    auto* p = static_cast<unsigned char*>(buffer);
    size_t got = 0;
    while (got < n) {
        if (!Readable(fd, timeoutMs)) return false;
        ssize_t r = ::recv(fd, p + got, n - got, 0);
        if (r <= 0) return false;
        got += (size_t)r;
    }
    return true;
}

inline bool WriteAll(int fd, const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    size_t sent = 0;
    while (sent < n) {
        ssize_t r = ::send(fd, p + sent, n - sent, MSG_NOSIGNAL);
        if (r <= 0) return false;
        sent += (size_t)r;
    }
    return true;
}

inline bool ReadFrame(int fd, std::string* frame) {
    unsigned char head[4];
    if (!ReadExact(fd, head, 4)) return false;
    uint32_t n = NVesper::wire::GetU32(head);
    if (n > NVesper::wire::kMaxFrame) return false;
    frame->assign(n, 0);
    return n == 0 || ReadExact(fd, frame->data(), n);
}

inline bool ReadHello(int fd, NVesper::wire::Hello* hello) {
    std::string f;
    return ReadFrame(fd, &f) &&
           NVesper::wire::DecodeHello(reinterpret_cast<const unsigned char*>(f.data()), f.size(), hello);
}

inline bool SendAnswer(int fd, int32_t code) {
    std::vector<unsigned char> b;
    NVesper::wire::PutU32(b, (uint32_t)code);
    return WriteAll(fd, b.data(), b.size());
}

inline bool SendFrame(int fd, const std::string& payload) {
    std::vector<unsigned char> b;
    NVesper::wire::AppendFrame(b, payload.data(), payload.size());
    return WriteAll(fd, b.data(), b.size());
}

// How the client's end went: "eof" (it closed after reading everything), "reset" (it closed with
// bytes unread), "open" (nothing within the time).
inline std::string WaitClosed(int fd, int timeoutMs = kWaitMs) {
    char sink[256];
    for (int i = 0; i < 1000; ++i) {
        if (!Readable(fd, timeoutMs)) return "open";
        ssize_t r = ::recv(fd, sink, sizeof sink, 0);
        if (r == 0) return "eof";
        if (r < 0) return errno == ECONNRESET ? "reset" : "error";
    }
    return "open";
}

class Peer {
public:
    using Script = std::function<void(int fd)>;

    explicit Peer(Script script) {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listen_, 4) != 0 || ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this, script = std::move(script)] {
            if (!Readable(listen_, kWaitMs)) return;
            int fd = ::accept(listen_, nullptr, nullptr);
            if (fd < 0) return;
            script(fd);
            ::close(fd);
        });
    }
    ~Peer() {
        Join();
        if (listen_ >= 0) ::close(listen_);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // 0 when listening failed.
    uint16_t Port() const { return port_; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
    void Join() {
        if (thread_.joinable()) thread_.join();
    }

private:
    int listen_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
};

// A loopback port that nobody listens on.
inline uint16_t ClosedPort() {
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    uint16_t port = 0;
    if (s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    if (s >= 0) ::close(s);
    return port;
}

}  // namespace loopback
