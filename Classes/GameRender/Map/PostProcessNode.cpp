/*
 * Draws a scene node into an off-screen texture and puts that texture on screen through a shader.
 * The texture and the sprite showing it are rebuilt together when the screen changes, while the
 * shader state is kept apart and handed to each new sprite. The second class feeds that state its
 * uniforms, so its shader files have to be loaded before weather settings can have an effect.
 */
#include "GameRender/Map/PostProcessNode.h"

#include "GameRender/Map/NodePP.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/GLProgram.h"
#include "engine/GLProgramState.h"
#include "engine/GLView.h"
#include "engine/Log.h"
#include "engine/RenderTexture.h"
#include "engine/Renderer.h"
#include "engine/Sprite.h"
#include "engine/Texture2D.h"

// ---- PostProcessNodeBase ----

PostProcessNodeBase* PostProcessNodeBase::create() {
    auto* n = new PostProcessNodeBase();
    if (!n->init()) {
        delete n;
        return nullptr;
    }
    n->autorelease();
    return n;
}

bool PostProcessNodeBase::init() {
    if (!engine::Node::init()) return false;
    onScreenChanged();
    return true;
}

PostProcessNodeBase::~PostProcessNodeBase() {
    if (_renderTexture) _renderTexture->release();
    if (_programState) _programState->release();
    removeRefTexture();
}

// The old texture and sprite are dropped before the view is asked for, so an early return leaves
// no stale picture behind, and renderTarget does nothing while there is no texture.
void PostProcessNodeBase::onScreenChanged() {
    auto* director = engine::Director::getInstance();
    setPosition(director->getVisibleOrigin());
    setContentSize(director->getVisibleSize());
    if (_renderTexture) _renderTexture->release();
    _renderTexture = nullptr;
    if (_display) removeChild(_display, true);
    _display = nullptr;

    engine::GLView* view = director->getOpenGLView();
    if (!view) return;
    engine::Size frame = view->getFrameSize();
    _renderTexture = engine::RenderTexture::create(int(frame.width), int(frame.height));
    if (!_renderTexture) return;
    _renderTexture->retain();
    _renderTexture->setKeepMatrix(true);
    _display = engine::Sprite::createWithTexture(_renderTexture->getTexture());
    if (!_display) return;
    _display->setFlippedY(true);
    _display->setAnchorPoint({0.f, 0.f});
    _display->setPosition({0.f, 0.f});
    float sx = view->getScaleX();
    // The texture is as wide as the frame in pixels, so the sprite is scaled back to the view's
    // units: a 1920 pixel frame at view scale 1.5 gives 1920 / 1.5 = 1280. A scale of zero or less
    // falls back to 1.
    _display->setScale(sx > 0.f ? 1.f / sx : 1.f);
    if (_programState) _display->setGLProgramState(_programState);
    addChild(_display, 0);
}

// The pointer is kept without a reference, so the target has to stay alive until another one or
// null is set. For a target that is not a NodePP the cast gives null, and its visits are not
// switched.
void PostProcessNodeBase::setTargetNode(engine::Node* node) {
    _target = node;
    _targetPP = dynamic_cast<NodePP*>(node);
}

bool PostProcessNodeBase::readFileText_skein(const std::string& path, std::string& out) {
    out = engine::FileUtils::getInstance()->getStringFromFile(path);
    return !out.empty();
}

bool PostProcessNodeBase::initGLProgramState(const std::string& vertexFile, const std::string& fragmentFile) {
    std::string vert, frag;
    if (!readFileText_skein(vertexFile, vert) || !readFileText_skein(fragmentFile, frag)) {
        engine::log("post-process: cannot read the shader files %s, %s", vertexFile.c_str(), fragmentFile.c_str());
        return false;
    }
    engine::GLProgramState* state = engine::GLProgramState::getOrCreateWithShaders(vert, frag);
    if (!state) return false;
    // Retained before the old state is released: if both are the same object, releasing first
    // could drop its last reference. After a failed load the state in use stays.
    state->retain();
    if (_programState) _programState->release();
    _programState = state;
    return true;
}

bool PostProcessNodeBase::setShaderFile(const std::string& vertexFile, const std::string& fragmentFile) {
    if (!initGLProgramState(vertexFile, fragmentFile)) return false;
    if (_display) _display->setGLProgramState(_programState);
    return true;
}

void PostProcessNodeBase::addRefTexture(engine::Texture2D* texture) {
    if (!texture) return;
    texture->retain();
    _refTextures.push_back(texture);
}

