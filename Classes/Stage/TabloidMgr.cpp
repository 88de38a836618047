/*
 * Runs each newspaper report through a state machine driven by game ticks. Loading fills a map
 * keyed by report id; kills and script events only add to a report's event count, and the periodic
 * update decides when that count is enough. When a report is due, the hub is told and the report
 * rests until NewsMoveon puts it into effect, after which it cools down and is reset or erased.
 * Snapshots store times relative to the current tick and are applied to reports already loaded
 * from the table.
 */
#include "Stage/TabloidMgr.h"

#include <algorithm>
#include <cstdlib>

#include "Common/NewFileReadSLK.h"
#include "Protocol/SaveRecords.h"
#include "Stage/CStageInfoMgr.h"
#include "Stage/CityMgr.h"
#include "Stage/StageTableRead.h"
#include "Stream/LanguageWord.h"
#include "engine/Log.h"

namespace {

// Whether the tick `now` lies past `end` (wrap-safe).
bool past(uint32_t now, uint32_t end) { return int32_t(now - end) > 0; }

}  // namespace

// A cell such as [123] looks up word 123; the outer characters are dropped whatever they are. Text
// that is no number reads as id 0, and without a word table the result is empty.
std::string stage_table::wordOfLangIdx(const std::string& cell) {
    if (cell.size() < 2) return std::string();
    const std::string number = cell.substr(1, cell.size() - 2);
    const int id = int(std::strtol(number.c_str(), nullptr, 10));
    CLanguageWord* words = CLanguageWord::m_sSingleton;
    return words ? words->GetRelativeWord(id) : std::string();
}

TabloidMgr::~TabloidMgr() = default;

void TabloidMgr::Initialize(int32_t stageId) {
    if (stageId < 2) return;
    NewFileReadSLK table;
    if (!table.LoadFromFile(kTablePath)) {
        engine::log("newspaper: %s cannot be read (no reports)", kTablePath);
        return;
    }
    LoadFromTable(table);
}

void TabloidMgr::LoadFromTable(NewFileReadSLK& table) {
    CStageInfoMgr* stage = CStageInfoMgr::m_sSingleton;
    for (int row = table.GetSecondRow(); row != -1; row = table.GetNextRow()) {
        // Without a stage model no filter applies and every row is taken.
        if (stage ? !stage->FindNameInSlkCol(&table, true) : false) continue;
        auto r = std::make_unique<TABLOID_INFO>();
        r->newsID = table.GetInt("newsID");
        if (m_reports.count(r->newsID)) continue;
        r->limitKill = int16_t(table.GetInt("limitKill"));
        // The table holds seconds and the game ticks in ms, so 30 becomes 30000. A negative
        // cooldown stays negative, which Step relies on.
        r->limitTime = table.GetInt("limitTime") * 1000;
        r->paperPic = table.GetString("paperPic");
        r->effectTime = table.GetInt("effectTime") * 1000;
        r->cooldown = table.GetInt("cooldown") * 1000;
        const std::string lang = table.GetString("lang_idx");
        r->text = lang.empty() ? std::string(table.GetString("boardcast")) : stage_table::wordOfLangIdx(lang);
        for (int id : stage_table::intItems(table, "limitMutual")) r->limitMutual.insert(id);
        for (int id : stage_table::intItems(table, "noticeMutual")) r->noticeMutual.insert(id);
        // Without a list of its own, the notice goes to the objects whose kills count.
        if (r->noticeMutual.empty()) r->noticeMutual = r->limitMutual;
        const int32_t id = r->newsID;
        m_reports.emplace(id, std::move(r));
    }
}

void TabloidMgr::AddQue(TABLOID_INFO* report) {
    if (!report) return;
    // Without a time window the stamps are not compared, so two are kept and further events only
    // raise sumup: five events give 2 stamps and a sumup of 3. A report with a window needs every
    // stamp.
    if (report->killTimes.size() >= 2 && report->limitTime == 0) {
        if (report->sumup < INT16_MAX) ++report->sumup;
    } else {
        report->killTimes.push_back(int32_t(CityMgr::getGameTick()));
    }
}

