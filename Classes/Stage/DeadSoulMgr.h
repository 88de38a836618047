#pragma once
// The souls shown on the map: releases queued souls one every 0.5 s, plays a soul's take-in (a
// blast where it stands, its vanishing movement and an effect that flies along a curve to the
// HUD's soul icon) and reports the landing back; tests pointer positions against the shown souls.
//
// Souls are held by their object ids and looked up through the stage hub, so a soul that left the
// stage is simply not found; a soul whose render node is gone is dropped, not flown.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <list>

#include "GameRender/Map/Map45Types.h"
#include "engine/Types.h"

class EffectPlayMgr;
class Map45SpaceView;
class VillagerBase;

class DeadSoulMgr {
public:
    static constexpr int32_t kBlastEffect = 10011;
    static constexpr int32_t kFlightEffect = 10012;
    static constexpr float kFlightSeconds = 1.f;

    struct Param {
        EffectPlayMgr* effects = nullptr;
        // Writes the world position of the HUD's soul icon.
        std::function<void(engine::Vec2&)> soulIconPosW;
        // The flight of the soul landed.
        std::function<void(VillagerBase*)> takeInEnd;
        Map45SpaceView* mapView = nullptr;
    };

    void init(const Param& param) { m_param = param; }
    Param& getParam() { return m_param; }

    void onSoulCreate(VillagerBase* soul);
    void onSoulRemove(VillagerBase* soul);
    // Out of the shown list; now: out of the queue too and taken in at once, else queued.
    void push_soul(VillagerBase* soul, bool now);
    void update(float dt);
    void onMouseMove(const engine::Vec2& pos);
    bool checkIsHitSoul(VillagerBase* soul, const engine::Vec2& pos) const;

    void soul_blast_start(const LocRf3& location, VillagerBase* soul);
    void soul_takeIn_start(VillagerBase* soul);
    // The control points of the flight from s to e, bending to `side` (+1 or -1) first.
    static void flightControls(const engine::Vec2& s, const engine::Vec2& e, float side,
                               engine::Vec2& c1, engine::Vec2& c2);
    // The icon's position when the scene gives no icon function.
    static engine::Vec2 getSoulIconPosW_forTest();

    const std::list<int32_t>& souls() const { return m_souls; }
    const std::list<int32_t>& blastQueue() const { return m_blastQueue; }

private:
    void takeIn(int32_t id);

    std::list<int32_t> m_souls;
    std::list<int32_t> m_blastQueue;
    float m_blastTimer = 0.f;
    float m_blastInterval = 0.5f;
    uint32_t m_moveCount = 0;
    Param m_param;
};
