#pragma once
// The coordinate families of the 45-degree map.
//
//   Loc     an integer cell, counted from the grid corner (0..W-1, 0..H-1)
//   LocR    an integer cell relative to the grid centre
//   Locf    a float cell, counted from the grid corner
//   LocRf   a float cell relative to the grid centre: Locf - (int(W / 2), int(H / 2))
//   LocRf3  a LocRf with a height z (Locf3: a Locf with a height)
//   PosL    a point in the map view's node space, in pixels
//   PosW    a point in world (screen) space, in pixels
//
// The float families are plain engine vectors; the function names say which family is meant.
#include <cmath>
#include <cstdint>

#include "Common/Loc.h"
#include "engine/Types.h"

// A cell relative to the grid centre.
struct LocR {
    int16_t x = 0;
    int16_t y = 0;
    constexpr LocR() = default;
    constexpr LocR(int16_t px, int16_t py) : x(px), y(py) {}
    constexpr bool operator==(const LocR& o) const { return x == o.x && y == o.y; }
};

using Locf = engine::Vec2;
using LocRf = engine::Vec2;
using PosL = engine::Vec2;
using PosW = engine::Vec2;

struct LocRf3 {
    float x = 0.f;
    float y = 0.f;
    float z = 0.f;
    constexpr LocRf3() = default;
    constexpr LocRf3(float px, float py, float pz) : x(px), y(py), z(pz) {}
    constexpr LocRf3(const engine::Vec2& v, float pz) : x(v.x), y(v.y), z(pz) {}
    constexpr engine::Vec2 xy() const { return {x, y}; }
    constexpr LocRf3 operator+(const LocRf3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr LocRf3 operator-(const LocRf3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr LocRf3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr bool operator==(const LocRf3& o) const { return x == o.x && y == o.y && z == o.z; }
    constexpr bool operator!=(const LocRf3& o) const { return !(*this == o); }
    float length() const { return std::sqrt(x * x + y * y + z * z); }
};
using Locf3 = LocRf3;

// A cell rectangle: corner form (x, y is the lowest cell) or centre form (x, y is the anchor cell),
// as the caller says.
struct LocRect {
    int16_t x = 0;
    int16_t y = 0;
    int16_t w = 0;
    int16_t h = 0;
    constexpr LocRect() = default;
    constexpr LocRect(int16_t px, int16_t py, int16_t pw, int16_t ph) : x(px), y(py), w(pw), h(ph) {}
    constexpr bool operator==(const LocRect& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
    constexpr bool operator!=(const LocRect& o) const { return !(*this == o); }
    static const LocRect INVALID;
};
inline constexpr LocRect LocRect::INVALID{-1, -1, -1, -1};

// A facing: flip (1 or -1, the picture mirrored), the drawn angle, the raw angle (whole degrees)
// and the fixed angle (0, 90, 180 or -90).
struct FaceAngle {
    int32_t flip = 1;
    int32_t angle = 0;
    int32_t angleRaw = 0;
    int32_t angleFix = 0;
    constexpr bool operator==(const FaceAngle& o) const {
        return flip == o.flip && angle == o.angle && angleRaw == o.angleRaw && angleFix == o.angleFix;
    }
};
