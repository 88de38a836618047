/*
 * Keeps short per-finger touch histories, turns them into fling and pinch decisions, tracks zoom
 * gears with their wind factor, and moves a node after a fling. A touch-down writes the down and
 * latest lists; a move first shifts latest into previous and previous into older, then writes the
 * new positions. At lift, the fling test has to run between the enter step and the exit step,
 * because the exit step frees the finger's slots. The result can feed a fling action, whose param
 * may be shared with the caller and is then tied to one running action by its owner field.
 */
#include "Stage/TouchesPool2.h"

#include <algorithm>
#include <cmath>

#include "Common/PlatClock.h"
#include "GameRender/Map/MapCamera.h"
#include "engine/Event.h"
#include "engine/Node.h"

// ---- the touch pool ----

TouchesPool2::TouchesPool2() {
    for (Fingers& list : m_lists) list.fill(FingerData{});
    m_scratch.fill(FingerData{});
}

int64_t TouchesPool2::tick() { return _PlatWallMillis(); }

TouchesPool2::Fingers* TouchesPool2::type_to_datas(int32_t type) {
    return type >= 0 && type < kType_Count ? &m_lists[size_t(type)] : nullptr;
}

const TouchesPool2::Fingers* TouchesPool2::type_to_datas(int32_t type) const {
    return type >= 0 && type < kType_Count ? &m_lists[size_t(type)] : nullptr;
}

TouchesPool2::FingerData* TouchesPool2::find_fdatas(int32_t type, int32_t id) {
    Fingers* list = type_to_datas(type);
    // The free id is refused here; otherwise a lookup for 100 would hand out an empty slot as if
    // it were a finger.
    if (!list || id == kFreeId) return nullptr;
    for (FingerData& f : *list)
        if (f.id == id) return &f;
    return nullptr;
}

const TouchesPool2::FingerData* TouchesPool2::find_fdatas(int32_t type, int32_t id) const {
    return const_cast<TouchesPool2*>(this)->find_fdatas(type, id);
}

TouchesPool2::FingerData* TouchesPool2::get_fdatas_new(int32_t type, int32_t id) {
    if (FingerData* own = find_fdatas(type, id)) return own;
    Fingers* list = type_to_datas(type);
    if (!list) return nullptr;
    for (FingerData& f : *list)
        if (f.isFree()) return &f;
    return nullptr;
}

bool TouchesPool2::insert_fdatas(int32_t type, int32_t id, const engine::Vec2& position, int64_t time) {
    // Ids from 100 up would read as free slots (or hide behind them): such a touch is not kept.
    if (id >= kFreeId) return false;
    // Looking for the finger's own slot before a free one keeps an id at one slot per list: a
    // repeated touch overwrites its sample in place.
    FingerData* slot = get_fdatas_new(type, id);
    if (!slot) return false;
    slot->id = id;
    slot->time = time;
    slot->position = position;
    return true;
}

void TouchesPool2::remove_fdatas(int32_t type, int32_t id) {
    if (FingerData* f = find_fdatas(type, id)) *f = FingerData{};
}

void TouchesPool2::update_tick_fdatas(int32_t type, int64_t time) {
    if (Fingers* list = type_to_datas(type))
        for (FingerData& f : *list)
            if (!f.isFree()) f.time = time;
}

void TouchesPool2::set_fdatas(int32_t to, int32_t from) {
    Fingers* dst = type_to_datas(to);
    const Fingers* src = type_to_datas(from);
    if (dst && src) *dst = *src;
}

void TouchesPool2::swap_fdatas(int32_t a, int32_t b) {
    Fingers* x = type_to_datas(a);
    Fingers* y = type_to_datas(b);
    if (x && y) std::swap(*x, *y);
}

void TouchesPool2::transfer_fdatas() {
    // Older has to be filled first. In the opposite order previous would already hold the latest
    // samples, and both history lists would end up equal.
    set_fdatas(kType_Older, kType_Previous);
    set_fdatas(kType_Previous, kType_Latest);
}

