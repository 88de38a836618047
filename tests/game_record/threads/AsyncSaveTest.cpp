// Saves queued on the file thread: their results, their order against a synchronous save, and a
// crash while the file thread writes one.
#include "../RecordFixture.h"

TEST_F(RecordTest, QueuedSavesBecomeTheVerifiedCopyWhenDelivered) {
    CGameRecord& r = boot();
    ASSERT_TRUE(r.Saving(true));
    EXPECT_EQ(r.verifiedFile(), 2);
    ASSERT_TRUE(r.Saving(false));
    EXPECT_EQ(r.pendingWrites(), 1);
    EXPECT_EQ(r.verifiedFile(), 2);  // not before its result is delivered
    settle();
    EXPECT_EQ(r.pendingWrites(), 0);
    EXPECT_EQ(r.verifiedFile(), 1);
    EXPECT_EQ(boot(false).getSysSave()->saveCount, 2);

    // A queued write that fails is reported and leaves the verified copy where it was.
    CGameRecord& again = boot();
    stream_fault::armFailAfter(10);
    ASSERT_TRUE(again.Saving(false));
    settle();
    stream_fault::disarm();
    ASSERT_FALSE(logs.empty());
    EXPECT_EQ(logs.back(), "player record: writing sysSave2.bin failed");
    EXPECT_EQ(again.verifiedFile(), 1);
    EXPECT_EQ(again.pendingWrites(), 0);
    ASSERT_TRUE(again.Saving(false));
    settle();
    EXPECT_EQ(+again.getSysSave()->saveCount, 5);  // 4 would go over the verified copy
    EXPECT_EQ(again.verifiedFile(), 2);
}

TEST_F(RecordTest, ASynchronousSaveIsNotOvertakenByQueuedOnes) {
    restartFiles(false);  // the queued writes wait: no file thread runs them
    CGameRecord& r = boot();
    std::snprintf(r.getSysSave()->playerName, 25, "%s", "queued");
    ASSERT_TRUE(r.Saving(false));
    ASSERT_TRUE(r.Saving(false));
    EXPECT_EQ(fm->AsyncTaskCount(), 2);
    std::snprintf(r.getSysSave()->playerName, 25, "%s", "latest");
    ASSERT_TRUE(r.Saving(true));
    EXPECT_EQ(r.pendingWrites(), 0);
    for (int i = 0; i < 4; ++i) fm->ExecNextCustomTask();  // what the file thread would do later
    fm->ReadSystemVsync();
    EXPECT_EQ(fm->AsyncTaskCount(), 0);
    EXPECT_FALSE(exists(1));
    restartFiles();
    CGameRecord& back = boot(false);
    EXPECT_STREQ(back.getSysSave()->playerName, "latest");
    EXPECT_EQ(+back.getSysSave()->saveCount, 3);
}

TEST_F(RecordTest, CrashDuringAQueuedSaveKeepsOldOrNewProgress) {
    auto old = plan(4, "old");
    const auto oldBytes = sealed(old.plain());
    for (uint64_t k : {uint64_t(0), uint64_t(500), uint64_t(17000), uint64_t(35100), uint64_t(oldBytes.size())}) {
        SCOPED_TRACE(k);
        std::filesystem::remove_all(root / "files");
        putFile(1, oldBytes);
        restartFiles();
        CGameRecord& r = boot();
        std::snprintf(r.getSysSave()->playerName, 25, "%s", "new");
        stream_fault::armStopAfter(k);
        ASSERT_TRUE(r.Saving(false));
        settle();
        const bool stopped = stream_fault::stopped();
        stream_fault::disarm();
        record.reset();
        restartFiles();
        const std::string name = boot(false).getSysSave()->playerName;
        EXPECT_TRUE(name == (stopped ? name : std::string("new")) && (name == "old" || name == "new")) << name;
        EXPECT_EQ(fileBytes(1), oldBytes);
    }
}
