/*
 * Loads the object type table into a map and tracks which rows the stage can do without. A row
 * starts as prunable unless its table entry names the current stage, and asking for it by id
 * clears that mark. EraseUnusedData therefore belongs after the actors have looked up their types:
 * a row dropped too early is null for later lookups.
 */
#include "GameLogic/ArmaDataMgr.h"

#include <cmath>

#include "Common/NewFileReadSLK.h"
#include "GameLogic/UtilSlk.h"
#include "Stage/CStageInfoMgr.h"
#include "engine/Log.h"
#include "engine/MessageBox.h"

int ArmaDataMgr::Initialize() {
    loadSlkData();
    return 1;
}

void ArmaDataMgr::loadSlkData() {
    NewFileReadSLK table;
    if (!table.LoadFromFile(kTablePath)) {
        std::string text = std::string("object types: cannot read ") + kTablePath;
        engine::log("%s", text.c_str());
        engine::MessageBox(text.c_str(), "error");
        return;
    }
    CStageInfoMgr* stage = CStageInfoMgr::m_sSingleton;
    for (int row = table.GetSecondRow(); row != -1; row = table.GetNextRow()) {
        auto data = std::make_unique<ArmaData>();
        ArmaData& d = *data;
        d.objType = table.GetInt("objType");
        d.armaName = table.GetString("armaName");
        int bit = 0;
        table.SetArrayData("interact");
        while (table.GetNextArrayItem(&bit)) {
            // Items are bit numbers, not masks: 2 and 5 give 4 + 32 = 36. The unsigned 1 makes the
            // shift to bit 31 well defined.
            if (bit >= 0 && bit < 32) d.interact |= int32_t(1u << bit);
            else engine::log("object types: type %d has interact bit %d outside 0..31 (left out)", d.objType, bit);
        }
        d.redR = table.GetInt("redR");
        d.movInit = table.GetString("movInit");
        d.movSelect = table.GetString("movSelect");
        d.movTrigger = table.GetString("movTrigger");
        d.rozuz = table.GetInt("rozuz");
        d.defaultAI = table.GetString("defaultAI");
        d.gender = table.GetInt("gender");
        d.zOrderOffset = table.GetInt("zOrderOffset");
        d.clickSound = table.GetString("clickSound");
        d.dmgSound = table.GetInt("dmgSound");
        UtilSlk::readLocRect(&table, "collideLocRect", &d.collideLocRect);
        UtilSlk::readLocRect(&table, "effectLocRect", &d.effectLocRect);

        float zone[4] = {0.f, 0.f, 0.f, 0.f};
        float f = 0.f;
        table.SetArrayData("touchZoneMobile");
        int items = 0;
        while (items < 4 && table.GetNextArrayItem(&f)) zone[items++] = f;
        // The general column is read only when the mobile one has no items at all. A mobile list
        // of fewer than four values is not completed from it; the rest stay 0.
        if (items == 0) {
            table.SetArrayData("touchZone");
            while (items < 4 && table.GetNextArrayItem(&f)) zone[items++] = f;
        }
        d.touchZone = TouchZone(zone[0], zone[1], zone[2], zone[3]);

        // Copied out first, because a refused emplace can destroy the row that d refers to.
        const int32_t id = d.objType;
        // A repeated id keeps its first row, and only that row decides about pruning.
        if (!m_mapData.emplace(id, std::move(data)).second) continue;
        // Without a current stage every row starts as prunable.
        if (!(stage && stage->FindNameInSlkCol(&table, false))) m_setPrunable.insert(id);
    }
}

ArmaData* ArmaDataMgr::getObjData_byID(int objType) {
    auto it = m_mapData.find(objType);
    if (it == m_mapData.end()) return nullptr;
    // A lookup counts as use, so the returned pointer survives EraseUnusedData.
    m_setPrunable.erase(objType);
    return it->second.get();
}

void ArmaDataMgr::EraseUnusedData() {
    for (int32_t id : m_setPrunable) m_mapData.erase(id);
    m_setPrunable.clear();
}

void ArmaDataMgr::ScaleTouchRect() {
    for (auto& [id, data] : m_mapData) {
        TouchZone& z = data->touchZone;
        const float w = z.right - z.left;
        const float h = z.top - z.bottom;
        const float area = w * h;
        if (!(area > 0.f) || area >= 6400.f)
            continue;  // no area (an empty zone, or one side negative): nothing to scale by
        // Both sides grow by the same factor, which keeps their proportion. A zone of 0, 0, 40, 40
        // has area 1600, so k is 2 and the zone becomes -20, -20, 60, 60, which is 80 by 80.
        const float k = std::sqrt(6400.f / area);
        z = TouchZone(w / 2 - k * w / 2, h / 2 - k * h / 2, w / 2 + k * w / 2, h / 2 + k * h / 2);
    }
}
