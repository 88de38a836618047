// The login: the endpoint, the handshake, the sign-in id, the login replies and errors, the
// retry, the status line and the language map.
#include <atomic>
#include <thread>

#include "LoginFixture.h"

namespace net_login {
namespace {

class Login : public LoginTest {
protected:
    void SetUp() override {
        LoginTest::SetUp();
        record->updateDue = true;  // a job due: the first frame starts the login
    }
};

TEST_F(Login, EndpointFromTheDeviceIdAndTheHandshake) {
    uint8_t* id = record->getSysSave()->deviceId;
    std::memset(id, 64, 15);
    id[15] = 61;  // the bytes sum to 1021: index 1
    SignedIn("tok-abc");
    EXPECT_STREQ(net->GetClient()->GetPrimaryAddr(), "tcp://127.0.0.1:10006");
    auto got = Received();
    ASSERT_EQ(got.size(), 1u);
    const auto& hello = got[0]->body.c2SCheckValidity;
    EXPECT_EQ(got[0]->head.cmd, Cmd::c2SCheckValidity);
    EXPECT_EQ(got[0]->head.seq, 1);
    EXPECT_EQ(hello.protoVer, 1);
    EXPECT_EQ(hello.platType, 3);
    EXPECT_STREQ(hello.devId, "");
    EXPECT_STREQ(hello.token, "tok-abc");
    for (const std::string& line : log) EXPECT_EQ(line.find("tok-abc"), std::string::npos) << line;
}

TEST_F(Login, EmptyDeviceStringRefusesWithoutAPacket) {
    android::JavaSide::get().with([](android::JavaState& s) { s.uuid.clear(); });
    SignedIn();
    EXPECT_EQ(login->GetLoginState(), GameLoginMgr::eLoginRefused);
    EXPECT_EQ(login->GetErrorCode(), 4);
    EXPECT_EQ(login->CheckIfConnectRefuse(), -1);
    EXPECT_EQ(tipText, "Offline v1.0");
    EXPECT_TRUE(tipRed);
    EXPECT_TRUE(peer->frames.empty());
    EXPECT_EQ(net->GetSendQueue().size(), 0u);
    // Final for the run: no further login however long the jobs wait.
    const int calls = SignInCalls();
    Frames(400);
    EXPECT_EQ(SignInCalls(), calls);
}

TEST_F(Login, LongTokenIsCutAndALaterShorterOneReplacesItWhole) {
    const std::string longId(3000, 'k');
    login->SignInCallback(0, longId);
    EXPECT_EQ(login->GetSignInId(), longId.substr(0, 2047));
    login->SignInCallback(0, "short");
    EXPECT_EQ(login->GetSignInId(), "short");
    // On the wire: the first 2047 characters.
    Frame();
    ASSERT_TRUE(SignInResult(0, longId));
    Frames(4);
    auto got = Received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(std::string(got[0]->body.c2SCheckValidity.token), longId.substr(0, 2047));
}

TEST_F(Login, LinkStopsAndTimeouts) {
    struct Case {
        int32_t cmd, value;
        int8_t state;
        int error;
    };
    for (const Case& c : {Case{Cmd::localLinkStop, 16, GameLoginMgr::eLoginRefused, 6},
                          Case{Cmd::localLinkStop, 5, GameLoginMgr::eLoginRetry, 6},
                          Case{Cmd::localTimeout, 16, GameLoginMgr::eLoginRefused, 5},
                          Case{Cmd::localTimeout, -1, GameLoginMgr::eLoginRetry, 5}}) {
        SCOPED_TRACE(testing::Message() << "cmd " << c.cmd << " value " << c.value);
        GameLoginMgr::CreateInstance();
        login = GameLoginMgr::m_sSingleton;
        Frame();
        ASSERT_EQ(login->GetLoginState(), GameLoginMgr::eLoginRunning);
        Local(c.cmd, c.value);
        EXPECT_EQ(login->GetLoginState(), c.state);
        EXPECT_EQ(login->GetErrorCode(), c.error);
        EXPECT_EQ(login->GetRetryTimer(), 300);
        EXPECT_EQ(login->GetCharNumber(), -1);
        EXPECT_EQ(login->GetOperation(), 0);
    }
}

TEST_F(Login, RetryStartsANewLoginOnThe301stFrame) {
    Frame();
    Local(Cmd::localLinkStop, 5);
    ASSERT_EQ(login->GetLoginState(), GameLoginMgr::eLoginRetry);
    const int calls = SignInCalls();
    Frames(300);
    EXPECT_EQ(login->GetLoginState(), GameLoginMgr::eLoginRetry);
    EXPECT_EQ(SignInCalls(), calls);
    Frame();
    EXPECT_EQ(login->GetLoginState(), GameLoginMgr::eLoginRunning);
    EXPECT_GT(SignInCalls(), calls);
}

// One sign-in a login: on the first, after the account set-up reports its end; on a retry, with the
// account set up, at once.
TEST_F(Login, EachLoginSignsInOnce) {
    const int before = SignInCalls();
    login->GameUpdate(1.f / 60);
    EXPECT_EQ(SignInCalls(), before);  // the account set-up runs first
    net->UpdateStep();
    EXPECT_EQ(SignInCalls(), before + 1);
    Frames(5);
    EXPECT_EQ(SignInCalls(), before + 1);
    Local(Cmd::localLinkStop, 5);
    Frames(300);
    login->GameUpdate(1.f / 60);
    EXPECT_EQ(login->GetLoginState(), GameLoginMgr::eLoginRunning);
    EXPECT_EQ(SignInCalls(), before + 2);
    Frames(5);
    EXPECT_EQ(SignInCalls(), before + 2);
}

TEST_F(Login, ServerErrors) {
    struct Case {
        int err;
        int8_t state;
        int error, retry;
        const char* tip;  // null: the status line is not rewritten
        bool red;
    };
    for (const Case& c : {Case{5122, GameLoginMgr::eLoginVersion, 8, -1, "Update needed v1.0", false},
                          Case{5124, GameLoginMgr::eLoginRefused, 9, -1, "Offline v1.0", true},
                          Case{5131, GameLoginMgr::eLoginRefused, 11, 300, nullptr, false},
                          Case{5125, GameLoginMgr::eLoginRetry, 5135, 300, nullptr, false},
                          Case{5120, GameLoginMgr::eLoginRetry, 5130, 300, nullptr, false}}) {
        SCOPED_TRACE(c.err);
        GameLoginMgr::CreateInstance();
        login = GameLoginMgr::m_sSingleton;
        Frame();
        tips = 0;
        auto err = NewPkg(Cmd::s2CErr, 0);
        err->body.s2CErr.err = c.err;
        login->loginCallback(err.get());
        EXPECT_EQ(login->GetLoginState(), c.state);
        EXPECT_EQ(login->GetErrorCode(), c.error);
        EXPECT_EQ(login->GetRetryTimer(), c.retry);
        EXPECT_EQ(net->GetState(), TcpProtocolMgr::eGcpRelease);
        if (c.tip) {
            EXPECT_EQ(tipText, c.tip);
            EXPECT_EQ(tipRed, c.red);
        } else {
            EXPECT_EQ(tips, 0);
        }
        if (c.state != GameLoginMgr::eLoginRetry) {
            const int calls = SignInCalls();
            Frames(400);
            EXPECT_EQ(SignInCalls(), calls);
            EXPECT_EQ(login->GetLoginState(), c.state);
        }
    }
}

TEST_F(Login, InitPackets) {
    // seq 0: no character yet; the local name goes out as a new character.
    std::snprintf(record->getSysSave()->playerName, 25, "%s", "Mort");
    SignedIn();
    auto init = Reply(Cmd::s2CInitPkg);
    std::snprintf(init->body.s2CInitPkg.bBSURl, 512, "%s", "https://board.example/x");
    Send(*init);
    EXPECT_EQ(login->GetLoginState(), GameLoginMgr::eLoginDone);
    EXPECT_EQ(login->GetCharNumber(), 0);
    EXPECT_EQ(login->GetOperation(), GameLoginMgr::eOpName);
    EXPECT_STREQ(record->pageUrl(), "https://board.example/x");
    auto got = Received();
    ASSERT_EQ(got.back()->head.cmd, Cmd::c2SInitChar);
    EXPECT_STREQ(got.back()->body.c2SInitChar.name, "Mort");
    EXPECT_EQ(got.back()->body.c2SInitChar.platType, 3);
    // The character reply settles the name and ends the job.
    auto made = Reply(Cmd::s2CInitChar);
    made->body.s2CInitChar.seq = 77;
    std::snprintf(made->body.s2CInitChar.name, 32, "%s", "Mort");
    Send(*made);
    EXPECT_EQ(login->GetCharNumber(), 77);
    EXPECT_EQ(login->GetOperation(), 0);
}

TEST_F(Login, InitPacketTakesTheServersNameCutOnACharacterBoundary) {
    record->getSysSave()->evalutions[4].playerRank = 3;
    SignedIn();
    auto init = Reply(Cmd::s2CInitPkg);
    init->body.s2CInitPkg.seq = 7;
    // 22 ASCII bytes and a three-byte character: 25 bytes, cut before the character.
    std::snprintf(init->body.s2CInitPkg.name, 32, "%s", "abcdefghijklmnopqrstuv\xe2\x82\xac");
    Send(*init);
    EXPECT_EQ(login->GetCharNumber(), 7);
    EXPECT_STREQ(record->getSysSave()->playerName, "abcdefghijklmnopqrstuv");
    EXPECT_STREQ(record->getSysSave()->evalutions[4].rankNames[2], "abcdefghijklmnopqrstuv");
    EXPECT_EQ(login->GetOperation(), 0);
    // A name waiting to be sent is kept.
    record->getSysSave()->sysFlags |= sys_flags::kNameToSend;
    std::snprintf(init->body.s2CInitPkg.name, 32, "%s", "other");
    init->head.seq = ++serverSeq;
    Send(*init);
    EXPECT_STREQ(record->getSysSave()->playerName, "abcdefghijklmnopqrstuv");
}

TEST_F(Login, LanguageMap) {
    struct Case {
        int code;
        unsigned index;
    };
    for (const Case& c :
         {Case{1, 0}, Case{15, 1}, Case{0, 2}, Case{9, 3}, Case{8, 4}, Case{2, 5}, Case{3, 6}, Case{4, 7}, Case{5, 8},
          Case{7, 10}, Case{14, 11}, Case{11, 12}, Case{6, 2}, Case{-1, 2}, Case{99, 2}}) {
        engine::Application::setCurrentLanguageCode(c.code);
        EXPECT_EQ(login->GetBaseLanguageType(), c.index) << c.code;
        EXPECT_EQ(game_record_env::platform().GetBaseLanguageType(), c.index) << c.code;
    }
    // No index gives 9.
    for (int code = -2; code < 40; ++code) {
        engine::Application::setCurrentLanguageCode(code);
        EXPECT_NE(login->GetBaseLanguageType(), 9u) << code;
    }
}

TEST_F(Login, StatusLineTargetsAndTheNewVersionWord) {
    std::string hud;
    GameLoginMgr::SetTipTarget(GameLoginMgr::eTipHud, [&](const std::string& t, bool) { hud = t; });
    login->SetTipsLog();
    EXPECT_EQ(tipText, "v1.0");  // the title wins
    EXPECT_FALSE(tipRed);
    EXPECT_EQ(hud, "");
    GameLoginMgr::SetTipTarget(GameLoginMgr::eTipTitle, nullptr);
    engine::Device::state().versionId = 2;  // not lower than word 44 ("2.0")
    login->SetTipsLog();
    EXPECT_EQ(hud, "v1.0 New version");
    engine::Device::state().versionId = 1;
    login->SetTipsLog();
    EXPECT_EQ(hud, "v1.0");
}

// The Java side answers on its own thread; the manager acts on the next frame of the main thread.
class LoginThreads : public Login {};

TEST_F(LoginThreads, SignInResultFromAnotherThread) {
    Frame();
    ASSERT_EQ(login->GetLoginState(), GameLoginMgr::eLoginRunning);
    std::thread java([&] { EXPECT_TRUE(SignInResult(0, "tok-thread")); });
    java.join();
    EXPECT_TRUE(login->IsSignInReady());
    Frames(4);
    auto got = Received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_STREQ(got[0]->body.c2SCheckValidity.token, "tok-thread");

    // A failure from another thread changes nothing until the next frame, which closes the network.
    GameLoginMgr::CreateInstance();
    login = GameLoginMgr::m_sSingleton;
    Frame();
    const int8_t before = net->GetState();
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop.load()) (void)login->IsSignInReady();
    });
    std::thread failing([&] { EXPECT_TRUE(SignInResult(2, "")); });
    failing.join();
    stop = true;
    reader.join();
    EXPECT_EQ(login->GetLoginState(), GameLoginMgr::eLoginRunning);
    EXPECT_EQ(net->GetState(), before);
    login->GameUpdate(0);
    EXPECT_EQ(login->GetLoginState(), GameLoginMgr::eLoginRetry);
    EXPECT_EQ(login->GetErrorCode(), 3);
    EXPECT_EQ(net->GetState(), TcpProtocolMgr::eGcpRelease);
}

}  // namespace
}  // namespace net_login

namespace net_login {
namespace {

// The resource update: idle as shipped; asked for (the host's seam) without archives to update, it
// ends at once as failed and frees the jobs it would hold back.
TEST_F(Login, TheResourceUpdateStaysIdleUnlessAskedForAndEndsWithoutArchives) {
    Frames(3);
    EXPECT_EQ(login->GetUpdateState(), -1);
    EXPECT_FALSE(Logged("update:"));

    GameLoginMgr::Release();
    GameLoginMgr::SetUpdateStateAtStart(0);
    GameLoginMgr::CreateInstance();
    GameLoginMgr::SetUpdateStateAtStart(-1);
    login = GameLoginMgr::m_sSingleton;
    EXPECT_EQ(login->GetUpdateState(), 0);
    Frame();
    EXPECT_EQ(login->GetUpdateState(), 3);
    EXPECT_TRUE(Logged("update: not started: no archives are mounted"));
    EXPECT_FALSE(record->updateDue);
    GameLoginMgr::Release();
    GameLoginMgr::CreateInstance();
    login = GameLoginMgr::m_sSingleton;
    EXPECT_EQ(login->GetUpdateState(), -1);
}

}  // namespace
}  // namespace net_login
