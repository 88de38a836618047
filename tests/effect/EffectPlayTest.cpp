/*
 * Tests the effect table and the effect player together. A small table is built in memory, an
 * armature file is written to a temporary folder, and the player then turns table ids into live
 * instances on a map view. Those instances are advanced by the director's loop or by calling the
 * player's update directly, and a stopped one stays findable until the next update frees it.
 * Message boxes serve as the record of content errors, so tests clear them before a step whose
 * complaints they count. The last test runs the same path on the sample game's own data.
 */
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/NewFileReadSLK.h"
#include "EffectFixture.h"
#include "GameRender/Effect/EffectDataMgr.h"
#include "GameRender/Effect/EffectPlayMgr.h"
#include "GameRender/Map/Map45SpaceView.h"
#include "Protocol/SaveRecords.h"
#include "engine/Armature.h"
#include "engine/ArmatureAnimation.h"
#include "engine/ArmatureDataManager.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListener.h"
#include "engine/FileUtils.h"
#include "engine/MessageBox.h"
#include "tests/common_table/SylkText.h"

namespace {

// An armature without pictures: one movement of 20 frames that loops.
const char* kSpark = R"({"format": "isogame-armature", "version": 1, "textures": [],
  "armatures": [{"name": "spark", "bones": [{"name": "root", "displays": []}]}],
  "animations": [{"name": "spark", "movements": [{"name": "burst", "frames": 20, "loop": true}]}]})";

using Grid = std::vector<std::vector<std::string>>;
// Column order for sampleRows: the cells of a row match these names by position, so a column added
// here needs a cell in each sample row.
const std::vector<std::string> kHead = {"id",       "renderType", "space",     "cleanType", "funcBits",
                                        "armaName", "movName",    "initScale", "initPos",   "initFace",
                                        "plays",    "life",       "shader"};

// Writes the rows out as table text and loads them through the same reader the game's tables use.
// The ASSERTs leave only this helper when they fail, not the calling test, which then goes on with
// whatever the table holds.
void loadTable(EffectDataMgr& mgr, const Grid& rows, const std::vector<std::string>& head = kHead) {
    // The second row is a description line, so data starts on the third. It has one cell where the
    // header has many, and the reader takes the short row.
    Grid g{head, {"effect id"}};
    for (auto& r : rows) g.push_back(r);
    std::string text = "UTF8" + sylk_text::fromGrid(g);
    NewFileReadSLK t;
    ASSERT_TRUE(t.GetInfoFromMemory(text.data(), unsigned(text.size())));
    ASSERT_TRUE(mgr.loadFromTable(t));
}

// Rows picked for their edge cases: 10011 appears twice to show which row wins, 500 has a
// renderType that gets the row refused, and 501 has a space and a shader out of range in a row
// that is kept. 10009 and 10014 have no armature name and play without a picture.
Grid sampleRows() {
    return {
        {"=10011", "=0", "=0", "=0", "=0", "spark", "burst", "2,1", "1,0,0", "=0", "=2", "", ""},
        {"=10012", "=0", "=0", "=1", "=2", "spark", "burst", "", "", "=0", "=0", "=1.5", ""},
        {"=10009", "=4", "=1", "=2", "=0", "", "shake", "1.5", "", "", "", "", ""},
        {"=10014", "=4", "=1", "=2", "=0", "", "hold", "", "", "", "", "=100", "=6"},
        {"=10011", "=4", "=1", "=0", "=0", "", "second row of the id", "", "", "", "", "", ""},
        {"=500", "=3", "=0", "=0", "=0", "", "", "", "", "", "", "", ""},
        {"=501", "=4", "=7", "=0", "=0", "", "", "", "", "", "", "", "=9"},
    };
}

