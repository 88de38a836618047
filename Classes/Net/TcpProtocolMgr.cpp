/*
 * Runs the packet traffic on top of the client: a packet goes from the pool through the send queue
 * into the client's send cache, and a sent one returns to the pool with its number until it is
 * acknowledged or recycled. Received bytes are unpacked, filtered by number and handed to the
 * handlers, and the server's connection notifies start a recovery that queues unacknowledged
 * packets again. The manager state, the send hold and the two sequence counters tie these paths
 * together. UpdateStep has to be called repeatedly, since timeouts and reconnect delays are
 * counted in steps, not in time.
 */
#include "Net/TcpProtocolMgr.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "Net/TcpClientEx.h"
#include "Record/GameRecordEnv.h"
#include "engine/Log.h"
#include "sdk/Nubin.h"

using pelmobile::CsPkg;
namespace CsCmd = pelmobile::CsCmd;

namespace {

// Below every value that RecoverOldPacks accepts for last, so a free packet is never mistaken for
// a sent one.
constexpr int32_t kSeqFree = -1;

// Also true for 0 and negative ids; TakeReceived therefore adds its own test for above 0.
bool IsLocal(int32_t cmd) { return cmd <= CsCmd::localConnectorStop; }

// A server notify that (re)confirms the connection.
bool IsConnectNotify(const CsPkg* pkg) {
    if (pkg->head.cmd != CsCmd::s2CNotify) return false;
    const int32_t n = pkg->body.s2CNotify.notify;
    return n == TcpProtocolMgr::kNotifyConnected || n == TcpProtocolMgr::kNotifyRelay;
}

// The number after seq. Numbers are positive: after the largest the count starts again at 1.
int32_t NextSeq(int32_t seq) { return seq >= INT32_MAX || seq < 0 ? 1 : seq + 1; }

// A client that is still connecting counts too: the manager is then already in eGcpConnected, and
// only the send hold keeps packets back.
bool IsConnecting(int8_t clientState) {
    return clientState == TcpClientEx::eStateConnecting || clientState == TcpClientEx::eStateConnected;
}

}  // namespace

// The player record's road to the handler list while this manager exists.
class TcpProtocolMgr::RecordLink : public GameRecordProtocol {
public:
    explicit RecordLink(TcpProtocolMgr* mgr) : m_mgr(mgr) {}
    void RegisterTasks(uint16_t cmd, void* owner, Handler handler) override {
        m_mgr->RegisterTasks(cmd, owner, std::move(handler));
    }
    void UnRegisterTasks(void* owner) override { m_mgr->UnRegisterTasks(owner); }

private:
    // Not owned. The manager owns this link, so the pointer stays valid as long as the link
    // exists.
    TcpProtocolMgr* m_mgr;
};

// ---- life ---------------------------------------------------------------------------------------

TcpProtocolMgr::TcpProtocolMgr() {
    m_sSingleton = this;
    m_pClient = new TcpClientEx();
    // With manual updates the SDK delivers its callbacks when UpdateStep or EnforceStep pumps it,
    // not at some other moment.
    Nubin_EnableManualUpdate(true);
    m_pRecordLink = std::make_unique<RecordLink>(this);
    game_record_env::setProtocol(m_pRecordLink.get());
}

TcpProtocolMgr::~TcpProtocolMgr() {
    // The record environment keeps a bare pointer to the link, which is freed with the members
    // after this body, so it is taken back first, unless another protocol has been set meanwhile.
    if (game_record_env::protocol() == m_pRecordLink.get()) game_record_env::setProtocol(nullptr);
    // Queue and pool are disjoint, so no packet is deleted twice. A packet still held by a caller
    // is not reached here.
    for (CsPkg* pkg : m_sendQueue) delete pkg;
    m_sendQueue.clear();
    m_handlers.clear();
    m_deferredRemovals.clear();
    CleanSeqPools();
    m_pClient->ReleaseNetwork();
    delete m_pClient;
    if (m_sSingleton == this) m_sSingleton = nullptr;
}

// ---- packets ------------------------------------------------------------------------------------

