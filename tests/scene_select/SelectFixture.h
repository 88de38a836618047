#pragma once
// The stage map and the stage start screen on the engine stand-in with the sample data, the task
// manager as the running scene (with the shared message box) and the stage model. A fixture
// folder before the data folder holds a stage table of its own (stages 1 to 8 and 14, bare
// picture and armature names) and, per test, a collection table; the player record is set up
// per test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Common/NewFileReadSLK.h"
#include "Frame/AppDelegate.h"
#include "Frame/LowLevelTask.h"
#include "Record/GameRecord.h"
#include "Scene/GameSelectUI.h"
#include "Scene/SceneFlow.h"
#include "Stage/CStageInfoMgr.h"
#include "Stage/ScenePlayStage.h"
#include "Task/CCZanTaskManager.h"
#include "Task/ZanTask.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/MessageBox.h"
#include "engine/Node.h"
#include "engine/ParticleSystem.h"
#include "engine/Renderer.h"
#include "engine/VideoPlayer.h"
#include "engine/ui/Helper.h"
#include "engine/ui/Widget.h"
#include "engine/ui/Widgets.h"
#include "tests/support/IdleScene.h"
#include "tests/support/SampleEngine.h"

// A boot task that only answers the video check: request bit 3 keeps the video jobs busy.
class IdleBoot : public LowLevelTask {
public:
    bool Initialize() override { return true; }
    void FrameProcess(float dt) override {}
    void Release() override {}
};

class SelectFixture : public ::testing::Test, protected test_support::SampleEngine {
protected:
    using Touch = engine::ui::Widget::TouchEventType;
    using Widget = engine::ui::Widget;

    void SetUp() override {
        up("select");
        fixture = scratch / "fixture";
        Write("game_field/config/stageInfo.slk", StageTable());
        engine::FileUtils::getInstance()->setSearchPaths(
            {fixture.string() + "/", (test_support::sourceDir() / "data").string() + "/"});
        engine::clearMessageBoxes();
        stage = std::make_unique<CStageInfoMgr>();
        manager = CCZanTaskManager::getInstance();
        RegisterStartupTasks(manager);
        RegisterSceneTasks(manager);
        test_support::InstallIdleScene(manager, "ScenePlayStage");  // no stage is played here
        manager->SetTaskNameCreator("LowLevelTask", [](const char* name, const char* identity) -> CCZanTask* {
            auto* t = new IdleBoot();
            t->SetNameIdentity(name, identity);
            return t;
        });
        engine::Director::getInstance()->runWithScene(manager);
        manager->Add("UiCommonMsgBox");
        Frames(1);
        for (const char* v : {"opening.bin", "destiny_good.bin", "destiny_nor.bin"})
            engine::VideoPlayer::setMediaDuration(v, 10.f);
    }
    void TearDown() override {
        engine::Renderer::getInstance()->detach();
        engine::Director::destroyInstance();
        engine::VideoPlayer::clearMediaDurations();
        NewFileReadSLK::OptimizeReleaseAll();
        stage.reset();
        down();
    }

