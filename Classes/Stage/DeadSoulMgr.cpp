/*
 * Moves each soul's id through two lists and then a flight. A created soul enters the shown list;
 * push_soul takes it out and either queues it or starts its blast at once, and update releases
 * queued ids by timer. A blast leads into the take-in, whose flight effect ends by calling the
 * take-in end callback. Ids rather than pointers are stored, and findSoul turns an id into an
 * object at the moment of use, so an object gone in between yields null. Pointer tests work on the
 * shown list alone, so a queued or flying soul can't be hit.
 */
#include "Stage/DeadSoulMgr.h"

#include <algorithm>
#include <cstdlib>

#include "GameLogic/VillagerBase.h"
#include "GameRender/Effect/EffectPlayMgr.h"
#include "GameRender/Map/Map45SpaceView.h"
#include "GameRender/Map/Map45Types.h"
#include "GameRender/Map/MapObjArmature.h"
#include "Sound/SoundEnvelope.h"
#include "Sound/SoundMixer.h"
#include "Stage/CityMgr.h"
#include "engine/ActionEase.h"
#include "engine/Actions.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Node.h"

namespace {

// Null both when there is no CityMgr and when the id is unknown to it; callers treat the two
// alike, as a soul that is gone.
VillagerBase* findSoul(int32_t id) {
    CityMgr* city = CityMgr::m_sSingleton;
    return city ? city->findItemByID(id) : nullptr;
}

}  // namespace

void DeadSoulMgr::list_push(std::list<int32_t>& list, int32_t id) { list.push_back(id); }

void DeadSoulMgr::list_remove(std::list<int32_t>& list, int32_t id) {
    auto it = std::find(list.begin(), list.end(), id);
    if (it != list.end()) list.erase(it);
}

// On an empty list begin() equals end(), so the one check below covers both an empty list and an
// absent id.
std::optional<int32_t> DeadSoulMgr::list_pop(std::list<int32_t>& list, std::optional<int32_t> id) {
    auto it = id ? std::find(list.begin(), list.end(), *id) : list.begin();
    if (it == list.end()) return std::nullopt;
    const int32_t taken = *it;
    list.erase(it);
    return taken;
}

void DeadSoulMgr::list_remove_all(std::list<int32_t>& list) { list.clear(); }

void DeadSoulMgr::onSoulCreate(VillagerBase* soul) {
    if (soul) list_push(m_souls, soul->m_mutualObjID);
}

// Touches the shown list alone. An id already in the blast queue stays there and is dropped when
// pop_soul fails to find its object.
void DeadSoulMgr::onSoulRemove(VillagerBase* soul) {
    if (soul) list_remove(m_souls, soul->m_mutualObjID);
}

void DeadSoulMgr::push_soul(VillagerBase* soul, bool now) {
    if (!soul) return;
    list_remove(m_souls, soul->m_mutualObjID);
    if (now) {
        // Without this a soul queued earlier would be released by update a second time, after its
        // immediate blast.
        remove_soul_in_blast_queue(soul);
        soul_blast_start(soul);
    } else {
        list_push(m_blastQueue, soul->m_mutualObjID);
    }
}

bool DeadSoulMgr::find_soul_in_blast_queue(const VillagerBase* soul) const {
    return soul && std::find(m_blastQueue.begin(), m_blastQueue.end(), soul->m_mutualObjID) != m_blastQueue.end();
}

// Drops every occurrence of the id, where list_remove drops just the first.
void DeadSoulMgr::remove_soul_in_blast_queue(const VillagerBase* soul) {
    if (soul) m_blastQueue.remove(soul->m_mutualObjID);
}

// The id leaves the queue before the lookup, so a vanished soul can't block those behind it; it
// does use up that release, and the next one comes an interval later.
VillagerBase* DeadSoulMgr::pop_soul() {
    const std::optional<int32_t> id = list_pop(m_blastQueue);
    if (!id) return nullptr;
    VillagerBase* soul = findSoul(*id);
    if (!soul) engine::log("souls: soul %d has left the stage; it is not flown", int(*id));
    return soul;
}