CsPkg* TcpProtocolMgr::CreateNewPack(int32_t cmd) {
    CsPkg* pkg = nullptr;
    for (auto it = m_pool.begin(); it != m_pool.end(); ++it) {
        const int32_t seq = (*it)->head.seq;
        // Numbers below 1 are free or unnumbered. With 12 as the last number sent, packets up to 7
        // may be reused, while 8 to 12 stay available for sending again.
        if (seq < 1 || seq <= m_nLastSendSeq - kKeptNumbered) {
            pkg = *it;
            m_pool.erase(it);
            break;
        }
    }
    if (!pkg) pkg = new CsPkg;
    std::memset(static_cast<void*>(pkg), 0, sizeof *pkg);
    pkg->head.cmd = cmd;
    pkg->head.len = pelmobile::kPkgHeadLen;
    return pkg;
}

bool TcpProtocolMgr::SendTask(CsPkg* pkg, bool wait) {
    if (!pkg) return false;
    // A new packet restarts the reconnecting that was given up. In eGcpWaitReconnect the packet is
    // queued and waits for the link.
    if (m_nState == eGcpReconnectOffered) m_nState = eGcpWaitReconnect;
    if (m_nState == eGcpWaitReconnect || m_nState >= eGcpReady) {
        if (wait) m_nAwaitedCmd = pkg->head.cmd;
        // The proof keeps the 0 it got from CreateNewPack and uses up no number, so it leaves the
        // sequence of the real requests unchanged.
        if (pkg->head.cmd != CsCmd::c2SProofSeq) pkg->head.seq = m_nLastSendSeq = NextSeq(m_nLastSendSeq);
        m_sendQueue.push_back(pkg);
        return true;
    }
    ReleaseNewPack(pkg, true);
    return false;
}

void TcpProtocolMgr::ReleaseNewPack(CsPkg* pkg, bool free) {
    if (!pkg) return;
    // Without this mark the packet keeps its number, and RecoverOldPacks can still find it and
    // queue it again.
    if (free) pkg->head.seq = kSeqFree;
    m_pool.push_back(pkg);
}

void TcpProtocolMgr::QueueIntoPool() { m_pool.splice(m_pool.end(), m_sendQueue); }

void TcpProtocolMgr::MarkPoolFree() {
    for (CsPkg* pkg : m_pool) pkg->head.seq = kSeqFree;
}

void TcpProtocolMgr::CleanSeqPools() {
    for (CsPkg* pkg : m_pool) delete pkg;
    m_pool.clear();
}

void TcpProtocolMgr::CleanAllTasks() { QueueIntoPool(); }

CsPkg* TcpProtocolMgr::MakeProofSeq() {
    CsPkg* proof = CreateNewPack(CsCmd::c2SProofSeq);
    // Tells the server the highest number received so far.
    proof->body.c2SProofSeq.seq = m_nLastRecvSeq;
    return proof;
}

// ---- handlers -----------------------------------------------------------------------------------

void TcpProtocolMgr::RegisterTasks(uint16_t cmd, void* owner, Handler handler) {
    m_handlers.push_back(HandlerRecord{cmd, std::move(handler), owner});
}

void TcpProtocolMgr::UnRegisterTasks(void* owner) {
    // CallHandlers walks the list by index; erasing during the walk would shift the records and
    // skip some.
    if (m_bDispatching) {
        m_deferredRemovals.push_back(owner);
        return;
    }
    std::erase_if(m_handlers, [owner](const HandlerRecord& r) { return r.owner == owner; });
}

void TcpProtocolMgr::SetMutexUnregister(bool on) {
    // The flag has to fall before the loop below, or UnRegisterTasks would only put the owners
    // back on the waiting list.
    m_bDispatching = on;
    if (on) return;
    std::vector<void*> owners;
    owners.swap(m_deferredRemovals);
    for (void* owner : owners) UnRegisterTasks(owner);
}

size_t TcpProtocolMgr::HandlerCount(int cmd, const void* owner) const {
    return (size_t)std::count_if(m_handlers.begin(), m_handlers.end(), [&](const HandlerRecord& r) {
        return (cmd < 0 || r.cmd == cmd) && (!owner || r.owner == owner);
    });
}

void TcpProtocolMgr::CallHandlers(CsPkg* pkg) {
    m_bKeepPack = false;
    SetMutexUnregister(true);
    // A handler registered now is appended and reached by this walk. The record may move while a
    // handler runs (the list grows), so the handler is called from a copy.
    for (size_t i = 0; i < m_handlers.size(); ++i) {
        // The record's command is 16 bits wide, so a packet with an id above 65535 finds no
        // handler.
        if (m_handlers[i].cmd != pkg->head.cmd) continue;
        Handler handler = m_handlers[i].handler;
        if (handler) handler(pkg);
    }
    SetMutexUnregister(false);
}

