// The play scene hosting an editor view through the editor's link, on the shared fixture stage,
// and the guard: with the shipped switch reader (no file) the editor stays out of the stage.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Common/UtilUI.h"
#include "Editor/EditorLink.h"
#include "Editor/GMCommand.h"
#include "Editor/MapBaseEditorView.h"
#include "Editor/MapDbgEditorView.h"
#include "Editor/MapGridView.h"
#include "Editor/MapLinkEditorView.h"
#include "Editor/MapObjEditorView.h"
#include "Editor/MapPointEditorView.h"
#include "Editor/MapSiteLinkView.h"
#include "Editor/UtilEditor.h"
#include "GameRender/Map/Map45SpaceView.h"
#include "GameRender/Map/MapCamera.h"
#include "GameRender/Map/MapObjArmature.h"
#include "GameRender/Map/MapObjBase.h"
#include "GameRender/Map/MapObjShader.h"
#include "GameRender/Map/Path/MapGridData.h"
#include "GameRender/Map/Path/MapSiteLinkMgr.h"
#include "Record/GameStageStatisMgr.h"
#include "Stage/ScenePlayStage.h"
#include "Task/CommonFadeScene.h"
#include "UI/UIDebugText.h"
#include "UI/UiAdjRoot.h"
#include "UI/UiTipLabel.h"
#include "engine/DrawNode.h"
#include "engine/Image.h"
#include "engine/MessageBox.h"
#include "engine/RenderTexture.h"
#include "engine/Renderer.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrameCacheMerge.h"
#include "engine/ui/Widgets.h"
#include "tests/common_table/SylkText.h"
#include "tests/editor_view/EditorHostFixture.h"
#include "tests/editor_view/EditorTestSupport.h"
#include "tests/support/FixtureStage.h"
#include "tests/support/ScratchFolder.h"

namespace editor_test {
namespace {

namespace fs = std::filesystem;
using Keys = std::map<std::string, std::string>;

// A view for mode 2 that notes, at each hook, how far the host's set-up has come.
class HostedView : public RecordingView {
public:
    // The view is handed back autoreleased, so it outlives the next clearing of the pool only if
    // its host has taken a reference by then.
    static HostedView* create() {
        auto* v = new HostedView();
        v->init();
        v->autorelease();
        return v;
    }
    bool init_config() override {
        calls.push_back("init_config layer " + std::to_string(Map45SpaceView::getLayerIndex(this)) + state());
        return true;
    }
    // The state is noted before the base builds anything, so the entry shows which links stood on
    // entry. The base call has to stay: the panel buttons and the title that the test looks up by
    // tag come from it.
    void init_ui() override {
        calls.push_back("init_ui" + state());
        MapBaseEditorView::init_ui();
    }
    void onInitMapObj() override { calls.push_back("onInitMapObj" + state()); }
    // Keeps the press position the scene holds at the moment the view gets the event. If the scene
    // handled the press first, this copy would already equal the event's position, which is how
    // the test tells the order.
    void onMouseDown(engine::EventMouse* e) override {
        calls.push_back("down");
        sceneDownBefore = getScene()->getPosW_mouseDown();
    }
    // Same idea for the move: the map's debug text is copied into a string here, so the scene's
    // later pick of a cell cannot alter what is compared.
    void onMouseMove(engine::EventMouse* e) override {
        calls.push_back("move");
        mapInfoBefore = getMapView()->getDebugInfo();
    }
    // Which links are set: ui, map, camera, scene.
    std::string state() const {
        // A space and four characters, a letter for a link that is set and a dash for a null one.
        // "um--" means the UI and the map view are there while the camera and the scene are still
        // to come.
        return std::string(" ") + (getLayoutUi() ? "u" : "-") + (getMapView() ? "m" : "-") +
               (getMapCamera() ? "c" : "-") + (getScene() ? "s" : "-");
    }
    // Starts off the screen, so it differs from a real press even if the hook never ran. The
    // recorded "down" entry is what proves that it did.
    engine::Vec2 sceneDownBefore{-1.f, -1.f};
    std::string mapInfoBefore;
};

// The paths of the regular files below root, relative to it, as a set that two snapshots can be
// compared by. Folders and file contents do not count, so a rewritten file goes unnoticed. The
// iterator throws when root does not exist, so the caller creates it first.
std::set<std::string> filesBelow(const fs::path& root) {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out.insert(fs::relative(e.path(), root).string());
    return out;
}

// Drives the stage from the scene's side: mouse events go into the scene's own handlers, so a test
// sees both what the scene passes on to an editor view and what it does itself.
class Host : public EditorStageHost {
protected:
    // The switch file and the creators must be set before this call, as the scene reads them
    // during its set-up. An ASSERT in here leaves only this function, and the calling test goes on
    // with the failure recorded. A scene still running is released first by startPlay().
    void start() {
        ASSERT_TRUE(startPlay());
        ASSERT_NE(CityMgr::m_sSingleton, nullptr);
        ASSERT_TRUE(CityMgr::m_sSingleton->isStarted());
    }
    void stop() { stopPlay(); }
    // A left-button mouse event through the scene's handler of its kind.
    void mouse(engine::EventMouse::MouseEventType type, engine::Vec2 at) {
        using Type = engine::EventMouse::MouseEventType;
        // The event lives on the stack for the length of the call, so a handler must not keep the
        // pointer.
        engine::EventMouse e(type);
        e.setCursorPosition(at.x, at.y);
        e.setMouseButton(engine::EventMouse::MouseButton::BUTTON_LEFT);
        if (type == Type::MOUSE_DOWN) play->onMouseDown(&e);
        if (type == Type::MOUSE_UP) play->onMouseUp(&e);
        if (type == Type::MOUSE_MOVE) play->onMouseMove(&e);
        if (type == Type::MOUSE_SCROLL) play->onMouseScroll(&e);
    }
};

// Follows one view from its creation through the recorded set-up hooks to the links, the panel,
// the mouse order and the find dialog. The recorded calls are cleared in between, so each
// comparison covers one stretch.
TEST_F(Host, ModeTwoViewIsSetUpOnTheEditorLayer) {
    int made = 0;
    HostedView* view = nullptr;
    // Set after SetUp() has run LinkEditor(), so this creator is the one in place when the scene
    // starts. It captures locals of the test body by reference and must not run once the body has
    // ended; TearDown() puts null in its place without starting another scene.
    EditorViews::setCreator(UtilEditor::kModeBuilding, [&] {
        ++made;
        return view = HostedView::create();
    });
    switchFile = std::make_unique<Keys>(Keys{{"mode", "2"}});
    start();
    ASSERT_EQ(made, 1);
    ASSERT_EQ(play->getEditorView(), view);
    EXPECT_TRUE(UtilEditor::editorConfig.enabled);
    EXPECT_EQ(UtilEditor::editorConfig.mapId, fixture_stage::kMapId);

    // Set-up order: layer 11 before init_config, then the UI (its panel), the map (its objects),
    // the camera and the scene, last the map's registration.
    EXPECT_EQ(view->calls,
              (std::vector<std::string>{"init_config layer 11 ----", "init_ui u---", "onInitMapObj um--"}));
    Map45SpaceView* map = play->GetMap45SpaceView();
    EXPECT_EQ(view->getParent(), map->getLayer(Map45SpaceView::kLayer_EditorView));
    EXPECT_EQ(map->getMapBaseEditorView(), view);
    EXPECT_EQ(view->getMapCamera(), play->getMapCamera());
    EXPECT_EQ(view->getScene(), play);
    EXPECT_EQ(view->getLayoutUi(), play->getAdjRoot());
    EXPECT_EQ(view->getSelectOne_test(), play->getTestObject());

    // The panel on the scene's UI root, and the title with the stage's ids.
    for (int tag : {10105, 10101, 10102, 10104, 10106, 10107, 10109}) {
        engine::Node* b = view->getUiNode(tag);
        ASSERT_NE(b, nullptr) << tag;
        EXPECT_EQ(b->getParent(), play->getAdjRoot()) << tag;
        EXPECT_EQ(b->getPosition().x, 1240.f) << tag;
    }
    EXPECT_EQ(view->getUiNode(10107)->getPosition().y, 410.f);
    auto* title = dynamic_cast<UiTipLabel*>(view->getUiNode(10120));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->getLabel()->getString(), "v0.4.9.6 building stageId:4 mpaId:4");
    EXPECT_EQ(title->getPosition(), engine::Vec2(10, 700));

