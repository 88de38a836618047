// How a login ends against our server: the final refusals, the errors and stops that end in a
// retry which then succeeds, a taken name, and a score the server does not believe.
#include <regex>

#include "OnlineFixture.h"

namespace gameserver_test {
namespace {

namespace Cmd = pelmobile::CsCmd;

// All cases share one test body, so each calls TearDown and SetUp itself to start from a new
// fixture.
TEST_F(OnlineTest, FinalStatesSendNothingMore) {
    struct Case {
        const char* what;
        // A count, so 1000 would refuse repeated hellos as well as the first.
        int refuse;        // hellos answered 16
        uint64_t gameVer;  // the version the server wants (0: any)
        int32_t error;     // sent in place of the init package, always
        int8_t state;
    };
    for (const Case& c : {Case{"refused hello", 1000, 0, 0, GameLoginMgr::eLoginRefused},
                          Case{"version", 0, 12345, 0, GameLoginMgr::eLoginVersion},
                          Case{"5124", 0, 0, 5124, GameLoginMgr::eLoginRefused},
                          Case{"5131", 0, 0, 5131, GameLoginMgr::eLoginRefused}}) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        Config config;
        config.gameVer = c.gameVer;
        config.faults.refuseHellos = c.refuse;
        // Command 0 switches the error fault off, so the first two cases run without it.
        config.faults.errorOnCmd = c.error ? int32_t(Cmd::c2SCheckValidity) : 0;
        config.faults.errorCode = c.error;
        config.faults.errorAlways = true;
        StartServer(config);
        NewPlayer();
        const Played run = Play(3000, kNoBreaker);
        // A negative frame count means that the run did not finish within its 3000 frames.
        EXPECT_LT(run.frames, 0);
        EXPECT_EQ(login->GetLoginState(), c.state);
        // The counters are taken once the login has settled; 2000 more frames must not move them,
        // which would show a hidden retry.
        const int requests = server->GetStats().requests, hellos = server->GetStats().hellos;
        EXPECT_LE(requests, 1);  // at most the handshake
        Frames(2000);
        EXPECT_EQ(server->GetStats().requests, requests);
        EXPECT_EQ(server->GetStats().hellos, hellos);
        // The name and the score stay due, so a refusal does not lose them.
        EXPECT_TRUE(record->nameDue && record->scoreDue);
    }
}

TEST_F(OnlineTest, RetryableErrorsAndStopsEndInARetryThatSucceeds) {
    struct Case {
        int32_t cmd, error, stop;
    };
    std::vector<Case> cases;
    // errorAlways is not set in this test, unlike in the one above, so the retry can get through.
    for (int32_t err : {5120, 5121, 5123, 5125, 5126, 5127, 5128}) cases.push_back({Cmd::c2SCheckValidity, err, -1});
    cases.push_back({Cmd::c2SCheckValidity, 0, 5});
    cases.push_back({Cmd::c2SRankReq, 0, 5});
    cases.push_back({Cmd::c2SReportScore, 5121, -1});
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "cmd " << c.cmd << " error " << c.error << " stop " << c.stop);
        TearDown();
        SetUp();
        Config config;
        config.faults.errorOnCmd = c.error ? c.cmd : 0;
        config.faults.errorCode = c.error;
        // For the stop, -1 means none and 0 would be a reason, while for the error 0 means none;
        // hence the two different conditions.
        config.faults.stopOnCmd = c.stop >= 0 ? c.cmd : 0;
        config.faults.stopReason = c.stop;
        StartServer(config);
        NewPlayer();
        const Played run = Play(3000, kNoBreaker);  // no stall breaker: the retry comes by itself
        ASSERT_GE(run.frames, 0) << "login " << int(login->GetLoginState());
        // A run that ended sooner would mean that the fault was not met or that the retry did not
        // wait.
        EXPECT_GE(run.frames, 300);  // the retry waits
        ExpectEverythingArrived(server->State());
    }
}

TEST_F(OnlineTest, ATakenNameGetsAConfirmedRolledName) {
    StartServer();
    gameserver::Account other;
    other.tokenDigest = gameserver::ServerState::TokenDigest("someone-else");
    other.character = 1;
    other.name = "Mine";
    server->MutableState().accounts.push_back(other);
    // The other account holds character 1, so the counter has to be moved on by hand; the new
    // player then gets 2.
    server->MutableState().nextCharacter = 2;
    NewPlayer("Mine");
    const Played run = Play(3000);
    ASSERT_GE(run.frames, 0);
    const std::string name = record->getSysSave()->playerName;
    // The rolled name is reaper# with one to four digits, and the server must hold the same name
    // as the save.
    EXPECT_TRUE(std::regex_match(name, std::regex("reaper#[0-9]{1,4}"))) << name;
    // The flag must be cleared, or the name would still count as unsent.
    EXPECT_FALSE(record->getSysSave()->sysFlags & sys_flags::kNameToSend);
    const gameserver::Account* mine = server->MutableState().FindToken(token);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->name, name);
    EXPECT_EQ(mine->character, 2);
}

TEST_F(OnlineTest, AnUnbelievableScoreSettlesWithTheLocalScores) {
    Config config;
    config.scoreLimit = 5000;  // table 8's 9000 is above it
    StartServer(config);
    NewPlayer();
    const Played run = Play(3000);
    ASSERT_GE(run.frames, 0);
    const _SAVE_INFO* save = record->getSysSave();
    // Nothing may stay pending although one score was not taken, or it would be reported again and
    // again.
    EXPECT_EQ(save->reportPending, 0);
    EXPECT_FALSE(save->sysFlags & sys_flags::kScoresToSend);
    const gameserver::Account* mine = server->MutableState().FindToken(token);
    ASSERT_NE(mine, nullptr);
    // With the limit at 5000, the 4100 of table 203 is kept and the 9000 leaves no entry at all,
    // not even a lowered one.
    EXPECT_EQ(mine->scores, (std::map<uint32_t, uint32_t>{{203, 4100}}));
}

}  // namespace
}  // namespace gameserver_test
