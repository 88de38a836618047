// The stage table: loading the current stage's row, the UseStage row filter of the other stage
// tables and the sacrifices.
#include "Stage/CStageInfoMgr.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "Common/NewFileReadSLK.h"
#include "Record/GameRecord.h"
#include "Record/InstantSave.h"
#include "Stage/CityMgr.h"
#include "Stage/StageDebugText.h"
#include "Stage/StageTableRead.h"
#include "Task/BootTask.h"
#include "Task/CCZanTaskManager.h"
#include "engine/Log.h"

namespace {

// Copies at most size - 1 characters and ends the buffer.
void copyCut(char* out, size_t size, const char* text) {
    // Null counts as empty text. The size must be at least 1, since size - 1 would wrap at 0. With
    // size 100, a text of 120 characters keeps 99 and the closing zero.
    size_t n = text ? std::strlen(text) : 0;
    if (n > size - 1) n = size - 1;
    if (n) std::memcpy(out, text, n);
    out[n] = 0;
}

using stage_table::intItems;

uint64_t settingsWord() {
    CGameRecord* record = CGameRecord::m_sSingleton;
    // Without a player record no flag is set, so LoadStageInfo takes the guided play as not done.
    return record ? record->getSysSave()->sysFlags : 0;
}

const _SAVE_INFO::_SAVE_EVALUTION* rankingOf(int stage) {
    CGameRecord* record = CGameRecord::m_sSingleton;
    // Points into the record's own save data, so it must not be kept longer than the record.
    return record ? &record->getSysSave()->evalutions[CGameRecord::tableOfStage(stage)] : nullptr;
}

}  // namespace

std::vector<int16_t> stage_videos::requests(int stage, const uint8_t goalMasks[8]) {
    if (stage == 3) return {4};
    if (stage != 7) return {};
    // Example for stage 7: if stages 2 to 6 all have mask 7 except stage 4 with 3, bit 2 is absent
    // there and the result is {5}. With all five at 7 and stage 7 at 1 it is {6, 5}.
    bool allGoals = true;
    for (int s = 2; s <= 6; ++s)
        if ((goalMasks[s] & 7) != 7) allGoals = false;
    if (!allGoals) return {5};
    if ((goalMasks[7] & 7) != 7) return {6, 5};
    return {6};
}

CStageInfoMgr::CStageInfoMgr() {
    m_sSingleton = this;
    game_record_env::setStageView(this);
    // The stage id is still -1 here, so this only opens the table and resets the state; the
    // missing row is not logged for -1.
    WarmInit(50);
}

CStageInfoMgr::~CStageInfoMgr() {
    // Both registrations are withdrawn only if they still point here, so another instance that
    // took over keeps its place.
    if (game_record_env::stageView() == this) game_record_env::setStageView(nullptr);
    delete m_pTable;
    if (m_sSingleton == this) m_sSingleton = nullptr;
}

bool CStageInfoMgr::WarmInit(int16_t code) {
    ResetPlayState();
    // LoadStageInfo appends to these lists, so loading a row without emptying them would double
    // the milestones and wanted targets.
    m_vKillMilestones.clear();
    m_vKillWanted.clear();
    m_mSacrifices.clear();
    m_vShaderPresets.clear();
    // Stored before the load, which may turn it from 50 into 52 or put it back to 50.
    m_nCutOpening = code;
    return LoadStageInfo();
}

bool CStageInfoMgr::IsMainLineStage() const { return instant_save::isMainLineStage(m_iStageId); }

