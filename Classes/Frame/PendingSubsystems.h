#pragma once
// Stand-ins of the areas the start-up and the boot task call but that are not built yet: the
// login manager, the stage hub with its controller (with what the stage model and the
// actor base call of them: the game tick, the pending guide tip, the newspaper reports, the shared
// managers and the script bindings' calls), the actors' managers and the map-object nodes' user
// object, and the scene tasks "GameStartScene", "StageSelect" and "ScenePlayStage".
//
// Each class holds only what the start-up and the boot task call of it, and does nothing beyond
// what is said beside it: NOT BUILT YET. The area that builds a class replaces it here (and moves
// it to its own folder); its callers stay as they are.
//
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "Common/PlatClock.h"
#include "Common/TSingleton.h"
#include "Frame/ZanTask.h"
#include "GameLogic/LuaBindNames.h"
#include "GameLogic/VillagerBase.h"
#include "GameRender/Map/Map45Types.h"
#include "GameRender/Map/MapObjCollideActor.h"
#include "GameRender/Map/Path/MapGridCollideMgr.h"
#include "GameRender/Map/Path/MapGridData.h"
#include "Scene/GameSetup.h"
#include "Scene/SceneFlow.h"
#include "engine/Log.h"
#include "engine/Ref.h"

namespace pelmobile {
struct City_Serialize_Infos;
}
class VillagerBase;

// ---- the login manager: NOT BUILT YET ----------------------------------------------------------
class GameLoginMgr {
public:
    static void CreateInstance();
    // The manager, created on first use.
    static GameLoginMgr* Instance();
    static void Release();
    static GameLoginMgr* m_pInstance;

    virtual ~GameLoginMgr();
    // The per-frame step: nothing yet.
    virtual void GameUpdate(float dt) {}

protected:
    GameLoginMgr();
};

// ---- the stage controller and the stage hub: NOT BUILT YET -------------------------------------
// A newspaper report of the stage controller, with the fields the stage model and the HUD read.
struct TABLOID_INFO {
    int32_t newsID = 0;
    int16_t limitKill = 0;
    int32_t limitTime = 0;
    std::set<int32_t> limitMutual;
    std::set<int32_t> noticeMutual;
    std::string paperPic;
    std::string text;
    int32_t effectTime = 0;
    int32_t cooldown = 0;
    uint16_t state = 0;
    uint32_t endTime = 0;
    int16_t sumup = 0;
    std::vector<int32_t> killTimes;
};

// ---- the actors' managers: NOT BUILT YET -------------------------------------------------------
// What the actor base calls of them. Each operation does nothing (or answers none) here; tests
// install fakes that derive from these through the stage hub's setters.
class ArmaDataMgr;

// The villager manager.
class VillagerMgr {
public:
    virtual ~VillagerMgr() = default;
    // List membership after a change of the actor's state word (kinds 0, 1 and 4).
    virtual void PushInMapList(VillagerBase* actor, int kind) {}
    // One step of the actor's action.
    virtual void VillAction(VillagerBase* actor) {}
    // The reset of the actor's action.
    virtual void CleanVillager(VillagerBase* actor) {}
    virtual VillagerBase* FindVillByID(int id) { return nullptr; }
    // Plays the rozuz of a victim whose script raised its rozuz flag.
    virtual void ActRozuz(VillagerBase* victim, int killerId) {}
    // Queues a clone (the new id, or -1) and its parameter (1, or -1).
    virtual int PushInCloneList(int templateId, int id, int typeId) { return -1; }
    virtual int SetParaInClone(int id, int value) { return -1; }
    // Queues the removal of a clone.
    virtual void PushInCloneList(VillagerBase* actor) {}
};

// The generators' manager, with its delayed-interrupt queue.
class JetGeneratorMgr {
public:
    virtual ~JetGeneratorMgr() = default;
    virtual void pushVillagerTrigger(int target, int source, int delay, int type, int extra) {}
    // Removes the queued interrupts of that source and type: the smallest remaining wait among
    // them, or -1 when none was queued.
    virtual int eraseVillagerTrigger(int source, int type) { return -1; }
};

