#pragma once
// The server on TCP: listening sockets on loopback, non-blocking, served one round at a time by
// Step, which the caller runs (the server tool in its loop, a test between its frames). Every
// connection reads frames with the connector's own reader; a length above the limit ends it.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "GameServer.h"

namespace gameserver {

class TcpFront {
public:
    explicit TcpFront(GameServer& server);
    ~TcpFront();
    TcpFront(const TcpFront&) = delete;
    TcpFront& operator=(const TcpFront&) = delete;

    // Listens on 127.0.0.1:port; false (with errno's text in error) when the port cannot be had.
    bool Listen(uint16_t port, std::string* error);
    // One round: accepts, reads what arrived and hands it to the core, polls the core for each
    // connection, writes what waits. Waits at most timeoutMs for something to happen.
    void Step(int timeoutMs);
    // Closes every socket.
    void Shutdown();
    // Lockstep: the answer to each client frame and to the hello ends with an empty frame (a mark),
    // for a client that waits for it (the connector's lockstep wait).
    void SetLockstep(bool on) { lockstep_ = on; }
    size_t OpenConnections() const { return conns_.size(); }

private:
    struct Conn;
    void Drop(int id);

    GameServer& server_;
    std::vector<int> listeners_;
    std::map<int, std::unique_ptr<Conn>> conns_;
    int nextId_ = 1;
    bool lockstep_ = false;
};

}  // namespace gameserver
