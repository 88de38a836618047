// Deaths, souls and clones: the rozuz types' bodies and effects, the killer's mark, the notices to
// the killer and the witnesses, souls queued as clones of the soul templates, and the clone queue.
#include <algorithm>
#include <list>
#include <string>
#include <type_traits>
#include <vector>

#include "GameLogic/ArmaDataMgr.h"
#include "GameLogic/MutualObj.h"
#include "GameLogic/MutualObjMgr.h"
#include "Protocol/SaveRecords.h"
#include "Stage/CStageInfoMgr.h"
#include "engine/Log.h"
#include "tests/common_table/SylkText.h"
#include "tests/game_villagers/VillagerFixture.h"

namespace villager_test {
namespace {

// The manager with its effects recorded instead of played.
class EffectLogMgr : public VillagerMgr {
public:
    using VillagerMgr::VillagerMgr;
    void playEffect(int32_t effectId, const LocRf3& at) override { effects.push_back(effectId); }
    std::vector<int32_t> effects;
};

// The log lines written while it lives.
struct LogCapture {
    std::vector<std::string> lines;
    engine::LogSink old = engine::setLogSink([this](const std::string& l) { lines.push_back(l); });
    ~LogCapture() { engine::setLogSink(old); }
    bool has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
};

class DeathTest : public VillagerFixture {
protected:
    void SetUp() override {
        VillagerFixture::SetUp();
        put(ArmaDataMgr::kTablePath,
            "UTF8" + sylk_text::fromGrid(
                         {{"objType", "gender", "rozuz"}, {"type"}, {"=5", "=0", "=0"}, {"=6", "=0", "=0"}}));
        typeTable.loadSlkData();
        city->setArmaDataMgr(&typeTable);
        stage = std::make_unique<CStageInfoMgr>();
        mutual = new MutualObjMgr();
        city->setMutualObjMgr(mutual);
        MutualObj::OptimizeInitBind();
    }
    void TearDown() override {
        city->setMutualObjMgr(nullptr);
        for (const auto& [id, obj] : mutual->getObjects()) vm->modifyVillList(-1, obj);
        delete mutual;
        stage.reset();
        city->setArmaDataMgr(nullptr);
        VillagerFixture::TearDown();
    }
    VillagerMgr* makeManager(ScenePlayStage* s) override { return new EffectLogMgr(s); }
    EffectLogMgr* effects() { return static_cast<EffectLogMgr*>(vm); }

    ArmaData* type(int rozuz, int gender = 0) {
        rows.emplace_back();
        rows.back().rozuz = rozuz;
        rows.back().gender = gender;
        rows.back().collideLocRect = LocRect(0, 0, 2, 3);
        return &rows.back();
    }
    // An interactive object of the stage (owned by its manager, in the object map), with a node.
    MutualObj* object(int id, const ArmaData* t, bool withNode = true) {
        auto* o = new MutualObj(id, VillagerBase::kVill_Prop);
        o->m_pArmaData = t;
        mutual->AddToAllList(o);
        vm->modifyVillList(1, o);
        if (withNode) makeNode(o), o->setArma(nodes.back());
        return o;
    }
    // A walking villager with an action and a type row of the gender.
    TestActor* victim(int id, int gender = 0) {
        TestActor* v = villager(id, cell(5, 5));
        v->m_pArmaData = type(0, gender);
        v->m_iAction = VillagerMgr::kAct_Idle;
        return v;
    }
    // Clone 70 of object 40, made by one pass of the queue.
    VillagerBase* clone70() {
        object(40, type(0), false);
        EXPECT_EQ(vm->PushInCloneList(40, 70, 0), 70);
        vm->AceCloneUpdate();
        return vm->FindVillByID(70);
    }
    std::vector<FakeJet::Rec> queued(int type) const {
        std::vector<FakeJet::Rec> out;
        for (const auto& r : jet.queue)
            if (r.type == type) out.push_back(r);
        return out;
    }

