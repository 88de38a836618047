// The packet manager's step against a scripted server over the in-memory transport: the hold
// after a connect, sending and receiving, the heartbeat, the reply wait, stopped links and the
// reconnect back-off.
#include <algorithm>
#include <climits>

#include "tests/net_protocol/ProtocolFixture.h"

namespace net_protocol {
namespace {

class Link : public ProtocolTest {
protected:
    // A server packet, sent at the next pump and dispatched at the step after.
    void ServerSends(int32_t cmd, int32_t seq) { peer->Queue(*NewPkg(cmd, seq)); }
    // A packet of a command without a body member: the head, and a body holding one empty field
    // of that id (read and passed over; the head keeps the id).
    void ServerSendsBare(int32_t cmd, int32_t seq) {
        auto pkg = NewPkg(cmd, seq);
        std::string bytes(64, '\0');
        uint64_t used = 0;
        ASSERT_NE(pkg->packTLV(bytes.data(), bytes.size(), &used, true), 0);
        // What was written: the head, and the body field's tag with an empty length.
        bytes.resize(used);
        ASSERT_EQ(bytes.substr(bytes.size() - 5), std::string("\x25\0\0\0\0", 5));
        bytes.resize(bytes.size() - 5);
        std::string member;
        for (uint32_t tag = uint32_t(cmd) << 4 | 5;; tag >>= 7) {
            member += char(tag > 0x7f ? (tag & 0x7f) | 0x80 : tag);
            if (tag <= 0x7f) break;
        }
        member += std::string(4, '\0');
        auto be32 = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
        bytes += char(0x25) + be32(uint32_t(member.size())) + member;  // field 2, the body
        const std::string total = be32(uint32_t(bytes.size()));
        bytes.replace(1, 4, total);
        peer->out.push_back(bytes);
    }
    // Steps until the server has seen n packets; how many steps that took (-1: not within max).
    int StepsUntilServerHas(size_t n, int max = 10) {
        for (int i = 1; i <= max; ++i) {
            mgr->UpdateStep();
            if (peer->got.size() >= n) return i;
        }
        return -1;
    }
};

TEST_F(Link, NothingLeavesBeforeTheConfirmationThenOnePacketPerStep) {
    peer->confirm = false;
    Ready();
    ASSERT_TRUE(Send(c2SRankReq));
    Steps(6);  // connects on its own because a packet waits
    EXPECT_EQ(peer->hellos.size(), 1u);
    EXPECT_EQ(Client().GetState(), TcpClientEx::eStateConnected);
    EXPECT_EQ(mgr->GetState(), TcpProtocolMgr::eGcpConnected);
    EXPECT_TRUE(peer->got.empty());
    EXPECT_EQ(mgr->GetSendHold(), 1);

    auto notify = NewPkg(pelmobile::CsCmd::s2CNotify, 0);
    notify->body.s2CNotify.notify = TcpProtocolMgr::kNotifyConnected;
    peer->Queue(*notify);
    EXPECT_EQ(StepsUntilServerHas(1), 3);  // sent, dispatched, then packed and written
    EXPECT_EQ(peer->got, (std::vector<Seen>{{c2SRankReq, 1, 0}}));

    for (int32_t cmd : {c2SRename, c2SReportScore, s2CErr}) ASSERT_TRUE(Send(cmd));
    for (size_t n = 2; n <= 4; ++n) {
        mgr->UpdateStep();
        EXPECT_EQ(peer->got.size(), n);
    }
    EXPECT_EQ(peer->got.back(), (Seen{s2CErr, 4, 0}));
    EXPECT_EQ(peer->badFrames, 0);
}

TEST_F(Link, ReceivedPacketsAndWhatIsDropped) {
    Connected();
    Listen({s2CRankRsp, s2CErr, localLinkStop, 4000});
    ServerSends(s2CRankRsp, 3);
    peer->out.push_back(std::string("\x01\x02\x03", 3));  // not a packet
    ServerSends(s2CRankRsp, 2);                           // older than 3
    ServerSendsBare(4000, 9);
    // The local events are the manager's own: one that comes from the server is not believed.
    ServerSendsBare(localLinkStop, 0);
    ServerSends(s2CErr, 0);
    Steps(2);
    EXPECT_EQ(calls, (std::vector<Seen>{{s2CRankRsp, 3, 0}, {4000, 9, 0}, {s2CErr, 0, 0}}));
    EXPECT_EQ(mgr->GetDroppedReceived(), 2u);
    EXPECT_TRUE(Logged("did not unpack"));
    EXPECT_TRUE(Logged("local command 1"));
    EXPECT_EQ(mgr->GetLastRecvSeq(), 9);
    for (const CsPkg* p : mgr->GetPool()) EXPECT_EQ(p->head.seq, -1);
}

TEST_F(Link, APacketThatDoesNotPackIsFreedNotSent) {
    Connected();
    ASSERT_TRUE(Send(4000));  // no body member: the pack fails
    ASSERT_TRUE(Send(c2SRankReq));
    CsPkg* bad = mgr->GetSendQueue().front();
    mgr->UpdateStep();
    EXPECT_TRUE(peer->got.empty());
    EXPECT_EQ(mgr->GetPackFailures(), 1u);
    EXPECT_EQ(mgr->GetPool().back(), bad);
    EXPECT_EQ(bad->head.seq, -1);
    EXPECT_TRUE(Logged("did not pack"));
    mgr->UpdateStep();
    EXPECT_EQ(peer->got, (std::vector<Seen>{{c2SRankReq, 2, 0}}));
}

TEST_F(Link, EnforceStepSendsEverythingWaiting) {
    Connected();
    for (int32_t cmd : {c2SRankReq, c2SRename, c2SReportScore}) ASSERT_TRUE(Send(cmd));
    mgr->EnforceStep();
    EXPECT_EQ(peer->got, (std::vector<Seen>{{c2SRankReq, 1, 0}, {c2SRename, 2, 0}, {c2SReportScore, 3, 0}}));
    EXPECT_TRUE(mgr->GetSendQueue().empty());
    std::vector<int32_t> seqs = Seqs(mgr->GetPool());
    EXPECT_EQ(std::count_if(seqs.begin(), seqs.end(), [](int32_t q) { return q > 0; }), 3);
}

TEST_F(Link, HeartbeatAfter500IdleStepsAndItsWrap) {
    Connected();
    ASSERT_TRUE(Send(c2SRankReq));
    ASSERT_EQ(StepsUntilServerHas(1, 1), 1);  // step 0: sending resets the counter
    std::vector<int> at;
    for (int step = 1; step <= 1500; ++step) {
        if (step % 97 == 0) ServerSends(s2CRankRsp, step);  // received traffic does not count
        mgr->UpdateStep();
        if (peer->got.size() > at.size() + 1) at.push_back(step);
    }
    EXPECT_EQ(at, (std::vector<int>{500, 1000, 1500}));
    const std::vector<Seen> pings = {{c2SRankReq, 1, 0}, {c2SPing, 0, 1}, {c2SPing, 0, 2}, {c2SPing, 0, 3}};
    EXPECT_EQ(peer->got, pings);
    EXPECT_EQ(mgr->GetLastSendSeq(), 1);  // heartbeats are not numbered

    mgr->SetHeartbeatNumber(65535);
    ASSERT_EQ(StepsUntilServerHas(5, 500), 500);
    EXPECT_EQ(peer->got.back(), (Seen{c2SPing, 0, 0}));
    EXPECT_EQ(mgr->GetHeartbeatNumber(), 0);
}

TEST_F(Link, ReplyWait) {
    Connected();
    Listen({localTimeout});
    ASSERT_TRUE(Send(c2SReportScore, true));
    Steps(199);
    EXPECT_TRUE(calls.empty());
    mgr->UpdateStep();
    EXPECT_EQ(calls, (std::vector<Seen>{{localTimeout, 0, -1}}));
    EXPECT_TRUE(Logged("\"relayFail\": matkey_5123_netstat_6"));
    Steps(300);  // waits on without another report
    EXPECT_EQ(calls.size(), 1u);
    // The wait ends: one more report that it was given up.
    mgr->CleanRelayMatchKey();
    Steps(3);
    EXPECT_EQ(calls, (std::vector<Seen>{{localTimeout, 0, -1}, {localTimeout, 0, -2}}));

    // SetReconnect with a wait armed starts it again behind a proof of sequence.
    ASSERT_TRUE(Send(c2SRankReq, true));
    Steps(150);
    mgr->SetReconnect(true);
    EXPECT_EQ(mgr->GetSendQueue().front()->head.cmd, c2SProofSeq);
    Steps(199);
    EXPECT_EQ(calls.size(), 2u);
    mgr->UpdateStep();
    EXPECT_EQ(calls.size(), 3u);
}

TEST_F(Link, StoppedLinks) {
    struct Case {
        const char* what;
        std::function<void(TcpClientEx&, ServerPeer&)> stop;
        int8_t state;
        int dispatched;  // value of the localLinkStop or localConnectorStop; INT_MIN: none
        int32_t event;
        int32_t code;
        int holdRaise;
    };
    constexpr int kNone = INT_MIN;
    const int8_t waitReconnect = TcpProtocolMgr::eGcpWaitReconnect;
    const int8_t stopped = TcpProtocolMgr::eGcpLinkStopped;
    using Stop = std::function<void(TcpClientEx&, ServerPeer&)>;
    auto serverCloses = [](int detail) -> Stop {
        return
            [detail](TcpClientEx&, ServerPeer& p) { p.next = [detail](NVesper::MemoryLink& l) { l.Close(detail); }; };
    };
    auto linkWord = [](int word) -> Stop { return [word](TcpClientEx& c, ServerPeer&) { c.ExchangeInFlag(word); }; };
    const Case cases[] = {
        {"connector error, no detail", [](TcpClientEx& c, ServerPeer&) { c.OnConnectorErrorProc(7); }, waitReconnect,
         kNone, 0, 0, 1},
        {"server closed, detail 0", serverCloses(0), waitReconnect, kNone, 0, 0, 1},
        {"server closed, detail 15", serverCloses(15), waitReconnect, kNone, 0, 15, 1},
        {"refused (16)", [](TcpClientEx& c, ServerPeer&) { c.OnConnectProc(16, nullptr); }, stopped, 16, localLinkStop,
         16, 1},
        {"server closed, detail 40", serverCloses(40), stopped, 40, localLinkStop, 40, 1},
        {"link word 2", linkWord(2), stopped, 2, localLinkStop, 0, 1},
        {"link word 23", linkWord(23), stopped, 23, localLinkStop, 0, 1},
        {"link word 24, connected", linkWord(24), TcpProtocolMgr::eGcpConnected, 24, localConnectorStop, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        calls.clear();
        Connected();
        Listen({localLinkStop, localConnectorStop, localLinkTick});
        // Something sent and something waiting: both go to the pool with their numbers.
        ASSERT_TRUE(Send(c2SRankReq));
        mgr->UpdateStep();
        ASSERT_TRUE(Send(c2SRename));
        c.stop(Client(), *peer);
        const int hold = mgr->GetSendHold();
        mgr->UpdateStep();
        EXPECT_EQ(mgr->GetState(), c.state);
        EXPECT_EQ(mgr->GetDisconnectCode(), c.code);
        EXPECT_EQ(mgr->GetSendHold(), hold + c.holdRaise);
        if (c.dispatched == kNone) {
            EXPECT_TRUE(calls.empty());
        } else {
            EXPECT_EQ(calls, (std::vector<Seen>{{c.event, 0, c.dispatched}}));
        }
        if (c.holdRaise) {
            EXPECT_TRUE(mgr->GetSendQueue().empty());
            std::vector<int32_t> seqs = Seqs(mgr->GetPool());
            EXPECT_NE(std::find(seqs.begin(), seqs.end(), 1), seqs.end());
            EXPECT_NE(std::find(seqs.begin(), seqs.end(), 2), seqs.end());
        }
    }
}

TEST_F(Link, StopTicksOnlyWithAHandler) {
    Connected();
    Client().OnConnectProc(16, nullptr);
    mgr->UpdateStep();
    ASSERT_EQ(mgr->GetState(), TcpProtocolMgr::eGcpLinkStopped);
    Listen({localLinkStop});
    Steps(3);
    EXPECT_TRUE(calls.empty());
    Listen({localLinkTick});
    // Counter 4 to 203: every step but those leaving 1 after dividing by 100 (101 and 201).
    std::vector<Seen> ticks;
    mgr->RegisterTasks(localLinkTick, this, [&](CsPkg* pkg) {
        const auto& value = pkg->body.s2CNotify;
        ticks.push_back({value.notify, value.arg1, mgr->GetStopSteps()});
    });
    Steps(200);
    ASSERT_EQ(ticks.size(), 198u);
    EXPECT_EQ(ticks.front(), (Seen{16, 0, 4}));
    EXPECT_EQ(ticks[95], (Seen{16, 0, 99}));
    EXPECT_EQ(ticks[96], (Seen{16, 1, 100}));
    EXPECT_EQ(ticks[97], (Seen{16, 1, 102}));
    EXPECT_EQ(ticks.back(), (Seen{16, 2, 203}));
    EXPECT_EQ(calls.size(), 198u);
    // SetReady leaves the stop.
    mgr->SetReady();
    EXPECT_EQ(mgr->GetState(), TcpProtocolMgr::eGcpReady);
}

// A broken link reconnects by itself at the hold's 30th raise, and the relay notify sends again
// what the server lacks, behind a proof of sequence.
TEST_F(Link, BrokenLinkReconnectsAndResends) {
    Connected();
    ServerSends(s2CRankRsp, 6);
    ASSERT_TRUE(Send(c2SRankReq));
    ASSERT_TRUE(Send(c2SRename));
    ASSERT_EQ(StepsUntilServerHas(2), 2);
    mgr->UpdateStep();
    ASSERT_EQ(mgr->GetLastRecvSeq(), 6);

    peer->relayLast = 1;  // the server holds packet 1 only
    peer->next = [](NVesper::MemoryLink& l) { l.Close(0); };
    mgr->UpdateStep();
    ASSERT_EQ(mgr->GetState(), TcpProtocolMgr::eGcpWaitReconnect);
    ASSERT_EQ(mgr->GetSendHold(), 1);
    ASSERT_TRUE(Client().GetReconnectMode());
    int steps = 0;
    while (peer->hellos.size() < 2 && steps < 100) {
        mgr->UpdateStep();
        ++steps;
    }
    EXPECT_EQ(steps, 29);  // raises 2 to 30
    ASSERT_EQ(peer->hellos.size(), 2u);
    EXPECT_TRUE(peer->hellos[1].reconnect);
    EXPECT_EQ(mgr->GetState(), TcpProtocolMgr::eGcpConnected);
    ASSERT_EQ(StepsUntilServerHas(4), 3);
    EXPECT_EQ(std::vector<Seen>(peer->got.begin() + 2, peer->got.end()),
              (std::vector<Seen>{{c2SProofSeq, 0, 6}, {c2SRename, 2, 0}}));
    EXPECT_EQ(mgr->GetSendHold(), 0);
}

// A reconnect that fails too: the hold goes on from 30, and passing 59 gives up with a timeout
// carrying the awaited command; a new packet starts the back-off again.
TEST_F(Link, ReconnectBackOffGivesUp) {
    Connected();
    Listen({localTimeout, localLinkStop});
    ASSERT_TRUE(Send(c2SReportScore, true));
    ASSERT_EQ(StepsUntilServerHas(1), 1);
    peer->answers = {7};  // the reconnect is answered with a failure
    peer->next = [](NVesper::MemoryLink& l) { l.Close(0); };
    mgr->UpdateStep();
    ASSERT_EQ(mgr->GetState(), TcpProtocolMgr::eGcpWaitReconnect);
    Steps(29);
    ASSERT_EQ(peer->hellos.size(), 2u);
    EXPECT_EQ(mgr->GetState(), TcpProtocolMgr::eGcpWaitReconnect);  // refused within the step
    EXPECT_EQ(mgr->GetSendHold(), 31);
    Steps(28);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(mgr->GetState(), TcpProtocolMgr::eGcpWaitReconnect);
    mgr->UpdateStep();
    EXPECT_EQ(mgr->GetState(), TcpProtocolMgr::eGcpReconnectOffered);
    EXPECT_EQ(mgr->GetSendHold(), 1);
    EXPECT_EQ(calls, (std::vector<Seen>{{localTimeout, 0, c2SReportScore}}));
    EXPECT_EQ(peer->hellos.size(), 2u);
    Steps(10);
    EXPECT_EQ(mgr->GetState(), TcpProtocolMgr::eGcpReconnectOffered);

    EXPECT_TRUE(Send(c2SRankReq));
    EXPECT_EQ(mgr->GetState(), TcpProtocolMgr::eGcpWaitReconnect);
    EXPECT_EQ(mgr->GetSendQueue().back()->head.seq, 2);
}

// A relay notify on the reopened link that the recovery cannot match: the link is closed and the
// stop reported once, and the manager stays stopped instead of sending on.
TEST_F(Link, AFailedRecoveryClosesTheOpenLink) {
    Connected();
    Listen({localLinkStop});
    ASSERT_TRUE(Send(c2SRankReq));
    ASSERT_EQ(StepsUntilServerHas(1), 1);
    peer->relayLast = 5;  // more than was ever sent
    peer->next = [](NVesper::MemoryLink& l) { l.Close(0); };
    mgr->UpdateStep();
    ASSERT_EQ(mgr->GetState(), TcpProtocolMgr::eGcpWaitReconnect);
    Steps(31);
    ASSERT_EQ(peer->hellos.size(), 2u);
    EXPECT_EQ(calls, (std::vector<Seen>{{localLinkStop, 0, 17}}));
    Steps(600);
    EXPECT_EQ(mgr->GetState(), TcpProtocolMgr::eGcpLinkStopped);
    EXPECT_EQ(mgr->GetDisconnectCode(), 17);
    EXPECT_FALSE(Client().GetState() == TcpClientEx::eStateConnected ||
                 Client().GetState() == TcpClientEx::eStateConnecting);
    EXPECT_EQ(peer->got.size(), 1u);
    EXPECT_EQ(calls.size(), 1u);
}

// A server that accepts the hello but never confirms the connection: the hold keeps everything
// back, and no heartbeat gathers behind it.
TEST_F(Link, NoHeartbeatGathersBehindTheHold) {
    peer->confirm = false;
    Ready();
    ASSERT_TRUE(Send(c2SRankReq));
    Steps(1600);
    ASSERT_EQ(mgr->GetState(), TcpProtocolMgr::eGcpConnected);
    EXPECT_EQ(mgr->GetSendHold(), 1);
    EXPECT_EQ(SeenOfList(mgr->GetSendQueue()), (std::vector<Seen>{{c2SRankReq, 1, 0}}));
    EXPECT_TRUE(peer->got.empty());
}

// A server that reads nothing: once the connector takes no more bytes nothing leaves the queue,
// and one heartbeat waits there, not one for every 500 steps.
TEST_F(Link, OneHeartbeatWaitsWhileTheServerReadsNothing) {
    Connected();
    peer->next = [](NVesper::MemoryLink& l) { l.Hold(true); };
    mgr->UpdateStep();
    for (int i = 0; i < 12; ++i) {
        CsPkg* pkg = mgr->CreateNewPack(c2SSetRecord);
        pkg->body.c2SSetRecord.record.len = 32000;
        ASSERT_TRUE(mgr->SendTask(pkg));
    }
    Steps(1600);
    ASSERT_GT(Client().GetSendPending(), 0);
    EXPECT_EQ(std::count_if(mgr->GetSendQueue().begin(), mgr->GetSendQueue().end(),
                            [](const CsPkg* p) { return p->head.cmd == c2SPing; }),
              1);
}

// A disconnect without a stop report: the manager stays connected and connects again only once
// something is to be sent.
TEST_F(Link, SilentDisconnectReconnectsWhenAPacketWaits) {
    Connected();
    Client().OnDisconnectProc(0);
    Steps(5);
    EXPECT_EQ(peer->hellos.size(), 1u);
    EXPECT_EQ(mgr->GetState(), TcpProtocolMgr::eGcpConnected);
    ASSERT_TRUE(Send(c2SRankReq));
    mgr->UpdateStep();
    EXPECT_EQ(peer->hellos.size(), 2u);
    EXPECT_FALSE(peer->hellos[1].reconnect);
    ASSERT_GT(StepsUntilServerHas(1), 0);
    EXPECT_EQ(peer->got.front(), (Seen{c2SRankReq, 1, 0}));
}

TEST_F(Link, AccountAndLifeCalls) {
    int code = -5;
    EXPECT_TRUE(mgr->getDisconnectState(&code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(mgr->LaunchAuth(false), 20);
    EXPECT_EQ(Client().GetState(), TcpClientEx::eStateNoAccount);
    EXPECT_EQ(mgr->AutoskipAuth(), 22);  // no cached account here
    EXPECT_EQ(mgr->ReleaseAuth(), 0);
    mgr->CloseNetwork();
    mgr->SetReady();
    EXPECT_EQ(mgr->GetState(), TcpProtocolMgr::eGcpNoAccount);
    EXPECT_EQ(mgr->ConnectStep(1), 0);

    Listen({localConnectorStop});
    EXPECT_EQ(mgr->LaunchAuth(true), 20);
    mgr->UpdateStep();
    EXPECT_EQ(mgr->GetState(), TcpProtocolMgr::eGcpAccountReady);
    EXPECT_EQ(calls, (std::vector<Seen>{{localConnectorStop, 0, 24}}));
    EXPECT_EQ(mgr->LaunchAuth(true), 21);
    EXPECT_EQ(mgr->AutoskipAuth(), 23);
    EXPECT_EQ(mgr->ReleaseAuth(), 1);
    EXPECT_EQ(mgr->LaunchAuth(true), 22);
    mgr->UpdateStep();
    EXPECT_EQ(mgr->GetState(), TcpProtocolMgr::eGcpNoAccount);
    EXPECT_EQ(Client().GetState(), TcpClientEx::eStateNoAccount);
    EXPECT_FALSE(mgr->GetReleaseRequested());

    Connected();
    EXPECT_FALSE(mgr->getDisconnectState(nullptr));
    mgr->SetReady();  // nothing while connected
    EXPECT_EQ(mgr->GetState(), TcpProtocolMgr::eGcpConnected);
    EXPECT_EQ(mgr->ConnectStep(0), 1);
    const int disconnects = NVesper::GetVesperCalls().disconnects;
    mgr->CloseNetwork();
    EXPECT_EQ(mgr->GetState(), TcpProtocolMgr::eGcpRelease);
    mgr->UpdateStep();
    EXPECT_EQ(mgr->GetState(), TcpProtocolMgr::eGcpAccountReady);
    EXPECT_EQ(NVesper::GetVesperCalls().disconnects, disconnects + 1);
    EXPECT_EQ(Client().GetState(), TcpClientEx::eStateIdle);
    mgr->SetReady();
    EXPECT_EQ(mgr->ConnectStep(0), 0);  // state 15 connects only when forced or a packet waits
    EXPECT_EQ(peer->hellos.size(), 1u);
}

TEST_F(Link, ForwardedSettings) {
    mgr->SetSvrAddr("127.0.0.2", "4000");
    EXPECT_STREQ(Client().GetPrimaryAddr(), "tcp://127.0.0.2:4000");
    mgr->SetSvrAddr("127.0.0.3:5");
    EXPECT_STREQ(Client().GetPrimaryAddr(), "tcp://127.0.0.3:5");
    mgr->SetSvrBackupAddr("127.0.0.4:6");
    EXPECT_STREQ(Client().GetBackupAddr(), "tcp://127.0.0.4:6");
    mgr->SetPlayerId("player 7");
    EXPECT_STREQ(Client().GetPlayerId(), "player 7");
    EXPECT_TRUE(nubin::ManualUpdate());  // turned on by the manager's construction
}

}  // namespace
}  // namespace net_protocol
