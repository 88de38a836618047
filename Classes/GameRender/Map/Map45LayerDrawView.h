#pragma once
// The map's debug draw layer, the first child of layer 12: a cell rectangle and a pixel
// rectangle, each four PosL corners, drawn while the layer is visible (it starts hidden). The
// editors' drag tools set the rectangles.
#include <array>

#include "GameRender/Map/Map45Types.h"
#include "engine/Node.h"

class Map45LayerDrawView : public engine::Node {
public:
    using Corners = std::array<PosL, 4>;

    static Map45LayerDrawView* create();
    bool init() override;

    void setLocRc(const Corners& corners) { _locRc = corners; }
    const Corners& getLocRc() const { return _locRc; }
    void setPosRc(const Corners& corners) { _posRc = corners; }
    const Corners& getPosRc() const { return _posRc; }
    void reset_locRc() { _locRc.fill(PosL()); }
    void reset_posRc() { _posRc.fill(PosL()); }

protected:
    Map45LayerDrawView() = default;

private:
    Corners _locRc{};
    Corners _posRc{};
};
