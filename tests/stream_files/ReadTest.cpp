/*
 * Checks synchronous reads, task ids and the device string. A successful read returns a nonzero id
 * and keeps the manager's lock; the lock goes when GetReadFileSize takes the data, when
 * CloseReadFileLock gives it up or when a SyncRead leaves its scope. A failed read returns 0 and
 * holds nothing. Each id must therefore be taken or closed before another thread can use the
 * manager.
 */
#include <cstring>

#include "Fixture.h"
#include "tests/support/JavaFolders.h"

namespace {
// Exposes the id counter.
class Numbered : public CFileManagerLight {
public:
    void setNextId(uint32_t id) { m_nextTaskId = id; }
};
}  // namespace

// Size 0 means up to the end, so offset 4 of 20 bytes gives 16. The extra bytes are zeros after
// the data and count in the result: 8 + 2 = 10. The sums must not be trusted in 32 bits:
// 0xFFFFFFF0 + 0x20 wraps to 0x10, which would look like a range inside the file.
TEST_F(FilesTest, SyncReadTable) {
    put("pkg/cfg/twenty.bin", "0123456789abcdefghij");
    struct Case {
        unsigned offset, size, extra;
        bool callerBuffer;
        unsigned want;  // 0: the read fails
        std::string bytes;
    } cases[] = {
        {0, 0, 0, false, 20, "0123456789abcdefghij"},
        {0, 0, 1, false, 21, std::string("0123456789abcdefghij\0", 21)},
        {4, 8, 0, false, 8, "456789ab"},
        {4, 0, 0, false, 16, "456789abcdefghij"},
        {4, 8, 2, true, 10, std::string("456789ab\0\0", 10)},
        {16, 10, 0, false, 4, "ghij"},  // more than remains: what is there
        {20, 0, 0, false, 0, ""},       // offset at the end
        {25, 0, 0, false, 0, ""},       // past the end
        {20, 4, 0, false, 0, ""},
        {0xFFFFFFF0u, 0x20, 0, false, 0, ""},  // offset + size wraps
        {0, 0xFFFFFFFFu, 1, false, 0, ""},     // size + extra wraps
        {0, 0, 0, true, 0, ""},                // a caller's buffer without its size
    };
    for (const auto& c : cases) {
        char buf[64];
        // The 'x' filling shows that the extra zeros in a caller's buffer are really written by
        // the read.
        std::memset(buf, 'x', sizeof buf);
        unsigned id = fm->ReadFileSync("cfg/twenty.bin", c.callerBuffer ? buf : nullptr, c.offset, c.size, c.extra);
        SCOPED_TRACE(testing::Message() << c.offset << "/" << c.size << "/" << c.extra);
        if (c.want == 0) {
            EXPECT_EQ(id, 0u);
            EXPECT_TRUE(lockFree(*fm));
            continue;
        }
        ASSERT_NE(id, 0u);
        EXPECT_FALSE(lockFree(*fm));  // held until the data is taken
        void* data = nullptr;
        EXPECT_EQ(fm->GetReadFileSize(id, &data), c.want);
        EXPECT_TRUE(lockFree(*fm));
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(std::string(static_cast<char*>(data), c.want), c.bytes);
        // A caller's buffer comes back as the same pointer and stays the caller's. A buffer the
        // manager allocated now belongs to the test.
        if (c.callerBuffer) EXPECT_EQ(data, buf);
        else std::free(data);
    }
}

TEST_F(FilesTest, MissingFilesAndIdZero) {
    EXPECT_EQ(fm->ReadFileSync("cfg/none.bin", nullptr, 0, 0, 0), 0u);
    EXPECT_TRUE(lockFree(*fm));
    EXPECT_EQ(fm->GetReadFileSize(0, nullptr), 0u);
    EXPECT_TRUE(lockFree(*fm));
    put("pkg/empty.bin", "");
    EXPECT_EQ(fm->ReadFileSync("empty.bin", nullptr, 0, 0, 0), 0u);
    // Without an index nothing is read.
    auto bare = std::make_unique<CFileManagerLight>();
    // The file exists, so the failed read comes from the missing index and not from a missing
    // file.
    put("pkg/a.bin", "a");
    EXPECT_EQ(bare->ReadFileSync("a.bin", nullptr, 0, 0, 0), 0u);
    EXPECT_EQ(bare->ReadCacheSync("a.bin", nullptr, 0, 0, 0, 0), 0u);
    EXPECT_EQ(bare->WriteCacheSync("a.bin", (void*)"x", 1, 0, -1), 0u);
}

