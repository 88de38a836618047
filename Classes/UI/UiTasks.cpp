/*
 * Refers to each task registration by address and returns their count.
 */
#include "UI/UiTasks.h"

#include "Task/ZanTask.h"

extern CCZanTaskCreator data_UiCommonMsgBox;

size_t LinkUiTasks() {
    static const CCZanTaskCreator* const list[] = {&data_UiCommonMsgBox};
    return sizeof list / sizeof list[0];
}