    // Every mouse event reaches the view, before the scene's own handling.
    view->calls.clear();
    // The cell goes to map space and then to world space, because mouse events carry world
    // positions.
    const engine::Vec2 at = map->convertToWorldSpace(map->convert_Loc_to_PosL(Loc(5, 6))) + engine::Vec2(0, 4);
    mouse(engine::EventMouse::MouseEventType::MOUSE_DOWN, at);
    EXPECT_NE(view->sceneDownBefore, at) << "the scene has not yet taken the press";
    EXPECT_EQ(play->getPosW_mouseDown(), at);
    const std::string infoAfterDown = map->getDebugInfo();
    // The 200 units to the right bring the pointer over another cell. The debug text must then
    // change, which is checked below; without a change the comparison of the text before the
    // scene's pick would prove nothing.
    mouse(engine::EventMouse::MouseEventType::MOUSE_MOVE, at + engine::Vec2(200, 0));
    EXPECT_EQ(view->mapInfoBefore, infoAfterDown) << "the scene has not yet picked the moved cell";
    EXPECT_NE(std::string(map->getDebugInfo()), infoAfterDown);
    mouse(engine::EventMouse::MouseEventType::MOUSE_UP, at);
    mouse(engine::EventMouse::MouseEventType::MOUSE_SCROLL, at);
    // "down" and "move" are this view's own entries, while the other two names come from the
    // recording base, whose handlers are not overridden here.
    EXPECT_EQ(view->calls, (std::vector<std::string>{"down", "move", "onMouseUp", "onMouseScroll"}));

