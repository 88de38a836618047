/*
 * Checks how MapGridCollideMgr places walkers on a MapGridData, accepts or refuses their steps and
 * reports area hits, mostly by reading cell bits after a call. A Walker plays the actor: the test
 * sets its position and calls onMapObjStateChange, and the manager answers through the actor's
 * virtual methods by restoring, pausing or re-planning. A test calls make first, and a walker
 * takes part only between onMapObjStateInit_Move and onMapObjStateRemove_Move. In a cell, 0x4
 * marks the centre of a box, 0x8 the rest of it and 0x80 the surroundings of a refused step.
 */
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "Common/PlatRandom.h"
#include "GameRender/Map/Path/MapGridCollideMgr.h"
#include "GameRender/Map/Path/MapGridData.h"
#include "engine/Node.h"

namespace {

// A walker with plain fields: its position is set by the test as a move would set it.
struct Walker : MapGridCollideActor {
    int32_t id = 0;
    int villType = 1;
    // The manager's record for this walker. The test sets boxSize before registration; afterwards
    // it reads back the cell, the tested step and the infectObstruct flag.
    MoveCollideData rec;
    LocRf3 pos;
    int32_t z = 0;
    FaceAngle face;
    float progress = 0.f;  // the running move's progress
    bool active = false;
    // Seconds asked for by the last pause. Nothing here counts it down, so a walker once paused
    // stays paused until a test resets the field.
    float pausedFor = 0.f;
    bool straight = false;
    bool siteWalk = false;
    int siteState = 0;
    std::vector<int> replans;
    // Handed to reFindCollideSitePath when a refused step re-plans, which is why the re-plan cases
    // expect exactly one 7.
    int respMoveFail = 7;
    // Both areas start invalid, so a walker hits nobody until a test gives it a rectangle.
    LocRect damage = LocRect::INVALID;
    LocRect effect = LocRect::INVALID;
    engine::Node* node = nullptr;
    std::function<void(MapGridCollideActor*, int)> onHit;
    MapGridCollideRepeatTable repeat;
    std::vector<std::pair<int32_t, int>> interrupts;  // (other id, hit type)

