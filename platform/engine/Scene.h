#pragma once
// Scene: the root of a running tree, as big as the visible area. Layer: a full-screen node.
// LayerColor: a layer filled with one colour (its four corner colours are kept for the renderer).
#include "engine/Node.h"

namespace engine {

class Scene : public Node {
public:
    static Scene* create();
    bool init() override;

protected:
    Scene();
};

class Layer : public Node {
public:
    static Layer* create();
    bool init() override;

protected:
    Layer();
};

class LayerColor : public Layer {
public:
    static LayerColor* create();
    static LayerColor* create(const Color4B& color);
    static LayerColor* create(const Color4B& color, float width, float height);
    bool init() override;
    virtual bool initWithColor(const Color4B& color);
    virtual bool initWithColor(const Color4B& color, float width, float height);
    void changeWidth(float w) { setContentSize(Size(w, _contentSize.height)); }
    void changeHeight(float h) { setContentSize(Size(_contentSize.width, h)); }
    void changeWidthAndHeight(float w, float h) { setContentSize(Size(w, h)); }
    // The fill as drawn: displayed colour and opacity.
    Color4B getDisplayedColor4B() const { return Color4B(_displayedColor, _displayedOpacity); }

protected:
    LayerColor();
};

}  // namespace engine
