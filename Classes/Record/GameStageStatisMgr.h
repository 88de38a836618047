#pragma once
// Play statistics: every tap on the map during a stage, where it landed and whether it picked an
// object. GameStageStatisData holds one play's taps and aggregates them into hot points (taps per
// map cell) for the click hot-point report; GameStageStatisMgr holds the play in progress and the
// one waiting for upload.
//
// Cells: a tap's position is divided by the point scale (when it is above 1, toward zero) and the
// cell's key is y << 16 | (x & 0xFFFF). The point scale is kept within 0 to 32767, so that it
// fits the report's 16-bit field and a division never changes a position's sign or overflows.
// Counts are kept in 64 bits and capped at 32,767 only when they go into the report.
//
// The aggregation works on copies of the taps: a slot that is sent again gives the same report.
//
// Main thread only.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "Common/TSingleton.h"

namespace pelmobile {
struct CS2OSSHotPoint;
}

class GameStageStatisData {
public:
    struct ClickLoc {
        int16_t x;
        int16_t y;
        bool hit;
    };
    // One counted cell.
    struct TinyLoc {
        int32_t key;
        int16_t x;
        int16_t y;
        int64_t hits;
        int64_t misses;
        int64_t total;
    };

    static constexpr int kMaxPointScale = 32767;
    static constexpr int kCountCap = 32767;
    // The raw image of a filled report (save, load).
    static constexpr size_t kImageSize = 8212;

    GameStageStatisData() { reset(); }

    // Taps and hot points cleared; not ready, stage -1, point scale 1, duration 0, end reason 0.
    void reset();
    // Taps and hot points cleared only.
    void clean();
    // A copy of the other's ready flag, stage, point scale, duration, end reason and taps (not its
    // hot points).
    void set(const GameStageStatisData& other);

    // Appends a tap; a position outside the 16-bit range is held at its nearest end.
    void putClick(int x, int y, bool hit);

    // Aggregates the taps and fills the report with the cells of the most taps, at most `max`
    // of them (and never more than 1024); count receives their number.
    void genBuf(int max, pelmobile::CS2OSSHotPoint* hotPoint, int& count);

    // Writes the filled report (at most 1024 cells) as its raw 8,212-byte image to the cache file
    // of that name, replacing it whole (a failed write leaves the old file). False without a file
    // manager or when the write fails.
    bool save(const char* path);
    // Reads such an image through the file layer and takes stage, point scale, duration, end
    // reason and the cells from it. False when the file layer does not know the path, the read is
    // shorter than the image, or its count of cells is outside 0 to 1024.
    bool load(const char* path);
    // The part of load after the read: takes a raw image of `size` bytes, false (nothing changed)
    // when it is shorter than the image or its count is outside 0 to 1024.
    bool takeImage(const void* data, size_t size);

    int getStageId() const { return m_stageId; }
    void setStageId(int id) { m_stageId = id; }
    int getPlayDuration() const { return m_duration; }
    void setPlayDuration(int seconds) { m_duration = seconds; }
    int getPointScale() const { return m_pointScale; }
    // Held within 0 to 32767.
    void setPointScale(int scale) { m_pointScale = clampPointScale(scale); }
    int getStageEndReason() const { return m_endReason; }
    void setStageEndReason(int reason) { m_endReason = reason; }
    bool getIsDataReady() const { return m_ready; }
    void setIsDataReady(bool ready) { m_ready = ready; }
    // Number of taps.
    int getDataCount() const { return int(m_clicks.size()); }

    const std::vector<ClickLoc>& clicks() const { return m_clicks; }
    // The cells of the last aggregation, most taps first.
    const std::vector<TinyLoc>& hotPoints() const { return m_sorted; }

    static int32_t pos_to_key(int x, int y);
    static void key_to_pos(int32_t key, int16_t& x, int16_t& y);
    // v for scale 1, 0 for scale 0, else v / scale toward zero (held within the int range).
    static int scale_val(int v, int scale);
    static int clampPointScale(int scale);

private:
    void aggregate();

    bool m_ready = false;
    int m_stageId = -1;
    int m_pointScale = 1;
    int m_duration = 0;
    int m_endReason = 0;
    std::vector<ClickLoc> m_clicks;
    std::unordered_map<int32_t, size_t> m_hotIndex;  // key to its place in m_sorted
    std::vector<TinyLoc> m_sorted;
};

class GameStageStatisMgr : public TSingleton<GameStageStatisMgr> {
public:
    enum eDataIndex { eDataCurrent = 0, eDataReady = 1, eDataMax = 2 };

    // Two empty slots, point scale 4, then init(); registers the instance.
    GameStageStatisMgr();
    virtual ~GameStageStatisMgr();

    // Point scale = "statisPointScale" of the global settings (4 without it), held within 0 to
    // 32767. Returns true.
    bool init();

    // The play scene's calls: the stage starts, a one-finger tap lands, the play ends (stage
    // life 2, 3 or 4).
    void onGameStart(int stage);
    void putClickLocR(int x, int y, bool hit);
    // The current slot takes the end reason, the point scale and the duration. A main-line play
    // always becomes the data waiting for upload; another play replaces waiting data only when a
    // draw of 0 to 99 is 80 or more.
    void onGameOver(int life, bool mainLine, int seconds);

    // The upload slot when it is ready, else null.
    GameStageStatisData* getReadyData();
    // A slot; null for an index outside the two.
    GameStageStatisData* getData(int index);
    void onStatisDataUploaded() {}

    int getPointScale() const { return m_pointScale; }
    void setPointScale(int scale) { m_pointScale = GameStageStatisData::clampPointScale(scale); }

    // The percentage draw of onGameOver: the C library's rand() scaled by 100 / 2^31.
    static int drawPercent();

private:
    std::unique_ptr<GameStageStatisData> m_data[eDataMax];
    int m_pointScale = 4;
};