    int32_t getCollideActorId() const override { return id; }
    int getCollideVillType() const override { return villType; }
    MoveCollideData* getCollideData() override { return &rec; }
    engine::Node* getCollideNode() const override { return node; }
    LocRf3 getCollidePosition() const override { return pos; }
    int32_t getCollideZOrder() const override { return z; }
    FaceAngle getCollideFace() const override { return face; }
    // Puts back position, z order and face together; after a refused step they must all belong to
    // the last accepted one.
    void restoreCollidePosition(const LocRf3& p, int32_t zo, const FaceAngle& f) override {
        pos = p;
        z = zo;
        face = f;
    }
    void setIsActiveCollide(bool a) override { active = a; }
    // Copies the four bytes of the float unchanged, so the progress that loadCollidePathP brings
    // back is exactly the one saved.
    void saveCollidePathP() override { std::memcpy(&rec.savedPathP, &progress, 4); }
    void loadCollidePathP() override { std::memcpy(&progress, &rec.savedPathP, 4); }
    bool isCollideMovePaused() const override { return pausedFor > 0.f; }
    void pauseCollideMove(float s) override { pausedFor = s; }
    bool isCollideMoveStraight() const override { return straight; }
    bool hasCollideSiteWalk() const override { return siteWalk; }
    int getCollideSiteState() const override { return siteState; }
    void setCollideSiteState(int s) override { siteState = s; }
    void reFindCollideSitePath(int giveUp) override { replans.push_back(giveUp); }
    int getCollideRespMoveFail() const override { return respMoveFail; }
    LocRect getCollideDamageRect() const override { return damage; }
    LocRect getCollideEffectRect() const override { return effect; }
    // The repeat guard as the actors keep it: one key per other actor and hit type.
    void findInterruptRepeat(MapGridCollideActor* other, int hitType) override {
        // Four keys per actor id keep hit types 0 to 3 apart: actor 2 with type 2 has key 10, and
        // actor 3 starts at 12. Only a hit that the table reports as new is recorded.
        if (repeat.hit(other->getCollideActorId() * 4 + hitType))
            interrupts.emplace_back(other->getCollideActorId(), hitType);
        // Called for repeated hits too, and last, since a test may use it to take actors off the
        // grid.
        if (onHit) onHit(other, hitType);
    }
};

// A grid of W x H walkable cells (bits 0x3) except where the rows say '#'.
struct CollideFixture : ::testing::Test {
    MapGridData grid;
    MapGridCollideMgr mgr;
    // Builds the map from text, one string per row. The width comes from the first row, so every
    // row must be at least that long. setLoc writes the whole cell value, and the manager is bound
    // to the grid once it is filled.
    void make(const std::vector<const char*>& rows) {
        int h = int(rows.size()), w = int(std::strlen(rows[0]));
        grid.init(w, h, 1, nullptr);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) grid.setLoc(x, y, rows[size_t(y)][x] == '#' ? 0 : 0x3);
        mgr.init(nullptr, &grid);
    }
    // The LocRf3 of the middle of cell (x, y).
    LocRf3 at(int x, int y) const { return {x - grid.getWidth() / 2 + 0.5f, y - grid.getHeight() / 2 + 0.5f, 0.f}; }
    // Makes a walker that the manager does not know yet. The test owns it and passes on only the
    // raw pointer, so it has to keep the walker alive while it is registered.
    std::unique_ptr<Walker> walker(int id, int x, int y, int bw = 1, int bh = 1) {
        auto w = std::make_unique<Walker>();
        w->id = id;
        // Positions count from the middle of the grid: cell (4, 2) on a 10 x 4 grid becomes (4 - 5
        // + 0.5, 2 - 2 + 0.5) = (-0.5, 0.5).
        w->pos = at(x, y);
        w->rec.boxSize[0] = int16_t(bw);
        w->rec.boxSize[1] = int16_t(bh);
        return w;
    }
};

TEST_F(CollideFixture, RegistrationPlacesTheBoxAndRefusesATakenPlace) {
    make({"..........", "..........", "..........", ".........."});
    // A box of 3 x 2 around (4, 2) covers x 3 to 5 and y 1 to 2; an even size puts its extra cell
    // on the lower side. Cell (6, 2) is therefore free, while (5, 1) is taken.
    auto a = walker(1, 4, 2, 3, 2);
    ASSERT_TRUE(mgr.onMapObjStateInit_Move(a.get()));
    EXPECT_TRUE(a->active);
    EXPECT_EQ(a->rec.loc, Loc(4, 2));
    EXPECT_EQ(grid.findLoc(4, 2) & 0xC, 0x4);
    for (auto [x, y] : {std::pair{3, 1}, {5, 1}, {3, 2}, {5, 2}, {4, 1}})
        EXPECT_EQ(grid.findLoc(x, y) & 0xC, 0x8) << x << "," << y;
    EXPECT_EQ(grid.findLoc(6, 2) & 0xC, 0);
    auto b = walker(2, 5, 1);
    EXPECT_FALSE(mgr.onMapObjStateInit_Move(b.get()));
    EXPECT_FALSE(b->active);
    // Cell (8, 3) is free, so only the id, still held by the first walker, can cause this refusal.
    auto again = walker(1, 8, 3);
    EXPECT_FALSE(mgr.onMapObjStateInit_Move(again.get()));  // the id is registered
    mgr.onMapObjStateRemove_Move(a.get());
    EXPECT_FALSE(a->active);
    EXPECT_EQ(grid.findLoc(4, 2) & 0xC, 0);
    EXPECT_EQ(grid.findLoc(3, 1) & 0xC, 0);
    // The earlier refusal left nothing behind: the same walker gets the place as soon as the box
    // is gone.
    EXPECT_TRUE(mgr.onMapObjStateInit_Move(b.get()));
}

