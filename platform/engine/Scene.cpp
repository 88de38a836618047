/*
 * Builds full-window root and layer nodes through create functions that allocate, initialise and
 * hand over an autoreleased object or null. The plain types take the director's window size, while
 * the coloured layer's create and init paths all end in one sized initialiser.
 */
#include "engine/Scene.h"

#include "engine/Director.h"

namespace engine {

namespace {
// On success the caller gets an autoreleased object and must retain it to keep it. On failure the
// object is deleted here, so nothing half-built escapes.
template <class T>
T* finish(T* n, bool ok) {
    if (ok) {
        n->autorelease();
        return n;
    }
    delete n;
    return nullptr;
}
}  // namespace

Scene::Scene() {
    _ignoreAnchorPointForPosition = true;
    setAnchorPoint(Vec2(0.5f, 0.5f));
}

Scene* Scene::create() {
    auto* s = new Scene();
    return finish(s, s->init());
}

bool Scene::init() {
    setContentSize(Director::getInstance()->getWinSize());
    return true;
}

Layer::Layer() {
    _ignoreAnchorPointForPosition = true;
    setAnchorPoint(Vec2(0.5f, 0.5f));
}

Layer* Layer::create() {
    auto* l = new Layer();
    return finish(l, l->init());
}

bool Layer::init() {
    setContentSize(Director::getInstance()->getWinSize());
    return true;
}

LayerColor::LayerColor() = default;

LayerColor* LayerColor::create() {
    auto* l = new LayerColor();
    return finish(l, l->init());
}

LayerColor* LayerColor::create(const Color4B& color) {
    auto* l = new LayerColor();
    return finish(l, l->initWithColor(color));
}

LayerColor* LayerColor::create(const Color4B& color, float width, float height) {
    auto* l = new LayerColor();
    return finish(l, l->initWithColor(color, width, height));
}

bool LayerColor::init() { return initWithColor(Color4B(0, 0, 0, 0)); }

bool LayerColor::initWithColor(const Color4B& color) {
    Size s = Director::getInstance()->getWinSize();
    return initWithColor(color, s.width, s.height);
}

bool LayerColor::initWithColor(const Color4B& color, float width, float height) {
    // The qualified call matters: a virtual init() would come back here through initWithColor and
    // never end. The window size it sets is replaced below.
    Layer::init();
    _displayedColor = _realColor = Color3B(color.r, color.g, color.b);
    _displayedOpacity = _realOpacity = color.a;
    setContentSize(Size(width, height));
    return true;
}

}  // namespace engine
