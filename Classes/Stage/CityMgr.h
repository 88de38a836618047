#pragma once
// The hub of one stage in play: it owns the stage's managers (or uses the ones a test installs),
// steps them in a fixed order, keeps the stage clock (a millisecond tick that stands still while
// the stage is paused), carries out pause, resume and fast forward, and routes newspaper reports,
// guide tips and building-group options between the managers and the play scene.
//
// Main thread only.
#include <cstdint>
#include <map>
#include <memory>

#include "Common/TSingleton.h"
#include "GameLogic/AngelMgr.h"
#include "GameLogic/JetGeneratorMgr.h"
#include "GameLogic/LuaBindNames.h"
#include "GameLogic/MutualObjMgr.h"
#include "GameLogic/VillagerMgr.h"
#include "GameRender/Map/Path/MapGridCollideMgr.h"
#include "Stage/BattleRecord.h"
#include "Stage/TabloidMgr.h"

namespace pelmobile {
struct City_Serialize_Infos;
}
class VillagerBase;
class ScenePlayStage;
class GameMenu;
class ArmaDataMgr;
class BuildingObjMgr;
class EffectDataMgr;
class Map45SpaceView;
class MapGridAStar;
class MapGridData;
class MapInfoMgr;
class MapObjShader;
class MapSiteLinkAStar;
class MapSiteLinkMgr;
class RedCircle;
struct MapInfoData;

class CityMgr : public TSingleton<CityMgr> {
public:
    CityMgr();
    virtual ~CityMgr();
    CityMgr(const CityMgr&) = delete;
    CityMgr& operator=(const CityMgr&) = delete;
    // The hub is made by the play scene's set-up, never on first use: reach it through
    // m_sSingleton, which is null outside a play.
    static CityMgr* getInstance() = delete;

    // ---- set-up, in this order ----
    // Builds the map and the managers that need no actors; 1, or 0 when a loader fails or the
    // stage's map has no map-info row (after an "error" box).
    int GameStart(ScenePlayStage* scene);
    // The map view, sized from the stage's map-info row; false without the row ("error" box).
    bool init_map();
    // Creates the actor managers and loads their tables; 1 or 0.
    int VillObjStart();
    // Hands the selection circle to the mutual objects, the stage controller and the angels.
    void setCRedircle(RedCircle* circle);
    // Registers the binding names, places the actors (or restores the stage snapshot), opens the
    // play-history entry and marks the stage started; 1 or 0.
    int ArmaObjStart();

    // ---- the managers ----
    // The hub's own managers, or the ones installed with the setters (not owned; tests install
    // theirs). Installing one drops the hub's own of that kind.
    BattleRecord* getBattleRecord() { return m_pBattle; }
    VillagerMgr* getVillagerMgr() const { return m_pVillagerMgr; }
    MapGridCollideMgr* getMapGridCollideMgr() const { return m_pCollide; }
    MapSiteLinkMgr* getMapSiteLinkMgr() const { return m_pSiteLinks; }
    ArmaDataMgr* getArmaDataMgr() const { return m_pArmaData; }
    JetGeneratorMgr* getJetGeneratorMgr() const { return m_pJet; }
    MutualObjMgr* getMutualObjMgr() const { return m_pMutual; }
    AngelMgr* getAngelMgr() const { return m_pAngels; }
    MapObjShader* getMapObjShader() const { return m_pShader; }
    BuildingObjMgr* getBuildingObjMgr() const { return m_pBuildings.get(); }
    MapInfoMgr* getMapInfoMgr() const { return m_pMapInfo.get(); }
    MapGridData* getMapGridData() const { return m_pGrid.get(); }
    MapGridAStar* getMapGridAStar() const { return m_pGridAStar.get(); }
    MapSiteLinkAStar* getMapSiteLinkAStar() const { return m_pSiteAStar.get(); }
    Map45SpaceView* getMapView() const { return m_pMapView; }
    // The map-info row of the stage's map; null when the table has none.
    const MapInfoData* stageMapInfo() const;
    void setMutualObjMgr(MutualObjMgr* m);
    void setAngelMgr(AngelMgr* m);
    void setVillagerMgr(VillagerMgr* m);
    void setMapGridCollideMgr(MapGridCollideMgr* m);
    void setMapSiteLinkMgr(MapSiteLinkMgr* m);
    void setArmaDataMgr(ArmaDataMgr* m);
    void setJetGeneratorMgr(JetGeneratorMgr* m);
    void setBattleRecord(BattleRecord* b);
    void setMapObjShader(MapObjShader* s);
    // The play scene; null outside a play. Not owned.
    ScenePlayStage* getScene() const { return m_pScene; }
    void setScene(ScenePlayStage* scene) { m_pScene = scene; }
    // The mutual-object manager's id-to-object map, null without the manager.
    const std::map<int32_t, MutualObj*>* getAllItems() const { return m_pMutual ? &m_pMutual->getObjects() : nullptr; }
    // The actors' script binding names.
    LuaBindNameTable& getBindNames() { return m_bindNames; }

