/*
 * Owns the interactive objects of a stage from loading to deletion. Table rows become objects in
 * one owning map, while the clickable and watched maps and the circle only borrow the pointers, so
 * an object has to leave those before it is deleted. Initialize fills the map, and ObjArmaInit
 * must follow it to give the objects their starting state. A tap enters at setObjState_whenClick
 * and is decided in tapFlow. Loops that trigger objects collect ids first and look them up again,
 * so a trigger that removes objects does not break the iteration.
 */
#include "GameLogic/MutualObjMgr.h"

#include <algorithm>
#include <vector>

#include "Common/PlatRandom.h"
#include "GameLogic/ArmaDataMgr.h"
#include "GameLogic/MutualCompositeMgr.h"
#include "GameLogic/MutualObj.h"
#include "GameLogic/StageObjectTable.h"
#include "GameLogic/VillagerBase.h"
#include "GameRender/Effect/EffectPlayMgr.h"
#include "GameRender/Map/Map45Types.h"
#include "GameRender/Map/MapObjArmature.h"
#include "Protocol/SaveRecordUtil.h"
#include "Protocol/SaveRecords.h"
#include "Record/GalleryTips.h"
#include "Record/GameRecord.h"
#include "Stage/BattleRecord.h"
#include "Stage/CStageInfoMgr.h"
#include "Stage/CityMgr.h"
#include "Stage/RedCircle.h"
#include "Stage/TabloidMgr.h"
#include "engine/Log.h"

using pelmobile::SaveRecordUtil;

// The hub may still be null here, so Initialize fetches it again and later users fall back to the
// singleton.
MutualObjMgr::MutualObjMgr() : m_pComposite(std::make_unique<MutualCompositeMgr>()), m_pCity(CityMgr::m_sSingleton) {}

MutualObjMgr::~MutualObjMgr() {
    // The binds go first: cleaning them lets go of every object's composite pointer.
    m_pComposite.reset();
    // The circle can outlive these objects, so a selection that points at one of them goes back to
    // the placeholder before the deletes below. A selection owned by someone else stays as it is.
    if (m_pCircle && m_pCircle->m_selected && m_pCircle->m_selected != m_pCircle->m_placeholder.get())
        for (const auto& [id, obj] : m_objects)
            if (m_pCircle->m_selected == obj) m_pCircle->m_selected = m_pCircle->m_placeholder.get();
    m_clickable.clear();
    m_watched.clear();
    for (auto& [id, obj] : m_objects) delete obj;
    m_objects.clear();
}

MutualObj* MutualObjMgr::find(int32_t id) const {
    auto it = m_objects.find(id);
    return it == m_objects.end() ? nullptr : it->second;
}

// Returns a copy of the map with the pointers converted to the base type. It does not follow later
// additions or removals, and the objects still belong to this manager.
std::map<int, VillagerBase*> MutualObjMgr::actorsById() const {
    return std::map<int, VillagerBase*>(m_objects.begin(), m_objects.end());
}

// ---- loading ----

int MutualObjMgr::Initialize() {
    m_pCity = CityMgr::m_sSingleton;
    loadSlkData();
    return 1;
}

void MutualObjMgr::loadSlkData() {
    std::vector<StageObjectRow> rows;
    // A failed read returns before the gallery is touched, so the gallery keeps the stage it had.
    if (!StageObjectTable::readCurrentStage(rows)) return;
    // The gallery has to change stage before loadRows, which pushes the new objects into it.
    // Without a stage model it gets -1.
    if (GalleryTips* gallery = GalleryTips::m_sSingleton) {
        CStageInfoMgr* stage = CStageInfoMgr::m_sSingleton;
        gallery->LoadNewStage(stage ? stage->GetCurStageId() : -1);
    }
    loadRows(rows);
}

