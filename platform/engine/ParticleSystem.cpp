/*
 * Simulates point particles on the CPU and hands them to the renderer as one batch of textured
 * quads. Settings come from a JSON file or from setters. While the node is running, update() first
 * emits, then ages and moves the particles, and draw() turns the survivors into vertices without
 * changing them. Emission and drawing must agree on the position type: free particles store a
 * world origin when born, the others a node-space origin that goes through the node's transform at
 * each draw. The random generator is shared by all systems, so the order in which systems emit
 * affects the values they get.
 */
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

// A missing key, a value of another type and a non-finite number all give def, so a mistyped
// setting falls back silently instead of refusing the file.
float num(const Value& o, const char* key, float def) {
    auto it = o.FindMember(key);
    if (it == o.MemberEnd() || !it->value.IsNumber() || !std::isfinite(it->value.GetDouble())) return def;
    return static_cast<float>(it->value.GetDouble());
}

std::string str(const Value& o, const char* key) {
    auto it = o.FindMember(key);
    return it != o.MemberEnd() && it->value.IsString() ? std::string(it->value.GetString()) : std::string();
}

// Overwrites only the components that are present and numeric, clamped to 0..1. [1, 0.5] sets red
// and green and leaves blue and alpha as they were.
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
    // Returning false lets the caller refuse the file: a wrong type or unknown factor is an error
    // here, unlike in num().
    if (!it->value.IsNumber()) return false;
    const double v = it->value.GetDouble();
    if (v == double(gl::ZERO) || v == double(gl::ONE) ||
        (v >= double(gl::SRC_COLOR) && v <= double(gl::ONE_MINUS_DST_COLOR) && v == std::floor(v))) {
        *out = static_cast<uint32_t>(v);
        return true;
    }
    return false;
}

// The particles' own generator (a 32-bit linear congruential sequence).
uint32_t g_particleRandom = 1;

// -1 to 1.
float randomMinus1To1() {
    // Unsigned overflow wraps, which supplies the modulus of 2^32. The low 8 bits are dropped
    // because they repeat soonest in such a sequence. The remaining 24 bits fit a float exactly: 0
    // gives -1 and 16777215 gives just under 1.
    g_particleRandom = g_particleRandom * 1664525u + 1013904223u;
    return static_cast<float>(g_particleRandom >> 8) / 8388608.f - 1.f;
}

// A zero variance draws no random number, so switching one variance on or off shifts the values
// for everything emitted afterwards.
float vary(float base, float variance) { return variance != 0.f ? base + variance * randomMinus1To1() : base; }

// Returns false every time so that a loader can report and fail in one statement.
bool refuse(const std::string& file, const std::string& why) {
    std::string msg = "particle file '" + file + "' refused: " + why;
    log("%s", msg.c_str());
    MessageBox(msg.c_str(), "error");
    return false;
}
}  // namespace

// Restarts the sequence for every system, not just one; the same seed gives the same particles
// only if the systems also emit in the same order.
void ParticleSystem::seedRandom(uint32_t seed) { g_particleRandom = seed; }

ParticleSystem* ParticleSystem::create(const std::string& file) {
    auto* p = new ParticleSystem();
    if (!p->initWithFile(file)) {
        // Deleted directly because it has not been handed to the autorelease pool yet.
        delete p;
        return nullptr;
    }
    p->autorelease();
    return p;
}

