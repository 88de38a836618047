#pragma once
// The on-screen developer text layer. There is at most one; it draws nothing in this game, so
// developer diagnostics show nothing on screen. It keeps the last diagnostics it was given (a
// developer's debugger, or a test, reads them there).
#include <deque>
#include <string>

#include "engine/Scene.h"

class UIDebugText : public engine::Layer {
public:
    static constexpr size_t kKeptLines = 32;

    // The layer (autoreleased, for the caller to add), or null when one exists already.
    static UIDebugText* create();
    static UIDebugText* getInstance() { return s_instance; }
    ~UIDebugText() override;

    // colour as 0x00BBGGRR; the colour and the level are not used.
    void SetResidentDebugInfo(const char* text, unsigned long colour, char level);
    void SetFormatDebugInfo(unsigned long colour, char level, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    void SetFileDebugInfo(const char* text, const char* file) {}
    void CleanFileDebugInfo(const char* file) {}

    // The last diagnostics, oldest first (at most kKeptLines).
    const std::deque<std::string>& lines() const { return _lines; }

private:
    UIDebugText() = default;
    void keep(std::string text);
    static UIDebugText* s_instance;
    std::deque<std::string> _lines;
};