void MutualObjMgr::loadRows(const std::vector<StageObjectRow>& rows) {
    CityMgr* city = m_pCity ? m_pCity : CityMgr::m_sSingleton;
    ArmaDataMgr* types = city ? city->getArmaDataMgr() : nullptr;
    GalleryTips* gallery = GalleryTips::m_sSingleton;
    for (const StageObjectRow& row : rows) {
        if (row.villType < VillagerBase::kVill_Prop || row.villType > VillagerBase::kVill_PlacedCharacter) continue;
        // The test comes before the allocation and the gallery push, so a repeated row leaves no
        // trace but the log line.
        if (m_objects.count(row.id)) {
            engine::log("mutual objects: id %d is in the table twice (the first row is kept)", row.id);
            continue;
        }
        auto* obj = new MutualObj(row.id, row.villType);
        obj->SetCustomBorn(row.customBorn > 0);
        obj->m_iTypeID = row.objType;
        // A missing type row does not drop the object. It stays in the map with a null
        // m_pArmaData, which is why the other methods test that pointer before they ask for
        // interact bits.
        obj->m_pArmaData = types ? types->getObjData_byID(row.objType) : nullptr;
        if (!obj->m_pArmaData) engine::log("mutual objects: object %d has no type row %d", row.id, row.objType);
        obj->m_iFaceAngle = row.faceAngle;
        obj->m_personDelays = row.personDelays();
        obj->m_stStartPos = row.start;
        obj->m_stEndxPos = row.end;
        obj->SetLuaPath(row.luaName.c_str(), row.luaParam.c_str());
        for (const auto& [from, to] : row.siteDisturbs()) {
            auto item = std::make_unique<DISTURB_SITE_ITEM>();
            item->state = DISTURB_SITE_ITEM::kOpened;
            item->fromNode = from;
            item->toNode = to;
            obj->loadDisturb(std::move(item));
        }
        for (const auto& grid : row.gridDisturbs()) {
            auto item = std::make_unique<DISTURB_GRID_ITEM>();
            item->state = DISTURB_GRID_ITEM::kRemoved;
            item->kind = grid.kind;
            item->rect = grid.rect;
            obj->loadDisturb(std::move(item));
        }
        row.texts(obj->m_strDialog, obj->m_strTipsTitle, obj->m_strTalks);
        if (gallery) {
            PlatSetProtect(true);
            gallery->PushObj(row.objType, row.galleryGroup);
            PlatSetProtect(false);
        }
        obj->m_gender = obj->m_pArmaData ? obj->m_pArmaData->gender : 0;
        // From here on the map owns the object. The id was checked above, so the insertion cannot
        // be refused.
        m_objects.emplace(row.id, obj);
    }
}

int MutualObjMgr::ObjArmaInit() {
    // The ids are copied first because aoState starts object behaviour. If that removes an object
    // from the map, find returns null for it and the loop goes on.
    std::vector<int32_t> ids;
    for (const auto& [id, obj] : m_objects) ids.push_back(id);
    for (int32_t id : ids)
        if (MutualObj* obj = find(id)) initLuaData(obj);
    return 1;
}

void MutualObjMgr::initLuaData(VillagerBase* actor) {
    auto* obj = dynamic_cast<MutualObj*>(actor);
    if (!obj) return;
    const LocRf3& p = obj->m_stStartPos;
    // A start position of exactly 0, 0, 0 counts as not placed. A prop or placed character with it
    // gets no starting state here; one non-zero coordinate is enough to be started.
    const bool placed = p.x != 0.f || p.y != 0.f || p.z != 0.f;
    if ((obj->m_villType == VillagerBase::kVill_Prop || obj->m_villType == VillagerBase::kVill_PlacedCharacter) &&
        placed) {
        const bool clickable = obj->m_pArmaData && obj->m_pArmaData->checkInteract(
                                                       eInteract(eInteract_SelectCircle | eInteract_KeepColour));
        obj->aoState(clickable ? 5 : 1, 0, 1);
    } else if (obj->m_villType == VillagerBase::kVill_Walker && obj->m_iFaceAngle >= 0) {
        // A walker is started by its face angle and not by its position: 0 or more starts it, a
        // negative angle leaves it alone.
        obj->aoState(0x411, 0, 1);
    }
}

// ---- the sets ----