// Sets no texture, and draw() skips a system without one, so the caller has to supply it.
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
    // The default of 0 makes a file without a version fail this test too.
    if (num(doc, "version", 0.f) != 1.f) return refuse(file, "unknown version");
    ParticleSettings& s = _settings;
    s.maxParticles = static_cast<int>(std::clamp(num(doc, "maxParticles", 50.f), 0.f, 100000.f));
    // A negative duration, the default, emits until stopSystem() is called.
    s.duration = num(doc, "duration", -1.f);
    s.life = std::max(0.f, num(doc, "life", 1.f));
    s.lifeVariance = std::max(0.f, num(doc, "lifeVariance", 0.f));
    s.emissionRate = std::max(0.f, num(doc, "emissionRate", 50.f));
    s.angle = num(doc, "angle", 90.f);
    s.angleVariance = num(doc, "angleVariance", 0.f);
    s.speed = num(doc, "speed", 100.f);
    s.speedVariance = num(doc, "speedVariance", 0.f);
    s.radialAccel = num(doc, "radialAccel", 0.f);
    s.radialAccelVariance = num(doc, "radialAccelVariance", 0.f);
    s.tangentialAccel = num(doc, "tangentialAccel", 0.f);
    s.tangentialAccelVariance = num(doc, "tangentialAccelVariance", 0.f);
    // Gravity is taken whole or not at all: unless the first two elements are both numbers, the
    // existing value stays.
    auto g = doc.FindMember("gravity");
    if (g != doc.MemberEnd() && g->value.IsArray() && g->value.Size() >= 2 && g->value[0].IsNumber() &&
        g->value[1].IsNumber())
        s.gravity = Vec2(static_cast<float>(g->value[0].GetDouble()), static_cast<float>(g->value[1].GetDouble()));
    s.startSize = std::max(0.f, num(doc, "startSize", 16.f));
    s.startSizeVariance = num(doc, "startSizeVariance", 0.f);
    // Negative means the particle keeps the size it was born with; see emit().
    s.endSize = num(doc, "endSize", -1.f);
    color(doc, "startColor", &s.startColor);
    color(doc, "endColor", &s.endColor);
    if (!blendFactor(doc, "blendSource", gl::SRC_ALPHA, &s.blend.src) ||
        !blendFactor(doc, "blendDestination", gl::ONE, &s.blend.dst))
        return refuse(file, "a blend factor is not one of 0, 1 or 768 to 775");
    std::string pt = str(doc, "positionType");
    _positionType = pt == "relative"  ? PositionType::RELATIVE
                    : pt == "grouped" ? PositionType::GROUPED
                                      : PositionType::FREE;
    _mode = str(doc, "mode") == "radius" ? Mode::RADIUS : Mode::GRAVITY;
    std::string tex = str(doc, "texture");
    if (!tex.empty()) {
        size_t slash = file.find_last_of('/');
        // The texture name is relative to the particle file's folder: "fx/fire.json" with
        // "spark.png" gives "fx/spark.png". A missing texture is logged but does not fail the
        // load.
        s.texture = (slash == std::string::npos ? "" : file.substr(0, slash + 1)) + tex;
        Texture2D* t = Director::getInstance()->getTextureCache()->addImage(s.texture);
        if (!t)
            log("particle file '%s': texture '%s' is missing; the system draws nothing", file.c_str(),
                s.texture.c_str());
        setTexture(t);
    }
    return true;
}

void ParticleSystem::setTexture(Texture2D* texture) {
    if (texture == _texture) return;
    // The new texture is retained before the old one is released, so the member never refers to a
    // texture this system does not hold. The destructor gives back the last reference.
    if (texture) texture->retain();
    if (_texture) _texture->release();
    _texture = texture;
}

void ParticleSystem::setBlendAdditive(bool additive) {
    _settings.blend = additive ? BlendFunc::ADDITIVE : BlendFunc::ALPHA_NON_PREMULTIPLIED;
}

// Judged from the stored factors, so a file that leaves out both blend keys counts as additive.
bool ParticleSystem::isBlendAdditive() const {
    return _settings.blend.src == gl::SRC_ALPHA && _settings.blend.dst == gl::ONE;
}

// Restarts emission from time zero and drops living particles at once. A _sinceStop of -1 marks a
// system that has not been stopped.
void ParticleSystem::resetSystem() {
    _active = true;
    _elapsed = 0.f;
    _sinceStop = -1.f;
    _emitCounter = 0.f;
    _particles.clear();
}

// Ends emission only; living particles go on until their time runs out. A repeated call returns
// early and so does not restart the time counted since the stop.
void ParticleSystem::stopSystem() {
    if (!_active) return;
    _active = false;
    _sinceStop = 0.f;
}

