#include "engine/Renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/GLProgram.h"
#include "engine/GLView.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/Scheduler.h"
#include "engine/Sprite.h"

namespace engine {

namespace {
Renderer* s_renderer = nullptr;

struct RGBA {
    float r, g, b, a;
};

float factor(uint32_t f, const RGBA& s, const RGBA& d, int ch) {
    const float sc[4] = {s.r, s.g, s.b, s.a};
    const float dc[4] = {d.r, d.g, d.b, d.a};
    switch (f) {
        case gl::ZERO: return 0.f;
        case gl::ONE: return 1.f;
        case gl::SRC_COLOR: return sc[ch];
        case gl::ONE_MINUS_SRC_COLOR: return 1.f - sc[ch];
        case gl::SRC_ALPHA: return s.a;
        case gl::ONE_MINUS_SRC_ALPHA: return 1.f - s.a;
        case gl::DST_ALPHA: return d.a;
        case gl::ONE_MINUS_DST_ALPHA: return 1.f - d.a;
        case gl::DST_COLOR: return dc[ch];
        case gl::ONE_MINUS_DST_COLOR: return 1.f - dc[ch];
        default: return ch == 3 ? 1.f : 0.f;
    }
}

[[gnu::always_inline]] inline uint8_t toByte(float v) {
    return static_cast<uint8_t>(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f);
}

// The blend of one fragment into one pixel; the common factor pairs skip the general switch.
[[gnu::always_inline]] inline void blendInto(uint8_t* p, const RGBA& s, const BlendFunc& f) {
    constexpr float k = 1.f / 255.f;
    RGBA d{p[0] * k, p[1] * k, p[2] * k, p[3] * k};
    if (f.src == gl::SRC_ALPHA && f.dst == gl::ONE_MINUS_SRC_ALPHA) {
        float ia = 1.f - s.a;
        p[0] = toByte(s.r * s.a + d.r * ia);
        p[1] = toByte(s.g * s.a + d.g * ia);
        p[2] = toByte(s.b * s.a + d.b * ia);
        p[3] = toByte(s.a * s.a + d.a * ia);
        return;
    }
    if (f.src == gl::ONE && f.dst == gl::ONE_MINUS_SRC_ALPHA) {
        float ia = 1.f - s.a;
        p[0] = toByte(s.r + d.r * ia);
        p[1] = toByte(s.g + d.g * ia);
        p[2] = toByte(s.b + d.b * ia);
        p[3] = toByte(s.a + d.a * ia);
        return;
    }
    const float sc[4] = {s.r, s.g, s.b, s.a};
    const float dc[4] = {d.r, d.g, d.b, d.a};
    for (int ch = 0; ch < 4; ++ch) p[ch] = toByte(sc[ch] * factor(f.src, s, d, ch) + dc[ch] * factor(f.dst, s, d, ch));
}

// Float to int without overflow (NaN and huge values end up far outside any picture).
int floorToInt(float v) {
    if (!(v > -1e8f)) return -100000000;
    if (v > 1e8f) return 100000000;
    return static_cast<int>(std::floor(v));
}
int ceilToInt(float v) {
    if (!(v > -1e8f)) return -100000000;
    if (v > 1e8f) return 100000000;
    return static_cast<int>(std::ceil(v));
}

// std::lround's result without the library call: halves away from zero. The float less its
// integer part is exact, so the comparison with a half decides as the library does.
[[gnu::always_inline]] inline long roundHalfAway(float v) {
    const long whole = static_cast<long>(v);
    const float rest = v - static_cast<float>(whole);
    return whole + (rest >= 0.5f) - (rest <= -0.5f);
}

struct TexView {
    const uint8_t* px = nullptr;
    int w = 0, h = 0;
    bool linear = false, repeat = false;
};

RGBA texel(const TexView& t, int x, int y) {
    if (t.repeat) {
        x %= t.w;
        if (x < 0) x += t.w;
        y %= t.h;
        if (y < 0) y += t.h;
    } else {
        x = x < 0 ? 0 : (x >= t.w ? t.w - 1 : x);
        y = y < 0 ? 0 : (y >= t.h ? t.h - 1 : y);
    }
    const uint8_t* p = t.px + (static_cast<size_t>(y) * t.w + x) * 4;
    constexpr float k = 1.f / 255.f;
    return {p[0] * k, p[1] * k, p[2] * k, p[3] * k};
}

[[gnu::always_inline]] inline RGBA sample(const TexView& t, float u, float v) {
    float x = u * static_cast<float>(t.w), y = v * static_cast<float>(t.h);
    if (!t.linear && !t.repeat) {
        // Clamped: below 0 (or not a number) is the first texel, as the floor would give.
        const int xi = !(x >= 0.f) ? 0 : (x >= static_cast<float>(t.w) ? t.w - 1 : static_cast<int>(x));
        const int yi = !(y >= 0.f) ? 0 : (y >= static_cast<float>(t.h) ? t.h - 1 : static_cast<int>(y));
        const uint8_t* p = t.px + (static_cast<size_t>(yi) * t.w + xi) * 4;
        constexpr float k = 1.f / 255.f;
        return {p[0] * k, p[1] * k, p[2] * k, p[3] * k};
    }
    if (!t.linear) return texel(t, floorToInt(x), floorToInt(y));
    x -= 0.5f;
    y -= 0.5f;
    int x0 = floorToInt(x), y0 = floorToInt(y);
    float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
    RGBA a = texel(t, x0, y0), b = texel(t, x0 + 1, y0);
    RGBA c = texel(t, x0, y0 + 1), d = texel(t, x0 + 1, y0 + 1);
    auto mix = [&](float p, float q, float r, float s) {
        return (p * (1 - fx) + q * fx) * (1 - fy) + (r * (1 - fx) + s * fx) * fy;
    };
    return {mix(a.r, b.r, c.r, d.r), mix(a.g, b.g, c.g, d.g), mix(a.b, b.b, c.b, d.b), mix(a.a, b.a, c.a, d.a)};
}

// The clamped nearest texel at (u, v) of a texture that does not repeat.
[[gnu::always_inline]] inline const uint8_t* texelAt(const TexView& t, float u, float v) {
    const float x = u * static_cast<float>(t.w), y = v * static_cast<float>(t.h);
    const int xi = !(x >= 0.f) ? 0 : (x >= static_cast<float>(t.w) ? t.w - 1 : static_cast<int>(x));
    const int yi = !(y >= 0.f) ? 0 : (y >= static_cast<float>(t.h) ? t.h - 1 : static_cast<int>(y));
    return t.px + (static_cast<size_t>(yi) * t.w + xi) * 4;
}

// v / 255 rounded, for v up to 255 x 255 x 2.
[[gnu::always_inline]] inline uint32_t div255(uint32_t v) { return (v + 128 + ((v + 128) >> 8)) >> 8; }

enum class ByteBlend { None, Alpha, Additive };

// A texel tinted by a colour, blended in whole bytes: source alpha over (1 - source alpha), or
// source alpha added.
[[gnu::always_inline]] inline void blendBytes(uint8_t* p, const uint8_t* t, const uint8_t* tint, ByteBlend mode) {
    const uint32_t s[4] = {div255(uint32_t(t[0]) * tint[0]), div255(uint32_t(t[1]) * tint[1]),
                           div255(uint32_t(t[2]) * tint[2]), div255(uint32_t(t[3]) * tint[3])};
    const uint32_t sa = s[3];
    if (mode == ByteBlend::Alpha) {
        const uint32_t ia = 255 - sa;
        for (int ch = 0; ch < 4; ++ch) p[ch] = static_cast<uint8_t>(div255(s[ch] * sa + p[ch] * ia));
    } else {
        for (int ch = 0; ch < 4; ++ch)
            p[ch] = static_cast<uint8_t>(std::min<uint32_t>(255, p[ch] + div255(s[ch] * sa)));
    }
}

// Four bytes in the four 16-bit lanes of a 64-bit word, and back.
[[gnu::always_inline]] inline uint64_t spreadBytes(const uint8_t* b) {
    uint32_t v;
    std::memcpy(&v, b, 4);
    uint64_t x = v;
    x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;
    return (x | (x << 8)) & 0x00FF00FF00FF00FFull;
}
[[gnu::always_inline]] inline void packBytes(uint8_t* b, uint64_t x) {
    x &= 0x00FF00FF00FF00FFull;
    x = (x | (x >> 8)) & 0x0000FFFF0000FFFFull;
    const uint32_t v = static_cast<uint32_t>(x | (x >> 16));
    std::memcpy(b, &v, 4);
}
// div255 in every lane (each lane up to 255 x 255).
[[gnu::always_inline]] inline uint64_t div255Lanes(uint64_t x) {
    x += 0x0080008000800080ull;
    return ((x + ((x >> 8) & 0x00FF00FF00FF00FFull)) >> 8) & 0x00FF00FF00FF00FFull;
}

// The linearly filtered texel at (fx, fy), texel units in 16.16 fixed point already moved half a
// texel up and left, in whole bytes: the four texels around it clamped to the picture, weighed in
// 1/256 steps, all four channels at once (within one step of the float filter).
[[gnu::always_inline]] inline void bilinearTexel(const TexView& t, int32_t fx, int32_t fy, uint8_t* out) {
    const int x0 = fx >> 16, y0 = fy >> 16;
    const uint64_t wx = static_cast<uint32_t>(fx >> 8) & 0xFF, wy = static_cast<uint32_t>(fy >> 8) & 0xFF;
    const int xa = std::clamp(x0, 0, t.w - 1), xb = std::clamp(x0 + 1, 0, t.w - 1);
    const uint8_t* top = t.px + static_cast<size_t>(std::clamp(y0, 0, t.h - 1)) * t.w * 4;
    const uint8_t* bottom = t.px + static_cast<size_t>(std::clamp(y0 + 1, 0, t.h - 1)) * t.w * 4;
    constexpr uint64_t kHalf = 0x0080008000800080ull, kBytes = 0x00FF00FF00FF00FFull;
    // Each lane stays under 256 x 255 + 128, so no lane spills into the next.
    const uint64_t up = ((spreadBytes(top + xa * 4) * (256 - wx) + spreadBytes(top + xb * 4) * wx + kHalf) >> 8) &
                        kBytes;
    const uint64_t down = ((spreadBytes(bottom + xa * 4) * (256 - wx) + spreadBytes(bottom + xb * 4) * wx + kHalf) >>
                           8) &
                          kBytes;
    packBytes(out, ((up * (256 - wy) + down * wy + kHalf) >> 8) & kBytes);
}

// The same with a white, opaque tint (the texel as it is), all four channels at once; the
// results are blendBytes's to the bit.
template <ByteBlend mode>
[[gnu::always_inline]] inline void blendPlain(uint8_t* p, const uint8_t* t) {
    const uint32_t sa = t[3];
    if constexpr (mode == ByteBlend::Alpha) {
        if (sa == 255) {
            std::memcpy(p, t, 4);
            return;
        }
        if (sa == 0) return;  // the pixel times 255 / 255
        packBytes(p, div255Lanes(spreadBytes(t) * sa + spreadBytes(p) * (255 - sa)));
    } else {
        uint64_t x = spreadBytes(p) + div255Lanes(spreadBytes(t) * sa);  // lanes up to 510
        const uint64_t over = (x >> 8) & 0x0001000100010001ull;
        packBytes(p, x | (over * 0xFF));
    }
}

// How a span's tint changes its texels: not at all (white and opaque), only in alpha (white), or
// in every channel.
enum class Tinting { None, Alpha, Full };

#if defined(__SSE2__)
// Four pixels at a time in 16-bit lanes, two pixels to a register; every step is the scalar
// one's to the bit (no lane passes 65535: a weighed sum stays under 256 x 255 + 128).
namespace lanes {
[[gnu::always_inline]] inline __m128i loadPixel(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
}
// Two pixels' bytes in the eight 16-bit lanes.
[[gnu::always_inline]] inline __m128i widenPair(const uint8_t* a, const uint8_t* b) {
    return _mm_unpacklo_epi8(_mm_unpacklo_epi32(loadPixel(a), loadPixel(b)), _mm_setzero_si128());
}
[[gnu::always_inline]] inline __m128i div255(__m128i x) {
    x = _mm_add_epi16(x, _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
}
// (p * (256 - w) + q * w + 128) / 256 in every lane.
[[gnu::always_inline]] inline __m128i weigh(__m128i p, __m128i q, __m128i w) {
    const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(p, _mm_sub_epi16(_mm_set1_epi16(256), w)), _mm_mullo_epi16(q, w));
    return _mm_srli_epi16(_mm_add_epi16(sum, _mm_set1_epi16(128)), 8);
}
// bilinearTexel for two points whose four texels all lie inside the picture, from the top left texel
// of each and the weights of the right and lower texels (each in its pixel's four lanes): each
// row's two texels in one load.
[[gnu::always_inline]] inline __m128i bilinearPairAt(const uint8_t* top0, const uint8_t* top1, size_t stride,
                                                     __m128i wx, __m128i wy) {
    const __m128i zero = _mm_setzero_si128();
    auto row = [zero](const uint8_t* q) {
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(q)), zero);
    };
    const __m128i rest = _mm_sub_epi16(_mm_set1_epi16(256), wx);
    // The left texel's weight in the low half, the right one's in the high half.
    const __m128i w0 = _mm_unpacklo_epi64(rest, wx), w1 = _mm_unpackhi_epi64(rest, wx);
    auto across = [](__m128i a, __m128i b) {
        const __m128i sum = _mm_add_epi16(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b));
        return _mm_srli_epi16(_mm_add_epi16(sum, _mm_set1_epi16(128)), 8);
    };
    const __m128i up = across(_mm_mullo_epi16(row(top0), w0), _mm_mullo_epi16(row(top1), w1));
    const __m128i down = across(_mm_mullo_epi16(row(top0 + stride), w0), _mm_mullo_epi16(row(top1 + stride), w1));
    return weigh(up, down, wy);
}
// The source of two pixels (16-bit lanes) tinted, then blended into the two destination pixels.
template <Tinting tinting, ByteBlend mode>
[[gnu::always_inline]] inline __m128i blendPair(__m128i s, __m128i d, __m128i tint) {
    if constexpr (tinting != Tinting::None) s = div255(_mm_mullo_epi16(s, tint));
    const __m128i sa = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
    if constexpr (mode == ByteBlend::Alpha)
        return div255(
            _mm_add_epi16(_mm_mullo_epi16(s, sa), _mm_mullo_epi16(d, _mm_sub_epi16(_mm_set1_epi16(255), sa))));
    else return _mm_add_epi16(d, div255(_mm_mullo_epi16(s, sa)));
}
}  // namespace lanes
#endif

