/*
 * Drives the file manager's archive update against a scripted version service and checks the
 * results and the files left in the cache. A full run calls CheckReadyToUpdate, reads the known
 * archive names with GetJsonAndPlixFiles, starts the update, then runs frames until
 * CheckUpdateComplete gives a nonzero result; a success or failure step then settles the files.
 * The order matters because the list files change while the update runs and because a result is
 * handed out by one poll only.
 */
#include "PackFixture.h"

namespace {
// list({"a"}) gives {"filelist":[{"url":"u","filename":"a","filesize":4}]}, and no names give an
// empty array. Names go in unescaped, so they must hold no quote or backslash. The size 4 matches
// the four-byte contents the tests write, such as "old1" and "new!".
std::string list(const std::vector<std::string>& names) {
    std::string s = R"({"filelist":[)";
    for (size_t i = 0; i < names.size(); i++)
        s += (i ? "," : "") + std::string(R"({"url":"u","filename":")") + names[i] + R"(","filesize":4})";
    return s + "]}";
}
}  // namespace

class UpdateTest : public PackTest {
protected:
    void SetUp() override {
        PackTest::SetUp();
        storeUpdateVersion(917);
        put("data/game_field/a.txt", "package a");
        pack();
    }
    // Runs frames as the online services would: the step, then the poll, until a result.
    int run(int& result, bool& newVersion, int& error, std::vector<int>* percents = nullptr) {
        int percent = 0;
        for (int i = 0; i < 50; i++) {
            fm->ReadSystemVsync();
            percent = fm->CheckUpdateComplete(result, newVersion, error);
            if (percents) percents->push_back(percent);
            // Stops at the first nonzero result, since the next poll would set it back to 0.
            if (result) break;
        }
        return percent;
    }
};

TEST_F(UpdateTest, ThePollReportsPercentAndTheResultOnce) {
    open();
    auto* cb = fm->UpdateCallback();
    int result = 9, error = 0;
    bool nv = false;
    cb->OnProgress(vantu::IVersionMgrCallback::VS_DownloadPlix, 400, 100);
    EXPECT_EQ(fm->CheckUpdateComplete(result, nv, error), 0);  // state 0 with a total
    // With 100 of 400 done the percentage is 100 * 100 / 400 = 25, but state 0 hides it.
    cb->state = 2;
    EXPECT_EQ(fm->CheckUpdateComplete(result, nv, error), 25);
    EXPECT_EQ(result, 0);
    cb->OnSuccess();
    EXPECT_EQ(fm->CheckUpdateComplete(result, nv, error), 25);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(fm->CheckUpdateComplete(result, nv, error), 0);
    EXPECT_EQ(result, 0);
    cb->state = 2;
    // 2^62 * 100 is 25 * 2^64, which is 0 in 64 bits, so multiplying before dividing would report
    // 0 instead of 100.
    cb->OnProgress(vantu::IVersionMgrCallback::VS_DownloadPlix, 1ull << 62, 1ull << 62);  // times 100 wraps 64 bits
    EXPECT_EQ(fm->CheckUpdateComplete(result, nv, error), 100);
}

TEST_F(UpdateTest, NoArchivesOrNoServiceMeansNoUpdate) {
    std::filesystem::remove_all(root / "obb");
    open();
    EXPECT_EQ(fm->CheckReadyToUpdate(), 0);
    // With the archives back, the -1 results below come from the service's refusals; missing
    // archives give 0.
    pack();
    vantu::VersionScript s;
    s.refuseCreate = true;
    vantu::SetVersionScript(s);
    open();
    EXPECT_EQ(fm->CheckReadyToUpdate(), -1);
    // Cleared so that only the initialisation is refused; no manager may be left behind then.
    s.refuseCreate = false;
    s.refuseInit = true;
    vantu::SetVersionScript(s);
    EXPECT_EQ(fm->CheckReadyToUpdate(), -1);
    EXPECT_FALSE(fm->HasVersionManager());
    fm->VersionUpdateStart();  // nothing to start
    EXPECT_EQ(fm->UpdateCallback()->running, 0);
}

TEST_F(UpdateTest, ByDefaultTheServiceReportsNoNewVersion) {
    open();
    ASSERT_EQ(fm->CheckReadyToUpdate(), 1);
    const std::string cfg = vantu::LastVersionConfig();
    EXPECT_EQ(
        cfg,
        R"({"m_update_type":1,"basic_version":{"m_current_version_str":"0.1.1.917","m_app_id":1,"m_service_id":1107,"m_server_url_list":["tcp://127.0.0.1:20011","tcp://127.0.0.1:20013","tcp://127.0.0.1:20015"]},"log_debug":false,"log_error":false,"basic_update":{"m_plix_save_path":")" +
            (root / "files").string() + R"("}})");
    fm->GetJsonAndPlixFiles();
    fm->VersionUpdateStart();
    int result = 0, error = 0;
    bool nv = true;
    run(result, nv, error);
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(nv);
    EXPECT_FALSE(fm->HasVersionManager());
}

