#pragma once
// The connector's in-memory transport: a peer object attached to an address ("host:port") plays
// the server for every connection a connector opens to "tcp://" + that address. The bytes between
// the two ends are the same as over TCP (sdk/VesperWire.h), and the connector reads them with the
// same checks.
//
// Everything runs inside the connector's poll (Nubin_UpdateUIThread), in this order: the peer's
// OnPoll, the client's waiting bytes handed to the peer (OnHello for the hello, then OnFrame for
// each frame), then the client reads what the peer sent. So a frame written before a pump is
// answered in that pump when the peer answers at once.
//
// A MemoryLink is valid only during the peer's call that receives it; Id tells connections apart.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "sdk/VesperWire.h"

namespace NVesper {

class MemoryLink {
public:
    virtual ~MemoryLink() = default;
    // The answer to the hello (0 accept, 16 refuse, 103 another endpoint, or any code).
    virtual void Answer(int32_t code) = 0;
    // One frame to the client.
    virtual void Send(const void* data, size_t size) = 0;
    // Bytes as they stand (a broken length prefix, half a frame).
    virtual void SendRaw(const void* data, size_t size) = 0;
    // Ends the connection once the client has read what was sent before. detail: the reason the
    // client's stop-reason query gives.
    virtual void Close(int detail = 0) = 0;
    // While held, the client's bytes wait on the client's side, as when a server does not read.
    virtual void Hold(bool on) = 0;
    virtual bool IsOpen() const = 0;
    virtual int Id() const = 0;
};

class MemoryPeer {
public:
    virtual ~MemoryPeer() = default;
    virtual void OnHello(MemoryLink& link, const wire::Hello& hello) = 0;
    virtual void OnFrame(MemoryLink& link, const unsigned char* data, size_t size) = 0;
    // Once per pump while the connection is open.
    virtual void OnPoll(MemoryLink& link) {}
    // The client closed the connection (or it broke on the client's side).
    virtual void OnClosed(MemoryLink& link) {}
};

// Attaches peer to address (replacing one attached before); connections opened from now on go to
// it. Connections already open stay with their peer.
void AttachMemoryPeer(const std::string& address, std::shared_ptr<MemoryPeer> peer);
void DetachMemoryPeer(const std::string& address);
void DetachAllMemoryPeers();

}  // namespace NVesper
