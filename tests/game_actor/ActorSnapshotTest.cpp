/*
 * Saves an actor to a serialization record, passes the record through its packed form and restores
 * it into another actor, then checks what survives. A simulated clock drives the tick, because
 * action times are stored as time left and rebuilt from the tick at restoring. Restoring takes two
 * passes: Deserialization brings back the fields and marks disturb items as waiting, and
 * Deserialization_Delay then puts the obstacles on the map grid. The tests also cover how
 * oversized lists and strings are cut, and when a restored soul gets its interrupt again.
 */
#include <memory>
#include <vector>

#include "Common/PlatClock.h"
#include "GameRender/Map/Path/MapGridCollideMgr.h"
#include "GameRender/Map/Path/MapGridData.h"
#include "clock/Clock.h"
#include "tests/game_actor/ActorFixture.h"

using namespace actor_test;

namespace {

// The grid and the collision manager are members, so they outlive the actors, which the base
// TearDown deletes.
class ActorSnapshotTest : public ActorFixture {
protected:
    // The base SetUp must run first because it creates the city hub used at the end. The simulated
    // clock must be on before the tick is initialised, so that ticks count simulated time from
    // zero; the expected 5000 and 9000 depend on it.
    void SetUp() override {
        ActorFixture::SetUp();
        platform::clock::useSimulated();
        _PlatTickInit();
        ASSERT_TRUE(grid.init(20, 20, 1, nullptr));
        collide.init(nullptr, &grid);
        city->setMapGridCollideMgr(&collide);
    }
    // The hub lets go of the collision manager while it still exists, since the base TearDown
    // deletes the hub. The real clock comes back last, so later tests don't inherit simulated
    // time.
    void TearDown() override {
        city->setMapGridCollideMgr(nullptr);
        ActorFixture::TearDown();
        platform::clock::useReal();
    }
    // Widened before multiplying: in 32 bits, ms * 1000 would wrap above 4294967 ms.
    static void advanceMs(uint32_t ms) { platform::clock::advanceMicros(uint64_t(ms) * 1000); }
    // What the stage's loader gives every actor of this object: one obstacle, one closed link.
    static void load(VillagerBase* a) {
        auto g = std::make_unique<DISTURB_GRID_ITEM>();
        g->state = DISTURB_GRID_ITEM::kRemoved;
        g->kind = 1;
        // Given relative to the grid's centre. On the 20 by 20 grid, -10 becomes corner 0, so the
        // 2 by 2 obstacle covers cells (0,0) to (1,1).
        g->rect = LocRect(-10, -10, 2, 2);
        a->loadDisturb(std::move(g));
        auto s = std::make_unique<DISTURB_SITE_ITEM>();
        s->state = DISTURB_SITE_ITEM::kOpened;
        s->toNode = 6;
        a->loadDisturb(std::move(s));
    }
    // The record through its packed form.
    static pelmobile::Villager_Serialize_Infos roundTrip(const pelmobile::Villager_Serialize_Infos& r) {
        // The unpacking gets only the bytes that packing reported as used, not the whole buffer.
        // The checks are EXPECT because gtest's ASSERT macros can't be used in a function that
        // returns a value.
        std::vector<uint8_t> buf(1 << 16);
        uint64_t used = 0;
        EXPECT_EQ(r.packTLV(buf.data(), buf.size(), &used, true), 0);
        pelmobile::Villager_Serialize_Infos back;
        back.construct();
        EXPECT_EQ(back.unpackTLV(buf.data(), used, nullptr), 0);
        return back;
    }

    // Declared before the collision manager, which is given its address, so it is destroyed after
    // it.
    MapGridData grid;
    MapGridCollideMgr collide;
};

}  // namespace

