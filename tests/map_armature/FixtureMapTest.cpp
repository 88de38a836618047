#include <unistd.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "MapFixture.h"
#include "engine/Ref.h"

namespace {

int brightness(const uint8_t* p) { return p[0] + p[1] + p[2]; }

class FixtureMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/map_fixture_XXXXXX";
        dir = mkdtemp(tmpl);
        live = engine::Ref::liveObjects();
    }
    void TearDown() override {
        EXPECT_EQ(engine::Ref::liveObjects(), live) << "reference counts are not balanced";
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string dir;
    long live = 0;
};

}  // namespace

TEST_F(FixtureMapTest, DepthOrderMirroringStyleAndTint) {
    mapfixture::Result clear = mapfixture::render({false, false, 30}, dir);
    ASSERT_TRUE(clear.ok) << clear.error;
    ASSERT_EQ(clear.width, 1280);

    // The villager in front of the tall house shows over it; the one behind is covered by it.
    const uint8_t* front = clear.pixel(clear.frontVillager);
    const uint8_t* behind = clear.pixel(clear.hiddenVillager);
    const uint8_t* wall = clear.pixel(clear.houseWall);
    ASSERT_TRUE(front && behind && wall);
    EXPECT_EQ(front[0], 220);
    EXPECT_EQ(front[1], 50);
    EXPECT_EQ(behind[0], wall[0]);
    EXPECT_EQ(behind[1], wall[1]);
    EXPECT_EQ(behind[2], wall[2]);
    EXPECT_GT(wall[2], wall[0]);  // the house's blue-grey

    // The villager facing 90 shows its front picture mirrored: the dark stripe on the left.
    const uint8_t* stripe = clear.pixel(clear.mirrored);
    ASSERT_NE(stripe, nullptr);
    EXPECT_EQ(stripe[0], 110);

    // The house the map style hides is not drawn: grass shows there.
    const uint8_t* hidden = clear.pixel(clear.hiddenHouse);
    ASSERT_NE(hidden, nullptr);
    EXPECT_LT(hidden[1], 200);
    EXPECT_GT(hidden[1], hidden[0]);

    // The night tint darkens everything.
    mapfixture::Result night = mapfixture::render({true, false, 30}, dir);
    ASSERT_TRUE(night.ok) << night.error;
    for (auto p : {night.ground, night.frontVillager, night.houseWall}) {
        const uint8_t* a = clear.pixel(p);
        const uint8_t* b = night.pixel(p);
        ASSERT_TRUE(a && b);
        EXPECT_LT(brightness(b), brightness(a));
    }
}
