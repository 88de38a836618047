#pragma once
// A pulsing highlight of a grid area: a filled four-cornered shape whose alpha swings between two
// values. init(param) adds the drawing; the shape's corners are set through getShape(); start()
// redraws the shape when the pulse runs, else starts the pulse (and shows it); stop() stops the
// pulse and hides the drawing.
//
// Main thread only.
#include "engine/Node.h"

namespace engine {
class DrawNode;
}

class UiLightGrid : public engine::Node {
public:
    struct Shape {
        engine::Vec2 points[4];  // the area's corners, in order round the area
    };
    struct Param {
        engine::Color4F color{1.f, 1.f, 0.6f, 1.f};
        engine::Color4F borderColor{1.f, 1.f, 1.f, 1.f};
        float borderWidth = 1.f;
        float alphaLow = 0.15f;
        float alphaHigh = 0.55f;
        float period = 1.0f;  // seconds of one swing low - high - low
    };

    static UiLightGrid* create();
    UiLightGrid() = default;
    // Null takes the default parameters.
    bool init(const Param* param);
    bool init() override { return init(nullptr); }
    void onEnter() override;
    void update(float dt) override;

    Shape* getShape() { return &_shape; }
    void start();
    void stop();
    bool isRunning() const { return _running; }
    float getPulseAlpha() const { return _alpha; }
    engine::DrawNode* getDrawNode() const { return _draw; }

private:
    void redraw();

    Param _param;
    Shape _shape;
    engine::DrawNode* _draw = nullptr;
    bool _running = false;
    float _phase = 0.f;
    float _alpha = 0.f;
};
