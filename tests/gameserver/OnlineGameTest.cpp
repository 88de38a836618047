// The online game played against our own server: a new player's first login and every job, with
// the server's state afterwards.
#include "OnlineFixture.h"

namespace gameserver_test {
namespace {

TEST_F(OnlineTest, ANewPlayersFirstLoginAndTheWholeJobCycle) {
    Config config;
    config.statePath = StatePath();
    StartServer(config);
    NewPlayer("Mine");
    ASSERT_TRUE(record->nameDue && record->scoreDue && record->achieveDue && record->historyDue);
    Frame();
    ASSERT_TRUE(SignInResult(0, "token-new"));
    const int frames = RunUntil([&] { return !AnyJobDue() && login->GetLoginState() == GameLoginMgr::eLoginDone; },
                                3000);
    ASSERT_GE(frames, 0) << "operation " << login->GetOperation();
    const _SAVE_INFO* save = record->getSysSave();
    EXPECT_FALSE(save->sysFlags & (sys_flags::kNameToSend | sys_flags::kScoresToSend | sys_flags::kAchieveToSend));
    EXPECT_EQ(save->reportPending, 0);
    EXPECT_EQ(record->historyPending(), 0);

    // The server's state, as read back from its file.
    gameserver::ServerState state;
    std::string error;
    ASSERT_TRUE(state.Load(config.statePath, &error)) << error;
    ASSERT_EQ(state.accounts.size(), 1u);
    const gameserver::Account& a = state.accounts[0];
    EXPECT_EQ(a.token, "token-new");
    EXPECT_EQ(a.character, 1);
    EXPECT_EQ(a.name, "Mine");
    EXPECT_EQ(a.scores, (std::map<uint32_t, uint32_t>{{203, 4100}, {200, 9000}}));
    ASSERT_FALSE(a.cloud.empty());  // the achievement blob
    ASSERT_EQ(state.reports.size(), 1u);
    EXPECT_EQ(state.reports[0].table, "stage_play_info");
    EXPECT_EQ(state.reports[0].log, "3|2|1|4|80|12|1700000000");
    ASSERT_EQ(state.hotPoints.size(), 1u);
    EXPECT_EQ(state.hotPoints[0].stageId, 3);
    EXPECT_FALSE(state.hotPoints[0].cells.empty());

    // The refresh that ran after the uploads brought the server's rows back into the tables.
    EXPECT_STREQ(save->evalutions[3].rankNames[0], "Mine");
    EXPECT_EQ(int(save->evalutions[3].rankScores[0]), 4100);
    EXPECT_EQ(int(save->evalutions[3].playerRank), 1);
    EXPECT_EQ(server->GetStats().malformedIn, 0);
    EXPECT_EQ(server->GetStats().saveFailures, 0);
}

}  // namespace
}  // namespace gameserver_test
