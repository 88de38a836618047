/*
 * Drives one message connection over a Vesper connector, with one cached message in each
 * direction. InitNetwork creates the connector from the stored endpoint and uuid, ConnectServer
 * starts a connect or reconnect, and the connector's callbacks move m_nState on. While connected,
 * UpdateServer moves data between the connector and the two caches, which callers reach through
 * ExchangeInCache. Stop codes pass through NoteStop, whose flags decide whether the next attempt
 * reconnects and whether SwitchDomain may change the endpoint. Settings and the uuid must be in
 * place before InitNetwork, since it reads them only when it creates the connector.
 */
#include "Net/TcpClientEx.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Common/GlobalInitConfig.h"
#include "engine/Log.h"

namespace {

constexpr int kConnectWait = 6;  // seconds the server has to answer a connect
constexpr int kCreateKind = 0;
constexpr uint32_t kCreateMask = 0xFFFFFF;
constexpr int kOptionDelivery = 3, kOptionDeliveryPumped = 2;
constexpr int kAccountRequestSetUp = 5, kAccountRequestDone = 0;

void IgnoreAccountResult(int, int) {}

}  // namespace

TcpClientEx::TcpClientEx() {
    std::string address;
    if (const GlobalInitConfig* config = GlobalInitConfig::m_sSingleton) {
        address = config->getStr(kAddressSetting, "");
        m_appId = config->getStr(kAppIdSetting, "");
    }
    if (address.empty()) engine::log("connection: no \"%s\" setting, no default endpoint", kAddressSetting);
    if (m_appId.empty()) engine::log("connection: no \"%s\" setting, the application id is empty", kAppIdSetting);
    SetSvrAddr(address.c_str());
    m_pScratch = static_cast<unsigned char*>(std::malloc(kScratchSize));
}

TcpClientEx::~TcpClientEx() {
    // The connector outlives this object: it must not call back into it.
    if (m_pConnector) m_pConnector->RemoveObserver(this);
    std::free(m_pScratch);
    std::free(m_pUuid);
}

// ---- settings -------------------------------------------------------------------------------

void TcpClientEx::SetSvrAddr(const char* host, const char* port) {
    std::snprintf(m_szPrimary, sizeof m_szPrimary, "tcp://%s:%s", host ? host : "", port ? port : "");
}

void TcpClientEx::SetSvrAddr(const char* address) {
    std::snprintf(m_szPrimary, sizeof m_szPrimary, "tcp://%s", address ? address : "");
}

void TcpClientEx::SetSvrBackupAddr(const char* address) {
    // An empty address removes the backup and raises the switch flag, so a later SwitchDomain
    // falls back to the primary address.
    if (!address || !*address) {
        m_szBackup[0] = 0;
        m_bSwitch = true;
        return;
    }
    std::snprintf(m_szBackup, sizeof m_szBackup, "tcp://%s", address);
}

void TcpClientEx::SetPlayerId(const char* text) {
    std::memset(m_szPlayerId, 0, sizeof m_szPlayerId);
    // Copying at most size - 1 bytes into the zeroed array keeps the text terminated; a longer id
    // is cut.
    if (text) std::strncpy(m_szPlayerId, text, sizeof m_szPlayerId - 1);
}

// Keeps its own copy of the bytes. Null or a negative count stores an empty uuid, the buffer only
// ever grows, and if growing fails the previous uuid and its length stay valid.
void TcpClientEx::SetUuidInput(const unsigned char* bytes, int count) {
    if (!bytes || count < 0) count = 0;
    if (count > m_nUuidCapacity) {
        auto* grown = static_cast<unsigned char*>(std::realloc(m_pUuid, (size_t)count));
        if (!grown) return;
        m_pUuid = grown;
        m_nUuidCapacity = count;
    }
    if (count) std::memcpy(m_pUuid, bytes, (size_t)count);
    m_nUuidLen = count;
}

// ---- the connector ---------------------------------------------------------------------------

