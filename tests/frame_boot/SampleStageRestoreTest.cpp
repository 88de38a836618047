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

#include "Protocol/SaveRecords.h"
#include "Record/InstantSave.h"
#include "tests/frame_boot/BootFixture.h"
#include "tests/save_records/RecordWalk.h"
#include "tests/support/SnapshotFile.h"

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
// A tap pair on rake 2002 (the maid walks into it) brings the kills to the stage's target of 2;
// the win button (1240, 470) and its question's "Result" button (540, 312) end the stage.
constexpr const char* kClear =
    "frames 1200\nat 260 tap 685 390\nat 275 tap 685 390\nat 1060 tap 1240 470\nat 1090 tap 540 312\n";

std::filesystem::path Writable(const std::string& outName) { return HostRun::OutFolder(outName) / "writable"; }

// The snapshot file's record: unscrambled and unpacked from byte 4 on.
std::unique_ptr<City_Serialize_Infos> Unpack(std::string file) { return test_support::UnpackSnapshot(std::move(file)); }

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

    // Relaunched, restored, and saved again after the first step of the restored stage.
    ASSERT_EQ(RunInChild(std::string(kContinue) + kSaveAgainAndKill, nullptr, name, true), 0);
    const auto all = Lines(HostRun::OutFolder(name) / "trace.txt");
    const std::vector<std::string> second(all.begin() + long(first.size()), all.end());
    const std::vector<std::string> road = {"snapshot: found at launch, stage 4", "input: tap 290 470",
                                           "GameStartScene: on to StageSelect",  "input: tap 640 360",
                                           "snapshot: mark cleared, stage 4",    "snapshot: restored, stage 4",
                                           "snapshot: marked, stage 4",          "snapshot: written, stage 4"};
    ExpectInOrder(second, road);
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

    // Relaunched once more: the stage comes back and is cleared with the second rake, the kills of
    // both launches counted.
    HostRun third(std::string(kContinue) + kClear, nullptr, name, {.relaunch = true, .keep = false, .wav = ""});
    ASSERT_EQ(third.rc, 0);
    const auto& t = third.trace();
    const std::vector<std::string> clear = {"snapshot: restored, stage 4",
                                            "tap: object 2002 selected",
                                            "tap: object 2002 activated",
                                            "interrupt: object 1002 gets a deadly hit (type 2) from 2002",
                                            "stage model: rozuz of object 1002 booked (Ruin type 0)",
                                            "stage model: soul worth 300 collected (Ruin type 8)",
                                            "stage: state 10",
                                            "stage: kills 2 of 2, score 1600",
                                            "stage: end step 14 after 200 units",
                                            "stage: state 12",
                                            "stage: life 4",
                                            "record: stage 4 booked as cleared (state 12, kills 2"};
    ExpectInOrder(t, clear);
    EXPECT_EQ(CountLines(t, "error"), 0);
    EXPECT_EQ(CountLines(t, "record: stage 4 booked"), 1);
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

// Played, killed in the background, relaunched and cleared: the trace and the files after the
// kill and again after the clear (the player record then holds the booked play with its times).
TEST(SampleStageRestore, OneScriptInTwoFreshFoldersGivesTheSameTraceRecordsAndSnapshot) {
    const std::vector<std::string> files = {"sysSave1.bin", "sysSave2.bin", instant_save::kFileName};
    auto once = [&](const std::string& name) {
        std::vector<std::string> r;
        EXPECT_EQ(RunInChild(PlayThenKill(4), nullptr, name, false), 0);
        for (const std::string& f : files) r.push_back(ReadAll(Writable(name) / f));
        EXPECT_EQ(RunInChild(std::string(kContinue) + kClear, nullptr, name, true), 100);
        for (const std::string& f : files) r.push_back(ReadAll(Writable(name) / f));
        const std::vector<std::string> trace = Lines(HostRun::OutFolder(name) / "trace.txt");
        r.insert(r.end(), trace.begin(), trace.end());
        std::filesystem::remove_all(HostRun::OutFolder(name));
        return r;
    };
    const std::vector<std::string> one = once("one");
    // The children are forks of this process: blocks held here place the second run's objects at
    // other addresses, so an order taken from addresses would show.
    std::vector<std::unique_ptr<char[]>> shift;
    for (size_t i = 0; i < 4000; ++i) shift.emplace_back(new char[16 + i % 500]);
    const std::vector<std::string> two = once("two");
    ASSERT_GT(one.size(), 100u);
    for (size_t i = 0; i < 2 * files.size(); ++i) EXPECT_FALSE(one[i].empty()) << files[i % files.size()];
    ASSERT_EQ(two.size(), one.size());
    for (size_t i = 0; i < one.size(); ++i)
        EXPECT_TRUE(two[i] == one[i]) << (i < 2 * files.size() ? files[i % files.size()] : "trace: " + one[i]);
    EXPECT_GE(FindLine(one, "record: stage 4 booked as cleared"), 0);
}

}  // namespace
}  // namespace boot_test
