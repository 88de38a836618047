#pragma once
// The login manager over the packet manager and the connector's in-memory transport. One scripted
// game server listens on the four login ports of the loopback host; the platform sign-in goes
// through the bridge to the Java stand-in, which delivers the result through the native entry.
// Frames run by hand: the login manager's update, then the packet manager's step.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Net/GameLoginMgr.h"
#include "Net/PlatformSignInMgrAndroid.h"
#include "Net/TcpProtocolMgr.h"
#include "Platform/Android/JniBridge.h"
#include "Protocol/CsPkg.h"
#include "Record/GameRecord.h"
#include "Stream/LanguageWord.h"
#include "android/JavaSide.h"
#include "android/JavaVm.h"
#include "engine/Application.h"
#include "engine/Device.h"
#include "engine/Log.h"
#include "tests/net_protocol/ProtocolFixture.h"

namespace net_login {

using net_protocol::NewPkg;
using net_protocol::ServerPeer;
namespace Cmd = pelmobile::CsCmd;

inline std::string LanguageFile() {
    std::vector<std::vector<std::string>> grid{
        {"Name", "CHS", "CHT", "EN", "JA", "KO", "FR", "IT", "DE", "ES", "TR", "RU", "PL", "PT"}, {"=100003"}};
    const std::vector<std::pair<int, std::string>> words{{12, "v1.0"},       {13, "Offline"}, {14, "Update needed"},
                                                         {25, "Newer save"}, {44, "2.0"},     {46, " New version"}};
    for (const auto& [id, text] : words) {
        std::vector<std::string> line(14);
        line[0] = "=" + std::to_string(id);
        line[3] = text;
        grid.push_back(line);
    }
    return sylk_text::fromGrid(grid);
}

class LoginTest : public ::testing::Test {
protected:
    using CsPkg = pelmobile::CsPkg;
    static constexpr int kPorts[4] = {10005, 10006, 10007, 10009};

    void SetUp() override {
        previousSink = engine::setLogSink([this](const std::string& line) { log.push_back(line); });
        nubin::Reset();
        NVesper::ResetVesper();
        platform::clock::useSimulated();
        engine::Device::reset();
        engine::Application::setCurrentLanguageCode(0);
        memory_files::files()[GlobalInitConfig::kPath] = sylk_text::fromGrid({{"key", "val"},
                                                                              {"string", "string"},
                                                                              {"connectorAppId", "4242"},
                                                                              {"gameServerAddress", "127.0.0.1:16301"},
                                                                              {"gameServerHost", "127.0.0.1"}});
        memory_files::files()["language.slk"] = LanguageFile();
        config = std::make_unique<GlobalInitConfig>();
        words = std::make_unique<CLanguageWord>();
        words->Initialize("language.slk");
        peer = std::make_shared<ServerPeer>();
        for (int port : kPorts) NVesper::AttachMemoryPeer("127.0.0.1:" + std::to_string(port), peer);
        android::JavaSide::get().reset();
        JNI_OnLoad(android::Vm::get().javaVm(), nullptr);
        android::JavaSide::get().setSignInEntry(
            &Java_com_brambleworks_quillwake_auth_PlatformSignInHelper_nativeExecuteSignInCallback);
        PlatformSignInMgrAndroid::getInstance()->executeSignInCallback(-1,
                                                                       "");  // none left waiting
        record = std::make_unique<CGameRecord>();
        NoJobs();
        net = std::make_unique<TcpProtocolMgr>();
        GameLoginMgr::CreateInstance();
        login = GameLoginMgr::m_sSingleton;
        GameLoginMgr::SetTipTarget(GameLoginMgr::eTipTitle, [this](const std::string& text, bool red) {
            tipText = text;
            tipRed = red;
            ++tips;
        });
    }
    void TearDown() override {
        GameLoginMgr::SetTipTarget(GameLoginMgr::eTipTitle, nullptr);
        GameLoginMgr::SetTipTarget(GameLoginMgr::eTipHud, nullptr);
        GameLoginMgr::Release();
        net.reset();
        record.reset();
        JNI_OnUnload(GetJavaVM(), nullptr);
        NVesper::DetachAllMemoryPeers();
        NVesper::ResetVesper();
        nubin::Reset();
        platform::clock::useReal();
        engine::Device::reset();
        engine::Application::setCurrentLanguageCode(0);
        words.reset();
        config.reset();
        engine::setLogSink(previousSink);
    }

