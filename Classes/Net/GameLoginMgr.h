#pragma once
// The login manager: logs the player in to the game server when an online job of the player record
// is due, keeps the login state for the run, runs the online jobs (name, scores, ranking pages and
// the cloud record, achievements, play history, click hot points) one at a time and writes the
// status line of the title screen or the in-stage HUD. It is also the record's platform layer
// (GameRecordPlatform), mostly empty on this platform.
//
// The login: the platform sign-in (PlatformSignInMgrAndroid), the endpoint picked from the device
// id (four ports on the host of the "gameServerHost" setting), SetReady, the handshake
// c2SCheckValidity, and the server's init packet. Failures end in a retry after 300 frames
// (state 3), a refusal (4) or a version mismatch (5); 4 and 5 are final for the run.
//
// Threads: everything runs on the main thread except SignInCallback, which runs on the thread the
// Java side calls the sign-in entry on. A success stores the id and then publishes the ready flag
// (release; GameUpdate takes it with acquire); a failure only raises a flag that the next
// GameUpdate acts on (it closes the network). The sign-in id is a login token: never logged.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "Record/GameRecordEnv.h"

class CGameRecord;
namespace pelmobile {
struct CsPkg;
}

class GameLoginMgr : public GameRecordPlatform {
public:
    // Login states.
    enum : int8_t {
        eLoginNone = 0,     // the next due job starts the login
        eLoginRunning = 1,  // sign-in, handshake, init packet
        eLoginDone = 2,
        eLoginRetry = 3,    // starts again when the retry timer runs out
        eLoginRefused = 4,  // offline or refused: final for the run
        eLoginVersion = 5,  // version mismatch: final for the run
    };
    // Operations (the running online job).
    enum : uint8_t {
        eOpNone = 0,
        eOpRefresh = 1,   // ranking pages and the cloud record
        eOpCounting = 2,  // the remaining replies are only counted
        eOpName = 3,
        eOpScores = 4,
        eOpAchieve = 5,
        eOpHistory = 6,
        eOpHotPoints = 7,
    };
    static constexpr int kRetryFrames = 300;
    static constexpr int kTokenSize = 2048;
    static constexpr int kPlatType = 3;
    static constexpr int kProtoVer = 1;
    static constexpr int kNameBytes = 24;  // a name copied from the server: whole UTF-8 characters
    static constexpr int kRows = 100;
    static constexpr int kCloudBit = 30;
    static constexpr int kPorts[4] = {10005, 10006, 10007, 10009};
    static constexpr const char* kHostSetting = "gameServerHost";
    // Language words of the status line.
    static constexpr int kWordVersionLine = 12, kWordRefused = 13, kWordMismatch = 14, kWordNewerSave = 25,
                         kWordVersionNumber = 44, kWordNewVersion = 46;

    static void CreateInstance();
    // The resource-update state a manager made from now on starts in: -1 (no update) as shipped.
    // Only a host run that offers an update sets 0 (start requested), before the launch.
    static void SetUpdateStateAtStart(int32_t state);
    // The manager, made on first use.
    static GameLoginMgr* Instance();
    static void Release();
    static GameLoginMgr* m_sSingleton;

    ~GameLoginMgr() override;

    // ---- the platform layer -----------------------------------------------------------------
    virtual void GameUpdate(float dt);
    virtual const char* GetCurPlayerId() { return m_playerId.c_str(); }
    virtual const char* GetCurPlayerId64() { return m_playerId64.c_str(); }
    // The engine's current language code mapped to a column of the language table (2 when unknown).
    unsigned GetBaseLanguageType() override;
    virtual void SetAchievementRecord(int id) {}
    void StoreAchievementData() override {}
    bool SendOnlineSaving(const unsigned char* data, int size) override { return true; }
    bool LoadOnlineSaving(unsigned char* buffer, int size) override { return true; }
    int GetOnlineSavingSize() override { return 0; }
    virtual void DeleteOnlineSaving() {}
    virtual int ShowWebview(const char* url) { return 0; }
    virtual void StartAuthLoad();
    virtual void NetOperation();
    virtual void RestartGame() {}

