/*
 * Fills in a node's back link and returns its villager or building through the two base
 * interfaces, with null for whichever was not given.
 */
#include "Stage/MapObjUserObject.h"

#include "GameLogic/VillagerBase.h"
#include "Stage/BuildingObjMgr.h"

MapObjUserObject* MapObjUserObject::create(VillagerBase* object, BuildingData* building, int32_t id) {
    auto* user = new MapObjUserObject();
    user->villager = object;
    user->building = building;
    user->id = id;
    return user;
}

MapObjCollideActor* MapObjUserObject::getHeldCollideActor() const { return villager; }

const MapStyleBuildingData* MapObjUserObject::getStyleBuildingData() const { return building; }