class EffectTest : public EffectEngineTest {
protected:
    // The order matters: the folder and the armature file come first, then the base SetUp takes
    // its object count, and only then are the table, the view and the player built. Whatever is
    // created after the base call has to be released again by tearDownMore or by the scene.
    void SetUp() override {
        // mkdtemp writes the final name into this buffer, so it has to be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/effect_test_XXXXXX";
        dir = mkdtemp(tmpl);
        delete engine::FileUtils::getInstance();
        engine::FileUtils::setDelegate(new engine::FileUtilsFolder(dir, dir + "/"));
        std::system(("mkdir -p '" + dir + "/game_field/arma/effect'").c_str());
        std::ofstream(dir + "/game_field/arma/effect/spark.ExportJson") << kSpark;
        EffectEngineTest::SetUp();
        engine::clearMessageBoxes();
        table = new EffectDataMgr;  // no file: an empty table and a content error
        ASSERT_EQ(engine::messageBoxes().size(), 1u);
        engine::clearMessageBoxes();
        // This load leaves one message box behind on purpose, about rows 500 and 501; the first
        // test reads it.
        loadTable(*table, sampleRows());
        view = Map45SpaceView::create();
        ASSERT_TRUE(view->init_with_config({20, 20, 64.f, 32.f}));
        scene->addChild(view);
        player = EffectPlayMgr::getInstance();
        // The player needs its layers before it can place a node, so this comes before anything is
        // played.
        player->setSpaceRef(view, scene, scene);
        player->preload(1);
    }
    // The base class destroys the director and compares the object counts right after this
    // returns, so singletons that still hold armatures or nodes would show up as a leak. The
    // player goes first, since its effects use the table and the armature cache.
    void tearDownMore() override {
        EffectPlayMgr::destoryInstance();
        EffectDataMgr::destoryInstance();
        engine::ArmatureDataManager::destroyInstance();
        engine::FileUtils::destroyInstance();
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    std::string dir;
    EffectDataMgr* table = nullptr;
    Map45SpaceView* view = nullptr;
    EffectPlayMgr* player = nullptr;
};

TEST_F(EffectTest, TableRowsWithTheirRangesChecked) {
    // One load gathers its complaints into a single box, however many cells are wrong.
    ASSERT_EQ(engine::messageBoxes().size(), 1u);  // renderType 3, space 7 and shader 9
    EXPECT_NE(engine::messageBoxes()[0].message.find("500:renderType"), std::string::npos);
    EXPECT_NE(engine::messageBoxes()[0].message.find("501:shader"), std::string::npos);
    // A bad renderType drops the whole row, while a bad space falls back to 0 and a bad shader to
    // -1 in a row that stays.
    EXPECT_EQ(table->find(500), nullptr);
    ASSERT_NE(table->find(501), nullptr);
    EXPECT_EQ(table->find(501)->space, 0);
    EXPECT_EQ(table->find(501)->shader, -1);
    EXPECT_EQ(table->find(10014)->shader, 6);
    const EffectData* a = table->find(10011);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->renderType, 0);  // the first row of the id
    EXPECT_EQ(a->initScale, engine::Vec2(2, 1));
    EXPECT_EQ(a->initPos, LocRf3(1, 0, 0));
    // A single number scales both axes, so "1.5" becomes (1.5, 1.5), while "2,1" above sets them
    // one by one.
    EXPECT_EQ(table->find(10009)->initScale, engine::Vec2(1.5f, 1.5f));
    EXPECT_FLOAT_EQ(table->find(10012)->life, 1.5f);

    // The shader column counts wherever it stands, the first place too.
    loadTable(*table, {{"=6", "=10014", "=4"}}, {"shader", "id", "renderType"});
    ASSERT_NE(table->find(10014), nullptr);
    EXPECT_EQ(table->find(10014)->shader, 6);
}

TEST_F(EffectTest, PreloadedFilesOutlastAPurgeOfUnusedFilesUntilUnpreload) {
    auto* cache = engine::ArmatureDataManager::getInstance();
    const size_t files = cache->fileCount();
    // Without at least one cached file the purge below would prove nothing.
    ASSERT_GE(files, 1u);
    // A screen removed after the stage's set-up purges the files no armature uses yet.
    cache->removeUnusedArmatureFileInfo();
    EXPECT_EQ(cache->fileCount(), files);
    EXPECT_GE(cache->getFileVersion("game_field/arma/effect/spark.ExportJson"), 0);
    player->unpreload();
    // -1 is the answer for a file that is not in the cache.
    EXPECT_EQ(cache->getFileVersion("game_field/arma/effect/spark.ExportJson"), -1);
}

