#pragma once
// Two tasks that exist only to try the framework, the file layer and the sound by hand; a
// developer adds them by name ("TaskAddiTest", "FileLibTest"), no screen of the game does.
//
// TaskAddiTest: a plain task (tag 0) that does nothing, to watch a task being added, attached
// under a parent and removed.
//
// FileLibTest: a screen (tag 1) with two buttons. The first toggles the music "BGM_MainCity" on
// the music channel (looping, taking the channel over); the second plays the voice
// "NPC_Lili_BattleFail" on the voice channel (taking it over, ducking the channels below). The
// music handle is process-wide: music started here keeps playing after the screen is removed.
// As a file callback it clones a file that was read for it into the cache file
// "filelib_clone.png", in plain form. Nothing in the game starts such a read; a developer does.
#include <cstdint>

#include "Stream/FileCallback.h"
#include "Task/ZanTask.h"

class CFileManagerLight;

namespace engine {
class Sprite;
class Touch;
}  // namespace engine

CCZanTask* create_TaskAddiTest(const char* name, const char* identity);
CCZanTask* create_FileLibTest(const char* name, const char* identity);

class TaskAddiTest : public CCZanTask {
public:
    TaskAddiTest() = default;
    void FrameProcess(float dt) override {}
    void End() override {}
    void Release() override {}
};

class FileLibTest : public CCZanScene, public CFileCallback {
public:
    static constexpr const char* kCloneName = "filelib_clone.png";

    FileLibTest();

    // The buttons' handler; any other sender does nothing.
    void menuclickCallbak(engine::Ref* sender);

    // File completions (main thread). A successful read hands over a buffer the file manager
    // allocated: it goes to the cache as the clone (a replace, no key, plain form), and the file
    // manager frees it once written. Anything else writes nothing; a failed read's buffer stays
    // its owner's.
    void IOFinish(IO_OPERATION_RESULT result, unsigned taskId, void* data, unsigned size) override;
    void IODealThread(unsigned taskId, unsigned argument) override {}

    // Starts a native thread that only prints and logs a line (never joined).
    static void test_android_platform();

    // The file manager the clone is written through (null: the pack layer's).
    static void SetFileManager(CFileManagerLight* fileManager);
    static uint8_t MusicHandle();
    static void ResetMusicHandle();

    engine::Sprite* FirstButton() const { return m_pFirst; }
    engine::Sprite* SecondButton() const { return m_pSecond; }

private:
    engine::Sprite* MakeButton(const char* normal, const char* pressed, float x, float y);
    engine::Sprite* ButtonAt(engine::Touch* touch) const;

    engine::Sprite* m_pFirst = nullptr;
    engine::Sprite* m_pSecond = nullptr;
};