double TouchesPool2::getDeltaTime(const FingerData& earlier, const FingerData& later) {
    return getDeltaTime(earlier.time, later.time);
}

// Milliseconds become seconds: 1000 and 1020 give 0.02. The result is negative when the second
// time is the smaller one.
double TouchesPool2::getDeltaTime(int64_t earlier, int64_t later) { return double(later - earlier) * 0.001; }

void TouchesPool2::sortById(int32_t type) {
    Fingers* list = type_to_datas(type);
    if (!list) return;
    // Stable, so fingers of one id (there are none) and the free slots keep their order.
    std::stable_sort(list->begin(), list->end(), [](const FingerData& a, const FingerData& b) { return a.id < b.id; });
}

void TouchesPool2::onTouchesBegan(const std::vector<engine::Touch*>& touches) {
    int64_t now = tick();
    for (engine::Touch* t : touches) {
        if (!t) continue;
        insert_fdatas(kType_Began, t->getId(), t->getLocation(), now);
        insert_fdatas(kType_Latest, t->getId(), t->getLocation(), now);
    }
    // Free slots carry id 100, above any id that is kept, so sorting also moves the gaps left by
    // lifted fingers to the end of the list.
    sortById(kType_Began);
}

void TouchesPool2::onTouchesMoved(const std::vector<engine::Touch*>& touches) {
    // The shift comes before the new positions are written, so previous still holds what was
    // latest until this move.
    transfer_fdatas();
    int64_t now = tick();
    for (engine::Touch* t : touches)
        if (t) insert_fdatas(kType_Latest, t->getId(), t->getLocation(), now);
    // Fingers that did not move get the new time too, so a resting finger's latest sample counts
    // as current at its old position.
    update_tick_fdatas(kType_Latest, now);
    sortById(kType_Began);
}

// Writes the ended list and leaves latest, previous and older as they were, so checkIsFling can
// still read the finger's history during the handler.
void TouchesPool2::onTouchesEnded_Enter(const std::vector<engine::Touch*>& touches) {
    int64_t now = tick();
    for (engine::Touch* t : touches)
        if (t) insert_fdatas(kType_Ended, t->getId(), t->getLocation(), now);
    sortById(kType_Ended);
}

void TouchesPool2::onTouchesEnded_Exit(const std::vector<engine::Touch*>& touches) {
    for (engine::Touch* t : touches) {
        if (!t) continue;
        for (int32_t type = 0; type < kType_Count; ++type) remove_fdatas(type, t->getId());
    }
}

int TouchesPool2::getTouchCount() const {
    int n = 0;
    for (const FingerData& f : m_lists[kType_Began])
        if (!f.isFree()) ++n;
    return n;
}

bool TouchesPool2::getFingers(int32_t type, int count, std::vector<FingerData>& out) const {
    const Fingers* list = type_to_datas(type);
    // An unknown list can satisfy a request for no fingers, but no other count.
    if (!list) return count == 0;
    int appended = 0;
    for (const FingerData& f : *list) {
        if (appended >= count) break;
        if (f.isFree()) continue;
        out.push_back(f);
        ++appended;
    }
    return appended == count;
}

const TouchesPool2::FingerData* TouchesPool2::findFinger(int32_t type, int) const {
    const Fingers* list = type_to_datas(type);
    if (!list) return nullptr;
    for (const FingerData& f : *list)
        if (!f.isFree()) return &f;
    return nullptr;
}

// Compares previous with older when older is filled, else latest with previous, as after a single
// move. Example: older (0, 0) at 1000 ms and previous (30, 40) at 1020 ms give direction (30, 40),
// length 50 and speed 50 / 0.02 = 2500. The direction is the raw displacement, not a unit vector.
// The outputs are untouched when the result is false.
bool TouchesPool2::checkIsFling(engine::Vec2& direction, float& speed) const {
    const FingerData* now = findFinger(kType_Latest, 0);
    const FingerData* previous = findFinger(kType_Previous, 0);
    if (!now || !previous) return false;
    const FingerData* older = findFinger(kType_Older, 0);
    const FingerData* a = older ? previous : now;
    const FingerData* b = older ? older : previous;
    // The lists are searched separately, so the two samples may belong to different fingers; their
    // distance would then mean nothing.
    if (a->id != b->id) return false;
    if (getDeltaTime(b->time, tick()) > kFlingMaxAge) return false;
    // Two samples in the same millisecond would make the speed a division by zero, and a clock set
    // back would make it negative.
    if (a->time <= b->time) return false;
    direction = a->position - b->position;
    speed = float(double(direction.length()) / getDeltaTime(*b, *a));
    return true;
}