// One pixel of a textured run, its texels clamped to the picture.
template <bool linear, Tinting tinting, ByteBlend mode>
[[gnu::always_inline]] inline void fixedPixel(uint8_t* p, int32_t fx, int32_t fy, const TexView& view,
                                              const uint8_t* tint) {
    uint8_t mixed[4];
    const uint8_t* t;
    if constexpr (linear) {
        bilinearTexel(view, fx, fy, mixed);
        t = mixed;
    } else {
        const int xi = std::clamp(fx >> 16, 0, view.w - 1), yi = std::clamp(fy >> 16, 0, view.h - 1);
        t = view.px + (static_cast<size_t>(yi) * view.w + xi) * 4;
    }
    if constexpr (tinting == Tinting::Full) {
        blendBytes(p, t, tint, mode);
    } else if constexpr (tinting == Tinting::None) {
        blendPlain<mode>(p, t);
    } else {
        const uint8_t faded[4] = {t[0], t[1], t[2], static_cast<uint8_t>(div255(uint32_t(t[3]) * tint[3]))};
        blendPlain<mode>(p, faded);
    }
}

// A run of `count` pixels from `p` on, textured in 16.16 texel steps from (fx, fy) (for linear
// sampling already moved half a texel up and left), tinted and blended in whole bytes.
template <bool linear, Tinting tinting, ByteBlend mode>
void fixedSpanOf(uint8_t* p, int count, int32_t fx, int32_t fy, int32_t dfx, int32_t dfy, const TexView& view,
                 const uint8_t* tint) {
#if defined(__SSE2__)
    // Where every texel the sampling reads lies inside the picture, no clamping is needed. The
    // points move along a line, so when both ends of a stretch are inside, all of it is: the
    // pixels outside at either end of the run are drawn one at a time, with clamping.
    // (Texel numbers are worked out in 16-bit lanes, so larger pictures always clamp.)
    const bool narrow = view.w <= 32767 && view.h <= 32767;
    const int64_t reachX = !narrow ? 0 : linear ? view.w - 1 : view.w;
    const int64_t reachY = !narrow ? 0 : linear ? view.h - 1 : view.h;
    auto inside = [&](int64_t x, int64_t y) { return x >= 0 && y >= 0 && (x >> 16) < reachX && (y >> 16) < reachY; };
    for (; count > 0 && !inside(fx, fy); --count, p += 4, fx += dfx, fy += dfy)
        fixedPixel<linear, tinting, mode>(p, fx, fy, view, tint);
    int outside = 0;  // pixels at the end of the run whose texels need clamping
    while (outside < count && !inside(fx + int64_t(count - 1 - outside) * dfx, fy + int64_t(count - 1 - outside) * dfy))
        ++outside;
    if (count > outside) {
        // A white tint with an opacity scales only the alpha: the colour channels times 255 / 255.
        const __m128i tintLanes = lanes::widenPair(tint, tint);
        const __m128i alphaBytes = _mm_set1_epi32(static_cast<int>(0xFF000000u));
        const __m128i zero = _mm_setzero_si128();
        const size_t stride = static_cast<size_t>(view.w) * 4;
        // The points of four pixels, a lane each, moved four steps at a time. The lanes wrap
        // where a multiple of a long step passes the 32 bits, but every point of the run fits,
        // so each lane holds its pixel's point as the one-step walk finds it.
        const int32_t d1x = dfx, d1y = dfy;
        const int32_t d2x = static_cast<int32_t>(uint32_t(dfx) * 2), d2y = static_cast<int32_t>(uint32_t(dfy) * 2);
        const int32_t d3x = static_cast<int32_t>(uint32_t(dfx) * 3), d3y = static_cast<int32_t>(uint32_t(dfy) * 3);
        __m128i xs = _mm_add_epi32(_mm_set1_epi32(fx), _mm_set_epi32(d3x, d2x, d1x, 0));
        __m128i ys = _mm_add_epi32(_mm_set1_epi32(fy), _mm_set_epi32(d3y, d2y, d1y, 0));
        const __m128i stepX = _mm_set1_epi32(static_cast<int32_t>(uint32_t(dfx) * 4));
        const __m128i stepY = _mm_set1_epi32(static_cast<int32_t>(uint32_t(dfy) * 4));
        // Texel number y * w + x of each lane: x in the low 16 bits, y in the high ones.
        const __m128i rowTimes = _mm_set1_epi32(static_cast<int32_t>(uint32_t(view.w) << 16 | 1u));
        const __m128i highHalf = _mm_set1_epi32(static_cast<int32_t>(0xFFFF0000u));
        // Four pixels from q on, their points in the lanes of px and py.
        // (`side` when the four texels stand side by side in one row of the picture.)
        auto four = [&](uint8_t* q, __m128i px, __m128i py, bool side) {
            const __m128i where = _mm_madd_epi16(_mm_or_si128(_mm_srli_epi32(px, 16), _mm_and_si128(py, highHalf)),
                                                 rowTimes);
            alignas(16) uint32_t at[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(at), _mm_slli_epi32(where, 2));
            __m128i lo, hi;
            if constexpr (linear) {
                // The weights of the right and lower texels, 0 to 255, in 16-bit lanes.
                const __m128i fractions = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(px, 8), _mm_set1_epi32(0xFF)),
                                                          _mm_and_si128(_mm_srli_epi32(py, 8), _mm_set1_epi32(0xFF)));
                const __m128i wx = _mm_unpacklo_epi16(fractions, fractions);
                const __m128i wy = _mm_unpackhi_epi16(fractions, fractions);
                lo = lanes::bilinearPairAt(view.px + at[0], view.px + at[1], stride, _mm_unpacklo_epi32(wx, wx),
                                           _mm_unpacklo_epi32(wy, wy));
                hi = lanes::bilinearPairAt(view.px + at[2], view.px + at[3], stride, _mm_unpackhi_epi32(wx, wx),
                                           _mm_unpackhi_epi32(wy, wy));
            } else {
                const __m128i texels = side ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(view.px + at[0]))
                                            : _mm_unpacklo_epi64(_mm_unpacklo_epi32(lanes::loadPixel(view.px + at[0]),
                                                                                    lanes::loadPixel(view.px + at[1])),
                                                                 _mm_unpacklo_epi32(lanes::loadPixel(view.px + at[2]),
                                                                                    lanes::loadPixel(view.px + at[3])));
                if constexpr (tinting == Tinting::None && mode == ByteBlend::Alpha) {
                    // Runs of opaque texels replace the pixels, runs of clear ones leave them.
                    const __m128i alpha = _mm_and_si128(texels, alphaBytes);
                    if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, alphaBytes)) == 0xFFFF) {
                        _mm_storeu_si128(reinterpret_cast<__m128i*>(q), texels);
                        return;
                    }
                    if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, zero)) == 0xFFFF) return;
                }
                lo = _mm_unpacklo_epi8(texels, zero);
                hi = _mm_unpackhi_epi8(texels, zero);
            }
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
            const __m128i outLo = lanes::blendPair<tinting, mode>(lo, _mm_unpacklo_epi8(d, zero), tintLanes);
            const __m128i outHi = lanes::blendPair<tinting, mode>(hi, _mm_unpackhi_epi8(d, zero), tintLanes);
            // Additive sums up to 510 saturate to 255 here, as the scalar blend clips them.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(q), _mm_packus_epi16(outLo, outHi));
        };
        // An upright sprite at its own size steps one texel along a row per pixel.
        const bool unscaled = !linear && dfx == 65536 && dfy == 0;
        for (; count - outside >= 4; count -= 4, p += 16) {
            four(p, xs, ys, unscaled);
            xs = _mm_add_epi32(xs, stepX);
            ys = _mm_add_epi32(ys, stepY);
        }
        if (const int rest = count - outside; rest > 0) {
            // The last one to three pixels inside, through a copy; the lanes past them take the
            // first lane's point, so that every texel read is inside the picture.
            const __m128i keep = _mm_cmpgt_epi32(_mm_set1_epi32(rest), _mm_set_epi32(3, 2, 1, 0));
            auto orFirst = [keep](__m128i v) {
                return _mm_or_si128(_mm_and_si128(keep, v), _mm_andnot_si128(keep, _mm_shuffle_epi32(v, 0)));
            };
            alignas(16) uint8_t part[16] = {};
            std::memcpy(part, p, static_cast<size_t>(rest) * 4);
            four(part, orFirst(xs), orFirst(ys), false);
            std::memcpy(p, part, static_cast<size_t>(rest) * 4);
            alignas(16) int32_t next[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(next), xs);
            fx = next[rest];
            _mm_store_si128(reinterpret_cast<__m128i*>(next), ys);
            fy = next[rest];
            count -= rest;
            p += static_cast<size_t>(rest) * 4;
        } else {
            fx = _mm_cvtsi128_si32(xs);
            fy = _mm_cvtsi128_si32(ys);
        }
    }
