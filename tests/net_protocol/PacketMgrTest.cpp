// The packet manager's own rules, driven through its calls: the pool, numbering, the handler list,
// the duplicate filter and the recovery after a confirmation.
#include <algorithm>
#include <set>

#include "Record/GameRecord.h"
#include "tests/net_protocol/ProtocolFixture.h"

namespace net_protocol {
namespace {

constexpr int kConnected = TcpProtocolMgr::kNotifyConnected;
constexpr int kRelay = TcpProtocolMgr::kNotifyRelay;

// Every pointer the manager holds, once each, and none of the given ones.
void ExpectOnePlace(const TcpProtocolMgr& mgr, std::initializer_list<const pelmobile::CsPkg*> outside) {
    std::set<const pelmobile::CsPkg*> all;
    size_t n = 0;
    for (const auto* list : {&mgr.GetPool(), &mgr.GetSendQueue()})
        for (const pelmobile::CsPkg* p : *list) {
            all.insert(p);
            ++n;
        }
    EXPECT_EQ(all.size(), n) << "a packet is in the pool or the queue twice";
    for (const pelmobile::CsPkg* p : outside) EXPECT_EQ(all.count(p), 0u);
}

using PacketPool = ProtocolTest;

TEST_F(PacketPool, NewPacketsAreClearedAndTheFiveNewestNumberedAreKept) {
    CsPkg* pkg = mgr->CreateNewPack(c2SSetRecord);
    std::memset(static_cast<void*>(pkg), 0xab, sizeof *pkg);
    mgr->ReleaseNewPack(pkg, true);
    CsPkg* again = mgr->CreateNewPack(c2SPing);
    ASSERT_EQ(again, pkg);  // reused
    auto expect = NewPkg(c2SPing, 0);
    EXPECT_EQ(std::memcmp(again, expect.get(), sizeof *again), 0) << "not zero-filled";
    EXPECT_EQ(again->head.len, 32852);
    mgr->ReleaseNewPack(again, true);

    // Seven numbered packets waiting in the pool (as after sending them): only 1 and 2 are old
    // enough to be reused; then a new packet is made.
    Ready();
    std::vector<CsPkg*> numbered;
    for (int i = 0; i < 7; ++i) {
        numbered.push_back(mgr->CreateNewPack(c2SRankReq));
        ASSERT_TRUE(mgr->SendTask(numbered.back()));
    }
    mgr->CleanAllTasks();  // every queued packet into the pool, numbers kept
    EXPECT_EQ(Seqs(mgr->GetPool()), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7}));
    CsPkg* a = mgr->CreateNewPack(0);
    CsPkg* b = mgr->CreateNewPack(0);
    CsPkg* c = mgr->CreateNewPack(0);
    EXPECT_EQ(a, numbered[0]);
    EXPECT_EQ(b, numbered[1]);
    EXPECT_EQ(std::find(numbered.begin(), numbered.end(), c), numbered.end()) << "seq 3 to 7 must stay";
    EXPECT_EQ(Seqs(mgr->GetPool()), (std::vector<int32_t>{3, 4, 5, 6, 7}));
    ExpectOnePlace(*mgr, {a, b, c});
    // A packet given back unfreed keeps its number (0 for a fresh one); a free one is reused first.
    mgr->ReleaseNewPack(c, false);
    mgr->ReleaseNewPack(a, true);
    mgr->ReleaseNewPack(b, true);
    EXPECT_EQ(Seqs(mgr->GetPool()), (std::vector<int32_t>{3, 4, 5, 6, 7, 0, -1, -1}));
    EXPECT_EQ(mgr->CreateNewPack(0), c);
    mgr->ReleaseNewPack(c, true);
    ExpectOnePlace(*mgr, {});
    // The rest is freed with the manager (the sanitizer checks).
}

