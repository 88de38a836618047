#pragma once
// Easing curves (Robert Penner's equations) and the tween-type numbers the game stores in its
// tables and records. Each maps a progress t in [0, 1] to an eased progress.
namespace engine::tweenfunc {

enum TweenType {
    CUSTOM_EASING = -1,
    Linear = 0,
    Sine_EaseIn = 1,
    Sine_EaseOut = 2,
    Sine_EaseInOut = 3,
    Quad_EaseIn = 4,
    Quad_EaseOut = 5,
    Quad_EaseInOut = 6,
    Cubic_EaseIn = 7,
    Cubic_EaseOut = 8,
    Cubic_EaseInOut = 9,
    Quart_EaseIn = 10,
    Quart_EaseOut = 11,
    Quart_EaseInOut = 12,
    Quint_EaseIn = 13,
    Quint_EaseOut = 14,
    Quint_EaseInOut = 15,
    Expo_EaseIn = 16,
    Expo_EaseOut = 17,
    Expo_EaseInOut = 18,
    Circ_EaseIn = 19,
    Circ_EaseOut = 20,
    Circ_EaseInOut = 21,
    Elastic_EaseIn = 22,
    Elastic_EaseOut = 23,
    Elastic_EaseInOut = 24,
    Back_EaseIn = 25,
    Back_EaseOut = 26,
    Back_EaseInOut = 27,
    Bounce_EaseIn = 28,
    Bounce_EaseOut = 29,
    Bounce_EaseInOut = 30,
};

// easingParam: the period of the elastic curves (0.3 when null); unknown types are linear.
float tweenTo(float t, TweenType type, const float* easingParam = nullptr);

float linear(float t);
float sineEaseIn(float t);
float sineEaseOut(float t);
float sineEaseInOut(float t);
float quadEaseIn(float t);
float quadEaseOut(float t);
float quadEaseInOut(float t);
float cubicEaseIn(float t);
float cubicEaseOut(float t);
float cubicEaseInOut(float t);
float quartEaseIn(float t);
float quartEaseOut(float t);
float quartEaseInOut(float t);
float quintEaseIn(float t);
float quintEaseOut(float t);
float quintEaseInOut(float t);
float expoEaseIn(float t);
float expoEaseOut(float t);
float expoEaseInOut(float t);
float circEaseIn(float t);
float circEaseOut(float t);
float circEaseInOut(float t);
float elasticEaseIn(float t, float period);
float elasticEaseOut(float t, float period);
float elasticEaseInOut(float t, float period);
float backEaseIn(float t);
float backEaseOut(float t);
float backEaseInOut(float t);
float bounceEaseIn(float t);
float bounceEaseOut(float t);
float bounceEaseInOut(float t);
// The rate curves: t^rate, t^(1/rate) and the two halves joined.
float easeIn(float t, float rate);
float easeOut(float t, float rate);
float easeInOut(float t, float rate);

}  // namespace engine::tweenfunc