// Two walkers in a one-cell corridor walk at each other.
TEST_F(CollideFixture, HeadOnInACorridorRefusesOneAndRestoresItsProgress) {
    make({"##########", "..........", "##########"});
    auto a = walker(1, 1, 1);
    auto b = walker(2, 4, 1);
    ASSERT_TRUE(mgr.onMapObjStateInit_Move(a.get()));
    ASSERT_TRUE(mgr.onMapObjStateInit_Move(b.get()));

    // This accepted step is the state that the refused one must return to: cell (2, 1), z 5, face
    // 0 and progress 0.25.
    a->pos = at(2, 1);
    a->progress = 0.25f;
    a->z = 5;
    EXPECT_TRUE(mgr.onMapObjStateChange(a.get()));
    b->pos = at(3, 1);
    EXPECT_TRUE(mgr.onMapObjStateChange(b.get()));

    a->pos = at(3, 1);
    a->progress = 0.5f;
    a->z = 9;
    a->face.angleFix = 90;
    EXPECT_FALSE(mgr.onMapObjStateChange(a.get()));
    // The refused position and its cell stay in the record, although the walker itself goes back.
    EXPECT_EQ(a->rec.locRf3_collide, at(3, 1));
    EXPECT_EQ(a->rec.locNext, Loc(3, 1));
    EXPECT_EQ(a->pos, at(2, 1));
    EXPECT_EQ(a->z, 5);
    EXPECT_EQ(a->face.angleFix, 0);
    EXPECT_FLOAT_EQ(a->progress, 0.25f);
    EXPECT_FLOAT_EQ(a->pausedFor, 0.2f);
    EXPECT_TRUE(a->rec.infectObstruct);
    EXPECT_EQ(grid.findLoc(2, 1) & 0xC, 0x4);  // its box stayed
    EXPECT_EQ(grid.findLoc(3, 1) & 0xC, 0x4);  // the other's box

    // Paused: the tested position is still recorded, nothing else.
    a->pos = at(3, 1);
    EXPECT_FALSE(mgr.onMapObjStateChange(a.get()));
    EXPECT_EQ(a->pos, at(3, 1));
}

TEST_F(CollideFixture, RefusedStraightOneCellMoverPausesShorter) {
    make({"##########", "..........", "##########"});
    auto a = walker(1, 1, 1);
    auto b = walker(2, 2, 1);
    mgr.onMapObjStateInit_Move(a.get());
    mgr.onMapObjStateInit_Move(b.get());
    a->straight = true;
    a->pos = at(2, 1);
    EXPECT_FALSE(mgr.onMapObjStateChange(a.get()));
    EXPECT_FLOAT_EQ(a->pausedFor, 0.1f);
}

TEST_F(CollideFixture, RefusedSiteWalkersPauseOrReplan) {
    struct Case {
        const char* name;
        bool corridor;
        int villType;
        int stateBefore;
        int stateAfter;
        bool replan;
        // Equal bounds ask for an exact pause, and 0 for both means that the walker must not pause
        // at all.
        float pauseMin, pauseMax;
    };
    const Case cases[] = {
        {"villType 2 pauses in state 0", false, 2, 1, 0, false, 0.2f, 0.2f},
        {"state 1 re-plans", true, 1, 1, 1, true, 0.f, 0.f},
        {"state 0 in a corridor pauses at random", true, 1, 0, 1, false, 0.5f, 0.99f},
        {"state 0 with a way around re-plans", false, 1, 0, 1, true, 0.f, 0.f},
    };
    // Each round reuses ids 1 and 2 with new walkers, so it counts on make to drop the
    // registrations of the round before. In the corridor the second walker blocks the only row; on
    // the open map the cells above and below leave a way around it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.corridor) make({"##########", "..........", "##########"});
        else make({"..........", "..........", ".........."});
        auto a = walker(1, 1, 1);
        auto b = walker(2, 2, 1);
        a->siteWalk = true;
        a->villType = c.villType;
        a->siteState = c.stateBefore;
        mgr.onMapObjStateInit_Move(a.get());
        mgr.onMapObjStateInit_Move(b.get());
        a->pos = at(2, 1);
        EXPECT_FALSE(mgr.onMapObjStateChange(a.get()));
        EXPECT_EQ(a->siteState, c.stateAfter);
        EXPECT_EQ(a->replans, c.replan ? std::vector<int>{7} : std::vector<int>{});
        EXPECT_GE(a->pausedFor, c.pauseMin);
        EXPECT_LE(a->pausedFor, c.pauseMax);
    }
}

