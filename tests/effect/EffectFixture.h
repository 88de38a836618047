/*
 * Puts a director teardown on both sides of a test and compares the engine's live object count
 * across it, so a leak or an extra release fails the test.
 */
#pragma once
// A fresh director with a running scene for every case, and balanced reference counts at the end.
#include <gtest/gtest.h>

#include "engine/Director.h"
#include "engine/GLView.h"
#include "engine/Ref.h"
#include "engine/Scene.h"

class EffectEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Director::destroyInstance();
        // Taken between the old director and the new one, so neither is in the baseline.
        _live = engine::Ref::liveObjects();
        auto* d = engine::Director::getInstance();
        d->setOpenGLView(engine::GLView::createWithRect("test", engine::Rect(0, 0, 1280, 720)));
        scene = engine::Scene::create();
        d->runWithScene(scene);
        d->mainLoop(0.f);
    }
    void TearDown() override {
        // Derived fixtures drop their singletons here, before the count below is compared.
        tearDownMore();
        engine::Director::destroyInstance();
        EXPECT_EQ(engine::Ref::liveObjects(), _live) << "reference counts are not balanced";
    }
    virtual void tearDownMore() {}
    void frames(int n, float dt = 1.f / 60.f) {
        for (int i = 0; i < n; ++i) engine::Director::getInstance()->mainLoop(dt);
    }
    engine::Scene* scene = nullptr;
    long _live = 0;
};