// Both arguments are held by reference and used again in the destructor, so the pool and the touch
// vector must outlive the scope.
TouchesEndedScope::TouchesEndedScope(TouchesPool2& pool, const std::vector<engine::Touch*>& touches)
    : m_pool(pool), m_touches(touches) {
    m_pool.onTouchesEnded_Enter(m_touches);
}

TouchesEndedScope::~TouchesEndedScope() { m_pool.onTouchesEnded_Exit(m_touches); }

// ---- the pinch ----

void TouchesKeyZoom::begin(const engine::Vec2& p1, const engine::Vec2& p2) {
    m_centre = (p1 + p2) * 0.5f;
    m_threshold = m_step;
    m_distance = p1.distance(p2);
}

// With a step of 20 and a start distance of 100, 120 is not enough but 121 is a step. The
// threshold then becomes 48 measured from 121, so the next step apart needs more than 169. Storing
// the new distance makes each step count from the last one.
bool TouchesKeyZoom::move(const engine::Vec2& p1, const engine::Vec2& p2, int& direction) {
    float d = p1.distance(p2);
    if (!(std::fabs(d - m_distance) > m_threshold)) return false;
    direction = d > m_distance ? 1 : -1;
    m_distance = d;
    m_threshold = m_step * kNextStepFactor;
    m_centre = (p1 + p2) * 0.5f;
    return true;
}

// ---- the zoom gears ----

int TouchesZoomGears::gearBit(float gear) { return int(gear + 0.25f); }

float TouchesZoomGears::gearOfCameraScale(float cameraScale) {
    // Written as a negation so that NaN is refused along with zero and negative scales, before the
    // division.
    if (!(cameraScale > 0.f)) return 0.f;
    return MapCamera::convert_ZoomScale_to_GearScale(1.f / cameraScale, true);
}

float TouchesZoomGears::stepTarget(float gear, float deltaY, float largestGear) {
    // Zooming in goes 0.5 to 1, 1 to 2 and 2.5 to 3; zooming out goes 3 to 2 and 1 to 0.5. At 0.5
    // outwards the target equals the gear, and at 3 inwards the target 4 exceeds a largest gear of
    // 3, so both return 0.
    float target = deltaY < 0.f ? std::floor(gear) + 1.f : (gear <= 1.f ? kHalfGear : gear - 1.f);
    if (target < kHalfGear || target == gear || target > largestGear) return 0.f;
    return target;
}

float TouchesZoomGears::windFactorFor(int visitedBelow) {
    switch (visitedBelow) {
        case 1: return 0.5f;
        case 2: return 0.3f;
        case 3: return 0.15f;
        default: return 1.f;
    }
}

// Starting at 0.5 and zooming in to 1 leaves one visited gear below, so the factor drops from 1 to
// 0.5. Zooming back to 0.5 leaves none below and restores 1.
bool TouchesZoomGears::onZoomEnd(float initialGear, float gear, int direction) {
    int initial = gearBit(initialGear);
    // Gears outside bits 0 to 31 are left out, since a shift by 32 or more is undefined.
    if (m_visited == 0 && initial >= 0 && initial < 32) m_visited = 1u << initial;
    int k = gearBit(gear);
    int below = 0;
    if (k >= 0 && k < 32) {
        m_visited |= 1u << k;
        for (int bit = 0; bit < k; ++bit)
            if (m_visited & (1u << bit)) ++below;
    }
    float f = windFactorFor(below);
    float change = f - m_windFactor;
    // A positive product means the factor would rise while zooming in or fall while zooming out;
    // such a change is dropped, and so is one too small to matter.
    if (std::fabs(change) < 0.001f || change * float(direction) > 0.f) return false;
    m_windFactor = f;
    return true;
}