#endif
    for (int i = 0; i < count; ++i, p += 4, fx += dfx, fy += dfy)
        fixedPixel<linear, tinting, mode>(p, fx, fy, view, tint);
}

template <bool linear, Tinting tinting>
void fixedSpanTinted(uint8_t* p, int count, int32_t fx, int32_t fy, int32_t dfx, int32_t dfy, const TexView& view,
                     const uint8_t* tint, ByteBlend mode) {
    if (mode == ByteBlend::Alpha)
        fixedSpanOf<linear, tinting, ByteBlend::Alpha>(p, count, fx, fy, dfx, dfy, view, tint);
    else fixedSpanOf<linear, tinting, ByteBlend::Additive>(p, count, fx, fy, dfx, dfy, view, tint);
}

template <bool linear>
void fixedSpanSampled(uint8_t* p, int count, int32_t fx, int32_t fy, int32_t dfx, int32_t dfy, const TexView& view,
                      const uint8_t* tint, ByteBlend mode) {
    // A white tint changes at most the alpha (a sprite's opacity).
    if (tint[0] != 255 || tint[1] != 255 || tint[2] != 255)
        fixedSpanTinted<linear, Tinting::Full>(p, count, fx, fy, dfx, dfy, view, tint, mode);
    else if (tint[3] == 255) fixedSpanTinted<linear, Tinting::None>(p, count, fx, fy, dfx, dfy, view, tint, mode);
    else fixedSpanTinted<linear, Tinting::Alpha>(p, count, fx, fy, dfx, dfy, view, tint, mode);
}

