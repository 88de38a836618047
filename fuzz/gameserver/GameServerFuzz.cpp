// The game server's reading of what a client sends: the first byte picks the hello's mode, the
// rest is cut into frames by 2-byte big-endian lengths and handed to the core, which answers each
// as it can; between frames the core is polled. Whatever arrives, it reads nothing out of bounds
// and its answers are packets the client can read.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "Protocol/CsPkg.h"
#include "tools/gameserver/core/GameServer.h"

namespace {

struct Checked : gameserver::Connection {
    void Answer(int32_t) override {}
    void Send(const void* data, size_t size) override {
        if (size > 32767) std::abort();
        auto pkg = std::make_unique<pelmobile::CsPkg>();
        std::memset(static_cast<void*>(pkg.get()), 0, sizeof *pkg);
        uint64_t used = 0;
        if (pkg->unpackTLV(data, size, &used) != 0) std::abort();  // the server's own packets read back
    }
    void SendRaw(const void*, size_t) override {}
    void Close(int) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    gameserver::GameServer server{gameserver::Config{}};
    Checked link;
    NVesper::wire::Hello hello;
    hello.reconnect = data[0] & 1;
    hello.deviceId = "0A";
    server.OnHello(1, link, hello);
    size_t at = 1;
    while (at + 2 <= size) {
        const size_t n = std::min(size_t(data[at]) << 8 | data[at + 1], size - at - 2);
        at += 2;
        server.OnFrame(1, link, data + at, n);
        server.Poll(1, link);
        at += n;
    }
    return 0;
}
