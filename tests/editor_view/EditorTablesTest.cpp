// The editor's tables on small fixtures: the stage's object table as the editor reads it, and
// the numbered map points.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Common/NewFileReadSLK.h"
#include "Editor/AccessMutualObj.h"
#include "Editor/MapPointMgr.h"
#include "GameLogic/VillagerBase.h"
#include "GameRender/Map/Map45SpaceView.h"
#include "GameRender/Map/MapObjSprite.h"
#include "Stage/CStageInfoMgr.h"
#include "Stage/MapObjUserObject.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Ref.h"
#include "tests/common_table/SylkText.h"
#include "tests/support/ScratchFolder.h"

namespace editor_test {
namespace {

namespace fs = std::filesystem;
using Grid = std::vector<std::vector<std::string>>;

// The rows in these tests are given by position in this order, so a short row leaves the columns
// after its last cell blank. A place for locRf_start has to be the seventh cell, which is why some
// rows carry four empty strings after objType.
const std::vector<std::string> kColumns = {"mutualObjID", "objType",     "desc",      "villType",    "customBorn",
                                           "faceAngle",   "locRf_start", "LocRf_end", "disturbSite", "disturbGrid",
                                           "personID",    "delayTime",   "luaName",   "luaDesc",     "luaParam",
                                           "dialog",      "tipsTitle",   "talks",     "lang_idx"};

// Gives each test its own package folder to read from and an output folder to write to, and
// gathers the log lines meanwhile. Tests put their tables in the package folder before they load
// anything.
class Tables : public ::testing::Test {
protected:
    void SetUp() override {
        root = test_support::scratchFolder("editor_tables");
        fs::remove_all(root);
        fs::create_directories(root / "pkg");
        fs::create_directories(root / "out");
        engine::FileUtils::destroyInstance();
        engine::FileUtils::setDelegate(new engine::FileUtilsFolder((root / "pkg").string(), (root / "out").string()));
        // The sink captures this fixture, so TearDown has to put the old one back before the
        // fixture is destroyed.
        oldSink = engine::setLogSink([this](const std::string& l) { log.push_back(l); });
    }
    void TearDown() override {
        // Objects from create() wait in the pool until here, so they can outlive the body of the
        // test that made them. The pool goes first, while the log sink and the file utilities
        // still exist.
        engine::AutoreleasePool::getInstance()->clear();
        NewFileReadSLK::OptimizeReleaseAll();
        engine::setLogSink(oldSink);
        engine::FileUtils::destroyInstance();
        fs::remove_all(root);
    }
    void put(const std::string& rel, const Grid& grid) {
        test_support::putFile(root / "pkg", rel, "UTF8" + sylk_text::fromGrid(grid));
    }
    // The object table of a stage: the column names, the lead row, then the rows.
    void objects(const std::string& stage, const std::vector<std::string>& columns, const Grid& rows) {
        // The column names are row 1 and the lead row is row 2, so the first data row is row 3.
        // The loaded table is indexed by these numbers: one data row gives 4 slots, with 0 to 2
        // null.
        Grid grid{columns, {"lead row"}};
        grid.insert(grid.end(), rows.begin(), rows.end());
        put("game_field/config/mutualObj_" + stage + ".slk", grid);
    }

