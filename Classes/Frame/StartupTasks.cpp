/*
 * Ties eight task names to the functions that create the tasks by handing each pair of a fixed
 * table to the task manager, and returns the number of pairs handed over. The manager is used
 * without a null check, so it has to exist before the call.
 */
#include "Frame/AppDelegate.h"

#include "Task/CCZanTaskManager.h"

// The registrations, in the order the task classes register.
CCZanTask* create_ScenePlayStage(const char* name, const char* identity);
CCZanTask* create_GameStartScene(const char* name, const char* identity);
CCZanTask* create_StageSelect(const char* name, const char* identity);
CCZanTask* create_LowLevelTask(const char* name, const char* identity);
CCZanTask* create_CommonFadeScene(const char* name, const char* identity);
CCZanTask* create_TaskAddiTest(const char* name, const char* identity);
CCZanTask* create_FileLibTest(const char* name, const char* identity);
CCZanTask* create_UiCommonMsgBox(const char* name, const char* identity);

size_t RegisterStartupTasks(CCZanTaskManager* manager) {
    // Static, and the names are string literals, so the name pointers stay valid after the return.
    static const struct {
        const char* name;
        ZanTaskCreateFunc create;
    } tasks[] = {
        {"ScenePlayStage", create_ScenePlayStage},   {"StageSelect", create_StageSelect},
        {"GameStartScene", create_GameStartScene},   {"LowLevelTask", create_LowLevelTask},
        {"TaskAddiTest", create_TaskAddiTest},       {"FileLibTest", create_FileLibTest},
        {"CommonFadeScene", create_CommonFadeScene}, {"UiCommonMsgBox", create_UiCommonMsgBox},
    };
    for (const auto& t : tasks) manager->SetTaskNameCreator(t.name, t.create);
    // Taken from the table itself, so a new entry is counted without another edit.
    return sizeof tasks / sizeof tasks[0];
}
