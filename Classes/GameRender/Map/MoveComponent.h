#pragma once
// Moves one map object by running one map-space action at a time on its render node (tag 10000):
// straight moves, path moves along a path it finds itself on the cell grid, Bezier curves (drops
// and jumps) and rang loops. A new move breaks the running one (event 3 with the running move's
// id); every event goes to one event function with the render node and the move id: 1 started,
// 2 finished, 3 broken, 4 paused, 5 resumed.
//
// Move ids: 1561564 marks the legs of a site walk; 100 the moves issued through MapObjBase::moveTo.
// A move with any other id than 1561564 ends a running site walk first.
//
// Path searches run the grid A* with conditions built from the cell bits. With multiple end cells
// on, a search may end anywhere in an end zone (bit 0x400); with the end-zone search also on it
// walks into the zone, keeps to it and stops at the reachable zone cell nearest the goal.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "GameRender/Map/Map45Types.h"
#include "GameRender/Map/MapActions.h"
#include "GameRender/Map/Path/MapGridAStar.h"

namespace engine {
class Node;
}
class MapObjBase;
class MapGridData;

class MoveComponent {
public:
    enum eMoveType : int32_t {
        kMove_None = 0,
        kMove_Straight = 1,
        kMove_Path = 2,
        kMove_Bezier = 3,
        kMove_Rang = 4,
    };
    enum eEventType : int32_t {
        kEvent_Start = 1,
        kEvent_Finish = 2,
        kEvent_Break = 3,
        kEvent_Pause = 4,
        kEvent_Resume = 5,
    };
    static constexpr int kActionTag = 10000;
    static constexpr int32_t kSiteLegMoveId = 1561564;
    static constexpr float kRangMinDistance = 160.f;
    static constexpr float kRangMaxDistance = 1280.f;
    static constexpr float kRangSpinRate = 720.f;

    using EventFn = std::function<void(eEventType, engine::Node*, int32_t)>;

    // The end-zone tracker of a path search.
    struct TryCloseToLocEndData {
        int32_t nearestDistance = 0;  // squared cell distance from the nearest cell to the centre
        bool entered = false;
        Loc center;
        Loc nearest;
        void reset() { *this = TryCloseToLocEndData(); }
        void setLocEndCenter(int16_t x, int16_t y) { center = Loc(x, y); }
        void setNearestPos(int16_t x, int16_t y) {
            nearest = Loc(x, y);
            int dx = int(x) - int(center.x);
            int dy = int(y) - int(center.y);
            nearestDistance = dx * dx + dy * dy;
        }
        // The end test of a search that, once inside the end zone (cells with the end-zone bit),
        // walks in it as close to the centre as it gets: the first zone cell empties the search's
        // open list; a nearer cell is recorded and the search goes on; a farther one ends it at
        // the recorded cell.
        const Loc* approach(const MapGridData& grid, MapGridAStar& astar, const Loc& cell);
    };

    MoveComponent();
    ~MoveComponent();
    MoveComponent(const MoveComponent&) = delete;
    MoveComponent& operator=(const MoveComponent&) = delete;

    void init(MapObjBase* owner) { _owner = owner; }
    MapObjBase* getOwner() const { return _owner; }
    void setMapGridData(MapGridData* grid) { _grid = grid; }
    MapGridData* getMapGridData() const { return _grid; }
    void setMapGridAStar(MapGridAStar* astar) { _astar = astar; }
    MapGridAStar* getMapGridAStar() const { return _astar; }
    void setIsEnableMultipleLocEnd(bool on) { _multipleLocEnd = on; }
    bool getIsEnableMultipleLocEnd() const { return _multipleLocEnd; }
    void setMoveComponentEventCallback(const EventFn& fn) { _eventFn = fn; }
    // Called by the owner every frame; nothing to do.
    void update(float dt) {}

    // ---- moves ----
    void moveTo(const LocRf3& target, int32_t moveId, float duration, float speed, int32_t faceType);
    // False when no path was found; the running move then goes on.
    bool pathTo(const LocRf3& target, int32_t moveId, bool avoid, bool zone, float duration, float speed);
    void bezierTo(const std::vector<BezierCurveItem3d>& items, int32_t moveId, float duration, float speed,
                  int32_t faceType, int32_t tweenType);
    void dropTo(const LocRf3& target, int32_t moveId, float duration, float speed);
    void paraTo(const LocRf3& target, float height, int32_t moveId, float duration, float speed, int32_t faceType);
    void rangTo(const LocRf3& target, int32_t moveId, float duration, float speed, int32_t faceType);
    // Start from a prepared record (a record other than the component's own replaces it and is
    // owned from then on). No break is reported.
    void moveTo_new(LocRf3MoveToParam* param);
    void pathTo_new(LocRf3PathToParam* param);
    void bezierTo_new(LocRf3BezierToParam* param);
    void rangTo_new(LocRf3RangToParam* param);
    // Stops the running move and reports event 3; nothing without one.
    void moveBreak();

