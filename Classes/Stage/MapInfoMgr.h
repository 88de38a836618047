#pragma once
// "game_field/config/mapInfo.slk": each map's canvas size in pixels and grid size in cells, with
// the safe grid rectangle (the middle three quarters) that the mutual objects are watched against.
// The stage hub makes the manager at stage start.
//
// Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Types.h"

class NewFileReadSLK;

struct MapInfoData {
    int32_t mapId = 0;
    std::string name;
    engine::Vec2 canvasSize;
    engine::Vec2 gridSize;
    engine::Rect safeGridRect;
};

class MapInfoMgr {
public:
    static constexpr const char* kTablePath = "game_field/config/mapInfo.slk";
    static constexpr size_t kInitialSlots = 32;
    // Map ids above this are refused (the table would grow without bound on a broken cell).
    static constexpr int32_t kMaxMapId = 1023;

    MapInfoMgr() = default;
    ~MapInfoMgr();
    MapInfoMgr(const MapInfoMgr&) = delete;
    MapInfoMgr& operator=(const MapInfoMgr&) = delete;

    // 32 empty slots; returns 1.
    int init();
    // Loads the table; one that cannot be read leaves it empty.
    void loadSlk();
    void loadFromTable(NewFileReadSLK& table);
    // The row of a map id, or null.
    const MapInfoData* findData(int32_t id) const;
    size_t slotCount() const { return m_table.size(); }
    static engine::Rect calcSafeGridRect(const engine::Vec2& gridSize);

private:
    std::vector<MapInfoData*> m_table;
};
