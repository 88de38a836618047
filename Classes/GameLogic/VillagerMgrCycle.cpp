// The action cycle shared by the handlers: the route walk, the reset, the timers, the water zones,
// the answers to the render node's move, site-walk and animation events, and the movement names
// by carried item.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Common/PlatRandom.h"
#include "GameLogic/ArmaDataMgr.h"
#include "GameLogic/VillagerBase.h"
#include "GameLogic/VillagerMgr.h"
#include "GameRender/Effect/EffectPlayMgr.h"
#include "GameRender/Map/Map45Space.h"
#include "GameRender/Map/Map45Types.h"
#include "GameRender/Map/MapObjArmature.h"
#include "GameRender/Map/Path/MapSiteLinkMgr.h"
#include "Scene/GameMenu.h"
#include "Stage/ScenePlayStage.h"
#include "engine/Node.h"

namespace {

// Walk, stand, surprise by carried item 0 to 58.
struct CarryNames {
    const char* walk;
    const char* stand;
    const char* surprise;
};
// The carried item is the row index, so the row order is the key: a row inserted in the middle
// would shift the names of the items after it. The numbers at the row ends are only a reading aid.
constexpr CarryNames kCarryNames[] = {
    {"walk", "stand", "surprise"},                                                           // 0
    {"walk", "stand", "surprise"},                                                           // 1
    {"walk_oil", "stand", "surprise"},                                                       // 2
    {"walk_meat", "stand", "surprise"},                                                      // 3
    {"walk_bathrobe", "stand", "surprise_bathrobe"},                                         // 4
    {"walk_full", "stand", "surprise"},                                                      // 5
    {"walk_ski", "stand", "surprise_ski"},                                                   // 6
    {"move_ski", "stand", "surprise_ski"},                                                   // 7
    {"fall_ski", "stand", "surprise"},                                                       // 8
    {"walk", "stand_water", "surprise_water"},                                               // 9
    {"walk_snow", "stand", "surprise"},                                                      // 10
    {"move_skating", "stand_skating", "surprise_skating"},                                   // 11
    {"walk_layer1", "warm_layer1", "surprise"},                                              // 12
    {"walk_layer2", "warm_layer2", "surprise"},                                              // 13
    {"walk_layer3", "warm_layer3", "surprise"},                                              // 14
    {"walk_board", "walk_board", "surprise"},                                                // 15
    {"walk_scrapbox", "walk_scrapbox", "surprise"},                                          // 16
    {"walk_scrapbox_2", "walk_scrapbox_2", "surprise"},                                      // 17
    {"stand_redbox", "stand_redbox", "surprise"},                                            // 18
    {"stand_bluebox", "stand_bluebox", "surprise"},                                          // 19
    {"stand_badbox", "stand_badbox", "surprise"},                                            // 20
    {"walk_spade", "stand_spade", "surprise"},                                               // 21
    {"walk_bra", "stand_bra", "surprise"},                                                   // 22
    {"walk_pocket_full", "stand_pocket_full", "surprise_pocket_full"},                       // 23
    {"walk_pocket", "stand_pocket", "surprise_pocket"},                                      // 24
    {"walk_wolf", "stand_wolf", "surprise"},                                                 // 25
    {"walk_box", "stand_box", "surprise_box"},                                               // 26
    {"walk_bomb", "stand_bomb", "surprise_bomb"},                                            // 27
    {"walk_key", "stand_key", "surprise_key"},                                               // 28
    {"walk_money", "stand_money", "surprise_money"},                                         // 29
    {"walk_scissors", "stand_scissors", "surprise_scissors"},                                // 30
    {"walk_wire", "stand_wire", "surprise_wire"},                                            // 31
    {"walk_pocket_full_heart", "stand_pocket_full_heart", "surprise_pocket_full_heart"},     // 32
    {"walk_pocket_full_vase", "stand_pocket_full_vase", "surprise_pocket_full_vase"},        // 33
    {"walk_pocket_full_gem", "stand_pocket_full_gem", "surprise_pocket_full_gem"},           // 34
    {"walk_pocket_full_beetle", "stand_pocket_full_beetle", "surprise_pocket_full_beetle"},  // 35
    {"walk_gocart", "stand", "surprise"},                                                    // 36
    {"walk_offhat", "stand_offhat", "surprise_offhat"},                                      // 37
    {"walk_crystal", "stand_crystal", "surprise"},                                           // 38
    {"walk_change", "stand_change", "surprise_change"},                                      // 39
    {"walk_full", "stand", "surprise"},                                                      // 40
    {"run", "stand", "surprise"},                                                            // 41
    {"walk", "stand", "surprise"},                                                           // 42
    {"walk_lanzi", "stand_lanzi", "surprise_lanzi"},                                         // 43
    {"walk_needle", "stand_needle", "surprise_needle"},                                      // 44
    {"walk_fly", "stand", "surprise"},                                                       // 45
    {"walk_box", "stand_box", "surprise_box"},                                               // 46
    {"walk_skull", "stand", "surprise"},                                                     // 47
    {"happy_red", "happy_red", "surprise"},                                                  // 48
    {"happy_yellow", "happy_yellow", "surprise"},                                            // 49
    {"happy_purple", "happy_purple", "surprise"},                                            // 50
    {"happy_big", "happy_big", "surprise"},                                                  // 51
    {"walk_signal", "signal", "surprise"},                                                   // 52
    {"walk_clean2", "stand_clean2", "surprise_clean2"},                                      // 53
    {"walk_pocket_full_money", "stand_pocket_full_money", "surprise_pocket_full_money"},     // 54
    {"walk_stink", "stand_stink", "surprise"},                                               // 55
    {"walk_wet", "stand_wet", "surprise_wet"},                                               // 56
    {"walk_mop", "stand_mop", "surprise"},                                                   // 57
    {"carry_flag", "carry_flag", "surprise"},                                                // 58
};
constexpr int kCarryCount = int(sizeof kCarryNames / sizeof kCarryNames[0]);
// Catches a row added or lost, but not two rows that changed places.
static_assert(kCarryCount == 59);

// Null marks an item outside the table, such as -1 or 59, and the three name getters below then
// fall back to the plain names.
const CarryNames* carryNames(int item) { return item >= 0 && item < kCarryCount ? &kCarryNames[item] : nullptr; }

// Movements that play once and are not replayed when they complete.
constexpr const char* kOneShotPrefixes[] = {
    "drop#",   "come#",   "leave#", "fall#", "rozuz#",  "bad#",  "bad_snow#", "dropout#", "down#",  "up#",
    "closed#", "opened#", "land#",  "fly#",  "appear#", "away#", "attack#",   "venom_",   "score_", "disappear#0#1",
};

bool inList(int32_t v, std::initializer_list<int32_t> list) {
    for (int32_t x : list)
        if (x == v) return true;
    return false;
}

// Kinds whose legs are straight lines.
bool straightLegs(const VillagerBase* a) {
    // The villager type is tested beside the action, so an Angel goes straight whatever it is
    // doing, while other types do so just for these two actions. StepSiteMove picks the kind of
    // leg from this.
    return a->m_villType == VillagerBase::kVill_Angel || a->m_iAction == VillagerMgr::kAct_Straightto ||
           a->m_iAction == VillagerMgr::kAct_Climb;
}

// The two corners of a water zone from the six numbers of arg2; false when it holds fewer.
bool waterZone(const std::string& text, LocRf3& a, LocRf3& b) {
    float v[6];
    const char* p = text.c_str();
    // Text between the numbers is skipped, so the separators are free: "1,2,3;4,5,6" gives the
    // corners (1,2,3) and (4,5,6). A sign also starts a number, so "1-2" reads as 1 and -2. The
    // test for the end of the text comes first because strchr would also match the terminating
    // zero.
    for (int i = 0; i < 6; ++i) {
        while (*p && !(std::strchr("+-.", *p) || (*p >= '0' && *p <= '9'))) ++p;
        if (!*p) return false;
        char* end = nullptr;
        v[i] = std::strtof(p, &end);
        // A lone sign or dot passes the skip loop but converts to nothing. strtof then leaves end
        // at p, and the text is refused.
        if (end == p) return false;
        p = end;
    }
    // The corners are written only once six numbers were read, so a failed parse leaves the
    // caller's values as they were.
    a = {v[0], v[1], v[2]};
    b = {v[3], v[4], v[5]};
    return true;
}

}  // namespace

