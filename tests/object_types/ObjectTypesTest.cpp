// Object types from "objTypeData.slk", the cell rectangle reader, and the table conversions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Common/NewFileReadSLK.h"
#include "GameLogic/ArmaDataMgr.h"
#include "GameLogic/BattleSLKConvert.h"
#include "GameLogic/UtilSlk.h"
#include "Record/GameRecordEnv.h"
#include "Stage/CStageInfoMgr.h"
#include "engine/Log.h"
#include "engine/MessageBox.h"
#include "tests/common_table/MemoryFiles.h"
#include "tests/common_table/SylkText.h"

namespace {

using Grid = std::vector<std::vector<std::string>>;

// Checks how text cells become game values. Tables are written as SYLK text into the in-memory
// file map, then read back through the object type manager, the rectangle reader or the
// repeated-id check, which report problems through the captured log or the message boxes. The
// conversions from words and parameter strings need no tables and are tested without the fixture.
// These column names pair by position with the cells of a type row, so a change to one order needs
// the same change in the other.
const std::vector<std::string> kTypeColumns = {
    "objType",       "armaName",        "interact",  "redR",         "movInit",    "movSelect", "movTrigger",
    "rozuz",         "defaultAI",       "gender",    "zOrderOffset", "clickSound", "dmgSound",  "collideLocRect",
    "effectLocRect", "touchZoneMobile", "touchZone", "UseStage"};

// The members are the cells that tests vary; the other ten are fixed in cells(). Rows are filled
// by position with mobile and zone before collide and effect, while the columns have those pairs
// the other way round. A leading "=" is not part of the value read back: "=40" gives redR 40.
struct TypeRow {
    std::string id, arma, interact, mobile, zone, collide, effect, stages;
    std::vector<std::string> cells() const {
        return {id,   arma,  interact, "=40", "idle",  "select", "trigger", "=7", "ai",
                "=2", "=-3", "click",  "=4",  collide, effect,   mobile,    zone, stages};
    }
};

// A stage model whose current stage is "town" (id 3), over in-memory tables.
class TablesTest : public ::testing::Test {
protected:
    void SetUp() override {
        game_record_env::setStageView(nullptr);
        stage = std::make_unique<CStageInfoMgr>();
        // The id and the name matter separately: the repeated-id check skips the newspaper table
        // by id, while the name picks the object table's file and is matched against UseStage.
        stage->m_iStageId = 3;
        stage->m_strStageName = "town";
        engine::clearMessageBoxes();
        oldSink = engine::setLogSink([this](const std::string& line) { logLines.push_back(line); });
    }
    void TearDown() override {
        engine::setLogSink(oldSink);
        stage.reset();
        NewFileReadSLK::OptimizeReleaseAll();
        game_record_env::setStageView(nullptr);
    }
    void putTable(const char* path, const std::vector<std::string>& head, const Grid& rows) {
        // Data starts in the third row, after the column names and a filler row. GetSecondRow
        // lands on the first data row, so without the filler the first row of a test would be
        // lost.
        Grid g{head, {"lead"}};
        for (auto& r : rows) g.push_back(r);
        memory_files::files()[path] = "UTF8" + sylk_text::fromGrid(g);
    }
    void putTypes(const std::vector<TypeRow>& rows) {
        Grid g;
        for (auto& r : rows) g.push_back(r.cells());
        putTable(ArmaDataMgr::kTablePath, kTypeColumns, g);
    }
    // Compares the whole line, for ids that are the beginning of another: a search for "f: 1"
    // would also find "f: 100".
    bool loggedLine(const std::string& line) const {
        return std::find(logLines.begin(), logLines.end(), "debug: " + line) != logLines.end();
    }
    bool logged(const std::string& part) const {
        return std::any_of(logLines.begin(), logLines.end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }

    memory_files::Scope files;
    std::unique_ptr<CStageInfoMgr> stage;
    engine::LogSink oldSink;
    std::vector<std::string> logLines;
};

TEST_F(TablesTest, TypeRowsAndPruning) {
    putTypes({
        {"=100", "arma100", "2,4", "-10,0,10,40", "-1,-1,1,1", "1,2", "1,2,3,4,5", "park,town"},
        {"=101", "arma101", "", "", "-5,0,5,20,99", "70000,-70000,3,4", "", ""},
        {"=102", "arma102", "3", "", "", "", "", "other"},
        {"=100", "dup", "5", "", "", "", "", "other"},
        {"=103", "arma103", "40,3,-1", "", "", "", "", "other"},
    });
    ArmaDataMgr mgr;
    // Five rows give four types, because the second row with id 100 is dropped.
    EXPECT_EQ(mgr.Initialize(), 1);
    ASSERT_EQ(mgr.size(), 4u);

    ArmaData* a = mgr.getObjData_byID(100);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->armaName, "arma100");  // the duplicate is discarded
    // Each listed number sets one bit: "2,4" gives 4 + 16 = 20.
    EXPECT_EQ(a->interact, 20);
    EXPECT_TRUE(a->checkInteract(eInteract_SelectCircle));
    EXPECT_FALSE(a->checkInteract(eInteract_TapDialog));
    // None matches only a type with no bits at all, as 101 shows below.
    EXPECT_FALSE(a->checkInteract(eInteract_None));
    EXPECT_EQ(a->touchZone, TouchZone(-10, 0, 10, 40));  // the mobile zone wins
    // The cell "1,2" fills the first two fields and leaves the others 0.
    EXPECT_EQ(a->collideLocRect, LocRect(1, 2, 0, 0));
    EXPECT_EQ(a->effectLocRect, LocRect(1, 2, 3, 4));
    EXPECT_EQ(a->redR, 40);
    EXPECT_EQ(a->movInit, "idle");
    EXPECT_EQ(a->movSelect, "select");
    EXPECT_EQ(a->movTrigger, "trigger");
    EXPECT_EQ(a->rozuz, 7);
    EXPECT_EQ(a->defaultAI, "ai");
    EXPECT_EQ(a->gender, 2);
    EXPECT_EQ(a->zOrderOffset, -3);
    EXPECT_EQ(a->clickSound, "click");
    EXPECT_EQ(a->dmgSound, 4);

