#pragma once
// The packet manager over the connector's in-memory transport. The far end is a scripted game
// server that reads the packets it receives, confirms a connection with the notify the manager
// waits for, and sends packets that a test queues. Everything runs by hand through the step.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Net/TcpClientEx.h"
#include "Net/TcpProtocolMgr.h"
#include "Protocol/CsPkg.h"
#include "engine/Log.h"
#include "tests/net_client/ConnectorStage.h"
#include "tests/net_client/ScriptPeer.h"

namespace net_protocol {

// The command ids the tests use.
using pelmobile::CsCmd::c2SCheckValidity;
using pelmobile::CsCmd::c2SGetRecord;
using pelmobile::CsCmd::c2SInitChar;
using pelmobile::CsCmd::c2SOSSHotPointReq;
using pelmobile::CsCmd::c2SOSSReportReq;
using pelmobile::CsCmd::c2SPing;
using pelmobile::CsCmd::c2SProofSeq;
using pelmobile::CsCmd::c2SRankReq;
using pelmobile::CsCmd::c2SRename;
using pelmobile::CsCmd::c2SReportScore;
using pelmobile::CsCmd::c2SSetRecord;
using pelmobile::CsCmd::localConnectorStop;
using pelmobile::CsCmd::localLinkStop;
using pelmobile::CsCmd::localLinkTick;
using pelmobile::CsCmd::localTimeout;
using pelmobile::CsCmd::s2CErr;
using pelmobile::CsCmd::s2CNotify;
using pelmobile::CsCmd::s2CRankRsp;
using pelmobile::CsCmd::s2CStop;

// Packets are large: tests keep them on the heap, zeroed as the manager's are.
inline std::unique_ptr<pelmobile::CsPkg> NewPkg(int32_t cmd, int32_t seq) {
    auto pkg = std::make_unique<pelmobile::CsPkg>();
    std::memset(static_cast<void*>(pkg.get()), 0, sizeof *pkg);
    pkg->head.cmd = cmd;
    pkg->head.seq = seq;
    pkg->head.len = pelmobile::kPkgHeadLen;
    return pkg;
}

inline std::string Pack(const pelmobile::CsPkg& pkg) {
    std::string bytes(TcpClientEx::kCacheSize, '\0');
    uint64_t used = 0;
    EXPECT_EQ(pkg.packTLV(bytes.data(), bytes.size(), &used, true), 0);
    bytes.resize(used);
    return bytes;
}

// What the server saw of one packet: the head, and the one value the tests look at (a
// heartbeat's number, a proof's sequence, a notify code).
struct Seen {
    int32_t cmd = 0, seq = 0, value = 0;
    bool operator==(const Seen&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Seen& s) {
    return os << "{cmd " << s.cmd << ", seq " << s.seq << ", value " << s.value << "}";
}

inline Seen SeenOf(const pelmobile::CsPkg& pkg) {
    Seen s{pkg.head.cmd, pkg.head.seq, 0};
    if (pkg.head.cmd == pelmobile::CsCmd::c2SPing) s.value = pkg.body.c2SPing.arg1;
    if (pkg.head.cmd == pelmobile::CsCmd::c2SProofSeq) s.value = pkg.body.c2SProofSeq.seq;
    if (pkg.head.cmd <= pelmobile::CsCmd::localConnectorStop || pkg.head.cmd == pelmobile::CsCmd::s2CNotify)
        s.value = pkg.body.s2CNotify.notify;
    return s;
}

class ServerPeer : public ScriptPeer {
public:
    // Sent right after accepting a hello: 4864 for a connect, 4865 with relayLast for a
    // reconnect. Off: the connection is accepted and nothing more.
    bool confirm = true;
    int32_t relayLast = 0;
    std::vector<Seen> got;
    std::deque<std::string> out;  // frames for the client, sent at the next poll
    int badFrames = 0;

