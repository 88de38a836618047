#pragma once
// Stand-ins of the areas the start-up and the boot task call but that are not built yet: the
// packet and login managers, the stage hub with its controller (with what the stage model calls
// of them: the game tick, the pending guide tip and the newspaper reports),
// and the scene tasks "GameStartScene", "StageSelect" and "ScenePlayStage".
//
// Each class holds only what the start-up and the boot task call of it, and does nothing beyond
// what is said beside it: NOT BUILT YET. The area that builds a class replaces it here (and moves
// it to its own folder); its callers stay as they are.
//
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "Common/PlatClock.h"
#include "Common/TSingleton.h"
#include "Frame/ZanTask.h"
#include "Scene/GameSetup.h"
#include "Scene/SceneFlow.h"
#include "engine/Log.h"

namespace pelmobile {
struct City_Serialize_Infos;
}
class VillagerBase;

// ---- the packet manager: NOT BUILT YET ---------------------------------------------------------
class TcpProtocolMgr : public TSingleton<TcpProtocolMgr> {
public:
    TcpProtocolMgr();
    ~TcpProtocolMgr();
    // The per-frame step (connection housekeeping, sending, receiving, the connector's pump):
    // nothing yet.
    void UpdateStep() {}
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

// ---- the stage controller and the stage hub: NOT BUILT YET -------------------------------------
// A newspaper report of the stage controller, with the fields the stage model and the HUD read.
struct TABLOID_INFO {
    int32_t newsID = 0;
    int16_t limitKill = 0;
    int32_t limitTime = 0;
    std::set<int32_t> limitMutual;
    std::set<int32_t> noticeMutual;
    std::string paperPic;
    std::string text;
    int32_t effectTime = 0;
    int32_t cooldown = 0;
    uint16_t state = 0;
    uint32_t endTime = 0;
    int16_t sumup = 0;
    std::vector<int32_t> killTimes;
};

class BattleRecord {
public:
    // The newspaper report of an id: none yet (the controller holds no reports).
    TABLOID_INFO* FindTabloId(int32_t id) { return nullptr; }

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
    // The game time in ms: the platform tick, with nothing paused yet (it counts from the boot's
    // _PlatTickInit, so it can be 0).
    static uint32_t getGameTick() { return _PlatTickCount(); }
    // Makes a first-time guide tip the pending tip: only logged yet.
    void JackarooTipProcess(VillagerBase* source, int16_t tip) {
        engine::log("CityMgr (not built yet): guide tip %d not shown", int(tip));
    }
    // Fills the snapshot's root record from every stage manager; false: it cannot yet.
    bool Serialization(pelmobile::City_Serialize_Infos* root) { return false; }

private:
    BattleRecord m_battle;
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

class CCZanTaskManager;
// The start-up's tasks by name (the tasks above, the boot task, the fade cover, the developer
// test tasks and the shared message box), registered directly after the replay of the static registrations: the replay
// happens once a process, and a second launch in one process (the tests) needs them again. Also
// what pulls their files into the link. Returns how many there are.
size_t RegisterStartupTasks(CCZanTaskManager* manager);