    // ---- the step ----
    // One sub-step of dt seconds: paused, only the stage controller runs (and a delayed resume
    // counts down); else the chapter move, the villagers, the mutual objects, the stage
    // controller, the angels and the stage model, in this order; then a deferred pause lands.
    void UpdateStep(float dt);
    // The length of the current step in step units (1/60 s of frame time).
    float getStepTime() const { return m_fStep; }
    void setStepTime(float step) { m_fStep = step; }

    // ---- pause, clock and speed ----
    // Pauses or resumes. A negative mode defers the request to the end of the current step; a
    // resume with mode 0 lands after 30 step units of paused steps; any other call takes effect
    // at once. Every call first cancels a delayed resume.
    void PauseGame(bool pause, int16_t mode);
    bool getPauseState() const { return m_bPaused; }
    // The last pause (true) or resume (false) asked for, whether or not it has taken effect yet.
    bool pauseAsked() const { return m_bPauseAsked; }
    // The HUD, whose stage clock the snapshot carries; not owned.
    void setGameMenu(GameMenu* menu) { m_pMenu = menu; }
    GameMenu* getGameMenu() const { return m_pMenu; }
    // The stage time in ms: frozen while paused, the same for every reader within one step (read
    // between steps it is the current time). The platform tick without a hub.
    static uint32_t getGameTick();
    // The fast-forward factor: ignored while paused, below 1 and for the current factor.
    void FastForwardGame(int16_t n);
    int16_t getStageSpeed() const { return m_nStageSpeed; }
    // Step units left until a delayed resume; negative for none.
    float getResumeCountdown() const { return m_fResumeCountdown; }
    bool getDeferredPause() const { return m_bDeferredPause; }

    // ---- services ----
    // A negative preset stands for the current chapter's preset of the stage; notices go out when
    // the preset changed and the argument was not -1.
    void ShaderRefresh(int16_t preset);
    // A pending chapter change of the stage model takes effect (start of every unpaused step).
    void chapterMoveon();
    // The actor of an id among the villagers, else among the interactive objects, the
    // generators and the angels.
    VillagerBase* findItemByID(int id);
    // Adds (value >= 1) or removes an actor at run time.
    void modifyVillList(int value, VillagerBase* actor);
    // A dead body is removed: the stage controller books it and the scene drops its node.
    void villagerDeadOccur(VillagerBase* actor);
    // The actor's speech bubble, when it exists and has a render node.
    void plotTalk(int id, int talk);
    // Stores and applies a building group's manual option; resetBuildingState applies every
    // stored option again in ascending group order.
    void buildingGroupFresh(int group, int option);
    void resetBuildingState();
    const std::map<int32_t, int32_t>& getBuildingGroups() const { return m_mBuildingGroups; }
    // Pans a playing sound by its map position (nothing without a scene).
    void setPanInScene(int handle, const LocRf3& position);
    // Ends the pending guide tip (resuming 30 step units later when paused) and, for tip >= 0,
    // makes the actor (may be null) the guide object and tip the pending tip.
    void JackarooTipProcess(VillagerBase* source, int16_t tip);
    VillagerBase* getJackarooVillCall();
    int16_t getPendingTip() const { return m_nPendingTip; }
    // The newspaper: a report with a page waits for the HUD; a silent one moves on at once.
    void newsOccur(TABLOID_INFO* report);
    // The report takes effect (the objects and angels are told), or waits for the resume.
    void newsMoveon(int32_t id);