// The composites' manager.
class MutualCompositeMgr {
public:
    virtual ~MutualCompositeMgr() = default;
    // Removes the bind between the two, or every bind of id when otherId is negative.
    virtual void RemoveLink(int id, int otherId) {}
};

// The user object of a map-object node: its actor (not owned), or its building.
class MapObjUserObject : public engine::Ref, public MapObjCollideActorHolder {
public:
    VillagerBase* villager = nullptr;
    void* building = nullptr;
    int32_t kind = 4;
    int32_t id = -1;
    MapObjCollideActor* getHeldCollideActor() const override { return villager; }
};

class BattleRecord {
public:
    virtual ~BattleRecord() = default;
    // The newspaper report of an id: none yet (the controller holds no reports).
    TABLOID_INFO* FindTabloId(int32_t id) { return nullptr; }

    // What the actors' script bindings call: nothing yet (hearts and the camera query answer 0,
    // the camera scale 1).
    virtual int RuinHpState(int32_t id, int32_t change) { return 0; }
    virtual void TabloidTrigger(int32_t newsId, int32_t value) {}
    virtual void setWeather(const char* name, int32_t kind, int32_t arg) {}
    virtual void setRollNoticeText(int32_t mode, int32_t word, int32_t frames) {}
    virtual int CameraControl(VillagerBase* obj, int type, float value, const float* point, int level,
                              const char* name) {
        return 0;
    }
    virtual void setAimWhitelist(int32_t id, int32_t count) {}
    // Books every soul still waiting as collected: nothing waits yet.
    virtual void GatherSouls() {}
    virtual float CalcCameraAdaptScale(int32_t level) { return 1.f; }
    // A rectangle given around the grid's centre, in grid-corner coordinates: half the grid's
    // width and height (whole cells) added (the grid of the stage hub's collision grid).
    LocRect ConvLocAxis(const LocRect& rect) const;

    // The camera-restore flag: true from construction (set and cleared by the camera control,
    // which is not built).
    bool getCameraRestore() const { return m_bCameraRestore; }

private:
    bool m_bCameraRestore = true;
};

// ---- the HUD: NOT BUILT YET ----------------------------------------------------------------------
// Holds the one part of the HUD that exists, the stage clock on the HUD layout's weather panel,
// and steps it as the HUD will: minutes while not paused, code 24 refreshes the clock, code 25
// shows the chapter. It drains the stage model's other refresh codes without acting on them.
class GameClock;
namespace engine::ui {
class Widget;
}
class GameMenu {
public:
    static constexpr const char* kLayout = "game_field/ui/GameMenu/RozuzGameMenu.ExportJson";
    ~GameMenu();
    // Loads the layout under the parent and puts the clock on "pn_hearts"; false without the layout.
    bool initScene(engine::Node* parent);
    void update(float dt);
    void paused(bool pause) { m_bPaused = pause; }
    GameClock* GetGameClock() const { return m_pClock; }
    engine::ui::Widget* getLayout() const { return m_pLayout; }

private:
    engine::ui::Widget* m_pLayout = nullptr;
    GameClock* m_pClock = nullptr;
    bool m_bPaused = false;
};

// Nothing creates the stage hub yet (the play scene will, at a stage's start).
class CityMgr : public TSingleton<CityMgr> {
public:
    CityMgr() { m_sSingleton = this; }
    ~CityMgr() {
        if (m_sSingleton == this) m_sSingleton = nullptr;
    }
    BattleRecord* getBattleRecord() { return m_pBattle ? m_pBattle : &m_battle; }

