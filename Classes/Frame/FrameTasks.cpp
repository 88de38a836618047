#include "Frame/FrameTasks.h"

#include "Task/ZanTask.h"

extern CCZanTaskCreator data_CommonFadeScene;
extern CCZanTaskCreator data_TaskAddiTest;
extern CCZanTaskCreator data_FileLibTest;

size_t LinkFrameTasks() {
    // Taking the objects' addresses is what pulls their files into the link.
    static const CCZanTaskCreator* const list[] = {&data_CommonFadeScene, &data_TaskAddiTest, &data_FileLibTest};
    return sizeof list / sizeof list[0];
}
