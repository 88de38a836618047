/*
 * Maps key presses and panel clicks onto the node editing inherited from MapNodeEditing, and
 * prepares each map object's editor data when the map is set up. Keys either set a state that
 * later input reads, such as a modifier flag or the operation mode, or act at once on the
 * selection. Clicks pass through the base view first and act here only when the touch ends.
 */
#include "Editor/MapDbgEditorView.h"

#include "GameRender/Map/MapCamera.h"
#include "Stage/BuildingObjMgr.h"

using engine::Node;

namespace {
// Raised in the constructor and lowered in the destructor, so a view whose init() fails is counted
// only until create() deletes it.
int g_live = 0;
}  // namespace

MapDbgEditorView* MapDbgEditorView::create() {
    auto* v = new MapDbgEditorView();
    if (!v->init()) {
        delete v;
        return nullptr;
    }
    // From here the autorelease pool holds the creator's reference, so a caller that keeps the
    // view must retain it or add it to a parent.
    v->autorelease();
    return v;
}

MapDbgEditorView::MapDbgEditorView() { ++g_live; }

MapDbgEditorView::~MapDbgEditorView() { --g_live; }

int MapDbgEditorView::liveCount() { return g_live; }

void MapDbgEditorView::init_ui() {
    static const PanelButton buttons[] = {{kTagId, "id?", 620}, {kTagSave, "save", 580}};
    initNodePanel(buttons, sizeof buttons / sizeof buttons[0]);
    addTouchZoneCheckBox();
}

void MapDbgEditorView::onInitMapObj() {
    for (Node* node : activeNodes()) onCreateMapObj(node);
}

void MapDbgEditorView::onCreateMapObj(Node* node) {
    if (!node) return;
    // Hiding does not end the work: a node locked with 3 still gets its extra data below.
    if (BuildingData* record = getBuildingData(node))
        if (record->lockEdit == 3) node->setVisible(false);
    createExData(node);
}

void MapDbgEditorView::onKeyPressed(engine::KeyCode key, engine::Event*) {
    using K = engine::KeyCode;
    switch (key) {
        case K::KEY_SHIFT: isShiftDown = true; break;
        case K::KEY_CTRL: isCtrlDown = true; break;
        case K::KEY_ALT: isAltDown = true; break;
        case K::KEY_DELETE: deleteSelectNodes(); break;
        // An arrow passes the ground mode and the keypad signs pass the height mode along with the
        // step, so the move does not depend on the mode set by A, X or Z.
        case K::KEY_LEFT_ARROW: keyMove(kOp_MoveXY, LocRf3(-kStepGround, 0, 0)); break;
        case K::KEY_RIGHT_ARROW: keyMove(kOp_MoveXY, LocRf3(kStepGround, 0, 0)); break;
        case K::KEY_UP_ARROW: keyMove(kOp_MoveXY, LocRf3(0, kStepGround, 0)); break;
        case K::KEY_DOWN_ARROW: keyMove(kOp_MoveXY, LocRf3(0, -kStepGround, 0)); break;
        case K::KEY_KP_PLUS: keyMove(kOp_MoveZ, LocRf3(0, 0, kStepHeight)); break;
        case K::KEY_KP_MINUS: keyMove(kOp_MoveZ, LocRf3(0, 0, -kStepHeight)); break;
        case K::KEY_F5:
        case K::KEY_I: showMapObjIds(true); break;
        case K::KEY_F9:
            if (mapCamera) mapCamera->setScale(1.f);
            break;
        case K::KEY_A: opMode = kOp_ApMove; break;
        // Relies on the flag set by an earlier Ctrl press; C alone does nothing.
        case K::KEY_C:
            if (isCtrlDown) cloneSelectNodes();
            break;
        case K::KEY_X: opMode = kOp_MoveXY; break;
        case K::KEY_Z: opMode = kOp_MoveZ; break;
        default: break;
    }
}

void MapDbgEditorView::onKeyReleased(engine::KeyCode key, engine::Event* event) {
    // Only F5 is dealt with here; every released key, F5 included, then goes on to the inherited
    // handler.
    if (key == engine::KeyCode::KEY_F5) showMapObjIds(false);
    MapNodeEditing::onKeyReleased(key, event);
}

void MapDbgEditorView::onClickUiW(engine::ui::Widget* widget, TouchType type) {
    MapBaseEditorView::onClickUiW(widget, type);
    if (!widget || type != TouchType::ENDED) return;
    switch (widget->getTag()) {
        case kTagCopy: copyInOpMode(); break;
        case kTagFind: findByClipboardTag(); break;
        case kTagId: find_revert_Id(); break;
        default: break;  // "paste" and "save" do nothing here
    }
}
