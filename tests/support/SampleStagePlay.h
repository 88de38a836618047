#pragma once
// A sample stage of the package in play through the stage hub without the play scene, for the
// sample-stage tests and benchmarks: the fixture stage's StagePlay on the sample stage, with the
// scene's part of the set-up that a stage needs besides the nodes: the armature files of the
// actors' object types, the soul manager (without the effect player a soul lands at once; with
// `flights` it flies on one) and the selection circle; taps as the scene's tap handling gives
// them; and the frame loop. Needs the file utilities and the script runner over the package.
#include <memory>
#include <string>
#include <vector>

#include "GameLogic/AngelUnit.h"
#include "GameLogic/LuaExecuteMgr.h"
#include "GameLogic/MutualObj.h"
#include "GameRender/Effect/EffectPlayMgr.h"
#include "Platform/Android/JniBridge.h"
#include "Stage/DeadSoulMgr.h"
#include "Stage/RedCircle.h"
#include "Stream/FileManagerSkein.h"
#include "android/JavaSide.h"
#include "android/JavaVm.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/LuaEngine.h"
#include "engine/Ref.h"
#include "engine/Scheduler.h"
#include "tests/support/FixtureStage.h"

namespace sample_stage {

// The file layer behind the Java stand-ins over a package folder (scripts are read through it)
// and the script runner, for a stage play; the file utilities are the caller's.
struct SampleFiles {
    void up(const std::string& packageDir, const std::string& filesDir) {
        android::JavaSide::get().reset();
        android::JavaSide::get().with([&](android::JavaState& s) {
            s.packageDir = packageDir;
            s.filesDir = filesDir;
        });
        JNI_OnLoad(android::Vm::get().javaVm(), nullptr);
        CFileManagerSkein::CreateInstance();
        CFileManagerSkein::Instance()->OpenGlobalDark(false);
        CFileManagerSkein::Instance()->InitDefFileSystem();
        engine::LuaEngine::destroyInstance();
        lua = std::make_unique<LuaExecuteMgr>();
    }
    // After the stage play's own teardown.
    void down() {
        engine::AutoreleasePool::getInstance()->clear();
        lua.reset();
        engine::LuaEngine::destroyInstance();
        engine::ScriptEngineManager::destroyInstance();
        CFileManagerSkein::DestoryInstance();
        JNI_OnUnload(GetJavaVM(), nullptr);
    }
    std::unique_ptr<LuaExecuteMgr> lua;
};

// What the road of one kill on the main-line sample stage logs, in order, when the rake 2001 kills
// the wanted farmer 1001 and his soul is collected.
inline const std::vector<std::string>& roadOfOneKill() {
    static const std::vector<std::string> road = {
        "tap: object 2001 selected",
        "tap: object 2001 activated",
        "danger: object 1001 is in the damage cells of 2001",
        "interrupt: object 1001 gets a deadly hit (type 2) from 2001",
        "stage model: rozuz of object 1001 booked (Ruin type 0)",
        "souls: object 90000003 is the soul of 1001",
        "stage model: soul worth 1300 collected (Ruin type 8)",
    };
    return road;
}

struct SampleStagePlay : fixture_stage::StagePlay {
    // The stage selection's part (stage id, then WarmInit) and the play scene's set-up of the hub
    // up to the second restore pass. True when every step answered 1.
    bool start(int stageId) { return up(stageId, nullptr) && setUp(); }
    // The stage left and entered again on the same hub, as the play scene's reload does: the stage
    // model starts again and a stored snapshot is restored.
    bool reenter() {
        dropCircle();
        stopNodes();
        city->CleanGame();
        dropNodes();
        model->WarmInit(50);
        return setUp();
    }
    // Before StagePlay::down: the circle's empty selection is an actor of the hub's grid; the
    // effect player of the flights goes too.
    void dropCircle() {
        if (EffectPlayMgr* effects = EffectPlayMgr::m_sSingleton) {
            effects->unpreload();
            EffectPlayMgr::destoryInstance();
        }
        souls.getParam().effects = nullptr;
        if (uiRoot) {
            uiRoot->onExit();
            uiRoot->release();
            uiRoot = nullptr;
        }
        if (city) city->setCRedircle(nullptr);
        if (circle) circle->release();
        circle = nullptr;
    }
    bool setUp() {
        if (city->GameStart(scene) != 1) return false;
        DeadSoulMgr::Param& param = souls.getParam();
        param.mapView = city->getMapView();
        if (flights) {
            // The effect player of the scene over the map view, whose actions the frame runs.
            EffectPlayMgr* effects = EffectPlayMgr::getInstance();
            if (!uiRoot) {
                uiRoot = engine::Node::create();
                uiRoot->retain();
                uiRoot->onEnter();
            }
            effects->setSpaceRef(city->getMapView(), nullptr, uiRoot);
            effects->preload(model->m_iStageId);
            if (!city->getMapView()->isRunning()) city->getMapView()->onEnter();
            param.effects = effects;
        }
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
        if (!preloadArmatures()) return false;
        const bool placed = city->ArmaObjStart() == 1;
        if (placed) city->Deserialization_Delay();
        engine::AutoreleasePool::getInstance()->clear();
        return placed;
    }
    // The armature file of every actor's object type, as the play scene loads them; false (with a
    // log line) when one cannot be read.
    bool preloadArmatures() {
        std::vector<const ArmaData*> types;
        if (MutualObjMgr* m = city->getMutualObjMgr())
            for (const auto& [id, obj] : m->getObjects()) types.push_back(obj->m_pArmaData);
        if (AngelMgr* m = city->getAngelMgr())
            for (const auto& [id, angel] : m->getAngels()) types.push_back(angel->m_pArmaData);
        bool all = true;
        for (const ArmaData* type : types) {
            if (!type || type->armaName.empty()) continue;
            const std::string path = "game_field/arma/obj/" + type->armaName + ".ExportJson";
            if (engine::ArmatureDataManager::getInstance()->addArmatureFileInfo(path)) continue;
            engine::log("sample stage: %s cannot be read", path.c_str());
            all = false;
        }
        return all;
    }

    // Taps an object as the play scene's tap handling does; true when the tap activated it.
    bool tap(int id) {
        bool activated = false, found = false;
        city->getMutualObjMgr()->setObjState_whenClick(city->getMutualObjMgr()->find(id), activated, found);
        return activated;
    }
    // One frame of one sub-step, as the play scene runs it: the soul manager, the action core,
    // then the hub; the autorelease pool is drained as the director drains it.
    void frame(float dt = 1.f / 60.f) {
        platform::clock::advanceMicros(uint64_t(dt * 1e6f + 0.5f));
        souls.update(dt);
        ActionCoreMgr::getInstance()->update(dt);
        if (flights) engine::Director::getInstance()->getScheduler()->update(dt);
        city->UpdateStep(dt);
        engine::AutoreleasePool::getInstance()->clear();
    }
    void steps(int n, float dt = 1.f / 60.f) {
        for (int i = 0; i < n; ++i) frame(dt);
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

    DeadSoulMgr souls;
    RedCircle* circle = nullptr;
    // The souls fly on the effect player (set before start); without it a soul lands at once.
    bool flights = false;
    engine::Node* uiRoot = nullptr;  // the flights' layer
};

}  // namespace sample_stage
