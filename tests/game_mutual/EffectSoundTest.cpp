// Effects and sounds an object's script starts, and the rozuz cries and damage sounds of a trap.
#include "tests/game_mutual/MutualFixture.h"

#include "Common/NewFileReadSLK.h"
#include "GameRender/Effect/EffectDataMgr.h"
#include "GameRender/Effect/EffectPlayMgr.h"
#include "engine/MessageBox.h"
#include "tests/common_table/SylkText.h"

namespace mutual_test {
namespace {

// Sets up a one-bone looping armature, a table with two effects that use it, and a player that
// draws on the fixture's view. Tests start effects and sounds through script calls or object
// methods, then look at the player's entries or at the sounds and stops the test object recorded.
class EffectSoundTest : public MutualFixture {
protected:
    void SetUp() override {
        MutualFixture::SetUp();
        put("game_field/arma/effect/spark.ExportJson",
            R"({"format": "isogame-armature", "version": 1,
 "textures": [], "armatures": [{"name": "spark", "bones": [{"name": "root", "displays": []}]}],
 "animations": [{"name": "spark",
   "movements": [{"name": "burst", "frames": 20, "loop": true}]}]})");
        effects = new EffectDataMgr;
        engine::clearMessageBoxes();
        // Effect 501 has an offset of its own, (1, 1, 0), which is added to the place it is played
        // at; the second effect has none.
        const std::vector<std::vector<std::string>> rows = {
            {"id", "renderType", "space", "cleanType", "funcBits", "armaName", "movName", "initScale", "initPos",
             "initFace", "plays", "life", "shader"},
            {"effect id"},
            {"=501", "=0", "=0", "=0", "=0", "spark", "burst", "", "1,1,0", "=0", "=0", "=0", ""},
            {"=10001", "=0", "=0", "=0", "=0", "spark", "burst", "", "", "=0", "=0", "=0", ""},
        };
        std::string text = "UTF8" + sylk_text::fromGrid(rows);
        NewFileReadSLK t;
        ASSERT_TRUE(t.GetInfoFromMemory(text.data(), unsigned(text.size())));
        ASSERT_TRUE(effects->loadFromTable(t));
        player = EffectPlayMgr::getInstance();
        player->setSpaceRef(view, nullptr, nullptr);
    }
    void TearDown() override {
        // A playing effect points to its table data, so the player goes before the data manager,
        // and both go before the base fixture is torn down.
        EffectPlayMgr::destoryInstance();
        EffectDataMgr::destoryInstance();
        MutualFixture::TearDown();
    }
    // A missing effect or node gives (-1, -1), so the comparison fails instead of reading through
    // a null pointer.
    engine::Vec2 placeOf(int32_t instance) {
        EffectDataP* e = player->find(instance);
        return e && e->node ? e->node->getPosition() : engine::Vec2(-1, -1);
    }

