// The developer test tasks: a plain task under a parent, the test screen with its two sound
// buttons, and its file completion.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "Frame/DevTestTasks.h"
#include "FrameFixture.h"
#include "Platform/Android/JniBridge.h"
#include "Sound/SoundEnvelope.h"
#include "Stream/FileManagerLight.h"
#include "android/JavaSide.h"
#include "android/JavaVm.h"

using namespace frame_test;

namespace {

// Drives the two developer tasks through the real task manager, with the Java side, the JNI bridge
// and the sound layer brought up around each test. The tests add tasks by registered name, run
// Frames() and only then look the task up or check what was counted. The Java side, the sound
// envelope, and the music handle and file manager kept by FileLibTest outlive a single test, so
// set-up and tear-down both clear state to keep one test from leaking into the next. Button clicks
// and file completions are not simulated from outside: the tests call the screen's handlers
// directly.
class DevTasksTest : public FrameTest {
protected:
    void SetUp() override {
        android::JavaSide::get().reset();
        sink = std::make_shared<android::MemorySink>();
        android::JavaSide::get().audio().setSink(sink, android::AudioDrive::OnWrite);
        FrameTest::SetUp();
        android::JavaSide::get().with([&](android::JavaState& s) {
            s.packageDir = DataDir().string();
            s.filesDir = (scratch / "files").string();
        });
        // 0x10004 is JNI_VERSION_1_4, the version the library reports on a successful load. If
        // this assertion fails, gtest skips the test body but still runs TearDown.
        ASSERT_EQ(JNI_OnLoad(android::Vm::get().javaVm(), nullptr), 0x10004);
        FileLibTest::ResetMusicHandle();
    }
    void TearDown() override {
        // The completion test passes in a file manager that lives on its own stack and is gone by
        // now, so the pointer is dropped first.
        FileLibTest::SetFileManager(nullptr);
        FileLibTest::ResetMusicHandle();
        SoundEnvelope::destoryInstance();
        FrameTest::TearDown();
        // Unload only if a load got far enough to store a VM.
        if (GetJavaVM()) JNI_OnUnload(GetJavaVM(), nullptr);
        android::JavaSide::get().audio().reset();
    }
    void Register() override {
        FrameTest::Register();
        manager->SetTaskNameCreator("TaskAddiTest", create_TaskAddiTest);
        manager->SetTaskNameCreator("FileLibTest", create_FileLibTest);
    }
    std::shared_ptr<android::MemorySink> sink;
};

TEST_F(DevTasksTest, PlainTaskUnderAParentIsAnnounced) {
    manager->Add("Probe", "P");
    Frames();
    CCZanTask* parent = manager->GetUniqueTaskByName("Probe", "P");
    parent->Add("TaskAddiTest");
    Frames();
    CCZanTask* t = manager->GetUniqueTaskByName("TaskAddiTest");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getTag(), 0);
    EXPECT_EQ(t->getParent(), parent);
    EXPECT_EQ(Count("Attached:Probe<-TaskAddiTest"), 1);
    t->Terminate();
    Frames();
    EXPECT_EQ(Count("Detached:Probe<-TaskAddiTest"), 1);
    EXPECT_EQ(manager->GetPurgeCount(), 0);
}

TEST_F(DevTasksTest, TestScreenGoesToTheManagerAndPurgesOnRemoval) {
    manager->Add("Probe", "P");
    Frames();
    manager->GetUniqueTaskByName("Probe", "P")->Add("FileLibTest");
    Frames();
    CCZanTask* screen = manager->GetUniqueTaskByName("FileLibTest");
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->getTag(), 1);
    // Although it was added through Probe, the screen hangs under the manager, so Probe sees no
    // attach; the plain task above stays with its parent.
    EXPECT_EQ(screen->getParent(), manager);
    EXPECT_EQ(Count("Attached:Probe<-FileLibTest"), 0);
    auto* lib = static_cast<FileLibTest*>(screen);
    EXPECT_EQ(lib->FirstButton()->getPosition(), engine::Vec2(200.f, 300.f));
    EXPECT_EQ(lib->SecondButton()->getPosition(), engine::Vec2(500.f, 300.f));
    manager->Remove("FileLibTest");
    Frames();
    EXPECT_EQ(manager->GetPurgeCount(), 1);
}