TEST_F(CollideFixture, InfectMarksRestoreWhatTheCellsHeld) {
    make({"..........", "..........", "..........", ".........."});
    grid.add_loc_bit(0, 0, 0x80);  // a mark that was there before
    // The marks of a and c overlap: a at (1, 1) covers x and y 0 to 2, c at (3, 2) covers x 2 to 4
    // and y 1 to 3. Both hold (2, 1), which must keep its bit until the second of them lets go.
    auto a = walker(1, 1, 1);
    auto b = walker(2, 2, 1);
    auto c = walker(3, 3, 2);
    // The grid only compares the node pointer.
    alignas(16) static char nodeStandIn[16];
    auto* nodeA = reinterpret_cast<engine::Node*>(nodeStandIn);
    a->node = nodeA;
    mgr.onMapObjStateInit_Move(a.get());
    mgr.onMapObjStateInit_Move(b.get());
    mgr.onMapObjStateInit_Move(c.get());
    a->pos = at(2, 1);
    mgr.onMapObjStateChange(a.get());  // refused: 3 x 3 around (1, 1)
    c->pos = at(2, 1);
    mgr.onMapObjStateChange(c.get());  // refused: 3 x 3 around (3, 2)
    for (int y = 0; y <= 2; ++y)
        for (int x = 0; x <= 2; ++x) EXPECT_TRUE(grid.findLoc(x, y) & 0x80) << x << "," << y;
    EXPECT_TRUE(grid.findLoc(4, 3) & 0x80);

    mgr.onMoveComponentCallback(2, nodeA, 100);  // not a site leg: nothing
    EXPECT_TRUE(a->rec.infectObstruct);
    mgr.onMoveComponentCallback(4, nodeA, MapGridCollideMgr::kMoveIdSiteLeg);  // paused: nothing
    EXPECT_TRUE(a->rec.infectObstruct);
    mgr.onMoveComponentCallback(2, nodeA, MapGridCollideMgr::kMoveIdSiteLeg);
    EXPECT_FALSE(a->rec.infectObstruct);
    EXPECT_TRUE(grid.findLoc(0, 0) & 0x80);   // held the bit before
    EXPECT_FALSE(grid.findLoc(0, 1) & 0x80);  // only a's mark
    EXPECT_TRUE(grid.findLoc(2, 1) & 0x80);   // c's mark stays
    // Taking a walker off the grid also takes back its marks. Now (2, 1) has no holder left, while
    // (0, 0) keeps the bit it had before either walker came.
    mgr.onMapObjStateRemove_Move(c.get());
    EXPECT_FALSE(grid.findLoc(2, 1) & 0x80);
    EXPECT_FALSE(grid.findLoc(4, 3) & 0x80);
    EXPECT_TRUE(grid.findLoc(0, 0) & 0x80);
}

