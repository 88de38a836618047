/*
 * Serves the game server over loopback TCP, one Step at a time: wait on the sockets, accept, read,
 * let the server act, write. Received bytes go through the connection's StreamFeed, which passes
 * the first frame on as the hello and the later ones as frames. Replies are queued in the
 * connection's own buffer until Flush sends them. Handlers only set flags on a connection; Step
 * drops the finished ones after its loop, so none disappears while it is in use.
 */
#include "TcpFront.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace gameserver {

StreamFeed::StreamFeed(GameServer& server, int id, Connection& link, std::function<bool()> ended)
    : server_(server), id_(id), link_(link), ended_(std::move(ended)) {}

// Copies no more than the reader wants next, so data may hold part of a frame or several. If a
// handler ends the connection midway, the remaining bytes are discarded and the result is still
// true; only a broken stream gives false.
bool StreamFeed::Take(const unsigned char* data, size_t size) {
    while (size > 0 && !broken_ && !ended_()) {
        const size_t n = std::min(size, reader_.Want());
        std::memcpy(reader_.Space(), data, n);
        data += n;
        size -= n;
        const auto r = reader_.Commit(n);
        if (r == NVesper::wire::FrameReader::TooLong) {
            broken_ = true;
            break;
        }
        if (r != NVesper::wire::FrameReader::Frame) continue;
        const std::vector<unsigned char> frame = reader_.TakeFrame();
        if (!helloSeen_) {
            NVesper::wire::Hello hello;
            if (!NVesper::wire::DecodeHello(frame.data(), frame.size(), &hello)) {
                broken_ = true;
                break;
            }
            helloSeen_ = true;
            server_.OnHello(id_, link_, hello);
        } else {
            server_.OnFrame(id_, link_, frame.data(), frame.size());
        }
        // In lockstep an empty frame follows the server's replies to each frame, the hello
        // included.
        if (lockstep_) link_.Send(nullptr, 0);
    }
    return !broken_;
}

struct TcpFront::Conn : public Connection {
    // The feed keeps a reference to this object and a lambda that captures it, so a Conn must not
    // move; conns_ holds it by pointer.
    Conn(GameServer& server, int id, int socket, size_t maxOut)
        : fd(socket), maxOutput(maxOut), feed(server, id, *this, [this] { return closing || broken; }) {}

    int fd = -1;
    size_t maxOutput;
    bool closing = false;  // close once everything queued is written
    bool broken = false;
    bool overflowed = false;
    int64_t openedAt = 0, lastInAt = 0;
    std::string out;
    StreamFeed feed;

    // Queues the bare code with no frame around it, unlike Send.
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
        // Nothing joins the queue after Close, so a closing connection can run empty and be
        // dropped.
        if (closing || broken) return;
        if (out.size() + size > maxOutput) {
            // A client that does not read what it asked for is dropped, not buffered for.
            overflowed = broken = true;
            out.clear();
            return;
        }
        out.append(static_cast<const char*>(data), size);
    }
    void Close(int) override { closing = true; }
    // Writes what it can; false when the socket broke.
    bool Flush() {
        while (!out.empty()) {
            // MSG_NOSIGNAL turns a write to a closed peer into an error; the default SIGPIPE would
            // end the process.
            const ssize_t n = ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
            if (n > 0) {
                out.erase(0, size_t(n));
                continue;
            }
            // A full socket buffer is no failure: the rest stays in out, and the next Step polls
            // for room to write.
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
    // Lets the port be bound again while connections of an earlier run linger in TIME_WAIT.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // loopback only
    // The listener must not block, because Accept calls accept until nobody is waiting.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0 ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) {
        // Read before the close, which may change errno.
        if (error) *error = std::strerror(errno);
        ::close(fd);
        return false;
    }
    listeners_.push_back(fd);
    return true;
}

// Asks the socket itself, so after Listen with port 0 this gives the port the system chose.
uint16_t TcpFront::Port(size_t i) const {
    if (i >= listeners_.size()) return 0;
    sockaddr_in addr{};
    socklen_t size = sizeof addr;
    if (::getsockname(listeners_[i], reinterpret_cast<sockaddr*>(&addr), &size) != 0) return 0;
    return ntohs(addr.sin_port);
}

// The connection is gone before the server hears of it, so OnClosed gets only the id and must not
// use a kept reference to the Connection.
void TcpFront::Drop(int id) {
    auto it = conns_.find(id);
    if (it == conns_.end()) return;
    ::close(it->second->fd);
    conns_.erase(it);
    server_.OnClosed(id);
}