TEST_F(DevTasksTest, FirstButtonTogglesTheMusic) {
    SoundEnvelope* sound = SoundEnvelope::getInstance();
    ASSERT_TRUE(sound->ReloadAudioList("game_field/config/audiolist.slk"));
    manager->Add("FileLibTest");
    Frames();
    auto* lib = static_cast<FileLibTest*>(manager->GetUniqueTaskByName("FileLibTest"));
    ASSERT_NE(lib, nullptr);
    lib->menuclickCallbak(lib->FirstButton());
    uint8_t first = FileLibTest::MusicHandle();
    ASSERT_NE(first, SD_HANDLE_NONE);
    // The low four bits of a handle carry the channel: 0x20 would pass, 0x21 would not.
    EXPECT_EQ(first & 0x0F, 0);  // the music channel
    EXPECT_NE(sound->CheckSoundState(first), 255);
    lib->menuclickCallbak(lib->FirstButton());
    EXPECT_EQ(FileLibTest::MusicHandle(), SD_HANDLE_NONE);
    // A third click starts the music again, so that it is on when the screen is removed below.
    lib->menuclickCallbak(lib->FirstButton());
    EXPECT_NE(FileLibTest::MusicHandle(), SD_HANDLE_NONE);
    // Other senders do nothing; the music outlives the screen.
    uint8_t playing = FileLibTest::MusicHandle();
    lib->menuclickCallbak(nullptr);
    lib->menuclickCallbak(manager);
    manager->Remove("FileLibTest");
    Frames();
    // Read through the class, not through lib, because the screen has been removed.
    EXPECT_EQ(FileLibTest::MusicHandle(), playing);
}

TEST_F(DevTasksTest, CompletionClonesOnlyASuccessfulRead) {
    CFileManagerLight fm;
    fm.OpenGlobalDark(false);
    fm.InitDefFileSystem();
    ASSERT_TRUE(fm.ReadSystemStart());
    FileLibTest::SetFileManager(&fm);
    manager->Add("FileLibTest");
    Frames();
    auto* lib = static_cast<FileLibTest*>(manager->GetUniqueTaskByName("FileLibTest"));
    ASSERT_NE(lib, nullptr);
    // Reads the clone back synchronously; Take hands over the buffer, which is freed here once
    // copied.
    auto cloned = [&]() {
        void* data = nullptr;
        unsigned size = fm.ReadCacheSyncGuarded(FileLibTest::kCloneName, nullptr, 0, 0, 0, 0).Take(&data);
        std::string s = data ? std::string(static_cast<char*>(data), size) : "<none>";
        std::free(data);
        return s;
    };
    // A failed read hands back the caller's own buffer: it is neither written nor freed.
    char own[8] = "mine";
    lib->IOFinish(IO_READ_FAILED, 1, own, sizeof own);
    lib->IOFinish(IO_WRITE_DONE, 2, nullptr, 0);
    lib->IOFinish(IO_READ_DONE, 3, nullptr, 0);
    EXPECT_EQ(cloned(), "<none>");
    EXPECT_STREQ(own, "mine");

    // Allocated with malloc because ownership passes to the task, unlike the stack array above.
    // The five bytes have no terminator, so the size must travel with them.
    char* data = static_cast<char*>(std::malloc(5));
    std::memcpy(data, "PNG!!", 5);
    lib->IOFinish(IO_READ_DONE, 4, data, 5);  // the buffer is the task's now
    // The write runs on the file thread.
    std::string got;
    for (int i = 0; i < 400 && (got = cloned()) == "<none>"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(got, "PNG!!");
    EXPECT_FALSE(fm.currentDark());
}

}  // namespace
