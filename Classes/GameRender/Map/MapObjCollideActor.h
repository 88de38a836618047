#pragma once
// The map-object half of an actor's collision interface: everything the collision grid asks about
// position, depth, facing, the running move and the site walk is answered from the actor's map
// object. The actor adds its id, its kind of mover, its give-up value, its areas and its interrupt
// handling, and may name the rectangles of its active obstacles, which its own site walk keeps out
// of its path searches.
//
// The actor is the user object of its map object's render node; the movement components find it
// there.
#include <vector>

#include "GameRender/Map/Path/MapGridCollideActor.h"

class MapObjBase;
class MapObjCollideActor;

// A node's user object that stands for an actor without being one (it points to it); the lookups
// below see through it.
class MapObjCollideActorHolder {
public:
    virtual ~MapObjCollideActorHolder() = default;
    virtual MapObjCollideActor* getHeldCollideActor() const = 0;
};

class MapObjCollideActor : public MapGridCollideActor {
public:
    void setCollideMapObj(MapObjBase* obj) { _mapObj = obj; }
    MapObjBase* getCollideMapObj() const { return _mapObj; }

    // The cell rectangles (anchor and size) of the actor's active obstacles.
    virtual void getMapObjObstructRects(std::vector<LocRect>& out) const {}

    MoveCollideData* getCollideData() override;
    engine::Node* getCollideNode() const override;
    LocRf3 getCollidePosition() const override;
    int32_t getCollideZOrder() const override;
    FaceAngle getCollideFace() const override;
    void restoreCollidePosition(const LocRf3& p, int32_t zOrder, const FaceAngle& face) override;
    void setIsActiveCollide(bool active) override;
    void saveCollidePathP() override;
    void loadCollidePathP() override;
    bool isCollideMovePaused() const override;
    void pauseCollideMove(float seconds) override;
    bool isCollideMoveStraight() const override;
    bool hasCollideSiteWalk() const override;
    int getCollideSiteState() const override;
    void setCollideSiteState(int state) override;
    void reFindCollideSitePath(int giveUp) override;

    // The actor linked to a render node (its user object, or the actor its user object holds),
    // or null.
    static MapGridCollideActor* collideActorOf(const engine::Node* node);
    static MapObjCollideActor* fromNode(const engine::Node* node);

private:
    MapObjBase* _mapObj = nullptr;
};
