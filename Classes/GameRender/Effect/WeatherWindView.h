#pragma once
// Leaves blown across the visible screen at the wind's angle. The weather layer keeps the view
// over the visible screen; the view itself works in screen pixels of its set-up size. Each step
// draws every leaf as a small green blade turned by its spin (seeded, so the same steps draw the
// same frames).
#include <cstdint>
#include <vector>

#include "engine/Node.h"

namespace engine {
class DrawNode;
}

class WeatherWindView : public engine::Node {
public:
    static constexpr float kLeafInterval = 0.35f;
    static constexpr float kLeafSpeed = 260.f;
    static constexpr size_t kMaxLeaves = 24;
    static constexpr float kLeafLength = 14.f;
    static constexpr float kLeafWidth = 6.f;

    struct Param {
        engine::Size visibleSize;
    };
    struct Leaf {
        engine::Vec2 pos;
        float spin = 0.f;
    };

    static WeatherWindView* create();
    bool init() override;
    bool init(const Param& param);

    // Resets the timers and becomes active with the wind angle in degrees.
    void start(float angle);
    void stop() { _active = false; }
    bool isActive() const { return _active; }
    float getAngle() const { return _angle; }
    const std::vector<Leaf>& getLeaves() const { return _leaves; }
    engine::DrawNode* getDrawNode() const { return _draw; }

    void update(float dt) override;

protected:
    WeatherWindView() = default;

private:
    void redraw();

    Param _param;
    engine::DrawNode* _draw = nullptr;
    bool _active = false;
    float _angle = 0.f;
    float _clock = 0.f;
    uint32_t _rand = 0x9E3779B9u;
    std::vector<Leaf> _leaves;
};
