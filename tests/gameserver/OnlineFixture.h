#pragma once
// The real login manager and packet manager against our own game server, in-process: the server's
// in-memory front end listens on the four login ports of the loopback host in place of the
// scripted one. Frames run by hand, as in the login suite.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "Record/AchieveMgr.h"
#include "Record/GameStageStatisMgr.h"
#include "tests/net_login/LoginFixture.h"
#include "tools/gameserver/core/GameServer.h"
#include "tools/gameserver/core/MemoryFront.h"

namespace gameserver_test {

using gameserver::Config;
using gameserver::GameServer;

class OnlineTest : public net_login::LoginTest {
protected:
    void SetUp() override {
        LoginTest::SetUp();
        achieve = std::make_unique<AchieveMgr>();
    }
    void TearDown() override {
        LoginTest::TearDown();
        achieve.reset();
        server.reset();
        if (!statePath.empty()) {
            std::filesystem::remove(statePath);
            std::filesystem::remove(statePath + ".tmp");
            std::filesystem::remove(statePath + ".journal");
        }
    }
    void StartServer(Config config = {}) {
        server = std::make_unique<GameServer>(std::move(config));
        std::vector<std::string> addresses;
        for (int port : kPorts) addresses.push_back("127.0.0.1:" + std::to_string(port));
        front = gameserver::MemoryFront::Attach(*server, addresses);
    }
    // A state file of this test's own, removed at the end.
    std::string StatePath() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        statePath = (std::filesystem::temp_directory_path() /
                     (std::string("gameserver_") + info->test_suite_name() + "_" + info->name() + ".json"))
                        .string();
        std::filesystem::remove(statePath);
        return statePath;
    }
    // Runs frames until done() holds or max frames have run; the frames it took, or -1.
    int RunUntil(const std::function<bool()>& done, int max) {
        for (int i = 0; i < max; ++i) {
            if (done()) return i;
            Frame();
        }
        return done() ? max : -1;
    }
    bool AnyJobDue() const {
        return record->updateDue || record->nameDue || record->scoreDue || record->rankingDue || record->achieveDue ||
               record->historyDue || login->GetOperation() != 0;
    }
    // A new player's record: a name to send, two scores to report, achievements, one finished
    // play with its click statistics; the update check and the ranking refresh due.
    void NewPlayer(const char* name = "Mine") {
        _SAVE_INFO* save = record->getSysSave();
        std::snprintf(save->playerName, sizeof save->playerName, "%s", name);
        save->sysFlags |= sys_flags::kNameToSend | sys_flags::kScoresToSend | sys_flags::kAchieveToSend;
        save->reportPending = uint16_t((1u << 3) | (1u << 8));
        save->evalutions[3].bestScore = 4100;
        save->evalutions[8].bestScore = 9000;
        _STAGE_PLAY entry{};
        entry.stageId = 3;
        entry.grade = 2;
        entry.galleryAtStart = 1;
        entry.galleryAtEnd = 4;
        entry.duration = 80;
        entry.clicks = 12;
        entry.time = 1700000000;
        ASSERT_TRUE(record->appendHistory(entry));
        stats.onGameStart(3);
        for (int i = 0; i < 5; ++i) stats.putClickLocR(10 * i, 3, i % 2 == 0);
        stats.onGameOver(3, true, 80);
        record->updateDue = record->rankingDue = true;
        save->netUpdateTime[1] = 0;
        record->refreshFlags();
    }