void TabloidMgr::RuinRozuz(int32_t deadId, int32_t killerId) {
    for (auto& [id, r] : m_reports) {
        if (r->limitKill < 1) continue;
        if (r->limitMutual.empty() || r->limitMutual.count(killerId)) AddQue(r.get());
    }
}

void TabloidMgr::RuinAction(int32_t newsId, bool add) {
    auto it = m_reports.find(newsId);
    if (it == m_reports.end()) return;
    if (add) {
        AddQue(it->second.get());
    } else if (it->second->state <= TABLOID_INFO::kCounting) {
        m_reports.erase(it);
    }
}

// Starts the effect from any state, and a negative effect time counts as 0. The effect ends at the
// first update past endTime.
TABLOID_INFO* TabloidMgr::NewsMoveon(int32_t id) {
    TABLOID_INFO* r = Find(id);
    if (!r) return nullptr;
    r->state = TABLOID_INFO::kInEffect;
    r->endTime = CityMgr::getGameTick() + uint32_t(r->effectTime > 0 ? r->effectTime : 0);
    return r;
}

void TabloidMgr::NewsPostpone(int32_t id) {
    if (TABLOID_INFO* r = Find(id)) r->state = TABLOID_INFO::kPostponed;
}

void TabloidMgr::ResumeAll() {
    // The ids are gathered first, so the calls into the hub do not run inside a walk over the map.
    // Without a hub the reports stay postponed.
    std::vector<int32_t> ids;
    for (auto& [id, r] : m_reports)
        if (r->state == TABLOID_INFO::kPostponed) ids.push_back(id);
    CityMgr* city = CityMgr::m_sSingleton;
    for (int32_t id : ids)
        if (city) city->newsMoveon(id);
}

TABLOID_INFO* TabloidMgr::Find(int32_t id) const {
    auto it = m_reports.find(id);
    return it == m_reports.end() ? nullptr : it->second.get();
}

void TabloidMgr::Update() {
    // The hub's newsOccur may move a report on (or, through the stage, touch the map) while the
    // walk runs: walk by id, not by iterator.
    std::vector<int32_t> ids;
    ids.reserve(m_reports.size());
    for (auto& [id, r] : m_reports) ids.push_back(id);
    for (int32_t id : ids) {
        auto it = m_reports.find(id);
        if (it == m_reports.end()) continue;
        bool remove = false;
        Step(*it->second, CityMgr::getGameTick(), remove);
        // Erased only after Step has returned, because Step works on a reference to the report.
        if (remove) m_reports.erase(id);
    }
}

// Makes at most one state change per call, so an idle report with enough kills starts counting in
// one pass and is judged in the next. endTime means the end of whichever state is current.
void TabloidMgr::Step(TABLOID_INFO& r, uint32_t now, bool& remove) {
    switch (r.state) {
        case TABLOID_INFO::kIdle:
            if (r.limitKill >= 1) {
                r.state = TABLOID_INFO::kCounting;
            } else if (!r.killTimes.empty() || r.sumup > 0) {
                r.state = TABLOID_INFO::kAboutToComeOut;
                r.endTime = now + kComeOutDelayMs;
            }
            break;
        case TABLOID_INFO::kCounting:
            // Drops the oldest kill until the rest fits the window or is too few. With 3 kills
            // needed in 10000 ms, kills at 0, 8000 and 12000 span 12000, so the first goes and two
            // remain; one more at 15000 spans 7000 and the report comes out.
            while (int(r.killTimes.size()) + r.sumup >= r.limitKill) {
                if (r.limitTime == 0 || r.killTimes.empty() || r.killTimes.back() - r.killTimes.front() < r.limitTime) {
                    r.state = TABLOID_INFO::kAboutToComeOut;
                    r.endTime = now + kComeOutDelayMs;
                    break;
                }
                r.killTimes.erase(r.killTimes.begin());
            }
            break;
        case TABLOID_INFO::kAboutToComeOut:
            if (past(now, r.endTime)) {
                // Set before the hub is called, since newsOccur may move the report on and a later
                // assignment would overwrite that.
                r.state = TABLOID_INFO::kOut;
                if (CityMgr* city = CityMgr::m_sSingleton) city->newsOccur(&r);
            }
            break;
        case TABLOID_INFO::kInEffect:
            if (past(now, r.endTime)) {
                r.state = TABLOID_INFO::kCoolingDown;
                r.endTime = now + uint32_t(r.cooldown < 0 ? int32_t(kUsedUpWaitMs) : r.cooldown);
            }
            break;
        case TABLOID_INFO::kCoolingDown:
            if (past(now, r.endTime)) {
                if (r.cooldown < 0) {
                    remove = true;
                } else {
                    r.state = TABLOID_INFO::kIdle;
                    // Events keep being added in every state, so those from the time since
                    // publication are discarded here and counting restarts at zero.
                    r.killTimes.clear();
                    r.sumup = 0;
                }
            }
            break;
        case TABLOID_INFO::kRemove: remove = true; break;
        default:  // out, postponed: the hub moves them on
            break;
    }
}

