/*
 * Simulates rain, thunder and an ambient tint, driven by update. The start and stop methods mostly
 * set option bits, timers and a tint goal; update then ages lines and splashes, spawns new lines,
 * counts down to flashes, moves the tint and redraws. The init that takes a Param should run
 * before rain starts, because the canvas size decides how many lines spawn and the draw node is
 * made there. One generator state feeds both line positions and flash delays, so changing the
 * order of draws changes every later frame.
 */
#include "GameRender/Effect/WeatherRainView.h"

#include <algorithm>
#include <cmath>

#include "engine/DrawNode.h"
#include "engine/Image.h"
#include "engine/Scene.h"

WeatherRainView* WeatherRainView::create() {
    auto* v = new WeatherRainView;
    if (!v->init()) {
        delete v;
        return nullptr;
    }
    v->autorelease();
    return v;
}

bool WeatherRainView::init() { return Node::init(); }

WeatherRainView::~WeatherRainView() {
    if (_mask) _mask->release();
}

// Can be called again: the mask is replaced, while the draw node and overlay from the first call
// stay.
bool WeatherRainView::init(const Param& param) {
    _param = param;
    // Written as a negated comparison so that NaN also falls back to 1.
    if (!(_param.maskScale > 0.f) || !std::isfinite(_param.maskScale)) _param.maskScale = 1.f;
    setContentSize(param.canvasSize);
    if (_mask) _mask->release();
    _mask = nullptr;
    if (!param.maskPath.empty()) {
        auto* image = new engine::Image;
        // The image's initial reference passes to _mask here, and is given up by the next init or
        // the destructor.
        if (image->initWithImageFile(param.maskPath)) _mask = image;
        else image->release();  // no mask: splashes everywhere
    }
    if (!_draw) {
        _draw = engine::DrawNode::create(1);
        addChild(_draw, 5);
    }
    if (!_overlay) {
        _overlay = engine::LayerColor::create(engine::Color4B(0, 0, 0, 0), param.canvasSize.width,
                                              param.canvasSize.height);
        addChild(_overlay, 10);
    }
    applyTint();
    return true;
}

int WeatherRainView::linesPerBatch() const {
    double area = double(_param.canvasSize.width) * double(_param.canvasSize.height);
    if (!(area > 0.0)) return 0;
    // A 1920 x 1080 canvas has 2073600 pixels, which is 2.25 units, so 4 x 2 = 8 lines. Below one
    // unit the result is 0 and no rain appears; the cap of 1000 units limits a batch to 4000 lines
    // and keeps the cast to int in range.
    return 4 * int(std::min(std::floor(area / kCanvasUnit), 1000.0));
}

// Xorshift generator. Its state must never be set to zero, because zero maps to itself. The top 24
// bits fit a float exactly, so the result stays below 1.
float WeatherRainView::draw01() {
    _rand ^= _rand << 13;
    _rand ^= _rand >> 17;
    _rand ^= _rand << 5;
    return float(_rand >> 8) / float(1u << 24);
}

void WeatherRainView::start_rain() {
    if (!_scheduled) {
        scheduleUpdate();
        _scheduled = true;
    }
    _opt |= kOpt_Rain;
    start_ambient(kOpt_RainTint);
}

void WeatherRainView::start_thunder() {
    if (!_scheduled) {
        scheduleUpdate();
        _scheduled = true;
    }
    // Drawn only when thunder was off, so repeated calls do not keep postponing the next flash.
    if (!(_opt & kOpt_Thunder)) _flashIn = 2.f + 6.f * draw01();
    _opt |= kOpt_Thunder;
    start_ambient(kOpt_RainTint);
}

void WeatherRainView::start_ambient(int option) {
    if (!_scheduled) {
        scheduleUpdate();
        _scheduled = true;
    }
    // Other bits are dropped, so a caller cannot switch on rain or thunder through this method.
    _opt |= option & (kOpt_RainTint | kOpt_NightTint);
    float goal = 0.f;
    if (_opt & kOpt_RainTint) goal = std::max(goal, kRainMix);
    // With both tints on the stronger one wins, 0.5 over 0.35; they are not added.
    if (_opt & kOpt_NightTint) goal = std::max(goal, kNightMix);
    _tintGoal = goal;
    // Compares the whole option set: night combined with rain or thunder takes the fading branch.
    if (_opt == kOpt_NightTint) {  // night alone is set at once
        _tint = goal;
        _tintSpeed = 0.f;
    } else {
        _tintSpeed = std::fabs(_tintGoal - _tint) / kFadeLong;
    }
    applyTint();
}

