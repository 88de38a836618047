#pragma once
// Particle systems from a JSON description of our own (under "game_field/par/", named *.plist):
//
//   { "format": "isogame-particle", "version": 1,
//     "maxParticles": 50, "duration": -1,        (seconds; -1 emits without end)
//     "life": 1.0, "lifeVariance": 0, "emissionRate": 50,
//     "angle": 90, "angleVariance": 0, "speed": 100, "speedVariance": 0, "gravity": [0, 0],
//     "radialAccel": 0, "radialAccelVariance": 0, "tangentialAccel": 0, "tangentialAccelVariance": 0,
//     "startSize": 16, "startSizeVariance": 0, "endSize": -1,   (-1: the start size)
//     "startColor": [1, 1, 1, 1], "endColor": [1, 1, 1, 0],
//     "texture": "spark.png",                    (beside the file)
//     "blendSource": 770, "blendDestination": 771,  (GL factors)
//     "positionType": "free",                    ("free", "relative" or "grouped")
//     "mode": "gravity" }                        ("gravity" or "radius")
//
// Every member is optional. A file without the format tag, of another version, or that is not
// JSON is refused (a log line and the message box "error").
//
// The simulation, in the node's update: while emitting (for its duration, or without end) the
// system emits emissionRate particles a second, up to maxParticles alive. A particle is born at
// the emitter (the source position; its variance is not kept) with a life of life +/- lifeVariance
// seconds, a velocity of speed +/- speedVariance along angle +/- angleVariance degrees, a size
// from startSize +/- startSizeVariance to endSize, and a colour from startColor to endColor over
// its life. Each step it is pushed by the gravity, by its radial acceleration (away from the
// emitter) and its tangential one (at right angles to that), then moved. Free particles stay where
// they were born in the world when the node moves; relative and grouped ones move with it. The
// radius mode is kept as a setting and moves particles as the gravity mode does. Every variance
// draws from the particles' own generator (seedRandom), never from the game's generators, so a
// run seeded the same gives the same particles. The node draws every live particle as a quad of
// its texture (nothing without one) tinted by the particle's colour, with its blend function.
#include <cstdint>
#include <vector>

#include <string>

#include "engine/Node.h"
#include "engine/RenderTypes.h"
#include "engine/Texture2D.h"

namespace engine {

struct ParticleSettings {
    int maxParticles = 50;
    float duration = -1.f;
    float life = 1.f, lifeVariance = 0.f;
    float emissionRate = 50.f;
    float angle = 90.f, angleVariance = 0.f;
    float speed = 100.f, speedVariance = 0.f;
    Vec2 gravity;
    float radialAccel = 0.f, radialAccelVariance = 0.f;
    float tangentialAccel = 0.f, tangentialAccelVariance = 0.f;
    float startSize = 16.f, startSizeVariance = 0.f, endSize = -1.f;
    Color4F startColor{1.f, 1.f, 1.f, 1.f};
    Color4F endColor{1.f, 1.f, 1.f, 0.f};
    std::string texture;  // package path
    BlendFunc blend = BlendFunc::ADDITIVE;
};

class ParticleSystem : public Node {
public:
    enum class PositionType { FREE, RELATIVE, GROUPED };
    enum class Mode { GRAVITY, RADIUS };
    static constexpr float DURATION_INFINITY = -1.f;
    static const char* const FORMAT_TAG;  // "isogame-particle"

    // Seeds the generator every particle system draws from (the host seeds it from its script).
    static void seedRandom(uint32_t seed);

    // Null when the file is refused.
    static ParticleSystem* create(const std::string& file);
    static ParticleSystem* createWithTotalParticles(int count);
    virtual bool initWithFile(const std::string& file);
    bool init() override;
    ~ParticleSystem() override;

    const ParticleSettings& getSettings() const { return _settings; }
    const std::string& getFile() const { return _file; }

