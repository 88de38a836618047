#pragma once
// The server on TCP: listening sockets on loopback, non-blocking, served one round at a time by
// Step, which the caller runs (the server tool in its loop, a test between its frames). Every
// connection's bytes are cut into its hello and frames by a StreamFeed; a length above the limit
// ends it. The server's limits hold here: a cap on connections, hello and idle timeouts, a cap on
// what waits to be written to a connection, and a pause in accepting when descriptors run out.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "GameServer.h"

namespace gameserver {

// A connection's bytes in pieces of any size, cut into its hello and frames and handed to the core.
class StreamFeed {
public:
    // ended: true once the connection is closing; nothing more is handed on then.
    StreamFeed(GameServer& server, int id, Connection& link, std::function<bool()> ended);
    // Takes the bytes; false once the stream is broken (a hello that does not read, a length above
    // the limit), after which it takes nothing more.
    bool Take(const unsigned char* data, size_t size);
    bool HelloSeen() const { return helloSeen_; }
    bool Broken() const { return broken_; }
    // Lockstep: the answer to each client frame and to the hello ends with an empty frame (a mark).
    void SetLockstep(bool on) { lockstep_ = on; }

private:
    GameServer& server_;
    int id_;
    Connection& link_;
    std::function<bool()> ended_;
    NVesper::wire::FrameReader reader_;
    bool helloSeen_ = false;
    bool broken_ = false;
    bool lockstep_ = false;
};

struct FrontStats {
    int accepted = 0, overCap = 0, helloTimeouts = 0, idleTimeouts = 0, outputOverflows = 0, acceptPauses = 0;
};

class TcpFront {
public:
    explicit TcpFront(GameServer& server);
    ~TcpFront();
    TcpFront(const TcpFront&) = delete;
    TcpFront& operator=(const TcpFront&) = delete;

    // Listens on 127.0.0.1:port (0: a free port, see Port); false (with errno's text in error)
    // when the port cannot be had.
    bool Listen(uint16_t port, std::string* error);
    // The port the i-th listening socket is bound to, 0 for none.
    uint16_t Port(size_t i) const;
    // One round: accepts, reads what arrived and hands it to the core, polls the core for each
    // connection, writes what waits, drops what is over its limits. Waits at most timeoutMs for
    // something to happen.
    void Step(int timeoutMs);
    // Closes every socket.
    void Shutdown();
    // Lockstep: the answer to each client frame and to the hello ends with an empty frame (a mark),
    // for a client that waits for it (the connector's lockstep wait).
    void SetLockstep(bool on) { lockstep_ = on; }
    size_t OpenConnections() const { return conns_.size(); }
    const FrontStats& GetStats() const { return stats_; }

private:
    struct Conn;
    void Accept();
    void Drop(int id);

    GameServer& server_;
    std::vector<int> listeners_;
    std::map<int, std::unique_ptr<Conn>> conns_;
    int nextId_ = 1;
    bool lockstep_ = false;
    int64_t acceptPausedUntil_ = 0;
    FrontStats stats_;
};

}  // namespace gameserver
