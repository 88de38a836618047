/*
 * Checks the building table manager and the map table manager against tables kept in memory. The
 * building tests share a fixture that stores a stage table, makes a player record and enters a
 * stage on map 2; each then builds its own manager and calls Initialize, so rows must be stored
 * before that call. They cover lookups by id, name and group, and, with the editor on, numbering,
 * copying and deletion. The map tests need no stage: one checks the rectangle arithmetic alone,
 * the other loads a table inside its own file scope.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Editor/UtilEditor.h"
#include "Stage/BuildingObjMgr.h"
#include "Stage/MapInfoMgr.h"
#include "engine/MessageBox.h"
#include "tests/stage_model/StageFixture.h"

using namespace stage_fixture;

namespace {

const std::vector<std::string> kBuildingColumns = {"buildingID", "name",     "faceAngle", "ap",       "locRf3",
                                                   "csize",      "funcBits", "groupId",   "lockEdit", "desc"};
const std::vector<std::string> kStyleColumns = {"style_0", "style_1", "style_2", "style_3", "style_4"};

// The names, a lead row and the rows; with styles the five style columns follow.
std::string buildingTable(const Grid& rows, bool styles) {
    // Style names go into the name row only, so rows of a styled table must bring cells 11 to 15
    // themselves.
    Grid g{kBuildingColumns, {"=0"}};
    if (styles) g[0].insert(g[0].end(), kStyleColumns.begin(), kStyleColumns.end());
    g.insert(g.end(), rows.begin(), rows.end());
    return sylk_text::fromGrid(g);
}

class Buildings : public StageTest {
protected:
    void SetUp() override {
        StageTest::SetUp();
        putTable({plainRow(2, "town")});
        makeRecord();
        // plainRow gives a stage the map number of its own id, which is why stage 2 leads to map
        // 2's building table.
        enter(2);  // map 2
    }
    void TearDown() override {
        // The editor settings are static, so a test that switches the editor on would change the
        // ones after it without this reset.
        UtilEditor::editorConfig = UtilEditor::EditorConfig{};
        StageTest::TearDown();
    }
    void putBuildings(const Grid& rows, bool styles) {
        memory_files::files()[BuildingObjMgr::slkPathOf(2)] = buildingTable(rows, styles);
    }
};

}  // namespace

TEST_F(Buildings, RecordsFromTheMapsTable) {
    putBuildings({{"=7", "house", "=90", "0.5,0.25", "1,2,3", "64,32", "0,3", "=4", "=1", "a house"},
                  {"=8", "tree", "=0", "", "4,5", "", "", "=0"},
                  {"=7", "again"},
                  {"=9", "house", "=0", "", "", "", "31,32,-1", "=4"}},
                 false);
    BuildingObjMgr mgr;
    EXPECT_EQ(mgr.getSlkPath(), "game_field/config/buildingObj_map2.slk");
    EXPECT_EQ(mgr.getSlkMergePath(), "game_field/config/buildingObj_map2.layout");
    EXPECT_EQ(mgr.Initialize(), 1);
    // Four rows make three records, because the second row with id 7 is dropped.
    ASSERT_EQ(mgr.getDatas().size(), 3u);
    const BuildingData* b = mgr.findDataById(7);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->name, "house");  // the first row of an id
    EXPECT_EQ(b->faceAngle, 90);
    EXPECT_EQ(b->anchor, engine::Vec2(0.5f, 0.25f));
    EXPECT_EQ(b->location, LocRf3(1, 2, 3));
    EXPECT_EQ(b->size, engine::Vec2(64, 32));
    // The cell "0,3" lists bit positions, not a value: (1 << 0) + (1 << 3) = 9.
    EXPECT_EQ(b->funcBits, 9);
    EXPECT_EQ(b->lockEdit, 1);
    EXPECT_EQ(b->desc, "");  // only with the editor on
    // Without style columns all five entries read -1, and so does index 5, which lies past the
    // last one.
    for (int s = 0; s < 5; ++s) EXPECT_EQ(b->getStyleEntry(s), -1);
    EXPECT_EQ(b->getStyleEntry(5), -1);
    const BuildingData* tree = mgr.findDataById(8);
    EXPECT_EQ(tree->location, LocRf3(4, 5, 0));                   // a missing item leaves 0
    EXPECT_EQ(mgr.findDataById(9)->funcBits, int32_t(1u << 31));  // bits outside 0..31 are ignored
    // With the editor off no new ids are given out.
    EXPECT_EQ(mgr.nextId(), -1);

    ASSERT_NE(mgr.findGroupById(4), nullptr);
    EXPECT_EQ(mgr.findGroupById(4)->ids, (std::unordered_set<int32_t>{7, 9}));
    EXPECT_EQ(mgr.findGroupById(0), nullptr);  // group 0 is no group
    EXPECT_EQ(mgr.findStyleGroupIds(0), nullptr);
    // The addresses are compared: the lookup hands out the group's own set, so a caller sees later
    // changes to it.
    EXPECT_EQ(mgr.findStyleGroupIds(4), &mgr.findGroupById(4)->ids);
    EXPECT_EQ(mgr.findDataByName("tree"), tree);
    // Names must match in full, so a prefix finds nothing; "again" stood only in the dropped row.
    EXPECT_EQ(mgr.findDataByName("tre"), nullptr);
    EXPECT_EQ(mgr.findDataByName("again"), nullptr);
}

TEST_F(Buildings, StyleColumns) {
    // The last five cells are the styles. An empty one becomes -1, while a written 0 stays 0.
    putBuildings({{"=1", "a", "", "", "", "", "", "", "", "", "=0", "", "=2", "", "=-1"}}, true);
    BuildingObjMgr mgr;
    mgr.Initialize();
    ASSERT_TRUE(mgr.hasStyles());
    const BuildingData* b = mgr.findDataById(1);
    EXPECT_EQ(std::vector<int16_t>(b->styles, b->styles + 5), (std::vector<int16_t>{0, -1, 2, -1, -1}));
}

TEST_F(Buildings, MissingTableGivesNoBuildings) {
    // This sets the editor's own map number, from which the id block is worked out.
    UtilEditor::setMapId(2);
    for (bool editor : {false, true}) {
        SCOPED_TRACE(editor);
        UtilEditor::editorConfig.enabled = editor;
        BuildingObjMgr mgr;
        EXPECT_EQ(mgr.Initialize(), 1);
        EXPECT_TRUE(mgr.getDatas().empty());
        EXPECT_EQ(mgr.findGroupById(1), nullptr);
        // With the editor on, new buildings are numbered from the map's id block all the same.
        EXPECT_EQ(mgr.nextId(), editor ? UtilEditor::calcIncId_init(UtilEditor::kIdBlock) : -1);
        if (editor) {
            // Asking again gives the same number, so nextId only looks ahead; the id is used up
            // when a building is created.
            EXPECT_EQ(mgr.nextId(), 200001);
            BuildingData* made = mgr.createData("pic", LocRf3(), engine::Vec2(), -1);
            ASSERT_NE(made, nullptr);
            EXPECT_EQ(made->id, 200001);
        }
    }
}

TEST_F(Buildings, EditorIdsCopiesAndDeletes) {
    UtilEditor::editorConfig.enabled = true;
    UtilEditor::setMapId(2);
    // One id lies inside map 2's block, one below it and one above it. Only 200005 may move the
    // next id, so 300001 must not push it to 300002.
    putBuildings({{"=200005", "a", "", "", "", "", "", "=3", "", "first"},
                  {"=12", "b", "", "", "", "", "", "=3"},
                  {"=300001", "c"}},
                 false);
    BuildingObjMgr mgr;
    mgr.Initialize();
    EXPECT_EQ(mgr.nextId(), 200006);  // above every id of map 2's block
    EXPECT_EQ(mgr.findDataById(200005)->desc, "first");

    BuildingData* copy = mgr.createData(*mgr.findDataById(200005));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->id, 200006);
    EXPECT_EQ(copy->name, "a");
    EXPECT_EQ(mgr.nextId(), 200007);
    // An id of -1 asks the manager to pick the number itself.
    BuildingData* made = mgr.createData("pic", LocRf3(1, 1, 0), engine::Vec2(0.5f, 0), -1);
    EXPECT_EQ(made->id, 200007);
    EXPECT_EQ(made->getStyleEntry(0), -1);
    EXPECT_EQ(mgr.createData("pic", LocRf3(), engine::Vec2(), 12), nullptr);  // taken
    EXPECT_NE(mgr.createData("pic", LocRf3(), engine::Vec2(), 13), nullptr);
    // The building made with id 13 lies outside the block and leaves the numbering alone; only
    // 200007 moved it on.
    EXPECT_EQ(mgr.nextId(), 200008);

    BuildingData* b = mgr.findDataById(12);
    // deleteData takes the record out of the lookup and out of its group but does not free it. The
    // caller frees it afterwards, and must not do so before the call.
    mgr.deleteData(b);
    EXPECT_EQ(mgr.findDataById(12), nullptr);
    EXPECT_EQ(mgr.findGroupById(3)->ids, (std::unordered_set<int32_t>{200005}));
    delete b;
    mgr.rebuildGroup();  // the copy joins group 3 once the groups are rebuilt
    EXPECT_EQ(mgr.findGroupById(3)->ids, (std::unordered_set<int32_t>{200005, 200006}));
}

TEST(MapInfo, SafeGridRectangles) {
    struct Case {
        engine::Vec2 grid;
        engine::Rect want;
    };
    // The origin is an eighth of the grid and the size three quarters, both rounded down: 100 / 8
    // = 12.5 gives 12 and 10 * 3 / 4 = 7.5 gives 7. Small grids thus start at 0, as 7 / 8 does.
    const Case cases[] = {
        {{100, 80}, {12, 10, 75, 60}},
        {{10, 10}, {1, 1, 7, 7}},
        {{0, 0}, {0, 0, 0, 0}},
        {{7, 3}, {0, 0, 5, 2}},
    };
    for (const Case& c : cases) {
        const engine::Rect r = MapInfoMgr::calcSafeGridRect(c.grid);
        EXPECT_TRUE(r.equals(c.want)) << c.grid.x << " x " << c.grid.y << ": " << r.origin.x << "," << r.origin.y << " "
                                      << r.size.width << "x" << r.size.height;
    }
}

TEST(MapInfo, TableRowsByMapId) {
    memory_files::Scope files;
    memory_files::files()[MapInfoMgr::kTablePath] = sylk_text::fromGrid({{"mapId", "name", "canvas_size", "grid_size"},
                                                                         {"=0"},
                                                                         {"=3", "town", "2048,1024", "100,80"},
                                                                         {"=0", "skipped"},
                                                                         {"=3", "later"},
                                                                         {"=70", "far", "", "10"},
                                                                         {"=-4", "negative"},
                                                                         {"=5000", "huge"}});
    // The message boxes are shared state, so leftovers from another test would spoil the count
    // below.
    engine::clearMessageBoxes();
    MapInfoMgr mgr;
    EXPECT_EQ(mgr.init(), 1);
    EXPECT_EQ(mgr.slotCount(), 32u);
    mgr.loadSlk();
    // Id 70 does not fit 32 or 64 slots, so there are 128 now. The refused 5000 adds none.
    EXPECT_EQ(mgr.slotCount(), 128u);
    const MapInfoData* town = mgr.findData(3);
    ASSERT_NE(town, nullptr);
    // The first row of an id wins here too; "later" is ignored.
    EXPECT_EQ(town->name, "town");
    EXPECT_EQ(town->canvasSize, engine::Vec2(2048, 1024));
    EXPECT_TRUE(town->safeGridRect.equals(engine::Rect(12, 10, 75, 60)));
    const MapInfoData* far = mgr.findData(70);
    ASSERT_NE(far, nullptr);
    // A cell with one number leaves the second at 0.
    EXPECT_EQ(far->gridSize, engine::Vec2(10, 0));
    EXPECT_EQ(mgr.findData(0), nullptr);
    EXPECT_EQ(mgr.findData(-1), nullptr);
    // 128 is the first index past the slots, so this checks the upper bound itself.
    EXPECT_EQ(mgr.findData(128), nullptr);
    EXPECT_EQ(mgr.findData(5000), nullptr);
    // The row with id 0 is skipped without a message, and the others report in row order, -4
    // before 5000.
    ASSERT_EQ(engine::messageBoxes().size(), 2u);  // the two refused ids
    EXPECT_EQ(engine::messageBoxes()[0].title, "error");
    EXPECT_EQ(engine::messageBoxes()[1].message, "mapInfo.slk: mapId 5000 refused (1 to 1023)");
    engine::clearMessageBoxes();

    MapInfoMgr none;  // no table: empty
    memory_files::files().clear();
    none.init();
    none.loadSlk();
    EXPECT_EQ(none.findData(3), nullptr);
}
