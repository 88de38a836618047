#pragma once
// The shared fixture stage: the package files in tests/fixture_stage (stage 4 "hamlet" on map 4,
// a 16 x 16 walkable grid, three linked sites, two buildings in groups 1 and 2, the object types,
// the stage's object table and the actors' scripts); StagePlay, which sets the stage up over them
// as the play scene does (the stage model on stage 4, a new player record, the hub's GameStart,
// VillObjStart and ArmaObjStart, then the second restore pass); and the test base
// FixtureStageTest, which first copies the files into the script runner's package folder. The
// player record's files go through the package's file manager, so a stage snapshot can be written
// and read back. The play scene is the stand-in; its node maker gives every actor a map-object
// node (armatures of "game_field/arma/fixture/fixture.ExportJson") wired to the hub's grid, site
// graph and collision grid, with the move, site-walk and animation events handed to the villager
// manager. Time is the simulated clock.
//
// The object table: walker 101 (type 1), trap 201 (type 2, selectable), angel 301 (type 3),
// generator 401 and the soul templates 90000001 and 90000002 (type 4, off the map). Every actor
// runs "fixture_actor", which counts its runs per phase in link variable 0 + phase; "_RecordStage" hands out and reads
// back the script global fixture_stage_state.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "Common/NewFileReadSLK.h"
#include "Common/PlatClock.h"
#include "GameLogic/AngelUnit.h"
#include "GameLogic/ArmaDataMgr.h"
#include "GameLogic/VillagerBase.h"
#include "GameLogic/VillagerMgr.h"
#include "GameRender/Map/ActionCoreMgr.h"
#include "GameRender/Map/MapObjArmature.h"
#include "GameRender/Map/MoveCollideComponent.h"
#include "Record/GameRecord.h"
#include "Record/GameRecordEnv.h"
#include "Scene/GameGalleryTip.h"
#include "Sound/SoundEnvelope.h"
#include "Stage/CStageInfoMgr.h"
#include "Stage/CityMgr.h"
#include "Stage/ScenePlayStage.h"
#include "clock/Clock.h"
#include "engine/ArmatureDataManager.h"
#include "engine/Director.h"
#include "engine/MessageBox.h"
#include "tests/lua_runner/LuaFixture.h"
#include "tests/support/ActorNode.h"
#include "tests/support/SampleEngine.h"

