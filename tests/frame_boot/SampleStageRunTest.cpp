// The way in and the road of one kill through the host on the sample package: the title starts
// the main-line sample stage, a tap pair on its rake kills the wanted farmer walking into it, and
// his soul is collected; the same script gives the same trace twice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/frame_boot/BootFixture.h"
#include "tests/support/SampleStagePlay.h"

namespace boot_test {
namespace {

// The rake 2001 stands at (1266, 706) of the 1280 x 720 view where the stage opens.
constexpr const char* kKillScript = "frame 1280 720\nframes 600\nat 130 tap 1266 706\nat 150 tap 1266 706\n";

TEST(SampleStageRun, ATapPairOnTheRakeKillsTheWantedFarmerAndHisSoulIsCollected) {
    HostRun run(kKillScript);
    ASSERT_EQ(run.rc, 0);
    const auto& t = run.trace();
    std::vector<std::string> road = {"StageSelect (not built yet): stage 8 \"meadow\" set, ScenePlayStage added"};
    road.insert(road.end(), sample_stage::roadOfOneKill().begin(), sample_stage::roadOfOneKill().end());
    long at = -1;
    for (const std::string& step : road) {
        const long found = FindLine(t, step, size_t(at + 1));
        EXPECT_GT(found, at) << step;
        if (found >= 0) at = found;
    }
    EXPECT_EQ(CountLines(t, "error"), 0);
}

TEST(SampleStageRun, TheSameScriptGivesTheSameTrace) {
    std::vector<std::string> first;
    {
        HostRun run(kKillScript, nullptr, "first");
        ASSERT_EQ(run.rc, 0);
        first = run.trace();
    }
    HostRun again(kKillScript, nullptr, "again");
    ASSERT_EQ(again.rc, 0);
    EXPECT_EQ(again.trace(), first);
}

}  // namespace
}  // namespace boot_test
