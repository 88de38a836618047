#pragma once
// The game-server connection: one connector of the SDK (sdk/Vesper.h) and the observer of its
// events. It keeps the endpoint texts, the device id, a receive cache and a send cache, a small
// connection state and the two words (link word, detail code) through which the packet manager
// learns that the link stopped. It never reads the packets: it only moves bytes between its caches
// and the connector.
//
// The application id ("connectorAppId") and the default endpoint address ("gameServerAddress",
// host ":" port) are settings of GlobalInitConfig, read at construction.
//
// Main thread only: the packet manager calls it from its step, and the connector's callbacks
// arrive inside that step when it pumps the SDK (Nubin_UpdateUIThread).
#include <cstdint>
#include <string>

#include "sdk/Vesper.h"

class TcpClientEx : public NVesper::IVesperConnectorObserver {
public:
    // Connection states.
    enum : int8_t {
        eStateIdle = 0,          // account set up or connector ready, not connected
        eStateInitialising = 1,  // the connector is being created (stays after a failure)
        eStateFailed = 2,        // a connect attempt or the connector reported an error
        eStateDisconnected = 3,
        eStateReconnectFailed = 4,
        eStateConnecting = 5,
        eStateConnected = 6,
        eStateNoAccount = 7,  // the account set-up has not run
    };
    // Link words.
    static constexpr int kLinkStopped = 1;
    static constexpr int kLinkAccountReady = 24;

    static constexpr int kScratchSize = 51200;
    static constexpr int kCacheSize = 32768;
    static constexpr int kEndpointSize = 50;  // 49 characters and the terminator
    static constexpr int kPlayerIdSize = 256;
    static constexpr int kCodeIgnorable = 124;

    static constexpr const char* kAppIdSetting = "connectorAppId";
    static constexpr const char* kAddressSetting = "gameServerAddress";

    TcpClientEx();
    ~TcpClientEx() override;
    TcpClientEx(const TcpClientEx&) = delete;
    TcpClientEx& operator=(const TcpClientEx&) = delete;

    // Endpoint texts: "tcp://host:port" or "tcp://address", cut at 49 characters.
    void SetSvrAddr(const char* host, const char* port);
    void SetSvrAddr(const char* address);
    // With no address (null or empty) clears the backup text and sets the switch flag.
    void SetSvrBackupAddr(const char* address = nullptr);
    void SetPlayerId(const char* text);
    void SetUuidInput(const unsigned char* bytes, int count);

    // Creates and sets up the connector once; returns the state (1 when creating it failed).
    int8_t InitNetwork();
    // Starts a connect (a reconnect in reconnect mode); true when connecting.
    bool ConnectServer();
    // Moves bytes between the connector and the caches: delivers one received message or writes
    // the send cache, never both. True while connecting or connected.
    bool UpdateServer();
    // Disconnects unless idle or without account; then idle.
    void ReleaseNetwork();
    // Applies a pending endpoint switch; returns the state.
    int8_t SwitchDomain();
    // Sets the waiting length of the receive cache (which 0) or the send cache (which 1) and
    // returns that cache; null (and nothing changed) for another which or a length outside
    // 0 to 32768.
    unsigned char* ExchangeInCache(int which, int length);
    // Returns the link word and replaces it with value.
    int ExchangeInFlag(int value);

    void InitAccountSys();
    bool LoadCacheAccountSys();
    void CommonAccountCreate();
    void ReleaseAccountSys();

    bool IgnoreMidException(int code) const { return code == kCodeIgnorable; }
    // Records code as the error callbacks do (flags and detail code); the state stays.
    void CheckNetworkException(int code);

    // Operations of other builds of the connection; here they do nothing.
    void BrowserURL(const char*) {}
    void FeedBack(const char*) {}
    void CustomReport(const char*, const char*) {}
    void SetOtherSignIn(const char*) {}

    // The connector's callbacks.
    void OnConnectProc(int code, const NVesper::LoginInfo* info) override;
    void OnReconnectProc(int code) override;
    void OnDisconnectProc(int code) override;
    void OnDataRecvedProc(int) override {}
    void OnConnectorErrorProc(int code) override;
    void OnRouteChangedProc(int64_t) override {}
    void OnUdpDataRecvedProc(int) override {}

    int8_t GetState() const { return m_nState; }
    int GetDetailCode() const { return m_nDetailCode; }
    int GetRecvLength() const { return m_nRecvLen; }
    int GetSendPending() const { return m_nSendLen; }
    bool GetSwitchFlag() const { return m_bSwitch; }
    bool GetReconnectMode() const { return m_bReconnect; }
    int8_t GetEndpointIndex() const { return m_nEndpoint; }
    const char* GetPrimaryAddr() const { return m_szPrimary; }
    const char* GetBackupAddr() const { return m_szBackup; }
    const char* GetPlayerId() const { return m_szPlayerId; }
    bool HasConnector() const { return m_pConnector != nullptr; }

private:
    // The flag and detail handling shared by the stop callbacks.
    void NoteStop(int code);
    // A connect or reconnect outcome: 124 ignored, 0 connected, else a stop in failedState.
    void ConnectResult(int code, int8_t failedState);
    void RunAccountCalls();

    int8_t m_nState = eStateNoAccount;
    unsigned char* m_pUuid = nullptr;
    int m_nUuidCapacity = 0;
    int m_nUuidLen = 0;
    char m_szPlayerId[kPlayerIdSize] = {};
    NVesper::IVesperConnector* m_pConnector = nullptr;
    unsigned char* m_pScratch = nullptr;
    unsigned char m_recvCache[kCacheSize] = {};
    unsigned char m_sendCache[kCacheSize] = {};
    int m_nRecvLen = 0;
    int m_nSendLen = 0;
    int m_nLinkWord = 0;
    int m_nDetailCode = 0;
    char m_szPrimary[kEndpointSize] = {};
    char m_szBackup[kEndpointSize] = {};
    int8_t m_nEndpoint = -1;
    bool m_bSwitch = true;
    bool m_bReconnect = false;
    std::string m_appId;
};