    // Signs in and plays every job to its end. A job left waiting (no reply, or a reply the client
    // drops) is shown waiting and then brought to an end by a login failure: the server stops the
    // connection with a retryable reason and closes it. Left waiting means: nothing changed for
    // stallFrames frames, or for kIdleFrames while the client sits connected with nothing to send
    // and no job can move (the server answers at once; held frames wait at most a few frames).
    struct Played {
        int frames = -1;  // -1: not finished within max
        int stops = 0;    // login failures the run brought
    };
    static constexpr int kIdleFrames = 12;
    static constexpr int kNoBreaker = std::numeric_limits<int>::max();  // stallFrames: bring no failure
    Played Play(int max, int stallFrames = 60, const std::function<void()>& eachFrame = {}) {
        Played out;
        int quiet = 0, answered = 0;
        auto mark = Progress();
        for (int i = 0; i < max; ++i) {
            if (!AnyJobDue() && login->GetLoginState() == GameLoginMgr::eLoginDone) {
                out.frames = i;
                return out;
            }
            Frame();
            if (eachFrame) eachFrame();
            // The platform answers every sign-in the login asks for, at the next frame.
            if (SignInCalls() > answered) {
                answered = SignInCalls();
                SignInResult(0, token);
            }
            if (auto now = Progress(); now != mark) {
                mark = now;
                quiet = 0;
                continue;
            }
            ++quiet;
            const bool idle = net->GetState() == TcpProtocolMgr::eGcpConnected && net->GetSendQueue().empty() &&
                              stallFrames != kNoBreaker && quiet >= kIdleFrames;
            if (!idle && quiet < stallFrames) continue;
            quiet = 0;
            if (server->StopConnections(kRetryableStop) == 0) continue;  // nothing open to stop
            EXPECT_TRUE(AnyJobDue());                                    // shown waiting, its flags set
            log.push_back("test: stalled at login " + std::to_string(int(login->GetLoginState())) + " op " +
                          std::to_string(int(login->GetOperation())) + " mask " +
                          std::to_string(login->GetPendingMask()) + " net " + std::to_string(int(net->GetState())));
            ++out.stops;
        }
        return out;
    }
    // What changes while the jobs move on.
    std::vector<int64_t> Progress() const {
        const _SAVE_INFO* save = record->getSysSave();
        return {login->GetOperation(),
                login->GetPendingMask(),
                int64_t(login->GetLoginState()),
                int64_t(save->sysFlags),
                save->reportPending,
                record->historyPending(),
                record->rankingDue,
                int64_t(server->GetStats().requests),
                int64_t(server->GetStats().framesOut),
                int64_t(server->GetStats().hellos)};
    }
    // The player record and the server's state after the whole job cycle of NewPlayer: the same
    // with faults or without.
    void ExpectEverythingArrived(const gameserver::ServerState& state, const char* name = "Mine") {
        const _SAVE_INFO* save = record->getSysSave();
        EXPECT_FALSE(save->sysFlags & (sys_flags::kNameToSend | sys_flags::kScoresToSend | sys_flags::kAchieveToSend));
        EXPECT_EQ(save->reportPending, 0);
        EXPECT_EQ(record->historyPending(), 0);
        EXPECT_STREQ(save->playerName, name);
        EXPECT_EQ(int(save->evalutions[3].bestScore), 4100);
        EXPECT_EQ(int(save->evalutions[8].bestScore), 9000);
        EXPECT_STREQ(save->evalutions[3].rankNames[0], name);
        EXPECT_EQ(int(save->evalutions[3].rankScores[0]), 4100);
        EXPECT_EQ(int(save->evalutions[3].playerRank), 1);
        EXPECT_STREQ(save->evalutions[8].rankNames[0], name);
        EXPECT_STREQ(save->evalutions[3].rankNames[1], "");
        ASSERT_EQ(state.accounts.size(), 1u);
        const gameserver::Account& a = state.accounts[0];
        EXPECT_EQ(a.tokenDigest, gameserver::ServerState::TokenDigest(token));
        EXPECT_EQ(state.ToJson().find(token), std::string::npos);  // no token in the clear
        EXPECT_EQ(a.character, 1);
        EXPECT_EQ(a.name, name);
        EXPECT_EQ(a.scores, (std::map<uint32_t, uint32_t>{{203, 4100}, {200, 9000}}));
        EXPECT_EQ(a.cloud.size(), 33u);  // the achievement blob
        // Every history entry reached the server (a resent one may arrive twice).
        ASSERT_FALSE(state.reports.empty());
        for (const gameserver::Report& r : state.reports) {
            EXPECT_EQ(r.table, "stage_play_info");
            EXPECT_EQ(r.log, "3|2|1|4|80|12|1700000000");
        }
        ASSERT_FALSE(state.hotPoints.empty());
        EXPECT_EQ(state.hotPoints.back().stageId, 3);
    }

    static constexpr int32_t kRetryableStop = 5;
    std::string token = "token-new";
    std::unique_ptr<AchieveMgr> achieve;
    GameStageStatisMgr stats;
    std::unique_ptr<GameServer> server;
    std::shared_ptr<gameserver::MemoryFront> front;
    std::string statePath;
};

}  // namespace gameserver_test
