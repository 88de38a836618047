#pragma once
// A developer view for moving single map objects (no editor mode makes it; a host sets it up as
// the play scene sets up the other views). It outlines the objects of its custom tag on the map's
// object layer (also hidden ones, all but lock 2), picks the one under the right button, moves it
// on the ground, in height or by its anchor, moves it by keys, shows ids, and copies and pastes
// its place through the clipboard. No rectangles, modifiers, touch zones, editor records or
// building operations; its operation modes are its own (1 ground, 2 height, 3 anchor).
//
// Main thread only.
#include <string>

#include "Editor/MapObjEditorView.h"

class MapEffectEditorView : public MapNodeEditing {
public:
    enum eEffectOp { kEffect_MoveXY = 1, kEffect_MoveZ = 2, kEffect_ApMove = 3 };

    static MapEffectEditorView* create();
    bool init() override { return MapBaseEditorView::init(); }

    // Outlines and anchor marks, the tip of the selected node, the follow markers.
    void update(float dt) override;
    void onMouseDown(engine::EventMouse* event) override;
    void onMouseUp(engine::EventMouse* event) override;
    void onMouseMove(engine::EventMouse* event) override;
    void onMouseScroll(engine::EventMouse*) override {}
    void onKeyPressed(engine::KeyCode key, engine::Event* event) override;
    void onKeyReleased(engine::KeyCode key, engine::Event* event) override;
    void onClickUiW(engine::ui::Widget* widget, TouchType type) override;
    // The base panel, the tip label on the view, "copy_all" hidden.
    void init_ui() override;

    // The anchor of the one node the view works on (whatever the selection holds) under the
    // point; no building record is written.
    void setSelectNode_ApMove_by_PosW(const PosW& point, const LocRf3& start);

    // A pasted place: tabs, CR, blanks and brackets dropped; two commas read x, y, z, one comma
    // x, y; anything else, and every component that cannot be read or is not finite, gives 0.
    static LocRf3 readPastedPlace(const std::string& text);

protected:
    MapEffectEditorView() = default;
};
