#pragma once
// A full-screen overlay of film noise: a sprite whose opacity follows the mix (hidden at 0) and
// whose picture turns through eight fixed angles, one every 0.01 s, while it plays.
#include <cstdint>
#include <string>

#include "engine/Node.h"

namespace engine {
class Sprite;
}

class UiEffectNoise1 : public engine::Node {
public:
    static constexpr int kNoiseActionTag = 101;
    static constexpr float kStepTime = 0.01f;

    struct InitConfig {
        float scale = 1.f;
        float mix = 0.f;
        int32_t alias = 0;  // 1: nearest (alias) filtering
        std::string texture;
    };

    // The rotation table: a count (9 while playing), then the eight angles.
    static int16_t s_rotationTable[9];

    static UiEffectNoise1* create();
    bool init() override;

    InitConfig& getInitConfig() { return _config; }
    // Copies the configuration; makes the sprite from the texture on the first call. False when
    // the texture cannot be loaded (the overlay then stays without a picture).
    bool setInitConfig(const InitConfig& config);
    // min(mix, 1); the sprite's opacity int(mix x 255); the node is shown when the mix is not 0.
    void setMix(float mix);
    float getMix() const { return _mix; }
    void play();
    void stop();
    engine::Sprite* getNoiseSprite() const { return _sprite; }

protected:
    UiEffectNoise1() = default;

private:
    engine::Sprite* _sprite = nullptr;
    float _mix = 0.f;
    InitConfig _config;
};
