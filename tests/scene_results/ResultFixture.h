#pragma once
// The result screen, the ranking panels and Rozuz's overlay over the sample data: the director
// with a 1280 x 720 view, the data folder, the language table, a new player record and the stage
// model, with a scene to hang the screens on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Record/GameRecord.h"
#include "Stage/CStageInfoMgr.h"
#include "Stream/LanguageWord.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/GLView.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/ui/Helper.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Widgets.h"
#include "tests/support/SampleEngine.h"

class ResultFixture : public ::testing::Test, protected test_support::SampleEngine {
protected:
    void SetUp() override {
        up("results");
        engine::Director* d = engine::Director::getInstance();
        stage = std::make_unique<CStageInfoMgr>();
        scene = engine::Scene::create();
        d->runWithScene(scene);
        Frames(1);
    }
    void TearDown() override {
        engine::Director::destroyInstance();
        stage.reset();
        down();
    }
    void Frames(int n, float dt = 1.f / 60.f) {
        for (int i = 0; i < n; ++i) engine::Director::getInstance()->mainLoop(dt);
    }
    int Count(const std::string& part) const {
        int n = 0;
        for (const auto& l : log) n += l.find(part) != std::string::npos;
        return n;
    }
    // Table t with rows named "p<rank>" scoring 10000 - rank x 10 (or the given score).
    _SAVE_INFO::_SAVE_EVALUTION& Table(int t, int ownRank, int best = 4321) {
        _SAVE_INFO::_SAVE_EVALUTION& e = record->getSysSave()->evalutions[t];
        for (int r = 1; r <= 100; ++r) {
            std::snprintf(e.rankNames[r - 1], sizeof(e.rankNames[r - 1]), "p%d", r);
            e.rankScores[r - 1] = 10000 - r * 10;
        }
        e.playerRank = ownRank;
        e.bestScore = best;
        record->UnlockAllEvalution();
        return e;
    }
    static std::string TextOf(engine::Node* root, const std::string& path) {
        auto* t = dynamic_cast<engine::ui::Text*>(engine::ui::Helper::seekWidgetByPath(root, path));
        return t ? t->getString() : std::string("<none>");
    }
    static bool Shown(engine::Node* root, const std::string& path) {
        engine::ui::Widget* w = engine::ui::Helper::seekWidgetByPath(root, path);
        return w && w->isVisible();
    }
    // The ranks of the made rows, top-down.
    static std::vector<int> Ranks(const std::vector<engine::ui::Widget*>& rows) {
        std::vector<int> out;
        for (engine::ui::Widget* r : rows) out.push_back(std::atoi(TextOf(r, "lb_rank").c_str()));
        return out;
    }
    static std::vector<int> Range(int from, int to) {
        std::vector<int> out;
        for (int r = from; r <= to; ++r) out.push_back(r);
        return out;
    }

    std::unique_ptr<CStageInfoMgr> stage;
    engine::Scene* scene = nullptr;
};