void TcpProtocolMgr::ExecRegisterCall(CsPkg* pkg) {
    if (!pkg) return;
    const int32_t cmd = pkg->head.cmd;
    // Local events, the stop message, unnumbered packets and the connection notifies bypass the
    // duplicate filter and leave m_nLastRecvSeq unchanged.
    if (cmd > CsCmd::localConnectorStop && cmd != CsCmd::s2CStop && pkg->head.seq != 0 && !IsConnectNotify(pkg)) {
        // After number 7, another 7 or a 5 is dropped; a 9 is accepted and becomes the new mark,
        // so gaps are allowed.
        if (pkg->head.seq <= m_nLastRecvSeq) {
            ReleaseNewPack(pkg, true);
            return;
        }
        m_nLastRecvSeq = pkg->head.seq;
    }
    CallHandlers(pkg);
    if (IsConnectNotify(pkg)) {
        // A relay notify carries the highest number the server already holds; a plain confirmation
        // counts as 0, so each numbered packet in the pool goes back into the queue.
        const int32_t last = pkg->body.s2CNotify.notify == kNotifyRelay ? pkg->body.s2CNotify.arg1 : 0;
        RecoverOldPacks(last);
        // What recovery left in the pool needs no further sending, so its numbers are given up and
        // the packets can be reused.
        MarkPoolFree();
    } else if (cmd == CsCmd::s2CStop) {
        m_nDisconnectCode = pkg->body.s2CStop.reason;
    }
    if (!m_bKeepPack) ReleaseNewPack(pkg, true);
}

void TcpProtocolMgr::ExecCommuCall(int32_t cmd, int32_t value, int32_t second) {
    // Checked first so that a tick nobody listens to takes no packet from the pool. This path also
    // skips the filter and the recovery of ExecRegisterCall.
    if (HandlerCount(cmd) == 0) return;
    CsPkg* pkg = CreateNewPack(cmd);
    pkg->body.s2CNotify.notify = value;
    pkg->body.s2CNotify.arg1 = second;
    CallHandlers(pkg);
    if (!m_bKeepPack) ReleaseNewPack(pkg, true);
}

void TcpProtocolMgr::DispatchLocal(int32_t cmd, int32_t value) {
    CsPkg* pkg = CreateNewPack(cmd);
    pkg->body.s2CNotify.notify = value;
    ExecRegisterCall(pkg);
}

// ---- recovery -----------------------------------------------------------------------------------

void TcpProtocolMgr::RecoverAgain() {
    m_nState = eGcpWaitReconnect;
    ++m_nSendHold;
}

void TcpProtocolMgr::ReconnIllegal() {
    m_nState = eGcpLinkStopped;
    m_nDisconnectCode = kStopRecoveryFailed;
    m_nStopSteps = 0;
    // The link the server confirmed cannot go on: it is closed, or the step would take it for a
    // working connection again, and the stop is reported so that the login starts anew.
    m_pClient->ReleaseNetwork();
    engine::log("protocol: recovery failed, link stopped (code %d)", kStopRecoveryFailed);
    DispatchLocal(CsCmd::localLinkStop, kStopRecoveryFailed);
}

