#pragma once
// The on-screen developer text layer. There is at most one; its writers do nothing in this
// game, so developer diagnostics show nothing.
#include "engine/Scene.h"

class UIDebugText : public engine::Layer {
public:
    // The layer (autoreleased, for the caller to add), or null when one exists already.
    static UIDebugText* create();
    static UIDebugText* getInstance() { return s_instance; }
    ~UIDebugText() override;

    // colour as 0x00BBGGRR.
    void SetResidentDebugInfo(const char* text, unsigned long colour, char level) {}
    void SetFormatDebugInfo(unsigned long colour, char level, const char* format, ...) {}
    void SetFileDebugInfo(const char* text, const char* file) {}
    void CleanFileDebugInfo(const char* file) {}

private:
    UIDebugText() = default;
    static UIDebugText* s_instance;
};
