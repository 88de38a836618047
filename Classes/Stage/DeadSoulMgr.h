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
#include <optional>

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

    // Like the hover test, on every call; true when a soul was hit.
    bool checkIsHitSouls(const engine::Vec2& pos);

    void soul_blast_start(const LocRf3& location, VillagerBase* soul);
    // The blast at the soul's current place, then its take-in; nothing for a soul without node.
    void soul_blast_start(VillagerBase* soul);
    void soul_takeIn_start(VillagerBase* soul);
    // The flight from s to e (world space); with a soul, its landing is reported.
    void soul_takeIn_start(const engine::Vec2& s, const engine::Vec2& e, VillagerBase* soul);
    // Calls the take-in end function.
    void soul_takeIn_end(VillagerBase* soul);
    // The first soul of the queue, taken out; null when the queue is empty or the soul is gone.
    VillagerBase* pop_soul();
    bool find_soul_in_blast_queue(const VillagerBase* soul) const;
    void remove_soul_in_blast_queue(const VillagerBase* soul);
    // Developer test: the blast at `location`, then a flight without soul from screenPos to the
    // soul icon.
    void test_soul_blast_and_takein_1(const LocRf3& location, const engine::Vec2& screenPos);

    // The list helpers: add an entry, remove its first occurrence, take out the given entry (or
    // the first one without), none when the list is empty or the entry is absent; clear.
    static void list_push(std::list<int32_t>& list, int32_t id);
    static void list_remove(std::list<int32_t>& list, int32_t id);
    static std::optional<int32_t> list_pop(std::list<int32_t>& list, std::optional<int32_t> id = std::nullopt);
    static void list_remove_all(std::list<int32_t>& list);
    // The control points of the flight from s to e, bending to `side` (+1 or -1) first.
    static void flightControls(const engine::Vec2& s, const engine::Vec2& e, float side, engine::Vec2& c1,
                               engine::Vec2& c2);
    // The icon's position when the scene gives no icon function.
    static engine::Vec2 getSoulIconPosW_forTest();

    const std::list<int32_t>& souls() const { return m_souls; }
    const std::list<int32_t>& blastQueue() const { return m_blastQueue; }

private:
    // The hover test proper: the first shown soul hit leaves the list and is told.
    bool hitSouls(const engine::Vec2& pos);
    // The soul-icon function's position, or the default one without it.
    engine::Vec2 soulIconPos() const;

    std::list<int32_t> m_souls;
    std::list<int32_t> m_blastQueue;
    float m_blastTimer = 0.f;
    float m_blastInterval = 0.5f;
    uint32_t m_moveCount = 0;
    Param m_param;
};
