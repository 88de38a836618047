#pragma once
// Interval actions that move map objects in map space (LocRf3: cells relative to the grid centre
// plus a height) instead of in screen pixels: a straight line, a path of grid points, a cubic
// curve, a boomerang loop out and back, and a turn of the facing. Each runs on the render node of a
// map object and writes the object's position through the object's own setters, so the picture,
// the depth sort and the 2-D angle follow.
//
// Every move reads its set-up from a parameter record that the move component owns and reuses for
// every move of that kind; the action keeps a pointer to it and writes its progress back into it
// on every tick. The record's event function hears 1 started (inside the call that runs the
// action), 2 finished (once, as the last thing the finishing tick does, so its receiver may start
// the object's next move at once), 4 paused and 5 resumed.
//
// Timing is the engine's: the first tick after the start evaluates t = 0, later ticks add dt; an
// action of duration 0 ends on its second tick. A move with a duration of 0 or more lasts that long;
// a move with a negative duration takes length / speed; a move with neither a duration nor a
// positive speed ends on its first tick where it stands, still with its events.
#include <cstdint>
#include <functional>
#include <vector>

#include "GameRender/Map/Map45Types.h"
#include "engine/Action.h"

namespace engine {
class Node;
}
class MapObjBase;

enum eMoveActionEventType : int32_t {
    kMoveActionEvent_Start = 1,
    kMoveActionEvent_Finish = 2,
    kMoveActionEvent_Break = 3,  // raised by the move component when it stops an action
    kMoveActionEvent_Pause = 4,
    kMoveActionEvent_Resume = 5,
};

// Face types of straight and rang moves.
enum eMoveFaceType : int32_t {
    kMoveFace_Along = 0,    // face along the move
    kMoveFace_Keep = 1,     // keep the facing
    kMoveFace_Tangent = 2,  // mirror and rotate the node along the on-screen direction
    kMoveFace_Spin = 3,     // spin (rang moves only; a straight move keeps its facing)
};

using MoveActionEventFn = std::function<void(eMoveActionEventType, engine::Node*, int32_t)>;
using LocRf3ToPosLFn = std::function<PosL(const LocRf3&)>;
using PosLToLocRf3Fn = std::function<LocRf3(const PosL&)>;

// The timing fields every record shares, written at set-up and read back by the move component.
struct MoveParamTiming {
    float duration = 0.f;       // seconds; negative: the speed decides
    float speed = 0.f;          // written back when a duration is given
    float length = 0.f;         // LocRf3 units
    float startProgress = 0.f;  // the progress at set-up
    float totalDuration = 0.f;
    float remainingDuration = 0.f;  // the action's own duration
    float progress = 0.f;           // 0..1, rewritten every tick
    float remainingFraction = 0.f;  // 1 - start progress
    MoveActionEventFn eventFn;

    void resetTiming() {
        duration = speed = length = startProgress = totalDuration = remainingDuration = progress = 0.f;
        remainingFraction = 0.f;
    }
};

struct LocRf3MoveToParam : MoveParamTiming {
    LocRf3 from;
    LocRf3 to;
    LocRf3 delta;  // to - from, computed at set-up
    int32_t faceType = kMoveFace_Along;
    int32_t moveId = 0;
    LocRf3ToPosLFn screenFn;
    bool savedLockFace = false;

    void reset() { *this = LocRf3MoveToParam(); }
};

struct LocRf3PathToParam : MoveParamTiming {
    int32_t pathId = 0;
    int32_t pointCount = 0;
    LocRf3 from;
    LocRf3 to;
    std::vector<LocRf> points;  // the densified path, LocRf

    // Keeps the points' storage for the next path.
    void reset() {
        resetTiming();
        eventFn = nullptr;
        pathId = 0;
        pointCount = 0;
        from = to = LocRf3();
        points.clear();
    }
};

// A cubic segment: first control point, second control point, end point. The first item of a list
// holds the start point (only its end point is read).
struct BezierCurveItem3d {
    LocRf3 c1;
    LocRf3 c2;
    LocRf3 end;
    constexpr bool operator==(const BezierCurveItem3d& o) const { return c1 == o.c1 && c2 == o.c2 && end == o.end; }
};

