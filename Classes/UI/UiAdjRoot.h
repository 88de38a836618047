#pragma once
// The screen root of a screen ("pn_ui"): a layout panel (no background, touches pass) as big as the visible area at the visible origin,
// that places its children by anchor layers of the visible area and of the device's safe area.
//
// Layers (eLayer), anchors in the root's space:
//   0 the root's origin;  1 centre of the visible area;
//   2 top-left, 3 top middle, 4 bottom-left, 5 bottom middle, 6 bottom-right, 7 right middle,
//   8 top-right, 9 left middle of the visible area;
//   10 .. 17 the same points (10 top-left ... 17 left middle) of the safe area; 18 its centre.
// The safe area is Device::getSafeAreaRect() in design points, cut to the visible area; an empty
// rectangle means the whole visible area is safe. An unknown layer places at the origin.
//
// setRelativePosition(node, z, offset, layer, alignment) moves the node under the root at that
// z-order and puts the node's alignment point (a fraction of its content size, e.g. (1, 1) its
// top-right corner) at the layer's anchor plus the offset; AP_AS_DEFAULT keeps the node's own
// anchor point. The position is recorded for findPosInit.
//
// Main thread only.
#include <map>

#include "engine/ui/Widget.h"

class UiAdjRoot : public engine::ui::Layout {
public:
    enum eLayer {
        LAYER_ORIGIN = 0,
        LAYER_CENTER = 1,
        LAYER_TOP_LEFT = 2,
        LAYER_TOP_MIDDLE = 3,
        LAYER_BOTTOM_LEFT = 4,
        LAYER_BOTTOM_MIDDLE = 5,
        LAYER_BOTTOM_RIGHT = 6,
        LAYER_RIGHT_MIDDLE = 7,
        LAYER_TOP_RIGHT = 8,
        LAYER_LEFT_MIDDLE = 9,
        LAYER_SAFE_TOP_LEFT = 10,
        LAYER_SAFE_TOP_MIDDLE = 11,
        LAYER_SAFE_BOTTOM_LEFT = 12,
        LAYER_SAFE_BOTTOM_MIDDLE = 13,
        LAYER_SAFE_BOTTOM_RIGHT = 14,
        LAYER_SAFE_RIGHT_MIDDLE = 15,
        LAYER_SAFE_TOP_RIGHT = 16,
        LAYER_SAFE_LEFT_MIDDLE = 17,
        LAYER_SAFE_CENTER = 18,
    };
    static const engine::Vec2 AP_AS_DEFAULT;  // (-10000, -10000)

    static UiAdjRoot* create();
    UiAdjRoot();
    ~UiAdjRoot() override;
    bool init() override;

    void setRelativePosition(engine::Node* node, int zOrder, const engine::Vec2& offset, int layer,
                             const engine::Vec2& alignment);
    // The recorded position of a node placed here; false when none.
    bool findPosInit(engine::Node* node, engine::Vec2& position) const;
    // The anchor of a layer in the root's space.
    engine::Vec2 getLayerAnchor(int layer) const;
    // The safe area in the root's space.
    engine::Rect getSafeRect() const;
    // Visible height / 720 when the frame's width / height is above 1.78, else 1.
    static float getUiPanelScale();

    void removeChild(engine::Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;

private:
    std::map<const engine::Node*, engine::Vec2> _positions;
};
