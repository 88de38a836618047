// Generators: their bindings, the release of the ready nodes, the delayed-interrupt queue with its
// step counter, the loader, and the generators' record.
#include <memory>
#include <type_traits>

#include "GameLogic/JetGenerator.h"
#include "GameLogic/JetGeneratorMgr.h"
#include "GameLogic/StageObjectTable.h"
#include "Protocol/SaveRecords.h"
#include "tests/game_villagers/VillagerFixture.h"

namespace villager_test {
namespace {

using actor_test::call;

// A script that only returns 1, so the fields the tests look at are changed by the managers and
// not by script code.
constexpr const char* kQuiet = "function main() return 1 end\nreturn main()";

// Adds a generator manager to the villager fixture and hands it to the city, since generators and
// delayed interrupts are reached through it. Tests fill it with loadRows, which also creates the
// delay builder, and then step generators or the builder by hand.
class GeneratorTest : public VillagerFixture {
protected:
    void SetUp() override {
        VillagerFixture::SetUp();
        generators = std::make_unique<JetGeneratorMgr>();
        city->setJetGeneratorMgr(generators.get());
        // The bindings must be in place before a test calls a generator function by its name.
        JetGenerator::OptimizeInitBind();
        put("game_field/luaVill/quiet.lua", kQuiet);
    }
    void TearDown() override {
        // The villager manager also lists the generators, so they are taken off its lists before
        // their own manager goes away. The base teardown comes last because the city and the
        // villager manager are still used here.
        for (const auto& [id, g] : generators->getGenerators()) vm->modifyVillList(-1, g);
        city->setJetGeneratorMgr(nullptr);
        generators.reset();
        VillagerFixture::TearDown();
    }
    StageObjectRow row(int id, int objType = 0) {
        StageObjectRow r;
        r.villType = VillagerBase::kVill_Generator;
        r.id = id;
        r.objType = objType;
        r.luaName = "quiet";
        return r;
    }
    // One step of the delay builder.
    void builderStep() { generators->getDelayBuilder()->UpdateAction(); }

