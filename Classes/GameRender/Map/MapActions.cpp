/*
 * Moves map objects along straight lines, point lists, cubic curves and out-and-back loops, and
 * turns their facing, as engine interval actions. For the moves, the kind's init computes the
 * extent in a record the caller owns, setupTiming turns it into a run time, and each tick maps the
 * engine's t to a progress that onTick turns into a position on the object. The record is live
 * shared state: set-up and ticks write into it, so it must outlive the action, and setting up
 * another action on it rewrites the timing of the first. LocRf3RotateBy stands apart, with no
 * record and no events.
 */
#include "GameRender/Map/MapActions.h"

#include <algorithm>
#include <cmath>

#include "GameRender/Map/Map45Space.h"
#include "GameRender/Map/MapObjBase.h"
#include "engine/Node.h"

namespace {
constexpr float kRadToDeg = 57.29578f;
constexpr float kPi = 3.14159265358979f;

// An exact comparison: a tiny but nonzero delta still counts as a real move.
bool isZero(const LocRf3& v) { return v.x == 0.f && v.y == 0.f && v.z == 0.f; }

engine::Vec2 rotate(const engine::Vec2& v, float w) {
    float c = std::cos(w);
    float s = std::sin(w);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

// The progress the move will have dt seconds after the last tick.
float predictProgress(const MoveParamTiming& r, float dt) {
    // The rest of the move is spread evenly over the remaining seconds: from progress 0.25 with
    // 0.75 left over 3 s, a dt of 1 s gives 0.5. The total duration is the fallback when no time
    // remains, as after a set-up at progress 1.
    if (r.remainingDuration > 0.f) return r.progress + r.remainingFraction * dt / r.remainingDuration;
    if (r.totalDuration > 0.f) return r.startProgress + dt / r.totalDuration;
    return 1.f;
}
}  // namespace

// ---- shared ----

bool LocRf3MoveActionBase::setupTiming(MoveParamTiming* rec, bool noExtent) {
    if (!rec) return false;
    // The progress already in the record is where the move starts, so it must be set before the
    // init. With progress 0.25, length 8, speed 2 and a negative duration, the remaining time is
    // 0.75 * 8 / 2 = 3 s and the total 4 s.
    float p0 = rec->progress;
    rec->startProgress = p0;
    rec->remainingFraction = 1.f - p0;
    float d = rec->duration;
    float v = rec->speed;
    float len = rec->length;
    _endAtOnce = false;
    if (noExtent) {
        rec->remainingDuration = d >= 0.f ? (1.f - p0) * d : 0.f;
        rec->totalDuration = d >= 0.f ? d : 0.f;
    } else if (d >= 0.f) {
        // A given duration covers what is left of the move and is not scaled by the start
        // progress; the speed is written back from it. Zero skips the division.
        rec->remainingDuration = d;
        if (d > 0.f) rec->speed = len / d;
        rec->totalDuration = d;
    } else if (v > 0.f) {
        rec->remainingDuration = (1.f - p0) * len / v;
        rec->totalDuration = len / v;
    } else {
        // Neither a duration nor a speed: the move could never progress. It ends on its first
        // tick where the object stands.
        rec->remainingDuration = 0.f;
        rec->totalDuration = 0.f;
        _endAtOnce = true;
    }
    return initWithDuration(rec->remainingDuration);
}

void LocRf3MoveActionBase::raise(eMoveActionEventType type) {
    MoveParamTiming* rec = timing();
    if (!rec || !rec->eventFn) return;
    // A copy: the receiver may start the next move, which rebinds the record's function.
    MoveActionEventFn fn = rec->eventFn;
    int32_t id = eventId();
    fn(type, _node, id);
}

void LocRf3MoveActionBase::startWithTarget(engine::Node* target) {
    engine::ActionInterval::startWithTarget(target);
    _node = target;
    // Null when the target is not a map object. The kinds then place nothing, while the timing and
    // the events still run.
    _obj = dynamic_cast<MapObjBase*>(target);
    _ended = false;
    // The facing is set before event 1 goes out, so its receiver already sees the object turned.
    onStart();
    raise(kMoveActionEvent_Start);
}

void LocRf3MoveActionBase::step(float dt) {
    auto tick = [this](float d) {
        if (_endAtOnce) {
            _firstTick = false;
            _elapsed = _duration;
            _done = true;
            update(1.f);
        } else {
            engine::ActionInterval::step(d);
        }
    };
    // A negative timer holds until resume; otherwise each step uses it up. After pause(0.5) with
    // ticks of 0.2 s the timer goes 0.3, 0.1, -0.1, and the third tick ends the pause.
    if (_paused && pausable()) {
        if (_pauseTimer < 0.f) return;
        _pauseTimer -= dt;
        if (_pauseTimer >= 0.f) return;
        // The pause is over: one tick places the object, then the time is put back so the move
        // goes on from where it was held.
        float elapsed = _elapsed;
        bool first = _firstTick;
        MoveParamTiming* rec = timing();
        float progress = rec ? rec->progress : 0.f;
        tick(dt);
        if (_ended) return;  // the move finished on that tick (its receiver may have moved on)
        _elapsed = elapsed;
        _firstTick = first;
        _done = false;
        if (rec) rec->progress = progress;
        // Code called during the tick may already have resumed the move; the test keeps event 5
        // from being raised twice.
        if (_paused) {
            _paused = false;
            _pauseTimer = 0.f;
            raise(kMoveActionEvent_Resume);
        }
        return;
    }
    tick(dt);
}

void LocRf3MoveActionBase::update(float t) {
    MoveParamTiming* rec = timing();
    if (!rec) return;
    // Maps the action's own t onto what was left at set-up: with start progress 0.25, t = 0.5
    // gives 0.25 + 0.75 * 0.5 = 0.625.
    float progress = _endAtOnce ? 1.f : rec->startProgress + rec->remainingFraction * t;
    rec->progress = progress;
    if (!_endAtOnce) onTick(t, progress);
    if (progress >= 1.f && !_ended) {
        _ended = true;
        // Must run before the event: the receiver may refill this same record for the next move,
        // and onEnd would then restore the lock flag of that move instead of this one.
        onEnd();
        raise(kMoveActionEvent_Finish);  // the last thing the tick does
    }
}

void LocRf3MoveActionBase::pause(float seconds) {
    // A second call while paused replaces the time left and raises the event again.
    _paused = true;
    _pauseTimer = seconds;
    raise(kMoveActionEvent_Pause);
}

void LocRf3MoveActionBase::resume() {
    if (!_paused) return;
    _paused = false;
    _pauseTimer = 0.f;
    raise(kMoveActionEvent_Resume);
}

// ---- straight ----

LocRf3MoveTo* LocRf3MoveTo::create(float, LocRf3MoveToParam* record) {
    // The float argument is ignored, since the time comes from the record. If the init fails, the
    // new action is deleted and the result is null.
    auto* a = new LocRf3MoveTo();
    if (!a->initWithParam(record)) {
        delete a;
        return nullptr;
    }
    a->autorelease();
    return a;
}

bool LocRf3MoveTo::initWithParam(LocRf3MoveToParam* record) {
    if (!record) return false;
    _param = record;
    // The length has to be in the record before setupTiming reads it. From (1, 2, 0) to (4, 6, 0)
    // the delta is (3, 4, 0) and the length 5.
    record->delta = record->to - record->from;
    record->length = record->delta.length();
    return setupTiming(record, isZero(record->delta));
}

// The clone shares the record, and its set-up takes the record's current progress as its start.
LocRf3MoveTo* LocRf3MoveTo::clone() const { return create(0.f, _param); }

void LocRf3MoveTo::onStart() {
    if (!_obj) return;
    if (_param->faceType == kMoveFace_Along) {
        _obj->setFaceAngle(_param->delta);
        _obj->playActMov();
    } else if (_param->faceType == kMoveFace_Tangent) {
        _obj->setFaceAngle(0);
        _obj->playActMov();
        // The previous lock flag is kept in the record so that onEnd can put it back.
        _param->savedLockFace = _obj->getIsLockFace();
        _obj->setIsLockFace(true);
        bind2dTangentFace(_obj->getLocRf3(), _param->to);
    }
}

void LocRf3MoveTo::onTick(float, float progress) {
    if (!_obj || isZero(_param->delta)) return;
    _obj->setLocRf3(calcNextPosAndFace(progress));
}

void LocRf3MoveTo::onEnd() {
    if (_obj && _param->faceType == kMoveFace_Tangent) _obj->setIsLockFace(_param->savedLockFace);
}

LocRf3 LocRf3MoveTo::calcNextPosAndFace(float progress) const { return _param->from + _param->delta * progress; }

LocRf3 LocRf3MoveTo::getNextLocRf3(float dt) const {
    if (!_param) return LocRf3();
    if (isZero(_param->delta)) return _param->to;
    return calcNextPosAndFace(predictProgress(*_param, dt));
}

void LocRf3MoveTo::bind2dTangentFace(const LocRf3& a, const LocRf3& b) {
    // The direction is measured between the projected points, because the node's mirror and
    // rotation apply on screen and not in map cells. Equal points have no direction and leave the
    // node as it is.
    if (a == b || !_node || !_param || !_param->screenFn) return;
    engine::Vec2 d = _param->screenFn(b) - _param->screenFn(a);
    int sign = 1;
    float angle = 0.f;
    calc2dTangentFace(d, sign, angle);
    // Taking the absolute value first keeps the size of the scale and stops an earlier mirror from
    // flipping the sign again.
    float sx = std::fabs(_node->getScaleX());
    _node->setScaleX(sign < 0 ? -sx : sx);
    _node->setRotation(angle);
}

void LocRf3MoveTo::calc2dTangentFace(const engine::Vec2& v, int& sign, float& angle) {
    // A leftward direction is mirrored and turned by a further 180 degrees, so the picture does
    // not end up upside down. (1, 1) gives sign 1 and -45; (-1, 1) gives sign -1 and -135 + 180 =
    // 45.
    sign = v.x < 0.f ? -1 : 1;
    angle = -std::atan2(v.y, v.x) * kRadToDeg;
    if (sign < 0) angle += 180.f;
}

// ---- path ----

LocRf3PathTo* LocRf3PathTo::create(float, LocRf3PathToParam* record) {
    auto* a = new LocRf3PathTo();
    if (!a->initWithParam(record)) {
        delete a;
        return nullptr;
    }
    a->autorelease();
    return a;
}

bool LocRf3PathTo::initWithParam(LocRf3PathToParam* record) {
    if (!record) return false;
    _param = record;
    // Unlike the straight move, the path takes its length from the caller.
    bool noExtent = record->length <= 0.f || record->points.empty();
    if (noExtent) record->length = 0.f;
    // A lone point is doubled so that the list forms one segment of zero extent; the count is
    // taken afterwards and includes the copy.
    if (record->points.size() == 1) record->points.push_back(record->points[0]);
    record->pointCount = int32_t(record->points.size());
    return setupTiming(record, noExtent);
}

LocRf3PathTo* LocRf3PathTo::clone() const { return create(0.f, _param); }

LocRf LocRf3PathTo::calcNextPosAndFace(float p, engine::Vec2* direction) const {
    const auto& pts = _param->points;
    size_t n = pts.size();
    if (direction) *direction = engine::Vec2();
    if (n == 0) return LocRf();
    if (n == 1) return pts[0];
    // n points make n - 1 segments of equal share. With 5 points and p = 0.6, m * p = 2.4 picks
    // segment 2 to 3, and the fraction within it is (0.6 - 0.5) / 0.25 = 0.4. At p = 1 or beyond,
    // i and j are both the last index, so s is 0 and the result is the last point with a zero
    // direction.
    float m = float(n - 1);
    float fi = std::trunc(m * p);
    size_t i = fi <= 0.f ? 0 : (fi >= float(n) ? n - 1 : size_t(fi));
    if (i >= n) i = n - 1;
    size_t j = i < n - 1 ? i + 1 : n - 1;
    const LocRf& a = pts[i];
    const LocRf& b = pts[j];
    float s = float(j) / m - float(i) / m;
    if (direction) *direction = b - a;
    if (s == 0.f) return a;
    return a + (b - a) * ((p - float(i) / m) / s);
}

LocRf LocRf3PathTo::getNextLocRf(float dt) const {
    if (!_param) return LocRf();
    return calcNextPosAndFace(predictProgress(*_param, dt), nullptr);
}

void LocRf3PathTo::onStart() {
    if (!_obj) return;
    // The first facing aims at the fourth point, so shorter lists start with the facing unchanged,
    // as does a move set up part of the way along.
    if (_param->length != 0.f && _param->points.size() >= 4 && _param->startProgress == 0.f) {
        _obj->setFaceAngle(_param->points[3] - _obj->getLocRf());
        _obj->playActMov();
    }
}

void LocRf3PathTo::onTick(float t, float progress) {
    if (!_obj || _param->length == 0.f) return;
    engine::Vec2 dir;
    LocRf pos = calcNextPosAndFace(progress, &dir);
    // The object turns only when the segment runs at 90 degrees or more to its fixed facing, so
    // slight bends do not restart the animation. With facing (1, 0), direction (1, -1) keeps it
    // and (0, 1) turns it. The zero direction at the last point is skipped.
    if (dir != engine::Vec2() && dir.dot(_obj->getFaceAngleFixVec2()) <= 0.f) {
        _obj->setFaceAngle(dir);
        _obj->playActMov();
    }
    // The height follows t while x and y follow progress. The two differ when the move starts
    // above progress 0: the height still runs the whole way from from.z to to.z.
    float z = _param->from.z + (_param->to.z - _param->from.z) * t;
    _obj->setLocRf(pos, z);
}

// ---- Bezier ----

LocRf3BezierTo* LocRf3BezierTo::create(float, LocRf3BezierToParam* record) {
    auto* a = new LocRf3BezierTo();
    if (!a->initWithParam(record)) {
        delete a;
        return nullptr;
    }
    a->autorelease();
    return a;
}

bool LocRf3BezierTo::initWithParam(LocRf3BezierToParam* record) {
    if (!record || record->items.size() < 2) return false;
    _param = record;
    record->itemCount = int32_t(record->items.size());
    record->length = calcBezierCurveLength(record->items);
    return setupTiming(record, record->length == 0.f);
}

LocRf3BezierTo* LocRf3BezierTo::clone() const { return create(0.f, _param); }

float LocRf3BezierTo::calcBezierCurveLength(const std::vector<BezierCurveItem3d>& items) {
    // An estimate for the timing: the straight distances between end points, enlarged by a fifth.
    // Ends 5 apart give 6. Control points are not read, so a curve whose end points all coincide
    // has length 0 and is not moved.
    float sum = 0.f;
    for (size_t i = 1; i < items.size(); ++i) sum += (items[i].end - items[i - 1].end).length();
    return 1.2f * sum;
}

void LocRf3BezierTo::calcBezierCurvePoint(float p, const LocRf3& s, const BezierCurveItem3d& item, LocRf3& out) {
    float q = 1.f - p;
    out = s * (q * q * q) + item.c1 * (3.f * q * q * p) + item.c2 * (3.f * q * p * p) + item.end * (p * p * p);
}

LocRf3 LocRf3BezierTo::calcNextPosAndFace(float p) const {
    const auto& items = _param->items;
    LocRf3 out;
    if (items.size() < 2) return items.empty() ? out : items[0].end;
    size_t segments = items.size() - 1;
    if (segments == 1) {
        calcBezierCurvePoint(p, items[0].end, items[1], out);
        return out;
    }
    // Longer lists: each segment takes an equal share of the progress.
    float scaled = std::clamp(p, 0.f, 1.f) * float(segments);
    // The cap keeps p = 1 on the last segment. With 3 segments, p = 0.5 scales to 1.5, which is
    // segment 1 at 0.5; p = 1 scales to 3, which becomes segment 2 at 1, its end point.
    size_t k = std::min(size_t(scaled), segments - 1);
    calcBezierCurvePoint(scaled - float(k), items[k].end, items[k + 1], out);
    return out;
}

LocRf3 LocRf3BezierTo::getFace() const {
    if (!_param || _param->items.empty()) return LocRf3();
    return _param->items.back().end - _param->items.front().end;
}

void LocRf3BezierTo::bind2dTangentFace(const LocRf3& a, const LocRf3& b) {
    if (a == b || !_node || !_param || !_param->screenFn) return;
    engine::Vec2 d = _param->screenFn(b) - _param->screenFn(a);
    int sign = 1;
    float angle = 0.f;
    LocRf3MoveTo::calc2dTangentFace(d, sign, angle);
    float sx = std::fabs(_node->getScaleX());
    _node->setScaleX(sign < 0 ? -sx : sx);
    _node->setRotation(angle);
}

void LocRf3BezierTo::onStart() {
    if (!_obj) return;
    if (_param->faceType == LocRf3BezierToParam::kFace_Tangent) {
        _obj->setFaceAngle(0);
        _obj->playActMov();
        LocRf3 end = _param->items.empty() ? _obj->getLocRf3() : _param->items.back().end;
        bind2dTangentFace(_obj->getLocRf3(), end);
    } else if (_param->faceType == LocRf3BezierToParam::kFace_Along) {
        _obj->setFaceAngle(getFace());
        _obj->playActMov();
    }
}

void LocRf3BezierTo::onTick(float, float progress) {
    float p = progress;
    // Eases the position only; the record's progress stays linear. Halfway through the time, the
    // object is at 0.25 of the curve.
    if (_param->tweenType == LocRf3BezierToParam::kTweenQuadIn) p = p * p;
    if (!_obj || _param->length == 0.f) return;
    LocRf3 b = calcNextPosAndFace(p);
    // Has to come before the position is written: the angle is taken from the object's old
    // position to the new one, and afterwards the two would be equal.
    if (_param->faceType == LocRf3BezierToParam::kFace_Tangent) bind2dTangentFace(_obj->getLocRf3(), b);
    _obj->setLocRf3(b);
}

// ---- rang ----

LocRf3RangTo* LocRf3RangTo::create(float, LocRf3RangToParam* record) {
    auto* a = new LocRf3RangTo();
    if (!a->initWithParam(record)) {
        delete a;
        return nullptr;
    }
    a->autorelease();
    return a;
}

bool LocRf3RangTo::initWithParam(LocRf3RangToParam* record) {
    // Both functions are required because the loop is shaped in screen pixels and each point is
    // converted back to the map.
    if (!record || !record->screenFn || !record->groundFn) return false;
    _param = record;
    record->delta = record->to - record->from;
    PosL a = record->screenFn(record->from);
    PosL b = record->screenFn(record->to);
    float theta = 0.f;
    float k = calcRang_A_Theta(a, b, theta, kRadius);
    // u is the screen length of the map step (1, 1), whose map length is 1.4142137, so the factor
    // turns the pixel length of the loop into map units. With the ends 500 px apart, k is about
    // 489.9 and the loop about 2188 px; if u is 141.42, the length is about 21.88.
    float u = (record->screenFn(LocRf3(0.f, 0.f, 0.f)) - record->screenFn(LocRf3(1.f, 1.f, 0.f))).length();
    record->length = u > 0.f ? (4.f * (k - kRadius) + 628.31854f) * 1.4142137f / u : 0.f;
    return setupTiming(record, isZero(record->delta));
}

LocRf3RangTo* LocRf3RangTo::clone() const { return create(0.f, _param); }

float LocRf3RangTo::calcRang_A_Theta(const PosL& a, const PosL& b, float& out, float r) {
    engine::Vec2 d = b - a;
    float dist = d.length();
    // asin needs a ratio of at most 1, so a target nearer than r counts as being at distance r,
    // where k comes out near 0.
    float ratio = dist > 0.f ? std::min(r / dist, 1.f) : 1.f;
    float as = std::fabs(std::asin(ratio));
    float t = std::tan(as);
    float k = t != 0.f ? r / t : 0.f;
    out = as - std::atan2(d.y, d.x);
    return k;
}

float LocRf3RangTo::calcRang_Length(const PosL& a, const PosL& b, float r) {
    float theta = 0.f;
    float k = calcRang_A_Theta(a, b, theta, r);
    return 2.f * kPi * r + 4.f * (k - r);
}

void LocRf3RangTo::calcRangShape(float distance, float& halfLength, float& marker) {
    // The three ranges join without a jump: 320 gives 320 and 0.25, 480 gives 320 and 0.375, and
    // 640 gives 320 and 0.5.
    if (distance <= 320.f) {
        halfLength = distance;
        marker = 0.25f;
    } else if (distance < 640.f) {
        halfLength = 320.f;
        marker = 0.25f + 0.25f * (distance - 320.f) / 320.f;
    } else {
        halfLength = distance * 0.5f;
        marker = 0.5f;
    }
}

PosL LocRf3RangTo::calcRang_Pos_2(float q, const PosL& a, const PosL& b, float matrix[16], float r) {
    engine::Vec2 d = b - a;
    float half = 0.f;
    float marker = 0.f;
    calcRangShape(d.length(), half, marker);
    // The loop is an ellipse with half-axes half and r, and p is its point at q = marker. Tilting
    // by w puts p on the ray from a through b. At distance 800 the marker is 0.5 and p lies 800
    // from the start, so the far end of the loop falls on b.
    float am = kPi * (2.f * marker + 1.f);
    engine::Vec2 p(half * std::cos(am), -r * std::sin(am));
    engine::Vec2 c(-half, 0.f);
    float cp = (c - p).length();
    float ratio = cp > 0.f ? std::clamp(p.y / cp, -1.f, 1.f) : 0.f;
    float w = std::atan2(d.y, d.x) - std::fabs(std::asin(ratio));
    engine::Vec2 v = rotate(engine::Vec2(half, 0.f), w);
    // q = 0 and q = 1 are the same point of the ellipse, its left end, which the origin places on
    // a. The loop therefore starts and ends there.
    float aq = kPi * (2.f * q + 1.f);
    engine::Vec2 local(half * std::cos(aq), -r * std::sin(aq));
    engine::Vec2 origin = a + v;
    if (matrix) {
        // Holds the same rotation and centre as the returned point, in column order with the
        // translation at 12 and 13.
        std::fill(matrix, matrix + 16, 0.f);
        float cw = std::cos(w);
        float sw = std::sin(w);
        matrix[0] = cw;
        matrix[1] = sw;
        matrix[4] = -sw;
        matrix[5] = cw;
        matrix[10] = 1.f;
        matrix[12] = origin.x;
        matrix[13] = origin.y;
        matrix[15] = 1.f;
    }
    return origin + rotate(local, w);
}

LocRf3 LocRf3RangTo::calcNextPosAndFace(float p, float* rotation) {
    // Fast at first, slow at the end: p = 0.5 is already 0.75 of the way round the loop.
    float q = p * (2.f - p);
    PosL a = _param->screenFn(_param->from);
    PosL b = _param->screenFn(_param->to);
    PosL s = calcRang_Pos_2(q, a, b, _matrix, kRadius);
    LocRf3 pos = _param->groundFn(s);
    if (rotation) {
        if (_param->faceType == kMoveFace_Tangent) {
            // Measured from the point of the previous call, which is why lastScreen is replaced
            // only after this. The spin below uses p, not q, so it turns evenly while the object
            // slows down.
            engine::Vec2 d = s - _param->lastScreen;
            *rotation = -std::atan2(d.y, d.x) * kRadToDeg;
        } else if (_param->faceType == kMoveFace_Spin) {
            *rotation = _param->spinRate * _param->remainingDuration * p;
        }
    }
    _param->lastScreen = s;
    return pos;
}

void LocRf3RangTo::onStart() {
    if (!_obj || _param->faceType != kMoveFace_Tangent) return;
    _obj->setFaceAngle(0);
    _obj->playActMov();
    _param->savedLockFace = _obj->getIsLockFace();
    _obj->setIsLockFace(true);
}

void LocRf3RangTo::onTick(float, float progress) {
    if (!_obj || isZero(_param->delta)) return;
    float rotation = _node ? _node->getRotation() : 0.f;
    LocRf3 pos = calcNextPosAndFace(progress, &rotation);
    _obj->setLocRf3(pos);
    if (_node && (_param->faceType == kMoveFace_Tangent || _param->faceType == kMoveFace_Spin))
        _node->setRotation(rotation);
}

void LocRf3RangTo::onEnd() {
    if (_obj && _param->faceType == kMoveFace_Tangent) _obj->setIsLockFace(_param->savedLockFace);
}

// ---- turn ----

LocRf3RotateBy* LocRf3RotateBy::create(float duration, float angle) {
    auto* a = new LocRf3RotateBy();
    a->initWithDurationAngle(duration, angle);
    a->autorelease();
    return a;
}

bool LocRf3RotateBy::initWithDurationAngle(float duration, float angle) {
    _angle = angle;
    return initWithDuration(duration);
}

LocRf3RotateBy* LocRf3RotateBy::clone() const { return create(_duration, _angle); }

void LocRf3RotateBy::startWithTarget(engine::Node* target) {
    engine::ActionInterval::startWithTarget(target);
    _obj = dynamic_cast<MapObjBase*>(target);
    if (_obj) {
        // Read once at the start, because the facing set during the turn must not shift the base
        // the angle is added to.
        _startRaw = _obj->getFaceAngleRaw();
        _currentFix = _obj->getFaceAngleFix();
    }
}

void LocRf3RotateBy::update(float t) {
    if (!_target || !_obj) return;
    // Computed from the start angle each time, so no error adds up: from 0 with a turn of 180, t =
    // 0.5 converts 90. The facing and animation are touched only when the fixed angle changes, not
    // on every tick.
    int fix = Map45Space::convert_angleRaw_to_angleFix(_startRaw + _angle * t);
    if (fix == _currentFix) return;
    _currentFix = fix;
    _obj->setFaceAngle(fix);
    _obj->playActMov();
}