    // Deletes every manager the hub owns (each pointer cleared first) and resets the clock, the
    // pause state, the guide tip and the speed. The building group options stay.
    void CleanGame();

    // Whether the stage's actors are in place (the snapshot is written only then).
    bool isStarted() const { return m_bStarted; }
    void setStarted(bool started) { m_bStarted = started; }
    // ---- the stage snapshot ----
    // Fills a zeroed root record from every stage manager; false (the record untouched) before
    // the stage's actors are in place.
    bool Serialization(pelmobile::City_Serialize_Infos* root);
    // The first restore pass, while the actors are set up.
    void Deserialization(const pelmobile::City_Serialize_Infos* root);
    // The second restore pass, at the end of the scene's set-up: the rest of a snapshot kept in
    // the player record, then (with or without one) the game tick goes on from the value read
    // during the set-up.
    void Deserialization_Delay();
    // The heart values, saved and restored as they stand.
    int16_t getHeartTime() const { return m_nHeartTime; }
    float getHeartTick() const { return m_fHeartTick; }
    int16_t getHeartPhase() const { return m_nHeartPhase; }

private:
    void runStep(float dt);

    ScenePlayStage* m_pScene = nullptr;
    // Installed or owned; the owners below hold what the hub made itself.
    BattleRecord* m_pBattle = nullptr;
    VillagerMgr* m_pVillagerMgr = nullptr;
    MapGridCollideMgr* m_pCollide = nullptr;
    MapSiteLinkMgr* m_pSiteLinks = nullptr;
    ArmaDataMgr* m_pArmaData = nullptr;
    JetGeneratorMgr* m_pJet = nullptr;
    MutualObjMgr* m_pMutual = nullptr;
    AngelMgr* m_pAngels = nullptr;
    MapObjShader* m_pShader = nullptr;
    std::unique_ptr<AngelMgr> m_ownAngels;
    std::unique_ptr<BattleRecord> m_ownBattle;
    std::unique_ptr<VillagerMgr> m_ownVillagers;
    std::unique_ptr<MutualObjMgr> m_ownMutual;
    std::unique_ptr<JetGeneratorMgr> m_ownJet;
    std::unique_ptr<ArmaDataMgr> m_ownArmaData;
    std::unique_ptr<MapSiteLinkMgr> m_ownSiteLinks;
    std::unique_ptr<MapGridCollideMgr> m_ownCollide;
    std::unique_ptr<MapObjShader> m_ownShader;
    std::unique_ptr<BuildingObjMgr> m_pBuildings;
    std::unique_ptr<MapInfoMgr> m_pMapInfo;
    std::unique_ptr<MapSiteLinkAStar> m_pSiteAStar;
    std::unique_ptr<MapGridData> m_pGrid;
    std::unique_ptr<MapGridAStar> m_pGridAStar;
    Map45SpaceView* m_pMapView = nullptr;       // one reference held here, one by the scene graph
    EffectDataMgr* m_pOwnEffectData = nullptr;  // the effect table, when the hub made it

    LuaBindNameTable m_bindNames;
    float m_fStep = 1.f;
    int16_t m_nHeartTime = 0;
    float m_fHeartTick = -1.f;
    int16_t m_nHeartPhase = 0;
    int32_t m_iGuideObj = -1;  // the guide object's id, -1 for none
    bool m_bGuideWaits = false;
    int16_t m_nPendingTip = -1;
    bool m_bPaused = false;
    bool m_bPauseAsked = false;
    GameMenu* m_pMenu = nullptr;
    bool m_bDeferredPause = false;
    float m_fResumeCountdown = -1.f;
    bool m_bInStep = false;
    bool m_bTickCached = false;
    uint32_t m_dwCachedTick = 0;
    uint32_t m_dwPausedTotal = 0;
    uint32_t m_dwPauseStart = 0;
    std::map<int32_t, int32_t> m_mBuildingGroups;
    int16_t m_nStageSpeed = 1;
    bool m_bStarted = false;
};