// The run with the loop chosen once for its sampling, tint and blend (`mode` Alpha or Additive).
void fixedSpan(uint8_t* p, int count, int32_t fx, int32_t fy, int32_t dfx, int32_t dfy, const TexView& view,
               const uint8_t* tint, ByteBlend mode) {
    if (view.linear) fixedSpanSampled<true>(p, count, fx, fy, dfx, dfy, view, tint, mode);
    else fixedSpanSampled<false>(p, count, fx, fy, dfx, dfy, view, tint, mode);
}

// Every pixel's alpha set to 255, a whole pixel at a time.
void makeOpaque(std::vector<uint8_t>& px) {
    static constexpr uint8_t kAlpha[4] = {0, 0, 0, 255};
    uint32_t mask;
    std::memcpy(&mask, kAlpha, 4);
    uint8_t* p = px.data();
    for (size_t i = 0, n = px.size() / 4; i < n; ++i, p += 4) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        v |= mask;
        std::memcpy(p, &v, 4);
    }
}

// The effect values of a command: the draw's own record first, then the program's uniforms.
struct Effect {
    bool on = false;
    float saturation = 0.f, value = 0.f, edgeFactor = 0.f, edgeAlphaLimit = 0.f;
};

Effect effectOf(const RenderCommand& c) {
    Effect e;
    GLProgramState* st = c.getGLProgramState();
    GLProgram* prog = st ? st->getGLProgram() : nullptr;
    GLProgram::Effect kind = prog ? prog->getEffect() : GLProgram::Effect::Plain;
    bool programEffect = kind == GLProgram::Effect::Saturation || kind == GLProgram::Effect::Edge;
    auto pick = [&](float recordValue, const char* uniform, float* out) {
        if (HSVEdgeRecord::isSet(recordValue)) {
            *out = recordValue;
            e.on = true;
        } else if (programEffect && st) {
            float v;
            if (st->getUniformFloat(uniform, &v)) {
                *out = v;
                e.on = true;
            }
        }
    };
    pick(c.hsv.saturation, "u_saturation", &e.saturation);
    pick(c.hsv.value, "u_value", &e.value);
    // Only the edge program reads the edge values (the plain and saturation programs ignore them).
    if (kind == GLProgram::Effect::Edge) {
        pick(c.hsv.edgeFactor, "u_edgeFactor", &e.edgeFactor);
        pick(c.hsv.edgeAlphaLimit, "u_edgeAlphaLimit", &e.edgeAlphaLimit);
    }
    e.saturation = std::clamp(e.saturation, -1.f, 1.f);
    e.value = std::clamp(e.value, -1.f, 1.f);
    e.edgeFactor = std::clamp(e.edgeFactor, 0.f, 1.f);
    e.edgeAlphaLimit = std::clamp(e.edgeAlphaLimit, 0.f, 1.f);
    return e;
}

