/*
 * Reads a map's building table into heap records owned by an id map, and gathers the ids of each
 * positive group number into a set. Initialize takes the path for the current map id to the
 * loading overloads, which empty the manager, fill the records row by row and build the groups
 * last. The group sets hold ids and not pointers, so a member is reached through findDataById.
 * Records created or deleted later change the same id map, and new ids carry on from the next id
 * the load left.
 */
#include "Stage/BuildingObjMgr.h"

#include "Common/NewFileReadSLK.h"
#include "GameRender/EditorRuntime.h"
#include "Stage/CStageInfoMgr.h"
#include "Stage/StageTableRead.h"
#include "engine/Log.h"

namespace {

int currentMapId() {
    // Asked again at each call, so a changed map id shows in the next path; without a stage model
    // the path names map 0.
    CStageInfoMgr* stage = CStageInfoMgr::m_sSingleton;
    return stage ? stage->m_iMapId : 0;
}

}  // namespace

BuildingObjMgr::BuildingObjMgr() {
    m_records.max_load_factor(1.0f);
    m_groups.max_load_factor(1.0f);
}

BuildingObjMgr::~BuildingObjMgr() { clear(); }

// Keeps the path and the next id, which the loaders set themselves right after this call.
void BuildingObjMgr::clear() {
    cleanGroup();
    for (auto& [id, record] : m_records) delete record;
    m_records.clear();
    m_hasStyles = 0;
}

int32_t BuildingObjMgr::firstNextId() {
    return EditorRuntime::editorConfig.enabled ? EditorRuntime::calcIncId_init(EditorRuntime::kIdBlock) : -1;
}

int BuildingObjMgr::Initialize() {
    loadSlkData();
    return 1;
}

std::string BuildingObjMgr::slkPathOf(int mapId) {
    return "game_field/config/buildingObj_map" + std::to_string(mapId) + ".slk";
}

std::string BuildingObjMgr::getSlkPath() const { return slkPathOf(currentMapId()); }

std::string BuildingObjMgr::getSlkMergePath() const {
    return "game_field/config/buildingObj_map" + std::to_string(currentMapId()) + ".layout";
}

void BuildingObjMgr::loadSlkData() { loadSlkData(getSlkPath()); }

void BuildingObjMgr::loadSlkData(const std::string& path) {
    clear();
    m_path = path;
    // A map without a table still numbers the editors' new buildings from its id block.
    m_nextId = firstNextId();
    NewFileReadSLK table;
    if (!table.LoadFromFile(path.c_str())) {
        engine::log("buildings: %s cannot be read, the map has no buildings", path.c_str());
        return;
    }
    // loadFromTable empties the manager once more, which costs nothing here but is needed when it
    // is called directly with a parsed table. It leaves m_path alone.
    loadFromTable(table);
}

void BuildingObjMgr::loadFromTable(NewFileReadSLK& table) {
    clear();
    const bool editor = EditorRuntime::editorConfig.enabled;
    m_nextId = firstNextId();
    // The presence of style_0 alone decides whether the five style columns are read at all.
    m_hasStyles = table.GetColByName("style_0") >= 0 ? 1 : 0;
    int dropped = 0;
    for (int row = table.GetSecondRow(); row != -1; row = table.GetNextRow()) {
        auto* b = new BuildingData();
        b->id = table.GetInt("buildingID");
        b->name = table.GetString("name");
        b->faceAngle = table.GetInt("faceAngle");
        float v[3];
        stage_table::floatItems(table, "ap", v, 2);
        b->anchor = engine::Vec2(v[0], v[1]);
        stage_table::floatItems(table, "locRf3", v, 3);
        b->location = LocRf3(v[0], v[1], v[2]);
        stage_table::floatItems(table, "csize", v, 2);
        b->size = engine::Vec2(v[0], v[1]);
        b->zOrderOffset = table.GetInt("zOrderOffset");
        // Items are bit numbers: 0, 2 and 5 give 1 + 4 + 32 = 37. Items outside 0 to 31 are
        // skipped, because shifting by them would be undefined.
        for (int bit : stage_table::intItems(table, "funcBits"))
            if (bit >= 0 && bit < 32) b->funcBits |= int32_t(1u << bit);
        b->groupId = table.GetInt("groupId");
        b->action = table.GetString("action");
        b->lockEdit = table.GetInt("lockEdit");
        if (editor) {
            // Comes before the duplicate check, so the id of a dropped row takes part in the
            // numbering as well.
            m_nextId = EditorRuntime::calcIncId(m_nextId, b->id, EditorRuntime::kIdBlock);
            b->desc = table.GetString("desc");
        }
        if (m_hasStyles) {
            static const char* const kStyleColumns[BuildingData::kStyleCount] = {"style_0", "style_1", "style_2",
                                                                                 "style_3", "style_4"};
            // An empty cell keeps the default -1 and so stays distinct from a written 0.
            for (int s = 0; s < BuildingData::kStyleCount; ++s)
                if (*table.GetString(kStyleColumns[s])) b->styles[s] = int16_t(table.GetInt(kStyleColumns[s]));
        }
        if (!m_records.emplace(b->id, b).second) {
            delete b;  // the first row of an id wins
            ++dropped;
        }
    }
    if (dropped) engine::log("buildings: %d rows with a building id already loaded dropped", dropped);
    // Runs after the last row, so the groups are built from the kept records only.
    buildGroup();
}

