/*
 * Builds a sprite from a configuration and flickers it by stepping its rotation through a table of
 * angles. setInitConfig has to succeed before play does anything, since both play and stop return
 * at once without a sprite. The sprite's own tag holds the position in the table, while the table
 * itself is static and shared by all overlays.
 */
#include "GameRender/Effect/UiEffectNoise1.h"

#include <algorithm>

#include "engine/Actions.h"
#include "engine/Log.h"
#include "engine/Sprite.h"
#include "engine/Texture2D.h"

int16_t UiEffectNoise1::s_rotationTable[9] = {0, 0, 180, 90, 270, 45, 225, 135, 315};

UiEffectNoise1* UiEffectNoise1::create() {
    auto* n = new UiEffectNoise1();
    if (!n->init()) {
        delete n;
        return nullptr;
    }
    n->autorelease();
    return n;
}

bool UiEffectNoise1::init() { return engine::Node::init(); }

bool UiEffectNoise1::setInitConfig(const InitConfig& config) {
    _config = config;
    // The sprite is made once. A later call with another texture name keeps the first picture and
    // applies only scale, filtering and mix.
    if (!_sprite) {
        _sprite = engine::Sprite::create(_config.texture);
        if (_sprite) {
            _sprite->setAnchorPoint(engine::Vec2::ANCHOR_MIDDLE);
            addChild(_sprite);
        }
    }
    if (_sprite) {
        _sprite->setScale(_config.scale);
        engine::Size s = _sprite->getContentSize();
        setContentSize({s.width * _config.scale, s.height * _config.scale});
        _sprite->setPosition({s.width * _config.scale * 0.5f, s.height * _config.scale * 0.5f});
        if (_config.alias == 1 && _sprite->getTexture()) _sprite->getTexture()->setAliasTexParameters();
    }
    setMix(_config.mix);
    return _sprite != nullptr;
}

void UiEffectNoise1::setMix(float mix) {
    _mix = std::min(mix, 1.f);
    if (_sprite) _sprite->setOpacity(uint8_t(std::clamp(int(_mix * 255.f), 0, 255)));
    setVisible(_mix != 0.f);
}

void UiEffectNoise1::play() {
    if (!_sprite) return;
    s_rotationTable[0] = 9;
    // A second play replaces the running loop; two loops would step the same tag twice per
    // interval.
    _sprite->stopActionByTag(kNoiseActionTag);
    _sprite->setTag(1);
    engine::Sprite* sprite = _sprite;
    auto* step = engine::CallFunc::create([sprite]() {
        int count = s_rotationTable[0];
        int tag = sprite->getTag();
        if (count < 2 || tag < 1 || tag >= count) tag = 1;
        sprite->setRotation(float(s_rotationTable[tag]));
        // With count 9 the tag cycles through 1 to 8 and skips slot 0, which holds the count: 3 %
        // 8 + 1 = 4, and 8 % 8 + 1 = 1.
        sprite->setTag(tag % (count - 1) + 1);
    });
    auto* loop = engine::RepeatForever::create(engine::Sequence::create(step, engine::DelayTime::create(kStepTime)));
    loop->setTag(kNoiseActionTag);
    _sprite->runAction(loop);
    engine::log("noise overlay: playing at mix %.2f", double(_mix));
}

void UiEffectNoise1::stop() {
    if (!_sprite || !_sprite->getActionByTag(kNoiseActionTag)) return;
    _sprite->stopActionByTag(kNoiseActionTag);
    engine::log("noise overlay: stopped at mix %.2f", double(_mix));
}