    // The find dialog centres the scene on the cell typed.
    InputAnswers input;
    input.answers = {"[3,5]"};
    // Hidden first, so that finding it shown afterwards can only come from find_loc().
    map->setIsShowGrid(false);
    view->find_loc();
    // The text is what the dialog was opened with, not the answer "[3,5]" that was fed to it.
    EXPECT_EQ(input.requests.at(0).text, "[8,8]");
    EXPECT_TRUE(map->getIsShowGrid()) << "the scene's focus on a cell shows the grid";
}

// A creator stands ready for mode 2 and counts its calls, so a count of 0 at the end shows that
// none of these switch files led to it.
TEST_F(Host, ModesOneAndThousandMakeNoView) {
    int made = 0;
    EditorViews::setCreator(UtilEditor::kModeBuilding, [&] {
        ++made;
        return HostedView::create();
    });
    // Mode 1 alone is the game; no "mode" key keeps 1000, which has no view either.
    for (const Keys& keys : {Keys{{"mode", "1"}}, Keys{}, Keys{{"mode", "1000"}}}) {
        SCOPED_TRACE(keys.empty() ? std::string("no mode") : keys.begin()->second);
        // The configuration is static and outlives the scene. Without the reset, the mode read in
        // one round could still stand in the round whose file has no "mode" key.
        UtilEditor::editorConfig = UtilEditor::EditorConfig();
        switchFile = std::make_unique<Keys>(keys);
        start();
        EXPECT_EQ(play->getEditorView(), nullptr);
        EXPECT_EQ(play->GetMap45SpaceView()->getMapBaseEditorView(), nullptr);
        EXPECT_FALSE(UtilEditor::editorConfig.enabled) << "the stage runs as play";
    }
    EXPECT_EQ(made, 0);
}

// With the shipped defaults nothing of the editor reaches the stage. Each editor issue extends
// this with its own parts.
TEST_F(Host, GuardEditorStaysOutOfThePlay) {
    // switchFile stays null throughout this test, so the reader reports no file. The folder is
    // created before the first snapshot, since a missing one cannot be walked, and the snapshot is
    // taken before the cover and the scene exist so that files written by either would show.
    const fs::path written = engine::FileUtils::getInstance()->getWritablePath();
    fs::create_directories(written);
    const std::set<std::string> before = filesBelow(written);
    // The fade cover holds the console, which builds no widget, beside the debug text layer.
    auto* cover = new CommonFadeScene();
    ASSERT_TRUE(cover->Initialize());
    engine::Node* console = cover->getChildByTag(CommonFadeScene::kConsoleTag);
    ASSERT_NE(dynamic_cast<GMCommand*>(console), nullptr);
    EXPECT_EQ(console->getChildrenCount(), 0u);
    ASSERT_NE(UIDebugText::getInstance(), nullptr);
    EXPECT_EQ(UIDebugText::getInstance()->getParent(), cover);
    // The second round repeats the set-up in the same process, which catches state that the first
    // one left behind in statics.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        start();
        // The list of asked paths is not cleared between rounds, so it must hold one entry after
        // the first and two after the second.
        EXPECT_EQ(asked, std::vector<std::string>(size_t(round), "editor/editor.txt"))
            << "the switch file is asked for once per set-up";
        const UtilEditor::EditorConfig& c = UtilEditor::editorConfig;
        // A default configuration to compare with, field by field. A field added to EditorConfig
        // needs its own line here to be guarded.
        const UtilEditor::EditorConfig fresh;
        EXPECT_EQ(c.enabled, fresh.enabled);
        EXPECT_EQ(c.mode, fresh.mode);
        EXPECT_EQ(c.mapId, fresh.mapId);
        EXPECT_EQ(c.str, fresh.str);
        EXPECT_EQ(c.debug, fresh.debug);
        EXPECT_EQ(c.pixel, fresh.pixel);
        Map45SpaceView* map = play->GetMap45SpaceView();
        EXPECT_EQ(play->getEditorView(), nullptr);
        EXPECT_EQ(map->getMapBaseEditorView(), nullptr);
        EXPECT_EQ(map->getLayer(Map45SpaceView::kLayer_EditorView)->getChildrenCount(), 0u);
        EXPECT_EQ(MapPointEditorView::liveCount(), 0) << "no point editor";
        EXPECT_EQ(MapDbgEditorView::liveCount() + MapLinkEditorView::liveCount(), 0) << "no debug or link view";
        EXPECT_EQ(dynamic_cast<MapObjEditorView*>(play->getEditorView()), nullptr) << "no object editor view";
        // The stage plays.
        CityMgr::m_sSingleton->setStepTime(-1.f);
        // 120 updates of 1/60 s make two seconds of play. The step time was set to -1 beforehand,
        // so a different value afterwards shows that the hub was really stepped and the guard did
        // not pass on a stage standing still.
        for (int i = 0; i < 120; ++i) {
            advance(17);
            play->update(1.f / 60.f);
        }
        EXPECT_NE(CityMgr::m_sSingleton->getStepTime(), -1.f);
    }
    EXPECT_EQ(filesBelow(written), before) << "the editor writes no file";
    EXPECT_EQ(console->getChildrenCount(), 0u);
    // Release() takes the cover's children away, so the console pointer must not be used from here
    // on. The later release() gives back the reference that came with new.
    cover->Release();
    EXPECT_EQ(cover->getChildByTag(CommonFadeScene::kConsoleTag), nullptr);
    cover->release();
}

// The console is made on its own, without a cover, and its commands are checked by their effect on
// the running scene and on the stage hub's shader.
TEST_F(Host, ConsoleCommandsReachThePlayScene) {
    start();
    auto* console = static_cast<GMCommand*>(GMCommand::createForCover());
    // No parent holds the console in this test, so it is retained here and released at the end.
    console->retain();
    console->send_gm_to_client("set stage speed 65538");
    // 65538 is 65536 + 2, so its low 16 bits are 2.
    EXPECT_EQ(play->getStageSpeed(), 2) << "the value is passed on as 16 bits";
    test_support::putFile(root / "pkg", MapObjShader::kTablePath,
                          "UTF8" + sylk_text::fromGrid({{"building"}, {"lead row"}, {"1,1"}, {"2,2"}}));
    MapObjShader* shader = CityMgr::m_sSingleton->getMapObjShader();
    // The table has to be in the package folder before this call reads it. The two rows after the
    // lead row supply the presets.
    shader->loadSlkData();
    EXPECT_GE(shader->getPresetCount(), 2u);
    // Makes the next check meaningful: the index must not be 1 already. Index 1 also needs at
    // least two presets, which the count above ensures.
    EXPECT_NE(shader->getPresetIndex(), 1);
    console->send_gm_to_client("saturation preset 65537");
    // 65537 is 65536 + 1, which leaves 1 in 16 bits.
    EXPECT_EQ(shader->getPresetIndex(), 1);
    EXPECT_FALSE(play->getIsTouchLogEnable());
    // The command has no argument and flips the flag, so sending it twice brings the scene back to
    // where it was.
    console->send_gm_to_client("touch log");
    EXPECT_TRUE(play->getIsTouchLogEnable());
    console->send_gm_to_client("touch log");
    EXPECT_FALSE(play->getIsTouchLogEnable());
    for (const char* other : {"open se log", "transfer save", "jump stage 3", "close guide", "erase achieve"})
        console->send_gm_to_client(other);
    // The 2 is still the value from the first command.
    EXPECT_EQ(play->getStageSpeed(), 2) << "commands of other screens leave the play alone";
    console->onOpen();
    EXPECT_FALSE(play->getIsInputTextClosed());
    console->onClose();
    EXPECT_TRUE(play->getIsInputTextClosed());
    console->release();
}