// State 10 (offered after giving up) is reached only through the back-off: the link tests.
TEST_F(PacketPool, SendTaskByState) {
    struct Case {
        int8_t state;
        bool queued;
        int8_t after;
    };
    const Case cases[] = {
        {TcpProtocolMgr::eGcpWaitReconnect, true, TcpProtocolMgr::eGcpWaitReconnect},
        {TcpProtocolMgr::eGcpLinkStopped, false, TcpProtocolMgr::eGcpLinkStopped},
        {TcpProtocolMgr::eGcpRelease, false, TcpProtocolMgr::eGcpRelease},
        {TcpProtocolMgr::eGcpNoAccount, false, TcpProtocolMgr::eGcpNoAccount},
        {TcpProtocolMgr::eGcpAccountReady, false, TcpProtocolMgr::eGcpAccountReady},
        {TcpProtocolMgr::eGcpReady, true, TcpProtocolMgr::eGcpReady},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.state));
        mgr = std::make_unique<TcpProtocolMgr>();
        const unsigned char uuid[] = {1, 2};
        mgr->SetUuid(uuid, 2);
        // Bring the manager into the state through its own calls.
        if (c.state != TcpProtocolMgr::eGcpNoAccount) {
            mgr->LaunchAuth(true);
            mgr->UpdateStep();  // 14
        }
        if (c.state == TcpProtocolMgr::eGcpRelease) mgr->CloseNetwork();
        if (c.state == TcpProtocolMgr::eGcpReady) mgr->SetReady();
        if (c.state == TcpProtocolMgr::eGcpLinkStopped) mgr->ReconnIllegal();
        if (c.state == TcpProtocolMgr::eGcpWaitReconnect) mgr->RecoverAgain();
        ASSERT_EQ(mgr->GetState(), c.state);
        CsPkg* pkg = mgr->CreateNewPack(c2SRename);
        EXPECT_EQ(mgr->SendTask(pkg), c.queued);
        EXPECT_EQ(mgr->GetState(), c.after);
        if (c.queued) {
            EXPECT_EQ(pkg->head.seq, 1);
            EXPECT_EQ(mgr->GetSendQueue().back(), pkg);
        } else {
            EXPECT_EQ(pkg->head.seq, -1);
            EXPECT_EQ(mgr->GetPool().back(), pkg);
            EXPECT_TRUE(mgr->GetSendQueue().empty());
        }
    }
}

TEST_F(PacketPool, NumberingAndTheAwaitedCommand) {
    Ready();
    EXPECT_TRUE(Send(c2SRankReq));
    EXPECT_TRUE(Send(c2SReportScore, true));
    CsPkg* proof = mgr->CreateNewPack(c2SProofSeq);
    EXPECT_TRUE(mgr->SendTask(proof));
    EXPECT_TRUE(Send(c2SRename));
    EXPECT_EQ(SeenOfList(mgr->GetSendQueue()),
              (std::vector<Seen>{{c2SRankReq, 1, 0}, {c2SReportScore, 2, 0}, {c2SProofSeq, 0, 0}, {c2SRename, 3, 0}}));
    EXPECT_EQ(mgr->GetLastSendSeq(), 3);
    EXPECT_EQ(mgr->GetAwaitedCmd(), c2SReportScore);
    // SetReady starts the numbers again and frees what was waiting.
    mgr->CloseNetwork();
    mgr->UpdateStep();
    mgr->SetReady();
    EXPECT_EQ(mgr->GetLastSendSeq(), 0);
    EXPECT_EQ(mgr->GetAwaitedCmd(), 0);
    EXPECT_EQ(mgr->GetSendHold(), 1);
    EXPECT_TRUE(mgr->GetSendQueue().empty());
    EXPECT_EQ(Seqs(mgr->GetPool()), (std::vector<int32_t>{-1, -1, -1, -1}));
}

// ---- handlers and the dispatch ----------------------------------------------------------------

using Dispatch = ProtocolTest;

