#pragma once
// An actor's map-object node made outside a play scene, wired as the play scene wires one: the
// user object naming the actor, the actor's id as tag, the action core's manager, entered, the
// movement components over the stage's grid, site graph and collision grid, and the move,
// site-walk and animation events handed to the villager manager (as the scene's node maker would).
// The fixtures that play actors without a play scene's own node maker build their nodes with it.
#include <functional>
#include <string>
#include <vector>

#include "GameLogic/VillagerBase.h"
#include "GameLogic/VillagerMgr.h"
#include "GameRender/Map/ActionCoreMgr.h"
#include "GameRender/Map/Map45SpaceView.h"
#include "GameRender/Map/MapObjArmature.h"
#include "GameRender/Map/MoveCollideComponent.h"
#include "GameRender/Map/Path/MapGridAStar.h"
#include "GameRender/Map/Path/MapGridCollideMgr.h"
#include "GameRender/Map/Path/MapGridData.h"
#include "GameRender/Map/Path/MapSiteLinkAStar.h"
#include "GameRender/Map/Path/MapSiteLinkMgr.h"
#include "Scene/GameMenu.h"
#include "Stage/MapObjUserObject.h"
#include "Stage/ScenePlayStage.h"
#include "engine/Node.h"

namespace test_support {

// What the node moves over.
struct ActorWays {
    MapGridData* grid = nullptr;
    MapGridAStar* gridSearch = nullptr;
    MapSiteLinkMgr* sites = nullptr;
    MapSiteLinkAStar* siteSearch = nullptr;
    MapGridCollideMgr* collide = nullptr;
};

// Where the node's events go: the villager manager of the moment (none: the event is dropped),
// and, seen first, what a test records of the move and site-walk events.
struct ActorEvents {
    std::function<VillagerMgr*()> manager;
    std::function<void(int32_t)> onMove;
    std::function<void(int32_t)> onSite;
};

// The node of `armature` on the map view for the actor, wired; retained and appended to `held`
// (the caller releases it). Null when the armature cannot be made.
inline MapObjArmature* makeActorNode(const std::string& armature, Map45SpaceView* view, VillagerBase* a,
                                     const ActorWays& ways, const ActorEvents& events,
                                     std::vector<MapObjArmature*>& held) {
    MapObjArmature* n = MapObjArmature::create(armature, view);
    if (!n) return nullptr;
    n->retain();
    held.push_back(n);
    MapObjUserObject* user = MapObjUserObject::create(a, nullptr, a->m_mutualObjID);
    n->setUserObject(user);
    user->release();
    n->setTag(a->m_mutualObjID);
    n->setActionManager(ActionCoreMgr::getInstance()->getActionManager());
    n->onEnter();
    MoveComponent* move = n->getMoveComponent();
    move->setIsEnableMultipleLocEnd(true);
    move->setMapGridData(ways.grid);
    move->setMapGridAStar(ways.gridSearch);
    MoveSiteComponent* walk = n->getMoveSiteComponent();
    walk->setMapSiteLinkMgr(ways.sites);
    walk->setMapSiteLinkAStar(ways.siteSearch);
    n->getMoveCollideComponent()->setMapGridCollideMgr(ways.collide);
    auto manager = [events]() -> VillagerMgr* { return events.manager ? events.manager() : nullptr; };
    n->setMoveComponentEventCallback([events, manager, n](int32_t e, engine::Node* node, int32_t id) {
        if (events.onMove) events.onMove(e);
        if (id == MoveSiteComponent::kLegMoveId) {
            n->getMoveSiteComponent()->onMoveComponentCallback(e, node, id);
            if (e != MoveComponent::kEvent_Pause && e != MoveComponent::kEvent_Resume) return;
        }
        auto* holder = dynamic_cast<MapObjUserObject*>(node->getUserObject());
        VillagerMgr* vm = manager();
        if (vm && holder && holder->villager && holder->villager->m_iAction != 0)
            vm->onMapObjEventMoveEndCallback(node, MoveComponent::eEventType(e));
    });
    walk->setMoveSiteComponentCallback([events, manager](MoveSiteComponent::eEventType e, engine::Node* node, int32_t) {
        if (events.onSite) events.onSite(int32_t(e));
        if (VillagerMgr* vm = manager()) vm->onMapObjEventMoveSiteCallback(node, e);
    });
    n->setMovementEventCallback([manager](MapObjArmature* arma, engine::MovementEventType e, const std::string& name) {
        if (VillagerMgr* vm = manager()) vm->onArmatureEvent(arma, e, name);
    });
    return n;
}

}  // namespace test_support
