// The online game against a server that sends what a broken or hostile one could: each bad reply
// comes once from an in-process server that otherwise plays fair. Afterwards the game is logged in
// again within a bounded number of frames, has sent nothing the server already held (a freed or
// discarded packet), and a score queued before the fault has reached the server exactly once.
#include <cctype>
#include <climits>
#include <deque>
#include <functional>
#include <map>
#include <optional>

#include "LoginFixture.h"

namespace net_login {
namespace {

using net_protocol::Pack;

// A fair server: it confirms a connect, relays the highest number it holds on a reconnect, takes
// each numbered packet once, logs the player in and answers score reports. A test arms one fault.
class FairServer : public ScriptPeer {
public:
    // The next relay notify carries this number instead of the one held (once).
    std::optional<int32_t> relayOnce;
    // Closes the open connection at its next poll (once).
    bool closeNow = false;
    // Frames sent as they are on the open connection at its next poll.
    std::vector<std::string> inject;

    int32_t held = 0;                 // the highest number taken on this session
    int stale = 0;                    // numbered packets at or below what was held, or below 1
    std::map<uint32_t, int> reports;  // score reports taken, by server table type
    int logins = 0;

    void OnHello(NVesper::MemoryLink& link, const NVesper::wire::Hello& hello) override {
        const bool accept = answers.empty() || answers.front() == 0;
        ScriptPeer::OnHello(link, hello);
        if (!accept) return;
        openLink = link.Id();
        auto notify = NewPkg(Cmd::s2CNotify, 0);
        if (hello.reconnect) {
            notify->body.s2CNotify.notify = TcpProtocolMgr::kNotifyRelay;
            notify->body.s2CNotify.arg1 = relayOnce.value_or(held);
            relayOnce.reset();
        } else {
            held = 0;
            sent = 0;
            notify->body.s2CNotify.notify = TcpProtocolMgr::kNotifyConnected;
        }
        Send(link, *notify);
    }
    void OnFrame(NVesper::MemoryLink& link, const unsigned char* data, size_t size) override {
        ScriptPeer::OnFrame(link, data, size);
        auto pkg = NewPkg(0, 0);
        uint64_t used = 0;
        if (pkg->unpackTLV(data, size, &used) != 0) return;
        const int32_t cmd = pkg->head.cmd;
        if (cmd == Cmd::c2SPing || cmd == Cmd::c2SProofSeq) return;
        if (pkg->head.seq <= held) {
            ++stale;
            return;
        }
        held = pkg->head.seq;
        if (cmd == Cmd::c2SCheckValidity) {
            ++logins;
            auto init = Reply(Cmd::s2CInitPkg);
            init->body.s2CInitPkg.seq = 9;
            Send(link, *init);
        } else if (cmd == Cmd::c2SReportScore) {
            const auto& req = pkg->body.c2SReportScore;
            ++reports[uint32_t(req.type)];
            auto rsp = Reply(Cmd::s2CReportRsp);
            rsp->body.s2CReportRsp.type = req.type;
            rsp->body.s2CReportRsp.score = req.score;
            Send(link, *rsp);
        }
    }
    void OnPoll(NVesper::MemoryLink& link) override {
        if (link.Id() != openLink) return;
        for (const std::string& f : inject) link.Send(f.data(), f.size());
        inject.clear();
        if (closeNow) {
            closeNow = false;
            link.Close(0);
        }
    }
    std::unique_ptr<pelmobile::CsPkg> Reply(int32_t cmd) { return NewPkg(cmd, ++sent); }

private:
    void Send(NVesper::MemoryLink& link, const pelmobile::CsPkg& pkg) {
        const std::string bytes = Pack(pkg);
        link.Send(bytes.data(), bytes.size());
    }
    int openLink = -1;
    int32_t sent = 0;  // the server's own numbers on this session
};

class Hostile : public LoginTest {
public:
    static constexpr uint32_t kReportType = 203;  // ranking table 3

    void SetUp() override {
        LoginTest::SetUp();
        server = std::make_shared<FairServer>();
        for (int port : kPorts) NVesper::AttachMemoryPeer("127.0.0.1:" + std::to_string(port), server);
        record->updateDue = true;  // a job due: the first frame starts the login
    }
    // A frame in which a waiting platform sign-in is answered, as the phone would.
    void PlayFrame() {
        if (PlatformSignInMgrAndroid::getInstance()->IsSignInWaiting()) SignInResult(0, "token-1");
        Frame();
    }
    // Frames until done holds; the frames it took, or -1 when not within max.
    int RunUntil(const std::function<bool()>& done, int max) {
        for (int i = 0; i < max; ++i) {
            if (done()) return i;
            PlayFrame();
        }
        return done() ? max : -1;
    }
    bool LoggedIn() const { return login->GetLoginState() == GameLoginMgr::eLoginDone; }
    bool Settled() const { return LoggedIn() && !record->scoreDue && login->GetOperation() == 0; }
    void QueueScore() {
        _SAVE_INFO* save = record->getSysSave();
        save->reportPending |= uint16_t(1u << 3);
        save->evalutions[3].bestScore = 400;
        save->sysFlags |= sys_flags::kScoresToSend;
        record->scoreDue = true;
    }
    // A server packet as it goes out: numbered by the server, then packed.
    std::string Packed(std::unique_ptr<pelmobile::CsPkg> pkg) { return Pack(*pkg); }
    std::unique_ptr<pelmobile::CsPkg> RankPage(int posStart, int count) {
        auto page = server->Reply(Cmd::s2CRankRsp);
        page->body.s2CRankRsp.rankType = 205;
        page->body.s2CRankRsp.posStart = posStart;
        page->body.s2CRankRsp.count = count;
        return page;
    }

