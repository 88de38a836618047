#pragma once
// LowLevelTask: the root service task, added first at launch under "LowLevelTask" (update
// priority -97, z-order 4) and alive for the whole run.
//
// - Initialize brings up the game's singletons in one fixed order (each: delete the old instance,
//   construct a new one that registers itself), loads the fonts of the current language, adds the
//   shared message box "UiCommonMsgBox" under itself (z-order 3), applies the saved volumes and
//   installs the task manager's teardown hook BaseDealloc.
// - FrameProcess pumps, every frame: completed file tasks, the mixer's main-thread pass, the login
//   manager, the packet manager and the quit prompt.
// - The video job keeps a copy of each of the five cut-scene videos in the user's cache, with a
//   scrambled head, one video at a time through asynchronous reads and writes.
// - InstantSave writes the stage snapshot when the app goes to the background during a stage.
//
// Video job state. Progress bits 0-2 are the step flags of the current video (1 cache read
// issued, 2 packaged read issued, 4 cache write issued); bits 3-7 mark ready copies (bit 3 +
// index). Request bits 3-7 mark videos still to be made ready; request bits 0-2 hold the index of
// the video whose job runs. A cache copy is ready when its size is the video's packaged size; the
// sizes are a setting ("videoSizes" in the global settings table: five sizes in index order,
// separated by ','; the shipped videos' sizes without it).
//
// Main thread only; the file tasks run on the file thread and report to IOFinish on the main
// thread through FrameProcess's delivery pass.
#include <cstdint>

#include "Stream/FileCallback.h"
#include "Task/BootTask.h"
#include "Task/ZanTask.h"

class CFileManagerLight;

class LowLevelTask : public CCZanTask, public CFileCallback, public BootTask {
public:
    static constexpr int kUpdatePriority = -97;
    static constexpr int kZOrder = 4;
    static constexpr int kMsgBoxZOrder = 3;
    static constexpr int kVideoCount = 5;
    static constexpr int kMaxVideoAttempts = 60;
    static constexpr float kQuitStart = 0.1f;
    static constexpr float kQuitEnd = 2.0f;

    // The head scramble of the cache copies, shared with the start-up video scene: the kHeadSize
    // bytes that start kHeadDistance bytes before the end of the video are copied over its first
    // bytes, then its first kHeadWords 16-bit words are overwritten with random values (in the
    // device's byte order). A video must be longer than kHeadDistance bytes.
    static constexpr unsigned kHeadSize = 64;
    static constexpr unsigned kHeadDistance = 128;
    static constexpr unsigned kHeadWords = 16;
    static_assert(kHeadWords * 2 <= kHeadSize && kHeadDistance >= kHeadSize);

    struct VideoInfo {
        const char* name;       // "opening."
        const char* cacheName;  // "opening.bin"
        const char* packPath;   // "game_field/video/opening.mp4"
        uint32_t shippedSize;
    };
    static const VideoInfo kVideos[kVideoCount];
    static constexpr const char* kVideoSizesKey = "videoSizes";
    // The packaged size of a video (the setting, else the shipped size); 0 outside 0..4.
    static uint32_t VideoSize(int index);
    // Scrambles the head of a video in place; false (nothing changed) when it is not longer than
    // kHeadDistance bytes.
    static bool ScrambleVideoHead(unsigned char* data, unsigned size);

    LowLevelTask();
    ~LowLevelTask() override;

    bool Initialize() override;
    void FrameProcess(float dt) override;
    void End() override {}
    void Release() override;

    void DelayInit() override;
    void MandatoryClean(bool unused = false) override;
    void LoadFonts();
    // Requests the video of a request bit (3 to 7; below 1 requests nothing; any other number is
    // refused) and starts the copy job when it is idle, unless noStart is set.
    void CombineVideos(bool noStart, int16_t bitNumber) override;
    bool IsVideoReady() const override { return (m_wVideoRequest & 0xF8) == 0; }
    void UnZipVideos(uint32_t jobId, void* data, uint32_t size);
    // Writes the stage snapshot when a stage is in play and it is due; returns whether a stage was
    // in play (the play scene exists), written or not.
    bool InstantSave();
    void QuitTips(float x);
    static void onAndroidCloseEvent();
    void LoadGlobalUISE() {}
    void UnloadGlobalUISE() {}
    void GM_InstantLoad() {}

    // The task manager's teardown hook.
    static void BaseDealloc();

    void IOFinish(IO_OPERATION_RESULT result, unsigned taskId, void* data, unsigned size) override;
    void IODealThread(unsigned taskId, unsigned argument) override {}

    // ---- state, for the host's trace and the tests ----
    int BootState() const { return m_nBootState; }
    int16_t VideoAttempts() const { return m_sVideoAttempts; }
    uint16_t VideoProgress() const { return m_wVideoProgress; }
    uint16_t VideoRequest() const { return m_wVideoRequest; }
    uint32_t CurrentJobId() const { return m_dwJobId; }
    bool VideoJobRunning() const { return (m_wVideoProgress & 7) != 0 || m_bVideoRetry; }
    static float QuitTimer() { return s_fQuitTimer; }

private:
    // Step 4 of a job step: the next requested video, or idle. True when a video remains.
    bool NextVideo();
    void PutLowestRequest();
    void AddMessageBox();

    int32_t m_nBootState = 0;
    int16_t m_sVideoAttempts = 0;
    uint16_t m_wVideoProgress = 0;
    uint16_t m_wVideoRequest = 0;
    uint32_t m_dwJobId = 0;
    // A file task of the job could not be queued (the task table was full): the job step is tried
    // again on the next frame.
    bool m_bVideoRetry = false;

    static float s_fQuitTimer;
};
