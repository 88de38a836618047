#pragma once
// The interactive objects of one stage: it reads them from the stage object table (villType 0
// to 2), gives them their starting state, keeps the set of clickable objects (field 1 of the
// state word at 1) and the set of objects watched against the stage's safe area (type interact
// bit 7, field 0 at 1), runs the tap flow that selects and activates objects through the
// selection circle, forwards stage notices to them and saves which objects wait for a tap.
//
// It owns its objects and the composite manager; the selection lives in the circle (its empty
// selection is an object with id below 0).
//
// Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "GameRender/Map/Map45Types.h"
#include "engine/Types.h"

class CityMgr;
class MutualCompositeMgr;
class MutualObj;
class RedCircle;
class VillagerBase;
struct StageObjectRow;
struct TABLOID_INFO;
namespace engine {
class Node;
}
namespace pelmobile {
struct Villager_Mgr_Serialize_Infos;
}

class MutualObjMgr {
public:
    static constexpr int32_t kEmptyTapEffect = 10001;

    MutualObjMgr();
    // Deletes the composite manager, then every object, and empties the sets.
    virtual ~MutualObjMgr();
    MutualObjMgr(const MutualObjMgr&) = delete;
    MutualObjMgr& operator=(const MutualObjMgr&) = delete;

    // Keeps the stage hub and loads the current stage's table; returns 1.
    int Initialize();
    void loadSlkData();
    // Creates the objects of the rows of villType 0 to 2 (a repeated id keeps its first object).
    void loadRows(const std::vector<StageObjectRow>& rows);
    int ObjArmaInit();
    void initLuaData(VillagerBase* obj);
    void UpdateStep();

    // The tap on an actor (null: on nothing).
    void setObjState_whenClick(VillagerBase* tapped, bool& activated, bool& galleryFound);
    void showEmptyClickEffect(const LocRf3& pos);
    // which 2: the clickable set; which 1: the watch set.
    void PushInMapList(MutualObj* obj, int which);
    // Changes the circle's selected object (null: the empty selection).
    void resetPreSelectArma(VillagerBase* obj);
    void setRedCircle(RedCircle* circle);
    RedCircle* getRedCircle() const { return m_pCircle; }
    void SetGridSafeRect(const engine::Rect* rect) { m_pSafeRect = rect; }

    // value below 1: the object leaves the three maps, every bind and the selection, and is
    // deleted; otherwise it joins the objects (kept when the id is present).
    void modifyVillList(int value, VillagerBase* obj);
    void AddToAllList(VillagerBase* obj);

    void tabloidNotice(TABLOID_INFO* report);
    void chapterNotice();
    void shaderNotice();
    void AcePauseExec(bool pause);
    void Serialization(pelmobile::Villager_Mgr_Serialize_Infos* infos) const;
    void Deserialization(const pelmobile::Villager_Mgr_Serialize_Infos* infos);
    void onMapObjEventMoveEndCallback(engine::Node* node, int event) {}

    void cleanPreSelectArma(int id);
    void prejudgeNotice(int id, bool relative);
    bool checkIsObjSelected(int id) const;

    const std::map<int32_t, MutualObj*>& getObjects() const { return m_objects; }
    const std::map<int32_t, MutualObj*>& getClickable() const { return m_clickable; }
    const std::map<int32_t, MutualObj*>& getWatched() const { return m_watched; }
    MutualObj* find(int32_t id) const;
    // The objects as actors, for the villager manager's object map.
    std::map<int, VillagerBase*> actorsById() const;
    MutualCompositeMgr* getCompositeMgr() const { return m_pComposite.get(); }
    int32_t getEmptyTapEffect() const { return m_emptyTapEffect; }

private:
    void tapFlow(MutualObj* tapped, bool& activated, bool& galleryFound);

    std::map<int32_t, MutualObj*> m_objects;
    std::map<int32_t, MutualObj*> m_clickable;
    std::map<int32_t, MutualObj*> m_watched;
    std::unique_ptr<MutualCompositeMgr> m_pComposite;
    CityMgr* m_pCity = nullptr;
    RedCircle* m_pCircle = nullptr;
    int32_t m_emptyTapEffect = -1;
    const engine::Rect* m_pSafeRect = nullptr;
};