// The point editor, mode 4, on the fixture stage (a 16 x 16 grid of cells holding 3).
class PointEditor : public Host {
protected:
    // Starts the scene in mode 4 and keeps two borrowed pointers, the view of the scene and the
    // grid of the stage hub. Both are good only while this scene runs. Message boxes are cleared
    // last, so a test counts just its own. A fatal failure in here makes gtest skip the test body.
    void SetUp() override {
        Host::SetUp();
        switchFile = std::make_unique<Keys>(Keys{{"mode", "4"}});
        start();
        view = dynamic_cast<MapPointEditorView*>(play->getEditorView());
        ASSERT_NE(view, nullptr);
        grid = CityMgr::m_sSingleton->getMapGridData();
        engine::clearMessageBoxes();
    }
    // Sends the end of a touch alone, which is the event the buttons act on. A tag without a
    // widget is reported and the calling test goes on.
    void click(int tag) {
        auto* w = dynamic_cast<engine::ui::Widget*>(view->getUiNode(tag));
        ASSERT_NE(w, nullptr) << tag;
        view->onClickUiW(w, engine::ui::Widget::TouchEventType::ENDED);
    }
    void key(engine::KeyCode k) {
        view->onKeyPressed(k, nullptr);
        view->onKeyReleased(k, nullptr);
    }
    // Ctrl goes down before the key and up after it, so the view sees the key's press and release
    // with Ctrl held, and the next plain key starts without it.
    void ctrlKey(engine::KeyCode k) {
        view->onKeyPressed(engine::KeyCode::KEY_CTRL, nullptr);
        key(k);
        view->onKeyReleased(engine::KeyCode::KEY_CTRL, nullptr);
    }
    // The folder is made first because ofstream creates none. The stream is a temporary that
    // closes at the end of its statement, so the file is complete when the view reads it. An
    // earlier configuration is overwritten.
    void writeConfig(const std::string& json) {
        const fs::path file = root / "pkg" / MapPointEditorView::kTestConfigFile;
        fs::create_directories(file.parent_path());
        std::ofstream(file) << json;
    }
    // Compares the whole cell value, flag bits included: a cell holding 0x403 does not count as 3.
    // On this 16 x 16 grid a count of 256 means every cell.
    int cellsHolding(uint16_t value) const {
        int n = 0;
        for (int y = 0; y < grid->getHeight(); ++y)
            for (int x = 0; x < grid->getWidth(); ++x) n += grid->findLoc(x, y) == value ? 1 : 0;
        return n;
    }
    // Gives an empty string when the label is missing, so a comparison fails with a message and no
    // null pointer is followed.
    std::string titleSub() const {
        auto* l = dynamic_cast<UiTipLabel*>(view->getUiNode(MapBaseEditorView::kTagTitleSub));
        return l ? l->getLabel()->getString() : "";
    }

    MapPointEditorView* view = nullptr;
    MapGridData* grid = nullptr;
};

// The host binds the view to its map view through the editor base's own set-up: the pixel
// toucher then works in the map view's space.
TEST_F(PointEditor, TheHostBindsThePixelToucherToTheMapView) {
    Map45SpaceView* map = play->GetMap45SpaceView();
    ASSERT_NE(map, nullptr);
    const PosW at(300.f, 200.f);
    const PosL expected = map->convert_posW_to_PosL(at);
    // A precondition of the test: if the map's conversion left the point as it is, a toucher
    // working in screen space would give the same numbers and the checks below could not tell the
    // two apart.
    ASSERT_FALSE(expected.x == at.x && expected.y == at.y) << "the map view lies off the screen's origin";
    PosRectToucher& toucher = view->getPosRectToucher();
    toucher.touch_began(at);
    EXPECT_FLOAT_EQ(toucher.getPosRect()[0].x, expected.x);
    EXPECT_FLOAT_EQ(toucher.getPosRect()[0].y, expected.y);
    toucher.touch_ended(at);
}

// One long pass through the modes, in which later checks build on the state left by earlier ones:
// the single message box raised on the site layer, for instance, is still the only one at the end.
TEST_F(PointEditor, EnteringEmptiesTheGridAndTheButtonsActOnTheActiveLayer) {
    EXPECT_EQ(MapPointEditorView::liveCount(), 1);
    EXPECT_EQ(view->getMode(), 1);
    EXPECT_EQ(titleSub(), "mode: SITE");
    EXPECT_EQ(cellsHolding(0), 256) << "entering empties the stage's grid";
    EXPECT_EQ(view->getSiteGraph()->getNodes().size(), 3u);
    EXPECT_NE(view->getSiteGraph(), CityMgr::m_sSingleton->getMapSiteLinkMgr()) << "a graph of its own";
    for (int tag : {10111, 10112, 10113, 10119}) EXPECT_NE(view->getUiNode(tag), nullptr) << tag;

    // Site layer: "Id?" without a selection asks nothing, "load" is not offered.
    InputAnswers input;
    click(MapPointEditorView::kTagId);
    EXPECT_TRUE(input.requests.empty());
    click(MapPointEditorView::kTagLoad);
    ASSERT_EQ(engine::messageBoxes().size(), 1u);
    EXPECT_EQ(engine::messageBoxes()[0].message, "unimplement!");
    EXPECT_EQ(cellsHolding(0), 256);

    // The brush keys idle on the site layer; keypad + raises the selected site.
    MapSiteNode* site = view->getSiteGraph()->getNodes().begin()->second;
    ASSERT_NE(site->edit, nullptr);
    view->getSiteView()->set_select_site_nodes({site}, false);
    const float z = site->locRf3.z;
    key(engine::KeyCode::KEY_3);
    key(engine::KeyCode::KEY_E);
    // Keys 3 and E were just pressed, yet the brush is still 1. The same key 3 does change it
    // further down, once the grid layer is active.
    EXPECT_EQ(view->getGridView()->getBrush(), 1);
    key(engine::KeyCode::KEY_KP_PLUS);
    EXPECT_EQ(site->locRf3.z, z + 1.f);

    // Ctrl+F1 in mode 1 changes nothing; the forced reset clears the layers' marks.
    ctrlKey(engine::KeyCode::KEY_F1);
    EXPECT_EQ(view->getMode(), 1);
    ctrlKey(engine::KeyCode::KEY_F4);
    EXPECT_EQ(view->getMode(), 4);
    EXPECT_EQ(view->getActiveLayer(), MapPointEditorView::kLayer_Grid);
    // Upper case marks the active layer and lower case the one that is merely shown.
    EXPECT_EQ(titleSub(), "mode: site+GRID");
    EXPECT_TRUE(view->getGridView()->isVisible());
    EXPECT_TRUE(view->getSiteView()->isVisible());
    key(engine::KeyCode::KEY_3);
    EXPECT_EQ(view->getGridView()->getBrush(), 3);
    key(engine::KeyCode::KEY_5);
    // The key's digit is not the brush number in general: key 3 gives brush 3, but key 5 gives
    // brush 8.
    EXPECT_EQ(view->getGridView()->getBrush(), 8);
    view->setMode(1, true);
    EXPECT_EQ(titleSub(), "mode: SITE");
    EXPECT_FALSE(view->getGridView()->isVisible());

    // Grid layer: "load" brings the stage's grid back.
    ctrlKey(engine::KeyCode::KEY_F2);
    click(MapPointEditorView::kTagLoad);
    EXPECT_EQ(cellsHolding(3), 256);
    // Still the one box from the site layer's "load", so loading on the grid layer raised none.
    EXPECT_EQ(engine::messageBoxes().size(), 1u);
}

