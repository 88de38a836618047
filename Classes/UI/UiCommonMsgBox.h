#pragma once
// The task "UiCommonMsgBox": the home of the shared message box, the loading panel and the
// end-of-game picture panel ("game_field/ui/msgBox/gameEnd.ExportJson"). The boot task adds it
// under itself (priority 0, z-order 3); screens reach the box through get().
//
// Main thread only.
#include "Task/ZanTask.h"

class UIMsgBox;
class UILoadingPanel;
namespace engine::ui {
class Widget;
}

class UiCommonMsgBox : public CCZanTask {
public:
    static constexpr const char* kTaskName = "UiCommonMsgBox";
    static constexpr const char* kGameEndLayout = "game_field/ui/msgBox/gameEnd.ExportJson";

    UiCommonMsgBox();
    ~UiCommonMsgBox() override;
    bool Initialize() override;

    // The task's box, or null while there is no such task.
    static UIMsgBox* get();
    static UILoadingPanel* getLoading();
    // The running task, or null.
    static UiCommonMsgBox* getTask();
    // Shows the full-screen end picture (built on first use).
    static void showGameEndImg();

    UIMsgBox* GetBox() const { return _box; }
    UILoadingPanel* GetLoading() const { return _loading; }
    engine::ui::Widget* GetGameEndPanel() const { return _gameEnd; }
    void ShowGameEnd();

private:
    UIMsgBox* _box = nullptr;
    UILoadingPanel* _loading = nullptr;
    engine::ui::Widget* _gameEnd = nullptr;
};

extern CCZanTask* create_UiCommonMsgBox(const char* name, const char* identity);