// A site leg's end finds its walker by the walker's node as it is now: a node handed over after
// registration, a node shared by two walkers, and a node whose walker left and another came.
TEST_F(CollideFixture, SiteLegEndsFindTheWalkerOfTheirNode) {
    make({"..........", "..........", "..........", ".........."});
    alignas(16) static char nodeStandIns[3][16];
    engine::Node* node[3];
    for (int i = 0; i < 3; ++i) node[i] = reinterpret_cast<engine::Node*>(nodeStandIns[i]);
    std::vector<std::unique_ptr<Walker>> w;
    // The walkers stand at x 1, 3, 5 and 7 of row 1, with a free cell between them, so that all
    // four registrations succeed.
    for (int i = 0; i < 4; ++i) w.push_back(walker(i + 1, 1 + 2 * i, 1));
    w[0]->node = node[0];
    w[1]->node = node[1];
    w[2]->node = node[1];  // two walkers on one node
    for (auto& one : w) ASSERT_TRUE(mgr.onMapObjStateInit_Move(one.get()));
    w[3]->node = node[2];                                // given after registration
    for (auto& one : w) one->rec.infectObstruct = true;  // as a refused step leaves it
    // Events 2, 3 and 5 each end a leg and clear the flag; the pause, event 4, does not.
    mgr.onMoveComponentCallback(3, node[2], MapGridCollideMgr::kMoveIdSiteLeg);
    EXPECT_FALSE(w[3]->rec.infectObstruct);
    EXPECT_TRUE(w[0]->rec.infectObstruct);
    mgr.onMoveComponentCallback(5, node[1], MapGridCollideMgr::kMoveIdSiteLeg);
    // The test leaves open which of the two walkers is served, but one event must not clear both.
    EXPECT_NE(w[1]->rec.infectObstruct, w[2]->rec.infectObstruct);  // one of the two, once
    mgr.onMoveComponentCallback(2, node[0], MapGridCollideMgr::kMoveIdSiteLeg);
    EXPECT_FALSE(w[0]->rec.infectObstruct);
    // The node's walker leaves; another registers with it and the node's next leg end is its.
    mgr.onMapObjStateRemove_Move(w[0].get());
    auto next = walker(9, 8, 3);
    next->node = node[0];
    ASSERT_TRUE(mgr.onMapObjStateInit_Move(next.get()));
    next->rec.infectObstruct = true;
    // The removed walker still carries the same node pointer, so this flag would be cleared if the
    // lookup went by a stale entry.
    w[0]->rec.infectObstruct = true;
    mgr.onMoveComponentCallback(2, node[0], MapGridCollideMgr::kMoveIdSiteLeg);
    EXPECT_FALSE(next->rec.infectObstruct);
    EXPECT_TRUE(w[0]->rec.infectObstruct);  // no longer registered: left alone
}

TEST_F(CollideFixture, RepeatGuardRaisesAgainOnlyAfterTwoMissingUpdates) {
    make({"..........", "..........", "..........", ".........."});
    auto trap = walker(1, 1, 1);
    auto v = walker(2, 5, 1);
    // The area is centred on (5, 1) and covers x 4 to 6 and y 0 to 2. The victim's other place,
    // (9, 3), lies outside, and so does the trap itself.
    trap->damage = LocRect(5, 1, 3, 3);
    mgr.onMapObjStateInit_Move(trap.get());
    mgr.onMapObjStateInit_Move(v.get());
    // Where the victim stands in each update: in the area or out of it.
    const bool inArea[] = {true, true, false, true, false, false, true, true};
    std::vector<int> raisedAt;
    for (int step = 0; step < int(std::size(inArea)); ++step) {
        // The victim is moved by removing and registering it again, so no step check takes part in
        // this test.
        mgr.onMapObjStateRemove_Move(v.get());
        v->pos = inArea[step] ? at(5, 1) : at(9, 3);
        mgr.onMapObjStateInit_Move(v.get());
        size_t before = trap->interrupts.size();
        trap->repeat.countDown();  // the countdown runs before the area checks
        mgr.onMapObjStateUpdate_Damage(trap.get());
        if (trap->interrupts.size() > before) raisedAt.push_back(step);
    }
    // The victim is reported in step 0. Its single absence in step 2 is too short to forget it, so
    // step 3 stays silent. Steps 4 and 5 are two misses in a row, and step 6 reports it again;
    // step 7 is a repeat.
    EXPECT_EQ(raisedAt, (std::vector<int>{0, 6}));
    EXPECT_EQ(trap->interrupts[0], (std::pair<int32_t, int>(2, 2)));
}

