#pragma once
// Stand-ins of the areas the start-up and the boot task call but that are not built yet: the
// HUD's rolling notice, the stage hub (with what the stage model,
// the stage controller and the actor base call of it: the game tick, the pending guide tip, the
// newspaper's hand-over, the pause state and the shared managers; the controller's camera commands
// and guide sequences are in PendingSubsystems.cpp), the actors' managers and the map-object nodes'
// user object, and the scene tasks "GameStartScene", "StageSelect" and "ScenePlayStage".
//
// Each class holds only what the start-up and the boot task call of it, and does nothing beyond
// what is said beside it: NOT BUILT YET. The area that builds a class replaces it here (and moves
// it to its own folder); its callers stay as they are.
//
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Common/PlatClock.h"
#include "Common/TSingleton.h"
#include "Frame/ZanTask.h"
#include "GameLogic/AngelMgr.h"
#include "GameLogic/AngelUnit.h"
#include "GameLogic/JetGenerator.h"
#include "GameLogic/JetGeneratorMgr.h"
#include "GameLogic/LuaBindNames.h"
#include "GameLogic/MutualObj.h"
#include "GameLogic/MutualObjMgr.h"
#include "GameLogic/VillagerBase.h"
#include "GameLogic/VillagerMgr.h"
#include "GameRender/Map/Map45Types.h"
#include "GameRender/Map/MapObjCollideActor.h"
#include "GameRender/Map/Path/MapGridCollideMgr.h"
#include "GameRender/Map/Path/MapGridData.h"
#include "Scene/GameSetup.h"
#include "Scene/SceneFlow.h"
#include "Stage/BattleRecord.h"
#include "Stage/RedCircle.h"
#include "Stage/TabloidMgr.h"
#include "engine/Log.h"
#include "engine/Ref.h"

namespace pelmobile {
struct City_Serialize_Infos;
}
class VillagerBase;

// ---- the HUD: NOT BUILT YET -------------------------------------------------------------------
// The rolling notice: only recorded (the text, the seconds, -1 without end; stopped calls count).
// The one part of the HUD that exists is the stage clock: the stand-in holds it on the HUD
// layout's weather panel and steps it as the HUD will (minutes while not paused, code 24
// refreshes the clock, code 25 shows the chapter), draining the other refresh codes unused.
class GameClock;
namespace engine::ui {
class Widget;
}
class GameMenu {
public:
    static constexpr const char* kLayout = "game_field/ui/GameMenu/RozuzGameMenu.ExportJson";
    GameMenu() = default;
    GameMenu(const GameMenu&) = delete;
    GameMenu& operator=(const GameMenu&) = delete;
    ~GameMenu();
    // Loads the layout under the parent and puts the clock on "pn_hearts"; false without the layout.
    bool initScene(engine::Node* parent);
    void update(float dt);
    void paused(bool pause) { m_bPaused = pause; }
    GameClock* GetGameClock() const { return m_pClock; }
    engine::ui::Widget* getLayout() const { return m_pLayout; }

    static void showPaperRolling(const std::string& text, float seconds) {
        rolling().push_back({text, seconds});
    }
    static void stopPaperRolling() { ++rollingStops(); }
    struct Rolling {
        std::string text;
        float seconds;
    };
    static std::vector<Rolling>& rolling() {
        static std::vector<Rolling> calls;
        return calls;
    }
    static int& rollingStops() {
        static int stops = 0;
        return stops;
    }

private:
    engine::ui::Widget* m_pLayout = nullptr;
    GameClock* m_pClock = nullptr;
    bool m_bPaused = false;
};

// ---- the map-object nodes' user object: NOT BUILT YET --------------------------------------------
class ArmaDataMgr;

// The user object of a map-object node: its actor (not owned), or its building.
class MapObjUserObject : public engine::Ref, public MapObjCollideActorHolder {
public:
    VillagerBase* villager = nullptr;
    void* building = nullptr;
    int32_t kind = 4;
    int32_t id = -1;
    MapObjCollideActor* getHeldCollideActor() const override { return villager; }
};

// Nothing creates the stage hub yet (the play scene will, at a stage's start).
class CityMgr : public TSingleton<CityMgr> {
public:
    CityMgr() { m_sSingleton = this; }
    ~CityMgr() {
        if (m_sSingleton == this) m_sSingleton = nullptr;
    }
    // The stage controller; none until a stage is built (tests install theirs).
    BattleRecord* getBattleRecord() { return m_pBattle; }

