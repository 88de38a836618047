#pragma once
// The collision grid: the boxes of the moving actors on the cell grid, the step rule that accepts
// or refuses each step of a registered actor, the infect-obstruct marks around refused actors,
// obstruct rectangles, and the damage and effect area checks.
//
// Boxes are kept twice: as bits 0x4 (centre cell) and 0x8 (other cells) on the grid, which the
// path searches read, and in a spatial index of 8 x 8 cell buckets, which the area queries read.
//
// Step rule (onMapObjStateChange, for each step of a registered actor): the tested position is
// recorded; while the actor's move is paused nothing else happens. A step that stays in the
// accepted centre cell, or whose box at the new cell meets no other box, is accepted: the box
// moves, and position, cell, depth, facing, box size and the move's progress are recorded. A
// refused step records the refused cell, puts the actor back at the accepted position, depth and
// facing with the progress saved there, marks its area with bit 0x80 and then:
//   - on a site walk, villType 2: site state 0 and the move paused 0.2 s;
//   - on a site walk in state 1: a re-plan with the actor's give-up value;
//   - on a site walk in state 0: state 1, then a re-plan when a free walkable cell beside both the
//     actor's cell and the refused one offers a way around, else the move paused (50 + random 0..49) / 100 s;
//   - without a site walk: the move paused 0.2 s (0.1 s for a 1 x 1 box moving straight).
//
// The 0x80 marks count how many actors marked a cell and remember whether the cell held the bit
// before, so taking one actor's mark away restores exactly what the cells held.
//
// Area checks collect the ids of the actors found first and then look each one (and the area's
// owner) up again before every call, since an interrupt may remove actors.
#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "GameRender/Map/Map45Types.h"
#include "GameRender/Map/Path/MapGridCollideActor.h"

class Map45SpaceView;
class MapGridData;

namespace engine {
class Node;
}

class MapGridCollideMgr {
public:
    static constexpr int kBucketShift = 3;  // 8 x 8 cells a bucket
    static constexpr int kHitEffect = 1;
    static constexpr int kHitDamage = 2;
    static constexpr int kMoveIdSiteLeg = 1561564;
    static constexpr float kPauseRefused = 0.2f;
    static constexpr float kPauseRefusedStraight = 0.1f;

    MapGridCollideMgr() = default;
    ~MapGridCollideMgr();
    MapGridCollideMgr(const MapGridCollideMgr&) = delete;
    MapGridCollideMgr& operator=(const MapGridCollideMgr&) = delete;

    void init(Map45SpaceView* view, MapGridData* grid);
    void update(float dt) {}
    MapGridData* getGrid() const { return _grid; }

    // ---- movers ----
    // Registers the actor and places its box at its position; false (nothing registered) when
    // another box is there, the actor has no record, no box size or its id is registered.
    bool onMapObjStateInit_Move(MapGridCollideActor* actor);
    void onMapObjStateRemove_Move(MapGridCollideActor* actor);
    // The step rule for the actor's current position; true when accepted.
    bool onMapObjStateChange(MapGridCollideActor* actor);
    // The per-update move check: the step rule for where the actor stands now.
    void onMapObjStateUpdate_Move(MapGridCollideActor* actor) { onMapObjStateChange(actor); }
    void onMapObjStateUpdate_Damage(MapGridCollideActor* actor);
    void onMapObjStateUpdate_Effect(MapGridCollideActor* actor);
    // Move events of site legs: on 2 (finished), 3 (broken) and 5 (resumed) the actor's
    // infect-obstruct state is cleared.
    void onMoveComponentCallback(int event, engine::Node* node, int moveId);
    void clearInfectObstruct(MapGridCollideActor* actor);

    MapGridCollideActor* findActor(int32_t id) const;
    bool isRegistered(const MapGridCollideActor* actor) const;
    // The centre cell of a position (LocRf3's ground part plus the grid centre, floored).
    Loc cellOf(const LocRf3& p) const;

    // ---- bits ----
    // The rectangle read as anchor cell and size: the anchor cell gets centreBit, the others
    // otherBit (one bit for all when both are equal). Cells off the grid are left out.
    void addBitsRect(uint16_t centreBit, uint16_t otherBit, const LocRect& rect);
    void removeBitsRect(uint16_t centreBit, uint16_t otherBit, const LocRect& rect);
    bool checkIsInSpecifyPathObstruct(int x, int y, int villType) const;
    static void find_locs_minP_maxP_byAp(int x, int y, int width, int height, Loc& minP, Loc& maxP);
    // Sets or clears a bit in the cells of the rectangle (corner and extent when cornerForm, else
    // anchor and size).
    void onObstructCreate(uint16_t bit, bool cornerForm, const LocRect& rect);
    void onObstructRemove(uint16_t bit, bool cornerForm, const LocRect& rect);

    // ---- area queries ----
    // Append the ids of the boxes (actors and test dummies) that meet the rectangle of anchor
    // (x, y) and size (w, h), ascending and each once. The forms differ only in how they look:
    // the bucket index, or (nohash) every box.
    void findMapObjIsIntersectRect(int x, int y, int w, int h, std::vector<int32_t>& out) const;
    void findMapObjIsIntersectRect_arrays(int x, int y, int w, int h, std::vector<int32_t>& out) const;
    void findMapObjIsIntersectRect_arrays_fast(int x, int y, int w, int h, std::vector<int32_t>& out) const;
    void findMapObjIsIntersectRect_fast_nohash(int x, int y, int w, int h, std::vector<int32_t>& out) const;

    // ---- developer test table ----
    void clean_test_loc_to_vill();
    void add_test_loc_to_vill(const Loc& cell, const Loc& boxSize, int32_t id);

private:
    struct Box {
        int32_t id;
        int16_t x0, y0, x1, y1;  // inclusive
    };
    struct InfectCell {
        uint16_t count;
        bool had;
    };

    static Box boxOf(int32_t id, const Loc& cell, int w, int h);
    static bool meets(const Box& a, const Box& b) {
        return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
    }
    void indexInsert(const Box& b);
    void indexRemove(const Box& b);
    void query(const Box& area, bool useIndex, std::vector<int32_t>& out) const;
    bool boxIsFree(const Box& b, int32_t selfId) const;
    void setBitsRect(uint16_t centreBit, uint16_t otherBit, const LocRect& rect, bool set);
    void markInfect(MapGridCollideActor* actor, MoveCollideData& rec);
    bool wayAroundPossible(MapGridCollideActor* actor, const MoveCollideData& rec) const;
    void areaCheck(MapGridCollideActor* actor, const LocRect& rect, int hitType);
    int64_t bucketKey(int bx, int by) const { return (int64_t(by) << 32) ^ int64_t(uint32_t(bx)); }

    Map45SpaceView* _view = nullptr;
    MapGridData* _grid = nullptr;
    std::unordered_map<int32_t, MapGridCollideActor*> _actors;
    std::unordered_map<int32_t, Box> _boxes;  // registered actors' boxes
    std::vector<Box> _testBoxes;              // developer dummies
    std::unordered_map<int64_t, std::vector<int32_t>> _buckets;
    std::map<int32_t, std::vector<int32_t>> _infectCells;  // actor -> cell indices it marked
    std::unordered_map<int32_t, InfectCell> _infect;       // cell index -> marks
    // The node each actor had when it was registered, and the actor registered with a node (-1 when
    // more than one was).
    std::unordered_map<int32_t, const engine::Node*> _nodeOf;
    std::unordered_map<const engine::Node*, int32_t> _idByNode;
};