TEST_F(FilesTest, HandOverAndRelease) {
    put("pkg/ten.bin", "0123456789");
    unsigned id = fm->ReadFileSync("ten.bin", nullptr, 0, 0, 1);
    ASSERT_NE(id, 0u);
    void* data = nullptr;
    EXPECT_EQ(fm->GetReadFileSize(id, &data), 11u);
    EXPECT_EQ(static_cast<char*>(data)[10], 0);
    bool handed = true;
    // The flag goes in as true and comes back false, which tells a second taker that it got
    // nothing; the first taker still owns the buffer.
    EXPECT_EQ(fm->GetReadFileSizeCommon(handed, id, nullptr), 0u);  // already handed over
    EXPECT_FALSE(handed);
    std::free(data);
    // Closed without taking: the next operation frees the buffer (ASan checks).
    id = fm->ReadFileSync("ten.bin", nullptr, 0, 0, 0);
    fm->CloseReadFileLock(id);
    EXPECT_TRUE(lockFree(*fm));
    EXPECT_NE(fm->ReadFileSync("ten.bin", nullptr, 0, 0, 0), 0u);
    fm->CloseReadFileLock(fm->currentTask().id);
    // The guard releases on every path.
    {
        SyncRead r = fm->ReadFileSyncGuarded("ten.bin", nullptr, 2, 3, 0);
        EXPECT_TRUE(r);
        EXPECT_FALSE(lockFree(*fm));
    }
    EXPECT_TRUE(lockFree(*fm));
    {
        SyncRead r = fm->ReadFileSyncGuarded("none.bin", nullptr, 0, 0, 0);
        EXPECT_FALSE(r);
        EXPECT_EQ(r.Take(nullptr), 0u);
    }
    EXPECT_TRUE(lockFree(*fm));
    fm->CloseFileImmediately(fm->currentTask().id);
}

TEST_F(FilesTest, TaskIdsCountUpAndSkipZero) {
    put("pkg/a.bin", "a");
    Numbered n;
    n.InitDefFileSystem();
    EXPECT_EQ(n.GetNextTaskNumber(), 1u);
    EXPECT_EQ(n.GetNextTaskNumber(), 2u);
    n.setNextId(0xFFFFFFFFu);
    EXPECT_EQ(n.GetNextTaskNumber(), 0xFFFFFFFFu);
    EXPECT_EQ(n.GetNextTaskNumber(), 1u);
    // The counter is set just before its wrap. Zero has to be skipped because a read returns it
    // for failure, so the id after 0xFFFFFFFF is 1.
    n.setNextId(0xFFFFFFFFu);
    unsigned a = n.ReadFileSync("a.bin", nullptr, 0, 0, 0);
    n.CloseReadFileLock(a);
    unsigned b = n.ReadFileSync("a.bin", nullptr, 0, 0, 0);
    n.CloseReadFileLock(b);
    EXPECT_EQ(a, 0xFFFFFFFFu);
    EXPECT_EQ(b, 1u);
}

TEST_F(FilesTest, PackagedReadsAddAnEntry) {
    put("pkg/game_field/config/Stage.slk", "x");
    EXPECT_EQ(fm->GetFileHash("game_field/config/stage.slk", nullptr), 0xFFFFFFFFu);
    fm->CloseReadFileLock(fm->ReadFileSync("game_field/config/Stage.slk", nullptr, 0, 0, 0));
    // The 7 shows that the lookup really writes the number. Only the read added an entry; the
    // failed lookup before it did not.
    uint32_t dup = 7;
    uint32_t slot = fm->GetFileHash("GAME_FIELD\\config\\stage.slk", &dup);
    EXPECT_NE(slot, 0xFFFFFFFFu);
    EXPECT_EQ(dup, 0u);
    EXPECT_EQ(fm->index().entryCount(), 2u);
}

TEST_F(FilesTest, DeviceString) {
    // A standard UUID is kept as it is and gives 16 bytes.
    test_support::setJavaUuid("00112233-4455-6677-8899-aabbccddeeff");
    EXPECT_STREQ(CFileManagerLight::getDeviceStr(), "00112233-4455-6677-8899-aabbccddeeff");
    const unsigned char* b = CFileManagerLight::getDeviceUUID();
    EXPECT_EQ(b[0], 0x00);
    EXPECT_EQ(b[1], 0x11);
    EXPECT_EQ(b[15], 0xff);
    EXPECT_EQ(b[16], 0);
    // A long one gets the digest text in the middle and is cut to 63 characters.
    test_support::setJavaUuid(std::string(70, 'a'));
    // The 70 characters become 28 of the original, 32 of digest text and the 3 that still fit: 28
    // + 32 + 3 = 63.
    std::string s = CFileManagerLight::getDeviceStr();
    EXPECT_EQ(s.size(), 63u);
    EXPECT_EQ(s.substr(0, 28), std::string(28, 'a'));
    EXPECT_NE(s.substr(28, 32), std::string(32, 'a'));
    EXPECT_EQ(s.substr(60), "aaa");
    // An override keeps at most 64 characters, from then on.
    EXPECT_EQ(std::string(CFileManagerLight::getDeviceStr(false, std::string(100, 'z').c_str())), std::string(64, 'z'));
    // The override comes last in this test because it sticks: the UUID set here is no longer seen
    // by getDeviceStr.
    test_support::setJavaUuid("other");
    EXPECT_EQ(std::string(CFileManagerLight::getDeviceStr()), std::string(64, 'z'));
    test_support::setJavaUuid(android::JavaState().uuid);
}
