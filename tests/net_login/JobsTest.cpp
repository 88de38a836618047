// The online jobs over the packet manager and the scripted server: what goes out for each job and
// what the replies do to the player record.
#include <regex>

#include "LoginFixture.h"
#include "Record/GameStageStatisMgr.h"
#include "UI/UIDebugText.h"

namespace net_login {
namespace {

// Drives the login manager's jobs one after another on hand-run frames and checks both the packets
// the scripted server receives and the flags, tables and names left in the record. Online brings
// the manager to the logged-in state with the update check done and notes how many frames the
// server holds, so that Since later returns just the job traffic. A case then raises due flags,
// runs frames until the requests are out, and answers through Send, which goes over the transport
// and runs frames, or Deliver, which calls the handler alone. The due flags in the record decide
// which job starts, so they must be set before the frames run.
class Jobs : public LoginTest {
protected:
    // Logged in (the update check carries the login) and the update check done.
    void Online() {
        // SetUp leaves no job due, and the login starts only when one is, so this flag has to be
        // raised before SignedIn.
        record->updateDue = true;
        SignedIn();
        auto init = Reply(Cmd::s2CInitPkg);
        init->body.s2CInitPkg.seq = 9;
        peer->Queue(*init);
        // Stops in the very frame that finishes the login, so that the single Frame below is the
        // one that completes the update check. The limit of 20 turns a stuck login into a failed
        // assertion instead of an endless loop.
        for (int i = 0; i < 20 && login->GetLoginState() != GameLoginMgr::eLoginDone; ++i) Frame();
        ASSERT_EQ(login->GetLoginState(), GameLoginMgr::eLoginDone);
        Frame();
        ASSERT_FALSE(record->updateDue);
        mark = peer->frames.size();
    }
    // What the server received since Online.
    std::vector<std::unique_ptr<CsPkg>> Since() const {
        // Decodes everything again on each call, so a second call returns the earlier packets too,
        // at the same indexes. The index in mark counts raw frames while Received leaves out those
        // that fail to unpack, so the two agree only as long as every earlier frame unpacks.
        auto all = Received();
        std::vector<std::unique_ptr<CsPkg>> out;
        for (size_t i = mark; i < all.size(); ++i) out.push_back(std::move(all[i]));
        return out;
    }
    // Puts scores in the state the upload job expects: a pending bit and a best score per table,
    // then the saved flag and the run-time flag. Tables 3 and 8 give a reportPending of 8 + 256 =
    // 264. Bits are added to those already set, not replaced.
    void DueScores(std::initializer_list<std::pair<int, int>> tableScores) {
        _SAVE_INFO* save = record->getSysSave();
        for (auto [t, score] : tableScores) {
            save->reportPending |= uint16_t(1u << t);
            save->evalutions[t].bestScore = score;
        }
        save->sysFlags |= sys_flags::kScoresToSend;
        record->scoreDue = true;
    }
    // Builds a ranking page whose row i is named "p" plus i and scores 1000 - i, so a row copied
    // to the wrong place shows at once. The count field keeps the value passed in, but at most 100
    // rows are written; a count of 150 therefore claims more rows than it fills.
    std::unique_ptr<CsPkg> RankPage(uint32_t type, int posStart, int count) {
        auto page = Reply(Cmd::s2CRankRsp);
        auto& p = page->body.s2CRankRsp;
        p.rankType = type;
        p.posStart = posStart;
        p.count = count;
        for (int i = 0; i < std::min(count, 100); ++i) {
            std::snprintf(p.rankPage[i].userInfo.name, 32, "p%d", i);
            p.rankPage[i].score = uint32_t(1000 - i);
        }
        return page;
    }
    size_t mark = 0;
};

TEST_F(Jobs, UpdateCheckFirstThenTheNameInTheNextFrame) {
    record->updateDue = true;
    record->getSysSave()->sysFlags |= sys_flags::kNameToSend;
    record->nameDue = true;
    std::snprintf(record->getSysSave()->playerName, 25, "%s", "Mine");
    SignedIn();
    auto init = Reply(Cmd::s2CInitPkg);
    init->body.s2CInitPkg.seq = 9;
    std::snprintf(init->body.s2CInitPkg.name, 32, "%s", "Theirs");
    peer->Queue(*init);
    for (int i = 0; i < 20 && login->GetLoginState() != GameLoginMgr::eLoginDone; ++i) Frame();
    ASSERT_EQ(login->GetLoginState(), GameLoginMgr::eLoginDone);
    EXPECT_STREQ(record->getSysSave()->playerName, "Mine");  // a waiting name is not replaced
    // Calls the manager without the packet manager's step, so whatever it queues stays in the send
    // queue for the checks below. The first call finishes the update check and starts nothing
    // else; the name job begins in the second.
    login->GameUpdate(0);
    EXPECT_FALSE(record->updateDue);
    EXPECT_EQ(login->GetOperation(), 0);
    login->GameUpdate(0);
    EXPECT_EQ(login->GetOperation(), GameLoginMgr::eOpName);
    ASSERT_EQ(net->GetSendQueue().size(), 1u);
    EXPECT_EQ(net->GetSendQueue().front()->head.cmd, Cmd::c2SRename);
    EXPECT_STREQ(net->GetSendQueue().front()->body.c2SRename.name, "Mine");
    // A reply with another name confirms nothing; the same bytes do.
    auto other = Reply(Cmd::s2CRename);
    std::snprintf(other->body.s2CRename.name, 32, "%s", "Mine2");
    Send(*other);
    EXPECT_TRUE(record->getSysSave()->sysFlags & sys_flags::kNameToSend);
    // Looks at the last packet only. If nothing had arrived, the subtraction would wrap to a huge
    // start index and give an empty list, which fails the comparison without reading out of range.
    EXPECT_EQ(ReceivedCmds(ReceivedCmds().size() - 1), std::vector<int32_t>{Cmd::c2SRename});  // again
    auto same = Reply(Cmd::s2CRename);
    std::snprintf(same->body.s2CRename.name, 32, "%s", "Mine");
    Send(*same);
    EXPECT_FALSE(record->getSysSave()->sysFlags & sys_flags::kNameToSend);
    EXPECT_FALSE(record->nameDue);
}

TEST_F(Jobs, RefreshAsksTenPagesAndTheCloudRecordAndEndsOnTheEleventhReply) {
    Online();
    record->rankingDue = true;
    _SAVE_INFO::_SAVE_EVALUTION& t3 = record->getSysSave()->evalutions[3];
    for (int i = 0; i < 100; ++i) {
        // Old rows fill the whole table so that the three-row page below has something to clear:
        // rows 3 to 99 must end up empty, not keep these values.
        std::snprintf(t3.rankNames[i], 25, "old%d", i);
        t3.rankScores[i] = 5;
    }
    Frames(15);
    auto got = Since();
    std::vector<uint32_t> types;
    for (const auto& p : got)
        if (p->head.cmd == Cmd::c2SRankReq) {
            types.push_back(p->body.c2SRankReq.type);
            EXPECT_EQ(p->body.c2SRankReq.begin, 1u);
            EXPECT_EQ(p->body.c2SRankReq.end, 100u);
        }
    // Requests go out in table order, not in order of server type: type 200 belongs to table 8 and
    // so comes after 207.
    EXPECT_EQ(types, (std::vector<uint32_t>{202, 203, 204, 205, 206, 207, 200, 208, 209, 211}));
    ASSERT_EQ(got.size(), 11u);
    EXPECT_EQ(got.back()->head.cmd, Cmd::c2SGetRecord);
    // One bit for each reply still awaited: 0xFFC is bits 2 to 11, the ten tables, and bit 30 is
    // the cloud record. A reply clears its own bit, and the job ends when the mask reaches zero.
    EXPECT_EQ(login->GetPendingMask(), int32_t((1 << 30) | 0xFFC));

    auto page = RankPage(203, 0, 3);
    // The player's own standing travels beside the rows and is stored in playerRank and bestScore,
    // even though 999 is also the score of row 1.
    page->body.s2CRankRsp.selfRank.posIndex = 2;
    page->body.s2CRankRsp.selfRank.score = 999;
    Send(*page);
    EXPECT_STREQ(t3.rankNames[0], "p0");
    EXPECT_STREQ(t3.rankNames[2], "p2");
    EXPECT_EQ(int(t3.rankScores[2]), 998);
    EXPECT_STREQ(t3.rankNames[3], "");
    EXPECT_EQ(int(t3.rankScores[99]), 0);
    EXPECT_EQ(int(t3.playerRank), 2);
    EXPECT_EQ(int(t3.bestScore), 999);
    // All ten pages are now in, yet the job stays open and rankingDue stays set, because the
    // record reply on bit 30 is still awaited.
    for (uint32_t type : {202u, 204u, 205u, 206u, 207u, 200u, 208u, 209u, 211u}) Send(*RankPage(type, 0, 1));
    EXPECT_EQ(login->GetOperation(), GameLoginMgr::eOpRefresh);
    EXPECT_EQ(login->GetPendingMask(), 1 << 30);
    EXPECT_TRUE(record->rankingDue);
    Deliver(Reply(Cmd::s2CGetRecord));
    EXPECT_EQ(login->GetOperation(), 0);
    EXPECT_EQ(login->GetPendingMask(), 0);
    EXPECT_FALSE(record->rankingDue);
}

// Only entries the reply holds, and only the table's 100 rows, whatever count and posStart say.
TEST_F(Jobs, PageRowsStayInsideTheTableAndTheReply) {
    struct Case {
        int posStart, count, firstFilled, endFilled;
    };
    // The expected range shows that count acts as the end index, not as a length from posStart:
    // start 2 with count 5 fills rows 2, 3 and 4 from the same entries of the reply. A negative
    // start becomes 0, and a start at or past the count fills nothing. The record is shared by all
    // cases, so the rows left by one case also prove that the next page clears the table, even
    // when it brings no rows.
    for (const Case& c : {Case{0, 3, 0, 3}, Case{2, 5, 2, 5}, Case{-7, 2, 0, 2}, Case{0, 150, 0, 100},
                          Case{98, 3, 0, 0}, Case{0, -4, 0, 0}, Case{0, 0, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << "posStart " << c.posStart << " count " << c.count);
        // SetUp runs once for the whole loop, so each case makes its own manager and must fetch
        // the pointer again before using it.
        GameLoginMgr::CreateInstance();
        login = GameLoginMgr::m_sSingleton;
        Online();
        record->rankingDue = true;
        Frame();
        ASSERT_EQ(login->GetOperation(), GameLoginMgr::eOpRefresh);
        auto page = RankPage(205, c.posStart, std::max(c.count, 0));
        page->body.s2CRankRsp.count = c.count;  // as the server's field says, past what was read
        login->loginCallback(page.get());
        const auto& t = record->getSysSave()->evalutions[5];
        for (int i = 0; i < 100; ++i) {
            const bool filled = i >= c.firstFilled && i < c.endFilled;
            EXPECT_EQ(int(t.rankScores[i]), filled ? 1000 - i : 0) << i;
            EXPECT_EQ(std::string(t.rankNames[i]), filled ? "p" + std::to_string(i) : "") << i;
        }
        // The due flags go first, so that only the update check raised by Online starts the next
        // login.
        NoJobs();
        Local(Cmd::localLinkStop, 5);  // ends the job and the login for the next case
    }
}

// A ranking name from the server is logged with its control characters escaped: it cannot start
// a line of its own.
TEST_F(Jobs, ServerNamesStayOnTheirLogLine) {
    Online();
    record->rankingDue = true;
    Frame();
    auto page = RankPage(205, 0, 1);
    // Mixes line breaks, a tab, a quote, a backslash and two other control bytes with a two-byte
    // UTF-8 letter. The letter must reach the log unchanged while the rest come out as visible
    // escapes.
    std::snprintf(page->body.s2CRankRsp.rankPage[0].userInfo.name, 32, "%s", "a\nlog: x\r\"\\\x1b\x7f\t\xc3\xa9");
    log.clear();
    login->loginCallback(page.get());
    EXPECT_TRUE(Logged("online: ranking table 5: 1 rows, first \"a\\nlog: x\\r\\\"\\\\\\x1b\\x7f\\t\xc3\xa9\""));
    for (const std::string& line : log) EXPECT_EQ(line.find_first_of("\r\n\x1b"), std::string::npos) << line;
}

TEST_F(Jobs, PagesWhileANameWaitsAreOnlyCounted) {
    Online();
    record->rankingDue = true;
    Frames(15);
    ASSERT_EQ(login->GetOperation(), GameLoginMgr::eOpRefresh);
    // Set after the requests are out, so the replies meet a name that began waiting in the middle
    // of the job. The first page then switches the operation to counting: later replies still
    // clear their bits, but no table is written.
    record->getSysSave()->sysFlags |= sys_flags::kNameToSend;
    const std::string before2 = record->getSysSave()->evalutions[2].rankNames[0];
    const std::string before8 = record->getSysSave()->evalutions[8].rankNames[0];
    Deliver(RankPage(202, 0, 3));
    EXPECT_EQ(login->GetOperation(), GameLoginMgr::eOpCounting);
    EXPECT_EQ(record->getSysSave()->evalutions[2].rankNames[0], before2);
    for (uint32_t type : {203u, 204u, 205u, 206u, 207u, 200u, 208u, 209u, 211u}) Deliver(RankPage(type, 0, 2));
    EXPECT_EQ(record->getSysSave()->evalutions[8].rankNames[0], before8);
    EXPECT_EQ(login->GetPendingMask(), 1 << 30);
    Deliver(Reply(Cmd::s2CGetRecord));
    EXPECT_EQ(login->GetOperation(), 0);
    EXPECT_TRUE(record->rankingDue);  // runs again after the uploads
}

TEST_F(Jobs, ScoresAndAReportAnsweredWithAnotherScore) {
    Online();
    DueScores({{3, 400}, {8, 900}});
    Frames(6);
    auto got = Since();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0]->body.c2SReportScore.type, 203);
    EXPECT_EQ(got[0]->body.c2SReportScore.score, 400u);
    EXPECT_EQ(got[1]->body.c2SReportScore.type, 200);
    EXPECT_EQ(got[1]->body.c2SReportScore.score, 900u);
    EXPECT_EQ(login->GetOperation(), GameLoginMgr::eOpScores);
    auto settled = Reply(Cmd::s2CReportRsp);
    settled->body.s2CReportRsp.type = 203;
    settled->body.s2CReportRsp.score = 400;
    Send(*settled);
    // The reply of 400 equals the local score, so bit 3 is cleared and only table 8 remains, 1 <<
    // 8 = 256.
    EXPECT_EQ(int(record->getSysSave()->reportPending), 1 << 8);
    auto another = Reply(Cmd::s2CReportRsp);
    another->body.s2CReportRsp.type = 200;
    another->body.s2CReportRsp.score = 850;
    // Handed over directly because scoreDue stays set: with frames running after it, the job could
    // start again before the checks. The score 850 differs from the local 900, so the reply ends
    // the wait but leaves bit 8 pending for another upload.
    Deliver(another);
    EXPECT_EQ(login->GetOperation(), 0);  // operation 2, and its last reply ended it
    EXPECT_EQ(int(record->getSysSave()->reportPending), 1 << 8);
    EXPECT_TRUE(record->scoreDue);
}

TEST_F(Jobs, ScoreVerificationFailureSettlesWithTheLocalScores) {
    Online();
    UIDebugText* layer = UIDebugText::create();
    ASSERT_NE(layer, nullptr);
    // Holds a reference until the release at the end, so the layer is still there when its lines
    // are read.
    layer->retain();
    DueScores({{3, 400}, {8, 900}});
    Frames(6);
    auto err = Reply(Cmd::s2CErr);
    err->body.s2CErr.err = 6144;
    Deliver(err);
    // This one error answers both reports: each pending bit is dropped, the mask is emptied and no
    // retry stays due. The debug line lists the dropped tables, each with a space before it.
    EXPECT_EQ(int(record->getSysSave()->reportPending), 0);
    EXPECT_FALSE(record->scoreDue);
    EXPECT_EQ(login->GetOperation(), 0);
    EXPECT_EQ(login->GetPendingMask(), 0);
    ASSERT_FALSE(layer->lines().empty());
    EXPECT_EQ(layer->lines().back(), "RankScoreVerifyFail,stageId:[ 3 8]");
    layer->release();
}

TEST_F(Jobs, AchievementUploadConfirmedOrRejected) {
    for (int ret : {0, 1}) {
        SCOPED_TRACE(ret);
        GameLoginMgr::CreateInstance();
        login = GameLoginMgr::m_sSingleton;
        Online();
        record->getSysSave()->sysFlags |= sys_flags::kAchieveToSend;
        record->achieveDue = true;
        record->achieveOffered = true;
        Frames(4);
        auto got = Since();
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back()->head.cmd, Cmd::c2SSetRecord);
        EXPECT_EQ(login->GetOperation(), GameLoginMgr::eOpAchieve);
        auto rsp = Reply(Cmd::s2CSetRecord);
        rsp->body.s2CSetRecord.ret = ret;
        peer->Queue(*rsp);
        // Runs until the operation leaves the upload, at most 10 frames. Only ret 1 clears the
        // saved flag; with ret 0 the achievements stay marked for sending.
        for (int i = 0; i < 10 && login->GetOperation() == GameLoginMgr::eOpAchieve; ++i) Frame();
        EXPECT_EQ(bool(record->getSysSave()->sysFlags & sys_flags::kAchieveToSend), ret != 1);
        NoJobs();
        Local(Cmd::localLinkStop, 5);
    }
}

