#pragma once
// Stand-ins of the areas the start-up and the boot task call but that are not built yet: the Lua
// script host, the login manager, the stage model, the stage hub with its controller,
// the settings screen's volume call, and the scene tasks "GameStartScene", "StageSelect",
// "ScenePlayStage", "ReloadScene" and "StartUpScene".
//
// Each class holds only what the start-up and the boot task call of it, and does nothing beyond
// what is said beside it: NOT BUILT YET. The area that builds a class replaces it here (and moves
// it to its own folder); its callers stay as they are.
//
// Main thread only.
#include <cstddef>

#include "Common/TSingleton.h"
#include "Frame/ZanTask.h"

namespace pelmobile {
struct City_Serialize_Infos;
}

// ---- the Lua script host: NOT BUILT YET --------------------------------------------------------
// Its construction will prepare the script environment; here it only registers itself.
class LuaExecuteMgr : public TSingleton<LuaExecuteMgr> {
public:
    LuaExecuteMgr();
    ~LuaExecuteMgr();
};

// ---- the login manager: NOT BUILT YET ----------------------------------------------------------
class GameLoginMgr {
public:
    static void CreateInstance();
    // The manager, created on first use.
    static GameLoginMgr* Instance();
    static void Release();
    static GameLoginMgr* m_pInstance;

    virtual ~GameLoginMgr();
    // The per-frame step: nothing yet.
    virtual void GameUpdate(float dt) {}

protected:
    GameLoginMgr();
};

// ---- the stage model: NOT BUILT YET ------------------------------------------------------------
// Its construction reads the stage table "game_field/config/stageInfo.slk" (only to count its
// stages here). No stage is ever current, so no stage is a main-line stage.
class CStageInfoMgr : public TSingleton<CStageInfoMgr> {
public:
    static constexpr const char* kTablePath = "game_field/config/stageInfo.slk";
    CStageInfoMgr();
    ~CStageInfoMgr();
    int StageCount() const { return m_nStages; }
    int GetCurStageId() const { return 0; }
    // True when the current stage is 2 to 7 or 11.
    bool IsMainLineStage() const;

private:
    int m_nStages = 0;
};

// ---- the stage controller and the stage hub: NOT BUILT YET -------------------------------------
class BattleRecord {
public:
    // The camera-restore flag: true from construction (set and cleared by the camera control,
    // which is not built).
    bool getCameraRestore() const { return m_bCameraRestore; }

private:
    bool m_bCameraRestore = true;
};

// Nothing creates the stage hub yet (the play scene will, at a stage's start).
class CityMgr : public TSingleton<CityMgr> {
public:
    CityMgr() { m_sSingleton = this; }
    ~CityMgr() {
        if (m_sSingleton == this) m_sSingleton = nullptr;
    }
    BattleRecord* getBattleRecord() { return &m_battle; }
    // Fills the snapshot's root record from every stage manager; false: it cannot yet.
    bool Serialization(pelmobile::City_Serialize_Infos* root) { return false; }

private:
    BattleRecord m_battle;
};

// ---- the settings screen: NOT BUILT YET --------------------------------------------------------
class GameSetup {
public:
    // Applies a saved sound setting (20 music volume, 21 effects volume, 22 3D sound) to the
    // mixer: nothing yet.
    static void setVolume(int kind);
};

// ---- the scene tasks: NOT BUILT YET ------------------------------------------------------------
// The title scene: its initialisation runs the boot task's second start-up stage (DelayInit).
// It draws nothing yet and stays on screen.
class GameStartScene : public CCZanScene {
public:
    bool Initialize() override;
};

class StageSelect : public CCZanScene {};
class ScenePlayStage : public CCZanScene {};
class ReloadScene : public CCZanScene {};
class UiCustomVideoPlayer;
// The start-up video scene; it holds no video player yet.
class StartUpScene : public CCZanScene {
public:
    UiCustomVideoPlayer* GetVideoPlayer() const { return m_pVideoPlayer; }

private:
    UiCustomVideoPlayer* m_pVideoPlayer = nullptr;
};

class CCZanTaskManager;
// The start-up's tasks by name (the tasks above, the boot task, the fade cover, the developer
// test tasks and the shared message box), registered directly after the replay of the static registrations: the replay
// happens once a process, and a second launch in one process (the tests) needs them again. Also
// what pulls their files into the link. Returns how many there are.
size_t RegisterStartupTasks(CCZanTaskManager* manager);