    ArmaData* b = mgr.getObjData_byID(101);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->interact, 0);
    EXPECT_TRUE(b->checkInteract(eInteract_None));
    EXPECT_FALSE(b->checkInteract(eInteract_SelectCircle));
    EXPECT_EQ(b->touchZone, TouchZone(-5, 0, 5, 20));  // the fallback column, four items
    // Values outside 16 bits are clamped, not wrapped: 70000 becomes 32767 and -70000 becomes
    // -32768.
    EXPECT_EQ(b->collideLocRect, LocRect(32767, -32768, 3, 4));

    EXPECT_EQ(mgr.getObjData_byID(999), nullptr);
    // Asked through isPrunable, since getObjData_byID would mark 102 as used and keep it from
    // being erased.
    EXPECT_TRUE(mgr.isPrunable(102));
    EXPECT_TRUE(logged("type 103 has interact bit 40 outside 0..31"));
    // From "40,3,-1" only bit 3 is valid, giving 8. This lookup also keeps 103, whose UseStage
    // doesn't name the current stage, so it must come before the erase.
    EXPECT_EQ(mgr.getObjData_byID(103)->interact, 8);

    // 100 is listed, 101 (empty UseStage) and 103 were asked for; only 102 goes.
    mgr.EraseUnusedData();
    EXPECT_EQ(mgr.size(), 3u);
    EXPECT_EQ(mgr.getObjData_byID(102), nullptr);
    EXPECT_NE(mgr.getObjData_byID(100), nullptr);
    EXPECT_NE(mgr.getObjData_byID(101), nullptr);
}

TEST_F(TablesTest, MissingTypeTableIsAContentError) {
    ArmaDataMgr mgr;
    // Initialize returns 1 with or without the table, so a caller can't learn of the failure from
    // it; the empty manager and the message box show it.
    EXPECT_EQ(mgr.Initialize(), 1);
    EXPECT_EQ(mgr.size(), 0u);
    EXPECT_EQ(mgr.getObjData_byID(100), nullptr);
    ASSERT_EQ(engine::messageBoxes().size(), 1u);
    EXPECT_EQ(engine::messageBoxes()[0].title, "error");
}

TEST_F(TablesTest, SmallTouchZonesGrow) {
    putTypes({
        {"=1", "", "", "0,0,40,40", "", "", "", "town"},     // 1600: grows twice
        {"=2", "", "", "-50,0,50,100", "", "", "", "town"},  // 10000: stays
        {"=3", "", "", "5,5,5,30", "", "", "", "town"},      // no width: stays
        {"=4", "", "", "10,0,0,20", "", "", "", "town"},     // a negative width: stays
    });
    ArmaDataMgr mgr;
    mgr.Initialize();
    mgr.ScaleTouchRect();
    // The 40 by 40 zone becomes 80 by 80 around the same centre, (20, 20).
    EXPECT_EQ(mgr.getObjData_byID(1)->touchZone, TouchZone(-20, -20, 60, 60));
    EXPECT_EQ(mgr.getObjData_byID(2)->touchZone, TouchZone(-50, 0, 50, 100));
    // Width times height is 0 for type 3 and -200 for type 4, both below the 1600 that grows, so a
    // small product alone is not enough: the width must be positive as well.
    EXPECT_EQ(mgr.getObjData_byID(3)->touchZone, TouchZone(5, 5, 5, 30));
    EXPECT_EQ(mgr.getObjData_byID(4)->touchZone, TouchZone(10, 0, 0, 20));
}