    fs::path root;
    std::vector<std::string> log;
    engine::LogSink oldSink;
};

TEST_F(Tables, ObjectRowsByRowNumberAndId) {
    objects("one", kColumns,
            {{"=7", "=31", "a trap", "=0", "=1", "=90", "1.5,2,3", "4,5", "1,3,4", "0,0,0,2,2", "7,8", "5,6", "trap",
              "falls", "p=1", "dlg", "tip", "talk", "11,12,13"}});
    // The stage is never handed to the access object, yet loadSlk() without a path builds its path
    // from this name. It must therefore exist and be named before the load.
    CStageInfoMgr stage;
    stage.m_strStageName = "one";
    AccessMutualObj access;
    access.loadSlk();
    EXPECT_EQ(access.getPath(), "game_field/config/mutualObj_one.slk");
    ASSERT_EQ(access.getRows().size(), 4u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(access.getRows()[size_t(i)], nullptr) << i;
    // A borrowed pointer: the slot's smart pointer holds the record, so d must not be used after
    // cleanData() below.
    const AccessMutualObj::MutualObjData* d = access.getRows()[3].get();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->row, 3);
    EXPECT_EQ(access.getIdMap().size(), 1u);
    EXPECT_EQ(access.findById(7), d);
    EXPECT_EQ(d->objType, "31");
    EXPECT_EQ(d->desc, "a trap");
    EXPECT_EQ(d->faceAngle, "90");
    EXPECT_EQ(d->locRf_start, LocRf3(1.5f, 2.f, 3.f));
    EXPECT_EQ(d->LocRf_end, LocRf3(4.f, 5.f, 0.f)) << "two numbers: z is 0";
    EXPECT_EQ(d->disturbGrid, "0,0,0,2,2");
    EXPECT_EQ(d->luaDesc, "falls");
    EXPECT_EQ(d->talks, "talk");
    EXPECT_EQ(d->lang_idx, "11,12,13");

    access.cleanData();
    EXPECT_TRUE(access.getRows().empty()) << "no slots at all after a clean";
    EXPECT_TRUE(access.getIdMap().empty());
}

TEST_F(Tables, ZeroIdsAndRepeatedIdsKeepTheNumbering) {
    objects("two", kColumns,
            {{"=5", "=1"}, {"=0", "=2"}, {"=6", "=3", "", "", "", "", "1,2,3,4"}, {"=5", "=4"}, {"", "=5"}});
    AccessMutualObj access;
    // A marker planted before the load. Rows 4 and 7 end up null, but the set is expected to be
    // empty, so loading doesn't list such rows here either.
    access.getEmptyRows().insert(5);
    access.loadSlk("game_field/config/mutualObj_two.slk");
    EXPECT_TRUE(access.getEmptyRows().empty()) << "a load starts from a clean object";
    // Rows 3 (id 5), 4 (id 0), 5 (id 6), 6 (id 5 again), 7 (no id).
    const auto& rows = access.getRows();
    ASSERT_EQ(rows.size(), 3u + 5u);
    EXPECT_EQ(rows[3]->id, 5);
    EXPECT_EQ(rows[4], nullptr);
    EXPECT_EQ(rows[5]->id, 6);
    EXPECT_EQ(rows[5]->row, 5);
    EXPECT_EQ(rows[5]->locRf_start, LocRf3(1.f, 2.f, 3.f)) << "at most three items";
    EXPECT_EQ(rows[6]->id, 5);
    EXPECT_EQ(rows[6]->row, 6);
    EXPECT_EQ(rows[7], nullptr);
    // The second record with id 5 stays in slot 6 but can be reached only by its row. Hence the
    // map holds two ids, 5 and 6, for three records.
    EXPECT_EQ(access.findById(5), rows[3].get()) << "a repeated id keeps its first record";
    EXPECT_EQ(access.getIdMap().size(), 2u);
}

TEST_F(Tables, MissingColumnsReadAsEmpty) {
    objects("three", {"mutualObjID", "objType", "locRf_start"}, {{"=9", "=4", "1,2"}});
    AccessMutualObj access;
    access.loadSlk("game_field/config/mutualObj_three.slk");
    const AccessMutualObj::MutualObjData* d = access.findById(9);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->objType, "4");
    EXPECT_EQ(d->desc, "");
    EXPECT_EQ(d->talks, "");
    EXPECT_EQ(d->lang_idx, "");
    EXPECT_EQ(d->LocRf_end, LocRf3());

    // The same object is loaded again, so an empty id map also shows that id 9 from the previous
    // table is gone. The row without an id still takes up slot 3.
    objects("four", {"objType"}, {{"=4"}});
    access.loadSlk("game_field/config/mutualObj_four.slk");
    EXPECT_TRUE(access.getIdMap().empty()) << "no id column: every row has id 0";
    EXPECT_EQ(access.getRows().size(), 4u);

