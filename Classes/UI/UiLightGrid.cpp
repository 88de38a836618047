/*
 * Draws a four-cornered area whose fill and border fade in and out together. start() resets the
 * pulse, update() advances its phase and alpha, and redraw() rebuilds the polygon from the current
 * corners.
 */
#include "UI/UiLightGrid.h"

#include <cmath>

#include "engine/DrawNode.h"

UiLightGrid* UiLightGrid::create() {
    auto* g = new UiLightGrid();
    if (g->init(nullptr)) {
        g->autorelease();
        return g;
    }
    delete g;
    return nullptr;
}

bool UiLightGrid::init(const Param* param) {
    // Lets init() be called again with new parameters without adding a second drawing node.
    if (!_draw) {
        if (!Node::init()) return false;
        _draw = engine::DrawNode::create();
        addChild(_draw);
    }
    if (param) _param = *param;
    // update() divides by the period, so zero, negative and NaN values become one second.
    if (!(_param.period > 0.f)) _param.period = 1.f;
    _draw->setVisible(false);
    return true;
}

void UiLightGrid::onEnter() {
    Node::onEnter();
    scheduleUpdate();
}

void UiLightGrid::start() {
    // Picks up changed corners without restarting the pulse.
    if (_running) {
        redraw();
        return;
    }
    _running = true;
    _phase = 0.f;
    _alpha = _param.alphaLow;
    redraw();
    _draw->setVisible(true);
}

void UiLightGrid::stop() {
    _running = false;
    _draw->setVisible(false);
}

void UiLightGrid::update(float dt) {
    if (!_running) return;
    _phase = std::fmod(_phase + dt / _param.period, 1.f);
    // 0 -> low, 0.5 -> high, 1 -> low.
    float k = 0.5f - 0.5f * std::cos(_phase * 2.f * 3.14159265f);
    // With the default alphas, phase 0.25 gives k = 0.5 and alpha 0.15 + 0.4 * 0.5 = 0.35.
    _alpha = _param.alphaLow + (_param.alphaHigh - _param.alphaLow) * k;
    redraw();
}

void UiLightGrid::redraw() {
    _draw->clear();
    engine::Color4F fill = _param.color;
    fill.a = _alpha;
    engine::Color4F border = _param.borderColor;
    border.a = _alpha;
    _draw->drawPolygon(_shape.points, 4, fill, _param.borderWidth, border);
}
