/*
 * Keeps one optional map position per id in a fixed row of slots, filled from a table on
 * construction and read back through a bounds-checked lookup.
 */
#include "Editor/MapPointMgr.h"

#include "Common/NewFileReadSLK.h"
#include "engine/Log.h"

MapPointMgr::MapPointMgr() {
    m_sSingleton = this;
    m_points.resize(size_t(m_slotCount));
    LoadLinksSlk();
}

MapPointMgr::~MapPointMgr() {
    if (m_sSingleton == this) m_sSingleton = nullptr;
}

void MapPointMgr::LoadLinksSlk() {
    NewFileReadSLK t;
    if (!t.LoadFromFile(kTablePath)) return;
    for (int r = t.GetSecondRow(); r != -1; r = t.GetNextRow()) {
        const int32_t id = t.GetInt("id");
        if (id < 0 || id >= m_slotCount) {
            engine::log("map points: id %d lies outside 0..%d (row skipped)", id, m_slotCount - 1);
            continue;
        }
        auto p = std::make_unique<LocRf3>();
        float* xyz[3] = {&p->x, &p->y, &p->z};
        float v = 0.f;
        t.SetArrayData("locRf3");
        // The items wrap around the three coordinates: 5, 7, 2 gives x 5, y 7, z 2, and a fourth
        // item would overwrite x.
        for (int k = 0; t.GetNextArrayItem(&v); ++k) *xyz[k % 3] = v;
        m_points[size_t(id)] = std::move(p);
        if (id > m_maxId) m_maxId = id;
    }
}

const LocRf3* MapPointMgr::getPoint(int32_t id) const {
    if (id < 0 || id >= m_slotCount) return nullptr;
    return m_points[size_t(id)].get();
}
