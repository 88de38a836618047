/*
 * Keeps one message box, one loading panel and one end picture as children of a single task,
 * stacked in that order of need: loading at 1, box at 2, end picture at 3. The static accessors
 * look the task up on each call and return null without it, so callers must check.
 */
#include "UI/UiCommonMsgBox.h"

#include "Task/CCZanTaskManager.h"
#include "UI/UIMsgBox.h"
#include "engine/Director.h"
#include "engine/ui/LayoutReader.h"

ZAN_TASK_REGISTER(UiCommonMsgBox, "UiCommonMsgBox");

UiCommonMsgBox::UiCommonMsgBox() = default;
UiCommonMsgBox::~UiCommonMsgBox() = default;

bool UiCommonMsgBox::Initialize() {
    _loading = UILoadingPanel::create();
    addChild(_loading, 1);
    _box = UIMsgBox::create();
    addChild(_box, 2);
    return true;
}

UiCommonMsgBox* UiCommonMsgBox::getTask() {
    CCZanTaskManager* m = CCZanTaskManager::m_pManager;
    return m ? dynamic_cast<UiCommonMsgBox*>(m->GetUniqueTaskByName(kTaskName)) : nullptr;
}

UIMsgBox* UiCommonMsgBox::get() {
    UiCommonMsgBox* t = getTask();
    return t ? t->_box : nullptr;
}

UILoadingPanel* UiCommonMsgBox::getLoading() {
    UiCommonMsgBox* t = getTask();
    return t ? t->_loading : nullptr;
}

void UiCommonMsgBox::showGameEndImg() {
    if (UiCommonMsgBox* t = getTask()) t->ShowGameEnd();
}

void UiCommonMsgBox::ShowGameEnd() {
    // A layout that cannot be read leaves the pointer null, so the next call tries again.
    if (!_gameEnd) {
        _gameEnd = engine::ui::GUIReader::getInstance()->widgetFromJsonFile(kGameEndLayout);
        if (!_gameEnd) return;
        engine::Director* d = engine::Director::getInstance();
        engine::Size vs = d->getVisibleSize();
        engine::Size was = _gameEnd->getContentSize();
        _gameEnd->setContentSize(vs);
        _gameEnd->setPosition(d->getVisibleOrigin());
        // Keep the children centred after the resize: a panel 1280 wide stretched to 1560 moves
        // each child 140 to the right.
        for (engine::Node* c : _gameEnd->getChildren())
            c->setPosition(c->getPositionX() + (vs.width - was.width) / 2,
                           c->getPositionY() + (vs.height - was.height) / 2);
        addChild(_gameEnd, 3);
    }
    _gameEnd->setVisible(true);
}