TEST_F(TablesTest, ReadLocRectStopsAtTheFirstMissingItem) {
    putTable("r.slk", {"rect"}, {{"1,2,3,4"}, {"5,6"}, {""}});
    NewFileReadSLK t;
    ASSERT_TRUE(t.LoadFromFile("r.slk"));
    // Nines occur in none of the cells, so a field that the first read missed would show.
    LocRect r(9, 9, 9, 9);
    t.GetSecondRow();
    EXPECT_TRUE(UtilSlk::readLocRect(&t, "rect", &r));
    EXPECT_EQ(r, LocRect(1, 2, 3, 4));
    t.GetNextRow();
    // False means fewer than four items were read, not that the rectangle is unchanged: 5 and 6
    // have already replaced 1 and 2.
    EXPECT_FALSE(UtilSlk::readLocRect(&t, "rect", &r));
    EXPECT_EQ(r, LocRect(5, 6, 3, 4));  // the fields after the last item keep their values
    t.GetNextRow();
    EXPECT_FALSE(UtilSlk::readLocRect(&t, "rect", &r));
    EXPECT_FALSE(UtilSlk::readLocRect(&t, "nothing", &r));
    EXPECT_EQ(r, LocRect(5, 6, 3, 4));
}

TEST(TableConversions, PropStrConvert) {
    struct Case {
        const char* word;
        int32_t value;
    };
    // A word must match a name exactly, including case and trailing blanks; otherwise it is read
    // as a number. That reading skips leading blanks, stops at the first character that doesn't
    // fit (" 8x" gives 8) and clamps to the 32-bit range. Text with no number gives 0, so 0 can't
    // tell an unknown word from a real zero.
    const Case cases[] = {
        {"Act_hub", 2},
        {"Act_skill", 49},
        {"Act_mutualMove", 29},
        {"Act_steal", 33},
        {"Act_steal_gem", 39},
        {"12", 12},
        {"-3", -3},
        {"", 0},
        {"nothing", 0},
        {"act_hub", 0},
        {"Act_hub ", 0},
        {" 8x", 8},
        {"+4", 4},
        {"99999999999", INT32_MAX},
        {"-99999999999", INT32_MIN},
    };
    for (const Case& c : cases) EXPECT_EQ(BattleSLKConvert::PropStrConvert(c.word), c.value) << c.word;
    EXPECT_EQ(BattleSLKConvert::PropStrConvert(nullptr), 0);
}

TEST(TableConversions, ActionNameTableIsSortedOnceAndHoldsEveryId) {
    BattleSLKConvert::CheckSort();
    const DOT_STR_SEQUENCE* t = action_names::SortedTable();
    // A copy is needed because t points at the live table, which the second CheckSort could
    // reorder.
    std::vector<DOT_STR_SEQUENCE> first(t, t + action_names::kCount);
    BattleSLKConvert::CheckSort();
    // Indexed by id, so 50 slots cover 0 to 49. The range assertions below come before the write
    // to keep it in bounds.
    std::vector<bool> seen(50, false);
    for (int i = 0; i < action_names::kCount; ++i) {
        EXPECT_EQ(std::strcmp(first[i].name, t[i].name), 0);  // sorting twice changes nothing
        if (i > 0) {
            // Strictly less also rules out two equal names, between which a search by name could
            // not choose.
            EXPECT_LT(std::strcmp(t[i - 1].name, t[i].name), 0) << t[i].name;
        }
        ASSERT_GE(t[i].id, 2);
        ASSERT_LE(t[i].id, 49);
        seen[t[i].id] = true;
        EXPECT_EQ(BattleSLKConvert::PropStrConvert(t[i].name), t[i].id);
    }
    // Ids 2 to 49 make 48; slots 0 and 1 stay false. Counting slots rather than rows means that
    // two names with one id can't hide a missing id.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 48);
}