TEST_F(UpdateTest, ASuccessfulUpdateCleansTheOldArchives) {
    put("files/old1.plix", "old1");
    put("files/old1.plix.sperl", "s");
    put("files/kept.plix", "kept");
    // old1.plix is missing from the new lists written later, so it and its .sperl companion must
    // go, while kept.plix is in both and must stay.
    put("files/oldfilelist.json", list({"old1.plix", "kept.plix"}));
    open();
    vantu::VersionScript s;
    s.newVersion = true;
    vantu::VersionStep p1, p2, msg, ok;
    p1.kind = p2.kind = vantu::VersionStep::Progress;
    p1.total = p2.total = 400;
    p1.done = 100;
    p2.done = 400;
    msg.kind = vantu::VersionStep::Message;
    // The output must show this text unchanged, which fails if it is ever used as a format string.
    msg.text = "%s%n%x";
    s.steps = {p1, p2, msg, ok};
    vantu::SetVersionScript(s);
    ASSERT_EQ(fm->CheckReadyToUpdate(), 1);
    // Has to run before oldfilelist.json is overwritten below, since afterwards old1.plix is named
    // only in the list held in memory.
    fm->GetJsonAndPlixFiles();
    EXPECT_EQ(fm->UpdateArchiveList(), (std::vector<std::string>{"old1.plix", "kept.plix"}));
    fm->VersionUpdateStart();
    // What the service leaves in the cache: the new version's lists and archive.
    put("files/new.plix", "new!");
    put("files/newfilelist.json", list({"kept.plix", "new.plix"}));
    put("files/oldfilelist.json", list({"kept.plix", "new.plix"}));
    int result = 0, error = 0;
    bool nv = false;
    std::vector<int> percents;
    testing::internal::CaptureStdout();
    run(result, nv, error, &percents);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Recv Json Req from current action[%s%n%x]\n");
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(nv);
    EXPECT_NE(std::find(percents.begin(), percents.end(), 25), percents.end());
    EXPECT_NE(std::find(percents.begin(), percents.end(), 100), percents.end());
    fm->OptOfVerUpdateSuccess();
    EXPECT_FALSE(exists("files/old1.plix"));
    EXPECT_FALSE(exists("files/old1.plix.sperl"));
    EXPECT_TRUE(exists("files/kept.plix"));
    EXPECT_TRUE(exists("files/new.plix"));
    EXPECT_FALSE(exists("files/newfilelist.json"));
    EXPECT_TRUE(fm->UpdateArchiveList().empty());
    EXPECT_GE(vantu::VersionGoOnCount(), 2);  // the start, and the step after the version information
}

TEST_F(UpdateTest, AFailedUpdateWritesEveryFileItMayHaveLeft) {
    put("files/lastJsonFiles.dat", "a,b\n");
    open();
    vantu::VersionScript s;
    vantu::VersionStep err;
    err.kind = vantu::VersionStep::Error;
    err.code = 77;
    s.steps = {err};
    vantu::SetVersionScript(s);
    ASSERT_EQ(fm->CheckReadyToUpdate(), 1);
    fm->GetJsonAndPlixFiles();
    EXPECT_EQ(fm->UpdateArchiveList(), (std::vector<std::string>{"a", "b"}));
    fm->VersionUpdateStart();
    // Merged with the a and b already held: b is not repeated, c is appended, and ../d, which
    // points outside the folder, is left out, giving a,b,c.
    put("files/newfilelist.json", list({"b", "c", "../d"}));
    int result = 0, error = 0;
    bool nv = false;
    run(result, nv, error);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(error, 77);
    fm->OptOfVerUpdateFailed();
    EXPECT_EQ(get("files/lastJsonFiles.dat"), "a,b,c\n");
    EXPECT_TRUE(fm->UpdateArchiveList().empty());
    fm->GetJsonAndPlixFiles();  // the next try starts from it
    EXPECT_EQ(fm->UpdateArchiveList(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(UpdateTest, WhenTheFileListCannotBeWrittenTheListIsKept) {
    open();
    put("files/newfilelist.json", list({"x.plix"}));
    fm->GetJsonAndPlixFiles();
    // The fault covers only the first call: it leaves no file, and x.plix stays in the list so
    // that the second call can still write it.
    stream_fault::armFailAfter(0);
    fm->OptOfVerUpdateFailed();
    stream_fault::disarm();
    EXPECT_FALSE(exists("files/lastJsonFiles.dat"));
    EXPECT_EQ(fm->UpdateArchiveList(), (std::vector<std::string>{"x.plix"}));
    fm->OptOfVerUpdateFailed();
    EXPECT_EQ(get("files/lastJsonFiles.dat"), "x.plix\n");
}

TEST_F(UpdateTest, WithManualUpdateTheCallbacksWaitForThePump) {
    open();
    Nubin_EnableManualUpdate(true);
    ASSERT_EQ(fm->CheckReadyToUpdate(), 1);
    fm->VersionUpdateStart();
    fm->ReadSystemVsync();  // the poll queues the version information
    EXPECT_EQ(fm->UpdateCallback()->state, 0);
    EXPECT_GE(nubin::Pending(), 1);
    EXPECT_GE(Nubin_UpdateUIThread(), 1);
    EXPECT_EQ(fm->UpdateCallback()->state, 1);
    int result = 0, error = 0;
    bool nv = false;
    // The pump runs between the step and the poll, so callbacks queued by a frame arrive before
    // that frame's poll.
    for (int i = 0; i < 10 && !result; i++) {
        fm->ReadSystemVsync();
        Nubin_UpdateUIThread();
        fm->CheckUpdateComplete(result, nv, error);
    }
    EXPECT_EQ(result, 1);
}