bool TcpProtocolMgr::RecoverOldPacks(int32_t last) {
    if (last < 0) {
        // No number is below 0: the pool's free and unnumbered packets would be taken for sent ones.
        engine::log("protocol: the server holds up to %d, a number never given", last);
        ReconnIllegal();
        return false;
    }
    for (auto it = m_pool.begin(); it != m_pool.end();) {
        // Fetched before the splice, which moves the node to the queue's end; stepping on from it
        // afterwards would leave the pool.
        auto next = std::next(it);
        if ((*it)->head.seq > last) m_sendQueue.splice(m_sendQueue.end(), m_pool, it);
        it = next;
    }
    // Nothing is left to send, yet the counts differ: with last 3 and 5 sent, packets 4 and 5 can
    // no longer be supplied. If no number was given yet, a new connect is enough; otherwise the
    // link stops.
    if (m_sendQueue.empty() && m_nLastSendSeq != last) {
        if (m_nLastSendSeq == 0) RecoverAgain();
        else ReconnIllegal();
        return false;
    }
    if (!m_sendQueue.empty()) {
        m_sendQueue.sort([](const CsPkg* a, const CsPkg* b) { return a->head.seq < b->head.seq; });
        // The first packet has to follow last directly. With last 4 and a front number of 7,
        // packets 5 and 6 are lost. The 64-bit sum keeps last + 1 from overflowing at the largest
        // number.
        if (int64_t(m_sendQueue.front()->head.seq) > int64_t(last) + 1) {
            if (m_nLastSendSeq <= 1 && m_nLastSendSeq == (int32_t)m_sendQueue.size()) RecoverAgain();
            else ReconnIllegal();
            return false;
        }
    }
    // Renumber from last + 1; a second request of one command is dropped.
    std::vector<int32_t> seen;
    // With last 4 and queued numbers 5, 6 and 7, where 7 repeats the command of 5, packet 7 is
    // freed, 5 and 6 keep their numbers and m_nLastSendSeq becomes 6. Sorting first means the
    // oldest request of a command survives.
    int32_t number = last;
    for (auto it = m_sendQueue.begin(); it != m_sendQueue.end();) {
        CsPkg* pkg = *it;
        if (std::find(seen.begin(), seen.end(), pkg->head.cmd) != seen.end()) {
            it = m_sendQueue.erase(it);
            ReleaseNewPack(pkg, true);
            continue;
        }
        if (number == INT32_MAX) {
            // The server claims the largest number: nothing can be numbered after it.
            engine::log("protocol: the server holds up to %d, no number is left", last);
            ReconnIllegal();
            return false;
        }
        seen.push_back(pkg->head.cmd);
        pkg->head.seq = ++number;
        ++it;
    }
    m_nLastSendSeq = number;
    if (last != 0) {
        // The proof goes ahead of the repeated packets, so the server learns first what arrived
        // here. Clearing the hold lets SendFront work again.
        m_sendQueue.push_front(MakeProofSeq());
        m_nSendHold = 0;
        return true;
    }
    // When the server holds nothing, at most one queued packet may go out on the confirmed link;
    // two or more count as a failed recovery.
    if (m_sendQueue.size() < 2) {
        m_nSendHold = 0;
        return true;
    }
    ReconnIllegal();
    return false;
}

void TcpProtocolMgr::CheckStopLink() {
    // Reading the word also clears it, so one stop is handled once.
    const int word = m_pClient->ExchangeInFlag(0);
    if (word == 0) return;
    if (word >= TcpClientEx::kLinkAccountReady) {
        CsPkg* pkg = CreateNewPack(CsCmd::localConnectorStop);
        pkg->body.s2CNotify.notify = word;
        // Set before the dispatch, so handlers already see the new state. A client that is not
        // idle leaves the state unchanged.
        if (m_pClient->GetState() == TcpClientEx::eStateIdle) m_nState = eGcpAccountReady;
        ExecRegisterCall(pkg);
        return;
    }
    if (word < 0) return;  // no meaning; the connection never gives one
    // A detail code of 0 leaves the earlier code in place, for example the reason taken from an
    // s2CStop, and that code then decides below.
    if (m_pClient->GetDetailCode() >= 1) m_nDisconnectCode = m_pClient->GetDetailCode();
    m_nState = eGcpLinkStopped;
    m_nStopSteps = 0;
    ++m_nSendHold;
    CsPkg* pkg = CreateNewPack(CsCmd::localLinkStop);
    bool dispatch = true;
    if (word == TcpClientEx::kLinkStopped) {
        pkg->body.s2CNotify.notify = m_nDisconnectCode;
        // Codes 0 and 15 reconnect silently; any other code leaves eGcpLinkStopped and is reported
        // to the handlers.
        if (m_nDisconnectCode == 0 || m_nDisconnectCode == 15) {
            m_nState = eGcpWaitReconnect;  // reconnect by itself
            dispatch = false;
        }
    } else {
        pkg->body.s2CNotify.notify = word;
    }
    engine::log("protocol: link stopped (word %d, code %d)%s", word, m_nDisconnectCode,
                dispatch ? "" : ", reconnecting");
    if (dispatch) ExecRegisterCall(pkg);
    else ReleaseNewPack(pkg, true);
    // The numbers are kept, so a later RecoverOldPacks can bring these packets back in order.
    QueueIntoPool();
}

// ---- the step -----------------------------------------------------------------------------------

