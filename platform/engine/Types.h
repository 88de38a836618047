/*
 * Holds the plain data that geometry and colour code passes around by value; nothing here owns
 * memory or needs cleaning up. Rect is built from a Vec2 and a Size, and AffineTransform maps
 * points, vectors and whole rectangles between coordinate spaces. The arithmetic operators return
 * new values, while the compound ones and the setters change the object in place. Equality is
 * exact throughout, so computed floats are better compared with a tolerance, as Vec2::fuzzyEquals
 * does. The named constants are only declared here and are defined in Types.cpp.
 */
#pragma once
// Small value types of the engine: points, sizes, rectangles, colours and 2-D affine transforms.
#include <cmath>
#include <cstdint>

namespace engine {

struct Vec2 {
    float x = 0.f;
    float y = 0.f;
    constexpr Vec2() = default;
    constexpr Vec2(float px, float py) : x(px), y(py) {}

    static const Vec2 ZERO;
    // The anchors are fractions of a size, not points: x runs from 0 at the left to 1 at the
    // right, y from 0 at the bottom to 1 at the top.
    static const Vec2 ANCHOR_MIDDLE;
    static const Vec2 ANCHOR_BOTTOM_LEFT;
    static const Vec2 ANCHOR_TOP_LEFT;
    static const Vec2 ANCHOR_BOTTOM_RIGHT;
    static const Vec2 ANCHOR_TOP_RIGHT;
    static const Vec2 ANCHOR_MIDDLE_LEFT;
    static const Vec2 ANCHOR_MIDDLE_RIGHT;
    static const Vec2 ANCHOR_MIDDLE_TOP;
    static const Vec2 ANCHOR_MIDDLE_BOTTOM;

