#include <functional>
#include <string>
#include <vector>

#include "tests/game_villagers/VillagerFixture.h"

using namespace villager_test;

namespace {

// An actor whose steps are recorded in one shared log, with a hook run inside its step.
class StepActor : public VillagerBase {
public:
    StepActor(int id, std::vector<int>& log) : m_log(log) {
        m_mutualObjID = id;
        SetCustomBorn(false);
    }
    bool UpdateAction() override {
        m_log.push_back(m_mutualObjID);
        if (onStep) onStep();
        return true;
    }
    std::function<void()> onStep;

private:
    std::vector<int>& m_log;
};

class ManagerTest : public VillagerFixture {
protected:
    StepActor* stepper(int id) {
        stepActors.push_back(std::make_unique<StepActor>(id, stepped));
        StepActor* a = stepActors.back().get();
        vm->modifyVillList(1, a);
        return a;
    }
    // Started (third field on) the way the state word does it: the always-update list.
    void start(VillagerBase* a) { a->aoState(0x10, 0, 1); }
    void stop(VillagerBase* a) { a->aoState(0, 0x10, 1); }
    static std::vector<int> ids(const std::map<int, VillagerBase*>& list) {
        std::vector<int> out;
        for (auto& [id, a] : list) out.push_back(id);
        return out;
    }
    void TearDown() override {
        VillagerFixture::TearDown();
        stepActors.clear();
    }

    std::vector<int> stepped;
    std::vector<std::unique_ptr<StepActor>> stepActors;
};

}  // namespace

TEST_F(ManagerTest, EachListedActorStepsOnceInAscendingIdAndListChangesCountFromTheNextStep) {
    StepActor* one = stepper(1);
    StepActor* two = stepper(2);
    StepActor* three = stepper(3);
    StepActor* five = stepper(5);
    vm->PushInMapList(one, 0);  // one-shot only
    start(two);
    start(three);
    vm->PushInMapList(three, 0);  // in both lists
    // Inside the first step, actor 1 starts actor 5 and stops actor 2.
    one->onStep = [&] {
        start(five);
        stop(two);
    };
    vm->UpdateStep();
    EXPECT_EQ(stepped, (std::vector<int>{1, 2, 3})) << "2 left during the pass and is still stepped";
    stepped.clear();
    one->onStep = nullptr;
    vm->UpdateStep();
    EXPECT_EQ(stepped, (std::vector<int>{3, 5})) << "the one-shot list is emptied by its step";
}

TEST_F(ManagerTest, AnActorRemovedFromTheStageLeavesEveryList) {
    StepActor* one = stepper(1);
    StepActor* two = stepper(2);
    start(one);
    start(two);
    vm->PushInMapList(two, 0);
    // Removed while the pass runs: not stepped (it may be gone already).
    one->onStep = [&] { vm->modifyVillList(-1, two); };
    vm->UpdateStep();
    EXPECT_EQ(stepped, (std::vector<int>{1}));
    EXPECT_EQ(ids(vm->getAceList()), (std::vector<int>{1}));
    EXPECT_TRUE(vm->getDspList().empty());
    EXPECT_EQ(vm->FindVillByID(2), nullptr);

    // Removing with 0, removing an absent id and adding a present id change nothing else.
    StepActor other(1, stepped);
    vm->modifyVillList(1, &other);
    EXPECT_EQ(vm->FindVillByID(1), one) << "a present id keeps its actor";
    vm->modifyVillList(0, &other);
    EXPECT_EQ(vm->FindVillByID(1), one) << "another actor under the same id is not removed";
    vm->modifyVillList(0, two);
    vm->modifyVillList(0, one);
    EXPECT_EQ(vm->FindVillByID(1), nullptr);
    EXPECT_TRUE(vm->getAceList().empty());
}

