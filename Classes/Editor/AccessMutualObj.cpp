/*
 * Loads a stage object table into records that can be edited in memory. The row list owns the
 * records, while the id map holds plain pointers into them, so both are cleared together and a
 * reload invalidates every pointer handed out before. After a load, placed map objects can be
 * matched to their records through their villager's object id, and their current place is written
 * into the record.
 */
#include "Editor/AccessMutualObj.h"

#include "Common/NewFileReadSLK.h"
#include "GameLogic/StageObjectTable.h"
#include "GameLogic/VillagerBase.h"
#include "GameRender/Map/MapObjBase.h"
#include "Stage/CStageInfoMgr.h"
#include "Stage/MapObjUserObject.h"
#include "Stage/StageTableRead.h"
#include "engine/Node.h"

namespace {

std::string text(NewFileReadSLK& t, const char* column) { return t.GetString(column); }

LocRf3 position(NewFileReadSLK& t, const char* column) {
    float v[3];
    stage_table::floatItems(t, column, v, 3);
    return {v[0], v[1], v[2]};
}

}  // namespace

AccessMutualObj::AccessMutualObj() {
    m_byId.max_load_factor(1.f);
    m_emptyRows.max_load_factor(1.f);
}

AccessMutualObj::~AccessMutualObj() = default;

void AccessMutualObj::cleanData() {
    m_emptyRows.clear();
    m_rows.clear();
    m_byId.clear();
}

void AccessMutualObj::loadSlk() {
    cleanData();
    std::string path = StageObjectTable::pathOf(CStageInfoMgr::getInstance()->m_strStageName);
    // Only the path derived from the stage name is cut; the overload takes its path as given.
    if (path.size() > kMaxPath) path.resize(kMaxPath);
    loadSlk(path);
}

void AccessMutualObj::loadSlk(const std::string& path) {
    cleanData();
    m_path = path;
    NewFileReadSLK* t = NewFileReadSLK::OptimizeRead(path.c_str());
    if (!t) return;
    // Null slots for rows 0 to 2 make the list index equal the row number: the first data row
    // raises the counter from 2 to 3 and is appended at index 3.
    m_rows.resize(kFirstDataRow);
    const bool hasLangIdx = t->GetColByName("lang_idx") >= 0;
    int32_t row = kFirstDataRow - 1;
    for (int r = t->GetSecondRow(); r != -1; r = t->GetNextRow()) {
        ++row;
        while (m_emptyRows.count(row)) {
            m_rows.emplace_back();
            ++row;
        }
        m_rows.emplace_back();
        const int32_t id = t->GetInt("mutualObjID");
        // The slot was appended before this test, so a row without an id still takes its number
        // and stays null.
        if (id == 0) continue;
        auto d = std::make_unique<MutualObjData>();
        d->id = id;
        d->objType = text(*t, "objType");
        d->desc = text(*t, "desc");
        d->villType = text(*t, "villType");
        d->customBorn = text(*t, "customBorn");
        d->faceAngle = text(*t, "faceAngle");
        d->locRf_start = position(*t, "locRf_start");
        d->LocRf_end = position(*t, "LocRf_end");
        d->disturbSite = text(*t, "disturbSite");
        d->disturbGrid = text(*t, "disturbGrid");
        d->personID = text(*t, "personID");
        d->delayTime = text(*t, "delayTime");
        d->luaName = text(*t, "luaName");
        d->luaDesc = text(*t, "luaDesc");
        d->luaParam = text(*t, "luaParam");
        d->dialog = text(*t, "dialog");
        d->tipsTitle = text(*t, "tipsTitle");
        d->talks = text(*t, "talks");
        if (hasLangIdx) d->lang_idx = text(*t, "lang_idx");
        d->row = row;
        // The map takes the raw pointer before ownership moves into the list; the record itself
        // does not move, so the pointer stays valid even when the list grows.
        m_byId.emplace(id, d.get());  // a repeated id keeps its first record
        m_rows.back() = std::move(d);
    }
    NewFileReadSLK::OptimizeClose(t);
}

AccessMutualObj::MutualObjData* AccessMutualObj::findById(int32_t id) const {
    auto it = m_byId.find(id);
    return it == m_byId.end() ? nullptr : it->second;
}

VillagerBase* AccessMutualObj::getVillagerBase(engine::Node* node) {
    auto* user = node ? dynamic_cast<MapObjUserObject*>(node->getUserObject()) : nullptr;
    return user ? user->villager : nullptr;
}

void AccessMutualObj::bindSlk(const std::vector<engine::Node*>& nodes) {
    for (engine::Node* node : nodes) {
        auto* obj = dynamic_cast<MapObjBase*>(node);
        VillagerBase* villager = obj ? getVillagerBase(node) : nullptr;
        if (!villager) continue;
        // With a repeated id only the first record receives the place, since the map knows no
        // other.
        if (MutualObjData* d = findById(villager->m_mutualObjID)) d->locRf_start = obj->getLocRf3();
    }
}
