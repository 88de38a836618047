#pragma once
// The villager manager of one stage: it steps every active scripted actor (villagers, interactive
// objects, angels and generators) once per game step, turns each actor's current action kind into
// movement through the action handlers, answers the render nodes' move, site-walk and animation
// events, keeps the stage's interactive objects by id, and shows the surprise mark over terrified
// actors.
//
// Two update lists decide who is stepped: the always-update list (actors whose third state field
// is on) and the one-shot list (actors whose state word changed), merged for each step so that an
// actor in both is stepped once. Every walk goes in ascending id. The manager owns no actor; the
// actors' own managers do, and an actor removed from the stage leaves every list here.
//
// The action cycle of one actor: the script sets Action and TargetSite; the manager first walks
// the route of sites to the target (action step 1 -> 2), then runs the handler (3), which does its
// work at the site and waits for a move, a timer or an event (4); those run the handler again (3)
// or end the action (the reset and the next-action phase). Action step 5 belongs to the script.
//
// Main thread only: the step, the engine's move and animation events and the script phases.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "GameRender/Map/Map45Types.h"
#include "GameRender/Map/MoveComponent.h"
#include "GameRender/Map/MoveSiteComponent.h"
#include "engine/ArmatureAnimation.h"

namespace engine {
class Armature;
class Node;
}  // namespace engine
namespace pelmobile {
struct Villager_Mgr_Serialize_Infos;
}
class MapObjArmature;
class MutualObj;
class ScenePlayStage;
class VillagerBase;
struct MapSiteNode;

class VillagerMgr {
public:
    using ActHandler = void (VillagerMgr::*)(VillagerBase*);

    // Action kinds (Action).
    enum eAct : int32_t {
        kAct_None = 0,
        kAct_ToSite = 1,
        kAct_Hub = 2,
        kAct_Runaway = 3,
        kAct_Gather = 4,
        kAct_Move = 5,
        kAct_Idle = 6,
        kAct_IdlePathto = 7,
        kAct_WaterIdle = 8,
        kAct_SitonCouch = 9,
        kAct_Patrol = 10,
        kAct_Cutglass = 11,
        kAct_Dance = 12,
        kAct_Swim = 13,
        kAct_Barbecue = 14,
        kAct_InitCar = 15,
        kAct_RemoveCar = 16,
        kAct_Voyeur = 17,
        kAct_Hotspring = 18,
        kAct_Straightto = 19,
        kAct_Repair = 20,
        kAct_Stop = 21,
        kAct_Follow = 22,
        kAct_Lineup = 23,
        kAct_Run = 24,
        kAct_Hockey = 25,
        kAct_HockeyMan = 26,
        kAct_BloodbreadHide = 27,
        kAct_BloodbreadShow = 28,
        kAct_MutualMove = 29,
        kAct_Climb = 30,
        kAct_Cry = 31,
        kAct_Skill = 49,
    };
    // Action steps (chCDoAction).
    enum eDoAction : uint8_t {
        kDo_Born = 0,
        kDo_New = 1,
        kDo_Walking = 2,
        kDo_Run = 3,
        kDo_Waiting = 4,
        kDo_Scripted = 5,
    };
    static constexpr int kSurpriseTag = 4096;
    static constexpr const char* kSurpriseFile = "game_field/arma/effect/fx_expression.ExportJson";
    static constexpr const char* kSurpriseArmature = "fx_expression";
    static constexpr const char* kSurpriseMovement = "exclamation#0#1";
    static constexpr const char* kCleanStageScript = "_cleanStage";

    explicit VillagerMgr(ScenePlayStage* scene = nullptr);
    // Runs the stage clean-up script, then empties every map; the actors are left alone.
    virtual ~VillagerMgr();
    VillagerMgr(const VillagerMgr&) = delete;
    VillagerMgr& operator=(const VillagerMgr&) = delete;

    // Takes the stage's interactive objects into the object map and fills the handler map; 1.
    int Initialize(std::map<int, VillagerBase*>* objects);
    // One game step.
    void UpdateStep() { AceAutoUpdate(); }
    void AceAutoUpdate();

    // ---- lists (the actor base calls these; tests of the actor base stand in for them) ----
    // List membership after a change of the actor's state word: kind 0 one-shot, 1 first field
    // (on the map), 4 third field (started); any other kind does nothing.
    virtual void PushInMapList(VillagerBase* actor, int kind);
    // value >= 1 adds the actor to the object map (a present id keeps its actor); value <= 0
    // removes the id from the object map and from both update lists.
    void modifyVillList(int value, VillagerBase* actor);
    virtual VillagerBase* FindVillByID(int id);

    // ---- one action step ----
    virtual void VillAction(VillagerBase* actor);
    // Completes the action kind (Action 1: the target site's kind) and a missing target site.
    // False when the action was ended because its target site names no site.
    bool FillVillInfo(VillagerBase* actor);
    // True while the actor is frozen in terror.
    bool CheckTerrifyState(VillagerBase* actor);
    void ShowSurpriseTip(VillagerBase* actor);
    void onSurpriseArmaCallfunc(engine::Armature* armature, engine::MovementEventType event, const std::string& name);
    void HideSurpriseTip(engine::Armature* armature);
    void AssertLog(const char* text);

