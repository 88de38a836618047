#pragma once
// The link list of the toolkit's tasks ("UiCommonMsgBox"): the start-up calls it beside
// LinkFrameTasks() before the registrations are replayed, so that the registration's object file
// is linked. Returns how many registrations the list holds.
#include <cstddef>

size_t LinkUiTasks();
