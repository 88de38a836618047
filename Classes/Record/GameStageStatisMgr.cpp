// Play statistics: the taps of a play, their hot points, and the two slots of the manager.
#include "Record/GameStageStatisMgr.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Common/GlobalInitConfig.h"
#include "Protocol/HotPointRecord.h"
#include "Record/GameRecordEnv.h"
#include "Stream/FileManagerLight.h"
#include "Stream/FileUtilsPack.h"

namespace {

// Counts where a play's taps landed and turns them into a report of the most tapped cells. Taps
// collect in the manager's current slot from onGameStart on; onGameOver completes that slot and
// may copy it into the ready slot, so the next onGameStart can empty the first without losing the
// second. Cells are counted only when genBuf runs, directly or through save, while load fills them
// from a stored report instead.
int16_t toInt16(int64_t v) { return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

}  // namespace

// ----------------------------------------------------------------------------------- helpers

int32_t GameStageStatisData::pos_to_key(int x, int y) { return int32_t((uint32_t(y) << 16) | (uint32_t(x) & 0xFFFFu)); }

// The casts through uint16_t bring the sign of each half back: x -3, y 5 packs to 0x0005FFFD and
// unpacks to -3 and 5.
void GameStageStatisData::key_to_pos(int32_t key, int16_t& x, int16_t& y) {
    x = int16_t(uint16_t(uint32_t(key) & 0xFFFFu));
    y = int16_t(uint16_t(uint32_t(key) >> 16));
}

int GameStageStatisData::scale_val(int v, int scale) {
    if (scale == 1) return v;
    if (scale == 0) return 0;
    // The 64-bit division matters for INT_MIN / -1, whose result does not fit an int and is held
    // at INT_MAX.
    return int(std::clamp<int64_t>(int64_t(v) / scale, INT_MIN, INT_MAX));
}

int GameStageStatisData::clampPointScale(int scale) { return std::clamp(scale, 0, kMaxPointScale); }

// ------------------------------------------------------------------------------------- a play

void GameStageStatisData::reset() {
    clean();
    m_ready = false;
    m_stageId = -1;
    m_pointScale = 1;
    m_duration = 0;
    m_endReason = 0;
}

void GameStageStatisData::clean() {
    m_clicks.clear();
    m_hotIndex.clear();
    m_sorted.clear();
}

// Hot points already in this object stay until the next aggregate, which rebuilds them from the
// copied taps.
void GameStageStatisData::set(const GameStageStatisData& other) {
    if (&other == this) return;
    m_ready = other.m_ready;
    m_stageId = other.m_stageId;
    m_pointScale = other.m_pointScale;
    m_duration = other.m_duration;
    m_endReason = other.m_endReason;
    m_clicks = other.m_clicks;
}

void GameStageStatisData::putClick(int x, int y, bool hit) { m_clicks.push_back({toInt16(x), toInt16(y), hit}); }

void GameStageStatisData::aggregate() {
    m_hotIndex.clear();
    m_sorted.clear();
    const int scale = clampPointScale(m_pointScale);
    for (const ClickLoc& c : m_clicks) {
        int x = c.x, y = c.y;
        // Scales 0 and 1 both leave the position as it is, which also keeps a zero out of the
        // division. With scale 4, taps at (9, 6) and (11, 7) both fall into cell (2, 1).
        if (scale > 1) {
            x /= scale;
            y /= scale;
        }
        const int32_t key = pos_to_key(x, y);
        // The size before the push is the index the new cell is about to get, so the map and the
        // vector agree until the sort.
        auto [it, made] = m_hotIndex.try_emplace(key, m_sorted.size());
        if (made) m_sorted.push_back({key, int16_t(x), int16_t(y), 0, 0, 0});
        TinyLoc& loc = m_sorted[it->second];
        (c.hit ? loc.hits : loc.misses) += 1;
        loc.total += 1;
    }
    // Most taps first; equal totals keep the order in which their cells were first tapped.
    std::stable_sort(m_sorted.begin(), m_sorted.end(),
                     [](const TinyLoc& a, const TinyLoc& b) { return a.total > b.total; });
    // Sorting moved the cells, so each key is pointed at its new place.
    for (size_t i = 0; i < m_sorted.size(); ++i) m_hotIndex[m_sorted[i].key] = i;
}

void GameStageStatisData::genBuf(int max, pelmobile::CS2OSSHotPoint* hotPoint, int& count) {
    aggregate();
    // A negative max gives an empty report; the upper bound keeps the loop below inside the
    // report's arrays.
    const size_t limit = size_t(std::clamp(max, 0, pelmobile::kHotPointMaxCells));
    const size_t n = std::min(limit, m_sorted.size());
    // Set before the null test, so a caller can pass no report and still learn the number of
    // cells.
    count = int(n);
    if (!hotPoint) return;
    hotPoint->stageID = m_stageId;
    hotPoint->endReason = m_endReason;
    hotPoint->playDuration = m_duration;
    hotPoint->pointScale = int16_t(clampPointScale(m_pointScale));
    hotPoint->statCnt = int16_t(n);
    for (size_t i = 0; i < n; ++i) {
        const TinyLoc& loc = m_sorted[i];
        hotPoint->pointIndex[i] = loc.key;
        // Capped before narrowing: 40,000 hits go in as 32,767 instead of wrapping to a negative
        // count.
        hotPoint->pointSuccCnt[i] = int16_t(std::min<int64_t>(loc.hits, kCountCap));
        hotPoint->pointFailCnt[i] = int16_t(std::min<int64_t>(loc.misses, kCountCap));
    }
}

bool GameStageStatisData::save(const char* path) {
    if (!path) return false;
    auto report = std::make_unique<pelmobile::CS2OSSHotPoint>();
    report->construct();
    int count = 0;
    genBuf(pelmobile::kHotPointMaxCells, report.get(), count);
    // A replace of the whole cache file, as every save: an interrupted write leaves the old file.
    CFileManagerLight* fm = game_record_env::fileManager();
    if (!fm) return false;
    return fm->WriteCacheSync(path, report.get(), unsigned(kImageSize), 0, -1) != 0;
}

bool GameStageStatisData::load(const char* path) {
    CFileManagerLight* fm = CCFileUtilsPack::subFileSys();
    // A hash of 0xFFFFFFFF is taken as the sign of an unknown path.
    if (!path || !fm || fm->GetFileHash(path, nullptr) == 0xFFFFFFFFu) return false;
    void* data = nullptr;
    unsigned size = 0;
    {
        SyncRead r = fm->ReadFileSyncGuarded(path, nullptr, 0, unsigned(kImageSize), 0);
        // Take hands over the buffer, which is why it is released with free below whether or not
        // the image is accepted.
        if (r) size = r.Take(&data);
    }
    if (!data) return false;
    const bool taken = takeImage(data, size);
    std::free(data);
    return taken;
}

bool GameStageStatisData::takeImage(const void* data, size_t size) {
    if (!data || size < kImageSize) return false;
    auto report = std::make_unique<pelmobile::CS2OSSHotPoint>();
    std::memcpy(static_cast<void*>(report.get()), data, kImageSize);
    // Checked before the first member is written, so a refused image leaves the object as it was.
    if (report->statCnt < 0 || report->statCnt > pelmobile::kHotPointMaxCells) return false;

    // The taps and the ready flag are not part of the image and keep their values.
    m_stageId = report->stageID;
    m_pointScale = clampPointScale(report->pointScale);
    m_duration = report->playDuration;
    m_endReason = report->endReason;
    m_hotIndex.clear();
    m_sorted.clear();
    for (int i = 0; i < report->statCnt; ++i) {
        // Cells stay in the image's order and are not sorted again; negative counts become 0.
        TinyLoc loc{report->pointIndex[i],
                    0,
                    0,
                    std::max<int16_t>(report->pointSuccCnt[i], 0),
                    std::max<int16_t>(report->pointFailCnt[i], 0),
                    0};
        // The image holds only the key, so the position is recovered from it.
        key_to_pos(loc.key, loc.x, loc.y);
        loc.total = loc.hits + loc.misses;
        auto [it, made] = m_hotIndex.try_emplace(loc.key, m_sorted.size());
        if (made) {
            m_sorted.push_back(loc);
        } else {
            TinyLoc& same = m_sorted[it->second];  // a repeated cell adds up
            same.hits += loc.hits;
            same.misses += loc.misses;
            same.total += loc.total;
        }
    }
    return true;
}

// ----------------------------------------------------------------------------------- manager

GameStageStatisMgr::GameStageStatisMgr() {
    m_sSingleton = this;
    for (auto& d : m_data) d = std::make_unique<GameStageStatisData>();
    m_pointScale = 4;
    init();
}

GameStageStatisMgr::~GameStageStatisMgr() {
    // This resets the unique_ptr and so deletes the slot; it is not GameStageStatisData::reset.
    for (auto& d : m_data) d.reset();
    if (m_sSingleton == this) m_sSingleton = nullptr;
}

bool GameStageStatisMgr::init() {
    const GlobalInitConfig* config = GlobalInitConfig::m_sSingleton;
    setPointScale(config ? config->getInt32("statisPointScale", 4) : 4);
    return true;
}

void GameStageStatisMgr::onGameStart(int stage) {
    GameStageStatisData& cur = *m_data[eDataCurrent];
    // Without this, the taps of the previous play would be counted into the new one.
    cur.reset();
    cur.setStageId(stage);
}

void GameStageStatisMgr::putClickLocR(int x, int y, bool hit) { m_data[eDataCurrent]->putClick(x, y, hit); }

// The product needs 64 bits. For a 31-bit rand(), 1717986918 gives 79 and 1717986919 gives 80, the
// two sides of the limit in onGameOver.
int GameStageStatisMgr::drawPercent() { return int((int64_t(std::rand()) * 100) >> 31); }

void GameStageStatisMgr::onGameOver(int life, bool mainLine, int seconds) {
    GameStageStatisData& cur = *m_data[eDataCurrent];
    GameStageStatisData& ready = *m_data[eDataReady];
    cur.setStageEndReason(life);
    cur.setPointScale(m_pointScale);
    cur.setPlayDuration(seconds);
    // The draw comes last, so rand() advances only when a play off the main line meets waiting
    // data. The current slot has its final values even when this returns.
    if (!mainLine && ready.getIsDataReady() && drawPercent() < 80) return;
    ready.set(cur);
    // Must follow set, which copies the current slot's flag too, and onGameStart left that one
    // false.
    ready.setIsDataReady(true);
}

GameStageStatisData* GameStageStatisMgr::getReadyData() {
    GameStageStatisData* d = m_data[eDataReady].get();
    return d->getIsDataReady() ? d : nullptr;
}

GameStageStatisData* GameStageStatisMgr::getData(int index) {
    if (index < 0 || index >= eDataMax) return nullptr;
    return m_data[index].get();
}