TEST_F(ManagerTest, EnteringAndLeavingTheMapMakesShowsAndHidesTheNode) {
    TestActor* a = bare(7);
    a->SetCustomBorn(false);
    // The initial state (mode 1): the node is made hidden at the origin, then shown at once.
    a->aoState(0x1, 0, 1);
    MapObjArmature* node = a->getArma();
    ASSERT_NE(node, nullptr) << "made through the play scene";
    EXPECT_TRUE(node->isVisible());
    EXPECT_EQ(node->getLocRf3(), LocRf3());
    EXPECT_TRUE(vm->getDspList().empty()) << "the initial state is silent";

    // Taken off the map with an action running: the action is reset, the node hidden and the
    // grid field cleared.
    a->aoState(0x400, 0, 1);
    a->m_iAction = VillagerMgr::kAct_Idle;
    a->m_dwActionTime = 99;
    a->m_iSection = 2;
    a->aoState(0, 0x1, 0);
    EXPECT_FALSE(node->isVisible());
    EXPECT_EQ(a->field(5), 0);
    EXPECT_EQ(a->m_dwActionTime, 0u);
    EXPECT_EQ(a->m_iSection, -1);
    EXPECT_EQ(ids(vm->getDspList()), (std::vector<int>{7}));

    // Back on the map outside the initial mode: the node shows when the change is handled.
    a->aoState(0x1, 0, 0);
    EXPECT_FALSE(node->isVisible()) << "waits for the pending change";
    a->FrameCheckState();
    EXPECT_TRUE(node->isVisible());
}

TEST_F(ManagerTest, StartingAndStoppingMovesTheActorInAndOutOfTheAlwaysList) {
    TestActor* a = bare(4);
    a->SetCustomBorn(true);
    script("born", "");
    a->SetLuaPath("born", nullptr);
    a->aoState(0x150, 0, 1);  // started, damage and effect areas on
    EXPECT_EQ(ids(vm->getAceList()), (std::vector<int>{4}));
    EXPECT_EQ(a->m_chSkipBornLua, 1) << "the born phase ran at once";
    a->aoState(0, 0x10, 0);
    EXPECT_TRUE(vm->getAceList().empty());
    EXPECT_EQ(a->field(3), 0);
    EXPECT_EQ(a->field(4), 0);

    // Other kinds do nothing.
    vm->PushInMapList(a, 64);
    vm->PushInMapList(a, 2);
    EXPECT_EQ(ids(vm->getDspList()), (std::vector<int>{4}));
    EXPECT_TRUE(vm->getAceList().empty());
}

TEST_F(ManagerTest, TerrorFreezesForItsStepsAndShowsOneMark) {
    TestActor* a = villager(1);
    a->m_iCarryItem = 4;
    a->m_iTerrifyStay = 3;
    std::vector<int> stays;
    std::vector<bool> frozen;
    MapObjArmature* node = a->getArma();
    for (int i = 0; i < 5; ++i) {
        frozen.push_back(vm->CheckTerrifyState(a));
        stays.push_back(a->m_iTerrifyStay);
        if (i == 0) {
            EXPECT_EQ(node->getCurrentActName(), "surprise_bathrobe");
            node->playActMov("walk", 1, -1, -1);
        }
    }
    EXPECT_EQ(frozen, (std::vector<bool>{true, true, true, false, false}));
    EXPECT_EQ(stays, (std::vector<int>{2, 1, -1, -1, -1}));
    EXPECT_EQ(node->getCurrentActName(), "walk") << "the surprise starts only on the first step";
    engine::Node* mark = node->getChildByTag(VillagerMgr::kSurpriseTag);
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(vm->usedMarkCount(), 1u);

    // A second terror while the mark shows adds none.
    a->m_iTerrifyStay = 2;
    EXPECT_TRUE(vm->CheckTerrifyState(a));
    EXPECT_EQ(vm->usedMarkCount(), 1u);
    EXPECT_EQ(node->getChildrenCount(), 1u);

    // The mark's movement completes: back to the pool, and reused by the next terror.
    vm->onSurpriseArmaCallfunc(static_cast<engine::Armature*>(mark), engine::MovementEventType::COMPLETE, "");
    EXPECT_EQ(node->getChildByTag(VillagerMgr::kSurpriseTag), nullptr);
    EXPECT_EQ(vm->freeMarkCount(), 1u);
    a->m_iTerrifyStay = 1;
    a->m_bInTerrify = false;
    EXPECT_TRUE(vm->CheckTerrifyState(a));
    EXPECT_EQ(node->getChildByTag(VillagerMgr::kSurpriseTag), mark);
    EXPECT_EQ(vm->freeMarkCount(), 0u);

    // A mark shown when the manager goes leaves its node with it.
    city->setVillagerMgr(nullptr);
    delete vm;
    vm = new VillagerMgr(scene);
    EXPECT_EQ(node->getChildByTag(VillagerMgr::kSurpriseTag), nullptr);

    // A dead actor is never frozen.
    a->m_iRozuzType = 0;
    a->m_iTerrifyStay = 5;
    EXPECT_FALSE(vm->CheckTerrifyState(a));
    EXPECT_EQ(a->m_iTerrifyStay, 0);
    EXPECT_FALSE(a->m_bInTerrify);
}