bool ParticleSystem::isFinished() const { return !_active && _particles.empty(); }

void ParticleSystem::onEnter() {
    // The base call comes first here and last in onExit(), so the update is scheduled only within
    // the node's running period. Particles and elapsed time survive an exit, and re-entering
    // continues from them.
    Node::onEnter();
    scheduleUpdate();
}

void ParticleSystem::onExit() {
    unscheduleUpdate();
    Node::onExit();
}

void ParticleSystem::emit(const AffineTransform& nodeToWorld) {
    const ParticleSettings& s = _settings;
    Particle p;
    p.timeToLive = std::max(0.f, vary(s.life, s.lifeVariance));
    // Particles with no lifetime are dropped here, which also keeps the divisions by timeToLive
    // below away from zero.
    if (p.timeToLive <= 0.f) return;
    p.origin = _positionType == PositionType::FREE ? nodeToWorld.apply(_sourcePosition) : _sourcePosition;
    const float angle = vary(s.angle, s.angleVariance) * 3.14159265f / 180.f;
    const float speed = vary(s.speed, s.speedVariance);
    p.velocity = Vec2(std::cos(angle) * speed, std::sin(angle) * speed);
    p.radialAccel = vary(s.radialAccel, s.radialAccelVariance);
    p.tangentialAccel = vary(s.tangentialAccel, s.tangentialAccelVariance);
    p.size = std::max(0.f, vary(s.startSize, s.startSizeVariance));
    const float endSize = s.endSize < 0.f ? p.size : s.endSize;
    // Change per second, so that the end size is reached as the life ends: from 16 to 0 over 2
    // seconds gives -8.
    p.deltaSize = (endSize - p.size) / p.timeToLive;
    p.color = s.startColor;
    const float perSecond = 1.f / p.timeToLive;
    p.deltaColor = Color4F{(s.endColor.r - s.startColor.r) * perSecond, (s.endColor.g - s.startColor.g) * perSecond,
                           (s.endColor.b - s.startColor.b) * perSecond, (s.endColor.a - s.startColor.a) * perSecond};
    _particles.push_back(p);
}

void ParticleSystem::update(float dt) {
    // Written as a negated test so that NaN becomes 0 as well as negative steps.
    if (!(dt > 0.f)) dt = 0.f;
    _elapsed += dt;
    if (_active) {
        const size_t most = static_cast<size_t>(std::max(0, _settings.maxParticles));
        if (_settings.emissionRate > 0.f && _particles.size() < most) {
            const float interval = 1.f / _settings.emissionRate;
            _emitCounter += dt;
            const AffineTransform world = getNodeToWorldTransform();
            // Time left over carries to the next step. At 50 per second the interval is 0.02, so a
            // step of 0.05 emits two particles and keeps about 0.01.
            while (_particles.size() < most && _emitCounter > interval) {
                emit(world);
                _emitCounter -= interval;
            }
            if (_particles.size() >= most) _emitCounter = 0.f;  // no burst once room is made
        }
        // Checked after emission, so the step that reaches the duration can still emit.
        if (_settings.duration >= 0.f && _elapsed >= _settings.duration) stopSystem();
    } else if (_sinceStop >= 0.f) {
        _sinceStop += dt;
    }
    const Vec2 gravity = _settings.gravity;
    for (size_t i = 0; i < _particles.size();) {
        Particle& p = _particles[i];
        p.timeToLive -= dt;
        if (p.timeToLive <= 0.f) {
            // The last particle fills the gap and i is not advanced, because the moved particle
            // has not been aged in this step yet.
            p = _particles.back();  // the order of the rest is kept the same run after run
            _particles.pop_back();
            continue;
        }
        const float len = std::sqrt(p.pos.x * p.pos.x + p.pos.y * p.pos.y);
        // pos is the offset from the particle's origin, so radial points away from where it was
        // born. At the origin there is no direction, and only gravity acts.
        const Vec2 radial = len > 0.f ? Vec2(p.pos.x / len, p.pos.y / len) : Vec2();
        const Vec2 tangential(-radial.y, radial.x);
        const Vec2 accel(radial.x * p.radialAccel + tangential.x * p.tangentialAccel + gravity.x,
                         radial.y * p.radialAccel + tangential.y * p.tangentialAccel + gravity.y);
        // Velocity changes before position, so the new speed already counts in this step: from
        // rest, gravity of -100 and a step of 0.1 give a speed of -10 and a move of -1.
        p.velocity = Vec2(p.velocity.x + accel.x * dt, p.velocity.y + accel.y * dt);
        p.pos = Vec2(p.pos.x + p.velocity.x * dt, p.pos.y + p.velocity.y * dt);
        p.color = Color4F{p.color.r + p.deltaColor.r * dt, p.color.g + p.deltaColor.g * dt,
                          p.color.b + p.deltaColor.b * dt, p.color.a + p.deltaColor.a * dt};
        p.size = std::max(0.f, p.size + p.deltaSize * dt);
        ++i;
    }
    // Must stay the last step: the parent may hold the final reference, so removal can destroy
    // this object and no member may be touched afterwards.
    if (_autoRemove && isFinished() && getParent()) {
        unscheduleUpdate();
        removeFromParentAndCleanup(true);
    }
}

