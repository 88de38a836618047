#pragma once
// Value types of the drawing side of the engine: 3- and 4-component vectors (shader uniforms),
// blend functions with the GL factor numbers, and the HSV and edge record that sprite draw
// commands carry.
#include <cstdint>

namespace engine {

struct Vec3 {
    float x = 0.f, y = 0.f, z = 0.f;
    constexpr Vec3() = default;
    constexpr Vec3(float px, float py, float pz) : x(px), y(py), z(pz) {}
    constexpr bool operator==(const Vec3& o) const { return x == o.x && y == o.y && z == o.z; }
};

struct Vec4 {
    float x = 0.f, y = 0.f, z = 0.f, w = 0.f;
    constexpr Vec4() = default;
    constexpr Vec4(float px, float py, float pz, float pw) : x(px), y(py), z(pz), w(pw) {}
    constexpr bool operator==(const Vec4& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
};

// Blend factors, numbered as GL numbers them.
namespace gl {
constexpr uint32_t ZERO = 0;
constexpr uint32_t ONE = 1;
constexpr uint32_t SRC_COLOR = 0x0300;
constexpr uint32_t ONE_MINUS_SRC_COLOR = 0x0301;
constexpr uint32_t SRC_ALPHA = 0x0302;
constexpr uint32_t ONE_MINUS_SRC_ALPHA = 0x0303;
constexpr uint32_t DST_ALPHA = 0x0304;
constexpr uint32_t ONE_MINUS_DST_ALPHA = 0x0305;
constexpr uint32_t DST_COLOR = 0x0306;
constexpr uint32_t ONE_MINUS_DST_COLOR = 0x0307;
// Texture filters and wraps, for the texture parameters callers set.
constexpr uint32_t NEAREST = 0x2600;
constexpr uint32_t LINEAR = 0x2601;
constexpr uint32_t REPEAT = 0x2901;
constexpr uint32_t CLAMP_TO_EDGE = 0x812F;
}  // namespace gl

struct BlendFunc {
    uint32_t src = gl::ONE;
    uint32_t dst = gl::ONE_MINUS_SRC_ALPHA;

    static const BlendFunc DISABLE;                  // ONE, ZERO
    static const BlendFunc ALPHA_PREMULTIPLIED;      // ONE, ONE_MINUS_SRC_ALPHA
    static const BlendFunc ALPHA_NON_PREMULTIPLIED;  // SRC_ALPHA, ONE_MINUS_SRC_ALPHA
    static const BlendFunc ADDITIVE;                 // SRC_ALPHA, ONE

    constexpr bool operator==(const BlendFunc& o) const { return src == o.src && dst == o.dst; }
    constexpr bool operator!=(const BlendFunc& o) const { return !(*this == o); }
};

inline constexpr BlendFunc BlendFunc::DISABLE{gl::ONE, gl::ZERO};
inline constexpr BlendFunc BlendFunc::ALPHA_PREMULTIPLIED{gl::ONE, gl::ONE_MINUS_SRC_ALPHA};
inline constexpr BlendFunc BlendFunc::ALPHA_NON_PREMULTIPLIED{gl::SRC_ALPHA, gl::ONE_MINUS_SRC_ALPHA};
inline constexpr BlendFunc BlendFunc::ADDITIVE{gl::SRC_ALPHA, gl::ONE};

// The per-draw record of the saturation/value (HSV) and edge programs. A field holding UNSET has
// not been set by anyone; the renderer then leaves that part of the colour alone.
struct HSVEdgeRecord {
    static constexpr float UNSET = 1024.0f;
    float hue = UNSET;
    float saturation = UNSET;
    float value = UNSET;
    float edgeAlphaLimit = UNSET;
    float edgeFactor = UNSET;

    static bool isSet(float v) { return v != UNSET; }
    bool anySet() const { return isSet(saturation) || isSet(value) || isSet(edgeAlphaLimit) || isSet(edgeFactor); }
};

}  // namespace engine
