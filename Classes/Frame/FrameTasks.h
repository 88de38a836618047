#pragma once
// The link list of the frame's tasks. Their registrations are static objects (data_<Class>) in
// this library; a static library only contributes the object files something refers to, so the
// start-up calls LinkFrameTasks() before it replays the registrations
// (CCZanTaskManager::SetTaskNameCreator()). Returns how many registrations the list holds.
#include <cstddef>

size_t LinkFrameTasks();
