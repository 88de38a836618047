/*
 * Runs a stage object's scripted behaviour on top of the actor base: sounds, effects, animations,
 * moves, binds and snapshots. Script requests are stored in fields and in the bits of
 * m_nDelayOverlapAction; they run at once when no action change is pending, otherwise
 * OverlapActions runs them later. State changes arrive through AsoStateChanged and ListRefresh,
 * which drive the cry sounds, the manager lists and the release of binds. The armature, the stage
 * hub and the type row may each be absent, so methods test them before use. Serialization and
 * Deserialization carry the same fields, and resumeAfterRestore then restarts the animation or
 * move that was under way.
 */
#include "GameLogic/MutualObj.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Common/PlatRandom.h"
#include "GameLogic/ArmaDataMgr.h"
#include "GameLogic/MutualCompositeMgr.h"
#include "GameLogic/MutualObjMgr.h"
#include "GameLogic/VillagerBase.h"
#include "GameLogic/VillagerMgr.h"
#include "GameRender/Effect/EffectPlayMgr.h"
#include "GameRender/Map/Map45Types.h"
#include "GameRender/Map/MapObjArmature.h"
#include "GameRender/Map/MoveComponent.h"
#include "GameRender/Map/Path/MapSiteLinkMgr.h"
#include "GameRender/Map/Path/MapSiteNode.h"
#include "Protocol/SaveRecordUtil.h"
#include "Sound/SoundEnvelope.h"
#include "Stage/BattleRecord.h"
#include "Stage/CityMgr.h"
#include "Stage/StageDebugText.h"

using pelmobile::SaveRecordUtil;

MutualObj::MutualObj(int32_t id, int32_t villType) {
    m_mutualObjID = id;
    m_villType = villType;
    m_pMgr = m_pCity ? m_pCity->getMutualObjMgr() : nullptr;
}

MutualObj::~MutualObj() {
    // An object that goes leaves every bind (its partners hear nothing: it is past its script).
    if (m_pComposite) m_pComposite->RemoveAllSilently(m_mutualObjID);
}

// ---- sounds ----

unsigned char MutualObj::playSound(const char* name, int channel, unsigned flags) {
    // Without a sound system the answer is 255, the same value as a failed play, so callers need
    // only one test.
    SoundEnvelope* sound = SoundEnvelope::m_sSingleton;
    return sound ? sound->PlayEnve(name, channel, flags) : 255;
}

bool MutualObj::stopSound(int handle) {
    SoundEnvelope* sound = SoundEnvelope::m_sSingleton;
    // With no sound system there is nothing left to stop, so this counts as success and
    // setEffectSound prints no complaint.
    return sound ? sound->StopSdInstead(handle) : true;
}

void MutualObj::playPanned(const char* name) {
    const unsigned char handle = playSound(name, kEffectChannel, kEffectFlags);
    // Panning follows the armature's position, so a sound played before the armature exists keeps
    // its default pan.
    if (handle != 255 && getArma() && m_pCity) m_pCity->setPanInScene(handle, getArma()->getLocRf3());
}

// The object owns one tracked sound. The old handle is stopped before the new one is requested,
// and m_soundHandle then holds the new handle, or -1 when nothing plays. setEffect later uses that
// handle to silence the sound together with its effect.
void MutualObj::setEffectSound(const char* name, bool effectChannel) {
    SoundEnvelope* sound = SoundEnvelope::m_sSingleton;
    if (m_soundHandle >= 1 && !stopSound(m_soundHandle)) StageDebugText("sd shortly life! v: %d", m_mutualObjID);
    const unsigned char handle = effectChannel ? playSound(name, kEffectChannel, kEffectFlags)
                                               : playSound(name, kTrackChannel, kTrackFlags);
    // The byte value 255 is turned into -1 here because later checks treat any handle of 0 or more
    // as a playing sound.
    if (handle == 255) m_soundHandle = -1;
    else m_soundHandle = sound ? sound->ConvMultiHandles(handle, true) : handle;
    if (m_soundHandle >= 0 && getArma() && m_pCity) m_pCity->setPanInScene(m_soundHandle, getArma()->getLocRf3());
    if (sound) sound->CleanInstead();
}

