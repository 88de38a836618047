#pragma once
// Actors with render nodes: a map view, an armature without bones to make nodes of, and the
// nodes kept until the test ends.
#include <vector>

#include "GameRender/Map/Map45SpaceView.h"
#include "GameRender/Map/MapObjArmature.h"
#include "engine/ArmatureDataManager.h"
#include "engine/Director.h"
#include "tests/game_actor/ActorFixture.h"

namespace actor_test {

class NodeFixture : public ActorFixture {
protected:
    void SetUp() override {
        ActorFixture::SetUp();
        engine::Director::destroyInstance();
        put("arma/box.ExportJson", R"({"format": "isogame-armature", "version": 1, "textures": [],
 "armatures": [{"name": "box", "bones": []}],
 "animations": [{"name": "box", "movements": []}]})");
        ASSERT_TRUE(engine::ArmatureDataManager::getInstance()->addArmatureFileInfo("arma/box.ExportJson"));
        view = Map45SpaceView::create();
        view->retain();
        ASSERT_TRUE(view->init_with_config({20, 20, 64.f, 32.f}));
    }
    void TearDown() override {
        actors.clear();
        for (MapObjArmature* n : nodes) n->release();
        view->release();
        engine::ArmatureDataManager::destroyInstance();
        engine::Director::destroyInstance();
        ActorFixture::TearDown();
    }
    // A node for the actor, standing at the map position.
    MapObjArmature* nodeFor(VillagerBase* a, const LocRf3& at = {}) {
        MapObjArmature* n = MapObjArmature::create("box", view);
        EXPECT_NE(n, nullptr);
        n->retain();
        nodes.push_back(n);
        n->setLocRf3(at);
        a->setArma(n);
        return n;
    }

    Map45SpaceView* view = nullptr;
    std::vector<MapObjArmature*> nodes;
};

}  // namespace actor_test