TEST_F(CollideFixture, HitsAreCollectedFirstAndLookedUpAgain) {
    make({"..........", "..........", "..........", ".........."});
    auto trap = walker(1, 5, 3);
    auto v2 = walker(2, 4, 1);
    auto v3 = walker(3, 5, 1);
    auto v4 = walker(4, 6, 1);
    // One row of three cells, x 4 to 6, which holds the three victims but not the trap at (5, 3).
    trap->effect = LocRect(5, 1, 3, 1);
    for (Walker* w : {trap.get(), v2.get(), v3.get(), v4.get()}) mgr.onMapObjStateInit_Move(w);
    // The first hit takes the second victim off the grid.
    std::vector<int32_t> seen;
    trap->onHit = [&](MapGridCollideActor* other, int type) {
        seen.push_back(other->getCollideActorId());
        // Victim 3 leaves while the hits are being sent. It must not be called any more, and
        // victim 4 behind it must still get its turn.
        if (other->getCollideActorId() == 2) mgr.onMapObjStateRemove_Move(v3.get());
    };
    mgr.onMapObjStateUpdate_Effect(trap.get());
    EXPECT_EQ(seen, (std::vector<int32_t>{2, 4}));
    EXPECT_EQ(trap->interrupts[0].second, MapGridCollideMgr::kHitEffect);

    // An owner taken off the grid by its own hit sends nothing more.
    seen.clear();
    mgr.onMapObjStateInit_Move(v3.get());
    trap->onHit = [&](MapGridCollideActor* other, int) {
        seen.push_back(other->getCollideActorId());
        mgr.onMapObjStateRemove_Move(trap.get());
    };
    // Victim 2 may still be in the repeat table from the first pass; seen is filled all the same,
    // because onHit runs regardless of that table.
    mgr.onMapObjStateUpdate_Effect(trap.get());
    EXPECT_EQ(seen, (std::vector<int32_t>{2}));
}

TEST_F(CollideFixture, RectanglesAtTheMapEdgeStayInside) {
    make({"....", "....", "...."});
    // addBitsRect takes a centre and a size: 5 x 5 around (0, 0) spans -2 to 2 and is cut to 0 to
    // 2. The first mask goes to the centre cell, the second to the others, and (3, 2) stays
    // untouched.
    mgr.addBitsRect(0x10, 0x20, LocRect(0, 0, 5, 5));
    EXPECT_EQ(grid.findLoc(0, 0) & 0x30, 0x10);
    EXPECT_EQ(grid.findLoc(2, 2) & 0x30, 0x20);
    EXPECT_EQ(grid.findLoc(3, 2) & 0x30, 0);
    mgr.removeBitsRect(0x10, 0x20, LocRect(0, 0, 5, 5));
    mgr.addBitsRect(0x400, 0x400, LocRect(3, 2, 9, 9));
    // Coordinates and sizes at the ends of the 16-bit range: working out the edges must not wrap
    // round and reach cells of the map.
    mgr.addBitsRect(0x400, 0x400, LocRect(-32768, 32767, 32767, 32767));
    // Called with true, the obstruct rectangle starts at its corner and is not centred. This one
    // covers x from 2 and y from 1; the next runs from -5 to 0 and reaches only (0, 0). That is
    // why (1, 1) stays free.
    mgr.onObstructCreate(0x40, true, LocRect(2, 1, 100, 100));
    mgr.onObstructCreate(0x40, true, LocRect(-5, -5, 6, 6));
    mgr.onObstructCreate(0x40, false, LocRect(-1, -1, 1, 1));
    mgr.onObstructCreate(0x40, true, LocRect(1, 1, 0, 5));  // empty
    EXPECT_TRUE(grid.findLoc(0, 0) & 0x40);
    EXPECT_TRUE(grid.findLoc(3, 2) & 0x40);
    EXPECT_FALSE(grid.findLoc(1, 1) & 0x40);
    EXPECT_TRUE(grid.findLoc(3, 2) & 0x400);
    mgr.onObstructRemove(0x40, true, LocRect(0, 0, 32767, 32767));
    EXPECT_FALSE(grid.findLoc(3, 2) & 0x40);
    grid.add_loc_bit(1, 2, 0x10);
    EXPECT_TRUE(mgr.checkIsInSpecifyPathObstruct(1, 2, 2));
    // Columns -1 and 4 lie just outside the four-column grid, and a cell off the grid answers
    // false.
    EXPECT_FALSE(mgr.checkIsInSpecifyPathObstruct(-1, 2, 1));
    EXPECT_FALSE(mgr.checkIsInSpecifyPathObstruct(4, 2, 1));

    // Walkers in the corner cells, with boxes that reach over the edge.
    auto a = walker(1, 0, 0, 3, 3);
    auto b = walker(2, 3, 2, 4, 4);
    ASSERT_TRUE(mgr.onMapObjStateInit_Move(a.get()));
    EXPECT_FALSE(mgr.onMapObjStateInit_Move(b.get()));  // the boxes meet at (1, 1)
    // The 4 x 4 box at (3, 2) began at x 1 and y 0, inside the first walker's cells 0 to 1. At 2 x
    // 2 it covers x 2 to 3 and y 1 to 2, and the two no longer meet.
    b->rec.boxSize[0] = b->rec.boxSize[1] = 2;
    ASSERT_TRUE(mgr.onMapObjStateInit_Move(b.get()));
    a->pos = at(-1, -1);  // off the grid
    mgr.onMapObjStateChange(a.get());
    std::vector<int32_t> out;
    mgr.findMapObjIsIntersectRect(-100, -100, 300, 300, out);
    EXPECT_EQ(out, (std::vector<int32_t>{1, 2}));
    mgr.onMapObjStateRemove_Move(a.get());
    mgr.onMapObjStateRemove_Move(b.get());
    // Boxes cut at the edge, and the step off the grid, must leave no box bit behind after
    // removal.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(grid.findLoc(x, y) & 0xC, 0) << x << "," << y;
}