// Entering the scene again binds the map again: on the same map the graph, its edits and the site
// layer's selection stay; a new map reloads the graph and the selection starts empty.
TEST_F(PointEditor, BindingTheMapAgainKeepsNoFreedSite) {
    MapSiteNode* site = view->getSiteGraph()->getNodes().begin()->second;
    // The id is copied because the site itself may be gone once another map reloads the graph.
    // From that point the test looks the node up by id and leaves the old pointer alone.
    const int id = site->id;
    view->getSiteView()->set_select_site_nodes({site}, false);
    const float z = site->locRf3.z;
    key(engine::KeyCode::KEY_KP_PLUS);
    Map45SpaceView* map = play->GetMap45SpaceView();
    view->setMapView(map);
    ASSERT_EQ(view->getSiteView()->getSelection().size(), 1u);
    // The second raise by 1, after binding the same map again. It reaches the site only if the
    // selection still points at it, which gives z + 2 in total.
    key(engine::KeyCode::KEY_KP_PLUS);
    ASSERT_EQ(view->getSiteGraph()->getNodes().count(id), 1u);
    EXPECT_EQ(view->getSiteGraph()->getNodes().at(id)->locRf3.z, z + 2.f) << "the edits stay";

    Map45SpaceView* other = Map45SpaceView::create();
    ASSERT_TRUE(other->init_with_config({16, 16, 64.f, 32.f}));
    // The second map has no parent, so the test holds it. The first map is bound again before the
    // release at the end, so the view is not left with a map that has been freed.
    other->retain();
    view->setMapView(other);
    EXPECT_TRUE(view->getSiteView()->getSelection().empty());
    key(engine::KeyCode::KEY_KP_PLUS);
    // With an empty selection neither key has a site to act on. A selection carried over would
    // show as two nodes in place of three, or as a changed height.
    key(engine::KeyCode::KEY_DELETE);
    EXPECT_EQ(view->getSiteGraph()->getNodes().size(), 3u);
    EXPECT_EQ(view->getSiteGraph()->getNodes().at(id)->locRf3.z, z) << "reloaded from the table";
    view->setMapView(map);
    other->release();
}

// Site ids and edit groups typed or pasted are read bounded: a number past 32 bits names no site
// and no group of its low bits.
TEST_F(PointEditor, TypedAndPastedNumbersAreReadBounded) {
    MapSiteNode* site = view->getSiteGraph()->getNodes().begin()->second;
    MapSiteNode* other = std::next(view->getSiteGraph()->getNodes().begin())->second;
    // The id plus 2^32, whose low 32 bits are exactly the other site's id: for id 2 it would be
    // 4294967298. A read that cut the number to 32 bits would select that other site, so the
    // selection must stay on the first.
    const std::string wrapped = std::to_string(int64_t(other->id) + (int64_t(1) << 32));
    InputAnswers input;
    for (bool pasted : {false, true}) {
        SCOPED_TRACE(pasted ? "pasted" : "typed");
        view->getSiteView()->set_select_site_nodes({site}, false);
        if (pasted) {
            // Pasting goes through the clipboard's get function and the find button, typing
            // through the input dialog. The function refers to a local string, and TearDown()
            // takes the clipboard functions out again.
            UtilUI::setClipboard({nullptr, [&] { return wrapped; }});
            click(MapBaseEditorView::kTagFind);
        } else {
            input.answers = {wrapped};
            click(MapPointEditorView::kTagId);
        }
        EXPECT_EQ(view->getSiteView()->getSelection(), std::unordered_set<MapSiteNode*>{site});
    }
    input.answers = {"4294967296"};
    click(MapPointEditorView::kTagEditGroup);
    // 4294967296 is 2^32 and its low 32 bits are 0, so a cut number would name group 0. The
    // bounded read stops at INT_MAX.
    EXPECT_EQ(view->getSiteView()->getEditGroupId(), INT_MAX);
}