    ArmaDataMgr typeTable;
    std::unique_ptr<CStageInfoMgr> stage;
    MutualObjMgr* mutual = nullptr;
    std::list<ArmaData> rows;
};

TEST_F(DeathTest, EachRozuzTypeKeepsItsBodyForItsTime) {
    const struct {
        int type;
        uint32_t ms;
    } cases[] = {{0, 5000},  {4, 5000},  {6, 2500},  {7, 1250},  {12, 1000}, {13, 5},    {14, 2000}, {15, 5000},
                 {17, 3250}, {18, 1000}, {20, 2000}, {21, 1500}, {22, 2000}, {23, 1250}, {24, 5000}, {-3, 5000}};
    int id = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        MutualObj* killer = object(id++, type(c.type));
        TestActor* v = victim(id++);
        vm->ActRozuz(v, killer->m_mutualObjID);
        EXPECT_EQ(v->m_iRozuzType, c.type);
        EXPECT_EQ(v->m_dwActionTime - tick(), c.ms);
    }
    // Without an action the body goes after 500 ms, whatever the type.
    TestActor* idle = victim(id++);
    idle->m_iAction = 0;
    vm->ActRozuz(idle, object(id++, type(0))->m_mutualObjID);
    EXPECT_EQ(idle->m_dwActionTime - tick(), 500u);
}

TEST_F(DeathTest, AKillerThatIsNoInteractiveObjectKillsWithTypeFifteenAndIsNotTold) {
    TestActor* other = villager(7);
    for (int killerId : {999, 7}) {
        SCOPED_TRACE(killerId);
        jet.queue.clear();
        TestActor* v = victim(20 + killerId % 10);
        vm->ActRozuz(v, killerId);
        EXPECT_EQ(v->m_iRozuzType, VillagerMgr::kRozuzNoKiller);
        EXPECT_TRUE(queued(4).empty());
        EXPECT_EQ(v->m_dwActionTime - tick(), 5000u);
    }
    EXPECT_TRUE(other->interrupts.empty());
}

TEST_F(DeathTest, TheKillersMarkCountsTheVictimsKinds) {
    MutualObj* killer = object(50, type(0));
    killer->m_iLifeSESign = 0;
    vm->ActRozuz(victim(1, 1), 50);
    EXPECT_EQ(killer->m_iLifeSESign, 9);
    vm->ActRozuz(victim(2, 2), 50);
    EXPECT_EQ(killer->m_iLifeSESign, 15);
    // The idle mark stays off.
    killer->m_iLifeSESign = MutualObj::kLifeIdle;
    vm->ActRozuz(victim(3, 1), 50);
    EXPECT_EQ(killer->m_iLifeSESign, MutualObj::kLifeIdle);
    // The kill notices go through the delayed queue, one step on.
    const auto notices = queued(4);
    ASSERT_EQ(notices.size(), 3u);
    EXPECT_EQ(notices[0].target, 50);
    EXPECT_EQ(notices[0].source, 1);
    EXPECT_EQ(notices[0].due, 1);
}

TEST_F(DeathTest, WitnessesHearAtOnceOrThroughTheQueue) {
    object(50, type(0));
    TestActor* now = villager(30);
    TestActor* later = villager(31);
    TestActor* v = victim(1);
    v->m_iCarryItem = 2;
    v->m_personDelays = {{30, 0}, {31, 3}, {32, 1}};
    vm->ActRozuz(v, 50);
    ASSERT_EQ(now->interrupts.size(), 1u);
    EXPECT_EQ(now->interrupts[0], (TestActor::Interrupt{3, 0, 1, 2}));
    ASSERT_EQ(later->interrupts.size(), 1u);
    EXPECT_EQ(later->interrupts[0], (TestActor::Interrupt{3, 3, 1, 2}));
    const auto heard = queued(3);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].target, 31);
    EXPECT_EQ(heard[0].due, 3);
    // The body is stepped from now on.
    EXPECT_EQ(v->field(2), 1);
}

TEST_F(DeathTest, TypeSixteenWithItemFortyTwoShowsOnlyItsEffect) {
    object(50, type(16));
    TestActor* v = victim(1);
    v->m_iCarryItem = 42;
    vm->ActRozuz(v, 50);
    EXPECT_EQ(effects()->effects, std::vector<int32_t>{175});
    EXPECT_EQ(v->m_dwStayTime, 0u);
    EXPECT_EQ(VillagerMgr::GetRozuzArmaByRozuzType(16, 42), "");
    // Without the item: hit effects, 135, the blood of the hit and on the ground.
    effects()->effects.clear();
    TestActor* w = victim(2);
    vm->ActRozuz(w, 50);
    ASSERT_EQ(effects()->effects.size(), 4u);
    EXPECT_GE(effects()->effects[0], 113);
    EXPECT_LE(effects()->effects[0], 117);
    EXPECT_EQ(effects()->effects[1], 135);
    EXPECT_EQ(effects()->effects[2], 132);
    EXPECT_NE(w->m_dwStayTime, 0u);
}

