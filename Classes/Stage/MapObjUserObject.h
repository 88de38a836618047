#pragma once
// The user object of every map-object node the play scene makes: the back link from the node to
// what it draws, a scripted object (armatures) or a building row (sprites). Owned by its node;
// the pointers are not owned (an object clears its own when it is destroyed).
//
// Main thread only.
#include <cstdint>
#include <memory>

#include "GameRender/Map/MapObjCollideActor.h"
#include "GameRender/Map/MapStyleBuilding.h"
#include "engine/Ref.h"

class BuildingData;
class VillagerBase;

// The map editor's record of a node: the place and anchor at the start of an operation (a drag or
// a key step is applied to them, not added up) and whether the node moved since its last save.
struct ExData {
    bool isDirty = false;
    LocRf3 savedLocRf3;
    engine::Vec2 savedAnchor;
};

class MapObjUserObject : public engine::Ref, public MapObjCollideActorHolder, public MapStyleBuildingOwner {
public:
    static constexpr int32_t kKindMapObj = 4;

    // A new object with one reference, the creator's.
    static MapObjUserObject* create(VillagerBase* object, BuildingData* building, int32_t id);
    MapObjUserObject() = default;

    VillagerBase* villager = nullptr;  // the scripted object drawn by the node
    BuildingData* building = nullptr;  // the building row drawn by the node
    int32_t kind = kKindMapObj;
    int32_t id = -1;                 // the object's or the building's id, equal to the node's tag
    std::unique_ptr<ExData> exData;  // made by the map editor on demand

    MapObjCollideActor* getHeldCollideActor() const override;
    const MapStyleBuildingData* getStyleBuildingData() const override;
};