// Runs the search over a table of configuration files, then once more against a closed wall, and
// finally lets an object walk the path that the wall left.
TEST_F(PointEditor, PathTests) {
    ctrlKey(engine::KeyCode::KEY_F2);
    struct Case {
        const char* name;
        const char* json;  // null: no configuration file
        bool runs;
        Loc lastMin, lastMax;  // the cell the path ends on lies in this range
    } cases[] = {
        {"unconfigured: the end (63, 63) lies outside", nullptr, false, {}, {}},
        {"plain", R"({"loc_start":[1,1],"loc_end":[8,5]})", true, {8, 5}, {8, 5}},
        {"dynamic end",
         R"({"is_dynamic_loc_end":1,"loc_start":[1,1],"loc_end_min":[10,10],"loc_end_max":[13,15]})",
         true,
         {10, 10},
         {13, 15}},
        {"multiple ends with the approach",
         R"({"is_mutiple_loc_end":1,"is_try_close_to_loc_end":1,"loc_start":[1,1],"loc_end":[12,12],)"
         R"("loc_end_min":[10,10],"loc_end_max":[14,14]})",
         true,
         {10, 10},
         {14, 14}},
        {"start outside", R"({"loc_start":[-1,3],"loc_end":[8,5]})", false, {}, {}},
        {"obstacle outside", R"({"loc_start":[1,1],"loc_end":[8,5],"locs_obstacle":[[16,2]]})", false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Brings the stage's grid back before each case, as the previous one may have left its
        // marks in the cells.
        view->getGridView()->load();
        // 0x403 is the plain cell value 3 with the 0x400 bit added. Cell (11, 11) lies inside the
        // end areas of both cases that have one, (10, 10) to (13, 15) and (10, 10) to (14, 14).
        grid->setLoc(11, 11, 0x403);  // the end-zone bit is gone afterwards
        // The first case needs the file to be absent. Removing a file that does not exist is no
        // error.
        fs::remove(root / "pkg" / MapPointEditorView::kTestConfigFile);
        if (c.json) writeConfig(c.json);
        engine::clearMessageBoxes();
        EXPECT_EQ(view->test_search_path_1(), c.runs);
        if (!c.runs) {
            ASSERT_EQ(engine::messageBoxes().size(), 1u);
            EXPECT_EQ(engine::messageBoxes()[0].title, "error");
            // Also shows that a refused run leaves no older path behind: the last two cases come
            // right after one that found a path.
            EXPECT_TRUE(view->getLastPath().empty());
            continue;
        }
        ASSERT_FALSE(view->getLastPath().empty());
        const Locf last = view->getLastPath().back();
        // Path points are fractions of a cell, and int() gives the cell they lie in.
        EXPECT_GE(int(last.x), c.lastMin.x);
        EXPECT_LE(int(last.x), c.lastMax.x);
        EXPECT_GE(int(last.y), c.lastMin.y);
        EXPECT_LE(int(last.y), c.lastMax.y);
        // The path starts at the middle of the start cell: (1, 1) gives (1.5, 1.5).
        EXPECT_EQ(view->getLastPath().front(), Locf(1.5f, 1.5f));
        // The string is built from a pointer that cannot be null here, as the one case without a
        // file does not run and has already been skipped. The plain case has no end area, so its
        // marked cell is not checked.
        if (std::string(c.json).find("loc_end_min") != std::string::npos) {
            EXPECT_EQ(grid->findLoc(11, 11), 3) << "0x400 is gone from the end area";
        }
        EXPECT_TRUE(engine::messageBoxes().empty());
    }
    // The two cases after the one with [14,14] leave this key out, and the value survives them. A
    // key missing from a new file therefore does not go back to its default here.
    EXPECT_EQ(view->getTestConfig().loc_end_max, Loc(14, 14)) << "kept from the last file read";

    // A wall at x = 5: the search fails, the nearest cell's path stays; obstacles 0, path 4.
    view->getGridView()->load();
    std::string wall;
    // Builds "[5,0],[5,1]" and so on to "[5,15]", with a comma before each pair but the first. The
    // 16 cells close the column from edge to edge.
    for (int y = 0; y < 16; ++y) wall += (y ? "," : "") + std::string("[5,") + std::to_string(y) + "]";
    writeConfig(R"({"is_draw_path":1,"loc_start":[1,1],"loc_end":[10,3],"locs_obstacle":[)" + wall + "]}");
    ctrlKey(engine::KeyCode::KEY_F);
    ASSERT_FALSE(view->getLastPath().empty());
    // Column 4 is the last one before the wall, as close as the path can get to the end at x = 10.
    EXPECT_EQ(int(view->getLastPath().back().x), 4);
    // The 16 zeros are the wall cells. The grid was loaded afresh and holds 3 elsewhere, so no
    // other cell counts.
    EXPECT_EQ(cellsHolding(0), 16);
    for (const Locf& p : view->getLastPath()) EXPECT_EQ(grid->findLoc(int(p.x), int(p.y)), 4);

    // Ctrl+G walks it: the selected object starts at the path's first point.
    engine::Node* node = nullptr;
    MapObjBase* obj = nullptr;
    // Takes the first map object on the layer. The cast is assigned in the condition, so obj is
    // null again if the loop ends without a match. The node pointer is kept beside it because
    // select() is given the node.
    for (engine::Node* child : play->GetMap45SpaceView()->getLayer(4)->getChildren())
        if ((obj = dynamic_cast<MapObjBase*>(child))) {
            node = child;
            break;
        }
    ASSERT_NE(obj, nullptr);
    const LocRf3 before = obj->getLocRf3();
    ctrlKey(engine::KeyCode::KEY_G);  // nothing selected: nothing moves
    EXPECT_EQ(obj->getLocRf3(), before);
    view->select(node);
    ctrlKey(engine::KeyCode::KEY_G);
    // Path points count from the grid's corner and object locations from its centre, half of 16
    // cells away: 1.5 - 8 = -6.5.
    EXPECT_NEAR(obj->getLocRf3().x, 1.5f - 8.f, 0.01f);
    EXPECT_NEAR(obj->getLocRf3().y, 1.5f - 8.f, 0.01f);
}

// Checks the saved file against a set of cells worked out here from the same objects, first with
// the stage as it stands and then with two objects moved to places that have no cell.
TEST_F(PointEditor, CollisionTestAndTheGridsFile) {
    ctrlKey(engine::KeyCode::KEY_F2);
    ctrlKey(engine::KeyCode::KEY_P);  // shows (2, 2) to (8, 8) and keeps no result
    Loc minP, maxP;
    MapGridData::find_locs_minP_maxP_byAp(5, 5, 7, 7, minP, maxP);
    // An area of 7 cells around 5 reaches 3 to either side: 5 - 3 = 2 and 5 + 3 = 8, both ends
    // included.
    EXPECT_EQ(minP, Loc(2, 2));
    EXPECT_EQ(maxP, Loc(8, 8));

    ASSERT_TRUE(view->save_brush_grids());
    const fs::path file = fs::path(engine::FileUtils::getInstance()->getWritablePath()) / "grids.bin";
    ASSERT_TRUE(fs::exists(file));
    // 230400 is 480 * 480, one byte for each cell.
    EXPECT_EQ(fs::file_size(file), 230400u);
    std::ifstream in(file, std::ios::binary);
    // The brackets around the first iterator keep the line from being read as a function
    // declaration.
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Every map object of layer 4 (custom tag 0, not locked) marks its cell.
    int expected = 0;
    // A set, because two objects on one cell mark the same byte and must be counted once.
    std::set<int> cells;
    for (engine::Node* child : play->GetMap45SpaceView()->getLayer(4)->getChildren()) {
        auto* obj = dynamic_cast<MapObjBase*>(child);
        if (!obj || child->getCustomTag() != 0 || obj->getLockEdit() == 2) continue;
        // int() cuts toward zero, so a location of -6.5 falls in cell -6.
        const int index = MapPointEditorView::convert_locR_to_grids_index(int(obj->getLocRf3().x),
                                                                          int(obj->getLocRf3().y));
        cells.insert(index);
        EXPECT_EQ(bytes[size_t(index)], 1) << index;
    }
    for (char b : bytes) expected += b;
    // The marked cells were each found to hold 1 above, so a sum equal to their number leaves no
    // room for a stray mark elsewhere.
    EXPECT_EQ(expected, int(cells.size()));
    EXPECT_EQ(MapPointEditorView::convert_locR_to_grids_index(-239, -239), 0);
    EXPECT_EQ(MapPointEditorView::convert_locR_to_grids_index(239, 239), 229440);

    // Objects far past the covered cells or at no number are left out.
    std::vector<MapObjBase*> objects;
    for (engine::Node* child : play->GetMap45SpaceView()->getLayer(4)->getChildren())
        if (auto* obj = dynamic_cast<MapObjBase*>(child); obj && child->getCustomTag() == 0 && obj->getLockEdit() != 2)
            objects.push_back(obj);
    ASSERT_GE(objects.size(), 2u);
    // 3e9 is beyond the range of a 32-bit int, and converting such a float, or a NaN, to int is
    // undefined in C++. The save has to leave these objects out before it works out an index.
    objects[0]->setLocRf3(LocRf3(3e9f, 0.f, 0.f));
    objects[1]->setLocRf3(LocRf3(0.f, std::nanf(""), 0.f));
    cells.clear();
    // Starts at 2, as the first two objects are the ones just moved and must leave no mark. The
    // set was emptied before, since their old cells no longer count unless another object shares
    // them.
    for (size_t i = 2; i < objects.size(); ++i)
        cells.insert(MapPointEditorView::convert_locR_to_grids_index(int(objects[i]->getLocRf3().x),
                                                                     int(objects[i]->getLocRf3().y)));
    ASSERT_TRUE(view->save_brush_grids());
    std::ifstream again(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(again), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 230400u);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 1), long(cells.size()));
    EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
}

