// The stage snapshot through the host, the way a phone has it: a stage played for more than 18 s
// goes to the background and is killed there; the next launch goes through the title's continue
// and the stage start screen back into the stage, which restores itself, saves the same record
// again and can still be cleared. Stage 4 plays the meadow's content (a snapshot is only taken in
// main-line stages); the meadow's own stage 8 writes none. Two launches of one script in fresh
// folders give the same trace, player records and snapshot, byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Common/CommonDOVLib.h"
#include "Common/ProgramConstants.h"
#include "Protocol/SaveRecords.h"
#include "Record/InstantSave.h"
#include "tests/frame_boot/BootFixture.h"
#include "tests/save_records/RecordWalk.h"

namespace boot_test {
namespace {

using pelmobile::City_Serialize_Infos;

// The road of the kill script up to the console's jump (to stage S), the start click, then a tap
// pair on rake 2001; the farmer's soul is collected at about frame 717. The app goes to the
// background at frame 1400 (some 21 s of play) and the phone kills it.
std::string PlayThenKill(int stage) {
    return "frame 1280 720\nframes 1500\nat 10 tap 760 80\nat 20 tap 760 80\nat 35 tap 290 390\nat 100 gm 1 " +
           std::to_string(stage) +
           "\nat 130 tap 640 360\nat 260 tap 610 350\nat 275 tap 610 350\nat 1400 background\nat 1430 kill\n";
}

// The relaunch: the title's continue (at (290, 470)) leads to the start screen of the snapshot's
// stage; its click starts the play scene, which restores the stage at frame 174.
constexpr const char* kContinue = "frame 1280 720\nat 40 tap 290 470\nat 130 tap 640 360\n";

// The play scene's frame of the restore, and what the relaunches add to kContinue.
constexpr int kRestoreFrame = 174;
constexpr const char* kSaveAgainAndKill = "frames 200\nat 176 background\nat 177 kill\n";
// A tap pair on rake 2002 (the maid walks into it) brings the kills to the stage's target of 2.
constexpr const char* kClear = "frames 1500\nat 260 tap 685 390\nat 275 tap 685 390\n";

std::filesystem::path Writable(const std::string& outName) { return HostRun::OutFolder(outName) / "writable"; }

// The snapshot file's record: unscrambled and unpacked from byte 4 on.
std::unique_ptr<City_Serialize_Infos> Unpack(std::string file) {
    auto root = std::make_unique<City_Serialize_Infos>();
    root->construct();
    if (file.size() < instant_save::kMinFileSize) {
        ADD_FAILURE() << "a snapshot of " << file.size() << " bytes";
        return root;
    }
    CommonDOVLib lib;
    lib.ExtraPileUpDecrypt(unsigned(file.size() - 2), file.data() + 2, program_constants::kSnapshotScrambleKey);
    uint64_t used = 0;
    EXPECT_EQ(root->unpackTLV(reinterpret_cast<const unsigned char*>(file.data()) + instant_save::kPrefixSize,
                              file.size() - instant_save::kPrefixSize, &used),
              0);
    return root;
}

// The played seconds of a "snapshot: written|restored, stage N, played S s" line, or -1.
int PlayedSeconds(const std::string& line) {
    const size_t at = line.find("played ");
    return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + 7);
}

TEST(SampleStageRestore, TheSnapshotOfABackgroundAfterEighteenSecondsIsRestoredByTheRelaunch) {
    const std::string name = "restore";
    ASSERT_EQ(RunInChild(PlayThenKill(4), nullptr, name, false), 0);
    const auto first = Lines(HostRun::OutFolder(name) / "trace.txt");
    const long written = FindLine(first, "snapshot: written, stage 4");
    ASSERT_GE(written, 0);
    EXPECT_EQ(HostRun::FrameOf(first[size_t(written)]), 1400);
    EXPECT_GT(PlayedSeconds(first[size_t(written)]), 18);
    EXPECT_EQ(FindLine(first, "snapshot: marked, stage 4"), written - 1);
    EXPECT_EQ(CountLines(first, "background: no stage in play"), 0);
    EXPECT_EQ(first.back(), "[frame 1430 t=23817] end: 1429 frames ran; killed");
    const std::string saved = ReadAll(Writable(name) / instant_save::kFileName);

    // Relaunched, restored, and saved again two frames later.
    ASSERT_EQ(RunInChild(std::string(kContinue) + kSaveAgainAndKill, nullptr, name, true), 0);
    const auto all = Lines(HostRun::OutFolder(name) / "trace.txt");
    const std::vector<std::string> second(all.begin() + long(first.size()), all.end());
    std::vector<std::string> road = {"snapshot: found at launch, stage 4", "input: tap 290 470",
                                     "GameStartScene: on to StageSelect",  "input: tap 640 360",
                                     "snapshot: mark cleared, stage 4",    "snapshot: restored, stage 4",
                                     "snapshot: marked, stage 4",          "snapshot: written, stage 4"};
    long at = -1;
    for (const std::string& step : road) {
        const long found = FindLine(second, step, size_t(at + 1));
        EXPECT_GT(found, at) << step;
        if (found >= 0) at = found;
    }
    const long restored = FindLine(second, "snapshot: restored, stage 4");
    ASSERT_GE(restored, 0);
    EXPECT_EQ(HostRun::FrameOf(second[size_t(restored)]), kRestoreFrame);
    EXPECT_EQ(PlayedSeconds(second[size_t(restored)]), PlayedSeconds(first[size_t(written)]));
    EXPECT_EQ(CountLines(second, "error"), 0);

    // Saved again after one step: the record as it was saved, apart from the times that ran on
    // (the played seconds, the newspaper's report ends kept relative to the clock, the generator's
    // time counter and margin, the walkers' animation frames) and what the restore gives a
    // walker's node anew (its movement replayed from the start). Before that first step the
    // restored walkers have not taken up their actions again.
    const auto before = Unpack(saved);
    const auto again = Unpack(ReadAll(Writable(name) / instant_save::kFileName));
    const std::set<std::string> ranOn = {"stStage_mgr_infos.iDurationPlayed",
                                         "stTabloid_mgr_infos.astNews[].iEndTime",
                                         "stVillager_mgr_infos.astVJetGenerator[].stVillager_base.dTime_margin",
                                         "stVillager_mgr_infos.astVJetGenerator[].stVillager_base.iTime_counter",
                                         "stVillager_mgr_infos.astVVillagers[].iArma_frameIndex",
                                         "stVillager_mgr_infos.astVVillagers[].chArma_locrf3_seted",
                                         "stVillager_mgr_infos.astVVillagers[].iArma_isComplete"};
    std::set<std::string> unexpected;
    for (const std::string& f : recordwalk::differences(*before, *again))
        if (!ranOn.count(f)) unexpected.insert(f);
    EXPECT_EQ(unexpected, std::set<std::string>{});
    EXPECT_EQ(again->stStage_mgr_infos.iDurationPlayed, before->stStage_mgr_infos.iDurationPlayed + 1)
        << "a new play entry books its first second again";
    EXPECT_EQ(again->stStage_mgr_infos.dwCompleteKill, 1u);

    // Relaunched once more: the stage comes back and is cleared with the second rake.
    HostRun third(std::string(kContinue) + kClear, nullptr, name, {.relaunch = true, .keep = false, .wav = ""});
    ASSERT_EQ(third.rc, 0);
    const auto& t = third.trace();
    std::vector<std::string> clear = {"snapshot: restored, stage 4",
                                      "tap: object 2002 selected",
                                      "tap: object 2002 activated",
                                      "interrupt: object 1002 gets a deadly hit (type 2) from 2002",
                                      "stage model: rozuz of object 1002 booked (Ruin type 0)",
                                      "stage model: soul worth 300 collected (Ruin type 8)"};
    at = -1;
    for (const std::string& step : clear) {
        const long found = FindLine(t, step, size_t(at + 1));
        EXPECT_GT(found, at) << step;
        if (found >= 0) at = found;
    }
    EXPECT_EQ(CountLines(t, "error"), 0);
}

TEST(SampleStageRestore, TheMeadowsOwnStageIsNoMainLineStageAndWritesNoSnapshot) {
    const std::string name = "meadow";
    ASSERT_EQ(RunInChild(PlayThenKill(8), nullptr, name, false), 0);
    const auto t = Lines(HostRun::OutFolder(name) / "trace.txt");
    const long bg = FindLine(t, "app goes to the background");
    ASSERT_GE(bg, 0);
    EXPECT_EQ(FindLine(t, "snapshot: not due, stage 8, played 21 s, not main-line", size_t(bg)), bg + 2);
    EXPECT_EQ(CountLines(t, "snapshot: written"), 0);
    EXPECT_FALSE(std::filesystem::exists(Writable(name) / instant_save::kFileName));
    std::filesystem::remove_all(HostRun::OutFolder(name));
}

TEST(SampleStageRestore, OneScriptInTwoFreshFoldersGivesTheSameTraceRecordsAndSnapshot) {
    const std::vector<std::string> files = {"sysSave1.bin", "sysSave2.bin", instant_save::kFileName};
    struct Result {
        std::vector<std::string> trace;
        std::vector<std::string> files;
    };
    auto once = [&](const std::string& name) {
        EXPECT_EQ(RunInChild(PlayThenKill(4), nullptr, name, false), 0);
        Result r{Lines(HostRun::OutFolder(name) / "trace.txt"), {}};
        for (const std::string& f : files) r.files.push_back(ReadAll(Writable(name) / f));
        std::filesystem::remove_all(HostRun::OutFolder(name));
        return r;
    };
    const Result one = once("one");
    const Result two = once("two");
    ASSERT_GT(one.trace.size(), 50u);
    EXPECT_EQ(two.trace, one.trace);
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_FALSE(one.files[i].empty()) << files[i];
        EXPECT_TRUE(two.files[i] == one.files[i]) << files[i] << " differs";
    }
}

}  // namespace
}  // namespace boot_test
