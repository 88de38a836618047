// The action handlers: each turns one action kind into movement at its target site. A handler
// holds no state of its own; it keeps everything in the actor (iSection, chBSeq, the timers, the
// route) and in the site's occupant slots. A target site that names no site ends the action.
#include <cmath>

#include "Common/PlatRandom.h"
#include "GameLogic/ArmaDataMgr.h"
#include "GameLogic/VillagerBase.h"
#include "GameLogic/VillagerMgr.h"
#include "GameRender/Map/Map45Types.h"
#include "GameRender/Map/MapObjArmature.h"
#include "GameRender/Map/Path/MapSiteLinkMgr.h"
#include "Stage/CityMgr.h"
#include "engine/Log.h"

namespace {

// Most handlers ask siteAfterRoute for the walked-to site, claim a slot or pick a point there, and
// start a move if the actor is not yet in place. They are written to be run repeatedly for one
// action: the same call that started a move sets facing, timer and movement once the actor has
// arrived. iSection therefore changes meaning with the action: a slot index, a point index, the
// leader's block or a heading in degrees. Timers set through siteStay and secondStay survive these
// repeats, while those assigned with deadline restart on each run.
constexpr float kPi = 3.14159265358979f;
float degrees(float rad) { return rad * 180.f / kPi; }
float radians(float deg) { return deg * kPi / 180.f; }

float distance(const LocRf3& a, const LocRf3& b) { return (a - b).length(); }

// Codes 32 to 48 have no name in eAct and appear here only as numbers. A null result tells
// playCurAct_Idle to fall back to the stand of the carried item.
const char* idleMovement(int action) {
    switch (action) {
        case 8: return "stand_water";
        case 20: return "repair";
        case 31: return "cry";
        case 32: return "shovel_coal";
        case 33: return "stand_take";
        case 34: return "dump";
        case 35: return "take";
        case 36: return "snip";
        case 37: return "furl";
        case 38: return "stand_take_heart";
        case 39: return "stand_take_gem";
        case 40: return "stand_take_vase";
        case 41: return "stand_take_beetle";
        case 42: return "firing";
        case 43: return "take_phone";
        case 44: return "phone";
        case 45: return "put_phone";
        case 46: return "chuangxi";
        case 47: return "empty";
        case 48: return "talklove";
        case 49: return "skill";
        default: return nullptr;  // 6 and 7: the stand for the carried item
    }
}

const char* sitMovement(int carry) {
    switch (carry) {
        case 22: return "sit_bra";
        case 23: return "sit_pocket_full";
        case 24: return "sit_pocket";
        case 32: return "sit_pocket_full_heart";
        case 33: return "sit_pocket_full_vase";
        case 34: return "sit_pocket_full_gem";
        case 35: return "sit_pocket_full_beetle";
        default: return "sit";
    }
}

// The rink of a hockey site: its two points' bounding box in x and y.
struct Rink {
    float minX, minY, maxX, maxY;
};
// The two points may be any pair of opposite corners: (10, 2) and (4, 8) give x 4 to 10 and y 2 to
// 8. On false, r is left unset, so a caller must return without reading it. A null site is
// accepted, which lets callers pass findSite's result straight in.
bool rinkOf(const MapSiteNode* site, Rink& r) {
    if (!site || site->points.size() != 2) return false;
    const LocRf3& a = site->points[0];
    const LocRf3& b = site->points[1];
    r = {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    return true;
}

}  // namespace

// fmod keeps the sign of its input, so -90 stays -90 and becomes 270 by the added turn. A tiny
// negative value can round to exactly 360 in that addition; the last test turns it into 0 to keep
// the range half open.
float VillagerMgr::FilterAngle(float x) {
    float a = std::fmod(x, 360.f);
    if (a < 0.f) a += 360.f;
    return a >= 360.f ? 0.f : a;
}

int VillagerMgr::claimSlot(VillagerBase* actor, MapSiteNode* site, bool idleScan) {
    auto& slots = site->occupants;
    const int n = int(slots.size());
    const int32_t id = actor->m_mutualObjID;
    int taken = -1;
    // An index kept from an earlier run is taken at once, so an idling actor returns to the same
    // slot instead of rolling a new one each time the handler runs.
    if (idleScan && actor->m_iSection >= 0 && actor->m_iSection < n) {
        taken = actor->m_iSection;
    } else {
        // The count is capped before the cast because the random call takes a short; a larger
        // count would turn negative.
        const int start = idleScan ? int(PlatRangeRand(short(std::min(n, 32767)))) : 0;
        for (int k = 0; k < n; ++k) {
            const int i = (start + k) % n;
            if (slots[size_t(i)] == id) {
                taken = i;
                break;
            }
            // The first free slot (-1) is only remembered and the scan goes on, because a slot
            // already holding the actor's id further along must win; stopping here could leave the
            // actor in two slots.
            if (taken < 0 && slots[size_t(i)] == -1) taken = i;
        }
    }
    if (taken >= 0) slots[size_t(taken)] = id;
    if (idleScan) actor->m_iSection = taken;
    return taken;
}

// Only turns the index at the ends; it never advances it in between. With 4 points, counting up to
// 4 flips the direction and gives 2, the point before the last one; counting down to -1 flips it
// again and gives 1. An index still inside the range is left as it is.
void VillagerMgr::stepSeqIndex(VillagerBase* a, int count) {
    if (a->m_bSeq) {
        if (a->m_iSection >= count) {
            a->m_bSeq = false;
            a->m_iSection -= 2;
        } else if (a->m_iSection == -1) {
            a->m_iSection = 0;
            return;
        } else {
            return;
        }
    } else {
        if (a->m_iSection >= 0) return;
        a->m_bSeq = true;
        a->m_iSection += 2;
    }
    if (a->m_iSection == -1) a->m_iSection = 0;
}

// Null covers both a walk still running and an action just ended, so a caller must return at once
// and not touch the actor's action state.
MapSiteNode* VillagerMgr::siteAfterRoute(VillagerBase* a) {
    if (CheckNeedSiteMove(a)) return nullptr;
    MapSiteNode* site = findSite(a->m_iTargetSite);
    if (!site) endAction(a);
    return site;
}

int VillagerMgr::slotAt(VillagerBase* a, MapSiteNode* site, bool idleScan) {
    if (site->occupants.empty()) return -1;
    const int i = claimSlot(a, site, idleScan);
    if (i < 0) endAction(a);
    return i;
}

// True also guarantees that the actor has a render node, since a missing node gives false;
// playCurAct_SitCouch relies on this when it uses its node without a test.
bool VillagerMgr::reachPoint(VillagerBase* a, const LocRf3& p, float duration) {
    MapObjArmature* node = a->getArma();
    if (!node) return false;
    if (distance(node->getLocRf3(), p) <= 0.001f) return true;
    if (duration > 0.f) straightMove(a, p, duration, -1.f);
    else straightMove(a, p);
    playMov(a, GetWalkStrByCarryItem(a->m_iCarryItem));
    return false;
}

// The actor is set to waiting even without a render node, and the result is then null, so callers
// test it before use.
MapObjArmature* VillagerMgr::holdStill(VillagerBase* a) {
    MapObjArmature* node = a->getArma();
    if (node) {
        node->siteBreak();
        node->stopActMov();
    }
    a->m_chCDoAction = kDo_Waiting;
    return node;
}

// Reads arg1[2]. The zero test keeps a repeated handler run from pushing the end of the stay
// further away.
void VillagerMgr::secondStay(VillagerBase* a, const MapSiteNode* site) {
    if (a->m_dwStayTime == 0 && site->arg1[2] > 0) a->m_dwStayTime = deadline(uint32_t(site->arg1[2]));
}

// ---- walking ----

void VillagerMgr::playCurAct_Runaway(VillagerBase* a) { playCurAct_Move(a); }

// Once the route is done this calls NextAction directly rather than endAction, so the reset that
// endAction performs is not requested here.
void VillagerMgr::playCurAct_Move(VillagerBase* a) {
    if (!CheckNeedSiteMove(a)) a->NextAction(false, 0, 0);
}

void VillagerMgr::playCurAct_Gather(VillagerBase* a) {
    a->m_chCDoAction = kDo_Waiting;
    VillagerBase* other = FindVillByID(a->m_iStrategicChoice);
    MapObjArmature* node = a->getArma();
    if (!other || !other->getArma() || other->field(0) == 0 || !node) {
        a->NextAction(true, a->m_iStrategicChoice, 9);
        return;
    }
    const LocRf3 p = other->getArma()->getLocRf3();
    // A node with current site 0 has no starting place in the site graph yet, so it gets the
    // actor's own begin site before the walk is asked for.
    if (node->getCurrentSiteId() == 0) node->setCurrentSiteId(a->m_iBeginSite);
    // This writes to the other actor: without a begin site it is given the hub nearest to its
    // position, which then serves as the walk's destination. If no hub is found, the gathering
    // ends as it does for a missing partner.
    if (other->m_iBeginSite == -1) {
        CityMgr* city = CityMgr::m_sSingleton;
        MapSiteLinkMgr* sites = city ? city->getMapSiteLinkMgr() : nullptr;
        const MapSiteNode* hub = sites ? sites->find_node_hub_nearest(-1, p) : nullptr;
        if (!hub) {
            a->NextAction(true, a->m_iStrategicChoice, 9);
            return;
        }
        other->m_iBeginSite = hub->id;
    }
    // The old walk is broken first, as the partner may have moved since the last run and the new
    // walk must aim at its present position.
    node->siteBreak();
    siteWalk(a, other->m_iBeginSite, &p, MoveSiteComponent::kSiteTo_Ring);
    a->m_iTargetSite = other->m_iBeginSite;
    playMov(a, GetWalkStrByCarryItem(a->m_iCarryItem));
}

// ---- at a slot ----

void VillagerMgr::playCurAct_Idle(VillagerBase* a) {
    MapSiteNode* site = siteAfterRoute(a);
    const int i = site ? slotAt(a, site, true) : -1;
    if (i < 0) return;
    const LocRf3 p = slotPoint(site, i);
    MapObjArmature* node = a->getArma();
    if (!node) return;
    // The limit lies just above the square root of 2, so an actor one unit off in both x and y
    // (1.4142) already counts as arrived and is not sent on another short move.
    if (distance(node->getLocRf3(), p) >= 1.415f) {
        if (a->m_iAction == kAct_IdlePathto) siteWalk(a, a->m_iTargetSite, &p, MoveSiteComponent::kSiteTo_Zone);
        else straightMove(a, p);
        playMov(a, GetWalkStrByCarryItem(a->m_iCarryItem));
        return;
    }
    slotFacing(a, site, i);
    siteStay(a, site);
    const char* name = idleMovement(a->m_iAction);
    playMov(a, name ? std::string(name) : GetStandStrByCarryItem(a->m_iCarryItem));
}

// The origin check is on only while the actor is still moving to its slot and goes off once it
// sits. A "lie" movement, where the armature has one, takes precedence over the sitting movement
// of the carried item.
void VillagerMgr::playCurAct_SitCouch(VillagerBase* a) {
    MapSiteNode* site = siteAfterRoute(a);
    const int i = site ? slotAt(a, site, false) : -1;
    if (i < 0) return;
    const LocRf3 p = slotPoint(site, i);
    MapObjArmature* node = a->getArma();
    if (!reachPoint(a, p)) {
        a->m_bOriginCheck = node != nullptr;
        return;
    }
    slotFacing(a, site, i);
    playMov(a, node->checkIsActMovExsit("lie", 1) >= 1 ? "lie" : sitMovement(a->m_iCarryItem));
    siteStay(a, site);
    a->m_bOriginCheck = false;
}

void VillagerMgr::playCurAct_Dance(VillagerBase* a) {
    MapSiteNode* site = siteAfterRoute(a);
    const int i = site ? slotAt(a, site, false) : -1;
    if (i < 0) return;
    const LocRf3 p = slotPoint(site, i);
    if (!reachPoint(a, p, 0.75f)) return;
    slotFacing(a, site, i);
    siteStay(a, site);
    playMov(a, "dance");
}

void VillagerMgr::playCurAct_Barbecue(VillagerBase* a) {
    MapSiteNode* site = siteAfterRoute(a);
    const int i = site ? slotAt(a, site, false) : -1;
    if (i < 0) return;
    LocRf3 p = slotPoint(site, i);
    // The roll is repeated on every run, so an actor reaching one spot may be sent one unit along
    // x, or back again, before it cooks. Slots without a point of their own use the site's point
    // and are never shifted.
    if (size_t(i) < site->points.size() && PlatRangeRand(4) == 0) p.x += 1.f;
    if (!reachPoint(a, p)) return;
    slotFacing(a, site, i);
    playMov(a, "stand_cook");
    siteStay(a, site);
    secondStay(a, site);
}

void VillagerMgr::playCurAct_Lineup(VillagerBase* a) {
    MapSiteNode* site = siteAfterRoute(a);
    if (!site) return;
    auto& slots = site->occupants;
    const int n = int(slots.size());
    if (n == 0) return;
    // A newcomer joins behind the last occupied slot and ignores gaps further ahead: with slots 7,
    // -1, 9, -1, -1 it takes index 3. An empty line gives index 0, and an occupied last slot ends
    // the action.
    if (a->m_iSection < 0 || a->m_iSection >= n) {
        // The tail's free run: its frontmost slot, behind the last occupied one.
        int last = -1;
        for (int k = n - 1; k >= 0; --k)
            if (slots[size_t(k)] != -1) {
                last = k;
                break;
            }
        if (last == n - 1) {
            endAction(a);
            return;
        }
        a->m_iSection = last + 1;
    } else {
        // Its own slot is freed before moving up, or the id would stay behind in the old place.
        // With 7, -1, -1 ahead of it, an actor at index 3 moves to 1. If it cannot move, the same
        // slot is claimed again below.
        slots[size_t(a->m_iSection)] = -1;
        while (a->m_iSection >= 1 && slots[size_t(a->m_iSection) - 1] == -1) --a->m_iSection;
    }
    const int i = a->m_iSection;
    // The slot is taken before the actor gets there, so no other actor in line picks it during the
    // walk and those behind can already move up.
    slots[size_t(i)] = a->m_mutualObjID;
    const LocRf3 p = slotPoint(site, i);
    if (!reachPoint(a, p)) return;
    slotFacing(a, site, i);
    a->m_dwActionTime = deadline(1000);
    playMov(a, GetStandStrByCarryItem(a->m_iCarryItem));
}

// ---- at points ----

void VillagerMgr::playCurAct_Patrol(VillagerBase* a) {
    MapSiteNode* site = siteAfterRoute(a);
    if (!site) return;
    const int n = int(site->points.size());
    if (n == 0) return;
    siteStay(a, site);
    a->m_iSection = PlatRangeRand(short(std::min(n, 32767)));
    const LocRf3 p = site->points[size_t(a->m_iSection)];
    MapObjArmature* node = a->getArma();
    if (!node) return;
    if (a->m_villType == VillagerBase::kVill_Angel) {
        straightMove(a, p);
    } else {
        node->setCurrentSiteId(a->m_iBeginSite);
        siteWalk(a, a->m_iTargetSite, &p, MoveSiteComponent::kSiteTo_Zone);
    }
    playMov(a, a->m_iAction == kAct_Patrol ? GetWalkStrByCarryItem(a->m_iCarryItem) : std::string("swimming"));
}

void VillagerMgr::playCurAct_Cutglass(VillagerBase* a) {
    MapSiteNode* site = siteAfterRoute(a);
    if (!site) return;
    const int n = int(site->points.size());
    // Fewer than two points give nowhere to walk back and forth: nothing happens.
    if (n < 2) return;
    stepSeqIndex(a, n);
    // The stay starts before the first leg, so the walking back and forth counts towards it.
    siteStay(a, site);
    straightMove(a, slotPoint(site, a->m_iSection));
    playMov(a, GetWalkStrByCarryItem(a->m_iCarryItem));
}

// No route is walked: the actor is put directly on the chosen point. With several points each run
// may use another one; with one or none the index is held at 0.
void VillagerMgr::playCurAct_Voyeur(VillagerBase* a) {
    MapObjArmature* node = holdStill(a);
    MapSiteNode* site = findSite(a->m_iTargetSite);
    if (!site) {
        endAction(a);
        return;
    }
    const int n = int(site->points.size());
    LocRf3 place = site->locRf3;
    if (n <= 1) {
        a->m_iSection = 0;
        if (n == 1) place = site->points[0];
    } else {
        stepSeqIndex(a, n);
        place = slotPoint(site, a->m_iSection);
    }
    secondStay(a, site);
    slotFacing(a, site, a->m_iSection);
    playMov(a, "peep");
    if (node) node->setLocRf3(place);
}

void VillagerMgr::playCurAct_InitCar(VillagerBase* a) {
    if (CheckNeedSiteMove(a)) return;
    const MapSiteNode* site = findSite(a->m_iTargetSite);
    if (site && site->points.size() == 1 && a->getArma()) a->getArma()->setLocRf3(site->points[0]);
    endAction(a);
}

void VillagerMgr::playCurAct_RemoveCar(VillagerBase* a) {
    if (!CheckNeedSiteMove(a)) endAction(a);
}

// ---- standing and following ----

void VillagerMgr::playCurAct_Stop(VillagerBase* a) {
    MapObjArmature* node = holdStill(a);
    std::string name;
    if (a->m_villType == VillagerBase::kVill_PlacedCharacter) name = a->m_iCarryItem == 2 ? "warm_oil" : "warm";
    else name = GetStandStrByCarryItem(a->m_iCarryItem);
    if (node && node->checkIsActMovExsit(name, 1) != 0) playMov(a, name);
    a->m_iTargetSite = a->m_iBeginSite;
    // The choice counts sixtieths of a second, so 90 gives 1500 ms. The 64-bit product keeps a
    // large count from overflowing before the division; 0 or less sets no timer here.
    if (a->m_iStrategicChoice > 0) a->m_dwActionTime = deadline(uint32_t(int64_t(a->m_iStrategicChoice) * 1000 / 60));
}

void VillagerMgr::playCurAct_Follow(VillagerBase* a) {
    a->m_chCDoAction = kDo_Waiting;
    VillagerBase* leader = FindVillByID(a->m_iStrategicChoice);
    const MapSiteNode* leaderSite = leader ? findSite(leader->m_iBeginSite) : nullptr;
    MapObjArmature* node = a->getArma();
    if (!leader || leader->m_iRozuzType >= 0 || leader->field(0) == 0 || leader->m_iBeginSite == -1 || !leaderSite ||
        !node) {
        a->TriggerOccur(12, 0, a->m_iStrategicChoice, nullptr, 1);
        return;
    }
    if (node->getCurrentSiteId() == 0) node->setCurrentSiteId(a->m_iBeginSite);
    node->setMoveV(a->m_fSpeedCoeff * 8.f);
    const int32_t block = leaderSite->blockId;
    const MapSiteNode* own = findSite(a->m_iBeginSite);
    const int32_t ownBlock = own ? own->blockId : -1;
    uint32_t delay = 500;
    // iSection holds the leader's block from the previous run. With the follower in block 3 and
    // the leader newly in 5, a walk starts and the next look comes after 500 ms. If nothing has
    // changed by then, that walk is left alone for 2000 ms. Once both share a block, the walk is
    // aimed afresh on each run.
    if (ownBlock != block && block == a->m_iSection) {
        delay = 2000;
    } else {
        node->siteBreak();
        const LocRf3 p = leader->getArma() ? leader->getArma()->getLocRf3() : leaderSite->locRf3;
        siteWalk(a, leader->m_iBeginSite, &p, MoveSiteComponent::kSiteTo_Zone);
        playMov(a, a->m_iCarryItem == 45 ? "walk_fly" : "walk");
    }
    a->m_iSection = block;
    a->m_dwActionTime = deadline(delay);
}

// ---- hockey ----

void VillagerMgr::playCurAct_Hockey(VillagerBase* a) {
    a->m_chCDoAction = kDo_Waiting;
    const MapSiteNode* site = findSite(a->m_iTargetSite);
    if (!site) {
        endAction(a);
        return;
    }
    Rink r;
    MapObjArmature* node = a->getArma();
    if (!rinkOf(site, r) || !node) return;
    const LocRf3 at = node->getLocRf3();
    // The start is pulled inside the rink, since the side test below compares the heading with the
    // angles to the corners and holds only from a point within them.
    const float qx = std::clamp(at.x, r.minX, r.maxX);
    const float qy = std::clamp(at.y, r.minY, r.maxY);
    if (a->m_iSection == -1) a->m_iSection = PlatRangeRand(360);
    const float dir = FilterAngle(float(a->m_iSection));
    auto corner = [&](float x, float y) { return FilterAngle(degrees(std::atan2(y - qy, x - qx))); };
    const float c1 = corner(r.maxX, r.maxY), c2 = corner(r.minX, r.maxY), c3 = corner(r.minX, r.minY);
    float c4 = corner(r.maxX, r.minY);
    // On the lower border the angle to this corner is 0, which would leave the lower side an empty
    // range; as 360 it closes the circle.
    if (c4 < 0.001f) c4 = 360.f;
    const float t = std::tan(radians(dir));
    // Along x from the border line, guarding a slope of 0 (the puck stands on the line).
    auto alongX = [&](float y) { return std::fabs(t) < 1e-6f ? qx : qx + (y - qy) / t; };
    LocRf3 target{qx, qy, at.z};
    // The corner angles split the circle into one range per side. From the middle of a 10 by 10
    // rink they are 45, 135, 225 and 315, so heading 30 meets the right side at x 10, y about 7.9.
    if (dir < c1 || dir >= c4) {
        target.x = r.maxX;
        target.y = qy + t * (r.maxX - qx);
    } else if (dir < c2) {
        target.y = r.maxY;
        target.x = alongX(r.maxY);
    } else if (dir < c3) {
        target.x = r.minX;
        target.y = qy + t * (r.minX - qx);
    } else {
        target.y = r.minY;
        target.x = alongX(r.minY);
    }
    target.x = std::clamp(target.x, r.minX, r.maxX);
    target.y = std::clamp(target.y, r.minY, r.maxY);
    a->m_dwActionTime = deadline(1000);
    straightMove(a, target);
}

void VillagerMgr::CheckHockyBallOut(VillagerBase* a) {
    Rink r;
    MapObjArmature* node = a->getArma();
    if (!rinkOf(findSite(a->m_iTargetSite), r) || !node) return;
    const LocRf3 p = node->getLocRf3();
    const float dir = float(a->m_iSection);
    float out;
    if (std::fabs(p.x - r.minX) < 0.001f || std::fabs(p.x - r.maxX) < 0.001f) out = 180.f - dir;
    else if (std::fabs(p.y - r.minY) < 0.001f || std::fabs(p.y - r.maxY) < 0.001f) out = -dir;
    else return;
    const int32_t from = a->m_iSection;
    a->m_iSection = int32_t(std::lround(FilterAngle(out))) % 360;
    a->m_chCDoAction = kDo_Run;
    engine::log("hockey: object %d bounces off the rink's side, heading %d instead of %d", int(a->m_mutualObjID),
                int(a->m_iSection), int(from));
}

// The part of the heading along x is reversed and the part across it kept: with x 0, heading 200
// gives -380, which becomes 340.
void VillagerMgr::CollideHockyBall(VillagerBase* a, float x) {
    a->m_iSection = int32_t(std::lround(FilterAngle(2.f * x - float(a->m_iSection) - 180.f))) % 360;
    a->m_chCDoAction = kDo_Run;
}

// The chase is aimed afresh on each run at the puck's present position, with both timers
// restarted. Unlike following, the current site is overwritten every time, not only when it is 0.
// A missing puck, or one with a rozuz type set, ends the chase.
void VillagerMgr::playCurAct_HockeyMan(VillagerBase* a) {
    MapObjArmature* node = a->getArma();
    if (node) node->siteBreak();
    a->m_chCDoAction = kDo_Waiting;
    VillagerBase* puck = FindVillByID(a->m_iStrategicChoice);
    if (!puck || puck->m_iRozuzType >= 0) {
        a->NextAction(true, a->m_iStrategicChoice, 5);
        return;
    }
    if (node) {
        node->setCurrentSiteId(a->m_iBeginSite);
        const LocRf3 p = puck->getArma() ? puck->getArma()->getLocRf3() : LocRf3();
        node->siteTo(puck->m_iBeginSite, &p, MoveSiteComponent::kSiteTo_Zone);
    }
    a->m_dwActionTime = deadline(1500);
    a->m_dwStayTime = deadline(10);
}