// Turns the marks gathered in m_iLifeSESign into sounds. Take a damage sound of 2 and marks 0x11
// (armed, male): "_DmgHit_2" and "die_man" play and 0x30 remains. A final call then finds the hit
// mark, skips the miss sound and sets the idle value 64. A final call on 0x10 alone plays
// "_DmgMiss_2" instead.
void MutualObj::PlayLifeEnve(bool final) {
    if (m_iLifeSESign == kLifeIdle) return;
    const int32_t dmg = m_pArmaData ? m_pArmaData->dmgSound : 0;
    constexpr int16_t kVictims = kLifeMale | kLifeFemale | kLifeGroup | kLifeBooked;
    if (m_iLifeSESign & kVictims) {
        // The hit sound plays once per arming. The mark is set even when the damage sound is 0, so
        // later victims add only their cries.
        if (!(m_iLifeSESign & kLifeHitPlayed)) {
            if (dmg >= 1) playPanned(("_DmgHit_" + std::to_string(dmg)).c_str());
            m_iLifeSESign |= kLifeHitPlayed;
        }
        // One cry is played per call, with group before male before female. A booked mark alone
        // gives the hit sound but no cry.
        if (m_iLifeSESign & kLifeGroup) playPanned("die_group");
        else if (m_iLifeSESign & kLifeMale) playPanned("die_man");
        else if (m_iLifeSESign & kLifeFemale) playPanned("die_woman");
        // Victim marks are dropped once voiced, so the next call cries only for new victims. The
        // hit mark must survive, or the final call would play the miss sound as well.
        m_iLifeSESign &= kLifeArmed | kLifeHitPlayed | kLifeIdle;
    }
    if (final) {
        if (!(m_iLifeSESign & kLifeHitPlayed) && dmg > 0) playPanned(("_DmgMiss_" + std::to_string(dmg)).c_str());
        m_iLifeSESign = kLifeIdle;
    }
}

// ---- effects ----

int32_t MutualObj::setEffect(int32_t effectId, LocRf3 pos) {
    EffectPlayMgr* fx = EffectPlayMgr::getInstance();
    if (effectId < 1) {
        // Stopping also cuts the tracked sound, but only if an effect was remembered. A second
        // stop request therefore does nothing.
        if (m_iLastEffectID > 0) {
            fx->stop(m_iLastEffectID);
            m_iLastEffectID = -1;
            if (SoundEnvelope* sound = SoundEnvelope::m_sSingleton)
                if (m_soundHandle >= 0) sound->StopSdImmediately(m_soundHandle);
        }
        return -1;
    }
    EffectDataP* e = nullptr;
    if (pos.z <= kNoPositionZ) {
        e = fx->play(effectId, nullptr, 0, nullptr);
    } else {
        if (pos.x == 0.f && pos.y == 0.f && pos.z == 0.f && getArma()) pos = getArma()->getLocRf3();
        e = fx->play(effectId, pos, 0);
    }
    if (!e) {
        m_iLastEffectID = -1;
        return -1;
    }
    e->playReason = 1;
    m_iLastEffectID = e->incId;
    return e->incId;
}

// ---- animation ----

void MutualObj::applyPreset(int16_t preset) {
    if (MapObjArmature* node = getArma()) node->changeStauration(preset);
}

void MutualObj::playWaitingMovement() {
    MapObjArmature* node = getArma();
    if (!node) return;
    // A name asked for by the script wins over the type's initial movement. With neither available
    // the name is empty and nothing is played.
    const std::string& name = !m_szAnimeName.empty() ? m_szAnimeName
                                                     : (m_pArmaData ? m_pArmaData->movInit : m_szAnimeName);
    if (!name.empty()) node->playActMov(name, 1);
}

void MutualObj::setAnimation() {
    // The chosen name is stored in m_szAnimeName, so later calls replay it instead of choosing
    // again from the state fields. Field 1 is tested before 2, and 2 before 3 and 4; the first one
    // equal to 1 decides.
    if (m_szAnimeName.empty() && m_pArmaData) {
        if (field(1) == 1) m_szAnimeName = m_pArmaData->movInit;
        else if (field(2) == 1) m_szAnimeName = m_pArmaData->movTrigger;
        else if (field(3) == 1 || field(4) == 1) m_szAnimeName = m_pArmaData->movInit;
    }
    if (MapObjArmature* node = getArma()) {
        if (!m_szAnimeName.empty()) node->playActMov(m_szAnimeName, 1);
        const char* name = m_szAnimeName.c_str();
        // The colour follows words inside the animation name, with "fall" tested first: a name
        // holding both "fall" and "land" gets the drop colour. Other names leave the colour as it
        // is.
        if (std::strstr(name, "fall")) applyPreset(MapObjShader::kCol_Drop);
        else if (std::strstr(name, "land") || std::strstr(name, "broken")) applyPreset(MapObjShader::kCol_Broken);
    }
    // Step 4 becomes 5 once the animation has been requested. After a restore, resumeAfterRestore
    // looks for 5 together with an empty current animation to know that it must be started again.
    if (m_chCDoAction == 4) m_chCDoAction = 5;
}

