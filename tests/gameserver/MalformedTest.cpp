// Malformed packets beside the server's own, and a far-future number: the client drops what it
// cannot read, the jobs still finish and nothing in the player record is lost.
#include "OnlineFixture.h"

namespace gameserver_test {
namespace {

using gameserver::Malformed;
namespace Cmd = pelmobile::CsCmd;

TEST_F(OnlineTest, MalformedPacketsAreDroppedAndTheJobsStillFinish) {
    struct Case {
        const char* what;
        Malformed kind;
        bool unreadable;  // the packet manager cannot unpack it and counts it; the two frame sizes
                          // never reach it (the connection drops the one, breaks on the other)
    };
    for (const Case& c :
         {Case{"bad magic", Malformed::BadMagic, true}, Case{"lying length", Malformed::LyingLength, true},
          Case{"truncated", Malformed::Truncated, true}, Case{"unknown body", Malformed::UnknownBody, true},
          Case{"over-long string", Malformed::LongString, true},
          Case{"count above capacity", Malformed::CountAboveCapacity, true},
          Case{"frame of 32768", Malformed::Frame32768, false}, Case{"frame of 51201", Malformed::Frame51201, false}}) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        Config config;
        config.faults.seed = 7;
        config.faults.malformedPerMille = c.kind == Malformed::Frame51201 ? 100 : 300;
        config.faults.malformedKinds = {c.kind};
        StartServer(config);
        NewPlayer();
        const Played run = Play(18000);
        ASSERT_GE(run.frames, 0) << "login " << int(login->GetLoginState()) << " op " << int(login->GetOperation());
        const int injected = server->GetStats().malformedOut;
        EXPECT_GT(injected, 0);
        EXPECT_EQ(int(net->GetDroppedReceived()), c.unreadable ? injected : 0);
        ExpectEverythingArrived(server->State());
    }
}

TEST_F(OnlineTest, AFarFutureNumberStallsTheClientUntilTheNextLogin) {
    Config config;
    config.faults.farFutureOnCmd = Cmd::c2SRankReq;
    StartServer(config);
    NewPlayer();
    int32_t highest = 0;
    // Watch the packet manager's last received number while the game plays.
    const Played run = Play(18000, 60, [&] { highest = std::max(highest, net->GetLastRecvSeq()); });
    ASSERT_GE(run.frames, 0);
    EXPECT_GE(highest, 1'000'000);  // taken as the last received number
    EXPECT_GE(run.stops, 1);        // what came after it was dropped until a new login
    ExpectEverythingArrived(server->State());
}

}  // namespace
}  // namespace gameserver_test
