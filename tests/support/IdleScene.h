#pragma once
// A screen task that does nothing, installed under another screen's name, for suites that only
// check that one screen asks for the next (the play scene would start a stage).
#include "Task/CCZanTaskManager.h"
#include "Task/ZanTask.h"

namespace test_support {

class IdleScene : public CCZanScene {
public:
    bool Initialize() override { return true; }
};

inline void InstallIdleScene(CCZanTaskManager* manager, const char* name) {
    manager->SetTaskNameCreator(name, [](const char* n, const char* identity) -> CCZanTask* {
        auto* task = new IdleScene();
        task->SetNameIdentity(n, identity);
        return task;
    });
}

}  // namespace test_support
