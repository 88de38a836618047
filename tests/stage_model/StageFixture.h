#pragma once
// A stage model over in-memory tables: the stage table as a grid of cells, a bare player record
// (no files) for the settings word and the ranking records.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Common/NewFileReadSLK.h"
#include "Record/GameRecord.h"
#include "Record/GameRecordEnv.h"
#include "Stage/CStageInfoMgr.h"
#include "tests/common_table/MemoryFiles.h"
#include "tests/common_table/SylkText.h"

namespace stage_fixture {

using Grid = std::vector<std::vector<std::string>>;

inline const std::vector<std::string>& stageColumns() {
    static const std::vector<std::string> c = {
        "stageID",     "descPic",   "descAnime",  "BGMctrl",        "mapID",
        "stageName",   "killCount", "killWanted", "sacrificeVills", "sacrificeSoulArmaTalk",
        "areaLimit",   "hourTicks", "timeLimit",  "menuControlObj", "airCraft",
        "shaderPreset"};
    return c;
}

// One stage row; cells are given in the column order above.
struct StageRow {
    std::string id, pic, anime, music, map, name, kills, wanted, vills, souls, area, hour, limit, menu, air, shaders;
    std::vector<std::string> cells() const {
        return {id, pic, anime, music, map, name, kills, wanted, vills, souls, area, hour, limit, menu, air, shaders};
    }
};

// The names, a lead row, then the rows.
inline std::string stageTable(const std::vector<StageRow>& rows) {
    Grid g{stageColumns(), {"=0"}};
    for (const StageRow& r : rows) g.push_back(r.cells());
    return sylk_text::fromGrid(g);
}

// A plain stage: id, name, killCount, killWanted, time limit 12, hour 30 s.
inline StageRow plainRow(int id, const std::string& name, const std::string& kills = "10",
                         const std::string& wanted = "") {
    StageRow r;
    r.id = "=" + std::to_string(id);
    r.pic = "pic_" + name;
    r.anime = "anime_" + name;
    r.music = "BGM_" + name;
    r.map = "=" + std::to_string(id);
    r.name = name;
    r.kills = kills;
    r.wanted = wanted;
    r.hour = "=30";
    r.limit = "=12";
    return r;
}

class StageTest : public ::testing::Test {
protected:
    void SetUp() override { game_record_env::setStageView(nullptr); }
    void TearDown() override {
        model.reset();
        record.reset();
        NewFileReadSLK::OptimizeReleaseAll();
        game_record_env::setStageView(nullptr);
    }
    void putTable(const std::vector<StageRow>& rows) {
        memory_files::files()[CStageInfoMgr::kTablePath] = stageTable(rows);
    }
    // A player record without files; the guided play is done unless told otherwise.
    CGameRecord& makeRecord(bool guideDone = true) {
        record = std::make_unique<CGameRecord>();
        uint64_t& f = record->getSysSave()->sysFlags;
        f = guideDone ? (f | sys_flags::kGuidedPlayDone) : (f & ~sys_flags::kGuidedPlayDone);
        return *record;
    }
    CStageInfoMgr& makeModel() {
        model = std::make_unique<CStageInfoMgr>();
        return *model;
    }
    // Sets the stage and warm-starts it.
    CStageInfoMgr& enter(int stage, int16_t code = 50) {
        if (!model) makeModel();
        model->m_iStageId = stage;
        model->WarmInit(code);
        return *model;
    }

    memory_files::Scope files;
    std::unique_ptr<CGameRecord> record;
    std::unique_ptr<CStageInfoMgr> model;
};

}  // namespace stage_fixture
