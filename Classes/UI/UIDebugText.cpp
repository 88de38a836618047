#include "UI/UIDebugText.h"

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
    if (s_instance == this) s_instance = nullptr;
}