// ---- the fling ----

float TouchFlingAction::flingDuration(const Param& param) {
    // Also avoids dividing by zero. A speed of 600 with a deceleration of -1200 gives 0.5 seconds.
    if (param.deceleration == 0.f) return 0.f;
    return std::fabs(param.speed / param.deceleration);
}

TouchFlingAction* TouchFlingAction::create(float duration, Param* param, bool shared) {
    auto* action = new TouchFlingAction();
    if (!action->initWithDuration(duration, param, shared)) {
        action->release();
        return nullptr;
    }
    action->autorelease();
    return action;
}

void TouchFlingAction::setParam(Param* param, bool shared) {
    if (shared) {
        m_sharedParam = param;
        // A null shared param falls back to the action's own copy, so getParam does not return
        // null after this call.
        m_shared = param != nullptr;
    } else {
        if (param) m_own = *param;
        m_sharedParam = nullptr;
        m_shared = false;
    }
}

bool TouchFlingAction::initWithDuration(float duration, Param* param, bool shared) {
    if (!param) return false;
    setParam(param, shared);
    Param* p = getParam();
    // With a shared param this writes the computed length into the caller's struct.
    p->duration = flingDuration(*p);
    return ActionInterval::initWithDuration(duration > 0.f ? duration : p->duration);
}

TouchFlingAction* TouchFlingAction::clone() const {
    auto* copy = new TouchFlingAction();
    const Param* p = getParam();
    copy->setParam(const_cast<Param*>(p), m_shared);
    float d = p->duration > 0.f ? p->duration : flingDuration(*p);
    copy->ActionInterval::initWithDuration(d);
    copy->autorelease();
    return copy;
}

void TouchFlingAction::startWithTarget(engine::Node* target) {
    ActionInterval::startWithTarget(target);
    Param* p = getParam();
    p->active = true;
    // Taking ownership here keeps an earlier action on the same shared param from ending this
    // fling when it is stopped or destroyed later.
    p->owner = this;
    if (target) p->startPosition = target->getPosition();
}

// A shared param may already carry the next fling (the engine frees a stopped action later): only
// the action that runs it ends it.
static bool runsParam(const TouchFlingAction::Param* p, const TouchFlingAction* action) {
    // A param without an owner has no running action to protect, so any action holding it may end
    // it.
    return p && (p->owner == action || p->owner == nullptr);
}

void TouchFlingAction::stop() {
    ActionInterval::stop();
    Param* p = getParam();
    if (runsParam(p, this)) p->active = false;
}

void TouchFlingAction::step(float dt) {
    ActionInterval::step(dt);
    // Stored after the base step, so an update run inside that step still moves by the frame time
    // stored before.
    getParam()->frameTime = dt;
}

void TouchFlingAction::update(float t) {
    Param* p = getParam();
    if (!p->active) return;
    // Without deceleration the fling has no length: it ends where it is.
    if (p->deceleration == 0.f) {
        p->active = false;
        return;
    }
    // The node moves with the speed from before this frame's slowdown. The speed is in pixels per
    // second only if direction has length 1.
    if (_target) _target->setPosition(_target->getPosition() + p->direction * (p->speed * p->frameTime));
    // Deceleration is added, so it must be negative to slow the node; at -1200 a frame of 0.02
    // seconds takes 24 off the speed.
    p->speed += p->deceleration * p->frameTime;
    if (t >= 1.f || p->speed <= 0.f) p->active = false;
}

TouchFlingAction::~TouchFlingAction() {
    // A shared param is read and written here, so it must still exist when the action is
    // destroyed, not merely when it stops.
    Param* p = getParam();
    if (!runsParam(p, this)) return;
    p->active = false;
    p->owner = nullptr;
}
