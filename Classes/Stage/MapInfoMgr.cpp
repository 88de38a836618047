/*
 * Reads map rows into a vector indexed by map id, where a null slot means no row. The manager owns
 * the rows, and findData hands out plain pointers that hold until init() or the destructor deletes
 * them.
 */
#include "Stage/MapInfoMgr.h"

#include <cmath>
#include <cstdio>

#include "Common/NewFileReadSLK.h"
#include "Stage/StageTableRead.h"
#include "engine/Log.h"
#include "engine/MessageBox.h"

MapInfoMgr::~MapInfoMgr() {
    for (MapInfoData* d : m_table) delete d;
}

int MapInfoMgr::init() {
    for (MapInfoData* d : m_table) delete d;
    m_table.assign(kInitialSlots, nullptr);
    return 1;
}

void MapInfoMgr::loadSlk() {
    NewFileReadSLK table;
    if (!table.LoadFromFile(kTablePath)) {
        engine::log("map info: %s cannot be read", kTablePath);
        return;
    }
    loadFromTable(table);
}

void MapInfoMgr::loadFromTable(NewFileReadSLK& table) {
    // The growth below doubles the size, which would never get past zero slots.
    if (m_table.empty()) m_table.assign(kInitialSlots, nullptr);
    for (int row = table.GetSecondRow(); row != -1; row = table.GetNextRow()) {
        const int32_t id = table.GetInt("mapId");
        if (id == 0) continue;
        if (id < 1 || id > kMaxMapId) {
            char text[128];
            std::snprintf(text, sizeof text, "mapInfo.slk: mapId %d refused (1 to %d)", id, kMaxMapId);
            engine::log("%s", text);
            engine::MessageBox(text, "error");
            continue;
        }
        while (size_t(id) >= m_table.size()) m_table.resize(m_table.size() * 2, nullptr);
        // The first row of an id wins. The slot exists by now: id 40 grows 32 slots to 64, and id
        // 1023 needs 1024.
        if (m_table[size_t(id)]) {
            engine::log("map info: a second row of mapId %d dropped", id);
            continue;
        }
        auto* d = new MapInfoData();
        d->mapId = id;
        d->name = table.GetString("name");
        float v[2];
        stage_table::floatItems(table, "canvas_size", v, 2);
        d->canvasSize = engine::Vec2(v[0], v[1]);
        stage_table::floatItems(table, "grid_size", v, 2);
        d->gridSize = engine::Vec2(v[0], v[1]);
        d->safeGridRect = calcSafeGridRect(d->gridSize);
        m_table[size_t(id)] = d;
    }
}

const MapInfoData* MapInfoMgr::findData(int32_t id) const {
    if (id < 0 || size_t(id) >= m_table.size()) return nullptr;
    return m_table[size_t(id)];
}

// Centres three quarters of the grid and cuts all four values to whole cells: a 10 by 10 grid
// gives 1.25 and 7.5, so the rectangle is (1, 1, 7, 7).
engine::Rect MapInfoMgr::calcSafeGridRect(const engine::Vec2& gridSize) {
    const float w = gridSize.x * 0.75f, h = gridSize.y * 0.75f;
    const float x = gridSize.x * 0.5f - 0.5f * w, y = gridSize.y * 0.5f - 0.5f * h;
    return engine::Rect(std::trunc(x), std::trunc(y), std::trunc(w), std::trunc(h));
}