    std::unique_ptr<JetGeneratorMgr> generators;
};

TEST_F(GeneratorTest, FreeNodesAreHandedOutThroughTheReadyNodes) {
    generators->loadRows({row(500)});
    JetGenerator* g = generators->GetGeneratorById(500);
    ASSERT_NE(g, nullptr);
    int32_t size = 0;
    EXPECT_TRUE(call(g, "nUseGenerator", "I", {12}));
    // Adding the same id a second time succeeds but does not store it again, hence the size of 1
    // below.
    EXPECT_TRUE(call(g, "nUseGenerator", "I", {12}));
    EXPECT_TRUE(call(g, "iGeneratorGetSize", "", {}, &size));
    EXPECT_EQ(size, 1);
    EXPECT_TRUE(call(g, "nUseGenerator", "I", {15}));
    int32_t found = 0;
    // Indexes count from 0, so index 1 is the second node, 15. An index past the end or an id that
    // is not held gives -1, while the call itself still succeeds.
    EXPECT_TRUE(call(g, "iGetCharId", "I", {1}, &found));
    EXPECT_EQ(found, 15);
    EXPECT_TRUE(call(g, "iGetCharId", "I", {2}, &found));
    EXPECT_EQ(found, -1);
    EXPECT_TRUE(call(g, "iGetIdx", "I", {15}, &found));
    EXPECT_EQ(found, 1);
    EXPECT_TRUE(call(g, "iGetIdx", "I", {-15}, &found));
    EXPECT_EQ(found, -1);

    // An index at or past the end changes nothing.
    EXPECT_TRUE(call(g, "nGeneratorPopNode", "II", {2, 7}));
    EXPECT_EQ(g->m_freeNodes, (std::vector<int32_t>{12, 15}));
    // The call needs both an index and a parameter. With the index alone it fails and removes
    // nothing, so node 12 is still at index 0 for the next call.
    EXPECT_FALSE(call(g, "nGeneratorPopNode", "I", {0}));
    EXPECT_TRUE(call(g, "nGeneratorPopNode", "II", {0, 7}));
    EXPECT_EQ(g->m_freeNodes, std::vector<int32_t>{15});
    // The popped node waits among the ready nodes under its villager id, together with the
    // parameter 7.
    ASSERT_EQ(g->m_readyNodes.count(12), 1u);

    // Villager 12 is created only now. The ready node holds just an id, and the villager is looked
    // up when the generator is updated.
    TestActor* a = villager(12, {}, "quiet");
    g->UpdateAction();
    // The released villager gets interrupt type 6 with the generator's id as its source and the
    // popped parameter in slot 9. The ready node is used up by this.
    EXPECT_EQ(a->m_iInterruptType, 6);
    EXPECT_EQ(a->m_iInterruptID, 500);
    EXPECT_EQ(a->m_linkSkillVar[9], 7);
    EXPECT_TRUE(g->m_readyNodes.empty());
}

// A script that clones its generator from every clone's own phase doubles the generators each
// step; the clones stop where a stage snapshot stops keeping generators.
TEST_F(GeneratorTest, ClonesStopAtTheGeneratorsASnapshotKeeps) {
    generators->loadRows({row(500)});
    JetGenerator* g = generators->GetGeneratorById(500);
    ASSERT_NE(g, nullptr);
    // The limit is taken from the array in the record itself, so the test follows when the
    // record's size changes.
    const size_t capacity = std::extent_v<decltype(pelmobile::Villager_Mgr_Serialize_Infos::astVJetGenerator)>;
    int32_t id = 0;
    size_t queued = 0;
    while (queued < 2 * capacity && call(g, "iCloneVill", "III", {500, -1, 0}, &id) && id > 0) ++queued;
    // Asking for a free id with -1 gives -1 back once the limit is reached. The loop's own bound
    // of twice the capacity only keeps a missing limit from running on.
    EXPECT_EQ(id, -1);
    // Clones still waiting in the queue count against the limit together with the generators that
    // exist, and those include the delay builder that loadRows adds.
    EXPECT_EQ(queued + generators->getGenerators().size(), capacity);
    EXPECT_EQ(vm->getCloneList().size(), queued);
}

TEST_F(GeneratorTest, DelaysCountWholeStepUnits) {
    // An empty list of rows is enough to get the delay builder, which works off the delayed
    // interrupts.
    generators->loadRows({});
    ASSERT_NE(generators->getDelayBuilder(), nullptr);
    TestActor* a = villager(12, {}, "quiet");
    a->deliver = true;
    // A step of one unit: a delay of 1 arrives on the next step.
    a->TriggerOccur(5, 1, 3, nullptr, 9);
    EXPECT_EQ(a->m_iInterruptType, 0);
    builderStep();
    EXPECT_EQ(a->m_iInterruptType, 5);
    EXPECT_EQ(a->m_iInterruptID, 3);
    EXPECT_EQ(a->m_linkSkillVar[9], 9);
    // Half steps (120 frames a second): a delay of 2 takes four steps.
    city->setStepTime(0.5f);
    a->TriggerOccur(7, 2, 4, nullptr, 0);
    // Each builder step now counts half a unit, so the delay of 2 is reached after 2 / 0.5 = 4
    // steps. Until then the type stays 5 from the interrupt before.
    for (int i = 1; i <= 3; ++i) {
        builderStep();
        EXPECT_EQ(a->m_iInterruptType, 5) << i;
    }
    builderStep();
    EXPECT_EQ(a->m_iInterruptType, 7);
    EXPECT_TRUE(generators->getQueue().empty());
    // A target that is gone is skipped.
    generators->pushVillagerTrigger(999, 1, 1, 5, 0);
    // At half steps a delay of 1 needs two builder steps. The entry has to leave the queue then,
    // even though there is no villager 999 to receive it.
    builderStep();
    builderStep();
    EXPECT_TRUE(generators->getQueue().empty());
}

// A script whose interrupt phase sets three alarms on its own actor triples the queue, and the
// interrupt runs of the next step, every step; the queue stops where a stage snapshot stops keeping
// delayed interrupts, so a step runs at most that many.
TEST_F(GeneratorTest, DelayedInterruptsStopAtTheQueueASnapshotKeeps) {
    generators->loadRows({});
    // Each run queues three more with a delay of 1, so the steps would run 1, 3, 9 and so on.
    // Without a limit the eighth step would run 3 to the power of 7, or 2187.
    script("alarms", "", R"(for i = 1, 3 do cppZanRemoteCall("iAlarmClock", "III", i, 0, 1) end)");
    TestActor* a = villager(12, {}, "alarms");
    a->TriggerOccur(5, 1, 3, nullptr, 0);
    const size_t capacity = std::extent_v<decltype(pelmobile::Villager_Mgr_Serialize_Infos::astVJetDelayInfo)>;
    int32_t runs = 0;
    for (int i = 0; i < 8; ++i) {
        // The counter is read again before each step, so after the loop the difference covers the
        // last step alone.
        runs = a->m_linkSkillVar[3];
        builderStep();
    }
    EXPECT_EQ(a->m_linkSkillVar[3] - runs, int32_t(capacity));
    EXPECT_EQ(generators->getQueue().size(), capacity);
    // The refusals are told once each time the queue fills, and counted when it has room again.
    size_t refusedLines = 0, countLines = 0;
    for (const std::string& l : logLines) {
        refusedLines += l.find("refused: the queue holds as many as a snapshot keeps") != std::string::npos;
        countLines += l.find("delayed interrupts refused while the queue was full") != std::string::npos;
    }
    EXPECT_GE(refusedLines, 1u);
    // Eight steps were run and the refusal is told at most once per filling, which bounds the
    // lines at eight however many alarms were refused.
    EXPECT_LE(refusedLines, 8u);
    EXPECT_LE(countLines, refusedLines);
    // Cancelling the alarms empties the queue and the chain ends.
    for (int alarm = 1; alarm <= 3; ++alarm) generators->eraseVillagerTrigger(alarm, 13);
    builderStep();
    EXPECT_TRUE(generators->getQueue().empty());
}

TEST_F(GeneratorTest, ErasingGivesTheSmallestWaitOfWhatItRemoved) {
    // The arguments are the target villager, the source id, the delay, the interrupt type and the
    // parameter.
    generators->pushVillagerTrigger(1, 8, 5, 13, 0);
    generators->pushVillagerTrigger(2, 8, 3, 13, 0);
    generators->pushVillagerTrigger(3, 8, 1, 12, 0);
    generators->pushVillagerTrigger(4, 9, 1, 13, 0);
    // Source and type must both match. That removes the waits of 5 and 3 and returns the smaller,
    // 3; the entry of type 12 and the one from source 9 stay. With nothing left to match, the
    // second call returns -1.
    EXPECT_EQ(generators->eraseVillagerTrigger(8, 13), 3);
    EXPECT_EQ(generators->getQueue().size(), 2u);
    EXPECT_EQ(generators->eraseVillagerTrigger(8, 13), -1);
}

TEST_F(GeneratorTest, DueStepsCompareAcrossTheCountersWrap) {
    auto infos = std::make_unique<pelmobile::Villager_Mgr_Serialize_Infos>();
    infos->construct();
    infos->iVIncCounter = INT32_MAX;
    generators->loadRows({});
    generators->Deserialization(infos.get());
    TestActor* a = villager(12, {}, "quiet");
    // The due step is INT32_MAX + 2, which wraps around to INT32_MIN + 1. A plain comparison with
    // the counter would take it for long past, so the order has to come from the difference
    // between the two.
    generators->pushVillagerTrigger(12, 3, 2, 5, 0);
    builderStep();
    EXPECT_EQ(a->m_iInterruptType, 0);
    builderStep();
    EXPECT_EQ(a->m_iInterruptType, 5);
}

TEST_F(GeneratorTest, TheLoaderKeepsFirstRowsAndAddsTheDelayBuilder) {
    StageObjectRow other = row(7);
    other.villType = VillagerBase::kVill_Prop;
    generators->loadRows({row(500, 0), row(500, 3), row(501, 2), other});
    // The three are 500, 501 and the delay builder. The second row for 500 is dropped, which is
    // why its type stays 0 below, and the row of another villager type is not a generator.
    ASSERT_EQ(generators->getGenerators().size(), 3u);
    EXPECT_EQ(generators->GetGeneratorById(500)->m_iObjType, 0);
    ASSERT_NE(generators->getDelayBuilder(), nullptr);
    EXPECT_EQ(generators->getDelayBuilder()->m_mutualObjID, -1);
    generators->ObjArmaInit();
    // Initialization switches on stepping for the generator of type 0 but not for the one of type
    // 2. The delay builder is switched on as well and enters the always-update list, or no delayed
    // interrupt would ever arrive.
    EXPECT_EQ(generators->GetGeneratorById(500)->field(2), 1);
    EXPECT_EQ(generators->GetGeneratorById(501)->field(2), 0);
    EXPECT_EQ(generators->getDelayBuilder()->field(2), 1);
    EXPECT_EQ(vm->getAceList().count(-1), 1u);
}

TEST_F(GeneratorTest, WithoutAnObjectTableThereIsNoDelayBuilder) {
    // Initialize still returns 1 when the table cannot be found. Unlike loadRows with no rows, it
    // then leaves the manager without a delay builder.
    EXPECT_EQ(generators->Initialize(), 1);
    EXPECT_TRUE(generators->getGenerators().empty());
    EXPECT_EQ(generators->getDelayBuilder(), nullptr);
}

TEST_F(GeneratorTest, TheRecordRestoresGeneratorsClonesAndTheQueue) {
    generators->loadRows({row(500, 7)});
    JetGenerator* g = generators->GetGeneratorById(500);
    g->pushVillager(12);
    g->pushVillager(15);
    g->m_readyNodes = {{20, 3}, {21, 4}};
    auto* clone = new JetGenerator(600, generators.get());
    clone->Clone(600, g, 0);
    // The manager takes over the clone here, so the test does not delete it.
    generators->AddToAllList(clone);
    city->setStepTime(0.5f);
    generators->pushVillagerTrigger(12, 1, 4, 5, 6);
    builderStep();
    ASSERT_EQ(generators->getIncCounter(), 1);

    auto infos = std::make_unique<pelmobile::Villager_Mgr_Serialize_Infos>();
    infos->construct();
    generators->Serialization(infos.get());
    // Through the record's packed form.
    std::vector<uint8_t> buf(8 << 20);
    size_t used = 0;
    // Packing and unpacking the record shows that the fields survive its stored form as well as
    // the copy in memory.
    ASSERT_EQ(infos->packTLV(buf.data(), buf.size(), &used, true), 0);
    auto back = std::make_unique<pelmobile::Villager_Mgr_Serialize_Infos>();
    back->construct();
    ASSERT_EQ(back->unpackTLV(buf.data(), used, nullptr), 0);
    // The second manager is about to create generators with the same ids, so the first one's have
    // to leave the villager manager's lists beforehand.
    for (const auto& [id, gen] : generators->getGenerators()) vm->modifyVillList(-1, gen);

    JetGeneratorMgr restored;
    city->setJetGeneratorMgr(&restored);
    // The row gives generator 500 type 0 while the record holds 7, so reading 7 afterwards proves
    // that the record wins. Clone 600 has no row at all and must be created from the record.
    restored.loadRows({row(500, 0)});
    restored.Deserialization(back.get());
    JetGenerator* r = restored.GetGeneratorById(500);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->m_iObjType, 7);
    EXPECT_EQ(r->m_freeNodes, (std::vector<int32_t>{12, 15}));
    EXPECT_EQ(r->m_readyNodes, (std::map<int32_t, int32_t>{{20, 3}, {21, 4}}));
    JetGenerator* c = restored.GetGeneratorById(600);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->getReplicaID(), 500);
    EXPECT_STREQ(c->m_szLuaPath, r->m_szLuaPath);
    ASSERT_EQ(restored.getQueue().size(), 1u);
    // The due step 5 lies four past the saved counter of 1. The margin of 0.5 is saved too, so the
    // half unit already counted is not lost.
    EXPECT_EQ(restored.getQueue()[0].due, 5);
    EXPECT_EQ(restored.getIncCounter(), 1);
    EXPECT_FLOAT_EQ(restored.getMarginCounter(), 0.5f);
    // The restored manager is local to this test. Its generators leave the villager manager's
    // lists and the city gets the fixture's manager back before it is destroyed.
    for (const auto& [id, gen] : restored.getGenerators()) vm->modifyVillList(-1, gen);
    city->setJetGeneratorMgr(generators.get());
}

}  // namespace
}  // namespace villager_test
