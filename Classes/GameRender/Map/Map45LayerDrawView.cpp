/*
 * Stores two four-corner rectangles and, after a change of either one, clears its draw node and
 * paints again those that are set.
 */
#include "GameRender/Map/Map45LayerDrawView.h"

Map45LayerDrawView* Map45LayerDrawView::create() {
    auto* v = new Map45LayerDrawView();
    if (!v->init()) {
        delete v;
        return nullptr;
    }
    v->autorelease();
    return v;
}

bool Map45LayerDrawView::init() {
    if (!engine::Node::init()) return false;
    setVisible(false);
    _draw = engine::DrawNode::create(1);
    addChild(_draw);
    return true;
}

void Map45LayerDrawView::redraw() {
    // Before init there is no draw node, so the corners are only stored.
    if (!_draw) return;
    _draw->clear();
    // One non-zero coordinate is enough, so a rectangle with a corner at (0, 0) still shows.
    auto drawn = [](const Corners& c) {
        for (const PosL& p : c)
            if (p.x != 0.f || p.y != 0.f) return true;
        return false;
    };
    if (drawn(_posRc))
        _draw->drawPolygon(_posRc.data(), 4, engine::Color4F(1.f, 1.f, 1.f, 0.2f), 1.f,
                           engine::Color4F(1.f, 1.f, 1.f, 1.f));
    if (drawn(_locRc)) _draw->drawPoly(_locRc.data(), 4, true, engine::Color4F(0.f, 1.f, 1.f, 1.f));
}
