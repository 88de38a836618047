#pragma once
// The scene flow's two tasks and their user objects.
//
// "ReloadScene" (ReloadScene, a scene): a one-frame relay. Its user object is a DoubleWhirlTask
// naming the task to start; on its first frame it gives up the creator's reference of that
// object, adds the named task below itself (a scene lands on the manager in any case) and
// terminates itself. It does not fade.
//
// "StartUpScene" (StartUpScene, a task below whoever adds it): plays one full-screen video. Its
// user object is a VideoDada (name such as "opening.", skip hidden, end action). At creation the
// head of the cache copy (write path + name + "bin") is restored from the first 32 KB of the
// packaged "game_field/video/" + name + "mp4", the player is made, given the cache copy and the
// music volume of the settings word (0 while muted, else level / 10), started and added. A device
// version id above 0 that reaches the number of language word 44 (within 0.001) skips the video:
// the end action runs at once and no player is made. The end action runs once, at the first stop
// or completion, and never after the task has left the scene; the creator's end action removes
// the task. Event 4 of the platform view stops the video unless skip is hidden. At destruction
// the cache copy's head is overwritten with 32 KB of random words again.
//
// User objects: the creator makes one with one reference of its own (create()), hands it to the
// add command and does not release it; the receiving task gives that reference up when it first
// reads the object, so the object lives exactly as long as the receiving task.
//
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "Task/ZanTask.h"
#include "engine/Ref.h"

class CCZanTaskManager;
class UiCustomVideoPlayer;

class DoubleWhirlTask : public engine::Ref {
public:
    // A new object with one reference, the creator's.
    static DoubleWhirlTask* create(const std::string& taskName);
    const std::string& getTaskName() const { return m_taskName; }

private:
    explicit DoubleWhirlTask(const std::string& taskName) : m_taskName(taskName) {}
    std::string m_taskName;
};

class VideoDada : public engine::Ref {
public:
    // A new object with one reference, the creator's.
    static VideoDada* create(const std::string& videoName, bool skipHidden, std::function<void()> endAction);

    std::string m_videoName;
    bool m_bSkipHidden = false;
    std::function<void()> m_endAction;

private:
    VideoDada() = default;
};

class ReloadScene : public CCZanScene {
public:
    bool Initialize() override { return true; }
    void FrameProcess(float dt) override;

private:
    bool m_bRelayed = false;
};

class StartUpScene : public CCZanTask {
public:
    static constexpr unsigned kHeadBytes = 32768;
    static constexpr const char* kVideoFolder = "game_field/video/";

    ~StartUpScene() override;
    static CCZanTask* create_StartUpScene(const char* name, const char* identity);

    bool Initialize() override;
    void FrameProcess(float dt) override {}
    void End() override { m_bExited = true; }
    void handleVideoPlayerEvent(engine::Ref* sender, int event);

    UiCustomVideoPlayer* GetVideoPlayer() const { return m_pVideoPlayer; }
    bool IsFinished() const { return m_bFinished; }
    bool IsExited() const { return m_bExited; }

    // The volume a video plays at for a settings word: 0 while music is muted, else level / 10.
    static float VideoVolume(uint64_t sysFlags);
    // True when the device's version id skips the videos (see above).
    static bool VersionSkipsVideo(double versionId, const std::string& word44);

private:
    void initUI();
    void finish();
    // Writes the bytes over the head of the cache copy; false when nothing was written.
    bool writeHead(void* data, unsigned size);

    UiCustomVideoPlayer* m_pVideoPlayer = nullptr;
    bool m_bFinished = false;
    bool m_bExited = false;
    bool m_bSkipHidden = false;
    std::function<void()> m_endAction;
    std::string m_videoName;
};

// Registers the scene tasks of this area ("ReloadScene", "StartUpScene") with the manager; the
// start-up calls it after the replay of the static registrations (which happens once a process,
// while a second launch in one process needs them again). Returns how many there are.
size_t RegisterSceneTasks(CCZanTaskManager* manager);