void applyEffect(const Effect& e, RGBA* c) {
    float grey = 0.299f * c->r + 0.587f * c->g + 0.114f * c->b;
    float k = 1.f + e.saturation;
    c->r = std::clamp(grey + (c->r - grey) * k, 0.f, 1.f);
    c->g = std::clamp(grey + (c->g - grey) * k, 0.f, 1.f);
    c->b = std::clamp(grey + (c->b - grey) * k, 0.f, 1.f);
    if (e.value < 0.f) {
        c->r *= 1.f + e.value;
        c->g *= 1.f + e.value;
        c->b *= 1.f + e.value;
    } else if (e.value > 0.f) {
        c->r += (1.f - c->r) * e.value;
        c->g += (1.f - c->g) * e.value;
        c->b += (1.f - c->b) * e.value;
    }
    if (e.edgeFactor > 0.f && c->a > 0.f && c->a < e.edgeAlphaLimit) {
        c->r += (1.f - c->r) * e.edgeFactor;
        c->g += (1.f - c->g) * e.edgeFactor;
        c->b += (1.f - c->b) * e.edgeFactor;
    }
}

struct PixelVertex {
    float x, y;  // target pixels, y down
    RGBA color;
    float u, v;
};

// Top-left rule: a pixel centre exactly on an edge belongs to the triangle only for top and
// left edges, so two triangles sharing an edge cover each pixel once.
bool topLeft(const PixelVertex& a, const PixelVertex& b) {
    float dy = b.y - a.y, dx = b.x - a.x;
    return (dy == 0.f && dx > 0.f) || dy < 0.f;
}

struct PixelClip {
    int x0, y0, x1, y1;  // inclusive pixel bounds
};