std::string VillagerMgr::GetWalkStrByCarryItem(int carryItem) {
    const CarryNames* n = carryNames(carryItem);
    // An unknown item still yields a playable name, here "walk", so callers need no check of their
    // own.
    return n ? n->walk : "walk";
}

std::string VillagerMgr::GetStandStrByCarryItem(int carryItem) {
    const CarryNames* n = carryNames(carryItem);
    return n ? n->stand : "stand";
}

std::string VillagerMgr::GetSurpriseStrByCarryItem(int carryItem) {
    const CarryNames* n = carryNames(carryItem);
    return n ? n->surprise : "surprise";
}

bool VillagerMgr::isOneShotMovement(const std::string& name) {
    // Only the start of the name is compared. "fall#2" matches "fall#" but "fall_ski" does not,
    // and "disappear#0#1" also covers a name such as "disappear#0#12".
    for (const char* prefix : kOneShotPrefixes)
        if (std::strncmp(name.c_str(), prefix, std::strlen(prefix)) == 0) return true;
    return false;
}

// ---- shared moves ----

void VillagerMgr::playMov(VillagerBase* actor, const std::string& name) {
    // An actor without a render node is skipped silently, so callers may play a movement without
    // testing for one.
    if (MapObjArmature* node = actor->getArma()) node->playActMov(name, 1, -1, -1);
}

