// Jobs the client leaves waiting, each made on purpose: a ranking refresh whose link breaks while
// its requests are going out (the reconnect's recovery sends again only the first request of one
// command, so the other pages never come), and an upload the server takes and never answers. Each
// is shown waiting, connected and with nothing left to send, its to-send flags set, for far longer
// than any reconnect takes; a login failure (a stop with a retryable reason, then a close) ends
// it, and the job then runs again and finishes.
#include "OnlineFixture.h"

namespace gameserver_test {
namespace {

namespace Cmd = pelmobile::CsCmd;

class WaitingJob : public OnlineTest {
protected:
    // The client sits connected with nothing to send; the job keeps its operation for all of it.
    void ExpectWaitingFor(int frames, int8_t operation) {
        const int requests = server->GetStats().requests;
        for (int i = 0; i < frames; ++i) {
            Frame();
            ASSERT_EQ(login->GetOperation(), operation) << "frame " << i;
        }
        EXPECT_EQ(login->GetLoginState(), GameLoginMgr::eLoginDone);
        EXPECT_EQ(int(net->GetState()), int(TcpProtocolMgr::eGcpConnected));
        EXPECT_TRUE(net->GetSendQueue().empty());
        EXPECT_EQ(server->GetStats().requests, requests);  // nothing more was asked
    }
    // Brings a login failure and plays on until every job is done.
    void BringLoginFailureAndFinish() {
        server->StopConnections(kRetryableStop);
        const Played run = Play(3000, kNoBreaker);
        ASSERT_GE(run.frames, 0) << "operation " << int(login->GetOperation()) << ", login "
                                 << int(login->GetLoginState());
        EXPECT_GE(run.frames, 300);  // the login's retry pause
    }
};

TEST_F(WaitingJob, ARefreshBrokenWhileItsRequestsGoOutWaitsUntilALoginFailure) {
    // A returning player whose only job is the ranking refresh; the server has a ranking.
    Config config;
    config.faults.closeAfterRequests = 3;  // the handshake, the character, one page: the link breaks
    StartServer(config);
    gameserver::Account other;
    other.tokenDigest = gameserver::ServerState::TokenDigest("someone-else");
    other.character = 1;
    other.name = "Wren";
    other.scores = {{203, 7000}, {200, 12000}};
    server->MutableState().accounts.push_back(other);
    server->MutableState().nextCharacter = 2;
    record->rankingDue = true;
    record->getSysSave()->netUpdateTime[1] = 0;
    record->refreshFlags();
    ASSERT_TRUE(record->rankingDue);
    ASSERT_FALSE(record->nameDue || record->scoreDue || record->achieveDue || record->historyDue);

    // Until the refresh has been answered as far as it ever will be.
    Play(400, kNoBreaker);
    EXPECT_EQ(server->GetStats().closes, 1);
    EXPECT_GE(server->GetStats().hellos, 2);  // the reconnect
    ExpectWaitingFor(1500, GameLoginMgr::eOpRefresh);
    EXPECT_TRUE(record->rankingDue);
    // The server had the handshake, the new character and the page of table 2; after the reconnect
    // came the proof, the page of table 3 (the first page request left) and the cloud record: the
    // page requests of tables 4 to 11 were freed, and their replies never come.
    EXPECT_EQ(login->GetPendingMask(), 0xFF0) << std::hex << login->GetPendingMask();
    EXPECT_EQ(server->GetStats().requests, 6);

    BringLoginFailureAndFinish();
    EXPECT_FALSE(record->rankingDue);
    EXPECT_EQ(login->GetPendingMask(), 0);
    const _SAVE_INFO* save = record->getSysSave();
    EXPECT_STREQ(save->evalutions[3].rankNames[0], "Wren");
    EXPECT_EQ(int(save->evalutions[3].rankScores[0]), 7000);
    EXPECT_STREQ(save->evalutions[8].rankNames[0], "Wren");
    EXPECT_STREQ(save->evalutions[2].rankNames[0], "");
}

TEST_F(WaitingJob, AnUploadTheServerNeverAnswersWaitsUntilALoginFailure) {
    Config config;
    config.faults.silentOnCmd = Cmd::c2SSetRecord;  // the achievements
    StartServer(config);
    NewPlayer("Mine");
    Play(400, kNoBreaker);
    ExpectWaitingFor(1500, GameLoginMgr::eOpAchieve);
    EXPECT_TRUE(record->achieveDue);
    EXPECT_TRUE(record->getSysSave()->sysFlags & sys_flags::kAchieveToSend);
    EXPECT_TRUE(record->historyDue);  // the later jobs wait behind it

    BringLoginFailureAndFinish();
    ExpectEverythingArrived(server->State());
}

}  // namespace
}  // namespace gameserver_test