TEST_F(Dispatch, DuplicateFilter) {
    struct Case {
        const char* what;
        int32_t cmd, seq, notify;
        bool dispatched;
    };
    // One sequence: each case follows the ones before.
    const Case cases[] = {
        {"first numbered", s2CRankRsp, 7, 0, true},
        {"lower number", s2CRankRsp, 5, 0, false},
        {"same number", s2CErr, 7, 0, false},
        {"unnumbered", s2CErr, 0, 0, true},
        {"stop", s2CStop, 3, 21, true},
        {"second stop", s2CStop, 3, 22, true},
        {"connected notify, low number", s2CNotify, 1, kConnected, true},
        {"relay notify, low number", s2CNotify, 2, kRelay, true},
        {"other notify, low number", s2CNotify, 2, 4866, false},
        {"other notify, next number", s2CNotify, 8, 4866, true},
        {"far ahead", s2CRankRsp, 1000000, 0, true},
        {"next lower", s2CRankRsp, 1000, 0, false},
        {"local event with a number", pelmobile::CsCmd::localTimeout, 3, -1, true},
    };
    Listen({s2CRankRsp, s2CErr, s2CStop, s2CNotify, pelmobile::CsCmd::localTimeout});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        calls.clear();
        CsPkg* pkg = Receive(c.cmd, c.seq, c.notify);
        EXPECT_EQ(calls.size(), c.dispatched ? 1u : 0u);
        EXPECT_EQ(mgr->GetPool().back(), pkg) << "the packet goes back as free";
        EXPECT_EQ(pkg->head.seq, -1);
        if (c.cmd == s2CStop) {
            EXPECT_EQ(mgr->GetDisconnectCode(), c.notify);
        }
    }
    EXPECT_EQ(mgr->GetLastRecvSeq(), 1000000);
}

TEST_F(Dispatch, HandlersInOrderWithRemovalsAfterTheDispatch) {
    std::vector<std::string> order;
    int owner1 = 0, owner2 = 0, owner3 = 0;
    mgr->RegisterTasks(s2CErr, &owner1, [&](CsPkg*) {
        order.push_back("1a");
        mgr->UnRegisterTasks(&owner1);  // removes itself: stays until the dispatch ends
    });
    mgr->RegisterTasks(s2CErr, &owner2, [&](CsPkg*) {
        order.push_back("2");
        mgr->RegisterTasks(s2CErr, &owner3, [&](CsPkg*) { order.push_back("3"); });
        mgr->RegisterTasks(s2CRankRsp, &owner3, [&](CsPkg*) { order.push_back("3 rank"); });
    });
    mgr->RegisterTasks(s2CErr, &owner1, [&](CsPkg*) { order.push_back("1b"); });
    mgr->RegisterTasks(s2CRankRsp, &owner1, [&](CsPkg*) { order.push_back("1 rank"); });
    Receive(s2CErr, 0);
    EXPECT_EQ(order, (std::vector<std::string>{"1a", "2", "1b", "3"}));
    EXPECT_EQ(mgr->HandlerCount(-1, &owner1), 0u);
    EXPECT_EQ(mgr->HandlerCount(s2CErr), 2u);  // owner2 and owner3
    order.clear();
    Receive(s2CRankRsp, 0);
    EXPECT_EQ(order, (std::vector<std::string>{"3 rank"}));

    // Outside a dispatch a removal is at once; a removal while the flag is set waits for it.
    mgr->SetMutexUnregister(true);
    mgr->UnRegisterTasks(&owner3);
    EXPECT_EQ(mgr->HandlerCount(-1, &owner3), 2u);
    mgr->SetMutexUnregister(false);
    EXPECT_EQ(mgr->HandlerCount(-1, &owner3), 0u);
    mgr->UnRegisterTasks(&owner2);
    EXPECT_EQ(mgr->HandlerCount(), 0u);
}

TEST_F(Dispatch, AKeptPacketStaysWithItsKeeper) {
    CsPkg* kept = nullptr;
    mgr->RegisterTasks(s2CRankRsp, this, [&](CsPkg* pkg) {
        if (kept) return;
        kept = pkg;
        mgr->DelayPackRecycle();
    });
    Receive(s2CRankRsp, 4);
    ASSERT_NE(kept, nullptr);
    ExpectOnePlace(*mgr, {kept});
    EXPECT_EQ(kept->head.seq, 4);
    mgr->ReleaseNewPack(kept, true);
    // The next dispatch recycles its packet again.
    Receive(s2CRankRsp, 5);
    ExpectOnePlace(*mgr, {});
    EXPECT_EQ(mgr->GetPool().back()->head.seq, -1);
    EXPECT_EQ(mgr->GetPool().size(), 1u);  // the kept one was reused for the second
}

