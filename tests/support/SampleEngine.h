#pragma once
// The engine stand-in over the sample data for one test: a log sink that keeps every line, a
// fresh director with a 1280 x 720 view at the design resolution, the file utilities over
// data/ with a scratch folder as the writable path, the language table in English and a new
// player record. Screens tests build their scene on it.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Common/NewFileReadSLK.h"
#include "Record/GameRecord.h"
#include "Stream/LanguageWord.h"
#include "engine/Device.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/GLView.h"
#include "engine/Log.h"
#include "tests/support/ScratchFolder.h"

namespace test_support {

inline std::filesystem::path sourceDir() {
    const char* s = std::getenv("GAME_SOURCE_DIR");
    return s ? std::filesystem::path(s) : std::filesystem::current_path();
}

struct SampleEngine {
    std::vector<std::string> log;
    std::filesystem::path scratch;
    std::unique_ptr<CLanguageWord> words;
    std::unique_ptr<CGameRecord> record;

    // prefix names the scratch folder, with name (default: the test's name; benchmarks give one).
    void up(const std::string& prefix, const std::string& name = "") {
        oldSink = engine::setLogSink([this](const std::string& l) { log.push_back(l); });
        engine::Director::destroyInstance();
        engine::Device::reset();
        engine::FileUtils::destroyInstance();
        scratch = scratchFolder(prefix, name);
        std::filesystem::create_directories(scratch);
        engine::FileUtils::setDelegate(new engine::FileUtilsFolder((sourceDir() / "data").string(), scratch.string()));
        engine::GLView* v = engine::GLView::createWithRect("test", engine::Rect(0, 0, 1280, 720));
        engine::Director::getInstance()->setOpenGLView(v);
        v->setDesignResolutionSize(1280, 720, engine::ResolutionPolicy::FIXED_WIDTH);
        words = std::make_unique<CLanguageWord>();
        words->Initialize(CLanguageWord::kDefaultPath);
        words->Reset(eLangEN);
        record = std::make_unique<CGameRecord>();
    }
    // After the test's own teardown of what it built on top.
    void down() {
        NewFileReadSLK::OptimizeReleaseAll();  // tables a screen kept resident
        record.reset();
        words.reset();
        engine::FileUtils::destroyInstance();
        engine::setLogSink(oldSink);
        std::filesystem::remove_all(scratch);
    }

private:
    engine::LogSink oldSink;
};

}  // namespace test_support
