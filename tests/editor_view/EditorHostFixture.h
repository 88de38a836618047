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
#include "Editor/UtilEditor.h"
#include "Frame/CommonFadeScene.h"
#include "Record/GameStageStatisMgr.h"
#include "Stage/ScenePlayStage.h"
#include "engine/MessageBox.h"
#include "engine/Ref.h"
#include "engine/SpriteFrameCacheMerge.h"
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

}  // namespace editor_test