    // Stages 1 to 8 and the guide stage 14; every row's pictures are the sample stages'.
    static std::string StageTable() {
        std::string t =
            "ID;PWXL;N;E\nC;Y1;X1;K\"stageID\"\nC;X2;K\"descPic\"\nC;X3;K\"descAnime\"\nC;X4;K\"mapID\"\n"
            "C;X5;K\"stageName\"\nC;Y2;X1;K\"id\"\n";
        int y = 3;
        for (int id : {1, 2, 3, 4, 5, 6, 7, 8, 14}) {
            const char* pic = id == 8 ? "desc_meadow" : "desc_prologue";
            t += "C;Y" + std::to_string(y++) + ";X1;K" + std::to_string(id) + "\nC;X2;K\"" + pic + "\"\nC;X3;K\"" +
                 pic + "\"\nC;X4;K" + std::to_string(id) + "\nC;X5;K\"s" + std::to_string(id) + "\"\n";
        }
        return t + "E\n";
    }
    // One collection row: id, stage, armature, lang_idx, two tips, "x,y".
    struct Row {
        int id, stage;
        std::string armature, langIdx, alive, killed, position;
    };
    void WriteCollection(const std::vector<Row>& rows) {
        std::string t =
            "ID;PWXL;N;E\nC;Y1;X1;K\"mutualId\"\nC;X2;K\"stageId\"\nC;X3;K\"resourceName\"\nC;X4;K\"lang_idx\"\n"
            "C;X5;K\"tip_notKill\"\nC;X6;K\"tip_killed\"\nC;X7;K\"position\"\nC;Y2;X1;K\"id\"\n";
        int y = 3;
        for (const Row& r : rows)
            t += "C;Y" + std::to_string(y++) + ";X1;K" + std::to_string(r.id) + "\nC;X2;K" + std::to_string(r.stage) +
                 "\nC;X3;K\"" + r.armature + "\"\nC;X4;K\"" + r.langIdx + "\"\nC;X5;K\"" + r.alive + "\"\nC;X6;K\"" +
                 r.killed + "\"\nC;X7;K\"" + r.position + "\"\n";
        Write(GameSelectUI::kCollectionTable, t + "E\n");
    }
    void Write(const std::string& path, const std::string& text) {
        std::filesystem::create_directories((fixture / path).parent_path());
        std::ofstream(fixture / path, std::ios::binary | std::ios::trunc) << text;
    }

    // The record: chapter progress, last stage and the settings word.
    void Player(int progress, int last, uint64_t flags) {
        _SAVE_INFO* s = record->getSysSave();
        s->chapterProgress = int8_t(progress);
        s->lastStage = int8_t(last);
        s->sysFlags = flags;
    }
    _SAVE_INFO::_SAVE_EVALUTION& Eval(int stageId) {
        return record->getSysSave()->evalutions[CGameRecord::tableOfStage(stageId)];
    }
    uint64_t& Flags() { return record->getSysSave()->sysFlags; }

    // A panel on the manager, set up by the host's call.
    GameSelectUI* Map(bool callSetUp = true) {
        GameSelectUI* m = GameSelectUI::create();
        if (!m) return nullptr;
        manager->addChild(m, 5);
        if (callSetUp) m->callSelectUI();
        return m;
    }

    void Frames(int n, float dt = 1.f / 60.f) {
        for (int i = 0; i < n; ++i) engine::Director::getInstance()->mainLoop(dt);
    }
    // Runs the clock on for the given seconds in steps of 10 ms.
    void Run(float seconds) { Frames(int(seconds * 100.f + 0.5f), 0.01f); }

    static bool Shown(engine::Node* root, const std::string& path) {
        Widget* w = root ? engine::ui::Helper::seekWidgetByPath(root, path) : nullptr;
        return w && w->isVisible();
    }
    static Widget* At(engine::Node* root, const std::string& path) {
        return root ? engine::ui::Helper::seekWidgetByPath(root, path) : nullptr;
    }
    static std::string Normal(engine::Node* root, const std::string& path) {
        auto* b = dynamic_cast<engine::ui::Button*>(At(root, path));
        return b ? b->getNormalTexture().file : std::string("<none>");
    }
    static std::string Picture(engine::Node* root, const std::string& path) {
        auto* i = dynamic_cast<engine::ui::ImageView*>(At(root, path));
        return i ? i->getTextureFile() : std::string("<none>");
    }
    static int Particles(engine::Node* n, int z) {
        int count = 0;
        for (engine::Node* c : n->getChildren())
            count += dynamic_cast<engine::ParticleSystem*>(c) && c->getLocalZOrder() == z;
        return count;
    }
    int Boxes(const std::string& title) const {
        int n = 0;
        for (const auto& b : engine::messageBoxes()) n += b.title == title;
        return n;
    }
    int Count(const std::string& part) const {
        int n = 0;
        for (const auto& l : log) n += l.find(part) != std::string::npos;
        return n;
    }

    std::filesystem::path fixture;
    std::unique_ptr<CStageInfoMgr> stage;
    CCZanTaskManager* manager = nullptr;
};