struct LocRf3BezierToParam : MoveParamTiming {
    enum eFaceType : int32_t {
        kFace_Keep = 0,
        kFace_Along = 1,    // along last end point minus first end point
        kFace_Tangent = 2,  // tangent facing along the curve
    };
    static constexpr int32_t kTweenQuadIn = 4;
    static constexpr int32_t kTweenQuadOut = 5;

    int32_t moveId = 0;
    int32_t itemCount = 0;
    int32_t faceType = kFace_Keep;
    int32_t tweenType = 0;
    std::vector<BezierCurveItem3d> items;
    LocRf3ToPosLFn screenFn;

    void reset() {
        resetTiming();
        eventFn = nullptr;
        screenFn = nullptr;
        moveId = itemCount = faceType = tweenType = 0;
    }
};

struct LocRf3RangToParam : MoveParamTiming {
    float spinRate = 0.f;  // degrees per second
    LocRf3 from;
    LocRf3 to;
    LocRf3 delta;
    PosL lastScreen;  // the screen point of the previous tick
    int32_t faceType = kMoveFace_Keep;
    int32_t moveId = 0;
    LocRf3ToPosLFn screenFn;
    PosLToLocRf3Fn groundFn;
    bool savedLockFace = false;

    void reset() { *this = LocRf3RangToParam(); }
};

// What the three pausable moves and the rang move share: the target map object, the ended flag
// and the events.
class LocRf3MoveActionBase : public engine::ActionInterval {
public:
    static constexpr float kMinDuration = 1.1920929e-07f;

    void startWithTarget(engine::Node* target) override;
    void step(float dt) override;
    void update(float t) override;

    // Pausable moves: a negative time holds the pause until resume.
    virtual void pause(float seconds);
    virtual void resume();
    virtual bool isPaused() const { return _paused; }

    MapObjBase* getTargetObj() const { return _obj; }
    engine::Node* getNode() const { return _node; }
    bool isEnded() const { return _ended; }
    // Set when the set-up found neither a duration nor a positive speed.
    bool isEndAtOnce() const { return _endAtOnce; }

protected:
    // Shared set-up of the timing fields; the action's duration becomes the remaining duration.
    bool setupTiming(MoveParamTiming* rec, bool noExtent);
    virtual MoveParamTiming* timing() const = 0;
    virtual int32_t eventId() const = 0;
    // The kind's start and evaluation (progress already written into the record).
    virtual void onStart() {}
    virtual void onTick(float t, float progress) {}
    // Runs just before event 2 (restores the lock-face flag where a move set it).
    virtual void onEnd() {}
    virtual bool pausable() const { return true; }
    void raise(eMoveActionEventType type);

    MapObjBase* _obj = nullptr;
    engine::Node* _node = nullptr;
    bool _paused = false;
    float _pauseTimer = -1.f;
    bool _ended = false;
    bool _endAtOnce = false;
};

// A straight line from the record's from to its to.
class LocRf3MoveTo : public LocRf3MoveActionBase {
public:
    static LocRf3MoveTo* create(float duration, LocRf3MoveToParam* record);
    bool initWithParam(LocRf3MoveToParam* record);
    LocRf3MoveTo* clone() const override;
    LocRf3MoveTo* reverse() const override { return nullptr; }

    LocRf3MoveToParam* getParam() const { return _param; }
    // The position dt seconds later (not clamped to the target).
    LocRf3 getNextLocRf3(float dt) const;
    LocRf3 calcNextPosAndFace(float progress) const;
    void bind2dTangentFace(const LocRf3& a, const LocRf3& b);
    static void calc2dTangentFace(const engine::Vec2& v, int& sign, float& angle);
    LocRf3 getFace() const { return _param ? _param->delta : LocRf3(); }

protected:
    MoveParamTiming* timing() const override { return _param; }
    int32_t eventId() const override { return _param ? _param->moveId : 0; }
    void onStart() override;
    void onTick(float t, float progress) override;
    void onEnd() override;

private:
    LocRf3MoveToParam* _param = nullptr;
};

// A list of LocRf points, each segment taking the same share of the time.
class LocRf3PathTo : public LocRf3MoveActionBase {
public:
    static LocRf3PathTo* create(float duration, LocRf3PathToParam* record);
    bool initWithParam(LocRf3PathToParam* record);
    LocRf3PathTo* clone() const override;
    LocRf3PathTo* reverse() const override { return nullptr; }