void MutualObj::setFace(int32_t angle) {
    MapObjArmature* node = getArma();
    if (!node) return;
    // Marks the angle as set explicitly. execMove clears the mark, and the restore path uses it to
    // decide whether the angle must be applied again after a resumed move. Without an armature
    // neither the mark nor the angle is changed.
    m_nMoveFaceReset = true;
    m_iFaceAngle = angle;
    node->setFaceAngle(int(angle));
    node->playActMov();
}

void MutualObj::setEdgeParam(float factor, float alphaLimit) {
    if (MapObjArmature* node = getArma()) node->changeEdgeParam(factor, alphaLimit);
}

// Answers one awaited animation event. The event name must contain m_szAnimeName: with "land"
// stored, "land_2" matches and reports 0, while "walk" reports -1. Either way the wait is used up.
// While an action change is pending, events are ignored and the wait stays.
bool MutualObj::ArmaAnimEvent(const char* name) {
    if (!m_nAnimeCallback || (m_nDelayOverlapAction & kOverlapActionPending)) return false;
    // Cleared before TriggerOccur, so that a new wait requested while the event is handled is not
    // wiped out afterwards.
    m_nAnimeCallback = false;
    const bool match = !m_szAnimeName.empty() && name && std::strstr(name, m_szAnimeName.c_str());
    TriggerOccur(14, 1, 0, nullptr, match ? 0 : -1);
    return match;
}

// ---- scripted moves ----

void MutualObj::setMove(int32_t mode, int32_t kind, float a, float b, float c, float midZ, int32_t site) {
    // Forgetting the begin site keeps ArmaCreateInit from placing a new armature back on it.
    m_iBeginSite = -1;
    m_iMoveMode = mode;
    if (mode != 0) {
        MapObjArmature* node = getArma();
        const LocRf3 p = node ? node->getLocRf3() : LocRf3();
        switch (kind) {
            case 1: m_stEndxPos = p + LocRf3(a, b, c); break;
            case 2: m_stEndxPos = LocRf3(p.x + a, p.y + b, c); break;
            case 3: m_stEndxPos = LocRf3(a, b, c); break;
            // The offset turns with the object's facing. From (10, 20, 0) with a = 3, b = 1, c =
            // 0, facing 90 gives (11, 17, 0), 180 gives (7, 19, 0), -90 gives (9, 23, 0) and any
            // other angle gives (13, 21, 0).
            case 4: {
                const int face = node ? node->getFaceAngleFix() : m_iFaceAngle;
                switch (face) {
                    case 90: m_stEndxPos = LocRf3(p.x + b, p.y - a, p.z + c); break;
                    case 180: m_stEndxPos = LocRf3(p.x - a, p.y - b, p.z + c); break;
                    case -90: m_stEndxPos = LocRf3(p.x - b, p.y + a, p.z + c); break;
                    default: m_stEndxPos = LocRf3(p.x + a, p.y + b, p.z + c); break;
                }
                break;
            }
            case 5: {
                const MapSiteNode* s = m_MapSL ? m_MapSL->find_node(site) : nullptr;
                // An unknown site makes the current position the target, so the object stays where
                // it is.
                m_stEndxPos = s ? s->locRf3 : p;
                break;
            }
            default: break;
        }
    }
    if (mode == 4 || mode == 5) m_fMoveMidZ = midZ;
    // The bit is set in both cases. If the move runs at once, OverlapActions later discards the
    // bit, provided no action change is pending by then.
    m_nDelayOverlapAction |= kOverlapMove;
    if (!(m_nDelayOverlapAction & kOverlapActionPending)) execMove();
}

