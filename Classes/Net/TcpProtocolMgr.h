#pragma once
// The packet manager: the one road between the game's online code and the game-server connection
// (TcpClientEx). It hands out packets from a pool, numbers and queues what is sent, moves one
// packet per step into the connection, unpacks what arrives and calls the handlers registered for
// its command id, drops duplicates, holds sending after a connect until the server confirms the
// connection, queues unacknowledged packets again, sends a heartbeat and runs the connection's
// state machine.
//
// Numbers (head seq): above 0 a numbered packet (SendTask gives 1, 2, 3 ... from the last
// SetReady; a sent one stays in the pool with its number so that it can be sent again); 0 a
// packet never numbered (fresh, the heartbeat, the proof of sequence, the local events); -1 a free
// packet in the pool. A packet is in exactly one place: the pool, the send queue, or with the
// caller that took it from CreateNewPack and has not handed it to SendTask or ReleaseNewPack.
//
// Local events (CsCmd::localLinkStop to localConnectorStop) are made for the handlers and never
// sent; their value is in body.s2CNotify.notify, localLinkTick's second value in
// body.s2CNotify.arg1.
//
// Main thread only. The SDK runs in manual-update mode and the step pumps it, so the connection's
// callbacks arrive inside the step.
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <vector>

#include "Common/TSingleton.h"
#include "Protocol/CsPkg.h"

class TcpClientEx;

class TcpProtocolMgr : public TSingleton<TcpProtocolMgr> {
public:
    using Handler = std::function<void(pelmobile::CsPkg*)>;

    // Manager states.
    enum : int8_t {
        eGcpWaitReconnect = 9,      // reconnects when the send hold reaches a multiple of 30
        eGcpReconnectOffered = 10,  // gave up reconnecting; SendTask tries again
        eGcpLinkStopped = 11,
        eGcpRelease = 12,    // the next step releases the network
        eGcpNoAccount = 13,  // initial
        eGcpAccountReady = 14,
        eGcpReady = 15,       // connects as soon as a packet is queued
        eGcpConnectNow = 16,  // connects even with an empty queue
        eGcpConnected = 17,
    };
    // LaunchAuth, AutoskipAuth results.
    enum : int {
        eAuthStarted = 20,
        eAuthNotNow = 21,
        eAuthReleasing = 22,
        eAuthNoCache = 22,
        eAuthWrongState = 23,
    };

    static constexpr int kNotifyConnected = 4864;   // the server's "connection confirmed"
    static constexpr int kNotifyRelay = 4865;       // the server took over a reconnected link
    static constexpr int kStopRecoveryFailed = 17;  // disconnect code of a failed recovery
    static constexpr int kKeptNumbered = 5;         // newest numbered packets never reused
    static constexpr int kHeartbeatSteps = 500;
    static constexpr int kReplyWaitSteps = 200;
    static constexpr int kReplyWaitCap = 400;
    static constexpr int kHoldConnectEvery = 30;
    static constexpr int kHoldGiveUpAbove = 59;
    static constexpr int kTickEvery = 100;

    TcpProtocolMgr();
    ~TcpProtocolMgr();

    // ---- packets
    // A cleared packet (every field zero, head cmd and len 32852 set), reused from the pool when a
    // packet there is free, unnumbered or older than the five newest numbered ones.
    pelmobile::CsPkg* CreateNewPack(int32_t cmd);
    // Queues pkg (numbered unless a c2SProofSeq); true when queued. In states 11 to 14 it goes back
    // to the pool as free and the result is false. wait: the packet's cmd becomes the awaited id.
    bool SendTask(pelmobile::CsPkg* pkg, bool wait = false);
    // Returns pkg to the pool; marked free when free is set.
    void ReleaseNewPack(pelmobile::CsPkg* pkg, bool free = true);

    // ---- handlers
    void RegisterTasks(uint16_t cmd, void* owner, Handler handler);
    // Removes every handler of owner; during a dispatch the removal waits for its end.
    void UnRegisterTasks(void* owner);
    // The dispatch flag; turning it off applies the removals that waited.
    void SetMutexUnregister(bool on);
    // Keeps the packet being dispatched out of the pool; its keeper hands it back with
    // ReleaseNewPack.
    void DelayPackRecycle() { m_bKeepPack = true; }
    // Filters, dispatches and then recycles pkg (a received packet or a local event).
    void ExecRegisterCall(pelmobile::CsPkg* pkg);

    // ---- the step
    void UpdateStep();
    // A step that keeps sending and reading within one call while packets wait.
    void EnforceStep();
    // In states 15 to 17 (with force above 0 or in state 16) connects as the step does; 1 when
    // the connection is connecting or connected (the state is then 17), else 0.
    int ConnectStep(int force);
    // Puts the pooled packets above last back into the queue and renumbers it; true when sending
    // may go on. A last below 0, or one that leaves no number for a queued packet, stops the link.
    bool RecoverOldPacks(int32_t last);
    // Takes and clears the connection's link word and reacts to a stop it reports.
    void CheckStopLink();

