// The stage object table and the objects the manager makes of its rows, with their starting state.
#include "tests/game_mutual/MutualFixture.h"

#include "GameLogic/StageObjectTable.h"
#include "Record/GalleryTips.h"
#include "Stream/LanguageWord.h"
#include "tests/common_table/SylkText.h"

namespace mutual_test {
namespace {

// Test rows are positional and follow this order. A row may stop early, which leaves its remaining
// columns without a value.
const std::vector<std::string> kHead = {"villType",  "mutualObjID", "customBorn",  "objType",   "faceAngle",
                                        "delayTime", "personID",    "locRf_start", "LocRf_end", "luaName",
                                        "luaParam",  "disturbSite", "disturbGrid", "lang_idx",  "dialog",
                                        "tipsTitle", "talks",       "galleryGroup"};

class TableTest : public MutualFixture {
protected:
    void SetUp() override {
        MutualFixture::SetUp();
        // Type 31 has interact 2 and gender 2; type 32 has no interact bits and gender 1. Tests
        // rely on this contrast, and on 99 being absent.
        put(ArmaDataMgr::kTablePath,
            "UTF8" + sylk_text::fromGrid({{"objType", "interact", "gender", "movInit", "collideLocRect"},
                                          {"type"},
                                          {"=31", "2", "=2", "idle", "0,0,1,1"},
                                          {"=32", "", "=1", "stand", ""}}));
        types.loadSlkData();
        city->setArmaDataMgr(&types);
    }
    void TearDown() override {
        // The hub drops its pointer first, but the table itself lives until the fixture is
        // destroyed, so rows that objects point to are still valid while the base teardown deletes
        // the manager.
        city->setArmaDataMgr(nullptr);
        MutualFixture::TearDown();
    }
    std::vector<StageObjectRow> table(const std::vector<std::vector<std::string>>& rows) {
        // Data starts at the third line, after the header and a lead row.
        std::vector<std::vector<std::string>> grid{kHead, {"lead row"}};
        grid.insert(grid.end(), rows.begin(), rows.end());
        // Every call overwrites the same file, which is the one pathOf("test") names. The rows
        // thus pass through the real reader rather than being built by hand.
        put("game_field/config/mutualObj_test.slk", "UTF8" + sylk_text::fromGrid(grid));
        std::vector<StageObjectRow> out;
        EXPECT_TRUE(StageObjectTable::read(StageObjectTable::pathOf("test"), out));
        return out;
    }
    // Hides the base fixture's list of the same name. Rows made with type() still go to that list,
    // not to this table.
    ArmaDataMgr types;
};

TEST_F(TableTest, RowsBecomeObjectsOfTheirKinds) {
    const auto rows = table({
        // villType, id, customBorn, objType, face, delays, persons, start, end, lua, param,
        // site, grid, lang_idx, dialog, tipsTitle, talks, gallery
        {"=0", "=100", "=1", "=31", "=90", "5,6", "7,8,9,7", "1,2,3,4", "5,6", "", "", "1,3,4,0,9,2", "1,0,0,2,2,4,1,1",
         "11,12", "d", "t", "k", "=3"},
        {"=1", "=101", "=0", "=32", "=-1", "", "", "", "", "", "", "", "", "", "", "", "", ""},
        {"=5", "=102", "", "=31"},          // no loader takes villType 5
        {"=3", "=103", "", "=31"},          // an angel: another loader's
        {"=2", "=100", "", "=32"},          // a repeated id keeps the first object
        {"=2", "=104", "", "=99", "=180"},  // a type the type table lacks
    });
    // The reader keeps all six rows; choosing by kind and id is left to loadRows, which makes only
    // 100, 101 and 104.
    ASSERT_EQ(rows.size(), 6u);
    mgr->loadRows(rows);
    EXPECT_EQ(mgr->getObjects().size(), 3u);
    EXPECT_EQ(mgr->actorsById().size(), 3u);
    EXPECT_EQ(mgr->find(102), nullptr);
    EXPECT_EQ(mgr->find(103), nullptr);

    MutualObj* o = mgr->find(100);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->m_villType, 0);
    // customBorn is turned round: 1 gives 0 here, and 0 gives -1 for object 101.
    EXPECT_EQ(o->m_chSkipBornLua, 0);
    EXPECT_EQ(o->m_iTypeID, 31);
    ASSERT_NE(o->m_pArmaData, nullptr);
    EXPECT_EQ(o->m_gender, 2);
    EXPECT_EQ(o->m_iFaceAngle, 90);
    // Persons and delays pair up by position: 7 with 5 and 8 with 6, while 9 has no delay left and
    // gets 0. The second 7 does not replace the first, so its delay stays 5.
    EXPECT_EQ(o->m_personDelays, (std::map<int32_t, int32_t>{{7, 5}, {8, 6}, {9, 0}}));
    EXPECT_FLOAT_EQ(o->m_stStartPos.z, 4.f);  // further items overwrite z
    EXPECT_FLOAT_EQ(o->m_stEndxPos.y, 6.f);
    ASSERT_EQ(o->m_siteDisturb.size(), 2u);
    EXPECT_EQ(o->m_siteDisturb[0]->fromNode, 3);
    EXPECT_EQ(o->m_siteDisturb[0]->toNode, 4);
    EXPECT_EQ(o->m_siteDisturb[1]->fromNode, 0);
    EXPECT_EQ(o->m_siteDisturb[1]->toNode, 9);
    EXPECT_EQ(o->m_siteDisturb[1]->state, DISTURB_SITE_ITEM::kOpened);
    ASSERT_EQ(o->m_gridDisturb.size(), 1u);  // the cut-short second group is dropped
    EXPECT_EQ(o->m_gridDisturb[0]->kind, 1);
    EXPECT_EQ(o->m_gridDisturb[0]->rect.w, 2);
    EXPECT_EQ(o->m_gridDisturb[0]->state, DISTURB_GRID_ITEM::kRemoved);
    // lang_idx with two items: the text columns.
    EXPECT_EQ(o->m_strDialog, "d");
    EXPECT_EQ(o->m_strTipsTitle, "t");
    EXPECT_EQ(o->m_strTalks, "k");

