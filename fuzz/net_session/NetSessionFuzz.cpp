// The online game's reading of a server: the bytes are what the server sends on a connection (the
// answer to the hello, then frames), sent again on every connection the game opens. The login and
// the online jobs run over them for a bounded number of frames through the in-memory transport:
// packets decoded and dispatched, replies handled, jobs stepped, the platform sign-in answered at
// once. Nothing may crash, read out of bounds or leave a packet in two places.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include "Net/GameLoginMgr.h"
#include "Net/PlatformSignInMgrAndroid.h"
#include "Net/TcpProtocolMgr.h"
#include "Record/GameRecord.h"
#include "Stream/FileManagerLight.h"
#include "engine/Log.h"
#include "sdk/Nubin.h"
#include "sdk/Vesper.h"
#include "sdk/VesperMemory.h"

namespace {

constexpr int kFrames = 200;
constexpr int kPorts[4] = {10005, 10006, 10007, 10009};

struct ReplayServer : NVesper::MemoryPeer {
    const uint8_t* data = nullptr;
    size_t size = 0;
    void OnHello(NVesper::MemoryLink& link, const NVesper::wire::Hello&) override { link.SendRaw(data, size); }
    void OnFrame(NVesper::MemoryLink&, const unsigned char*, size_t) override {}
};

// Every packet the manager holds is in one place only.
void CheckOnePlace(const TcpProtocolMgr& net) {
    std::set<const pelmobile::CsPkg*> all;
    size_t n = 0;
    for (const auto* list : {&net.GetPool(), &net.GetSendQueue()})
        for (const pelmobile::CsPkg* p : *list) {
            all.insert(p);
            ++n;
        }
    if (all.size() != n) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        engine::setLogSink([](const std::string&) {});
        CFileManagerLight::getDeviceStr(true, "fuzz-device");
        return true;
    }();
    (void)ready;
    auto server = std::make_shared<ReplayServer>();
    server->data = data;
    server->size = size;
    for (int port : kPorts) NVesper::AttachMemoryPeer("127.0.0.1:" + std::to_string(port), server);
    {
        auto record = std::make_unique<CGameRecord>();
        _SAVE_INFO* save = record->getSysSave();
        save->reportPending = uint16_t(1u << 3 | 1u << 5);
        save->evalutions[3].bestScore = 400;
        save->evalutions[5].bestScore = 900;
        save->sysFlags |= sys_flags::kScoresToSend | sys_flags::kNameToSend;
        record->refreshFlags();
        record->updateDue = record->rankingDue = true;
        auto net = std::make_unique<TcpProtocolMgr>();
        GameLoginMgr::CreateInstance();
        GameLoginMgr* login = GameLoginMgr::m_sSingleton;
        PlatformSignInMgrAndroid* signIn = PlatformSignInMgrAndroid::getInstance();
        for (int frame = 0; frame < kFrames; ++frame) {
            if (signIn->IsSignInWaiting()) signIn->executeSignInCallback(0, "fuzz-token");
            login->GameUpdate(1.f / 60);
            net->UpdateStep();
            CheckOnePlace(*net);
        }
        GameLoginMgr::Release();
        net.reset();
        record.reset();
        signIn->executeSignInCallback(-1, "");  // none left waiting for the next input
    }
    NVesper::DetachAllMemoryPeers();
    NVesper::ResetVesper();
    nubin::Reset();
    return 0;
}
