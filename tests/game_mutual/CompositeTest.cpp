// Binds between objects: the offsets of the four facings, a repeated bind, unbinding and its
// notices, the release of a follower that acts on its own, and the snapshot of the binds.
#include "tests/game_mutual/MutualFixture.h"

#include "Protocol/SaveRecords.h"

namespace mutual_test {
namespace {

// Places objects on the map and binds them in leader and follower pairs through the manager's
// composite part. A bind is listed under both of its objects, which is why the tests count lists
// as well as binds.
class CompositeTest : public MutualFixture {
protected:
    TestMutual* placed(int id, const ArmaData* t, const LocRf3& at) {
        TestMutual* o = object(id, t, at);
        o->aoState(1, 0, 1);
        return o;
    }
    MutualCompositeMgr& composite() { return *mgr->getCompositeMgr(); }
};

// A turn of the leader rotates x and y of the base offset and leaves z alone: at 90, (1, 2, 3)
// becomes (2, -1, 3), so with the leader at (5, 5, 0) the follower stands at (7, 4, 3). The
// leader's GridBoardcast moves the follower. With eInteract_FollowersStay the follower still moves
// but keeps its own facing of 180.
TEST_F(CompositeTest, FollowersTakeTheOffsetOfTheLeadersFacing) {
    struct Case {
        int face;
        LocRf3 offset;
    };
    // Base offset (1, 2, 3).
    const Case cases[] = {{0, {1, 2, 3}}, {90, {2, -1, 3}}, {180, {-1, -2, 3}}, {-90, {-2, 1, 3}}};
    for (bool turnsFollowers : {true, false}) {
        SCOPED_TRACE(turnsFollowers);
        const ArmaData& leadType = type(turnsFollowers ? 0 : eInteract_FollowersStay);
        // Separate id ranges, because the objects of the first round are still there in the
        // second.
        const int base = turnsFollowers ? 10 : 20;
        TestMutual* lead = placed(base + 1, &leadType, LocRf3(5, 5, 0));
        TestMutual* follow = placed(base + 2, &type(0), LocRf3(0, 0, 0));
        follow->getArma()->setFaceAngle(180);
        ASSERT_TRUE(callMixed(lead, "nBindAnObj", "SIFFF", {double(base + 2), 1, 2, 3}, {"mainlink"}));
        ASSERT_NE(composite().findBind(base + 1, base + 2), nullptr);
        EXPECT_EQ(lead->m_pComposite, &composite());
        EXPECT_EQ(follow->m_pComposite, &composite());
        for (const Case& c : cases) {
            SCOPED_TRACE(c.face);
            lead->getArma()->setFaceAngle(c.face);
            lead->GridBoardcast(0);
            expectAt(follow->getArma()->getLocRf3(), LocRf3(5, 5, 0) + c.offset);
            EXPECT_EQ(follow->getArma()->getFaceAngleFix(), turnsFollowers ? c.face : 180);
        }
    }
}

// The last argument of AddLink says whether the caller leads. The follower passes false, so object
// 1 stays the leader and the follower moves to (5, 5, 0) plus (0, 3, 0). One bind means two lists,
// one for each object, and neither has a next entry.
TEST_F(CompositeTest, ARepeatedBindKeepsOneBindWithTheNewOffset) {
    TestMutual* lead = placed(1, &type(0), LocRf3(5, 5, 0));
    TestMutual* follow = placed(2, &type(0), LocRf3(0, 0, 0));
    composite().AddLink(lead, 2, LocRf3(1, 0, 0), true);
    lead->GridBoardcast(0);
    // The second call, from either side, only changes the offset.
    composite().AddLink(follow, 1, LocRf3(0, 3, 0), false);
    lead->GridBoardcast(0);
    expectAt(follow->getArma()->getLocRf3(), LocRf3(5, 8, 0));
    EXPECT_EQ(composite().listCount(), 2u);
    MutualBind* b = composite().findBind(1, 2);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->nextIn(1), nullptr);
    EXPECT_EQ(b->nextIn(2), nullptr);
    // An offset index outside 0-3 is ignored; a valid one replaces that facing's offset only.
    ASSERT_TRUE(callMixed(lead, "nBindFreshOffset", "IIFFF", {2, 4, 9, 9, 9}));
    ASSERT_TRUE(callMixed(lead, "nBindFreshOffset", "IIFFF", {2, -1, 9, 9, 9}));
    ASSERT_TRUE(callMixed(lead, "nBindFreshOffset", "IIFFF", {2, 1, 7, 7, 7}));
    expectAt(b->offsets[0], LocRf3(0, 3, 0));
    expectAt(b->offsets[1], LocRf3(7, 7, 7));
    // The turned offsets were worked out from (0, 3, 0) when the bind was repeated, so index 2,
    // the half turn, holds (0, -3, 0) and is untouched by the change to index 1.
    expectAt(b->offsets[2], LocRf3(0, -3, 0));
    // Binding with an object that is not there does nothing.
    composite().AddLink(lead, 99, LocRf3(1, 1, 1), true);
    EXPECT_EQ(composite().findBind(1, 99), nullptr);
}

// Object 2 loses its list with its only bind, while object 1 keeps one for its bind with 3. The
// notice, type 12, is queued for the partner with due 1 and is not delivered at once; the object
// that unlinks gets none.
TEST_F(CompositeTest, UnlinkingTellsThePartnerOneStepLaterAndDropsTheLists) {
    TestMutual* lead = placed(1, &type(0), LocRf3(5, 5, 0));
    placed(2, &type(0), LocRf3(0, 0, 0));
    TestMutual* third = placed(3, &type(0), LocRf3(0, 0, 0));
    composite().AddLink(lead, 2, LocRf3(1, 0, 0), true);
    composite().AddLink(lead, 3, LocRf3(0, 1, 0), true);
    ASSERT_TRUE(callMixed(lead, "nBindAnObj", "SIFFF", {2, 0, 0, 0}, {"unlink"}));
    EXPECT_EQ(composite().findBind(1, 2), nullptr);
    EXPECT_FALSE(composite().hasList(2));
    EXPECT_TRUE(composite().hasList(1));
    ASSERT_EQ(jet.queue.size(), 1u);
    EXPECT_EQ(jet.queue[0].target, 2);
    EXPECT_EQ(jet.queue[0].source, 1);
    EXPECT_EQ(jet.queue[0].due, 1);
    EXPECT_EQ(jet.queue[0].type, 12);
    EXPECT_TRUE(lead->interrupts.empty());
    // The leader leaves the world: all its binds go, the partner hears of it.
    lead->aoState(0, 1, 0);
    lead->FrameCheckState();
    EXPECT_EQ(composite().listCount(), 0u);
    EXPECT_EQ(lead->m_pComposite, nullptr);
    EXPECT_EQ(third->m_pComposite, nullptr);
    // The queue has not been stepped, so the first notice is still in front and the one for object
    // 3 comes second.
    ASSERT_EQ(jet.queue.size(), 2u);
    EXPECT_EQ(jet.queue[1].target, 3);
    ASSERT_FALSE(log.ruins.empty());
    EXPECT_EQ(log.ruins.back(), std::make_pair(1, 2));
}

// While the follower has an action of its own, the leader's broadcast does not place it but parks
// the bind as pending. The next UpdateStep sets the action to 0 and places it at (5, 5, 0) plus
// (1, 1, 0).
TEST_F(CompositeTest, AFollowerThatActsIsPulledBackToItsLeader) {
    TestMutual* lead = placed(1, &type(0), LocRf3(5, 5, 0));
    TestMutual* follow = placed(2, &type(0), LocRf3(0, 0, 0));
    composite().AddLink(lead, 2, LocRf3(1, 1, 0), true);
    follow->m_iAction = 5;
    lead->GridBoardcast(0);  // the follower acts: its bind waits for the manager's step
    EXPECT_EQ(composite().pending(), composite().findBind(1, 2));
    // Moved away on purpose, so that standing at (6, 6, 0) afterwards can only come from the
    // manager's step.
    follow->getArma()->setLocRf3(LocRf3(9, 9, 0));
    mgr->UpdateStep();
    EXPECT_EQ(composite().pending(), nullptr);
    EXPECT_EQ(follow->m_iAction, 0);
    expectAt(follow->getArma()->getLocRf3(), LocRf3(6, 6, 0));
}

// Three binds give six entries, since both partners have a list and the bind is saved for each.
// The restore works in order and stops at the bind led by 3, so bind 5-6 is lost too, although
// both of its objects still exist.
TEST_F(CompositeTest, ARestoreStopsAtTheFirstEntryWhoseLeaderIsGone) {
    const ArmaData& t = type(0);
    TestMutual* a = placed(1, &t, {});
    placed(2, &t, {});
    TestMutual* c = placed(3, &t, {});
    placed(4, &t, {});
    TestMutual* e = placed(5, &t, {});
    placed(6, &t, {});
    composite().AddLink(a, 2, LocRf3(1, 0, 0), true);
    composite().AddLink(c, 4, LocRf3(0, 1, 0), true);
    composite().AddLink(e, 6, LocRf3(0, 0, 1), true);
    composite().FreshDiff(a, 2, LocRf3(8, 8, 8), 3);
    auto saved = std::make_unique<pelmobile::MutualComposite_Mgr_infos>();
    saved->construct();
    composite().Serialization(saved.get());
    // One entry per object with a list, each the first bind of that list.
    ASSERT_EQ(saved->nMutualBind_infos_size, 6);
    EXPECT_EQ(saved->astMutualBind_infos[0].iVillActive_id, 1);
    EXPECT_EQ(saved->astMutualBind_infos[0].iVillPassive_id, 2);
    EXPECT_FLOAT_EQ(saved->astMutualBind_infos[0].astOffset[3].x, 8);
    EXPECT_EQ(saved->stBindReclaim.iVillActive_id, 0);
    {
        std::vector<uint8_t> buf(1 << 20);
        uint64_t used = 0;
        EXPECT_EQ(saved->packTLV(buf.data(), buf.size(), &used, true), 0);
    }

    // Clears every list first, so a bind found after the restore must come from the saved data.
    for (int id = 1; id <= 6; ++id) composite().RemoveAllSilently(id);
    ASSERT_EQ(composite().listCount(), 0u);
    mgr->modifyVillList(-1, c);  // the leader of the second bind is gone
    composite().Deserialization(saved.get());
    MutualBind* first = composite().findBind(1, 2);
    ASSERT_NE(first, nullptr);
    EXPECT_FLOAT_EQ(first->offsets[3].x, 8);
    EXPECT_EQ(composite().findBind(5, 6), nullptr);
}

// Removal from the manager must also clear the other side: the follower's m_pComposite becomes
// null, and its own broadcast has to cope with that. The safe-area type puts the leader in the
// watched set, which must lose it as well.
TEST_F(CompositeTest, AnObjectRemovedFromTheStageLeavesEveryBind) {
    TestMutual* lead = placed(1, &type(eInteract_SafeArea), LocRf3(5, 5, 0));
    TestMutual* follow = placed(2, &type(0), {});
    composite().AddLink(lead, 2, LocRf3(1, 0, 0), true);
    ASSERT_EQ(mgr->getWatched().count(1), 1u);
    mgr->modifyVillList(-1, lead);
    EXPECT_EQ(mgr->find(1), nullptr);
    EXPECT_EQ(mgr->getWatched().count(1), 0u);
    EXPECT_EQ(composite().listCount(), 0u);
    EXPECT_EQ(follow->m_pComposite, nullptr);
    follow->GridBoardcast(0);  // no bind left to walk
}

}  // namespace
}  // namespace mutual_test
