#pragma once
// Every engine test starts with a fresh director and ends with every object released.
#include <gtest/gtest.h>

#include "engine/Director.h"
#include "engine/Ref.h"

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Director::destroyInstance();
        _live = engine::Ref::liveObjects();
    }
    void TearDown() override {
        engine::Director::destroyInstance();
        EXPECT_EQ(engine::Ref::liveObjects(), _live) << "reference counts are not balanced";
    }
    long _live = 0;
};