    EXPECT_EQ(mgr->find(101)->m_chSkipBornLua, -1);
    // An unknown type does not stop the object from being made; it just has no row, so code using
    // m_pArmaData has to allow for null.
    EXPECT_EQ(mgr->find(104)->m_pArmaData, nullptr);
    EXPECT_EQ(mgr->find(104)->m_gender, 0);
}

TEST_F(TableTest, TheGalleryLearnsTheRowsAndAFirstTapFindsAHiddenObject) {
    // The gallery is never passed to the manager, yet it must exist and have its stage loaded
    // before loadRows, which tells it about rows with a galleryGroup.
    auto gallery = std::make_unique<GalleryTips>();
    gallery->zeroReset();
    gallery->LoadNewStage(1);
    mgr->loadRows(table({{"=0", "=1", "", "=31", "=0", "", "", "1,1,0", "", "", "", "", "", "", "", "", "", "=1"}}));
    mgr->ObjArmaInit();
    MutualObj* o = mgr->find(1);
    ASSERT_NE(o, nullptr);
    nodeFor(o, LocRf3(1, 1, 0));
    bool activated = false, found = false;
    mgr->setObjState_whenClick(o, activated, found);
    EXPECT_TRUE(found);
    // Discovery is keyed by the type id, 31, not by the object id, 1.
    EXPECT_TRUE(gallery->IsDiscoveryObj(31));
    // The second tap activates; nothing new is found.
    found = false;
    mgr->setObjState_whenClick(o, activated, found);
    EXPECT_TRUE(activated);
    EXPECT_FALSE(found);
}

TEST_F(TableTest, ThreeLanguageIdsGiveTheTextsFromTheLanguageTable) {
    put("game_field/config/lang_test.slk", "UTF8" + sylk_text::fromGrid({{"Name", "CHS", "CHT", "EN"},
                                                                         {"lead"},
                                                                         {"=41", "Door", "Door", "Door"},
                                                                         {"=42", "Title", "Title", "Title"},
                                                                         {"=43", "Hello", "Hello", "Hello"}}));
    CLanguageWord words;
    words.Initialize("game_field/config/lang_test.slk");
    // Stops the test early if the language table did not load, since the texts below would then
    // fail for another reason.
    ASSERT_EQ(words.GetRelativeWord(41), "Door");
    const auto rows = table({
        {"=0", "=1", "", "=31", "", "", "", "", "", "", "", "", "", "41,42,43", "d", "t", "k"},
        {"=0", "=2", "", "=31", "", "", "", "", "", "", "", "", "", "41,42,43,44", "d", "t", "k"},
    });
    std::string dialog, title, talks;
    rows[0].texts(dialog, title, talks);
    // The ids map in order to dialog, title and talks: 41, 42 and 43. The columns d, t and k are
    // ignored.
    EXPECT_EQ(dialog + "|" + title + "|" + talks, "Door|Title|Hello");
    rows[1].texts(dialog, title, talks);  // four items: the columns
    EXPECT_EQ(dialog + "|" + title + "|" + talks, "d|t|k");
}

TEST_F(TableTest, AMissingTableMakesNoObject) {
    // Starts with one element, so the check for empty shows that a failed read clears the output
    // instead of leaving old rows in it.
    std::vector<StageObjectRow> rows(1);
    EXPECT_FALSE(StageObjectTable::read(StageObjectTable::pathOf("nowhere"), rows));
    EXPECT_TRUE(rows.empty());
    mgr->loadSlkData();
    EXPECT_TRUE(mgr->getObjects().empty());
}

TEST_F(TableTest, StartingStatesByKindPlaceAndType) {
    mgr->loadRows(table({
        {"=0", "=1", "", "=31", "=0", "", "", "1,1,0"},  // selectable type: on the map, clickable
        {"=0", "=2", "", "=32", "=0", "", "", "1,1,0"},  // on the map only
        {"=2", "=3", "", "=31", "=0", "", "", ""},       // at (0, 0, 0): the script brings it
        {"=1", "=4", "", "=32", "=0"},                   // a walker with a facing
        {"=1", "=5", "", "=32", "=-1"},                  // a walker without one
    }));
    // Starting states are worked out here, not when the rows are loaded.
    ASSERT_EQ(mgr->ObjArmaInit(), 1);
    // The mask keeps the low twelve state bits and leaves out the pending ones above them. 5 is on
    // the map plus clickable.
    EXPECT_EQ(mgr->find(1)->getState() & 0xFFF, 5u);
    EXPECT_EQ(mgr->find(2)->getState() & 0xFFF, 1u);
    // Type 31 alone is not enough: with no start place the object gets no state at all, not even
    // clickable.
    EXPECT_EQ(mgr->find(3)->getState(), 0u);
    // 0x411 is 0x400 + 0x10 + 1. Neither walker has a start place, so the facing decides: 0 counts
    // as a facing and puts object 4 on the map, while -1 leaves object 5 without a state.
    EXPECT_EQ(mgr->find(4)->getState() & 0xFFF, 0x411u);
    EXPECT_EQ(mgr->find(5)->getState(), 0u);
    // The initial state is silent: only the grid request of field 5 is left pending.
    EXPECT_EQ(mgr->find(4)->getState() & VillagerBase::kPendingBits, VillagerBase::kBitGridRequest);
    // The manager's clickable set has to agree with the state bits: object 1 has bit 4 and is
    // listed, object 2 does not and is not.
    EXPECT_EQ(mgr->getClickable().count(1), 1u);
    EXPECT_EQ(mgr->getClickable().count(2), 0u);
}

}  // namespace
}  // namespace mutual_test
