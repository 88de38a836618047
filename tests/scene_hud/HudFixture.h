#pragma once
// The in-stage overlays on the engine stand-in with the sample data: a running scene, the
// language table, a player record, the sound engine, the stage model and a stage hub whose
// controller can be replaced and whose
// villager manager holds the test's objects (each with a render node on a map view).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Frame/AppDelegate.h"
#include "GameLogic/VillagerBase.h"
#include "GameLogic/VillagerMgr.h"
#include "GameRender/Map/Map45SpaceView.h"
#include "GameRender/Map/Map45Types.h"
#include "GameRender/Map/MapObjArmature.h"
#include "Record/GameRecord.h"
#include "Scene/GameGallery.h"
#include "Scene/GameGalleryTip.h"
#include "Scene/GameMenu.h"
#include "Sound/SoundEnvelope.h"
#include "Stage/CStageInfoMgr.h"
#include "Stage/CityMgr.h"
#include "Stage/ScenePlayStage.h"
#include "Stream/LanguageWord.h"
#include "Task/CCZanTaskManager.h"
#include "engine/ArmatureDataManager.h"
#include "engine/Device.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/GLView.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Renderer.h"
#include "engine/Scene.h"
#include "tests/support/IdleScene.h"
#include "tests/support/SampleEngine.h"

namespace hud_test {

class Objects : public VillagerMgr {
public:
    std::map<int, VillagerBase*> actors;
    VillagerBase* FindVillByID(int id) override {
        auto it = actors.find(id);
        return it == actors.end() ? nullptr : it->second;
    }
};

// An object that records the interrupts it receives.
class Obj : public VillagerBase {
public:
    explicit Obj(int id) { m_mutualObjID = id; }
    void TriggerOccur(int32_t type, int32_t delay, int32_t from, const LocRf3*, int32_t para) override {
        interrupts.push_back({type, delay, from, para});
    }
    std::vector<std::vector<int>> interrupts;
};

class Hud : public ::testing::Test, protected test_support::SampleEngine {
protected:
    void SetUp() override {
        up("hud");
        engine::Director* d = engine::Director::getInstance();
        SoundEnvelope::getInstance()->ReloadAudioList("game_field/config/audiolist.slk");
        stage = std::make_unique<CStageInfoMgr>();
        city = std::make_unique<CityMgr>();
        city->setVillagerMgr(&objects);
        manager = CCZanTaskManager::getInstance();
        RegisterStartupTasks(manager);
        test_support::InstallIdleScene(manager, "ScenePlayStage");  // the HUD's relays stop there
        d->runWithScene(manager);
        scene = manager;
        ASSERT_TRUE(engine::ArmatureDataManager::getInstance()->addArmatureFileInfo(
            "game_field/arma/effect/eff_sample.ExportJson"));
        view = Map45SpaceView::create();
        view->retain();
        ASSERT_TRUE(view->init_with_config({20, 20, 64.f, 32.f}));
        Frames(1);
    }
    void TearDown() override {
        owned.clear();
        for (MapObjArmature* n : nodes) n->release();
        view->release();
        engine::Renderer::getInstance()->detach();
        engine::Director::destroyInstance();
        engine::ArmatureDataManager::destroyInstance();
        city.reset();
        stage.reset();
        delete SoundEnvelope::m_sSingleton;
        down();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine::Director::getInstance()->mainLoop(1.f / 60.f);
    }
    // A stage object with a render node, found by the hub under its id.
    Obj* object(int id) {
        auto o = std::make_unique<Obj>(id);
        MapObjArmature* n = MapObjArmature::create("eff_sample", view);
        EXPECT_NE(n, nullptr);
        n->retain();
        nodes.push_back(n);
        o->setArma(n);
        Obj* raw = o.get();
        objects.actors[id] = raw;
        owned.push_back(std::move(o));
        return raw;
    }
    // A HUD on the scene, wired as the play scene wires it: its seven panels stay where the layout
    // has them.
    GameMenu* makeHud() {
        GameMenu* hud = GameMenu::create();
        EXPECT_NE(hud, nullptr);
        if (!hud) return nullptr;
        scene->addChild(hud);
        hud->initScene(hud->getTaskLayout(), hud->getHeartLayout(), hud->getNoticeLayout(), hud->getPaperLayout(),
                       hud->getBrokenLayout(), hud->getEyeLayout(), hud->getSkipLayout());
        return hud;
    }
    int Count(const std::string& part) const {
        int n = 0;
        for (const auto& l : log) n += l.find(part) != std::string::npos;
        return n;
    }

    std::unique_ptr<CStageInfoMgr> stage;
    std::unique_ptr<CityMgr> city;
    Objects objects;
    std::vector<std::unique_ptr<Obj>> owned;
    std::vector<MapObjArmature*> nodes;
    Map45SpaceView* view = nullptr;
    CCZanTaskManager* manager = nullptr;
    engine::Node* scene = nullptr;
};

}  // namespace hud_test