void PostProcessNodeBase::removeRefTexture() {
    for (engine::Texture2D* t : _refTextures) t->release();
    _refTextures.clear();
}

void PostProcessNodeBase::renderTarget() {
    if (!_target || !_renderTexture) return;
    _renderTexture->beginWithClear(_clearColor.r, _clearColor.g, _clearColor.b, _clearColor.a);
    if (_targetPP) _targetPP->setIsEnableVisit(true);
    engine::Node* parent = _target->getParent();
    // The target is visited outside its parent's own visit, so the parent's world transform is
    // passed in; without it the parent's position and scale would be lost.
    engine::Renderer::getInstance()->visitNode(
        _target, parent ? parent->getNodeToWorldTransform() : engine::AffineTransform::IDENTITY);
    if (_targetPP) _targetPP->setIsEnableVisit(false);
    _renderTexture->end();
}

void PostProcessNodeBase::draw(engine::Renderer* renderer, const engine::AffineTransform& transform, uint32_t flags) {
    engine::Node::draw(renderer, transform, flags);
    renderTarget();
}

// ---- PostProcessNode2 ----

PostProcessNode2* PostProcessNode2::create() {
    auto* n = new PostProcessNode2();
    if (!n->init()) {
        delete n;
        return nullptr;
    }
    n->autorelease();
    return n;
}

// The uniforms are set even after a failed load if an earlier program state exists. The setters of
// the weather colour and mix do not store their values, so a reload puts these back to white and
// 0, while the noise strength and the circle masks come from fields and survive it.
bool PostProcessNode2::setShaderFile(const std::string& vertexFile, const std::string& fragmentFile) {
    bool ok = PostProcessNodeBase::setShaderFile(vertexFile, fragmentFile);
    auto* director = engine::Director::getInstance();
    engine::Size visible = director->getVisibleSize();
    _screenCentre = director->getVisibleOrigin() + engine::Vec2(visible.width * 0.5f, visible.height * 0.5f);
    _focusTarget = _screenCentre;
    _focus = _screenCentre;
    if (_programState) {
        _programState->setUniformVec2("u_io_factor", _ioFactor);
        _programState->setUniformVec2("u_center", _focus);
        _programState->setUniformVec2("u_resolution", {visible.width, visible.height});
        engine::Texture2D* sample = director->getTextureCache()->addImage(kSampleTexture);
        addRefTexture(sample);
        _programState->setUniformTexture("u_texture1", sample);
        _programState->setUniformVec4("u_weatherColor1", {1.f, 1.f, 1.f, 1.f});
        _programState->setUniformFloat("u_weatherColor1Mix", 0.f);
        _programState->setUniformFloat("u_noiseInMix", _noiseMix);
    }
    scheduleUpdate();
    return ok;
}

void PostProcessNode2::setWeatherColor1(const engine::Color4F& colour) {
    if (_programState) _programState->setUniformVec4("u_weatherColor1", {colour.r, colour.g, colour.b, colour.a});
}

void PostProcessNode2::setWeatherColor1Mix(float mix) {
    if (_programState) _programState->setUniformFloat("u_weatherColor1Mix", mix);
}

void PostProcessNode2::setFocusPos(const engine::Vec2& point) {
    _focusTarget = _screenCentre + (point - _screenCentre) * kFocusShare;
}

void PostProcessNode2::setNoiseIn1Mix(float mix) {
    _noiseMix = mix;
    if (_programState) _programState->setUniformFloat("u_noiseInMix", mix);
}

void PostProcessNode2::setIsEnablemaskCircleEffect(int circle, bool on) {
    if (circle == kCircle_Inner) _ioFactor.x = on ? 1.f : 0.f;
    else if (circle == kCircle_Outer) _ioFactor.y = on ? 1.f : 0.f;
    else return;
    if (_programState) _programState->setUniformVec2("u_io_factor", _ioFactor);
}

void PostProcessNode2::setRenderOpacity(uint8_t opacity) {
    if (_display) _display->setOpacity(opacity);
}

void PostProcessNode2::update(float dt) {
    engine::Vec2 d = _focusTarget - _focus;
    // Within one unit the focus rests. Further away it moves by a share of the distance left: at
    // 1/60 second and speed 8 the share is about 0.13, so a distance of 30 shrinks by 4.
    if (d.length() <= 1.f) return;
    _focus += d * (kFocusSpeed * dt);
    if (_programState) _programState->setUniformVec2("u_center", _focus);
}