void VillagerMgr::straightMove(VillagerBase* actor, const LocRf3& target, float duration, float speed) {
    MapObjArmature* node = actor->getArma();
    if (!node) return;
    // The facing flag is set only when armature data is present and carries the face rule; without
    // data it is 0.
    const int face = actor->m_pArmaData && actor->m_pArmaData->checkInteract(eInteract_FaceRule) ? 1 : 0;
    // kOwnSpeed is a marker, not a speed: it selects the actor's coefficient times 8, so a
    // coefficient of 0.5 moves at 4. Another value is passed on as given.
    node->moveTo(target, duration, speed == kOwnSpeed ? actor->m_fSpeedCoeff * 8.f : speed, face);
}

bool VillagerMgr::siteWalk(VillagerBase* actor, int32_t siteId, const LocRf3* endPoint, int32_t type) {
    MapObjArmature* node = actor->getArma();
    if (!node) return false;
    // The speed is set on the node before the walk starts, with the same factor of 8 as in
    // straightMove, so both kinds of leg run at one pace.
    node->setMoveV(actor->m_fSpeedCoeff * 8.f);
    return node->siteTo(siteId, endPoint, type);
}

LocRf3 VillagerMgr::slotPoint(const MapSiteNode* site, int i) {
    // A missing site gives a default point, and an index outside the list gives the site's own
    // location. The sign is tested before the cast to size_t, which would turn -1 into a huge
    // index.
    if (!site) return LocRf3();
    if (i >= 0 && size_t(i) < site->points.size()) return site->points[size_t(i)];
    return site->locRf3;
}

void VillagerMgr::slotFacing(VillagerBase* actor, const MapSiteNode* site, int i) {
    MapObjArmature* node = actor->getArma();
    if (!node) return;
    // A slot with its own angle uses it, cut to whole degrees. Otherwise the random draw of 0 to 3
    // gives -90, 0, 90 or 180.
    if (site && i >= 0 && size_t(i) < site->angles.size()) node->setFaceAngle(int(site->angles[size_t(i)]));
    else node->setFaceAngle(int(PlatRangeRand(4)) * 90 - 90);
}

void VillagerMgr::siteStay(VillagerBase* actor, const MapSiteNode* site) {
    // A nonzero action time means a timer is already set, so a repeated call keeps the first
    // deadline instead of pushing it back. A base time of zero or less sets no timer.
    if (!site || actor->m_dwActionTime != 0 || site->arg1[0] <= 0) return;
    const int64_t spread = site->arg1[1];
    // The upper bound is cut to 32767 because the random function is given a short. The sums use
    // 64 bits, so doubling the spread cannot overflow.
    const int64_t draw = spread > 0 ? PlatRangeRand(short(std::min<int64_t>(2 * spread, 32767))) : 0;
    // The stay is spread around the base: with 5000 and 1000 it is 4000 plus a draw of 0 to 1999,
    // so 4000 to 5999 ms. A spread larger than the base can make it negative, and the next line
    // raises that to 0 before the unsigned cast would wrap it.
    const int64_t ms = int64_t(site->arg1[0]) - spread + draw;
    actor->m_dwActionTime = deadline(uint32_t(ms < 0 ? 0 : ms));
}