    EffectDataMgr* effects = nullptr;
    EffectPlayMgr* player = nullptr;
};

// A z of -10000 means no position, and an all-zero position means the object's own, so the map
// origin cannot be asked for as a point. With the object at (3, 4, 0), zero gives (4, 5, 0) once
// the effect's offset is added; the point (6, 2, 0) gives (7, 3, 0).
TEST_F(EffectSoundTest, EffectsPlayAtTheirPlaceTheObjectOrTheGivenPoint) {
    TestMutual* o = object(1, &type(0), LocRf3(3, 4, 0));
    struct Case {
        LocRf3 pos;
        LocRf3 expect;  // where the node stands, the effect's own offset included
    };
    const Case cases[] = {
        {{0, 0, -10000}, {1, 1, 0}},  // no position: the effect's own place
        {{0, 0, 0}, {4, 5, 0}},       // the object's position
        {{6, 2, 0}, {7, 3, 0}},
    };
    for (const Case& c : cases) {
        int32_t instance = 0;
        ASSERT_TRUE(callMixed(o, "iEffectController", "IFFF", {501, c.pos.x, c.pos.y, c.pos.z}, {}, &instance));
        ASSERT_GT(instance, 0);
        EXPECT_EQ(o->m_iLastEffectID, instance);
        EXPECT_EQ(player->find(instance)->playReason, 1);
        const engine::Vec2 at = view->convert_LocRf3_to_PosL(c.expect);
        EXPECT_FLOAT_EQ(placeOf(instance).x, at.x);
        EXPECT_FLOAT_EQ(placeOf(instance).y, at.y);
    }
    // An id below 1 stops the last effect; an unknown id plays nothing.
    const int32_t last = o->m_iLastEffectID;
    EXPECT_EQ(o->setEffect(0, LocRf3()), -1);
    EXPECT_EQ(player->find(last)->state, EffectDataP::kStopped);
    EXPECT_EQ(o->m_iLastEffectID, -1);
    EXPECT_EQ(o->setEffect(777, LocRf3(1, 1, 0)), -1);
    // A site that does not exist plays nothing.
    int32_t instance = 0;
    // The call itself succeeds; the failure shows only in the returned instance, -1.
    ASSERT_TRUE(call(o, "iEffectTargetSite", "II", {501, 12}, &instance));
    EXPECT_EQ(instance, -1);
}

// The manager remembers one empty-tap effect. A second tap stops the first and stores the new
// instance; the stopped one can still be found by its number here, with its state changed.
TEST_F(EffectSoundTest, AnEmptyTapStopsThePreviousEmptyTapEffect) {
    mgr->showEmptyClickEffect(LocRf3(1, 2, 0));
    const int32_t first = mgr->getEmptyTapEffect();
    ASSERT_GT(first, 0);
    EXPECT_EQ(player->find(first)->data->id, MutualObjMgr::kEmptyTapEffect);
    mgr->showEmptyClickEffect(LocRf3(3, 2, 0));
    EXPECT_NE(mgr->getEmptyTapEffect(), first);
    EXPECT_EQ(player->find(first)->state, EffectDataP::kStopped);
    const engine::Vec2 at = view->convert_LocRf3_to_PosL(LocRf3(3, 2, 0));
    EXPECT_FLOAT_EQ(placeOf(mgr->getEmptyTapEffect()).x, at.x);
}

// Both script calls share the object's single sound handle, so the horn stops the bell's handle 17
// and then stores 18. A stop that is not accepted is only logged; the new sound starts all the
// same.
TEST_F(EffectSoundTest, ASecondSoundStopsTheFirst) {
    TestMutual* o = object(1, &type(0));
    ASSERT_TRUE(call(o, "nEffectSound", "S", {}, nullptr, {"bell"}));
    EXPECT_TRUE(o->stops.empty());
    EXPECT_EQ(o->m_soundHandle, 17);
    o->stopAccepted = false;
    ASSERT_TRUE(call(o, "nNPCTrackSound", "S", {}, nullptr, {"horn"}));
    EXPECT_EQ(o->stops, std::vector<int>{17});
    EXPECT_EQ(o->sounds, (std::vector<std::string>{"bell", "horn"}));
    EXPECT_EQ(o->m_soundHandle, 18);
    EXPECT_TRUE(logged("sd shortly life! v: 1"));
}

// The damage sound must come before the cry, and both must be heard once although the broadcast
// runs twice after the kill. The group bit wins over gender, so several victims with the male bit
// give die_group alone. Without a victim the only sound is the miss.
TEST_F(EffectSoundTest, RozuzCriesAndDamageSoundsOfATrap) {
    struct Case {
        const char* what;
        int16_t victims;  // the bits the rozuz handling adds (8 | gender), 0: no kill
        std::vector<std::string> sounds;
    };
    const Case cases[] = {
        {"one woman", MutualObj::kLifeBooked | MutualObj::kLifeFemale, {"_DmgHit_7", "die_woman"}},
        {"one man", MutualObj::kLifeBooked | MutualObj::kLifeMale, {"_DmgHit_7", "die_man"}},
        {"several", MutualObj::kLifeBooked | MutualObj::kLifeGroup | MutualObj::kLifeMale, {"_DmgHit_7", "die_group"}},
        {"no kill", 0, {"_DmgMiss_7"}},
    };
    const ArmaData& trapType = type(0, 7);
    int id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestMutual* trap = object(id++, &trapType);
        trap->aoState(1, 0, 1);
        trap->FrameCheckState();
        trap->aoState(0x40, 0, 0);  // the damage area goes on: armed
        trap->FrameCheckState();
        EXPECT_EQ(trap->m_iLifeSESign, MutualObj::kLifeArmed);
        trap->GridBoardcast(0);
        EXPECT_TRUE(trap->sounds.empty());
        // Stands in for the kill handling: the victim bits are added to the armed bit, not put in
        // its place.
        trap->m_iLifeSESign |= c.victims;
        trap->GridBoardcast(0);
        trap->GridBoardcast(0);     // a cry plays once
        // Switching the area off ends the round and returns the sign to idle, whether or not
        // anyone was hit.
        trap->aoState(0, 0x40, 0);  // the damage area goes off
        trap->FrameCheckState();
        EXPECT_EQ(trap->sounds, c.sounds);
        EXPECT_EQ(trap->m_iLifeSESign, MutualObj::kLifeIdle);
    }
}

}  // namespace
}  // namespace mutual_test