TEST_F(EffectTest, ArmatureEffectPlaysItsPassesOnTheMap) {
    std::vector<std::pair<int, int>> events;  // (event, instance)
    player->setEffectPlayEventCallback([&](int e, EffectDataP* p) { events.emplace_back(e, p->incId); });
    // The row's offset (1,0,0) is added to the place given here, so (2,3,0) ends up at (3,3,0).
    // The row's scale of 2 on x turns into -2 because of the 90 degree face.
    EffectDataP* e = player->play(10011, LocRf3(2, 3, 0), 90);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->incId, 1);
    ASSERT_NE(e->node, nullptr);
    EXPECT_EQ(e->node->getParent(), view->getLayer(Map45SpaceView::kLayer_MapObj));
    EXPECT_EQ(e->node->getPosition(), view->convert_LocRf3_to_PosL(LocRf3(3, 3, 0)));
    EXPECT_FLOAT_EQ(e->node->getScaleX(), -2.f);  // 90 degrees: mirrored
    // A pass takes 20 frames and the row asks for two. After 35 steps one pass is over and the
    // second is under way; after 45 the mark of 40 has been passed.
    frames(35);
    EXPECT_EQ(player->find(1)->passes, 1);
    frames(10);  // the second pass ends it
    ASSERT_NE(player->find(1), nullptr);
    EXPECT_EQ(player->find(1)->state, EffectDataP::kStopped);
    player->update(0.f);  // and the player's step frees it
    EXPECT_EQ(player->find(1), nullptr);
    EXPECT_EQ(events.back(), (std::pair<int, int>(EffectPlayMgr::kEvent_End, 1)));
    EXPECT_EQ(view->getLayer(Map45SpaceView::kLayer_MapObj)->getChildrenCount(), 0u);
}

TEST_F(EffectTest, LifeStopPauseAndVisibility) {
    // A null place is allowed: the effect then has no position of its own.
    EffectDataP* a = player->play(10012, nullptr, 0, nullptr);  // life 1.5 s, not paused with the rest
    EffectDataP* b = player->play(10011, LocRf3(0, 0, 0), 0);
    ASSERT_TRUE(a && b);
    const int32_t ida = a->incId, idb = b->incId;
    player->pause_LogicEffect();
    EXPECT_EQ(b->state, EffectDataP::kPaused);
    EXPECT_EQ(a->state, EffectDataP::kPlaying);
    // Steps the player alone, without the director: 100 steps of 1/60 s make about 1.67 s, more
    // than the 1.5 s life. The paused effect has to come through the same steps untouched.
    for (int i = 0; i < 100; ++i) player->update(1.f / 60.f);
    EXPECT_EQ(player->find(ida), nullptr);  // its life ran out
    ASSERT_NE(player->find(idb), nullptr);
    // The pause reaches the armature's animation too, not just the state field.
    EXPECT_EQ(b->getArmature()->getAnimation()->isPause(), true);
    player->resume_LogicEffect();
    EXPECT_EQ(b->state, EffectDataP::kPlaying);
    player->setAllEffectVisible(false);
    EXPECT_FALSE(b->node->isVisible());
    player->stop(idb);
    // A second stop of the same id, or a stop of an id that was never handed out, changes nothing.
    player->stop(idb);
    player->stop(9999);
    EXPECT_NE(player->find(idb), nullptr);  // freed in the next update
    player->update(0.f);
    EXPECT_EQ(player->find(idb), nullptr);
    EXPECT_EQ(player->liveCount(), 0u);
}

TEST_F(EffectTest, LogicEffectPostsItsInstance) {
    std::vector<EffectDataP*> got;
    auto* listener = engine::Director::getInstance()->getEventDispatcher()->addCustomEventListener(
        EffectPlayMgr::kLogicEventName,
        [&](engine::EventCustom* ev) { got.push_back(static_cast<EffectDataP*>(ev->getUserData())); });
    EffectDataP* e = player->play(10009, LocRf3(0, 0, 0), 0);
    ASSERT_NE(e, nullptr);
    // The event goes out inside play(), before any update, so a listener gets the instance while
    // it is still alive.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], e);
    EXPECT_EQ(got[0]->def().movName, "shake");
    EXPECT_EQ(e->node, nullptr);
    // Copied because the update below frees the instance, after which e must not be read.
    const int32_t id = e->incId;
    player->update(0.f);  // no life: over at once
    EXPECT_EQ(player->find(id), nullptr);
    // An id missing from the table gives null, not an empty instance.
    EXPECT_EQ(player->play(424242, LocRf3(0, 0, 0), 0), nullptr);
    // The listener writes to a local vector, so it has to go before the test returns.
    engine::Director::getInstance()->getEventDispatcher()->removeEventListener(listener);
}