// Sets fields directly on one actor, restores the record into a second actor with the same id and
// compares. The first actor stays alive in the fixture's list, though the manager's map now points
// to the second, so both can be read side by side.
TEST_F(ActorSnapshotTest, AnActorComesBackAsItWasSaved) {
    advanceMs(5000);
    TestActor* a = actor(3);
    load(a);
    a->m_aoState = 0x1 | 0x4 | 0x40 | 0x100 | 0x400;
    a->m_chSkipBornLua = 1;
    a->m_interruptRepeat.hit(21);
    a->m_interruptRepeat.hit(9);
    a->m_iSubState = 4;
    a->m_iTimeCounter = 17;
    a->m_dTimeMargin = 0.25;
    a->m_iBeginSite = 2;
    a->m_iTargetSite = 8;
    a->m_iAction = 9;
    a->m_iCarryItem = 2;
    a->m_fSpeedCoeff = 0.75f;
    a->m_iInterruptID = 12;
    a->m_iInterruptType = 5;
    for (int i = 0; i < VillagerBase::kLinkVars; ++i) a->m_linkSkillVar[i] = 100 + i;
    a->m_iTerrifyStay = 30;
    a->m_bInTerrify = true;
    a->m_iVisionDetect = 1;
    a->m_iRespMoveFail = 2;
    a->m_nMultiKills = 3;
    a->m_nDelayOverlapAction = 0x11;
    // The route ends in 8, the same site as m_iTargetSite. The record keeps only 4 and 9, and the
    // restored list has two points.
    a->m_midRoutePoint = {4, 9, 8};
    a->m_bSeq = false;
    a->m_chCDoAction = 5;
    a->m_iRozuzType = -1;
    // An absolute tick: with the clock at 5000 the record holds 7000 - 5000 = 2000. A time of 0
    // means unset and is saved as 0xFFFFFFFF, so it can't be confused with no time left.
    a->m_dwActionTime = 7000;
    a->m_dwStayTime = 0;
    a->m_strLastActName = "idle";
    a->m_iSelectCircle = 2;
    a->m_iDialogSeq = 6;
    a->m_gridDisturb[0]->state = DISTURB_GRID_ITEM::kPut;
    a->m_siteDisturb[0]->state = DISTURB_SITE_ITEM::kClosed;

    const pelmobile::Villager_Serialize_Infos saved = roundTrip(a->Serialization());
    EXPECT_EQ(saved.stSerialize_Size.wMidRoutePoint_size, 2) << "the last route point is the target";
    EXPECT_EQ(saved.dwActionTime, 2000u);
    EXPECT_EQ(saved.dwStayTime, 0xFFFFFFFFu);
    EXPECT_EQ(saved.iSection, -1);

    // Moves the tick to 9000 before restoring, so a time copied as it stood (7000) would differ
    // from the right one, 9000 + 2000 = 11000.
    advanceMs(4000);
    TestActor* b = actor(3);
    load(b);
    b->Deserialization(saved);
    // Only the low 12 bits, which hold the states, are compared. The marks of pending changes lie
    // above them, such as 0x1000 for field 0.
    EXPECT_EQ(b->m_aoState & 0xFFF, a->m_aoState & 0xFFF);
    EXPECT_EQ(b->m_chSkipBornLua, 1);
    EXPECT_EQ(b->repeatTable().entries(), a->repeatTable().entries());
    EXPECT_EQ(b->m_iSubState, 4);
    EXPECT_EQ(b->m_iTimeCounter, 17);
    EXPECT_EQ(b->m_dTimeMargin, 0.25);
    EXPECT_EQ(b->m_iBeginSite, 2);
    EXPECT_EQ(b->m_iTargetSite, 8);
    EXPECT_EQ(b->m_iAction, 9);
    EXPECT_EQ(b->m_iCarryItem, 2);
    EXPECT_EQ(b->m_fSpeedCoeff, 0.75f);
    EXPECT_EQ(b->m_iInterruptID, 12);
    EXPECT_EQ(b->m_iInterruptType, 5);
    for (int i = 0; i < VillagerBase::kLinkVars; ++i) EXPECT_EQ(b->m_linkSkillVar[i], 100 + i);
    EXPECT_EQ(b->m_iTerrifyStay, 30);
    EXPECT_TRUE(b->m_bInTerrify);
    EXPECT_EQ(b->m_iVisionDetect, 1);
    EXPECT_EQ(b->m_iRespMoveFail, 2);
    EXPECT_EQ(b->m_nMultiKills, 3);
    EXPECT_EQ(b->m_nDelayOverlapAction, 0x11);
    EXPECT_EQ(b->m_midRoutePoint, (std::list<int32_t>{4, 9}));
    EXPECT_FALSE(b->m_bSeq);
    EXPECT_EQ(b->m_chCDoAction, 5);
    EXPECT_EQ(b->m_dwActionTime, 9000u + 2000u) << "the time left, from the restoring tick";
    EXPECT_EQ(b->m_dwStayTime, 0u);
    EXPECT_EQ(b->m_strLastActName, "idle");
    EXPECT_EQ(b->m_iSelectCircle, 2);
    EXPECT_EQ(b->m_iDialogSeq, 6);
    EXPECT_EQ(vm.listed, (std::vector<std::pair<int, int>>{{3, 1}})) << "the render node comes through the lists";

    // The obstacle and the closed site wait for the second pass.
    EXPECT_EQ(b->m_gridDisturb[0]->state, DISTURB_GRID_ITEM::kWaitPut);
    EXPECT_EQ(b->m_siteDisturb[0]->state, DISTURB_SITE_ITEM::kWaitClose);
    // The first actor's kPut was assigned by hand and never marked the grid, so these cells stay
    // clear until the second pass.
    EXPECT_FALSE(grid.checkIsMatchHas_loc_bit(0, 0, 0x40));
    b->Deserialization_Delay(saved);
    EXPECT_TRUE(grid.checkIsMatchHas_loc_bit(0, 0, 0x40));
    EXPECT_TRUE(grid.checkIsMatchHas_loc_bit(1, 1, 0x40));
    EXPECT_EQ(b->m_gridDisturb[0]->state, DISTURB_GRID_ITEM::kPut);
}