    // Columns are found by name, not by position. Here lang_idx sits at the very first position,
    // which must not be mistaken for a missing column.
    objects("five", {"lang_idx", "mutualObjID"}, {{"21,22", "=3"}});
    access.loadSlk("game_field/config/mutualObj_five.slk");
    ASSERT_NE(access.findById(3), nullptr);
    EXPECT_EQ(access.findById(3)->lang_idx, "21,22") << "the first column is there too";
}

TEST_F(Tables, UnreadableTableLeavesOnlyThePath) {
    AccessMutualObj access;
    access.loadSlk("game_field/config/mutualObj_none.slk");
    EXPECT_EQ(access.getPath(), "game_field/config/mutualObj_none.slk");
    EXPECT_TRUE(access.getRows().empty());
}

TEST_F(Tables, SavingWritesNothingAndBindingCopiesPlaces) {
    objects("five", kColumns, {{"=21", "=1", "", "", "", "", "1,1,0"}, {"=22", "=1"}});
    AccessMutualObj access;
    access.loadSlk("game_field/config/mutualObj_five.slk");

    Map45SpaceView* map = Map45SpaceView::create();
    map->retain();
    Map45SpaceView::Config c{8, 8, 64.f, 32.f};
    ASSERT_TRUE(map->init_with_config(c));
    // No hub here (an earlier test's is gone): an actor made now reaches none of its managers.
    VillagerBase placed;
    // Id 21 has a row in the table and the stranger's 99 has none, so binding meets both a match
    // and a miss.
    placed.m_mutualObjID = 21;
    VillagerBase stranger;
    stranger.m_mutualObjID = 99;
    std::vector<engine::Node*> nodes;
    for (VillagerBase* v : {&placed, &stranger}) {
        MapObjSprite* s = MapObjSprite::create(map);
        ASSERT_NE(s, nullptr);
        s->setLocRf3(LocRf3(2.5f, -1.f, 0.5f));
        MapObjUserObject* user = MapObjUserObject::create(v, nullptr, v->m_mutualObjID);
        s->setUserObject(user);
        // The sprite keeps its own reference from setUserObject, so the one from create is given
        // up here.
        user->release();
        nodes.push_back(s);
    }
    nodes.push_back(engine::Node::create());  // no map object: skipped
    EXPECT_EQ(AccessMutualObj::getVillagerBase(nodes[0]), &placed);
    EXPECT_EQ(AccessMutualObj::getVillagerBase(nodes[2]), nullptr);

    EXPECT_FALSE(access.convert_saveSlk(nodes));
    EXPECT_FALSE(access.convert_saveSlk__2017_07_18(nodes));
    EXPECT_EQ(access.saveSlk(), 0);
    EXPECT_TRUE(fs::is_empty(root / "out"));
    // 2.5 occurs only in the sprites' places, never in the table as written, so finding it would
    // mean a save had touched the source file.
    EXPECT_EQ(test_support::readFile(root / "pkg", "game_field/config/mutualObj_five.slk").find("2.5"),
              std::string::npos);

    access.bindSlk(nodes);
    EXPECT_EQ(access.findById(21)->locRf_start, LocRf3(2.5f, -1.f, 0.5f));
    // No node carries id 22, so its row keeps the origin it was loaded with.
    EXPECT_EQ(access.findById(22)->locRf_start, LocRf3());
    // The user objects point at villagers on this stack frame, while the sprites may last until
    // the pool is cleared in TearDown. Detaching them here leaves no sprite with a pointer to a
    // dead villager.
    for (engine::Node* n : nodes) n->setUserObject(nullptr);
    map->release();
}

TEST_F(Tables, MapPoints) {
    // The table has to be in place before the manager is constructed, because the constructor
    // already loads it.
    put(MapPointMgr::kTablePath, {{"id", "locRf3"},
                                  {"lead row"},
                                  {"=3", "1.5"},
                                  {"=4", "1,2,3,9"},
                                  {"=5"},
                                  {"=3", "7,8"},
                                  {"=-1", "1,1,1"},
                                  {"=10000", "1,1,1"},
                                  {"=9999", "0,0,2"}});
    MapPointMgr points;
    EXPECT_EQ(MapPointMgr::m_sSingleton, &points);
    EXPECT_EQ(points.getSlotCount(), 10000);
    ASSERT_NE(points.getPoint(4), nullptr);
    // This differs from the object table, where a fourth item is ignored: there "1,2,3,4" gives
    // (1, 2, 3), here "1,2,3,9" gives (9, 2, 3).
    EXPECT_EQ(*points.getPoint(4), LocRf3(9.f, 2.f, 3.f)) << "a fourth item overwrites x";
    ASSERT_NE(points.getPoint(5), nullptr);
    EXPECT_EQ(*points.getPoint(5), LocRf3()) << "an empty cell is the origin";
    // The opposite of the object table, where the first record of an id is the one found. The
    // earlier x of 1.5 leaves no trace.
    EXPECT_EQ(*points.getPoint(3), LocRf3(7.f, 8.f, 0.f)) << "the later row of an id wins";
    EXPECT_EQ(*points.getPoint(9999), LocRf3(0.f, 0.f, 2.f));
    EXPECT_EQ(points.getPoint(-1), nullptr);
    EXPECT_EQ(points.getPoint(10000), nullptr);
    // Id 6 is in range but has no row, so it is null, unlike id 5, whose row exists with an empty
    // place.
    EXPECT_EQ(points.getPoint(6), nullptr);
    EXPECT_EQ(points.getMaxId(), 9999);
    size_t skipped = 0;
    for (const std::string& l : log) skipped += l.find("map points: id") != std::string::npos;
    EXPECT_EQ(skipped, 2u) << "ids -1 and 10000 are skipped with a line each";

    // Only id 1 is named now. Unlike AccessMutualObj, which cleans itself before a load,
    // Initialize() writes over the points already held, so id 4 survives.
    put(MapPointMgr::kTablePath, {{"id", "locRf3"}, {"lead row"}, {"=1", "2"}});
    EXPECT_TRUE(points.Initialize());
    EXPECT_EQ(*points.getPoint(1), LocRf3(2.f, 0.f, 0.f)) << "one item: (x, 0, 0)";
    EXPECT_NE(points.getPoint(4), nullptr) << "a reload keeps the slots it does not name";
}

// No table is put in the folder, so construction must cope with a missing file and leave the slots
// null, including both ends of the range.
TEST_F(Tables, MissingMapPointTableLoadsNothing) {
    MapPointMgr points;
    for (int id : {0, 1, 9999}) EXPECT_EQ(points.getPoint(id), nullptr);
    EXPECT_EQ(points.getMaxId(), 0);
}

}  // namespace
}  // namespace editor_test