    // The stage's shared managers, as the actors take them when they are made. Not owned here;
    // tests install theirs.
    VillagerMgr* getVillagerMgr() const { return m_pVillagerMgr; }
    MapGridCollideMgr* getMapGridCollideMgr() const { return m_pCollide; }
    MapSiteLinkMgr* getMapSiteLinkMgr() const { return m_pSiteLinks; }
    ArmaDataMgr* getArmaDataMgr() const { return m_pArmaData; }
    JetGeneratorMgr* getJetGeneratorMgr() const { return m_pJet; }
    void setVillagerMgr(VillagerMgr* m) { m_pVillagerMgr = m; }
    void setMapGridCollideMgr(MapGridCollideMgr* m) { m_pCollide = m; }
    void setMapSiteLinkMgr(MapSiteLinkMgr* m) { m_pSiteLinks = m; }
    void setArmaDataMgr(ArmaDataMgr* m) { m_pArmaData = m; }
    void setJetGeneratorMgr(JetGeneratorMgr* m) { m_pJet = m; }
    void setBattleRecord(BattleRecord* b) { m_pBattle = b; }
    // The actors' script binding names.
    LuaBindNameTable& getBindNames() { return m_bindNames; }
    // The length of the current step in step units (1/60 s of frame time); 1 here.
    float getStepTime() const { return m_fStep; }
    void setStepTime(float step) { m_fStep = step; }
    // The actor of an id among the villagers (generators and angels are not built).
    VillagerBase* findItemByID(int id) { return m_pVillagerMgr ? m_pVillagerMgr->FindVillByID(id) : nullptr; }
    // What the actors ask of the stage: nothing yet.
    void ShaderRefresh(int16_t preset) {}
    void plotTalk(int id, int talk) {}
    void buildingGroupFresh(int group, int option) {}
    // Pausing and resuming the stage: only the last request is kept (nothing runs to pause yet).
    void PauseGame(bool pause, int16_t mode) { m_bPauseAsked = pause; }
    bool pauseAsked() const { return m_bPauseAsked; }
    void setPanInScene(int handle, const LocRf3& position) {}
    // The game time in ms: the platform tick, with nothing paused yet (it counts from the boot's
    // _PlatTickInit, so it can be 0).
    static uint32_t getGameTick() { return _PlatTickCount(); }
    // Makes a first-time guide tip the pending tip: only logged yet.
    void JackarooTipProcess(VillagerBase* source, int16_t tip) {
        engine::log("CityMgr (not built yet): guide tip %d not shown", int(tip));
    }
    // Fills the snapshot's root record from every stage manager; false: it cannot yet. The clock's
    // part is written (and read back) through the HUD when one is set.
    bool Serialization(pelmobile::City_Serialize_Infos* root);
    void Deserialization(const pelmobile::City_Serialize_Infos* root);
    void setGameMenu(GameMenu* menu) { m_pMenu = menu; }
    GameMenu* getGameMenu() const { return m_pMenu; }

private:
    BattleRecord m_battle;
    BattleRecord* m_pBattle = nullptr;
    VillagerMgr* m_pVillagerMgr = nullptr;
    MapGridCollideMgr* m_pCollide = nullptr;
    MapSiteLinkMgr* m_pSiteLinks = nullptr;
    ArmaDataMgr* m_pArmaData = nullptr;
    JetGeneratorMgr* m_pJet = nullptr;
    LuaBindNameTable m_bindNames;
    float m_fStep = 1.f;
    bool m_bPauseAsked = false;
    GameMenu* m_pMenu = nullptr;
};

inline LocRect BattleRecord::ConvLocAxis(const LocRect& rect) const {
    MapGridCollideMgr* collide = CityMgr::m_sSingleton ? CityMgr::m_sSingleton->getMapGridCollideMgr() : nullptr;
    MapGridData* grid = collide ? collide->getGrid() : nullptr;
    if (!grid) return rect;
    const engine::Size size = grid->getSize();
    return LocRect(int16_t(rect.x + int(size.width) / 2), int16_t(rect.y + int(size.height) / 2), rect.w, rect.h);
}

// ---- the scene tasks: NOT BUILT YET ------------------------------------------------------------
// The title scene: its initialisation runs the boot task's second start-up stage (DelayInit).
// It draws nothing yet and stays on screen.
class GameStartScene : public CCZanScene {
public:
    bool Initialize() override;
};

class StageSelect : public CCZanScene {};
class ScenePlayStage : public CCZanScene {};

class CCZanTaskManager;
// The start-up's tasks by name (the tasks above, the boot task, the fade cover, the developer
// test tasks and the shared message box), registered directly after the replay of the static registrations: the replay
// happens once a process, and a second launch in one process (the tests) needs them again. Also
// what pulls their files into the link. Returns how many there are.
size_t RegisterStartupTasks(CCZanTaskManager* manager);
