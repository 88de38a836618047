// Deaths, souls and clones: the rozuz of a victim (its type taken from the killer, movement,
// fling, effects, the notices and the booking), the dead body's timers, and the clone queue that
// makes and removes actors at run time.
#include <cmath>
#include <cstdio>
#include <type_traits>
#include <vector>

#include "Common/PlatRandom.h"
#include "GameLogic/ArmaDataMgr.h"
#include "GameLogic/JetGenerator.h"
#include "GameLogic/JetGeneratorMgr.h"
#include "GameLogic/MutualObj.h"
#include "GameLogic/MutualObjMgr.h"
#include "GameLogic/VillagerBase.h"
#include "GameLogic/VillagerMgr.h"
#include "GameRender/Effect/EffectPlayMgr.h"
#include "GameRender/Map/Map45Types.h"
#include "GameRender/Map/MapObjArmature.h"
#include "GameRender/Map/Path/MapSiteLinkMgr.h"
#include "Protocol/SaveRecords.h"
#include "Stage/BattleRecord.h"
#include "Stage/CStageInfoMgr.h"
#include "Stage/CityMgr.h"
#include "Stage/ScenePlayStage.h"
#include "engine/Log.h"

namespace {

// The movement of a rozuz type: kByCarry the carried item's rozuz movement, null none.
constexpr const char* kByCarry = "";

// One row holds what a rozuz type looks like. GetRozuzArmaByRozuzType reads movement, while
// PlayRozuzAct reads bodyMs and the effect flags and adds the fling per type in its switch, so
// changing a type usually touches both places.
struct RozuzCase {
    const char* movement;
    uint32_t bodyMs;  // the body is removed this long after the rozuz
    bool hit;         // hit effects
    // Read only inside the hit branch of PlayRozuzAct, so it has no effect in a row whose hit is
    // false.
    bool with135;
    bool blood;
};

// The row's position is the type number. The static_assert below catches a missing or extra row,
// but not two rows that changed places.
constexpr RozuzCase kRozuzCases[] = {
    {kByCarry, 5000, true, true, true},          // 0
    {kByCarry, 5000, false, false, false},       // 1
    {kByCarry, 5000, true, true, false},         // 2
    {kByCarry, 5000, false, false, true},        // 3
    {"rozuz_shock", 5000, true, false, false},   // 4
    {"rozuz_fire", 5000, false, false, false},   // 5
    {"dropout", 2500, false, false, false},      // 6
    {"stand", 1250, false, false, false},        // 7
    {"rozuz", 5000, true, true, false},          // 8
    {"rozuz_ice", 5000, false, false, false},    // 9
    {"rozuz_water", 5000, true, true, true},     // 10
    {"rozuz_water", 5000, false, false, false},  // 11
    {nullptr, 1000, true, true, true},           // 12
    {nullptr, 5, false, false, false},           // 13
    {"surprise", 2000, false, false, false},     // 14
    {nullptr, 5000, false, false, false},        // 15
    {"rozuz", 5000, true, true, true},           // 16
    {"rozuz", 3250, false, false, true},         // 17
    {"rozuz_gnaw", 1000, false, false, false},   // 18
    {"rozuz_rad", 5000, false, false, false},    // 19
    {"stand", 2000, false, false, false},        // 20
    {"stand", 1500, false, false, false},        // 21
    {"rozuz_high", 2000, false, false, false},   // 22
    {"stand", 1250, false, false, false},        // 23
};
// Used for a type outside 0 to 23: no movement, no effects, and the body goes after 5000 ms.
constexpr RozuzCase kOtherCase = {nullptr, 5000, false, false, false};
constexpr int kRozuzCount = int(sizeof kRozuzCases / sizeof kRozuzCases[0]);
static_assert(kRozuzCount == 24);

// Returns a reference into constant tables, so a caller may keep it. Type -1 or 24 gives
// kOtherCase instead of reading past the table.
const RozuzCase& rozuzCase(int type) { return type >= 0 && type < kRozuzCount ? kRozuzCases[type] : kOtherCase; }

// Carried items whose rozuz movement is not the plain "rozuz".
constexpr struct {
    int item;
    const char* name;
} kCarryRozuz[] = {
    {2, "rozuz_oil"},
    {3, "rozuz_meat"},
    {4, "rozuz_bathrobe"},
    {6, "rozuz_ski"},
    {7, "rozuz_ski"},
    {11, "rozuz_skating"},
    {23, "rozuz_pocket_full"},
    {24, "rozuz_pocket"},
    {26, "rozuz_box"},
    {27, "rozuz_bomb"},
    {28, "rozuz_key"},
    {29, "rozuz_money"},
    {30, "rozuz_scissors"},
    {31, "rozuz_wire"},
    {32, "rozuz_pocket_full_heart"},
    {33, "rozuz_pocket_full_vase"},
    {34, "rozuz_pocket_full_gem"},
    {35, "rozuz_pocket_full_beetle"},
    {37, "rozuz_offhat"},
    {43, "rozuz_lanzi"},
    {44, "rozuz_needle"},
    {53, "rozuz_clean2"},
    {54, "rozuz_pocket_full_money"},
    {56, "rozuz_wet"},
};

// PlayRozuzAct indexes this with PlatRangeRand(3), so the bound there has to change together with
// the length here.
constexpr int32_t kBloodEffects[] = {111, 118, 207};
constexpr int kItemSkating = 11;
constexpr int kItemBlocksRozuz = 42;

// Tolerates a null actor and one without an armature; both give a default LocRf3. A caller that
// must tell "no place" from a real one has to check the actor itself, as the hit effect does with
// killer.
LocRf3 placeOf(const VillagerBase* actor) {
    const MapObjArmature* node = actor ? actor->getArma() : nullptr;
    return node ? node->getLocRf3() : LocRf3();
}

// The most actors, and of them generators, a stage snapshot keeps: a stage never grows past
// them, so that nothing on it is lost at the next save (and a script that clones from its clone's
// own phase cannot grow the stage without end).
constexpr size_t kActorCapacity = std::extent_v<decltype(pelmobile::Villager_Mgr_Serialize_Infos::astVVillagers)>;
// Generators count against this limit and against kActorCapacity as well, see PushInCloneList.
constexpr size_t kGeneratorCapacity =
    std::extent_v<decltype(pelmobile::Villager_Mgr_Serialize_Infos::astVJetGenerator)>;

// What a clone may be made from: an interactive object or a generator.
bool cloneTemplate(VillagerBase* source) {
    return source && (dynamic_cast<MutualObj*>(source) || dynamic_cast<JetGenerator*>(source));
}

// Whether the manager of the clone's kind holds it (and so will delete it).
bool ownedOnStage(CityMgr* city, VillagerBase* clone) {
    // The pointers are compared, not just the ids: if another object already holds the id, the
    // manager finds that one and the new clone counts as not owned.
    if (clone->m_villType == VillagerBase::kVill_Generator) {
        JetGeneratorMgr* jet = city->getJetGeneratorMgr();
        return jet && jet->GetGeneratorById(clone->m_mutualObjID) == clone;
    }
    MutualObjMgr* mutual = city->getMutualObjMgr();
    return mutual && mutual->find(clone->m_mutualObjID) == clone;
}

}  // namespace