// ---- the route ----

bool VillagerMgr::CheckNeedSiteMove(VillagerBase* actor) {
    // This kind of dance is done on the spot, so no route is built and the state goes straight to
    // waiting.
    if (actor->m_iAction == kAct_Dance && actor->m_iStrategicChoice == 1) {
        actor->m_chCDoAction = kDo_Waiting;
        return false;
    }
    if (actor->m_chCDoAction == kDo_New || (actor->m_chCDoAction == kDo_Born && actor->m_iAction == kAct_Move)) {
        auto& route = actor->m_midRoutePoint;
        // The target goes behind the points already queued, so the walk passes them first and ends
        // at the target. The test of the last entry keeps the target from being queued twice in a
        // row.
        if (route.empty() || route.back() != actor->m_iTargetSite) route.push_back(actor->m_iTargetSite);
        // The node is told its starting site before StepSiteMove, which asks it whether a site is
        // already reached.
        if (MapObjArmature* node = actor->getArma()) node->setCurrentSiteId(actor->m_iBeginSite);
        StepSiteMove(actor);
        // True means the route was handled here, even if there was nothing to walk and
        // StepSiteMove has already set the state to kDo_Run.
        return true;
    }
    // Waiting also tells the site-walk callback that a later finish belongs to the action's own
    // walk and not to a leg of the route.
    actor->m_chCDoAction = kDo_Waiting;
    return false;
}

void VillagerMgr::StepSiteMove(VillagerBase* actor) {
    MapObjArmature* node = actor->getArma();
    auto& route = actor->m_midRoutePoint;
    // Without a node no finish event could move the route on, so it is dropped and the action runs
    // at once.
    if (!node) {
        route.clear();
        actor->m_chCDoAction = kDo_Run;
        return;
    }
    // The old site walk is broken off before a new leg is chosen. One call starts at most one leg;
    // the finish callbacks remove the front entry and call again for the next.
    node->siteBreak();
    actor->m_chCDoAction = kDo_Walking;
    while (!route.empty()) {
        const MapSiteNode* site = findSite(route.front());
        if (!site) {
            // A route entry that names no site ends the walk.
            route.clear();
            // Leaving the loop leads to kDo_Run below, so the action runs from where the actor
            // stands.
            break;
        }
        bool started = false;
        if (straightLegs(actor)) {
            // A site within 0.001 counts as reached, and no move of practically no length is
            // started.
            if ((node->getLocRf3() - site->locRf3).length() >= 0.001f) {
                straightMove(actor, site->locRf3);
                started = true;
            }
        } else if (!node->getMoveSiteComponent()->checkIsInSiteLocEnd(site->id)) {
            siteWalk(actor, site->id, nullptr, MoveSiteComponent::kSiteTo_Zone);
            started = true;
        }
        if (!started) {
            // A reached site is dropped and the next one tried in the same call: on the route A, B
            // an actor standing at A sets off for B at once.
            route.pop_front();
            continue;
        }
        const int32_t action = actor->m_iAction;
        // A site with zone text switches the water check on for these actions. It is switched on
        // here so that the CheckOrigin call after the movement is chosen can act on it.
        if (!site->arg2.empty() && inList(action, {5, 9, 13, 18, 19, 24, 30})) actor->m_bOriginCheck = true;
        switch (action) {
            case kAct_Run: playMov(actor, "run"); break;
            case kAct_BloodbreadHide: playMov(actor, "idle"); break;
            case kAct_BloodbreadShow: playMov(actor, "flight"); break;
            case kAct_Climb:
                // For a climb the strategic choice holds the facing angle, not an id as it does
                // for a gathering.
                node->setFaceAngle(float(actor->m_iStrategicChoice));
                playMov(actor, "shin");
                break;
            default: playMov(actor, GetWalkStrByCarryItem(actor->m_iCarryItem)); break;
        }
        // This must follow the choice of movement, since it may replace the walk just started with
        // "swimming".
        CheckOrigin(actor);
        return;
    }
    // An empty route means that the actor has arrived, and the action itself may start.
    actor->m_chCDoAction = kDo_Run;
}