TEST_F(Jobs, PlayHistoryThenHotPoints) {
    Online();
    GameStageStatisMgr stats;
    _STAGE_PLAY entry{};
    entry.stageId = 5;
    entry.grade = 2;
    entry.galleryAtStart = 3;
    entry.galleryAtEnd = 7;
    entry.duration = 96;
    entry.clicks = 41;
    entry.time = 1700000000;
    ASSERT_TRUE(record->appendHistory(entry));
    // The stored entry alone does not start the job; this call turns it into historyDue.
    record->refreshFlags();
    ASSERT_TRUE(record->historyDue);
    Frames(4);
    auto got = Since();
    ASSERT_EQ(got.size(), 1u);
    const auto& report = got[0]->body.c2SOSSReportReq;
    EXPECT_STREQ(report.table, "stage_play_info");
    // The text is built from the length field, so it does not depend on a terminating zero in the
    // buffer. The fields follow the order in which the entry is filled above, joined by bars.
    EXPECT_EQ(std::string(report.logData.buf, size_t(report.logData.len)), "5|2|3|7|96|41|1700000000");
    EXPECT_EQ(login->GetOperation(), GameLoginMgr::eOpHistory);

    // The clicks are recorded only once the history report is out, so the two jobs can be seen one
    // after the other. The reply 5377 settles the history, and the frames run by Send then start
    // the hot points.
    stats.onGameStart(4);
    for (int i = 0; i < 5; ++i) stats.putClickLocR(10 * i, 3, true);
    stats.onGameOver(4, true, 30);
    ASSERT_NE(stats.getReadyData(), nullptr);
    auto arrived = Reply(Cmd::s2CNotify);
    arrived->body.s2CNotify.notify = 5377;
    Send(*arrived);
    EXPECT_EQ(record->historyPending(), 0);
    EXPECT_FALSE(record->historyDue);
    EXPECT_EQ(login->GetOperation(), GameLoginMgr::eOpHotPoints);
    got = Since();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1]->head.cmd, Cmd::c2SOSSHotPointReq);
    EXPECT_EQ(got[1]->body.c2SOSSHotPointReq.stageID, 4);
    EXPECT_GT(got[1]->body.c2SOSSHotPointReq.statCnt, 0);
    auto hot = Reply(Cmd::s2CNotify);
    hot->body.s2CNotify.notify = 5379;
    Deliver(hot);
    EXPECT_EQ(login->GetOperation(), 0);
}

