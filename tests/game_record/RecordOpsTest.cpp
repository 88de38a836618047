/*
 * Plays stages against a fake stage and checks what a CGameRecord then holds: scores, ranks,
 * chapter progress, the play history and flag bits. A test calls boot() for a record, sets fields
 * of the shared stage object, runs a play and reads the save block through getSysSave(). Stage
 * results flow from the fake stage through StageOver into the tables, and some values flow back,
 * such as the score with its bonus. A further boot() in the same test checks what survives a
 * restart, and later reads go through the record it returns. Ranks count from 1 while the row
 * arrays count from 0, so rank 51 is index 50.
 */
#include <climits>

#include "Common/PlatClock.h"
#include "RecordFixture.h"

namespace {

// Plays a stage to its end: opens the entry, sets the results and calls StageOver.
void play(CGameRecord& r, FakeStage& s, int id, int score, int state = 10) {
    s.id = id;
    s.state = state;
    s.score = score;
    // Ticks are milliseconds. The start moves on by one second per play, and the 60000 ticks
    // between iDataStart and StageOver become the duration of 60 that the history test expects.
    s.tick += 1000;
    r.iDataStart();
    s.tick += 60000;
    r.StageOver();
}

}  // namespace

TEST_F(RecordTest, EndBonus) {
    CGameRecord& r = boot();
    // The expected sums spell out the rule. Stage 11 earns 1600 per hp, 1000 per combo above the
    // mistakes and 50 per second under 300: 3 * 1600 + 5 * 1000 + (300 - 120) * 50. The other
    // stages here earn 1000 per hp and 400 per combo, and ignore mistakes and time. Stage 10 adds
    // kills minus unsoul, 7 - 3 = 4.
    struct Case {
        const char* what;
        int id, hp, combo, mistakes, played, kills, unsoul;
        int64_t bonus;
    } cases[] = {
        {"office stage, fast", 11, 3, 5, 0, 120, 0, 0, 4800 + 5000 + 9000},
        {"office stage, 300 s", 11, 1, 2, 1, 300, 0, 0, 1600 + 1000},
        {"office stage, mistakes above the combo", 11, 0, 1, 4, 299, 0, 0, -3000 + 50},
        {"other stage", 3, 2, 4, 9, 10, 0, 0, 2000 + 1600},
        {"bonus stage 2", 10, 1, 2, 0, 0, 7, 3, 1000 + 800 + 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        stage.hp = c.hp;
        stage.combo = c.combo;
        stage.mistakes = c.mistakes;
        stage.played = c.played;
        stage.kills = c.kills;
        stage.unsoul = c.unsoul;
        // StageOver adds the bonus to stage.score in place, so play() must set the base of 1000
        // again for each case.
        play(r, stage, c.id, 1000);
        EXPECT_EQ(stage.score, 1000 + c.bonus);
    }
    // Counts at their limits neither overflow nor wrap the score.
    stage.hp = INT_MAX;
    // INT_MAX - INT_MIN does not fit in 32 bits even before it is multiplied by 1000, so the bonus
    // needs 64-bit arithmetic and a clamp when it is added to the score.
    stage.combo = INT_MAX;
    stage.mistakes = INT_MIN;
    stage.played = INT_MIN;
    play(r, stage, 11, INT_MAX - 5);
    EXPECT_EQ(stage.score, INT_MAX);
    stage.hp = 0;
    stage.combo = INT_MIN;
    stage.mistakes = INT_MAX;
    stage.played = 1000;
    play(r, stage, 11, INT_MIN + 5);
    EXPECT_EQ(stage.score, INT_MIN);
}

TEST_F(RecordTest, RankingRows) {
    CGameRecord& r = boot();
    _SAVE_INFO& s = *r.getSysSave();
    std::snprintf(s.playerName, 25, "%s", "me");
    auto& t = s.evalutions[3];
    for (int i = 0; i < 100; ++i) {
        // Row n holds 10100 - 100 * n, so row 50 has 5100, row 51 has 5000 and row 99 has 200. The
        // checks below rely on these values.
        t.rankScores[i] = 10000 - 100 * i;  // row 100: 100
        std::snprintf(t.rankNames[i], 25, "row%d", i + 1);
    }

    // Below row 100 while unranked: stays unranked, but the best score and the report change.
    stage.counts = {1, 2};
    // The stored best equals the argument, so this test depends on hp and combo adding no bonus to
    // the plays.
    play(r, stage, 3, 50);
    EXPECT_EQ(+t.playerRank, 0);
    EXPECT_EQ(+t.bestScore, 50);
    EXPECT_TRUE(s.reportPending & (1u << 3));
    EXPECT_TRUE(s.sysFlags & sys_flags::kScoresToSend);
    EXPECT_TRUE(r.scoreDue);
    EXPECT_TRUE(r.rankingDue);
    EXPECT_EQ(+s.netUpdateTime[1], 0);

    // A tie with row 50 (5100): the player's row stays below it.
    play(r, stage, 3, 5100);
    // The tied row 50 keeps index 49 and the player goes in at index 50. The old rows 51 to 99
    // each move down one index.
    EXPECT_EQ(+t.playerRank, 51);
    EXPECT_STREQ(t.rankNames[50], "me");
    EXPECT_STREQ(t.rankNames[49], "row50");
    EXPECT_STREQ(t.rankNames[51], "row51");  // row 51 moved down one
    EXPECT_EQ(+t.rankScores[99], 200);       // old row 99, the old row 100 dropped out

    // The same score again changes nothing and marks nothing.
    r.CompleteNetScore(3, 5100);
    EXPECT_EQ(+s.reportPending, 0);
    EXPECT_FALSE(s.sysFlags & sys_flags::kScoresToSend);
    play(r, stage, 3, 5100);
    EXPECT_EQ(+t.playerRank, 51);
    EXPECT_EQ(+s.reportPending, 0);

    // The top, and the total table of stages 2 to 7 (not reported).
    play(r, stage, 3, 20000);
    EXPECT_EQ(+t.playerRank, 1);
    EXPECT_STREQ(t.rankNames[0], "me");
    s.evalutions[2].bestScore = 0;
    // Stage 3 is the one stage played so far, so the total equals its 20000.
    EXPECT_EQ(+s.evalutions[8].bestScore, 20000);
    EXPECT_EQ(+s.evalutions[8].playerRank, 1);
    EXPECT_FALSE(s.reportPending & (1u << 8));

    // Across save and reload.
    CGameRecord& again = boot();
    const auto& t2 = again.getSysSave()->evalutions[3];
    EXPECT_EQ(+t2.playerRank, 1);
    EXPECT_EQ(+t2.bestScore, 20000);
    EXPECT_STREQ(t2.rankNames[51], "row51");
    EXPECT_TRUE(again.getSysSave()->reportPending & (1u << 3));
}

TEST_F(RecordTest, ServerScoreAnswers) {
    CGameRecord& r = boot();
    _SAVE_INFO& s = *r.getSysSave();
    play(r, stage, 4, 3000);
    play(r, stage, 5, 3000);
    ASSERT_EQ(+s.reportPending, (1u << 4) | (1u << 5));
    // An answer settles a report when the server's score is at least the local best: 2999 against
    // 3000 leaves bit 4 set, 3000 clears it.
    r.CompleteNetScore(4, 2999);  // the server holds less: still pending
    EXPECT_EQ(+s.reportPending, (1u << 4) | (1u << 5));
    r.CompleteNetScore(4, 3000);
    EXPECT_EQ(+s.reportPending, 1u << 5);
    // kScoresToSend stands for the whole mask, so it stays set while bit 5 is still waiting and
    // goes with the last bit.
    EXPECT_TRUE(s.sysFlags & sys_flags::kScoresToSend);
    r.CompleteNetScore(5, 9000);
    EXPECT_EQ(+s.reportPending, 0);
    EXPECT_FALSE(s.sysFlags & sys_flags::kScoresToSend);
    EXPECT_FALSE(r.scoreDue);
    r.CompleteNetScore(12, 0);  // no such table
    r.CompleteNetScore(-1, 0);

    r.CompleteNetUpdate(1);
    EXPECT_EQ(+s.netUpdateTime[1], _PlatGameDayTick());
    EXPECT_FALSE(r.rankingDue);
    // The time just stamped is still fresh, so this call must not ask for the ranking again. After
    // 3601 more seconds the same call does.
    r.UpdateNetState(true);
    EXPECT_FALSE(r.rankingDue);
    platform::clock::advanceMicros(3601ull * 1000000);
    r.UpdateNetState(true);
    EXPECT_TRUE(r.rankingDue);
    EXPECT_TRUE(r.updateDue);  // never done
}

TEST_F(RecordTest, ChapterProgress) {
    CGameRecord& r = boot();
    _SAVE_INFO& s = *r.getSysSave();
    auto flag = [&](uint64_t bit) { return (s.sysFlags & bit) != 0; };

    // The guided first play of stage 3: results to table 0, the stage model's id back to 3.
    stage.kills = 11;
    play(r, stage, 14, 500);
    EXPECT_TRUE(flag(sys_flags::kGuidedPlayDone));
    EXPECT_TRUE(flag(sys_flags::kUnlockPending));
    EXPECT_EQ(stage.id, 3);
    EXPECT_EQ(+s.lastStage, 1);
    EXPECT_EQ(+s.evalutions[0].bestScore, 500);
    EXPECT_EQ(+s.evalutions[0].bestKills, 11);
    EXPECT_EQ(+s.evalutions[3].bestScore, 0);
    r.MarkStageSelect();
    EXPECT_FALSE(flag(sys_flags::kUnlockPending));

    // Clearing the stage whose number equals chapterProgress raises it by one and points lastStage
    // at the next stage: 2 becomes 3. Clearing a different stage leaves the chapter alone and
    // stores that stage's own number.
    s.chapterProgress = 2;
    play(r, stage, 2, 10);
    EXPECT_EQ(+s.chapterProgress, 3);
    EXPECT_EQ(+s.lastStage, 3);
    // A stage whose win dialogue has started (state 12) ends as cleared too: that is how every
    // clear reaches the result screen.
    play(r, stage, 3, 10, 12);
    EXPECT_EQ(+s.chapterProgress, 4);
    EXPECT_EQ(+s.lastStage, 4);
    s.chapterProgress = 3;
    play(r, stage, 5, 10);  // not the chapter's stage
    EXPECT_EQ(+s.chapterProgress, 3);
    EXPECT_EQ(+s.lastStage, 5);

    // Stage 4 at chapter 4 opens stage 9 without raising the chapter; stage 9 then raises it.
    s.chapterProgress = 4;
    play(r, stage, 4, 10);
    EXPECT_EQ(+s.chapterProgress, 4);
    EXPECT_EQ(+s.lastStage, 9);
    EXPECT_TRUE(flag(sys_flags::kStage9Unlocked));
    play(r, stage, 4, 10);
    EXPECT_EQ(+s.lastStage, 4);
    play(r, stage, 9, 10);
    EXPECT_EQ(+s.chapterProgress, 5);
    EXPECT_EQ(+s.lastStage, 5);

    // The last two arguments are the field's width in bits and its value. Clearing stage 15 moves
    // this two-bit field from 1 to 2.
    s.sysFlags = sys_flags::withField(s.sysFlags, sys_flags::kBonus2Shift, 2, 1);
    play(r, stage, 15, 10);
    EXPECT_EQ(sys_flags::field(+s.sysFlags, sys_flags::kBonus2Shift, 2), 2u);
    EXPECT_EQ(+s.lastStage, 10);

    s.chapterProgress = 7;
    play(r, stage, 7, 10);
    EXPECT_TRUE(r.finalVideoDue);
    // The video request belongs to the play that ended last, so a clear of stage 6 withdraws it.
    play(r, stage, 6, 10);
    EXPECT_FALSE(r.finalVideoDue);

    // A failed office stage: grade 1, no ranking.
    const auto before = s.evalutions[11];
    play(r, stage, 11, 99999, 11);
    EXPECT_EQ(+s.evalutions[11].grade, 1);
    EXPECT_EQ(+s.evalutions[11].bestScore, +before.bestScore);
    EXPECT_EQ(+s.evalutions[11].playerRank, +before.playerRank);

    CGameRecord& again = boot();
    // Chapter 7 is the end of the count here: clearing stage 7 above did not raise it to 8.
    EXPECT_EQ(+again.getSysSave()->chapterProgress, 7);
    EXPECT_TRUE(again.getSysSave()->sysFlags & sys_flags::kGuidedPlayDone);
    EXPECT_EQ(+again.getSysSave()->evalutions[11].grade, 1);
}

TEST_F(RecordTest, GradesKillMarksAndGoals) {
    CGameRecord& r = boot();
    _SAVE_INFO& s = *r.getSysSave();
    stage.counts = {10, 12, 15, 20, 25};
    // With 21 kills the grade thresholds 15, 20 and 25 give grade 2, one per threshold reached.
    // The kill mark is 12, the count just before those three, although higher counts were reached
    // too.
    stage.kills = 21;
    stage.wanted = {101, 102, 103, 104, 105, 106, 107, 108, 109, 110};
    stage.reached = {102, 104, 105, 106, 107, 108, 109, 110};
    play(r, stage, 2, 10);
    const auto& t = s.evalutions[2];
    EXPECT_EQ(+t.grade, 2);  // 15 and 20 reached, 25 not
    EXPECT_EQ(+t.killMark, 12);
    EXPECT_EQ(+t.bestKills, 21);
    // A goal's bit is its index in stage.wanted, not its id: 102 is index 1 and 104 to 108 are
    // indexes 3 to 7, which gives binary 11111010.
    EXPECT_EQ(+t.goalMask, 0xFA);  // goals 1 and 3 to 7; goals from the ninth have no bit
    // The new-goal field has three bits and so covers goals 0 to 2: 0xFA & 7 is 2. Each play
    // replaces it, which is why the next play leaves 1 and not 3.
    EXPECT_EQ(sys_flags::field(+s.sysFlags, sys_flags::kNewGoalShift, 3), 0x2u);
    // historyTail() is one past the newest entry. An entry keeps the grade of its own play, while
    // the table keeps the best one.
    EXPECT_EQ(r.historyEntry(r.historyTail() - 1)->grade, 2);

    // Fewer kills keep the grade; goals already marked are not new again.
    stage.kills = 12;
    stage.reached = {101, 102};
    play(r, stage, 2, 10);
    EXPECT_EQ(+t.grade, 2);
    EXPECT_EQ(+t.goalMask, 0xFB);
    EXPECT_EQ(sys_flags::field(+s.sysFlags, sys_flags::kNewGoalShift, 3), 0x1u);
    EXPECT_EQ(r.historyEntry(r.historyTail() - 1)->grade, 0);

    // Tables 0 and 11 keep no goals; a stage row with fewer than three counts grades 0.
    stage.counts = {5};
    stage.kills = 40;
    play(r, stage, 11, 10);
    EXPECT_EQ(+s.evalutions[11].goalMask, 0);
    EXPECT_EQ(+s.evalutions[11].grade, 0);
    EXPECT_EQ(+s.evalutions[11].killMark, 0);
    EXPECT_EQ(+s.evalutions[11].bestKills, 40);
}

TEST_F(RecordTest, PlayHistoryRing) {
    CGameRecord& r = boot();
    // Slots 1 to 99 can be filled. The stage ids cycle through 2 to 7, so an entry's id tells
    // which play it came from; the last, i = 98, has id 4.
    for (int i = 0; i < 99; ++i) {
        stage.kills = i;
        play(r, stage, 2 + i % 6, 1);
    }
    EXPECT_EQ(r.historyPending(), 99);
    play(r, stage, 5, 1);  // full: not recorded
    EXPECT_EQ(r.historyPending(), 99);
    EXPECT_EQ(+r.historyEntry(99)->stageId, 2 + 98 % 6);

    CGameRecord& back = boot();
    EXPECT_EQ(back.historyPending(), 99);
    // With false the oldest entry is only read and the count stays at 99. With true one entry is
    // taken off, leaving 98.
    const _STAGE_PLAY* first = back.GainNextIDataHistory(false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(+first->stageId, 2);
    EXPECT_EQ(+first->duration, 60u);
    EXPECT_GE(+first->time, 1767225600);
    ASSERT_NE(back.GainNextIDataHistory(true), nullptr);
    EXPECT_EQ(back.historyPending(), 98);
    // Taking an entry left slot 1 free while slot 99 was still in use. To make room at the end,
    // the entries move down by one: the old slot 2, stage 3, becomes slot 1 and the new play takes
    // slot 99.
    play(back, stage, 4, 1);
    EXPECT_EQ(back.historyPending(), 99);
    EXPECT_EQ(back.historyHead(), 1);  // moved down
    EXPECT_EQ(+back.historyEntry(1)->stageId, 3);
    EXPECT_EQ(+back.historyEntry(99)->stageId, 4);

    // Taking every entry empties it; the next play starts again at slot 1.
    while (back.GainNextIDataHistory(true)) {
    }
    EXPECT_FALSE(back.historyDue);
    play(back, stage, 6, 1);
    EXPECT_EQ(back.historyHead(), 1);
    EXPECT_EQ(back.historyTail(), 2);
    _STAGE_PLAY ready{};
    ready.stageId = 9;
    // This adds a finished entry without a play and stores it, so a restart finds two: the play of
    // stage 6 and this one.
    back.iDataException(ready, true);
    EXPECT_EQ(boot().historyPending(), 2);
}

TEST_F(RecordTest, PlayEntryTime) {
    CGameRecord& r = boot();
    EXPECT_FALSE(r.CheckIDataPlaying());
    r.iDataPunch();  // no entry: nothing
    stage.tick = 5000;
    r.iDataStart();
    r.iDataClick();
    r.iDataClick();
    EXPECT_EQ(+r.openEntry()->clicks, 2u);
    EXPECT_EQ(+r.openEntry()->time, 5);
    stage.tick = 15000;
    stage.played = 0;
    r.iDataPunch();  // first call: + 1, then + 10
    EXPECT_EQ(stage.played, 11);
    EXPECT_FALSE(r.CheckIDataPlaying());
    stage.tick = 25000;
    // The elapsed time counts from the start of the entry, so the 10 seconds added before are
    // taken out first: 11 - 10 + 20 = 21. Adding 20 on top would count the first 10 seconds twice.
    r.iDataPunch();  // - 10, then + 20
    EXPECT_EQ(stage.played, 21);
    EXPECT_TRUE(r.CheckIDataPlaying());
    // Releasing drops the open entry without storing it, so the history is still empty at the end
    // of the test.
    r.iDataRelease();
    EXPECT_FALSE(r.hasOpenEntry());
    EXPECT_FALSE(r.CheckIDataPlaying());
    r.StageOver();  // without an open entry: no entry is stored
    EXPECT_EQ(r.historyPending(), 0);
}

TEST_F(RecordTest, PlayerNames) {
    CGameRecord& r = boot();
    _SAVE_INFO& s = *r.getSysSave();
    // Rank 7 is row index 6, where each new name must appear as well. Rank 101 would be index 100,
    // past the last row.
    s.evalutions[4].playerRank = 7;
    s.evalutions[5].playerRank = 101;  // outside the rows: not written
    // A name has room for 24 bytes and a terminator, and is cut at a whole UTF-8 character: 22 + 3
    // bytes is one too many and drops all three, while 21 + 3 just fits.
    struct Case {
        const char* what;
        std::string name, stored;
    } cases[] = {
        {"30 ASCII bytes", std::string(30, 'a'), std::string(24, 'a')},
        {"a 3-byte character split at byte 24", std::string(22, 'b') + "\xE2\x82\xAC", std::string(22, 'b')},
        {"a 3-byte character that fits", std::string(21, 'c') + "\xE2\x82\xAC", std::string(21, 'c') + "\xE2\x82\xAC"},
        {"a lead byte with five one-bits", "ab\xF8xyz", "ab"},
        {"a character cut by the end", "ab\xE2\x82", "ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        r.CompleteChangeName(c.name.c_str());
        EXPECT_EQ(std::string(s.playerName), c.stored);
        EXPECT_EQ(std::string(s.evalutions[4].rankNames[6]), c.stored);
    }
    r.CompleteChangeName("\xF8");  // would be empty: kept
    EXPECT_EQ(std::string(s.playerName), "ab");
    EXPECT_EQ(std::string(s.evalutions[5].rankNames[99]), "amateur");
    r.RollName();
    EXPECT_EQ(std::string(s.playerName).rfind("reaper#", 0), 0u);
    // The ranking row still has the last accepted name, so RollName changes the player's name
    // without touching the rows.
    EXPECT_EQ(std::string(boot().getSysSave()->evalutions[4].rankNames[6]), "ab");
}

TEST_F(RecordTest, ResetKeepsThePlayer) {
    CGameRecord& r = boot();
    _SAVE_INFO& s = *r.getSysSave();
    std::snprintf(s.playerName, 25, "%s", "keeper");
    s.deviceId[0] = 0xAB;
    s.chapterProgress = 6;
    s.lastStage = 6;
    stage.kills = 30;
    play(r, stage, 3, 7777);
    // More bits are set than a new player keeps, so the check at the end shows that the reset
    // clears the others and leaves bits 0, 10 and 11.
    stage.kept = 0xFFFFF;
    s.sysFlags |= sys_flags::kGuidedPlayDone | (5ull << sys_flags::kSnapshotStageShift);
    // The reset takes back progress, kills and the guided play, but keeps the name, the device id,
    // the best scores and the ranks.
    r.CleanAll();
    EXPECT_STREQ(s.playerName, "keeper");
    EXPECT_EQ(+s.deviceId[0], 0xAB);
    EXPECT_EQ(+s.chapterProgress, 1);
    EXPECT_EQ(+s.lastStage, 2);
    EXPECT_EQ(+s.evalutions[3].bestScore, 7777);
    EXPECT_EQ(+s.evalutions[3].playerRank, 1);
    EXPECT_EQ(+s.evalutions[3].bestKills, 0);
    EXPECT_FALSE(s.sysFlags & sys_flags::kGuidedPlayDone);
    EXPECT_EQ(sys_flags::field(+s.sysFlags, sys_flags::kSnapshotStageShift, 4), 0u);
    EXPECT_TRUE(s.sysFlags & sys_flags::kResetMark);
    EXPECT_EQ(stage.kept, (1u << 0) | (1u << 10) | (1u << 11));
}

TEST_F(RecordTest, ScreenServices) {
    CGameRecord& r = boot();
    _SAVE_INFO& s = *r.getSysSave();
    s.evalutions[8].bestScore = 123;
    // Indexes without a table of their own, 12 and -1, lead to table 8. The result points to a
    // copy made at the first lock, so later changes to the table stay unseen until
    // UnlockAllEvalution.
    const auto* total = r.LockEvalution(12);
    EXPECT_EQ(+total->bestScore, 123);
    EXPECT_EQ(r.LockEvalution(-1), total);  // a negative index is the total ranking too
    s.evalutions[8].bestScore = 456;
    EXPECT_EQ(+r.LockEvalution(8)->bestScore, 123);  // the cached copy
    r.UnlockAllEvalution();
    EXPECT_EQ(+r.LockEvalution(8)->bestScore, 456);

    EXPECT_FALSE(r.CheckUserPrivacy(false));
    // Passing true records the consent and passing false only asks for it. The restart below shows
    // that the consent is stored.
    EXPECT_TRUE(r.CheckUserPrivacy(true));
    EXPECT_TRUE(boot().CheckUserPrivacy(false));

    CGameRecord& b = *record;
    EXPECT_FLOAT_EQ(b.ExecWindowModeSacle(1.5f), 1.5f);
    EXPECT_FLOAT_EQ(b.ExecWindowModeSacle(2.0f), 2.0f);
    // Zero asks for the current scale without changing it, so it returns the 2.0 set just before.
    EXPECT_FLOAT_EQ(b.ExecWindowModeSacle(0), 2.0f);
    EXPECT_FLOAT_EQ(b.ExecWindowModeSacle(1.0f), 1.0f);

    b.getSysSave()->chapterProgress = 3;
    // Setting a stage can raise the chapter but does not lower it: 2 leaves 3 in place, and 7
    // raises it and sets the flags for stage 9 and the office.
    b.GMSetStage(2);
    EXPECT_EQ(+b.getSysSave()->chapterProgress, 3);
    b.GMSetStage(7);
    EXPECT_EQ(+b.getSysSave()->chapterProgress, 7);
    EXPECT_TRUE(b.getSysSave()->sysFlags & sys_flags::kStage9Unlocked);
    EXPECT_TRUE(b.getSysSave()->sysFlags & sys_flags::kOfficeShown);

    // The id is raw bytes with a zero among them, so it needs memcpy rather than a string copy.
    // Its text form is two uppercase hex digits per byte, 32 in all.
    std::memcpy(b.getSysSave()->deviceId, "\x01\x23\x45\x67\x89\xAB\xCD\xEF\x00\x11\x22\x33\x44\x55\x66\x77", 16);
    b.CloudLoad();  // clears the cached id
    EXPECT_STREQ(b.GetPlatformOpenID(), "0123456789ABCDEF0011223344556677");
}

TEST_F(RecordTest, KeptBitsAndLanguageAtStart) {
    CGameRecord& r = boot();
    EXPECT_EQ(stage.kept, 0u);  // a new player: only bits 0, 10 and 11 would stay
    stage.kept = 0x3F;
    // Saving takes the bits from the stage into the file. Clearing them afterwards makes sure that
    // the 0x3F seen after the restart was read back.
    ASSERT_TRUE(r.Saving(true));
    stage.kept = 0;
    CLanguageWord words;
    CGameRecord& again = boot();
    EXPECT_EQ(stage.kept, 0x3Fu);
    EXPECT_EQ(words.curLanguage, 2u);
    // Changing the field alone is not what the test relies on: the new language is expected in
    // words.curLanguage once Saving has returned.
    again.getSysSave()->sysFlags = sys_flags::withField(again.getSysSave()->sysFlags, sys_flags::kLanguageShift, 5, 3);
    again.Saving(true);
    EXPECT_EQ(words.curLanguage, 3u);
}

TEST_F(RecordTest, AchievementsAndDiscoveriesThroughTheirManagers) {
    auto managers = [] {
        auto am = std::make_unique<AchieveMgr>();
        am->AddItem(AchieveItem(201, 0, 5, true));
        return am;
    };
    // The managers must exist before boot(), which hands the stored progress to them.
    auto am = managers();
    auto gt = std::make_unique<GalleryTips>();
    CGameRecord& r = boot();
    am->pushProgress(201, 3, false);
    const int16_t progress = am->getItem(201)->progress;
    ASSERT_GT(progress, 0);
    gt->LoadNewStage(4);
    gt->PushObj(40, 1);
    EXPECT_TRUE(gt->clickHiddenObj(40));
    play(r, stage, 4, 100);
    r.CommitAchieve(false);
    EXPECT_TRUE(r.getSysSave()->sysFlags & sys_flags::kAchieveToSend);
    EXPECT_TRUE(r.achieveDue);

    // The cloud copy, and its upload confirmed.
    std::vector<uint8_t> cloud;
    const int n = r.GainSysAchieveBin(cloud);
    ASSERT_GT(n, 1);
    EXPECT_EQ(cloud[0], 29);
    EXPECT_EQ(size_t(n), cloud.size());
    r.CommitAchieve(true);
    EXPECT_FALSE(r.getSysSave()->sysFlags & sys_flags::kAchieveToSend);
    EXPECT_TRUE(r.PushSysAchieveBin(cloud.data(), cloud.size()));
    // The first byte is checked on the way in: the same data is accepted with 29 and refused with
    // 30.
    cloud[0] = 30;
    EXPECT_FALSE(r.PushSysAchieveBin(cloud.data(), cloud.size()));
    EXPECT_FALSE(r.PushSysAchieveBin(cloud.data(), 0));

    // A new start with new managers gets the progress back from the file.
    am.reset();
    gt.reset();
    am = managers();
    gt = std::make_unique<GalleryTips>();
    boot();
    EXPECT_EQ(am->getItem(201)->progress, progress);
    gt->LoadNewStage(4);
    gt->PushObj(40, 1);
    EXPECT_TRUE(gt->IsDiscoveryObj(40));

    record->GM_EraseAchieve();
    EXPECT_EQ(am->getItem(201)->progress, 0);
    EXPECT_TRUE(record->achieveErased);
    // The first byte is made valid again, so the refusal below can only come from the erase. It
    // keeps a cloud copy from bringing the erased progress back.
    cloud[0] = 29;
    EXPECT_FALSE(record->PushSysAchieveBin(cloud.data(), cloud.size()));  // refused after the erase
    // The record belongs to the fixture and would outlive the local managers, so it is destroyed
    // here while they still exist.
    record.reset();
}