// Saves two of three live effects, packs and unpacks the record, and restores it into a new
// player. Place, face, animation frame, play reason and chain record must all come back, under the
// old instance ids.
TEST_F(EffectTest, SnapshotRoundTrip) {
    EffectDataP* a = player->play(10011, LocRf3(4, 4, 0), 0);
    EffectDataP* b = player->play(10014, nullptr, 0, nullptr);
    EffectDataP* c = player->play(10011, LocRf3(1, 1, 0), 0);  // reason 0: not saved
    ASSERT_TRUE(a && b && c);
    // The reset bits record which of the definition's values the play call replaced: a given place
    // sets both bits, a null place only the face.
    EXPECT_EQ(a->resetBits, EffectDataP::kReset_Position | EffectDataP::kReset_Face);
    EXPECT_EQ(b->resetBits, EffectDataP::kReset_Face);
    const engine::Vec2 placeA = a->node->getPosition();
    a->playReason = 1;
    a->forefatherIncId = 77;
    player->addChainRecord(77, {5, 6});
    b->playReason = 1;
    // Twelve steps stay inside the first 20-frame pass, so the saved frame index is neither 0 nor
    // wrapped around.
    frames(12);
    const int frameA = a->getArmature()->getAnimation()->getCurrentFrameIndex();
    ASSERT_GT(frameA, 0);
    const int32_t idA = a->incId, idB = b->incId;
    ASSERT_EQ(idA, 1);
    ASSERT_EQ(idB, 2);

    // The record has fixed arrays with room for 512 effects, so it lives on the heap rather than
    // on the test's stack. construct() comes before any use of its fields.
    auto saved = std::make_unique<pelmobile::EffectPlay_Mgr_Infos>();
    saved->construct();
    player->serialize(*saved);
    ASSERT_EQ(saved->iEffectPlayInfos_size, 2);
    // Through the packed form, as the snapshot file carries it.
    std::vector<uint8_t> buf(1 << 20);
    uint64_t used = 0;
    ASSERT_EQ(saved->packTLV(buf.data(), buf.size(), &used), 0);
    auto back = std::make_unique<pelmobile::EffectPlay_Mgr_Infos>();
    back->construct();
    uint64_t read = 0;
    // Unpacking is given only the bytes that packing reported as used, not the whole buffer.
    ASSERT_EQ(back->unpackTLV(buf.data(), used, &read), 0);

    EffectPlayMgr::destoryInstance();
    player = EffectPlayMgr::getInstance();
    // A new player knows no layers, and restoring creates nodes, so this has to come before
    // deserialize.
    player->setSpaceRef(view, scene, scene);
    engine::clearMessageBoxes();
    player->deserialize(*back);
    EXPECT_TRUE(engine::messageBoxes().empty());
    ASSERT_EQ(player->liveCount(), 2u);
    EffectDataP* ra = player->find(idA);
    ASSERT_NE(ra, nullptr);
    EXPECT_EQ(ra->def().id, 10011);
    // Back where it was played: (4,4,0) plus the definition's offset (1,0,0).
    EXPECT_EQ(ra->def().initPos, LocRf3(5, 4, 0));
    EXPECT_EQ(ra->node->getPosition(), placeA);
    EXPECT_EQ(ra->def().initFace, 0);
    EXPECT_EQ(ra->resetBits, EffectDataP::kReset_Position | EffectDataP::kReset_Face);
    EXPECT_EQ(ra->playReason, 1);
    EXPECT_EQ(ra->forefatherIncId, 77);
    EXPECT_EQ(ra->getArmature()->getAnimation()->getLastMovementID(), "burst");
    EXPECT_EQ(ra->getArmature()->getAnimation()->getCurrentFrameIndex(), frameA);
    EXPECT_EQ(player->getChainRecords().at(77), (std::vector<int32_t>{5, 6}));
    ASSERT_NE(player->find(idB), nullptr);
    EXPECT_EQ(player->find(idB)->def().id, 10014);
    // New plays take ids above the restored ones.
    EXPECT_EQ(player->getNextIncId(), 3);
    EffectDataP* fresh = player->play(10009, LocRf3(0, 0, 0), 0);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->incId, 3);

    // Restoring over live effects leaves out the ids in use and says so.
    player->deserialize(*back);
    EXPECT_EQ(engine::messageBoxes().size(), 1u);
}

