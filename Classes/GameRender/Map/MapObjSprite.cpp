/*
 * Joins an engine sprite with a map object that is its own render node. The saturation and value
 * setters choose the GL program, and each draw copies all four colour and edge values into the
 * record of its draw command. The factories run the sprite's own init first and then the binding
 * to the map view. Between onEnter and onExit the scheduled update also steps the map object's
 * components.
 */
#include "GameRender/Map/MapObjSprite.h"

#include <algorithm>

#include "GameRender/Map/MapObjShader.h"
#include "engine/GLProgram.h"
#include "engine/GLProgramState.h"
#include "engine/Renderer.h"

// Takes the result of the sprite's init as ok. A failed sprite is deleted directly because it has
// not been autoreleased yet; a good one is autoreleased, so the caller must retain it or add it to
// a parent to keep it.
MapObjSprite* MapObjSprite::finish(MapObjSprite* s, bool ok, Map45SpaceView* view) {
    if (!ok || !s->init(view)) {
        delete s;
        return nullptr;
    }
    s->autorelease();
    return s;
}

MapObjSprite* MapObjSprite::create(const std::string& file, Map45SpaceView* view) {
    auto* s = new MapObjSprite();
    return finish(s, s->initWithFile(file), view);
}

MapObjSprite* MapObjSprite::create(const std::string& file, const engine::Rect& rect, Map45SpaceView* view) {
    auto* s = new MapObjSprite();
    bool ok = s->initWithFile(file);
    if (ok) s->setTextureRect(rect);
    return finish(s, ok, view);
}

MapObjSprite* MapObjSprite::create(Map45SpaceView* view) {
    auto* s = new MapObjSprite();
    return finish(s, s->init(), view);
}

MapObjSprite* MapObjSprite::createWithSpriteFrame(engine::SpriteFrame* frame, Map45SpaceView* view) {
    if (!frame) return nullptr;
    auto* s = new MapObjSprite();
    return finish(s, s->initWithSpriteFrame(frame), view);
}

// A null frame from the cache ends in the null check of createWithSpriteFrame.
MapObjSprite* MapObjSprite::createWithSpriteFrameName(const std::string& name, Map45SpaceView* view) {
    return createWithSpriteFrame(engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(name), view);
}

bool MapObjSprite::init(Map45SpaceView* view) {
    setMapView(view);
    setCustomTag(kCustomTag);
    setRender(this);
    return true;
}

bool MapObjSprite::init() {
    if (!engine::Sprite::init()) return false;
    tweakGLShader();
    return true;
}

// The program is chosen again because a new value can cross the line between them: going from
// unset to -0.4 needs the saturation program, going back to 0 the plain one.
void MapObjSprite::setStauration(float v) {
    MapObjBase::setStauration(v);
    tweakGLShader();
}

void MapObjSprite::setValue(float v) {
    MapObjBase::setValue(v);
    tweakGLShader();
}

// The edge setters only store: tweakGLShader passes both edge values as unset, so they cannot
// change its choice.
void MapObjSprite::setEdgeAlphaLimit(float v) { MapObjBase::setEdgeAlphaLimit(v); }
void MapObjSprite::setEdgeFactor(float v) { MapObjBase::setEdgeFactor(v); }

void MapObjSprite::tweakGLShader() {
    // The draw carries the edge values; the program is the saturation one or the plain one.
    const char* name = MapObjShader::selectProgramName(getStauration(), getValue(), MapObjShader::kUnset,
                                                       MapObjShader::kUnset, true);
    setGLProgramState(engine::GLProgramState::getOrCreateWithGLProgramName(name, getTexture()));
}

// Unset is tested first, since the clamp would turn 1024 into 1. The edge values need no such
// test, because 1 is what unset means for them.
float MapObjSprite::drawSaturation(float v) { return v == kShaderUnset ? 0.f : std::clamp(v, -1.f, 1.f); }
float MapObjSprite::drawEdge(float v) { return std::clamp(v, 0.f, 1.f); }

void MapObjSprite::draw(engine::Renderer* renderer, const engine::AffineTransform& transform, uint32_t flags) {
    // The base draw has to run first, as it issues the command whose record is filled below.
    engine::Sprite::draw(renderer, transform, flags);
    engine::RenderCommand* cmd = renderer ? renderer->getLastCommandOf(this) : nullptr;
    if (!cmd) return;
    engine::HSVEdgeRecord& r = cmd->getHSVEdgeRecord();
    r.saturation = drawSaturation(getStauration());
    r.value = drawSaturation(getValue());
    r.edgeAlphaLimit = drawEdge(getEdgeAlphaLimit());
    r.edgeFactor = drawEdge(getEdgeFactor());
}

void MapObjSprite::removeFromParentAndCleanup(bool cleanup) {
    // The by-render level tells the map object that its node is already on the way out; any other
    // level would remove the node again from inside its own removal.
    removeObj(kRemove_ByRender);
    engine::Sprite::removeFromParentAndCleanup(cleanup);
}

void MapObjSprite::update(float dt) {
    engine::Sprite::update(dt);
    MapObjBase::update(dt);
}

void MapObjSprite::onEnter() {
    engine::Sprite::onEnter();
    scheduleUpdate();
}

void MapObjSprite::onExit() {
    unscheduleUpdate();
    engine::Sprite::onExit();
}
