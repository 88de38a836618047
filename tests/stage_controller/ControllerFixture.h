#pragma once
// A stage in play for the stage controller: the actor fixtures' hub and render nodes, a stage
// model of stage 2 ("town") over a bare player record, a simulated clock whose game tick starts at
// 0, and a controller that the hub holds. The newspaper table is written before the controller is
// made (makeController).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Common/NewFileReadSLK.h"
#include "Common/PlatClock.h"
#include "GameRender/Map/Map45Types.h"
#include "Record/GameRecord.h"
#include "Record/GameRecordEnv.h"
#include "Stage/BattleRecord.h"
#include "Stage/CStageInfoMgr.h"
#include "Stage/DeadSoulMgr.h"
#include "Stage/TabloidMgr.h"
#include "clock/Clock.h"
#include "tests/common_table/SylkText.h"
#include "tests/game_actor/NodeFixture.h"

namespace controller_test {

using actor_test::TestActor;

// One row of "tabloid.slk"; numbers are given as "=n". The table has the lead row of the
// exported tables before its data rows.
struct NewsRow {
    std::string id, useStage, limitKill, limitTime, paperPic, effectTime, cooldown, langIdx, boardcast, limitMutual,
        noticeMutual;
};

inline std::string newsTable(const std::vector<NewsRow>& rows) {
    std::vector<std::vector<std::string>> g{{"newsID", "UseStage", "limitKill", "limitTime", "paperPic", "effectTime",
                                             "cooldown", "lang_idx", "boardcast", "limitMutual", "noticeMutual"},
                                            {"=0"}};
    for (const NewsRow& r : rows)
        g.push_back({r.id, r.useStage, r.limitKill, r.limitTime, r.paperPic, r.effectTime, r.cooldown, r.langIdx,
                     r.boardcast, r.limitMutual, r.noticeMutual});
    return sylk_text::fromGrid(g);
}

class ControllerFixture : public actor_test::NodeFixture {
protected:
    void SetUp() override {
        NodeFixture::SetUp();
        platform::clock::useSimulated();
        _PlatTickInit();
        game_record_env::setStageView(nullptr);
        record = std::make_unique<CGameRecord>();
        model = std::make_unique<CStageInfoMgr>();
        model->m_iStageId = 2;
        model->m_strStageName = "town";
        model->m_nTimeLimit = 12;
        model->m_nKillTarget = 10;
        city->setBattleRecord(nullptr);
    }
    void TearDown() override {
        city->setBattleRecord(nullptr);
        controller.reset();
        model.reset();
        record.reset();
        NewFileReadSLK::OptimizeReleaseAll();
        game_record_env::setStageView(nullptr);
        platform::clock::useReal();
        NodeFixture::TearDown();
    }
    static void advance(uint32_t ms) { platform::clock::advanceMicros(uint64_t(ms) * 1000); }
    void putNews(const std::vector<NewsRow>& rows) { put(TabloidMgr::kTablePath, newsTable(rows)); }
    BattleRecord& makeController() {
        controller = std::make_unique<BattleRecord>();
        city->setBattleRecord(controller.get());
        return *controller;
    }
    // A new actor of the hub with a render node at the map position.
    TestActor* placed(int id, const LocRf3& at = {}) {
        TestActor* a = actor(id);
        nodeFor(a, at);
        return a;
    }

    std::unique_ptr<CGameRecord> record;
    std::unique_ptr<CStageInfoMgr> model;
    std::unique_ptr<BattleRecord> controller;
};

}  // namespace controller_test