void VillagerMgr::CleanVillager(VillagerBase* actor) {
    MapObjArmature* node = actor ? actor->getArma() : nullptr;
    // Without a node, or with action 0, nothing is reset, and a slot at the site is not released
    // either.
    if (!node || actor->m_iAction == 0) return;
    // The slot is given back by writing -1, the value the line-up timer looks for in the place
    // ahead. Only the first entry with this id is cleared.
    if (MapSiteNode* site = findSite(actor->m_iTargetSite)) {
        for (int32_t& slot : site->occupants)
            if (slot == actor->m_mutualObjID) {
                slot = -1;
                break;
            }
    }
    node->siteBreak();
    node->stopActMov();
    // The flag, both timers and the route are cleared together, so that nothing left from the old
    // action can act on the next one.
    actor->m_bOriginCheck = false;
    actor->m_dwActionTime = 0;
    actor->m_dwStayTime = 0;
    actor->m_midRoutePoint.clear();
    actor->m_iSection = -1;
}

void VillagerMgr::CheckOrigin(VillagerBase* actor) {
    if (!actor->m_bOriginCheck) return;
    // The zone is read from the target site, even while the actor is still on a leg to an earlier
    // point of the route.
    const MapSiteNode* site = findSite(actor->m_iTargetSite);
    if (!site || site->arg2.empty() || !inList(actor->m_iAction, {5, 9, 13, 18, 19, 30})) return;
    MapObjArmature* node = actor->getArma();
    LocRf3 a, b;
    // If the text does not hold a full zone, the current movement is left as it is.
    if (!node || !waterZone(site->arg2, a, b)) return;
    // The node's present position decides, so calling this again during a walk changes the
    // movement as the actor enters or leaves the water.
    if (Map45Space::checkIsRect3DContainsLocRf3(a, b, node->getLocRf3())) playMov(actor, "swimming");
    else playMov(actor, GetWalkStrByCarryItem(actor->m_iCarryItem));
}

// ---- timers ----

void VillagerMgr::CheckDelayTrigger(VillagerBase* actor) {
    // From 0 upward this value takes the actor out of the normal cycle: its timers are left to
    // CheckDeadTrigger, and the callbacks below skip its action too.
    if (actor->m_iRozuzType >= 0) {
        CheckDeadTrigger(actor);
        return;
    }
    const int32_t action = actor->m_iAction;
    if (timerDue(actor->m_dwActionTime)) {
        // The timer is cleared before the branches run, because some of them set it again and a
        // later clear would lose the new deadline.
        actor->m_dwActionTime = 0;
        if ((action >= 6 && action <= 14) || action == 17 || action == 18 || action == 20 || action == 21 ||
            (action >= 31 && action <= 49)) {
            endAction(actor);
        } else if (action == kAct_Follow || action == kAct_HockeyMan) {
            actor->m_chCDoAction = kDo_Run;
        } else if (action == kAct_Lineup) {
            const MapSiteNode* site = findSite(actor->m_iTargetSite);
            int i = -1;
            if (site)
                for (size_t k = 0; k < site->occupants.size(); ++k)
                    if (site->occupants[k] == actor->m_mutualObjID) {
                        i = int(k);
                        break;
                    }
            // The actor moves up only when the place directly ahead is free. With occupants -1, 7
            // actor 7 is at index 1 and runs; with 3, 7 it looks again after 1000 ms. At index 0,
            // or with no slot, it also keeps waiting.
            if (i >= 1 && site->occupants[size_t(i) - 1] == -1) actor->m_chCDoAction = kDo_Run;
            else actor->m_dwActionTime = deadline(1000);
        } else if (action == kAct_Hockey) {
            // Each second takes 0.5 off the coefficient: 1.2 goes to 0.7, then 0.2, then below
            // zero, where it is held at 0.1. The speed is then 0.8, again 8 times the coefficient,
            // and no new timer is set.
            actor->m_fSpeedCoeff -= 0.5f;
            MapObjArmature* node = actor->getArma();
            if (actor->m_fSpeedCoeff < 0.001f) {
                actor->m_fSpeedCoeff = 0.1f;
                if (node) node->setMoveV(0.8f);
            } else {
                actor->m_dwActionTime = deadline(1000);
                if (node) node->setMoveV(actor->m_fSpeedCoeff * 8.f);
            }
        }
    }
    // The stay timer is separate, so both can fire in one call. The action is read afresh in the
    // switch because endAction above may have changed it.
    if (timerDue(actor->m_dwStayTime)) {
        actor->m_dwStayTime = 0;
        switch (actor->m_iAction) {
            case kAct_Patrol:
            case kAct_Swim:
            case kAct_Barbecue:
            case kAct_Hotspring: actor->m_chCDoAction = kDo_Run; break;
            case kAct_Voyeur:
                // The direction flag decides whether the actor goes on to the next section or back
                // to the previous one before the action runs again.
                actor->m_iSection += actor->m_bSeq ? 1 : -1;
                actor->m_chCDoAction = kDo_Run;
                break;
            case kAct_HockeyMan:
                // Picks "walk_1" to "walk_3" at random and sets the timer again, so the movement
                // changes every 2000 ms while this action lasts.
                std::snprintf(m_szBuffer, sizeof m_szBuffer, "walk_%d", 1 + int(PlatRangeRand(3)));
                playMov(actor, m_szBuffer);
                actor->m_dwStayTime = deadline(2000);
                break;
            default: break;
        }
    }
}

