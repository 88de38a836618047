/*
 * Passes the events of an in-memory link straight to the game server, with the link's id as the
 * connection id. The server talks to a Connection, so each event that may be answered wraps the
 * link in an adapter on the stack, while a closed link hands over only its id. Attach registers
 * one shared front for all the addresses.
 */
#include "MemoryFront.h"

namespace gameserver {
namespace {

// The core's view of a memory link, for the length of one call.
class LinkAdapter : public Connection {
public:
    explicit LinkAdapter(NVesper::MemoryLink& link) : link_(link) {}
    void Answer(int32_t code) override { link_.Answer(code); }
    void Send(const void* data, size_t size) override { link_.Send(data, size); }
    void SendRaw(const void* data, size_t size) override { link_.SendRaw(data, size); }
    void Close(int detail) override { link_.Close(detail); }

private:
    NVesper::MemoryLink& link_;
};

}  // namespace

void MemoryFront::OnHello(NVesper::MemoryLink& link, const NVesper::wire::Hello& hello) {
    LinkAdapter a(link);
    server_.OnHello(link.Id(), a, hello);
}

void MemoryFront::OnFrame(NVesper::MemoryLink& link, const unsigned char* data, size_t size) {
    LinkAdapter a(link);
    server_.OnFrame(link.Id(), a, data, size);
}

void MemoryFront::OnPoll(NVesper::MemoryLink& link) {
    LinkAdapter a(link);
    server_.Poll(link.Id(), a);
}

void MemoryFront::OnClosed(NVesper::MemoryLink& link) { server_.OnClosed(link.Id()); }

std::shared_ptr<MemoryFront> MemoryFront::Attach(GameServer& server, const std::vector<std::string>& addresses) {
    // The front holds the server by reference, so the server must outlive it.
    auto front = std::make_shared<MemoryFront>(server);
    for (const std::string& a : addresses) NVesper::AttachMemoryPeer(a, front);
    return front;
}

}  // namespace gameserver
