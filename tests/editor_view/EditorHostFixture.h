#pragma once
// The play scene on the fixture stage with the editor switched on in one mode through the
// editor's link, the hosted view, and the mouse, key and panel input the views take; the
// clipboard is recorded (what the views put) and fed (what they get).
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "Common/UtilUI.h"
#include "Editor/EditorLink.h"
#include "Editor/MapBaseEditorView.h"
#include "Editor/UtilEditor.h"
#include "Frame/CommonFadeScene.h"
#include "GameRender/Map/Map45SpaceView.h"
#include "GameRender/Map/MapObjBase.h"
#include "Record/GameStageStatisMgr.h"
#include "Stage/ScenePlayStage.h"
#include "engine/MessageBox.h"
#include "engine/SpriteFrameCacheMerge.h"
#include "engine/ui/Widgets.h"
#include "tests/editor_view/EditorTestSupport.h"
#include "tests/support/FixtureStage.h"

namespace editor_test {

using Keys = std::map<std::string, std::string>;
using K = engine::KeyCode;
using Nodes = MapBaseEditorView::Nodes;
using MouseType = engine::EventMouse::MouseEventType;

class HostedEditorTest : public fixture_stage::FixtureStageTest {
protected:
    void SetUp() override {
        FixtureStageTest::SetUp();
        delete city;  // the scene makes its own hub
        city = nullptr;
        for (const char* name : {"fixture_house", "fixture_fence", "extra"})
            writePicture(root / "pkg" / "game_field/img/map/map_1" / (std::string(name) + ".png"), 32, 16);
        statis = std::make_unique<GameStageStatisMgr>();
        UtilEditor::editorConfig = UtilEditor::EditorConfig();
        LinkEditor();
        UtilUI::setDebugFileReader([this](const std::string&, Keys& values) {
            if (!switchFile) return false;
            values = *switchFile;
            return true;
        });
        UtilUI::setClipboard({[this](const std::string& t) {
                                  clip = t;
                                  ++puts;
                              },
                              [this] { return clipIn; }});
        engine::clearMessageBoxes();
    }
    void TearDown() override {
        stop();
        engine::AutoreleasePool::getInstance()->clear();
        UtilUI::setDebugFileReader(nullptr);
        UtilUI::setClipboard({});
        ScenePlayStage::setEditorViewFactory(nullptr);
        CommonFadeScene::SetDeveloperLayerFactories(nullptr, nullptr);
        UtilEditor::editorConfig = UtilEditor::EditorConfig();
        engine::SpriteFrameCacheMerge::destroyInstance();
        statis.reset();
        FixtureStageTest::TearDown();
    }
    // Starts the play scene with the editor in the mode; the view it hosts (null: none).
    MapBaseEditorView* start(int mode) {
        stop();
        UtilEditor::editorConfig = UtilEditor::EditorConfig();
        switchFile = std::make_unique<Keys>(Keys{{"mode", std::to_string(mode)}});
        play = new ScenePlayStage();
        play->SetNameIdentity("ScenePlayStage", nullptr);
        EXPECT_TRUE(play->init());
        map = play->GetMap45SpaceView();
        hosted = play->getEditorView();
        return hosted;
    }
    void stop() {
        if (!play) return;
        play->Release();
        play->release();
        play = nullptr;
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

    ScenePlayStage* play = nullptr;
    MapBaseEditorView* hosted = nullptr;
    Map45SpaceView* map = nullptr;
    std::unique_ptr<GameStageStatisMgr> statis;
    std::unique_ptr<Keys> switchFile;
    std::string clip;    // what the views put on the clipboard
    int puts = 0;        // how often
    std::string clipIn;  // what the clipboard gives
};

}  // namespace editor_test
