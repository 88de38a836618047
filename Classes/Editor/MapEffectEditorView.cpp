/*
 * Lets a developer pick one map object with the right button and move it by mouse, keys or
 * clipboard, while update() redraws outlines and the tip each frame. The operation mode ties the
 * parts together: it decides how a press searches, what a drag changes, what the tip shows and
 * whether copy and paste apply. A press stores the start point and the object's start place, and
 * the later move events work from them. Holding A or Z switches the mode, and letting go returns
 * to ground movement.
 */
#include "Editor/MapEffectEditorView.h"

#include <cmath>
#include <cstdio>

#include "Common/UtilNode.h"
#include "Common/UtilUI.h"
#include "GameRender/Map/MapCamera.h"
#include "GameRender/Map/MapObjBase.h"
#include "UI/UiTipLabel.h"
#include "engine/DrawNode.h"

using engine::Node;
using engine::Vec2;

MapEffectEditorView* MapEffectEditorView::create() {
    auto* v = new MapEffectEditorView();
    if (!v->init()) {
        // The failed view was not yet handed to the autorelease pool, so it is deleted directly.
        delete v;
        return nullptr;
    }
    v->autorelease();
    return v;
}

void MapEffectEditorView::init_ui() {
    initNodePanel(nullptr, 0);
    if (tipLabel) tipLabel->setVisible(true);  // the drawing never changes its visibility
}

// Redraws everything from nothing each frame; without the clear, outlines of moved objects would
// pile up. With no draw node the follow markers are not updated either.
void MapEffectEditorView::update(float dt) {
    MapBaseEditorView::update(dt);
    if (!drawNode) return;
    drawNode->clear();
    for (Node* node : activeNodes()) {
        auto* obj = dynamic_cast<MapObjBase*>(node);
        // A node that is not a MapObjBase counts as unlocked, so it is still outlined and can show
        // its anchor.
        const int lock = obj ? obj->getLockEdit() : 0;
        if (lock == 2) continue;
        const bool selected = isSelect(node);
        const Vec2 topRight = drawContentSize(node, selected, lock);
        drawAnchorPoint(node, selected, lock);
        // There is one tip label for all nodes, so if several were selected the last one visited
        // would set its text and position.
        if (!selected || !tipLabel) continue;
        if ((opMode == kEffect_MoveXY || opMode == kEffect_MoveZ) && obj) {
            const LocRf3& p = obj->getLocRf3();
            std::snprintf(textBuf, sizeof textBuf, "locRf3:(%.2f,%.2f,%.2f)", p.x, p.y, p.z);
            tipLabel->bindInfo(textBuf, topRight);
        } else if (opMode == kEffect_ApMove) {
            // The anchor belongs to any node, so this mode needs no MapObjBase. The tip sits at
            // the node's position here, not at the outline's top right corner.
            const Vec2 ap = node->getAnchorPoint();
            std::snprintf(textBuf, sizeof textBuf, "Ap:(%.2f,%.2f)", ap.x, ap.y);
            tipLabel->bindInfo(textBuf, node->getPosition());
        }
    }
    update_follow(dt);
}

void MapEffectEditorView::setSelectNode_ApMove_by_PosW(const PosW& point, const LocRf3& start) {
    moveAnchorTo(getSelectOne(), point, start);
}

// ---- mouse -------------------------------------------------------------------------------------

void MapEffectEditorView::onMouseDown(engine::EventMouse* event) {
    if (!event) return;
    // Stored for every button, before the right-button check. The height drag later measures its
    // offset from this point.
    downPosW = UtilNode::convert_mouseEvent_to_posW(event);
    if (!isRightButton(event)) return;
    moveCount = 0;
    if (opMode == kEffect_MoveXY || opMode == kEffect_MoveZ) select(findNode(downPosW, 0));
    if (opMode == kEffect_ApMove) select(findNodeAp(downPosW, 0));
    // The start place is taken once per press, after the selection has changed, so it belongs to
    // the newly picked object. If no map object was picked, the former value stays.
    if (MapObjBase* obj = getSelectMapObj()) downLocRf3 = obj->getLocRf3();
}

void MapEffectEditorView::onMouseMove(engine::EventMouse* event) {
    if (!isRightButton(event)) return;
    // The first event after a press is swallowed, so a plain click selects without moving. As the
    // release also comes through here, press and release give count 1 and do nothing, while press,
    // one move and release give count 2 and apply the release point.
    if (++moveCount <= 1) return;
    const PosW point = UtilNode::convert_mouseEvent_to_posW(event);
    switch (opMode) {
        case kEffect_MoveXY: setSelectNodeLocRf_xy_by_PosW(point); break;
        // Height uses the offset from the press point together with the start place, so repeated
        // events do not add up. The ground and anchor moves get the pointer's current position
        // instead.
        case kEffect_MoveZ: setSelectNodeLocRf_z_by_PosW(point - downPosW, downLocRf3); break;
        case kEffect_ApMove: setSelectNode_ApMove_by_PosW(point, downLocRf3); break;
        default: break;
    }
}