// ---- events ----

void VillagerMgr::onMapObjEventMoveEndCallback(engine::Node* node, MoveComponent::eEventType event) {
    VillagerBase* actor = actorOfNode(node);
    if (!actor) return;
    MapObjArmature* arma = actor->getArma();
    switch (event) {
        case MoveComponent::kEvent_Resume:
            if (arma && !actor->m_strLastActName.empty()) playMov(actor, actor->m_strLastActName);
            return;
        case MoveComponent::kEvent_Pause: {
            if (!arma) return;
            // The name is saved before anything else is played, because Resume replays it.
            actor->m_strLastActName = arma->getCurrentActName();
            const std::string walk = GetWalkStrByCarryItem(actor->m_iCarryItem);
            // Only a walking actor is made to stand. The name needs just to contain the walk name,
            // so "walk_1" counts for item 0, and an actor in some other movement keeps it during
            // the pause.
            if (!walk.empty() && !std::strstr(actor->m_strLastActName.c_str(), walk.c_str())) return;
            if (actor->m_villType == VillagerBase::kVill_Walker) {
                const std::string stand = GetStandStrByCarryItem(actor->m_iCarryItem);
                // The stand movement is played only if the armature has it; otherwise the walk
                // movement goes on.
                if (arma->checkIsActMovExsit(stand, 1) != 0) playMov(actor, stand);
            } else if (actor->m_villType == VillagerBase::kVill_PlacedCharacter) {
                if (arma->checkIsActMovExsit("warm", 1) != 0) playMov(actor, "warm");
            }
            return;
        }
        case MoveComponent::kEvent_Finish: break;
        default: return;
    }
    // Such an actor has no action to continue, so the end of its move at most plays one of three
    // effects, drawn at random, at its position.
    if (actor->m_iRozuzType >= 0) {
        if (actor->m_iRozuzType == 8 && arma) {
            static const int32_t kBlood[] = {111, 118, 207};
            EffectPlayMgr::getInstance()->play(kBlood[PlatRangeRand(3)], arma->getLocRf3(), 0);
        }
        return;
    }
    const int32_t action = actor->m_iAction;
    const MapSiteNode* site = findSite(actor->m_iTargetSite);
    // The third number of the site is the length of the stop; a missing site counts as 0, which
    // means going on without one.
    const int32_t second = site ? site->arg1[2] : 0;
    switch (action) {
        case kAct_Runaway: actor->NextAction(false, 0, 0); break;
        case kAct_Patrol:
        case kAct_Swim:
            if (second >= 1) {
                // The state is left alone here. CheckDelayTrigger sets kDo_Run when this stay runs
                // out.
                actor->m_dwStayTime = deadline(uint32_t(second));
                slotFacing(actor, site, actor->m_iSection);
                if (action == kAct_Patrol) {
                    playMov(actor, GetStandStrByCarryItem(actor->m_iCarryItem));
                } else {
                    playMov(actor, "swimming");
                    // With the flag off, CheckOrigin returns early and cannot turn the swimmer
                    // back to a walk while it stays.
                    actor->m_bOriginCheck = false;
                }
            } else {
                actor->m_chCDoAction = kDo_Run;
            }
            break;
        case kAct_Cutglass:
            actor->m_iSection += actor->m_bSeq ? 1 : -1;
            actor->m_chCDoAction = kDo_Run;
            break;
        case kAct_Straightto:
        case kAct_Climb:
            // Straight legs report their end here and not through the site callback, so the begin
            // site is updated, the finished entry removed and the next leg started in this place.
            if (arma) actor->m_iBeginSite = arma->getCurrentSiteId();
            if (!actor->m_midRoutePoint.empty()) actor->m_midRoutePoint.pop_front();
            StepSiteMove(actor);
            break;
        case kAct_Hockey: CheckHockyBallOut(actor); break;
        default:
            if (inList(action, {6, 8, 9, 12, 14, 20, 23}) || (action >= 31 && action <= 47))
                actor->m_chCDoAction = kDo_Run;
            break;
    }
}

