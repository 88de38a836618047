// The whole game through the host binary on the sample package, three scripts in turn on one out
// folder: a new player's first session (data/demo.script), failure and replay, and a play
// interrupted in the background, killed and restored. Each test checks its launch's trace (the
// screens' tasks in order, no "error" box), the pictures of the screens on the way, the sound and
// the player record after it; the chain run again in a fresh folder gives the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <string>
#include <vector>

#include "tests/whole_game/Journey.h"

namespace journey {
namespace {

enum : size_t { kNewPlayer = 0, kReplay = 1, kInterrupted = 2, kRestored = 3 };

Chain& First() {
    static Chain chain("chain_a");
    return chain;
}

TEST(WholeGame, ANewPlayerPlaysStageOneAndTheMeadowMutesTheMusicAndLeaves) {
    Chain& c = First();
    ASSERT_EQ(c.upTo(kNewPlayer), 0);
    const auto& t = c.trace(kNewPlayer);
    EXPECT_EQ(CountLines(t, "message box [error]"), 0);
    EXPECT_EQ(CountLines(t, "error"), 0);

    // The screens, in order: title, stage selection with the opening video, stage 1's play, the
    // stage map, stage 8's play, the map again, the title.
    const std::vector<std::string> screens = {"CommonFadeScene", "LowLevelTask", "GameStartScene", "UiCommonMsgBox",
                                              "StageSelect",     "StartUpScene", "ScenePlayStage", "StageSelect",
                                              "ScenePlayStage",  "StageSelect",  "GameStartScene"};
    EXPECT_EQ(TasksStarted(t), screens);

    ExpectInOrder(t, {
                         "launch: player record new",
                         "GameStartScene: the title starts (new player)",
                         "GameService: consent stored",
                         "GameStartScene: on to StageSelect",
                         "task: StartUpScene started",
                         "task: StartUpScene ended",
                         // stage 1: the rake, the farmer's soul, the clear, no result screen
                         "tap: object 2001 activated",
                         "interrupt: object 1001 gets a deadly hit (type 2) from 2001",
                         "stage model: soul worth 300 collected (Ruin type 8)",
                         "stage: state 10",
                         "stage: end step 14 after 200 units",
                         "stage: life 4",
                         "record: stage 1 booked as cleared",
                         "task: StageSelect started",
                         // stage 8 by the console's jump
                         "input: gm 1 8",
                         "task: ScenePlayStage started",
                         "interrupt: object 1001 gets a deadly hit (type 2) from 2001",
                         "interrupt: object 1002 gets a deadly hit (type 2) from 2002",
                         "stage: kills 2 of 2",
                         "stage: end step 14 after 200 units",
                         "stage: life 4",
                         "record: stage 8 booked as cleared (state 12, kills 2",
                         "task: StageSelect started",
                         "GameStartScene: the title starts (returning player)",
                         "GameStartScene: back key with nothing open, the application stops",
                         "the Java side was asked to stop the application",
                         "end: 3901 frames ran; the game stopped the application",
                     });
    // The opening video runs to its end: sixteen seconds.
    const long vStart = FindLine(t, "task: StartUpScene started"), vEnd = FindLine(t, "task: StartUpScene ended");
    ASSERT_GE(vStart, 0);
    ASSERT_GT(vEnd, vStart);
    EXPECT_GE(FrameOf(t[size_t(vEnd)]) - FrameOf(t[size_t(vStart)]), 16 * 60);
    // Stage 1 has no result screen: its life 4 is reported by the HUD, booked once.
    EXPECT_EQ(CountLines(t, "record: stage 1 booked"), 1);
    EXPECT_EQ(CountLines(t, "record: stage 8 booked"), 1);
    EXPECT_EQ(CountLines(t, "stage: state 11"), 0);

    // The pictures of the screens on the way.
    Picture agreement(c.picture(kNewPlayer, 5)), title1(c.picture(kNewPlayer, 30)), video(c.picture(kNewPlayer, 300)),
        start1(c.picture(kNewPlayer, 1130)), stage1(c.picture(kNewPlayer, 1225)), win1(c.picture(kNewPlayer, 1915)),
        map(c.picture(kNewPlayer, 2290)), start8(c.picture(kNewPlayer, 2350)), hud8(c.picture(kNewPlayer, 2600)),
        win8(c.picture(kNewPlayer, 3245)), result(c.picture(kNewPlayer, 3400)), map8(c.picture(kNewPlayer, 3600)),
        title(c.picture(kNewPlayer, 3760)), setup(c.picture(kNewPlayer, 3810)), muted(c.picture(kNewPlayer, 3840)),
        closed(c.picture(kNewPlayer, 3880));
    for (const Picture* p : {&agreement, &title1, &video, &start1, &stage1, &win1, &map, &start8, &hud8, &win8, &result,
                             &map8, &title, &setup, &muted, &closed})
        ASSERT_TRUE(p->ok);
    // The agreement: the light document over the title, its green "Agree".
    EXPECT_GT(agreement.brightness(400, 300, 480, 200), 200.0);
    EXPECT_TRUE(agreement.green(700, 70));
    // The title of a new player: continue greyed, below new game's light button; a returning
    // player's continue (frame 3760) is lit.
    EXPECT_LT(title1.brightness(170, 445, 240, 50), title1.brightness(170, 365, 240, 50) - 20.0);
    EXPECT_GT(title.brightness(170, 445, 240, 50), title1.brightness(170, 445, 240, 50) + 20.0);
    // The video: black with its caption at the bottom.
    EXPECT_LT(video.brightness(0, 100, 1280, 520), 2.0);
    EXPECT_GT(video.brightness(480, 20, 320, 40), 10.0);
    // Stage 1's play: the farmer and the rake in the middle of a dark view.
    EXPECT_GT(stage1.brightness(575, 350, 70, 70), 4.0);
    // The win question over the stage: its dark box and the "Result" button.
    EXPECT_GT(win1.brightness(480, 290, 120, 40), 60.0);
    // The map: the green meadow, the panel of stage 2 at (231, 285) revealed.
    EXPECT_TRUE(map.green(640, 360));
    EXPECT_GT(map.brightness(175, 240, 110, 80), map.brightness(400, 240, 110, 80) + 20.0);
    // Stage 8's play: the rake 2001 on the dark ground.
    EXPECT_GT(hud8.brightness(590, 340, 40, 30), 20.0);
    // The result screen: its green "Next" button at the bottom right.
    EXPECT_TRUE(result.green(960, 58));
    ExpectWordsOnButtons(result, {{699, 60}, {960, 60}}, 100, "result");
    // Its total drawn large beside the rows' scores, the rows' rank digits inside the rows.
    EXPECT_GT(result.lit(455, 100, 125, 50), 500) << "the total is not drawn large";
    EXPECT_GT(result.lit(738, 522, 30, 26), 20) << "no rank digit inside the first row";
    EXPECT_TRUE(map8.green(640, 360));
    // The settings panel over the title; the music's bars go when it is muted; closed again.
    EXPECT_GT(setup.brightness(445, 380, 175, 35), muted.brightness(445, 380, 175, 35) + 20.0);
    EXPECT_LT(closed.brightness(560, 160, 160, 40), setup.brightness(560, 160, 160, 40) - 20.0);
    EXPECT_GT(title.brightness(160, 220, 160, 60), 5.0);

    // The sound: the title's music plays until the mute (frame 3820) and not after it.
    const std::vector<int16_t> s = WavSamples(c.sound(kNewPlayer));
    ASSERT_GT(s.size(), size_t(2 * 44100 * 60));
    EXPECT_GT(Rms(s, 3700, 100), 1000.0) << "no music on the title before the mute";
    EXPECT_LT(Rms(s, 3870, 25), 50.0) << "music after the mute";

    // The player record: the chapter moved on to stage 2 by stage 1's clear, stage 8 played last
    // and cleared with both kills, the music muted.
    _SAVE_INFO save{};
    ASSERT_TRUE(ReadRecord(c.out(), save));
    EXPECT_EQ(int(save.chapterProgress), 2);
    EXPECT_EQ(int(save.lastStage), 8);
    const auto& k = save.evalutions[CGameRecord::tableOfStage(8)];
    EXPECT_EQ(int(k.bestKills), 2);
    EXPECT_EQ(int(k.bestScore), 5000);
    // Stage 8's kill list "2,1,2": the kill mark is 1, and two kills reach its one grade mark (2).
    EXPECT_EQ(int(k.killMark), 1);
    EXPECT_EQ(int(k.grade), 1);
    // Both clears head their stage's local ranking (the sample rows score 0) under the player's name.
    for (int table : {CGameRecord::tableOfStage(1), CGameRecord::tableOfStage(8)}) {
        const auto& e = save.evalutions[table];
        EXPECT_EQ(int(e.playerRank), 1) << "table " << table;
        EXPECT_EQ(std::string(e.rankNames[0]), std::string(save.playerName)) << "table " << table;
        EXPECT_EQ(int(e.rankScores[0]), int(e.bestScore)) << "table " << table;
    }
    EXPECT_EQ(int(save.evalutions[CGameRecord::tableOfStage(1)].bestScore), 3200);
    const uint64_t flags = save.sysFlags;
    EXPECT_TRUE(sys_flags::musicMuted.on(flags));
    EXPECT_FALSE(sys_flags::effectMuted.on(flags));
    EXPECT_EQ(sys_flags::privacy.get(flags), 1u);
    EXPECT_EQ(sys_flags::snapshotStage.get(flags), 0u);
}

// The player record after a launch of the chain.
_SAVE_INFO RecordAfter(Chain& c, size_t launch) {
    _SAVE_INFO save{};
    EXPECT_EQ(c.upTo(launch), 0);
    EXPECT_TRUE(ReadRecord(c.out(), save));
    return save;
}

TEST(WholeGame, AFailedMeadowIsReplayedFromItsResultScreenAndCleared) {
    Chain& c = First();
    ASSERT_EQ(c.upTo(kReplay), 0);
    const auto& t = c.trace(kReplay);
    EXPECT_EQ(CountLines(t, "error"), 0);
    const std::vector<std::string> screens = {"CommonFadeScene", "LowLevelTask",   "GameStartScene",
                                              "UiCommonMsgBox",  "StageSelect",    "ScenePlayStage",
                                              "StageSelect",     "ScenePlayStage", "StageSelect"};
    EXPECT_EQ(TasksStarted(t), screens);
    // A returning player: no agreement, the title's continue to the map.
    EXPECT_EQ(CountLines(t, "GameService"), 0);
    ExpectInOrder(t, {
                         "relaunch: the writable folder of the last run is kept",
                         "launch: player record loaded",
                         "GameStartScene: the title starts (returning player)",
                         "GameStartScene: on to StageSelect",
                         "input: gm 1 8",
                         "task: ScenePlayStage started",
                         "interrupt: object 1001 gets a deadly hit (type 2) from 2001",
                         "stage model: angel catch booked, hearts 2 (Ruin type 3)",
                         "stage model: angel catch booked, hearts 1 (Ruin type 3)",
                         "stage model: angel catch booked, hearts 0 (Ruin type 3)",
                         "stage: state 11",
                         "stage: late kill: kills 1, late kills 1, late wanted kills 1, score 0",
                         "stage: end step 16 after 200 units",
                         "stage: life 2",
                         "record: stage 8 booked as not cleared (state 11, kills 1",
                         // replay from the result screen: stage 8's start screen, its play
                         "input: tap 960 60",
                         "task: StageSelect started",
                         "task: ScenePlayStage started",
                         "interrupt: object 1002 gets a deadly hit (type 2) from 2002",
                         "stage: state 10",
                         "stage: kills 2 of 2, score 1600, hearts 3",
                         "stage: life 4",
                         "record: stage 8 booked as cleared (state 12, kills 2",
                         "task: StageSelect started",
                         "end: 3300 frames ran; the script's frame limit",
                     });
    EXPECT_EQ(CountLines(t, "record: stage 8 booked"), 2);

    Picture title(c.picture(kReplay, 30)), map(c.picture(kReplay, 200)), hud(c.picture(kReplay, 400)),
        talk(c.picture(kReplay, 1700)), failed(c.picture(kReplay, 1860)), start(c.picture(kReplay, 2050)),
        result(c.picture(kReplay, 3100)), after(c.picture(kReplay, 3280));
    for (const Picture* p : {&title, &map, &hud, &talk, &failed, &start, &result, &after}) ASSERT_TRUE(p->ok);
    EXPECT_LT(title.brightness(400, 300, 480, 200), 100.0) << "the agreement is up again";
    EXPECT_TRUE(map.green(640, 360));
    EXPECT_GT(hud.brightness(590, 340, 40, 30), 20.0);
    // The failure talk's light bubble at the bottom right; the failed result's red "Replay".
    EXPECT_GT(talk.brightness(660, 120, 480, 100), 150.0);
    EXPECT_TRUE(failed.red(960, 58));
    EXPECT_TRUE(start.green(640, 360));
    EXPECT_TRUE(result.green(960, 58));
    EXPECT_TRUE(after.green(640, 360));

    // The music stays muted: the title's first frames and the play between the kill (476) and the
    // soul (867) are silent.
    const std::vector<int16_t> s = WavSamples(c.sound(kReplay));
    ASSERT_GT(s.size(), size_t(2 * 44100 * 50));
    EXPECT_LT(Rms(s, 5, 30), 50.0) << "music on the title";
    EXPECT_LT(Rms(s, 600, 60), 50.0) << "music in the stage";

    // The record: the failure did not lower the clear of script 1; the music is still muted.
    const _SAVE_INFO save = RecordAfter(c, kReplay);
    EXPECT_EQ(int(save.chapterProgress), 2);
    EXPECT_EQ(int(save.lastStage), 8);
    const auto& k = save.evalutions[CGameRecord::tableOfStage(8)];
    EXPECT_EQ(int(k.bestKills), 2);
    EXPECT_EQ(int(k.bestScore), 5000);
    EXPECT_EQ(int(k.playerRank), 1);
    const uint64_t flags = save.sysFlags;
    EXPECT_TRUE(sys_flags::musicMuted.on(flags));
    EXPECT_EQ(sys_flags::snapshotStage.get(flags), 0u);
}

TEST(WholeGame, APlayKilledInTheBackgroundIsRestoredByTheNextLaunchAndCleared) {
    Chain& c = First();
    // The interrupted launch: the snapshot is written and marked when the app leaves, then the kill.
    ASSERT_EQ(c.upTo(kInterrupted), 0);
    const auto& cut = c.trace(kInterrupted);
    EXPECT_EQ(CountLines(cut, "error"), 0);
    ExpectInOrder(cut, {
                           "GameStartScene: on to StageSelect",
                           "input: gm 1 4",
                           "task: ScenePlayStage started",
                           "stage model: rozuz of object 1001 booked (Ruin type 0)",
                           "stage model: soul worth 1300 collected (Ruin type 8)",
                           "app goes to the background",
                           "snapshot: marked, stage 4",
                           "snapshot: written, stage 4, played 21 s",
                           "kill: the process ends here without a teardown",
                           "end: 1579 frames ran; killed",
                       });
    EXPECT_EQ(CountLines(cut, "record: stage 4 booked"), 0);
    EXPECT_TRUE(std::filesystem::exists(c.out() / "writable" / "InstantSave.bin"));
    const _SAVE_INFO marked = RecordAfter(c, kInterrupted);
    EXPECT_EQ(sys_flags::snapshotStage.get(uint64_t(marked.sysFlags)), 4u);
    EXPECT_EQ(int(marked.chapterProgress), 4);

    // The relaunch: continue goes straight to stage 4's start screen, the play restores the kill,
    // the score, the hearts, the clock and the hours left, the mark goes, the maid's soul clears
    // the stage.
    ASSERT_EQ(c.upTo(kRestored), 0);
    const auto& t = c.trace(kRestored);
    EXPECT_EQ(CountLines(t, "error"), 0);
    const std::vector<std::string> screens = {"CommonFadeScene", "LowLevelTask",   "GameStartScene", "UiCommonMsgBox",
                                              "StageSelect",     "ScenePlayStage", "StageSelect"};
    EXPECT_EQ(TasksStarted(t), screens);
    ExpectInOrder(t, {
                         "snapshot: found at launch, stage 4",
                         "GameStartScene: the title starts (returning player)",
                         "GameStartScene: on to StageSelect",
                         "task: StageSelect started",
                         "input: tap 640 360",
                         "snapshot: mark cleared, stage 4",
                         // 21 s of play at ten seconds a game hour left 10 of the table's 12
                         "snapshot: restored, stage 4, played 21 s, hours left 10",
                         "task: ScenePlayStage started",
                         "interrupt: object 1002 gets a deadly hit (type 2) from 2002",
                         // the farmer's kill and soul came back with the snapshot, the clock and
                         // the hours left too; one more hour went before the clear
                         "stage: kills 2 of 2, score 1600, hearts 3, hours left 9",
                         "stage: life 4",
                         "record: stage 4 booked as cleared (state 12, kills 2",
                         "task: StageSelect started",
                     });
    EXPECT_EQ(CountLines(t, "input: gm"), 0);
    EXPECT_EQ(CountLines(t, "object 1001 gets a deadly hit"), 0);

    // The title's continue shows the snapshot's pictures: the button differs from the title of
    // script 2, which had no snapshot.
    Picture title(c.picture(kRestored, 30)), plain(c.picture(kReplay, 30)), start(c.picture(kRestored, 125)),
        restored(c.picture(kRestored, 200)), result(c.picture(kRestored, 1200)), map(c.picture(kRestored, 1400));
    for (const Picture* p : {&title, &plain, &start, &restored, &result, &map}) ASSERT_TRUE(p->ok);
    EXPECT_GT(std::abs(title.brightness(165, 440, 250, 60) - plain.brightness(165, 440, 250, 60)), 3.0);
    EXPECT_GT(start.brightness(1190, 345, 36, 30), 60.0) << "no loading sign on the start screen";
    EXPECT_GT(restored.brightness(300, 230, 660, 320), 2.0);
    EXPECT_TRUE(result.green(960, 58));
    EXPECT_TRUE(map.green(640, 360));

    const std::vector<int16_t> s = WavSamples(c.sound(kRestored));
    ASSERT_GT(s.size(), size_t(2 * 44100 * 20));
    EXPECT_LT(Rms(s, 5, 30), 50.0) << "music on the title";

    const _SAVE_INFO save = RecordAfter(c, kRestored);
    const uint64_t flags = save.sysFlags;
    EXPECT_EQ(sys_flags::snapshotStage.get(flags), 0u);
    EXPECT_TRUE(sys_flags::musicMuted.on(flags));
    // The console's jump set the chapter to 4; the first clear of stage 4 opens the bonus stage 9
    // as the last stage, without moving the chapter on.
    EXPECT_EQ(int(save.chapterProgress), 4);
    EXPECT_EQ(int(save.lastStage), 9);
    EXPECT_TRUE(sys_flags::bonus1Open.on(flags));
    EXPECT_EQ(int(save.evalutions[CGameRecord::tableOfStage(4)].bestKills), 2);
}

TEST(WholeGame, TheChainTwiceInFreshFoldersGivesTheSameBytes) {
    Chain& a = First();
    Chain b("chain_b");
    // Each launch is a host process on its chain's own folder: the two chains run side by side.
    auto second = std::async(std::launch::async, [&b] { return b.runAll(); });
    ASSERT_EQ(a.runAll(), 0);
    ASSERT_EQ(second.get(), 0);
    const auto fa = Files(a.out()), fb = Files(b.out());
    std::vector<std::string> names, namesB;
    for (const auto& [n, bytes] : fa) names.push_back(n);
    for (const auto& [n, bytes] : fb) namesB.push_back(n);
    ASSERT_EQ(names, namesB);
    // Traces, player records, the snapshot, the pictures of each launch and the sound files.
    for (const char* must : {"trace.txt", "writable/sysSave1.bin", "writable/sysSave2.bin", "writable/InstantSave.bin",
                             "sound_new_player.wav", "sound_restored.wav", "frames_new_player/frame_03400.png"})
        EXPECT_EQ(fa.count(must), 1u) << must;
    for (const auto& [n, bytes] : fa) EXPECT_TRUE(bytes == fb.at(n)) << n << " differs";
}

}  // namespace
}  // namespace journey