TEST_F(Jobs, RefusedNameGetsANewOneByCharacterNumber) {
    const std::regex rolled("reaper#[0-9]{1,4}");
    struct Case {
        int32_t character;
        int32_t cmd;
    };
    // The stored character number picks the packet that carries the new name: 0 sends it in
    // c2SInitChar, 1 in c2SRename. In both cases the rolled name is also written to the record, so
    // the two must match.
    for (const Case& c : {Case{0, Cmd::c2SInitChar}, Case{1, Cmd::c2SRename}}) {
        SCOPED_TRACE(c.character);
        GameLoginMgr::CreateInstance();
        login = GameLoginMgr::m_sSingleton;
        Online();
        auto made = Reply(Cmd::s2CInitChar);  // sets the character number
        made->body.s2CInitChar.seq = c.character;
        Send(*made);
        auto err = Reply(Cmd::s2CErr);
        err->body.s2CErr.err = 5130;
        Send(*err);
        auto got = Since();
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back()->head.cmd, c.cmd);
        const std::string name = c.cmd == Cmd::c2SInitChar ? got.back()->body.c2SInitChar.name
                                                           : got.back()->body.c2SRename.name;
        EXPECT_TRUE(std::regex_match(name, rolled)) << name;
        EXPECT_EQ(name, record->getSysSave()->playerName);
        EXPECT_EQ(login->GetOperation(), GameLoginMgr::eOpName);
        Local(Cmd::localLinkStop, 5);
    }
    // Before any character number: the login fails with error 7.
    GameLoginMgr::CreateInstance();
    login = GameLoginMgr::m_sSingleton;
    auto err = NewPkg(Cmd::s2CErr, 0);
    err->body.s2CErr.err = 5129;
    // Goes straight to the handler with no login begun and no frame run afterwards, so the error
    // code, state and timer are exactly what the handler set.
    login->loginCallback(err.get());
    EXPECT_EQ(login->GetErrorCode(), 7);
    EXPECT_EQ(login->GetLoginState(), GameLoginMgr::eLoginRetry);
    EXPECT_EQ(login->GetRetryTimer(), 300);
}