void TcpProtocolMgr::GcpStateUpdate() {
    switch (m_nState) {
        case eGcpWaitReconnect:
            ++m_nSendHold;
            // A hold of 1 reaches 30 after 29 steps and triggers a connect. If the link stops
            // again without a confirmation, counting goes on to 60, which is above 59, and
            // reconnecting is given up. Resetting to 1 rather than 0 keeps sending blocked.
            if (m_nSendHold % kHoldConnectEvery == 0) {
                if (m_nSendHold > kHoldGiveUpAbove) {
                    m_nSendHold = 1;
                    m_nState = eGcpReconnectOffered;
                    engine::log("protocol: reconnecting gave up");
                    DispatchLocal(CsCmd::localTimeout, m_nAwaitedCmd);
                } else {
                    m_nState = eGcpConnectNow;
                }
            }
            break;
        case eGcpLinkStopped:
            ++m_nStopSteps;
            if (m_nStopSteps % kTickEvery != 1)
                ExecCommuCall(CsCmd::localLinkTick, m_nDisconnectCode, m_nStopSteps / kTickEvery);
            break;
        case eGcpRelease:
            m_pClient->ReleaseNetwork();
            m_nState = eGcpAccountReady;
            break;
        case eGcpAccountReady:
            // A request from ReleaseAuth waits for this state. Made in eGcpRelease, it takes two
            // steps: the first releases the network, the second the account.
            if (m_bReleaseAccount) {
                m_pClient->ReleaseAccountSys();
                m_nState = eGcpNoAccount;
                m_bReleaseAccount = false;
            }
            break;
        default: break;
    }
}

void TcpProtocolMgr::ConnectSequence() {
    // A client that is connecting, connected or without an account is left alone. For the others,
    // a pending endpoint switch is applied before the connector is created or used.
    if (m_pClient->GetState() <= TcpClientEx::eStateReconnectFailed) {
        const int8_t s = m_pClient->SwitchDomain();
        if (s == TcpClientEx::eStateIdle || s == TcpClientEx::eStateInitialising) m_pClient->InitNetwork();
    }
    const int8_t s = m_pClient->GetState();
    // A client still initialising has no usable connector; the attempt is skipped and a later call
    // tries InitNetwork again. A started connect clears the old code, so the next stop is not
    // judged by it.
    if (s <= TcpClientEx::eStateReconnectFailed && s != TcpClientEx::eStateInitialising && m_pClient->ConnectServer())
        m_nDisconnectCode = 0;
}

void TcpProtocolMgr::SendFront() {
    // The cache holds one packet at a time, and a hold other than 0 means the server has not
    // confirmed the connection.
    if (m_sendQueue.empty() || m_pClient->GetSendPending() != 0 || m_nSendHold != 0) return;
    CsPkg* pkg = m_sendQueue.front();
    unsigned char* cache = m_pClient->ExchangeInCache(1, 0);
    uint64_t used = 0;
    const int rc = pkg->packTLV(cache, TcpClientEx::kCacheSize, &used, true);
    m_sendQueue.pop_front();
    if (rc != 0) {
        // Never send what did not pack: the packet is freed and its number stays unused.
        ++m_nPackFailures;
        engine::log("protocol: packet %d (seq %d) did not pack (%d), dropped", pkg->head.cmd, pkg->head.seq, rc);
        ReleaseNewPack(pkg, true);
        return;
    }
    // Only now does the cache count as filled; the first exchange set its length to 0 merely to
    // get the buffer.
    m_pClient->ExchangeInCache(1, (int)used);
    ReleaseNewPack(pkg, false);
    // Any packet sent postpones the next heartbeat by the full 500 steps.
    m_nHeartbeatSteps = 0;
}

void TcpProtocolMgr::TakeReceived() {
    // Read before the exchange below, which sets the length to 0. The message is thereby consumed
    // even when it is dropped, while its bytes remain in the cache for unpacking.
    const int length = m_pClient->GetRecvLength();
    const unsigned char* data = m_pClient->ExchangeInCache(0, 0);
    CsPkg* pkg = CreateNewPack(0);
    uint64_t used = 0;
    const int rc = pkg->unpackTLV(data, (uint64_t)length, &used);
    if (rc != 0) {
        // A half-filled packet is never dispatched.
        ++m_nDroppedReceived;
        engine::log("protocol: a received packet of %d bytes did not unpack (%d), dropped", length, rc);
        ReleaseNewPack(pkg, true);
        return;
    }
    if (IsLocal(pkg->head.cmd) && pkg->head.cmd > 0) {
        // The local events are the manager's own: one from the server is not believed.
        ++m_nDroppedReceived;
        engine::log("protocol: a received packet carries the local command %d, dropped", pkg->head.cmd);
        ReleaseNewPack(pkg, true);
        return;
    }
    ExecRegisterCall(pkg);
}