void drawTriangle(PixelVertex a, PixelVertex b, PixelVertex c, const RenderCommand& cmd, const Effect& fx, Image* img,
                  const PixelClip& clip) {
    float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    if (area == 0.f || !std::isfinite(area)) return;
    if (area < 0.f) {
        std::swap(b, c);
        area = -area;
    }
    const int W = img->getWidth(), H = img->getHeight();
    float minX = std::min({a.x, b.x, c.x}), maxX = std::max({a.x, b.x, c.x});
    float minY = std::min({a.y, b.y, c.y}), maxY = std::max({a.y, b.y, c.y});
    int x0 = std::max(clip.x0, floorToInt(minX));
    int x1 = std::min(clip.x1, ceilToInt(maxX));
    int y0 = std::max(clip.y0, floorToInt(minY));
    int y1 = std::min(clip.y1, ceilToInt(maxY));
    (void)W;
    (void)H;
    if (x0 > x1 || y0 > y1) return;
    const bool tlA = topLeft(b, c), tlB = topLeft(c, a), tlC = topLeft(a, b);
    const Texture2D* tex = cmd.texture.get();
    TexView view;
    if (tex) {
        for (const PixelVertex* p : {&a, &b, &c})
            if (p->u < -1e-4f || p->u > 1.0001f || p->v < -1e-4f || p->v > 1.0001f) view.repeat = true;
        view.w = tex->getPixelsWide();
        view.h = tex->getPixelsHigh();
        view.linear = tex->isAntialias();
        view.px = tex->getPixels().data();
        if (view.w <= 0 || view.h <= 0 || tex->getPixels().size() < static_cast<size_t>(view.w) * view.h * 4)
            tex = nullptr;
    }
    std::vector<uint8_t>& px = img->data();
    auto edge = [](const PixelVertex& p, const PixelVertex& q, float x, float y) {
        return (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x);
    };
    const bool flat = !tex && a.color.r == b.color.r && a.color.r == c.color.r && a.color.g == b.color.g &&
                      a.color.g == c.color.g && a.color.b == b.color.b && a.color.b == c.color.b &&
                      a.color.a == b.color.a && a.color.a == c.color.a && !fx.on;
    // An opaque flat colour under the usual blends replaces the pixel outright.
    const bool opaqueCopy = flat && a.color.a >= 1.f &&
                            (cmd.blend == BlendFunc::ALPHA_NON_PREMULTIPLIED ||
                             cmd.blend == BlendFunc::ALPHA_PREMULTIPLIED || cmd.blend == BlendFunc::DISABLE);
    const uint8_t solid[4] = {toByte(a.color.r), toByte(a.color.g), toByte(a.color.b), 255};
    // The same colour at every corner (sprites, particles): nothing to interpolate.
    const bool uniformColor = a.color.r == b.color.r && a.color.r == c.color.r && a.color.g == b.color.g &&
                              a.color.g == c.color.g && a.color.b == b.color.b && a.color.b == c.color.b &&
                              a.color.a == b.color.a && a.color.a == c.color.a;
    // Sprites and particles: one colour, a clamped texture, no effect.
    const bool fastTexels = tex && uniformColor && !view.repeat && !fx.on;
    // The two usual blends of such draws in whole bytes (within one step of the float blend).
    ByteBlend byteBlend = ByteBlend::None;
    if (cmd.blend.src == gl::SRC_ALPHA && cmd.blend.dst == gl::ONE_MINUS_SRC_ALPHA) byteBlend = ByteBlend::Alpha;
    if (cmd.blend.src == gl::SRC_ALPHA && cmd.blend.dst == gl::ONE) byteBlend = ByteBlend::Additive;
    const uint8_t tint[4] = {toByte(a.color.r), toByte(a.color.g), toByte(a.color.b), toByte(a.color.a)};
    const PixelVertex* ev[3][2] = {{&b, &c}, {&c, &a}, {&a, &b}};
    for (int y = y0; y <= y1; ++y) {
        float cy = static_cast<float>(y) + 0.5f;
        // The span of the row inside all three edges (each edge function is linear in x), one
        // pixel wider on each side; the exact test below decides.
        float lo = -1e30f, hi = 1e30f;
        bool empty = false;
        for (const auto& e : ev) {
            const PixelVertex& p = *e[0];
            const PixelVertex& q = *e[1];
            float k = -(q.y - p.y), c0 = (q.x - p.x) * (cy - p.y) + (q.y - p.y) * p.x;
            if (k > 0.f) lo = std::max(lo, -c0 / k);
            else if (k < 0.f) hi = std::min(hi, -c0 / k);
            else if (c0 < 0.f) empty = true;
        }
        if (empty || lo > hi) continue;
        int sx0 = x0, sx1 = x1;
        if (lo > -1e29f) sx0 = std::max(x0, floorToInt(lo - 0.5f) - 1);
        if (hi < 1e29f) sx1 = std::min(x1, ceilToInt(hi - 0.5f) + 1);
        // A triangle is convex, so the pixels of a row inside it are one run: find its ends with
        // the exact test, then fill it without testing again.
        auto inside = [&](int x) {
            float cx = static_cast<float>(x) + 0.5f;
            float w0 = edge(b, c, cx, cy), w1 = edge(c, a, cx, cy), w2 = edge(a, b, cx, cy);
            if (w0 < 0.f || w1 < 0.f || w2 < 0.f) return false;
            return !((w0 == 0.f && !tlA) || (w1 == 0.f && !tlB) || (w2 == 0.f && !tlC));
        };
        while (sx0 <= sx1 && !inside(sx0)) ++sx0;
        while (sx1 >= sx0 && !inside(sx1)) --sx1;
        if (sx0 > sx1) continue;
        uint8_t* row = px.data() + static_cast<size_t>(y) * W * 4;
        if (flat) {
            if (opaqueCopy) {
                for (int x = sx0; x <= sx1; ++x) std::memcpy(row + static_cast<size_t>(x) * 4, solid, 4);
            } else {
                for (int x = sx0; x <= sx1; ++x) blendInto(row + static_cast<size_t>(x) * 4, a.color, cmd.blend);
            }
            continue;
        }
        if (fastTexels) {
            // Texture coordinates are linear along the row: taken exactly at both ends of the run
            // and in between by their share of it.
            auto uvAt = [&](int x, float* u, float* v) {
                float cx = static_cast<float>(x) + 0.5f;
                float l0 = edge(b, c, cx, cy) / area, l1 = edge(c, a, cx, cy) / area, l2 = 1.f - l0 - l1;
                *u = a.u * l0 + b.u * l1 + c.u * l2;
                *v = a.v * l0 + b.v * l1 + c.v * l2;
            };
            float u0, v0, u1, v1;
            uvAt(sx0, &u0, &v0);
            uvAt(sx1, &u1, &v1);
            const float n = sx1 > sx0 ? static_cast<float>(sx1 - sx0) : 1.f;
            const float du = (u1 - u0) / n, dv = (v1 - v0) / n;
            // In texels, 16.16 fixed point, when the whole run fits: the texel is the integer
            // part, clamped to the picture.
            const float tx0 = u0 * static_cast<float>(view.w), ty0 = v0 * static_cast<float>(view.h);
            const float tx1 = u1 * static_cast<float>(view.w), ty1 = v1 * static_cast<float>(view.h);
            const bool fixedPoint = byteBlend != ByteBlend::None && std::fabs(tx0) < 16384.f &&
                                    std::fabs(tx1) < 16384.f && std::fabs(ty0) < 16384.f && std::fabs(ty1) < 16384.f;
            if (fixedPoint) {
                // Linear sampling weighs the four texels around the point half a texel up and left.
                const float shift = view.linear ? 0.5f : 0.f;
                int32_t fx = static_cast<int32_t>(roundHalfAway((tx0 - shift) * 65536.f));
                int32_t fy = static_cast<int32_t>(roundHalfAway((ty0 - shift) * 65536.f));
                const int32_t dfx = static_cast<int32_t>(roundHalfAway((tx1 - tx0) / n * 65536.f));
                const int32_t dfy = static_cast<int32_t>(roundHalfAway((ty1 - ty0) / n * 65536.f));
                fixedSpan(row + static_cast<size_t>(sx0) * 4, sx1 - sx0 + 1, fx, fy, dfx, dfy, view, tint, byteBlend);
                continue;
            }
            for (int x = sx0; x <= sx1; ++x) {
                const float k = static_cast<float>(x - sx0);
                const float u = x == sx1 ? u1 : u0 + du * k, v = x == sx1 ? v1 : v0 + dv * k;
                uint8_t* p = row + static_cast<size_t>(x) * 4;
                if (byteBlend != ByteBlend::None && !view.linear) {
                    blendBytes(p, texelAt(view, u, v), tint, byteBlend);
                    continue;
                }
                RGBA t = sample(view, u, v);
                RGBA f{a.color.r * t.r, a.color.g * t.g, a.color.b * t.b, a.color.a * t.a};
                blendInto(p, f, cmd.blend);
            }
            continue;
        }
        for (int x = sx0; x <= sx1; ++x) {
            float cx = static_cast<float>(x) + 0.5f;
            float w0 = edge(b, c, cx, cy), w1 = edge(c, a, cx, cy);
            float l0 = w0 / area, l1 = w1 / area, l2 = 1.f - l0 - l1;
            RGBA s = uniformColor ? a.color
                                  : RGBA{a.color.r * l0 + b.color.r * l1 + c.color.r * l2,
                                         a.color.g * l0 + b.color.g * l1 + c.color.g * l2,
                                         a.color.b * l0 + b.color.b * l1 + c.color.b * l2,
                                         a.color.a * l0 + b.color.a * l1 + c.color.a * l2};
            if (tex) {
                RGBA t = sample(view, a.u * l0 + b.u * l1 + c.u * l2, a.v * l0 + b.v * l1 + c.v * l2);
                s = {s.r * t.r, s.g * t.g, s.b * t.b, s.a * t.a};
            }
            if (fx.on) applyEffect(fx, &s);
            blendInto(row + static_cast<size_t>(x) * 4, s, cmd.blend);
        }
    }
}

}  // namespace