    // No job due: flags and run-time flags both clear.
    void NoJobs() {
        _SAVE_INFO* save = record->getSysSave();
        save->sysFlags &= ~(sys_flags::kNameToSend | sys_flags::kScoresToSend | sys_flags::kAchieveToSend);
        save->reportPending = 0;
        save->netUpdateTime[1] = 1;  // the refresh ran once: the record raises it no more by itself
        record->updateDue = record->rankingDue = record->nameDue = record->scoreDue = record->achieveDue =
            record->historyDue = false;
    }
    void Frame() {
        login->GameUpdate(1.f / 60);
        net->UpdateStep();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    bool SignInResult(int code, const std::string& id) {
        return android::JavaSide::get().deliverSignInResult(code, id);
    }
    int SignInCalls() {
        return android::JavaSide::get().with([](android::JavaState& s) { return s.signInCalls; });
    }
    // Everything the server received, as packets.
    std::vector<std::unique_ptr<CsPkg>> Received() const {
        std::vector<std::unique_ptr<CsPkg>> out;
        for (const std::string& f : peer->frames) {
            auto pkg = NewPkg(0, 0);
            uint64_t used = 0;
            if (pkg->unpackTLV(reinterpret_cast<const unsigned char*>(f.data()), f.size(), &used) == 0)
                out.push_back(std::move(pkg));
        }
        return out;
    }
    std::vector<int32_t> ReceivedCmds(size_t from = 0) const {
        std::vector<int32_t> cmds;
        auto got = Received();
        for (size_t i = from; i < got.size(); ++i) cmds.push_back(got[i]->head.cmd);
        return cmds;
    }
    // A server packet, numbered in sending order.
    std::unique_ptr<CsPkg> Reply(int32_t cmd) { return NewPkg(cmd, ++serverSeq); }
    // Straight to the handler, as the dispatch hands a received packet over.
    void Deliver(const std::unique_ptr<CsPkg>& pkg) { login->loginCallback(pkg.get()); }
    void Send(const CsPkg& pkg, int frames = 3) {
        peer->Queue(pkg);
        Frames(frames);
    }
    // The login up to the handshake on the wire (a job must be due).
    void SignedIn(const std::string& token = "token-1") {
        Frame();  // the job starts the login; the account set-up's report starts the sign-in
        ASSERT_EQ(login->GetLoginState(), GameLoginMgr::eLoginRunning);
        ASSERT_TRUE(SignInResult(0, token));
        Frames(4);
    }
    // Logged in with the server's init packet for an existing character.
    void LoggedIn(int32_t character = 9, const char* name = "") {
        SignedIn();
        auto init = Reply(Cmd::s2CInitPkg);
        init->body.s2CInitPkg.seq = character;
        std::snprintf(init->body.s2CInitPkg.name, sizeof init->body.s2CInitPkg.name, "%s", name);
        Send(*init);
        ASSERT_EQ(login->GetLoginState(), GameLoginMgr::eLoginDone);
    }
    // A local report of the packet manager, as its dispatch hands it to the handlers.
    void Local(int32_t cmd, int32_t value) {
        CsPkg* pkg = net->CreateNewPack(cmd);
        pkg->body.s2CNotify.notify = value;
        net->ExecRegisterCall(pkg);
    }
    bool Logged(const std::string& part) const {
        for (const std::string& line : log)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }

    memory_files::Scope files;
    std::vector<std::string> log;
    engine::LogSink previousSink;
    std::unique_ptr<GlobalInitConfig> config;
    std::unique_ptr<CLanguageWord> words;
    std::shared_ptr<ServerPeer> peer;
    std::unique_ptr<CGameRecord> record;
    std::unique_ptr<TcpProtocolMgr> net;
    GameLoginMgr* login = nullptr;
    int32_t serverSeq = 0;
    std::string tipText;
    bool tipRed = false;
    int tips = 0;
};

}  // namespace net_login