void TcpProtocolMgr::UpdateStep() {
    // Goes first so that a requested release closes the client before the check below could set
    // eGcpConnected again.
    GcpStateUpdate();
    // In eGcpReady an empty queue opens no connection; only eGcpConnectNow connects without a
    // packet.
    if (m_nState >= eGcpReady && (m_nState == eGcpConnectNow || !m_sendQueue.empty())) {
        ConnectSequence();
    }
    if (IsConnecting(m_pClient->GetState())) {
        m_nState = eGcpConnected;
        SendFront();
        while (m_pClient->UpdateServer() && m_pClient->GetRecvLength() > 0) TakeReceived();
        Nubin_UpdateUIThread();
        CheckStopLink();
        // Follows CheckStopLink, so a link that has just stopped gets no heartbeat and no reply
        // timeout.
        CheckWaitTimeout();
        return;
    }
    Nubin_UpdateUIThread();
    CheckStopLink();
}

void TcpProtocolMgr::EnforceStep() {
    if (m_nState >= eGcpReady && (m_nState == eGcpConnectNow || !m_sendQueue.empty())) {
        ConnectSequence();
    }
    if (IsConnecting(m_pClient->GetState())) {
        m_nState = eGcpConnected;
        for (;;) {
            // Taken before SendFront empties the queue. With two packets, the first two passes
            // each pack one, and the third finds nothing to send, reads what waits and ends.
            const bool sending = !m_sendQueue.empty() && m_nSendHold == 0;
            if (sending) SendFront();
            if (!m_pClient->UpdateServer()) break;
            const bool arrived = m_pClient->GetRecvLength() > 0;
            if (arrived) TakeReceived();
            if (!sending) {
                // Nothing more to send: read what waits, as the step does.
                while (m_pClient->UpdateServer() && m_pClient->GetRecvLength() > 0) TakeReceived();
                break;
            }
            // The connector neither delivered a message nor took the cached bytes; another pass
            // would only spin, so the rest waits for the next call.
            if (!arrived && m_pClient->GetSendPending() != 0) break;
        }
    }
    Nubin_UpdateUIThread();
    CheckStopLink();
}

int TcpProtocolMgr::ConnectStep(int force) {
    if (m_nState < eGcpReady) return 0;
    if (force > 0 || m_nState == eGcpConnectNow) ConnectSequence();
    if (!IsConnecting(m_pClient->GetState())) return 0;
    m_nState = eGcpConnected;
    return 1;
}

void TcpProtocolMgr::CheckWaitTimeout() {
    if (m_nState != eGcpConnected) return;
    if (++m_nHeartbeatSteps >= kHeartbeatSteps) {
        m_nHeartbeatSteps = 0;
        // While the hold keeps the queue, and while one waits, another heartbeat adds nothing.
        const bool waiting = std::any_of(m_sendQueue.begin(), m_sendQueue.end(),
                                         [](const CsPkg* p) { return p->head.cmd == CsCmd::c2SPing; });
        if (m_nSendHold == 0 && !waiting) {
            CsPkg* ping = CreateNewPack(CsCmd::c2SPing);
            ping->body.c2SPing.arg1 = ++m_nHeartbeatNo;
            // Queued directly instead of through SendTask, so the heartbeat stays unnumbered at
            // this point and goes ahead of waiting requests. Its 16-bit counter returns to 0 after
            // 65535.
            m_sendQueue.push_front(ping);
        }
    }
    if (m_nAwaitedCmd != 0) {
        ++m_nReplyWait;
        // Equality makes this fire once per wait. The cap at 400 stops the counter well above 200,
        // so it neither fires again nor overflows its 16 bits.
        if (m_nReplyWait == kReplyWaitSteps) {
            engine::log("protocol: no reply to %d within %d steps", m_nAwaitedCmd, kReplyWaitSteps);
            DispatchLocal(CsCmd::localTimeout, -1);
            char text[64];
            std::snprintf(text, sizeof text, "matkey_%d_netstat_%d", m_nAwaitedCmd, m_pClient->GetState());
            CustomReport("relayFail", text);
        }
        if (m_nReplyWait > kReplyWaitCap) m_nReplyWait = kReplyWaitCap;
        return;
    }
    // The awaited id was cleared after the timeout had been reported: -2 tells the handlers that
    // the wait announced with -1 is over. The reset below keeps it to one event.
    if (m_nReplyWait >= kReplyWaitSteps) DispatchLocal(CsCmd::localTimeout, -2);
    m_nReplyWait = 0;
}

