/*
 * Forwards the collision grid's questions and orders to the bound map object, reading its
 * position, facing and components at the moment of each call and keeping nothing but the pointer.
 * Until a map object is bound, or while it lacks the component a call needs, queries answer with a
 * neutral value (null, zero, false or a default position) and orders do nothing. The two static
 * lookups go the other way, from a render node to the actor behind its user object.
 */
#include "GameRender/Map/MapObjCollideActor.h"

#include "GameRender/Map/MapObjBase.h"
#include "GameRender/Map/MoveCollideComponent.h"
#include "GameRender/Map/MoveComponent.h"
#include "GameRender/Map/MoveSiteComponent.h"
#include "engine/Node.h"

MoveCollideData* MapObjCollideActor::getCollideData() {
    return _mapObj && _mapObj->getMoveCollideComponent() ? _mapObj->getMoveCollideComponent()->getMoveCollideData()
                                                         : nullptr;
}

engine::Node* MapObjCollideActor::getCollideNode() const { return _mapObj ? _mapObj->getRender() : nullptr; }

LocRf3 MapObjCollideActor::getCollidePosition() const { return _mapObj ? _mapObj->getLocRf3() : LocRf3(); }

int32_t MapObjCollideActor::getCollideZOrder() const {
    engine::Node* n = getCollideNode();
    return n ? n->getLocalZOrder() : 0;
}

FaceAngle MapObjCollideActor::getCollideFace() const { return _mapObj ? _mapObj->getFaceAngle() : FaceAngle(); }

// Position and facing go through the map object, the z order straight to its render node; without
// a render node the other two are still restored.
void MapObjCollideActor::restoreCollidePosition(const LocRf3& p, int32_t zOrder, const FaceAngle& face) {
    if (!_mapObj) return;
    _mapObj->setLocRf3(p);
    if (engine::Node* n = getCollideNode()) n->setLocalZOrder(zOrder);
    _mapObj->setFaceAngle(face);
}

void MapObjCollideActor::setIsActiveCollide(bool active) {
    if (_mapObj) _mapObj->setIsActiveCollide(active);
}

void MapObjCollideActor::saveCollidePathP() {
    if (_mapObj) _mapObj->saveCollidePathP();
}

void MapObjCollideActor::loadCollidePathP() {
    if (_mapObj) _mapObj->loadCollidePathP();
}

bool MapObjCollideActor::isCollideMovePaused() const {
    return _mapObj && _mapObj->getMoveComponent() && _mapObj->getMoveComponent()->isPaused();
}

void MapObjCollideActor::pauseCollideMove(float seconds) {
    if (_mapObj && _mapObj->getMoveComponent()) _mapObj->getMoveComponent()->pause(seconds);
}

bool MapObjCollideActor::isCollideMoveStraight() const {
    return _mapObj && _mapObj->getMoveType() == MoveComponent::kMove_Straight;
}

bool MapObjCollideActor::hasCollideSiteWalk() const { return _mapObj && _mapObj->getIsSiteToStart(); }

// State 0 also stands for a missing site component, so a caller cannot tell the two apart.
int MapObjCollideActor::getCollideSiteState() const {
    return _mapObj && _mapObj->getMoveSiteComponent() ? _mapObj->getMoveSiteComponent()->getState() : 0;
}

void MapObjCollideActor::setCollideSiteState(int state) {
    if (_mapObj && _mapObj->getMoveSiteComponent()) _mapObj->getMoveSiteComponent()->setState(state);
}

void MapObjCollideActor::reFindCollideSitePath(int giveUp) {
    if (_mapObj && _mapObj->getMoveSiteComponent()) _mapObj->getMoveSiteComponent()->reFindPath(giveUp != 0);
}

// A holder is tested first and its answer is final, even when it holds null.
MapGridCollideActor* MapObjCollideActor::collideActorOf(const engine::Node* node) {
    if (!node) return nullptr;
    if (auto* holder = dynamic_cast<MapObjCollideActorHolder*>(node->getUserObject()))
        return holder->getHeldCollideActor();
    return dynamic_cast<MapGridCollideActor*>(node->getUserObject());
}

// Narrower than collideActorOf: a user object that implements only MapGridCollideActor is found
// there but gives null here.
MapObjCollideActor* MapObjCollideActor::fromNode(const engine::Node* node) {
    if (!node) return nullptr;
    if (auto* holder = dynamic_cast<MapObjCollideActorHolder*>(node->getUserObject()))
        return holder->getHeldCollideActor();
    return dynamic_cast<MapObjCollideActor*>(node->getUserObject());
}