// The player record listens to 338, 1 and 4865 (doing nothing yet) and stops when it goes; a
// record that outlives the manager removes nothing.
TEST_F(Dispatch, PlayerRecordHandlers) {
    {
        CGameRecord record;
        record.CloudLoad();
        for (int cmd : {338, 1, 4865}) EXPECT_EQ(mgr->HandlerCount(cmd, &record), 1u) << cmd;
        EXPECT_EQ(mgr->HandlerCount(-1, &record), 3u);
        Receive(s2CErr, 0);  // reaches the record's handler, which does nothing
    }
    EXPECT_EQ(mgr->HandlerCount(), 0u);
    auto record = std::make_unique<CGameRecord>();
    record->CloudLoad();
    mgr.reset();
    record.reset();
    // And with no manager at all the record registers nothing.
    CGameRecord alone;
    alone.CloudLoad();
}

// ---- recovery --------------------------------------------------------------------------------

class Recovery : public ProtocolTest {
protected:
    // Packets 1..n of the given commands, sent: in the pool with their numbers.
    void Sent(const std::vector<int32_t>& cmds) {
        for (int32_t cmd : cmds) ASSERT_TRUE(Send(cmd));
        mgr->CleanAllTasks();
    }
};

TEST_F(Recovery, RelayResendsWhatTheServerLacksBehindAProof) {
    Ready();
    Sent({c2SRankReq, c2SReportScore, c2SRename, c2SGetRecord, c2SSetRecord, c2SInitChar});
    Receive(s2CRankRsp, 12);  // the last received number
    Receive(s2CNotify, 0, kRelay, 3);
    EXPECT_EQ(
        SeenOfList(mgr->GetSendQueue()),
        (std::vector<Seen>{{c2SProofSeq, 0, 12}, {c2SGetRecord, 4, 0}, {c2SSetRecord, 5, 0}, {c2SInitChar, 6, 0}}));
    EXPECT_EQ(mgr->GetLastSendSeq(), 6);
    EXPECT_EQ(mgr->GetSendHold(), 0);
    // What the server holds is free again.
    for (const CsPkg* p : mgr->GetPool()) EXPECT_EQ(p->head.seq, -1);
    ExpectOnePlace(*mgr, {});
}

