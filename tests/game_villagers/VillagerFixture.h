#pragma once
// The villager manager over a small stage: a 20 x 20 walkable grid with its A*, the collision grid,
// a site graph with its A*, the action core, and a play scene whose node maker gives every actor a
// map-object armature wired as the play scene wires one (user object, movement components, and
// the move, site-walk and animation events handed to the manager). Time is the simulated clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Common/PlatClock.h"
#include "GameLogic/VillagerBase.h"
#include "GameLogic/VillagerMgr.h"
#include "GameRender/Map/ActionCoreMgr.h"
#include "GameRender/Map/Map45SpaceView.h"
#include "GameRender/Map/Map45Types.h"
#include "GameRender/Map/MapObjArmature.h"
#include "GameRender/Map/MoveCollideComponent.h"
#include "GameRender/Map/Path/MapGridAStar.h"
#include "GameRender/Map/Path/MapGridCollideMgr.h"
#include "GameRender/Map/Path/MapGridData.h"
#include "GameRender/Map/Path/MapSiteLinkAStar.h"
#include "GameRender/Map/Path/MapSiteLinkMgr.h"
#include "Stage/CityMgr.h"
#include "Stage/ScenePlayStage.h"
#include "clock/Clock.h"
#include "engine/ArmatureDataManager.h"
#include "engine/Director.h"
#include "engine/MessageBox.h"
#include "tests/game_actor/ActorFixture.h"
#include "tests/support/ActorNode.h"

namespace villager_test {

using actor_test::FakeBattle;
using actor_test::FakeJet;
using actor_test::TestActor;

// The movements every test armature has (each at angle 0, variant 1).
constexpr const char* kArmature = R"({"format": "isogame-armature", "version": 1, "textures": [],
 "armatures": [{"name": "man", "bones": []}],
 "animations": [{"name": "man", "movements": [
   {"name": "walk#0#1", "frames": 10, "loop": true},
   {"name": "walk_oil#0#1", "frames": 10, "loop": true},
   {"name": "stand#0#1", "frames": 10, "loop": true},
   {"name": "swimming#0#1", "frames": 10, "loop": true},
   {"name": "wave#0#1", "frames": 3, "loop": false},
   {"name": "rozuz#0#1", "frames": 3, "loop": false}]}]})";
constexpr const char* kExpression = R"({"format": "isogame-armature", "version": 1, "textures": [],
 "armatures": [{"name": "fx_expression", "bones": []}],
 "animations": [{"name": "fx_expression", "movements": [
   {"name": "exclamation#0#1", "frames": 6, "loop": false}]}]})";

class VillagerFixture : public LuaRunnerTest {
protected:
    void SetUp() override {
        LuaRunnerTest::SetUp();
        platform::clock::useSimulated();
        _PlatTickInit();
        engine::Director::destroyInstance();
        engine::clearMessageBoxes();
        ActionCoreMgr::destoryInstance();
        ActionCoreMgr::getInstance()->init();
        put("arma/man.ExportJson", kArmature);
        put(VillagerMgr::kSurpriseFile, kExpression);
        ASSERT_TRUE(engine::ArmatureDataManager::getInstance()->addArmatureFileInfo("arma/man.ExportJson"));
        view = Map45SpaceView::create();
        view->retain();
        ASSERT_TRUE(view->init_with_config({20, 20, 64.f, 32.f}));
        ASSERT_TRUE(grid.init(20, 20, 1, view));
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) grid.setLoc(x, y, 0x3);
        ASSERT_TRUE(astar.init({20, 20}));
        collide.init(view, &grid);