void WeatherRainView::retint(bool onlyNightBefore) {
    float goal = 0.f;
    if (_opt & kOpt_RainTint) goal = std::max(goal, kRainMix);
    if (_opt & kOpt_NightTint) goal = std::max(goal, kNightMix);
    _tintGoal = goal;
    // The speed comes from the gap still open, so the fade lasts its full time from wherever the
    // tint is now: 0.5 down to 0 in 0.2 s is 2.5 a second.
    _tintSpeed = std::fabs(_tintGoal - _tint) / (onlyNightBefore ? kFadeShort : kFadeLong);
}

void WeatherRainView::stop_rain() {
    // Read before the bits are cleared, because retint picks the fade time from what was tinting
    // until now.
    bool onlyNight = (_opt & (kOpt_RainTint | kOpt_NightTint)) == kOpt_NightTint;
    _opt &= ~kOpt_Rain;
    // Rain and thunder share the rain tint, so it stays while the other is still on.
    if (!(_opt & kOpt_Thunder)) _opt &= ~kOpt_RainTint;
    retint(onlyNight);
}

void WeatherRainView::stop_thunder() {
    bool onlyNight = (_opt & (kOpt_RainTint | kOpt_NightTint)) == kOpt_NightTint;
    _opt &= ~kOpt_Thunder;
    if (!(_opt & kOpt_Rain)) _opt &= ~kOpt_RainTint;
    _flashLeft = 0.f;
    retint(onlyNight);
}

void WeatherRainView::stop_ambient() {
    bool onlyNight = (_opt & (kOpt_RainTint | kOpt_NightTint)) == kOpt_NightTint;
    _opt &= ~(kOpt_RainTint | kOpt_NightTint);
    retint(onlyNight);
}

void WeatherRainView::add_acid(const engine::Vec2& from, const engine::Vec2& to) {
    _acid.push_back({from, to});
    _acidOn = true;
}

void WeatherRainView::clean_acid() {
    _acid.clear();
    _acidOn = false;
}

bool WeatherRainView::maskAllows(const engine::Vec2& p) const {
    if (!_mask || _mask->getWidth() <= 0 || _mask->getHeight() <= 0) return true;
    // Canvas y grows upwards, picture rows downwards.
    double mx = std::floor(double(p.x) * _param.maskScale);
    // With height 1000 and mask scale 0.5, canvas point (100, 900) reads column 50, row 50 from
    // the top.
    double my = std::floor(double(_param.canvasSize.height - p.y) * _param.maskScale);
    // Points beyond the picture may splash, as lines can drift off the canvas. NaN fails the
    // comparisons and ends up here too.
    if (!(mx >= 0 && my >= 0 && mx < _mask->getWidth() && my < _mask->getHeight())) return true;
    size_t i = (size_t(my) * size_t(_mask->getWidth()) + size_t(mx)) * 4;
    const auto& px = _mask->getData();
    // Four bytes a pixel, the fourth being alpha: 128 or more forbids a splash.
    return i + 3 >= px.size() || px[i + 3] < 128;
}

