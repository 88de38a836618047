/*
 * Runs a BattleRecord through kills, soul pairs, weather, snapshots and small helpers, and checks
 * its own state and what it writes to the stage model. A kill's score waits in soulCaches under
 * the id of its soul. It moves to the model's completed totals when that soul's life ends, at once
 * if there is no soul, or through GatherSouls. The actors log the interrupts sent to them, which
 * is how the tests follow a soul from its appearance to its collection.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "GameLogic/ArmaDataMgr.h"
#include "Protocol/SaveRecords.h"
#include "tests/stage_controller/ControllerFixture.h"

using namespace controller_test;

namespace {

using Interrupt = TestActor::Interrupt;

class Controller : public ControllerFixture {
protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        makeController();
        controller->setDialogUI(view, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &souls);
    }
    // A rozuz of the victim booked as the villager manager does it, with its soul (or none).
    void rozuz(TestActor* victim, int soulId) {
        // The kill comes before the match because SoulMatch stores the score of the kill just
        // booked; without one it stores 0, as the snapshot test shows.
        controller->RuinObjDialog(victim, BattleRecord::kRuinRozuz, nullptr);
        controller->SoulMatch(victim->m_mutualObjID, soulId);
    }
    TestActor* soulActor(int id) {
        TestActor* s = placed(id);
        s->deliver = false;
        return s;
    }
    DeadSoulMgr souls;
};

}  // namespace

TEST_F(Controller, SoulPairsFromRozuzToCollection) {
    TestActor* dead = placed(11, {3.f, 4.f, 0.f});
    TestActor* soul = soulActor(90000101);
    rozuz(dead, soul->m_mutualObjID);
    EXPECT_EQ(model->m_nLastKillScore, 300);
    // One map holds both halves of a pair: the victim's id leads to the soul's id, and the soul's
    // id to the waiting score with its sign turned.
    EXPECT_EQ(controller->soulCaches(), (std::map<int32_t, int32_t>{{11, 90000101}, {90000101, -300}}));
    EXPECT_EQ(model->m_nCompleteKill, 0) << "the kill counts only when the soul is collected";

    // The body goes: the soul shows at it.
    controller->RuinObjDialog(dead, BattleRecord::kRuinBodyRemoved, nullptr);
    // The third number is the body the soul belongs to. The fourth tells the occasions apart: 1
    // for a removed body, 2 for a landing, 3 for AppearSoul.
    EXPECT_EQ(soul->interrupts, (std::vector<Interrupt>{{17, 1, 11, 1}}));
    EXPECT_EQ(souls.souls(), (std::list<int32_t>{90000101}));
    EXPECT_EQ(model->m_nBeExtinct, 0);

    // Its flight landed: the script hears it, then ends the soul's life.
    controller->PushSoul(soul, -1);
    EXPECT_EQ(soul->interrupts.back(), (Interrupt{17, 1, 0, 2}));
    controller->RuinObjDialog(soul, BattleRecord::kRuinLifeEnd, nullptr);
    EXPECT_EQ(model->m_nCompleteKill, 1);
    EXPECT_EQ(model->m_iCompleteScore, 300);
    EXPECT_TRUE(controller->soulCaches().empty());

    // Any other object's life end books no soul.
    controller->RuinObjDialog(placed(12), BattleRecord::kRuinLifeEnd, nullptr);
    EXPECT_EQ(model->m_nCompleteKill, 1);
}

TEST_F(Controller, SoulPairEdgePaths) {
    // No soul: the kill's score is collected at once.
    rozuz(placed(11), -1);
    EXPECT_EQ(model->m_nCompleteKill, 1);
    EXPECT_EQ(model->m_iCompleteScore, 300);
    EXPECT_TRUE(controller->soulCaches().empty());

    // A body without its pair books only its removal.
    TestActor* other = placed(12);
    controller->RuinObjDialog(other, BattleRecord::kRuinRozuz, nullptr);
    // Read first instead of assuming a value, since the body of actor 11 was never removed; only
    // the difference of one matters here.
    const int16_t lying = model->m_nBeExtinct;
    controller->RuinObjDialog(other, BattleRecord::kRuinBodyRemoved, nullptr);
    EXPECT_EQ(model->m_nBeExtinct, lying - 1);
    EXPECT_TRUE(souls.souls().empty());

    // A pair whose soul is not on the stage shows nothing and stays.
    TestActor* lost = placed(13);
    rozuz(lost, 777);
    controller->RuinObjDialog(lost, BattleRecord::kRuinBodyRemoved, nullptr);
    EXPECT_EQ(controller->soulCaches().count(13), 1u);

    // The soul's script asks to be shown at its dead actor.
    TestActor* dead = placed(14);
    TestActor* soul = soulActor(90000102);
    rozuz(dead, soul->m_mutualObjID);
    // The call is given only the soul's id, so actor 14 has to be found from the pairs. Erasing
    // that entry is what makes the second call do nothing.
    controller->AppearSoul(soul->m_mutualObjID);
    EXPECT_EQ(soul->interrupts, (std::vector<Interrupt>{{17, 1, 14, 3}}));
    EXPECT_EQ(controller->soulCaches().count(14), 0u);
    controller->AppearSoul(soul->m_mutualObjID);
    EXPECT_EQ(soul->interrupts.size(), 1u) << "shown once";
}

TEST_F(Controller, GatherSoulsOnAClearedStage) {
    rozuz(placed(11), 90000101);
    rozuz(placed(12), 90000102);
    model->m_nStageState = 10;
    // Neither soul has an actor on the stage: the booking works from the map alone, 300 + 300 =
    // 600.
    controller->GatherSouls();
    EXPECT_EQ(model->m_nCompleteKill, 2);
    EXPECT_EQ(model->m_iCompleteScore, 600);
    EXPECT_TRUE(controller->soulCaches().empty());
    controller->GatherSouls();
    EXPECT_EQ(model->m_nCompleteKill, 2) << "nothing left to book";
}

// The counter packs two counts: a shown soul adds 1, and a step adds 256 while the counter is not
// 0. The first round gives 1 + 256 = 257, the third 3 * 256 + 3 = 771. The next step still finds
// 771 and makes it 1027, and the one after that finds 1027 and clears it.
TEST_F(Controller, ThreeSoulsShareOneGroupSound) {
    std::vector<int16_t> counts;
    for (int i = 0; i < 3; ++i) {
        TestActor* dead = placed(20 + i);
        rozuz(dead, soulActor(90000200 + i)->m_mutualObjID);
        controller->RuinObjDialog(dead, BattleRecord::kRuinBodyRemoved, nullptr);
        controller->UpdateStep(1.f);
        counts.push_back(controller->soulSoundCount());
    }
    for (int i = 0; i < 4; ++i) {
        controller->UpdateStep(1.f);
        counts.push_back(controller->soulSoundCount());
    }
    // The sound plays on the step that finds the counter past 1023, which sets it to 0.
    EXPECT_EQ(counts, (std::vector<int16_t>{257, 514, 771, 1027, 0, 0, 0}));
}

TEST_F(Controller, WeatherStartStopAndRestore) {
    controller->setWeather("start", 2, 45);
    controller->setWeather("start", 16, 1);
    // The value 3 sets both low bits of the mask but writes its argument to slot 0 alone, so slot
    // 1 still holds 45.
    controller->setWeather("start", 3, 7);  // odd: slot 0
    EXPECT_EQ(controller->getWeatherBits(), 2 | 16 | 3);
    EXPECT_EQ(controller->getWeatherArg(1), 45);
    EXPECT_EQ(controller->getWeatherArg(4), 1);
    EXPECT_EQ(controller->getWeatherArg(0), 7);
    controller->setWeather("stop", 16, 0);
    EXPECT_EQ(controller->getWeatherBits(), 2 | 3);

    // Acid rain needs its object on the map; for an unknown id nothing is kept.
    ArmaData type;
    type.collideLocRect = LocRect(-1, -1, 3, 3);
    TestActor* tank = placed(31, {5.f, 5.f, 0.f});
    tank->m_pArmaData = &type;
    controller->setWeather("start", 8, 999);
    EXPECT_EQ(controller->getWeatherBits() & 8, 0);
    controller->setWeather("start", 8, 31);
    EXPECT_EQ(controller->getWeatherBits() & 8, 8);
    EXPECT_EQ(controller->getWeatherArg(3), 31);

    // The snapshot keeps the bits and arguments; a restore starts them again.
    auto infos = std::make_unique<pelmobile::City_Serialize_Infos>();
    controller->Serialization(infos.get());
    EXPECT_EQ(infos->stBattle_record_infos.weatherCaches[0], 2 | 3 | 8);
    // -1 has every bit set, so one stop empties the mask and what follows can only come from the
    // snapshot.
    controller->setWeather("stop", -1, 0);
    EXPECT_EQ(controller->getWeatherBits(), 0);
    controller->Deserialization(infos.get());
    EXPECT_EQ(controller->getWeatherBits(), 2 | 3 | 8);
    EXPECT_EQ(controller->getWeatherArg(1), 45);

    EXPECT_EQ(BattleRecord::WeatherSlot(0), -1);
    EXPECT_EQ(BattleRecord::WeatherSlot(32), 5);
    EXPECT_EQ(BattleRecord::WeatherSlot(256), -1);
}

TEST_F(Controller, SnapshotKeepsPairsAndFirstHundred) {
    // 60 pairs make 120 entries, of which the snapshot holds 100 in key order: the victims 100 to
    // 159 fill places 0 to 59, then 40 souls follow, ending at 90000300 + 39. The entries of the
    // last 20 souls are left out.
    for (int i = 0; i < 60; ++i) controller->SoulMatch(100 + i, 90000300 + i);
    auto infos = std::make_unique<pelmobile::City_Serialize_Infos>();
    controller->Serialization(infos.get());
    const pelmobile::Battle_Record_Infos& r = infos->stBattle_record_infos;
    ASSERT_EQ(r.iBattleRecord_soulCaches_size, 100);
    EXPECT_EQ(r.astBattleRecord_soulCaches[0].iKey, 100);
    EXPECT_EQ(r.astBattleRecord_soulCaches[99].iKey, 90000339);

    makeController();
    controller->Deserialization(infos.get());
    EXPECT_EQ(controller->soulCaches().size(), 100u);
    EXPECT_EQ(controller->soulCaches().at(90000300), 0);
}

// A valid seq picks the piece; otherwise a valid chapter does, counted from 0; otherwise the first
// piece is taken. Chapter 4 does not wrap round to "b": it is out of range and gives "a".
TEST_F(Controller, DialogPieceByIndexAndChapter) {
    struct Case {
        int seq, chapter;
        const char* want;
    } cases[] = {{0, 0, "a"}, {2, 0, "c"}, {5, 1, "b"}, {5, 4, "a"}, {-1, 2, "c"}, {-1, -3, "a"}};
    for (const Case& c : cases)
        EXPECT_EQ(BattleRecord::DialogPiece("a|b|c", c.seq, c.chapter), c.want)
            << "seq " << c.seq << " chapter " << c.chapter;
    EXPECT_EQ(BattleRecord::DialogPiece("", 0, 0), "");
}

TEST_F(Controller, HeartsAndReplicaChains) {
    // The second argument is a change and the result is kept between calls, so the order matters:
    // 3, then 2, then 3 again.
    EXPECT_EQ(controller->RuinHpState(1, 0), 3);
    EXPECT_EQ(controller->RuinHpState(1, -1), 2);
    EXPECT_EQ(controller->RuinHpState(1, 1), 3);

    TestActor* a = placed(41);
    TestActor* b = placed(42);
    TestActor* c = placed(43);
    EXPECT_EQ(controller->RecursiveClone(c), -1);
    a->m_replica = 42;
    b->m_replica = 43;
    EXPECT_EQ(controller->RecursiveClone(a), 43);
    // Only the return matters here; which id a loop ends on is left open.
    c->m_replica = 41;  // a loop ends
    EXPECT_NE(controller->RecursiveClone(a), -1);
}

TEST_F(Controller, RaisedPointToTheGroundUnderItsPixel) {
    LocRf3 p{2.f, 3.f, 1.5f};
    const PosL pixel = view->convert_LocRf3_to_PosL(p);
    controller->ConvertRf3toRf2(p);
    EXPECT_EQ(p.z, 1.5f) << "z is left as it was";
    const PosL ground = view->convert_LocRf3_to_PosL(LocRf3{p.x, p.y, 0.f});
    EXPECT_NEAR(ground.x, pixel.x, 0.01f);
    EXPECT_NEAR(ground.y, pixel.y, 0.01f);
    // Guards the two checks above: if the view ignored height, they would pass even for a function
    // that changed nothing.
    EXPECT_TRUE(p.x != 2.f || p.y != 3.f) << "a raised point lands elsewhere on the ground";

    LocRf3 flat{2.f, 3.f, 0.f};
    controller->ConvertRf3toRf2(flat);
    EXPECT_NEAR(flat.x, 2.f, 1e-4f);
    EXPECT_NEAR(flat.y, 3.f, 1e-4f);
}