void TabloidMgr::Serialization(pelmobile::Tabloid_Mgr_Infos& record) const {
    const uint32_t now = CityMgr::getGameTick();
    constexpr size_t kCap = sizeof(record.astNews) / sizeof(record.astNews[0]);
    size_t n = 0;
    for (auto& [id, r] : m_reports) {
        if (n == kCap) break;
        pelmobile::Serialize_TabloId_Info& s = record.astNews[n++];
        s = pelmobile::Serialize_TabloId_Info{};
        s.iSid = r->newsID;
        s.nPhase = int16_t(r->state);
        // Stored relative to now, because the tick may stand elsewhere at the restore: an end at
        // 61000 saved at 60000 becomes 1000.
        s.iEndTime = int32_t(r->endTime - now);
        s.nSumupQue = r->sumup;
        constexpr size_t kTimes = sizeof(s.objQue) / sizeof(s.objQue[0]);
        const size_t keep = std::min({r->killTimes.size(), kTimes, kSavedKillTimes});
        // When there are too many stamps the oldest are left out, as the window is judged from the
        // newest.
        const size_t first = r->killTimes.size() - keep;
        for (size_t j = 0; j < keep; ++j) s.objQue[j] = int32_t(uint32_t(r->killTimes[first + j]) - now);
        s.iObjQue_size = int32_t(keep);
    }
    record.nNews_size = int16_t(n);
}

void TabloidMgr::Deserialization(const pelmobile::Tabloid_Mgr_Infos& record) {
    const uint32_t now = CityMgr::getGameTick();
    // Reports start out marked for removal and those found in the record get their saved state
    // back; the next update erases the rest. The table must be loaded first, since unknown ids are
    // skipped.
    for (auto& [id, r] : m_reports) r->state = TABLOID_INFO::kRemove;
    constexpr int kCap = int(sizeof(record.astNews) / sizeof(record.astNews[0]));
    const int n = std::clamp(int(record.nNews_size), 0, kCap);
    for (int i = 0; i < n; ++i) {
        const pelmobile::Serialize_TabloId_Info& s = record.astNews[i];
        TABLOID_INFO* r = Find(s.iSid);
        if (!r) continue;
        r->state = uint16_t(s.nPhase);
        const int64_t end = int64_t(s.iEndTime) + now;
        r->endTime = end < 0 ? 0 : uint32_t(end);
        r->sumup = s.nSumupQue;
        constexpr int kTimes = int(sizeof(s.objQue) / sizeof(s.objQue[0]));
        const int times = std::clamp(int(s.iObjQue_size), 0, kTimes);
        r->killTimes.clear();
        for (int j = 0; j < times; ++j) {
            // A kill saved as -2000 and restored at tick 5000 becomes 3000; at tick 1000 it would
            // be negative and is set to 0.
            const int64_t t = int64_t(s.objQue[j]) + now;
            r->killTimes.push_back(t < 0 ? 0 : int32_t(uint32_t(t)));
        }
    }
}