TEST_F(DeathTest, RozuzMovementsByTypeAndCarriedItem) {
    const struct {
        int type, item;
        const char* movement;
    } cases[] = {{0, 2, "rozuz_oil"}, {1, 99, "rozuz"},           {3, 56, "rozuz_wet"},  {4, 2, "rozuz_shock"},
                 {6, 0, "dropout"},   {6, 11, "dropout_skating"}, {12, 0, ""},           {13, 0, ""},
                 {16, 0, "rozuz"},    {21, 0, "stand"},           {22, 0, "rozuz_high"}, {40, 0, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(VillagerMgr::GetRozuzArmaByRozuzType(c.type, c.item), c.movement) << c.type << "/" << c.item;
}

TEST_F(DeathTest, TheBodyIsRemovedWhenItsTimeHasPassed) {
    object(50, type(13));
    TestActor* v = victim(1);
    vm->ActRozuz(v, 50);
    ASSERT_EQ(v->field(2), 1);
    steps(1);
    EXPECT_EQ(v->field(0), 0);
    EXPECT_EQ(v->field(2), 0);
    EXPECT_EQ(v->m_dwActionTime, 0u);
}

TEST_F(DeathTest, OrdinarySoulsTakeFreeIdsAndClonesArriveNextStep) {
    ArmaData* soulType = type(0);
    MutualObj* ordinary = object(VillagerMgr::kSoulTemplate, soulType, false);
    ordinary->m_iTypeID = 6;
    object(VillagerMgr::kSacrificeSoulTemplate, soulType, false);
    object(90000003, soulType, false);  // an id already taken
    object(50, type(0));
    stage->m_nLastKillScore = 1;
    TestActor* a = victim(1);
    TestActor* b = victim(2);
    a->aoState(1, 0, 1);
    b->aoState(1, 0, 1);
    vm->ActRozuz(a, 50);
    vm->ActRozuz(b, 50);
    const auto& queue = vm->getCloneList();
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue.begin()->first, 90000004);
    EXPECT_EQ(std::next(queue.begin())->first, 90000005);
    EXPECT_EQ(queue.begin()->second, ordinary->m_mutualObjID);
    EXPECT_TRUE(vm->getCloneArma().empty());

    vm->AceCloneUpdate();
    EXPECT_TRUE(vm->getCloneList().empty());
    auto* soul = dynamic_cast<MutualObj*>(vm->FindVillByID(90000004));
    ASSERT_NE(soul, nullptr);
    EXPECT_EQ(mutual->find(90000004), soul);
    EXPECT_EQ(soul->getReplicaID(), VillagerMgr::kSoulTemplate);
    EXPECT_EQ(soul->m_iTypeID, 6);  // the template's type
}

TEST_F(DeathTest, ASacrificeQueuesTheSacrificeSoulWithItsTypeAndParameter) {
    object(VillagerMgr::kSoulTemplate, type(0), false);
    object(VillagerMgr::kSacrificeSoulTemplate, type(0), false);
    object(50, type(0));
    stage->m_nLastKillScore = 2;
    stage->m_mSacrifices[1] = {5, 7};
    TestActor* v = victim(1);
    v->aoState(1, 0, 1);
    vm->ActRozuz(v, 50);
    ASSERT_EQ(vm->getCloneList().size(), 1u);
    EXPECT_EQ(vm->getCloneList().begin()->first, 90000003);
    EXPECT_EQ(vm->getCloneArma().at(90000003), 5);
    EXPECT_EQ(vm->getClonePara().at(90000003), 7);
    // A kill scoring nothing spawns no soul (the booking, which scores, is left out here).
    struct NoBooking : FakeBattle {
        void RuinObjDialog(VillagerBase*, int, VillagerBase*) override {}
    } quiet;
    city->setBattleRecord(&quiet);
    stage->m_nLastKillScore = 0;
    TestActor* w = victim(2);
    w->aoState(1, 0, 1);
    vm->ActRozuz(w, 50);
    EXPECT_EQ(vm->getCloneList().size(), 1u);
    city->setBattleRecord(&battle);
}

TEST_F(DeathTest, CloneRequestsThatCannotBeQueued) {
    object(40, type(0), false);
    villager(41);                                    // a walker is no template
    EXPECT_EQ(vm->PushInCloneList(999, -1, 0), -1);  // no template
    EXPECT_EQ(vm->PushInCloneList(41, -1, 0), -1);   // not an object or a generator
    EXPECT_EQ(vm->PushInCloneList(40, 41, 0), -1);   // the id is taken
    EXPECT_EQ(vm->PushInCloneList(40, 0, 0), -1);    // id 0 names the victim itself
    EXPECT_EQ(vm->PushInCloneList(40, 60, 77), -1);  // unknown type
    EXPECT_EQ(vm->PushInCloneList(40, 60, 5), 60);
    EXPECT_EQ(vm->PushInCloneList(40, 60, 0), -1);  // already queued
    EXPECT_EQ(vm->SetParaInClone(60, 3), 1);
    EXPECT_EQ(vm->SetParaInClone(60, 4), 1);
    EXPECT_EQ(vm->getClonePara().at(60), 3);  // not overwritten
    EXPECT_EQ(vm->SetParaInClone(61, 3), -1);
    EXPECT_EQ(vm->SetParaInClone(0, 3), -1);
    // The search for a free id stops at the int range's end.
    object(INT32_MAX, type(0), false);
    EXPECT_EQ(vm->PushInCloneList(INT32_MAX, -1, 0), -1);
}

TEST_F(DeathTest, ClonesStopAtTheActorsASnapshotKeeps) {
    object(40, type(0), false);
    villager(41);
    const size_t capacity = std::extent_v<decltype(pelmobile::Villager_Mgr_Serialize_Infos::astVVillagers)>;
    size_t queued = 0;
    int id = 0;
    while (queued < 2 * capacity && (id = vm->PushInCloneList(40, -1, 0)) > 0) ++queued;
    EXPECT_EQ(id, -1);
    EXPECT_EQ(queued + vm->getVillagers().size(), capacity);
    EXPECT_EQ(vm->getCloneList().size(), queued);
}

TEST_F(DeathTest, ARemovedCloneLeavesEveryListOneStepAfterItWasQueued) {
    VillagerBase* clone = clone70();
    ASSERT_NE(clone, nullptr);
    clone->aoState(0x11, 0, 0);
    steps(1);
    ASSERT_EQ(vm->getAceList().count(70), 1u);
    clone->aoState(0, 0x11, 0);
    vm->PushInCloneList(clone);
    EXPECT_EQ(vm->getCloneList().count(-70), 1u);
    steps(1);
    EXPECT_EQ(vm->FindVillByID(70), clone);
    steps(1);
    EXPECT_EQ(vm->FindVillByID(70), nullptr);
    EXPECT_EQ(mutual->find(70), nullptr);
    EXPECT_EQ(vm->getAceList().count(70), 0u);
    EXPECT_EQ(vm->getDspList().count(70), 0u);
    EXPECT_TRUE(vm->getCloneList().empty());
}

// A clone's removal granted in a pass deletes it before a later entry of the same pass, which
// names it as its template: that entry finds its template gone and is dropped with a log line.
TEST_F(DeathTest, AnEntryWhoseTemplateWasRemovedEarlierInThePassIsDropped) {
    LogCapture log;
    VillagerBase* clone = clone70();
    ASSERT_NE(clone, nullptr);
    clone->aoState(0, 0x11, 0);
    vm->PushInCloneList(clone);
    vm->AceCloneUpdate();  // the removal is not granted yet
    ASSERT_EQ(vm->FindVillByID(70), clone);
    ASSERT_EQ(vm->PushInCloneList(70, 80, 0), 80);
    vm->AceCloneUpdate();
    EXPECT_EQ(vm->FindVillByID(70), nullptr);
    EXPECT_EQ(vm->FindVillByID(80), nullptr);
    EXPECT_EQ(mutual->find(80), nullptr);
    EXPECT_TRUE(vm->getCloneList().empty());
    EXPECT_TRUE(log.has("clone 80 of 70 dropped: its template left or its id was taken"));
}

// A saved clone whose id another object holds is refused before its restore, so it is in no list
// (its restore would put it in the always-update list); the object holding the id stays.
TEST_F(DeathTest, ASavedCloneWhoseIdIsTakenIsRefusedBeforeItsRestore) {
    VillagerBase* clone = clone70();
    ASSERT_NE(clone, nullptr);
    auto infos = std::make_unique<pelmobile::Villager_Mgr_Serialize_Infos>();
    infos->construct();
    vm->Serialization(infos.get());
    // The record's clone steps always: its restore asks for the always-update list.
    for (int i = 0; i < infos->iVVillagers_size; ++i)
        if (infos->astVVillagers[i].iCharID == 70) infos->astVVillagers[i].i_aoState |= 1 << 4;
    vm->modifyVillList(-1, clone);
    mutual->modifyVillList(-1, clone);
    ASSERT_EQ(mutual->find(70), nullptr);
    auto* holder = new MutualObj(70, VillagerBase::kVill_Prop);  // holds the id, off the object map
    mutual->AddToAllList(holder);

    LogCapture log;
    vm->Deserialization(infos.get());
    EXPECT_EQ(mutual->find(70), holder);
    EXPECT_EQ(vm->FindVillByID(70), nullptr);
    EXPECT_EQ(vm->getAceList().count(70), 0u);
    EXPECT_EQ(vm->getDspList().count(70), 0u);
    EXPECT_TRUE(log.has("villagers: saved clone 70 of 40 is skipped (its id is taken)"));
    steps(1);
}

}  // namespace
}  // namespace villager_test