TEST_F(Jobs, AJobWithoutRepliesKeepsItsOperationUntilALoginFailure) {
    Online();
    record->rankingDue = true;
    Frames(15);
    ASSERT_EQ(login->GetOperation(), GameLoginMgr::eOpRefresh);
    record->getSysSave()->sysFlags |= sys_flags::kAchieveToSend;
    record->achieveDue = true;
    const size_t sent = peer->frames.size();
    // Ten seconds of frame time at 1/60 each. The open refresh holds back the achievement upload
    // that became due, since one operation runs at a time and silence from the server does not end
    // it.
    Frames(600);
    EXPECT_EQ(login->GetOperation(), GameLoginMgr::eOpRefresh);
    for (const auto& p : Since()) EXPECT_NE(p->head.cmd, Cmd::c2SSetRecord);
    EXPECT_GE(peer->frames.size(), sent);
    Local(Cmd::localLinkStop, 5);
    EXPECT_EQ(login->GetOperation(), 0);
    EXPECT_EQ(login->GetPendingMask(), 0);
    // The failure drops the operation and its mask but not the due flag, so the refresh can run
    // again after the next login.
    EXPECT_TRUE(record->rankingDue);
}

TEST(RankingTypes, BothWays) {
    for (int t = 1; t <= 11; ++t)
        EXPECT_EQ(GameLoginMgr::GetClientTypeBySrvType(GameLoginMgr::GetSrvTypeByClientType(t)), t);
    // Table numbers outside 1 to 11 share type 210, which maps back to 0, as does the unknown type
    // 212. The round trip therefore holds only inside the range: 12 becomes 210 and returns as 0.
    EXPECT_EQ(GameLoginMgr::GetSrvTypeByClientType(0), 210);
    EXPECT_EQ(GameLoginMgr::GetSrvTypeByClientType(12), 210);
    EXPECT_EQ(GameLoginMgr::GetClientTypeBySrvType(210), 0);
    EXPECT_EQ(GameLoginMgr::GetClientTypeBySrvType(212), 0);
}

}  // namespace
}  // namespace net_login
