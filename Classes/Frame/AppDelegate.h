#pragma once
// The application object: the engine's launch, background and foreground callbacks.
//
// Launch: the pack layer (file manager and its thread, archives, pack index), the player record,
// the window's design resolution 1280 x 720 with the fixed-width policy (the visible height
// follows the screen's aspect ratio), frames of 1/60 s, the engine options, then the task manager
// with the replayed task registrations, the fade cover "CommonFadeScene", the boot task
// "LowLevelTask" (priority -97, z-order 4) and the title scene "GameStartScene", run as the
// director's scene. The first frame creates them in that order.
//
// Background: all sound paused at once, the stage snapshot (when a stage is in play), the frame
// loop stopped, the simple audio engine's music paused. Before the boot task exists there is no
// sound to pause and no stage: only the frame loop and the music are stopped. Foreground undoes
// it and records the foreground time.
#include <cstddef>

#include "engine/Application.h"
#include "engine/Types.h"

class CCZanTaskManager;

enum eRotateType { eRotateNone = 0, eRotateSwap = 1 };

class AppDelegate : public engine::Application {
public:
    static constexpr float kDesignWidth = 1280.f;
    static constexpr float kDesignHeight = 720.f;
    static constexpr const char* kWindowTitle = "Quillmere Rising";
    // Below this total memory (as the Java side reports it) pictures load compressed.
    static constexpr unsigned kSmallMemory = 769;

    AppDelegate() = default;
    ~AppDelegate() override;

    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
    // The engine's optimisation switches.
    void init_opt();

    // The screen size of a device type (0 to 24; 1, 17 and the types without a row give 960 x
    // 1280), width and height swapped with rotate 1; (0, 0) outside 0 to 24.
    static engine::Size getFrameSizeByDevice(int type, eRotateType rotate);
};

// The start-up's tasks by name (the scene tasks, the boot task, the fade cover, the developer
// test tasks and the shared message box), registered directly after the replay of the static
// registrations: the replay happens once a process, and a second launch in one process (the
// tests) needs them again. Also what pulls their files into the link. Returns how many there are.
size_t RegisterStartupTasks(CCZanTaskManager* manager);