Renderer* Renderer::getInstance() {
    if (!s_renderer) s_renderer = new Renderer();
    return s_renderer;
}

void Renderer::destroyInstance() {
    delete s_renderer;
    s_renderer = nullptr;
}

Renderer::~Renderer() { detach(); }

void Renderer::attach(Director* director) {
    detach();
    _director = director;
    _scheduler = director->getScheduler();
    _scheduler->retain();
    _scheduler->scheduleUpdate(this, Scheduler::PRIORITY_SYSTEM, false, [this](float dt) { onFrameStart(dt); });
    director->setDrawHook(visitor());
}

void Renderer::detach() {
    if (_scheduler) {
        _scheduler->unscheduleUpdate(this);
        _scheduler->release();
        _scheduler = nullptr;
    }
    _director = nullptr;
    _frame.clear();
    _last = nullptr;
    _captures.clear();
    _clips.clear();
    _nextFrame.clear();  // not run: the frame they waited for never comes
    _targets.clear();
    _collectingFrame = 0;
}

std::function<void(Node*, const AffineTransform&)> Renderer::visitor() {
    return [this](Node* n, const AffineTransform& world) {
        if (_targets.empty()) beginFrameIfNew();
        n->draw(this, world, 0);
    };
}

void Renderer::beginFrameIfNew() {
    if (!_director) return;
    unsigned f = _director->getTotalFrames();
    if (f == _collectingFrame) return;
    _collectingFrame = f;
    _frame.clear();
    _last = nullptr;
    for (Capture& c : _captures) c.armed = true;
}

void Renderer::visitNode(Node* node, const AffineTransform& parentToWorld) {
    if (!node) return;
    node->visit([this](Node* n, const AffineTransform& world) { n->draw(this, world, 0); }, parentToWorld);
}

void Renderer::flushImmediate() {
    if (!_immediatePending || _targets.empty()) return;
    _immediatePending = false;
    rasterize(_immediate, _targets.back());
}

void Renderer::pushClip(const Rect& r) {
    Rect c = r;
    if (!_clips.empty()) {
        const Rect& o = _clips.back();
        float x0 = std::max(c.getMinX(), o.getMinX()), y0 = std::max(c.getMinY(), o.getMinY());
        float x1 = std::min(c.getMaxX(), o.getMaxX()), y1 = std::min(c.getMaxY(), o.getMaxY());
        c = Rect(x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0));
    }
    _clips.push_back(c);
}

void Renderer::popClip() {
    if (!_clips.empty()) _clips.pop_back();
}

RenderCommand* Renderer::addCommand(RenderCommand command) {
    if (!_clips.empty() && !command.clipped) {
        command.clipped = true;
        command.clipRect = _clips.back();
    }
    if (!_targets.empty()) {
        // Drawn when the next command comes or the target ends, so the caller may still adjust
        // the command it gets back (a sprite's HSV record).
        flushImmediate();
        _immediate = std::move(command);
        _immediatePending = true;
        _last = &_immediate;
        return _last;
    }
    _frame.push_back(std::move(command));
    _last = &_frame.back();
    return _last;
}

RenderCommand* Renderer::addQuad(Node* node, const V2F_C4B_T2F quad[4], Texture2D* texture, const BlendFunc& blend) {
    RenderCommand c;
    c.vertices.assign(quad, quad + 4);
    c.indices = {0, 1, 2, 3, 2, 1};
    c.texture.reset(texture);
    c.blend = blend;
    c.node = node;
    if (node) {
        c.programState.reset(node->getGLProgramState());
        c.globalZOrder = node->getGlobalZOrder();
    }
    return addCommand(std::move(c));
}

void Renderer::pushTarget(const RenderTarget& target) {
    flushImmediate();
    _targets.push_back(target);
}

void Renderer::popTarget() {
    flushImmediate();
    if (!_targets.empty()) _targets.pop_back();
    _last = nullptr;
}

RenderTarget Renderer::screenTarget(int* width, int* height) {
    RenderTarget t;
    Director* d = Director::getInstance();
    if (GLView* v = d->getOpenGLView()) {
        *width = static_cast<int>(std::lround(v->getFrameSize().width));
        *height = static_cast<int>(std::lround(v->getFrameSize().height));
        t.scaleX = v->getScaleX();
        t.scaleY = v->getScaleY();
        t.originX = v->getViewPortRect().origin.x;
        t.originY = v->getViewPortRect().origin.y;
    } else {
        Size s = d->getWinSize();
        *width = static_cast<int>(std::lround(s.width));
        *height = static_cast<int>(std::lround(s.height));
    }
    *width = std::clamp(*width, 1, Image::MAX_SIDE);
    *height = std::clamp(*height, 1, Image::MAX_SIDE);
    return t;
}

void Renderer::rasterize(const RenderCommand& cmd, const RenderTarget& target) {
    Image* img = target.image;
    if (!img || img->getWidth() <= 0 || img->getHeight() <= 0) return;
    Effect fx = effectOf(cmd);
    const float H = static_cast<float>(img->getHeight());
    auto toPixel = [&](const V2F_C4B_T2F& v) {
        PixelVertex p;
        p.x = target.originX + v.vertices.x * target.scaleX;
        p.y = H - (target.originY + v.vertices.y * target.scaleY);
        p.color = {v.colors.r / 255.f, v.colors.g / 255.f, v.colors.b / 255.f, v.colors.a / 255.f};
        p.u = v.texCoords.x;
        p.v = v.texCoords.y;
        return p;
    };
    PixelClip clip{0, 0, img->getWidth() - 1, img->getHeight() - 1};
    if (cmd.clipped) {
        // Pixels whose centres lie inside the clip rectangle.
        float l = target.originX + cmd.clipRect.getMinX() * target.scaleX;
        float r = target.originX + cmd.clipRect.getMaxX() * target.scaleX;
        float top = H - (target.originY + cmd.clipRect.getMaxY() * target.scaleY);
        float bottom = H - (target.originY + cmd.clipRect.getMinY() * target.scaleY);
        auto lo = [](float v) { return static_cast<int>(std::ceil(std::clamp(v - 0.5f, -1.f, 1e7f))); };
        auto hi = [](float v) { return static_cast<int>(std::ceil(std::clamp(v - 0.5f, -1.f, 1e7f))) - 1; };
        clip.x0 = std::max(clip.x0, lo(l));
        clip.x1 = std::min(clip.x1, hi(r));
        clip.y0 = std::max(clip.y0, lo(top));
        clip.y1 = std::min(clip.y1, hi(bottom));
        if (clip.x0 > clip.x1 || clip.y0 > clip.y1) return;
    }
    const size_t n = cmd.vertices.size();
    auto tri = [&](size_t i, size_t j, size_t k) {
        if (i >= n || j >= n || k >= n) return;
        drawTriangle(toPixel(cmd.vertices[i]), toPixel(cmd.vertices[j]), toPixel(cmd.vertices[k]), cmd, fx, img, clip);
    };
    if (cmd.indices.empty()) {
        for (size_t i = 0; i + 2 < n; i += 3) tri(i, i + 1, i + 2);
    } else {
        for (size_t i = 0; i + 2 < cmd.indices.size(); i += 3)
            tri(cmd.indices[i], cmd.indices[i + 1], cmd.indices[i + 2]);
    }
}