TEST_F(ManagerTest, AMissingTargetSiteIsChosenFarSitesFirst) {
    struct Case {
        const char* what;
        std::vector<float> hubs;  // distances along x from the actor
        int expected;             // index into hubs, -1 none
    } cases[] = {
        {"10, 40, 50: the nearest far one", {10.f, 40.f, 50.f}, 1},
        {"10, 20: the farthest near one", {10.f, 20.f}, 1},
        {"30 counts as near", {30.f, 31.f}, 1},
        {"30 and 5: farthest near", {5.f, 30.f}, 1},
        {"no hub", {}, -1},
    };
    int base = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        addSite(base, 7, {0.f, 0.f, 0.f}, 1);
        for (size_t i = 0; i < c.hubs.size(); ++i) {
            addSite(base + 1 + int(i), MapSiteNode::kTypeHub, {c.hubs[i], 0.f, 0.f}, 1);
            link(base, base + 1 + int(i));
        }
        buildSites();
        TestActor* a = villager(base);
        a->m_iAction = VillagerMgr::kAct_Runaway;
        a->m_iTargetSite = -1;
        a->m_iBeginSite = base;
        EXPECT_TRUE(vm->FillVillInfo(a));
        EXPECT_EQ(a->m_iTargetSite, c.expected < 0 ? -1 : base + 1 + c.expected);
        base += 100;
    }
}

TEST_F(ManagerTest, GoingToASiteTakesTheSitesKind) {
    addSite(1, 14, {0.f, 0.f, 0.f}, 1);
    addSite(2, MapSiteNode::kTypeHub, {3.f, 0.f, 0.f}, 1);
    buildSites();
    script("again", "s(\"linkSkillVar0\", 77)");
    TestActor* a = villager(5, {}, "again");
    struct Case {
        int target, action;
    } cases[] = {{1, 14}, {2, VillagerMgr::kAct_Move}};
    for (const Case& c : cases) {
        a->m_iAction = VillagerMgr::kAct_ToSite;
        a->m_iTargetSite = c.target;
        EXPECT_TRUE(vm->FillVillInfo(a));
        EXPECT_EQ(a->m_iAction, c.action);
    }
    // A site that does not exist: the action ends and the script is asked again.
    a->m_iAction = VillagerMgr::kAct_ToSite;
    a->m_iTargetSite = 42;
    EXPECT_FALSE(vm->FillVillInfo(a));
    EXPECT_EQ(a->m_linkSkillVar[0], 77);
    EXPECT_EQ(a->m_linkSkillVar[2], 1) << "one next-action phase";
}

TEST_F(ManagerTest, TheCleanUpScriptRunsWhenTheManagerGoes) {
    put("game_field/luaVill/_cleanStage.lua", R"(
cppZanRemoteCall("iLockCamera", "SF", "follow", 2.0)
cppZanRemoteCall("iCloneVill", "III", 90000001, -1, 0)
return 1)");
    // The hub has already forgotten the manager (its clean-up order), so the clone request finds
    // no manager and does nothing.
    city->setVillagerMgr(nullptr);
    delete vm;
    vm = new VillagerMgr(scene);
    ASSERT_EQ(battle.camera.size(), 1u);
    EXPECT_EQ(std::get<0>(battle.camera[0]), VillagerBase::kCleanStageId);
    EXPECT_EQ(std::get<1>(battle.camera[0]), 1);
}