void WeatherRainView::update(float dt) {
    // An unusable step counts as zero time instead of returning, so tint and drawing are still
    // refreshed.
    if (!(dt > 0.f) || !std::isfinite(dt)) dt = 0.f;
    // Lines fall and splash.
    const float rad = _lineAngle * 3.14159265f / 180.f;
    // Angle 0 falls straight down, and positive angles lean to the right. Over its 0.4 s life a
    // line covers about 720 pixels.
    const engine::Vec2 v(std::sin(rad) * kLineSpeed, -std::cos(rad) * kLineSpeed);
    // Old splashes age before the lines land, so a splash made in this step is first drawn at age
    // 0.
    for (auto it = _splashMarks.begin(); it != _splashMarks.end();) {
        it->age += dt;
        it = it->age >= kSplashLife ? _splashMarks.erase(it) : std::next(it);
    }
    for (auto it = _lines.begin(); it != _lines.end();) {
        it->age += dt;
        it->pos = {it->pos.x + v.x * dt, it->pos.y + v.y * dt};
        if (it->age >= kLineLife) {
            if (maskAllows(it->pos)) {
                ++_splashes;
                _splashMarks.push_back({it->pos, 0.f, it->acid});
            }
            it = _lines.erase(it);
        } else {
            ++it;
        }
    }
    if (_opt & kOpt_Rain) {
        _spawnClock += dt;
        const int batch = linesPerBatch();
        // A long step catches up: 0.05 s spawns two batches and carries about 0.01 s over. The new
        // lines start moving in the next step.
        while (_spawnClock >= kLineInterval) {
            _spawnClock -= kLineInterval;
            for (int i = 0; i < batch; ++i) {
                engine::Vec2 p(draw01() * _param.canvasSize.width, draw01() * _param.canvasSize.height);
                // The zones are in the map view's pixels; the canvas sits at its offset in them.
                const engine::Vec2 q(p.x + _param.offset.x, p.y + _param.offset.y);
                bool acid = false;
                for (const AcidZone& z : _acid)
                    if (q.x >= std::min(z.from.x, z.to.x) && q.x <= std::max(z.from.x, z.to.x) &&
                        q.y >= std::min(z.from.y, z.to.y) && q.y <= std::max(z.from.y, z.to.y))
                        acid = _acidOn;
                _lines.push_back({p, 0.f, acid});
            }
        }
    } else {
        // Time left over from earlier rain must not count towards the first batch of the next.
        _spawnClock = 0.f;
    }
    // Thunder.
    if (_opt & kOpt_Thunder) {
        _flashIn -= dt;
        if (_flashIn <= 0.f) {
            ++_flashes;
            _flashLeft = kFlashTime;
            _flashIn = 2.f + 6.f * draw01();
        }
    }
    // Also runs in the step that starts a flash, so that step's time is already taken off the 0.15
    // s.
    if (_flashLeft > 0.f) _flashLeft = std::max(0.f, _flashLeft - dt);
    // Tint.
    if (_tint != _tintGoal) {
        float step = _tintSpeed * dt;
        // The final step lands exactly on the goal; otherwise the tint would swing around it and
        // the test above would stay true.
        if (!(step > 0.f) || std::fabs(_tintGoal - _tint) <= step) _tint = _tintGoal;
        else _tint += _tintGoal > _tint ? step : -step;
    }
    applyTint();
    redraw();
}

void WeatherRainView::redraw() {
    if (!_draw) return;
    _draw->clear();
    const float rad = _lineAngle * 3.14159265f / 180.f;
    // From the head back up along the fall.
    const engine::Vec2 back(-std::sin(rad) * kStreakLength, std::cos(rad) * kStreakLength);
    const engine::Color4F water(0.8f, 0.85f, 0.95f, 0.55f), acid(0.55f, 0.95f, 0.3f, 0.6f);
    for (const Line& l : _lines) _draw->drawLine(l.pos, {l.pos.x + back.x, l.pos.y + back.y}, l.acid ? acid : water);
    for (const Splash& s : _splashMarks) {
        const float t = std::clamp(s.age / kSplashLife, 0.f, 1.f);
        engine::Color4F c = s.acid ? acid : water;
        // Halfway through its life a splash has radius 6 x 0.65 = 3.9 and half its starting alpha.
        c.a *= 1.f - t;
        _draw->drawCircle(s.pos, kSplashRadius * (0.3f + 0.7f * t), 0.f, 8, false, 1.f, 0.5f, c);
    }
}

void WeatherRainView::applyTint() {
    const bool night = _opt & kOpt_NightTint;
    const engine::Color4F colour = night ? engine::Color4F(0.1f, 0.12f, 0.3f, 1.f)
                                         : engine::Color4F(0.2f, 0.22f, 0.28f, 1.f);
    float mix = _tint;
    // Only the shown mix drops. _tint is left alone, so a fade carries on underneath and reappears
    // where it has got to.
    if (_flashLeft > 0.f) mix = 0.f;  // a flash lights the map up
    if (_tintTarget) {
        _tintTarget->setWeatherColor1(colour);
        _tintTarget->setWeatherColor1Mix(mix);
        // The view's own overlay is made transparent, or the map would be tinted twice.
        if (_overlay) _overlay->setOpacity(0);
        return;
    }
    if (_overlay) {
        _overlay->setColor(engine::Color3B(uint8_t(colour.r * 255), uint8_t(colour.g * 255), uint8_t(colour.b * 255)));
        _overlay->setOpacity(uint8_t(std::clamp(mix, 0.f, 1.f) * 255.f));
    }
}