void VillagerMgr::onMapObjEventMoveSiteCallback(engine::Node* node, MoveSiteComponent::eEventType event) {
    VillagerBase* actor = actorOfNode(node);
    if (!actor || actor->m_iRozuzType >= 0) return;
    MapObjArmature* arma = actor->getArma();
    // Without a node the last known site is kept, so the assignments below change nothing.
    const int32_t current = arma ? arma->getCurrentSiteId() : actor->m_iBeginSite;
    switch (event) {
        case MoveSiteComponent::kEvent_SiteReached:
            actor->m_iBeginSite = current;
            if (actor->m_iAction == kAct_Follow) {
                actor->m_iSection = -1;
                // A deadline of 1 ms hands the work to CheckDelayTrigger, which sets kDo_Run on a
                // later check instead of inside this callback.
                actor->m_dwActionTime = deadline(1);
            }
            return;
        case MoveSiteComponent::kEvent_Fail: actor->NextAction(true, 0, 9); return;
        case MoveSiteComponent::kEvent_Finish: break;
        default: return;
    }
    // In a state other than waiting the finished walk was a leg of the route: its entry is removed
    // before StepSiteMove, which works from the front of the list.
    if (actor->m_chCDoAction != kDo_Waiting) {
        actor->m_iBeginSite = current;
        if (!actor->m_midRoutePoint.empty()) actor->m_midRoutePoint.pop_front();
        StepSiteMove(actor);
        return;
    }
    const MapSiteNode* site = findSite(actor->m_iTargetSite);
    switch (actor->m_iAction) {
        case kAct_Gather: {
            // Here the strategic choice is the id of another villager. The actor turns towards it
            // along the difference of their positions; if it cannot be found, the turn is left out
            // and the action still ends.
            VillagerBase* other = FindVillByID(actor->m_iStrategicChoice);
            if (arma && other && other->getArma()) {
                arma->setFaceAngle(other->getArma()->getLocRf3() - arma->getLocRf3());
                arma->playActMov();
            }
            // The new site is stored before endAction, so whatever follows the action starts from
            // the right place.
            actor->m_iBeginSite = current;
            endAction(actor);
            break;
        }
        case kAct_IdlePathto: actor->m_chCDoAction = kDo_Run; break;
        case kAct_Patrol:
        case kAct_Swim:
        case kAct_Hotspring: {
            const int32_t second = site ? site->arg1[2] : 0;
            // Without a stop time the action runs on at once. Otherwise the stay timer resumes it,
            // as after a straight move.
            if (second < 1) {
                actor->m_chCDoAction = kDo_Run;
                break;
            }
            actor->m_dwStayTime = deadline(uint32_t(second));
            slotFacing(actor, site, actor->m_iSection);
            if (actor->m_iAction == kAct_Patrol) playMov(actor, GetStandStrByCarryItem(actor->m_iCarryItem));
            else playMov(actor, actor->m_iAction == kAct_Swim ? "swimming" : "stand_water");
            break;
        }
        case kAct_Follow:
            actor->m_iBeginSite = current;
            actor->m_iSection = -1;
            actor->m_dwActionTime = deadline(1);
            break;
        default: break;
    }
}

void VillagerMgr::onArmatureEvent(MapObjArmature* armature, engine::MovementEventType event, const std::string& name) {
    if (event != engine::MovementEventType::COMPLETE || !armature) return;
    VillagerBase* actor = actorOfNode(armature);
    if (!actor || actor->m_iRozuzType >= 0) return;
    // The actor is asked first, even for movements that play once, so it can react to their end.
    // If it returns false and the name is not in the one-shot list, the movement is started again,
    // which is what makes walks and stands loop.
    if (!actor->ArmaAnimEvent(name.c_str()) && !isOneShotMovement(name)) armature->playActMov();
}