    void setPositionType(PositionType t) { _positionType = t; }
    PositionType getPositionType() const { return _positionType; }
    void setEmitterMode(Mode m) { _mode = m; }
    Mode getEmitterMode() const { return _mode; }
    void setBlendFunc(const BlendFunc& f) { _settings.blend = f; }
    const BlendFunc& getBlendFunc() const { return _settings.blend; }
    void setBlendAdditive(bool additive);
    bool isBlendAdditive() const;
    void setDuration(float d) { _settings.duration = d; }
    float getDuration() const { return _settings.duration; }
    void setLife(float v) { _settings.life = v; }
    float getLife() const { return _settings.life; }
    void setLifeVar(float v) { _settings.lifeVariance = v; }
    void setEmissionRate(float v) { _settings.emissionRate = v; }
    float getEmissionRate() const { return _settings.emissionRate; }
    void setTotalParticles(int n) { _settings.maxParticles = n > 0 ? n : 0; }
    int getTotalParticles() const { return _settings.maxParticles; }
    void setStartColor(const Color4F& c) { _settings.startColor = c; }
    const Color4F& getStartColor() const { return _settings.startColor; }
    void setEndColor(const Color4F& c) { _settings.endColor = c; }
    const Color4F& getEndColor() const { return _settings.endColor; }
    void setStartSize(float s) { _settings.startSize = s; }
    float getStartSize() const { return _settings.startSize; }
    void setRadialAccel(float v) { _settings.radialAccel = v; }
    void setTangentialAccel(float v) { _settings.tangentialAccel = v; }
    void setSpeed(float v) { _settings.speed = v; }
    void setAngle(float v) { _settings.angle = v; }
    void setEndSize(float s) { _settings.endSize = s; }
    void setGravity(const Vec2& g) { _settings.gravity = g; }
    const Vec2& getGravity() const { return _settings.gravity; }
    void setSourcePosition(const Vec2& p) { _sourcePosition = p; }
    const Vec2& getSourcePosition() const { return _sourcePosition; }
    void setTexture(Texture2D* texture);
    Texture2D* getTexture() const { return _texture; }

    // Removes the node from its parent once the system has finished.
    void setAutoRemoveOnFinish(bool v) { _autoRemove = v; }
    bool isAutoRemoveOnFinish() const { return _autoRemove; }
    // Starts emitting afresh / stops emitting (what is alive still runs its life).
    void resetSystem();
    void stopSystem();
    // Emitting right now.
    bool isActive() const { return _active; }
    // Seconds since the last reset.
    float getElapsed() const { return _elapsed; }
    // Not emitting and no particle left alive.
    bool isFinished() const;

    struct Particle {
        Vec2 origin;    // the emitter at its birth: world space when free, else node space
        Vec2 pos;       // from the origin
        Vec2 velocity;  // points a second
        float radialAccel = 0.f, tangentialAccel = 0.f;
        Color4F color, deltaColor;  // a second
        float size = 0.f, deltaSize = 0.f;
        float timeToLive = 0.f;
    };
    const std::vector<Particle>& getParticles() const { return _particles; }
    int getParticleCount() const { return static_cast<int>(_particles.size()); }

    void update(float dt) override;
    void onEnter() override;
    void onExit() override;
    void draw(Renderer* renderer, const AffineTransform& transform, uint32_t flags) override;

protected:
    ParticleSystem() = default;
    ParticleSettings _settings;
    std::string _file;
    PositionType _positionType = PositionType::FREE;
    Mode _mode = Mode::GRAVITY;
    Texture2D* _texture = nullptr;  // retained
    Vec2 _sourcePosition;
    bool _autoRemove = false;
    bool _active = true;
    float _elapsed = 0.f;
    float _sinceStop = -1.f;  // -1 while emitting
    float _emitCounter = 0.f;
    std::vector<Particle> _particles;

private:
    void emit(const AffineTransform& nodeToWorld);
};

class ParticleSystemQuad : public ParticleSystem {
public:
    static ParticleSystemQuad* create(const std::string& file);
    static ParticleSystemQuad* createWithTotalParticles(int count);

protected:
    ParticleSystemQuad() = default;
};

}  // namespace engine
