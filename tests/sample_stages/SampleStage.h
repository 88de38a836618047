#pragma once
// One sample stage of data/ set up through the stage hub without the play scene: the engine over
// the sample data (the file layer behind the Java stand-ins reads the scripts from data/ too), a
// simulated clock, the stage model at the stage's row, the action core, and the scene's part of
// the set-up that the hub needs: the armature files of the stage's object types and a render node
// for each actor, wired as the play scene wires one (user object, movement components, and the
// move, site-walk and animation events handed to the villager manager).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Common/PlatClock.h"
#include "Frame/PendingSubsystems.h"
#include "GameLogic/AngelUnit.h"
#include "GameLogic/ArmaDataMgr.h"
#include "GameLogic/LuaExecuteMgr.h"
#include "GameLogic/MutualObj.h"
#include "GameLogic/VillagerMgr.h"
#include "GameRender/Map/ActionCoreMgr.h"
#include "GameRender/Map/Map45SpaceView.h"
#include "GameRender/Map/MapObjArmature.h"
#include "GameRender/Map/MoveCollideComponent.h"
#include "GameRender/Map/Path/MapGridAStar.h"
#include "GameRender/Map/Path/MapGridCollideMgr.h"
#include "GameRender/Map/Path/MapGridData.h"
#include "GameRender/Map/Path/MapSiteLinkAStar.h"
#include "GameRender/Map/Path/MapSiteLinkMgr.h"
#include "Platform/Android/JniBridge.h"
#include "Stage/CStageInfoMgr.h"
#include "Stage/CityMgr.h"
#include "Stage/DeadSoulMgr.h"
#include "Stage/RedCircle.h"
#include "Stream/FileManagerSkein.h"
#include "android/JavaSide.h"
#include "android/JavaVm.h"
#include "clock/Clock.h"
#include "engine/ArmatureDataManager.h"
#include "engine/LuaEngine.h"
#include "engine/MessageBox.h"
#include "engine/Ref.h"
#include "tests/support/SampleEngine.h"

namespace sample_stage {

class SampleStage : public ::testing::Test {
protected:
    void SetUp() override {
        eng.up("sample_stage");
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
        platform::clock::useSimulated();
        _PlatTickInit();
        engine::clearMessageBoxes();
        ActionCoreMgr::destoryInstance();
        ActionCoreMgr::getInstance()->init();
        model = std::make_unique<CStageInfoMgr>();
        scene = new ScenePlayStage();
        scene->setArmatureMaker([this](VillagerBase* a) { return makeNode(a); });
        city = new CityMgr();
    }
    void TearDown() override {
        for (MapObjArmature* n : nodes) n->stopAllActions();
        // The circle's empty selection is an actor of the hub's grid: it goes first.
        city->setCRedircle(nullptr);
        if (circle) circle->release();
        delete city;
        engine::AutoreleasePool::getInstance()->clear();
        for (MapObjArmature* n : nodes) n->release();
        nodes.clear();
        scene->release();
        model.reset();
        ActionCoreMgr::destoryInstance();
        engine::ArmatureDataManager::destroyInstance();
        lua.reset();
        engine::LuaEngine::destroyInstance();
        engine::ScriptEngineManager::destroyInstance();
        CFileManagerSkein::DestoryInstance();
        JNI_OnUnload(GetJavaVM(), nullptr);
        platform::clock::useReal();
        engine::clearMessageBoxes();
        eng.down();
    }

    // The stage selection's part (stage id, then WarmInit) and the hub's three set-up steps, with
    // the scene's armature preload between the actor managers and the render nodes. True when
    // every step answered 1.
    bool start(int stageId) {
        model->m_iStageId = stageId;
        model->WarmInit(50);
        if (city->GameStart(scene) != 1) return false;
        // The scene's wiring of the soul manager (without the effect player a soul lands at once)
        // and of the selection circle.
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
    MapObjArmature* makeNode(VillagerBase* a) {
        const ArmaData* type = a->m_pArmaData;
        if (!type || type->armaName.empty()) return nullptr;
        MapObjArmature* n = MapObjArmature::create(type->armaName, city->getMapView());
        if (!n) return nullptr;
        n->retain();
        nodes.push_back(n);
        auto* user = new MapObjUserObject();
        user->villager = a;
        user->kind = 4;
        user->id = a->m_mutualObjID;
        n->setUserObject(user);
        user->release();
        n->setTag(a->m_mutualObjID);
        n->setActionManager(ActionCoreMgr::getInstance()->getActionManager());
        n->onEnter();
        MoveComponent* move = n->getMoveComponent();
        move->setIsEnableMultipleLocEnd(true);
        move->setMapGridData(city->getMapGridData());
        move->setMapGridAStar(city->getMapGridAStar());
        MoveSiteComponent* walk = n->getMoveSiteComponent();
        walk->setMapSiteLinkMgr(city->getMapSiteLinkMgr());
        walk->setMapSiteLinkAStar(city->getMapSiteLinkAStar());
        n->getMoveCollideComponent()->setMapGridCollideMgr(city->getMapGridCollideMgr());
        n->setMoveComponentEventCallback([this, n](int32_t e, engine::Node* node, int32_t id) {
            if (id == MoveSiteComponent::kLegMoveId) {
                n->getMoveSiteComponent()->onMoveComponentCallback(e, node, id);
                if (e != MoveComponent::kEvent_Pause && e != MoveComponent::kEvent_Resume) return;
            }
            auto* u = dynamic_cast<MapObjUserObject*>(node->getUserObject());
            VillagerMgr* vm = city->getVillagerMgr();
            if (vm && u && u->villager && u->villager->m_iAction != 0)
                vm->onMapObjEventMoveEndCallback(node, MoveComponent::eEventType(e));
        });
        walk->setMoveSiteComponentCallback([this](MoveSiteComponent::eEventType e, engine::Node* node, int32_t) {
            if (VillagerMgr* vm = city->getVillagerMgr()) vm->onMapObjEventMoveSiteCallback(node, e);
        });
        n->setMovementEventCallback([this](MapObjArmature* arma, engine::MovementEventType e, const std::string& name) {
            if (VillagerMgr* vm = city->getVillagerMgr()) vm->onArmatureEvent(arma, e, name);
        });
        return n;
    }

    // Taps an object as the play scene's tap handling does; true when the tap activated it.
    bool tap(int id) {
        bool activated = false, found = false;
        city->getMutualObjMgr()->setObjState_whenClick(city->getMutualObjMgr()->find(id), activated, found);
        return activated;
    }
    // n sub-steps of one frame each, as the play scene runs them: the action core, then the hub.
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
    std::unique_ptr<CStageInfoMgr> model;
    ScenePlayStage* scene = nullptr;
    CityMgr* city = nullptr;
    DeadSoulMgr souls;
    RedCircle* circle = nullptr;
    std::vector<MapObjArmature*> nodes;
};

}  // namespace sample_stage