// An item missing from the table, including no item at all, falls back to "rozuz".
std::string VillagerMgr::GetRozuzStrByCarryItem(int carryItem) {
    for (const auto& c : kCarryRozuz)
        if (c.item == carryItem) return c.name;
    return "rozuz";
}

// The two item exceptions come before the table, since the table knows nothing of carried items.
// Type 0 with item 26 gives "rozuz_box", type 6 with item 11 gives "dropout_skating" and type 12
// gives an empty string, which PlayRozuzAct takes as "play no movement".
std::string VillagerMgr::GetRozuzArmaByRozuzType(int type, int carryItem) {
    if (type == 16 && carryItem == kItemBlocksRozuz) return std::string();
    if (type == 6 && carryItem == kItemSkating) return "dropout_skating";
    const char* movement = rozuzCase(type).movement;
    if (!movement) return std::string();
    // Compares addresses, not text: a row asks for the carried item's movement by using the
    // kByCarry constant itself.
    if (movement == kByCarry) return GetRozuzStrByCarryItem(carryItem);
    return movement;
}

void VillagerMgr::playEffect(int32_t effectId, const LocRf3& at) {
    EffectPlayMgr::getInstance()->play(effectId, at, 0);
}

// ---- the rozuz ----

void VillagerMgr::PlayRozuzEnve(VillagerBase* victim, MutualObj* killer) {
    // A killer whose sign is still kLifeIdle is left unmarked.
    if (!victim || !killer || killer->m_iLifeSESign == MutualObj::kLifeIdle) return;
    const int16_t old = killer->m_iLifeSESign;
    int32_t mark = old | MutualObj::kLifeBooked;
    const int32_t g = victim->m_pArmaData ? victim->m_pArmaData->gender : 0;
    if (g == 1 || g == 2) {
        // Victims of g 1 and 2 are gathered in the low bits. From clear low bits, a victim with g
        // 1 gives 9, a following g 2 gives 15, and any further 1 or 2 gives 12, where it stays.
        // The last step also cuts the mark to seven bits.
        if (!(old & 7)) mark = old | 8 | g;
        else if (!(old & 4)) mark = old | g | 12;
        else mark = (old | 8) & ~(1 | 2) & 0x7F;
    }
    killer->m_iLifeSESign = int16_t(mark);
}

