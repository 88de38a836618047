// The actor base's obstacles and areas on the grid, its interrupts, clones, snapshot and
// selection circle.
#include <cmath>
#include <cstring>
#include <limits>

#include "GameLogic/ArmaDataMgr.h"
#include "GameLogic/JetGeneratorMgr.h"
#include "GameLogic/VillagerBase.h"
#include "GameRender/Map/Map45Types.h"
#include "GameRender/Map/MapObjArmature.h"
#include "GameRender/Map/Path/MapGridCollideMgr.h"
#include "GameRender/Map/Path/MapGridData.h"
#include "GameRender/Map/Path/MapSiteLinkMgr.h"
#include "Protocol/SaveRecordUtil.h"
#include "Stage/BattleRecord.h"
#include "Stage/CityMgr.h"
#include "Stage/StageDebugText.h"
#include "engine/Log.h"

using pelmobile::SaveRecordUtil;

// Turns a float into fixed point with four decimals, cut toward zero: 1.23456 becomes 12345 and
// -0.00009 becomes 0. Values past either end of int32_t are clamped, because casting such a double
// would be undefined behaviour.
int32_t VillagerBase::scaledCoordinate(float v) {
    const double d = std::trunc(double(v) * 10000.0);
    // NaN is the one value unequal to itself. It has to be caught before the range tests, which
    // are both false for it and would let it reach the cast.
    if (!(d == d)) return 0;
    if (d >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (d <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return int32_t(d);
}

// Kinds outside 1 to 3 give 0, which DistribBoardCast reads as having no cells to mark on the
// collision grid.
uint16_t DISTURB_GRID_ITEM::gridBit() const {
    switch (kind) {
        case 1: return 0x40;
        case 2: return 0x100;
        case 3: return 0x200;
        default: return 0;
    }
}

// ---- obstacles ----

void VillagerBase::loadDisturb(std::unique_ptr<DISTURB_GRID_ITEM> item) {
    // Null items are dropped here so that the loops over the list can dereference every entry
    // unchecked.
    if (!item) return;
    // The rectangle is converted once, on loading, and stays as given when there is no battle
    // record.
    if (BattleRecord* battle = m_pCity ? m_pCity->getBattleRecord() : nullptr)
        item->rect = battle->ConvLocAxis(item->rect);
    m_gridDisturb.push_back(std::move(item));
}

void VillagerBase::loadDisturb(std::unique_ptr<DISTURB_SITE_ITEM> item) {
    if (item) m_siteDisturb.push_back(std::move(item));
}

// Carries out the waiting changes and moves each handled item to its settled state, so a second
// call does not repeat them. The pending flag is cleared first, which makes later calls return at
// once until something raises it again.
void VillagerBase::DistribBoardCast() {
    if (!m_bDisturbPending) return;
    m_bDisturbPending = false;
    for (auto& item : m_gridDisturb) {
        const uint16_t bit = item->gridBit();
        if (bit) {
            if (item->state == DISTURB_GRID_ITEM::kWaitRemove) {
                // The state advances even without a grid, so the item does not wait for one.
                if (m_MapGC) m_MapGC->onObstructRemove(bit, true, item->rect);
                item->state = DISTURB_GRID_ITEM::kRemoved;
            } else if (item->state == DISTURB_GRID_ITEM::kWaitPut) {
                if (m_MapGC) m_MapGC->onObstructCreate(bit, true, item->rect);
                item->state = DISTURB_GRID_ITEM::kPut;
            }
        } else if (item->kind == DISTURB_GRID_ITEM::kKindNoGrid && item->state == DISTURB_GRID_ITEM::kWaitPut) {
            // An item of this kind has no cells, so putting it is a change of state alone.
            item->state = DISTURB_GRID_ITEM::kPut;
        }
    }
    for (auto& item : m_siteDisturb) {
        if (item->state == DISTURB_SITE_ITEM::kWaitOpen) {
            if (m_MapSL) {
                // With a fromNode only the link between the two nodes changes; without one the
                // node toNode itself does.
                if (item->fromNode) m_MapSL->open_nodes_link(item->fromNode, item->toNode);
                else m_MapSL->open_node(item->toNode);
            }
            item->state = DISTURB_SITE_ITEM::kOpened;
        } else if (item->state == DISTURB_SITE_ITEM::kWaitClose) {
            if (m_MapSL) {
                if (item->fromNode) m_MapSL->close_nodes_link(item->fromNode, item->toNode);
                else m_MapSL->close_node(item->toNode);
            }
            item->state = DISTURB_SITE_ITEM::kClosed;
        }
    }
}

// ---- areas ----

bool VillagerBase::GridSearch(int kind) {
    // Having no grid counts as success, so Deserialization_UpdateGrid does not ask for another
    // placement.
    if (!m_MapGC) return true;
    switch (kind) {
        case 0: {
            // A mover's box is its type's collision rectangle (1 x 1 without one) unless it was
            // given one: a box never set would keep the actor off the grid for good.
            MoveCollideData* box = getCollideData();
            if (box && (box->boxSize[0] < 1 || box->boxSize[1] < 1)) {
                const LocRect& r = m_pArmaData ? m_pArmaData->collideLocRect : LocRect::INVALID;
                const bool sized = !(r == LocRect::INVALID) && r.w >= 1 && r.h >= 1;
                // Both sides are replaced together: a 0 x 3 box with a 2 x 2 type rectangle
                // becomes 2 x 2, not 2 x 3.
                box->boxSize[0] = sized ? r.w : 1;
                box->boxSize[1] = sized ? r.h : 1;
            }
            return m_MapGC->onMapObjStateInit_Move(this);
        }
        case 1: m_MapGC->onMapObjStateUpdate_Move(this); break;
        case 2: m_MapGC->onMapObjStateUpdate_Damage(this); break;
        case 3: m_MapGC->onMapObjStateRemove_Move(this); break;
        case 4: m_MapGC->onMapObjStateUpdate_Effect(this); break;
        default: break;
    }
    return true;
}

// Obstacles and repeat countdowns are served for an actor in any state; the rest needs field 0 to
// be 1. A mover (field 5 at 1) is updated only when placeResult is 0, and its damage cells are not
// updated separately here. The damage update is for actors that are not movers.
void VillagerBase::GridBoardcast(int16_t placeResult) {
    DistribBoardCast();
    m_interruptRepeat.countDown();
    if (field(0) != 1) return;
    if (field(5) == 1) {
        if (placeResult == 0) GridSearch(1);
    } else if (field(3) == 1) {
        GridSearch(2);
    }
    if (field(3) == 1) PlayLifeEnve(false);
    if (field(4) == 1 && m_MapGC) m_MapGC->onMapObjStateUpdate_Effect(this);
}

// The type row's rectangle around the cell the render node stands in.
static LocRect areaAround(const MapObjArmature* node, const MapGridCollideMgr* grid, const LocRect& rect) {
    // A missing node, grid or rectangle, or one without area, gives INVALID, so callers have a
    // single value to test.
    if (!node || !grid || rect == LocRect::INVALID || rect.w <= 0 || rect.h <= 0) return LocRect::INVALID;
    const Loc cell = grid->cellOf(node->getLocRf3());
    // The type's rectangle is an offset from the node's cell: cell (10, 12) with rectangle (-1,
    // -1, 3, 3) gives (9, 11, 3, 3).
    return LocRect(int16_t(cell.x + rect.x), int16_t(cell.y + rect.y), rect.w, rect.h);
}

LocRect VillagerBase::getCollideDamageRect() const {
    return m_pArmaData ? areaAround(m_pArma, m_MapGC, m_pArmaData->collideLocRect) : LocRect::INVALID;
}

LocRect VillagerBase::getCollideEffectRect() const {
    return m_pArmaData ? areaAround(m_pArma, m_MapGC, m_pArmaData->effectLocRect) : LocRect::INVALID;
}

// Decides whether a contact with another actor raises an interrupt, and on which of the two.
// Anything that is not a VillagerBase is ignored, as is hit type 1 while field 4 is 0.
void VillagerBase::findInterruptRepeat(MapGridCollideActor* other, int hitType) {
    auto* found = dynamic_cast<VillagerBase*>(other);
    if (!found) return;
    if (hitType == 1 && field(4) == 0) return;
    // Hit type 1 becomes code 2 when m_iVisionDetect is 1 and code 0 otherwise; hit type 2 becomes
    // code 1.
    const int code = hitType == 1 && m_iVisionDetect == 1 ? 2 : hitType - 1;
    // Multiplying by 4 leaves the two low bits for the code, so actor 25 with code 2 has key 102
    // and its other codes have keys of their own. The unsigned arithmetic lets a large id wrap
    // instead of overflowing a signed value.
    const int32_t key = int32_t(uint32_t(found->m_mutualObjID) * 4u + uint32_t(code));
    // A contact that hit() refuses raises nothing. GridBoardcast counts the entries down, and the
    // snapshot carries them along so that a reload keeps the countdowns.
    if (!m_interruptRepeat.hit(key)) return;
    if (hitType == MapGridCollideMgr::kHitDamage)
        engine::log("danger: object %d is in the damage cells of %d", int(found->m_mutualObjID), int(m_mutualObjID));
    // Code 2 interrupts this actor and passes the other's id as the parameter, with 0 as the
    // sender. The other codes interrupt the other actor, with this one as the sender.
    if (code == 2) TriggerOccur(hitType, 0, 0, nullptr, found->m_mutualObjID);
    else found->TriggerOccur(hitType, 0, m_mutualObjID, nullptr, m_iRozuzType + 1);
}

// ---- interrupts ----

void VillagerBase::TriggerOccur(int32_t type, int32_t delay, int32_t fromId, const LocRf3* position, int32_t para) {
    // An actor cannot interrupt itself.
    if (fromId == m_mutualObjID) return;
    if (position) {
        // Slots 10 to 12 are written at once even for a delayed trigger, because the queue call
        // below takes no position. The parameter does travel with the queue, and slot 9 is written
        // only when a trigger runs without delay.
        m_linkSkillVar[10] = scaledCoordinate(position->x);
        m_linkSkillVar[11] = scaledCoordinate(position->y);
        m_linkSkillVar[12] = scaledCoordinate(position->z);
    }
    if (delay != 0) {
        if (JetGeneratorMgr* jet = m_pCity ? m_pCity->getJetGeneratorMgr() : nullptr)
            jet->pushVillagerTrigger(m_mutualObjID, fromId, delay, type, para);
        else StageDebugText("vill trigger lost! f: %d, type: %d", m_mutualObjID, type);
        return;
    }
    m_linkSkillVar[9] = para;
    if (type == MapGridCollideMgr::kHitDamage)
        engine::log("interrupt: object %d gets a deadly hit (type 2) from %d", int(m_mutualObjID), int(fromId));
    NextAction(true, fromId, type);
}

// ---- clones ----

void VillagerBase::Clone(int32_t newId, const VillagerBase* source, int32_t typeId) {
    if (!source) return;
    // Only the sign is inherited: a negative value becomes -1 and anything else starts again at 0.
    m_chSkipBornLua = source->m_chSkipBornLua < 0 ? -1 : 0;
    // Each obstacle is copied into an object of its own, state included, so later changes to the
    // clone leave the source alone. Going round loadDisturb matters, as that would convert the
    // rectangle a second time.
    for (const auto& item : source->m_gridDisturb) m_gridDisturb.push_back(std::make_unique<DISTURB_GRID_ITEM>(*item));
    for (const auto& item : source->m_siteDisturb) m_siteDisturb.push_back(std::make_unique<DISTURB_SITE_ITEM>(*item));
    m_replica = SaveRecordUtil::replicaSource(SaveRecordUtil::makeReplica(source->m_mutualObjID, 0));
    m_uncloneCalls = 0;
}

// The counter keeps three bits and wraps from 7 to 0. Starting from 0, calls 2 and 3 return true,
// and so do calls 10 and 11.
bool VillagerBase::Unclone() {
    m_uncloneCalls = uint8_t((m_uncloneCalls + 1) & 7u);
    return m_uncloneCalls == 2 || m_uncloneCalls == 3;
}

// ---- snapshot ----

pelmobile::Villager_Serialize_Infos VillagerBase::Serialization() {
    pelmobile::Villager_Serialize_Infos& r = m_serialize;
    r.construct();
    const uint32_t now = CityMgr::getGameTick();

    r.i_aoState = int32_t(m_aoState);
    r.chSkipBornLua = m_chSkipBornLua;
    // The replica source and the Unclone counter share one integer, which Deserialization takes
    // apart again.
    r.iReplica = SaveRecordUtil::makeReplica(m_replica, m_uncloneCalls);
    {
        uint16_t n = 0;
        for (const auto& [key, countdown] : m_interruptRepeat.entries()) {
            // The record has room for 80 entries; those beyond that are left out.
            if (n >= 80) break;
            r.astInterruptRepeat[n].iKey = key;
            r.astInterruptRepeat[n].nValue = countdown;
            ++n;
        }
        r.stSerialize_Size.wInterruptRepeat_size = n;
    }
    r.iCharID = m_mutualObjID;
    r.iSubState = m_iSubState;
    r.iTime_counter = m_iTimeCounter;
    r.dTime_margin = m_dTimeMargin;
    r.iBeginSite = m_iBeginSite;
    r.iTargetSite = m_iTargetSite;
    r.iAction = m_iAction;
    r.iCarryItem = m_iCarryItem;
    r.fSpeedCoeff = m_fSpeedCoeff;
    r.iStrategicChoice = m_iStrategicChoice;
    r.iLastInterruptID = m_iInterruptID;
    r.iLastInterruptType = m_iInterruptType;
    // The byte count comes from the member array here and in Deserialization, so the record's
    // array must change together with it.
    std::memcpy(r.linkSkillVar, m_linkSkillVar, sizeof m_linkSkillVar);
    r.iTerrifyTime = m_iTerrifyStay;
    r.chBInTerrify = m_bInTerrify ? 1 : 0;
    r.iVisionDetect = m_iVisionDetect;
    r.iRespMoveFail = m_iRespMoveFail;
    r.nMultiKills = int16_t(m_nMultiKills);
    r.nDelayOverlapAction = int16_t(m_nDelayOverlapAction);
    {
        std::vector<int32_t> route(m_midRoutePoint.begin(), m_midRoutePoint.end());
        // Only the leading points that routeCountToRecord allows are saved, and fillCapped then
        // limits them to the array.
        const int32_t count = SaveRecordUtil::routeCountToRecord(route.data(), int32_t(route.size()), m_iTargetSite);
        SaveRecordUtil::fillCapped(r.midRoutePoint, r.stSerialize_Size.wMidRoutePoint_size, route.begin(),
                                   route.begin() + count);
    }
    // The live section is not recorded, so a restored actor has section -1.
    r.iSection = -1;
    r.chBSeq = m_bSeq ? 1 : 0;
    r.chCDoAction = int8_t(m_chCDoAction);
    r.chBOriginCheck = m_bOriginCheck ? 1 : 0;
    r.iRozuzType = m_iRozuzType;
    // Both timers are converted against the one tick read at the top, and the load converts them
    // back against its own tick.
    r.dwActionTime = SaveRecordUtil::timerToRecord(m_dwActionTime, now);
    r.dwStayTime = SaveRecordUtil::timerToRecord(m_dwStayTime, now);
    SaveRecordUtil::copyText(r.szLastActName, m_strLastActName.c_str());
    {
        std::vector<int8_t> grid, site;
        // Only the states are saved, without rectangles or nodes. They are matched by position on
        // loading, so the order of both lists is part of the format.
        for (const auto& item : m_gridDisturb) grid.push_back(int8_t(item->state));
        for (const auto& item : m_siteDisturb) site.push_back(int8_t(item->state));
        SaveRecordUtil::fillCapped(r.szM_gridDisturb, r.stSerialize_Size.wM_gridDisturb_size, grid.begin(), grid.end());
        SaveRecordUtil::fillCapped(r.szM_siteDisturb, r.stSerialize_Size.wM_siteDisturb_size, site.begin(), site.end());
    }
    r.szAnimeName[0] = 0;
    r.szSelectName[0] = 0;
    r.szArma_movName[0] = 0;
    r.iSelCircleMode = m_iSelectCircle;
    r.iM_dialogSeq = m_iDialogSeq;
    if (m_pArma) {
        r.iZOrderOffset = m_pArma->getZOrderOffset();
        // This flag tells the load whether the location below was taken from a node.
        r.chArma_locrf3_seted = 1;
        const LocRf3& p = m_pArma->getLocRf3();
        r.stArma_locrf3.x = p.x;
        r.stArma_locrf3.y = p.y;
        r.stArma_locrf3.z = p.z;
        if (field(5) == 1) {
            const LocRf3& c = m_pArma->getCollide_LocRf3_collide();
            r.stArma_collider_locrf3.x = c.x;
            r.stArma_collider_locrf3.y = c.y;
            r.stArma_collider_locrf3.z = c.z;
        }
    } else {
        r.iZOrderOffset = 0;
        r.chArma_locrf3_seted = 0;
    }
    return r;
}

// Restores a snapshot into an actor whose obstacles are already loaded, since their states are
// matched by index. Plain values come first, then the state fields, whose refresh may create the
// render node, and only then the node's position. Obstacle changes are merely marked as pending
// here.
void VillagerBase::Deserialization(const pelmobile::Villager_Serialize_Infos& r) {
    const uint32_t now = CityMgr::getGameTick();
    m_chSkipBornLua = r.chSkipBornLua;
    m_replica = SaveRecordUtil::replicaSource(r.iReplica);
    m_uncloneCalls = uint8_t(SaveRecordUtil::replicaCounter(r.iReplica));

    m_interruptRepeat.clear();
    // The count comes from the record, so it is capped at the array's 80 entries before it is used
    // as a loop bound.
    const uint16_t repeats = std::min<uint16_t>(r.stSerialize_Size.wInterruptRepeat_size, 80);
    for (uint16_t i = 0; i < repeats; ++i)
        m_interruptRepeat.entries()[r.astInterruptRepeat[i].iKey] = r.astInterruptRepeat[i].nValue;

    m_iSubState = r.iSubState;
    m_iTimeCounter = r.iTime_counter;
    // A NaN or infinite margin would spoil whatever is later added to it, so it becomes 0.
    m_dTimeMargin = std::isfinite(r.dTime_margin) ? r.dTime_margin : 0.0;
    m_iBeginSite = r.iBeginSite;
    m_iTargetSite = r.iTargetSite;
    m_iAction = r.iAction;
    m_iCarryItem = r.iCarryItem;
    m_fSpeedCoeff = r.fSpeedCoeff;
    m_iStrategicChoice = r.iStrategicChoice;
    m_iInterruptID = r.iLastInterruptID;
    m_iInterruptType = r.iLastInterruptType;
    std::memcpy(m_linkSkillVar, r.linkSkillVar, sizeof m_linkSkillVar);
    m_iTerrifyStay = r.iTerrifyTime;
    m_bInTerrify = SaveRecordUtil::flagFromRecord(r.chBInTerrify);
    m_iVisionDetect = r.iVisionDetect;
    m_iRespMoveFail = r.iRespMoveFail;
    // The cast undoes the one made on saving: 40000 is stored as -25536 and comes back as 40000.
    m_nMultiKills = uint16_t(r.nMultiKills);
    m_nDelayOverlapAction = uint16_t(r.nDelayOverlapAction);
    m_midRoutePoint.clear();
    const uint16_t route = std::min<uint16_t>(r.stSerialize_Size.wMidRoutePoint_size, 50);
    for (uint16_t i = 0; i < route; ++i) m_midRoutePoint.push_back(r.midRoutePoint[i]);
    m_iSection = r.iSection;
    m_bSeq = SaveRecordUtil::flagFromRecord(r.chBSeq);
    m_chCDoAction = uint8_t(SaveRecordUtil::doActionFromRecord(r.chCDoAction));
    m_bOriginCheck = SaveRecordUtil::flagFromRecord(r.chBOriginCheck);
    m_iRozuzType = r.iRozuzType;
    m_dwActionTime = SaveRecordUtil::timerFromRecord(r.dwActionTime, now);
    m_dwStayTime = SaveRecordUtil::timerFromRecord(r.dwStayTime, now);
    // strnlen stops at the buffer's size, so a name that fills it without a terminator is not read
    // past its end.
    m_strLastActName.assign(r.szLastActName, strnlen(r.szLastActName, sizeof r.szLastActName));
    m_iSelectCircle = r.iSelCircleMode;
    m_iDialogSeq = r.iM_dialogSeq;

    // Fields 1 to 4 from the record; field 0 through the lists, so that the render node is made.
    const uint32_t saved = uint32_t(r.i_aoState);
    const uint32_t before = m_aoState;
    constexpr uint32_t kMiddle = 0x3FCu;
    // Each field takes two bits, so the mask covers bits 2 to 9 and leaves field 0 and the bits
    // from 10 up as they were.
    m_aoState = (m_aoState & ~kMiddle) | (saved & kMiddle);
    const bool savedOnMap = (saved & 3u) == 1u;
    if (savedOnMap) {
        m_aoState = (m_aoState & ~3u) | 1u;
        // The old state was read before both writes, so the change mask covers fields 1 to 4 as
        // well as field 0.
        ListRefresh(changeMask(before, m_aoState), true);
    } else if (saved & (1u << kChangeShift)) {
        // The record has field 0 changed but not on the map, so the live state is cleaned instead
        // of refreshed.
        CleanLiveState();
    }
    if (m_pArma) {
        const auto& p = r.stArma_locrf3;
        // While field 0's change bit is set, a location within 0.001 of the origin on all axes
        // counts as not given, and the node keeps its place.
        const bool moved = std::fabs(p.x) > 0.001f || std::fabs(p.y) > 0.001f || std::fabs(p.z) > 0.001f;
        if (r.chArma_locrf3_seted == 1 && (!(saved & (1u << kChangeShift)) || moved))
            m_pArma->setLocRf3(LocRf3(p.x, p.y, p.z));
        m_pArma->setZOrderOffset(r.iZOrderOffset);
    }
    // Field 5 is taken over only when the record holds 1; other values leave the current one.
    // Deserialization_UpdateGrid needs it to claim cells.
    if (((saved >> 10) & 3u) == 1u) m_aoState = (m_aoState & ~(3u << 10)) | (1u << 10);

    bool pending = false;
    // Three limits apply: the recorded count, the array's 20 entries and the obstacles this actor
    // has. A count of 25 with 6 obstacles restores 6.
    const size_t grid = std::min<size_t>(std::min<uint16_t>(r.stSerialize_Size.wM_gridDisturb_size, 20),
                                         m_gridDisturb.size());
    for (size_t i = 0; i < grid; ++i)
        m_gridDisturb[i]->state = SaveRecordUtil::disturbFromRecord(r.szM_gridDisturb[i], pending);
    const size_t site = std::min<size_t>(std::min<uint16_t>(r.stSerialize_Size.wM_siteDisturb_size, 20),
                                         m_siteDisturb.size());
    for (size_t i = 0; i < site; ++i)
        m_siteDisturb[i]->state = SaveRecordUtil::disturbFromRecord(r.szM_siteDisturb[i], pending);
    // The flag is only ever raised here, so changes already waiting before the load are not
    // forgotten.
    if (pending) m_bDisturbPending = true;

    // The delay of 1 sends this trigger through the generator's queue, so the action does not
    // change in the middle of loading.
    if (IsReplica() && getReplicaID() == kSoulTemplate && m_iSubState == 10) TriggerOccur(17, 1, 0, nullptr, 2);
}

// Applies the obstacle states that Deserialization left waiting. The record itself is not read.
void VillagerBase::Deserialization_Delay(const pelmobile::Villager_Serialize_Infos& record) {
    if (m_bDisturbPending) DistribBoardCast();
}

void VillagerBase::Deserialization_UpdateGrid() {
    // If the grid refuses the actor's cells, the request bit records that a placement is still
    // wanted.
    if (field(5) == 1 && !GridSearch(0)) m_aoState |= kBitGridRequest;
}

// ---- the selection circle ----

float VillagerBase::calcRedCircleRadius(engine::Vec2& center) const {
    float radius = 0.f;
    // Without a node there is nothing to measure, so the centre is zero and only a radius fixed by
    // the type can be returned.
    if (!m_pArmaData || !m_pArma) {
        center = engine::Vec2();
        return m_pArmaData && m_pArmaData->redR > 0 ? float(m_pArmaData->redR) : 0.f;
    }
    m_pArmaData->touchZone.getCenterAndRadius(m_pArma, center, radius);
    // A positive redR replaces the measured radius, while the centre still comes from the touch
    // zone.
    if (m_pArmaData->redR > 0) radius = float(m_pArmaData->redR);
    return radius;
}

// Works out the centre from the touch zone's four corners and the node's facing, instead of taking
// it from the zone directly as calcRedCircleRadius does.
float VillagerBase::calcRedCircleRadius_new(engine::Vec2& center) const {
    if (!m_pArmaData || !m_pArma) {
        center = engine::Vec2();
        return m_pArmaData && m_pArmaData->redR >= 1 ? float(m_pArmaData->redR) : 0.f;
    }
    engine::Vec2 p[4];
    m_pArmaData->touchZone.getRectPosRelative(m_pArma, p[0], p[1], p[2], p[3]);
    // Half the distance between p[0] and p[2] is the radius: (0, 0) and (6, 8) give 5. Mirroring
    // does not alter that distance, so it can be taken before the signs are known.
    float radius = m_pArmaData->redR >= 1 ? float(m_pArmaData->redR) : 0.5f * p[0].distance(p[2]);
    float sx = 1.f, sy = 1.f;
    switch (m_pArma->getFaceAngleFix()) {
        // The facing flips axes about the node: at -90 a mean corner of (10, 20) becomes (10,
        // -20), and at 180 it becomes (-10, -20).
        case -90: sy = -1.f; break;
        case 90: sx = -1.f; break;
        case 180: sx = sy = -1.f; break;
        default: break;  // 0, and a facing outside the four, leave the corners
    }
    engine::Vec2 sum;
    for (auto& q : p) sum += engine::Vec2(q.x * sx, q.y * sy);
    // The corners are relative to the node, so their mean needs the node's position added.
    center = sum * 0.25f + m_pArma->getPosition();
    return radius;
}
