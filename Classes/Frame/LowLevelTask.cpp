/*
 * Boots the game's shared services, drives them each frame and takes them down in two steps,
 * Release() and then BaseDealloc(). After the boot, DelayInit() starts a job that copies packaged
 * videos into the cache one at a time. UnZipVideos() is that job's state machine: file completions
 * reach it through IOFinish(), failed queueing is retried from FrameProcess(), and its position is
 * kept in m_wVideoRequest, m_wVideoProgress and m_dwJobId. The stage snapshot and the quit prompt
 * are entered from outside, by the app's background callback and the Android close event.
 */
#include "Frame/LowLevelTask.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "Common/GlobalInitConfig.h"
#include "Common/NewFileReadSLK.h"
#include "Common/PlatClock.h"
#include "Common/PlatHooks.h"
#include "Common/PlatRandom.h"
#include "Common/UtilUI.h"
#include "GameLogic/LuaExecuteMgr.h"
#include "Net/GameLoginMgr.h"
#include "Net/TcpProtocolMgr.h"
#include "Record/AchieveMgr.h"
#include "Record/CrashException.h"
#include "Record/GalleryTips.h"
#include "Record/GameRecord.h"
#include "Record/GameStageStatisMgr.h"
#include "Record/InstantSaveRoot.h"
#include "Scene/GameSetup.h"
#include "Sound/SoundEnvelope.h"
#include "Stage/CStageInfoMgr.h"
#include "Stage/CityMgr.h"
#include "Stage/ScenePlayStage.h"
#include "Stream/FileManagerSkein.h"
#include "Stream/FileUtilsPack.h"
#include "Stream/LanguageWord.h"
#include "Task/CCZanTaskManager.h"
#include "Task/ZanTask.h"
#include "UI/UIDebugText.h"
#include "UI/UiCommonMsgBox.h"
#include "UI/VideoCaptionConfig.h"
#include "engine/Director.h"
#include "engine/Log.h"

// Negative means no quit prompt is open; otherwise QuitTips() adds frame times to it until it
// passes kQuitEnd.
float LowLevelTask::s_fQuitTimer = -1.0f;

// A row's index fixes its bit in the request and progress words: row i uses bit i + 3, so
// "map06_end." (row 1) is 0x10. The configured size list in VideoSize() follows the same order, so
// rows cannot be moved on their own.
const LowLevelTask::VideoInfo LowLevelTask::kVideos[kVideoCount] = {
    {"opening.", "opening.bin", "game_field/video/opening.mp4", 24114121},
    {"map06_end.", "map06_end.bin", "game_field/video/map06_end.mp4", 4688132},
    {"destiny_nor.", "destiny_nor.bin", "game_field/video/destiny_nor.mp4", 8167413},
    {"destiny_good.", "destiny_good.bin", "game_field/video/destiny_good.mp4", 20060125},
    {"media_auto.", "media_auto.bin", "game_field/video/media_auto.mp4", 16898215},
};

ZAN_TASK_REGISTER(LowLevelTask, "LowLevelTask");

