/*
 * Runs the game's online side from one call per frame: it updates the resource archives, logs in,
 * and works off the jobs that the game record marks as due. The first due job starts the login,
 * which goes from account set-up to platform sign-in to the server handshake. Replies reach one
 * callback, and the current operation decides whether a name, ranking, score or record reply is
 * still wanted. A shared bit mask holds the replies that a job with several requests waits for.
 * Many errors end in a reset and a new login after a number of frames.
 */
#include "Net/GameLoginMgr.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Common/GlobalInitConfig.h"
#include "Common/UtilStr.h"
#include "Net/PlatformSignInMgrAndroid.h"
#include "Net/TcpProtocolMgr.h"
#include "Protocol/CsPkg.h"
#include "Record/GameRecord.h"
#include "Record/GameStageStatisMgr.h"
#include "Stream/FileManagerLight.h"
#include "Stream/FileManagerSkein.h"
#include "Stream/LanguageWord.h"
#include "UI/UIDebugText.h"
#include "engine/Application.h"
#include "engine/Device.h"
#include "engine/Log.h"

using pelmobile::CsPkg;
namespace Cmd = pelmobile::CsCmd;

GameLoginMgr* GameLoginMgr::m_sSingleton = nullptr;

namespace {

constexpr int kFirstOnline = 2, kLastOnline = 11;
// Bits 2 to 11 are set: 4096 - 1 without the lowest two bits is 0xFFC. The masks use the table
// number as the bit number, so this keeps just the tables with an online ranking.
constexpr int32_t kOnlineBits = ((1 << (kLastOnline + 1)) - 1) & ~((1 << kFirstOnline) - 1);
constexpr int kNotifyHistory = 5377, kNotifyHotPoints = 5379;
constexpr const char* kHistoryTable = "stage_play_info";

GameLoginMgr::TipTarget g_tipTargets[2];
// Read in the constructor alone, so a value set later waits for the next manager. With -1 no
// resource update runs; 0 starts one.
int32_t g_updateStateAtStart = -1;

// Copies a server's name into a 25-byte field: whole UTF-8 characters, at most 24 bytes.
void CopyName(char (&out)[25], const char* in, size_t inSize) {
    // strnlen bounds the read, since a name that fills its array has no zero at the end. Clearing
    // the whole field before the copy ends the text with a zero and leaves no bytes of a longer
    // old name behind.
    std::string text(in, strnlen(in, inSize));
    const size_t n = utf8FitLength(text.c_str(), GameLoginMgr::kNameBytes);
    std::memset(out, 0, sizeof out);
    std::memcpy(out, text.data(), n);
}

// A server's text for a log line: control characters, the quote and the backslash as escapes, so
// that the text stays on its line and inside its quotes.
std::string LogText(const char* text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    // The bytes are read as unsigned: as signed values those from 0x80 up would be negative, count
    // as below 0x20 and turn UTF-8 names into escapes.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        const unsigned char c = *p;
        if (c == '\\' || c == '"') {
            out += '\\';
            out += char(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

// These two read the flags in the save, which are separate from the nameDue and scoreDue fields
// that NetOperation looks at. While one of them is set, OnRankPage does not let the server's
// values replace the local ones.
bool NameDue(const CGameRecord* rec) { return (rec->getSysSave()->sysFlags & sys_flags::kNameToSend) != 0; }
bool ScoresDue(const CGameRecord* rec) { return (rec->getSysSave()->sysFlags & sys_flags::kScoresToSend) != 0; }

const std::string& Word(int id) {
    // Static because a reference is returned: the empty text has to outlive the call.
    static const std::string none;
    return CLanguageWord::m_sSingleton ? CLanguageWord::m_sSingleton->GetRelativeWord(id) : none;
}

}  // namespace

// ------------------------------------------------------------------------------------- lifecycle

// A fresh manager each time (a second launch in one process starts from the beginning).
void GameLoginMgr::CreateInstance() {
    Release();
    m_sSingleton = new GameLoginMgr();
}

GameLoginMgr* GameLoginMgr::Instance() {
    if (!m_sSingleton) m_sSingleton = new GameLoginMgr();
    return m_sSingleton;
}

void GameLoginMgr::Release() {
    // The static pointer is cleared before the delete, so code called from the destructor does not
    // find the dying manager through it.
    GameLoginMgr* cur = m_sSingleton;
    m_sSingleton = nullptr;
    delete cur;
}

void GameLoginMgr::SetUpdateStateAtStart(int32_t state) { g_updateStateAtStart = state; }

GameLoginMgr::GameLoginMgr() {
    // Set before anything else, so that an Instance() call during construction finds this object
    // and does not make a second one.
    m_sSingleton = this;
    m_nUpdateState = g_updateStateAtStart;
    m_pRecord = CGameRecord::getInstance();
    TcpProtocolMgr* net = TcpProtocolMgr::getInstance();
    for (int cmd : {int(Cmd::localLinkStop), int(Cmd::localTimeout), int(Cmd::localConnectorStop), int(Cmd::s2CInitPkg),
                    int(Cmd::s2CInitChar), int(Cmd::s2CRename), int(Cmd::s2CRankRsp), int(Cmd::s2CReportRsp),
                    int(Cmd::s2CGetRecord), int(Cmd::s2CSetRecord), int(Cmd::s2CNotify), int(Cmd::s2CErr)})
        net->RegisterTasks(uint16_t(cmd), this, [this](CsPkg* pkg) { loginCallback(pkg); });
    // The engine's language codes to the columns of the language table ("CHS" 0 ... "PT" 12).
    static constexpr int kCodes[] = {1, 15, 0, 9, 8, 2, 3, 4, 5, 7, 14, 11};
    static constexpr unsigned kIndexes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12};
    // Code 1 goes to column 0, code 15 to column 1, code 0 to column 2 and so on; no code leads to
    // column 9.
    for (size_t i = 0; i < std::size(kCodes); ++i) m_languageMap[kCodes[i]] = kIndexes[i];
    game_record_env::setPlatform(this);
}

GameLoginMgr::~GameLoginMgr() {
    // A sign-in still waiting would call back into a deleted manager: it is answered now.
    if (PlatformSignInMgrAndroid* bridge = PlatformSignInMgrAndroid::m_sSingleton)
        if (bridge->IsSignInWaiting()) bridge->executeSignInCallback(-1, "");
    if (TcpProtocolMgr* net = TcpProtocolMgr::m_sSingleton) net->UnRegisterTasks(this);
    if (&game_record_env::platform() == this) game_record_env::setPlatform(nullptr);
    delete[] m_pSignInId;
    if (m_sSingleton == this) m_sSingleton = nullptr;
}

unsigned GameLoginMgr::GetBaseLanguageType() {
    auto it = m_languageMap.find(engine::Application::getCurrentLanguageCode());
    // A code missing from the map gets column 2, the same as code 0.
    return it == m_languageMap.end() ? 2u : it->second;
}

void GameLoginMgr::SetTipTarget(TipTargetKind kind, TipTarget target) { g_tipTargets[kind] = std::move(target); }

// Drops the running job as ResetLogin does, but leaves the retry timer alone.
void GameLoginMgr::CleanNetFlag() {
    m_nOperation = eOpNone;
    m_nPendingMask = 0;
    m_bSignInReady.store(false, std::memory_order_release);
    m_nCharNumber = -1;
}

// ------------------------------------------------------------------------------------- the frame

void GameLoginMgr::GameUpdate(float dt) {
    // The sign-in answer arrives only as atomic flags, and exchange takes each one once. The
    // failure goes first and clears the ready flag through ResetLogin, so it wins if both are set.
    if (m_bSignInFailed.exchange(false, std::memory_order_acq_rel)) SignInFailed();
    if (m_bSignInReady.exchange(false, std::memory_order_acq_rel)) {
        if (m_pSignInId && m_pSignInId[0]) gameVerCheck();
    }
    UpdateResources();
    NetOperation();
    // The timer counts frames: from 3, three calls bring it to 0 and the fourth starts the login
    // again, while -1 starts nothing. A sign-in that is answered at once inside StartAuthLoad only
    // raises a flag, so the next frame handles it, with the state already set to running.
    if (m_nLoginState == eLoginRetry) {
        if (m_nRetryTimer > 0) {
            --m_nRetryTimer;
        } else if (m_nRetryTimer == 0) {
            m_nRetryTimer = -1;
            StartAuthLoad();
            m_nLoginState = eLoginRunning;
        }
    }
}

// --------------------------------------------------------------------------- the resource update

void GameLoginMgr::UpdateResources() {
    // The states are 0 to start, 1 running, 2 done, 3 failed and -1 when no update was asked for.
    // A successful start goes straight on to the first poll in the same frame.
    if (m_nUpdateState != 0 && m_nUpdateState != 1) return;
    CFileManagerSkein* fm = CFileManagerSkein::Instance();
    if (m_nUpdateState == 0) {
        // The version manager is made by the version check; without it the update would never
        // start nor end.
        const int ready = fm ? fm->CheckReadyToUpdate() : 0;
        if (ready != 1) {
            engine::log("update: not started: %s",
                        ready == 0 ? "no archives are mounted" : "the version service cannot be set up");
            m_nUpdateState = 3;
            // While updateDue is set, NetOperation picks the update and no other job, so leaving
            // it set here would hold back all the other online work.
            m_pRecord->updateDue = false;
            return;
        }
        fm->GetJsonAndPlixFiles();
        fm->VersionUpdateStart();
        m_nUpdateState = 1;
        m_nUpdateProgress = 0;
        engine::log("update: the version check started");
    }
    int result = 0, error = 0;
    bool hasNew = false;
    const int percent = fm->CheckUpdateComplete(result, hasNew, error);
    if (percent != m_nUpdateProgress) {
        m_nUpdateProgress = percent;
        engine::log("update: %d%%", percent);
    }
    if (result == 1) {
        m_nUpdateState = 2;
        fm->OptOfVerUpdateSuccess();
        // The low 16 bits of the version are kept: 0x00030012 is stored as 0x0012. This is done
        // before the game is restarted for new archives.
        m_pRecord->getSysSave()->updatedResVersion = fm->getDynamicVersion() & 0xFFFF;
        m_pRecord->CompleteNetUpdate(0);
        engine::log("update: done%s", hasNew ? "; the new archives are mounted at the next start" : ", no new version");
        if (hasNew) RestartGame();
    } else if (result == -1) {
        m_nUpdateState = 3;
        fm->OptOfVerUpdateFailed();
        m_pRecord->updateDue = false;
        engine::log("update: failed with the version service's error %d; the archives in use stay", error);
    }
}

// ------------------------------------------------------------------------------------- the login

void GameLoginMgr::StartAuthLoad() {
    TcpProtocolMgr* net = TcpProtocolMgr::getInstance();
    net->SetUuid(m_pRecord->getSysSave()->deviceId, int(sizeof m_pRecord->getSysSave()->deviceId));
    const int auth = net->LaunchAuth(true);
    engine::log("login: started (account %s)", auth == TcpProtocolMgr::eAuthStarted ? "set-up running" : "ready");
    // A running account set-up reports its end (localConnectorStop 24), and the sign-in starts
    // there; otherwise it starts now.
    if (auth != TcpProtocolMgr::eAuthStarted) StartSignIn();
}

void GameLoginMgr::StartSignIn() {
    PlatformSignInMgrAndroid::getInstance()->SignIn(
        [this](int code, const std::string& id) { SignInCallback(code, id); });
}

void GameLoginMgr::SignInCallback(int code, const std::string& id) {
    // Code 0 with an empty id counts as a failure, since the handshake needs a token. Only the
    // token and a flag are touched here; the login state changes later, in GameUpdate.
    if (code == 0 && !id.empty()) {
        if (!m_pSignInId) m_pSignInId = new char[kTokenSize]();
        std::memset(m_pSignInId, 0, kTokenSize);
        // One byte of the cleared buffer is left over, so a longer id is cut and still ends with a
        // zero. The flag is raised after the copy with release order, which pairs with the acquire
        // in GameUpdate: whoever sees the flag also sees the whole token.
        std::memcpy(m_pSignInId, id.data(), std::min(id.size(), size_t(kTokenSize - 1)));
        m_bSignInReady.store(true, std::memory_order_release);
    } else {
        m_bSignInFailed.store(true, std::memory_order_release);
    }
}

void GameLoginMgr::SignInFailed() {
    engine::log("login: the platform sign-in failed; retry in %d frames", kRetryFrames);
    TcpProtocolMgr::getInstance()->CloseNetwork();
    m_nErrorCode = 3;
    m_nLoginState = eLoginRetry;
    ResetLogin(kRetryFrames);
}

// Drops the job, its awaited replies and the character number, but leaves the login state to the
// caller. The timer counts down only in eLoginRetry, and -1 means no retry. The record's due
// fields are not touched, so the work can be picked up again after a new login.
void GameLoginMgr::ResetLogin(int retryTimer) {
    m_nOperation = eOpNone;
    m_bSignInReady.store(false, std::memory_order_release);
    m_nPendingMask = 0;
    m_nRetryTimer = retryTimer;
    m_nCharNumber = -1;
}

void GameLoginMgr::ToRetryState() {
    // A state above eLoginRetry is kept, and NetOperation starts no job in such a state.
    if (m_nLoginState <= eLoginRetry) m_nLoginState = eLoginRetry;
}

void GameLoginMgr::gameVerCheck() {
    TcpProtocolMgr* net = TcpProtocolMgr::getInstance();
    const char* device = CFileManagerLight::getDeviceStr(true, nullptr);
    if (!device || !device[0]) {
        engine::log("login: no device string; offline for this run");
        m_nLoginState = eLoginRefused;
        SetTipsLog();
        m_nErrorCode = 4;
        ResetLogin(-1);
        net->CloseNetwork();
        return;
    }
    // The device id picks the port, so a device keeps its port as long as its id stays the same,
    // and different ids spread over the four: a byte sum of 1030 gives 1030 % 4 = 2, the third
    // entry.
    unsigned sum = 0;
    for (uint8_t b : m_pRecord->getSysSave()->deviceId) sum += b;
    std::string host = "127.0.0.1";
    if (const GlobalInitConfig* config = GlobalInitConfig::m_sSingleton) host = config->getStr(kHostSetting, host);
    const std::string address = host + ":" + std::to_string(kPorts[sum % 4]);
    net->SetSvrAddr(address.c_str());
    net->SetReady();
    CsPkg* pkg = net->CreateNewPack(Cmd::c2SCheckValidity);
    auto& body = pkg->body.c2SCheckValidity;
    CFileManagerLight* fm = game_record_env::fileManager();
    // The step through uint32_t keeps the upper half zero; a version of -1 becomes 0xFFFFFFFF and
    // not 64 set bits.
    body.gameVer = fm ? uint64_t(uint32_t(fm->getNetworkVersion())) : 0;
    body.protoVer = kProtoVer;
    body.platType = kPlatType;
    std::memcpy(body.token, m_pSignInId, std::min(sizeof body.token, size_t(kTokenSize)));
    // The packet's token field may be shorter than the stored token, so its last byte is forced to
    // zero to end a text that was cut.
    body.token[sizeof body.token - 1] = '\0';
    engine::log("login: handshake to %s", address.c_str());
    net->SendTask(pkg, false);
}

// At most one reason opens the text, tried in the order refusal, newer save, version mismatch, and
// the first two turn it red. The choice depends on the login state, so callers set that state
// before they call this.
void GameLoginMgr::SetTipsLog() {
    std::string text;
    bool red = false;
    if (m_nLoginState == eLoginRefused) {
        text = Word(kWordRefused) + " ";
        red = true;
    } else if (m_pRecord && m_pRecord->ExecFutureProtect(false, false) >= 0) {
        text = Word(kWordNewerSave) + " ";
        red = true;
    } else if (m_nLoginState == eLoginVersion) {
        text = Word(kWordMismatch) + " ";
    }
    text += Word(kWordVersionLine);
    const double device = engine::Device::getCurrentVersionId();
    // The small margin lets an equal version pass despite rounding: 1.2 against 1.2 gives about 0
    // and adds the line, while 1.1 gives -0.1 and does not. A device value of 0 or less is
    // skipped.
    if (device > 0 && device - std::atof(Word(kWordVersionNumber).c_str()) > -0.001) {
        text += Word(kWordNewVersion);
        red = true;
    }
    for (const TipTarget& target : g_tipTargets) {
        if (target) {
            // The first target that is set gets the text; the second is then not called.
            target(text, red);
            return;
        }
    }
}

// ----------------------------------------------------------------------------------- the replies

void GameLoginMgr::loginCallback(CsPkg* pkg) {
    // Name, ranking, score and record replies settle something only while a job that expects them
    // is running. A late one, arriving after a reset or during another job, could otherwise end
    // the wrong job or clear its awaited bits.
    const int32_t cmd = pkg->head.cmd;
    switch (cmd) {
        case Cmd::localLinkStop:
        case Cmd::localTimeout: {
            const int value = pkg->body.s2CNotify.notify;
            if (value == 16) m_nLoginState = eLoginRefused;
            if (cmd == Cmd::localTimeout) {
                TcpProtocolMgr::getInstance()->CloseNetwork();
                m_nErrorCode = 5;
            } else {
                m_nErrorCode = 6;
            }
            engine::log("login: link %s (%d)", cmd == Cmd::localTimeout ? "timed out" : "stopped", value);
            ToRetryState();
            ResetLogin(kRetryFrames);
            break;
        }
        case Cmd::localConnectorStop:
            if (pkg->body.s2CNotify.notify == 24) StartSignIn();
            break;
        case Cmd::s2CInitPkg: OnInitPkg(pkg); break;
        case Cmd::s2CInitChar:
            // Taken even when no name job runs, because OnNameRefused needs the number to choose
            // its command.
            m_nCharNumber = pkg->body.s2CInitChar.seq;
            if (m_nOperation == eOpName) {
                SettleName(pkg->body.s2CInitChar.name);
                EndJob();
            }
            break;
        case Cmd::s2CRename:
            if (m_nOperation == eOpName) {
                SettleName(pkg->body.s2CRename.name);
                EndJob();
            }
            break;
        case Cmd::s2CRankRsp:
            if (m_nOperation == eOpRefresh || m_nOperation == eOpCounting) OnRankPage(pkg);
            break;
        case Cmd::s2CReportRsp:
            if (m_nOperation == eOpScores || m_nOperation == eOpCounting) OnReportReply(pkg);
            break;
        case Cmd::s2CGetRecord:
            if (m_nOperation == eOpRefresh || m_nOperation == eOpCounting) OnCloudRecord(pkg);
            break;
        case Cmd::s2CSetRecord:
            if (m_nOperation == eOpAchieve) {
                // Any other answer leaves the achievements due: the job runs again later.
                if (pkg->body.s2CSetRecord.ret == 1) m_pRecord->CommitAchieve(true);
                EndJob();
            }
            break;
        case Cmd::s2CNotify: OnNotify(pkg->body.s2CNotify.notify); break;
        case Cmd::s2CErr: OnServerError(pkg->body.s2CErr.err); break;
        default: break;
    }
}

void GameLoginMgr::OnInitPkg(CsPkg* pkg) {
    const pelmobile::InitPkg& init = pkg->body.s2CInitPkg;
    m_nLoginState = eLoginDone;
    m_nCharNumber = init.seq;
    m_nErrorCode = 0;
    m_pRecord->setPageUrl(std::string(init.bBSURl, strnlen(init.bBSURl, sizeof init.bBSURl)).c_str());
    engine::log("login: logged in (character %lld)", (long long)init.seq);
    // With number 0 the local name is sent at once as c2SInitChar. With any other number the
    // server's name replaces the local one, unless a local change still waits to be sent; that
    // name is then left as it is.
    if (init.seq != 0 && !NameDue(m_pRecord)) {
        CopyName(m_pRecord->getSysSave()->playerName, init.name, sizeof init.name);
        m_pRecord->getSysSave()->sysFlags &= ~sys_flags::kNameToSend;
        m_pRecord->CompleteChangeName(nullptr);
    } else if (init.seq == 0) {
        SendName(Cmd::c2SInitChar);
        m_nOperation = eOpName;
    }
    m_nRetryTimer = -1;
}

// A due name is settled only by an exact match: after sending Ann, a reply of Ann1 keeps the flag
// set, although the caller still ends the job. When no change is due, the server's name is taken
// over.
void GameLoginMgr::SettleName(const char* replyName) {
    _SAVE_INFO* save = m_pRecord->getSysSave();
    bool settled = false;
    if (NameDue(m_pRecord)) {
        // The server confirms the name only by sending back the very bytes that were sent.
        settled = std::string(replyName, strnlen(replyName, 32)) ==
                  std::string(save->playerName, strnlen(save->playerName, sizeof save->playerName));
    } else {
        CopyName(save->playerName, replyName, 32);
        settled = true;
    }
    if (!settled) return;
    save->sysFlags &= ~sys_flags::kNameToSend;
    m_pRecord->CompleteChangeName(nullptr);
}

void GameLoginMgr::OnServerError(int err) {
    TcpProtocolMgr* net = TcpProtocolMgr::getInstance();
    // The first group is retried after kRetryFrames, while 5122 and 5124 pass -1 and are not. The
    // first group's code is stored shifted by 10, so 5120 becomes 5130. A code that is not listed
    // changes nothing and skips the log line at the end.
    switch (err) {
        case 5120:
        case 5121:
        case 5123:
        case 5125:
        case 5126:
        case 5127:
        case 5128:
            net->CloseNetwork();
            ToRetryState();
            m_nErrorCode = err + 10;
            ResetLogin(kRetryFrames);
            break;
        case 5122:
            m_nLoginState = eLoginVersion;
            SetTipsLog();
            m_nErrorCode = 8;
            ResetLogin(-1);
            net->CloseNetwork();
            break;
        case 5124:
            m_nLoginState = eLoginRefused;
            SetTipsLog();
            m_nErrorCode = 9;
            ResetLogin(-1);
            net->CloseNetwork();
            break;
        case 5129:
        case 5130: OnNameRefused(); break;
        case 5131:
            net->CloseNetwork();
            m_nErrorCode = 11;
            m_nLoginState = eLoginRefused;
            ResetLogin(kRetryFrames);
            break;
        case 6144: OnScoreVerifyFail(); break;
        case 6400: m_nOperation = eOpNone; break;
        default: return;
    }
    engine::log("login: server error %d (login state %d)", err, int(m_nLoginState));
}

void GameLoginMgr::OnNameRefused() {
    m_pRecord->RollName();
    m_nOperation = eOpName;
    // The new name goes out at once, with the operation set to eOpName so that its reply is
    // accepted. The character number picks the command: 0 for c2SInitChar, above 0 for c2SRename.
    // At -1 no number is known, and only a new login can bring one.
    if (m_nCharNumber == 0) {
        SendName(Cmd::c2SInitChar);
    } else if (m_nCharNumber > 0) {
        SendName(Cmd::c2SRename);
    } else {
        TcpProtocolMgr::getInstance()->CloseNetwork();
        ToRetryState();
        m_nErrorCode = 7;
        ResetLogin(kRetryFrames);
    }
}

// -------------------------------------------------------------------------------- the online jobs

int GameLoginMgr::GetSrvTypeByClientType(int table) {
    if (table >= 1 && table <= 7) return 200 + table;
    switch (table) {
        case 8: return 200;
        case 9: return 208;
        case 10: return 209;
        case 11: return 211;
        default: return 210;
    }
}

int GameLoginMgr::GetClientTypeBySrvType(int type) {
    if (type >= 201 && type <= 207) return type - 200;
    switch (type) {
        case 200: return 8;
        case 208: return 9;
        case 209: return 10;
        case 211: return 11;
        // Type 210 and unknown types have no local table. Their 0 lies below kFirstOnline, so the
        // reply handlers store nothing for them.
        default: return 0;
    }
}

void GameLoginMgr::NetOperation() {
    if (m_nLoginState > eLoginRetry) return;
    CGameRecord* rec = m_pRecord;
    enum Job { eNone, eUpdate, eName, eScores, eRefresh, eAchieve, eHistory } job = eNone;
    // A due update hides the other jobs, though it does not stop one that is running. The others
    // wait until no operation is under way, and the order of the tests is their priority. At most
    // one job starts in a call.
    if (rec->updateDue) job = eUpdate;
    else if (m_nOperation == eOpNone) {
        if (rec->nameDue) job = eName;
        else if (rec->scoreDue) job = eScores;
        else if (rec->rankingDue) job = eRefresh;
        else if (rec->achieveDue) job = eAchieve;
        else if (rec->historyDue) job = eHistory;
    }
    if (job == eNone) return;
    // The job that triggers the login stays due and is picked again in later frames, once the
    // login is done.
    if (m_nLoginState == eLoginNone) {
        StartAuthLoad();
        m_nLoginState = eLoginRunning;
        return;
    }
    if (m_nLoginState != eLoginDone) return;
    m_nRetryTimer = -1;
    switch (job) {
        case eUpdate:
            // With no resource update asked for there is nothing to wait for, so the record is
            // told at once that it is complete. In the other states UpdateResources settles it.
            if (m_nUpdateState == -1) rec->CompleteNetUpdate(0);
            break;
        case eName:
            m_nOperation = eOpName;
            SendName(Cmd::c2SRename);
            break;
        case eScores: SendScores(); break;
        case eRefresh: SendRefresh(); break;
        case eAchieve: SendAchievements(); break;
        case eHistory: SendHistory(); break;
        case eNone: break;
    }
}

bool GameLoginMgr::SendName(int cmd) {
    TcpProtocolMgr* net = TcpProtocolMgr::getInstance();
    CsPkg* pkg = net->CreateNewPack(cmd);
    const char* name = m_pRecord->getSysSave()->playerName;
    const size_t n = strnlen(name, sizeof m_pRecord->getSysSave()->playerName);
    if (cmd == Cmd::c2SInitChar) {
        std::memcpy(pkg->body.c2SInitChar.name, name, n);
        pkg->body.c2SInitChar.platType = kPlatType;
    } else {
        std::memcpy(pkg->body.c2SRename.name, name, n);
    }
    return net->SendTask(pkg, false);
}

void GameLoginMgr::SendScores() {
    TcpProtocolMgr* net = TcpProtocolMgr::getInstance();
    const _SAVE_INFO* save = m_pRecord->getSysSave();
    // A saved mask of 0x0A marks tables 1 and 3; the filter leaves 0x08, so only table 3 is
    // reported.
    const int32_t pending = int32_t(save->reportPending) & kOnlineBits;
    if (pending == 0) {
        // Only tables without an online ranking are marked: nothing can answer them.
        if (!m_bNoScoreTableLogged)
            engine::log("online: scores due, but no online table is marked (mask 0x%x)", unsigned(save->reportPending));
        m_bNoScoreTableLogged = true;
        return;
    }
    m_nOperation = eOpScores;
    for (int t = kFirstOnline; t <= kLastOnline; ++t) {
        if (!(pending & (1 << t))) continue;
        CsPkg* pkg = net->CreateNewPack(Cmd::c2SReportScore);
        pkg->body.c2SReportScore.type = GetSrvTypeByClientType(t);
        pkg->body.c2SReportScore.score = uint32_t(save->evalutions[t].bestScore);
        net->SendTask(pkg, false);
    }
    // Each table had a packet of its own, so one reply is awaited for each bit.
    m_nPendingMask = pending;
}

void GameLoginMgr::SendRefresh() {
    TcpProtocolMgr* net = TcpProtocolMgr::getInstance();
    m_nOperation = eOpRefresh;
    for (int t = kFirstOnline; t <= kLastOnline; ++t) {
        CsPkg* pkg = net->CreateNewPack(Cmd::c2SRankReq);
        pkg->body.c2SRankReq.type = uint32_t(GetSrvTypeByClientType(t));
        pkg->body.c2SRankReq.begin = 1;
        pkg->body.c2SRankReq.end = kRows;
        net->SendTask(pkg, false);
        m_nPendingMask |= 1 << t;
    }
    // The cloud record belongs to no table and gets a bit of its own. The refresh ends when the
    // ten tables and this record have been answered, in whatever order the replies come.
    CsPkg* pkg = net->CreateNewPack(Cmd::c2SGetRecord);
    pkg->body.c2SGetRecord.arg1 = 0;
    net->SendTask(pkg, false);
    m_nPendingMask |= 1 << kCloudBit;
}

void GameLoginMgr::SendAchievements() {
    TcpProtocolMgr* net = TcpProtocolMgr::getInstance();
    m_nOperation = eOpAchieve;
    CsPkg* pkg = net->CreateNewPack(Cmd::c2SSetRecord);
    auto& req = pkg->body.c2SSetRecord;
    req.arg1 = 0;
    const int len = m_pRecord->GainSysAchieveBin(reinterpret_cast<uint8_t*>(req.record.buf), sizeof req.record.buf);
    // A negative result is sent as an empty record.
    req.record.len = std::max(len, 0);
    net->SendTask(pkg, false);
}

void GameLoginMgr::SendHistory() {
    // The entry is fetched with false here; the call with true waits in OnNotify for the server's
    // answer to the report. With no entry the operation stays eOpNone and nothing is sent.
    const _STAGE_PLAY* entry = m_pRecord->GainNextIDataHistory(false);
    if (!entry) return;
    TcpProtocolMgr* net = TcpProtocolMgr::getInstance();
    m_nOperation = eOpHistory;
    CsPkg* pkg = net->CreateNewPack(Cmd::c2SOSSReportReq);
    auto& report = pkg->body.c2SOSSReportReq;
    std::snprintf(report.table, sizeof report.table, "%s", kHistoryTable);
    const int n = std::snprintf(report.logData.buf, sizeof report.logData.buf, "%d|%d|%d|%d|%u|%u|%lld",
                                int(entry->stageId), int(entry->grade), int(entry->galleryAtStart),
                                int(entry->galleryAtEnd), unsigned(entry->duration), unsigned(entry->clicks),
                                (long long)entry->time);
    // snprintf returns the length that the whole text needs, which can exceed the buffer, or a
    // negative number on an error. The clamp keeps the length inside the buffer in both cases.
    report.logData.len = std::clamp(n, 0, int(sizeof report.logData.buf));
    net->SendTask(pkg, false);
}

// Called once a history report has been answered. A false result makes OnNotify go back to no
// operation, so it does not wait for an answer that cannot come.
bool GameLoginMgr::sendStatisHotPoint() {
    GameStageStatisMgr* stats = GameStageStatisMgr::m_sSingleton;
    GameStageStatisData* data = stats ? stats->getReadyData() : nullptr;
    if (!data || data->getDataCount() == 0) return false;
    TcpProtocolMgr* net = TcpProtocolMgr::getInstance();
    CsPkg* pkg = net->CreateNewPack(Cmd::c2SOSSHotPointReq);
    pelmobile::CS2OSSHotPoint* hot = &pkg->body.c2SOSSHotPointReq;
    hot->stageID = data->getStageId();
    int count = 0;
    data->genBuf(1024, hot, count);
    hot->statCnt = count;
    return net->SendTask(pkg, false);
}

bool GameLoginMgr::ClearPending(int bit) {
    // Bit 31 and above are left out, since the shift would reach the sign bit or leave the type.
    // The result tells whether all replies are in: from 0x0C, clearing bit 2 leaves 0x08 and gives
    // false, and clearing bit 3 then gives true.
    if (bit >= 0 && bit < 31) m_nPendingMask &= ~(1 << bit);
    return m_nPendingMask == 0;
}

void GameLoginMgr::EndJob() {
    m_nOperation = eOpNone;
    m_nRetryTimer = -1;
}

void GameLoginMgr::OnRankPage(CsPkg* pkg) {
    const pelmobile::S2CRankTopRsp& page = pkg->body.s2CRankRsp;
    const int t = GetClientTypeBySrvType(int(page.rankType));
    // A local name or score that still waits to be sent must not be overwritten by the server's
    // older values, so from here on the ranking replies are only counted off. This mode lasts
    // until the last bit is cleared, and the refresh is then not reported as complete.
    if (m_nOperation == eOpRefresh && (NameDue(m_pRecord) || ScoresDue(m_pRecord))) m_nOperation = eOpCounting;
    if (m_nOperation == eOpRefresh && t >= kFirstOnline) {
        _SAVE_INFO::_SAVE_EVALUTION& table = m_pRecord->getSysSave()->evalutions[t];
        std::memset(table.rankNames, 0, sizeof table.rankNames);
        std::memset(table.rankScores, 0, sizeof table.rankScores);
        // Only the entries the reply holds, and only the table's rows.
        const int end = std::clamp(int(page.count), 0, kRows);
        for (int i = std::max(int(page.posStart), 0); i < end; ++i) {
            CopyName(table.rankNames[i], page.rankPage[i].userInfo.name, sizeof page.rankPage[i].userInfo.name);
            table.rankScores[i] = int32_t(page.rankPage[i].score);
        }
        // A rank is kept only for posType 0; otherwise 0 is stored. The best score comes from the
        // server even if it is lower than the local one, which is why unsent scores are ruled out
        // above.
        table.playerRank = page.selfRank.posType == 0 ? page.selfRank.posIndex : 0;
        table.bestScore = page.selfRank.score;
        m_pRecord->CompleteNetScore(t, page.selfRank.score);
        // Held at end, so that a page starting past the last row counts as 0 rows and no name is
        // read: start 12 with end 10 gives first 10.
        const int first = std::clamp(int(page.posStart), 0, end);
        engine::log("online: ranking table %d: %d rows, first \"%s\"", t, end - first,
                    LogText(first < end ? table.rankNames[first] : "").c_str());
        if (ClearPending(t)) {
            m_nOperation = eOpNone;
            m_pRecord->CompleteNetUpdate(1);
            m_nRetryTimer = -1;
            engine::log("online: ranking refresh done");
        }
        return;
    }
    // Reached in counting mode or for a type without an online table: nothing is stored, and the
    // reply is only counted off.
    if (ClearPending(t)) {
        if (m_nOperation == eOpRefresh) m_pRecord->CompleteNetUpdate(1);
        EndJob();
    }
}

void GameLoginMgr::OnReportReply(CsPkg* pkg) {
    const pelmobile::S2CReportScoreRsp& reply = pkg->body.s2CReportRsp;
    const int t = GetClientTypeBySrvType(reply.type);
    if (t < kFirstOnline || !(m_nPendingMask & (1 << t))) {
        // Nothing was reported for this table in the job: the reply settles nothing.
        engine::log("online: a score reply for table type %u, not reported, ignored", unsigned(reply.type));
        return;
    }
    if (m_nOperation == eOpScores) {
        // The reply confirms the score only if it is still the best one. If 800 was sent and 900
        // has been reached since, the values differ, and this reply and the remaining ones are
        // counted off without confirming their tables. A name waiting to be sent has the same
        // effect.
        const bool same = t >= kFirstOnline &&
                          int64_t(reply.score) == int64_t(m_pRecord->getSysSave()->evalutions[t].bestScore);
        if (!NameDue(m_pRecord) && same) {
            m_pRecord->CompleteNetScore(t, int(reply.score));
            engine::log("online: score %d of ranking table %d confirmed", int(reply.score), t);
        } else {
            m_nOperation = eOpCounting;
        }
    }
    if (ClearPending(t)) EndJob();
}

void GameLoginMgr::OnCloudRecord(CsPkg* pkg) {
    const pelmobile::CsBuf32768& record = pkg->body.s2CGetRecord.record;
    const int len = std::clamp(int(record.len), 0, int(sizeof record.buf));
    // An empty record is skipped. Unlike the ranking rows, the record is passed on in counting
    // mode too.
    if (len > 0) m_pRecord->PushSysAchieveBin(reinterpret_cast<const uint8_t*>(record.buf), size_t(len));
    if (ClearPending(kCloudBit)) {
        if (m_nOperation == eOpRefresh) {
            m_pRecord->CompleteNetUpdate(1);
            engine::log("online: ranking refresh done");
        }
        EndJob();
    }
}

void GameLoginMgr::OnNotify(int notify) {
    // History and hot points form a chain: 5377 answers the history report and lets the hot points
    // follow if some are ready, and 5379 ends that second job. Another number changes only the
    // timer.
    if (notify == kNotifyHistory) {
        m_pRecord->GainNextIDataHistory(true);
        m_nOperation = sendStatisHotPoint() ? eOpHotPoints : eOpNone;
    } else if (notify == kNotifyHotPoints) {
        m_nOperation = eOpNone;
    }
    m_nRetryTimer = -1;
}

void GameLoginMgr::OnScoreVerifyFail() {
    std::string tables;
    for (int t = kFirstOnline; t <= kLastOnline; ++t) {
        if (!(m_nPendingMask & (1 << t))) continue;
        // Tables without an answer are settled with the local best score. A mask of 0x28 covers
        // tables 3 and 5, which the debug line then lists; the mask is cleared only after this
        // loop has read it.
        m_pRecord->CompleteNetScore(t, m_pRecord->getSysSave()->evalutions[t].bestScore);
        tables += " " + std::to_string(t);
    }
    if (UIDebugText* layer = UIDebugText::getInstance())
        layer->SetFormatDebugInfo(0xFFFFFF, char(255), "RankScoreVerifyFail,stageId:[%s]", tables.c_str());
    m_nOperation = eOpNone;
    m_nPendingMask = 0;
    m_nRetryTimer = -1;
}
