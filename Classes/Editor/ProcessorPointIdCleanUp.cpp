/*
 * Groups the map's points by their position rounded to two decimals and counts the groups and the
 * repeats. Three points at A, B, A give 3 walked, 2 distinct and 1 duplicate.
 */
#include "Editor/ProcessorPointIdCleanUp.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "Editor/MapPointMgr.h"
#include "engine/Log.h"

// The result points into m_key and the next call overwrites it, so start copies it into a string.
const char* ProcessorPointIdCleanUp::getHashCode(const LocRf3& point) {
    std::snprintf(m_key, sizeof m_key, "%.2f,%.2f,%.2f", double(point.x), double(point.y), double(point.z));
    return m_key;
}

void ProcessorPointIdCleanUp::start() {
    ProcessorBase::start();
    MapPointMgr* points = MapPointMgr::getInstance();
    std::map<std::string, std::unique_ptr<PointData>> byKey;
    std::map<int32_t, PointData*> duplicates;
    int32_t walked = 0;
    // Ids from m_capacity (10000) upwards are not walked.
    const int32_t last = std::min(points->getMaxId(), m_capacity - 1);
    for (int32_t id = 0; id <= last; ++id) {
        const LocRf3* point = points->getPoint(id);
        if (!point) continue;
        ++walked;
        const std::string key = getHashCode(*point);
        auto it = byKey.find(key);
        if (it == byKey.end()) {
            const int32_t index = int32_t(byKey.size());
            // PointData refers to the manager's point rather than copying it, so the points must
            // stay put while the table lives.
            byKey.emplace(key, std::unique_ptr<PointData>(new PointData{id, index, *point}));
        } else {
            duplicates[id] = it->second.get();
        }
    }
    m_lastPoints = walked;
    m_lastDistinct = int32_t(byKey.size());
    m_lastDuplicates = int32_t(duplicates.size());
    engine::log("point clean-up: %d points, %d positions, %d ids share a position (nothing changed)", int(walked),
                int(m_lastDistinct), int(m_lastDuplicates));
}
