// The main-line sample stage saved in play and restored through the player record's snapshot
// file and the hub's own set-up, and the same play twice giving the same snapshot.
#include <cstring>
#include <memory>

#include "Common/PlatRandom.h"
#include "Protocol/SaveRecords.h"
#include "Record/InstantSave.h"
#include "Record/InstantSaveRoot.h"
#include "tests/sample_stages/SampleStage.h"
#include "tests/save_records/RecordWalk.h"

namespace sample_stage {
namespace {

using pelmobile::City_Serialize_Infos;
using Root = std::unique_ptr<City_Serialize_Infos>;

class MeadowSnapshot : public SampleStage {
protected:
    void SetUp() override {
        SampleStage::SetUp();
        ASSERT_TRUE(start(8));
    }
    Root save() {
        auto r = std::make_unique<City_Serialize_Infos>();
        r->construct();
        EXPECT_TRUE(city->Serialization(r.get()));
        return r;
    }
    std::vector<unsigned char> pack(const City_Serialize_Infos& root) {
        std::vector<unsigned char> buffer(instant_save::kBufferSize);
        int rc = 0;
        buffer.resize(instant_save::packRoot(root, buffer.data(), &rc));
        EXPECT_FALSE(buffer.empty()) << "pack: " << rc;
        return buffer;
    }
    // Twenty seconds of play: a rake armed, its wanted victim's soul collected, the clock two
    // hours on.
    void play() {
        steps(60);
        EXPECT_FALSE(tap(2001));
        EXPECT_TRUE(tap(2001));
        steps(60 * 19);
    }
};

TEST_F(MeadowSnapshot, ARestoredStageSavesWhatItWasAndCanStillBeCleared) {
    play();
    ASSERT_EQ(model->m_nCompleteKill, 1);
    Root saved = save();
    std::vector<unsigned char> packed = pack(*saved);
    ASSERT_TRUE(record->TriggerInstantSave(packed.data(), unsigned(packed.size())));
    EXPECT_EQ(record->instantSnapStage(), 8);

    platform::clock::advanceMicros(30'000'000);  // in the background: times are saved relative to the tick
    ASSERT_TRUE(reenter());
    EXPECT_FALSE(record->instantRestorePending()) << "the second pass let go of the record";
    EXPECT_EQ(model->m_nCompleteKill, 1);
    EXPECT_EQ(model->m_iCompleteScore, 1300);
    EXPECT_EQ(model->m_setCompleteWanted, std::set<int32_t>{1001});

    // Saved again at once: the stage model and the controller as they were, and each actor's
    // state, action, route and script variables. (A walker's can-act step comes back as 1 and its
    // node replays its movement from the start, as the restore rules have it.)
    Root again = save();
    recordwalk::clearPresence(*saved);
    recordwalk::clearPresence(*again);
    EXPECT_EQ(std::memcmp(&saved->stStage_mgr_infos, &again->stStage_mgr_infos, sizeof saved->stStage_mgr_infos), 0);
    EXPECT_EQ(
        std::memcmp(&saved->stBattle_record_infos, &again->stBattle_record_infos, sizeof saved->stBattle_record_infos),
        0);
    const auto& before = saved->stVillager_mgr_infos;
    const auto& after = again->stVillager_mgr_infos;
    ASSERT_EQ(after.iVVillagers_size, before.iVVillagers_size);
    for (int32_t i = 0; i < before.iVVillagers_size; ++i) {
        const auto& x = before.astVVillagers[i];
        const auto& y = after.astVVillagers[i];
        SCOPED_TRACE(x.iCharID);
        EXPECT_EQ(y.iCharID, x.iCharID);
        EXPECT_EQ(y.i_aoState, x.i_aoState);
        EXPECT_EQ(y.iAction, x.iAction);
        EXPECT_EQ(y.iTargetSite, x.iTargetSite);
        EXPECT_EQ(y.iSubState, x.iSubState);
        EXPECT_EQ(y.iRozuzType, x.iRozuzType);
        EXPECT_EQ(y.iTime_counter, x.iTime_counter);
        EXPECT_EQ(std::memcmp(y.linkSkillVar, x.linkSkillVar, sizeof x.linkSkillVar), 0);
        EXPECT_EQ(std::memcmp(&y.stArma_locrf3, &x.stArma_locrf3, sizeof x.stArma_locrf3), 0);
    }

    // The maid and the second rake are still there for the clear.
    EXPECT_FALSE(tap(2002));
    EXPECT_TRUE(tap(2002));
    ASSERT_GE(stepsUntil([&] { return model->m_nStageState == 10; }, 60 * 30), 0);
    EXPECT_EQ(model->m_nCompleteKill, 2);
    EXPECT_EQ(errorBoxes(), std::vector<std::string>{});
}

// Each play as a new launch would have it: the clock and the seeded generators start again.
TEST_F(MeadowSnapshot, OnePlayTwiceGivesTheSameSnapshot) {
    auto launch = [&] {
        platform::clock::useSimulated();
        _PlatTickInit();
        PlatRandomForgetSeeds();
        return reenter();
    };
    ASSERT_TRUE(launch());
    play();
    const std::vector<unsigned char> first = pack(*save());
    ASSERT_TRUE(launch());
    play();
    EXPECT_EQ(pack(*save()), first);
}

}  // namespace
}  // namespace sample_stage