        city = new CityMgr();
        city->setMapSiteLinkMgr(&sites);
        city->setMapGridCollideMgr(&collide);
        city->setJetGeneratorMgr(&jet);
        city->setBattleRecord(&battle);
        VillagerBase::OptimizeInitBind();
        VillagerBase::resetGridWatch();
        scene = new ScenePlayStage();
        scene->setArmatureMaker([this](VillagerBase* a) { return makeNode(a); });
        vm = makeManager(scene);
        city->setVillagerMgr(vm);
        ASSERT_EQ(vm->Initialize(&objects), 1);
    }
    void TearDown() override {
        // The stage's clean-up order: the hub forgets the manager before deleting it.
        city->setVillagerMgr(nullptr);
        delete vm;
        actors.clear();
        for (MapObjArmature* n : nodes) n->release();
        nodes.clear();
        scene->release();
        delete city;
        view->release();
        ActionCoreMgr::destoryInstance();
        engine::ArmatureDataManager::destroyInstance();
        engine::Director::destroyInstance();
        platform::clock::useReal();
        LuaRunnerTest::TearDown();
    }

    // The manager under test (a test may hand out a subclass).
    virtual VillagerMgr* makeManager(ScenePlayStage* s) { return new VillagerMgr(s); }

    // ---- the stage ----
    MapSiteNode* addSite(int32_t id, int32_t type, LocRf3 at, int32_t block, std::vector<LocRf3> points = {}) {
        MapSiteNode* s = sites.create_node(id);
        EXPECT_NE(s, nullptr);
        s->type = type;
        s->locRf3 = at;
        s->blockId = block;
        s->points = std::move(points);
        s->occupants.clear();
        if (MapSiteNode::typeHasSlots(type)) s->occupants.assign(std::max<size_t>(1, s->points.size()), -1);
        return s;
    }
    void link(int32_t a, int32_t b) { ASSERT_TRUE(sites.attach_nodes_link(a, b)); }
    // Call once the sites are in place.
    void buildSites() {
        sites.calcBlocks();
        ASSERT_TRUE(siteSearch.init({&sites}));
    }
    // The centre of a cell in map coordinates.
    static LocRf3 cell(int x, int y) { return {float(x - 10) + 0.5f, float(y - 10) + 0.5f, 0.f}; }

    // ---- actors ----
    // A walking villager in the object map, on the map (its node made through the scene) and
    // started; the named script (none when empty) runs its phases.
    TestActor* villager(int id, LocRf3 at = {}, const char* scriptName = "", int kind = VillagerBase::kVill_Walker) {
        TestActor* a = bare(id, scriptName, kind);
        vm->PushInMapList(a, 1);
        if (a->getArma()) a->getArma()->setLocRf3(at);
        return a;
    }
    // An actor in the object map without a node.
    TestActor* bare(int id, const char* scriptName = "", int kind = VillagerBase::kVill_Walker) {
        actors.push_back(std::make_unique<TestActor>(id, kind));
        TestActor* a = actors.back().get();
        a->SetLuaPath(scriptName, nullptr);
        objects[id] = a;
        vm->modifyVillList(1, a);
        return a;
    }
    // What the play scene does for a new actor's node; the move and site-walk events are recorded.
    MapObjArmature* makeNode(VillagerBase* a) {
        test_support::ActorEvents events;
        events.manager = [this] { return vm; };
        events.onMove = [this](int32_t e) { moveEvents.push_back(e); };
        events.onSite = [this](int32_t e) { siteEvents.push_back(e); };
        return test_support::makeActorNode("man", view, a, {&grid, &astar, &sites, &siteSearch, &collide}, events,
                                           nodes);
    }

    // ---- time ----
    static void advance(uint32_t ms) { platform::clock::advanceMicros(uint64_t(ms) * 1000); }
    static uint32_t tick() { return CityMgr::getGameTick(); }
    // n game steps of dt seconds: the action core, then the manager.
    void steps(int n, float dt = 1.f / 60.f) {
        for (int i = 0; i < n; ++i) {
            advance(uint32_t(dt * 1000.f + 0.5f));
            ActionCoreMgr::getInstance()->update(dt);
            vm->UpdateStep();
        }
    }
    // The action core alone, until the actor's node stops moving (at most `seconds`).
    void moveUntilStill(VillagerBase* a, float seconds = 10.f) {
        for (float t = 0.f; t < seconds && a->getArma()->getMoveType() != 0; t += 0.05f) {
            advance(50);
            ActionCoreMgr::getInstance()->update(0.05f);
        }
    }

    // A script: `next` runs in the next-action phase, `interrupt` in the interrupt phase; each
    // phase counts its runs in link variable 0 + phase.
    void script(const std::string& name, const std::string& next, const std::string& interrupt = "") {
        put("game_field/luaVill/" + name + ".lua", R"(
local function g(n) return cppZanExchange("g", n) end
local function s(n, v) cppZanExchange("s", n, v) end
function main()
  local mode = g("CalcMode")
  local slot = "linkSkillVar" .. mode
  s(slot, g(slot) + 1)
  if mode == 2 then )" + next + R"( end
  if mode == 3 then )" + interrupt + R"( end
  return 1
end
return main())");
    }

    CityMgr* city = nullptr;
    ScenePlayStage* scene = nullptr;
    VillagerMgr* vm = nullptr;
    Map45SpaceView* view = nullptr;
    MapGridData grid;
    MapGridAStar astar;
    MapGridCollideMgr collide;
    MapSiteLinkMgr sites;
    MapSiteLinkAStar siteSearch;
    FakeJet jet;
    FakeBattle battle;
    std::map<int, VillagerBase*> objects;
    std::vector<std::unique_ptr<TestActor>> actors;
    std::vector<MapObjArmature*> nodes;
    std::vector<int> moveEvents, siteEvents;
};

}  // namespace villager_test