// ---- the connection's life ----------------------------------------------------------------------

void TcpProtocolMgr::SetReady() {
    if (m_nState == eGcpNoAccount || m_nState == eGcpConnected) return;
    m_nLastSendSeq = 0;
    m_nLastRecvSeq = 0;
    // Blocks sending on the new connection until a server notify clears the hold in
    // RecoverOldPacks.
    m_nSendHold = 1;
    m_nAwaitedCmd = 0;
    // Queued packets are moved first so that the marking covers them too; otherwise a later
    // recovery would send requests of the old session again.
    QueueIntoPool();
    MarkPoolFree();
    m_nState = eGcpReady;
}

void TcpProtocolMgr::CloseNetwork() {
    // Only requests the release; the next UpdateStep carries it out.
    if (m_nState != eGcpNoAccount) m_nState = eGcpRelease;
}

bool TcpProtocolMgr::getDisconnectState(int* code) const {
    if (code) *code = m_nDisconnectCode;
    return m_nState != eGcpConnected;
}

int TcpProtocolMgr::LaunchAuth(bool start) {
    if (m_bReleaseAccount) return eAuthReleasing;
    if (m_nState != eGcpNoAccount) return eAuthNotNow;
    if (!start) return eAuthStarted;
    // The manager stays in eGcpNoAccount; CheckStopLink moves it on when a link word of 24 or more
    // arrives and the client is idle.
    if (m_pClient->GetState() == TcpClientEx::eStateNoAccount) m_pClient->InitAccountSys();
    return eAuthStarted;
}

int TcpProtocolMgr::AutoskipAuth() {
    if (m_nState != eGcpNoAccount) return eAuthWrongState;
    if (!m_pClient->LoadCacheAccountSys()) return eAuthNoCache;
    m_nState = eGcpAccountReady;
    // The success result is 21, the same value LaunchAuth returns when an account is already set
    // up.
    return eAuthNotNow;
}

int TcpProtocolMgr::ReleaseAuth() {
    // Refused without an account and from eGcpReady on. In the reconnecting and stopped states the
    // request is kept until eGcpAccountReady is reached.
    if (m_nState == eGcpNoAccount || m_nState > eGcpAccountReady) return 0;
    m_bReleaseAccount = true;
    return 1;
}

void TcpProtocolMgr::SetReconnect(bool on) {
    if (on) {
        if (m_nAwaitedCmd == 0) return;
        // The reply to the awaited command gets a fresh 200 steps, and the proof queued in front
        // tells the server what has arrived.
        m_nReplyWait = 0;
        m_sendQueue.push_front(MakeProofSeq());
        return;
    }
    // Resumes reconnecting as SendTask does, but without a packet. The hold was set to 1 on giving
    // up, so the next attempt comes 29 steps later.
    if (m_nState == eGcpReconnectOffered) m_nState = eGcpWaitReconnect;
}

// ---- forwarded to the connection ----------------------------------------------------------------

void TcpProtocolMgr::SetPlayerId(const char* text) { m_pClient->SetPlayerId(text); }
void TcpProtocolMgr::SetSvrAddr(const char* host, const char* port) { m_pClient->SetSvrAddr(host, port); }
void TcpProtocolMgr::SetSvrAddr(const char* address) { m_pClient->SetSvrAddr(address); }
void TcpProtocolMgr::SetSvrBackupAddr(const char* address) { m_pClient->SetSvrBackupAddr(address); }
void TcpProtocolMgr::SetUuid(const unsigned char* bytes, int count) { m_pClient->SetUuidInput(bytes, count); }
void TcpProtocolMgr::BrowserURL(const char* text) { m_pClient->BrowserURL(text); }
void TcpProtocolMgr::FeedBack(const char* text) { m_pClient->FeedBack(text); }
void TcpProtocolMgr::CustomReport(const char* name, const char* text) {
    engine::log("protocol: report \"%s\": %s", name ? name : "", text ? text : "");
    m_pClient->CustomReport(name, text);
}
