#pragma once
// The numbered map points of "game_field/config/mapPoint.slk": one 3-D map position per point
// id (0 to 9999), which the link editor shows and refers to from its links.
//
// Table columns: "id" (the slot) and "locRf3" (numbers; item k sets coordinate k mod 3, missing
// items stay 0). A row whose id lies outside the slots is skipped with a log line; a later row of
// the same id replaces the earlier point. A missing or empty table loads nothing, silently.
//
// A process-wide singleton made on first use. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "Common/TSingleton.h"
#include "GameRender/Map/Map45Types.h"

class MapPointMgr : public TSingleton<MapPointMgr> {
public:
    static constexpr const char* kTablePath = "game_field/config/mapPoint.slk";
    static constexpr int32_t kSlotCount = 10000;

    // Empty slots, then the table.
    MapPointMgr();
    ~MapPointMgr();

    // Reads the table into the slots; slots of ids the table does not name stay as they are.
    void LoadLinksSlk();
    bool Initialize() {
        LoadLinksSlk();
        return true;
    }

    // The point of the id, null for an empty slot or an id outside the slots.
    const LocRf3* getPoint(int32_t id) const;
    int32_t getSlotCount() const { return m_slotCount; }
    // The largest id read so far (0 before any).
    int32_t getMaxId() const { return m_maxId; }

private:
    std::vector<std::unique_ptr<LocRf3>> m_points;
    int32_t m_slotCount = kSlotCount;
    int32_t m_maxId = 0;
};
