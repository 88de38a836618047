/*
 * Holds the latest diagnostic lines for a single layer; both text entry points end in keep(),
 * which drops the oldest line above the limit.
 */
#include "UI/UIDebugText.h"

#include <cstdarg>
#include <cstdio>

UIDebugText* UIDebugText::s_instance = nullptr;

UIDebugText* UIDebugText::create() {
    if (s_instance) return nullptr;
    auto* t = new UIDebugText();
    if (!t->init()) {
        delete t;
        return nullptr;
    }
    s_instance = t;
    t->autorelease();
    return t;
}

UIDebugText::~UIDebugText() {
    // Deleting a layer that failed init() leaves the registered one in place.
    if (s_instance == this) s_instance = nullptr;
}

void UIDebugText::SetResidentDebugInfo(const char* text, unsigned long, char) { keep(text ? text : ""); }

void UIDebugText::SetFormatDebugInfo(unsigned long, char, const char* format, ...) {
    if (!format) return;
    char buffer[512];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 511 characters and the terminator.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    keep(buffer);
}

void UIDebugText::keep(std::string text) {
    _lines.push_back(std::move(text));
    if (_lines.size() > kKeptLines) _lines.pop_front();
}
