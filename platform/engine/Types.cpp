/*
 * Defines the shared constants of the value types and the rectangle and transform operations too
 * long for the header. The constants are built by constant initialisation, so static initialisers
 * in other files can already use them.
 */
#include "engine/Types.h"

#include <algorithm>

namespace engine {

const Vec2 Vec2::ZERO{0.f, 0.f};
const Vec2 Vec2::ANCHOR_MIDDLE{0.5f, 0.5f};
const Vec2 Vec2::ANCHOR_BOTTOM_LEFT{0.f, 0.f};
const Vec2 Vec2::ANCHOR_TOP_LEFT{0.f, 1.f};
const Vec2 Vec2::ANCHOR_BOTTOM_RIGHT{1.f, 0.f};
const Vec2 Vec2::ANCHOR_TOP_RIGHT{1.f, 1.f};
const Vec2 Vec2::ANCHOR_MIDDLE_LEFT{0.f, 0.5f};
const Vec2 Vec2::ANCHOR_MIDDLE_RIGHT{1.f, 0.5f};
const Vec2 Vec2::ANCHOR_MIDDLE_TOP{0.5f, 1.f};
const Vec2 Vec2::ANCHOR_MIDDLE_BOTTOM{0.5f, 0.f};
const Size Size::ZERO{0.f, 0.f};
const Rect Rect::ZERO{0.f, 0.f, 0.f, 0.f};
const Color3B Color3B::WHITE{255, 255, 255};
const Color3B Color3B::BLACK{0, 0, 0};
const Color3B Color3B::RED{255, 0, 0};
const Color3B Color3B::GREEN{0, 255, 0};
const Color3B Color3B::BLUE{0, 0, 255};
const Color3B Color3B::YELLOW{255, 255, 0};
const Color3B Color3B::GRAY{166, 166, 166};
const Color4B Color4B::WHITE{255, 255, 255, 255};
const Color4B Color4B::BLACK{0, 0, 0, 255};
const AffineTransform AffineTransform::IDENTITY{};

// The smallest rectangle around both. An empty one still counts as a point: ZERO joined with (10,
// 10, 5, 5) gives (0, 0, 15, 15).
Rect Rect::unionWithRect(const Rect& r) const {
    float minX = std::min(getMinX(), r.getMinX()), minY = std::min(getMinY(), r.getMinY());
    float maxX = std::max(getMaxX(), r.getMaxX()), maxY = std::max(getMaxY(), r.getMaxY());
    return {minX, minY, maxX - minX, maxY - minY};
}

AffineTransform AffineTransform::inverse() const {
    float det = a * d - b * c;
    if (det == 0.f) return IDENTITY;  // a collapsed node (scale 0) maps everything to its origin
    float inv = 1.f / det;
    // The translation is undone through the inverted matrix: for scale 2 and tx = 10, det is 4, a
    // becomes 0.5 and tx becomes -5, so 12 maps back to 1.
    return {d * inv, -b * inv, -c * inv, a * inv, (c * ty - d * tx) * inv, (b * tx - a * ty) * inv};
}

Rect AffineTransform::applyRect(const Rect& r) const {
    // Rotation or mirroring can make a different corner outermost, so all four are mapped: a
    // quarter turn takes (0, 0, 4, 2) to (-2, 0, 2, 4).
    Vec2 p[4] = {apply({r.getMinX(), r.getMinY()}), apply({r.getMaxX(), r.getMinY()}),
                 apply({r.getMinX(), r.getMaxY()}), apply({r.getMaxX(), r.getMaxY()})};
    float minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
    for (const Vec2& q : p) {
        minX = std::min(minX, q.x);
        maxX = std::max(maxX, q.x);
        minY = std::min(minY, q.y);
        maxY = std::max(maxY, q.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

}  // namespace engine
