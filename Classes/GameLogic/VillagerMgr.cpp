/*
 * Steps the stage's actors and picks the code that plays each one's current action. AceAutoUpdate
 * merges two lists into one pass by id and calls UpdateAction on the actors; the display list is
 * emptied every step, so an actor has to be pushed again to stay in it. VillAction handles fright,
 * origin and delayed triggers first, then settles the action and its target, and finally calls a
 * handler from the table that Initialize must have filled. The lists hold plain pointers they do
 * not own, so an actor has to be taken out through modifyVillList before it is deleted.
 */
#include "GameLogic/VillagerMgr.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "Common/PlatRandom.h"
#include "GameLogic/VillagerBase.h"
#include "GameRender/Map/Map45Types.h"
#include "GameRender/Map/MapObjArmature.h"
#include "GameRender/Map/Path/MapSiteLinkMgr.h"
#include "Scene/GameMenu.h"
#include "Stage/CityMgr.h"
#include "Stage/MapObjUserObject.h"
#include "Stage/ScenePlayStage.h"
#include "Stage/StageDebugText.h"
#include "UI/UIDebugText.h"
#include "engine/Armature.h"
#include "engine/ArmatureDataManager.h"
#include "engine/Node.h"

namespace {
// Candidate sites nearer than this come after the far ones, farthest first.
constexpr float kNearSite = 30.f;
}  // namespace

VillagerMgr::VillagerMgr(ScenePlayStage* scene) : m_pScene(scene) {}

VillagerMgr::~VillagerMgr() {
    // The stage clean-up script runs as a loop phase of a stand-alone actor. With no stage hub
    // left there is no stage to clean (and the actor would make a new hub).
    if (CityMgr::m_sSingleton) {
        VillagerBase cleaner;
        cleaner.m_mutualObjID = VillagerBase::kCleanStageId;
        // The id and the script must both be set before LoopAI runs.
        cleaner.SetLuaPath(kCleanStageScript, nullptr);
        cleaner.LoopAI();
    }
    m_mapHandlers.clear();
    m_vAceVillages.clear();
    m_vDspVillages.clear();
    m_vVillagers.clear();
    m_vCloneVillages.clear();
    m_vCloneArma.clear();
    m_vClonePara.clear();
    // A mark still shown may outlive the manager on its actor's node: it no longer calls back.
    for (engine::Armature* mark : m_usedMarks) {
        mark->getAnimation()->setMovementEventCallFunc(nullptr);
        // Leaving the parent drops only the parent's reference; the one taken in ShowSurpriseTip
        // keeps the mark valid until the release below.
        mark->removeFromParentAndCleanup(true);
        mark->release();
    }
    for (engine::Armature* mark : m_freeMarks) mark->release();
    m_freeMarks.clear();
    m_usedMarks.clear();
}

// Registers the given actors and fills the handler table. Several kinds share a handler, and a
// kind without an entry is silently skipped by playCurAct.
int VillagerMgr::Initialize(std::map<int, VillagerBase*>* objects) {
    if (objects)
        for (const auto& [id, actor] : *objects) m_vVillagers.emplace(id, actor);
    static const struct {
        int kind;
        ActHandler handler;
    } table[] = {
        {kAct_Runaway, &VillagerMgr::playCurAct_Runaway},     {kAct_Gather, &VillagerMgr::playCurAct_Gather},
        {kAct_Move, &VillagerMgr::playCurAct_Move},           {kAct_Idle, &VillagerMgr::playCurAct_Idle},
        {kAct_IdlePathto, &VillagerMgr::playCurAct_Idle},     {kAct_WaterIdle, &VillagerMgr::playCurAct_Idle},
        {kAct_SitonCouch, &VillagerMgr::playCurAct_SitCouch}, {kAct_Patrol, &VillagerMgr::playCurAct_Patrol},
        {kAct_Cutglass, &VillagerMgr::playCurAct_Cutglass},   {kAct_Dance, &VillagerMgr::playCurAct_Dance},
        {kAct_Swim, &VillagerMgr::playCurAct_Patrol},         {kAct_Barbecue, &VillagerMgr::playCurAct_Barbecue},
        {kAct_InitCar, &VillagerMgr::playCurAct_InitCar},     {kAct_RemoveCar, &VillagerMgr::playCurAct_RemoveCar},
        {kAct_Voyeur, &VillagerMgr::playCurAct_Voyeur},       {kAct_Hotspring, &VillagerMgr::playCurAct_Patrol},
        {kAct_Straightto, &VillagerMgr::playCurAct_Move},     {kAct_Repair, &VillagerMgr::playCurAct_Idle},
        {kAct_Stop, &VillagerMgr::playCurAct_Stop},           {kAct_Follow, &VillagerMgr::playCurAct_Follow},
        {kAct_Lineup, &VillagerMgr::playCurAct_Lineup},       {kAct_Run, &VillagerMgr::playCurAct_Move},
        {kAct_Hockey, &VillagerMgr::playCurAct_Hockey},       {kAct_HockeyMan, &VillagerMgr::playCurAct_HockeyMan},
        {kAct_BloodbreadShow, &VillagerMgr::playCurAct_Move}, {kAct_BloodbreadHide, &VillagerMgr::playCurAct_Move},
        {kAct_Climb, &VillagerMgr::playCurAct_Move},
    };
    for (const auto& t : table) m_mapHandlers.emplace(t.kind, t.handler);
    // This relies on the kinds from kAct_Cry to kAct_Skill being consecutive. emplace does not
    // overwrite, so a kind already entered from the table keeps its handler.
    for (int kind = kAct_Cry; kind <= kAct_Skill; ++kind) m_mapHandlers.emplace(kind, &VillagerMgr::playCurAct_Idle);
    return 1;
}