void TcpFront::Accept() {
    const Limits& limits = server_.GetLimits();
    for (int lfd : listeners_) {
        for (;;) {
            const int fd = ::accept(lfd, nullptr, nullptr);
            if (fd < 0) {
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                    // The connection stays in the backlog; polling the listener now would wake at
                    // once, round after round, until a descriptor is free.
                    acceptPausedUntil_ = server_.NowMs() + limits.acceptPauseMs;
                    ++stats_.acceptPauses;
                    // The shortage affects the other listeners too, so they are not tried.
                    return;
                }
                break;
            }
            // Accepted and closed at once, since a connection left in the backlog would wake the
            // poll every round.
            if (conns_.size() >= limits.maxConnections) {
                ++stats_.overCap;
                ::close(fd);
                continue;
            }
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            ++stats_.accepted;
            // Counted up and not taken from the descriptor, which the system reuses after a close.
            const int id = nextId_++;
            auto c = std::make_unique<Conn>(server_, id, fd, limits.maxOutputBytes);
            c->openedAt = c->lastInAt = server_.NowMs();
            c->feed.SetLockstep(lockstep_);
            conns_[id] = std::move(c);
        }
    }
}

void TcpFront::Step(int timeoutMs) {
    const Limits& limits = server_.GetLimits();
    // Decided once per round, so that the set of polled sockets and the call to Accept agree.
    const bool accepting = server_.NowMs() >= acceptPausedUntil_;
    std::vector<pollfd> fds;
    if (accepting)
        for (int fd : listeners_) fds.push_back({fd, POLLIN, 0});
    // Write readiness is asked for only with output waiting; an idle socket is nearly always
    // writable and would end each wait at once.
    for (const auto& [id, c] : conns_) fds.push_back({c->fd, short(POLLIN | (c->out.empty() ? 0 : POLLOUT)), 0});
    // With 300 ms of pause left and a timeout of 1000, the wait is 300, so accepting resumes on
    // time.
    if (!accepting) timeoutMs = int(std::clamp<int64_t>(acceptPausedUntil_ - server_.NowMs(), 0, timeoutMs));
    // Serves only as the wait: the sockets do not block, so each is simply tried afterwards.
    if (!fds.empty()) ::poll(fds.data(), nfds_t(fds.size()), timeoutMs);
    if (accepting) Accept();
    server_.ExpireSessions();
    std::vector<int> dead;
    const int64_t now = server_.NowMs();
    for (auto& [id, cp] : conns_) {
        Conn& c = *cp;
        // A round reads a bounded amount from each connection, so one busy client cannot hold up
        // the others.
        unsigned char buffer[16384];
        // At most 8 reads of 16384 bytes, so 131072 bytes per connection and round.
        for (int reads = 0; reads < 8 && !c.closing && !c.broken; ++reads) {
            const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                c.broken = true;
                break;
            }
            if (n < 0) break;
            c.lastInAt = now;
            c.feed.Take(buffer, size_t(n));
            if (c.feed.Broken()) c.broken = true;
        }
        // The hello limit runs from the opening, so stray bytes do not extend it; after the hello,
        // each read restarts the idle limit.
        if (!c.feed.HelloSeen() && now - c.openedAt >= limits.helloTimeoutMs) {
            ++stats_.helloTimeouts;
            c.broken = true;
        } else if (c.feed.HelloSeen() && now - c.lastInAt >= limits.idleTimeoutMs) {
            ++stats_.idleTimeouts;
            c.broken = true;
        }
        // Comes before the flush, so what the server queues here can go out in the same round.
        if (c.feed.HelloSeen() && !c.broken && !c.closing) server_.Poll(id, c);
        if (c.overflowed) ++stats_.outputOverflows;
        // A broken connection goes without a flush, while a closing one stays until its queue is
        // empty.
        if (c.broken || !c.Flush() || (c.closing && c.out.empty())) dead.push_back(id);
    }
    for (int id : dead) Drop(id);
}

void TcpFront::Shutdown() {
    while (!conns_.empty()) Drop(conns_.begin()->first);
    // The list is emptied afterwards, so the destructor's call after an explicit Shutdown closes
    // nothing twice.
    for (int fd : listeners_) ::close(fd);
    listeners_.clear();
}

}  // namespace gameserver
