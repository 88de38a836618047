#pragma once
// Looks for map points that share a position. Walks the point ids from 0 to the largest in
// ascending order, keys each point by "%.2f,%.2f,%.2f" of its position; the first point of a key
// becomes a PointData (its id and a running index over the distinct keys), every later id of that
// key maps to it. The tables are dropped when start returns: no point, link or file changes and
// nothing is shown (what to do with the duplicates is not settled). A log line gives the counts.
#include <cstdint>
#include <vector>

#include "Editor/ProcessorBase.h"
#include "GameRender/Map/Map45Types.h"

class ProcessorPointIdCleanUp : public ProcessorBase {
public:
    struct PointData {
        int32_t id = 0;
        int32_t index = 0;
        const LocRf3& point;
    };

    ~ProcessorPointIdCleanUp() override { m_points.clear(); }
    void start() override;
    // The position key of a point, formatted in the processor's buffer.
    const char* getHashCode(const LocRf3& point);

    // What the last start found: points walked, distinct positions, ids sharing a position.
    int32_t lastPointCount() const { return m_lastPoints; }
    int32_t lastDistinctCount() const { return m_lastDistinct; }
    int32_t lastDuplicateCount() const { return m_lastDuplicates; }

private:
    int32_t m_capacity = 10000;
    std::vector<PointData*> m_points;  // start does not touch it
    char m_key[256] = {};
    int32_t m_lastPoints = 0, m_lastDistinct = 0, m_lastDuplicates = 0;
};
