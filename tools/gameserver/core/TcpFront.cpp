#include "TcpFront.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace gameserver {

struct TcpFront::Conn : public Connection {
    int fd = -1;
    bool helloSeen = false;
    bool closing = false;  // close once everything queued is written
    bool broken = false;
    NVesper::wire::FrameReader reader;
    std::string out;

    void Answer(int32_t code) override {
        std::vector<unsigned char> b;
        NVesper::wire::PutU32(b, uint32_t(code));
        SendRaw(b.data(), b.size());
    }
    void Send(const void* data, size_t size) override {
        std::vector<unsigned char> b;
        NVesper::wire::AppendFrame(b, data, size);
        SendRaw(b.data(), b.size());
    }
    void SendRaw(const void* data, size_t size) override {
        if (closing || broken) return;
        out.append(static_cast<const char*>(data), size);
    }
    void Close(int) override { closing = true; }
    // Writes what it can; false when the socket broke.
    bool Flush() {
        while (!out.empty()) {
            const ssize_t n = ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
            if (n > 0) {
                out.erase(0, size_t(n));
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
            return false;
        }
        return true;
    }
};

TcpFront::TcpFront(GameServer& server) : server_(server) {}

TcpFront::~TcpFront() { Shutdown(); }

bool TcpFront::Listen(uint16_t port, std::string* error) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        if (error) *error = std::strerror(errno);
        return false;
    }
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // loopback only
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0 ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) {
        if (error) *error = std::strerror(errno);
        ::close(fd);
        return false;
    }
    listeners_.push_back(fd);
    return true;
}

void TcpFront::Drop(int id) {
    auto it = conns_.find(id);
    if (it == conns_.end()) return;
    ::close(it->second->fd);
    conns_.erase(it);
    server_.OnClosed(id);
}

void TcpFront::Step(int timeoutMs) {
    std::vector<pollfd> fds;
    for (int fd : listeners_) fds.push_back({fd, POLLIN, 0});
    for (const auto& [id, c] : conns_) fds.push_back({c->fd, short(POLLIN | (c->out.empty() ? 0 : POLLOUT)), 0});
    if (!fds.empty()) ::poll(fds.data(), nfds_t(fds.size()), timeoutMs);
    for (int lfd : listeners_) {
        for (;;) {
            const int fd = ::accept(lfd, nullptr, nullptr);
            if (fd < 0) break;
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            auto c = std::make_unique<Conn>();
            c->fd = fd;
            conns_[nextId_++] = std::move(c);
        }
    }
    std::vector<int> dead;
    for (auto& [id, cp] : conns_) {
        Conn& c = *cp;
        // Read frames: only the bytes the reader still wants, so a refused length reads no payload.
        while (!c.closing && !c.broken) {
            const ssize_t n = ::recv(c.fd, c.reader.Space(), c.reader.Want(), 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                c.broken = true;
                break;
            }
            if (n < 0) break;
            const auto r = c.reader.Commit(size_t(n));
            if (r == NVesper::wire::FrameReader::TooLong) {
                c.broken = true;
                break;
            }
            if (r != NVesper::wire::FrameReader::Frame) continue;
            const std::vector<unsigned char> frame = c.reader.TakeFrame();
            if (!c.helloSeen) {
                NVesper::wire::Hello hello;
                if (!NVesper::wire::DecodeHello(frame.data(), frame.size(), &hello)) {
                    c.broken = true;
                    break;
                }
                c.helloSeen = true;
                server_.OnHello(id, c, hello);
            } else {
                server_.OnFrame(id, c, frame.data(), frame.size());
            }
            if (lockstep_) c.Send(nullptr, 0);
        }
        if (c.helloSeen && !c.broken && !c.closing) server_.Poll(id, c);
        if (c.broken || !c.Flush() || (c.closing && c.out.empty())) dead.push_back(id);
    }
    for (int id : dead) Drop(id);
}

void TcpFront::Shutdown() {
    while (!conns_.empty()) Drop(conns_.begin()->first);
    for (int fd : listeners_) ::close(fd);
    listeners_.clear();
}

}  // namespace gameserver
