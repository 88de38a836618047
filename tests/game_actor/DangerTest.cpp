/*
 * Checks how actors interrupt one another and how their obstacles reach the map grid. A hit
 * reported through findInterruptRepeat becomes an interrupt only if the area is active and the hit
 * isn't a repeat; GridBoardcast moves the repeat table on by one update. TriggerOccur then
 * delivers at once or goes through the delayed queue. Obstacles are applied by the broadcast calls
 * once they are marked pending, and clones get their own copies of the items.
 */
#include <cmath>
#include <memory>
#include <vector>

#include "GameRender/Map/Path/MapGridCollideMgr.h"
#include "GameRender/Map/Path/MapGridData.h"
#include "GameRender/Map/Path/MapSiteLinkMgr.h"
#include "tests/game_actor/ActorFixture.h"

using namespace actor_test;
using Interrupts = std::vector<TestActor::Interrupt>;

namespace {

using DangerTest = ActorFixture;

}  // namespace

// A hit stays a repeat across a gap of one update but is forgotten after two. Missing update 4
// raises nothing at 5, while missing 6 and 7 makes the hit in 8 count as new.
TEST_F(DangerTest, AHitRaisesItsInterruptOnceWhileItRepeats) {
    TestActor* trap = actor(10);
    trap->m_aoState = 0x41;  // on the map, damage area active
    trap->m_iRozuzType = 4;
    TestActor* walker = actor(2);
    walker->deliver = false;
    // Present in updates 1-3, missing in 4, back in 5, missing in 6 and 7, back in 8.
    const bool present[] = {true, true, true, false, true, false, false, true};
    std::vector<int> raisedAt;
    for (int u = 0; u < 8; ++u) {
        const size_t before = walker->interrupts.size();
        // Runs before the hit in each round, so that the table ages even in updates where the
        // walker is missing.
        trap->GridBoardcast(0);
        if (present[u]) trap->findInterruptRepeat(walker, 2);
        if (walker->interrupts.size() != before) raisedAt.push_back(u + 1);
    }
    EXPECT_EQ(raisedAt, (std::vector<int>{1, 8}));
    EXPECT_EQ(walker->interrupts[0], (TestActor::Interrupt{2, 0, 10, 5})) << "the killer's rozuz type + 1";
    // The key combines victim and kind of hit: id 2 times 4, plus 1 for hit type 2.
    EXPECT_EQ(trap->repeatTable().entries().count(2 * 4 + 1), 1u);
}

