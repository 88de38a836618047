#pragma once
// Stand-ins of the areas the start-up and the boot task call but that are not built yet: the
// HUD's rolling notice, the stage controller's camera commands and guide sequences (in
// PendingSubsystems.cpp), the map-object nodes' user object, and the scene tasks
// "GameStartScene", "StageSelect" and "ScenePlayStage" (with the services the stage hub calls).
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
#include "Stage/CityMgr.h"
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

    static void showPaperRolling(const std::string& text, float seconds) { rolling().push_back({text, seconds}); }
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

// ---- the scene tasks: NOT BUILT YET ------------------------------------------------------------
// The title scene: its initialisation runs the boot task's second start-up stage (DelayInit) and
// then adds the stage selection "StageSelect" (the way into a stage until the front end exists).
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

// The stage selection: NOT BUILT YET. Until the front end exists it starts a stage at once: the
// stage of a pending stage snapshot, else the stage named by the setting "startStageId" of
// globalInitConfig.slk (kDefaultStage without it), sets it as the stage model's stage id, calls
// WarmInit(50), adds "ScenePlayStage" and ends itself.
class StageSelect : public CCZanScene {
public:
    static constexpr const char* kStageSetting = "startStageId";
    static constexpr int kDefaultStage = 8;
    bool Initialize() override;
    // The stage the stand-in starts (see above).
    static int chooseStage();
};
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
    // What the stage hub calls of the scene: NOT BUILT YET. Each call is only appended to
    // hubCalls() ("setStageSpeed 2", "game_pause", "showTalk 7 266", ...), for tests.
    void setStageSpeed(int16_t n) { hub("setStageSpeed " + std::to_string(n)); }
    void game_pause() { hub("game_pause"); }
    void game_resume() { hub("game_resume"); }
    void onStyleRefresh(int32_t chapter) { hub("onStyleRefresh " + std::to_string(chapter)); }
    void onSaturationRefresh() { hub("onSaturationRefresh"); }
    void showBuildingGroupByManualOpt(int option, int group) {
        hub("showBuildingGroupByManualOpt " + std::to_string(option) + " " + std::to_string(group));
    }
    void showTalk(VillagerBase* actor, int talk);
    void onMapObjRemove(VillagerBase* actor, bool keep);
    // Centre of the screen: 0 (no camera yet).
    float calcSoundPanValue(const LocRf3& position) { return 0.f; }
    bool getIsEdiorMode() const { return false; }
    std::vector<std::string>& hubCalls() { return m_hubCalls; }
    void setArmatureMaker(ArmatureMaker maker) { m_armatureMaker = std::move(maker); }

private:
    void hub(std::string call) { m_hubCalls.push_back(std::move(call)); }
    ArmatureMaker m_armatureMaker;
    std::vector<std::string> m_hubCalls;
};

class CCZanTaskManager;
// The start-up's tasks by name (the tasks above, the boot task, the fade cover, the developer
// test tasks and the shared message box), registered directly after the replay of the static registrations: the replay
// happens once a process, and a second launch in one process (the tests) needs them again. Also
// what pulls their files into the link. Returns how many there are.
size_t RegisterStartupTasks(CCZanTaskManager* manager);