// ---- the step ----

void VillagerMgr::AceAutoUpdate() {
    VillagerBase::gGridMapSyncDec();
    // The pass runs over both lists by id, each id once (the display list's actor where both
    // hold it), in a buffer kept between steps so that a step allocates nothing for it.
    std::vector<VillagerBase*> pass;
    pass.swap(m_passBuffer);
    pass.clear();
    pass.reserve(m_vDspVillages.size() + m_vAceVillages.size());
    auto dsp = m_vDspVillages.begin();
    auto ace = m_vAceVillages.begin();
    // Both maps are sorted by id, so one merge is enough. Display ids 2 and 5 with ace ids 3 and 5
    // give 2, 3, 5, where the ace entry for 5 is skipped.
    while (dsp != m_vDspVillages.end() || ace != m_vAceVillages.end()) {
        if (ace == m_vAceVillages.end() || (dsp != m_vDspVillages.end() && dsp->first <= ace->first)) {
            if (ace != m_vAceVillages.end() && ace->first == dsp->first) ++ace;
            pass.push_back((dsp++)->second);
        } else {
            pass.push_back((ace++)->second);
        }
    }
    // Clearing comes before the updates, so an actor that is pushed during the pass stays listed
    // for the next step.
    m_vDspVillages.clear();
    m_bInPass = true;
    for (VillagerBase* actor : pass) {
        // An actor removed earlier in this pass may already be deleted, so its pointer is only
        // compared here and not followed.
        if (!m_removedInPass.empty() && m_removedInPass.count(actor)) continue;
        actor->UpdateAction();
    }
    m_bInPass = false;
    m_removedInPass.clear();
    pass.clear();
    // Swapping back returns the emptied vector with its capacity to the member.
    m_passBuffer.swap(pass);
    AceCloneUpdate();
}

void VillagerMgr::PushInMapList(VillagerBase* actor, int kind) {
    if (!actor) return;
    const int32_t id = actor->m_mutualObjID;
    switch (kind) {
        // An id that is already listed keeps its present actor, as emplace does not replace it.
        case 0: m_vDspVillages.emplace(id, actor); break;
        case 4:
            // With field 2 at 0 the actor leaves the ace list. Otherwise it joins, after BornStart
            // unless field 2's change bit is set.
            if (actor->field(2) == 0) {
                m_vAceVillages.erase(id);
                actor->aoState(0, 0x140, 0);
            } else {
                if (!(actor->getState() & (1u << (VillagerBase::kChangeShift + 2)))) actor->BornStart();
                m_vAceVillages.emplace(id, actor);
            }
            break;
        case 1:
            if (!actor->getArma() && m_pScene) {
                if (MapObjArmature* node = m_pScene->createMapObjArmature(actor)) {
                    // A new node starts hidden at the default location, so it does not show up
                    // before it has been placed.
                    node->setVisible(false);
                    node->setLocRf3(LocRf3());
                }
            }
            // This has to follow the creation above, so that ArmaCreateInit can find a node.
            if (actor->field(0) != 0) {
                if (!(actor->getState() & (1u << VillagerBase::kChangeShift))) actor->ArmaCreateInit();
            } else {
                if (MapObjArmature* node = actor->getArma()) {
                    // Leaving the map hides the node but keeps it for later use, and an action
                    // still under way is cleaned up first.
                    if (actor->m_iAction != 0) CleanVillager(actor);
                    node->setVisible(false);
                }
                actor->aoState(0, 0x400, 0);
            }
            break;
        default: break;
    }
}