    // The stage's shared managers, as the actors take them when they are made. Not owned here;
    // tests install theirs.
    VillagerMgr* getVillagerMgr() const { return m_pVillagerMgr; }
    MapGridCollideMgr* getMapGridCollideMgr() const { return m_pCollide; }
    MapSiteLinkMgr* getMapSiteLinkMgr() const { return m_pSiteLinks; }
    ArmaDataMgr* getArmaDataMgr() const { return m_pArmaData; }
    JetGeneratorMgr* getJetGeneratorMgr() const { return m_pJet; }
    MutualObjMgr* getMutualObjMgr() const { return m_pMutual; }
    void setMutualObjMgr(MutualObjMgr* m) { m_pMutual = m; }
    AngelMgr* getAngelMgr() const { return m_pAngels; }
    void setAngelMgr(AngelMgr* m) { m_pAngels = m; }
    // The mutual-object manager's id-to-object map, null without the manager.
    const std::map<int32_t, MutualObj*>* getAllItems() const {
        return m_pMutual ? &m_pMutual->getObjects() : nullptr;
    }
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
    // The actor of an id among the villagers, else among the interactive objects, the
    // generators and the angels.
    VillagerBase* findItemByID(int id);
    // Adds (value >= 1) or removes an actor at run time: a generator through the generators'
    // manager (started when added), any other through the villager and the interactive-object
    // managers. The play scene's part (taking the node off the map) is not built: the node stays.
    void modifyVillList(int value, VillagerBase* actor);
    // A dead body is removed: the stage controller books it (the node stays, as above).
    void villagerDeadOccur(VillagerBase* actor);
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
    // The newspaper: a report came out. One with a page waits for the HUD (the stage model's
    // queue), which is not built yet; a silent one is moved on at once.
    void newsOccur(TABLOID_INFO* report);
    // The report takes effect, or waits for the resume while the game is paused; the objects and
    // angels it names are not told yet (a log line says so).
    void newsMoveon(int32_t id);
    // Whether the game is paused: set by tests only, PauseGame does not keep it yet.
    bool getPauseState() const { return m_bPaused; }
    void setPauseState(bool paused) { m_bPaused = paused; }
    // Fills the snapshot's root record from every stage manager; false: it cannot yet. The clock's
    // part is written (and read back) through the HUD when one is set.
    bool Serialization(pelmobile::City_Serialize_Infos* root);
    void Deserialization(const pelmobile::City_Serialize_Infos* root);
    void setGameMenu(GameMenu* menu) { m_pMenu = menu; }
    GameMenu* getGameMenu() const { return m_pMenu; }

private:
    BattleRecord* m_pBattle = nullptr;
    bool m_bPaused = false;
    VillagerMgr* m_pVillagerMgr = nullptr;
    MapGridCollideMgr* m_pCollide = nullptr;
    MapSiteLinkMgr* m_pSiteLinks = nullptr;
    ArmaDataMgr* m_pArmaData = nullptr;
    JetGeneratorMgr* m_pJet = nullptr;
    MutualObjMgr* m_pMutual = nullptr;
    AngelMgr* m_pAngels = nullptr;
    LuaBindNameTable m_bindNames;
    float m_fStep = 1.f;
    bool m_bPauseAsked = false;
    GameMenu* m_pMenu = nullptr;
};

inline VillagerBase* CityMgr::findItemByID(int id) {
    if (VillagerBase* v = m_pVillagerMgr ? m_pVillagerMgr->FindVillByID(id) : nullptr) return v;
    if (VillagerBase* v = m_pMutual ? m_pMutual->find(id) : nullptr) return v;
    if (VillagerBase* v = m_pJet ? m_pJet->GetGeneratorById(id) : nullptr) return v;
    return m_pAngels ? m_pAngels->FindVillByID(id) : nullptr;
}

// ---- the scene tasks: NOT BUILT YET ------------------------------------------------------------
// The title scene: its initialisation runs the boot task's second start-up stage (DelayInit).
// It draws nothing yet and stays on screen.
// While it exists it is the login manager's status-line target; its right-bottom tip only keeps
// the last text and colour (readable for tests).
class GameStartScene : public CCZanScene {
public:
    ~GameStartScene() override;
    bool Initialize() override;
    static void setRightBottomTipText(const std::string& text, bool red);
    static std::string s_tipText;
    static bool s_tipRed;
};

class StageSelect : public CCZanScene {};
class MapObjArmature;
// The play scene. Of its map-object nodes only what the villager manager calls:
// createMapObjArmature (NOT BUILT YET) hands out the node made by the maker a test installs and
// binds it to the object as its render node; without a maker no node is made (a log line says so).
class ScenePlayStage : public CCZanScene {
public:
    ~ScenePlayStage() override;
    bool Initialize() override;
    // While it exists its HUD is the login manager's status-line target; the HUD's right-bottom
    // tip only keeps the last text and colour (readable for tests).
    static void setRightBottomTipText(const std::string& text, bool red);
    static std::string s_tipText;
    static bool s_tipRed;
    using ArmatureMaker = std::function<MapObjArmature*(VillagerBase*)>;
    MapObjArmature* createMapObjArmature(VillagerBase* object);
    // The hook at the start of a rozuz: nothing.
    void onDeadActStart(VillagerBase* victim, VillagerBase* killer) {}
    void setArmatureMaker(ArmatureMaker maker) { m_armatureMaker = std::move(maker); }

private:
    ArmatureMaker m_armatureMaker;
};

class CCZanTaskManager;
// The start-up's tasks by name (the tasks above, the boot task, the fade cover, the developer
// test tasks and the shared message box), registered directly after the replay of the static registrations: the replay
// happens once a process, and a second launch in one process (the tests) needs them again. Also
// what pulls their files into the link. Returns how many there are.
size_t RegisterStartupTasks(CCZanTaskManager* manager);
