#pragma once
// What the collision grid needs of an actor. The scripted actors implement it, so the map engine
// does not depend on them; tests implement it with plain fields.
#include <cstdint>
#include <iterator>
#include <map>

#include "GameRender/Map/Map45Types.h"
#include "GameRender/Map/Path/MoveCollideData.h"

namespace engine {
class Node;
}

class MapGridCollideActor {
public:
    virtual ~MapGridCollideActor() = default;

    virtual int32_t getCollideActorId() const = 0;
    // 1 or 2: which movable bit of a cell lets it walk there.
    virtual int getCollideVillType() const = 0;
    // The actor's collision record (its map object's); null when it has none.
    virtual MoveCollideData* getCollideData() = 0;
    // The actor's render node, through which move events name it; may be null.
    virtual engine::Node* getCollideNode() const = 0;

    // Where its map object stands now, with its depth and facing.
    virtual LocRf3 getCollidePosition() const = 0;
    virtual int32_t getCollideZOrder() const = 0;
    virtual FaceAngle getCollideFace() const = 0;
    // Puts the map object back after a refused step.
    virtual void restoreCollidePosition(const LocRf3& p, int32_t zOrder, const FaceAngle& face) = 0;
    virtual void setIsActiveCollide(bool active) = 0;

    // The running straight or path move's progress into and out of the record.
    virtual void saveCollidePathP() = 0;
    virtual void loadCollidePathP() = 0;
    virtual bool isCollideMovePaused() const = 0;
    virtual void pauseCollideMove(float seconds) = 0;
    // True while a straight move (not a path move) runs.
    virtual bool isCollideMoveStraight() const = 0;

    // The site walk: whether one runs, its state (0 walking, 1 blocked and re-planning), and a
    // re-plan with the actor's give-up value.
    virtual bool hasCollideSiteWalk() const = 0;
    virtual int getCollideSiteState() const = 0;
    virtual void setCollideSiteState(int state) = 0;
    virtual void reFindCollideSitePath(int giveUp) = 0;
    virtual int getCollideRespMoveFail() const = 0;

    // The damage and effect areas in cells, centre form (anchor cell and size), or
    // LocRect::INVALID for none.
    virtual LocRect getCollideDamageRect() const = 0;
    virtual LocRect getCollideEffectRect() const = 0;
    // Called on the actor whose area found `other` (hit type 2 damage, 1 effect).
    virtual void findInterruptRepeat(MapGridCollideActor* other, int hitType) = 0;
};

// The repeat guard of grid hits that an actor keeps: key -> countdown. Count down once per update
// before the area checks; a hit raises its interrupt only when its key is not in the table, so a
// hit missing in two updates in a row raises again, a gap of one update does not.

class MapGridCollideRepeatTable {
public:
    static constexpr int16_t kCountdown = 3;
    // Counts every entry down by one and removes those that reach 0.
    void countDown() {
        for (auto it = _table.begin(); it != _table.end();) it = --it->second <= 0 ? _table.erase(it) : std::next(it);
    }
    // True when the hit is new (the caller raises the interrupt); the key's countdown is 3 after.
    bool hit(int32_t key) {
        auto [it, fresh] = _table.emplace(key, kCountdown);
        it->second = kCountdown;
        return fresh;
    }
    void clear() { _table.clear(); }
    const std::map<int32_t, int16_t>& entries() const { return _table; }
    std::map<int32_t, int16_t>& entries() { return _table; }

private:
    std::map<int32_t, int16_t> _table;
};