// Releases at most one soul per call, however large dt is. The timer runs on with an empty queue
// too, so a newly queued soul waits between nothing and a full interval.
void DeadSoulMgr::update(float dt) {
    m_blastTimer -= dt;
    if (m_blastTimer > 0.f) return;
    // The interval is set, not added, so overshoot is not carried over: with dt 0.2 the timer goes
    // 0.5, 0.3, 0.1, -0.1 and the releases are 0.6 s apart.
    m_blastTimer = m_blastInterval;
    if (VillagerBase* soul = pop_soul()) soul_blast_start(soul);
}

void DeadSoulMgr::soul_blast_start(VillagerBase* soul) {
    if (!soul) return;
    MapObjArmature* node = soul->getArma();
    if (!node) {
        engine::log("souls: soul %d has no node; it is not flown", int(soul->m_mutualObjID));
        return;
    }
    soul_blast_start(node->getLocRf3(), soul);
}

void DeadSoulMgr::soul_takeIn_end(VillagerBase* soul) {
    if (m_param.takeInEnd) m_param.takeInEnd(soul);
}

// The blast effect needs no soul, which the developer test relies on; the vanishing movement and
// the take-in follow only with one.
void DeadSoulMgr::soul_blast_start(const LocRf3& location, VillagerBase* soul) {
    if (m_param.effects) m_param.effects->play(kBlastEffect, location, 0);
    if (!soul) return;
    if (MapObjArmature* node = soul->getArma()) node->playActMov("disappear#0#1", 1, -1, -1);
    soul_takeIn_start(soul);
}

// Works out to 57% across and 94% up the visible area: for a 1000 by 500 area at origin (0, 0) it
// gives (570, 470).
engine::Vec2 DeadSoulMgr::getSoulIconPosW_forTest() {
    engine::Director* d = engine::Director::getInstance();
    const engine::Vec2 origin = d->getVisibleOrigin();
    const engine::Size size = d->getVisibleSize();
    return engine::Vec2(origin.x + size.width / 2 + 0.07f * size.width,
                        origin.y + size.height / 2 + 0.44f * size.height);
}

// Splits the way at two thirds and lifts each control point off the middle of its part by half
// that part's length, on opposite sides, which makes an S curve. For s (0, 0), e (3, 0) and side 1
// the split is (2, 0), c1 is (1, 1) and c2 is (2.5, -0.5).
void DeadSoulMgr::flightControls(const engine::Vec2& s, const engine::Vec2& e, float side, engine::Vec2& c1,
                                 engine::Vec2& c2) {
    const engine::Vec2 d = e - s;
    const engine::Vec2 m = s + d * (2.f / 3.f);
    const engine::Vec2 v = m - s, w = e - m;
    const engine::Vec2 a = (s + m) / 2.f, g = (m + e) / 2.f;
    const engine::Vec2 pv = engine::Vec2(-v.y, v.x).getNormalized();
    const engine::Vec2 pw = engine::Vec2(-w.y, w.x).getNormalized();
    c1 = a + pv * (side * v.length() / 2.f);
    c2 = g - pw * (side * w.length() / 2.f);
}

void DeadSoulMgr::soul_takeIn_start(VillagerBase* soul) {
    MapObjArmature* node = soul ? soul->getArma() : nullptr;
    if (!node) return;
    Map45SpaceView* view = m_param.mapView;
    engine::Vec2 s;
    if (view) s = view->convertToWorldSpace(view->convert_LocRf3_to_PosL(node->getLocRf3()));
    soul_takeIn_start(s, soulIconPos(), soul);

    SoundEnvelope* sound = SoundEnvelope::m_sSingleton;
    // 255 takes the place of a handle when there is no SoundEnvelope, and is still passed on to
    // setPanInScene.
    const unsigned char handle = sound ? sound->PlayEnve("ghost_vanish", SD_CH_EFFECT, SD_TAKE_OVER) : 255;
    if (CityMgr* city = CityMgr::m_sSingleton) city->setPanInScene(handle, node->getLocRf3());
}