    // ---- the connection's life
    void SetReady();
    void CloseNetwork();
    // Stores the disconnect code through code (when not null); true unless connected.
    bool getDisconnectState(int* code) const;
    int LaunchAuth(bool start);
    int AutoskipAuth();
    int ReleaseAuth();
    void SetReconnect(bool on);
    // The two failure outcomes of a recovery: wait to reconnect; stop the link with code 17 (the
    // connection is closed and a localLinkStop with 17 dispatched).
    void RecoverAgain();
    void ReconnIllegal();
    // Deletes every pooled packet.
    void CleanSeqPools();
    // Moves every queued packet into the pool, numbers kept.
    void CleanAllTasks();
    void CleanRelayMatchKey() { m_nAwaitedCmd = 0; }

    // ---- forwarded to the connection
    void SetPlayerId(const char* text);
    void SetSvrAddr(const char* host, const char* port);
    void SetSvrAddr(const char* address);
    void SetSvrBackupAddr(const char* address);
    void SetUuid(const unsigned char* bytes, int count);
    void BrowserURL(const char* text);
    void FeedBack(const char* text);
    void CustomReport(const char* name, const char* text);
    void SetTcpClientLog(bool) {}
    void SetOtherSignIn(const char*) {}

    // ---- what the state shows
    int8_t GetState() const { return m_nState; }
    int8_t GetSendHold() const { return m_nSendHold; }
    int32_t GetDisconnectCode() const { return m_nDisconnectCode; }
    int32_t GetLastSendSeq() const { return m_nLastSendSeq; }
    int32_t GetLastRecvSeq() const { return m_nLastRecvSeq; }
    int32_t GetAwaitedCmd() const { return m_nAwaitedCmd; }
    int32_t GetStopSteps() const { return m_nStopSteps; }
    uint16_t GetHeartbeatNumber() const { return m_nHeartbeatNo; }
    // The number the next heartbeat raises and carries (tests of its 16-bit wrap).
    void SetHeartbeatNumber(uint16_t number) { m_nHeartbeatNo = number; }
    bool GetReleaseRequested() const { return m_bReleaseAccount; }
    const std::list<pelmobile::CsPkg*>& GetSendQueue() const { return m_sendQueue; }
    const std::list<pelmobile::CsPkg*>& GetPool() const { return m_pool; }
    // Handler records of cmd (all commands when cmd is negative) and of owner (any when null).
    size_t HandlerCount(int cmd = -1, const void* owner = nullptr) const;
    // Received packets dropped because they did not unpack or carried a local command id; queued
    // packets freed because they did not pack.
    uint32_t GetDroppedReceived() const { return m_nDroppedReceived; }
    uint32_t GetPackFailures() const { return m_nPackFailures; }
    TcpClientEx* GetClient() const { return m_pClient; }

private:
    struct HandlerRecord {
        uint16_t cmd;
        Handler handler;
        void* owner;
    };
    class RecordLink;

    void GcpStateUpdate();
    void ConnectSequence();
    // Packs the front packet into the send cache when the queue, the cache and the hold allow.
    void SendFront();
    // Unpacks and dispatches the received message waiting in the connection.
    void TakeReceived();
    void CheckWaitTimeout();
    // Clears the keep flag and calls the handlers of pkg's cmd under the dispatch flag.
    void CallHandlers(pelmobile::CsPkg* pkg);
    // A local event with value, dispatched only when a handler for cmd exists, then recycled.
    void ExecCommuCall(int32_t cmd, int32_t value, int32_t second);
    // A local event with value through the whole dispatch.
    void DispatchLocal(int32_t cmd, int32_t value);
    pelmobile::CsPkg* MakeProofSeq();
    void QueueIntoPool();
    void MarkPoolFree();

    TcpClientEx* m_pClient = nullptr;
    int32_t m_nStopSteps = 0;
    int8_t m_nState = eGcpNoAccount;
    int32_t m_nDisconnectCode = 0;
    std::list<pelmobile::CsPkg*> m_pool;
    int8_t m_nSendHold = 1;
    int32_t m_nAwaitedCmd = 0;
    int16_t m_nReplyWait = 0;
    int16_t m_nHeartbeatSteps = 0;
    uint16_t m_nHeartbeatNo = 0;
    int32_t m_nLastSendSeq = 0;
    int32_t m_nLastRecvSeq = 0;
    bool m_bReleaseAccount = false;
    bool m_bKeepPack = false;
    std::list<pelmobile::CsPkg*> m_sendQueue;
    std::vector<HandlerRecord> m_handlers;
    bool m_bDispatching = false;
    std::vector<void*> m_deferredRemovals;

    uint32_t m_nDroppedReceived = 0;
    uint32_t m_nPackFailures = 0;
    std::unique_ptr<RecordLink> m_pRecordLink;
};