void MapEffectEditorView::onMouseUp(engine::EventMouse* event) { onMouseMove(event); }

// ---- keys --------------------------------------------------------------------------------------

void MapEffectEditorView::onKeyPressed(engine::KeyCode key, engine::Event*) {
    using K = engine::KeyCode;
    auto keyStep = [this](const LocRf3& delta) {
        // Every key step goes back to ground mode, also the keypad steps that change height. An
        // arrow pressed while A is held therefore ends anchor mode, and the tip shows the place
        // again.
        opMode = kEffect_MoveXY;
        microMoveNode(getSelectMapObj(), delta);
    };
    switch (key) {
        case K::KEY_LEFT_ARROW: keyStep(LocRf3(-0.1f, 0, 0)); break;
        case K::KEY_RIGHT_ARROW: keyStep(LocRf3(0.1f, 0, 0)); break;
        case K::KEY_UP_ARROW: keyStep(LocRf3(0, 0.1f, 0)); break;
        case K::KEY_DOWN_ARROW: keyStep(LocRf3(0, -0.1f, 0)); break;
        case K::KEY_KP_PLUS: keyStep(LocRf3(0, 0, 1)); break;
        case K::KEY_KP_MINUS: keyStep(LocRf3(0, 0, -1)); break;
        case K::KEY_F9:
            if (mapCamera) mapCamera->setScale(1.f);
            break;
        case K::KEY_A: opMode = kEffect_ApMove; break;
        case K::KEY_I: showMapObjIds(true); break;
        case K::KEY_Z: opMode = kEffect_MoveZ; break;
        default: break;
    }
}

void MapEffectEditorView::onKeyReleased(engine::KeyCode key, engine::Event*) {
    using K = engine::KeyCode;
    // Either release goes back to ground mode, even if the other of the two keys is still down.
    if (key == K::KEY_A || key == K::KEY_Z) opMode = kEffect_MoveXY;
    if (key == K::KEY_I) showMapObjIds(false);
}

// ---- buttons -----------------------------------------------------------------------------------

LocRf3 MapEffectEditorView::readPastedPlace(const std::string& text) {
    // Counting commas while cleaning picks the format: "[1.5, 2, 3]" becomes "1.5,2,3" with two
    // commas and gives (1.5, 2, 3), while "4,5" gives (4, 5, 0). Text with no comma or more than
    // two is not parsed and gives (0, 0, 0).
    std::string clean;
    int commas = 0;
    for (char c : text) {
        if (c == '\t' || c == '\r' || c == ' ' || c == '[' || c == ']') continue;
        if (c == ',') ++commas;
        clean += c;
    }
    float v[3] = {0.f, 0.f, 0.f};
    // Reading stops at the first component that is not a number and the rest keep their preset 0,
    // so "1,x,3" gives (1, 0, 0).
    if (commas == 2) std::sscanf(clean.c_str(), "%f,%f,%f", &v[0], &v[1], &v[2]);
    if (commas == 1) std::sscanf(clean.c_str(), "%f,%f", &v[0], &v[1]);
    // The float format also accepts words such as "nan" and "inf", which must not reach an
    // object's place.
    for (float& f : v)
        if (!std::isfinite(f)) f = 0.f;
    return LocRf3(v[0], v[1], v[2]);
}

void MapEffectEditorView::onClickUiW(engine::ui::Widget* widget, TouchType type) {
    MapBaseEditorView::onClickUiW(widget, type);
    if (!widget || type != TouchType::ENDED) return;
    switch (widget->getTag()) {
        case kTagCopy:
            if (!getSelectOne()) break;
            if (opMode == kEffect_MoveXY || opMode == kEffect_MoveZ) copyToClipboard(true);
            if (opMode == kEffect_ApMove) copyToClipboard(false);
            break;
        case kTagPaste: {
            // Pasting works in ground mode only, so it is ignored while A or Z is held.
            if (!getSelectOne() || opMode != kEffect_MoveXY) break;
            const LocRf3 place = readPastedPlace(UtilUI::getStringFromClipboard());
            // The selected node may be something other than a map object; then the pasted place is
            // dropped.
            if (MapObjBase* obj = getSelectMapObj()) obj->setLocRf3(place);
            break;
        }
        case kTagFind: findByClipboardTag(); break;
        default: break;
    }
}
