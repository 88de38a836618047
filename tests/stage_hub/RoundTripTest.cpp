// The stage snapshot on the fixture stage, through the player record's snapshot file and the
// hub's own set-up: what a stage saves comes back, and a snapshot that does not unpack starts the
// stage fresh.
#include <cstring>
#include <memory>
#include <string>

#include "GameLogic/AngelMgr.h"
#include "GameLogic/JetGeneratorMgr.h"
#include "GameLogic/MutualCompositeMgr.h"
#include "GameLogic/MutualObj.h"
#include "GameLogic/MutualObjMgr.h"
#include "Protocol/SaveRecords.h"
#include "Record/InstantSave.h"
#include "Record/InstantSaveRoot.h"
#include "engine/LuaEngine.h"
#include "tests/save_records/RecordWalk.h"
#include "tests/support/FixtureStage.h"

namespace fixture_stage {
namespace {

using pelmobile::City_Serialize_Infos;
using Root = std::unique_ptr<City_Serialize_Infos>;

// The offset of the first byte where two records differ, -1 when they are equal.
template <class T>
long firstDiff(const T& a, const T& b) {
    const auto* p = reinterpret_cast<const unsigned char*>(&a);
    const auto* q = reinterpret_cast<const unsigned char*>(&b);
    for (size_t i = 0; i < sizeof(T); ++i)
        if (p[i] != q[i]) return long(i);
    return -1;
}

class RoundTrip : public FixtureStageTest {
protected:
    Root save() {
        auto r = std::make_unique<City_Serialize_Infos>();
        r->construct();
        EXPECT_TRUE(city->Serialization(r.get()));
        return r;
    }
    // Packs the root and stores it as the stage's snapshot file, as the boot task does.
    void store(const City_Serialize_Infos& root) {
        std::unique_ptr<unsigned char[]> buffer(new unsigned char[instant_save::kBufferSize]);
        int rc = 0;
        const unsigned size = instant_save::packRoot(root, buffer.get(), &rc);
        ASSERT_NE(size, 0u) << "pack: " << rc;
        ASSERT_TRUE(record->TriggerInstantSave(buffer.get(), size)) << [this] {
            std::string t;
            for (auto& l : logLines) t += l + "\n";
            return t;
        }();
    }
    static void lua(const char* code) { engine::LuaEngine::getInstance()->executeString(code); }
    VillagerMgr* vm() { return city->getVillagerMgr(); }
};

TEST_F(RoundTrip, ARestoredStageSavesAnEqualRecord) {
    ASSERT_TRUE(startStage());
    // Two clones, made by the clone queue in the step.
    const int soul = vm()->PushInCloneList(VillagerMgr::kSoulTemplate, -1, 0);
    const int sacrifice = vm()->PushInCloneList(VillagerMgr::kSacrificeSoulTemplate, -1, 4);
    ASSERT_GT(soul, 0);
    ASSERT_GT(sacrifice, 0);
    vm()->SetParaInClone(soul, 6);
    steps(1);
    ASSERT_NE(city->getMutualObjMgr()->find(soul), nullptr);
    ASSERT_NE(city->getMutualObjMgr()->find(sacrifice), nullptr);
    // Queued triggers, a bind, a pending tip on the trap, two building groups, the script state.
    actor(kWalker)->TriggerOccur(5, 30, kTrap, nullptr, 7);
    actor(kTrap)->TriggerOccur(13, 45, kWalker, nullptr, 0);
    MutualObj* trap = city->getMutualObjMgr()->find(kTrap);
    city->getMutualObjMgr()->getCompositeMgr()->AddLink(trap, kWalker, LocRf3(1.f, 0.f, 0.f), true);
    city->JackarooTipProcess(trap, 12);
    city->buildingGroupFresh(1, 1);
    city->buildingGroupFresh(2, 2);
    lua("fixture_stage_state = 'two souls and a bind'");

    Root saved = save();
    const pelmobile::Villager_Mgr_Serialize_Infos& actors = saved->stVillager_mgr_infos;
    EXPECT_EQ(actors.iVVillagers_size, 6) << "walker, trap, two templates, two clones";
    EXPECT_EQ(actors.iVJetDelayInfo_size, 2);
    EXPECT_EQ(saved->stMutualComposite_mgr_infos.nMutualBind_infos_size, 2) << "the bind, from each side";
    EXPECT_EQ(saved->nM_iPhaseJackaroo, 12);
    EXPECT_EQ(saved->iM_pVillJackaroo, kTrap);
    EXPECT_EQ(saved->iMvBuildingStates_size, 2);
    EXPECT_STREQ(saved->szLua_data, "two souls and a bind");
    EXPECT_EQ(saved->stGameClock_infos.iStartMin, -1) << "no HUD: a clock's starting values";
    EXPECT_EQ(saved->stGameClock_infos.iObjVar8, -1);
    store(*saved);

    lua("fixture_stage_state = nil");
    advance(5000);  // the app in the background: timers are saved relative to the game tick
    scene->hubCalls().clear();
    ASSERT_TRUE(restartStage());
    EXPECT_FALSE(record->instantRestorePending()) << "the second pass let go of the record";
    for (int id : {soul, sacrifice}) {
        MutualObj* clone = city->getMutualObjMgr()->find(id);
        ASSERT_NE(clone, nullptr) << id;
        EXPECT_EQ(vm()->FindVillByID(id), clone);
        EXPECT_TRUE(clone->IsReplica());
    }
    EXPECT_EQ(city->getMutualObjMgr()->find(soul)->getReplicaID(), VillagerMgr::kSoulTemplate);
    EXPECT_EQ(city->getMutualObjMgr()->find(sacrifice)->m_iTypeID, 4);
    EXPECT_EQ(global("(fixture_stage_state == 'two souls and a bind') and 1 or 0"), 1.0) << "the script state is back";
    EXPECT_EQ(scene->hubCalls(),
              (std::vector<std::string>{"showBuildingGroupByManualOpt 1 1", "showBuildingGroupByManualOpt 2 2"}));
    EXPECT_EQ(city->getPendingTip(), -1) << "the saved tip ended at once";

    // Saved again: the same record, but for the tip that ended (its object's interrupt 11 now
    // waits one step in the queue).
    Root again = save();
    saved->nM_iPhaseJackaroo = -1;
    saved->iM_pVillJackaroo = 0;
    pelmobile::Villager_Mgr_Serialize_Infos& expected = saved->stVillager_mgr_infos;
    ASSERT_EQ(again->stVillager_mgr_infos.iVJetDelayInfo_size, 3);
    const pelmobile::Jet_Delay_Info& tipEnd = again->stVillager_mgr_infos.astVJetDelayInfo[2];
    EXPECT_EQ(tipEnd.iJetId, kTrap);
    EXPECT_EQ(tipEnd.iArg1, 11);
    EXPECT_EQ(tipEnd.iEvtID, 12);
    expected.astVJetDelayInfo[expected.iVJetDelayInfo_size++] = tipEnd;
    recordwalk::clearPresence(*saved);
    recordwalk::clearPresence(*again);
    for (int32_t i = 0; i < expected.iVVillagers_size; ++i)
        EXPECT_EQ(firstDiff(expected.astVVillagers[i], again->stVillager_mgr_infos.astVVillagers[i]), -1)
            << "actor " << expected.astVVillagers[i].iCharID;
    EXPECT_EQ(firstDiff(expected, again->stVillager_mgr_infos), -1);
    EXPECT_EQ(firstDiff(saved->stStage_mgr_infos, again->stStage_mgr_infos), -1);
    EXPECT_EQ(firstDiff(saved->stBattle_record_infos, again->stBattle_record_infos), -1);
    EXPECT_EQ(firstDiff(saved->stAngel_mgr_infos, again->stAngel_mgr_infos), -1);
    EXPECT_EQ(firstDiff(saved->stMutualComposite_mgr_infos, again->stMutualComposite_mgr_infos), -1);
    EXPECT_EQ(firstDiff(*saved, *again), -1);
}

TEST_F(RoundTrip, UpdateListsComeBackWithAnActorInBothAndAnAngel) {
    ASSERT_TRUE(startStage());
    Root saved = save();
    pelmobile::Villager_Mgr_Serialize_Infos& actors = saved->stVillager_mgr_infos;
    // The walker in both lists, the angel and the generator in the always-update list, and an
    // id that names nothing.
    actors.iVAceVillages_size = 0;
    for (int id : {kWalker, kAngel, kGenerator, 999}) actors.vAceVillages[actors.iVAceVillages_size++] = id;
    actors.iVDspVillages_size = 0;
    for (int id : {kWalker, 998}) actors.vDspVillages[actors.iVDspVillages_size++] = id;
    store(*saved);

    // Set up again, up to the first pass only: no step has merged the lists yet.
    stopNodes();
    city->CleanGame();
    dropNodes();
    ASSERT_EQ(city->GameStart(scene), 1);
    ASSERT_EQ(city->VillObjStart(), 1);
    ASSERT_EQ(city->ArmaObjStart(), 1);
    EXPECT_EQ(vm()->getAceList().count(kWalker), 1u);
    EXPECT_EQ(vm()->getDspList().count(kWalker), 1u);
    EXPECT_EQ(vm()->getAceList().count(kAngel), 1u);
    EXPECT_EQ(vm()->getAceList().at(kAngel), city->getAngelMgr()->FindVillByID(kAngel));
    EXPECT_EQ(vm()->getAceList().count(kGenerator), 1u);
    EXPECT_EQ(vm()->getAceList().count(999), 0u);
    EXPECT_EQ(vm()->getDspList().count(998), 0u);
    city->Deserialization_Delay();
}

TEST_F(RoundTrip, ASnapshotThatDoesNotUnpackStartsTheStageFresh) {
    ASSERT_TRUE(startStage());
    city->buildingGroupFresh(1, 2);
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[instant_save::kMinFileSize + 64]);
    std::memset(buffer.get(), 0xA5, instant_save::kMinFileSize + 64);
    ASSERT_TRUE(record->TriggerInstantSave(buffer.get(), instant_save::kMinFileSize + 64));
    actor(kTrap)->getArma()->setLocRf3(LocRf3(5.f, 5.f, 0.f));
    logLines.clear();
    ASSERT_TRUE(restartStage());
    EXPECT_TRUE(logged("does not unpack"));
    EXPECT_FALSE(record->instantRestorePending());
    EXPECT_EQ(record->instantSnapStage(), 0) << "the snapshot is gone";
    // The objects were placed from the table, as on a first entry.
    ASSERT_NE(actor(kTrap)->getArma(), nullptr);
    EXPECT_EQ(actor(kTrap)->getArma()->getLocRf3(), LocRf3(-2.5f, 0.5f, 0.f));
    EXPECT_EQ(vm()->getCloneList().size(), 0u);
    EXPECT_TRUE(city->isStarted());
}

}  // namespace
}  // namespace fixture_stage