// Runs the whole death in a fixed order: the type is settled, the killer is marked and told, the
// movement and timers start, the witnesses are told, and last a soul may be queued. A killerId of
// 0 makes the victim its own killer.
void VillagerMgr::ActRozuz(VillagerBase* victim, int killerId) {
    if (!victim) return;
    const int32_t victimId = victim->m_mutualObjID;
    // A killer id that names no interactive object leaves the victim without a killer: the rozuz
    // is played with type 15 and nobody gets a mark or a kill notice.
    MutualObj* killer = dynamic_cast<MutualObj*>(killerId != 0 ? FindVillByID(killerId) : victim);
    const ArmaData* killerType = killer ? killer->m_pArmaData : nullptr;
    if (!killer) engine::log("rozuz of %d: killer %d is no interactive object", victimId, killerId);
    // Has to be stored before PlayRozuzAct, which takes the type from the victim and not from the
    // killer. A killer without type data also gives kRozuzNoKiller, yet is still marked and
    // notified below.
    victim->m_iRozuzType = killerType ? killerType->rozuz : kRozuzNoKiller;
    if (m_pScene) m_pScene->onDeadActStart(victim, killer);
    if (killer) {
        PlayRozuzEnve(victim, killer);
        killer->TriggerOccur(4, 1, victimId, nullptr, 0);
    }
    if (victim->getArma() && victim->m_iAction != 0) CleanVillager(victim);
    PlayRozuzAct(victim, killer);

    const LocRf3 at = placeOf(victim);
    // The witnesses' parameter depends on the victim's action: 0 or 1 from m_bSeq for
    // kAct_Cutglass, the carried item otherwise.
    const int32_t p = victim->m_iAction == kAct_Cutglass ? (victim->m_bSeq ? 1 : 0) : victim->m_iCarryItem;
    // Looped over as a copy, so that a witness's trigger which changes the victim's m_personDelays
    // cannot invalidate the iteration.
    const std::map<int32_t, int32_t> witnesses = victim->m_personDelays;
    for (const auto& [id, delay] : witnesses) {
        if (VillagerBase* witness = FindVillByID(id)) {
            witness->TriggerOccur(3, delay, victimId, &at, p);
        } else {
            std::snprintf(m_szBuffer, sizeof m_szBuffer, "villId %d can't be not found in vVillagers", id);
            AssertLog(m_szBuffer);
        }
    }

    if (victim->field(0) == 1) victim->aoState(0x100, 0, 0);
    victim->aoState(0x10, 0, 0);
    CityMgr* city = CityMgr::m_sSingleton;
    BattleRecord* battle = city ? city->getBattleRecord() : nullptr;
    if (battle) battle->RuinObjDialog(victim, 0, killer);

    int32_t soulId = -1;
    CStageInfoMgr* stage = CStageInfoMgr::m_sSingleton;
    // Without an armature, with another field(0) or with a last kill score below 1 no soul is
    // queued; soulId then stays -1 and SoulMatch is still told so.
    if (victim->getArma() && victim->field(0) == 1 && stage && stage->m_nLastKillScore >= 1) {
        // A replica is looked up under its replica id instead of its own id.
        const int32_t key = victim->IsReplica() ? victim->getReplicaID() : victimId;
        int32_t para = 0;
        const int32_t s = stage->CheckSacrifice(key, para);
        // A negative s picks the plain soul template. Zero picks the sacrifice template but sets
        // no type, because PushInCloneList records a type only above 0. The id -1 asks for the
        // next free id after the template's.
        soulId = PushInCloneList(s < 0 ? kSoulTemplate : kSacrificeSoulTemplate, -1, s);
        // A refused clone needs no check here: soulId is then -1, which SetParaInClone rejects.
        SetParaInClone(soulId, para);
    }
    if (battle) battle->SoulMatch(victimId, soulId);
}

