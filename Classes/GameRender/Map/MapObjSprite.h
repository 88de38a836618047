#pragma once
// An engine sprite that is a map object: the picture of a building. It carries the building's
// manual visibility option of the map style layer and draws with its saturation, value and edge
// values (unset values draw as no change; saturation and value clamped to -1..1, the edge values
// to 0..1).
#include <cstdint>
#include <string>

#include "GameRender/Map/MapObjBase.h"
#include "engine/Sprite.h"

class Map45SpaceView;

class MapObjSprite : public engine::Sprite, public MapObjBase {
public:
    static constexpr int kCustomTag = 1;

    // Null when the sprite cannot be made.
    static MapObjSprite* create(const std::string& file, Map45SpaceView* view);
    static MapObjSprite* create(const std::string& file, const engine::Rect& rect, Map45SpaceView* view);
    static MapObjSprite* create(Map45SpaceView* view);
    static MapObjSprite* createWithSpriteFrame(engine::SpriteFrame* frame, Map45SpaceView* view);
    static MapObjSprite* createWithSpriteFrameName(const std::string& name, Map45SpaceView* view);
    // The binding alone: the view, render scale 1, the render node itself.
    bool init(Map45SpaceView* view);
    bool init() override;

    void setStauration(float v) override;
    void setValue(float v) override;
    void setEdgeAlphaLimit(float v) override;
    void setEdgeFactor(float v) override;
    void tweakGLShader();

    void setManualOpt(int16_t opt) { _manualOpt = opt; }
    int16_t getManualOpt() const { return _manualOpt; }

    void draw(engine::Renderer* renderer, const engine::AffineTransform& transform, uint32_t flags) override;
    void removeFromParentAndCleanup(bool cleanup) override;
    void update(float dt) override;
    void onEnter() override;
    void onExit() override;

    // The values the draw's record gets.
    static float drawSaturation(float v);
    static float drawEdge(float v);

protected:
    MapObjSprite() = default;

private:
    static MapObjSprite* finish(MapObjSprite* s, bool ok, Map45SpaceView* view);
    int16_t _manualOpt = 0;
};
