/*
 * Hands over from one scene to a named task, and plays one video with an action at its end; both
 * take their parameters from a user object that travels with the add command. The relay is done in
 * a single frame. The video task does its work in Initialize and then only reacts to player
 * events. The head of the cache copy has to be written before playback starts, and the destructor
 * scrambles the same file, so m_videoName must not change in between. m_bFinished and m_bExited
 * together decide whether the end action may still run.
 */
#include "Scene/SceneFlow.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "Common/PlatRandom.h"
#include "Record/GameRecord.h"
#include "Scene/SceneUtil.h"
#include "Stream/FileManagerLight.h"
#include "Stream/FileUtilsPack.h"
#include "Task/CCZanTaskManager.h"
#include "UI/UiCustomVideoPlayer.h"
#include "engine/Device.h"
#include "engine/Log.h"

DoubleWhirlTask* DoubleWhirlTask::create(const std::string& taskName) { return new DoubleWhirlTask(taskName); }

VideoDada* VideoDada::create(const std::string& videoName, bool skipHidden, std::function<void()> endAction) {
    auto* v = new VideoDada();
    v->m_videoName = videoName;
    v->m_bSkipHidden = skipHidden;
    v->m_endAction = std::move(endAction);
    return v;
}

// ---- the relay ----

void ReloadScene::FrameProcess(float dt) {
    if (m_bRelayed) return;
    // Set before any other work, as a second pass would release the user object again and add the
    // task twice.
    m_bRelayed = true;
    auto* whirl = dynamic_cast<DoubleWhirlTask*>(getUserObject());
    if (!whirl) {
        engine::log("ReloadScene: no task to relay");
        Terminate();
        return;
    }
    const std::string name = whirl->getTaskName();
    whirl->release();  // the creator's reference; the node keeps its own
    engine::log("ReloadScene: relays \"%s\"", name.c_str());
    Add(name.c_str(), nullptr, 0, nullptr, 0);
    Terminate();
}

// ---- the video task ----

ZAN_TASK_REGISTER(ReloadScene, "ReloadScene");
ZAN_TASK_REGISTER(StartUpScene, "StartUpScene");

CCZanTask* StartUpScene::create_StartUpScene(const char* name, const char* identity) {
    // The leading :: picks the free factory; unqualified, the name would find this member and
    // recurse without end.
    return ::create_StartUpScene(name, identity);
}

float StartUpScene::VideoVolume(uint64_t flags) {
    if (sys_flags::musicMuted.on(flags)) return 0.f;
    return float(sys_flags::musicLevel.get(flags)) / 10.f;
}

// With word 1.2, ids 1.2 and 1.1995 skip the video and 1.19 does not. Text that does not start
// with a number reads as 0, so any id above 0 then skips.
bool StartUpScene::VersionSkipsVideo(double versionId, const std::string& word44) {
    const double word = std::strtod(word44.c_str(), nullptr);
    return versionId > 0 && versionId - word > -0.001;
}

bool StartUpScene::Initialize() {
    initUI();
    return true;
}

void StartUpScene::initUI() {
    if (auto* dada = dynamic_cast<VideoDada*>(getUserObject())) {
        m_videoName = dada->m_videoName;
        m_bSkipHidden = dada->m_bSkipHidden;
        m_endAction = dada->m_endAction;
        dada->release();  // the creator's reference; the node keeps its own
    }
    const std::string word44 = scene_util::Word(44);
    const double version = engine::Device::getCurrentVersionId();
    if (VersionSkipsVideo(version, word44)) {
        engine::log("StartUpScene: version %g reaches \"%s\", video \"%s\" skipped", version, word44.c_str(),
                    m_videoName.c_str());
        // Runs the end action from inside Initialize, with m_pVideoPlayer still null.
        finish();
        return;
    }

    m_pVideoPlayer = UiCustomVideoPlayer::create();
    m_pVideoPlayer->setVideoEventListener(
        [this](engine::Ref* sender, int event) { handleVideoPlayerEvent(sender, event); });

    CFileManagerLight* fm = CCFileUtilsPack::subFileSys();
    if (fm) {
        // The name brings its own dot: "opening." gives "opening.mp4" here and "opening.bin" for
        // the cache copy.
        const std::string packed = std::string(kVideoFolder) + m_videoName + "mp4";
        void* head = nullptr;
        const unsigned got = fm->ReadFileSyncGuarded(packed.c_str(), nullptr, 0, kHeadBytes, 0).Take(&head);
        if (head && got > 0) {
            // Only the bytes read go back: a short read never writes past them.
            const bool ok = writeHead(head, got);
            engine::log("StartUpScene: head of \"%sbin\" %s (%u bytes)", m_videoName.c_str(),
                        ok ? "restored" : "not restored", got);
        } else {
            engine::log("StartUpScene: packaged head of \"%s\" not read, plays as it is", packed.c_str());
        }
        // Frees the buffer after either branch; a null head is allowed.
        std::free(head);
    }
    const std::string path = std::string(fm ? fm->getWritePath() : "") + m_videoName + "bin";
    m_pVideoPlayer->setFilePath(path);
    const uint64_t flags = CGameRecord::m_sSingleton ? CGameRecord::m_sSingleton->getSysSave()->sysFlags : 0;
    m_pVideoPlayer->setAudioVolume(VideoVolume(flags));
    m_pVideoPlayer->play();
    m_pVideoPlayer->setSkipVisible(!m_bSkipHidden);
    addChild(m_pVideoPlayer);
}

bool StartUpScene::writeHead(void* data, unsigned size) {
    CFileManagerLight* fm = CCFileUtilsPack::subFileSys();
    if (!fm || m_videoName.empty()) return false;
    const std::string cache = m_videoName + "bin";
    return fm->WriteCacheSync(cache.c_str(), data, size, 0, 0) != 0;
}

void StartUpScene::finish() {
    if (m_bFinished || m_bExited) return;
    // Set before the action runs, so an event raised by the action cannot run it a second time.
    // Nothing here may touch a member after the action() call, as the task can be gone by then.
    m_bFinished = true;
    if (m_endAction) {
        // A copy: the action may remove this task.
        std::function<void()> action = m_endAction;
        action();
    }
}

void StartUpScene::handleVideoPlayerEvent(engine::Ref* sender, int event) {
    switch (event) {
        case 2:
        case 3: finish(); break;
        case 4:
            // Stopping does not finish the task by itself: the end action waits for event 2 or 3.
            if (!m_bSkipHidden && m_pVideoPlayer) m_pVideoPlayer->stop();
            break;
        default: break;
    }
}

StartUpScene::~StartUpScene() {
    // Detached first, because the listener holds a bare this and the player could otherwise still
    // call into the destroyed task.
    if (m_pVideoPlayer) m_pVideoPlayer->setVideoEventListener(nullptr);
    if (!m_videoName.empty()) {
        // The cache copy is unplayable again while no video task uses it.
        std::vector<uint16_t> words(kHeadBytes / 2);
        for (uint16_t& w : words) w = uint16_t(PlatRangeRand(0x7fff));
        writeHead(words.data(), kHeadBytes);
    }
    m_endAction = nullptr;
}

size_t RegisterSceneTasks(CCZanTaskManager* manager) {
    manager->SetTaskNameCreator("ReloadScene", create_ReloadScene);
    manager->SetTaskNameCreator("StartUpScene", create_StartUpScene);
    // Written by hand, so it has to follow the number of registrations above.
    return 2;
}