namespace fixture_stage {

constexpr int kStageId = 4;
constexpr int kMapId = 4;
constexpr const char* kStageName = "hamlet";
constexpr int kWalker = 101;
constexpr int kTrap = 201;
constexpr int kAngel = 301;
constexpr int kGenerator = 401;
constexpr const char* kArmatureFile = "game_field/arma/fixture/fixture.ExportJson";

inline std::filesystem::path folder() { return test_support::sourceDir() / "tests" / "fixture_stage"; }

// Copies the fixture's package files below pkg (present files are replaced).
inline void install(const std::filesystem::path& pkg) {
    std::filesystem::create_directories(pkg);
    std::filesystem::copy(folder(), pkg,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

// The stage in play over the installed fixture, without the test framework (benchmarks use it
// too). Needs the file utilities and the script runner over the package folder.
struct StagePlay {
    // The simulated clock, the engine's stand-ins, the stage model on the stage (4, the fixture's,
    // unless told), the player record and the hub with the play scene; false when the armature
    // file (none when null) cannot be read.
    bool up(int stageId = kStageId, const char* armatureFile = kArmatureFile) {
        // The player record keeps its files (and the stage snapshot) through the file manager.
        game_record_env::setFileManager(CFileManagerSkein::Instance());
        platform::clock::useSimulated();
        _PlatTickInit();
        engine::Director::destroyInstance();
        engine::clearMessageBoxes();
        game_record_env::setStageView(nullptr);
        ActionCoreMgr::destoryInstance();
        ActionCoreMgr::getInstance()->init();
        if (armatureFile && !engine::ArmatureDataManager::getInstance()->addArmatureFileInfo(armatureFile))
            return false;
        model = std::make_unique<CStageInfoMgr>();
        model->m_iStageId = stageId;
        model->WarmInit(50);
        // The player record as the boot task starts it, over no saved files.
        record = std::make_unique<CGameRecord>();
        record->CloudLoad();
        record->UpdateStageInfo(true);
        city = new CityMgr();
        scene = new ScenePlayStage();
        scene->setArmatureMaker([this](VillagerBase* a) { return makeNode(a); });
        return true;
    }
    void down() {
        if (city) {
            stopNodes();
            city->CleanGame();
            delete city;
            city = nullptr;
        }
        dropNodes();
        if (scene) scene->release();
        scene = nullptr;
        model.reset();
        record.reset();
        NewFileReadSLK::OptimizeReleaseAll();
        game_record_env::setStageView(nullptr);
        game_record_env::setFileManager(nullptr);
        ActionCoreMgr::destoryInstance();
        engine::ArmatureDataManager::destroyInstance();
        engine::Director::destroyInstance();
        engine::clearMessageBoxes();
        platform::clock::useReal();
    }

    // The play scene's set-up of the hub, up to the second restore pass; true when every stage
    // of it gave 1.
    bool startStage() {
        if (city->GameStart(scene) != 1) return false;
        if (city->VillObjStart() != 1) return false;
        if (city->ArmaObjStart() != 1) return false;
        city->Deserialization_Delay();
        return true;
    }
    // The stage left and entered again on the same hub (its nodes go with the first play).
    bool restartStage() {
        stopNodes();
        city->CleanGame();
        dropNodes();
        return startStage();
    }
    // Running moves hold their nodes.
    void stopNodes() {
        for (MapObjArmature* n : nodes) n->stopAllActions();
    }
    void dropNodes() {
        for (MapObjArmature* n : nodes) n->release();
        nodes.clear();
    }

    // What the play scene does for a new actor's node.
    MapObjArmature* makeNode(VillagerBase* a) {
        const ArmaData* type = a->m_pArmaData;
        const test_support::ActorWays ways{city->getMapGridData(), city->getMapGridAStar(), city->getMapSiteLinkMgr(),
                                           city->getMapSiteLinkAStar(), city->getMapGridCollideMgr()};
        test_support::ActorEvents events;
        events.manager = [this] { return city ? city->getVillagerMgr() : nullptr; };
        return test_support::makeActorNode(type && !type->armaName.empty() ? type->armaName : "fixture_man",
                                           city->getMapView(), a, ways, events, nodes);
    }

    std::unique_ptr<CGameRecord> record;
    std::unique_ptr<CStageInfoMgr> model;
    CityMgr* city = nullptr;
    ScenePlayStage* scene = nullptr;
    std::vector<MapObjArmature*> nodes;
};

class FixtureStageTest : public LuaRunnerTest, protected StagePlay {
protected:
    void SetUp() override {
        LuaRunnerTest::SetUp();
        install(root / "pkg");
        ASSERT_TRUE(up());
    }
    void TearDown() override {
        // A screen of the play (its settings panel) may have started the sound engine's mixer
        // thread, which must stop before the next test resets the Java side it plays to.
        delete SoundEnvelope::m_sSingleton;
        down();
        LuaRunnerTest::TearDown();
    }

    static void advance(uint32_t ms) { platform::clock::advanceMicros(uint64_t(ms) * 1000); }
    // n hub steps of dt seconds each: the clock, the action core, then the hub.
    void steps(int n, float dt = 1.f / 60.f) {
        for (int i = 0; i < n; ++i) {
            advance(uint32_t(dt * 1000.f + 0.5f));
            ActionCoreMgr::getInstance()->update(dt);
            city->UpdateStep(dt);
        }
    }
    VillagerBase* actor(int id) { return city->findItemByID(id); }
};

}  // namespace fixture_stage