    constexpr Vec2 operator+(const Vec2& o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(const Vec2& o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    Vec2& operator+=(const Vec2& o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    Vec2& operator-=(const Vec2& o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    Vec2& operator*=(float s) {
        x *= s;
        y *= s;
        return *this;
    }
    // Compares without tolerance; a vector holding a NaN is not equal even to itself.
    constexpr bool operator==(const Vec2& o) const { return x == o.x && y == o.y; }
    constexpr bool operator!=(const Vec2& o) const { return !(*this == o); }

    void set(float px, float py) {
        x = px;
        y = py;
    }
    bool isZero() const { return x == 0.f && y == 0.f; }
    bool equals(const Vec2& o) const { return *this == o; }
    // The tolerance applies to each axis separately, so the accepted area is a square of side 2 *
    // var, edges included, and not a circle.
    bool fuzzyEquals(const Vec2& o, float var) const { return std::fabs(x - o.x) <= var && std::fabs(y - o.y) <= var; }
    float length() const { return std::sqrt(x * x + y * y); }
    // Saves the square root; enough for comparing lengths, provided the other side is squared as
    // well.
    float lengthSquared() const { return x * x + y * y; }
    float distance(const Vec2& o) const { return (*this - o).length(); }
    float distanceSquared(const Vec2& o) const { return (*this - o).lengthSquared(); }
    float dot(const Vec2& o) const { return x * o.x + y * o.y; }
    // The sign tells the turn: with y up it is positive when o lies counter-clockwise from this
    // vector, as (1, 0) with (0, 1) gives 1. Parallel vectors give 0.
    float cross(const Vec2& o) const { return x * o.y - y * o.x; }
    // A zero vector has no direction and comes back as zero, which avoids a division by 0; callers
    // can't count on length 1.
    Vec2 getNormalized() const {
        float l = length();
        return l > 0.f ? Vec2(x / l, y / l) : Vec2();
    }
    void normalize() { *this = getNormalized(); }
    Vec2 getMidpoint(const Vec2& o) const { return {(x + o.x) * 0.5f, (y + o.y) * 0.5f}; }
    // In radians from the positive x axis, between -pi and pi; atan2 takes y first.
    float getAngle() const { return std::atan2(y, x); }
    // t is not clamped: from (0, 0) to (10, 20), 0.25 gives (2.5, 5) and 1.5 runs past the end to
    // (15, 30).
    Vec2 lerp(const Vec2& to, float t) const { return *this * (1.f - t) + to * t; }
};
inline constexpr Vec2 operator*(float s, const Vec2& v) { return v * s; }
using Point = Vec2;

struct Size {
    float width = 0.f;
    float height = 0.f;
    constexpr Size() = default;
    constexpr Size(float w, float h) : width(w), height(h) {}
    // Explicit, like the conversion back below, so a point and a size can't be swapped by accident
    // in a call.
    explicit constexpr Size(const Vec2& p) : width(p.x), height(p.y) {}
    static const Size ZERO;
    constexpr Size operator*(float s) const { return {width * s, height * s}; }
    constexpr Size operator/(float s) const { return {width / s, height / s}; }
    constexpr Size operator+(const Size& o) const { return {width + o.width, height + o.height}; }
    constexpr Size operator-(const Size& o) const { return {width - o.width, height - o.height}; }
    constexpr bool operator==(const Size& o) const { return width == o.width && height == o.height; }
    constexpr bool operator!=(const Size& o) const { return !(*this == o); }
    void setSize(float w, float h) {
        width = w;
        height = h;
    }
    bool equals(const Size& o) const { return *this == o; }
    explicit operator Vec2() const { return {width, height}; }
};

// Stored as the corner with the smallest coordinates plus a size. The getMin and getMax methods do
// not sort, so containsPoint, intersectsRect and unionWithRect rely on width and height not being
// negative.
struct Rect {
    Vec2 origin;
    Size size;
    constexpr Rect() = default;
    constexpr Rect(float x, float y, float w, float h) : origin(x, y), size(w, h) {}
    constexpr Rect(const Vec2& o, const Size& s) : origin(o), size(s) {}
    static const Rect ZERO;
    void setRect(float x, float y, float w, float h) {
        origin = {x, y};
        size = {w, h};
    }
    float getMinX() const { return origin.x; }
    float getMidX() const { return origin.x + size.width * 0.5f; }
    float getMaxX() const { return origin.x + size.width; }
    float getMinY() const { return origin.y; }
    float getMidY() const { return origin.y + size.height * 0.5f; }
    float getMaxY() const { return origin.y + size.height; }
    bool equals(const Rect& r) const { return origin == r.origin && size == r.size; }
    bool operator==(const Rect& r) const { return equals(r); }
    // Edges included, as the engine's rectangles test points.
    bool containsPoint(const Vec2& p) const {
        return p.x >= getMinX() && p.x <= getMaxX() && p.y >= getMinY() && p.y <= getMaxY();
    }
    bool intersectsRect(const Rect& r) const {
        // Two rectangles miss each other only if a gap separates them on some axis. The
        // comparisons are strict, so touching counts: x ranges 0 to 10 and 10 to 20 intersect.
        return !(getMaxX() < r.getMinX() || r.getMaxX() < getMinX() || getMaxY() < r.getMinY() ||
                 r.getMaxY() < getMinY());
    }
    Rect unionWithRect(const Rect& r) const;
};

struct Color3B {
    uint8_t r = 255, g = 255, b = 255;
    constexpr Color3B() = default;
    constexpr Color3B(uint8_t pr, uint8_t pg, uint8_t pb) : r(pr), g(pg), b(pb) {}
    constexpr bool operator==(const Color3B& o) const { return r == o.r && g == o.g && b == o.b; }
    constexpr bool operator!=(const Color3B& o) const { return !(*this == o); }
    static const Color3B WHITE, BLACK, RED, GREEN, BLUE, YELLOW, GRAY;
};

struct Color4B {
    // The default is opaque white, not transparent black, so code that wants an invisible colour
    // must set a to 0.
    uint8_t r = 255, g = 255, b = 255, a = 255;
    constexpr Color4B() = default;
    constexpr Color4B(uint8_t pr, uint8_t pg, uint8_t pb, uint8_t pa) : r(pr), g(pg), b(pb), a(pa) {}
    constexpr Color4B(const Color3B& c, uint8_t pa) : r(c.r), g(c.g), b(c.b), a(pa) {}
    constexpr bool operator==(const Color4B& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    constexpr bool operator!=(const Color4B& o) const { return !(*this == o); }
    static const Color4B WHITE, BLACK;
};

struct Color4F {
    // Channels nominally run from 0 to 1 but are not clamped.
    float r = 1.f, g = 1.f, b = 1.f, a = 1.f;
    constexpr Color4F() = default;
    constexpr Color4F(float pr, float pg, float pb, float pa) : r(pr), g(pg), b(pb), a(pa) {}
    // Maps 0 to 255 onto 0 to 1, so 51 becomes 0.2.
    explicit constexpr Color4F(const Color4B& c) : r(c.r / 255.f), g(c.g / 255.f), b(c.b / 255.f), a(c.a / 255.f) {}
    constexpr bool operator==(const Color4F& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

// x' = a·x + c·y + tx, y' = b·x + d·y + ty
struct AffineTransform {
    // The defaults form the identity. The order of the fields matters, because operator* and
    // inverse() fill them by position.
    float a = 1.f, b = 0.f, c = 0.f, d = 1.f, tx = 0.f, ty = 0.f;
    static const AffineTransform IDENTITY;
    Vec2 apply(const Vec2& p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // Leaves out the translation, as fits directions and offsets: moving a node doesn't change
    // them.
    Vec2 applyVector(const Vec2& p) const { return {a * p.x + c * p.y, b * p.x + d * p.y}; }
    // this·other: other is applied first.
    AffineTransform operator*(const AffineTransform& o) const {
        // Order matters: moving by 10 in x times scaling by 2 takes x = 1 to 12, while the reverse
        // product takes it to 22.
        return {a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
                b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
    }
    // A transform with determinant 0 can't be undone and yields IDENTITY, with no other sign to
    // the caller.
    AffineTransform inverse() const;
    // Gives the upright bounding box, which under rotation is larger than the shape itself;
    // mapping it back with inverse() need not return the original rectangle.
    Rect applyRect(const Rect& r) const;
    // Exact, so a transform multiplied by its inverse may fail this test through rounding.
    bool isIdentity() const { return a == 1.f && b == 0.f && c == 0.f && d == 1.f && tx == 0.f && ty == 0.f; }
};

}  // namespace engine
