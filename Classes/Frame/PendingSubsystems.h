#pragma once
// Stand-ins of the areas the start-up and the boot task call but that are not built yet: the
// stage controller's camera commands and guide sequences (in PendingSubsystems.cpp), the
// map-object nodes' user object, and the scene task "ScenePlayStage" (with the services the stage
// hub calls).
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
#include "engine/Node.h"
#include "engine/Ref.h"
#include "engine/ui/Widget.h"

namespace pelmobile {
struct City_Serialize_Infos;
}
class VillagerBase;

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