    void OnHello(NVesper::MemoryLink& link, const NVesper::wire::Hello& hello) override {
        bool accept = answers.empty() || answers.front() == 0;
        ScriptPeer::OnHello(link, hello);
        openLink = link.Id();
        if (!accept || !confirm) return;
        auto notify = NewPkg(pelmobile::CsCmd::s2CNotify, 0);
        notify->body.s2CNotify.notify = hello.reconnect ? TcpProtocolMgr::kNotifyRelay
                                                        : TcpProtocolMgr::kNotifyConnected;
        notify->body.s2CNotify.arg1 = relayLast;
        std::string bytes = Pack(*notify);
        link.Send(bytes.data(), bytes.size());
    }
    void OnFrame(NVesper::MemoryLink& link, const unsigned char* data, size_t size) override {
        ScriptPeer::OnFrame(link, data, size);
        auto pkg = NewPkg(0, 0);
        uint64_t used = 0;
        if (pkg->unpackTLV(data, size, &used) != 0) ++badFrames;
        else got.push_back(SeenOf(*pkg));
    }
    void OnPoll(NVesper::MemoryLink& link) override {
        if (link.Id() == openLink) {
            for (const std::string& f : out) link.Send(f.data(), f.size());
            out.clear();
        }
        ScriptPeer::OnPoll(link);
    }
    void Queue(const pelmobile::CsPkg& pkg) { out.push_back(Pack(pkg)); }

private:
    int openLink = -1;
};

class ProtocolTest : public ::testing::Test {
protected:
    using CsPkg = pelmobile::CsPkg;

    void SetUp() override {
        peer = std::make_shared<ServerPeer>();
        config = connector_stage::Begin(peer);
        mgr = std::make_unique<TcpProtocolMgr>();
        const unsigned char uuid[] = {0x0a, 0xbc, 0x01, 0xff};
        mgr->SetUuid(uuid, sizeof uuid);
        previousSink = engine::setLogSink([this](const std::string& line) { log.push_back(line); });
    }
    void TearDown() override {
        engine::setLogSink(previousSink);
        mgr.reset();
        connector_stage::End();
        config.reset();
    }

    TcpClientEx& Client() { return *mgr->GetClient(); }

    // The account set-up and SetReady: state 15.
    void Ready() {
        ASSERT_EQ(mgr->LaunchAuth(true), TcpProtocolMgr::eAuthStarted);
        mgr->UpdateStep();
        ASSERT_EQ(mgr->GetState(), TcpProtocolMgr::eGcpAccountReady);
        mgr->SetReady();
        ASSERT_EQ(mgr->GetState(), TcpProtocolMgr::eGcpReady);
    }
    // Ready, connected, and the server's confirmation taken: sending is open.
    void Connected() {
        Ready();
        ASSERT_EQ(mgr->ConnectStep(1), 1);
        mgr->UpdateStep();  // the hello is answered, the confirmation arrives
        mgr->UpdateStep();  // and is dispatched
        ASSERT_EQ(Client().GetState(), TcpClientEx::eStateConnected);
        ASSERT_EQ(mgr->GetState(), TcpProtocolMgr::eGcpConnected);
        ASSERT_EQ(mgr->GetSendHold(), 0);
    }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) mgr->UpdateStep();
    }
    // A numbered packet of cmd through SendTask.
    bool Send(int32_t cmd, bool wait = false) { return mgr->SendTask(mgr->CreateNewPack(cmd), wait); }
    // A packet as the step hands a received one to the dispatch.
    CsPkg* Receive(int32_t cmd, int32_t seq, int32_t notify = 0, int32_t arg1 = 0) {
        CsPkg* pkg = mgr->CreateNewPack(cmd);
        pkg->head.seq = seq;
        if (cmd == pelmobile::CsCmd::s2CNotify) {
            pkg->body.s2CNotify.notify = notify;
            pkg->body.s2CNotify.arg1 = arg1;
        }
        if (cmd == pelmobile::CsCmd::s2CStop) pkg->body.s2CStop.reason = notify;
        mgr->ExecRegisterCall(pkg);
        return pkg;
    }
    // Records what the handlers of the given commands were called with.
    void Listen(std::initializer_list<int> cmds) {
        for (int cmd : cmds)
            mgr->RegisterTasks(uint16_t(cmd), &calls, [this](CsPkg* pkg) { calls.push_back(SeenOf(*pkg)); });
    }
    static std::vector<Seen> SeenOfList(const std::list<CsPkg*>& list) {
        std::vector<Seen> v;
        for (const CsPkg* p : list) v.push_back(SeenOf(*p));
        return v;
    }
    static std::vector<int32_t> Seqs(const std::list<CsPkg*>& list) {
        std::vector<int32_t> v;
        for (const CsPkg* p : list) v.push_back(p->head.seq);
        return v;
    }
    bool Logged(const std::string& part) const {
        for (const std::string& line : log)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }

    memory_files::Scope files;
    std::unique_ptr<GlobalInitConfig> config;
    std::shared_ptr<ServerPeer> peer;
    std::unique_ptr<TcpProtocolMgr> mgr;
    std::vector<Seen> calls;
    std::vector<std::string> log;
    engine::LogSink previousSink;
};

}  // namespace net_protocol
