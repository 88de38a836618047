#pragma once
// The play scene on the shared fixture stage with the editor linked in as the start-up links it:
// the building pictures of map 1 written, the stage statistics, the editor's switch file
// answered from `switchFile` (null: the reader reports no file; every path asked is recorded),
// and at the end everything the editor and the scene installed taken back. startPlay() makes the
// play scene with the switch as it stands, stopPlay() releases it.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Common/UtilUI.h"
#include "Editor/EditorLink.h"
#include "Editor/MapBaseEditorView.h"
#include "Editor/UtilEditor.h"
#include "GameRender/Map/Map45SpaceView.h"
#include "GameRender/Map/MapObjBase.h"
#include "Record/GameStageStatisMgr.h"
#include "Stage/ScenePlayStage.h"
#include "Task/CommonFadeScene.h"
#include "engine/MessageBox.h"
#include "engine/Ref.h"
#include "engine/SpriteFrameCacheMerge.h"
#include "engine/ui/Widgets.h"
#include "tests/editor_view/EditorTestSupport.h"
#include "tests/support/FixtureStage.h"

namespace editor_test {

class EditorStageHost : public fixture_stage::FixtureStageTest {
protected:
    using Keys = std::map<std::string, std::string>;

    void SetUp() override {
        FixtureStageTest::SetUp();
        delete city;  // the scene makes its own hub
        city = nullptr;
        for (const char* name : {"fixture_house", "fixture_fence"}) writeBuildingPicture(name);
        statis = std::make_unique<GameStageStatisMgr>();
        UtilEditor::editorConfig = UtilEditor::EditorConfig();
        LinkEditor();  // as the start-up does
        UtilUI::setDebugFileReader([this](const std::string& path, Keys& values) {
            asked.push_back(path);
            if (!switchFile) return false;
            values = *switchFile;
            return true;
        });
        engine::clearMessageBoxes();
    }
    void TearDown() override {
        stopPlay();
        engine::AutoreleasePool::getInstance()->clear();
        UtilUI::setDebugFileReader(nullptr);
        UtilUI::setClipboard({});
        EditorViews::setCreator(UtilEditor::kModeBuilding, nullptr);
        ScenePlayStage::setEditorViewFactory(nullptr);
        CommonFadeScene::SetDeveloperLayerFactories(nullptr, nullptr);
        UtilEditor::editorConfig = UtilEditor::EditorConfig();
        engine::SpriteFrameCacheMerge::destroyInstance();
        statis.reset();
        FixtureStageTest::TearDown();
    }

    // A 32 x 16 building picture of map 1.
    void writeBuildingPicture(const std::string& name) {
        writePicture(root / "pkg" / "game_field/img/map/map_1" / (name + ".png"), 32, 16);
    }
    // The play scene as the game makes it; false when its set-up fails.
    bool startPlay() {
        stopPlay();
        play = new ScenePlayStage();
        play->SetNameIdentity("ScenePlayStage", nullptr);
        return play->init();
    }
    void stopPlay() {
        if (!play) return;
        play->Release();
        play->release();
        play = nullptr;
    }

    ScenePlayStage* play = nullptr;
    std::unique_ptr<GameStageStatisMgr> statis;
    std::unique_ptr<Keys> switchFile;  // null: the reader reports no file
    std::vector<std::string> asked;
};

using K = engine::KeyCode;
using Nodes = MapBaseEditorView::Nodes;
using MouseType = engine::EventMouse::MouseEventType;

// The stage host with the editor switched on in one mode, the hosted view, and the mouse, key and
// panel input the views take; the clipboard is recorded (what the views put) and fed (what they
// get).
class HostedEditorTest : public EditorStageHost {
protected:
    void SetUp() override {
        EditorStageHost::SetUp();
        writeBuildingPicture("extra");
        UtilUI::setClipboard({[this](const std::string& t) {
                                  clip = t;
                                  ++puts;
                              },
                              [this] { return clipIn; }});
    }
    void TearDown() override {
        stop();
        EditorStageHost::TearDown();
    }
    // Starts the play scene with the editor in the mode; the view it hosts (null: none).
    MapBaseEditorView* start(int mode) {
        stop();
        UtilEditor::editorConfig = UtilEditor::EditorConfig();
        switchFile = std::make_unique<Keys>(Keys{{"mode", std::to_string(mode)}});
        EXPECT_TRUE(startPlay());
        map = play->GetMap45SpaceView();
        hosted = dynamic_cast<MapBaseEditorView*>(play->getEditorView());
        return hosted;
    }
    void stop() {
        stopPlay();
        hosted = nullptr;
    }
    PosW worldOf(const LocRf3& p) const { return map->convertToWorldSpace(map->convert_LocRf3_to_PosL(p)); }
    static MapObjBase* obj(engine::Node* n) { return dynamic_cast<MapObjBase*>(n); }
    void key(K k) {
        hosted->onKeyPressed(k, nullptr);
        hosted->onKeyReleased(k, nullptr);
    }
    void mouse(MouseType type, PosW at, bool right = true) {
        engine::EventMouse e(type);
        e.setCursorPosition(at.x, at.y);
        e.setMouseButton(right ? engine::EventMouse::MouseButton::BUTTON_RIGHT
                               : engine::EventMouse::MouseButton::BUTTON_LEFT);
        if (type == MouseType::MOUSE_DOWN) hosted->onMouseDown(&e);
        if (type == MouseType::MOUSE_MOVE) hosted->onMouseMove(&e);
        if (type == MouseType::MOUSE_UP) hosted->onMouseUp(&e);
    }
    // A right-button drag from a to b: press, two moves, release.
    void drag(PosW a, PosW b) {
        mouse(MouseType::MOUSE_DOWN, a);
        mouse(MouseType::MOUSE_MOVE, a);
        mouse(MouseType::MOUSE_MOVE, (a + b) * 0.5f);
        mouse(MouseType::MOUSE_UP, b);
    }
    void click(int tag) {
        auto* w = dynamic_cast<engine::ui::Widget*>(hosted->getUiNode(tag));
        ASSERT_NE(w, nullptr) << tag;
        hosted->onClickUiW(w, engine::ui::Widget::TouchEventType::BEGAN);
        hosted->onClickUiW(w, engine::ui::Widget::TouchEventType::ENDED);
    }
    std::string lastBox() const {
        const auto& boxes = engine::messageBoxes();
        return boxes.empty() ? "" : boxes.back().message + " / " + boxes.back().title;
    }

    MapBaseEditorView* hosted = nullptr;
    Map45SpaceView* map = nullptr;
    std::string clip;    // what the views put on the clipboard
    int puts = 0;        // how often
    std::string clipIn;  // what the clipboard gives
};

}  // namespace editor_test