    // ---- the action cycle ----
    // Starts the route walk when the action is new; true while the actor walks.
    bool CheckNeedSiteMove(VillagerBase* actor);
    // Starts the next leg of the route, or ends the walk (action step 3).
    void StepSiteMove(VillagerBase* actor);
    // The reset of an action: slot freed, walk broken, movement stopped, timers and route cleared.
    virtual void CleanVillager(VillagerBase* actor);
    // Water zones: "swimming" inside the target site's zone, the walk outside.
    void CheckOrigin(VillagerBase* actor);
    // The action and stay timers of a live actor; the body's timers of a dead one.
    void CheckDelayTrigger(VillagerBase* actor);
    void onMapObjEventMoveEndCallback(engine::Node* node, MoveComponent::eEventType event);
    void onMapObjEventMoveSiteCallback(engine::Node* node, MoveSiteComponent::eEventType event);
    void onArmatureEvent(MapObjArmature* armature, engine::MovementEventType event, const std::string& name);
    static std::string GetWalkStrByCarryItem(int carryItem);
    static std::string GetStandStrByCarryItem(int carryItem);
    static std::string GetSurpriseStrByCarryItem(int carryItem);
    // Whether a movement name begins with one of the one-shot prefixes (never replayed).
    static bool isOneShotMovement(const std::string& name);

    // ---- the action handlers ----
    void playCurAct(VillagerBase* actor);
    void playCurAct_Runaway(VillagerBase* actor);
    void playCurAct_Gather(VillagerBase* actor);
    void playCurAct_Move(VillagerBase* actor);
    void playCurAct_Idle(VillagerBase* actor);
    void playCurAct_SitCouch(VillagerBase* actor);
    void playCurAct_Patrol(VillagerBase* actor);
    void playCurAct_Cutglass(VillagerBase* actor);
    void playCurAct_Dance(VillagerBase* actor);
    void playCurAct_Barbecue(VillagerBase* actor);
    void playCurAct_InitCar(VillagerBase* actor);
    void playCurAct_RemoveCar(VillagerBase* actor);
    void playCurAct_Voyeur(VillagerBase* actor);
    void playCurAct_Stop(VillagerBase* actor);
    void playCurAct_Follow(VillagerBase* actor);
    void playCurAct_Lineup(VillagerBase* actor);
    void playCurAct_Hockey(VillagerBase* actor);
    void playCurAct_HockeyMan(VillagerBase* actor);
    // Reflects the puck's direction at the border it reached.
    void CheckHockyBallOut(VillagerBase* actor);
    // Reflects the puck's direction on a line at angle x.
    void CollideHockyBall(VillagerBase* actor, float x);
    // x in [0, 360).
    static float FilterAngle(float x);

    // ---- deaths, souls and clones ----
    static constexpr int32_t kSoulTemplate = 90000001;
    static constexpr int32_t kSacrificeSoulTemplate = 90000002;
    // The rozuz type of a victim whose killer is missing (or has no type row).
    static constexpr int32_t kRozuzNoKiller = 15;
    // The victim takes its killer's rozuz type (killer 0: itself), plays it, tells the killer and
    // its witnesses, books the rozuz and queues its soul.
    virtual void ActRozuz(VillagerBase* victim, int killerId);
    // Movement, fling and effects of the victim's rozuz type, and the body's removal time.
    void PlayRozuzAct(VillagerBase* victim, MutualObj* killer);
    // The killer's victim-kind mark alone.
    void PlayRozuzEnve(VillagerBase* victim, MutualObj* killer);
    // The rozuz movement of a type for a carried item; empty for none.
    static std::string GetRozuzArmaByRozuzType(int type, int carryItem);
    static std::string GetRozuzStrByCarryItem(int carryItem);
    // Queues a clone of the template under id (a negative id asks for a free one) with the type
    // (0 or less: the template's): the new id, or -1 when nothing was queued.
    virtual int PushInCloneList(int templateId, int id, int typeId);
    // The parameter handed to a queued clone: 1, or -1 when the id is not queued.
    virtual int SetParaInClone(int id, int value);
    // Queues the removal of a clone (others are left alone).
    virtual void PushInCloneList(VillagerBase* actor);
    // Hides the body, stops stepping it, books its removal and queues a clone's removal.
    void DeadRemove(VillagerBase* actor);
    // Works through the clone queue (the last part of the step).
    void AceCloneUpdate();
    // The timers of a dead body.
    void CheckDeadTrigger(VillagerBase* actor);
    // Plays an effect at a map position (the effect player; tests listen here).
    virtual void playEffect(int32_t effectId, const LocRf3& at);