TEST_F(CollideFixture, QueryFormsAgreeAndSeeTheTestTable) {
    make(std::vector<const char*>(40, "........................................"));
    std::vector<std::unique_ptr<Walker>> ws;
    // A fixed seed gives the same layout and queries on each run, so a mismatch can be repeated.
    PlatInitRand(5);
    for (int i = 0; i < 60; ++i) {
        auto w = walker(i + 1, PlatRangeRand(40), PlatRangeRand(40), 1 + PlatRangeRand(3), 1 + PlatRangeRand(3));
        // A walker whose box meets an earlier one is refused and dropped here; the accepted ones
        // move into ws, which keeps them alive for the queries.
        if (mgr.onMapObjStateInit_Move(w.get())) ws.push_back(std::move(w));
    }
    // Id 500 lies outside the walkers' ids 1 to 60, so finding it proves that the query read the
    // test table.
    mgr.add_test_loc_to_vill(Loc(20, 20), Loc(2, 2), 500);
    for (int q = 0; q < 50; ++q) {
        // Rectangles may start up to two cells before the map and run past its far side, so the
        // clipping of the four query forms is compared as well.
        int x = PlatRangeRand(44) - 2, y = PlatRangeRand(44) - 2, w = 1 + PlatRangeRand(12), h = 1 + PlatRangeRand(12);
        std::vector<int32_t> a, b, c, d;
        mgr.findMapObjIsIntersectRect(x, y, w, h, a);
        mgr.findMapObjIsIntersectRect_arrays(x, y, w, h, b);
        mgr.findMapObjIsIntersectRect_arrays_fast(x, y, w, h, c);
        mgr.findMapObjIsIntersectRect_fast_nohash(x, y, w, h, d);
        // Comparing whole vectors demands the same ids in the same order, without duplicates in
        // one form only.
        EXPECT_EQ(a, d);
        EXPECT_EQ(b, d);
        EXPECT_EQ(c, d);
    }
    std::vector<int32_t> out;
    mgr.findMapObjIsIntersectRect(20, 20, 1, 1, out);
    EXPECT_NE(std::find(out.begin(), out.end(), 500), out.end());
    mgr.clean_test_loc_to_vill();
    // Emptied first, so that the 500 found by the query before cannot be taken for a new result.
    out.clear();
    mgr.findMapObjIsIntersectRect(20, 20, 1, 1, out);
    EXPECT_EQ(std::find(out.begin(), out.end(), 500), out.end());
}

}  // namespace