int8_t TcpClientEx::InitNetwork() {
    // An existing connector is kept, so repeated calls change nothing and just report the state.
    if (m_pConnector) return m_nState;
    m_nState = eStateInitialising;
    const char* endpoint = m_nEndpoint == 1 ? m_szBackup : m_szPrimary;
    m_pConnector = NVesper::IVesper::GetInstance()->CreateConnector(kCreateKind, kCreateMask, endpoint, nullptr);
    // The state stays eStateInitialising here, which ConnectServer refuses; as m_pConnector is
    // still null, another InitNetwork call tries again.
    if (!m_pConnector) {
        engine::log("connection: no connector for \"%s\"", endpoint);
        m_nLinkWord = kLinkStopped;
        m_nDetailCode = 0;
        return m_nState;
    }
    m_pConnector->AddObserver(this);
    static const char kHex[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve((size_t)m_nUuidLen * 2);
    // Two upper-case digits per byte, high half first: the bytes 0x3A 0x0F become "3A0F".
    for (int i = 0; i < m_nUuidLen; ++i) {
        hex += kHex[m_pUuid[i] >> 4];
        hex += kHex[m_pUuid[i] & 15];
    }
    int code = m_pConnector->Initialize(0, 0, m_appId.c_str(), hex.c_str(), nullptr);
    if (code != NVesper::kVesperOk) engine::log("connection: connector initialisation gave %d", code);
    m_pConnector->SetOption(kOptionDelivery, kOptionDeliveryPumped, nullptr);
    m_nState = eStateIdle;
    return m_nState;
}

// True means an attempt is running, not that the link is up; the outcome arrives in OnConnectProc
// or OnReconnectProc. Other states, such as connected or without an account, give false.
bool TcpClientEx::ConnectServer() {
    switch (m_nState) {
        case eStateConnecting: return true;
        case eStateIdle:
        case eStateFailed:
        case eStateDisconnected:
        case eStateReconnectFailed: break;
        default: return false;
    }
    int code = NVesper::kVesperNotInitialised;  // a connect without a connector fails to start
    if (m_pConnector) code = m_bReconnect ? m_pConnector->Reconnect(kConnectWait) : m_pConnector->Connect(kConnectWait);
    if (code != NVesper::kVesperOk) {
        // Only a failed start from idle gives eStateFailed; from a failed or disconnected state it
        // gives eStateReconnectFailed. ConnectServer accepts both again.
        m_nState = m_nState == eStateIdle ? eStateFailed : eStateReconnectFailed;
        return false;
    }
    m_nState = eStateConnecting;
    // Both caches are emptied, so a message queued before this point is lost; queue it after the
    // attempt has started.
    m_nRecvLen = 0;
    m_nSendLen = 0;
    return true;
}

// One step of the message pump. False means there is no usable link; while connecting it returns
// true without touching the connector. A received message ends the step, so a queued one is
// written only in a step that delivers nothing. The caller should take the received message before
// the next step, which may overwrite it.
bool TcpClientEx::UpdateServer() {
    if (m_nState == eStateConnecting) return true;
    if (m_nState != eStateConnected || !m_pConnector) return false;
    int length = kScratchSize;
    // Reading into the scratch buffer first lets the length be checked before the cache is
    // touched. The length is both input (room available) and output (bytes read).
    if (m_pConnector->Read(m_pScratch, &length) == NVesper::kVesperOk && length >= 0 && length < kCacheSize) {
        std::memcpy(m_recvCache, m_pScratch, (size_t)length);
        m_nRecvLen = length;
        if (m_nRecvLen != 0) return true;
    }
    // Nothing read, the read failed, or a message too large for the cache (dropped).
    if (m_nSendLen > 0 && m_pConnector->Write(m_sendCache, m_nSendLen) == NVesper::kVesperOk) m_nSendLen = 0;
    return true;
}

// Closes the link but keeps the connector, so ConnectServer can be used again without InitNetwork.
// The state is set after Disconnect, so a stop reported from inside that call still ends as idle.
void TcpClientEx::ReleaseNetwork() {
    if (m_nState == eStateIdle || m_nState == eStateNoAccount) return;
    if (m_pConnector) m_pConnector->Disconnect();
    m_nState = eStateIdle;
}

int8_t TcpClientEx::SwitchDomain() {
    // A pending reconnect belongs to the current endpoint, so it blocks the switch; otherwise a
    // switch happens only after something has raised m_bSwitch.
    if (m_bReconnect || !m_bSwitch) return m_nState;
    // The first switch selects the primary text; with a backup they alternate.
    m_nEndpoint = (m_szBackup[0] == 0 || m_nEndpoint != 0) ? 0 : 1;
    m_bSwitch = false;
    if (m_nState != eStateIdle && m_nState != eStateNoAccount) {
        if (m_pConnector) m_pConnector->Disconnect();
        m_nState = eStateIdle;
    }
    return m_nState;
}

// Sets the message length and hands out the cache itself, 0 for receive and 1 for send. The length
// counts at once, so a sender must fill the bytes before the next UpdateServer; passing 0 marks
// the cache empty. A bad length or index gives null and changes nothing.
unsigned char* TcpClientEx::ExchangeInCache(int which, int length) {
    if (length < 0 || length > kCacheSize) return nullptr;
    if (which == 0) {
        m_nRecvLen = length;
        return m_recvCache;
    }
    if (which == 1) {
        m_nSendLen = length;
        return m_sendCache;
    }
    return nullptr;
}

// Reads and replaces the link word in one call, so the caller chooses what remains after it has
// seen the old value.
int TcpClientEx::ExchangeInFlag(int value) {
    int old = m_nLinkWord;
    m_nLinkWord = value;
    return old;
}

// ---- the account set-up ----------------------------------------------------------------------

void TcpClientEx::RunAccountCalls() {
    NVesper::IVesper* sdk = NVesper::IVesper::GetInstance();
    sdk->CallAccountService(kAccountRequestSetUp, &IgnoreAccountResult);
    sdk->CallAccountService(kAccountRequestDone, &IgnoreAccountResult);
}

void TcpClientEx::InitAccountSys() {
    // The uuid must be set first; without one the call does nothing, and neither the state nor the
    // link word changes.
    if (m_nUuidLen <= 0) return;
    RunAccountCalls();
    m_nState = eStateIdle;
    m_nLinkWord = kLinkAccountReady;
}

bool TcpClientEx::LoadCacheAccountSys() {
    if (m_nState == eStateNoAccount) RunAccountCalls();
    // Reports no cached account in every case, even after making the service calls.
    return false;
}

void TcpClientEx::CommonAccountCreate() { RunAccountCalls(); }

void TcpClientEx::ReleaseAccountSys() {
    // Takes effect only from idle, so a live link has to go through ReleaseNetwork first.
    if (m_nState == eStateIdle) m_nState = eStateNoAccount;
}

// ---- callbacks -------------------------------------------------------------------------------

void TcpClientEx::NoteStop(int code) {
    if (code == NVesper::kVesperOtherEndpoint) {
        m_bSwitch = true;
    } else if (code == NVesper::kVesperLinkBroken) {
        m_bReconnect = true;
    } else if (code == NVesper::kVesperNoAnswer) {
        m_bReconnect = false;
        m_bSwitch = true;
    } else {
        m_bReconnect = false;
    }
    int result = 0, kind = 0, detail = 0;
    // A refusal is its own detail code; for other stops the connector is asked, and 0 stands for
    // no reason available.
    if (code == NVesper::kVesperRefused) m_nDetailCode = NVesper::kVesperRefused;
    else if (m_pConnector && m_pConnector->GetStopReason(&result, &kind, &detail) == NVesper::kVesperOk)
        m_nDetailCode = detail;
    else m_nDetailCode = 0;
}

void TcpClientEx::CheckNetworkException(int code) { NoteStop(code); }

// Shared end of connect and reconnect, differing only in the state a failure leaves. An ignorable
// code changes nothing, so the attempt stays in progress.
void TcpClientEx::ConnectResult(int code, int8_t failedState) {
    if (code == kCodeIgnorable) return;
    if (code == NVesper::kVesperOk) {
        m_nState = eStateConnected;
        return;
    }
    NoteStop(code);
    m_nState = failedState;
    m_nLinkWord = kLinkStopped;
}

void TcpClientEx::OnConnectProc(int code, const NVesper::LoginInfo*) { ConnectResult(code, eStateFailed); }

void TcpClientEx::OnReconnectProc(int code) { ConnectResult(code, eStateReconnectFailed); }

// Code 0 has no meaning of its own here: it is a stop like any other.
void TcpClientEx::OnConnectorErrorProc(int code) {
    if (code == kCodeIgnorable) return;
    NoteStop(code);
    m_nState = eStateFailed;
    m_nLinkWord = kLinkStopped;
}

// Unlike a connector error, a disconnect leaves the link word alone; eStateDisconnected is a state
// ConnectServer can start from.
void TcpClientEx::OnDisconnectProc(int code) {
    NoteStop(code);
    m_nState = eStateDisconnected;
}