// State 0x101 adds the effect area, 0x100, to being on the map. Without vision the other actor is
// interrupted, with the watcher's id 10 as sender; with vision the watcher is, with the other's id
// 2 as the parameter.
TEST_F(DangerTest, AnEffectHitNeedsTheEffectAreaAndWithVisionInterruptsTheWatcher) {
    struct Case {
        const char* what;
        uint32_t state;
        int vision;
        Interrupts watcher, other;
    };
    const Case cases[] = {
        {"effect area off", 0x1, 0, {}, {}},
        {"effect area on", 0x101, 0, {}, {{1, 0, 10, 0}}},
        {"vision detect: the watcher hears of the other", 0x101, 1, {{1, 0, 0, 2}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestActor* watcher = actor(10);
        TestActor* other = actor(2);
        watcher->deliver = other->deliver = false;
        watcher->m_aoState = c.state;
        watcher->m_iVisionDetect = c.vision;
        watcher->findInterruptRepeat(other, 1);
        EXPECT_EQ(watcher->interrupts, c.watcher);
        EXPECT_EQ(other->interrupts, c.other);
        // New actors for each case, so an earlier hit left in the repeat table can't suppress the
        // next one.
        actors.clear();
    }
}

TEST_F(DangerTest, InterruptsFromItselfAreIgnoredAndDelayedOnesGoThroughTheQueue) {
    TestActor* a = actor(5);
    // Positions are stored as integers in units of 1/10000: 1.5 becomes 15000 and -2.25 becomes
    // -22500.
    const LocRf3 at(1.5f, -2.25f, 0.5f);
    // The sender equals the actor's own id, so neither the delayed nor the immediate form has any
    // effect, not even on the stored position.
    a->TriggerOccur(4, 10, 5, &at, 3);
    a->TriggerOccur(4, 0, 5, &at, 3);
    EXPECT_TRUE(jet.queue.empty());
    EXPECT_EQ(a->m_linkSkillVar[10], 0);

    a->TriggerOccur(4, 10, 9, &at, 3);
    EXPECT_EQ(a->m_linkSkillVar[10], 15000) << "the position is kept at once";
    EXPECT_EQ(a->m_linkSkillVar[11], -22500);
    EXPECT_EQ(a->m_linkSkillVar[12], 5000);
    EXPECT_EQ(a->m_linkSkillVar[9], 0) << "the parameter waits for the delivery";
    ASSERT_EQ(jet.queue.size(), 1u);
    EXPECT_EQ(jet.queue[0].target, 5);
    EXPECT_EQ(jet.queue[0].extra, 3);
    a->TriggerOccur(4, 0, 9, nullptr, 3);
    EXPECT_EQ(a->m_linkSkillVar[9], 3);

    // Scaled by 10000 these exceed 32 bits, so they are held at the integer limits, and NaN
    // becomes 0. Converting such floats directly would be undefined in C++.
    const LocRf3 far(1e9f, -1e9f, NAN);
    a->TriggerOccur(4, 10, 9, &far, 0);
    EXPECT_EQ(a->m_linkSkillVar[10], INT32_MAX);
    EXPECT_EQ(a->m_linkSkillVar[11], INT32_MIN);
    EXPECT_EQ(a->m_linkSkillVar[12], 0);
}

// An item's waiting state alone changes nothing; setDisturbPending must be called before a
// broadcast will apply it, both for putting and for removing.
TEST_F(DangerTest, ObstaclesAndSiteItemsAreAppliedOnlyWhenPending) {
    MapGridData grid;
    ASSERT_TRUE(grid.init(20, 20, 1, nullptr));
    MapGridCollideMgr collide;
    collide.init(nullptr, &grid);
    city->setMapGridCollideMgr(&collide);
    TestActor* a = actor(1);

    auto item = std::make_unique<DISTURB_GRID_ITEM>();
    item->state = DISTURB_GRID_ITEM::kWaitPut;
    item->kind = 2;
    // On the 20 by 20 grid the centre is 10, so -8 becomes 2 and the obstacle covers x 2 to 3 and
    // y 2 to 4.
    item->rect = LocRect(-8, -8, 2, 3);  // around the grid's centre
    a->loadDisturb(std::move(item));
    auto never = std::make_unique<DISTURB_GRID_ITEM>();
    never->state = DISTURB_GRID_ITEM::kWaitPut;
    // An item of this kind still moves on to kPut, but marks no cells.
    never->kind = DISTURB_GRID_ITEM::kKindNoGrid;
    a->loadDisturb(std::move(never));
    EXPECT_EQ(a->m_gridDisturb[0]->rect, LocRect(2, 2, 2, 3)) << "turned into corner form";

    a->DistribBoardCast();
    EXPECT_FALSE(grid.checkIsMatchHas_loc_bit(2, 2, 0x100)) << "nothing pending yet";
    a->setDisturbPending();
    a->DistribBoardCast();
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(grid.checkIsMatchHas_loc_bit(x, y, 0x100), x >= 2 && x < 4 && y >= 2 && y < 5) << x << "," << y;
    EXPECT_EQ(a->m_gridDisturb[0]->state, DISTURB_GRID_ITEM::kPut);
    EXPECT_EQ(a->m_gridDisturb[1]->state, DISTURB_GRID_ITEM::kPut);

    a->m_gridDisturb[0]->state = DISTURB_GRID_ITEM::kWaitRemove;
    a->setDisturbPending();
    // GridBoardcast applies pending items too, not only DistribBoardCast.
    a->GridBoardcast(0);
    EXPECT_FALSE(grid.checkIsMatchHas_loc_bit(2, 2, 0x100));
    EXPECT_EQ(a->m_gridDisturb[0]->state, DISTURB_GRID_ITEM::kRemoved);
    actors.clear();  // before the grid, as the stage hub deletes them
    // The grid and the collision manager are locals that end with this test, before TearDown, so
    // the hub must not keep the pointer.
    city->setMapGridCollideMgr(nullptr);
}

// The copied items must be separate objects, so that a state change on the clone doesn't reach its
// source.
TEST_F(DangerTest, ClonesCopyTheItemsAndRememberTheirSource) {
    TestActor* src = actor(40);
    src->SetCustomBorn(false);
    auto site = std::make_unique<DISTURB_SITE_ITEM>();
    site->state = DISTURB_SITE_ITEM::kWaitClose;
    site->fromNode = 3;
    site->toNode = 4;
    src->loadDisturb(std::move(site));
    TestActor* c = actor(41);
    c->Clone(41, src, 7);
    EXPECT_TRUE(c->IsReplica());
    EXPECT_EQ(c->getReplicaID(), 40);
    EXPECT_EQ(c->m_chSkipBornLua, -1);
    ASSERT_EQ(c->m_siteDisturb.size(), 1u);
    EXPECT_EQ(c->m_siteDisturb[0]->toNode, 4);
    EXPECT_NE(c->m_siteDisturb[0].get(), src->m_siteDisturb[0].get());
    EXPECT_FALSE(src->IsReplica());
    std::vector<bool> unclone;
    // Within one update only the second and third of these four calls return true.
    for (int i = 0; i < 4; ++i) unclone.push_back(c->Unclone());
    EXPECT_EQ(unclone, (std::vector<bool>{false, true, true, false}));
    c->UpdateAction();
    EXPECT_FALSE(c->Unclone()) << "every update starts the count again";
}
