/*
 * Computes easing curves as plain functions without shared state; tweenTo picks one by its type
 * number. The ease-in curves start slowly, the ease-out curves mirror them by working from the
 * end, and the in-out curves join a half-size copy of each at t = 0.5. Many functions reuse t as a
 * scratch variable, shifting or doubling it, so the order of those steps matters. Progress is not
 * clamped here; callers pass t in [0, 1].
 */
#include "engine/Tween.h"

#include <cmath>

namespace engine::tweenfunc {
namespace {
constexpr float kPi = 3.14159265358979323846f;
// Sets how far the back curves overshoot: with this value backEaseIn dips to about -0.1 near t =
// 0.42 before it rises to 1.
constexpr float kBack = 1.70158f;
}  // namespace

float linear(float t) { return t; }
float sineEaseIn(float t) { return 1.f - std::cos(t * kPi / 2.f); }
float sineEaseOut(float t) { return std::sin(t * kPi / 2.f); }
float sineEaseInOut(float t) { return -0.5f * (std::cos(kPi * t) - 1.f); }
float quadEaseIn(float t) { return t * t; }
float quadEaseOut(float t) { return -t * (t - 2.f); }
// Doubling t gives each half its own unit range. For t = 0.75 the doubled 1.5 becomes 0.5 after
// the shift, and the result is -0.5 * (0.5 * -1.5 - 1) = 0.875.
float quadEaseInOut(float t) {
    t *= 2.f;
    if (t < 1.f) return 0.5f * t * t;
    t -= 1.f;
    return -0.5f * (t * (t - 2.f) - 1.f);
}
float cubicEaseIn(float t) { return t * t * t; }
float cubicEaseOut(float t) {
    t -= 1.f;
    return t * t * t + 1.f;
}
float cubicEaseInOut(float t) {
    t *= 2.f;
    if (t < 1.f) return 0.5f * t * t * t;
    // Shifting by 2 makes t run from -1 to 0, so the cube climbs to 0 at the end: t = 0.75 gives
    // -0.5 here and 0.5 * (-0.125 + 2) = 0.9375.
    t -= 2.f;
    return 0.5f * (t * t * t + 2.f);
}
float quartEaseIn(float t) { return t * t * t * t; }
float quartEaseOut(float t) {
    t -= 1.f;
    // An even power loses the sign of the shifted t, so the result is negated here, unlike in the
    // cubic and quintic curves.
    return -(t * t * t * t - 1.f);
}
float quartEaseInOut(float t) {
    t *= 2.f;
    if (t < 1.f) return 0.5f * t * t * t * t;
    t -= 2.f;
    return -0.5f * (t * t * t * t - 2.f);
}
float quintEaseIn(float t) { return t * t * t * t * t; }
float quintEaseOut(float t) {
    t -= 1.f;
    return t * t * t * t * t + 1.f;
}
float quintEaseInOut(float t) {
    t *= 2.f;
    if (t < 1.f) return 0.5f * t * t * t * t * t;
    t -= 2.f;
    return 0.5f * (t * t * t * t * t + 2.f);
}
float expoEaseIn(float t) { return t == 0.f ? 0.f : std::pow(2.f, 10.f * (t - 1.f)) - 0.001f; }
// The formula alone would stop at 1 - 2^-10, about 0.999, so the end is returned exactly.
float expoEaseOut(float t) { return t == 1.f ? 1.f : 1.f - std::pow(2.f, -10.f * t); }
float expoEaseInOut(float t) {
    // The exponentials only come near the ends (about 0.0005 and 0.9995), so both are returned
    // exactly.
    if (t == 0.f || t == 1.f) return t;
    t *= 2.f;
    if (t < 1.f) return 0.5f * std::pow(2.f, 10.f * (t - 1.f));
    return 0.5f * (2.f - std::pow(2.f, -10.f * (t - 1.f)));
}
// The circular curves need t within [0, 1]; beyond 1 the root's argument turns negative and the
// result is NaN.
float circEaseIn(float t) { return 1.f - std::sqrt(1.f - t * t); }
float circEaseOut(float t) {
    t -= 1.f;
    return std::sqrt(1.f - t * t);
}
float circEaseInOut(float t) {
    t *= 2.f;
    if (t < 1.f) return -0.5f * (std::sqrt(1.f - t * t) - 1.f);
    t -= 2.f;
    return 0.5f * (std::sqrt(1.f - t * t) + 1.f);
}
float elasticEaseIn(float t, float period) {
    if (t == 0.f || t == 1.f) return t;
    // A quarter period of shift puts the sine at -1 when the shifted t reaches 0, so the negated
    // product arrives at 1.
    float s = period / 4.f;
    t -= 1.f;
    return -std::pow(2.f, 10.f * t) * std::sin((t - s) * kPi * 2.f / period);
}
float elasticEaseOut(float t, float period) {
    if (t == 0.f || t == 1.f) return t;
    float s = period / 4.f;
    return std::pow(2.f, -10.f * t) * std::sin((t - s) * kPi * 2.f / period) + 1.f;
}
float elasticEaseInOut(float t, float period) {
    if (t == 0.f || t == 1.f) return t;
    // The sine divides by the period, so a zero is replaced by 0.45.
    if (period == 0.f) period = 0.3f * 1.5f;
    float s = period / 4.f;
    // Now t runs from -1 to 1 and its sign picks the half: growing swings before the middle,
    // fading ones after it. At 0 the second formula gives 0.5.
    t = t * 2.f - 1.f;
    if (t < 0.f) return -0.5f * std::pow(2.f, 10.f * t) * std::sin((t - s) * kPi * 2.f / period);
    return std::pow(2.f, -10.f * t) * std::sin((t - s) * kPi * 2.f / period) * 0.5f + 1.f;
}
float backEaseIn(float t) { return t * t * ((kBack + 1.f) * t - kBack); }
float backEaseOut(float t) {
    t -= 1.f;
    return t * t * ((kBack + 1.f) * t + kBack) + 1.f;
}
float backEaseInOut(float t) {
    // Each half is drawn at half height, which would halve the overshoot too; the larger factor
    // keeps the dip at about 0.1.
    const float s = kBack * 1.525f;
    t *= 2.f;
    if (t < 1.f) return t * t * ((s + 1.f) * t - s) / 2.f;
    t -= 2.f;
    return t * t * ((s + 1.f) * t + s) / 2.f + 1.f;
}
// Four parabolas of equal steepness that meet at height 1, with low points of 0.75, 0.9375 and
// 0.984375 between the bounces. For t = 0.5 the second applies: the shifted t is -0.125 / 2.75,
// and the result 0.015625 + 0.75 = 0.765625.
float bounceEaseOut(float t) {
    if (t < 1.f / 2.75f) return 7.5625f * t * t;
    if (t < 2.f / 2.75f) {
        t -= 1.5f / 2.75f;
        return 7.5625f * t * t + 0.75f;
    }
    if (t < 2.5f / 2.75f) {
        t -= 2.25f / 2.75f;
        return 7.5625f * t * t + 0.9375f;
    }
    t -= 2.625f / 2.75f;
    return 7.5625f * t * t + 0.984375f;
}
// The ease-out curve turned half round: t = 0.5 gives 1 - 0.765625 = 0.234375.
float bounceEaseIn(float t) { return 1.f - bounceEaseOut(1.f - t); }
float bounceEaseInOut(float t) {
    if (t < 0.5f) return bounceEaseIn(t * 2.f) * 0.5f;
    return bounceEaseOut(t * 2.f - 1.f) * 0.5f + 0.5f;
}
float easeIn(float t, float rate) { return std::pow(t, rate); }
float easeOut(float t, float rate) { return rate == 0.f ? t : std::pow(t, 1.f / rate); }
float easeInOut(float t, float rate) {
    t *= 2.f;
    if (t < 1.f) return 0.5f * std::pow(t, rate);
    // Mirrors the first half about the middle: with rate 2, t = 0.75 gives 1 - 0.5 * 0.5^2 =
    // 0.875.
    return 1.f - 0.5f * std::pow(2.f - t, rate);
}

float tweenTo(float t, TweenType type, const float* p) {
    // Read before the type is known, so a non-null p must point to at least one float even for
    // curves that ignore it.
    float period = p ? p[0] : 0.3f;
    switch (type) {
        case Sine_EaseIn: return sineEaseIn(t);
        case Sine_EaseOut: return sineEaseOut(t);
        case Sine_EaseInOut: return sineEaseInOut(t);
        case Quad_EaseIn: return quadEaseIn(t);
        case Quad_EaseOut: return quadEaseOut(t);
        case Quad_EaseInOut: return quadEaseInOut(t);
        case Cubic_EaseIn: return cubicEaseIn(t);
        case Cubic_EaseOut: return cubicEaseOut(t);
        case Cubic_EaseInOut: return cubicEaseInOut(t);
        case Quart_EaseIn: return quartEaseIn(t);
        case Quart_EaseOut: return quartEaseOut(t);
        case Quart_EaseInOut: return quartEaseInOut(t);
        case Quint_EaseIn: return quintEaseIn(t);
        case Quint_EaseOut: return quintEaseOut(t);
        case Quint_EaseInOut: return quintEaseInOut(t);
        case Expo_EaseIn: return expoEaseIn(t);
        case Expo_EaseOut: return expoEaseOut(t);
        case Expo_EaseInOut: return expoEaseInOut(t);
        case Circ_EaseIn: return circEaseIn(t);
        case Circ_EaseOut: return circEaseOut(t);
        case Circ_EaseInOut: return circEaseInOut(t);
        case Elastic_EaseIn: return elasticEaseIn(t, period);
        case Elastic_EaseOut: return elasticEaseOut(t, period);
        case Elastic_EaseInOut: return elasticEaseInOut(t, period);
        case Back_EaseIn: return backEaseIn(t);
        case Back_EaseOut: return backEaseOut(t);
        case Back_EaseInOut: return backEaseInOut(t);
        case Bounce_EaseIn: return bounceEaseIn(t);
        case Bounce_EaseOut: return bounceEaseOut(t);
        case Bounce_EaseInOut: return bounceEaseInOut(t);
        // Linear and CUSTOM_EASING have no case of their own and end here too.
        default: return t;
    }
}

}  // namespace engine::tweenfunc