// The developer routines run from the panel's command line ("run cmd"); the picture checks lay
// their container over the map as the canvas of a 479-cell map 6096.67 pixels wide.
TEST_F(PointEditor, CommandLineRunsThePictureChecks) {
    InputAnswers input;
    // Each run replaces the queued answers with one command line and then clicks the button that
    // asks for it.
    auto run = [&](const std::string& line) {
        input.answers = {line};
        click(MapBaseEditorView::kTagRunCmd);
    };
    // Finds the checks' containers among the view's children by their z-order. New ones come last,
    // so an index stands for the order of the runs, and the number only grows because nothing here
    // removes them.
    auto containers = [&] {
        std::vector<engine::Node*> out;
        for (engine::Node* child : view->getChildren())
            if (child->getLocalZOrder() == MapPointEditorView::kZMatch) out.push_back(child);
        return out;
    };
    auto expectCanvasPlace = [](engine::Node* shown) {
        EXPECT_EQ(shown->getAnchorPoint(), engine::Vec2(0.f, 0.f));
        EXPECT_EQ(shown->getRotation(), 45.f);
        EXPECT_EQ(shown->getPosition(), engine::Vec2(0.f, 0.f));
    };

    // Without their pictures the checks add nothing.
    run("test_bg_grids_match()");
    run("test_renderTexture2_match()");
    EXPECT_TRUE(containers().empty());
    // No render target is made either when the pictures are absent.
    EXPECT_EQ(view->getTestTexture(), nullptr);
    writePicture(root / "pkg" / MapPointEditorView::kMatchImage, 12, 10);
    const unsigned char white[4] = {255, 255, 255, 255};
    engine::Image pixel;
    ASSERT_TRUE(pixel.initWithRawData(white, 1, 1));
    fs::create_directories((root / "pkg" / MapGridView::kPixelImage).parent_path());
    ASSERT_TRUE(pixel.saveToFile((root / "pkg" / MapGridView::kPixelImage).string()));

    run("test_bg_grids_match()");
    ASSERT_EQ(containers().size(), 1u);
    engine::Node* c = containers()[0];
    // A square of side 479 turned by 45 degrees is 479 * sqrt(2), about 677.41, wide. Stretching
    // that to 6096.67 takes a scale of about 9, and half of it vertically, about 4.5, flattens the
    // square into a diamond twice as wide as high.
    const float scale = 6096.67f / (479.f * std::sqrt(2.f));
    // 1524.17 is a quarter of the width 6096.67, which is half the height of a 2:1 diamond that
    // wide.
    EXPECT_EQ(c->getPosition(), engine::Vec2(0.f, 1524.17f));
    EXPECT_NEAR(c->getScaleX(), scale, 1e-4f);
    EXPECT_NEAR(c->getScaleY(), scale / 2.f, 1e-4f);
    ASSERT_EQ(c->getChildrenCount(), 1u);
    auto* bg = dynamic_cast<engine::Sprite*>(c->getChildren().at(0));
    ASSERT_NE(bg, nullptr);
    expectCanvasPlace(bg);
    EXPECT_EQ(bg->getContentSize(), engine::Size(12.f, 10.f));
    EXPECT_FALSE(bg->getTexture()->isAntialias());

    run("test_drawNode_match()");
    ASSERT_EQ(containers().size(), 2u);
    c = containers()[1];
    EXPECT_EQ(c->getPosition(), engine::Vec2(0.f, 1524.17f));
    ASSERT_EQ(c->getChildrenCount(), 1u);
    auto* shapes = dynamic_cast<engine::DrawNode*>(c->getChildren().at(0));
    ASSERT_NE(shapes, nullptr);
    expectCanvasPlace(shapes);
    EXPECT_EQ(shapes->getOpacity(), 128);
    ASSERT_EQ(shapes->getShapes().size(), 2u);
    // The opposite corner and the colour of the two shapes in drawing order: half-transparent red
    // over the whole 479 x 479 canvas, then half-transparent white over a single cell at the
    // origin.
    const struct {
        engine::Vec2 far;
        engine::Color4F colour;
    } rects[] = {{{479.f, 479.f}, {1.f, 0.f, 0.f, 0.5f}}, {{1.f, 1.f}, {1.f, 1.f, 1.f, 0.5f}}};
    for (size_t i = 0; i < 2; ++i) {
        const engine::DrawNode::Shape& shape = shapes->getShapes()[i];
        EXPECT_EQ(shape.kind, engine::DrawNode::Shape::Kind::SolidPolygon) << i;
        ASSERT_EQ(shape.points.size(), 4u);
        // Points 0 and 2 are opposite corners of the rectangle, so these two checks fix its
        // extent.
        EXPECT_EQ(shape.points[0], engine::Vec2(0.f, 0.f)) << i;
        EXPECT_EQ(shape.points[2], rects[i].far) << i;
        EXPECT_EQ(shape.color.r, rects[i].colour.r);
        EXPECT_EQ(shape.color.g, rects[i].colour.g);
        EXPECT_EQ(shape.color.b, rects[i].colour.b);
        EXPECT_EQ(shape.color.a, rects[i].colour.a);
    }

    // Two brush pixels at (1, 478): red 4 x 4 downwards, then the eraser 3 x 3 over its corner;
    // the texel of a GL point is read through the view's conversion.
    run("test_renderTexture2_match()");
    engine::RenderTexture* target = view->getTestTexture();
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(containers().size(), 3u);
    c = containers()[2];
    ASSERT_EQ(c->getChildrenCount(), 1u);
    auto* shown = dynamic_cast<engine::Sprite*>(c->getChildren().at(0));
    ASSERT_NE(shown, nullptr);
    expectCanvasPlace(shown);
    EXPECT_EQ(shown->getTexture(), target->getTexture());
    ASSERT_EQ(target->getPixelsWide(), 479);
    ASSERT_EQ(target->getPixelsHigh(), 479);
    engine::Image* image = target->newImage();
    auto texel = [&](float glX, float glY) {
        // The converted point gives column and row in the image, at four bytes a pixel and 479
        // pixels a row: (2, 1) is found at byte (479 + 2) * 4 = 1924.
        const engine::Vec2 p = MapPointEditorView::covnert_GLPos_to_renderTexturePos(engine::Vec2(glX, glY));
        const uint8_t* px = &image->getData()[(size_t(p.y) * 479 + size_t(p.x)) * 4];
        return engine::Color4B(px[0], px[1], px[2], px[3]);
    };
    // A point far from both brush strokes serves as the reference for the untouched ground. Its
    // four equal channels near 128 are what white at half alpha comes to when the colour is
    // multiplied by the alpha.
    const engine::Color4B grey = texel(200.f, 200.f);
    EXPECT_NEAR(grey.r, 128, 1);
    EXPECT_TRUE(grey.r == grey.g && grey.g == grey.b && grey.b == grey.a);
    // Corners of the erased square, which covers x 1 to 3 and y 476 to 478.
    for (auto [x, y] : {std::pair{1.f, 478.f}, {3.f, 476.f}, {1.f, 476.f}})
        EXPECT_EQ(texel(x, y), engine::Color4B(0, 0, 0, 0)) << "erased " << x << "," << y;
    // The red square covers x 1 to 4 and y 475 to 478, so these corners lie beyond the eraser. Red
    // is blended over the grey, so the test looks for more red and less green than the ground has,
    // not for pure red.
    for (auto [x, y] : {std::pair{4.f, 478.f}, {1.f, 475.f}, {4.f, 475.f}}) {
        const engine::Color4B t = texel(x, y);
        EXPECT_GT(t.r, grey.r) << "red " << x << "," << y;
        EXPECT_LT(t.g, grey.g) << "red " << x << "," << y;
    }
    // Neighbours just outside the red square on its four sides, which would catch a stroke that is
    // shifted or one texel too large.
    for (auto [x, y] : {std::pair{0.f, 478.f}, {5.f, 478.f}, {1.f, 474.f}, {1.f, 479.f}})
        EXPECT_EQ(texel(x, y), grey) << "untouched " << x << "," << y;
    run("test_renderTexture2_match()");
    EXPECT_NE(view->getTestTexture(), nullptr);
    EXPECT_EQ(containers().size(), 4u) << "each run adds its own container";

    // The rest of the command table; an unknown name does nothing.
    const fs::path grids = fs::path(engine::FileUtils::getInstance()->getWritablePath()) / "grids.bin";
    // An older file is removed first, so the size read further down proves that the command line
    // wrote a new one.
    fs::remove(grids);
    run("test_renderTexture_match()");
    run("nothing_here(1,2)");
    // The four containers are those of the earlier runs; neither of the two commands above added
    // one.
    EXPECT_EQ(containers().size(), 4u);
    run("save_brush_grids()");
    EXPECT_EQ(fs::file_size(grids), 230400u);
    // Visiting the view makes its containers go through the renderer once, with no result
    // compared.
    engine::Renderer::getInstance()->visitNode(view);  // the checks draw
}