    LocRf3PathToParam* getParam() const { return _param; }
    LocRf getNextLocRf(float dt) const;
    // The position at the progress and the direction of its segment.
    LocRf calcNextPosAndFace(float progress, engine::Vec2* direction) const;

protected:
    MoveParamTiming* timing() const override { return _param; }
    int32_t eventId() const override { return _param ? _param->pathId : 0; }
    void onStart() override;
    void onTick(float t, float progress) override;

private:
    LocRf3PathToParam* _param = nullptr;
};

// A cubic curve in 3-D (drops and jumps).
class LocRf3BezierTo : public LocRf3MoveActionBase {
public:
    static LocRf3BezierTo* create(float duration, LocRf3BezierToParam* record);
    // Refuses a record with fewer than two items.
    bool initWithParam(LocRf3BezierToParam* record);
    LocRf3BezierTo* clone() const override;
    LocRf3BezierTo* reverse() const override { return nullptr; }

    LocRf3BezierToParam* getParam() const { return _param; }
    // The cubic point at p from start over the item (c1, c2, end).
    static void calcBezierCurvePoint(float p, const LocRf3& start, const BezierCurveItem3d& item, LocRf3& out);
    static float calcBezierCurveLength(const std::vector<BezierCurveItem3d>& items);
    // The point at p over the whole list: each segment an equal share (a list of two items is
    // the one segment).
    LocRf3 calcNextPosAndFace(float p) const;
    void bind2dTangentFace(const LocRf3& a, const LocRf3& b);
    LocRf3 getFace() const;

protected:
    MoveParamTiming* timing() const override { return _param; }
    int32_t eventId() const override { return _param ? _param->moveId : 0; }
    void onStart() override;
    void onTick(float t, float progress) override;

private:
    LocRf3BezierToParam* _param = nullptr;
};

// A loop that leaves the start, swings out toward the target and comes back (R = 100 px).
class LocRf3RangTo : public LocRf3MoveActionBase {
public:
    static constexpr float kRadius = 100.f;

    static LocRf3RangTo* create(float duration, LocRf3RangToParam* record);
    bool initWithParam(LocRf3RangToParam* record);
    LocRf3RangTo* clone() const override;
    LocRf3RangTo* reverse() const override { return nullptr; }

    void pause(float) override {}
    void resume() override {}
    bool isPaused() const override { return false; }

    LocRf3RangToParam* getParam() const { return _param; }
    // k = R / tan(|asin(R / D)|), the tangent length from A to a circle of radius R around B; out
    // gets |asin(R / D)| - atan2(B - A). R / D is taken as at most 1.
    static float calcRang_A_Theta(const PosL& a, const PosL& b, float& out, float r);
    static float calcRang_Length(const PosL& a, const PosL& b, float r);
    // The loop's screen point at eased progress q; matrix gets its rotation and translation.
    static PosL calcRang_Pos_2(float q, const PosL& a, const PosL& b, float matrix[16], float r);
    // The loop's half-length and marker fraction for a distance.
    static void calcRangShape(float distance, float& halfLength, float& marker);
    // The position at progress p; rotation gets the node's angle for face types 2 and 3.
    LocRf3 calcNextPosAndFace(float p, float* rotation);

protected:
    MoveParamTiming* timing() const override { return _param; }
    int32_t eventId() const override { return _param ? _param->moveId : 0; }
    bool pausable() const override { return false; }
    void onStart() override;
    void onTick(float t, float progress) override;
    void onEnd() override;

private:
    LocRf3RangToParam* _param = nullptr;
    float _matrix[16] = {};
};

// Turns the object's facing by an angle over the duration (its fixed angle, sector by sector).
class LocRf3RotateBy : public engine::ActionInterval {
public:
    static LocRf3RotateBy* create(float duration, float angle);
    bool initWithDurationAngle(float duration, float angle);
    LocRf3RotateBy* clone() const override;
    LocRf3RotateBy* reverse() const override { return nullptr; }
    void startWithTarget(engine::Node* target) override;
    void update(float t) override;

private:
    float _angle = 0.f;
    float _startRaw = 0.f;
    int32_t _currentFix = 0;
    MapObjBase* _obj = nullptr;
};
