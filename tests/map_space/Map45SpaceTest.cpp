/*
 * Checks the conversions between map cells, centre-relative cell coordinates, drawn positions,
 * heights and facing angles, together with the box test and the move path builder. A helper builds
 * a map space with a computed origin, and most expected values are worked out by hand from it.
 * Random points from a fixed seed cover the round trips, where converting there and back must
 * return the start within a small float tolerance.
 */
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "GameRender/Map/Map45Space.h"

namespace {

// The origin's y is a quarter of (W + H) * h, so a 10 by 10 map of 100 by 50 cells starts at (0,
// 250). On a square map this puts the corner (W, 0) at y = 0.
Map45Space space(int W = 480, int H = 480, float w = 128.f, float h = 64.f) {
    Map45Space s;
    s.setGeometry(W, H, w, h, PosL(0.f, (W + H) * h * 0.25f));
    return s;
}

}  // namespace

TEST(Map45Space, GeometryFields) {
    Map45Space s = space(481, 7, 128.f, 64.f);
    EXPECT_EQ(s.getCenterX(), 240);
    EXPECT_EQ(s.getCenterY(), 3);
    // Half a cell is 64 by 32, its diagonal is about 71.55, and the scale comes to about 90.51.
    EXPECT_NEAR(s.getHeightScale(), std::sqrt(64.f * 64.f + 32.f * 32.f) / 0.7905694f, 1e-3);
    // the play map's cells (9 x sqrt 2 by 4.5 x sqrt 2) rise 9 pixels per unit of height
    Map45Space play = space(480, 480, 12.7279215f, 6.363961f);
    EXPECT_NEAR(play.getHeightScale(), 9.f, 1e-4);
}

TEST(Map45Space, GroundRoundTripProperty) {
    std::mt19937 rng(5);
    for (auto [W, H, w, h] : {std::tuple{480, 480, 128.f, 64.f}, {31, 17, 64.f, 32.f}, {9, 9, 100.f, 70.f}}) {
        Map45Space s = space(W, H, w, h);
        std::uniform_real_distribution<float> d(-float(W), float(W));
        std::uniform_real_distribution<float> z(0.f, 6.f);
        for (int i = 0; i < 2000; ++i) {
            LocRf v(d(rng), d(rng));
            LocRf back = s.convert_PosL_to_LocRf(s.convert_LocRf_to_PosL(v));
            ASSERT_NEAR(back.x, v.x, 2e-3f) << i;
            ASSERT_NEAR(back.y, v.y, 2e-3f) << i;
            // a raised point keeps its picture where its ground point is drawn
            Locf ground = v + s.getCenterOffset();
            LocRf3 raised = s.convert_Locf_to_LocRf3(ground, z(rng));
            PosL a = s.convert_LocRf3_to_PosL(raised);
            PosL b = s.convert_Locf_to_PosL(ground);
            ASSERT_NEAR(a.x, b.x, 0.05f);
            ASSERT_NEAR(a.y, b.y, 0.05f);
            // the fast cell agrees with the cell through PosL
            LocRf3 p(v, z(rng));
            ASSERT_EQ(s.convert_LocRf3_to_Loc(p), s.convert_LocRf3_to_Loc_fast(p)) << i;
        }
    }
}

TEST(Map45Space, CellsAndCorners) {
    Map45Space s = space(10, 10, 100.f, 50.f);  // origin (0, 250)
    EXPECT_EQ(s.convert_Loc_to_PosL(Loc(0, 0)), PosL(0.f, 250.f));
    EXPECT_EQ(s.convert_Loc_to_PosL(Loc(1, 0)), PosL(50.f, 225.f));
    EXPECT_EQ(s.convert_Loc_to_PosL(Loc(0, 1)), PosL(50.f, 275.f));
    // The corners go from the first cell along x, then to the second cell, then back along y. A
    // step in x adds (50, -25) and a step in y adds (50, 25).
    auto r = s.convert_Locs_to_PosRect(Loc(0, 0), Loc(1, 1));
    EXPECT_EQ(r[1], PosL(50.f, 225.f));
    EXPECT_EQ(r[2], PosL(100.f, 250.f));
    EXPECT_EQ(r[3], PosL(50.f, 275.f));
    std::array<PosL, 4> c;
    PosL centre;
    s.convert_LocSize_to_PosRect(Loc(2, 2), c, centre);
    EXPECT_EQ(c[0], PosL(0.f, 0.f));
    EXPECT_EQ(c[2], PosL(200.f, 0.f));
    EXPECT_EQ(centre, PosL(100.f, 0.f));
    // the drawn point at Locf (-0.5, 2.0) is in cell (-1, 2); raised points land further up
    LocRf3 p(-0.5f - 5.f, 2.f - 5.f, 0.f);
    // Adding the centre offset of 5 gives (-0.5, 2.0). The cell is the floor, so -0.5 falls in
    // cell -1; dropping the fraction would give 0.
    EXPECT_EQ(s.convert_LocRf3_to_Loc_fast(p), Loc(-1, 2));
    EXPECT_EQ(s.convert_LocRf3_to_Loc(p), Loc(-1, 2));
    // Coordinates far off the map stop at the 16-bit limits instead of wrapping round.
    EXPECT_EQ(s.convert_LocRf3_to_Loc(LocRf3(1e9f, -1e9f, 0.f)), Loc(32767, -32768));
    EXPECT_NEAR(s.convert_PosLy_to_LocRf3z(s.getHeightScale() * 2.f), 2.f, 1e-5);
}

