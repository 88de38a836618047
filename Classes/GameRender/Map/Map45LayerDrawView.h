#pragma once
// The map's debug draw layer, the first child of layer 12: a cell rectangle and a pixel
// rectangle, each four PosL corners, drawn while the layer is visible (it starts hidden): the
// cell rectangle as a cyan outline, the pixel rectangle as a white outline over a faint white
// fill; a rectangle whose corners are all zero (reset) is not drawn. The editors' drag tools set
// the rectangles.
#include <array>

#include "GameRender/Map/Map45Types.h"
#include "engine/DrawNode.h"
#include "engine/Node.h"

class Map45LayerDrawView : public engine::Node {
public:
    using Corners = std::array<PosL, 4>;

    static Map45LayerDrawView* create();
    bool init() override;

    void setLocRc(const Corners& corners) {
        _locRc = corners;
        redraw();
    }
    const Corners& getLocRc() const { return _locRc; }
    void setPosRc(const Corners& corners) {
        _posRc = corners;
        redraw();
    }
    const Corners& getPosRc() const { return _posRc; }
    void reset_locRc() { setLocRc(Corners{}); }
    void reset_posRc() { setPosRc(Corners{}); }

protected:
    Map45LayerDrawView() = default;

private:
    void redraw();

    Corners _locRc{};
    Corners _posRc{};
    engine::DrawNode* _draw = nullptr;  // child
};