void MutualObj::execMove() {
    MapObjArmature* node = getArma();
    if (!node) return;
    float duration = -1.f;
    float speed = -1.f;
    const bool counted = m_iTimeCounter != -1;
    if (counted) duration = float(m_iTimeCounter) / 60.f;
    else speed = m_fSpeedCoeff * 8.f;
    MoveComponent* move = node->getMoveComponent();
    const LocRf3& to = m_stEndxPos;
    bool started = true;
    switch (m_iMoveMode) {
        case 0:
        case 1: {
            const bool rule = m_pArmaData && m_pArmaData->checkInteract(eInteract_FaceRule);
            node->moveTo(to, duration, speed, rule ? 1 : 0);
            break;
        }
        case 2: move->dropTo(to, MapObjBase::kMoveToId, duration, speed); break;
        case 4: move->paraTo(to, m_fMoveMidZ, MapObjBase::kMoveToId, duration, speed, 0); break;
        case 5: move->paraTo(to, m_fMoveMidZ, MapObjBase::kMoveToId, duration, speed, 2); break;
        case 6: node->moveTo(to, duration, speed, 2); break;
        case 7: move->rangTo(to, MapObjBase::kMoveToId, duration, speed, 3); break;
        // Modes 3 and 8 do not move anything: they notify the manager, and only when this object
        // is the selected one.
        case 3:
        case 8:
            started = false;
            if (m_pMgr && m_pMgr->checkIsObjSelected(m_mutualObjID))
                m_pMgr->prejudgeNotice(m_mutualObjID, m_iMoveMode == 3);
            break;
        default: started = false; break;
    }
    if (started && !counted) {
        // A move driven by speed reports its duration afterwards, and the counter is filled from
        // it: 1.25 seconds become 75 ticks. Limiting before the cast keeps huge values within
        // int32_t, and zero, negative or NaN values give 0.
        const double steps = std::trunc(double(move->getMoveDuration()) * 60.0);
        m_iTimeCounter = steps >= double(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                         : steps > 0.0                                        ? int32_t(steps)
                                                                              : 0;
    }
    m_nMoveFaceReset = false;
    if (m_iMoveMode != 3 && m_iMoveMode != 8 && m_chCDoAction == 4) m_chCDoAction = 5;
}

void MutualObj::donehDirectMove() {
    // -1 means that no move is left to resume after a restore. Modes 3 and 8 are kept, since they
    // are not movements that can arrive.
    if (m_iMoveMode != 3 && m_iMoveMode != 8) m_iMoveMode = -1;
}

void MutualObj::OverlapActions(bool now) {
    // The base goes first because the flags are read only after it has done its part. If no action
    // change is pending then, the deferred bits are stale and are dropped; if one is pending
    // without the mark, they wait for a later call.
    VillagerBase::OverlapActions(now);
    uint16_t& f = m_nDelayOverlapAction;
    if (!(f & kOverlapActionPending)) {
        f = 0;
        return;
    }
    if (!(f & kOverlapMark)) return;
    const uint16_t pending = f;
    // The callback is armed last, after setAnimation has settled the name that ArmaAnimEvent will
    // compare. Clearing the flags at the end also lifts the pending bit, which until then blocks
    // animation events.
    if (pending & kOverlapMove) execMove();
    if (pending & kOverlapAnime) setAnimation();
    if (pending & kOverlapCallback) m_nAnimeCallback = true;
    m_nDelayOverlapAction = 0;
}

// ---- the grid and the binds ----

bool MutualObj::GridSearch(int kind) {
    // A width below 1, such as the initial -1, means the script has set no collider, and the
    // type's own rectangle is used.
    if (m_stDynCollider.w < 1 || !m_pArmaData) return VillagerBase::GridSearch(kind);
    // The type row is shared by the type's objects: the script's collider stands in for the
    // row's only during this search.
    auto* row = const_cast<ArmaData*>(m_pArmaData);
    const LocRect saved = row->collideLocRect;
    row->collideLocRect = m_stDynCollider;
    const bool result = VillagerBase::GridSearch(kind);
    // This must run before leaving: an exit between the swap and this line would give every object
    // of the type this object's collider.
    row->collideLocRect = saved;
    return result;
}

void MutualObj::GridBoardcast(int16_t placeResult) {
    VillagerBase::GridBoardcast(placeResult);
    // The base handles the placement first, then the composite manager updates the binds. A bind
    // it returns means this object must be let go as a follower.
    if (!m_pComposite) return;
    if (MutualBind* bind = m_pComposite->UpdatePos(this))
        releaseAsFollower(bind->leader ? bind->leader->m_mutualObjID : -1);
}

void MutualObj::BindSync() {
    if (!m_pComposite) return;
    if (MutualBind* bind = m_pComposite->UpdatePos(this))
        releaseAsFollower(bind->leader ? bind->leader->m_mutualObjID : -1);
}

// Takes the leader's id instead of the bind itself, because FrameCheckState below can destroy the
// bind. The action is already 0 when that phase runs, and the armature is shown again before its
// position is pulled.
void MutualObj::releaseAsFollower(int32_t leaderId) {
    aoState(1, 0x400, 0);
    InterruptClean();
    m_iAction = 0;
    FrameCheckState();
    if (MapObjArmature* node = getArma()) node->setVisible(true);
    // The state-change phase may have removed the bind: look it up again.
    if (m_pComposite)
        if (MutualBind* bind = m_pComposite->findBind(m_mutualObjID, leaderId)) m_pComposite->ForcePullPos(bind);
}

// ---- state changes ----

bool MutualObj::ListRefresh(uint32_t changed, bool silent) {
    // When the base declines the refresh, neither the colour nor the manager's lists are touched.
    if (!VillagerBase::ListRefresh(changed, silent)) return false;
    if (changed & 1u) {
        if (field(0) == 1) {
            // An unset angle of -1 becomes a real one on activation, so that later users of the
            // field get 0.
            if (m_iFaceAngle == -1) m_iFaceAngle = 0;
            applyPreset(kPreset_Current);
        }
        if (m_pMgr) m_pMgr->PushInMapList(this, 1);
    }
    if (changed & 2u) {
        CancelOwnClickWait();
        if (m_pMgr) m_pMgr->PushInMapList(this, 2);
    }
    return true;
}

void MutualObj::AsoStateChanged() {
    constexpr uint32_t kField0Changed = 1u << kChangeShift;
    constexpr uint32_t kField3Changed = 1u << (kChangeShift + 3);
    if (m_aoState & kField3Changed) {
        // Arming overwrites the whole word, so marks from an earlier round cannot leak into the
        // new one. Any other new value of field 3 closes the round, with a miss sound if nothing
        // was hit.
        if (field(3) == 1) m_iLifeSESign = kLifeArmed;
        else PlayLifeEnve(true);
    }
    // Field 0 reaching 0 ends the object's active life: click wait, links, dialog, combo marks and
    // movement are released before the base handles the same change.
    if ((m_aoState & kField0Changed) && field(0) == 0) {
        CancelOwnClickWait();
        if (m_pComposite) m_pComposite->RemoveLink(m_mutualObjID, -1);
        if (BattleRecord* battle = m_pCity ? m_pCity->getBattleRecord() : nullptr)
            battle->RuinObjDialog(this, 2, nullptr);
        m_nMultiKills = 0;
        if (MapObjArmature* node = getArma()) node->stopActMov();
        if (m_pVM) m_pVM->PushInCloneList(this);
    }
    VillagerBase::AsoStateChanged();
}

void MutualObj::CleanLiveState() { VillagerBase::CleanLiveState(); }

void MutualObj::CancelOwnClickWait() {
    if (m_pMgr) m_pMgr->cleanPreSelectArma(m_mutualObjID);
}

void MutualObj::ArmaCreateInit() {
    VillagerBase::ArmaCreateInit();
    MapObjArmature* node = getArma();
    if (!node) return;
    if (m_villType == kVill_Walker) {
        applyPreset(MapObjShader::kCol_Villager);
    } else if (m_villType == kVill_Prop || m_villType == kVill_PlacedCharacter) {
        m_nMoveFaceReset = true;
        node->setFaceAngle(int(m_iFaceAngle == -1 ? 0 : m_iFaceAngle));
        node->setLocRf3(m_stStartPos);
        playWaitingMovement();
        // The soul colour takes precedence over the click-wait colour, and a type that keeps its
        // own colour gets neither.
        if (IsReplica() && getReplicaID() == kSacrificeSoulTemplate) applyPreset(MapObjShader::kCol_Soul);
        else if (field(1) == 1 && !(m_pArmaData && m_pArmaData->checkInteract(eInteract_KeepColour)))
            applyPreset(MapObjShader::kCol_ClickWait);
    }
    if (m_iRozuzType == -1 && m_iAction != 0 && m_iBeginSite != -1) {
        const LocRf3& p = node->getLocRf3();
        // The begin site is used only if the armature is still exactly at the origin, so a
        // position already given is not overwritten.
        if (p.x == 0.f && p.y == 0.f && p.z == 0.f)
            if (const MapSiteNode* s = m_MapSL ? m_MapSL->find_node(m_iBeginSite) : nullptr) node->setLocRf3(s->locRf3);
    }
}

// ---- clones ----

void MutualObj::Clone(int32_t newId, const VillagerBase* source, int32_t typeId) {
    if (!source) return;
    // The source may be an actor of another class. The type id then becomes 0 and the angle and
    // positions are left alone, while the type row and script data are still copied.
    const auto* src = dynamic_cast<const MutualObj*>(source);
    m_mutualObjID = newId;
    m_villType = source->m_villType;
    if (typeId < 1) {
        m_iTypeID = src ? src->m_iTypeID : 0;
        m_pArmaData = source->m_pArmaData;
    } else {
        m_iTypeID = typeId;
        ArmaDataMgr* types = m_pCity ? m_pCity->getArmaDataMgr() : nullptr;
        m_pArmaData = types ? types->getObjData_byID(typeId) : nullptr;
    }
    if (src) {
        m_iFaceAngle = src->m_iFaceAngle;
        m_stStartPos = src->m_stStartPos;
        m_stEndxPos = src->m_stEndxPos;
    }
    m_personDelays = source->m_personDelays;
    std::memcpy(m_szLuaPath, source->m_szLuaPath, sizeof m_szLuaPath);
    std::memcpy(m_szLuaPath2, source->m_szLuaPath2, sizeof m_szLuaPath2);
    m_iLuaId = source->m_iLuaId;
    m_strDialog = source->m_strDialog;
    m_strTipsTitle = source->m_strTipsTitle;
    m_strTalks = source->m_strTalks;
    // Taken from the type row chosen above, not from the source, so a clone given another type
    // gets that type's gender.
    m_gender = m_pArmaData ? m_pArmaData->gender : 0;
    // Called last, so the base runs with the new id, type row and script paths in place. Animation
    // name, collider, effect and sound are not copied here.
    VillagerBase::Clone(newId, source, typeId);
}

// ---- snapshot ----

pelmobile::Villager_Serialize_Infos MutualObj::Serialization() {
    // The base writes its share into m_serialize first, and the object's own fields are then added
    // to the same record.
    VillagerBase::Serialization();
    pelmobile::Villager_Serialize_Infos& r = m_serialize;
    MapObjArmature* node = getArma();
    r.iLastEffectID = m_iLastEffectID;
    r.iLifeSESign = SaveRecordUtil::soundMarksToRecord(uint16_t(m_iLifeSESign));
    r.iFaceAngle = node ? node->getFaceAngleFix() : m_iFaceAngle;
    r.iMulAnimeState = m_iMulAnimeState;
    r.nAnimeCallback = m_nAnimeCallback ? 1 : 0;
    SaveRecordUtil::copyText(r.szAnimeName, m_szAnimeName.c_str());
    SaveRecordUtil::copyText(r.szSelectName, m_szSelectName.c_str());
    r.stDynCollider.x = m_stDynCollider.x;
    r.stDynCollider.y = m_stDynCollider.y;
    r.stDynCollider.w = m_stDynCollider.w;
    r.stDynCollider.h = m_stDynCollider.h;
    r.stStartPos.x = m_stStartPos.x;
    r.stStartPos.y = m_stStartPos.y;
    r.stStartPos.z = m_stStartPos.z;
    r.stEndxPos.x = m_stEndxPos.x;
    r.stEndxPos.y = m_stEndxPos.y;
    r.stEndxPos.z = m_stEndxPos.z;
    r.iMoveMode = m_iMoveMode;
    r.fMoveMidZ = m_fMoveMidZ;
    r.iTypeID = m_iTypeID;
    r.nMoveFaceReset = m_nMoveFaceReset ? 1 : 0;
    if (node) {
        std::string name;
        int face = 0, index = 0, frame = 0;
        bool complete = false;
        node->getCurrentPlayState(name, face, index, frame, complete);
        // A name that would not fit with its terminator is skipped instead of cut, since a
        // shortened name would not identify the animation on restore.
        if (name.size() < sizeof r.szArma_movName) SaveRecordUtil::copyText(r.szArma_movName, name.c_str());
        r.iArma_faceFix = face;
        r.iArma_frameIndex = frame;
        r.iArma_isComplete = complete ? 1 : 0;
        r.iArma_actId = index;
    }
    return r;
}

void MutualObj::Deserialization(const pelmobile::Villager_Serialize_Infos& r) {
    m_iLastEffectID = r.iLastEffectID;
    m_iLifeSESign = int16_t(r.iLifeSESign);
    m_iFaceAngle = r.iFaceAngle;
    m_iMulAnimeState = r.iMulAnimeState;
    m_nAnimeCallback = r.nAnimeCallback == 1;
    // The length is bounded by the array, so a record text that fills it without a terminator is
    // still read within its limits.
    m_szAnimeName.assign(r.szAnimeName, strnlen(r.szAnimeName, sizeof r.szAnimeName));
    m_szSelectName.assign(r.szSelectName, strnlen(r.szSelectName, sizeof r.szSelectName));
    m_stDynCollider = LocRect(r.stDynCollider.x, r.stDynCollider.y, r.stDynCollider.w, r.stDynCollider.h);
    m_stStartPos = LocRf3(r.stStartPos.x, r.stStartPos.y, r.stStartPos.z);
    m_stEndxPos = LocRf3(r.stEndxPos.x, r.stEndxPos.y, r.stEndxPos.z);
    m_iMoveMode = r.iMoveMode;
    m_fMoveMidZ = std::isfinite(r.fMoveMidZ) ? r.fMoveMidZ : 0.f;
    m_iTypeID = r.iTypeID;
    m_nMoveFaceReset = r.nMoveFaceReset == 1;
    VillagerBase::Deserialization(r);
    // Must come after the base has restored its part, because it reads the state fields, the
    // action step and the delayed flags.
    resumeAfterRestore(r);
}

void MutualObj::resumeAfterRestore(const pelmobile::Villager_Serialize_Infos& r) {
    MapObjArmature* node = getArma();
    if (node && field(5) == 1 && !(m_aoState & kBitGridRequest)) {
        const auto& c = r.stArma_collider_locrf3;
        node->setLocRf3(LocRf3(c.x, c.y, c.z));
    }
    // The grid is updated even without an armature, and after the position above has been put
    // back.
    Deserialization_UpdateGrid();
    if (!node) return;
    node->setFaceAngle(int(m_iFaceAngle));
    if (m_iRozuzType == -1) {
        if (m_chCDoAction == 5 && node->getCurrentActName().empty()) {
            setAnimation();
            setFace(m_iFaceAngle);
        }
        // An awaited animation continues from its saved frame instead of starting over, and the
        // wait stays armed for its event.
        if (m_nAnimeCallback) {
            const std::string name(r.szArma_movName, strnlen(r.szArma_movName, sizeof r.szArma_movName));
            node->playActMov_deSerialize(name, r.iArma_faceFix, r.iArma_actId, r.iArma_frameIndex,
                                         r.iArma_isComplete != 0);
        }
        if (m_iMoveMode >= 0 && !(m_nDelayOverlapAction & kOverlapActionPending)) {
            // Read before execMove, which clears it; setFace then restores both the angle and the
            // mark. A move held behind a pending action is left to OverlapActions.
            const bool faceReset = m_nMoveFaceReset;
            execMove();
            if (faceReset) setFace(m_iFaceAngle);
        }
        return;
    }
    const std::string act = VillagerMgr::GetRozuzArmaByRozuzType(m_iRozuzType, m_iCarryItem);
    if (!act.empty()) {
        // Tries a random variant, then variant 1, then the general "rozuz" animation. If the
        // armature has none of them, nothing new is started.
        const int variant = 1 + PlatRangeRand(3);
        if (node->checkIsActMovExsit(act, variant)) {
            node->playActMov(act, variant);
            return;
        }
        if (node->checkIsActMovExsit(act, 1)) {
            node->playActMov(act, 1);
            return;
        }
    }
    if (node->checkIsActMovExsit("rozuz", 1)) node->playActMov("rozuz", 1);
}
