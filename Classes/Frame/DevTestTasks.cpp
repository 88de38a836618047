/*
 * Drives the sound and file layers by hand from a screen with two picture buttons. One touch
 * listener serves both: ButtonAt() finds the button under the finger, the picture changes while it
 * is held, and a release over a button goes to menuclickCallbak(), which starts or stops the
 * sounds. Apart from the buttons, IOFinish() takes the data of a finished read and queues it as a
 * cache file. The music handle and the chosen file manager are file-wide variables, so they
 * outlive the screen.
 */
#include "Frame/DevTestTasks.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "Sound/SoundEnvelope.h"
#include "Stream/FileManagerLight.h"
#include "Stream/FileUtilsPack.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListener.h"
#include "engine/Log.h"
#include "engine/Sprite.h"

// LinkFrameTasks() names the objects data_TaskAddiTest and data_FileLibTest, so renaming either
// class means changing that list too.
ZAN_TASK_REGISTER(TaskAddiTest, "TaskAddiTest");
ZAN_TASK_REGISTER(FileLibTest, "FileLibTest");

namespace {
// Decides what the first button does: SD_HANDLE_NONE means the next press starts the music, any
// other value means it stops that handle.
uint8_t g_musicHandle = SD_HANDLE_NONE;
CFileManagerLight* g_fileManager = nullptr;

constexpr const char* kFirstNormal = "game_field/ui/MultiLanguageText/ui_btn_pause_yes_nor.png";
constexpr const char* kFirstPressed = "game_field/ui/MultiLanguageText/ui_btn_pause_yes_down.png";
constexpr const char* kSecondNormal = "game_field/ui/MultiLanguageText/ui_btn_pause_no_nor.png";
constexpr const char* kSecondPressed = "game_field/ui/MultiLanguageText/ui_btn_pause_no_down.png";
}  // namespace

void FileLibTest::SetFileManager(CFileManagerLight* fileManager) { g_fileManager = fileManager; }
uint8_t FileLibTest::MusicHandle() { return g_musicHandle; }
// Forgets the handle without stopping the music it stands for.
void FileLibTest::ResetMusicHandle() { g_musicHandle = SD_HANDLE_NONE; }

FileLibTest::FileLibTest() {
    // Each button sits in a menu node of its own at (0, 0).
    m_pFirst = MakeButton(kFirstNormal, kFirstPressed, 200.f, 300.f);
    m_pSecond = MakeButton(kSecondNormal, kSecondPressed, 500.f, 300.f);

    auto* listener = engine::EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    listener->onTouchBegan = [this](engine::Touch* t, engine::Event*) {
        engine::Sprite* b = ButtonAt(t);
        if (!b) return false;
        b->setTexture(b == m_pFirst ? kFirstPressed : kSecondPressed);
        return true;
    };
    // The hit test runs again on release, so the button under the finger at that moment is the one
    // that acts. Sliding off both buttons before letting go does nothing.
    listener->onTouchEnded = [this](engine::Touch* t, engine::Event*) {
        m_pFirst->setTexture(kFirstNormal);
        m_pSecond->setTexture(kSecondNormal);
        if (engine::Sprite* b = ButtonAt(t)) menuclickCallbak(b);
    };
    listener->onTouchCancelled = [this](engine::Touch*, engine::Event*) {
        m_pFirst->setTexture(kFirstNormal);
        m_pSecond->setTexture(kSecondNormal);
    };
    // The callbacks capture this, so the listener is tied to the node and must not be kept beyond
    // its life.
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, this);
}

engine::Sprite* FileLibTest::MakeButton(const char* normal, const char* pressed, float x, float y) {
    engine::Node* menu = engine::Node::create();
    menu->setPosition(0.f, 0.f);
    addChild(menu);
    engine::Sprite* button = engine::Sprite::create(normal);
    if (!button) {
        engine::log("FileLibTest: button picture '%s' cannot be loaded", normal);
        // An empty sprite stands in for a missing picture, because the touch callbacks use both
        // button pointers without a null test.
        button = engine::Sprite::create();
    }
    button->setPosition(x, y);
    menu->addChild(button);
    return button;
}

engine::Sprite* FileLibTest::ButtonAt(engine::Touch* touch) const {
    for (engine::Sprite* b : {m_pFirst, m_pSecond}) {
        engine::Vec2 p = b->convertTouchToNodeSpace(touch);
        const engine::Size& s = b->getContentSize();
        if (p.x >= 0 && p.y >= 0 && p.x < s.width && p.y < s.height) return b;
    }
    return nullptr;
}

void FileLibTest::menuclickCallbak(engine::Ref* sender) {
    if (!sender) return;
    if (sender == m_pFirst) {
        SoundEnvelope* sound = SoundEnvelope::getInstance();
        if (g_musicHandle == SD_HANDLE_NONE) {
            g_musicHandle = sound->PlayEnve("BGM_MainCity", 0, SD_LOOP | SD_TAKE_OVER);
        } else {
            sound->StopSd(g_musicHandle);
            g_musicHandle = SD_HANDLE_NONE;
        }
    } else if (sender == m_pSecond) {
        // The returned handle is not kept, so nothing here can stop the voice once it plays.
        SoundEnvelope::getInstance()->PlayEnve("NPC_Lili_BattleFail", 1, SD_TAKE_OVER | SD_DUCK_LOWER);
    }
}

void FileLibTest::IOFinish(IO_OPERATION_RESULT result, unsigned taskId, void* data, unsigned size) {
    engine::log("ret: %d, size: %u", static_cast<int>(result), size);
    // Only a completed read hands a buffer over; a failed read's buffer is still the caller's,
    // and writes and custom tasks bring none.
    if (result != IO_READ_DONE || !data) return;
    CFileManagerLight* fm = g_fileManager ? g_fileManager : CCFileUtilsPack::subFileSys();
    if (!fm) {
        engine::log("FileLibTest: no file manager; the clone is not written");
        // No file manager has taken the buffer over, so it has to be freed here.
        std::free(data);
        return;
    }
    fm->OpenNextDark(false);
    // The file manager owns the data from here on, also when it refuses the write.
    if (!fm->WriteCacheAsyncAuto(kCloneName, data, size, nullptr, 0, -1))
        engine::log("FileLibTest: the clone '%s' could not be queued", kCloneName);
}

// The thread is detached and may outlive the caller; it captures nothing and its argument is a
// string literal, which stays valid.
void FileLibTest::test_android_platform() {
    std::thread(
        [](const char* params) {
            (void)params;
            std::printf("[printf]pthread ....................................../n");
            std::fflush(stdout);
            engine::log("[ravel][__android_log_print]pthread ....................................../n");
        },
        "params")
        .detach();
}