bool CStageInfoMgr::LoadStageInfo() {
    if (!m_pTable) {
        auto* table = new NewFileReadSLK();
        // The table is kept only once it has loaded. After a failure m_pTable stays null, and the
        // next call tries again.
        if (!table->LoadFromFile(kTablePath, kIndexColumn)) {
            delete table;
            engine::log("stage model: %s cannot be read", kTablePath);
            return false;
        }
        m_pTable = table;
    }
    const uint64_t flags = settingsWord();
    // Done before the row lookup and on the member itself, so the row, the video request and all
    // readers of the stage id see 14. Video 4, which belongs to stage 3, is then not requested.
    if (m_iStageId == 3 && !(flags & sys_flags::kGuidedPlayDone)) m_iStageId = 14;
    NewFileReadSLK& t = *m_pTable;
    // The lookup has to come before the Get calls below, which name only a column.
    if (t.GetIndexRow(m_iStageId) < 0) {
        if (m_iStageId != -1) engine::log("stage model: %s has no row for stage %d", kTablePath, m_iStageId);
        return false;
    }

    copyCut(m_szDescPic, sizeof m_szDescPic, t.GetString("descPic"));
    copyCut(m_szDescAnime, sizeof m_szDescAnime, t.GetString("descAnime"));
    copyCut(m_szBGMctrl, sizeof m_szBGMctrl, t.GetString("BGMctrl"));
    m_iMapId = t.GetInt("mapID");
    m_strStageName = t.GetString("stageName");

    const std::vector<int> kills = intItems(t, "killCount");
    // A cell with 50, 20, 35 gives the target 50 and the milestones 20 and 35.
    m_nKillTarget = kills.empty() ? 0 : int16_t(kills[0]);
    for (size_t i = 1; i < kills.size(); ++i) m_vKillMilestones.push_back(int16_t(kills[i]));
    for (int id : intItems(t, "killWanted")) m_vKillWanted.push_back(id);

    // Item i of the first N soul parameters goes with sacrifice i, item N + i is its second one.
    const std::vector<int> vills = intItems(t, "sacrificeVills");
    const std::vector<int> params = intItems(t, "sacrificeSoulArmaTalk");
    const size_t n = vills.size();
    // Two sacrifices with parameters 5, 6, 7, 8 leave a rest of 2, which matches, and give the
    // pairs (5, 7) and (6, 8). Three parameters leave a rest of 1 and drop the whole list. Without
    // sacrifices all parameters count as firsts, so the rest is 0 and nothing is reported.
    const size_t firsts = n == 0 ? params.size() : std::min(n, params.size());
    if (params.size() - firsts != n) {
        StageDebugText("Sacrifice list is not matched!");
        m_mSacrifices.clear();
    } else {
        for (size_t i = 0; i < n; ++i) m_mSacrifices.emplace(vills[i], std::make_pair(params[i], params[n + i]));
    }

    const std::vector<int> area = intItems(t, "areaLimit");
    for (size_t i = 0; i < 4; ++i) m_aAreaLimit[i] = i < area.size() ? area[i] : 0;
    // Kept in 16 bits: an hour longer than the field holds is clamped, not wrapped round.
    const double ticks = std::trunc(double(t.GetFloat("hourTicks")) * 60.0);
    // 2.5 becomes 150, while 600 would be 36000 and is held at 32767.
    m_nHourTicks = int16_t(ticks > INT16_MAX ? INT16_MAX : ticks < INT16_MIN ? INT16_MIN : ticks);
    m_nTimeLimit = int16_t(t.GetInt("timeLimit"));
    m_iMenuControlObj = t.GetInt("menuControlObj");
    m_iAirCraft = t.GetInt("airCraft");
    for (int v : intItems(t, "shaderPreset")) m_vShaderPresets.push_back(int16_t(v));

    RequestStageVideos();

    if (IsMainLineStage()) {
        // A non-zero field forces code 50 whatever the caller passed. Otherwise only 50 is raised
        // to 52, and only with a grade of at least 1; 51 stays as it is.
        if (sys_flags::field(flags, sys_flags::kSnapshotStageShift, 4) != 0) {
            m_nCutOpening = 50;
        } else if (m_nCutOpening == 50) {
            const _SAVE_INFO::_SAVE_EVALUTION* ranking = rankingOf(m_iStageId);
            if (ranking && ranking->grade >= 1) m_nCutOpening = 52;
        }
    }
    return true;
}

void CStageInfoMgr::RequestStageVideos() {
    uint8_t masks[8] = {};
    // Without a player record all masks stay 0, so stage 7 then asks for video 5 only.
    for (int s = 0; s < 8; ++s)
        if (const _SAVE_INFO::_SAVE_EVALUTION* r = rankingOf(s)) masks[s] = r->goalMask;
    const std::vector<int16_t> videos = stage_videos::requests(m_iStageId, masks);
    if (videos.empty()) return;
    CCZanTaskManager* manager = CCZanTaskManager::m_pManager;
    // A missing manager, a missing task and a task of another type all end as null here, and
    // loading the row still succeeds.
    auto* boot = manager ? dynamic_cast<BootTask*>(manager->GetUniqueTaskByName("LowLevelTask")) : nullptr;
    if (!boot) {
        engine::log("stage model: no boot task, stage %d's videos are not requested", m_iStageId);
        return;
    }
    for (int16_t v : videos) boot->CombineVideos(false, v);
}

bool CStageInfoMgr::FindNameInSlkCol(NewFileReadSLK* reader, bool ifEmpty) const {
    if (!reader) return ifEmpty;
    reader->SetArrayData("UseStage");
    std::string item;
    // Tells an empty list from one without a match: a list that names only other stages gives
    // false even when ifEmpty is true.
    bool any = false;
    while (reader->GetNextArrayItem(item)) {
        any = true;
        if (item == m_strStageName) return true;
    }
    return any ? false : ifEmpty;
}

int32_t CStageInfoMgr::CheckSacrifice(int32_t id, int32_t& second) const {
    auto it = m_mSacrifices.find(id);
    if (it == m_mSacrifices.end()) return -1;
    second = it->second.second;
    return it->second.first;
}

std::vector<int> CStageInfoMgr::killCounts() const {
    // The target comes first even when it is 0, so the milestones start at index 1 for each
    // caller.
    std::vector<int> counts{m_nKillTarget};
    counts.insert(counts.end(), m_vKillMilestones.begin(), m_vKillMilestones.end());
    return counts;
}

uint32_t CStageInfoMgr::gameTick() const { return CityMgr::getGameTick(); }