// The site layer's picture check, through the same command line: two rows of three sprites.
TEST_F(PointEditor, CommandLineRunsTheSiteLayersPixelCheck) {
    InputAnswers input;
    // Returns a fresh list of the site layer's direct children that are sprites. Being a copy, it
    // can be looped over while the sprites are taken off their parent.
    auto sprites = [&] {
        std::vector<engine::Sprite*> out;
        for (engine::Node* child : view->getSiteView()->getChildren())
            if (auto* s = dynamic_cast<engine::Sprite*>(child)) out.push_back(s);
        return out;
    };
    const fs::path obj2 = root / "pkg" / "game_field/arma/obj2";
    writePicture(obj2 / "npc_man10_n.png", 20, 30);
    input.answers = {"test_pixel_style_scale_and_rotation()"};
    click(MapBaseEditorView::kTagRunCmd);
    EXPECT_EQ(sprites().size(), 3u) << "the missing second row is left out";
    // Clears the first run's row, so the second run is counted on its own.
    for (engine::Sprite* s : sprites()) s->removeFromParent();

    writePicture(obj2 / "npc_man10_i.png", 24, 36);
    input.answers = {"test_pixel_style_scale_and_rotation()"};
    click(MapBaseEditorView::kTagRunCmd);
    const std::vector<engine::Sprite*> made = sprites();
    ASSERT_EQ(made.size(), 6u);
    const engine::Vec2 origin(2579.99f, 1393.98f);
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        // Sprites come row by row. Number 4, for example, is row 1, column 1: it stands at the
        // origin plus (70, 100) and is turned by 30 degrees.
        const int row = int(i / 3), column = int(i % 3);
        EXPECT_EQ(made[i]->getPosition(), origin + engine::Vec2(70.f * float(column), 100.f * float(row)));
        EXPECT_EQ(made[i]->getContentSize(), row == 0 ? engine::Size(20.f, 30.f) : engine::Size(24.f, 36.f));
        EXPECT_EQ(made[i]->getRotation(), column == 1 ? 30.f : 0.f);
        // Column 0 is the plain picture, column 1 the turned one and column 2 the one scaled to
        // 0.71, so each row shows the same picture in three ways.
        EXPECT_EQ(made[i]->getScaleX(), column == 2 ? 0.71f : 1.f);
        EXPECT_EQ(made[i]->getScaleY(), column == 2 ? 0.71f : 1.f);
        // The first sprite's texture is aliased; its row shares that texture.
        EXPECT_EQ(made[i]->getTexture()->isAntialias(), row == 1);
    }
}

}  // namespace
}  // namespace editor_test