Image* Renderer::renderFrame() {
    int w = 0, h = 0;
    RenderTarget t = screenTarget(&w, &h);
    auto* img = new Image();
    img->initWithSize(w, h);
    std::vector<uint8_t>& px = img->data();
    makeOpaque(px);  // opaque black
    t.image = img;
    std::vector<const RenderCommand*> order;
    order.reserve(_frame.size());
    for (const RenderCommand& c : _frame) order.push_back(&c);
    std::stable_sort(order.begin(), order.end(),
                     [](const RenderCommand* a, const RenderCommand* b) { return a->globalZOrder < b->globalZOrder; });
    for (const RenderCommand* c : order) rasterize(*c, t);
    makeOpaque(px);  // the screen has no transparency
    img->autorelease();
    return img;
}

bool Renderer::saveFrame(const std::string& path) {
    Image* img = renderFrame();
    bool ok = img->saveToFile(path, false);
    if (!ok) log("renderer: cannot write the frame picture '%s'", path.c_str());
    return ok;
}

void Renderer::captureScreen(std::function<void(bool, const std::string&)> done, const std::string& filename) {
    FileUtils* fu = FileUtils::getInstance();
    Capture c;
    c.done = std::move(done);
    c.path = fu->isAbsolutePath(filename) ? filename : fu->getWritablePath() + filename;
    if (!_scheduler) {
        // No frames are drawn without the director: fail now rather than never.
        log("screen capture: the renderer is not attached to the director; '%s' not written", c.path.c_str());
        if (c.done) c.done(false, c.path);
        return;
    }
    _captures.push_back(std::move(c));
}

void Renderer::runNextFrame(std::function<void()> fn) {
    if (!fn) return;
    if (!_scheduler) {
        fn();
        return;
    }
    _nextFrame.push_back(std::move(fn));
}

void Renderer::onFrameStart(float) {
    if (!_nextFrame.empty()) {
        std::vector<std::function<void()>> run;
        run.swap(_nextFrame);
        for (auto& fn : run) fn();
    }
    if (_captures.empty()) return;
    std::vector<Capture> ready;
    for (auto it = _captures.begin(); it != _captures.end();) {
        if (it->armed) {
            ready.push_back(std::move(*it));
            it = _captures.erase(it);
        } else {
            ++it;
        }
    }
    if (ready.empty()) return;
    Image* img = renderFrame();
    img->retain();
    for (Capture& c : ready) {
        bool ok = !c.path.empty() && img->saveToFile(c.path, false);
        if (!ok) log("screen capture: cannot write '%s'", c.path.c_str());
        if (c.done) c.done(ok, c.path);
    }
    img->release();
}

// ---- the default pictures of the engine's own nodes ----

void Node::draw(Renderer* renderer, const AffineTransform& transform, uint32_t flags) {
    if (!renderer) return;
    if (auto* layer = dynamic_cast<LayerColor*>(this)) {
        const Size& s = layer->getContentSize();
        Color4B c = layer->getDisplayedColor4B();
        V2F_C4B_T2F q[4];
        const Vec2 corners[4] = {{0.f, 0.f}, {s.width, 0.f}, {0.f, s.height}, {s.width, s.height}};
        for (int i = 0; i < 4; ++i) q[i] = {transform.apply(corners[i]), c, Vec2()};
        renderer->addQuad(this, q, nullptr, BlendFunc::ALPHA_NON_PREMULTIPLIED);
        return;
    }
    if (auto* sprite = dynamic_cast<Sprite*>(this)) {
        Texture2D* tex = sprite->getTexture();
        if (!tex || tex->getPixelsWide() <= 0 || tex->getPixelsHigh() <= 0) return;
        const Rect& r = sprite->getTextureRect();
        const Size& cs = sprite->getContentSize();
        const Vec2& off = sprite->getOffsetPosition();
        float w = r.size.width, h = r.size.height;
        float x1 = (cs.width - w) * 0.5f + off.x, y1 = (cs.height - h) * 0.5f + off.y;
        float x2 = x1 + w, y2 = y1 + h;
        float tw = static_cast<float>(tex->getPixelsWide()), th = static_cast<float>(tex->getPixelsHigh());
        Vec2 bl, br, tl, tr;  // texture coordinates of the quad's corners
        if (sprite->isTextureRectRotated()) {
            float left = r.origin.x / tw, right = (r.origin.x + h) / tw;
            float top = r.origin.y / th, bottom = (r.origin.y + w) / th;
            if (sprite->isFlippedX()) std::swap(top, bottom);
            if (sprite->isFlippedY()) std::swap(left, right);
            bl = {left, top};
            br = {left, bottom};
            tl = {right, top};
            tr = {right, bottom};
        } else {
            float left = r.origin.x / tw, right = (r.origin.x + w) / tw;
            float top = r.origin.y / th, bottom = (r.origin.y + h) / th;
            if (sprite->isFlippedX()) std::swap(left, right);
            if (sprite->isFlippedY()) std::swap(top, bottom);
            bl = {left, bottom};
            br = {right, bottom};
            tl = {left, top};
            tr = {right, top};
        }
        Color4B c = sprite->getQuadColor();
        V2F_C4B_T2F q[4] = {{transform.apply({x1, y1}), c, bl},
                            {transform.apply({x2, y1}), c, br},
                            {transform.apply({x1, y2}), c, tl},
                            {transform.apply({x2, y2}), c, tr}};
        RenderCommand* cmd = renderer->addQuad(this, q, tex, sprite->getBlendFunc());
        const SpriteHsvEdge& e = sprite->getHsvEdge();
        cmd->hsv.hue = e.hue;
        cmd->hsv.saturation = e.saturation;
        cmd->hsv.value = e.value;
        cmd->hsv.edgeFactor = e.edge;
    }
}

Renderer* Director::getRenderer() const { return Renderer::getInstance(); }

namespace utils {
void captureScreen(const std::function<void(bool, const std::string&)>& afterCaptured, const std::string& filename) {
    Renderer::getInstance()->captureScreen(afterCaptured, filename);
}
}  // namespace utils

}  // namespace engine