TEST(TableConversions, LogSearchOverTheCameraWords) {
    const DOT_STR_SEQUENCE* w = BattleSLKConvert::kCameraWords;
    const short n = BattleSLKConvert::kCameraWordCount;
    EXPECT_EQ(BattleSLKConvert::LogSearch("moveto", w, n), 2);
    // The beginning of a word is no match, and 0xFFFF is the answer for not found.
    EXPECT_EQ(BattleSLKConvert::LogSearch("move", w, n), 0xFFFF);
    for (int i = 0; i < n; ++i) EXPECT_EQ(BattleSLKConvert::LogSearch(w[i].name, w, n), w[i].id) << w[i].name;
    EXPECT_EQ(BattleSLKConvert::LogSearch("zzz", w, n), 0xFFFF);
    EXPECT_EQ(BattleSLKConvert::LogSearch("aim", w, n), 0xFFFF);
    EXPECT_EQ(BattleSLKConvert::LogSearch("moveto", w, 0), 0xFFFF);
    EXPECT_EQ(BattleSLKConvert::LogSearch(nullptr, w, n), 0xFFFF);
}

TEST(TableConversions, SplitLuaParas) {
    struct Case {
        const char* text;
        int32_t t, a;
    };
    // The text must start with an underscore, and T and A may come in either order. A letter
    // without digits gives 0, as in "_A", while one that is absent leaves -1. Parsing ends at the
    // first thing it doesn't know but keeps what it has: "_T3x_A4" gives 3 for T and never reaches
    // A. Too large a number is clamped.
    const Case cases[] = {
        {"_T12_A3", 12, 3}, {"_T7", 7, -1},   {"_A", -1, 0},
        {"x_T5", -1, -1},   {"_A4_T9", 9, 4}, {"_T3x_A4", 3, -1},
        {"_B1_T2", -1, -1}, {"", -1, -1},     {"_T99999999999", INT32_MAX, -1},
        {"_T1_", 1, -1},
    };
    for (const Case& c : cases) {
        // Starting from -1 shows which fields were left untouched; iPara is one of them in all
        // cases.
        LuaTransParas p{-1, -1, -1};
        BattleSLKConvert::SplitLuaParas(c.text, &p);
        EXPECT_EQ(p.iPara, -1) << c.text;
        EXPECT_EQ(p.iParaT, c.t) << c.text;
        EXPECT_EQ(p.iParaA, c.a) << c.text;
    }
}

TEST_F(TablesTest, MutualObjWarningFindsRepeatedIds) {
    putTable("game_field/config/mutualObj_town.slk", {"mutualObjID"}, {{"=1"}, {"=2"}, {"=2"}});
    putTable("game_field/config/tabloid.slk", {"newsID", "UseStage"},
             {{"=2", "town"}, {"=5", "other"}, {"=5", "other"}, {"=7", ""}, {"=7", "park,town"}});
    putTypes({{"=100", "", "", "", "", "", "", ""},
              {"=100", "", "", "", "", "", "", ""},
              {"=1", "", "", "", "", "", "", ""}});
    BattleSLKConvert::MutualObjWarning();
    EXPECT_TRUE(logged("MutualObj ID illegal! f: 2"));
    // Id 2 occurs once among this stage's newspaper rows; it counts as repeated because the object
    // table already used it, so the two tables share one set of ids.
    EXPECT_TRUE(logged("TabloidObj ID illegal! f: 2"));
    // An empty UseStage counts for the current stage, so both rows with id 7 are seen.
    EXPECT_TRUE(logged("TabloidObj ID illegal! f: 7"));
    EXPECT_FALSE(logged("f: 5"));  // rows of other stages are passed over
    EXPECT_TRUE(logged("ObjType ID illegal! f: 100"));
    // Id 1 is also in the object table. The exact comparison is needed because the line for 100
    // contains this text.
    EXPECT_FALSE(loggedLine("ObjType ID illegal! f: 1"));  // a fresh set for the types

    // Stage 1 skips the newspaper; without the object table nothing is checked.
    logLines.clear();
    stage->m_iStageId = 1;
    BattleSLKConvert::MutualObjWarning();
    EXPECT_FALSE(logged("TabloidObj"));
    EXPECT_TRUE(logged("ObjType ID illegal! f: 100"));
    logLines.clear();
    // No object table exists under this name, and its absence ends the whole check: even the
    // repeated type 100 is no longer reported.
    stage->m_strStageName = "nowhere";
    BattleSLKConvert::MutualObjWarning();
    EXPECT_TRUE(logLines.empty());
}

}  // namespace