    // ---- the login --------------------------------------------------------------------------
    // The platform sign-in result; any thread.
    void SignInCallback(int code, const std::string& id);
    // Picks the endpoint, readies the protocol manager and queues the handshake.
    void gameVerCheck();
    // The handler of the twelve registered command ids.
    void loginCallback(pelmobile::CsPkg* pkg);
    // Writes the status line to the title screen's or the HUD's target.
    void SetTipsLog();
    // -1 while refused (state 4), otherwise 1.
    int CheckIfConnectRefuse() const { return m_nLoginState == eLoginRefused ? -1 : 1; }
    int StartVersionUpdate() { return 0; }
    void CleanNetFlag();

    // ---- the online jobs --------------------------------------------------------------------
    bool sendStatisHotPoint();
    static int GetSrvTypeByClientType(int table);
    static int GetClientTypeBySrvType(int type);

    // ---- the status line's targets ----------------------------------------------------------
    // The title screen and the play scene's HUD register while they exist; the title one wins.
    using TipTarget = std::function<void(const std::string& text, bool red)>;
    enum TipTargetKind { eTipTitle = 0, eTipHud = 1 };
    static void SetTipTarget(TipTargetKind kind, TipTarget target);

    // ---- readable state (tests, the next engineer) ------------------------------------------
    int8_t GetLoginState() const { return m_nLoginState; }
    int64_t GetCharNumber() const { return m_nCharNumber; }
    uint8_t GetOperation() const { return m_nOperation; }
    int32_t GetPendingMask() const { return m_nPendingMask; }
    int32_t GetRetryTimer() const { return m_nRetryTimer; }
    int32_t GetErrorCode() const { return m_nErrorCode; }
    int32_t GetUpdateState() const { return m_nUpdateState; }
    int32_t GetUpdateProgress() const { return m_nUpdateProgress; }
    bool IsSignInReady() const { return m_bSignInReady.load(std::memory_order_acquire); }
    // The stored sign-in id (empty before the first success).
    std::string GetSignInId() const { return m_pSignInId ? std::string(m_pSignInId) : std::string(); }

protected:
    GameLoginMgr();

private:
    // The resource update (states 0 and 1): start it, follow its progress and settle its result.
    void UpdateResources();
    void StartSignIn();
    // The common tail of a failure: operation 0, ready flag and pending mask cleared, character -1
    // and the retry timer.
    void ResetLogin(int retryTimer);
    // A login state of 3 or less becomes 3.
    void ToRetryState();
    void SignInFailed();
    void OnInitPkg(pelmobile::CsPkg* pkg);
    void OnServerError(int err);
    void OnNameRefused();
    void SettleName(const char* replyName);
    void OnRankPage(pelmobile::CsPkg* pkg);
    void OnReportReply(pelmobile::CsPkg* pkg);
    void OnCloudRecord(pelmobile::CsPkg* pkg);
    void OnNotify(int notify);
    void OnScoreVerifyFail();
    // Clears bit t of the pending mask; true when the mask became empty.
    bool ClearPending(int bit);
    void EndJob();
    bool SendName(int cmd);
    void SendScores();
    void SendRefresh();
    void SendAchievements();
    void SendHistory();

    CGameRecord* m_pRecord = nullptr;
    int32_t m_nUpdateState = -1;
    int32_t m_nUpdateProgress = 0;
    std::atomic<bool> m_bSignInReady{false};
    std::atomic<bool> m_bSignInFailed{false};
    int8_t m_nLoginState = eLoginNone;
    int64_t m_nCharNumber = -1;
    uint8_t m_nOperation = eOpNone;
    int32_t m_nPendingMask = 0;
    int32_t m_nRetryTimer = -1;
    bool m_bNoScoreTableLogged = false;
    int32_t m_nErrorCode = 0;
    std::map<int, unsigned> m_languageMap;
    std::string m_playerId;
    std::string m_playerId64;
    char* m_pSignInId = nullptr;
};