void MutualObjMgr::PushInMapList(MutualObj* obj, int which) {
    if (!obj) return;
    const int32_t id = obj->m_mutualObjID;
    if (which == 2) {
        if (obj->field(1) == 1) {
            m_clickable.emplace(id, obj);
            if (!(obj->m_pArmaData && obj->m_pArmaData->checkInteract(eInteract_KeepColour)))
                obj->applyPreset(MapObjShader::kCol_ClickWait);
        } else {
            m_clickable.erase(id);
            obj->applyPreset(MapObjShader::kCol_Building);
        }
        // Replicas of the soul template take their own colour whether or not they are clickable,
        // so this must come after both branches above.
        if (obj->IsReplica() && obj->getReplicaID() == MutualObj::kSacrificeSoulTemplate)
            obj->applyPreset(MapObjShader::kCol_Soul);
    } else if (which == 1) {
        if (!(obj->m_pArmaData && obj->m_pArmaData->checkInteract(eInteract_SafeArea))) return;
        if (obj->field(0) == 1) m_watched.emplace(id, obj);
        else m_watched.erase(id);
    }
}

// Adds or destroys an actor. After a call with a value below 1 the pointer is invalid if the
// object was registered here.
void MutualObjMgr::modifyVillList(int value, VillagerBase* actor) {
    if (!actor) return;
    const int32_t id = actor->m_mutualObjID;
    if (value >= 1) {
        AddToAllList(actor);
        return;
    }
    auto it = m_objects.find(id);
    // The pointer is compared as well as the id. An actor that was refused because its id was
    // taken must not delete the object that holds that id.
    if (it == m_objects.end() || it->second != actor) return;
    MutualObj* obj = it->second;
    // The circle and the composite binds refer to the object, so they let go of it before the
    // delete at the end.
    if (m_pCircle && m_pCircle->m_selected == obj) {
        m_pCircle->setCircleVisible(false, 0.f, engine::Vec2(), obj->m_iSelectCircle);
        m_pCircle->m_selected = m_pCircle->m_placeholder.get();
    }
    m_clickable.erase(id);
    m_watched.erase(id);
    if (m_pComposite) m_pComposite->RemoveLink(id, -1);
    m_objects.erase(it);
    delete obj;
}

void MutualObjMgr::AddToAllList(VillagerBase* actor) {
    auto* obj = dynamic_cast<MutualObj*>(actor);
    if (!obj) {
        if (actor) engine::log("mutual objects: actor %d is no interactive object", actor->m_mutualObjID);
        return;
    }
    // Adding the same object twice is silent. Another object under a taken id is logged and not
    // stored, so this manager does not own or delete it.
    if (!m_objects.emplace(obj->m_mutualObjID, obj).second && find(obj->m_mutualObjID) != obj)
        engine::log("mutual objects: id %d is taken (the present object is kept)", obj->m_mutualObjID);
}

// ---- the step ----

void MutualObjMgr::UpdateStep() {
    if (m_pCircle) m_pCircle->freshPosition();
    if (m_pComposite) m_pComposite->ForcePassiveFresh();
    if (!m_pSafeRect) return;
    // Leaving objects are collected first, because erasing from m_watched or running a trigger
    // inside the loop could invalidate its iterator. An object without an armature has no cell to
    // test and stays watched.
    std::vector<int32_t> left;
    for (const auto& [id, obj] : m_watched) {
        MapObjArmature* node = obj->getArma();
        if (!node) continue;
        const Loc cell = node->getLoc();
        if (!m_pSafeRect->containsPoint(engine::Vec2(cell.x, cell.y))) left.push_back(id);
    }
    for (int32_t id : left) {
        // The entry goes before the trigger, so leaving the area fires once until the object is
        // put in the watch set again. The second lookup covers an object that an earlier trigger
        // deleted.
        m_watched.erase(id);
        if (MutualObj* obj = find(id)) obj->TriggerOccur(19, 0, 0, nullptr, 0);
    }
}

// ---- selection and taps ----

bool MutualObjMgr::checkIsObjSelected(int id) const {
    // The test for id 0 or more keeps the placeholder, whose id is negative, from counting as a
    // selected object.
    return id >= 0 && m_pCircle && m_pCircle->m_selected && m_pCircle->m_selected->m_mutualObjID == id;
}

void MutualObjMgr::cleanPreSelectArma(int id) {
    if (checkIsObjSelected(id)) m_pCircle->cancelSelect();
}

void MutualObjMgr::prejudgeNotice(int id, bool relative) {
    if (checkIsObjSelected(id)) m_pCircle->updatePrejudge(relative);
}

