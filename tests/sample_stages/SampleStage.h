#pragma once
// One sample stage of data/ set up through the stage hub without the play scene: the engine over
// the sample data (the file layer behind the Java stand-ins reads the scripts from data/ too) and
// the fixture stage's StagePlay on the sample stage, with the scene's part of the set-up that the
// stage needs besides the nodes: the armature files of the actors' object types, the soul manager
// (without the effect player a soul lands at once) and the selection circle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameLogic/AngelUnit.h"
#include "GameLogic/LuaExecuteMgr.h"
#include "GameLogic/MutualObj.h"
#include "Platform/Android/JniBridge.h"
#include "Stage/DeadSoulMgr.h"
#include "Stage/RedCircle.h"
#include "Stream/FileManagerSkein.h"
#include "android/JavaSide.h"
#include "android/JavaVm.h"
#include "engine/LuaEngine.h"
#include "engine/Ref.h"
#include "tests/support/FixtureStage.h"
#include "tests/support/SampleEngine.h"

namespace sample_stage {

class SampleStage : public ::testing::Test, protected fixture_stage::StagePlay {
protected:
    void SetUp() override {
        eng.up("sample_stage");
        eng.record.reset();  // the stage play makes the player record
        android::JavaSide::get().reset();
        android::JavaSide::get().with([&](android::JavaState& s) {
            s.packageDir = (test_support::sourceDir() / "data").string();
            s.filesDir = (eng.scratch / "files").string();
        });
        JNI_OnLoad(android::Vm::get().javaVm(), nullptr);
        CFileManagerSkein::CreateInstance();
        CFileManagerSkein::Instance()->OpenGlobalDark(false);
        CFileManagerSkein::Instance()->InitDefFileSystem();
        engine::LuaEngine::destroyInstance();
        lua = std::make_unique<LuaExecuteMgr>();
    }
    void TearDown() override {
        // The circle's empty selection is an actor of the hub's grid: it goes first.
        if (city) city->setCRedircle(nullptr);
        if (circle) circle->release();
        circle = nullptr;
        down();
        engine::AutoreleasePool::getInstance()->clear();
        lua.reset();
        engine::LuaEngine::destroyInstance();
        engine::ScriptEngineManager::destroyInstance();
        CFileManagerSkein::DestoryInstance();
        JNI_OnUnload(GetJavaVM(), nullptr);
        eng.down();
    }

    // The stage selection's part (stage id, then WarmInit) and the play scene's set-up of the hub
    // up to the second restore pass. True when every step answered 1.
    bool start(int stageId) { return up(stageId, nullptr) && setUp(); }
    // The stage left and entered again on the same hub, as the play scene's reload does: the stage
    // model starts again and a stored snapshot is restored.
    bool reenter() {
        city->setCRedircle(nullptr);
        circle->release();
        circle = nullptr;
        stopNodes();
        city->CleanGame();
        dropNodes();
        model->WarmInit(50);
        return setUp();
    }
    bool setUp() {
        if (city->GameStart(scene) != 1) return false;
        DeadSoulMgr::Param& param = souls.getParam();
        param.mapView = city->getMapView();
        param.takeInEnd = [this](VillagerBase* soul) {
            if (BattleRecord* battle = city->getBattleRecord()) battle->PushSoul(soul, -1);
        };
        city->getBattleRecord()->setDialogUI(city->getMapView(), nullptr, nullptr, nullptr, nullptr, scene, nullptr,
                                             nullptr, &souls);
        if (city->VillObjStart() != 1) return false;
        circle = RedCircle::create();
        circle->retain();
        circle->setMapView(city->getMapView());
        city->setCRedircle(circle);
        preloadArmatures();
        const bool placed = city->ArmaObjStart() == 1;
        if (placed) city->Deserialization_Delay();
        engine::AutoreleasePool::getInstance()->clear();
        return placed;
    }
    // The armature file of every actor's object type, as the play scene loads them.
    void preloadArmatures() {
        std::vector<const ArmaData*> types;
        if (MutualObjMgr* m = city->getMutualObjMgr())
            for (const auto& [id, obj] : m->getObjects()) types.push_back(obj->m_pArmaData);
        if (AngelMgr* m = city->getAngelMgr())
            for (const auto& [id, angel] : m->getAngels()) types.push_back(angel->m_pArmaData);
        for (const ArmaData* type : types) {
            if (!type || type->armaName.empty()) continue;
            const std::string path = "game_field/arma/obj/" + type->armaName + ".ExportJson";
            EXPECT_TRUE(engine::ArmatureDataManager::getInstance()->addArmatureFileInfo(path)) << path;
        }
    }

    // Taps an object as the play scene's tap handling does; true when the tap activated it.
    bool tap(int id) {
        bool activated = false, found = false;
        city->getMutualObjMgr()->setObjState_whenClick(city->getMutualObjMgr()->find(id), activated, found);
        return activated;
    }
    // n frames of one sub-step each, as the play scene runs them: the soul manager, the action
    // core, then the hub; the autorelease pool is drained as the director drains it.
    void steps(int n, float dt = 1.f / 60.f) {
        for (int i = 0; i < n; ++i) {
            platform::clock::advanceMicros(uint64_t(dt * 1e6f + 0.5f));
            souls.update(dt);
            ActionCoreMgr::getInstance()->update(dt);
            city->UpdateStep(dt);
            engine::AutoreleasePool::getInstance()->clear();
        }
    }
    // Steps until pred holds (checked before each step); the steps taken, or -1 after `limit`.
    template <class Pred>
    int stepsUntil(Pred pred, int limit) {
        for (int n = 0; n < limit; ++n) {
            if (pred()) return n;
            steps(1);
        }
        return pred() ? limit : -1;
    }
    // The "error" boxes shown so far, as "title: message" lines.
    static std::vector<std::string> errorBoxes() {
        std::vector<std::string> out;
        for (const auto& b : engine::messageBoxes())
            if (b.title == "error") out.push_back(b.title + ": " + b.message);
        return out;
    }

    test_support::SampleEngine eng;
    std::unique_ptr<LuaExecuteMgr> lua;
    DeadSoulMgr souls;
    RedCircle* circle = nullptr;
};

}  // namespace sample_stage