// Fills each list past its capacity: 90 repeat entries are cut to 80, 60 route points to 50, and a
// 200-character name to 127 plus its terminator.
TEST_F(ActorSnapshotTest, CountsBeyondTheirFieldsAreCutAndAnOffMapActorResetsItsLife) {
    TestActor* a = actor(3);
    // Ninety different keys, so each makes its own entry.
    for (int i = 0; i < 90; ++i) a->m_interruptRepeat.hit(i);
    for (int i = 0; i < 60; ++i) a->m_midRoutePoint.push_back(i + 1);
    a->m_strLastActName.assign(200, 'x');
    a->m_aoState = 0x1000;  // off the map, with the change of field 0 pending
    const pelmobile::Villager_Serialize_Infos saved = roundTrip(a->Serialization());
    EXPECT_EQ(saved.stSerialize_Size.wInterruptRepeat_size, 80);
    EXPECT_EQ(saved.stSerialize_Size.wMidRoutePoint_size, 50);
    EXPECT_EQ(std::string(saved.szLastActName).size(), 127u);

    TestActor* b = actor(4);
    b->m_iAction = 6;
    b->Deserialization(saved);
    EXPECT_EQ(b->repeatTable().entries().size(), 80u);
    EXPECT_EQ(b->m_midRoutePoint.size(), 50u);
    EXPECT_EQ(b->m_iAction, 0) << "the saved change of field 0 to off resets the life";
    EXPECT_TRUE(vm.listed.empty());
}

// Only a clone of the soul template saved in sub-state 10 gets the interrupt again; the other two
// cases change one condition each.
TEST_F(ActorSnapshotTest, ARestoredSoulOnItsWayIsSentOnAgain) {
    struct Case {
        int32_t source, subState;
        bool resent;
    };
    const Case cases[] = {
        {VillagerBase::kSoulTemplate, 10, true}, {VillagerBase::kSoulTemplate, 9, false}, {90000002, 10, false}};
    for (const Case& c : cases) {
        TestActor* src = actor(c.source);
        TestActor* soul = actor(700);
        // Interrupts are only recorded, not delivered, so no handling of them can alter the actor.
        soul->deliver = false;
        soul->Clone(700, src, 1);
        // Set after Clone, so that cloning can't overwrite the value under test.
        soul->m_iSubState = c.subState;
        const pelmobile::Villager_Serialize_Infos saved = roundTrip(soul->Serialization());
        TestActor* back = actor(701);
        back->deliver = false;
        back->Deserialization(saved);
        // The source id has to survive the record, because the decision to send the soul on
        // depends on it.
        EXPECT_EQ(back->getReplicaID(), c.source);
        EXPECT_EQ(back->interrupts.size(), c.resent ? 1u : 0u) << c.source << " " << c.subState;
        if (c.resent) {
            EXPECT_EQ(back->interrupts[0], (TestActor::Interrupt{17, 1, 0, 2}));
        }
        actors.clear();
    }
}