TEST_F(Recovery, Outcomes) {
    struct Case {
        const char* what;
        std::vector<int32_t> sent;    // commands sent 1..n (pooled)
        int reuse;                    // then taken from the pool for others (-1: all deleted)
        std::vector<int32_t> queued;  // commands queued after that, not yet sent
        int notify, last;
        std::vector<Seen> queue;  // the queue after the recovery
        int8_t state, hold;
        int code;
    };
    const int8_t ready = TcpProtocolMgr::eGcpReady, stopped = TcpProtocolMgr::eGcpLinkStopped;
    const std::vector<int32_t> nine = {c2SRankReq,  c2SReportScore,   c2SRename,       c2SGetRecord,     c2SSetRecord,
                                       c2SInitChar, c2SCheckValidity, c2SOSSReportReq, c2SOSSHotPointReq};
    const Case cases[] = {
        // 1 to 9 sent; 1 and 2 reused for other packets, 3 for the notify itself: the smallest
        // left is 4, above last + 1.
        {"gap after reuse",
         nine,
         2,
         {},
         kRelay,
         1,
         {{c2SGetRecord, 4, 0},
          {c2SSetRecord, 5, 0},
          {c2SInitChar, 6, 0},
          {c2SCheckValidity, 7, 0},
          {c2SOSSReportReq, 8, 0},
          {c2SOSSHotPointReq, 9, 0}},
         stopped,
         1,
         17},
        {"two of one command", {}, 0, {c2SRankReq, c2SRankReq}, kConnected, 0, {{c2SRankReq, 1, 0}}, ready, 0, 0},
        {"two of one command, relay",
         {c2SRename, c2SRankReq, c2SRankReq},
         0,
         {},
         kRelay,
         1,
         {{c2SProofSeq, 0, 0}, {c2SRankReq, 2, 0}},
         ready,
         0,
         0},
        {"two commands after a connect",
         {},
         0,
         {c2SRankReq, c2SRename},
         kConnected,
         0,
         {{c2SRankReq, 1, 0}, {c2SRename, 2, 0}},
         stopped,
         1,
         17},
        {"nothing to send, nothing sent", {}, 0, {}, kConnected, 0, {}, ready, 0, 0},
        {"server ahead, nothing sent", {}, 0, {}, kRelay, 4, {}, TcpProtocolMgr::eGcpWaitReconnect, 2, 0},
        {"server behind, nothing kept", {c2SRankReq, c2SRename}, -1, {}, kRelay, 1, {}, stopped, 1, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mgr = std::make_unique<TcpProtocolMgr>();
        const unsigned char uuid[] = {1, 2};
        mgr->SetUuid(uuid, 2);
        Ready();
        Sent(c.sent);
        if (c.reuse < 0) mgr->CleanSeqPools();
        std::vector<CsPkg*> taken;
        for (int i = 0; i < c.reuse; ++i) taken.push_back(mgr->CreateNewPack(0));
        for (CsPkg* p : taken) mgr->ReleaseNewPack(p, false);  // seq 0 now: never resent
        for (int32_t cmd : c.queued) ASSERT_TRUE(Send(cmd));
        Receive(s2CNotify, 0, c.notify, c.last);
        EXPECT_EQ(SeenOfList(mgr->GetSendQueue()), c.queue);
        EXPECT_EQ(mgr->GetState(), c.state);
        EXPECT_EQ(mgr->GetSendHold(), c.hold);
        EXPECT_EQ(mgr->GetDisconnectCode(), c.code);
        for (const CsPkg* p : mgr->GetPool()) EXPECT_EQ(p->head.seq, -1);
        ExpectOnePlace(*mgr, {});
    }
}

// A relay notify with a number below 0, or the largest number while packets wait to be numbered
// after it, matches nothing: the link stops with code 17 and the stop is reported; what was freed
// is never queued again.
TEST_F(Recovery, NumbersNeverGivenStopTheLink) {
    for (int32_t last : {-2, -1, INT32_MAX}) {
        SCOPED_TRACE(last);
        mgr = std::make_unique<TcpProtocolMgr>();
        const unsigned char uuid[] = {1, 2};
        mgr->SetUuid(uuid, 2);
        calls.clear();
        Listen({localLinkStop});
        Ready();
        Sent({c2SRankReq, c2SRename});
        CsPkg* a = mgr->CreateNewPack(c2SRename);
        CsPkg* b = mgr->CreateNewPack(c2SRankReq);
        mgr->ReleaseNewPack(a);
        mgr->ReleaseNewPack(b);
        ASSERT_TRUE(Send(c2SReportScore));
        Receive(s2CNotify, 0, kRelay, last);
        EXPECT_EQ(SeenOfList(mgr->GetSendQueue()), (std::vector<Seen>{{c2SReportScore, 3, 0}}));
        EXPECT_EQ(mgr->GetState(), TcpProtocolMgr::eGcpLinkStopped);
        EXPECT_EQ(mgr->GetDisconnectCode(), 17);
        EXPECT_EQ(mgr->GetLastSendSeq(), 3);
        EXPECT_EQ(calls, (std::vector<Seen>{{localLinkStop, 0, 17}}));
        ExpectOnePlace(*mgr, {});
    }
}

// The recovery's answer, called directly.
TEST_F(Recovery, ReturnValue) {
    Ready();
    Sent({c2SRankReq, c2SRename});
    EXPECT_TRUE(mgr->RecoverOldPacks(2));  // the server has everything
    EXPECT_EQ(SeenOfList(mgr->GetSendQueue()), (std::vector<Seen>{{c2SProofSeq, 0, 0}}));
    mgr->CleanAllTasks();
    EXPECT_FALSE(mgr->RecoverOldPacks(5));  // the server is ahead of what was sent
    EXPECT_EQ(mgr->GetDisconnectCode(), 17);
    EXPECT_EQ(mgr->GetState(), TcpProtocolMgr::eGcpLinkStopped);
}

}  // namespace
}  // namespace net_protocol
