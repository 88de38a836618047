#pragma once
// The action manager that every map-object action runs on, apart from the engine's own: the play
// scene gives it to the render node of every scripted object and advances it itself, in the
// sub-steps of the stage step, so moves run at the stage's speed and stand still while the stage
// is not stepped. The manager is reference counted: nodes that were given it keep it alive, so a
// node of a stage being replaced never points at a deleted manager.
#include "engine/ActionManager.h"

class ActionCoreMgr {
public:
    // Made on first use, without a manager.
    static ActionCoreMgr* getInstance();
    // Drops the manager and the instance; nothing without an instance.
    static void destoryInstance();
    static bool hasInstance() { return s_instance != nullptr; }

    // A new manager (the old one, if any, is let go first).
    bool init();
    // Advances the manager; nothing without one.
    void update(float dt);
    // Removes every action; nothing without a manager.
    void clean();
    // Stops every action and lets go of the manager; the instance stays.
    void release();
    engine::ActionManager* getActionManager() const { return _actionManager; }

private:
    ActionCoreMgr() = default;
    ~ActionCoreMgr();
    ActionCoreMgr(const ActionCoreMgr&) = delete;
    ActionCoreMgr& operator=(const ActionCoreMgr&) = delete;

    static ActionCoreMgr* s_instance;
    engine::ActionManager* _actionManager = nullptr;
};
