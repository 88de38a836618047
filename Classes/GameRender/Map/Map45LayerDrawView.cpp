#include "GameRender/Map/Map45LayerDrawView.h"

Map45LayerDrawView* Map45LayerDrawView::create() {
    auto* v = new Map45LayerDrawView();
    if (!v->init()) {
        delete v;
        return nullptr;
    }
    v->autorelease();
    return v;
}

bool Map45LayerDrawView::init() {
    if (!engine::Node::init()) return false;
    setVisible(false);
    return true;
}