void DeadSoulMgr::soul_takeIn_start(const engine::Vec2& s, const engine::Vec2& e, VillagerBase* soul) {
    // The id is captured by value for the landing. The 0 used without a soul is never looked up,
    // because withSoul is tested first.
    const int32_t id = soul ? soul->m_mutualObjID : 0;
    EffectDataP* effect = m_param.effects ? m_param.effects->play(kFlightEffect, LocRf3{s.x, s.y, 0.f}, 0) : nullptr;
    // The soul is looked up again when the flight lands: it may have left the stage meanwhile.
    auto land = [this, id, withSoul = soul != nullptr, effect, effects = m_param.effects] {
        if (effects && effect) effects->stop(effect->incId);
        if (!withSoul) return;
        if (VillagerBase* landed = findSoul(id)) soul_takeIn_end(landed);
    };
    if (effect && effect->node) {
        // An even or odd number from 0 to 999 picks the side the curve bends to first: a rand() of
        // 1073741824 gives 500, which is even, so side is -1.
        const float side = (int(double(std::rand()) / 2147483648.0 * 1000.0) % 2) ? 1.f : -1.f;
        engine::BezierConfig c;
        c.endPosition = e;
        flightControls(s, e, side, c.controlPoint_1, c.controlPoint_2);
        // The landing is the last step of the sequence, so the effect is stopped and the soul
        // reported only once the curve has been flown.
        effect->node->runAction(engine::Sequence::create(
            engine::EaseQuadraticActionOut::create(engine::BezierTo::create(kFlightSeconds, c)),
            engine::CallFunc::create(land)));
    } else {
        // No effect to carry: the flight lands at once.
        land();
    }
}

void DeadSoulMgr::test_soul_blast_and_takein_1(const LocRf3& location, const engine::Vec2& screenPos) {
    soul_blast_start(location, nullptr);
    soul_takeIn_start(screenPos, soulIconPos(), nullptr);
}

engine::Vec2 DeadSoulMgr::soulIconPos() const {
    if (!m_param.soulIconPosW) return getSoulIconPosW_forTest();
    engine::Vec2 e;
    m_param.soulIconPosW(e);
    return e;
}

void DeadSoulMgr::onMouseMove(const engine::Vec2& pos) {
    // Tests the first, third, fifth move and so on, halving the cost of hover tests. Wrapping of
    // the unsigned counter keeps the alternation, as its range is even.
    if (m_moveCount++ % 2 == 0) hitSouls(pos);
}

bool DeadSoulMgr::checkIsHitSouls(const engine::Vec2& pos) { return hitSouls(pos); }

bool DeadSoulMgr::hitSouls(const engine::Vec2& pos) {
    for (auto it = m_souls.begin(); it != m_souls.end(); ++it) {
        VillagerBase* soul = findSoul(*it);
        if (!soul || !checkIsHitSoul(soul, pos)) continue;
        // The id is erased before the trigger runs, so one soul can't be hit twice. Erasing
        // invalidates the iterator, which is why the loop must be left here.
        m_souls.erase(it);
        soul->TriggerOccur(17, 1, 0, nullptr, 4);
        return true;
    }
    return false;
}

bool DeadSoulMgr::checkIsHitSoul(VillagerBase* soul, const engine::Vec2& pos) const {
    MapObjArmature* node = soul ? soul->getArma() : nullptr;
    if (!node || node->getTouchZone().isEmpty()) return false;
    engine::Rect rect;
    node->getTouchZone().calcRect(node, node->getIsRedCircleState(), rect);
    engine::Node* parent = node->getParent();
    // The touch rectangle is compared in the parent's space, so the world position is converted
    // there first; without a parent it is used as it is.
    const engine::Vec2 p = parent ? parent->convertToNodeSpace(pos) : pos;
    return rect.containsPoint(p);
}