    static void calcBezierDropCurve(const LocRf3& from, const LocRf3& to, std::vector<BezierCurveItem3d>& items);
    static void calcBezierParaCurve(const LocRf3& from, const LocRf3& to, float height,
                                    std::vector<BezierCurveItem3d>& items);
    std::vector<BezierCurveItem3d>& getBezierCurveItem3d() { return _bezierParam->items; }
    bool find_path(const LocRf3& from, const LocRf3& to, bool avoid, std::vector<Locf>& path, float& cost,
                   bool multiple, bool zone);

    // ---- control and queries ----
    // Straight and path moves only.
    void pause(float seconds);
    void resume();
    bool isPaused() const;
    float getMoveDuration() const;
    bool getIsMoveComponentStart() const { return _moveType != kMove_None; }
    int32_t getMoveType() const { return _moveType; }
    LocRf3MoveToParam* getMoveToParam() const { return _moveParam.get(); }
    LocRf3PathToParam* getPathToParam() const { return _pathParam.get(); }
    LocRf3BezierToParam* getBezierToParam() const { return _bezierParam.get(); }
    LocRf3RangToParam* getRangToParam() const { return _rangParam.get(); }
    const std::vector<Locf>& get_last_path() const { return _lastPath; }
    float get_last_path_cost() const { return _lastPathCost; }
    const TryCloseToLocEndData& getTryCloseToLocEndData() const { return *_tracker; }
    MapGridAStar::SearchParam& getSearchParam() { return *_searchParam; }
    Loc getLoc() const;
    Loc getNextLoc() const;
    uint16_t findLoc(int x, int y) const;

    // What every record's event function is bound to.
    void onMoveActionEventCallback(eMoveActionEventType event, engine::Node* node, int32_t id);
    void onMoveComponentEvent(eMoveActionEventType event, engine::Node* node, int32_t id) {
        onMoveActionEventCallback(event, node, id);
    }

    // Unused helpers kept for the editor.
    static void convert_path_loc_to_path_face(const std::vector<Loc>& cells, std::vector<engine::Vec2>& faces,
                                              const engine::Vec2& firstFace);
    static bool fix_path_face_dither(std::vector<engine::Vec2>& faces);

private:
    void breakFor(int32_t moveId);
    void stopRunning();
    void report(eEventType type, engine::Node* node, int32_t id);
    MoveActionEventFn boundEventFn();
    LocRf3ToPosLFn boundScreenFn() const;
    engine::Node* renderNode() const;
    void runOnRender(engine::Action* action);
    // Common start of the four moves: collision path reset, running move stopped, type set, and
    // (for straight and Bezier moves) the facing refreshed. False without an owner.
    bool beginMove(int32_t moveType, bool refreshFacing);
    // Starts a move of the given kind with its parameters (kept in `slot`, which takes ownership
    // unless it holds them already) as the action Move; nothing for no parameters.
    template <class Move, class Param>
    void startMove(int32_t moveType, bool refreshFacing, Param* param, std::unique_ptr<Param>& slot);
    LocRf3MoveActionBase* runningAction() const;

    MapObjBase* _owner = nullptr;
    int32_t _moveType = kMove_None;
    MapGridData* _grid = nullptr;
    MapGridAStar* _astar = nullptr;
    std::unique_ptr<MapGridAStar::SearchParam> _searchParam;
    std::unique_ptr<TryCloseToLocEndData> _tracker;
    EventFn _eventFn;
    std::unique_ptr<LocRf3MoveToParam> _moveParam;
    std::unique_ptr<LocRf3PathToParam> _pathParam;
    std::unique_ptr<LocRf3BezierToParam> _bezierParam;
    std::unique_ptr<LocRf3RangToParam> _rangParam;
    std::vector<Locf> _lastPath;
    float _lastPathCost = 0.f;
    bool _multipleLocEnd = false;
    Loc _goalCell;  // the cells the goal conditions hand back
    Loc _endCell;
};
