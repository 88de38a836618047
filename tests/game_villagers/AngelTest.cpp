// Angels: the searchlight's sweep and turn, the fan test against the selection circle, the catch
// and its booking, the loader and the arrival.
#include <memory>

#include "GameLogic/AngelMgr.h"
#include "GameLogic/AngelUnit.h"
#include "GameLogic/StageObjectTable.h"
#include "Stage/CStageInfoMgr.h"
#include "Stage/RedCircle.h"
#include "engine/Armature.h"
#include "engine/ui/Widgets.h"
#include "tests/game_villagers/VillagerFixture.h"

namespace villager_test {
namespace {

constexpr const char* kLight = R"({"format": "isogame-armature", "version": 1, "textures": [],
 "armatures": [{"name": "ui_ingame_angelsight", "bones": []}],
 "animations": [{"name": "ui_ingame_angelsight", "movements": [
   {"name": "idle", "frames": 40, "loop": true}]}]})";

// An angel whose screen direction the test sets.
class TestAngel : public AngelUnit {
public:
    using AngelUnit::AngelUnit;
    float screenDirection() const override { return direction; }
    float direction = 0.f;
};

class CatchLog : public FakeBattle {
public:
    void RuinObjDialog(VillagerBase* obj, int kind, VillagerBase* other) override {
        if (kind == 3) catches.push_back(other ? other->m_mutualObjID : 0);
    }
    std::vector<int> catches;
};

class AngelTest : public VillagerFixture {
protected:
    void SetUp() override {
        VillagerFixture::SetUp();
        put(AngelUnit::kLightFile, kLight);
        put("game_field/luaVill/quiet.lua", "function main() return 1 end\nreturn main()");
        city->setBattleRecord(&log);
        stage = std::make_unique<CStageInfoMgr>();
        angels = std::make_unique<AngelMgr>();
        city->setAngelMgr(angels.get());
        AngelUnit::OptimizeInitBind();
        circle = RedCircle::create();  // its empty selection needs the stage hub
        ASSERT_NE(circle, nullptr);
        circle->retain();
        ASSERT_NE(circle->m_circle, nullptr);
        // A ring image 100 px wide.
        circle->m_circle->ignoreContentAdaptWithSize(false);
        circle->m_circle->setContentSize(engine::Size(100.f, 100.f));
        angels->setRCircle(circle);
        parent = engine::Node::create();
        parent->retain();
    }
    void TearDown() override {
        for (const auto& [id, a] : angels->getAngels()) vm->modifyVillList(-1, a);
        city->setAngelMgr(nullptr);
        angels.reset();
        circle->m_circle->stopAllActions();  // running actions hold their nodes
        circle->release();
        parent->release();
        stage.reset();
        VillagerFixture::TearDown();
    }
    // An angel on the map with a node in the parent, an action and a script.
    TestAngel* angel(int id) {
        auto* a = new TestAngel(id);
        a->SetLuaPath("quiet", nullptr);
        EXPECT_TRUE(angels->AddToAllList(a));
        a->setArma(makeNode(a));
        parent->addChild(a->getArma());
        a->aoState(1, 0, 1);
        a->ArmaCreateInit();
        a->m_iAction = VillagerMgr::kAct_Patrol;
        return a;
    }
    // The circle `ahead` units along the light's direction of angle `bearing` from the angel.
    void circleAt(TestAngel* a, float bearing, float ahead, float radius) {
        const float rad = bearing * 3.14159265f / 180.f;
        const engine::Vec2 o = a->getArma()->getPosition();
        circle->setCircleVisible(true, radius, o + engine::Vec2(std::cos(rad), std::sin(rad)) * ahead, 0);
        // The ring at its full radius (the pulse starts smaller).
        circle->m_circle->stopAllActions();
        circle->m_circle->setScale(radius * 2.f / 100.f);
    }

    CatchLog log;
    RedCircle* circle = nullptr;
    std::unique_ptr<CStageInfoMgr> stage;
    std::unique_ptr<AngelMgr> angels;
    engine::Node* parent = nullptr;
};

TEST_F(AngelTest, TheLightSweepsBetweenMinusAndPlusFortySix) {
    TestAngel* a = angel(300);
    float lo = 0.f, hi = 0.f;
    for (int i = 1; i <= 46; ++i) angels->UpdateStep();
    EXPECT_FLOAT_EQ(a->m_fSweepOffset, 46.f);
    for (int i = 1; i <= 92; ++i) {
        angels->UpdateStep();
        lo = std::min(lo, a->m_fSweepOffset);
        hi = std::max(hi, a->m_fSweepOffset);
    }
    EXPECT_FLOAT_EQ(a->m_fSweepOffset, -46.f);
    EXPECT_FLOAT_EQ(lo, -46.f);
    EXPECT_FLOAT_EQ(hi, 45.f);
    angels->UpdateStep();
    EXPECT_FLOAT_EQ(a->m_fSweepOffset, -45.f);
    ASSERT_NE(a->m_pSearchLight, nullptr);
    EXPECT_FLOAT_EQ(a->m_pSearchLight->getRotation(), -45.f);
    EXPECT_EQ(a->m_pSearchLight->getParent(), parent);
}

