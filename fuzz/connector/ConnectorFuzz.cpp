// The connector's reading of what a server sends: the bytes as the server's side of one
// connection (answer, then frames, then the close), read through the in-memory transport. Every
// frame read is a whole one within the limit, and a length above it ends the connection. The same
// bytes as a hello payload: a hello that decodes encodes back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "sdk/Nubin.h"
#include "sdk/Vesper.h"
#include "sdk/VesperMemory.h"
#include "sdk/VesperWire.h"

namespace {

struct RawPeer : NVesper::MemoryPeer {
    const uint8_t* data = nullptr;
    size_t size = 0;
    void OnHello(NVesper::MemoryLink& link, const NVesper::wire::Hello&) override {
        link.SendRaw(data, size);
        link.Close();
    }
    void OnFrame(NVesper::MemoryLink&, const unsigned char*, size_t) override {}
};

struct Quiet : NVesper::IVesperConnectorObserver {
    int stops = 0;
    void OnConnectProc(int code, const NVesper::LoginInfo*) override { stops += code != 0; }
    void OnReconnectProc(int) override {}
    void OnDisconnectProc(int) override {}
    void OnDataRecvedProc(int) override {}
    void OnConnectorErrorProc(int) override { ++stops; }
    void OnRouteChangedProc(int64_t) override {}
    void OnUdpDataRecvedProc(int) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    NVesper::wire::Hello hello;
    if (NVesper::wire::DecodeHello(data, size, &hello)) {
        std::vector<unsigned char> again = NVesper::wire::EncodeHello(hello);
        if (again.size() != size || !std::equal(again.begin(), again.end(), data)) std::abort();
    }

    auto peer = std::make_shared<RawPeer>();
    peer->data = data;
    peer->size = size;
    NVesper::AttachMemoryPeer("127.0.0.1:1", peer);
    Quiet observer;
    NVesper::IVesperConnector* c = NVesper::IVesper::GetInstance()->CreateConnector(0, 0, "tcp://127.0.0.1:1", nullptr);
    if (!c) std::abort();
    c->AddObserver(&observer);
    c->Initialize(0, 0, "1", "00", nullptr);
    c->Connect(6);
    for (int i = 0; i < 4; ++i) Nubin_UpdateUIThread();  // a few pumps: the queue limit spreads reads
    std::vector<unsigned char> buf(NVesper::wire::kMaxFrame);
    for (int i = 0; i < 100000; ++i) {
        int len = (int)buf.size();
        if (c->Read(buf.data(), &len) != NVesper::kVesperOk) break;
        if (len < 0 || (size_t)len > NVesper::wire::kMaxFrame) std::abort();
        Nubin_UpdateUIThread();
    }
    if (observer.stops != 1) std::abort();  // the close always ends it, exactly once
    c->RemoveObserver(&observer);
    NVesper::ResetVesper();
    nubin::Reset();
    return 0;
}