void MutualObjMgr::setRedCircle(RedCircle* circle) {
    m_pCircle = circle;
    // Selection changes that start in the circle come back through resetPreSelectArma, so the
    // object selected before gets its colour and waiting movement back.
    if (circle) circle->setCallback([this](VillagerBase* obj) { resetPreSelectArma(obj); });
}

// Moves the selection and puts the previous object back to its waiting look. It neither shows nor
// hides the circle; tapFlow does that itself.
void MutualObjMgr::resetPreSelectArma(VillagerBase* obj) {
    if (!m_pCircle) return;
    VillagerBase* target = obj ? obj : m_pCircle->m_placeholder.get();
    VillagerBase* previous = m_pCircle->m_selected;
    if (previous == target) return;
    if (previous && previous->m_mutualObjID >= 0) {
        MutualObj* prev = find(previous->m_mutualObjID);
        // Only an object still registered here under its id is restored. The placeholder was ruled
        // out by its negative id.
        if (prev == previous) {
            const bool keep = prev->m_pArmaData && prev->m_pArmaData->checkInteract(eInteract_KeepColour);
            prev->applyPreset(keep ? MapObjShader::kCol_Building : MapObjShader::kCol_ClickWait);
            prev->playWaitingMovement();
        }
    }
    m_pCircle->m_selected = target;
}

void MutualObjMgr::setObjState_whenClick(VillagerBase* tapped, bool& activated, bool& galleryFound) {
    if (CGameRecord* record = CGameRecord::m_sSingleton) record->iDataClick();
    // An actor that is not registered here is handled like a tap on nothing: it clears the
    // selection. The click record above is told in either case.
    MutualObj* obj = tapped ? find(tapped->m_mutualObjID) : nullptr;
    tapFlow(obj == tapped ? obj : nullptr, activated, galleryFound);
}

// The first tap selects an object and a second tap on it activates it or drops the selection,
// depending on its mode. Both flags are only ever set to true here, so the caller has to
// initialise them.
void MutualObjMgr::tapFlow(MutualObj* obj, bool& activated, bool& galleryFound) {
    RedCircle* circle = m_pCircle;
    // Membership in the set is not enough. Field 1 must also be non-zero, so an entry whose state
    // has moved on is treated as a tap on nothing.
    const bool waiting = obj && m_clickable.count(obj->m_mutualObjID) && obj->field(1) != 0;
    if (!waiting || !circle) {
        if (circle) circle->setCircleVisible(false, 0.f, engine::Vec2(), 0);
        resetPreSelectArma(nullptr);
        return;
    }
    const ArmaData* type = obj->m_pArmaData;
    const bool selects = type && type->checkInteract(eInteract_SelectCircle);
    const int32_t mode = obj->m_iSelectCircle;
    if (circle->m_selected == obj && selects) {
        // Modes 0 and 3 activate on the tap that finds the object selected. Another mode, such as
        // 1, only deselects and returns the object to its waiting look.
        if (mode == 0 || mode == 3) {
            engine::log("tap: object %d activated", int(obj->m_mutualObjID));
            activated = true;
            obj->aoState(0, 4, 2);
            obj->applyPreset(MapObjShader::kCol_Building);
        } else {
            resetPreSelectArma(nullptr);
        }
        // The selection is set directly after an activation. Going through resetPreSelectArma
        // would replace the building colour just applied with the click-wait colour and play the
        // waiting movement.
        circle->m_selected = circle->m_placeholder.get();
        circle->setCircleVisible(false, 0.f, engine::Vec2(), mode);
        return;
    }
    // This runs before the select colour is applied below, so the old object is restored and the
    // new one is already the circle's selection when updatePrejudge is called.
    resetPreSelectArma(obj);
    MapObjArmature* node = obj->getArma();
    if (selects) {
        engine::log("tap: object %d selected", int(obj->m_mutualObjID));
        engine::Vec2 centre;
        const float radius = obj->calcRedCircleRadius(centre);
        circle->setCircleVisible(true, radius, centre, mode);
        if (obj->m_iMoveMode != 8) circle->updatePrejudge(true);
        obj->applyPreset(MapObjShader::kCol_Select);
        if (BattleRecord* battle = m_pCity ? m_pCity->getBattleRecord() : nullptr) battle->SetCricleTips(obj);
        if (GalleryTips* gallery = GalleryTips::m_sSingleton)
            if (gallery->clickHiddenObj(obj->m_iTypeID)) galleryFound = true;
        // Mode 3 needs a single tap. The selection now equals obj, so the nested run takes the
        // activation branch above instead of selecting again, and the select movement below is
        // skipped.
        if (mode == 3) {
            // The second run activates the object; its flags stay with it.
            bool innerActivated = false, innerFound = false;
            tapFlow(obj, innerActivated, innerFound);
            return;
        }
    } else {
        circle->setCircleVisible(false, 0.f, engine::Vec2(), mode);
        if (node) node->setIsReplayDirty();
    }
    if (node) {
        // The object's own select movement wins over the one of its type. With neither, the name
        // is empty and nothing is played.
        const std::string& name = !obj->m_szSelectName.empty() ? obj->m_szSelectName
                                                               : (type ? type->movSelect : obj->m_szSelectName);
        if (!name.empty()) node->playActMov(name, 1);
    }
}