    std::shared_ptr<FairServer> server;
};

// One bad reply of the server: what the server is made to do once, before a score is queued.
struct Fault {
    const char* name;
    std::function<void(Hostile&)> arm;
};

// The link breaks; the reconnect's relay notify carries last (the number the server holds when
// none is given).
std::function<void(Hostile&)> BreakThenRelay(std::optional<int32_t> last, int32_t aboveHeld = 0) {
    return [last, aboveHeld](Hostile& h) {
        h.server->relayOnce = last.value_or(h.server->held + aboveHeld);
        h.server->closeNow = true;
    };
}
// The link breaks; the next two hellos are answered with code.
std::function<void(Hostile&)> BreakThenAnswer(int code) {
    return [code](Hostile& h) {
        h.server->answers = {code, code};
        h.server->closeNow = true;
    };
}

const Fault kFaults[] = {
    {"relay below 0", BreakThenRelay(-2)},
    {"relay of -1", BreakThenRelay(-1)},
    {"relay of the largest number", BreakThenRelay(INT32_MAX)},
    {"relay above what was sent", BreakThenRelay(std::nullopt, 50)},
    {"reconnect answered 124", BreakThenAnswer(124)},
    {"reconnect answered 2", BreakThenAnswer(2)},
    {"reconnect answered 3", BreakThenAnswer(3)},
    {"reconnect answered with an unknown code", BreakThenAnswer(77)},
    {"a truncated record",
     [](Hostile& h) {
         std::string half = h.Packed(h.RankPage(0, 3));
         half.resize(half.size() / 2);
         h.server->inject = {half};
     }},
    {"a count above its capacity",
     [](Hostile& h) {
         // Packed with fixed-width numbers: the count (and the rows' length) raised past the rows.
         auto page = h.RankPage(0, 99);
         std::string bytes(TcpClientEx::kCacheSize, '\0');
         uint64_t used = 0;
         ASSERT_EQ(page->packTLV(bytes.data(), bytes.size(), &used, false), 0);
         bytes.resize(used);
         const std::string count("\0\0\0\x63", 4);
         int raised = 0;
         for (size_t at = bytes.find(count); at != std::string::npos; at = bytes.find(count, at + 4), ++raised)
             bytes.replace(at, 4, std::string("\0\0\x13\x88", 4));
         ASSERT_GT(raised, 0);
         h.server->inject = {bytes};
     }},
    {"replies to requests never sent",
     [](Hostile& h) {
         auto rsp = h.server->Reply(Cmd::s2CReportRsp);
         rsp->body.s2CReportRsp.type = 207;
         rsp->body.s2CReportRsp.score = 1;
         auto cloud = h.server->Reply(Cmd::s2CGetRecord);
         auto set = h.server->Reply(Cmd::s2CSetRecord);
         set->body.s2CSetRecord.ret = 1;
         h.server->inject = {h.Packed(std::move(rsp)), h.Packed(h.server->Reply(Cmd::s2CInitChar)),
                             h.Packed(std::move(cloud)), h.Packed(std::move(set)), h.Packed(h.RankPage(0, 2))};
     }},
};

class BadReply : public Hostile, public ::testing::WithParamInterface<int> {};

TEST_P(BadReply, TheGameLogsInAgainAndTheScoreArrivesOnce) {
    ASSERT_GE(RunUntil([this] { return Settled(); }, 1000), 0) << "login " << int(login->GetLoginState());
    server->reports.clear();
    kFaults[GetParam()].arm(*this);
    QueueScore();
    const int frames = RunUntil([this] { return Settled() && !server->reports.empty(); }, 1000);
    EXPECT_GE(frames, 0) << "login " << int(login->GetLoginState()) << ", operation " << login->GetOperation();
    EXPECT_EQ(record->getSysSave()->reportPending, 0);
    Frames(20);  // and nothing more follows
    EXPECT_EQ(server->reports, (std::map<uint32_t, int>{{kReportType, 1}}));
    EXPECT_EQ(server->stale, 0);
}

INSTANTIATE_TEST_SUITE_P(Faults, BadReply, ::testing::Range(0, int(std::size(kFaults))),
                         [](const ::testing::TestParamInfo<int>& info) {
                             std::string name;
                             for (const char* c = kFaults[info.param].name; *c; ++c)
                                 if (std::isalnum((unsigned char)*c)) name += *c;
                             return name;
                         });

// The first login's hello answered badly: a refusal ends the login for the run and no hello
// follows; any other answer is a failed connect, and the game is logged in once the server accepts.
class FirstHello : public Hostile, public ::testing::WithParamInterface<int> {};

TEST_P(FirstHello, RefusedForTheRunOrLoggedInLater) {
    const int answer = GetParam();
    server->answers = {answer, answer};
    if (answer == 16) {
        ASSERT_GE(RunUntil([this] { return login->GetLoginState() == GameLoginMgr::eLoginRefused; }, 100), 0)
            << "login " << int(login->GetLoginState());
        RunUntil([] { return false; }, 1000);
        EXPECT_EQ(server->hellos.size(), 1u);
        EXPECT_EQ(login->GetLoginState(), GameLoginMgr::eLoginRefused);
        return;
    }
    EXPECT_GE(RunUntil([this] { return LoggedIn(); }, 1000), 0) << "login " << int(login->GetLoginState());
    EXPECT_EQ(server->hellos.size(), 3u);  // two failed, then a fresh login's
    EXPECT_EQ(server->logins, 1);
}

INSTANTIATE_TEST_SUITE_P(Answers, FirstHello, ::testing::Values(16, 124, 2, 3, 77));

}  // namespace
}  // namespace net_login
