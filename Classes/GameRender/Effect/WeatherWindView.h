#pragma once
// Leaves blown across the visible screen at the wind's angle. The weather layer keeps the view
// over the visible screen; the view itself works in screen pixels of its set-up size.
#include <cstdint>
#include <vector>

#include "engine/Node.h"

class WeatherWindView : public engine::Node {
public:
    static constexpr float kLeafInterval = 0.35f;
    static constexpr float kLeafSpeed = 260.f;
    static constexpr size_t kMaxLeaves = 24;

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

    void update(float dt) override;

protected:
    WeatherWindView() = default;

private:
    Param _param;
    bool _active = false;
    float _angle = 0.f;
    float _clock = 0.f;
    uint32_t _rand = 0x9E3779B9u;
    std::vector<Leaf> _leaves;
};