void ParticleSystem::draw(Renderer* renderer, const AffineTransform& t, uint32_t flags) {
    if (!renderer || !_texture || _particles.empty() || _texture->getPixelsWide() <= 0) return;
    const Color3B& nc = getDisplayedColor();
    const float opacity = getDisplayedOpacity() / 255.f;
    // Colours drift unclamped in update(), so they are limited here before rounding to a byte.
    auto b = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); };
    RenderCommand cmd;
    cmd.node = this;
    cmd.texture.reset(_texture);
    cmd.blend = _settings.blend;
    cmd.programState.reset(getGLProgramState());
    cmd.globalZOrder = getGlobalZOrder();
    // Indices are 16-bit and a quad takes four vertices, so one command holds 16384 particles; the
    // last uses vertices 65532 to 65535. Particles beyond that are still simulated but not drawn.
    const size_t count = std::min<size_t>(_particles.size(), 65536 / 4);
    cmd.vertices.reserve(count * 4);
    cmd.indices.reserve(count * 6);
    for (size_t i = 0; i < count; ++i) {
        const Particle& p = _particles[i];
        const Color4B c(b(p.color.r * nc.r / 255.f), b(p.color.g * nc.g / 255.f), b(p.color.b * nc.b / 255.f),
                        b(p.color.a * opacity));
        const float h = p.size * 0.5f;
        const Vec2 o(p.origin.x + p.pos.x, p.origin.y + p.pos.y);
        // Free particles are in the world already; the others in the node.
        auto place = [&](float x, float y) {
            // Corners of free particles skip the transform, so the node's scale and rotation do
            // not affect their quads.
            return _positionType == PositionType::FREE ? Vec2(x, y) : t.apply(Vec2(x, y));
        };
        // Read before the four corners are added, so it is the index of this quad's first vertex.
        const auto base = static_cast<uint16_t>(cmd.vertices.size());
        cmd.vertices.push_back({place(o.x - h, o.y - h), c, {0.f, 1.f}});
        cmd.vertices.push_back({place(o.x + h, o.y - h), c, {1.f, 1.f}});
        cmd.vertices.push_back({place(o.x - h, o.y + h), c, {0.f, 0.f}});
        cmd.vertices.push_back({place(o.x + h, o.y + h), c, {1.f, 0.f}});
        // Two triangles with the same winding, sharing the diagonal between corners 1 and 2.
        for (uint16_t k : {0, 1, 2, 3, 2, 1}) cmd.indices.push_back(static_cast<uint16_t>(base + k));
    }
    renderer->addCommand(std::move(cmd));
}

}  // namespace engine
