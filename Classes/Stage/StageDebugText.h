#pragma once
// Developer diagnostics of the stage: the resident line of the on-screen debug text layer (which
// shows nothing in this game) and the log, where the host's trace shows them.
#include <cstdarg>
#include <cstdio>

#include "UI/UIDebugText.h"
#include "engine/Log.h"

inline void StageDebugText(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline void StageDebugText(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (UIDebugText* layer = UIDebugText::getInstance()) layer->SetResidentDebugInfo(text, 0x0000FF, 0);
    engine::log("debug: %s", text);
}
