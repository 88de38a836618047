#pragma once
// The smallest map object the map tests place: an engine node that is its own render node, on a
// map view, counting its animation replays.
#include "GameRender/Map/Map45SpaceView.h"
#include "GameRender/Map/MapObjBase.h"
#include "engine/Node.h"

namespace test_support {

class TestMapObj : public engine::Node, public MapObjBase {
public:
    // A new object of the kind (this one or a test's subclass of it), autoreleased, on the view.
    template <class T = TestMapObj>
    static T* create(Map45SpaceView* view) {
        auto* o = new T();
        o->init();
        o->autorelease();
        o->setMapView(view);
        o->setRender(o);
        return o;
    }
    void playActMov() override { ++plays; }
    int plays = 0;
};

}  // namespace test_support