TEST_F(EffectTest, SnapshotKeepsAtMost512AndRefusesBadCounts) {
    // The row's life of 100 keeps all 600 alive, with ids 1 to 600. The save takes them from the
    // lowest id up, so the last slot, 511, holds id 512.
    for (int i = 0; i < 600; ++i) {
        EffectDataP* e = player->play(10014, nullptr, 0, nullptr);
        ASSERT_NE(e, nullptr);
        e->playReason = 1;
    }
    auto infos = std::make_unique<pelmobile::EffectPlay_Mgr_Infos>();
    infos->construct();
    player->serialize(*infos);
    EXPECT_EQ(infos->iEffectPlayInfos_size, 512);
    EXPECT_EQ(infos->astEffectPlayInfos[511].iEffIncId, 512);

    EffectPlayMgr::destoryInstance();
    player = EffectPlayMgr::getInstance();
    player->setSpaceRef(view, scene, scene);
    infos->iEffectPlayInfos_size = 100000;  // a broken count reads no further than the array
    // The child list is cut to its array as well: of the claimed 1000 ids, 8 arrive in the chain
    // record of forefather 3.
    infos->astEffectPlayInfos[0].iChildIncIds_size = 1000;
    infos->astEffectPlayInfos[0].iForefatherIncId = 3;
    engine::clearMessageBoxes();
    player->deserialize(*infos);
    EXPECT_EQ(player->liveCount(), 512u);
    EXPECT_EQ(player->getChainRecords().at(3).size(), 8u);
    // Two counts are broken, yet one box comes out and all 512 effects are still restored.
    EXPECT_EQ(engine::messageBoxes().size(), 1u);
}

}  // namespace

namespace {

using SampleDataTest = EffectEngineTest;

// The sample game's effect table and its armature read without complaint.
TEST_F(SampleDataTest, SampleEffectTablePlays) {
    const char* root = std::getenv("GAME_SOURCE_DIR");
    // The test needs this variable to name the source tree and fails without it.
    ASSERT_NE(root, nullptr);
    delete engine::FileUtils::getInstance();
    engine::FileUtils::setDelegate(new engine::FileUtilsFolder(std::string(root) + "/data", "/tmp/"));
    engine::clearMessageBoxes();
    auto* table = new EffectDataMgr;
    // Here the constructor finds its table file, so unlike in EffectTest it raises no message.
    EXPECT_TRUE(engine::messageBoxes().empty());
    for (int id : {10009, 10011, 10012, 10014, 111, 113, 119, 129, 132, 133, 135, 175, 207})
        EXPECT_NE(table->find(id), nullptr) << id;
    auto* view = Map45SpaceView::create();
    ASSERT_TRUE(view->init_with_config({10, 10, 64.f, 32.f}));
    scene->addChild(view);
    EffectPlayMgr* player = EffectPlayMgr::getInstance();
    player->setSpaceRef(view, scene, scene);
    player->preload(1);
    EXPECT_NE(player->play(10011, LocRf3(0, 0, 0), 0), nullptr);
    EXPECT_NE(player->play(10014, nullptr, 0, nullptr), nullptr);
    EXPECT_TRUE(engine::messageBoxes().empty());
    // This fixture does not override tearDownMore, so the body itself drops the singletons before
    // the base compares the object counts.
    EffectPlayMgr::destoryInstance();
    EffectDataMgr::destoryInstance();
    engine::ArmatureDataManager::destroyInstance();
    engine::FileUtils::destroyInstance();
}

}  // namespace