TEST(Map45Space, AngleSectors) {
    struct Case {
        float raw;
        int fix;
    } cases[] = {
        {0.f, 0},     {45.f, 0},     {45.01f, 90},    {-45.f, -90}, {-44.99f, 0},  {134.99f, 90},
        {135.f, 180}, {-135.f, 180}, {-134.99f, -90}, {180.f, 180}, {-180.f, 180}, {360.f, 0},
        {405.f, 0},   {-405.f, -90}, {270.f, -90},    {-270.f, 90}, {NAN, 0},      {INFINITY, 0},
    };
    // Facing 0 covers (-45, 45], 90 covers (45, 135), -90 covers (-135, -45], and both 135 and
    // -135 give 180. Full turns drop out, so 405 counts as 45 and gives 0, while -405 counts as
    // -45 and gives -90. Input that is not finite gives 0.
    for (const Case& c : cases) EXPECT_EQ(Map45Space::convert_angleRaw_to_angleFix(c.raw), c.fix) << c.raw;
    struct Dir {
        LocRf3 d;
        float raw;
        int fix;
    } dirs[] = {
        {{1, 0, 0}, 0.f, 0},
        {{1, 1, 0}, -45.f, -90},
        {{0, -1, 0}, 90.f, 90},
        {{-1, 0, 0}, -180.f, 180},
    };
    for (const Dir& d : dirs) {
        // The raw angle has the opposite sign to the usual counterclockwise one, so (0, -1) gives
        // 90.
        float raw = Map45Space::convert_LocRf3_to_angleRaw(d.d);
        EXPECT_NEAR(raw, d.raw, 1e-4);
        EXPECT_EQ(Map45Space::convert_angleRaw_to_angleFix(raw), d.fix);
    }
}

TEST(Map45Space, BoxContainment) {
    LocRf3 a(0, 0, 0), b(2, 3, 1);
    EXPECT_TRUE(Map45Space::checkIsRect3DContainsLocRf3(a, b, {0, 0, 0}));
    EXPECT_TRUE(Map45Space::checkIsRect3DContainsLocRf3(a, b, {2, 3, 1}));
    EXPECT_FALSE(Map45Space::checkIsRect3DContainsLocRf3(a, b, {2.01f, 1, 0}));
    EXPECT_FALSE(Map45Space::checkIsRect3DContainsLocRf3(a, b, {1, 1, -0.1f}));
    // b below a on an axis: the box is flat on that axis, at a
    EXPECT_TRUE(Map45Space::checkIsRect3DContainsLocRf3({1, 1, 1}, {0, 5, 0}, {1, 4, 1}));
    EXPECT_FALSE(Map45Space::checkIsRect3DContainsLocRf3({1, 1, 1}, {0, 5, 0}, {0.5f, 4, 1}));
}

TEST(Map45Space, MovePath) {
    Map45Space s = space(10, 10);
    std::vector<engine::Vec2> out;
    std::vector<engine::Vec2> none;
    EXPECT_FALSE(s.convert_Locs_to_movepath(none, false, false, out));
    EXPECT_TRUE(out.empty());

    std::vector<engine::Vec2> one{{3.7f, 4.2f}};
    // With both flags set, (3.7, 4.2) becomes whole cell (3, 4) less the centre 5, which is (-2,
    // -1). A lone point is doubled so that the path still has two ends.
    ASSERT_TRUE(s.convert_Locs_to_movepath(one, true, true, out));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], engine::Vec2(-2.f, -1.f));
    EXPECT_EQ(out[1], out[0]);
    EXPECT_EQ(one[0], engine::Vec2(-2.f, -1.f)) << "the input is rewritten in place";

    // exact first segment of length 2 (4 steps), one straight (2), one diagonal (3), a last
    // segment of length 1 (2)
    std::vector<engine::Vec2> pts{{0, 0}, {2, 0}, {3, 0}, {4, 1}, {4, 2}};
    out.clear();
    ASSERT_TRUE(s.convert_Locs_to_movepath(pts, false, false, out));
    // The leading 1 is the start point; after it, points follow at steps of 0.5 and each segment
    // closes on its own end.
    ASSERT_EQ(out.size(), 1u + 4 + 2 + 3 + 2);
    EXPECT_EQ(out[1], engine::Vec2(0.5f, 0));
    EXPECT_EQ(out[4], engine::Vec2(2, 0));
    EXPECT_EQ(out[5], engine::Vec2(2.5f, 0));
    EXPECT_NEAR(out[7].x, 3.f + 0.5f / 1.414f, 1e-5);
    EXPECT_EQ(out[9], engine::Vec2(4, 1));
    EXPECT_EQ(out.back(), engine::Vec2(4, 2));

    // a short last segment still ends on its exact end point
    std::vector<engine::Vec2> shortEnd{{0.5f, 0.5f}, {1.5f, 0.5f}, {1.6f, 0.55f}};
    out.clear();
    ASSERT_TRUE(s.convert_Locs_to_movepath(shortEnd, false, false, out));
    EXPECT_EQ(out.back(), engine::Vec2(1.6f, 0.55f));
    std::vector<engine::Vec2> same{{1, 1}, {1, 1}};
    out.clear();
    // A segment of length zero has no direction, so dividing by its length must not leak NaN into
    // the path.
    ASSERT_TRUE(s.convert_Locs_to_movepath(same, false, false, out));
    EXPECT_EQ(out.size(), 2u);
    for (const auto& p : out) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}
