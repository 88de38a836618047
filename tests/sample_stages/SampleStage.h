#pragma once
// One sample stage of data/ in play through the stage hub (SampleStagePlay), over the engine on
// the sample data; the file layer (SampleFiles) reads the scripts from data/ too.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/SampleEngine.h"
#include "tests/support/SampleStagePlay.h"

namespace sample_stage {

class SampleStage : public ::testing::Test, protected SampleStagePlay {
protected:
    void SetUp() override {
        // One folder a test, also for the parameterised ones (whose names hold a '/').
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        eng.up("sample_stage", name);
        eng.record.reset();  // the stage play makes the player record
        files.up((test_support::sourceDir() / "data").string(), (eng.scratch / "files").string());
    }
    void TearDown() override {
        dropCircle();
        down();
        files.down();
        eng.down();
    }
    // The "error" boxes shown so far, as "title: message" lines.
    static std::vector<std::string> errorBoxes() {
        std::vector<std::string> out;
        for (const auto& b : engine::messageBoxes())
            if (b.title == "error") out.push_back(b.title + ": " + b.message);
        return out;
    }

    test_support::SampleEngine eng;
    SampleFiles files;
};

}  // namespace sample_stage