// Starts what is seen of the death and sets the two timers that CheckDeadTrigger later waits for:
// m_dwActionTime for the removal and m_dwStayTime for the late effect after blood.
void VillagerMgr::PlayRozuzAct(VillagerBase* victim, MutualObj* killer) {
    if (!victim) return;
    MapObjArmature* node = victim->getArma();
    if (victim->m_iAction == 0 || !node) {
        // With no action or no armature there is nothing to show, so the body is due for removal
        // after 500 ms whatever the type.
        victim->m_dwActionTime = deadline(500);
        return;
    }
    const int type = victim->m_iRozuzType;
    const int carry = victim->m_iCarryItem;
    const RozuzCase& c = rozuzCase(type);
    victim->m_dwActionTime = deadline(c.bodyMs);
    const LocRf3 at = node->getLocRf3();
    const LocRf3 killerAt = placeOf(killer);
    LocRf3 target;
    // Stays 0 for types that do not move the body; target is then not used for a move.
    float flingTime = 0.f;
    bool hit = c.hit, blood = c.blood;
    switch (type) {
        case 4: playEffect(129, at); break;
        case 5: playEffect(119, at); break;
        case 7:
        case 23: {
            // Carried along the killer's way.
            target = killerAt;
            if (killer) {
                const MapSiteNode* to = findSite(killer->m_iTargetSite);
                const MapSiteNode* from = findSite(killer->m_iBeginSite);
                // The step between the killer's two sites is scaled down by its speed. With
                // m_fSpeedCoeff 2 the divisor is 20, so sites 60 apart in x shift the target by 3.
                // A divisor near zero would blow the target up, so then it stays at the killer's
                // place.
                const float divisor = killer->m_fSpeedCoeff * 20.f * 0.5f;
                if (to && from && std::fabs(divisor) > 0.001f) {
                    target.x += (to->locRf3.x - from->locRf3.x) / divisor;
                    target.y += (to->locRf3.y - from->locRf3.y) / divisor;
                }
            }
            target.z = type == 7 ? 20.f : 10.f;
            flingTime = 1.25f;
            victim->aoState(0, 0x400, 0);
            break;
        }
        case 8:
            // Keeps x and y and brings the body straight to height 0.
            target = LocRf3(at.x, at.y, 0.f);
            flingTime = 0.4f;
            break;
        case 14:
            target = killerAt + LocRf3(-1.f, 3.f, 0.f);
            flingTime = 1.f;
            if (CityMgr* city = CityMgr::m_sSingleton) city->plotTalk(victim->m_mutualObjID, 280);
            break;
        case 16:
            // Matches the exception in GetRozuzArmaByRozuzType: with this item type 16 plays no
            // movement, no hit effects and no blood, just effect 175. The table row says
            // otherwise, hence the local copies of the flags.
            if (carry == kItemBlocksRozuz) {
                hit = blood = false;
                playEffect(175, at);
            }
            break;
        case 17:
            target = killerAt;
            target.z -= 3.2f;
            flingTime = 1.25f;
            break;
        case 20:
            if (CityMgr* city = CityMgr::m_sSingleton) city->plotTalk(victim->m_mutualObjID, 266);
            break;
        case 21: {
            // Without a killer or its armature the angle counts as 0, so the body goes 2 along x.
            // An angle other than 0, 90 and 180 takes the last branch, 2 along y.
            const int facing = killer && killer->getArma() ? killer->getArma()->getFaceAngleFix() : 0;
            const LocRf3 side = facing == 0     ? LocRf3(2.f, 0.f, 0.f)
                                : facing == 180 ? LocRf3(-2.f, 0.f, 0.f)
                                : facing == 90  ? LocRf3(0.f, -2.f, 0.f)
                                                : LocRf3(0.f, 2.f, 0.f);
            target = killerAt + side;
            target.z -= 1.f;
            flingTime = 0.25f;
            if (CityMgr* city = CityMgr::m_sSingleton) city->plotTalk(victim->m_mutualObjID, 266);
            break;
        }
        case 22: {
            // One draw serves both x and y, so the body lands on a diagonal through the killer's
            // place. A draw of 75 gives (25 * 10) / 50 = 5, a draw of 0 gives -10.
            const float o = float((int(PlatRangeRand(100)) - 50) * 10) / 50.f;
            target = killerAt + LocRf3(o, o, 0.f);
            flingTime = 0.8f;
            break;
        }
        default: break;
    }

    const std::string movement = GetRozuzArmaByRozuzType(type, carry);
    if (!movement.empty()) {
        // Tries the drawn variant, then variant 1, then the plain "rozuz". If the armature has
        // none of them no movement is started, but the fling and the effects below still run.
        const int variant = 1 + int(PlatRangeRand(3));
        if (node->checkIsActMovExsit(movement, variant)) node->playActMov(movement, variant, -1, -1);
        else if (node->checkIsActMovExsit(movement, 1)) node->playActMov(movement, 1, -1, -1);
        else if (node->checkIsActMovExsit("rozuz", 1)) node->playActMov("rozuz", 1, -1, -1);
    }
    // Independent of the movement: the body is moved even when no animation was found, and it
    // keeps the way it faces.
    if (flingTime > 0.001f) node->moveTo(target, flingTime, -1.f, node->getFaceAngleFix());

    const bool placed = victim->m_villType == VillagerBase::kVill_PlacedCharacter;
    if (hit) {
        const LocRect& box = victim->m_pArmaData ? victim->m_pArmaData->collideLocRect : LocRect();
        // The effect is put on the side facing the killer, the box's shorter side away from the
        // body's place. With a 10 by 20 box, the victim at (0, 0, 0) and the killer at (30, 40,
        // 0), the distance is 50 and the point (6, 8, 0).
        const float d = float(std::min(box.w, box.h));
        LocRf3 point = at;
        const LocRf3 toward = killerAt - at;
        const float distance = toward.length();
        // Without a killer killerAt is no real place, and a victim that is its own killer gives
        // distance 0, which must not be divided by. In both cases the point stays at the body.
        if (killer && distance > 0.001f) point = at + toward * (d / distance);
        playEffect(113 + int32_t(PlatRangeRand(5)), point);
        if (c.with135) playEffect(135, point);
        if (blood && !placed) playEffect(132, point);
    }
    // Outside the hit branch on purpose of the table: types 3 and 17 bleed without any hit effect.
    if (blood && !placed) {
        // For type 17 the blood appears where the body is thrown to, for the others where it was
        // hit.
        playEffect(kBloodEffects[PlatRangeRand(3)], type == 17 ? target : at);
        // Makes CheckDeadTrigger play effect 133 half a second later.
        victim->m_dwStayTime = deadline(500);
    }
}