void VillagerMgr::modifyVillList(int value, VillagerBase* actor) {
    if (!actor) return;
    const int32_t id = actor->m_mutualObjID;
    // A value of 1 or more only registers the actor; the other lists are filled by PushInMapList.
    if (value >= 1) {
        m_vVillagers.emplace(id, actor);
        return;
    }
    // An actor that leaves the stage leaves every list with it (it may be deleted next).
    auto eraseIf = [&](std::map<int, VillagerBase*>& list) {
        auto it = list.find(id);
        // The pointer is compared as well as the id, so another actor listed under the same id is
        // not removed.
        if (it != list.end() && it->second == actor) list.erase(it);
    };
    eraseIf(m_vVillagers);
    eraseIf(m_vAceVillages);
    eraseIf(m_vDspVillages);
    // The pass buffer may still hold this pointer, so the running pass has to be told to skip it.
    if (m_bInPass) m_removedInPass.insert(actor);
}

VillagerBase* VillagerMgr::FindVillByID(int id) {
    auto it = m_vVillagers.find(id);
    return it == m_vVillagers.end() ? nullptr : it->second;
}

// ---- one action step ----

void VillagerMgr::VillAction(VillagerBase* actor) {
    if (!actor) return;
    // A frightened actor does nothing else in this step, so its triggers and action wait.
    if (CheckTerrifyState(actor)) return;
    CheckOrigin(actor);
    CheckDelayTrigger(actor);
    // Resetting the choice to 0 makes this restart of the line-up happen once per request.
    if (actor->m_iAction == kAct_Lineup && actor->m_iStrategicChoice == 1) {
        actor->m_chCDoAction = kDo_Run;
        actor->m_iStrategicChoice = 0;
    }
    if (actor->m_iAction == 0 || actor->m_iRozuzType >= 0) return;
    const uint8_t step = actor->m_chCDoAction;
    // In these three steps the handler is not called again.
    if (step == kDo_Walking || step == kDo_Waiting || step == kDo_Scripted) return;
    // This must come before the handler lookup, because it can replace the action kind that the
    // lookup uses.
    if (!FillVillInfo(actor)) return;
    playCurAct(actor);
}

void VillagerMgr::playCurAct(VillagerBase* actor) {
    auto it = m_mapHandlers.find(actor->m_iAction);
    if (it != m_mapHandlers.end()) (this->*(it->second))(actor);
}

// Returns false only when the target site does not exist and the action has been ended. Finding no
// candidate site still returns true and leaves the target at -1.
bool VillagerMgr::FillVillInfo(VillagerBase* actor) {
    if (actor->m_iAction == kAct_ToSite) {
        const MapSiteNode* site = findSite(actor->m_iTargetSite);
        if (!site) {
            // The kind cannot be taken from a site that does not exist: the action ends.
            StageDebugText("vill target site error! f: %d, site: %d", actor->m_mutualObjID, actor->m_iTargetSite);
            endAction(actor);
            return false;
        }
        // The general go-to-site kind becomes the site's own kind, and a hub means a plain move.
        actor->m_iAction = site->isHub() ? int32_t(kAct_Move) : site->type;
    }
    if (actor->m_iTargetSite == -1 && actor->m_iBeginSite > 0) {
        MapObjArmature* node = actor->getArma();
        MoveSiteComponent* walker = node ? node->getMoveSiteComponent() : nullptr;
        // Running away looks for a hub; other actions look for a site of their own kind.
        const int32_t type = actor->m_iAction == kAct_Runaway ? MapSiteNode::kTypeHub : actor->m_iAction;
        std::vector<MapSiteNode*> found;
        if (walker) walker->findSitesByActionType(type, found, true, actor->m_iBeginSite);
        if (!found.empty()) {
            const LocRf3 at = node->getLocRf3();
            std::vector<std::pair<float, MapSiteNode*>> byDistance;
            for (MapSiteNode* s : found)
                if (s) byDistance.emplace_back((s->locRf3 - at).length(), s);
            // Far sites first, nearest first; then the near ones, farthest first.
            std::sort(byDistance.begin(), byDistance.end(), [](const auto& a, const auto& b) {
                // Distances 10, 25, 40 and 90 are ordered 40, 90, 25, 10, so the site at 40 is
                // chosen. A distance of exactly 30 counts as near.
                const bool farA = a.first > kNearSite, farB = b.first > kNearSite;
                if (farA != farB) return farA;
                return farA ? a.first < b.first : a.first > b.first;
            });
            if (!byDistance.empty()) actor->m_iTargetSite = byDistance.front().second->id;
        }
    }
    return true;
}

