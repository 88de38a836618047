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

VillagerBase* findSoul(int32_t id) {
    CityMgr* city = CityMgr::m_sSingleton;
    return city ? city->findItemByID(id) : nullptr;
}

void removeFirst(std::list<int32_t>& list, int32_t id) {
    auto it = std::find(list.begin(), list.end(), id);
    if (it != list.end()) list.erase(it);
}

}  // namespace

void DeadSoulMgr::onSoulCreate(VillagerBase* soul) {
    if (soul) m_souls.push_back(soul->m_mutualObjID);
}

void DeadSoulMgr::onSoulRemove(VillagerBase* soul) {
    if (soul) removeFirst(m_souls, soul->m_mutualObjID);
}

void DeadSoulMgr::push_soul(VillagerBase* soul, bool now) {
    if (!soul) return;
    const int32_t id = soul->m_mutualObjID;
    removeFirst(m_souls, id);
    if (now) {
        m_blastQueue.remove(id);
        takeIn(id);
    } else {
        m_blastQueue.push_back(id);
    }
}

void DeadSoulMgr::update(float dt) {
    m_blastTimer -= dt;
    if (m_blastTimer > 0.f) return;
    m_blastTimer = m_blastInterval;
    if (m_blastQueue.empty()) return;
    const int32_t id = m_blastQueue.front();
    m_blastQueue.pop_front();
    takeIn(id);
}

void DeadSoulMgr::takeIn(int32_t id) {
    VillagerBase* soul = findSoul(id);
    MapObjArmature* node = soul ? soul->getArma() : nullptr;
    if (!node) {
        engine::log("souls: soul %d has left the stage or has no node; it is not flown", id);
        return;
    }
    soul_blast_start(node->getLocRf3(), soul);
}

void DeadSoulMgr::soul_blast_start(const LocRf3& location, VillagerBase* soul) {
    if (m_param.effects) m_param.effects->play(kBlastEffect, location, 0);
    if (!soul) return;
    if (MapObjArmature* node = soul->getArma()) node->playActMov("disappear#0#1", 1, -1, -1);
    soul_takeIn_start(soul);
}

engine::Vec2 DeadSoulMgr::getSoulIconPosW_forTest() {
    engine::Director* d = engine::Director::getInstance();
    const engine::Vec2 origin = d->getVisibleOrigin();
    const engine::Size size = d->getVisibleSize();
    return engine::Vec2(origin.x + size.width / 2 + 0.07f * size.width,
                        origin.y + size.height / 2 + 0.44f * size.height);
}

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
    engine::Vec2 e;
    if (m_param.soulIconPosW) m_param.soulIconPosW(e);
    else e = getSoulIconPosW_forTest();

    const int32_t id = soul->m_mutualObjID;
    EffectDataP* effect = m_param.effects ? m_param.effects->play(kFlightEffect, LocRf3{s.x, s.y, 0.f}, 0) : nullptr;
    auto land = [this, id, effect, effects = m_param.effects] {
        if (effects && effect) effects->stop(effect->incId);
        if (VillagerBase* landed = findSoul(id))
            if (m_param.takeInEnd) m_param.takeInEnd(landed);
    };
    if (effect && effect->node) {
        const float side = (int(double(std::rand()) / 2147483648.0 * 1000.0) % 2) ? 1.f : -1.f;
        engine::BezierConfig c;
        c.endPosition = e;
        flightControls(s, e, side, c.controlPoint_1, c.controlPoint_2);
        effect->node->runAction(engine::Sequence::create(
            engine::EaseQuadraticActionOut::create(engine::BezierTo::create(kFlightSeconds, c)),
            engine::CallFunc::create(land)));
    } else {
        // No effect to carry: the soul lands at once.
        land();
    }

    SoundEnvelope* sound = SoundEnvelope::m_sSingleton;
    const unsigned char handle = sound ? sound->PlayEnve("ghost_vanish", SD_CH_EFFECT, SD_TAKE_OVER) : 255;
    if (CityMgr* city = CityMgr::m_sSingleton) city->setPanInScene(handle, node->getLocRf3());
}

void DeadSoulMgr::onMouseMove(const engine::Vec2& pos) {
    if (m_moveCount++ % 2 != 0) return;
    for (auto it = m_souls.begin(); it != m_souls.end(); ++it) {
        VillagerBase* soul = findSoul(*it);
        if (!soul || !checkIsHitSoul(soul, pos)) continue;
        m_souls.erase(it);
        soul->TriggerOccur(17, 1, 0, nullptr, 4);
        return;
    }
}

bool DeadSoulMgr::checkIsHitSoul(VillagerBase* soul, const engine::Vec2& pos) const {
    MapObjArmature* node = soul ? soul->getArma() : nullptr;
    if (!node || node->getTouchZone().isEmpty()) return false;
    engine::Rect rect;
    node->getTouchZone().calcRect(node, node->getIsRedCircleState(), rect);
    engine::Node* parent = node->getParent();
    const engine::Vec2 p = parent ? parent->convertToNodeSpace(pos) : pos;
    return rect.containsPoint(p);
}