// ---- the dead body ----

void VillagerMgr::CheckDeadTrigger(VillagerBase* actor) {
    // Checked before the removal timer, so when both are due in one call the effect is still
    // played at the body's place.
    if (timerDue(actor->m_dwStayTime)) {
        playEffect(133, placeOf(actor));
        actor->m_dwStayTime = 0;
    }
    if (timerDue(actor->m_dwActionTime)) {
        actor->m_dwActionTime = 0;
        DeadRemove(actor);
    }
}

// Announces the end of the body and asks for its removal. PushInCloneList ignores actors that are
// no replicas, so for those no removal is queued here.
void VillagerMgr::DeadRemove(VillagerBase* actor) {
    if (!actor) return;
    actor->aoState(0, 0x11, 0);
    if (CityMgr* city = CityMgr::m_sSingleton) city->villagerDeadOccur(actor);
    PushInCloneList(actor);
}

// ---- the clone queue ----

int VillagerMgr::PushInCloneList(int templateId, int id, int typeId) {
    // Checks and queues a clone without making it; AceCloneUpdate does that later. Returns the id
    // the clone will have, or -1 if nothing was queued.
    CityMgr* city = CityMgr::m_sSingleton;
    VillagerBase* source = city ? city->findItemByID(templateId) : nullptr;
    if (!cloneTemplate(source)) {
        engine::log("clone of %d: no interactive object or generator has that id", templateId);
        return -1;
    }
    const bool generator = source->m_villType == VillagerBase::kVill_Generator;
    // Counts the stage as it will be once the queue is worked off. With 10 actors, 2 queued clones
    // and 1 queued removal the count is 12: a removal frees its place only when it has been
    // carried out.
    size_t actors = m_vVillagers.size(), generators = 0;
    if (JetGeneratorMgr* jet = city->getJetGeneratorMgr()) generators = jet->getGenerators().size();
    for (const auto& [key, templateOf] : m_vCloneVillages) {
        if (key < 1) continue;  // a removal
        ++actors;
        // The kind of a queued clone is that of its template; if the template has gone, the entry
        // counts as an actor only.
        const VillagerBase* queued = city->findItemByID(templateOf);
        if (queued && queued->m_villType == VillagerBase::kVill_Generator) ++generators;
    }
    if (actors >= kActorCapacity || (generator && generators >= kGeneratorCapacity)) {
        engine::log("clone of %d refused: the stage holds as many %s as a snapshot keeps", templateId,
                    generator && generators >= kGeneratorCapacity ? "generators" : "actors");
        return -1;
    }
    // Queued ids count as taken too, otherwise a second clone could get the same key and overwrite
    // the first one's entry.
    auto taken = [&](int32_t n) { return city->findItemByID(n) || m_vCloneVillages.count(n); };
    int32_t newId = id;
    if (id < 0) {
        // The free-id search runs up to the int range's end; a full range queues nothing.
        newId = -1;
        // The counter is 64 bits wide so that it can pass INT32_MAX and end the loop. For template
        // 100 with 101 on the stage and 102 queued, the clone gets 103.
        for (int64_t n = int64_t(templateId) + 1; n <= INT32_MAX; ++n)
            if (n >= 1 && !taken(int32_t(n))) {
                newId = int32_t(n);
                break;
            }
        if (newId < 0) return -1;
    } else if (id == 0 || taken(id)) {
        // Id 0 is "the victim itself" for the killer lookup and a removal key in the queue.
        return -1;
    }
    // Clears leftovers of an earlier use of the id. SetParaInClone does not overwrite, so an old
    // value would otherwise reach the new clone.
    m_vCloneArma.erase(newId);
    m_vClonePara.erase(newId);
    if (typeId > 0) {
        ArmaDataMgr* types = city->getArmaDataMgr();
        // Checked before the queue entry is written, so an unknown type queues nothing.
        if (!types || !types->getObjData_byID(typeId)) return -1;
        m_vCloneArma[newId] = typeId;
    }
    m_vCloneVillages[newId] = templateId;
    return newId;
}