namespace {

using FreeBuffer = std::unique_ptr<void, void (*)(void*)>;

// Can be null, and the callers below test for it.
CFileManagerLight* Files() { return CCFileUtilsPack::subFileSys(); }

// Developer diagnostics go to the on-screen debug text layer, which shows nothing on this
// platform, and to the log, where the host's trace shows them.
constexpr unsigned long kDebugColour = 0x0000FF;  // red, as 0x00BBGGRR
void DebugInfo(const char* text) {
    if (UIDebugText* layer = UIDebugText::getInstance()) layer->SetResidentDebugInfo(text, kDebugColour, 0);
    engine::log("debug: %s", text);
}

// The old instance goes before the new one is built, so Initialize() can run again in the same
// process. T's constructor must set T::m_sSingleton, because the pointer from new is not kept
// here.
template <class T>
void Recreate(const char* what) {
    delete T::m_sSingleton;  // the destructor clears the pointer
    T::m_sSingleton = nullptr;
    new T();  // the constructor registers the instance
    if (what) engine::log("boot: %s", what);
}

// Does nothing when the instance is already gone, so a teardown step may be repeated.
template <class T>
void Drop(const char* what) {
    if (!T::m_sSingleton) return;
    delete T::m_sSingleton;
    T::m_sSingleton = nullptr;
    engine::log("teardown: %s", what);
}

void RecreateVideoCaptions() {
    Recreate<VideoCaptionConfig>("VideoCaptionConfig");
    engine::log("boot: video captions of %zu videos", VideoCaptionConfig::m_sSingleton->videoCount());
}
void DropVideoCaptions() { Drop<VideoCaptionConfig>("VideoCaptionConfig"); }

// What the stage snapshot asks of the stage in play.
class BootSnapshotStage : public InstantSaveStage {
public:
    bool playSceneExists() const override {
        CCZanTaskManager* m = CCZanTaskManager::m_pManager;
        return m && dynamic_cast<ScenePlayStage*>(m->GetUniqueTaskByName("ScenePlayStage")) != nullptr;
    }
    bool cameraRestore() const override {
        CityMgr* city = CityMgr::m_sSingleton;
        return city && city->getBattleRecord() && city->getBattleRecord()->getCameraRestore();
    }
    bool Serialization(pelmobile::City_Serialize_Infos& root) override {
        CityMgr* city = CityMgr::m_sSingleton;
        return city && city->Serialization(&root);
    }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Life

LowLevelTask::LowLevelTask() { s_fQuitTimer = -1.0f; }

// Reads and writes in flight hold this object as their callback, so they are cancelled before it
// goes.
LowLevelTask::~LowLevelTask() { CancelFileTasks(); }

bool LowLevelTask::Initialize() {
    _PlatTickInit();
    PlatInitRand(0);
    // Tells DelayInit() that the fonts, message box and captions come from this boot and need no
    // rebuilding.
    m_nBootState = 1;
    engine::log("boot: platform clock and random generator");
    Recreate<GlobalInitConfig>("GlobalInitConfig");
    Recreate<CCrashException>("CCrashException");
    // Has to come before LoadFonts(), which picks the font by curLanguage.
    Recreate<CLanguageWord>("CLanguageWord");
    CLanguageWord::m_sSingleton->Initialize(CLanguageWord::kDefaultPath);
    engine::log("boot: language table, %d word slots", CLanguageWord::m_sSingleton->WordSlots());
    Recreate<LuaExecuteMgr>("LuaExecuteMgr");
    Recreate<SoundEnvelope>(nullptr);
    const bool mixing = SoundEnvelope::m_sSingleton->IsTHStarted() && !SoundEnvelope::m_sSingleton->IsTHTerminated();
    engine::log("boot: SoundEnvelope (mixer thread %s)", mixing ? "running" : "not started");
    SoundEnvelope::m_sSingleton->ReloadAudioList("game_field/config/audiolist.slk");
    engine::log("boot: audio list, %zu sound names", SoundEnvelope::m_sSingleton->NameCount());
    Recreate<TcpProtocolMgr>("TcpProtocolMgr");
    GameLoginMgr::CreateInstance();
    engine::log("boot: GameLoginMgr");
    Recreate<CStageInfoMgr>("CStageInfoMgr");
    Recreate<AchieveMgr>("AchieveMgr");
    Recreate<GalleryTips>("GalleryTips");
    // Completed achievements and a fully found gallery reach the stage model.
    AchieveMgr::m_sSingleton->setCompleteAchievementCallback([](bool now) {
        // Looked up on each call instead of captured, so a dropped or recreated stage model leaves
        // no stale pointer in the callback.
        if (CStageInfoMgr* stage = CStageInfoMgr::m_sSingleton) stage->CompleteAchievement(now);
    });
    AchieveMgr::m_sSingleton->setAchievementRecordCallback([](int16_t id) {
        if (GameLoginMgr* login = GameLoginMgr::m_sSingleton) login->SetAchievementRecord(id);
    });
    GalleryTips::m_sSingleton->setEmbeddedAchieveCallback([](short index) {
        if (CStageInfoMgr* stage = CStageInfoMgr::m_sSingleton) stage->CalcEmbeddedAchieve(index);
    });
    CGameRecord* record = CGameRecord::getInstance();
    record->CloudLoad();
    record->UpdateStageInfo(true);
    engine::log("boot: player record cloud load and stage info (snapshot of stage %d)", record->instantSnapStage());
    LoadFonts();
    AddMessageBox();
    Recreate<GameStageStatisMgr>("GameStageStatisMgr");
    RecreateVideoCaptions();
    GameSetup::setVolume(20);
    GameSetup::setVolume(21);
    GameSetup::setVolume(22);
    engine::log("boot: volumes applied (music %d, sound effects %d, 3D sound %s)", GameSetup::volumeFor(20),
                GameSetup::volumeFor(21),
                sys_flags::sound3DOff.on(CGameRecord::getInstance()->getSysSave()->sysFlags) ? "off" : "on");
    // BaseDealloc() touches no member of this task, so the manager can call it after the task is
    // gone.
    if (CCZanTaskManager* m = CCZanTaskManager::m_pManager) m->SetTeardownHook(&LowLevelTask::BaseDealloc);
    SetMousetrailState(false);
    return true;
}

void LowLevelTask::AddMessageBox() {
    Add("UiCommonMsgBox", nullptr, 0, nullptr, kMsgBoxZOrder);
    engine::log("boot: message box \"UiCommonMsgBox\" queued");
}

void LowLevelTask::FrameProcess(float dt) {
    if (CFileManagerLight* fm = Files()) fm->ReadSystemVsync();
    if (SoundEnvelope* sound = SoundEnvelope::m_sSingleton) sound->Vsync();
    GameLoginMgr::Instance()->GameUpdate(dt);
    if (TcpProtocolMgr* tcp = TcpProtocolMgr::m_sSingleton) tcp->UpdateStep();
    // The flag is cleared first because UnZipVideos() sets it again when queueing fails once more.
    // The step bits have not moved, so the same request is repeated, at most once a frame, and
    // each try counts towards kMaxVideoAttempts.
    if (m_bVideoRetry) {
        m_bVideoRetry = false;
        UnZipVideos(0, nullptr, 0);
    }
    QuitTips(dt);
}

// First teardown step. The sound, Lua, language table, player record and crash record are left for
// BaseDealloc(). AchieveMgr and GalleryTips go ahead of CStageInfoMgr, which their callbacks
// report to.
void LowLevelTask::Release() {
    CancelFileTasks();
    Drop<AchieveMgr>("AchieveMgr");
    Drop<GalleryTips>("GalleryTips");
    Drop<CStageInfoMgr>("CStageInfoMgr");
    if (GameLoginMgr::m_sSingleton) {
        GameLoginMgr::Release();
        engine::log("teardown: GameLoginMgr");
    }
    Drop<TcpProtocolMgr>("TcpProtocolMgr");
    DropVideoCaptions();
    Drop<GameStageStatisMgr>("GameStageStatisMgr");
    Drop<GlobalInitConfig>("GlobalInitConfig");
}

void LowLevelTask::BaseDealloc() {
    if (SoundEnvelope* sound = SoundEnvelope::m_sSingleton) {
        // The mixer thread has to be joined before the object it works on is deleted below.
        sound->Destroy();
        engine::log("teardown: sound stopped (mixer thread joined)");
    }
    Drop<SoundEnvelope>("SoundEnvelope");
    Drop<LuaExecuteMgr>("LuaExecuteMgr");
    Drop<CLanguageWord>("CLanguageWord");
    Drop<CGameRecord>("CGameRecord");
    Drop<CCrashException>("CCrashException");
    NewFileReadSLK::OptimizeReleaseAll();
    engine::log("teardown: resident tables released");
}

// ---------------------------------------------------------------------------------------------
// Start-up stages

void LowLevelTask::DelayInit() {
    // The boot state is 1 after Initialize(), 2 once this method has run and 0 after
    // MandatoryClean(). A repeated call therefore does nothing until a clean.
    if (m_nBootState == 2) return;
    // Puts back the message box and captions that MandatoryClean() removed. The video job is not
    // started again on this path.
    if (m_nBootState == 0) {
        LoadFonts();
        AddMessageBox();
        RecreateVideoCaptions();
    }
    AchieveMgr::getInstance()->readTexts();
    if (m_nBootState == 1) {
        m_sVideoAttempts = 0;
        m_wVideoProgress = 0;
        // The low three bits hold the index of the video in hand, and bits 3 to 7 hold one request
        // per video. 0x08 asks for video 0 and has index 0.
        m_wVideoRequest = 0x08;
        m_bVideoRetry = false;
        engine::log("videos: copy job starts with \"%s\"", kVideos[0].name);
        UnZipVideos(0, nullptr, 0);
        bool allGoals = true;
        if (CGameRecord* record = CGameRecord::m_sSingleton) {
            // Stages 2 to 7 must each have all three low goal bits set; a mask of 5 in one of them
            // is enough to hold the extra video back.
            for (int stage = 2; stage <= 7; ++stage)
                if ((record->getSysSave()->evalutions[stage].goalMask & 7) != 7) allGoals = false;
        } else {
            allGoals = false;
        }
        // Bit 6 is row 3, "destiny_good.". The request word goes from 0x08 to 0x48, and the video
        // waits its turn behind the opening.
        if (allGoals) CombineVideos(false, 6);
    }
    m_nBootState = 2;
}

void LowLevelTask::MandatoryClean(bool) {
    Remove("UiCommonMsgBox");
    DropVideoCaptions();
    NewFileReadSLK::OptimizeReleaseAll();
    // State 0 makes the next DelayInit() rebuild what was removed here.
    m_nBootState = 0;
}

void LowLevelTask::LoadFonts() {
    UtilUI::setCurrentFontSys("");
    // Without a language table the choice falls to English, which uses the default font below.
    const unsigned language = CLanguageWord::m_sSingleton ? CLanguageWord::m_sSingleton->curLanguage : eLangEN;
    const char* font = "fonts/SourceHanSans-Normal.otf";
    if (language == eLangCHS || language == eLangCHT) font = "fonts/NotoSansHans-DemiLight.otf";
    else if (language == eLangTR || language == eLangPL) font = "fonts/NotoSerif-Regular.ttf";
    // The font is named by its path; the read only checks that the package holds it, and its
    // buffer stays the file manager's (the read is closed without taking it).
    bool found = false;
    if (CFileManagerLight* fm = Files()) {
        SyncRead read = fm->ReadFileSyncGuarded(font, nullptr, 0, 0, 0);
        found = static_cast<bool>(read);
    }
    // The font is set even when the check did not find it; a missing file only shows in the log.
    UtilUI::setCurrentFontTTF(font);
    engine::log("boot: font %s%s", font, found ? "" : " (missing from the package)");
}

// ---------------------------------------------------------------------------------------------
// The video job

uint32_t LowLevelTask::VideoSize(int index) {
    if (index < 0 || index >= kVideoCount) return 0;
    // A comma-separated list in the configuration overrides the table: with "100,200,300", index 1
    // gives 200. A list that is too short, or an entry that does not begin with a number, falls
    // back to shippedSize.
    if (GlobalInitConfig* config = GlobalInitConfig::m_sSingleton) {
        std::string list = config->getStr(kVideoSizesKey, "");
        if (!list.empty()) {
            std::stringstream ss(list);
            std::string item;
            for (int i = 0; std::getline(ss, item, ','); ++i) {
                if (i != index) continue;
                char* end = nullptr;
                unsigned long v = std::strtoul(item.c_str(), &end, 10);
                if (end != item.c_str() && v <= 0xFFFFFFFFul) return uint32_t(v);
                break;
            }
        }
    }
    return kVideos[index].shippedSize;
}

// Works in place and keeps the length, which is why a cached copy can still be checked against
// VideoSize(). The size test keeps the unsigned subtraction from wrapping, and memmove allows the
// two ranges to overlap. The random words are written last, over the start of the bytes just
// moved.
bool LowLevelTask::ScrambleVideoHead(unsigned char* data, unsigned size) {
    if (!data || size <= kHeadDistance) return false;
    std::memmove(data, data + (size - kHeadDistance), kHeadSize);
    for (unsigned i = 0; i < kHeadWords; ++i) {
        const uint16_t word = uint16_t(PlatRangeRand(32767));
        std::memcpy(data + 2 * i, &word, sizeof word);
    }
    return true;
}

// Writes the index of the lowest waiting request into the low three bits: 0x50 has requests 1 and
// 3 and becomes 0x51. With no request waiting the index is left at 0.
void LowLevelTask::PutLowestRequest() {
    m_wVideoRequest &= uint16_t(~7u);
    for (int i = 0; i < kVideoCount; ++i) {
        if (m_wVideoRequest & (0x08u << i)) {
            m_wVideoRequest |= uint16_t(i);
            return;
        }
    }
}

// Bits 3 to 7 add a request, so 4 asks for "map06_end.". Zero or a negative number adds none and
// only lets waiting requests start.
void LowLevelTask::CombineVideos(bool noStart, int16_t bitNumber) {
    if (bitNumber >= 1 && (bitNumber < 3 || bitNumber > 7)) {
        engine::log("videos: request bit %d refused (3 to 7 name the videos)", bitNumber);
        return;
    }
    // A job that is not running is started by any request without the no-start flag, also when
    // an earlier no-start request left requests waiting.
    const bool idle = !VideoJobRunning();
    if (bitNumber >= 1) m_wVideoRequest |= uint16_t(1u << bitNumber);
    // A nonzero index names the video in hand and must not change while its read or write is under
    // way. With video 0 in hand the choice is made again, but its own bit is the lowest, so the
    // index stays 0. Finished videos are taken out of the requests first and are not copied twice.
    if ((m_wVideoRequest & 7) == 0) {
        m_wVideoRequest &= uint16_t(~(m_wVideoProgress & 0xF8));
        PutLowestRequest();
    }
    if (idle && !noStart && (m_wVideoRequest & 0xF8)) UnZipVideos(0, nullptr, 0);
}

// Ends the current video and picks the next. With request 0x48 and video 0 finished, the request
// drops to 0x40 and becomes 0x43, index 3. A video that failed has no finished bit, so its request
// stays and it is tried again, until the attempt limit ends the job.
bool LowLevelTask::NextVideo() {
    m_wVideoProgress &= uint16_t(~7u);
    m_wVideoRequest &= uint16_t(~(m_wVideoProgress & 0xF8));
    m_wVideoRequest &= uint16_t(~7u);
    if ((m_wVideoRequest & 0xF8) == 0) {
        engine::log("videos: every requested copy is ready");
        return false;
    }
    PutLowestRequest();
    return true;
}

// Runs the job until it has to wait for a file operation. The low three bits of m_wVideoProgress
// are the step: 0 nothing started, 1 cache read, 3 pack read, 7 cache write; bits 3 to 7 mark
// finished videos. A jobId of 0 means a start, a retry or a failed operation.
void LowLevelTask::UnZipVideos(uint32_t jobId, void* data, uint32_t size) {
    // Whatever path this step takes, a buffer it does not hand to a write is freed.
    FreeBuffer buffer(data, std::free);
    // Counts calls, not videos: each completion and retry uses one up. A video copied from the
    // pack takes three completions: the cache read, the pack read and the write. Past the limit
    // every request is dropped, but the finished bits are kept.
    if (++m_sVideoAttempts > kMaxVideoAttempts) {
        m_wVideoRequest = 0;
        m_wVideoProgress &= uint16_t(~7u);
        m_bVideoRetry = false;
        DebugInfo("video unzip failed!");
        return;
    }
    if ((m_wVideoRequest & 0xF8) == 0) return;
    CFileManagerLight* fm = Files();
    if (!fm) return;

    // Goes round again only when a video has ended and another is waiting, so the next cache read
    // is queued in the same call.
    for (;;) {
        const int index = m_wVideoRequest & 7;
        if (index >= kVideoCount) {  // cannot happen: the index comes from a request bit
            m_wVideoRequest &= uint16_t(~7u);
            PutLowestRequest();
            continue;
        }
        const VideoInfo& v = kVideos[index];
        switch (m_wVideoProgress & 7) {
            case 0: {
                const unsigned id = fm->ReadCacheAsync(v.cacheName, nullptr, this, 0, 0, 0, 0);
                // An id of 0 means nothing was queued and no completion will come, so the next
                // frame has to retry.
                if (!id) {
                    m_bVideoRetry = true;
                    return;
                }
                m_dwJobId = id;
                m_wVideoProgress |= 1;
                return;
            }
            case 1: {
                // A cached copy counts as finished when its length matches exactly. A failed read
                // arrives with jobId 0 and falls through to the pack read, as does a copy of
                // another size.
                if (jobId != 0 && jobId == m_dwJobId) {
                    // Only the length was needed, so the whole video is freed before another read
                    // can be queued.
                    buffer.reset();
                    if (size == VideoSize(index)) {
                        m_wVideoProgress |= uint16_t(0x08u << index);
                        engine::log("videos: \"%s\" cache copy ready (%u bytes)", v.name, size);
                        if (!NextVideo()) return;
                        jobId = 0;
                        continue;
                    }
                    DebugInfo("video size changed!");
                }
                const unsigned id = fm->ReadFileAsync(v.packPath, nullptr, this, 0, 0, 0, true);
                if (!id) {
                    m_bVideoRetry = true;
                    return;
                }
                m_dwJobId = id;
                m_wVideoProgress |= 2;
                return;
            }
            case 3: {
                // The buffer is tested as well as the id, since the data has to be changed and
                // written.
                if (jobId != 0 && jobId == m_dwJobId && buffer) {
                    if (!ScrambleVideoHead(static_cast<unsigned char*>(buffer.get()), size)) {
                        engine::log("videos: \"%s\" is %u bytes, too short for its head; copy failed", v.name, size);
                    } else {
                        // The file manager owns the data from the call on, whatever happens.
                        const unsigned id = fm->WriteCacheAsyncAuto(v.cacheName, buffer.release(), size, this, 0, -1);
                        if (id) {
                            m_dwJobId = id;
                            m_wVideoProgress |= 4;
                            return;
                        }
                        engine::log("videos: the write of \"%s\" could not be queued", v.cacheName);
                    }
                } else {
                    engine::log("videos: reading %s failed", v.packPath);
                }
                // Frees a video that was too short; after release() the holder is already empty.
                buffer.reset();
                if (!NextVideo()) return;
                jobId = 0;
                continue;
            }
            case 7:
                // The finished bit is set only once the write is confirmed, so a failed write
                // leaves the request in place for another try.
                if (jobId != 0 && jobId == m_dwJobId) {
                    m_wVideoProgress |= uint16_t(0x08u << index);
                    engine::log("videos: \"%s\" copied to the cache (%s)", v.name, v.cacheName);
                } else {
                    engine::log("videos: writing %s failed", v.cacheName);
                }
                if (!NextVideo()) return;
                jobId = 0;
                continue;
            default: return;
        }
    }
}

// Turns a file result into a job step. A finished write passes null, because the file manager owns
// that data and UnZipVideos() would free it. Failures are passed as job 0, which matches no queued
// operation.
void LowLevelTask::IOFinish(IO_OPERATION_RESULT result, unsigned taskId, void* data, unsigned size) {
    if (result == IO_READ_DONE || result == IO_WRITE_DONE) {
        UnZipVideos(taskId, result == IO_READ_DONE ? data : nullptr, size);
        return;
    }
    UnZipVideos(0, nullptr, 0);
}

// ---------------------------------------------------------------------------------------------
// Snapshot and quit prompt

bool LowLevelTask::InstantSave() {
    CGameRecord* record = CGameRecord::m_sSingleton;
    // The background callback takes false as no snapshot, the same answer as when no stage is in
    // play.
    if (!record) return false;
    BootSnapshotStage stage;
    int packError = 0;
    const instant_save::TakeResult r = instant_save::take(*record, stage, &packError);
    switch (r) {
        // Nothing was due, so the result only says whether a stage is in play. The outcomes below
        // return true even when the write failed, so true does not mean a snapshot exists.
        case instant_save::TakeResult::NotDue: return stage.playSceneExists();
        case instant_save::TakeResult::Written: break;
        case instant_save::TakeResult::PackFailed:
            DebugInfo(("instant save failed: " + std::to_string(packError) + "!").c_str());
            break;
        case instant_save::TakeResult::Refused:
        case instant_save::TakeResult::WriteFailed: engine::log("stage snapshot not written"); break;
    }
    return true;
}

// One method with two uses: a negative value opens the prompt, and a frame time from
// FrameProcess() advances it.
void LowLevelTask::QuitTips(float x) {
    if (x < 0.f) {
        // A further close event while the prompt is counting does not restart the timer.
        if (s_fQuitTimer > 0.f) return;
        s_fQuitTimer = kQuitStart;
        UiCommonMsgBox::showGameEndImg();
        engine::log("quit: the end-of-game picture is shown");
        return;
    }
    if (s_fQuitTimer < 0.f) return;
    s_fQuitTimer += x;
    if (s_fQuitTimer > kQuitEnd) {
        engine::log("quit: the director ends");
        engine::Director::getInstance()->end();
    }
}

// Static entry that finds the boot task by name; before the manager or the task exists, the event
// is dropped.
void LowLevelTask::onAndroidCloseEvent() {
    CCZanTaskManager* m = CCZanTaskManager::m_pManager;
    if (!m) return;
    if (auto* t = dynamic_cast<LowLevelTask*>(m->GetUniqueTaskByName("LowLevelTask"))) t->QuitTips(-1.f);
}