BuildingData* BuildingObjMgr::findDataById(int32_t id) const {
    auto it = m_records.find(id);
    return it == m_records.end() ? nullptr : it->second;
}

BuildingData* BuildingObjMgr::findDataByName(const std::string& name) const {
    // A linear scan in unordered map order: when two records share a name, which one is returned
    // is not fixed.
    for (auto& [id, record] : m_records)
        if (record->name == name) return record;
    return nullptr;
}

BuildingGroup* BuildingObjMgr::findGroupById(int32_t id) const {
    auto it = m_groups.find(id);
    return it == m_groups.end() ? nullptr : it->second;
}

const std::unordered_set<int32_t>* BuildingObjMgr::findStyleGroupIds(int32_t groupId) const {
    const BuildingGroup* g = findGroupById(groupId);
    return g ? &g->ids : nullptr;
}

// Only adds ids and never removes one, so a record whose groupId changed also stays in its old
// set. rebuildGroup therefore cleans first.
void BuildingObjMgr::buildGroup() {
    for (auto& [id, record] : m_records) {
        if (record->groupId <= 0) continue;
        // A new key starts with a null pointer, and the reference lets the group be stored
        // straight into that slot.
        BuildingGroup*& g = m_groups[record->groupId];
        if (!g) {
            g = new BuildingGroup();
            g->groupId = record->groupId;
            g->ids.max_load_factor(1.0f);
        }
        g->ids.insert(id);
    }
}

void BuildingObjMgr::cleanGroup() {
    for (auto& [id, group] : m_groups) delete group;
    m_groups.clear();
}

BuildingData* BuildingObjMgr::createData(const BuildingData& source) {
    // A taken id gives null and leaves the next id where it was. The copy brings its groupId
    // along, but the group sets learn of it at the next buildGroup.
    if (m_records.count(m_nextId)) return nullptr;
    auto* b = new BuildingData(source);
    b->id = m_nextId++;
    m_records.emplace(b->id, b);
    return b;
}

BuildingData* BuildingObjMgr::createData(const std::string& name, const LocRf3& location, const engine::Vec2& anchor,
                                         int32_t id) {
    const int32_t use = id == -1 ? m_nextId : id;
    if (m_records.count(use)) return nullptr;
    // Advanced only after the check, so a refused call uses up no id; an explicit id leaves the
    // counter alone.
    if (id == -1) ++m_nextId;
    auto* b = new BuildingData();
    b->id = use;
    b->name = name;
    b->location = location;
    b->anchor = anchor;
    m_records.emplace(use, b);
    return b;
}

void BuildingObjMgr::deleteData(BuildingData* record) {
    if (!record) return;
    auto it = m_records.find(record->id);
    // The pointer is compared as well as the id, so a record that is no longer in the map cannot
    // remove another one that now has its id.
    if (it == m_records.end() || it->second != record) return;
    m_records.erase(it);
    // A group that loses its last id stays in the map with an empty set until cleanGroup.
    if (BuildingGroup* g = findGroupById(record->groupId)) g->ids.erase(record->id);
}
