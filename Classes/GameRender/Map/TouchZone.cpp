/*
 * Turns a tap area stored relative to an object into a rectangle that follows the object's
 * position, scale and mirroring, from which the centre and radius are taken without the
 * enlargement.
 */
#include "GameRender/Map/TouchZone.h"

#include <cmath>

#include "engine/Node.h"

void TouchZone::calcRect(const engine::Node* node, bool enlarge, engine::Rect& rect) const {
    if (!node) {
        rect = engine::Rect();
        return;
    }
    engine::Vec2 p = node->getPosition();
    float sx = node->getScaleX();
    float sy = node->getScaleY();
    engine::Vec2 origin;
    float width;
    if (sx > 0.f) {
        origin = {p.x + sx * left, p.y + sy * bottom};
        width = right - left;
    } else {
        // A mirrored object has its right edge on the left, and two negative factors give a
        // positive width: at x 100, scale -2, left -10 and right 30, the origin is 40 and the
        // width -2 * -40 = 80.
        origin = {p.x + sx * right, p.y + sy * bottom};
        width = left - right;
    }
    float height = top - bottom;
    engine::Size size(sx * width, sy * height);
    if (enlarge && size.width * size.height < 10000.f) {
        engine::Vec2 c = origin + engine::Vec2(size.width, size.height) * 0.5f;
        // The centre stays put while the sides grow: 80 by 100 becomes 120 by 150.
        origin = c + (origin - c) * 1.5f;
        size = engine::Size(size.width * 1.5f, size.height * 1.5f);
    }
    rect = engine::Rect(origin, size);
}

engine::Vec2 TouchZone::getCenter(const engine::Node* node) const {
    engine::Rect r;
    calcRect(node, false, r);
    return r.origin + engine::Vec2(r.size.width, r.size.height) * 0.5f;
}

void TouchZone::getCenterAndRadius(const engine::Node* node, engine::Vec2& center, float& radius) const {
    engine::Rect r;
    calcRect(node, false, r);
    center = r.origin + engine::Vec2(r.size.width, r.size.height) * 0.5f;
    radius = 0.5f * std::sqrt(r.size.width * r.size.width + r.size.height * r.size.height);
}

void TouchZone::getRectPosRelative(const engine::Node* node, engine::Vec2& p0, engine::Vec2& p1, engine::Vec2& p2,
                                   engine::Vec2& p3) const {
    float sx = node ? std::fabs(node->getScaleX()) : 1.f;
    float sy = node ? std::fabs(node->getScaleY()) : 1.f;
    p0 = {sx * left, sy * bottom};
    p2 = {sx * right, sy * top};
    p1 = {p2.x, p0.y};
    p3 = {p0.x, p2.y};
}