// Works only while the clone is still queued. The first value set for an id stays: a second call
// returns 1 but changes nothing.
int VillagerMgr::SetParaInClone(int id, int value) {
    if (id <= 0 || !m_vCloneVillages.count(id)) return -1;
    m_vClonePara.emplace(id, value);
    return 1;
}

void VillagerMgr::PushInCloneList(VillagerBase* actor) {
    if (!actor || !actor->IsReplica() || actor->m_mutualObjID <= 0) return;
    // Clone 250 is queued under key -250 with value 250, which keeps removals apart from clones to
    // be made. Queuing the same one twice leaves a single entry.
    m_vCloneVillages.emplace(-actor->m_mutualObjID, actor->m_mutualObjID);
}

// Works the queue in key order, so removals with their negative keys come before new clones.
// Deletions and additions wait for this call instead of happening in the middle of a trigger.
void VillagerMgr::AceCloneUpdate() {
    CityMgr* city = CityMgr::m_sSingleton;
    // A removal granted in this pass may delete an object a later entry names, so each entry
    // looks its objects up by id when its turn comes.
    const std::vector<std::pair<int, int32_t>> entries(m_vCloneVillages.begin(), m_vCloneVillages.end());
    for (const auto& [key, objectId] : entries) {
        // The entry may have gone since the copy was taken. Entries added during this pass are not
        // in the copy and wait for the next call.
        auto it = m_vCloneVillages.find(key);
        if (it == m_vCloneVillages.end()) continue;
        VillagerBase* named = city ? city->findItemByID(objectId) : nullptr;
        if (key < 1) {
            if (!named || !named->IsReplica()) {
                engine::log("removal of clone %d dropped: it is no longer on the stage", int(objectId));
                m_vCloneVillages.erase(it);
                continue;
            }
            // A clone that does not agree yet keeps its entry and is asked again on the next call.
            if (!named->Unclone()) continue;
            m_vCloneVillages.erase(it);
            city->modifyVillList(-1, named);
            continue;
        }
        // Taken out before the attempt, so a clone is tried once; if it is dropped below, its type
        // and parameter are gone too.
        m_vCloneVillages.erase(it);
        int32_t type = 0;
        if (auto t = m_vCloneArma.find(key); t != m_vCloneArma.end()) {
            type = t->second;
            m_vCloneArma.erase(t);
        }
        int32_t para = 0;
        if (auto p = m_vClonePara.find(key); p != m_vClonePara.end()) {
            para = p->second;
            m_vClonePara.erase(p);
        }
        // The template must still be on the stage and the id still free.
        VillagerBase* source = named;
        // A missing city also ends here: it leaves source null, and the test stops before city is
        // used.
        if (!cloneTemplate(source) || city->findItemByID(key)) {
            engine::log("clone %d of %d dropped: its template left or its id was taken", key, int(objectId));
            continue;
        }
        VillagerBase* clone = nullptr;
        if (source->m_villType == VillagerBase::kVill_Generator)
            clone = new JetGenerator(key, city->getJetGeneratorMgr());
        else clone = new MutualObj(key, source->m_villType);
        clone->Clone(key, source, type);
        city->modifyVillList(1, clone);
        if (!ownedOnStage(city, clone)) {
            // No manager took it: it leaves every list again and goes.
            engine::log("clone %d of %d dropped: no manager takes it", key, int(objectId));
            modifyVillList(-1, clone);
            delete clone;
            continue;
        }
        // Comes last, when the clone is on the stage with its owner, because its script may look
        // it up or queue more clones.
        clone->TriggerOccur(10, 0, objectId, nullptr, para);
    }
}
