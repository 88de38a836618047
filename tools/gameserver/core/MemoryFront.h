#pragma once
// The server behind the connector's in-memory transport: attached to the login addresses, it runs
// inside the client's pump, so a suite plays the online game in-process, the same run for a seed.
#include <memory>
#include <string>
#include <vector>

#include "GameServer.h"
#include "sdk/VesperMemory.h"

namespace gameserver {

class MemoryFront : public NVesper::MemoryPeer {
public:
    explicit MemoryFront(GameServer& server) : server_(server) {}

    void OnHello(NVesper::MemoryLink& link, const NVesper::wire::Hello& hello) override;
    void OnFrame(NVesper::MemoryLink& link, const unsigned char* data, size_t size) override;
    void OnPoll(NVesper::MemoryLink& link) override;
    void OnClosed(NVesper::MemoryLink& link) override;

    // Attaches one front end of server to each address ("127.0.0.1:10005", ...).
    static std::shared_ptr<MemoryFront> Attach(GameServer& server, const std::vector<std::string>& addresses);

private:
    GameServer& server_;
};

}  // namespace gameserver
