// The fair (stage 6) played by the host binary from fair.script: a tap on each of its four bells
// calls a group of fair-goers to their acts, one of each action kind, and the car takes its cart
// along; the phone kills the app on the way and fair_restored.script relaunches it from the stage
// snapshot. The trace says what each took and when it finished; the pictures show each at its
// place doing it (a shirt of its own for each act at a station).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "Record/InstantSave.h"
#include "tests/play_stages/PlayRun.h"
#include "tests/support/SnapshotFile.h"

namespace journey {
namespace {

using play::Kind;
using play::Picture;
using play::Play;
using play::Rgb;

// The fair, killed in the background as the car drives with its cart, and its relaunch.
const Play& Fair() { return play::Played("play_actions", "fair", "fair_restored"); }

// A cell of map 1 by its place on the view: u steps right (half a cell in x and in y), v down.
// Its foot in design points (y up), the map's centre in the middle of the view.
struct Spot {
    int x, y;
};
Spot At(double u, double v) { return {int(633 + 6.364 * u + 0.5), int(360 - 3.182 * v + 0.5)}; }

const Kind kGrey = [](const Rgb& c) {
    return std::abs(c.r - 175) < 12 && std::abs(c.g - 175) < 12 && std::abs(c.b - 175) < 12;
};
Kind Near(int r, int g, int b) {
    return [=](const Rgb& c) { return std::abs(c.r - r) < 26 && std::abs(c.g - g) < 26 && std::abs(c.b - b) < 26; };
}
const Kind kDance = Near(225, 60, 205), kCook = Near(245, 140, 30), kSit = Near(125, 60, 205),
           kRepair = Near(245, 225, 40), kPeep = Near(40, 215, 225);
const Kind kPuck = [](const Rgb& c) { return c.r < 35 && c.g < 35 && c.b < 40; };
const Kind kCar = [](const Rgb& c) { return c.r > 170 && c.g < 60 && c.b < 70; };
const Kind kCart = [](const Rgb& c) { return c.r > 120 && c.r > c.g + 35 && c.g > c.b + 25 && c.g < 150; };

// The shirt of a fair-goer standing at a spot: 14 x 23 pixels above its legs (13 rows when it
// sits), `slack` pixels more on each side.
int Shirt(const Picture& p, Spot s, const Kind& kind, int slack = 0) {
    return p.count(s.x - 8 - slack, s.y + 8 - slack, 16 + 2 * slack, 24 + 2 * slack, kind);
}

// The lowest row (design points) of a rectangle holding a pixel of a kind, or -1.
int LowestRow(const Picture& p, int x0, int y0, int w, int h, const Kind& kind) {
    for (int y = y0; y < y0 + h; ++y)
        if (p.count(x0, y, w, 1, kind) > 0) return y;
    return -1;
}

// The frame of a trace line.
int Frame(const std::vector<std::string>& t, long line) { return line < 0 ? -1 : FrameOf(t[size_t(line)]); }

TEST(PlayActions, EachBellCallsItsFairGoersToTheirActsAndTheTraceSaysWhenEachEnded) {
    const Play& play = Fair();
    ASSERT_EQ(play.rc(), 0);
    const auto& t = play.trace();
    EXPECT_EQ(CountLines(t, "no movement"), 0);
    EXPECT_EQ(CountLines(t, "cannot"), 0);
    EXPECT_EQ(CountLines(t, "lua "), 0) << "a script error or a refused interrupt";

    // Each fair-goer stands at home (its id - 700) from the stage's start.
    const long start = FindLine(t, "task: ScenePlayStage started");
    ASSERT_GE(start, 0);
    for (int id : {1101, 1105, 1112, 1116})
        EXPECT_GE(FindLine(t, "action: object " + std::to_string(id) + " takes stop (21) at site " +
                                  std::to_string(id - 700)),
                  0)
            << id;

    struct Act {
        int bell, object;
        const char* kind;
        int site;
        bool ends;  // by itself: its stay, its timer or its walk is over
    };
    const std::vector<Act> acts = {
        {2501, 1101, "dance (12)", 510, true},      {2501, 1101, "cry (31)", 510, true},
        {2501, 1102, "barbecue (14)", 520, true},   {2501, 1103, "sitonCouch (9)", 530, true},
        {2501, 1104, "repair (20)", 540, true},     {2501, 1110, "lineup (23)", 590, false},
        {2501, 1111, "lineup (23)", 590, false},    {2502, 1105, "patrol (10)", 550, true},
        {2502, 1105, "swim (13)", 550, true},       {2502, 1106, "cutglass (11)", 560, true},
        {2502, 1107, "voyeur (17)", 570, false},    {2502, 1108, "stop (21)", 580, true},
        {2502, 1109, "follow (22)", 550, false},    {2503, 1112, "hockey (25)", 600, false},
        {2503, 1113, "hockeyMan (26)", 600, false}, {2504, 1114, "gather (4)", 540, true},
        {2504, 1115, "runaway (3)", 502, true},     {2504, 1116, "initCar (15)", 610, true},
        {2504, 1116, "removeCar (16)", 620, true},
    };
    for (const Act& a : acts) {
        const std::string who = "action: object " + std::to_string(a.object) + " ";
        const long rung = FindLine(t, "tap: object " + std::to_string(a.bell) + " activated");
        const long takes = FindLine(t, who + "takes " + a.kind + " at site " + std::to_string(a.site));
        const long ends = FindLine(t, who + "finished " + a.kind);
        ASSERT_GE(rung, 0) << a.bell;
        EXPECT_GT(FindLine(t, "tap: object " + std::to_string(a.bell) + " selected"), start);
        EXPECT_GT(takes, rung) << a.object << " " << a.kind;
        if (a.ends) EXPECT_GT(ends, takes) << a.object << " " << a.kind;
        else EXPECT_LT(ends, 0) << a.object << " " << a.kind;
    }
    // The car drives off once parked; the stop of 90 frames lasts 1.5 s.
    EXPECT_EQ(FindLine(t, "action: object 1116 takes removeCar (16)"),
              FindLine(t, "action: object 1116 finished initCar (15)") + 1);
    const long stop = FindLine(t, "action: object 1108 takes stop (21) at site 580");
    EXPECT_EQ(Frame(t, FindLine(t, "action: object 1108 finished stop (21)", size_t(stop))) - Frame(t, stop), 91);

    // The puck bounces off the rink's sides: each new heading is the old one mirrored across x or y.
    int bounces = 0;
    for (const std::string& l : t) {
        const size_t at = l.find("hockey: object 1112 bounces off the rink's side, heading ");
        if (at == std::string::npos) continue;
        ++bounces;
        int now = -1, before = -1;
        ASSERT_EQ(
            std::sscanf(l.c_str() + at, "hockey: object 1112 bounces off the rink's side, heading %d instead of %d",
                        &now, &before),
            2)
            << l;
        EXPECT_TRUE(now == (540 - before) % 360 || now == (360 - before) % 360) << l;
    }
    EXPECT_GE(bounces, 3);
}

TEST(PlayActions, TheSlotTakersActAtTheirStationsAndTheQueueFillsFromItsHead) {
    const Play& play = Fair();
    ASSERT_EQ(play.rc(), 0);
    const Picture home(play.picture(1250)), there(play.picture(1480));
    ASSERT_TRUE(home.ok);
    ASSERT_TRUE(there.ok);
    struct Station {
        const char* who;
        Spot from, at;
        const Kind* pose;
        bool sits;
    };
    const std::vector<Station> stations = {
        {"the dancer at the floor's first slot", At(-22, -24), At(-18, -24), &kDance, false},
        {"the cook at the grill", At(-8, -24), At(-4, -24), &kCook, false},
        {"the sitter on the couch", At(4, -24), At(8, -24), &kSit, true},
        {"the mender at the fence", At(22, -24), At(18, -24), &kRepair, false},
    };
    for (const Station& s : stations) {
        // Grey at home before the bell, nobody at the station; the act's own shirt there after it.
        EXPECT_GT(Shirt(home, s.from, kGrey), 250) << s.who << " at home";
        EXPECT_EQ(Shirt(home, s.at, *s.pose, 4), 0) << s.who << " before the bell";
        EXPECT_GT(Shirt(there, s.at, *s.pose, 4), s.sits ? 150 : 280) << s.who;
        EXPECT_LT(Shirt(there, s.from, kGrey), 40) << s.who << " left home";
    }
    // The line's head slot, then the one behind it; the last slot stays free.
    EXPECT_GT(Shirt(there, At(24, -2), kGrey), 250) << "the first in the line at its head";
    EXPECT_GT(Shirt(there, At(28, -2), kGrey), 250) << "the second behind it";
    EXPECT_EQ(Shirt(there, At(32, -2), kGrey), 0) << "the line's last slot";
}

TEST(PlayActions, ThePeeperTheGlassCutterAndTheFollowerMoveAlongTheirSitesWhileTheStopperStaysPut) {
    const Play& play = Fair();
    ASSERT_EQ(play.rc(), 0);
    const Picture first(play.picture(1590)), second(play.picture(1650)), later(play.picture(1760));
    for (const Picture* p : {&first, &second, &later}) ASSERT_TRUE(p->ok);
    // The peeper at its site's first spot, then (its stay over) at the second.
    EXPECT_GT(Shirt(first, At(-16, 24), kPeep), 280);
    EXPECT_EQ(Shirt(first, At(-8, 24), kPeep, 4), 0);
    EXPECT_GT(Shirt(second, At(-8, 24), kPeep), 280);
    EXPECT_EQ(Shirt(second, At(-16, 24), kPeep, 4), 0);
    // The stopper holds where it stood (its site 580 is four cells off, 13 pixels up the view).
    EXPECT_GT(Shirt(first, At(0, 28), kGrey), 280) << "the stopper at home";
    // The glass cutter walks its line of points, off its home at its west end.
    const Spot cutterHome = At(-32, 8);
    EXPECT_LT(Shirt(later, cutterHome, kGrey), 40) << "the glass cutter at home";
    EXPECT_GT(later.count(At(-29, 8).x, At(-29, 8).y + 8, At(-15, 8).x - At(-29, 8).x, 24, kGrey), 250)
        << "the glass cutter on its line";
    // The patroller in the garden and its follower beside it; both have left home.
    const Spot g0 = At(12, 8), g1 = At(28, 8);
    EXPECT_GT(later.count(g0.x, g0.y + 4, g1.x - g0.x, 32, kGrey), 2 * 250) << "patroller and follower";
    EXPECT_LT(Shirt(later, At(30, 8), kGrey), 40) << "the patroller at home";
    EXPECT_LT(Shirt(later, At(34, 12), kGrey), 40) << "the follower at home";
}

TEST(PlayActions, ThePuckSlidesInTheRinkWithItsChaserAfterIt) {
    const Play& play = Fair();
    ASSERT_EQ(play.rc(), 0);
    const Picture before(play.picture(1760)), sliding(play.picture(1830)), later(play.picture(1950));
    for (const Picture* p : {&before, &sliding, &later}) ASSERT_TRUE(p->ok);
    // The rink: cells -3 to 3 in x and y around the map's centre, a diamond 76 x 38 on the view.
    const Spot west = At(-6, 0), centre = At(0, 0);
    const int x0 = west.x, y0 = centre.y - 19, w = 77, h = 39;
    // The middle of the puck's pixels in the rink.
    auto puck = [&](const Picture& p) {
        double sx = 0, sy = 0;
        int n = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                if (p.count(x, y, 1, 1, kPuck)) sx += x, sy += y, ++n;
        EXPECT_GT(n, 60) << "the puck in the rink";
        return Spot{n ? int(sx / n) : -1, n ? int(sy / n) : -1};
    };
    const Spot start = puck(before), slid = puck(sliding);
    EXPECT_NEAR(start.x, centre.x, 3);
    EXPECT_NEAR(start.y, centre.y, 3);
    EXPECT_GT(std::hypot(slid.x - start.x, slid.y - start.y), 12.0) << "the puck has slid off its start";
    puck(later);
    // Its chaser has left home (west of the rink) for the rink.
    EXPECT_GT(Shirt(before, At(-10, 2), kGrey), 250);
    EXPECT_LT(Shirt(later, At(-10, 2), kGrey), 40);
    EXPECT_GT(later.count(west.x - 8, centre.y - 19, 93, 70, kGrey), 250) << "the chaser at the rink";
}

TEST(PlayActions, TheCarTakesItsHitchedCartAlongThroughARestoreAndTheErrandsEndWhereTheyLead) {
    const Play& play = Fair();
    ASSERT_EQ(play.rc(), 0);
    const auto& t = play.trace();
    const long rung = FindLine(t, "tap: object 2504 activated");
    const long hitched = FindLine(t, "bind: object 2601 follows 1116");
    ASSERT_GT(hitched, rung);
    // The app went to the background while the cart rode: the stage snapshot was written with the
    // bind in it; the relaunch restored it with the bind, and the car drove on to the road's end.
    const long away = FindLine(t, "app goes to the background", size_t(hitched));
    const long written = FindLine(t, "snapshot: written, stage 6", size_t(std::max(away, 0L)));
    const long found = FindLine(t, "snapshot: found at launch, stage 6", size_t(std::max(written, 0L)));
    const long again = FindLine(t, "bind: object 2601 follows 1116", size_t(std::max(found, 0L)));
    const long restored = FindLine(t, "snapshot: restored, stage 6", size_t(std::max(again, 0L)));
    const long parked = FindLine(t, "action: object 1116 finished removeCar (16)");
    EXPECT_GT(away, hitched);
    EXPECT_GT(written, away);
    EXPECT_GT(found, written);
    EXPECT_GT(again, found);
    EXPECT_GT(restored, again);
    EXPECT_GT(parked, restored);
    EXPECT_EQ(FindLine(t, "bind: object 2601 no longer follows 1116"), parked + 1);
    EXPECT_EQ(CountLines(t, "bind: "), 3);
    // One entry for each of the two objects with a bind, the car's first: the car leads, the cart
    // follows 2 cells behind it at facing 0, the other facings' offsets turned from that.
    const auto saved = test_support::UnpackSnapshot(ReadFile(play.out() / "writable" / instant_save::kFileName));
    const pelmobile::MutualComposite_Mgr_infos& binds = saved->stMutualComposite_mgr_infos;
    ASSERT_EQ(binds.nMutualBind_infos_size, 2);
    const float offsets[4][3] = {{-2, 0, 0}, {0, 2, 0}, {2, 0, 0}, {0, -2, 0}};
    for (const pelmobile::MutualBind_Infos& e : {binds.astMutualBind_infos[0], binds.astMutualBind_infos[1]}) {
        EXPECT_EQ(e.iVillActive_id, 1116);
        EXPECT_EQ(e.iVillPassive_id, 2601);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ((std::vector<float>{e.astOffset[i].x, e.astOffset[i].y, e.astOffset[i].z}),
                      (std::vector<float>(offsets[i], offsets[i] + 3)))
                << "offset " << i;
    }

    const Picture home(play.picture(1950)), after(play.picture(300, true));
    ASSERT_TRUE(home.ok);
    ASSERT_TRUE(after.ok);
    // The car with its cart beside it at home, then at the road's end (the restored car takes its
    // site's zone, up to 3 cells short of the site, as arrived); the cart has gone with it.
    struct Where {
        const Picture* p;
        Spot car;
        const char* when;
    };
    for (const Where& w : {Where{&home, At(14, 30), "at home"}, Where{&after, At(24, 20), "at the road's end"}}) {
        EXPECT_GT(w.p->count(w.car.x - 42, w.car.y, 64, 30, kCar), 400) << "the car " << w.when;
        EXPECT_GT(w.p->count(w.car.x - 50, w.car.y - 6, 90, 40, kCart), 250) << "the cart " << w.when;
    }
    EXPECT_LT(home.count(At(24, 20).x - 22, At(24, 20).y, 44, 30, kCar), 20);
    EXPECT_LT(after.count(At(14, 30).x - 22, At(14, 30).y, 44, 30, kCar), 20);
    EXPECT_LT(after.count(At(10, 30).x - 15, At(10, 30).y, 30, 24, kCart), 20) << "the cart left behind";
    // Hitched 2 cells behind the car's facing 0, it has turned with the car, which arrived facing
    // -90: 2 cells behind in y, down the view, its box's bottom (6 points above its foot) level
    // with the car's foot (unturned it would stand 12 points higher).
    const Spot end = At(24, 20);
    const int bottom = LowestRow(after, end.x - 40, end.y - 20, 50, 60, kCart);
    EXPECT_NEAR(bottom, end.y, 3) << "the cart's bottom";

    // The gatherer in front of the mender at the fence (below its shirt on the view, where nobody
    // stood before); the runaway at the far hub.
    const Spot fence = At(18, -24);
    EXPECT_EQ(home.count(fence.x - 30, fence.y - 20, 60, 26, kGrey), 0);
    EXPECT_GT(after.count(fence.x - 30, fence.y - 20, 60, 26, kGrey), 100) << "the gatherer by the mender";
    EXPECT_LT(Shirt(after, At(12, -8), kGrey), 40) << "the gatherer at home";
    EXPECT_LT(Shirt(after, At(26, -14), kGrey), 40) << "the runaway at home";
    EXPECT_GT(Shirt(after, At(40, 0), kGrey, 4), 250) << "the runaway at the far hub";
}

}  // namespace
}  // namespace journey
