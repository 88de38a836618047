/*
 * Moves leaves across the screen along the wind and draws them as turning blades. The init with a
 * Param supplies the screen size, the draw node and the update schedule; start then sets the
 * angle, and update moves, removes and spawns leaves before redrawing. Stopping ends only the
 * spawning, so leaves already in flight keep going until they leave.
 */
#include "GameRender/Effect/WeatherWindView.h"

#include <cmath>

#include "engine/DrawNode.h"

WeatherWindView* WeatherWindView::create() {
    auto* v = new WeatherWindView;
    if (!v->init()) {
        delete v;
        return nullptr;
    }
    v->autorelease();
    return v;
}

bool WeatherWindView::init() { return Node::init(); }

bool WeatherWindView::init(const Param& param) {
    _param = param;
    setContentSize(param.visibleSize);
    if (!_draw) {
        _draw = engine::DrawNode::create(1);
        addChild(_draw);
    }
    scheduleUpdate();
    return true;
}

// Clears leaves of an earlier wind, but the generator state runs on, so a restart does not repeat
// the same entry points.
void WeatherWindView::start(float angle) {
    _clock = 0.f;
    _leaves.clear();
    _angle = std::isfinite(angle) ? angle : 0.f;
    _active = true;
}

void WeatherWindView::update(float dt) {
    // Returns without redrawing, which leaves the last picture in place.
    if (!(dt > 0.f) || !std::isfinite(dt)) return;
    const float rad = _angle * 3.14159265f / 180.f;
    const engine::Vec2 v(std::cos(rad) * kLeafSpeed, std::sin(rad) * kLeafSpeed);
    const float w = _param.visibleSize.width, h = _param.visibleSize.height;
    for (auto it = _leaves.begin(); it != _leaves.end();) {
        it->pos = {it->pos.x + v.x * dt, it->pos.y + v.y * dt};
        it->spin += 180.f * dt;
        // Leaves live a quarter screen beyond each edge: for a width of 1000, x may run from -250
        // to 1250.
        bool out = it->pos.x < -w * 0.25f || it->pos.x > w * 1.25f || it->pos.y < -h * 0.25f || it->pos.y > h * 1.25f;
        it = out ? _leaves.erase(it) : std::next(it);
    }
    if (!_active) {
        redraw();
        return;
    }
    _clock += dt;
    while (_clock >= kLeafInterval) {
        _clock -= kLeafInterval;
        // The interval is used up even when the screen is full, so no burst of leaves follows once
        // there is room.
        if (_leaves.size() >= kMaxLeaves) continue;
        _rand ^= _rand << 13;
        _rand ^= _rand >> 17;
        _rand ^= _rand << 5;
        float r = float(_rand >> 8) / float(1u << 24);
        // Leaves come in on the side the wind blows from.
        engine::Vec2 p = std::fabs(v.x) >= std::fabs(v.y) ? engine::Vec2(v.x >= 0 ? 0.f : w, r * h)
                                                          : engine::Vec2(r * w, v.y >= 0 ? 0.f : h);
        _leaves.push_back({p, 0.f});
    }
    redraw();
}

void WeatherWindView::redraw() {
    if (!_draw) return;
    _draw->clear();
    const engine::Color4F green(0.42f, 0.6f, 0.2f, 0.9f);
    for (const Leaf& l : _leaves) {
        const float a = l.spin * 3.14159265f / 180.f;
        const engine::Vec2 along(std::cos(a) * kLeafLength / 2.f, std::sin(a) * kLeafLength / 2.f);
        // The blade narrows as it turns edge-on.
        const float half = kLeafWidth / 2.f * std::fabs(std::cos(a * 0.5f));
        const engine::Vec2 across(-std::sin(a) * half, std::cos(a) * half);
        // The corners alternate between the long and short axis to go round the outline; another
        // order would make it cross itself.
        const engine::Vec2 blade[4] = {{l.pos.x + along.x, l.pos.y + along.y},
                                       {l.pos.x + across.x, l.pos.y + across.y},
                                       {l.pos.x - along.x, l.pos.y - along.y},
                                       {l.pos.x - across.x, l.pos.y - across.y}};
        _draw->drawSolidPoly(blade, 4, green);
    }
}