TEST_F(AngelTest, AfterTheAngelTurnsTheLightTurnsBackOneDegreeAStep) {
    TestAngel* a = angel(300);
    angels->UpdateStep();  // the light is made at the angel's direction; offset 1
    a->m_fSweepOffset = 0.f;
    a->m_pSearchLight->setRotation(0.f);
    a->direction = 90.f;
    for (int i = 1; i <= 86; ++i) {
        angels->UpdateStep();
        ASSERT_FLOAT_EQ(a->m_pSearchLight->getRotation(), float(i)) << i;
        ASSERT_FLOAT_EQ(a->m_fSweepOffset, 0.f);
    }
    // Within four steps of its place it sweeps again.
    angels->UpdateStep();
    EXPECT_FLOAT_EQ(a->m_fSweepOffset, 1.f);
    EXPECT_FLOAT_EQ(a->m_pSearchLight->getRotation(), 91.f);
}

TEST_F(AngelTest, WithoutAnActionTheLightStaysAndOffTheMapItHides) {
    TestAngel* a = angel(300);
    angels->UpdateStep();
    a->m_iAction = 0;
    angels->UpdateStep();
    EXPECT_FLOAT_EQ(a->m_fSweepOffset, 1.f);
    EXPECT_TRUE(a->m_pSearchLight->isVisible());
    a->aoState(0, 1, 1);
    angels->UpdateStep();
    EXPECT_FALSE(a->m_pSearchLight->isVisible());
}

TEST_F(AngelTest, TheFanTest) {
    TestAngel* a = angel(300);
    angels->UpdateStep();
    a->m_pSearchLight->setRotation(0.f);  // the light points along +x
    const struct {
        float bearing, ahead, radius;
        bool caught;
    } cases[] = {
        {0.f, 130.f, 15.f, true},                                // inside the reach, straight ahead
        {0.f, 136.f, 15.f, false},                               // beyond length + radius
        {29.f, 100.f, 1.f, true},                                // inside the fan
        {40.f, 100.f, 30.f, true},                               // the edge at 30 degrees passes within the radius
        {40.f, 100.f, 10.f, false}, {90.f, 100.f, 15.f, false},  // beside the angel
        {180.f, 20.f, 15.f, false},                              // behind it
        {180.f, 10.f, 15.f, true},                               // behind, but the circle covers the angel
    };
    for (const auto& c : cases) {
        // Screen rotations turn the other way: a bearing b is direction -b.
        circleAt(a, -c.bearing, c.ahead, c.radius);
        EXPECT_EQ(angels->CheckIfHitRedCircle(a), c.caught) << c.bearing << " " << c.ahead;
    }
    circle->setCircleVisible(false, 0.f, {}, 0);
    EXPECT_FALSE(angels->CheckIfHitRedCircle(a));
}

TEST_F(AngelTest, ACatchIsBookedOncePerStep) {
    TestAngel* a = angel(300);
    TestAngel* b = angel(301);
    circleAt(a, 0.f, 130.f, 15.f);
    angels->UpdateStep();
    EXPECT_EQ(log.catches, std::vector<int>{300});
    EXPECT_TRUE(a->m_bCaught);
    EXPECT_FALSE(b->m_bCaught);
    EXPECT_EQ(a->m_iInterruptType, AngelMgr::kCatchInterrupt);
    EXPECT_EQ(a->m_iInterruptID, 300);
    // The second angel catches in the next step; the first waits for its script.
    angels->UpdateStep();
    EXPECT_EQ(log.catches, (std::vector<int>{300, 301}));
    EXPECT_TRUE(actor_test::call(a, "nResumeAngelCheck", "", {}));
    EXPECT_FALSE(a->m_bCaught);
}

TEST_F(AngelTest, AFailedStageBooksNoCatch) {
    TestAngel* a = angel(300);
    stage->m_nStageState = 11;
    circleAt(a, 0.f, 130.f, 15.f);
    angels->UpdateStep();
    EXPECT_TRUE(a->m_bCaught);
    EXPECT_TRUE(log.catches.empty());
    EXPECT_EQ(a->m_iInterruptType, 0);
}

TEST_F(AngelTest, TheLoaderAndTheArrival) {
    StageObjectRow row;
    row.villType = VillagerBase::kVill_Angel;
    row.id = 310;
    row.start = LocRf3(1.f, 2.f, 0.f);
    StageObjectRow other = row;
    other.villType = VillagerBase::kVill_Generator;
    other.id = 311;
    angels->loadRows({row, row, other});
    ASSERT_EQ(angels->getAngels().size(), 1u);
    AngelUnit* a = angels->FindVillByID(310);
    ASSERT_NE(a, nullptr);
    EXPECT_FLOAT_EQ(a->m_fLightLength, 120.f);
    EXPECT_EQ(city->findItemByID(310), a);
    TABLOID_INFO report;
    report.noticeMutual = {310};
    angels->PlayAngelShowArma(&report);
    EXPECT_EQ(a->getState() & VillagerBase::kFieldBits, 0x11u);
}

}  // namespace
}  // namespace villager_test
