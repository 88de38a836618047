// The sound front end over the sample audio list, with the mixer thread writing to the Java
// audio tracks of the app's stand-in.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Common/PlatRandom.h"
#include "Platform/Android/JniBridge.h"
#include "Sound/SoundEnvelope.h"
#include "android/JavaSide.h"
#include "android/JavaVm.h"
#include "clock/Clock.h"
#include "engine/FileUtils.h"
#include "engine/MessageBox.h"

namespace fs = std::filesystem;

namespace {

// Falls back to the working directory when GAME_SOURCE_DIR is unset. Either way the result has to
// be the source root, because the tests append "data" to it.
fs::path SourceDir() {
    const char* s = std::getenv("GAME_SOURCE_DIR");
    return s ? fs::path(s) : fs::current_path();
}

// Gives each test a newly reset Java side, an empty in-memory sink, a scratch folder and the
// singleton envelope. SetUp builds these in dependency order, so the audio sink and the Java VM
// are in place before the envelope is first asked for.
class EnvelopeTest : public ::testing::Test {
protected:
    void SetUp() override {
        android::JavaSide::get().reset();
        sink = std::make_shared<android::MemorySink>();
        android::JavaSide::get().audio().setSink(sink, android::AudioDrive::OnWrite);
        // 0x10004 is JNI_VERSION_1_4, the value JNI_OnLoad returns on success. An ASSERT stops the
        // set-up here, since what follows needs the VM.
        ASSERT_EQ(JNI_OnLoad(android::Vm::get().javaVm(), nullptr), 0x10004);
        // The process id and the test name keep the folders of test processes running side by side
        // apart.
        scratch = fs::temp_directory_path() / ("envelope_" + std::to_string(::getpid()) + "_" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(scratch);
        // Any instance left from before goes first, so that files are looked up through the
        // delegate set on the next line.
        engine::FileUtils::destroyInstance();
        engine::FileUtils::setDelegate(new engine::FileUtilsFolder((SourceDir() / "data").string(), scratch.string()));
        engine::clearMessageBoxes();
        list = (SourceDir() / "data/game_field/config/audiolist.slk").string();
        sound = SoundEnvelope::getInstance();
    }
    // Goes through the set-up backwards: the envelope is destroyed while the Java side is still
    // there. The GetJavaVM check is for RunsWithoutAJavaSide, which has already unloaded the
    // library itself.
    void TearDown() override {
        SoundEnvelope::destoryInstance();
        engine::FileUtils::destroyInstance();
        if (GetJavaVM()) JNI_OnUnload(GetJavaVM(), nullptr);
        android::JavaSide::get().audio().reset();
        fs::remove_all(scratch);
    }
    // A copy of the sample list with one line replaced.
    std::string EditedList(const std::string& from, const std::string& to) {
        std::ifstream in(list, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Only the first occurrence is replaced. If the text is missing, the test is marked as
        // failed but an unedited copy is still written, since an ASSERT cannot be used in a
        // function that returns a value.
        auto at = text.find(from);
        EXPECT_NE(at, std::string::npos);
        if (at != std::string::npos) text.replace(at, from.size(), to);
        auto path = (scratch / "audiolist.slk").string();
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before its path is handed out. A second call within one test would overwrite the first
        // copy.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    std::shared_ptr<android::MemorySink> sink;
    fs::path scratch;
    std::string list;
    // Not owned: the object belongs to the singleton, which TearDown destroys without using this
    // pointer. Tests that destroy it early set this to nullptr so that it does not dangle.
    SoundEnvelope* sound = nullptr;
};

}  // namespace

TEST_F(EnvelopeTest, LoadsTheAudioListOnceWhileItIsUnchanged) {
    ASSERT_TRUE(sound->ReloadAudioList(list.c_str()));
    EXPECT_EQ(sound->LoadCount(), 1);
    EXPECT_EQ(sound->NameCount(), 44u);
    SD_GROUP_ENVE* man = sound->FindEnve("die_man");
    ASSERT_NE(man, nullptr);
    // The group is its own first entry: its first file is in the head's szPath and the second
    // hangs on pNext, so a count of 2 means a single link.
    EXPECT_EQ(man->wCount, 2);
    EXPECT_EQ(man->wTotalWeight, 4);
    EXPECT_STREQ(man->szPath, "game_field/audio/cry_low.ogg");
    ASSERT_NE(man->pNext, nullptr);
    EXPECT_STREQ(man->pNext->szPath, "game_field/audio/voice_low.ogg");
    EXPECT_EQ(man->pNext->byVolume, 180);
    EXPECT_TRUE(man->pNext->bHold);
    EXPECT_EQ(man->pNext->nGroup, 1);
    EXPECT_EQ(sound->FindEnve("no_such_sound"), nullptr);

    EXPECT_TRUE(sound->ReloadAudioList(list.c_str()));
    EXPECT_EQ(sound->LoadCount(), 1);  // same digest: not parsed again

    // One renamed key changes the digest, so the list is parsed again. The new table replaces the
    // old one rather than adding to it: click_invalid must be gone.
    auto edited = EditedList("K\"click_invalid\"", "K\"click_refused\"");
    EXPECT_TRUE(sound->ReloadAudioList(edited.c_str()));
    EXPECT_EQ(sound->LoadCount(), 2);
    EXPECT_EQ(sound->FindEnve("click_invalid"), nullptr);
    EXPECT_NE(sound->FindEnve("click_refused"), nullptr);
    EXPECT_TRUE(engine::messageBoxes().empty());
}

TEST_F(EnvelopeTest, ABrokenListKeepsTheTableAndReportsIt) {
    ASSERT_TRUE(sound->ReloadAudioList(list.c_str()));
    // The result tells whether there is a table to play from, not whether this load worked. Both
    // broken lists give true here because the earlier table is kept; the fresh envelope below has
    // none and gives false.
    EXPECT_TRUE(sound->ReloadAudioList((scratch / "missing.slk").string().c_str()));
    // This file opens and reads well but has lost its first "File" cell, so it fails on its
    // content, unlike the missing one above.
    auto noFile = EditedList("K\"File\"", "K\"Path\"");
    EXPECT_TRUE(sound->ReloadAudioList(noFile.c_str()));
    ASSERT_EQ(engine::messageBoxes().size(), 2u);
    EXPECT_EQ(engine::messageBoxes()[0].title, "error");
    EXPECT_EQ(sound->NameCount(), 44u);
    EXPECT_EQ(sound->LoadCount(), 1);

    SoundEnvelope fresh;  // nothing loaded yet: a broken list leaves no table
    // Points the singleton back at the fixture's object, so that TearDown does not act on this
    // local one.
    SoundEnvelope::m_sSingleton = sound;
    EXPECT_FALSE(fresh.ReloadAudioList(noFile.c_str()));
    EXPECT_EQ(fresh.PlayEnve("click", 10, 1024), SD_HANDLE_NONE);
}

TEST_F(EnvelopeTest, WeightedChoiceFollowsTheSeededGenerator) {
    SD_GROUP_ENVE head;
    // The head is an entry too, so its own weight has to be in the total before anything is
    // appended. Append then adds to both figures: 1 + 1 + 2 gives a total of 4 and a count of 3.
    head.wWeight = 1;
    head.wTotalWeight = 1;
    for (int w : {1, 2}) {
        auto* e = new SD_SINGLE_ENVE;
        e->wWeight = uint16_t(w);
        head.Append(e);
    }
    EXPECT_EQ(head.wTotalWeight, 4);
    EXPECT_EQ(head.wCount, 3);
    SD_SINGLE_ENVE* second = head.pNext;
    SD_SINGLE_ENVE* third = second->pNext;
    // The draws 0 to 3 are shared out in list order by weight: 0 falls to the head, 1 to the
    // second, and both 2 and 3 to the third, whose weight is 2.
    EXPECT_EQ(head.PickByDraw(0), &head);
    EXPECT_EQ(head.PickByDraw(1), second);
    EXPECT_EQ(head.PickByDraw(2), third);
    EXPECT_EQ(head.PickByDraw(3), third);

    // The third of weights 1, 1, 2 comes up for about half of the draws, and a seed repeats them.
    std::vector<SD_SINGLE_ENVE*> firstRun;
    for (int run = 0; run < 2; ++run) {
        // Seeding inside the loop starts both runs from the same generator state, which is what
        // makes the two lists of picks comparable.
        PlatInitRand(20240);
        int thirds = 0;
        std::vector<SD_SINGLE_ENVE*> picks;
        for (int i = 0; i < 4000; ++i) {
            picks.push_back(head.Pick());
            thirds += picks.back() == third;
        }
        // 4000 draws at 2 in 4 give 2000 on average with a standard deviation of about 32, so 150
        // leaves a wide margin.
        EXPECT_NEAR(thirds, 2000, 150);
        if (run == 0) firstRun = picks;
        else EXPECT_EQ(picks, firstRun);
    }

    // Weight 0 is never chosen; all zero gives the head.
    SD_GROUP_ENVE zero;
    auto* z = new SD_SINGLE_ENVE;
    zero.Append(z);
    EXPECT_EQ(zero.Pick(), &zero);
    SD_SINGLE_ENVE path;
    // A path that is too long is refused whole: szPath stays empty instead of holding a cut-off
    // name.
    EXPECT_FALSE(path.SetPath(std::string(300, 'a').c_str()));
    EXPECT_STREQ(path.szPath, "");
}

TEST_F(EnvelopeTest, PlaysByNameAndPreloadsByGroup) {
    ASSERT_TRUE(sound->ReloadAudioList(list.c_str()));
    EXPECT_EQ(sound->PlayEnve("no_such_sound", 10, 1024), SD_HANDLE_NONE);
    EXPECT_EQ(sound->PlayEnve(nullptr, 10, 1024), SD_HANDLE_NONE);
    unsigned char h = sound->PlayEnve("click", 10, 1024);
    ASSERT_NE(h, SD_HANDLE_NONE);
    // The channel is in the low four bits of the handle. The 10 passed in asks for an effect
    // channel without saying which, so the test checks only the lower bound.
    EXPECT_GE(h & 0xF, SD_CH_EFFECT_FIRST);
    EXPECT_NE(sound->CheckSoundState(h), 255);
    unsigned char wav = sound->PlayEnve("nom_button_click", 10, 1024);  // the 8-bit WAV
    EXPECT_NE(wav, SD_HANDLE_NONE);

    EXPECT_EQ(sound->MemPreload(1), 12);  // group 1 of the sample list, the rake's knock among them
    EXPECT_NE(sound->FindEnve("ghost_vanish")->preload, nullptr);
    // Equal pointers show that the two entries share one preloaded copy instead of holding one
    // each.
    EXPECT_EQ(sound->FindEnve("ghost_vanish")->preload, sound->FindEnve("ghost_born_group")->preload);
    EXPECT_EQ(sound->FindEnve("mission_fail")->preload, nullptr);
    // A reload preloads the group again; MemErase drops it.
    auto edited = EditedList("K\"ghost.ogg\"", "K\"gone.ogg\"");
    ASSERT_TRUE(sound->ReloadAudioList(edited.c_str()));
    EXPECT_EQ(sound->FindEnve("ghost_born_group")->preload, nullptr);  // gone.ogg is not there
    EXPECT_NE(sound->FindEnve("ghost_vanish")->preload, nullptr);
    // The name is still in the table, but its file cannot be read, so the play fails like that of
    // an unknown name.
    EXPECT_EQ(sound->PlayEnve("ghost_born_group", 10, 1024), SD_HANDLE_NONE);
    sound->MemErase(1);
    EXPECT_EQ(sound->FindEnve("ghost_vanish")->preload, nullptr);
    // A preload is only a shortcut: after MemErase the sound still plays, from its file.
    EXPECT_NE(sound->PlayEnve("ghost_vanish", 10, 1024), SD_HANDLE_NONE);
}

TEST_F(EnvelopeTest, MixerThreadPlaysToTheTracksAndStops) {
    ASSERT_TRUE(sound->ReloadAudioList(list.c_str()));
    EXPECT_EQ(sound->MissingTracks(), 0);
    EXPECT_EQ(android::JavaSide::get().audio().trackCount(), SD_CHANNEL_COUNT);
    unsigned char music = sound->PlayEnve("BGM_MainCity", 0, SD_LOOP | SD_TAKE_OVER);
    ASSERT_NE(music, SD_HANDLE_NONE);
    sound->PlayEnve("click", 10, 1024);
    sound->PlayEnve("die_man", 10, 0x400);
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    // Runs in real time. A mixer tick is 20 ms, so 400 ms hold about 20 of them; the check for
    // more than 5 further down leaves room for a busy machine.
    while (std::chrono::steady_clock::now() < until) {
        sound->Vsync();
        sound->SetPan(sound->ConvMultiHandles(music, false), 0.5f);  // the main thread keeps changing things
        std::this_thread::sleep_for(std::chrono::milliseconds(8));
    }
    sound->PauseAll(true);
    sound->Vsync();
    EXPECT_EQ(sound->CheckSoundState(music), SD_STATE_PAUSE);
    sound->PauseAll(false);
    EXPECT_GT(sound->Mixer().Ticks(), 5u);
    EXPECT_EQ(sound->Mixer().Underruns(), 0u);

    sound->Destroy();
    int peak = 0;  // read once the thread is gone: the sink is not locked for the test
    for (int16_t s : sink->samples()) peak = std::max(peak, std::abs(int(s)));
    // A peak this high shows that real sound reached the tracks and not just silence of the right
    // length.
    EXPECT_GT(peak, 3000);
    EXPECT_EQ(android::JavaSide::get().audio().underrunFrames(), 0u);
    EXPECT_FALSE(sound->IsTHStarted());
    EXPECT_EQ(android::JavaSide::get().audio().trackCount(), 0);
    EXPECT_EQ(sound->CheckSoundState(music), 255);
    uint64_t ticks = sound->Mixer().Ticks();
    // 50 ms is longer than two ticks, so a mixer thread that was still alive would have moved the
    // counter.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(sound->Mixer().Ticks(), ticks);
    sound->Destroy();  // twice is harmless
}

TEST_F(EnvelopeTest, RunsWithoutAJavaSide) {
    // The envelope has to go before the library is unloaded, as its tracks live on the Java side.
    SoundEnvelope::destoryInstance();
    JNI_OnUnload(GetJavaVM(), nullptr);
    SoundEnvelope quiet;
    EXPECT_EQ(quiet.MissingTracks(), SD_CHANNEL_COUNT);
    ASSERT_TRUE(quiet.ReloadAudioList(list.c_str()));
    // Handles do not depend on the tracks: with all of them missing a sound is still accepted, and
    // Vsync and Destroy still run.
    EXPECT_NE(quiet.PlayEnve("click", 10, 1024), SD_HANDLE_NONE);
    quiet.Vsync();
    quiet.Destroy();
    sound = nullptr;
}

TEST_F(EnvelopeTest, MixerThreadTicksOnAbsoluteDeadlinesOfTheClock) {
    // Ends the fixture's own mixer before the clock is switched, so that only the envelope made
    // below runs on simulated time.
    SoundEnvelope::destoryInstance();
    platform::clock::useSimulated();
    // Polls in real time, because the mixer thread needs real time to run even when its clock is
    // simulated. After 5 s it returns the count reached, so a stuck thread fails the comparison
    // instead of hanging the test.
    auto waitTicks = [](SoundEnvelope& s, uint64_t n) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (s.Mixer().Ticks() < n && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return s.Mixer().Ticks();
    };
    {
        SoundEnvelope timed;
        EXPECT_EQ(waitTicks(timed, 1), 1u);  // the first tick comes at once
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(timed.Mixer().Ticks(), 1u);  // the clock stands still: so does the mixer
        // Waits for each tick before moving the clock again, so that no two steps of 20000
        // microseconds can be taken together.
        for (uint64_t i = 2; i <= 6; ++i) {
            platform::clock::advanceMicros(20000);
            EXPECT_EQ(waitTicks(timed, i), i);
        }
        // Deadlines are absolute: this half tick is not lost, and the next 10000 microseconds
        // complete it and bring tick 7.
        platform::clock::advanceMicros(10000);  // half a tick: nothing yet
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(timed.Mixer().Ticks(), 6u);
        platform::clock::advanceMicros(10000);
        EXPECT_EQ(waitTicks(timed, 7), 7u);
        // A jump of a second starts afresh instead of a burst of fifty ticks.
        platform::clock::advanceMicros(1000000);
        waitTicks(timed, 8);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_LE(timed.Mixer().Ticks(), 9u);
        timed.Destroy();
    }
    platform::clock::useReal();
    sound = nullptr;
}

TEST_F(EnvelopeTest, FrameDrivenTicksGiveTheSameSoundForTheSameFrames) {
    SoundEnvelope::destoryInstance();
    platform::clock::useSimulated();
    // The switch is static and outlives the envelope, so it is set before an envelope is built and
    // cleared again after both runs for the sake of later tests.
    SoundStream::SetFrameDrivenTicks(true);
    // Each run starts with an empty sink, a new envelope and the same seed, so nothing carries
    // over. The seed also fixes which of the two die_man files each play picks.
    auto run = [&] {
        android::JavaSide::get().audio().reset();
        auto memory = std::make_shared<android::MemorySink>();
        android::JavaSide::get().audio().setSink(memory, android::AudioDrive::OnWrite);
        PlatInitRand(77);
        SoundEnvelope s;
        s.ReloadAudioList(list.c_str());
        s.PlayEnve("BGM_MainCity", 0, SD_LOOP | SD_TAKE_OVER);
        for (int frame = 0; frame < 120; ++frame) {
            if (frame % 20 == 5) s.PlayEnve("die_man", 10, SD_TAKE_OVER);
            if (frame == 50) s.PlayEnve("ritual_of_rozuz", 1, 0x440);
            platform::clock::advanceMicros(16667);
            s.Vsync();
        }
        // 120 frames of 16667 microseconds make 2000040, which holds 100 whole ticks of 20000. One
        // more comes at the very start, hence 101.
        EXPECT_EQ(s.Mixer().Ticks(), uint64_t(120 * 16667 / 20000 + 1));
        s.Destroy();
        return memory->samples();
    };
    auto first = run();
    auto second = run();
    SoundStream::SetFrameDrivenTicks(false);
    platform::clock::useReal();
    sound = nullptr;
    // Asks for at least 90 ticks of stereo samples, so that the comparison below cannot pass on
    // two empty recordings.
    EXPECT_GT(first.size(), size_t(90 * SD_TICK_FRAMES * 2));
    EXPECT_EQ(first, second);
}
