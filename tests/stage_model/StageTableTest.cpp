/*
 * Checks how a stage's table row turns into the fields of the running stage, and which rules
 * depend on that stage. A fixture test publishes rows with putTable, makes a save record with
 * makeRecord, then calls enter, which loads the stage into the shared model and hands back a
 * reference to it. The order matters, because loading reads both the table and the record. The
 * last test stands apart: it calls the video rule directly with plain arrays and needs no fixture.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/stage_model/StageFixture.h"

using namespace stage_fixture;

namespace {

using Sacrifices = std::map<int32_t, std::pair<int32_t, int32_t>>;

class StageTable : public StageTest {};

}  // namespace

TEST_F(StageTable, RowValuesAreCopiedOut) {
    // The first number of the kill cell is the target and the rest are milestones, so this one
    // gives target 30 and milestones 10, 20, 30. The repeated 30 is kept as a milestone.
    StageRow r = plainRow(2, "town", "30,10,20,30", "1001,1002");
    r.pic = std::string(300, 'p');
    r.music = std::string(120, 'm');
    // The fifth number is surplus: the area limit takes the first four.
    r.area = "-600,-400,600,400,77";
    // Hours load as ticks of one sixtieth: 1.5 * 60 = 90.
    r.hour = "=1.5";
    r.menu = "=501";
    r.air = "=502";
    r.shaders = "0,2,1";
    putTable({r});
    makeRecord();
    CStageInfoMgr& m = enter(2);

    // Overlong text is cut rather than refused: 300 characters come back as 254, and 120 as 99.
    EXPECT_EQ(std::string(m.getDescPic()), std::string(254, 'p'));
    EXPECT_EQ(std::string(m.getBGMSelect()), std::string(99, 'm'));
    EXPECT_STREQ(m.getDescAnime(), "anime_town");
    EXPECT_EQ(m.m_iMapId, 2);
    EXPECT_EQ(m.m_strStageName, "town");
    EXPECT_EQ(m.m_nKillTarget, 30);
    EXPECT_EQ(m.m_vKillMilestones, (std::vector<int16_t>{10, 20, 30}));
    EXPECT_EQ(m.m_vKillWanted, (std::vector<int32_t>{1001, 1002}));
    EXPECT_EQ(std::vector<int32_t>(m.m_aAreaLimit, m.m_aAreaLimit + 4), (std::vector<int32_t>{-600, -400, 600, 400}));
    EXPECT_EQ(m.m_nHourTicks, 90);
    EXPECT_EQ(m.m_nTimeLimit, 12);
    EXPECT_EQ(m.m_iMenuControlObj, 501);
    EXPECT_EQ(m.m_iAirCraft, 502);
    EXPECT_EQ(m.m_vShaderPresets, (std::vector<int16_t>{0, 2, 1}));
    // killCounts joins the two parts again, target first, in the order of the cell.
    EXPECT_EQ(m.killCounts(), (std::vector<int>{30, 10, 20, 30}));
    EXPECT_EQ(game_record_env::stageView(), &m);
}

// The kill target of an empty cell and a time limit of 0 load as they are; an hour whose ticks do
// not fit 16 bits is clamped.
TEST_F(StageTable, EdgeValuesOfTheNumbers) {
    struct Case {
        const char* hour;
        const char* kills;
        int16_t ticks, target;
        size_t milestones;
    };
    // By hour: 0.99 * 60 = 59.4 loads as 59, and 546 * 60 = 32760 still fits. 546.13 gives 32767.8
    // and stops at 32767, while -600 gives -36000 and stops at -32768.
    const Case cases[] = {
        {"=30", "", 1800, 0, 0},        {"=0.99", "8", 59, 8, 0},   {"=546.13", "0,5", 32767, 0, 1},
        {"=-600", "4,4", -32768, 4, 1}, {"=546", "1", 32760, 1, 0},
    };
    for (const Case& c : cases) {
        StageRow r = plainRow(4, "dock", c.kills);
        r.hour = c.hour;
        r.limit = "=0";
        putTable({r});
        makeRecord();
        // enter reuses a model that exists, so dropping it here keeps one case's fields from
        // passing for the next one's.
        model.reset();
        CStageInfoMgr& m = enter(4);
        EXPECT_EQ(m.m_nHourTicks, c.ticks) << c.hour;
        EXPECT_EQ(m.m_nKillTarget, c.target) << c.kills;
        EXPECT_EQ(m.m_vKillMilestones.size(), c.milestones) << c.kills;
        EXPECT_EQ(m.m_nTimeLimit, 0);
    }
}

TEST_F(StageTable, SacrificesPairTheirHalves) {
    struct Case {
        const char* vills;
        const char* souls;
        Sacrifices want;
    };
    // The souls cell holds the first values for the whole villager list, then the second values in
    // the same order. With villagers 7,9 and souls 1,2,10,20, villager 7 gets 1 and 10, and 9 gets
    // 2 and 20. A count that does not fit gives an empty map, not a partial one.
    const Case cases[] = {
        {"7,9", "1,2,10,20", {{7, {1, 10}}, {9, {2, 20}}}},
        {"7,9", "1,2,10", {}},  // the second values do not number 2
        {"7,9", "1", {}},
        {"", "1,2", {}},  // no villagers: every item pairs with nothing
        {"", "", {}},
        {"7,7", "1,2,10,20", {{7, {1, 10}}}},  // a repeated id keeps its first entry
    };
    makeRecord();
    for (const Case& c : cases) {
        StageRow r = plainRow(5, "snow");
        r.vills = c.vills;
        r.souls = c.souls;
        putTable({r});
        model.reset();
        CStageInfoMgr& m = enter(5);
        EXPECT_EQ(m.m_mSacrifices, c.want) << c.vills << " / " << c.souls;
    }
    // These lookups use the model left by the last case, which knows villager 7 alone, so that
    // case must stay last. The first value is returned and the second goes out through the
    // argument; -7 is a marker showing that a miss leaves the argument untouched.
    int32_t second = -7;
    EXPECT_EQ(model->CheckSacrifice(7, second), 1);
    EXPECT_EQ(second, 10);
    second = -7;
    EXPECT_EQ(model->CheckSacrifice(8, second), -1);
    EXPECT_EQ(second, -7);
}

TEST_F(StageTable, StageThreeBeforeItsGuideIsStageFourteen) {
    putTable({plainRow(3, "guided"), plainRow(14, "tutorial")});
    makeRecord(false);
    CStageInfoMgr& m = enter(3);
    EXPECT_EQ(m.m_iStageId, 14);
    EXPECT_EQ(m.m_strStageName, "tutorial");
    EXPECT_FALSE(m.IsMainLineStage());

    // The swap is decided on entry from this flag. The first entry also overwrote m_iStageId with
    // 14, so the second has to ask for 3 again; m still refers to the same model.
    record->getSysSave()->sysFlags |= sys_flags::kGuidedPlayDone;
    enter(3);
    EXPECT_EQ(m.m_iStageId, 3);
    EXPECT_EQ(m.m_strStageName, "guided");
    EXPECT_TRUE(m.IsMainLineStage());
}

TEST_F(StageTable, MissingRowOrTableLeavesTheFields) {
    makeRecord();
    // No table yet: nothing loads, and the next call tries again.
    CStageInfoMgr& m = makeModel();
    EXPECT_EQ(m.table(), nullptr);
    // LoadStageInfo looks up the row by this field, so a test that does not go through enter sets
    // it by hand.
    m.m_iStageId = 2;
    EXPECT_FALSE(m.LoadStageInfo());
    StageRow r = plainRow(2, "town", "8,12", "1001");
    r.shaders = "3";
    putTable({r});
    EXPECT_TRUE(m.LoadStageInfo());
    ASSERT_NE(m.table(), nullptr);

    // A stage without a row: false, and the stage fields keep what they held.
    m.m_iStageId = 99;
    EXPECT_FALSE(m.LoadStageInfo());
    EXPECT_EQ(m.m_strStageName, "town");
    EXPECT_EQ(m.m_iMapId, 2);
    EXPECT_EQ(m.m_nKillTarget, 8);
    EXPECT_STREQ(m.getDescPic(), "pic_town");
    EXPECT_EQ(m.m_vShaderPresets, (std::vector<int16_t>{3}));
}

TEST_F(StageTable, SecondStageHoldsOnlyItsOwnLists) {
    // The first stage fills more list entries than the second, so lists that were appended to
    // instead of replaced would show leftovers such as 12 and 16.
    StageRow a = plainRow(2, "town", "8,12,16", "1001,1002");
    a.shaders = "0,1";
    a.vills = "7";
    a.souls = "1,10";
    StageRow b = plainRow(4, "dock", "5,9", "2001");
    b.shaders = "2";
    putTable({a, b});
    makeRecord();
    enter(2);
    CStageInfoMgr& m = enter(4);
    EXPECT_EQ(m.m_vKillMilestones, (std::vector<int16_t>{9}));
    EXPECT_EQ(m.m_vKillWanted, (std::vector<int32_t>{2001}));
    EXPECT_EQ(m.m_vShaderPresets, (std::vector<int16_t>{2}));
    EXPECT_TRUE(m.m_mSacrifices.empty());
}

TEST_F(StageTable, UseStageFilterIsExact) {
    putTable({plainRow(2, "town")});
    makeRecord();
    CStageInfoMgr& m = enter(2);

    NewFileReadSLK other;
    const std::string text = sylk_text::fromGrid({{"id", "UseStage"},
                                                  {"=0"},
                                                  {"=1", "town"},
                                                  {"=2", "dock,town"},
                                                  {"=3", "tow"},
                                                  {"=4", "towns,dock"},
                                                  {"=5", ""}});
    std::vector<char> bytes(text.begin(), text.end());
    bytes.push_back(0);
    ASSERT_TRUE(other.GetInfoFromMemory(bytes.data(), unsigned(bytes.size())));
    // The five pairs belong to ids 1 to 5: the walk from GetSecondRow does not visit the row with
    // id 0. A name must equal a whole list item, so tow and towns both miss town, and the flag
    // matters just for the empty cell.
    const std::vector<std::pair<bool, bool>> want = {
        {true, true}, {true, true}, {false, false}, {false, false}, {false, true}};  // ifEmpty false, true
    int i = 0;
    for (int row = other.GetSecondRow(); row != -1; row = other.GetNextRow(), ++i) {
        // Guards the index into want if the walk runs long; the count after the loop catches a
        // short one.
        ASSERT_LT(i, int(want.size()));
        EXPECT_EQ(m.FindNameInSlkCol(&other, false), want[size_t(i)].first) << "row " << i;
        EXPECT_EQ(m.FindNameInSlkCol(&other, true), want[size_t(i)].second) << "row " << i;
    }
    EXPECT_EQ(i, int(want.size()));

    // A table without the column applies as the caller says.
    NewFileReadSLK plain;
    // Two data rows are needed for GetSecondRow to find one. FindNameInSlkCol takes no row
    // argument and works on the row the table last stepped to.
    const std::string p = sylk_text::fromGrid({{"id"}, {"=0"}, {"=1"}});
    std::vector<char> pb(p.begin(), p.end());
    pb.push_back(0);
    ASSERT_TRUE(plain.GetInfoFromMemory(pb.data(), unsigned(pb.size())));
    ASSERT_NE(plain.GetSecondRow(), -1);
    EXPECT_FALSE(m.FindNameInSlkCol(&plain, false));
    EXPECT_TRUE(m.FindNameInSlkCol(&plain, true));
}

TEST_F(StageTable, CutOpeningCode) {
    struct Case {
        int stage;
        int16_t code;
        uint8_t grade;
        int snapshotStage;
        int16_t want;
    };
    // A snapshot of another stage counts too: stage 2 with snapshot 5 turns 51 into 50. Stage 9
    // keeps its code whatever the grade or snapshot.
    const Case cases[] = {
        {2, 50, 1, 0, 52},                                         // cleared before: the opening may be skipped
        {2, 50, 0, 0, 50}, {2, 51, 3, 0, 51},                      // only 50 turns into 52
        {2, 52, 1, 2, 50},                                         // a pending snapshot plays the opening
        {2, 51, 0, 5, 50}, {11, 50, 2, 0, 52}, {9, 50, 1, 0, 50},  // not a main-line stage
        {9, 52, 1, 3, 52},
    };
    putTable({plainRow(2, "town"), plainRow(9, "bonus"), plainRow(11, "office")});
    for (const Case& c : cases) {
        CGameRecord& rec = makeRecord();
        // Grade and snapshot must be in the record before enter, which works out the code. A new
        // record per case keeps them from carrying over.
        rec.getSysSave()->evalutions[CGameRecord::tableOfStage(c.stage)].grade = c.grade;
        uint64_t& f = rec.getSysSave()->sysFlags;
        f = sys_flags::withField(f, sys_flags::kSnapshotStageShift, 4, uint64_t(c.snapshotStage));
        model.reset();
        EXPECT_EQ(enter(c.stage, c.code).m_nCutOpening, c.want) << "stage " << c.stage << " code " << c.code;
    }
}

TEST(StageVideos, RequestsByStageAndGoals) {
    struct Case {
        int stage;
        std::vector<uint8_t> masks;  // stages 0 to 7
        std::vector<int16_t> want;
    };
    const std::vector<uint8_t> all = {0, 0, 7, 7, 7, 7, 7, 7};
    std::vector<uint8_t> noSeventh = all;
    noSeventh[7] = 3;
    std::vector<uint8_t> noFourth = all;
    noFourth[4] = 0x0B;  // bit 2 missing; higher bits do not count
    std::vector<uint8_t> extraBits = all;
    extraBits[2] = 0xFF;
    // On stage 7, a short mask of its own still leaves 6 requested and adds 5 after it, while a
    // short mask of stage 4 leaves 5 alone. 0x0B has low bits 011, so it counts as short; 0xFF
    // counts as full. The zeros of stages 0 and 1 hold nothing back.
    const Case cases[] = {
        {3, all, {4}},       {7, all, {6}}, {7, noSeventh, {6, 5}}, {7, noFourth, {5}},
        {7, extraBits, {6}}, {2, all, {}},  {14, all, {}},
    };
    // requests gets a bare pointer without a length, so each mask list needs its eight entries.
    // The comparison also fixes the order of the requests.
    for (const Case& c : cases) EXPECT_EQ(stage_videos::requests(c.stage, c.masks.data()), c.want) << c.stage;
}