bool VillagerMgr::CheckTerrifyState(VillagerBase* actor) {
    if (actor->m_iRozuzType >= 0) {
        actor->m_iTerrifyStay = 0;
        actor->m_bInTerrify = false;
        return false;
    }
    if (actor->m_iTerrifyStay <= 0) {
        actor->m_bInTerrify = false;
        return false;
    }
    // The count goes 3, 2, 1, -1, and each of those three calls returns true. The next one finds a
    // value below 1 and clears the flag.
    actor->m_iTerrifyStay = actor->m_iTerrifyStay == 1 ? -1 : actor->m_iTerrifyStay - 1;
    // The movement, the break in the walk and the mark happen only on the first step of a fright.
    if (!actor->m_bInTerrify) {
        actor->m_bInTerrify = true;
        if (MapObjArmature* node = actor->getArma()) {
            node->playActMov(GetSurpriseStrByCarryItem(actor->m_iCarryItem), 1, -1, -1);
            node->siteBreak();
        }
        ShowSurpriseTip(actor);
    }
    return true;
}

// ---- the surprise mark ----

void VillagerMgr::ShowSurpriseTip(VillagerBase* actor) {
    MapObjArmature* node = actor ? actor->getArma() : nullptr;
    // The tag limits a node to one mark at a time.
    if (!node || node->getChildByTag(kSurpriseTag)) return;
    engine::Armature* mark = nullptr;
    if (!m_freeMarks.empty()) {
        mark = *m_freeMarks.begin();
        m_freeMarks.erase(m_freeMarks.begin());
    } else {
        engine::ArmatureDataManager::getInstance()->addArmatureFileInfo(kSurpriseFile);
        mark = engine::Armature::create(kSurpriseArmature);
        if (!mark) return;
        // This reference belongs to the pool and keeps the mark alive while it has no parent. The
        // destructor releases it.
        mark->retain();
        // The callback captures this manager, so it is set once per mark and must be cleared
        // before the manager goes.
        mark->getAnimation()->setMovementEventCallFunc(
            [this](engine::Armature* a, engine::MovementEventType e, const std::string& n) {
                onSurpriseArmaCallfunc(a, e, n);
            });
    }
    m_usedMarks.insert(mark);
    mark->setPosition(engine::Vec2(10.f, 40.f));
    mark->setTag(kSurpriseTag);
    mark->setScale(0.4f);
    node->addChild(mark);
    mark->getAnimation()->play(kSurpriseMovement, -1, 0);
}

void VillagerMgr::onSurpriseArmaCallfunc(engine::Armature* armature, engine::MovementEventType event,
                                         const std::string& name) {
    if (event == engine::MovementEventType::COMPLETE) HideSurpriseTip(armature);
}

void VillagerMgr::HideSurpriseTip(engine::Armature* armature) {
    // Marks that are not in use are ignored, so a repeated completion event cannot return one
    // twice.
    if (!armature || !m_usedMarks.count(armature)) return;
    m_usedMarks.erase(armature);
    m_freeMarks.insert(armature);
    // Passing false leaves out the clean-up, as the mark will be played again, and the pool's
    // reference outlasts the node's.
    armature->removeFromParentAndCleanup(false);
}

void VillagerMgr::AssertLog(const char* text) {
    if (UIDebugText* layer = UIDebugText::getInstance()) layer->SetResidentDebugInfo(text, 255, char(255));
}

// ---- shared helpers ----

MapSiteNode* VillagerMgr::findSite(int32_t id) {
    CityMgr* city = CityMgr::m_sSingleton;
    MapSiteLinkMgr* sites = city ? city->getMapSiteLinkMgr() : nullptr;
    return sites ? sites->find_node(id) : nullptr;
}

uint32_t VillagerMgr::deadline(uint32_t ms) {
    // A timer of 0 means that none is set, so a sum that wraps to exactly 0 is moved to 1.
    const uint32_t t = CityMgr::getGameTick() + ms;
    return t ? t : 1u;
}

// The signed difference still works when the tick wraps: tick 5 against timer 0xFFFFFFF0 gives 21,
// which is due. A tick equal to the timer is not yet due.
bool VillagerMgr::timerDue(uint32_t timer) { return timer != 0 && int32_t(CityMgr::getGameTick() - timer) > 0; }

VillagerBase* VillagerMgr::actorOfNode(engine::Node* node) {
    // A node whose user object is of another type gives null here rather than a wrong actor.
    auto* user = node ? dynamic_cast<MapObjUserObject*>(node->getUserObject()) : nullptr;
    return user ? user->villager : nullptr;
}

void VillagerMgr::endAction(VillagerBase* actor) {
    // The clean-up comes first, while the actor still holds the action that is ending.
    CleanVillager(actor);
    actor->NextAction(false, 0, 0);
}
