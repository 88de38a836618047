#include "engine/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include <rapidjson/document.h>

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/MessageBox.h"
#include "engine/Renderer.h"

namespace engine {

const char* const ParticleSystem::FORMAT_TAG = "isogame-particle";

namespace {
using Value = rapidjson::Value;

float num(const Value& o, const char* key, float def) {
    auto it = o.FindMember(key);
    if (it == o.MemberEnd() || !it->value.IsNumber() || !std::isfinite(it->value.GetDouble())) return def;
    return static_cast<float>(it->value.GetDouble());
}

std::string str(const Value& o, const char* key) {
    auto it = o.FindMember(key);
    return it != o.MemberEnd() && it->value.IsString() ? std::string(it->value.GetString()) : std::string();
}

void color(const Value& o, const char* key, Color4F* c) {
    auto it = o.FindMember(key);
    if (it == o.MemberEnd() || !it->value.IsArray()) return;
    float* f[4] = {&c->r, &c->g, &c->b, &c->a};
    const Value& a = it->value;
    for (rapidjson::SizeType i = 0; i < a.Size() && i < 4; ++i)
        if (a[i].IsNumber()) *f[i] = std::clamp(static_cast<float>(a[i].GetDouble()), 0.f, 1.f);
}

// A blend factor: absent gives def; true when the value is one of the renderer's factors.
bool blendFactor(const Value& o, const char* key, uint32_t def, uint32_t* out) {
    auto it = o.FindMember(key);
    if (it == o.MemberEnd()) {
        *out = def;
        return true;
    }
    if (!it->value.IsNumber()) return false;
    const double v = it->value.GetDouble();
    if (v == double(gl::ZERO) || v == double(gl::ONE) ||
        (v >= double(gl::SRC_COLOR) && v <= double(gl::ONE_MINUS_DST_COLOR) && v == std::floor(v))) {
        *out = static_cast<uint32_t>(v);
        return true;
    }
    return false;
}

bool refuse(const std::string& file, const std::string& why) {
    std::string msg = "particle file '" + file + "' refused: " + why;
    log("%s", msg.c_str());
    MessageBox(msg.c_str(), "error");
    return false;
}
}  // namespace

ParticleSystem* ParticleSystem::create(const std::string& file) {
    auto* p = new ParticleSystem();
    if (!p->initWithFile(file)) {
        delete p;
        return nullptr;
    }
    p->autorelease();
    return p;
}

ParticleSystem* ParticleSystem::createWithTotalParticles(int count) {
    auto* p = new ParticleSystem();
    p->init();
    p->setTotalParticles(count);
    p->autorelease();
    return p;
}

ParticleSystemQuad* ParticleSystemQuad::create(const std::string& file) {
    auto* p = new ParticleSystemQuad();
    if (!p->initWithFile(file)) {
        delete p;
        return nullptr;
    }
    p->autorelease();
    return p;
}

ParticleSystemQuad* ParticleSystemQuad::createWithTotalParticles(int count) {
    auto* p = new ParticleSystemQuad();
    p->init();
    p->setTotalParticles(count);
    p->autorelease();
    return p;
}

ParticleSystem::~ParticleSystem() {
    if (_texture) _texture->release();
}

bool ParticleSystem::init() {
    if (!Node::init()) return false;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    return true;
}

bool ParticleSystem::initWithFile(const std::string& file) {
    if (!init()) return false;
    _file = file;
    std::string text = FileUtils::getInstance()->getStringFromFile(file);
    if (text.empty()) return refuse(file, "the file cannot be read");
    rapidjson::Document doc;
    doc.Parse(text.c_str(), text.size());
    if (doc.HasParseError() || !doc.IsObject()) return refuse(file, "not valid JSON");
    if (str(doc, "format") != FORMAT_TAG) return refuse(file, std::string("format tag \"") + FORMAT_TAG + "\" missing");
    if (num(doc, "version", 0.f) != 1.f) return refuse(file, "unknown version");
    ParticleSettings& s = _settings;
    s.maxParticles = static_cast<int>(std::clamp(num(doc, "maxParticles", 50.f), 0.f, 100000.f));
    s.duration = num(doc, "duration", -1.f);
    s.life = std::max(0.f, num(doc, "life", 1.f));
    s.lifeVariance = std::max(0.f, num(doc, "lifeVariance", 0.f));
    s.emissionRate = std::max(0.f, num(doc, "emissionRate", 50.f));
    s.angle = num(doc, "angle", 90.f);
    s.angleVariance = num(doc, "angleVariance", 0.f);
    s.speed = num(doc, "speed", 100.f);
    s.speedVariance = num(doc, "speedVariance", 0.f);
    auto g = doc.FindMember("gravity");
    if (g != doc.MemberEnd() && g->value.IsArray() && g->value.Size() >= 2 && g->value[0].IsNumber() &&
        g->value[1].IsNumber())
        s.gravity = Vec2(static_cast<float>(g->value[0].GetDouble()), static_cast<float>(g->value[1].GetDouble()));
    s.startSize = std::max(0.f, num(doc, "startSize", 16.f));
    s.startSizeVariance = num(doc, "startSizeVariance", 0.f);
    s.endSize = num(doc, "endSize", -1.f);
    color(doc, "startColor", &s.startColor);
    color(doc, "endColor", &s.endColor);
    if (!blendFactor(doc, "blendSource", gl::SRC_ALPHA, &s.blend.src) ||
        !blendFactor(doc, "blendDestination", gl::ONE, &s.blend.dst))
        return refuse(file, "a blend factor is not one of 0, 1 or 768 to 775");
    std::string pt = str(doc, "positionType");
    _positionType = pt == "relative" ? PositionType::RELATIVE : pt == "grouped" ? PositionType::GROUPED : PositionType::FREE;
    _mode = str(doc, "mode") == "radius" ? Mode::RADIUS : Mode::GRAVITY;
    std::string tex = str(doc, "texture");
    if (!tex.empty()) {
        size_t slash = file.find_last_of('/');
        s.texture = (slash == std::string::npos ? "" : file.substr(0, slash + 1)) + tex;
        Texture2D* t = Director::getInstance()->getTextureCache()->addImage(s.texture);
        if (!t) log("particle file '%s': texture '%s' is missing; the system draws nothing", file.c_str(), s.texture.c_str());
        setTexture(t);
    }
    return true;
}

void ParticleSystem::setTexture(Texture2D* texture) {
    if (texture == _texture) return;
    if (texture) texture->retain();
    if (_texture) _texture->release();
    _texture = texture;
}

void ParticleSystem::setBlendAdditive(bool additive) {
    _settings.blend = additive ? BlendFunc::ADDITIVE : BlendFunc::ALPHA_NON_PREMULTIPLIED;
}

bool ParticleSystem::isBlendAdditive() const { return _settings.blend.src == gl::SRC_ALPHA && _settings.blend.dst == gl::ONE; }

void ParticleSystem::resetSystem() {
    _active = true;
    _elapsed = 0.f;
    _sinceStop = -1.f;
}

void ParticleSystem::stopSystem() {
    if (!_active) return;
    _active = false;
    _sinceStop = 0.f;
}

bool ParticleSystem::isFinished() const { return !_active && _sinceStop >= _settings.life + _settings.lifeVariance; }

void ParticleSystem::onEnter() {
    Node::onEnter();
    scheduleUpdate();
}

void ParticleSystem::onExit() {
    unscheduleUpdate();
    Node::onExit();
}

void ParticleSystem::update(float dt) {
    _elapsed += dt;
    if (_active && _settings.duration >= 0.f && _elapsed >= _settings.duration) stopSystem();
    else if (!_active && _sinceStop >= 0.f) _sinceStop += dt;
    if (_autoRemove && isFinished() && getParent()) {
        unscheduleUpdate();
        removeFromParentAndCleanup(true);
    }
}

void ParticleSystem::draw(Renderer* renderer, const AffineTransform& t, uint32_t flags) {
    if (!renderer || !_texture || isFinished() || _texture->getPixelsWide() <= 0) return;
    float h = _settings.startSize * 0.5f;
    const Color3B& nc = getDisplayedColor();
    const Color4F& sc = _settings.startColor;
    auto b = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); };
    Color4B c(b(sc.r * nc.r / 255.f), b(sc.g * nc.g / 255.f), b(sc.b * nc.b / 255.f),
              b(sc.a * getDisplayedOpacity() / 255.f));
    Vec2 o = _sourcePosition;
    V2F_C4B_T2F q[4] = {{t.apply(o + Vec2(-h, -h)), c, {0.f, 1.f}},
                        {t.apply(o + Vec2(h, -h)), c, {1.f, 1.f}},
                        {t.apply(o + Vec2(-h, h)), c, {0.f, 0.f}},
                        {t.apply(o + Vec2(h, h)), c, {1.f, 0.f}}};
    renderer->addQuad(this, q, _texture, _settings.blend);
}

}  // namespace engine