void MutualObjMgr::showEmptyClickEffect(const LocRf3& pos) {
    EffectPlayMgr* fx = EffectPlayMgr::getInstance();
    // At most one empty-tap effect is tracked: the previous one is stopped before the next starts.
    // The id returns to -1 when play yields no effect, so the next tap has nothing to stop.
    if (m_emptyTapEffect >= 0) fx->stop(m_emptyTapEffect);
    EffectDataP* e = fx->play(kEmptyTapEffect, pos, 0);
    m_emptyTapEffect = e ? e->incId : -1;
}

// ---- notices ----

void MutualObjMgr::tabloidNotice(TABLOID_INFO* report) {
    if (!report) return;
    CityMgr* city = m_pCity ? m_pCity : CityMgr::m_sSingleton;
    if (!city) return;
    // The ids are resolved through the city and not through m_objects, so a report can also reach
    // actors that this manager does not own.
    for (int32_t id : report->noticeMutual)
        if (VillagerBase* actor = city->findItemByID(id)) actor->NextAction(true, report->newsID, 7);
}

void MutualObjMgr::chapterNotice() {
    // Ids are collected before any trigger runs, for the same reason as in UpdateStep. An object
    // qualifies with field 0 or field 2 at 1.
    std::vector<int32_t> ids;
    for (const auto& [id, obj] : m_objects)
        if (obj->field(0) == 1 || obj->field(2) == 1) ids.push_back(id);
    for (int32_t id : ids)
        if (MutualObj* obj = find(id)) obj->TriggerOccur(8, 0, 0, nullptr, 0);
}

void MutualObjMgr::shaderNotice() {
    // This loop walks the map directly, so applyPreset must not remove objects from it.
    for (const auto& [id, obj] : m_objects)
        if (obj->field(0) == 1) obj->applyPreset(MutualObj::kPreset_Current);
}

void MutualObjMgr::AcePauseExec(bool pause) {
    for (const auto& [id, obj] : m_objects) {
        MapObjArmature* node = obj->getArma();
        if (!node) continue;
        if (pause) node->pause();
        else node->resume();
    }
}

// ---- snapshot ----

void MutualObjMgr::Serialization(pelmobile::Villager_Mgr_Serialize_Infos* infos) const {
    if (!infos) return;
    std::vector<int32_t> ids;
    for (const auto& [id, obj] : m_objects) ids.push_back(id);
    SaveRecordUtil::fillCapped(infos->vObjWaits, infos->iVObjWaits_size, ids.begin(), ids.end());
}

void MutualObjMgr::Deserialization(const pelmobile::Villager_Mgr_Serialize_Infos* infos) {
    if (!infos) return;
    // The saved count is limited before it is used as a loop bound: 900 reads 500 entries and -3
    // reads none.
    const int32_t n = std::clamp<int32_t>(infos->iVObjWaits_size, 0, 500);
    for (int32_t i = 0; i < n; ++i)
        if (MutualObj* obj = find(infos->vObjWaits[i])) m_clickable.emplace(obj->m_mutualObjID, obj);
}
