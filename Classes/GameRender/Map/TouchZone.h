#pragma once
// The tap area of a map object: left, bottom, right, top in the node's unscaled units, relative to
// the node's position. calcRect turns it into a rectangle in the space of the node's parent,
// following the node's scale and mirroring; small zones grow 1.5 times when asked (an object
// waiting for its second tap is easier to hit).
#include "engine/Types.h"

namespace engine {
class Node;
}

struct TouchZone {
    float left = 0.f;
    float bottom = 0.f;
    float right = 0.f;
    float top = 0.f;

    constexpr TouchZone() = default;
    constexpr TouchZone(float l, float b, float r, float t) : left(l), bottom(b), right(r), top(t) {}
    constexpr bool operator==(const TouchZone& o) const {
        return left == o.left && bottom == o.bottom && right == o.right && top == o.top;
    }
    bool isEmpty() const { return right - left == 0.f || top - bottom == 0.f; }

    // Grown when enlarge is set and the scaled area is below 10000.
    void calcRect(const engine::Node* node, bool enlarge, engine::Rect& rect) const;
    engine::Vec2 getCenter(const engine::Node* node) const;
    // The centre of calcRect and half its diagonal.
    void getCenterAndRadius(const engine::Node* node, engine::Vec2& center, float& radius) const;
    // The corners relative to the node's position (absolute scales): bottom-left, bottom-right,
    // top-right, top-left.
    void getRectPosRelative(const engine::Node* node, engine::Vec2& p0, engine::Vec2& p1, engine::Vec2& p2,
                            engine::Vec2& p3) const;
};
