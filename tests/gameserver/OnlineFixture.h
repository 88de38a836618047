#pragma once
// The real login manager and packet manager against our own game server, in-process: the server's
// in-memory front end listens on the four login ports of the loopback host in place of the
// scripted one. Frames run by hand, as in the login suite.
#include <cstdio>
#include <filesystem>
#include <functional>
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

    std::unique_ptr<AchieveMgr> achieve;
    GameStageStatisMgr stats;
    std::unique_ptr<GameServer> server;
    std::shared_ptr<gameserver::MemoryFront> front;
    std::string statePath;
};

}  // namespace gameserver_test