    // ---- the stage snapshot (VillagerMgrSnapshot.cpp) ----
    // Writes the two update lists, every actor of the object map (ascending id), the clone
    // queue's keys and the clone types and parameters; each list up to its field's capacity
    // (the first ones in ascending id).
    void Serialization(pelmobile::Villager_Mgr_Serialize_Infos* infos) const;
    // The first restore pass, after the stage's tables were loaded and before any step: the
    // lists are emptied and refilled from the record, the object map's actors restore
    // themselves and saved clones are made again (a clone whose template is gone is skipped).
    void Deserialization(const pelmobile::Villager_Mgr_Serialize_Infos* infos);
    // The second pass, once the render nodes exist: each saved actor's own second pass.
    void Deserialization_Delay(const pelmobile::Villager_Mgr_Serialize_Infos* infos);

    // ---- what the lists hold ----
    const std::map<int, VillagerBase*>& getAceList() const { return m_vAceVillages; }
    const std::map<int, VillagerBase*>& getDspList() const { return m_vDspVillages; }
    const std::map<int, VillagerBase*>& getVillagers() const { return m_vVillagers; }
    const std::map<int, int32_t>& getCloneList() const { return m_vCloneVillages; }
    const std::map<int, int>& getCloneArma() const { return m_vCloneArma; }
    const std::map<int, int>& getClonePara() const { return m_vClonePara; }
    size_t freeMarkCount() const { return m_freeMarks.size(); }
    size_t usedMarkCount() const { return m_usedMarks.size(); }
    ScenePlayStage* getScene() const { return m_pScene; }

protected:
    // The reset and the next-action phase.
    void endAction(VillagerBase* actor);
    // The site of an id in the stage's graph, or null.
    static MapSiteNode* findSite(int32_t id);
    // The game tick plus ms; never 0, so a set timer is never taken for "off".
    static uint32_t deadline(uint32_t ms);
    // Whether a timer is set and the game tick has passed it.
    static bool timerDue(uint32_t timer);
    // Slot claim: the actor's own slot, else the first free one met (the idle scan starts at a
    // random slot and keeps its result in iSection); -1 when none.
    int claimSlot(VillagerBase* actor, MapSiteNode* site, bool idleScan);
    // The point of index i (the site's own point outside the list) and the facing of index i
    // (a random one outside the angle list).
    static LocRf3 slotPoint(const MapSiteNode* site, int i);
    static void slotFacing(VillagerBase* actor, const MapSiteNode* site, int i);
    // The common moves: straight (the type's face rule; by default at the actor's own speed,
    // fSpeedCoeff x 8, with no set duration) and along the site graph.
    static constexpr float kOwnSpeed = -2.f;
    static void straightMove(VillagerBase* actor, const LocRf3& target, float duration = -1.f, float speed = kOwnSpeed);
    static bool siteWalk(VillagerBase* actor, int32_t siteId, const LocRf3* endPoint, int32_t type);
    // Plays a movement (variant 1, durationTo -1, loop -1) on the actor's node.
    static void playMov(VillagerBase* actor, const std::string& name);
    // A site stay: the action time from arg1 when it is not set yet.
    static void siteStay(VillagerBase* actor, const MapSiteNode* site);
    // The target site once the route is walked; null while walking, and when it names no site
    // (the action is then ended).
    MapSiteNode* siteAfterRoute(VillagerBase* actor);
    // A slot handler's claim: -1 with no slots (nothing happens) or no free slot (the action ends).
    int slotAt(VillagerBase* actor, MapSiteNode* site, bool idleScan);
    // True at the point (within 0.001); otherwise a straight move there (taking `duration`
    // seconds at the speed it has, when given) with the walk of the carried item.
    bool reachPoint(VillagerBase* actor, const LocRf3& point, float duration = -1.f);
    // Breaks the walk, stops the movement and leaves the actor waiting (step 4); its node.
    static MapObjArmature* holdStill(VillagerBase* actor);
    // The stay of arg1's second value, when none runs.
    static void secondStay(VillagerBase* actor, const MapSiteNode* site);
    // The back-and-forth index step of cut glass and the voyeur.
    static void stepSeqIndex(VillagerBase* actor, int count);
    // The actor behind a render node (its user object), or null.
    static VillagerBase* actorOfNode(engine::Node* node);

private:
    std::map<int, ActHandler> m_mapHandlers;
    ScenePlayStage* m_pScene = nullptr;
    char m_szBuffer[64] = {};
    std::set<engine::Armature*> m_freeMarks;
    std::set<engine::Armature*> m_usedMarks;
    std::map<int, VillagerBase*> m_vAceVillages;
    std::map<int, VillagerBase*> m_vDspVillages;
    std::map<int, VillagerBase*> m_vVillagers;
    // The clone queue by id: a clone's id -> its template's id, a removal (the clone's id negated)
    // -> the clone's id. Ids are looked up when the entry is worked through, so an object gone
    // in between is never touched.
    std::map<int, int32_t> m_vCloneVillages;
    std::map<int, int> m_vCloneArma;
    std::map<int, int> m_vClonePara;
    // Actors removed from the stage while a step's pass runs: not stepped in that pass.
    std::set<VillagerBase*> m_removedInPass;
    bool m_bInPass = false;
    std::vector<VillagerBase*> m_passBuffer;  // AceAutoUpdate's pass, kept for its storage
};
